// The examine window and the item details window; see examitem.h.
#include "src/examitem.h"

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/item_claims.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/popup.h"
#include "src/ui/refresh.h"
#include "zk/mem.h"
#include "zk/text.h"

// Shows one item packet in a modal examine window and, from a button there, in a second window
// with penalties, bonuses and spell. Each opener puts the packet address in a static word, adds a
// window of the matching class, draws it and waits until it is deleted. The init methods copy that
// address into the window and add the buttons, and the draw methods read the packet and its item
// afresh at each draw. Closing deletes the button's parent window, which ends the wait. The button
// records and label words are globals because the interface reaches them by game address.
ButtonRecord ExamineCloseButton = {}, ExamineDetailsButton = {}, DetailsCloseButton = {};
uint32_t Examine_close_label = 0, Examine_details_label = 0, Details_close_label = 0;

namespace {

constexpr const char* kSource = "src\\examitem";
constexpr uint16_t kNameInk = 2, kTextInk = 1, kCursedInk = 6, kSpellInk = 2;
constexpr int16_t kLabelX = 83, kValueX = 133, kDetailsLabelX = 11, kDetailsValueX = 101;
// In print_classes kClassColumns works as the number of names in one column, not as the number of
// columns. Class number 7 gets no line even when its bit is set.
constexpr int kClassColumns = 5, kClassColumnWidth = 85, kClassCount = 10, kClassSkipped = 7;

uint32_t drawing_map(uint32_t window) { return Game_ToGame(&Game_ToHostAs<WindowObject>(window)->drawing_map); }
uint32_t text(uint16_t n) { return System_text_address(n); }
void ink(uint16_t n) { TEXT_SetDefaultInk(n); }

const ItemPacket& packet_of(uint32_t packet) { return *Game_ToHostAs<ItemPacket>(packet); }

// The record keeps the address of the label word, not the text address itself, so label must be
// storage that outlives this call. It is filled before the record that points at it.
void add_button(uint16_t window, ButtonRecord& record, uint32_t& label, uint16_t label_text, uint16_t hint,
                void (*function)(uint32_t), int16_t x, int16_t y) {
    label = text(label_text);
    record = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, hint, Game_ToGame(&label), Game_RoutineId(function)};
    Add_object(window, Button_class(), Game_ToGame(&record), x, y, EXAMINE_BUTTON_WIDTH, EXAMINE_BUTTON_HEIGHT);
}

// The item's first picture four times enlarged; nothing for a picture
// outside the item graphics.
void draw_enlarged_icon(uint32_t map, uint16_t picture) {
    const uint32_t handle = Item_graphics_handle;
    const uint32_t offset = uint32_t(picture) * ITEM_PICTURE_SIZE;
    // The whole picture must lie inside the block: with room for 10 pictures, 9 passes and 10 is
    // refused, since it would need 11 picture sizes. The zero test comes first so that no size is
    // asked for a missing handle.
    if (!handle || MEM_GetBlockSize(handle) < offset + ITEM_PICTURE_SIZE) return;
    // The pixel address is used only between the claim and the release below.
    if (const uint32_t pixels = MEM_ClaimPointer(handle))
        GFX_PutScaledColourBlock(map, 14, 22, 16, 16, pixels + offset, Game_ToGame(&Current_palette));
    MEM_ReleasePointer(handle);
}

// The weight through the data text that words it, filled by the checked
// formatter (a data text is never a printf format).
void print_weight(uint32_t map, uint16_t weight) {
    // Static so that it has a game address to hand to TEXT_Print; each call overwrites it.
    static char line[100];
    const FormatArgument argument = Format_number(weight);
    Format_checked_text(line, sizeof line, Game_ToHostAs<const char>(text(EXAMINE_TEXT_WEIGHT_FORMAT)), &argument, 1);
    TEXT_Print(map, kValueX, 33, Game_ToGame(line));
}

// Bit c of the mask selects class name c. The names run down a column of five before the next
// column starts: mask 0x3F puts names 0 to 4 at x 83, y 77 to 117, and name 5 at x 168, y 77.
void print_classes(uint32_t map, uint32_t mask) {
    int column = 0, line = 0;
    for (int c = 0; c < kClassCount; c++) {
        // Skipped classes leave no gap, because the line advances only after a name is printed. At
        // most nine names remain, so two columns hold them and the last row, y 117, stays above
        // the buttons at y 129.
        if (!(mask & (1u << c)) || c == kClassSkipped) continue;
        TEXT_Print(map, int16_t(kLabelX + column * kClassColumnWidth), int16_t(77 + line * 10),
                   text(uint16_t(EXAMINE_TEXT_CLASS_NAMES + c)));
        if (++line == kClassColumns) {
            line = 0;
            column++;
        }
    }
}

