// BLEV event queue ("DOROREZ Library" in error entries): the game's one input
// queue. Keys from the BIOS keyboard buffer, mouse presses and releases,
// delayed single clicks and double clicks all become InputEvent records in a
// ring of 32; the game's input reader takes them out one at a time.
//
// The click machine tells a single click from a double click by the game's
// tick counter timer_value, which update_timer (the 60 Hz timer callback)
// advances: a press starts a pending click that update_timer posts once it
// has expired; a second press within 20 ticks makes a double click instead.
//
// Everything runs on the game thread; ticks and mouse-routine calls never
// nest inside a ring update, so the ring needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>

// InputEvent (24 bytes).
//   OFFSET SIZE MEANING
//   0      4    event code (BLEV_*; 0 = none)
//   4      4    game address of the current DsaScreen when built (0: none open)
//   8      4    state bits (BLEV_*_HELD, BLEV_SHIFT, BLEV_CTRL, BLEV_ALT)
//   12     4    key number of a BLEV_KEY event; 0 for mouse events
//   16     4    mouse x (s32) when built
//   20     4    mouse y (s32) when built
struct InputEvent {
    uint32_t code;
    uint32_t screen;
    uint32_t state;
    uint32_t key;
    int32_t x;
    int32_t y;
};
static_assert(sizeof(InputEvent) == 24);
static_assert(offsetof(InputEvent, state) == 8);
static_assert(offsetof(InputEvent, key) == 12);
static_assert(offsetof(InputEvent, x) == 16);
static_assert(offsetof(InputEvent, y) == 20);

// Event codes.
constexpr uint32_t BLEV_NONE = 0;
constexpr uint32_t BLEV_KEY = 1;
constexpr uint32_t BLEV_LEFT_CLICK = 4;
constexpr uint32_t BLEV_LEFT_CLICK_UP = 8;
constexpr uint32_t BLEV_LEFT_DOUBLE = 16;
constexpr uint32_t BLEV_RIGHT_CLICK = 32;
constexpr uint32_t BLEV_RIGHT_CLICK_UP = 64;
constexpr uint32_t BLEV_RIGHT_DOUBLE = 128;
constexpr uint32_t BLEV_LEFT_DOWN = 256;
constexpr uint32_t BLEV_LEFT_UP = 512;
constexpr uint32_t BLEV_RIGHT_DOWN = 1024;
constexpr uint32_t BLEV_RIGHT_UP = 2048;

// State bits.
constexpr uint32_t BLEV_LEFT_HELD = 1;
constexpr uint32_t BLEV_RIGHT_HELD = 2;
constexpr uint32_t BLEV_SHIFT = 8;
constexpr uint32_t BLEV_CTRL = 16;
constexpr uint32_t BLEV_ALT = 32;

// Key numbers of the keys without a character of their own.
constexpr uint32_t BLEV_KEY_ESC = 256;
constexpr uint32_t BLEV_KEY_F1 = 257;   // F1-F10: 257-266
constexpr uint32_t BLEV_KEY_F11 = 267;
constexpr uint32_t BLEV_KEY_F12 = 268;
constexpr uint32_t BLEV_KEY_TAB = 269;
constexpr uint32_t BLEV_KEY_INSERT = 270;
constexpr uint32_t BLEV_KEY_DELETE = 271;
constexpr uint32_t BLEV_KEY_BACKSPACE = 272;
constexpr uint32_t BLEV_KEY_HOME = 273;
constexpr uint32_t BLEV_KEY_END = 274;
constexpr uint32_t BLEV_KEY_PAGE_UP = 275;
constexpr uint32_t BLEV_KEY_PAGE_DOWN = 276;
constexpr uint32_t BLEV_KEY_LEFT = 277;
constexpr uint32_t BLEV_KEY_UP = 278;
constexpr uint32_t BLEV_KEY_RIGHT = 279;
constexpr uint32_t BLEV_KEY_DOWN = 280;
constexpr uint32_t BLEV_KEY_ENTER = 281;

