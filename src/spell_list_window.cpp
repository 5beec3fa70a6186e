// The spell list window; see spell_list_window.h.
#include "src/spell_list_window.h"

#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/magic.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/popup.h"
#include "src/ui/refresh.h"
#include "src/ui/scrollbar.h"
#include "src/ui/ui_services.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

constexpr const char* kSource = "src\\spell_list_window";
// Stands for no choice; a spell counts as chosen only when both class and number differ from it.
constexpr uint16_t kNothing = 0xFFFF;
constexpr uint16_t kInkNormal = 1, kInkMuted = 6;
constexpr size_t kDescriptionSize = 100;

// One colour per row.
constexpr SpellStrengthBarPicture bar_picture(const uint8_t (&rows)[SPELL_STRENGTH_BAR_HEIGHT]) {
    SpellStrengthBarPicture p{};
    for (int r = 0; r < SPELL_STRENGTH_BAR_HEIGHT; r++) p[r].fill(rows[r]);
    return p;
}

// The line's entry and its window; false when the line shows no entry.
struct LineView {
    uint16_t window = 0;
    uint32_t window_address = 0;
    // A copy, so it stays valid when the window's data moves.
    SpellListEntry entry{};
};
// Adds the scroll bar's position to the line's own row to find the entry. Row 3 with the bar at 5
// shows entry 8; if the list holds only 8 entries (0 to 7) the line is blank and the result is
// false.
bool line_view(uint32_t object, LineView& out) {
    const auto* line = Game_ToHostAs<SpellListLine>(object);
    if (!line) return false;
    out.window = line->header.parent;
    const uint16_t index = line->line;
    const auto* w = Game_ToHostAs<SpellListWindow>(Get_object_data(out.window, 78, kSource));
    if (!w) return false;
    const uint16_t bar = w->scroll_bar;
    // A window without a scroll bar shows the list from its first entry.
    const uint16_t first = bar ? uint16_t(Execute_method(bar, UI_GET_VALUE, 0)) : 0;
    // Looked up afresh, since the scroll bar's method has run in between and the earlier address
    // is not relied on.
    out.window_address = Get_object_data(out.window, 82, kSource);
    w = Game_ToHostAs<SpellListWindow>(out.window_address);
    // Summed in 32 bits, so a large row and position cannot wrap round to a valid entry.
    const uint32_t n = uint32_t(index) + first;
    if (!w || n >= w->init.count) return false;
    const auto* e = static_cast<const SpellListEntry*>(
        Game_ToHostChecked(w->init.entries + n * sizeof(SpellListEntry), sizeof(SpellListEntry)));
    if (!e) return false;
    out.entry = *e;
    return true;
}

// Draws part of a bar picture: only the columns from `from` on, `width` wide.
void put_bar_part(uint32_t map_address, int16_t x, int16_t y, int16_t from, int16_t width, const void* picture) {
    OPM* map = Game_ToHostAs<OPM>(map_address);
    if (!map || width <= 0) return;
    // The whole picture is drawn at x, y, and the clip area hides the unwanted columns. With x
    // 100, from 30 and width 20, only columns 130 to 149 appear. The map's own clip area is put
    // back afterwards, or later drawing would be cut to this strip.
    const int16_t saved[4] = {map->clip_x, map->clip_y, map->clip_width, map->clip_height};
    map->clip_x = int16_t(x + from);
    map->clip_y = y;
    map->clip_width = width;
    map->clip_height = int16_t(SPELL_STRENGTH_BAR_HEIGHT);
    GFX_PutMaskedBlock(map_address, x, y, SPELL_STRENGTH_BAR_WIDTH, SPELL_STRENGTH_BAR_HEIGHT, Game_ToGame(picture));
    map = Game_ToHostAs<OPM>(map_address);
    map->clip_x = saved[0];
    map->clip_y = saved[1];
    map->clip_width = saved[2];
    map->clip_height = saved[3];
}

