// Game error reports: the game module's table, its reporter and the print
// routine of every game-module table.
#include "game_errors.h"

#include <cstdio>
#include <cstring>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/ui/text_window.h"
#include "zk/error.h"

// Builds, stores and prints the game modules' error reports. A report travels as a 16-byte record
// that holds game addresses of its file name and its message table, so Format_error_message can
// print a record from another module's table without knowing that module. Push_game_error and
// Push_game_error_once put such records on the error stack with that routine as printer.
// Show_error_window later turns a range of stack entries into one text for the player, and
// Show_setup_ini_failure takes its fallback message straight from the table.
const GameErrorTableEntry GameErrorTable[GAME_ERROR_TABLE_ENTRIES + 1] = {
    {1, "Out of memory."},
    {2, "OPM could not be created."},
    {3, "Screen could not be opened."},
    {4, "File access error."},
    {5, "An item could not be swapped back."},
    {6, "Automap file has the wrong length."},
    {7, "Cloned maps have the same number."},
    {8, "Cloned maps are not the same size."},
    {9, "Cloned maps are not of the same type."},
    {10, "Wrong parameters passed to scrollbar."},
    {11, "Illegal projectile type."},
    {12, "Out of combat objects."},
    {13, "Illegal COMOB used."},
    {14, "Out of combat object behaviours."},
    {15, "3D colour cycling in a 2D map."},
    {16, "Illegal bit array access type."},
    {17, "Illegal bit array type."},
    {18, "Bit number out of range."},
    {19, "Illegal dialogue recursion."},
    {20, "Illegal combat recursion."},
    {21, "No free place in party."},
    {22, "Illegal bit array."},
    {23, "Empty monster group."},
    {24, "Strange LBM data."},
    {25, "Illegal COMOB frame."},
    {26, "Illegal save game file."},
    {27, "Illegal save game version."},
    {28, "Too many items in packet."},
    {29, "Could not access SETUP.INI."},
    {30, "Could not access saved game."},
    {31, "Too many 3D walls."},
    {32, "Too many 3D floors."},
    {33, "Too many 3D objects."},
    {34, "Too many 3D textures."},
    {35, "Illegal X-coordinate."},
    {36, "Illegal Y-coordinate."},
    {0, ""},
};

namespace {

// Push_game_error_once recognises this module's entries by the address of this array, not by its
// letters, so both reporters must pass this same array.
const char kModuleName[] = "Velmor";
// Counts the terminating NUL, so a message has at most 199 characters.
constexpr uint32_t kMessageSize = 200;

// True when every directive of the table text takes an int (or is "%%"), so
// that it may serve as the format for the record's two 16-bit arguments.
// A text with any other directive is printed as it stands.
bool integer_directives_only(const char* text) {
    for (const char* p = text; *p; p++) {
        if (*p != '%') continue;
        p++;
        // Both signs of "%%" are consumed here, so the second one is not taken as the start of a
        // directive.
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0123456789.", *p)) p++;
        // Only the lengths "h" and "hh" are skipped, since their arguments are still passed as
        // int. "%5hd" is accepted, while "%ld" stops at the "l" and is refused below.
        if (*p == 'h') {
            p++;
            if (*p == 'h') p++;
        }
        // The end of the text must be tested first: strchr also finds the terminating NUL, so a
        // lone "%" at the end would pass as a conversion and the loop would step beyond the text.
        if (!*p || !std::strchr("diouxXc", *p)) return false;
    }
    return true;
}

GameErrorRecord game_error_record(uint16_t code, uint16_t line, const char* file_name) {
    GameErrorRecord record;
    // Clearing leaves both arguments 0 and makes all 16 bytes defined, which the memcmp in
    // Push_game_error_once relies on.
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.line = line;
    record.file_name = Game_ToGame(file_name);
    record.table = Game_ToGame(GameErrorTable);
    return record;
}

}  // namespace

void Push_game_error(uint16_t code, uint16_t line, const char* file_name) {
    GameErrorRecord record = game_error_record(code, line, file_name);
    ERROR_PushErrorDOS(Format_error_message, Game_ToGame(kModuleName), sizeof record,
                       Game_ToGame(&record));
}

void Push_game_error_once(uint16_t code, uint16_t line, const char* file_name) {
    const GameErrorRecord record = game_error_record(code, line, file_name);
    // Entries on the stack name their printer by routine id, so the id is looked up once and
    // compared with each entry.
    const uint32_t printer = Game_RoutineId(&Format_error_message);
    for (uint16_t i = 0; i < ERROR_num_errors && i < ERROR_MAX_ENTRIES; i++) {
        const ErrorStackEntry& e = ERROR_stack[i];
        // The printer and module name are compared before the data, because only then are the
        // entry's bytes known to be a GameErrorRecord. The same code from another line is a
        // different report and is still pushed.
        if (e.game_printer == printer && e.module_name == Game_ToGame(kModuleName) &&
            std::memcmp(e.data, &record, sizeof record) == 0)
            return;
    }
    Push_game_error(code, line, file_name);
}

