// BLEV event queue.
#include "zk/blev.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "zk/dsa.h"
#include "zk/error.h"

// Gathers BIOS keys and mouse button calls into one queue of InputEvent records. BLEV_Init must
// come first: it fills the key table and installs update_timer, which posts pending single clicks.
// Presses and releases go through BLEV_ClickPress and BLEV_ClickRelease into a MouseClickState and
// from there, at once or on a later tick, to put; keys go to put straight from BLEV_ReadKeyboard.
// put is the way into the ring for new events and BLEV_GetEvent the way out, and both move waiting
// button releases in when there is room.
uint16_t BlevKeyTable[128];
InputEvent BLEV_Ring[BLEV_RING_SIZE];
// Equal indices occur both when the ring is empty and when all 32 slots are used; BLEV_RingState
// tells the two apart, so it must change together with them.
uint32_t BLEV_WriteIndex = 0, BLEV_ReadIndex = 0;
uint8_t BLEV_RingState = 0;
InputEvent BLEV_OwedReleases[2];
uint32_t BLEV_OwedCount = 0;
uint16_t BLEV_Initialised = 0;
uint32_t timer_value = 0;
MouseClickState BLEV_LeftClick{-1, 0, 0, {}, {}}, BLEV_RightClick{-1, 0, 0, {}, {}};
uint16_t BLEV_LeftHeld = 0, BLEV_RightHeld = 0;