constexpr uint32_t BLEV_RING_SIZE = 32;
// Ticks: a second press fewer than this many ticks after the first is a
// double click; a pending click is posted once this many + 1 have passed.
constexpr uint32_t BLEV_DOUBLE_CLICK_TICKS = 20;

// Key numbers by BIOS key code & 7Fh (0 = no special key). Dropping the top
// bit makes an entry answer two codes: index 11h is Ctrl+Down (91h) and Alt+W.
extern uint16_t BlevKeyTable[128];

// The ring: 32 slots, write and read index, state 0 empty / 1 holds / 2 full.
extern InputEvent BLEV_Ring[BLEV_RING_SIZE];
extern uint32_t BLEV_WriteIndex, BLEV_ReadIndex;
extern uint8_t BLEV_RingState;
// Button releases (BLEV_*_UP, BLEV_*_CLICK_UP) that found the ring full,
// oldest first, at most one a button (a newer one takes its place): each
// goes into the first slot a read frees, ahead of anything newer. A lost
// release would leave the game's held state on until the next press.
extern InputEvent BLEV_OwedReleases[2];
extern uint32_t BLEV_OwedCount;
extern uint16_t BLEV_Initialised;

// The game's tick counter (60 a second); game code reads it for all timing.
extern uint32_t timer_value;

// MouseClickState (56 bytes), one per button.
//   OFFSET SIZE MEANING
//   0      4    press time: timer_value of the pending click's press; -1 none
//   4      2    double flag: 1 from a double click to the release after it
//   6      2    deferred-release flag: 1 while the release waits behind the click
//   8      24   the pending click event
//   32     24   the click-order release event
struct MouseClickState {
    int32_t press_time;
    uint16_t double_flag;
    uint16_t deferred_release;
    InputEvent click;
    InputEvent release;
};
static_assert(sizeof(MouseClickState) == 56);
static_assert(offsetof(MouseClickState, click) == 8);
static_assert(offsetof(MouseClickState, release) == 32);

extern MouseClickState BLEV_LeftClick, BLEV_RightClick;
extern uint16_t BLEV_LeftHeld, BLEV_RightHeld;

// 1 = ready (also when already initialised); 0 = the screen library could
// not start (error pushed, nothing changed).
int BLEV_Init();
// Clears the initialised flag; the ring keeps its content.
void BLEV_Exit();
// 1 = copied into the ring; 0 = ring full, the event is dropped (a button
// release is owed instead, see BLEV_OwedReleases).
int BLEV_PutEvent(uint32_t event);
// Reads the keyboard first; 1 and the oldest event, or 0 and a BLEV_NONE
// record with the current screen, state bits and position. The slot a read
// frees takes the oldest owed release.
int BLEV_GetEvent(uint32_t event);
// Moves every key waiting in the BIOS keyboard buffer (int 16h) into the ring.
void BLEV_ReadKeyboard();
// value | BLEV_RIGHT_HELD, BLEV_SHIFT, BLEV_CTRL, BLEV_ALT as they apply.
uint32_t SYSTEM_AddModifierBits(uint32_t value);
// The 60 Hz timer callback: timer_value + 1, then expired single clicks.
void update_timer();

// Click machine entries of the mouse routine (button 0 left, 1 right): a
// press after its BLEV_*_DOWN was posted, a release after its BLEV_*_UP.
void BLEV_ClickPress(int button);
void BLEV_ClickRelease(int button);
// Both press times -1, all flags 0.
void BLEV_ResetClickState();
// Fills an event with the current screen, state bits and mouse position.
void BLEV_BuildEvent(InputEvent* event, uint32_t code, uint32_t key);

// Error data (8 bytes): message, value.
struct BlevErrorData {
    uint32_t message;
    int32_t value;
};
static_assert(sizeof(BlevErrorData) == 8);
// Printer of the library's entries: "ERROR! %s %ld ".
void BLEV_FormatError(char* out, const uint8_t* data, uint32_t space);
