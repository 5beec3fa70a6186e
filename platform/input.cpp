// Keyboard, mouse and controller input. See input.h.
#include "platform/input.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/config.h"
#include "platform/display.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "platform/vkeyboard.h"

// Three rings of 256 slots carry input between threads. The main thread appends SDL events to the
// K and M rings, and the game thread drains them: keys become key words in Game_KBuffer and
// entries in keyboard_keys, mouse events become calls of the game's mouse routine. Each ring has
// one writer for each index, which is why no lock is needed. Equal indexes mean empty, so one slot
// stays unused and a ring holds at most 255 entries.
SDL_Event Game_EventKQueue[256];
SDL_Event Game_EventMQueue[256];
std::atomic<uint32_t> Game_KQueueWrite{0}, Game_KQueueRead{0};
std::atomic<uint32_t> Game_MQueueWrite{0}, Game_MQueueRead{0};
// A key word holds the character in bits 0-7, the code from Input_BiosCodeByScan in bits 8-15 and
// the scan code from bit 24 up. Pressing a without Shift or Caps Lock stores 0x1E001E61.
uint32_t Game_KBuffer[256];
std::atomic<uint32_t> Game_KBufferWrite{0}, Game_KBufferRead{0};
// Indexed by scan code, 1 while the key is down. deliver_key updates it only while entry 9 of
// Game_InterruptTable is set.
uint8_t keyboard_keys[128];
MousePosition mouse_pos;
// Game_MouseMove fills bytes 2 to 9 with four 16-bit coordinates; the first two bytes are left
// alone here.
uint8_t mouse_old_pos[10];
// Optional hook: while it returns non-zero, Game_ProcessMEvents leaves its events in the ring.
// Null means never busy.
int (*Input_MouseRoutineBusy)() = nullptr;

// The first turns W, A, S and D into the arrow scan codes, the second turns the arrow keys into
// those letters. With both set the two groups trade places.
int Game_SwitchWSAD = 0, Game_SwitchArrowKeys = 0;
int Input_ControllerEnabled = 0, Input_ControllerDeadzone = 1000;
// 16.16 fixed-point scales: X and Y turn picture pixels into game units, XR and YR turn game units
// into picture pixels. 65536 is a scale of one.
uint32_t Game_VideoAspectX = 0, Game_VideoAspectY = 0, Game_VideoAspectXR = 0, Game_VideoAspectYR = 0;

// 0 idle, 1 Alt down without digits, 2 digits typed, 3 Alt released after digits, -1 cancelled
// until Alt is next pressed or released.
int Input_AltCodeState = 0;
uint32_t Input_AltCodeValue = 0;

// Input_OpenController sets only one of these two pointers. A game controller's own joystick
// handle is not kept here, because it belongs to the controller and must not be closed separately.
SDL_GameController* Input_Controller = nullptr;
SDL_Joystick* Input_Joystick = nullptr;
int Input_UseRightStick = 0;
// Raw axis values, written when events are handled and read by the timer thread, hence atomic. The
// dead zone is applied by the reader.
std::atomic<int> Input_StickX{0}, Input_StickY{0};
int Input_HatState = 0;
std::atomic<int> Input_StickMoving{0};
uint32_t Input_StickLastTick = 0;
// Fractions of a pixel left over from the last step, in units of 1/2^29 pixel, so that slow
// movement adds up instead of being rounded away.
int64_t Input_StickRemainderX = 0, Input_StickRemainderY = 0;

// ---- Key tables ------------------------------------------------------------------------------

namespace {

using Table = std::array<uint8_t, 128>;

// Characters without a key keep scan code 0. Keys within a row have consecutive codes, so only the
// first code of each row is needed: s is index 1 in the row starting at 0x1E and gets 0x1F.
constexpr Table make_scan_table() {
    Table t{};
    // Each character maps to the key that types it on the US layout; the
    // shifted characters share their key's code.
    const char* rows[][2] = {
        {"1234567890-=", "!@#$%^&*()_+"},
        {"qwertyuiop[]", "QWERTYUIOP{}"},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    // The last row starts at 0x2B because the backslash is placed in front of z, which then gets
    // 0x2C.
    const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; r++)
        for (int i = 0; rows[r][0][i]; i++) {
            // Both strings of a row must have the same length and order, since one index serves
            // the plain and the shifted character.
            t[uint8_t(rows[r][0][i])] = uint8_t(first[r] + i);
            t[uint8_t(rows[r][1][i])] = uint8_t(first[r] + i);
        }
    t['\b'] = 0x0E;
    t['\t'] = 0x0F;
    t['\r'] = 0x1C;
    t[27] = 0x01;
    t[' '] = 0x39;
    t[127] = 0x53;
    return t;
}

// Codes up to 0x53 map to themselves; the few above that are listed singly, and the rest stay 0.
// F11 thus gives the key word 0x57008500.
constexpr Table make_bios_table() {
    Table t{};
    for (int s = 0; s <= 0x53; s++) t[s] = uint8_t(s);
    t[0x57] = 0x85;  // F11
    t[0x58] = 0x86;  // F12
    t[0x5B] = 0xEC;
    t[0x5C] = 0xED;
    t[0x5D] = 0xEE;
    return t;
}

// Starts as the identity, so a character without a shifted form passes through unchanged. Letters
// are among these, because translate_key handles their case separately to take Caps Lock into
// account.
constexpr Table make_shift_table() {
    Table t{};
    for (int c = 0; c < 128; c++) t[c] = uint8_t(c);
    // The two strings pair up by position, so a change to one needs the same change in the other.
    const char plain[] = "1234567890-=[]\\;'`,./";
    const char shifted[] = "!@#$%^&*()_+{}|:\"~<>?";
    for (int i = 0; plain[i]; i++) t[uint8_t(plain[i])] = uint8_t(shifted[i]);
    return t;
}

constexpr Table kScan = make_scan_table();
constexpr Table kBios = make_bios_table();
constexpr Table kShift = make_shift_table();

}  // namespace

