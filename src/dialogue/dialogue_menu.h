// The conversation's exchange: the multiple-choice list (DialogueEntry
// records from the four builders), the menu window that offers it, and the
// two kinds of entry the module carries out itself (topics and the FAQ).
//
// DialogueEntry (14 bytes):
//   OFFSET SIZE MEANING
//   0      2    kind: 0 topic, 1 FAQ, 2 standard entry, 0xFFFF separator
//   2      2    index: topic sub-block 10-29, FAQ number 0, standard entry 0-4
//   4      4    label_block: text-block memory handle, 0 = system text
//   8      2    label_text: text number in the block, or system text number
//   10     4    label_offset: offset of the label in the text (behind its mark)
//
// DialogueMenuRequest (10 bytes, the menu window's init data):
//   0      2    number of entries
//   2      4    game address of the entry list
//   6      4    game address of the caller's u16 result word
//
// DialogueMenuWindow: WindowObject, then
//   +0     4    address of the result word
//   +4     4    game address of the entry list
//   +8     2    number of entries
//   +10    2    first entry shown (0 unless the list scrolls)
//   +12    2    handle of the scroll bar, 0 when the whole list fits
// DialogueEntryObject: UiObject, then a copy of its DialogueEntry and u16
// its list position (separators counted).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/dialogue_state.h"
#include "src/ui/control.h"
#include "src/ui/userface.h"

#pragma pack(push, 1)
struct DialogueEntry {
    uint16_t kind;
    uint16_t index;
    uint32_t label_block;
    uint16_t label_text;
    uint32_t label_offset;
};
struct DialogueMenuRequest {
    uint16_t count;
    uint32_t list;
    uint32_t result;
};
struct DialogueMenuWindow {
    WindowObject window;
    uint32_t result;
    uint32_t list;
    uint16_t count;
    uint16_t first;
    uint16_t scroll_bar;
};
struct DialogueEntryInit {
    DialogueEntry entry;
    uint16_t position;
};
struct DialogueEntryObject {
    UiObject header;
    DialogueEntry entry;
    uint16_t position;
};
#pragma pack(pop)
static_assert(sizeof(DialogueEntry) == 14);
static_assert(offsetof(DialogueEntry, label_block) == 4);
static_assert(offsetof(DialogueEntry, label_offset) == 10);
static_assert(sizeof(DialogueMenuRequest) == 10);
static_assert(sizeof(DialogueMenuWindow) == sizeof(WindowObject) + 14);
static_assert(offsetof(DialogueMenuWindow, result) == sizeof(WindowObject));
static_assert(sizeof(DialogueEntryInit) == 16);
static_assert(sizeof(DialogueEntryObject) == 26 + 16);

constexpr uint16_t DIALOGUE_ENTRY_TOPIC = 0;
constexpr uint16_t DIALOGUE_ENTRY_FAQ = 1;
constexpr uint16_t DIALOGUE_ENTRY_DEFAULT = 2;
constexpr uint16_t DIALOGUE_ENTRY_SEPARATOR = 0xFFFF;

// Room of a step's list: the largest list the builders can make (20
// topics, a separator and five standard entries).
constexpr uint16_t DIALOGUE_MAX_ENTRIES = 26;
// Sub-block table size of the builders; topics are sub-blocks 10-29, the
// standard entries' labels 0-4, the FAQ label 5.
constexpr uint16_t DIALOGUE_SUBBLOCKS = 30;
constexpr uint16_t DIALOGUE_FIRST_TOPIC = 10;
constexpr uint16_t DIALOGUE_FAQ_LABEL = 5;
// System texts of the labels: 491 + standard entry, 500 the FAQ.
constexpr uint16_t SYSTEXT_DEFAULT_ENTRY_LABEL = 491;
constexpr uint16_t SYSTEXT_FAQ_LABEL = 500;

