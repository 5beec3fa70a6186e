// SYSTEM library ("VOZUR Library" in error entries): the game's interrupt-level
// services. SYSTEM_Init sets vector 9 (keyboard), starts its own 60 Hz timer
// on vector 8 when the game runs without sound, and installs the mouse
// routine with the mouse driver (int 33h); the mouse routine moves mouse_pos,
// feeds the BLEV click machine and redraws the pointer, which the library
// draws itself into the displayed page (never a host cursor).
//
// The platform keeps vectors 8 and 9 as markers and never runs the handlers'
// code: while vector 9 is set each tick delivers input, while vector 8 is set
// each tick runs update_timer (platform/timer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/system_mouse.h"

// SYSTEM_Flags: set by the caller before SYSTEM_Init (the game stores 0).
constexpr uint32_t SYSTEM_FLAG_NOMOUSE = 1;      // no driver reset, no routine, no pointer
constexpr uint32_t SYSTEM_FLAG_NOTIMER = 2;      // neither start nor stop the own timer
constexpr uint32_t SYSTEM_FLAG_NOKEYBOARD = 4;   // leave vector 9 alone
constexpr uint32_t SYSTEM_FLAG_POLLMOUSE = 8;    // polling mode (SYSTEM_PollMouse)
constexpr uint32_t SYSTEM_FLAG_TICKBYREAD = 16;  // read by the game's input reader only
extern uint32_t SYSTEM_Flags;

// Installed bits.
constexpr uint32_t SYSTEM_INSTALLED_TIMER = 1;
constexpr uint32_t SYSTEM_INSTALLED_MOUSE = 4;

extern uint16_t SYSTEM_Initialised;
extern uint32_t SYSTEM_Installed;
extern uint32_t SYSTEM_SavedKeyboardVector, SYSTEM_SavedTimerVector;
extern int32_t SYSTEM_TimerCountdown;

// Whether the game runs with sound (the sound library then supplies the 60 Hz
// timer): installed by the game's start-up before SYSTEM_Init; null counts
// as with sound, so the library starts no timer of its own.
extern int (*SYSTEM_SoundIsOn)();

// 1 on success (also when already initialised or without a mouse driver);
// 0 with an error entry when the event library or a lock fails.
int SYSTEM_Init();
// Undoes SYSTEM_Init; nothing when the library is not initialised.
void SYSTEM_Exit();

// The handlers vectors 9 and 8 point to (as routine ids). The platform does
// their work itself; they exist so the vectors name something.
void SYSTEM_KeyboardHandler();
void SYSTEM_TimerHandler();

// Error data (12 bytes): message, value 1, value 2.
struct SystemErrorData {
    uint32_t message;
    int32_t value1;
    int32_t value2;
};
static_assert(sizeof(SystemErrorData) == 12);
// Printer of the library's entries: "ERROR!: %s  %ld, %ld".
void SYSTEM_FormatError(char* out, const uint8_t* data, uint32_t space);
// Pushes an entry of the library.
void SYSTEM_PushError(const char* message, int32_t value1, int32_t value2);