// The built-in array cannot be initialised from a std::array directly, so the macro spells out
// eight elements at a time; 16 rows make 128. All values are constants, so the table is ready
// before any code runs.
const uint8_t Input_ScanCodeByChar[128] = {
#define ROW(i) kScan[i], kScan[i + 1], kScan[i + 2], kScan[i + 3], kScan[i + 4], kScan[i + 5], kScan[i + 6], kScan[i + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
};
const uint8_t Input_BiosCodeByScan[128] = {
#define ROW(i) kBios[i], kBios[i + 1], kBios[i + 2], kBios[i + 3], kBios[i + 4], kBios[i + 5], kBios[i + 6], kBios[i + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
};
const uint8_t Input_ShiftedChar[128] = {
#define ROW(i) kShift[i], kShift[i + 1], kShift[i + 2], kShift[i + 3], kShift[i + 4], kShift[i + 5], kShift[i + 6], kShift[i + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
};

// ---- Settings and start-up ---------------------------------------------------------------------

void Init_Input() {
    Game_SwitchWSAD = 0;
    Game_SwitchArrowKeys = 0;
    Input_ControllerEnabled = 0;
    Input_ControllerDeadzone = 1000;
}

// Must run after the settings have been read, since it does nothing unless the controller setting
// is 1. If the SDL subsystems fail to start, the game simply goes on without a controller.
void Init_Input2() {
    if (Input_ControllerEnabled != 1) return;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
    // A missing mapping file is no error: SDL's own mappings remain.
    if (Game_SDLVersionNum >= 2002) SDL_GameControllerAddMappingsFromFile("gamecontrollerdb.txt");
    // A negative index tries every device that is already plugged in; later ones arrive as
    // device-added events.
    Input_OpenController(-1);
}

void Cleanup_Input() {}

// Returns 1 when the key belongs to this module, even if its value was not usable, and 0 so that
// another reader can try it. A value other than yes or no leaves the controller setting as it was.
int Config_Input(const char* key, const char* value) {
    if (SDL_strcasecmp(key, "Input_GameController") == 0) {
        if (SDL_strcasecmp(value, "yes") == 0) Input_ControllerEnabled = 1;
        else if (SDL_strcasecmp(value, "no") == 0) Input_ControllerEnabled = 0;
        return 1;
    }
    if (SDL_strcasecmp(key, "Controller_Deadzone") == 0) {
        int v = 0;
        // The current dead zone is replaced only by a number that fits an int and is not negative;
        // Handle_Timer_Input_Event relies on that when it tests the range from -dz to dz.
        if (Config_ReadNumber("Controller_Deadzone", value, INT_MAX, "any dead zone",
                              std::to_string(Input_ControllerDeadzone), &v) != CONFIG_NUMBER_TOO_LARGE &&
            v >= 0)
            Input_ControllerDeadzone = v;
        return 1;
    }
    return 0;
}

int Handle_Input_Event(const SDL_Event*) { return 0; }

// ---- Queueing (main thread) ---------------------------------------------------------------------

namespace {

// Appends for a single writer. The acquire load of the read index pairs with the reader's release
// store, so a slot is reused only after the reader has finished with it.
bool ring_append(SDL_Event* ring, std::atomic<uint32_t>& write, const std::atomic<uint32_t>& read,
                 const SDL_Event& ev) {
    const uint32_t w = write.load(std::memory_order_relaxed);
    // The mask wraps 255 to 0. With write at 255 and read at 0 the ring counts as full, although
    // slot 255 is still unused; filling it would make the indexes equal, which means empty.
    const uint32_t next = (w + 1) & 255;
    if (next == read.load(std::memory_order_acquire)) return false;  // full: dropped
    ring[w] = ev;
    // The release store comes after the slot is filled, so a reader that sees the new index also
    // sees the whole event.
    write.store(next, std::memory_order_release);
    return true;
}

// Slots the mouse ring can still take (one always stays empty).
uint32_t mouse_ring_free() {
    const uint32_t used = (Game_MQueueWrite.load(std::memory_order_relaxed) -
                           Game_MQueueRead.load(std::memory_order_acquire)) & 255;
    return 255 - used;
}

// 1 left, 2 right, 0 for the buttons the game has no routine for.
uint8_t button_bit(const SDL_MouseButtonEvent& b) {
    return b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2 : 0;
}

// Mouse events count only with an active, focused window that the pointer is in, and not while
// SMK_Playing or the on-screen keyboard is set. Releases bypass this test in
// Input_QueueMouseEvent.
bool takes_mouse(const Input_WindowState& st) {
    return Game_Window && st.active && st.focused && st.mouse_in_window && !SMK_Playing && !VK_Visible;
}

// The owed releases into the mouse ring, at the last position the pointer
// had; true when none is left owed.
bool queue_owed_releases(Input_WindowState& st) {
    // A bit is cleared only once its release is in the ring. If the ring is full the loop stops,
    // and the bits that remain are tried again on a later call.
    for (uint8_t bit : {uint8_t(1), uint8_t(2)}) {
        if (!(st.releases_owed & bit)) continue;
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.windowID = Game_Window ? SDL_GetWindowID(Game_Window) : 0;
        ev.button.button = bit == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        ev.button.state = SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = st.last_x;
        ev.button.y = st.last_y;
        if (!ring_append(Game_EventMQueue, Game_MQueueWrite, Game_MQueueRead, ev)) return false;
        st.releases_owed &= uint8_t(~bit);
        // The game will now see the button as up, so the real release that may follow is
        // recognised as a duplicate and dropped.
        st.buttons_held &= uint8_t(~bit);
    }
    return true;
}

}  // namespace

// Follows the window state. A minimised window needs a maximise or restore event to become active
// again; those also count as gaining the focus.
void Input_WindowEvent(Input_WindowState& st, const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_MINIMIZED: st.active = false; break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            st.active = true;
            st.focused = true;
            break;
        case SDL_WINDOWEVENT_ENTER: st.mouse_in_window = true; break;
        case SDL_WINDOWEVENT_LEAVE: st.mouse_in_window = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: st.focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: st.focused = false; break;
        default: break;
    }
    if (!st.active || !st.focused || !st.mouse_in_window) {
        // The game would otherwise believe a button is still held after the pointer or focus has
        // gone. A release that is already owed still has its bit in buttons_held, so this
        // assignment loses none.
        st.releases_owed = st.buttons_held;
        queue_owed_releases(st);
    }
}

