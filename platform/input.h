// Keyboard, mouse and controller input.
//
// The main thread queues SDL key and mouse events in two rings; on each
// handled tick the game thread empties them (timer.cpp): mouse events become
// calls of the game's mouse routine, key events become BIOS key words in the
// keyboard buffer (read by int 16h) and flags in keyboard_keys. A game
// controller or joystick is turned into SDL key and mouse events on the main
// thread, and its stick moves the host pointer from the timer thread through
// SDL user events.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Rings of 256 whole SDL events. Empty when write == read, full when
// write + 1 == read (modulo 256). The main thread writes the write indices,
// the game thread the read indices.
extern SDL_Event Game_EventKQueue[256];
extern SDL_Event Game_EventMQueue[256];
extern std::atomic<uint32_t> Game_KQueueWrite, Game_KQueueRead;
extern std::atomic<uint32_t> Game_MQueueWrite, Game_MQueueRead;

// The BIOS keyboard buffer of 256 key words (same full and empty rule).
// Key word: bits 0-7 character (0 for keys without one), 8-15 BIOS key code,
// 16-23 zero, 24-31 PC scan code (set 1). A character typed as an Alt code is
// a key word holding only that character.
extern uint32_t Game_KBuffer[256];
extern std::atomic<uint32_t> Game_KBufferWrite, Game_KBufferRead;

// 128 key-down bytes by scan code; written only while vector 9 is set.
extern uint8_t keyboard_keys[128];

// The SYSTEM library's pointer record (32 bytes), read and written by the
// mouse delivery and the game's mouse routine.
//   OFFSET SIZE MEANING
//   0      4    y (360 by 240 units)
//   4      4    x
//   8      4    pixel count of the current pointer image
//   12     4    game address of the current pointer image
//   16..28 4x4  y min, y max, x min, x max
struct MousePosition {
    int32_t y, x;
    uint32_t pixel_count, image;
    int32_t y_min, y_max, x_min, x_max;
};
static_assert(sizeof(MousePosition) == 32);
static_assert(offsetof(MousePosition, x) == 4);
static_assert(offsetof(MousePosition, image) == 12);
extern MousePosition mouse_pos;
// The mouse routine's motion-counter memory (10 bytes); before each move call
// bytes 2 to 9 get the current position as s16 x, y, x, y.
extern uint8_t mouse_old_pos[10];

// The game's mouse routine as Game_MouseTable holds it (a routine id):
// condition bits, button state, horizontal and vertical position.
using Game_MouseRoutine = void(uint32_t condition, uint32_t buttons, int32_t x, int32_t y);

// Settings (configuration keys Keys_WSAD, Keys_ArrowKeys, Input_GameController,
// Controller_Deadzone).
extern int Game_SwitchWSAD, Game_SwitchArrowKeys;
extern int Input_ControllerEnabled, Input_ControllerDeadzone;

// Mouse scale values (16.16): game units per picture pixel and back.
extern uint32_t Game_VideoAspectX, Game_VideoAspectY, Game_VideoAspectXR, Game_VideoAspectYR;

// Alt-code entry: -1 cancelled, 0 idle, 1 Alt held, 2 digits typed, 3 Alt
// released after digits; the value typed so far.
extern int Input_AltCodeState;
extern uint32_t Input_AltCodeValue;

// Controller state. The stick values are written on the main thread and read
// by the timer thread.
extern SDL_GameController* Input_Controller;
extern SDL_Joystick* Input_Joystick;
extern int Input_UseRightStick;
extern std::atomic<int> Input_StickX, Input_StickY;
extern int Input_HatState;  // hat 0: up 1, right 2, down 4, left 8
extern std::atomic<int> Input_StickMoving;
extern uint32_t Input_StickLastTick;
extern int64_t Input_StickRemainderX, Input_StickRemainderY;

void Init_Input();
void Init_Input2();
void Cleanup_Input();
int Config_Input(const char* key, const char* value);

