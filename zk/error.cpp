// Error stack: a fixed table of 20 entries; pushes copy at most 16 bytes and
// format nothing, printing builds one line per entry in a static buffer.
#include "error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/routines.h"

uint16_t ERROR_num_errors = 0;
ErrorStackEntry ERROR_stack[ERROR_MAX_ENTRIES];

namespace {

const char kModuleName[] = "ZKERROR Library";
const char kStackFull[] = "STACK FULL";         // 11 bytes with its NUL
const char kTooMuchData[] = "TOO MUCH DATA";    // 14 bytes with its NUL
const char kStartLine[] = "ZKERROR: ERRORSTACK START:--------------\n";
const char kEndLine[] = "ZKERROR: ERRORSTACK END-----------------\n";

ErrorOutputRoutine g_output = nullptr;
char g_line[ERROR_LINE_SIZE];

void store_internal(ErrorStackEntry& e, const char* text, size_t size) {
    e.platform_printer = Game_RoutineId(&ERROR_FormatInternal);
    e.game_printer = 0;
    e.module_name = Game_ToGame(kModuleName);
    std::memcpy(e.data, text, size);
}

// The common part of both pushes: the full and too-much-data tests, then the
// caller's entry. The printer fields and the name are already resolved.
int push(uint32_t platform_printer, uint32_t game_printer, uint32_t module_name, int32_t size,
         const void* data) {
    if (ERROR_num_errors >= ERROR_MAX_ENTRIES) {
        // The newest entry becomes the marker; the error being pushed is lost.
        ERROR_num_errors = ERROR_MAX_ENTRIES;
        store_internal(ERROR_stack[ERROR_MAX_ENTRIES - 1], kStackFull, sizeof kStackFull);
        return ERROR_PUSH_STACK_FULL;
    }
    ErrorStackEntry& e = ERROR_stack[ERROR_num_errors];
    if (size > ERROR_MAX_DATA) {
        store_internal(e, kTooMuchData, sizeof kTooMuchData);
        ERROR_num_errors++;
        return ERROR_PUSH_TOO_MUCH_DATA;
    }
    e.platform_printer = platform_printer;
    e.game_printer = game_printer;
    e.module_name = module_name;
    if (size > 0 && data) std::memcpy(e.data, data, static_cast<size_t>(size));
    ERROR_num_errors++;
    return ERROR_PUSH_OK;
}

void send(const char* text) {
    if (g_output) g_output(Game_ToGame(text));
}

}  // namespace

void ERROR_Init(ErrorOutputRoutine output) {
    ERROR_num_errors = 0;
    g_output = output;
}

void ERROR_ClearStack() { ERROR_num_errors = 0; }

int ERROR_PushError(ErrorPlatformPrinter printer, const char* module_name, int32_t data_size,
                    const void* data) {
    return push(Game_RoutineId(printer), 0, Game_ToGame(module_name), data_size, data);
}

int ERROR_PushErrorDOS(ErrorGamePrinter printer, uint32_t module_name, int32_t data_size,
                       uint32_t data) {
    // The data address comes from game code: copy only from bytes that lie
    // inside the game memory; an address that does not leaves the data as it is.
    const void* src = nullptr;
    if (data_size > 0 && data_size <= ERROR_MAX_DATA)
        src = Game_ToHostChecked(data, static_cast<uint64_t>(data_size));
    return push(0, Game_RoutineId(printer), module_name, data_size, src);
}

void ERROR_PopError() {
    if (ERROR_num_errors > 0) ERROR_num_errors--;
}

int ERROR_IsStackEmpty() { return ERROR_num_errors == 0 ? 1 : 0; }

void ERROR_FormatInternal(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    // The data is a text of at most 16 bytes that need not be terminated.
    char text[ERROR_MAX_DATA + 1];
    size_t n = data ? strnlen(reinterpret_cast<const char*>(data), ERROR_MAX_DATA) : 0;
    if (n) std::memcpy(text, data, n);
    text[n] = 0;
    std::snprintf(out, space, "INTERNAL ERROR: %s", text);
}

const char* ERROR_FormatEntry(uint32_t index, uint32_t flags) {
    g_line[0] = 0;
    if (index >= ERROR_num_errors || index >= ERROR_MAX_ENTRIES) return g_line;
    const ErrorStackEntry& e = ERROR_stack[index];
    size_t len = 0;
    if ((flags & ERROR_PRINT_MODULE) && e.module_name) {
        // Names come from data of game code: read only what lies inside the game memory.
        const char* name = static_cast<const char*>(Game_ToHostChecked(e.module_name, 1));
        if (name) {
            int n = std::snprintf(g_line, ERROR_LINE_SIZE, "%s: ", name);
            len = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), ERROR_LINE_SIZE - 1);
        }
    }
    if ((flags & ERROR_PRINT_MESSAGE) && len < ERROR_LINE_SIZE - 1) {
        uint32_t space = static_cast<uint32_t>(ERROR_LINE_SIZE - len);
        char* at = g_line + len;
        if (auto* p = Game_RoutinePtr<void(char*, const uint8_t*, uint32_t)>(e.platform_printer)) {
            p(at, e.data, space);
        } else if (auto* g = Game_RoutinePtr<void(uint32_t, uint32_t, uint32_t)>(e.game_printer)) {
            g(Game_ToGame(at), Game_ToGame(e.data), space);
        }
        // A printer that left its text unterminated is cut at the buffer's end.
        g_line[ERROR_LINE_SIZE - 1] = 0;
        len += strnlen(at, space);
    }
    if ((flags & ERROR_PRINT_NEWLINE) && len < ERROR_LINE_SIZE - 1) {
        g_line[len++] = '\n';
        g_line[len] = 0;
    }
    return g_line;
}

void ERROR_PrintAllErrors(uint32_t flags) {
    if (ERROR_num_errors == 0) return;
    const bool output = (flags & ERROR_PRINT_OUTPUT) != 0;
    if (output && (flags & ERROR_PRINT_START)) send(kStartLine);
    for (uint32_t i = 0; i < ERROR_num_errors && i < ERROR_MAX_ENTRIES; i++) {
        const char* line = ERROR_FormatEntry(i, flags);
        if (output) send(line);
    }
    if (output && (flags & ERROR_PRINT_END)) send(kEndLine);
    ERROR_num_errors = 0;
}