// Auto-repeat is dropped, so the game gets one press for each time a key goes down. Keys go to the
// on-screen keyboard while it is shown and otherwise to the key ring.
void Input_QueueKeyEvent(const Input_WindowState& st, const SDL_Event& ev) {
    if (ev.key.repeat || !Game_Window || !st.active || !st.focused) return;
    if (VK_Visible) {
        VirtualKeyboard_Event(&ev);
    } else if (ev.key.keysym.sym == SDLK_F15 && !SMK_Playing) {
        if (ev.type == SDL_KEYDOWN) VirtualKeyboard_Show();
    } else {
        ring_append(Game_EventKQueue, Game_KQueueWrite, Game_KQueueRead, ev);
    }
}

// Takes the event by value because its relative motion may be rewritten. Events that have to wait
// are kept in st: releases as bits in releases_owed, motion as the single event owed_motion.
void Input_QueueMouseEvent(Input_WindowState& st, SDL_Event ev) {
    if (ev.type == SDL_MOUSEMOTION) {
        // An event without relative motion gets it from the last known position, since
        // deliver_mouse needs the direction. This must come before last_x and last_y are
        // overwritten.
        if (ev.motion.xrel == 0 && ev.motion.yrel == 0) {
            // Wrapping differences: positions are whatever the event says.
            ev.motion.xrel = int32_t(uint32_t(ev.motion.x) - uint32_t(st.last_x));
            ev.motion.yrel = int32_t(uint32_t(ev.motion.y) - uint32_t(st.last_y));
        }
        st.last_x = ev.motion.x;
        st.last_y = ev.motion.y;
    }
    // Owed releases go in first, so that a new press of a button cannot overtake its own earlier
    // release.
    const bool room = queue_owed_releases(st);
    const bool button = ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP;
    const uint8_t bit = button ? button_bit(ev.button) : 0;
    const bool press = ev.type == SDL_MOUSEBUTTONDOWN;
    // If the pointer left with the left button down, the release was queued then and bit 1 is
    // clear; the real release that comes later matches that state and ends here. A second press of
    // a held button is dropped in the same way.
    if (bit && press == ((st.buttons_held & bit) != 0)) return;  // the game has this state already
    const bool release = bit && !press;
    // A release goes on even when the window no longer takes the mouse, because the game has seen
    // the press and must see the end of it.
    if (!release && !takes_mouse(st)) return;
    // A press dropped here leaves its held bit clear, so its later release is dropped too and the
    // game never sees half a click.
    if (!room && button) {
        // A button would find no room behind the owed releases either.
        if (release) st.releases_owed |= bit;
        return;
    }
    // Two motions of +3 and +2 pixels become one of +5 at the newer position, so a full ring costs
    // intermediate positions but not the total direction.
    if (ev.type == SDL_MOUSEMOTION && st.motion_owed) {
        // The newer position stands for both; the directions add up.
        ev.motion.xrel += st.owed_motion.motion.xrel;
        ev.motion.yrel += st.owed_motion.motion.yrel;
        st.motion_owed = false;
    }
    // The owed position goes first, where the click was made, but never
    // takes the button's own slot.
    if (button && st.motion_owed && mouse_ring_free() >= 2 &&
        ring_append(Game_EventMQueue, Game_MQueueWrite, Game_MQueueRead, st.owed_motion))
        st.motion_owed = false;
    // Motion must leave INPUT_BUTTON_RESERVE slots free, so a burst of movement cannot crowd out
    // clicks. Motion that does not fit is remembered; other non-button events are dropped.
    if (!button && mouse_ring_free() <= INPUT_BUTTON_RESERVE) {
        if (ev.type == SDL_MOUSEMOTION) {
            st.owed_motion = ev;
            st.motion_owed = true;
        }
        return;
    }
    if (ring_append(Game_EventMQueue, Game_MQueueWrite, Game_MQueueRead, ev)) {
        // For motion and for buttons without a routine bit is 0, so neither branch changes
        // buttons_held.
        if (press) st.buttons_held |= bit;
        else st.buttons_held &= uint8_t(~bit);
    } else if (release) {
        st.releases_owed |= bit;
    }
}

// Gives waiting events another chance once the game thread has drained the ring; without a call
// they would wait for the next mouse event. Releases go first, and the motion keeps to the same
// reserve as in Input_QueueMouseEvent.
void Input_QueueOwedMotion(Input_WindowState& st) {
    if (!queue_owed_releases(st)) return;
    if (!st.motion_owed || mouse_ring_free() <= INPUT_BUTTON_RESERVE) return;
    if (ring_append(Game_EventMQueue, Game_MQueueWrite, Game_MQueueRead, st.owed_motion)) st.motion_owed = false;
}

// ---- Key delivery (game thread) -------------------------------------------------------------------