// "%s %+d" with a name of the system texts (none beyond the table).
void print_named_value(uint32_t map, int16_t y, uint16_t name_text, int value) {
    TEXT_PrintFormatted(map, kDetailsValueX, y, "%s %+d", Game_ToHostAs<const char>(text(name_text)), value);
}

// The init data points at a word that holds the packet address, hence the one extra read. Without
// data the result is 0, which the init and draw methods take as no item.
uint32_t packet_from_init(uint32_t data) { return data ? *Game_ToHostAs<uint32_t>(data) : 0; }

// These have static storage because the classes are handed out by game address and point at the
// method tables. A zero methods field marks a class that has not been built yet.
UiMethodEntry g_examine_methods[9], g_details_methods[9];
UiClass g_examine_class, g_details_class;

// The two windows differ only in their init and draw methods. A right click runs the same routine
// as a close. The zero entry ends the list, as the class carries no method count.
void fill_methods(UiMethodEntry (&m)[9], UiMethodHandler* init, UiMethodHandler* draw) {
    m[0] = {UI_INIT, Game_RoutineId(init)};
    m[1] = {UI_EXIT, Game_RoutineId(&Exit_window)};
    m[2] = {UI_DRAW, Game_RoutineId(draw)};
    m[3] = {UI_UPDATE, Game_RoutineId(&Update_window)};
    m[4] = {UI_CLOSE, Game_RoutineId(&Close_window)};
    m[5] = {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)};
    m[6] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
    m[7] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
    m[8] = {0, 0};
}

}  // namespace

// Builds the class on the first call and returns the same address afterwards. The table is filled
// before the class points at it.
uint32_t Examine_window_class() {
    if (!g_examine_class.methods) {
        fill_methods(g_examine_methods, &Init_examine_window, &Draw_examine_window);
        g_examine_class = UiClass{UI_OBJECT_WINDOW, sizeof(ExamineWindow), Game_ToGame(g_examine_methods)};
    }
    return Game_ToGame(&g_examine_class);
}

uint32_t Item_details_window_class() {
    if (!g_details_class.methods) {
        fill_methods(g_details_methods, &Init_item_details_window, &Draw_item_details_window);
        g_details_class = UiClass{UI_OBJECT_WINDOW, sizeof(ItemDetailsWindow), Game_ToGame(g_details_methods)};
    }
    return Game_ToGame(&g_details_class);
}

uint32_t Init_examine_window(uint32_t window, uint32_t data, uint32_t) {
    ExamineWindow* w = Game_ToHostAs<ExamineWindow>(window);
    // The window keeps the packet's address, not a copy, so the packet must stay in place while
    // the window is open.
    w->packet = packet_from_init(data);
    const uint16_t self = w->window.header.handle;
    const int16_t width = int16_t(w->window.header.width);
    Open_window(window);
    // The zero test must come first, and the flags below are read only when item is true, so a
    // missing packet is never read.
    const bool item = w->packet && !Item_packet_is_empty(w->packet);
    if (item && ((packet_of(w->packet).flags & PACKET_IDENTIFIED) || DebugSwitch))
        add_button(self, ExamineDetailsButton, Examine_details_label, EXAMINE_TEXT_DETAILS_LABEL,
                   EXAMINE_TEXT_DETAILS_HINT, &Open_item_details, int16_t(width - 63), EXAMINE_BUTTON_Y);
    // At the width of 260 this button starts at x 105 and ends before x 155, clear of the details
    // button at x 197.
    add_button(self, ExamineCloseButton, Examine_close_label, EXAMINE_TEXT_CLOSE_LABEL, EXAMINE_TEXT_CLOSE_HINT,
               &Close_examine_window, int16_t((width - EXAMINE_BUTTON_WIDTH) / 2), EXAMINE_BUTTON_Y);
    return 0;
}

