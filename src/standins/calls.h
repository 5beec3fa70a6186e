// STAND-IN helper: one running call number that the stand-ins of screens and
// requesters note, so that a test sees in which order they were called.
#pragma once

#include <cstdint>

extern uint32_t Standin_call_counter;
inline uint32_t Standin_next_call() {
    return ++Standin_call_counter;
}
