// The spell list window: a modal window listing every spell a party member
// knows, with his strength in it and how often he can still cast it; spells
// that cannot be cast here or now are marked. Choose_spell_from_list builds
// the list, runs the window and stores the choice in SpellRequest.
//
// SpellListEntry (10 bytes): u16 status (SPELL_LIST_*), u16 class, u16
// number, u16 strength percent (1-100), u16 casts (status 0: spell points /
// cost; status 2: 1; else 0).
// SpellListInit (18 bytes): u32 caster (character handle), u32 entry array,
// u32 address of the chosen class (u16), u32 of the chosen number, u16 count.
// SpellListWindow (138 bytes): WindowObject, the init record's fields at
// 118, then u16 scroll bar handle at 136 (0 none).
// SpellListLine (28 bytes): UiObject header, u16 line index 0-9 at 26.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "src/ui/userface.h"

constexpr uint16_t SPELL_LIST_CASTABLE = 0, SPELL_LIST_NOT_HERE = 1, SPELL_LIST_LIFE_POINTS = 2,
                   SPELL_LIST_CANNOT_PAY = 3;
constexpr uint16_t SPELL_LIST_LINES = 10;
constexpr uint16_t SPELL_LIST_WIDTH = 219, SPELL_LIST_SCROLLING_WIDTH = 230, SPELL_LIST_SCROLLING_HEIGHT = 156;
constexpr uint16_t SPELL_LIST_LINE_WIDTH = 192, SPELL_LIST_LINE_HEIGHT = 12, SPELL_LIST_LINE_STEP = 13;
constexpr uint16_t SPELL_STRENGTH_BAR_WIDTH = 50, SPELL_STRENGTH_BAR_HEIGHT = 4;
constexpr uint16_t SPELL_LIST_MOST_CASTS = 999;
// System texts: the clicks on a spell that cannot be cast (not here; points
// do not suffice) and the descriptions (cost; cost and life points).
constexpr uint16_t TEXT_SPELL_NOT_HERE = 423, TEXT_SPELL_COST = 424, TEXT_SPELL_UNAFFORDABLE = 426,
                   TEXT_SPELL_COST_AND_LIFE = 427;

#pragma pack(push, 1)
struct SpellListEntry {
    uint16_t status;
    uint16_t spell_class;
    uint16_t number;
    uint16_t strength_percent;
    uint16_t casts;
};

struct SpellListInit {
    uint32_t caster;
    uint32_t entries;
    uint32_t chosen_class;
    uint32_t chosen_number;
    uint16_t count;
};

struct SpellListWindow {
    WindowObject window;
    SpellListInit init;
    uint16_t scroll_bar;
};

struct SpellListLine {
    UiObject header;
    uint16_t line;
};
#pragma pack(pop)
static_assert(sizeof(SpellListEntry) == 10);
static_assert(sizeof(SpellListInit) == 18);
static_assert(sizeof(SpellListWindow) == 138);
static_assert(offsetof(SpellListWindow, init) == 118);
static_assert(offsetof(SpellListWindow, scroll_bar) == 136);
static_assert(sizeof(SpellListLine) == 28);

// The bar's two 50 x 4 pictures (colour 0 transparent): its filled and its
// empty part.
using SpellStrengthBarPicture =
    std::array<std::array<uint8_t, SPELL_STRENGTH_BAR_WIDTH>, SPELL_STRENGTH_BAR_HEIGHT>;
extern const SpellStrengthBarPicture SpellStrengthBarFull;
extern const SpellStrengthBarPicture SpellStrengthBarEmpty;

// Room for every spell of the seven classes.
constexpr uint16_t SPELL_LIST_MOST_ENTRIES = 7 * 30;
// Fills entries (room for SPELL_LIST_MOST_ENTRIES) with the spells the caster
// (character handle) knows of his classes, as the window lists them; the
// count.
uint16_t Build_spell_list(uint32_t caster, SpellListEntry* entries);
// 1 when the caster (character handle) chose a spell; SpellRequest's Class
// and Number hold it, or 0xFFFF both when nothing was chosen (0).
uint16_t Choose_spell_from_list(uint32_t caster);

uint32_t Spell_list_window_class();
uint32_t Spell_list_line_class();
uint32_t Init_spell_list_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_spell_list_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Init_spell_list_line(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_spell_list_line(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_spell_list_line_pressed(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_spell_list_line_highlighted(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Describe_spell_list_line(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Click_spell_list_line(uint32_t object, uint32_t data, uint32_t entry);
// The scroll bar's change callback: Draw to every line.
void Redraw_spell_list(uint32_t scroll_bar);
