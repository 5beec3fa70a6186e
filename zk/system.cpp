// SYSTEM library: start-up, timer and vectors.
#include "zk/system.h"

#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/ports.h"
#include "platform/routines.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"

// Start-up brings up the event library, the keyboard vector, the timer and the mouse routine in
// that order, and shut-down puts back what was replaced. SYSTEM_Flags selects the services and is
// tested in both directions, so callers must leave its bits alone between SYSTEM_Init and
// SYSTEM_Exit. SYSTEM_Installed records whether the timer and the mouse routine were really
// started, and the saved vectors hold the handlers to put back. Start-up failures go out as error
// entries that carry the game address of their text, which is turned back into a string only when
// the entry is printed.
uint32_t SYSTEM_Flags = 0;
uint16_t SYSTEM_Initialised = 0;
uint32_t SYSTEM_Installed = 0;
uint32_t SYSTEM_SavedKeyboardVector = 0, SYSTEM_SavedTimerVector = 0;
int32_t SYSTEM_TimerCountdown = -1;
int (*SYSTEM_SoundIsOn)() = nullptr;

namespace {

const char kModuleName[] = "VOZUR Library";
const char kEventMessage[] = "SYSTEM_Init: Cannot init EVENT";
const char kLockMessage[] = "SYSTEM_Init: Cannot lock Region for Mouse Driver Interrupt ";

// The mouse-driver register record and the segment register record.
_Game_REGS_ mouse_regs;
uint16_t segment_regs[6];

// Interrupt 33h; returns the output EAX.
uint32_t int33(uint32_t function, uint32_t ecx = 0, uint32_t edx = 0) {
    // Clearing the record keeps registers of the previous call out of this one. The same record
    // serves as input and output.
    mouse_regs = {};
    mouse_regs.eax = function;
    mouse_regs.ecx = ecx;
    mouse_regs.edx = edx;
    return Game_int386x(0x33, Game_ToGame(&mouse_regs), Game_ToGame(&mouse_regs));
}

// Channel 0, low byte then high byte, mode 3, with the divisor. Through the
// port instruction, which serves the timer chip; the run-time library's outp
// is not served.
void program_timer(uint32_t divisor) {
    X86_OutPortProcedure(0x43, 0x36);
    // The divisor goes out in two halves, in the order the 0x36 command announces: 0x4DAE is sent
    // as 0xAE, then 0x4D.
    X86_OutPortProcedure(0x40, divisor & 0xFF);
    X86_OutPortProcedure(0x40, (divisor >> 8) & 0xFF);
}

}  // namespace

void SYSTEM_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    // The data arrives as plain bytes with no promised alignment, so it is copied into a struct
    // before its fields are read.
    SystemErrorData d;
    std::memcpy(&d, data, sizeof d);
    const char* message = static_cast<const char*>(Game_ToHostChecked(d.message, 1));
    std::snprintf(out, space, "ERROR!: %s  %ld, %ld", message ? message : "", static_cast<long>(d.value1),
                  static_cast<long>(d.value2));
}

void SYSTEM_PushError(const char* message, int32_t value1, int32_t value2) {
    // Only the address of the text is stored, so message must stay valid until the entry is
    // printed.
    const SystemErrorData data{Game_ToGame(message), value1, value2};
    ERROR_PushError(SYSTEM_FormatError, kModuleName, sizeof data, &data);
}

// The platform keeps keyboard_keys itself while vector 9 is set.
void SYSTEM_KeyboardHandler() {}

// Counts the chip's 65536-step periods down and hands every 216052nd step on
// to the handler it replaced, as the BIOS clock expects.
void SYSTEM_TimerHandler() {
    SYSTEM_TimerCountdown -= 65536;
    if (SYSTEM_TimerCountdown >= 0) return;
    SYSTEM_TimerCountdown = 0x34BF4;
    if (auto* saved = Game_RoutinePtr<void()>(SYSTEM_SavedTimerVector)) saved();
}

