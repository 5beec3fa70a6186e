// The door and chest screens replaced by recorders, for test programs that
// drive the Door and Chest events without showing a screen: the program
// links with --wrap=_Z9Open_doorttttttt,--wrap=_Z10Open_chestttttttt and
// includes this header in exactly one of its files. Each double notes its
// seven arguments and answers the settable result (2, "opened", at first).
#pragma once

#include <cstdint>

struct LockScreenCalls {
    uint32_t count;
    uint16_t arguments[7];  // of the last call
};
inline LockScreenCalls Door_screen_calls{};
inline LockScreenCalls Chest_screen_calls{};
inline uint16_t Door_screen_result = 2;
inline uint16_t Chest_screen_result = 2;

inline uint16_t Note_lock_screen(LockScreenCalls& calls, uint16_t result, const uint16_t (&args)[7]) {
    calls.count++;
    for (int i = 0; i < 7; i++) calls.arguments[i] = args[i];
    return result;
}

extern "C" uint16_t __wrap__Z9Open_doorttttttt(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e,
                                                uint16_t f, uint16_t g) {
    return Note_lock_screen(Door_screen_calls, Door_screen_result, {a, b, c, d, e, f, g});
}
extern "C" uint16_t __wrap__Z10Open_chestttttttt(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e,
                                                  uint16_t f, uint16_t g) {
    return Note_lock_screen(Chest_screen_calls, Chest_screen_result, {a, b, c, d, e, f, g});
}