namespace {

// Shift keys seen down in the key ring: the on-screen keyboard presses Shift
// as a key event of its own, without modifier bits on the keys it types.
int shift_keys_down = 0;

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int to_case(int c, bool upper) {
    if (upper && c >= 'a' && c <= 'z') return c - 32;
    if (!upper && c >= 'A' && c <= 'Z') return c + 32;
    return c;
}

// The default value stands for a key the game does not know. A known key may still have ch 0, such
// as a function key.
struct KeyResult {
    int ch = 0;
    int scan = 0;
    bool known = false;
};

// Turns an SDL key into character and scan code. Keys below 128 use the character tables, with the
// letter switch applied afterwards; the others are looked up in the list below.
KeyResult translate_key(const SDL_Keysym& ks, bool shift, bool caps) {
    KeyResult r;
    const SDL_Keycode sym = ks.sym;
    const bool num = (ks.mod & KMOD_NUM) != 0;
    if (sym > 0 && sym < 128) {
        r.known = true;
        int c = int(sym);
        r.scan = Input_ScanCodeByChar[c];
        // For letters Shift and Caps Lock cancel each other; for other characters only Shift
        // counts. With both on, a stays a but 1 becomes an exclamation mark.
        if (is_letter(c)) c = to_case(c, shift != caps);
        else if (shift) c = Input_ShiftedChar[c];
        // Curly braces deliver no character, only the scan code of their key.
        if (c == '{' || c == '}') c = 0;
        if (Game_SwitchWSAD) {
            // Tests the key itself, not the character, so the switch works in either case. W
            // becomes scan code 0x48 with no character, just as the up arrow does.
            switch (to_case(int(sym), false)) {
                case 'a': c = 0; r.scan = 0x4B; break;
                case 'd': c = 0; r.scan = 0x4D; break;
                case 's': c = 0; r.scan = 0x50; break;
                case 'w': c = 0; r.scan = 0x48; break;
                default: break;
            }
        }
        r.ch = c;
        return r;
    }
    struct Other {
        SDL_Keycode sym;
        uint8_t scan;
        uint8_t ch;       // character, or 0
        uint8_t numlock;  // the character only while Num Lock is on
    };
    static const Other others[] = {
        {SDLK_CAPSLOCK, 0x3A, 0, 0},  {SDLK_F1, 0x3B, 0, 0},        {SDLK_F2, 0x3C, 0, 0},
        {SDLK_F3, 0x3D, 0, 0},        {SDLK_F4, 0x3E, 0, 0},        {SDLK_F5, 0x3F, 0, 0},
        {SDLK_F6, 0x40, 0, 0},        {SDLK_F7, 0x41, 0, 0},        {SDLK_F8, 0x42, 0, 0},
        {SDLK_F9, 0x43, 0, 0},        {SDLK_F10, 0x44, 0, 0},       {SDLK_F11, 0x57, 0, 0},
        {SDLK_F12, 0x58, 0, 0},       {SDLK_SCROLLLOCK, 0x46, 0, 0}, {SDLK_INSERT, 0x52, 0, 0},
        {SDLK_HOME, 0x47, 0, 0},      {SDLK_PAGEUP, 0x49, 0, 0},    {SDLK_END, 0x4F, 0, 0},
        {SDLK_PAGEDOWN, 0x51, 0, 0},  {SDLK_RIGHT, 0x4D, 0, 0},     {SDLK_LEFT, 0x4B, 0, 0},
        {SDLK_DOWN, 0x50, 0, 0},      {SDLK_UP, 0x48, 0, 0},        {SDLK_NUMLOCKCLEAR, 0x45, 0, 0},
        {SDLK_KP_DIVIDE, 0x35, '/', 0}, {SDLK_KP_MULTIPLY, 0x37, '*', 0}, {SDLK_KP_MINUS, 0x4A, '-', 0},
        {SDLK_KP_PLUS, 0x4E, '+', 0}, {SDLK_KP_ENTER, 0x1C, 0x1C, 0}, {SDLK_KP_1, 0x4F, '1', 1},
        {SDLK_KP_2, 0x50, '2', 1},    {SDLK_KP_3, 0x51, '3', 1},    {SDLK_KP_4, 0x4B, '4', 1},
        {SDLK_KP_5, 0x4C, '5', 1},    {SDLK_KP_6, 0x4D, '6', 1},    {SDLK_KP_7, 0x47, '7', 1},
        {SDLK_KP_8, 0x48, '8', 1},    {SDLK_KP_9, 0x49, '9', 1},    {SDLK_KP_0, 0x52, '0', 1},
        {SDLK_KP_PERIOD, 0x53, '.', 1}, {SDLK_KP_EQUALS, 0x0D, '=', 0}, {SDLK_LCTRL, 0x1D, 0, 0},
        {SDLK_RCTRL, 0x1D, 0, 0},     {SDLK_LSHIFT, 0x2A, 0, 0},    {SDLK_RSHIFT, 0x36, 0, 0},
        {SDLK_LALT, 0x38, 0, 0},      {SDLK_RALT, 0x38, 0, 0},      {SDLK_MENU, 0x38, 0, 0},
        {SDLK_LGUI, 0x5B, 0, 0},      {SDLK_RGUI, 0x5C, 0, 0},      {SDLK_MODE, 0x5D, 0, 0},
    };
    // Must come before the table search, which would find the plain arrow entries. The scan codes
    // are those of the letter keys, so the right arrow looks exactly like a typed d, 0x20.
    if (Game_SwitchArrowKeys) {
        const bool upper = shift != caps;
        switch (sym) {
            case SDLK_RIGHT: return {to_case('d', upper), 0x20, true};
            case SDLK_LEFT: return {to_case('a', upper), 0x1E, true};
            case SDLK_DOWN: return {to_case('s', upper), 0x1F, true};
            case SDLK_UP: return {to_case('w', upper), 0x11, true};
            default: break;
        }
    }
    for (const Other& o : others)
        if (o.sym == sym) {
            r.known = true;
            r.scan = o.scan;
            // Without Num Lock a keypad digit keeps only its scan code, which it shares with a
            // navigation key: keypad 7 then equals Home, 0x47.
            r.ch = (o.numlock && !num) ? 0 : o.ch;
            return r;
        }
    return r;
}

// Called only on the game thread. At 255 waiting words the new one is lost and the older ones
// stay.
bool kbuffer_append(uint32_t word) {
    const uint32_t w = Game_KBufferWrite.load(std::memory_order_relaxed);
    const uint32_t next = (w + 1) & 255;
    if (next == Game_KBufferRead.load()) return false;  // full: dropped
    Game_KBuffer[w] = word;
    Game_KBufferWrite.store(next);
    return true;
}

// Only a sequence in progress is cancelled; an idle state stays 0.
void cancel_alt_code() {
    if (Input_AltCodeState > 0) Input_AltCodeState = -1;
}

// Handles one key event: Shift tracking, translation, the Alt code, the key state table and last
// the key word. A release changes the table but stores no word, except when releasing Alt
// completes a code.
void deliver_key(const SDL_KeyboardEvent& k) {
    const bool press = k.type == SDL_KEYDOWN;
    const SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) {
        // Each Shift key has its own bit, so letting go of one while the other is down still
        // counts as shifted.
        const int bit = sym == SDLK_LSHIFT ? 1 : 2;
        shift_keys_down = press ? (shift_keys_down | bit) : (shift_keys_down & ~bit);
    }
    if (sym == SDLK_PAUSE) {
        cancel_alt_code();
        return;
    }
    const bool shift = (k.keysym.mod & KMOD_SHIFT) != 0 || shift_keys_down != 0;
    const bool caps = (k.keysym.mod & KMOD_CAPS) != 0;
    KeyResult r = translate_key(k.keysym, shift, caps);
    if (!r.known) {
        cancel_alt_code();
        return;
    }
    const bool alt = sym == SDLK_LALT || sym == SDLK_RALT;
    if (press) {
        if (alt) {
            // Alt followed by 6 and 5 goes through states 1 and 2 with the values 0, 6 and 65;
            // releasing Alt moves to state 3 and stores key word 65, a capital A.
            Input_AltCodeState = 1;
            Input_AltCodeValue = 0;
        } else if (Input_AltCodeState > 0) {
            if (r.ch >= '0' && r.ch <= '9') {
                Input_AltCodeState = 2;
                // The value may grow past 255 and wraps at 32 bits; only its low 8 bits are used
                // in the end, so 321 types the same as 65.
                Input_AltCodeValue = Input_AltCodeValue * 10 + uint32_t(r.ch - '0');
                // The digit still stores a key word with its scan code, but without a character,
                // so it is not typed in addition to the code.
                r.ch = 0;
            } else {
                Input_AltCodeState = -1;
            }
        }
    } else if (alt) {
        // Only a sequence with at least one digit completes; a bare Alt or a cancelled sequence
        // goes back to idle.
        Input_AltCodeState = Input_AltCodeState == 2 ? 3 : 0;
    }
    if (Game_InterruptTable[9]) keyboard_keys[r.scan & 0x7F] = press ? 1 : 0;
    if (press) {
        kbuffer_append(uint32_t(r.ch & 0xFF) | uint32_t(Input_BiosCodeByScan[r.scan & 0x7F]) << 8 |
                       uint32_t(r.scan) << 24);
    } else if (alt && Input_AltCodeState == 3) {
        // A value whose low 8 bits are 0 would store key word 0, which the
        // keyboard service reports as waiting and its readers as no key: it
        // would block every key behind it, so it types nothing.
        if (Input_AltCodeValue & 0xFF) kbuffer_append(Input_AltCodeValue & 0xFF);
        Input_AltCodeState = 0;
    }
}

}  // namespace