void Print_spell_list_line(uint32_t map, int16_t lx, int16_t ly, const SpellListEntry& e) {
    // A spell that cannot be cast at this location has its name in the muted ink.
    TEXT_SetDefaultInk(e.status == SPELL_LIST_NOT_HERE ? kInkMuted : kInkNormal);
    // A spell without a name prints nothing.
    if (const uint32_t name = Get_spell_name(e.spell_class, e.number)) TEXT_Print(map, int16_t(lx + 2), int16_t(ly + 2), name);
    // The box is one pixel larger on each side than the 50 by 4 bar drawn inside it at +122, +4.
    Draw_deep_box(map, int16_t(lx + 121), int16_t(ly + 3), 52, 6);
    // The bar is 50 pixels for 100 %; a larger percentage fills it.
    const int16_t filled = int16_t(e.strength_percent / 2);
    const int16_t bx = int16_t(lx + 122), by = int16_t(ly + 4);
    put_bar_part(map, bx, by, 0, filled, SpellStrengthBarFull.data());
    put_bar_part(map, bx, by, filled, int16_t(SPELL_STRENGTH_BAR_WIDTH - filled), SpellStrengthBarEmpty.data());
    // For such a spell the number of casts is left out.
    if (e.status == SPELL_LIST_NOT_HERE) return;
    // Spells that need life points or cannot be paid for show their count muted, though their name
    // is in the normal ink.
    TEXT_SetDefaultInk(e.status == SPELL_LIST_CASTABLE ? kInkNormal : kInkMuted);
    // Room for three digits and the terminator; snprintf cuts off whatever does not fit.
    char casts[4];
    std::snprintf(casts, sizeof casts, "%u",
                  unsigned(e.casts < SPELL_LIST_MOST_CASTS ? e.casts : SPELL_LIST_MOST_CASTS));
    TEXT_PrintCentred(map, int16_t(lx + 174), int16_t(ly + 2), 16, Game_ToGame(casts));
}

// Shared by the three drawing methods: look 0 is plain, 1 pressed and 2 highlighted. The
// background goes down first, then the box or recolouring, and the text last so that it stays on
// top.
void draw_line(uint32_t object, int look) {
    LineView v;
    // Copied by value, because line_view runs a method and the object may not stay at this
    // address.
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    const bool shown = line_view(object, v);
    // A line without an entry still needs its window, so that its old contents are painted over
    // with background.
    const uint32_t window = shown ? v.window_address : Get_object_data(o.parent, 127, kSource);
    if (!window) return;
    const uint32_t map = window + offsetof(WindowObject, drawing_map);
    Draw_window_background(map, o.window_x, o.window_y, o.width, o.height);
    if (look == 1) Draw_pressed_box(map, o.window_x, o.window_y, o.width, o.height);
    else if (look == 2)
        GFX_RecolourBox(map, o.window_x, o.window_y, o.width, o.height, Game_ToGame(ShadingTables[6]));
    if (shown) Print_spell_list_line(map, o.window_x, o.window_y, v.entry);
}

void status_text(uint32_t text) { Execute_method(Status_line_object, UI_SET_VALUE, text); }

// The description's buffer lives in game memory, as the status line keeps
// its address until it copies the text.
char g_description[kDescriptionSize];

// Eight methods and the closing zero entry; the table is filled on the first call of
// Spell_list_window_class.
UiMethodEntry g_window_methods[9];
UiMethodEntry g_line_methods[8];
UiClass g_window_class, g_line_class;

}  // namespace

// The filled part bright on top and darker below; the empty part a dark
// groove whose top row is left out (transparent).
const SpellStrengthBarPicture SpellStrengthBarFull = bar_picture({207, 206, 206, 205});
const SpellStrengthBarPicture SpellStrengthBarEmpty = bar_picture({0, 201, 201, 200});