uint32_t Draw_examine_window(uint32_t window, uint32_t, uint32_t) {
    const ExamineWindow* w = Game_ToHostAs<ExamineWindow>(window);
    const uint16_t self = w->window.header.handle;
    const uint16_t width = w->window.header.width;
    const uint32_t map = drawing_map(window);
    Draw_window(window);
    // Without an item the block is skipped, leaving the frame and the child buttons.
    if (const item_claims::Item item{w->packet}) {
        const ItemPacket& p = packet_of(w->packet);
        Draw_pressed_box(map, 13, 21, 66, 66);
        draw_enlarged_icon(map, item->first_picture);
        static char name[24];
        Get_item_name(w->packet, Game_ToGame(name));
        ink(kNameInk);
        TEXT_PrintCentredWithRules(map, 13, 11, uint16_t(width - 26), Game_ToGame(name));
        ink(kTextInk);
        TEXT_Print(map, kLabelX, 23, text(EXAMINE_TEXT_TYPE));
        // The type is an offset into consecutive system texts: type 3 takes text 22 + 3 = 25.
        TEXT_Print(map, kValueX, 23, text(uint16_t(EXAMINE_TEXT_TYPE_NAMES + item->type)));
        TEXT_Print(map, kLabelX, 33, text(EXAMINE_TEXT_WEIGHT));
        print_weight(map, item->weight);
        TEXT_Print(map, kLabelX, 43, text(EXAMINE_TEXT_DAMAGE));
        TEXT_Print(map, kLabelX, 53, text(EXAMINE_TEXT_PROTECTION));
        // Only an identified curse shows: then the values count against the wearer.
        const bool cursed = (p.flags & (PACKET_CURSED | PACKET_IDENTIFIED)) == (PACKET_CURSED | PACKET_IDENTIFIED);
        // Both flags are needed: with flags 0x05 a damage of 5 shows as -5, while a cursed but
        // unidentified packet, 0x04, still shows 5 and so does not give the curse away.
        const int sign = cursed ? -1 : 1;
        // This ink is not set back, so it also applies to the class title and names below.
        ink(cursed ? kCursedInk : kTextInk);
        TEXT_PrintFormatted(map, kValueX, 43, "%d", sign * int(item->damage));
        TEXT_PrintFormatted(map, kValueX, 53, "%d", sign * int(item->protection));
        OPM_HorLine(map, 83, 63, 163, 219);
        OPM_HorLine(map, 84, 64, 163, 192);
        TEXT_Print(map, kLabelX, 67, text(EXAMINE_TEXT_CLASSES));
        print_classes(map, item->class_mask);
    }
    // Runs after the window's own drawing, so the buttons are not painted over by the frame, and
    // runs for an empty packet too.
    Execute_child_methods(self, UI_DRAW, 0);
    return 0;
}

uint32_t Init_item_details_window(uint32_t window, uint32_t data, uint32_t) {
    ItemDetailsWindow* w = Game_ToHostAs<ItemDetailsWindow>(window);
    w->packet = packet_from_init(data);
    const uint16_t self = w->window.header.handle;
    uint16_t height = DETAILS_HEIGHT;
    // The extra 20 pixels make room for the two spell rows at y 71 and 81. The height must be
    // settled first, since the position and the button's y both derive from it.
    if (const item_claims::Item item{w->packet}; item && item->spell_number) height = DETAILS_HEIGHT_SPELL;
    Set_object_size(self, DETAILS_WIDTH, height);
    Set_object_position(self, int16_t((int32_t(Screen_width) - DETAILS_WIDTH) / 2),
                        int16_t((int32_t(Status_area_top) - height) / 2));
    Open_window(window);
    // The button lands at x 85, and at y 95 with a spell or y 75 without.
    add_button(self, DetailsCloseButton, Details_close_label, EXAMINE_TEXT_CLOSE_LABEL, EXAMINE_TEXT_CLOSE_HINT,
               &Close_item_details_window, (DETAILS_WIDTH - EXAMINE_BUTTON_WIDTH) / 2, int16_t(height - 22));
    return 0;
}