// Delivers keys in order until the ring is empty or the vertical sync tick moves on. The tick is
// tested after a delivery, so a call with waiting events always handles at least one.
void Game_ProcessKEvents() {
    const uint32_t tick = Game_VSyncTick.load();
    for (;;) {
        const uint32_t r = Game_KQueueRead.load(std::memory_order_relaxed);
        if (r == Game_KQueueWrite.load(std::memory_order_acquire)) return;
        const SDL_Event& ev = Game_EventKQueue[r & 255];
        if (ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP) deliver_key(ev.key);
        // The slot is given back only after delivery, because ev refers to the ring itself and the
        // main thread could overwrite it once the index moves.
        Game_KQueueRead.store((r + 1) & 255, std::memory_order_release);
        if (Game_VSyncTick.load() != tick) return;
    }
}

// ---- Mouse delivery (game thread) ------------------------------------------------------------------

namespace {

// Runs the game's mouse routine as an interrupt handler would.
int run_mouse_routine(int bit, uint32_t condition, uint32_t buttons, int32_t x, int32_t y) {
    // The table holds one routine for each condition bit. Without one the result is 1, and callers
    // then know that the game was not told.
    Game_MouseRoutine* fn = Game_RoutinePtr<Game_MouseRoutine>(Game_MouseTable[bit]);
    if (!fn) return 1;
    Game_InterruptScope scope;
    fn(condition, buttons, x, y);
    return 0;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Host picture pixel (relative to the picture) to game units, rounded.
int to_game(int px, uint32_t aspect) { return int((int64_t(px) * aspect + 0x7FFF) >> 16); }
// Game units to picture pixels, rounded.
int to_picture(int g, uint32_t aspect_r) { return int((int64_t(g) * aspect_r + 0x7FFF) >> 16); }

// Whether the host position px (relative to the picture) names another place
// than the game's coordinate g; in picture pixels when the picture is smaller
// than the game's screen.
bool differs(int px, int g, int current, uint32_t aspect, uint32_t aspect_r) {
    // With more than one game unit per pixel, several units share a pixel and a comparison in
    // units would see movement where there is none. At scale 2, pixel 10 gives unit 20; a pointer
    // at unit 21 also rounds to pixel 10, so nothing has moved.
    if (aspect > 65536) return px != to_picture(current, aspect_r);
    return g != current;
}

// The coordinates travel in the two pointer fields of the user event as plain numbers, not as
// addresses.
void push_warp(int x, int y) {
    Game_PushUserEvent(GAME_EVENT_WARP_MOUSE, reinterpret_cast<void*>(intptr_t(x)),
                       reinterpret_cast<void*>(intptr_t(y)));
}

// The host pixel of the game's pointer on one axis.
int reposition_axis(int game, int ul, uint32_t aspect_r, int size) {
    return clampi(ul + int((int64_t(game) * aspect_r + 0x7FFF) >> 16), 0, size - 1);
}

// Keeps the host pointer at the game's pointer on one axis while it moves
// towards it (fullscreen).
int tie_axis(int host, int rel, int game, int ul, uint32_t aspect_r, int size) {
    // left and right are the first and last pixel that show the game's unit. At two pixels per
    // unit, unit 10 covers pixels 20 and 21: moving right from 20 puts the pointer at 21, so the
    // next pixel of movement reaches unit 11.
    const int left = clampi(ul + int((int64_t(game) * aspect_r) >> 16), 0, size - 1);
    const int right = clampi(ul + int((int64_t(game + 1) * aspect_r) >> 16), 0, size - 1) - 1;
    if (rel < 0 && left < host) return left;
    if (rel > 0 && right > host) return right;
    return host;
}

// A pointer outside the picture that moves towards it enters at the edge.
int enter_axis(int host, int rel, int ul, int br) {
    // Without this a pointer far out in the border would need to cross all of it first. With the
    // picture starting at 100, a pointer at 40 that moves by 5 enters at 105.
    if (host < ul && rel > 0) return ul + rel;
    if (host > br && rel < 0) return br - 1 + rel;
    return host;
}

// Turns a host event into a call of the game's routine, and in fullscreen also pulls the host
// pointer to where the game's pointer is.
void deliver_mouse(const SDL_Event& ev) {
    if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
        const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        int condition;
        if (ev.button.button == SDL_BUTTON_LEFT) condition = down ? 1 : 2;
        else if (ev.button.button == SDL_BUTTON_RIGHT) condition = down ? 3 : 4;
        else return;
        // The click happens at the game's own position, not at the event's. In fullscreen, a host
        // pointer that names another place is then moved to the game's.
        if (Game_MouseButton(0, condition) != 0 || !Display_Fullscreen) return;
        const int px = clampi(ev.button.x, Picture_Position_UL_X, Picture_Position_BR_X) - Picture_Position_UL_X;
        const int py = clampi(ev.button.y, Picture_Position_UL_Y, Picture_Position_BR_Y) - Picture_Position_UL_Y;
        if (differs(px, to_game(px, Game_VideoAspectX), mouse_pos.x, Game_VideoAspectX, Game_VideoAspectXR) ||
            differs(py, to_game(py, Game_VideoAspectY), mouse_pos.y, Game_VideoAspectY, Game_VideoAspectYR))
            Game_RepositionMouse();
        return;
    }
    if (ev.type != SDL_MOUSEMOTION) return;
    const SDL_MouseMotionEvent& m = ev.motion;
    int hx = m.x, hy = m.y;
    if (Display_Fullscreen) {
        hx = enter_axis(hx, m.xrel, Picture_Position_UL_X, Picture_Position_BR_X);
        hy = enter_axis(hy, m.yrel, Picture_Position_UL_Y, Picture_Position_BR_Y);
    }
    const int px = clampi(hx, Picture_Position_UL_X, Picture_Position_BR_X) - Picture_Position_UL_X;
    const int py = clampi(hy, Picture_Position_UL_Y, Picture_Position_BR_Y) - Picture_Position_UL_Y;
    const int gx = to_game(px, Game_VideoAspectX), gy = to_game(py, Game_VideoAspectY);
    // Movement within the same place does not call the routine, so it is not run for nothing.
    if (differs(px, gx, mouse_pos.x, Game_VideoAspectX, Game_VideoAspectXR) ||
        differs(py, gy, mouse_pos.y, Game_VideoAspectY, Game_VideoAspectYR)) {
        if (Game_MouseMove(int(m.state), gx, gy) == 0 && Display_Fullscreen) {
            // Reads mouse_pos after the routine has run, so the host pointer follows where the
            // game's pointer really is, even if that is not gx.
            hx = tie_axis(hx, m.xrel, mouse_pos.x, Picture_Position_UL_X, Game_VideoAspectXR, Display_Width);
            hy = tie_axis(hy, m.yrel, mouse_pos.y, Picture_Position_UL_Y, Game_VideoAspectYR, Display_Height);
        }
    }
    // A warp is sent only when the position was changed above; warping for each motion would keep
    // producing new motion events.
    if (hx != m.x || hy != m.y) push_warp(hx, hy);
}

}  // namespace

