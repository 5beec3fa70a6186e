// Test helper: catches the lines that the error stack sends to its output routine.
#pragma once

#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "zk/error.h"

namespace error_capture {

inline std::vector<std::string>& lines() {
    static std::vector<std::string> v;
    return v;
}

inline void output(uint32_t text) { lines().push_back(Game_ToHostAs<const char>(text)); }

// Empties the stack and the captured lines, and installs the capture.
inline void install() {
    lines().clear();
    ERROR_Init(output);
}

// Prints the stack as the game does at its end (module, message, line feed)
// without the start and end lines, and returns the lines (the stack is then empty).
inline std::vector<std::string> take() {
    lines().clear();
    ERROR_PrintAllErrors(ERROR_PRINT_MESSAGE | ERROR_PRINT_MODULE | ERROR_PRINT_NEWLINE | ERROR_PRINT_OUTPUT);
    std::vector<std::string> out = lines();
    lines().clear();
    return out;
}

}  // namespace error_capture