uint32_t Draw_item_details_window(uint32_t window, uint32_t, uint32_t) {
    const ItemDetailsWindow* w = Game_ToHostAs<ItemDetailsWindow>(window);
    const uint16_t self = w->window.header.handle;
    const uint32_t map = drawing_map(window);
    Draw_window(window);
    ink(kTextInk);
    if (const item_claims::Item item{w->packet}) {
        const ItemPacket& p = packet_of(w->packet);
        for (int i = 0; i < 2; i++) {
            const int16_t y = int16_t(11 + 10 * i);
            TEXT_Print(map, kDetailsLabelX, y, text(uint16_t(DETAILS_TEXT_PENALTY + i)));
            // Amounts are stored as positive numbers and negated for display, so 5 reads as -5. A
            // curse does not alter them.
            if (const uint8_t amount = item->penalty_amounts[i])
                print_named_value(map, y, uint16_t(DETAILS_TEXT_SKILL_NAMES + item->penalty_skills[i]), -int(amount));
            else TEXT_Print(map, kDetailsValueX, y, text(DETAILS_TEXT_NONE));
        }
        // Only the labels of rows 31 to 61 are printed here; their values follow after the spell
        // rows, once the ink for a curse is known.
        for (int i = 0; i < 4; i++)
            TEXT_Print(map, kDetailsLabelX, int16_t(31 + 10 * i), text(uint16_t(DETAILS_TEXT_LIFE + i)));
        // Must be the same test as in Init_item_details_window: in the lower window the close
        // button sits at y 75, where these rows would run into it.
        if (item->spell_number) {
            ink(kSpellInk);
            TEXT_Print(map, kDetailsLabelX, 71, text(DETAILS_TEXT_SPELL));
            // A spell the game does not know has no name: its charges still show.
            const uint32_t name = Get_spell_name(item->spell_class, item->spell_number);
            const char* spell_name = name ? Game_ToHostAs<const char>(name) : nullptr;
            TEXT_PrintFormatted(map, kDetailsValueX, 71, "%s (%d)", spell_name ? spell_name : "", int(p.charges));
            TEXT_Print(map, kDetailsLabelX, 81, text(DETAILS_TEXT_CHARGES));
            TEXT_PrintFormatted(map, kDetailsValueX, 81, "%d / %d", int(p.recharges), int(item->max_recharges));
        }
        // The identified flag is not tested here, unlike in the examine window. An unidentified
        // packet gets this far only with the debug switch on, and then its curse shows.
        const bool cursed = p.flags & PACKET_CURSED;
        const int sign = cursed ? -1 : 1;
        ink(cursed ? kCursedInk : kTextInk);
        // Life and spell points print +0 when there is no bonus, whereas the attribute and skill
        // rows below print the text for none.
        TEXT_PrintFormatted(map, kDetailsValueX, 31, "%+d", sign * int(item->life_points_bonus));
        TEXT_PrintFormatted(map, kDetailsValueX, 41, "%+d", sign * int(item->spell_points_bonus));
        if (item->attribute_bonus)
            print_named_value(map, 51, uint16_t(DETAILS_TEXT_ATTRIBUTE_NAMES + item->attribute),
                              sign * int(item->attribute_bonus));
        else TEXT_Print(map, kDetailsValueX, 51, text(DETAILS_TEXT_NONE));
        if (item->skill_bonus)
            print_named_value(map, 61, uint16_t(DETAILS_TEXT_SKILL_NAMES + item->skill), sign * int(item->skill_bonus));
        else TEXT_Print(map, kDetailsValueX, 61, text(DETAILS_TEXT_NONE));
    }
    Execute_child_methods(self, UI_DRAW, 0);
    return 0;
}

void Open_examine_window(uint32_t packet) {
    Push_module(Game_ToGame(&WindowModule));
    static uint32_t init;
    // Assigned on its own line because a static initialiser would run only on the first call and
    // keep showing the first packet.
    init = packet;
    const uint16_t w = Add_object(0, Examine_window_class(), Game_ToGame(&init),
                                  int16_t((int32_t(Screen_width) - EXAMINE_WIDTH) / 2),
                                  int16_t((int32_t(Status_area_top) - EXAMINE_HEIGHT) / 2), EXAMINE_WIDTH,
                                  EXAMINE_HEIGHT);
    Execute_method(w, UI_DRAW, 0);
    Wait_for_object(w);
}

// Deletes whichever window holds the button, which is why the details window can share it.
void Close_examine_window(uint32_t button) {
    if (const UiObject* b = Game_ToHostAs<UiObject>(button)) Delete_object(b->parent);
}

void Close_item_details_window(uint32_t button) { Close_examine_window(button); }

void Open_item_details(uint32_t button) {
    Wait_for_button_release();
    Refresh_display();
    const UiObject* b = Game_ToHostAs<UiObject>(button);
    const ExamineWindow* examine = Game_ToHostAs<ExamineWindow>(Get_object_data(b->parent, 602, kSource));
    // Leaves before the module is pushed, so a failed lookup does not push a module with no window
    // to go with it.
    if (!examine) return;
    static uint32_t init;
    init = examine->packet;
    Push_module(Game_ToGame(&WindowModule));
    // The position and size are placeholders; Init_item_details_window replaces them once it knows
    // whether the item has a spell.
    const uint16_t w = Add_object(0, Item_details_window_class(), Game_ToGame(&init), 10, 10, 100, 100);
    Execute_method(w, UI_DRAW, 0);
    // Runs inside the examine window's own wait, so control returns to that window when the
    // details window is gone.
    Wait_for_object(w);
}
