// The status area: the band below the map view (screen y 192 to 239, 360
// wide). Its left 181 pixels are the party row (small portraits, the active
// member raised, life and spell bars, a condition marker, a silhouette at 0
// life points and, for 20 updates, the last change of life points over a
// splash); its right part holds the status line and the message window, the
// two text outputs of every screen.
//
// StatusArea (26 bytes, window class): header only; Init makes the status
//   line at (181, 3) 176 x 10 and the message window at (181, 16) 177 x 30.
// StatusLine (108 bytes):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     2    display counter: updates left, 0 = no text
//   28     80   the text; at most 79 characters are copied, so byte 107 stays 0
// StatusMessageWindow (46 bytes):
//   26     2    display counter
//   28     10   ProcessedText of the message (height at 30)
//   38     8    print area: x + 2, y + 1, width - 4, height - 2 (183, 209, 173 x 28)
// StatusMemberRow (28 bytes, window class):
//   26     2    active member last drawn; 0xFFFF: redraw everything at the next Update
// StatusMember (38 bytes):
//   26     2    member 1-6
//   28     2    life bar as drawn, 0-20
//   30     2    spell bar as drawn, 0-20
//   32     2    point change (s16): < 0 damage, > 0 healing, 0 none
//   34     2    updates left to show the point change
//   36     2    conditions as last drawn
//
// The status line's counter runs on display updates (Update 19 reaching the
// object): a text stays 200 updates, is drawn brightened (shading table 5) on
// the first and erased on the one that reaches 0; nothing is redrawn in
// between. The message window counts its updates on the combat clock's rate
// instead, one every 3 ticks (20 a second), each Update counting those the
// clock made since the last: a message stands 200 of them (10 s) whatever the
// frame rate, brightened until two are counted. During an animated combat
// round a new message first waits, running display updates, until the old
// one has stood Combat_message_speed of them (10: half a second). A message
// taller than the 28-pixel print area goes to the modal text window instead.
// A text the line gets outside a touch (Touch_in_progress clear: a refusal,
// a result) holds for 10 such updates: a description or empty line that a
// touch gives meanwhile waits, and the line's first Update after the hold
// shows the last one that came.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/game_state.h"
#include "src/party.h"
#include "src/ui/control.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

constexpr uint16_t STATUS_AREA_HEIGHT = 48;
constexpr uint16_t STATUS_SHOW_UPDATES = 200;   // a text's or message's life
constexpr uint16_t STATUS_FRESH = 199;           // counter values drawn brightened: 199, 200
constexpr uint32_t STATUS_TICKS_PER_UPDATE = 3;  // the combat clock's: 20 updates a second
constexpr uint32_t STATUS_HOLD_TICKS = 10 * STATUS_TICKS_PER_UPDATE;  // a refusal's half second
constexpr uint16_t STATUS_LINE_CHARACTERS = 79;
constexpr uint16_t STATUS_ROW_REDRAW = 0xFFFF;
constexpr uint16_t POINT_CHANGE_UPDATES = 20;
constexpr uint16_t STATUS_BAR_LENGTH = 20;
constexpr int STATUS_BRIGHTEN_TABLE = 5, STATUS_DARKEN_TABLE = 3;

// Layout in Status_area_OPM coordinates.
constexpr int16_t STATUS_LINE_X = 181, STATUS_LINE_Y = 3;
constexpr uint16_t STATUS_LINE_WIDTH = 176, STATUS_LINE_HEIGHT = 10;
constexpr int16_t MESSAGE_WINDOW_X = 181, MESSAGE_WINDOW_Y = 16;
constexpr uint16_t MESSAGE_WINDOW_WIDTH = 177, MESSAGE_WINDOW_HEIGHT = 30;
constexpr uint16_t MEMBER_ROW_WIDTH = 181;
constexpr int16_t MEMBER_STEP = 28, MEMBER_LEFT = 4, MEMBER_TOP = 2, PORTRAIT_LOWERED = 5;
constexpr uint16_t MEMBER_WIDTH = 28, LAST_MEMBER_WIDTH = 34, MEMBER_HEIGHT = 46;
constexpr uint16_t PORTRAIT_WIDTH = 34, PORTRAIT_HEIGHT = 37;
constexpr uint16_t MARKER_WIDTH = 14, MARKER_HEIGHT = 13, SPLASH_SIZE = 32;
// The condition marker's place in a portrait; a point change's splash at
// (SPLASH_LEFT + MEMBER_STEP (m - 1), SPLASH_TOP) and its number centred in
// SPLASH_SIZE pixels from x = (healing or damage) LEFT + MEMBER_STEP (m - 1),
// y = its TOP.
constexpr int16_t MARKER_LEFT = 14, MARKER_TOP = 11;
constexpr int16_t SPLASH_LEFT = 3, SPLASH_TOP = 5;
constexpr int16_t HEALING_NUMBER_LEFT = 1, HEALING_NUMBER_TOP = 16, DAMAGE_NUMBER_LEFT = 2, DAMAGE_NUMBER_TOP = 19;
constexpr uint8_t SILHOUETTE_COLOUR = 200, FRAME_ACTIVE = 197, FRAME_OTHER = 192;
constexpr uint8_t LIFE_FULL = 214, LIFE_EMPTY = 216, SPELL_FULL = 225, SPELL_EMPTY = 227;
constexpr uint16_t POINT_CHANGE_INK = 7, STATUS_TEXT_INK = 1;