// Returns 0 once the ring is empty, and 1 when it stopped early because the routine is busy or the
// tick moved on. The busy test comes before delivery, so the event stays in the ring for the next
// call.
int Game_ProcessMEvents() {
    const uint32_t tick = Game_VSyncTick.load();
    for (;;) {
        const uint32_t r = Game_MQueueRead.load(std::memory_order_relaxed);
        if (r == Game_MQueueWrite.load(std::memory_order_acquire)) return 0;
        if (Input_MouseRoutineBusy && Input_MouseRoutineBusy()) return 1;
        deliver_mouse(Game_EventMQueue[r & 255]);
        Game_MQueueRead.store((r + 1) & 255, std::memory_order_release);
        if (Game_VSyncTick.load() != tick) return 1;
    }
}

int Game_MouseMove(int buttons, int x, int y) {
    // The routine moves its pointer by the difference to what it remembers;
    // remembering the current position makes it land exactly on (x, y).
    const int16_t old[4] = {int16_t(mouse_pos.x), int16_t(mouse_pos.y), int16_t(mouse_pos.x), int16_t(mouse_pos.y)};
    // The offset skips the leading two bytes. memcpy is used because a byte array need not be
    // aligned for 16-bit values.
    std::memcpy(mouse_old_pos + 2, old, sizeof old);
    return run_mouse_routine(0, 1, uint32_t(buttons), x, y);
}

int Game_MouseButton(int buttons, int condition) {
    // The condition is both a table index and a shift count. Condition 0 is movement, 1 and 2 are
    // left press and release, 3 and 4 the same for the right button.
    if (condition < 0 || condition > 7) return 1;
    return run_mouse_routine(condition, 1u << condition, uint32_t(buttons), mouse_pos.x, mouse_pos.y);
}

// Warps the host pointer to the pixel of the game's pointer, kept inside the display.
void Game_RepositionMouse() {
    push_warp(reposition_axis(mouse_pos.x, Picture_Position_UL_X, Game_VideoAspectXR, Display_Width),
              reposition_axis(mouse_pos.y, Picture_Position_UL_Y, Game_VideoAspectYR, Display_Height));
}

// ---- Controllers (main thread) ----------------------------------------------------------------------

