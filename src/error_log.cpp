// ERROR.LOG: header, trailer, the error stack's output routine and the
// memory manager's out-of-memory report.
#include "src/error_log.h"

#include "platform/clib_file.h"
#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "src/main_program.h"
#include "src/memory_report.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Keeps one error report open and sends its text to ERROR.LOG or, if that cannot be opened, to the
// standard output. The three variables form the state: closed, open on the file, open on the
// terminal, or suspended, when Error_log_open is 1 but Error_log_file is 0. There is no stream to
// write to while suspended, so Resume_error_log has to come before the next text or the trailer.
uint16_t Error_log_open = 0;
uint32_t Error_log_file = 0;
uint16_t Error_log_on_terminal = 0;

namespace {

const char kLogName[] = "ERROR.LOG";
// Append mode keeps earlier reports and lets Resume_error_log carry on the same report after
// reopening.
const char kLogMode[] = "at";

// String literals lie in the program image, so they have game addresses.
void put(uint32_t stream, const char* text) { Game_fputs(Game_ToGame(text), stream); }

uint32_t open_log_file() { return Game_fopen(Game_ToGame(kLogName), Game_ToGame(kLogMode)); }

// The report goes on on the standard output: ERROR.LOG cannot be written.
void report_on_terminal() {
    Error_log_file = Game_stdout;
    Error_log_on_terminal = 1;
}

}  // namespace

uint32_t Error_log_stream() { return Error_log_open ? Error_log_file : Game_stdout; }

void Print_error_text(uint32_t text) {
    const char* s = static_cast<const char*>(Game_ToHostChecked(text, 1));
    if (!s) return;
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    if (Error_log_open)
        Game_fprintf(Error_log_file, "%s", s);
    else
        Game_printf("%s", s);
}

void Open_error_log() {
    if (Error_log_open) return;
    Error_log_open = 1;
    Error_log_on_terminal = 0;
    Error_log_file = open_log_file();
    if (!Error_log_file) report_on_terminal();
    const uint32_t f = Error_log_file;
    put(f, "\n\n**** Error log ****\n\n");
    Game_fprintf(f, "Velmor %s\n", Version_text);
    const uint32_t when = Game_ctime(Game_ToGame(&Start_time.time));
    Game_fprintf(f, "Executed on %s\n", Game_ToHostAs<const char>(when));
}

void Close_error_log() {
    if (!Error_log_open) return;
    put(Error_log_file, "\n\n");
    put(Error_log_file, Startup_message(STARTUP_MSG_SUPPORT));
    put(Error_log_file, "\n\n");
    // On the terminal the stream is the game's standard output, which must stay open.
    if (!Error_log_on_terminal) Game_fclose(Error_log_file);
    Error_log_file = 0;
    Error_log_open = 0;
    Error_log_on_terminal = 0;
}

void Suspend_error_log() {
    if (!Error_log_open || Error_log_on_terminal) return;
    Game_fclose(Error_log_file);
    Error_log_file = 0;
}

void Resume_error_log() {
    if (!Error_log_open || Error_log_file) return;
    // The log name has no path, so the directory must be set before the file is opened.
    Change_data_directory(0);
    Error_log_file = open_log_file();
    if (!Error_log_file) report_on_terminal();
}

void Report_out_of_memory(uint32_t rounded_size, uint32_t user_value, uint32_t file_type, uint32_t workspace) {
    Change_data_directory(0);
    Open_error_log();
    const uint32_t log = Error_log_stream();
    put(log, "\nZKMEM could not allocate memory.\n");
    const FileType* t = static_cast<const FileType*>(Game_ToHostChecked(file_type, sizeof(FileType)));
    // The type line is left out when the request has no file type or the type has no name.
    if (t && t->name) Game_fprintf(log, "Type : %s %lu\n", t->name, user_value);
    Game_fprintf(log, "Desired size: %lu\n", rounded_size);
    Write_memory_report(log);
    put(log, "\n");
}