#pragma pack(push, 1)
struct StatusLine {
    UiObject header;
    uint16_t counter;
    char text[80];
};
struct StatusMessageWindow {
    UiObject header;
    uint16_t counter;
    ProcessedText text;
    PrintArea area;
};
struct StatusMemberRow {
    UiObject header;
    uint16_t drawn_active;
};
struct StatusMember {
    UiObject header;
    uint16_t member;
    uint16_t life_bar;
    uint16_t spell_bar;
    int16_t point_change;
    uint16_t change_countdown;
    uint16_t conditions;
};
#pragma pack(pop)
static_assert(sizeof(StatusLine) == 108);
static_assert(offsetof(StatusLine, text) == 28);
static_assert(sizeof(StatusMessageWindow) == 46);
static_assert(offsetof(StatusMessageWindow, text) == 28);
static_assert(offsetof(StatusMessageWindow, area) == 38);
static_assert(sizeof(StatusMemberRow) == 28);
static_assert(sizeof(StatusMember) == 38);
static_assert(offsetof(StatusMember, point_change) == 32);
static_assert(offsetof(StatusMember, conditions) == 36);

// ---- State ----------------------------------------------------------------------

// Status_area_OPM (the pixel map over the screen's bottom band, 0, 192,
// 360 x 48), Status_line_handle and Clear_message are declared with the UI
// services that the interface calls (src/ui/ui_services.h).
extern uint16_t Status_area_handle;
extern uint16_t Status_message_window_handle;
extern uint16_t Status_member_row_handle;
extern uint16_t Status_member_handles[6];
// The name the main menu uses.
inline uint16_t& Status_member_row_object = Status_member_row_handle;
// While 1 (a script shows a full-screen picture) the status area neither
// draws nor forwards updates; the status line still draws.
extern uint16_t Status_area_off;

// The three pictures (palette indices row by row, colour 0 transparent):
// the condition marker a small disc in 213-218, the healing splash a round
// disc in 194, 219-223 and 236-239, the damage splash a starburst in 208-215
// and 220.
struct MarkerPicture {
    uint8_t pixels[MARKER_HEIGHT][MARKER_WIDTH];
};
struct SplashPicture {
    uint8_t pixels[SPLASH_SIZE][SPLASH_SIZE];
};
extern const MarkerPicture Condition_marker_image;
extern const SplashPicture Heal_splash_image;
extern const SplashPicture Damage_splash_image;

// ---- Messages -------------------------------------------------------------------

// System text n in the message window; 0 and numbers beyond the table show
// nothing (callers pass 0 for "no text"). Nothing before the window exists.
void Show_system_message(uint16_t n);
// The text (game address) in the message window; 0 empties it.
void Show_message(uint32_t text);
// Tests: sees every message before it is shown (system text number or 0,
// and the text's address); null in the game.
extern void (*Status_message_trace)(uint16_t system_text, uint32_t text);

// Update (19) of the window classes: Update to the status line, then into
// the window's tree from its first child. Returns 0.
uint32_t Update_window(uint32_t window, uint32_t data, uint32_t entry);
// Update (19) of full-screen objects (conversation, script): unless the
// status area is off, Update into the status area's tree, then into the
// object's own children.
uint32_t Update_status_area(uint32_t object, uint32_t data, uint32_t entry);
// The UI class of those full-screen objects: a plain object (no window, no
// fields of its own) whose only method is Update = Update_status_area, so the
// status area keeps updating under the conversation and under a script.
uint32_t Status_area_screen_class();

// ---- The area and its member row ------------------------------------------------

// At each start of a game run, after the object pool was emptied and the
// screen root made: the pixel map, its display-list entry and the StatusArea
// object. Handles of the run before are forgotten.
void Init_status_area();
// Once the party's data are loaded: the member row (nothing without the area).
void Create_status_member_row();
// The row redraws itself whole at its next Update (nothing without a row).
void Reset_status_member_row();
// The party logic's damage (< 0) or healing (> 0) shown over member 1-6's
// portrait for 20 updates; nothing without the member's object.
void Show_member_point_change(uint16_t member, int16_t change);
// Member 1-6's status object, null when the row does not exist.
StatusMember* Status_member_object(uint16_t member);