// Builds the class on the first call, as the routine ids are obtained at run time; a nonzero
// methods address marks it as built, and later calls return the same class.
uint32_t Spell_list_window_class() {
    if (!g_window_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_spell_list_window)},
            {UI_EXIT, Game_RoutineId(&Exit_window)},
            {UI_DRAW, Game_RoutineId(&Draw_spell_list_window)},
            {UI_UPDATE, Game_RoutineId(&Update_window)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)},
            {UI_CLOSE, Game_RoutineId(&Close_window)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {0, 0},
        };
        // Ties the two tables together: a method added above needs a larger g_window_methods as
        // well.
        static_assert(sizeof methods == sizeof g_window_methods);
        std::memcpy(g_window_methods, methods, sizeof methods);
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(SpellListWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

// Built once like the window's class. Drawing, pressing and highlighting are separate entries here
// that all end in draw_line.
uint32_t Spell_list_line_class() {
    if (!g_line_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_spell_list_line)},
            {UI_DRAW, Game_RoutineId(&Draw_spell_list_line)},
            {UI_PRESSED, Game_RoutineId(&Draw_spell_list_line_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_spell_list_line_highlighted)},
            {UI_DESCRIBE, Game_RoutineId(&Describe_spell_list_line)},
            {UI_LEFT_CLICK, Game_RoutineId(&Click_spell_list_line)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_line_methods);
        std::memcpy(g_line_methods, methods, sizeof methods);
        g_line_class = UiClass{0, sizeof(SpellListLine), Game_ToGame(g_line_methods)};
    }
    return Game_ToGame(&g_line_class);
}

// Fills entries in order of class and then number with the implemented spells the caster knows,
// and returns how many. The array must have room for all of them, as the count is not checked
// here.
uint16_t Build_spell_list(uint32_t caster, SpellListEntry* entries) {
    const uint16_t points = Get_spell_points(caster);
    const uint16_t location = Get_cast_location();
    uint16_t count = 0;
    for (uint16_t c = 0; c < SPELL_CLASSES; c++) {
        if (!Is_spell_class_implemented(c) || !Character_has_spell_class(caster, c)) continue;
        for (uint16_t n = 1; n <= SpellClassCounts[c]; n++) {
            if (!Is_spell_implemented(c, n) || !Character_knows_spell(caster, c, n)) continue;
            SpellListEntry& e = entries[count++];
            // Clears what an earlier use of the array left behind; a spell that can be paid for
            // normally keeps this default status.
            e = SpellListEntry{};
            e.spell_class = c;
            e.number = n;
            const int16_t strength = Get_spell_strength(caster, c, n);
            // Strength is in hundredths of a percent: 7550 becomes 75. Anything below 200, zero
            // and negative values included, becomes 1, so the result is at least 1.
            e.strength_percent = strength < 200 ? 1 : uint16_t(strength / 100);
            // The location is a bit number in the spell's mask: with location 2 and mask 5 (binary
            // 101) bit 2 is set and the spell can be cast here.
            if (!(Get_spell_locations(c, n) >> location & 1)) {
                e.status = SPELL_LIST_NOT_HERE;
                continue;
            }
            // Zero means the spell points suffice and CANNOT_CAST that the spell is out of reach;
            // other values are the life points needed on top, which Describe_spell_list_line
            // shows.
            const uint16_t shortfall = Can_cast_spell(caster, c, n);
            if (shortfall == CANNOT_CAST) {
                e.status = SPELL_LIST_CANNOT_PAY;
            } else if (shortfall) {
                e.status = SPELL_LIST_LIFE_POINTS;
                e.casts = 1;
            } else {
                const uint16_t cost = Get_spell_cost(c, n);
                // 25 points at a cost of 7 give 3 casts. A spell that costs nothing counts as one
                // cast, which also avoids dividing by zero.
                e.casts = cost ? uint16_t(points / cost) : 1;
            }
        }
    }
    return count;
}