void Format_error_message(uint32_t out, uint32_t record, uint32_t space) {
    if (space == 0) return;
    char* dest = static_cast<char*>(Game_ToHostChecked(out, space));
    if (!dest) return;
    const uint32_t limit = space < kMessageSize ? space : kMessageSize;

    // A record that cannot be reached leaves r all zero, and its code 0 then leads to "Illegal
    // error code."
    GameErrorRecord r{};
    if (const void* src = Game_ToHostChecked(record, sizeof r)) std::memcpy(&r, src, sizeof r);

    // Walk the record's table up to its terminating entry.
    const GameErrorTableEntry* found = nullptr;
    if (r.code != 0) {
        for (uint32_t a = r.table; a != 0; a += sizeof(GameErrorTableEntry)) {
            auto* e = static_cast<const GameErrorTableEntry*>(Game_ToHostChecked(a, sizeof(GameErrorTableEntry)));
            // An address that cannot be reached ends the search just as the terminating entry
            // does, so a table without its terminator is not followed out of game memory.
            if (!e || e->code == 0) break;
            if (e->code == r.code) {
                found = e;
                break;
            }
        }
    }
    if (!found) {
        std::snprintf(dest, limit, "Illegal error code.");
        return;
    }

    // One byte longer than the table's field, so a text that fills all 40 characters without a NUL
    // still ends.
    char entry_text[sizeof found->text + 1];
    std::memcpy(entry_text, found->text, sizeof found->text);
    entry_text[sizeof found->text] = 0;

    char text[kMessageSize];
    if (integer_directives_only(entry_text)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The arguments are widened without a sign: 65535 prints as 65535 with "%d", but as -1
        // with "%hd".
        std::snprintf(text, sizeof text, entry_text, static_cast<unsigned>(r.argument1),
                      static_cast<unsigned>(r.argument2));
#pragma GCC diagnostic pop
    } else {
        std::snprintf(text, sizeof text, "%s", entry_text);
    }

    const char* file = r.file_name ? static_cast<const char*>(Game_ToHostChecked(r.file_name, 1)) : nullptr;
    // A composed text longer than the limit is cut (snprintf keeps it terminated).
    int n;
    if (r.line != 0 && file)
        n = std::snprintf(dest, limit, "%s\n(line %u of file %s)", text, static_cast<unsigned>(r.line), file);
    else
        n = std::snprintf(dest, limit, "%s", text);
    if (n >= static_cast<int>(limit)) dest[limit - 1] = 0;
}

void Show_error_window(uint16_t first) {
    // Nothing new on the stack: nothing to show, unless the stack is full
    // and the step's own entries were lost (its newest entry says so).
    if (first >= ERROR_num_errors) {
        // With 3 entries before the step and 3 now, the step reported nothing and no window opens.
        // Only a full stack goes on, and then its last entry alone is shown.
        if (ERROR_num_errors < ERROR_MAX_ENTRIES) return;
        first = uint16_t(ERROR_num_errors - 1);
    }
    // Text commands and line breaks of the text window: an entry's "\n"
    // becomes its line break, braces are not taken as commands.
    static char text[2048];
    size_t length = 0;
    // Both loops stop at length 2047, which keeps the last byte of the buffer for the NUL.
    for (uint16_t i = first; i < ERROR_num_errors && length + 1 < sizeof text; i++) {
        // The separator goes before an entry rather than after it, so the text does not end in an
        // empty line.
        if (length) text[length++] = '^';
        for (const char* c = ERROR_FormatEntry(i, ERROR_PRINT_MODULE | ERROR_PRINT_MESSAGE);
             *c && length + 1 < sizeof text; c++)
            text[length++] = *c == '\n' ? '^' : *c == '{' ? '(' : *c == '}' ? ')' : *c;
    }
    text[length] = 0;
    Show_narration_window(Game_ToGame(text));
}

void Show_setup_ini_failure(uint16_t text) {
    if (System_text_defined(text)) {
        Show_narration_window(SystemTextTable[text]);
        return;
    }
    // Room for the name, ": " and the longest table text: 7 + 2 + 40 = 49 bytes, with the NULs of
    // both strings counted.
    static char report[sizeof kModuleName + 2 + sizeof GameErrorTable[0].text];
    const char* message = "";
    // The message is found by its code, so reordering the table does not change what is shown
    // here.
    for (const GameErrorTableEntry& e : GameErrorTable)
        if (e.code == GAME_ERR_SETUP_INI) message = e.text;
    std::snprintf(report, sizeof report, "%s: %s", kModuleName, message);
    Show_narration_window(Game_ToGame(report));
}