// Asked first about every event of the main loop; non-zero = consumed.
int Handle_Input_Event(const SDL_Event* event);
// Every event the main loop does not handle itself; 1 when handled.
int Handle_Input_Event2(const SDL_Event* event);
// Timer thread, once per tick.
void Handle_Timer_Input_Event();

// The main loop's view of its window, for queueing key and mouse events.
struct Input_WindowState {
    bool active = true;  // false while minimized
    bool focused = true;
    bool mouse_in_window = true;
    int last_x = 0, last_y = 0;  // position of the last motion event
    // The latest motion held back while the mouse ring was short of room
    // (its relative motion summed since the last one queued).
    bool motion_owed = false;
    SDL_Event owed_motion{};
    // Left (1) and right (2) buttons the game was given a press of and no
    // release yet; of those, the ones whose release waits for room in the ring.
    uint8_t buttons_held = 0;
    uint8_t releases_owed = 0;
    // Keys the game was given a press of and no release yet, one bit a key
    // (Input_KeySlot).
    uint8_t keys_held[(128 + SDL_NUM_SCANCODES) / 8] = {};
};
// A key's bit in Input_WindowState::keys_held: characters by their code,
// the other keys after them by scan code; -1 for a key code outside both.
int Input_KeySlot(SDL_Keycode sym);
// Room in the mouse ring kept for buttons: motion and wheel events stop
// queueing when fewer slots are free, so that a click still gets in while the
// game is busy and the pointer moves on.
constexpr uint32_t INPUT_BUTTON_RESERVE = 64;
// Follows minimize, restore, focus and enter/leave window events. Once the
// window takes no mouse events (minimized, unfocused, the pointer outside),
// the game is given the release of every button it holds: the real release
// would be kept out, and the game would act on a button held for ever.
void Input_WindowEvent(Input_WindowState& st, const SDL_WindowEvent& w);
// Main thread: queue a key or mouse event unless the window state, a video or
// the on-screen keyboard keeps it out (F15 and the keys for the on-screen
// keyboard are handled here too). The release of a key the game holds is
// never kept out: SDL's own release of the keys held, when the window loses
// its focus, can come after the window was minimized, and the game would
// act on a key held for ever (a cursor key's movement mode on top, taking
// every key).
void Input_QueueKeyEvent(Input_WindowState& st, const SDL_Event& ev);
// A motion the ring has no room for is owed and queued, up to date, before
// the next button event or with the next motion that finds room. The game
// sees each of the left and right buttons pressed and released by turns: a
// press of a button it holds and a release of one it does not are dropped,
// a release of one it holds is never kept out, and one the ring has no room
// for is owed and queued first once there is.
void Input_QueueMouseEvent(Input_WindowState& st, SDL_Event ev);
// The event loop, with no event waiting: the owed releases and motion once
// the game has made room, so the pointer ends where the host pointer stopped.
void Input_QueueOwedMotion(Input_WindowState& st);

// Asked before each mouse event goes to the game's mouse routine: non-zero
// while the routine cannot take one (it would drop a move made while it
// draws its pointer). The event then stays queued, and the ones behind it
// with it, for a later tick. Set by the library that installs the routine;
// null: the routine always takes them.
extern int (*Input_MouseRoutineBusy)();

// Game thread: empty the key ring; empty the mouse ring (0 when it stopped
// because the ring was empty, 1 when events are left: a new tick arrived
// first, or the mouse routine cannot take them now). No mouse event leaves
// the ring without being given to the routine.
void Game_ProcessKEvents();
int Game_ProcessMEvents();

int Game_MouseMove(int buttons, int x, int y);
int Game_MouseButton(int buttons, int condition);
void Game_RepositionMouse();
void Input_OpenController(int index);
void EmulateKey(uint32_t type, SDL_Keycode key);

// The key tables (US PC keyboard), exposed for the on-screen keyboard and tests.
extern const uint8_t Input_ScanCodeByChar[128];
extern const uint8_t Input_BiosCodeByScan[128];
extern const uint8_t Input_ShiftedChar[128];
