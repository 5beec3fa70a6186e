// Memory reports: the state of the memory manager's workspace 0, its areas
// with their figures and, in the full reports, every block of every area
// with the handle that owns it. Two go to the debug text window (the full
// report in colours and the summary), one as plain text to a stream (the
// out-of-memory hook writes it into ERROR.LOG).
//
// Colours of the screen report (the colour of ink 7, the debug ink):
//   194 normal text and allocated blocks, 228 an allocated block with claims,
//   208 an allocated block loaded twice or more (before 228), 199 a
//   persistent block, 197 a free block.
#pragma once

#include <cstdint>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"

constexpr uint8_t REPORT_NORMAL_COLOUR = 194;
constexpr uint8_t REPORT_CLAIMED_COLOUR = 228;
constexpr uint8_t REPORT_MULTIPLE_COLOUR = 208;
constexpr uint8_t REPORT_PERSISTENT_COLOUR = 199;
constexpr uint8_t REPORT_FREE_COLOUR = 197;

// Sets all seven shade colours of ink 7 in the text library's ink table.
void Set_debug_ink(uint8_t colour);

// The 201-byte buffer Debug_print formats into (200 characters at most).
extern char Debug_print_buffer[201];
// Prints the text at the debug text window's print position and moves it
// right by the text's width + 1; past the window's right edge a new line
// starts. Nothing while no window is open.
void Debug_print_text(uint32_t text);
template <class... A>
void Debug_print(const char* format, A... a) {
    Game_snprintf(Game_ToGame(Debug_print_buffer), sizeof Debug_print_buffer, format, a...);
    Debug_print_text(Game_ToGame(Debug_print_buffer));
}

// Into the open debug text window.
void Show_memory_report();
void Show_memory_summary();
// The full report as plain text to a game stream (0: the standard output).
// Allocates nothing: it runs inside a failed allocation.
void Write_memory_report(uint32_t stream);