int SYSTEM_Init() {
    // This runs before the SYSTEM_Initialised test, so a repeated call goes through BLEV_Init
    // again and can still fail.
    if (!BLEV_Init()) {
        SYSTEM_PushError(kEventMessage, 0, 0);
        return 0;
    }
    if (SYSTEM_Initialised) return 1;
    SYSTEM_Installed = 0;
    DSA_CurrentScreen = 0;
    std::memset(keyboard_keys, 0, sizeof keyboard_keys);
    if (!(SYSTEM_Flags & SYSTEM_FLAG_NOKEYBOARD)) {
        SYSTEM_SavedKeyboardVector = Game_dos_getvect(9);
        Game_dos_setvect(9, Game_RoutineId(&SYSTEM_KeyboardHandler));
    }
    timer_value = 0;
    if (!(SYSTEM_Flags & SYSTEM_FLAG_NOTIMER)) {
        SYSTEM_TimerCountdown = -1;
        // Without the callback, or when it reports sound, vector 8 and the timer chip stay
        // untouched and SYSTEM_INSTALLED_TIMER stays clear, which tells SYSTEM_Exit to leave them
        // alone too.
        if (SYSTEM_SoundIsOn && SYSTEM_SoundIsOn() == 0) {
            program_timer(0x4DAE);  // 1193182 / 19886 = 60.0 ticks a second
            SYSTEM_SavedTimerVector = Game_dos_getvect(8);
            Game_dos_setvect(8, Game_RoutineId(&SYSTEM_TimerHandler));
            SYSTEM_Installed |= SYSTEM_INSTALLED_TIMER;
        }
    }
    SYSTEM_ResetMouseState();
    if (!(SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) || (SYSTEM_Flags & SYSTEM_FLAG_POLLMOUSE)) {
        // Function 0 resets the driver and answers 0 in AX when there is none. That is no error:
        // the flag is set and start-up succeeds without a mouse.
        if ((int33(0) & 0xFFFF) == 0) SYSTEM_Flags |= SYSTEM_FLAG_NOMOUSE;
    }
    if (SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) {
        BLEV_ResetClickState();
        SYSTEM_Initialised = 1;
        return 1;
    }
    const uint32_t routine = Game_RoutineId(&SYSTEM_MouseHandler);
    if (!BASEMEM_LockRegion(Game_ToGame(&SYSTEM_MouseCondition), sizeof SYSTEM_MouseCondition) ||
        !BASEMEM_LockRegion(routine, GAME_ROUTINE_STEP)) {
        SYSTEM_PushError(kLockMessage, 0, 0);
        return 0;
    }
    BASEMEM_FillMemByte(Game_ToGame(segment_regs), sizeof segment_regs, 0);
    // ECX is the mask of driver events that call the routine, EDX the routine itself.
    int33(0x0C, 0x7F, routine);
    Input_MouseRoutineBusy = &SYSTEM_MouseRoutineBusy;
    SYSTEM_Installed |= SYSTEM_INSTALLED_MOUSE;
    BLEV_ResetClickState();
    SYSTEM_Initialised = 1;
    return 1;
}

void SYSTEM_Exit() {
    if (!SYSTEM_Initialised) return;
    if (!(SYSTEM_Flags & SYSTEM_FLAG_NOKEYBOARD)) Game_dos_setvect(9, SYSTEM_SavedKeyboardVector);
    if (!(SYSTEM_Flags & SYSTEM_FLAG_NOTIMER) && (SYSTEM_Installed & SYSTEM_INSTALLED_TIMER)) {
        program_timer(0xFFFF);
        Game_dos_setvect(8, SYSTEM_SavedTimerVector);
        SYSTEM_Installed &= ~SYSTEM_INSTALLED_TIMER;
    }
    if ((SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) || (SYSTEM_Flags & SYSTEM_FLAG_POLLMOUSE)) {
        SYSTEM_Installed = 0;
        SYSTEM_Initialised = 0;
        return;
    }
    int33(0);
    Input_MouseRoutineBusy = nullptr;
    // The pointer comes off before the buffers go, because the background to put back lives in
    // them. A width of -1 means that no buffers were made.
    if (SYSTEM_MouseBufferWidth != -1) {
        SYSTEM_HideMousePointer();
        SYSTEM_DeleteMouseBuffers();
    }
    SYSTEM_Installed = 0;
    SYSTEM_Initialised = 0;
}