namespace {

const char kModuleName[] = "DOROREZ Library";
const char kInitMessage[] = "BLEV_Init: Cannot Init DSA";

// The register frame of the keyboard service, static so it has a game address.
X86_InterruptFrame key_frame;

struct KeyRun {
    uint8_t first_code;
    uint8_t count;
    uint16_t first_number;  // numbers count up from here
};

// The function keys alone and with Shift, Ctrl or Alt.
constexpr KeyRun kFunctionKeys[] = {
    {0x3B, 10, BLEV_KEY_F1}, {0x54, 10, BLEV_KEY_F1}, {0x5E, 10, BLEV_KEY_F1}, {0x68, 10, BLEV_KEY_F1}};

struct KeyEntry {
    uint8_t code;
    uint16_t number;
};

// F11 and F12 (85h-8Ch, landing at 05h-0Ch), the cursor block with Insert and
// Delete alone, with Ctrl and with Alt, and Ctrl+Tab.
constexpr KeyEntry kSingleKeys[] = {
    {0x85, BLEV_KEY_F11}, {0x86, BLEV_KEY_F12}, {0x87, BLEV_KEY_F11}, {0x88, BLEV_KEY_F12},
    {0x89, BLEV_KEY_F11}, {0x8A, BLEV_KEY_F12}, {0x8B, BLEV_KEY_F11}, {0x8C, BLEV_KEY_F12},
    // alone
    {0x47, BLEV_KEY_HOME}, {0x48, BLEV_KEY_UP}, {0x49, BLEV_KEY_PAGE_UP}, {0x4B, BLEV_KEY_LEFT},
    {0x4D, BLEV_KEY_RIGHT}, {0x4F, BLEV_KEY_END}, {0x50, BLEV_KEY_DOWN}, {0x51, BLEV_KEY_PAGE_DOWN},
    {0x52, BLEV_KEY_INSERT}, {0x53, BLEV_KEY_DELETE},
    // Ctrl
    {0x73, BLEV_KEY_LEFT}, {0x74, BLEV_KEY_RIGHT}, {0x75, BLEV_KEY_END}, {0x76, BLEV_KEY_PAGE_DOWN},
    {0x77, BLEV_KEY_HOME}, {0x84, BLEV_KEY_PAGE_UP}, {0x8D, BLEV_KEY_UP}, {0x91, BLEV_KEY_DOWN},
    {0x92, BLEV_KEY_INSERT}, {0x93, BLEV_KEY_DELETE}, {0x94, BLEV_KEY_TAB},
    // Alt
    {0x97, BLEV_KEY_HOME}, {0x98, BLEV_KEY_UP}, {0x99, BLEV_KEY_PAGE_UP}, {0x9B, BLEV_KEY_LEFT},
    {0x9D, BLEV_KEY_RIGHT}, {0x9F, BLEV_KEY_END}, {0xA0, BLEV_KEY_DOWN}, {0xA1, BLEV_KEY_PAGE_DOWN},
    {0xA2, BLEV_KEY_INSERT}, {0xA3, BLEV_KEY_DELETE},
};
// 4 runs of 10 plus 39 single keys. No two codes share a slot after & 7Fh; a new entry has to keep
// that, or the later one overwrites the earlier.
static_assert(std::size(kFunctionKeys) * 10 + std::size(kSingleKeys) == 79);

// The clear comes first because key_number takes a 0 slot to mean no special key. Code 56h, the
// third of the run from 54h, gets 257 + 2 = 259.
void fill_key_table() {
    std::memset(BlevKeyTable, 0, sizeof BlevKeyTable);
    for (const KeyRun& r : kFunctionKeys)
        for (uint8_t i = 0; i < r.count; i++) BlevKeyTable[(r.first_code + i) & 0x7F] = uint16_t(r.first_number + i);
    for (const KeyEntry& e : kSingleKeys) BlevKeyTable[e.code & 0x7F] = e.number;
}

// The character decides first; the code counts only when the character is 0 or E0h. So E0h with
// code 48h gives BLEV_KEY_UP, while E0h with a code whose slot is 0 comes back as E0h itself.
uint32_t key_number(uint8_t ascii, uint8_t code) {
    switch (ascii) {
    case 8: return BLEV_KEY_BACKSPACE;
    case 9: return BLEV_KEY_TAB;
    case 13: return BLEV_KEY_ENTER;
    case 27: return BLEV_KEY_ESC;
    case 0:
    case 0xE0:
        return BlevKeyTable[code & 0x7F] ? BlevKeyTable[code & 0x7F] : ascii;
    default: return ascii;
    }
}

int append(const InputEvent& e) {
    if (BLEV_RingState == 2) return 0;
    BLEV_Ring[BLEV_WriteIndex] = e;
    BLEV_WriteIndex = (BLEV_WriteIndex + 1) % BLEV_RING_SIZE;
    // After a write equal indices can only mean full: writing slot 31 with the read index at 0
    // wraps the write index to 0 and gives state 2.
    BLEV_RingState = BLEV_WriteIndex == BLEV_ReadIndex ? 2 : 1;
    return 1;
}

// 0 left, 1 right for a button release, else -1.
int released_button(uint32_t code) {
    if (code == BLEV_LEFT_UP || code == BLEV_LEFT_CLICK_UP) return 0;
    if (code == BLEV_RIGHT_UP || code == BLEV_RIGHT_CLICK_UP) return 1;
    return -1;
}

// The owed releases into the ring while it has room; true when none is left.
bool put_owed() {
    while (BLEV_OwedCount != 0 && append(BLEV_OwedReleases[0])) {
        BLEV_OwedReleases[0] = BLEV_OwedReleases[1];
        BLEV_OwedCount--;
    }
    return BLEV_OwedCount == 0;
}

void owe(const InputEvent& e) {
    const int b = released_button(e.code);
    for (uint32_t i = 0; i < BLEV_OwedCount; i++)
        if (released_button(BLEV_OwedReleases[i].code) == b) {
            // The newer release takes over the older one's place in the order, so two slots are
            // enough for two buttons and the append below never passes the end.
            BLEV_OwedReleases[i] = e;
            return;
        }
    BLEV_OwedReleases[BLEV_OwedCount++] = e;
}

// Owed releases go first, so a release never lands behind a newer event.
int put(const InputEvent& e) {
    // While a release is still owed, e is not even tried. A return of 0 therefore covers both a
    // dropped event and a release kept for later.
    if (put_owed() && append(e)) return 1;
    if (released_button(e.code) >= 0) owe(e);
    return 0;
}

struct Button {
    MouseClickState& state;
    uint16_t& held;
    uint32_t click, click_up, double_click;
};

Button button(int b) {
    if (b == 0) return {BLEV_LeftClick, BLEV_LeftHeld, BLEV_LEFT_CLICK, BLEV_LEFT_CLICK_UP, BLEV_LEFT_DOUBLE};
    return {BLEV_RightClick, BLEV_RightHeld, BLEV_RIGHT_CLICK, BLEV_RIGHT_CLICK_UP, BLEV_RIGHT_DOUBLE};
}

// The pending click has expired after 21 ticks, or when the pointer went 2
// pixels or more left or up; a move right or down never ends the wait.
bool expired(const MouseClickState& s) {
    // Unsigned subtraction keeps the tick distance right across a wrap: a press at FFFFFFF5h seen
    // at tick 10 is 21 ticks old.
    return timer_value - uint32_t(s.press_time) >= BLEV_DOUBLE_CLICK_TICKS + 1 ||
           s.click.x - mouse_pos.x >= 2 || s.click.y - mouse_pos.y >= 2;
}

void tick_button(int b) {
    Button k = button(b);
    MouseClickState& s = k.state;
    if (s.press_time == -1 || s.double_flag != 0 || !expired(s)) return;
    // Clearing press_time ends the wait: a button still held then has its release posted directly
    // by BLEV_ClickRelease, while one already let go has it posted here, behind the click.
    s.press_time = -1;
    put(s.click);
    if (s.deferred_release) {
        s.deferred_release = 0;
        put(s.release);
    }
}

}  // namespace

void BLEV_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    BlevErrorData d;
    std::memcpy(&d, data, sizeof d);
    const char* message = static_cast<const char*>(Game_ToHostChecked(d.message, 1));
    std::snprintf(out, space, "ERROR! %s %ld ", message ? message : "", static_cast<long>(d.value));
}

