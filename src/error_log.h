// ERROR.LOG: the game's text log in the game directory. It is opened for
// appending only when there is something to report (errors left at the end
// of the program, a failed start of the memory manager, too little memory,
// a memory request that failed), and each opening adds one report:
//
//   "\n\n**** Error log ****\n\n", "Velmor <version>\n", "Executed on <ctime>\n"
//   ... what start-up, the out-of-memory hook and the error dump write ...
//   "\n\n", the support text of the current language, "\n\n"
//
// The file is never truncated. When it cannot be opened (a game folder that
// cannot be written) the report goes to the standard output instead, header,
// entries and trailer alike, so that the terminal shows what the file would
// have held; the program's closing message then says so instead of naming
// the file.
#pragma once

#include <cstdint>

// 1 while ERROR.LOG is open.
extern uint16_t Error_log_open;
// Game FILE of the open log, 0 while it is closed.
extern uint32_t Error_log_file;
// 1 while the open report goes to the standard output because ERROR.LOG could
// not be opened.
extern uint16_t Error_log_on_terminal;

// The stream texts for the log go to: the log while it is open, else the
// game's standard output.
uint32_t Error_log_stream();

// The error stack's output routine (given to ERROR_Init): the text to the log
// while it is open, else to the standard output.
void Print_error_text(uint32_t text);

// Opens ERROR.LOG in the current directory (the caller made the game
// directory current) and writes the report header; nothing when it is open.
// When the file cannot be opened the report opens on the standard output.
void Open_error_log();
// Writes the trailer and closes the log; nothing when it is closed.
void Close_error_log();

// Closes the log's file without its trailer and opens it again after
// fcloseall, so that the shut-down can close every other file the game left
// open and still finish the report (on the standard output when the file
// cannot be opened again). Nothing while the log is closed or on the terminal.
void Suspend_error_log();
void Resume_error_log();

// Out-of-memory hook of workspace 0 in large-memory mode (a MemOutOfMemoryHook):
// opens the log (it stays open) and appends the failed request and the memory
// manager's report.
void Report_out_of_memory(uint32_t rounded_size, uint32_t user_value, uint32_t file_type, uint32_t workspace);

// The memory manager's report it writes is Write_memory_report (src/memory_report.h).