// Shows the list and waits until the window is gone; returns 1 when a spell was chosen, else 0.
// The entries and both results are local variables that the window reaches by address, so this
// function must not return while the window is open.
uint16_t Choose_spell_from_list(uint32_t caster) {
    uint16_t chosen_class = kNothing, chosen_number = kNothing;
    SpellListEntry entries[SPELL_LIST_MOST_ENTRIES];
    const uint16_t count = Build_spell_list(caster, entries);
    // A caster with nothing to list gets no window and the result is 0.
    if (count) {
        SpellListInit init{caster, Game_ToGame(entries), Game_ToGame(&chosen_class), Game_ToGame(&chosen_number),
                           count};
        Push_module(Game_ToGame(&WindowModule));
        // Position and size are provisional; Init_spell_list_window sets both from the number of
        // entries.
        const uint16_t handle = Add_object(0, Spell_list_window_class(), Game_ToGame(&init), 50, 50, 200, 119);
        if (handle) {
            Execute_method(handle, UI_DRAW, 0);
            Wait_for_object(handle);
        } else {
            Pop_module();  // no window: nothing would ever pop it
        }
    }
    // Written even without a choice, so an earlier request does not linger: both fields then hold
    // 0xFFFF.
    SpellRequest.Class = chosen_class;
    SpellRequest.Number = chosen_number;
    return chosen_class != kNothing && chosen_number != kNothing;
}

uint32_t Init_spell_list_window(uint32_t window, uint32_t data, uint32_t) {
    auto* w = Game_ToHostAs<SpellListWindow>(window);
    const auto* init = static_cast<const SpellListInit*>(Game_ToHostChecked(data, sizeof(SpellListInit)));
    if (!w || !init) return 0;
    // Copies the addresses, not the entries, which remain with the caller.
    w->init = *init;
    // Taken out now, because the window's address may change once objects are added below.
    const uint16_t handle = w->window.header.handle, count = w->init.count;
    const bool scrolls = count > SPELL_LIST_LINES;
    const uint16_t width = scrolls ? SPELL_LIST_SCROLLING_WIDTH : SPELL_LIST_WIDTH;
    // Lines start 12 pixels down, so the 26 extra pixels leave 14 below the last line.
    const uint16_t height = scrolls ? SPELL_LIST_SCROLLING_HEIGHT : uint16_t(SPELL_LIST_LINE_STEP * count + 26);
    Set_object_size(handle, width, height);
    Set_object_position(handle, int16_t((int32_t(Screen_width) - width) / 2),
                        int16_t((int32_t(Screen_height) - height) / 2));
    uint16_t bar = 0;
    if (scrolls) {
        ScrollBarInit bar_init{count, 1, SPELL_LIST_LINES, Game_RoutineId(&Redraw_spell_list)};
        bar = Add_object(handle, Scroll_bar_class(), Game_ToGame(&bar_init), 210, 12, 6, 129);
    }
    // Adding objects may move the pool: look the window up again.
    if (auto* again = Game_ToHostAs<SpellListWindow>(Get_object_data(handle, 245, kSource))) again->scroll_bar = bar;
    const uint16_t lines = scrolls ? SPELL_LIST_LINES : count;
    // A line stores its row in the window and not an entry, so scrolling leaves the lines
    // unchanged and line_view works out the entry. Init_spell_list_line copies the number while
    // the object is added, so a local variable is enough.
    for (uint16_t i = 0; i < lines; i++) {
        uint16_t index = i;
        Add_object(handle, Spell_list_line_class(), Game_ToGame(&index), 13, int16_t(12 + SPELL_LIST_LINE_STEP * i),
                   SPELL_LIST_LINE_WIDTH, SPELL_LIST_LINE_HEIGHT);
    }
    Open_window(Get_object_data(handle, 253, kSource));
    return 0;
}