int BLEV_Init() {
    if (!DSA_Init()) {
        const BlevErrorData data{Game_ToGame(kInitMessage), 0};
        ERROR_PushError(BLEV_FormatError, kModuleName, sizeof data, &data);
        return 0;
    }
    // Whichever library starts the tick (the sound library's timer or the
    // SYSTEM library's own), the callback vector 8 runs is update_timer.
    Game_TimerCallback = update_timer;
    if (BLEV_Initialised) return 1;
    BLEV_RingState = 0;
    BLEV_WriteIndex = BLEV_ReadIndex = 0;
    BLEV_OwedCount = 0;
    fill_key_table();
    BLEV_Initialised = 1;
    return 1;
}

void BLEV_Exit() { BLEV_Initialised = 0; }

uint32_t SYSTEM_AddModifierBits(uint32_t value) {
    if (BLEV_RightHeld) value |= BLEV_RIGHT_HELD;
    if (keyboard_keys[0x2A] || keyboard_keys[0x36]) value |= BLEV_SHIFT;
    if (keyboard_keys[0x1D]) value |= BLEV_CTRL;
    if (keyboard_keys[0x38]) value |= BLEV_ALT;
    return value;
}

void BLEV_BuildEvent(InputEvent* e, uint32_t code, uint32_t key) {
    e->code = code;
    e->screen = DSA_CurrentScreen;
    e->state = SYSTEM_AddModifierBits(BLEV_LeftHeld ? 1 : 0);
    e->key = key;
    e->x = mouse_pos.x;
    e->y = mouse_pos.y;
}

int BLEV_PutEvent(uint32_t event) {
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
    if (!e) return 0;
    return put(*e);
}

int BLEV_GetEvent(uint32_t event) {
    BLEV_ReadKeyboard();
    auto* e = static_cast<InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
    if (!e) return 0;
    if (BLEV_RingState != 0) {
        *e = BLEV_Ring[BLEV_ReadIndex];
        BLEV_ReadIndex = (BLEV_ReadIndex + 1) % BLEV_RING_SIZE;
        BLEV_RingState = BLEV_ReadIndex != BLEV_WriteIndex ? 1 : 0;
        // In a full ring this writes into the very slot just read, so the copy to e and the new
        // state must come first.
        put_owed();
        return 1;
    }
    BLEV_BuildEvent(e, BLEV_NONE, 0);
    return 0;
}

void BLEV_ReadKeyboard() {
    for (;;) {
        key_frame = {};
        // Function 11h only looks at the waiting key and sets the zero flag when there is none;
        // function 10h below takes it out of the buffer.
        key_frame.eax = 0x1100;
        X86_InterruptProcedure(0x16, Game_ToGame(&key_frame));
        if (key_frame.eflags & X86_ZERO_FLAG) return;
        const uint32_t word = key_frame.eax & 0xFFFF;
        const uint8_t ascii = uint8_t(word), code = uint8_t((word >> 8) & 0x7F);
        key_frame = {};
        key_frame.eax = 0x1000;
        X86_InterruptProcedure(0x16, Game_ToGame(&key_frame));
        // A waiting word of 0 carries no key; left in the buffer it would hold
        // back every key behind it.
        if (word == 0) continue;
        InputEvent e;
        BLEV_BuildEvent(&e, BLEV_KEY, key_number(ascii, code));
        put(e);
    }
}

void BLEV_ClickPress(int b) {
    Button k = button(b);
    MouseClickState& s = k.state;
    k.held = 1;
    // A second press 19 ticks after the first is a double click; the first press's click and
    // release are then never posted. At exactly 20 ticks neither branch runs and the pending click
    // stays.
    if (s.press_time != -1 && timer_value - uint32_t(s.press_time) < BLEV_DOUBLE_CLICK_TICKS) {
        s.double_flag = 1;
        s.press_time = -1;
        InputEvent e;
        BLEV_BuildEvent(&e, k.double_click, 0);
        put(e);
    } else if (s.press_time == -1) {
        // Built now and posted later, so the event carries the position and modifiers of the
        // press, not those of the tick that posts it.
        BLEV_BuildEvent(&s.click, k.click, 0);
        s.press_time = int32_t(timer_value);
    }
}

void BLEV_ClickRelease(int b) {
    Button k = button(b);
    MouseClickState& s = k.state;
    k.held = 0;
    s.deferred_release = 1;
    BLEV_BuildEvent(&s.release, k.click_up, 0);
    // The click is still waiting for its tick; posting now would put the release ahead of it.
    // tick_button sends it afterwards.
    if (s.double_flag == 0 && s.press_time != -1) return;
    s.deferred_release = 0;
    s.double_flag = 0;
    put(s.release);
}

// A pending click and its deferred release are discarded without an event; releases in
// BLEV_OwedReleases stay owed.
void BLEV_ResetClickState() {
    for (MouseClickState* s : {&BLEV_LeftClick, &BLEV_RightClick}) {
        s->press_time = -1;
        s->double_flag = 0;
        s->deferred_release = 0;
    }
    BLEV_LeftHeld = BLEV_RightHeld = 0;
}

void update_timer() {
    timer_value++;
    tick_button(0);
    tick_button(1);
}