namespace {

// SDL's instance id of the open device, -1 for none. It stays the same while the device is
// connected, unlike the device index, so later events are matched against it.
SDL_JoystickID open_instance = -1;

void push_key(bool press, SDL_Keycode key) { EmulateKey(press ? SDL_KEYDOWN : SDL_KEYUP, key); }

// A click at the host pointer; it comes back through the event loop.
void push_button(bool press, uint8_t button) {
    SDL_Event ev{};
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ev.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = Game_Window ? SDL_GetWindowID(Game_Window) : 0;
    ev.button.button = button;
    ev.button.state = press ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    SDL_PushEvent(&ev);
}

// Letters are sent while the arrow switch is on, since translate_key would turn real arrow keys
// into letters. With both switches set it turns w back into scan code 0x48, so the pad still
// steers.
SDL_Keycode direction_key(int bit) {
    // bit: up 1, right 2, down 4, left 8
    if (Game_SwitchArrowKeys) return bit == 1 ? SDLK_w : bit == 2 ? SDLK_d : bit == 4 ? SDLK_s : SDLK_a;
    return bit == 1 ? SDLK_UP : bit == 2 ? SDLK_RIGHT : bit == 4 ? SDLK_DOWN : SDLK_LEFT;
}

// Buttons A and B (or joystick buttons 0 and 1): Return and Backspace while
// the on-screen keyboard is shown, else the left and right mouse button.
void primary_button(bool press, bool second) {
    if (VK_Visible) push_key(press, second ? SDLK_BACKSPACE : SDLK_RETURN);
    else push_button(press, second ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT);
}

// Start sends F15, which opens the on-screen keyboard through Input_QueueKeyEvent. The result is
// false for a button without a meaning here.
bool controller_button(bool press, int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_X: primary_button(press, false); return true;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_Y: primary_button(press, true); return true;
        case SDL_CONTROLLER_BUTTON_BACK: push_key(press, SDLK_TAB); return true;
        case SDL_CONTROLLER_BUTTON_START: push_key(press, SDLK_F15); return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: push_key(press, SDLK_LALT); return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: push_key(press, SDLK_RCTRL); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: push_key(press, direction_key(1)); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: push_key(press, direction_key(2)); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: push_key(press, direction_key(4)); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: push_key(press, direction_key(8)); return true;
        default: return false;
    }
}

bool joystick_button(bool press, int button) {
    switch (button) {
        case 0: primary_button(press, false); return true;
        case 1: primary_button(press, true); return true;
        case 2: push_key(press, SDLK_F15); return true;
        case 3: push_key(press, SDLK_TAB); return true;
        default: return false;
    }
}

// Compares the new hat position with the old one and sends only the changes. From up (1) to
// up-right (3) only the right key is pressed; from up to right, up is released before right is
// pressed.
void joystick_hat(int value) {
    const int old = Input_HatState;
    Input_HatState = value & 15;
    for (int bit = 1; bit <= 8; bit <<= 1)
        if ((old & bit) && !(Input_HatState & bit)) push_key(false, direction_key(bit));
    for (int bit = 1; bit <= 8; bit <<= 1)
        if (!(old & bit) && (Input_HatState & bit)) push_key(true, direction_key(bit));
}

// Both pointers must be null afterwards, or a device-added event would not open a replacement.
// Clearing the stick values stops the timer thread from moving the pointer further.
void close_device() {
    const bool was_controller = Input_Controller != nullptr;
    if (Input_Controller) SDL_GameControllerClose(Input_Controller);
    if (Input_Joystick) SDL_JoystickClose(Input_Joystick);
    Input_Controller = nullptr;
    Input_Joystick = nullptr;
    open_instance = -1;
    Input_HatState = 0;
    Input_StickX = 0;
    Input_StickY = 0;
    Input_StickMoving = 0;
    VK_Visible = 0;
    std::fputs(was_controller ? "Controller disconnected\n" : "Joystick disconnected\n", stderr);
}

// SDL can answer this only from 2.0.14 on. A build against older headers assumes the axes exist.
bool has_axes(SDL_GameController* c, SDL_GameControllerAxis x, SDL_GameControllerAxis y) {
#if SDL_VERSION_ATLEAST(2, 0, 14)
    return SDL_GameControllerHasAxis(c, x) && SDL_GameControllerHasAxis(c, y);
#else
    (void)c, (void)x, (void)y;
    return true;
#endif
}

}  // namespace

// Prefers a game controller and falls back to a plain joystick in a second pass over the same
// range. A negative index means all devices; an index past the end opens nothing.
void Input_OpenController(int index) {
    const int n = SDL_NumJoysticks();
    const int first = index < 0 ? 0 : index, last = index < 0 ? n - 1 : index;
    for (int i = first; i <= last && i < n; i++) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c) continue;
        // The running SDL library may be older than the one built against, so its version is
        // tested before has_axes is called. An older library gets the left stick unseen.
        if (Game_SDLVersionNum < 2014 || has_axes(c, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY)) {
            Input_UseRightStick = 0;
        } else if (has_axes(c, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY)) {
            Input_UseRightStick = 1;
        } else {
            // Closed at once, so a controller without a usable stick does not stay open while the
            // search goes on.
            SDL_GameControllerClose(c);
            continue;
        }
        SDL_Joystick* j = SDL_GameControllerGetJoystick(c);
        Input_Controller = c;
        open_instance = SDL_JoystickInstanceID(j);
        const char* name = SDL_GameControllerName(c);
        const char* jname = SDL_JoystickName(j);
        std::fprintf(stderr, "Using controller: %s (%s)\n", name ? name : "", jname ? jname : "");
        return;
    }
    for (int i = first; i <= last && i < n; i++) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (!j) continue;
        // A stick needs two axes, which leaves out devices that only have buttons or a single
        // axis.
        if (SDL_JoystickNumAxes(j) > 1) {
            Input_Joystick = j;
            open_instance = SDL_JoystickInstanceID(j);
            const char* name = SDL_JoystickName(j);
            std::fprintf(stderr, "Using joystick: %s\n", name ? name : "");
            return;
        }
        SDL_JoystickClose(j);
    }
}