uint32_t Draw_spell_list_window(uint32_t window, uint32_t, uint32_t) {
    const auto* w = Game_ToHostAs<SpellListWindow>(window);
    if (!w) return 0;
    // Copied before drawing, so that handle and height do not depend on the window's address
    // afterwards.
    const UiObject header = w->window.header;
    Draw_window(window);
    // The box begins one pixel above the first line and ends 14 above the window's lower edge,
    // where the last line's space ends in a window without a scroll bar. The children are drawn
    // after it, or it would cover them.
    Draw_deep_box(window + offsetof(WindowObject, drawing_map), 12, 11, 194, uint16_t(header.height - 25));
    Execute_child_methods(header.handle, UI_DRAW, 0);
    return 0;
}

void Redraw_spell_list(uint32_t scroll_bar) { Redraw_item_slots(scroll_bar); }

uint32_t Init_spell_list_line(uint32_t object, uint32_t data, uint32_t) {
    auto* line = Game_ToHostAs<SpellListLine>(object);
    const auto* index = static_cast<const uint16_t*>(Game_ToHostChecked(data, sizeof(uint16_t)));
    // Without readable data the line takes row 0.
    if (line) line->line = index ? *index : 0;
    return 0;
}

uint32_t Draw_spell_list_line(uint32_t object, uint32_t, uint32_t) {
    draw_line(object, 0);
    return 0;
}

uint32_t Draw_spell_list_line_pressed(uint32_t object, uint32_t, uint32_t) {
    draw_line(object, 1);
    return 0;
}

uint32_t Draw_spell_list_line_highlighted(uint32_t object, uint32_t, uint32_t) {
    draw_line(object, 2);
    return 0;
}

uint32_t Describe_spell_list_line(uint32_t object, uint32_t, uint32_t) {
    LineView v;
    if (!line_view(object, v)) return 0;
    const SpellListEntry& e = v.entry;
    const uint16_t cost = Get_spell_cost(e.spell_class, e.number);
    // Points at the window's data, despite its name; the caster itself is in init.
    const auto* caster = Game_ToHostAs<SpellListWindow>(v.window_address);
    // The formats come from the language files: each gets only the numbers
    // its caller passes.
    if (e.status == SPELL_LIST_LIFE_POINTS) {
        // Asked again, because the entry records only that life points are needed and not how
        // many.
        const uint16_t life = Can_cast_spell(caster->init.caster, e.spell_class, e.number);
        Format_checked_numbers(g_description, sizeof g_description,
                               Game_ToHostAs<const char>(System_text_address(TEXT_SPELL_COST_AND_LIFE)), cost, life, 2);
    } else {
        Format_checked_numbers(g_description, sizeof g_description,
                               Game_ToHostAs<const char>(System_text_address(TEXT_SPELL_COST)), cost, 0, 1);
    }
    status_text(Game_ToGame(g_description));
    return 0;
}

// Reports a spell that cannot be cast as soon as the button goes down, then follows the click.
// Only a result of 1 on a spell that can be paid for, with life points if need be, makes a choice.
uint32_t Click_spell_list_line(uint32_t object, uint32_t, uint32_t) {
    LineView v;
    if (!line_view(object, v)) return 0;
    const SpellListEntry e = v.entry;
    if (e.status == SPELL_LIST_NOT_HERE) status_text(System_text_address(TEXT_SPELL_NOT_HERE));
    else if (e.status == SPELL_LIST_CANNOT_PAY) status_text(System_text_address(TEXT_SPELL_UNAFFORDABLE));
    if (Track_left_click(object) != 1) return 0;
    if (e.status == SPELL_LIST_NOT_HERE || e.status == SPELL_LIST_CANNOT_PAY) return 0;
    const SpellListInit init = Game_ToHostAs<SpellListWindow>(v.window_address)->init;
    // Both results must be written before the window closes, since closing it ends the wait in
    // Choose_spell_from_list, which then reads them.
    if (auto* c = static_cast<uint16_t*>(Game_ToHostChecked(init.chosen_class, sizeof(uint16_t)))) *c = e.spell_class;
    if (auto* n = static_cast<uint16_t*>(Game_ToHostChecked(init.chosen_number, sizeof(uint16_t)))) *n = e.number;
    Execute_method(v.window, UI_CLOSE, 0);
    return 0;
}