// Member m's (1-6) small portrait claimed for `put(pixels)`, where pixels is
// its game address; nothing for another m or without a portrait of the full
// 34 x 37 bytes.
template <class Put>
void With_member_portrait(uint16_t m, Put put) {
    if (m < 1 || m > PARTY_SLOTS) return;
    const uint32_t portrait = PartyMemberHandles[m - 1].small_portrait;
    if (!portrait || MEM_GetBlockSize(portrait) < uint32_t(PORTRAIT_WIDTH) * PORTRAIT_HEIGHT) return;
    if (const uint32_t pixels = MEM_ClaimPointer(portrait)) put(pixels);
    MEM_ReleasePointer(portrait);
}

void Draw_status_member_row();
void Draw_status_member_row_highlighted(uint16_t member);
void Draw_status_member_row_pressed(uint16_t member);
void Draw_member_portrait(uint32_t map, int16_t x, int16_t y, uint16_t member);
void Draw_member_bars();
void Draw_member_point_changes();
// Bar lengths 0-20 of member m (0 and 0 when absent): value x 20 / maximum,
// at least 1 and at most 20 when both are non-zero.
void Get_member_bar_lengths(uint16_t member, uint16_t* life, uint16_t* spell);

// Sets the clip rectangle of Status_area_OPM for its lifetime.
class Status_clip {
public:
    Status_clip(int16_t x, int16_t y, uint16_t width, uint16_t height)
        : saved_{Status_area_OPM.clip_x, Status_area_OPM.clip_y, Status_area_OPM.clip_width,
                 Status_area_OPM.clip_height} {
        Status_area_OPM.clip_x = x;
        Status_area_OPM.clip_y = y;
        Status_area_OPM.clip_width = int16_t(width);
        Status_area_OPM.clip_height = int16_t(height);
    }
    ~Status_clip() {
        Status_area_OPM.clip_x = saved_[0];
        Status_area_OPM.clip_y = saved_[1];
        Status_area_OPM.clip_width = saved_[2];
        Status_area_OPM.clip_height = saved_[3];
    }
    Status_clip(const Status_clip&) = delete;
    Status_clip& operator=(const Status_clip&) = delete;

private:
    int16_t saved_[4];
};

uint32_t Status_area_class();
uint32_t Status_line_class();
uint32_t Status_message_window_class();
// Forgets the line's hold and the message's times (a new status area).
void Reset_status_timing();
uint32_t Status_member_row_class();
uint32_t Status_member_class();

// What a test can observe of the calls from the party logic.
struct StatusAreaCalls {
    uint32_t rows_created;  // Create_status_member_row calls
    uint32_t row_resets;    // Reset_status_member_row calls
};
extern StatusAreaCalls Status_area_calls;

// ---- Member portrait actions (statarea_members.cpp) ------------------------------
// A portrait makes its member active (left click), opens the inventory
// (double click, also during a carry), opens the member menu (right click:
// inventory 70, magic 10, make active 4, talk 5, debug 701) and takes goods
// of drag kinds 1-6 dropped on it: items into the backpack (none on a full
// one), gold and food up to 32767 with no flight. Describe puts a line about
// the member, or about the carried goods, into the status line.

constexpr uint16_t STATUS_MEMBER_MENU_ENTRIES = 5;
// System texts of the descriptions.
enum : uint16_t {
    STATUS_TEXT_MEMBER = 0,          // name, life points, spell points
    STATUS_TEXT_GIVE_ITEM = 593,     // item name, member name
    STATUS_TEXT_GIVE_GOLD = 594,
    STATUS_TEXT_GIVE_FOOD = 595,
    STATUS_TEXT_BACKPACK_FULL = 596,
    STATUS_TEXT_GOLD_FULL = 597,
    STATUS_TEXT_FOOD_FULL = 598,
};

// The member menu: title the member's name, value word the member number.
extern PopupMenu Status_member_menu;
uint32_t Status_member_menu_address();

uint32_t Touch_status_member(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Click_status_member(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Double_click_status_member(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Describe_status_member(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Open_status_member_menu(uint32_t object, uint32_t data, uint32_t entry);
// Data: the address of a pointer to the drag record.
uint32_t Check_status_member_drop(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Drop_on_status_member(uint32_t object, uint32_t data, uint32_t entry);

void Prepare_status_member_menu(uint32_t menu);
// The entries' functions; the first argument is the member number.
void Open_member_inventory(uint32_t member, uint32_t entry);
void Cast_member_spell(uint32_t member, uint32_t entry);
void Make_member_active(uint32_t member, uint32_t entry);
void Talk_to_member(uint32_t member, uint32_t entry);
void Toggle_member_death(uint32_t member, uint32_t entry);