// Returns 1 when the event was dealt with and 0 when it was not, including input from a device
// other than the open one. SDL may report a game controller as a joystick too; since
// Input_Joystick is null then, its input is not counted twice.
int Handle_Input_Event2(const SDL_Event* event) {
    const SDL_Event& ev = *event;
    switch (ev.type) {
        case SDL_CONTROLLERAXISMOTION: {
            if (!Input_Controller || ev.caxis.which != open_instance) return 0;
            const int x_axis = Input_UseRightStick ? SDL_CONTROLLER_AXIS_RIGHTX : SDL_CONTROLLER_AXIS_LEFTX;
            const int y_axis = Input_UseRightStick ? SDL_CONTROLLER_AXIS_RIGHTY : SDL_CONTROLLER_AXIS_LEFTY;
            if (ev.caxis.axis == x_axis) Input_StickX = ev.caxis.value;
            else if (ev.caxis.axis == y_axis) Input_StickY = ev.caxis.value;
            return 1;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (!Input_Controller || ev.cbutton.which != open_instance) return 0;
            controller_button(ev.type == SDL_CONTROLLERBUTTONDOWN, ev.cbutton.button);
            return 1;
        case SDL_JOYAXISMOTION:
            if (!Input_Joystick || ev.jaxis.which != open_instance) return 0;
            if (ev.jaxis.axis == 0) Input_StickX = ev.jaxis.value;
            else if (ev.jaxis.axis == 1) Input_StickY = ev.jaxis.value;
            return 1;
        case SDL_JOYHATMOTION:
            if (!Input_Joystick || ev.jhat.which != open_instance || ev.jhat.hat != 0) return 0;
            joystick_hat(ev.jhat.value);
            return 1;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (!Input_Joystick || ev.jbutton.which != open_instance) return 0;
            joystick_button(ev.type == SDL_JOYBUTTONDOWN, ev.jbutton.button);
            return 1;
        case SDL_JOYDEVICEADDED:
        case SDL_CONTROLLERDEVICEADDED:
            // A controller can announce itself with both event types, so the second finds a device
            // already open and does nothing. For added events which is a device index, for removed
            // ones an instance id.
            if (Input_ControllerEnabled && !Input_Controller && !Input_Joystick)
                Input_OpenController(ev.type == SDL_JOYDEVICEADDED ? ev.jdevice.which : ev.cdevice.which);
            return 1;
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMOVED: {
            const SDL_JoystickID id = ev.type == SDL_JOYDEVICEREMOVED ? ev.jdevice.which : ev.cdevice.which;
            if ((Input_Controller || Input_Joystick) && id == open_instance) close_device();
            return 1;
        }
        default: return 0;
    }
}

// ---- Stick handling (timer thread) ---------------------------------------------------------------------

namespace {
uint32_t stick_key_tick = 0;
bool stick_key_sent = false;

// Pixels to move in dt ticks, with the fraction carried over. At scale 65536 a full push of -32768
// gives exactly -4 pixels per tick. A value of 1000 stays at 0 for eight ticks and gives the first
// pixel on the ninth.
int64_t stick_step(int64_t dt, int value, uint32_t aspect_r, int64_t& remainder) {
    const int64_t sum = dt * value * int64_t(aspect_r) + remainder;
    // The mask yields a remainder of 0 or more for negative sums too, and the shift rounds down to
    // match, so step times 2^29 plus remainder is always the exact sum.
    remainder = sum & ((int64_t(1) << 29) - 1);
    return sum >> 29;
}
}  // namespace

// Runs once per timer call and turns the stick position into arrow keys for the on-screen keyboard
// or into pointer movement. It only posts events; the movement itself is made by whoever handles
// them.
void Handle_Timer_Input_Event() {
    int x = Input_StickX.load(), y = Input_StickY.load();
    const int dz = Input_ControllerDeadzone;
    if (x >= -dz && x <= dz) x = 0;
    if (y >= -dz && y <= dz) y = 0;
    const uint32_t now = Game_TimerTick.load();
    if (VK_Visible) {
        // The on-screen keyboard takes a full push of the stick as one arrow
        // key at most every 10 ticks.
        if (x >= -8191 && x <= 8190) x = 0;
        if (y >= -8191 && y <= 8190) y = 0;
        if (x == 0 && y == 0) return;
        // The unsigned difference stays right when the tick counter wraps. The flag lets the very
        // first push through whatever the tick is. Letting go and pushing again does not shorten
        // the wait.
        if (stick_key_sent && now - stick_key_tick < 10) return;
        stick_key_sent = true;
        stick_key_tick = now;
        // A diagonal push sends both keys, the vertical one first.
        if (y != 0) EmulateKey(SDL_KEYDOWN, y > 0 ? SDLK_DOWN : SDLK_UP);
        if (x != 0) EmulateKey(SDL_KEYDOWN, x > 0 ? SDLK_RIGHT : SDLK_LEFT);
        return;
    }
    if (x == 0 && y == 0) {
        Input_StickMoving = 0;
        return;
    }
    int64_t dt;
    if (!Input_StickMoving) {
        // The first step counts as one tick; otherwise the time the stick was at rest would be
        // taken as movement and the pointer would jump. Old fractions are dropped for the same
        // reason.
        dt = 1;
        Input_StickRemainderX = Input_StickRemainderY = 0;
        Input_StickMoving = 1;
    } else {
        dt = int64_t(uint32_t(now - Input_StickLastTick));
        // Nothing to add within the same tick; the remainders are kept for the next call.
        if (dt == 0) return;
    }
    Input_StickLastTick = now;
    const int64_t dx = stick_step(dt, x, Game_VideoAspectXR, Input_StickRemainderX);
    const int64_t dy = stick_step(dt, y, Game_VideoAspectYR, Input_StickRemainderY);
    // Steps below one pixel send nothing, as their fraction is already in the remainders.
    if (dx != 0 || dy != 0)
        Game_PushUserEvent(GAME_EVENT_MOVE_MOUSE, reinterpret_cast<void*>(intptr_t(dx)),
                           reinterpret_cast<void*>(intptr_t(dy)));
}

// Posts a key event as if it came from a keyboard; SDL allows this from other threads, which the
// timer thread needs. repeat stays 0 through the zero initialisation, so Input_QueueKeyEvent does
// not drop it.
void EmulateKey(uint32_t type, SDL_Keycode key) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.windowID = Game_Window ? SDL_GetWindowID(Game_Window) : 0;
    ev.key.state = type == SDL_KEYUP ? SDL_RELEASED : SDL_PRESSED;
    ev.key.keysym.sym = key;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    // No modifiers are set, so an emulated Shift takes effect only through shift_keys_down in
    // deliver_key.
    ev.key.keysym.mod = 0;
    SDL_PushEvent(&ev);
}