// Menu window layout (pixels).
constexpr uint16_t DIALOGUE_MENU_WIDTH = 303;
constexpr uint16_t DIALOGUE_MENU_LABEL_WIDTH = 276;
constexpr uint16_t DIALOGUE_MENU_ENTRY_X = 11;
constexpr uint16_t DIALOGUE_MENU_ENTRY_WIDTH = 280;
constexpr uint16_t DIALOGUE_MENU_FIRST_Y = 10;
constexpr uint16_t DIALOGUE_MENU_SEPARATOR = 8;
constexpr uint16_t DIALOGUE_MENU_MIN_HEIGHT = 40;
// A list taller than the screen scrolls: the window takes the screen's
// height, the entries are narrowed and a scroll bar stands right of them.
constexpr uint16_t DIALOGUE_MENU_SCROLLING_ENTRY_WIDTH = 276;
constexpr uint16_t DIALOGUE_MENU_SCROLL_BAR_X = 289;
constexpr uint16_t DIALOGUE_MENU_SCROLL_BAR_WIDTH = 6;
constexpr uint16_t DIALOGUE_NO_CHOICE = 0xFFFF;

// The builders: append at `count` (the list has DIALOGUE_MAX_ENTRIES room)
// and return the new count. `ref` is the game address of a DialogueTextRef.
uint16_t Add_topic_entries(DialogueEntry* list, uint16_t count, uint32_t ref);
uint16_t Add_partner_default_entries(DialogueEntry* list, uint16_t count, uint32_t ref);
uint16_t Add_FAQ_entry(DialogueEntry* list, uint16_t count);
uint16_t Add_default_entries(DialogueEntry* list, uint16_t count);
// The list of one step as the exchange builds it from the reference (game
// address of a DialogueTextRef; its block 0 = no text).
uint16_t Build_dialogue_entries(DialogueEntry* list, uint32_t ref);

// One exchange: the pending text, the list, the menu and the dispatch. A
// menu that ends without a choice dispatches nothing and, unless the game
// is quitting, ends the conversation.
void Dialogue_exchange();
void Choose_topic_entry(uint16_t text, uint16_t subblock);
void Show_FAQ_entry(uint16_t number);

// The multiple-choice window: the chosen list position, or 0xFFFF when it
// ended without a choice (also when a member key made another member
// active: the caller redraws and offers the list again). An empty list
// opens nothing and gives 0xFFFF at once. A list taller than the screen
// shows the entries that fit and scrolls through the rest with a scroll
// bar; only an entry that alone is taller than the screen opens nothing.
// While the window is open the status area, which it covers, draws
// nothing and its status line is out of reach (Status_line_handle 0); the
// area is drawn afresh when the window has closed.
uint16_t Do_dialogue_menu(uint16_t count, uint32_t list);
uint32_t Dialogue_menu_class();
uint32_t Dialogue_entry_class();
uint32_t Init_dialogue_menu(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_dialogue_menu(uint32_t window, uint32_t data, uint32_t entry);
// Keys 1-6 make that member active (Activate_party_member); when the active
// member changed, the window closes without a choice. 1 for these keys.
uint32_t Dialogue_menu_key(uint32_t window, uint32_t data, uint32_t entry);
// The scroll bar's callback: the entries from its value on.
void Scroll_dialogue_menu(uint32_t scroll_bar);
uint32_t Init_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Press_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Highlight_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Click_dialogue_entry_object(uint32_t object, uint32_t data, uint32_t entry);

// The conversation's screen: its two hooks and the drawing that the step
// repeats after a change of the active member.
void Build_dialogue_screen(uint32_t module);
void Remove_dialogue_screen(uint32_t module);
void Draw_dialogue_screen();
// Redraws the screen when the active member is not the one it was drawn
// for; 1 when it redrew.
uint16_t Redraw_dialogue_screen_for_active_member();
// The UI class of the conversation's screen object: the status area's
// screen class (Status_area_screen_class), so the status area keeps updating.
uint32_t Dialogue_screen_class();
