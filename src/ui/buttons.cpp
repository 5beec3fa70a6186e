// Buttons and radio groups.
#include "src/ui/buttons.h"

#include <iterator>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/memory_setup.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/text.h"

// Source-file name of this file's error entries.
constexpr char kSource[] = "src\\ui\\buttons";

namespace {

// Supplies the method tables of the button and radio group classes and the code behind them. The
// draw methods choose a look from the button's state and pass it to draw_look, which has the
// background repainted before it adds box and content. A left click branches on the button's mode.
// A radio button does not switch itself on: it sends its value to the parent group, which sends
// Set value to the old and the new button, and each redraws itself when its state changes. Toggle,
// radio and repeat clicks look the button up again by handle after calls that may run other
// methods.
UiButton* button_at(uint32_t button) { return Game_ToHostAs<UiButton>(button); }

// An id that resolves to no routine is skipped, so a button without a function can still be
// clicked.
void call_function(uint32_t function, uint32_t button) {
    if (auto* f = Game_RoutinePtr<ButtonFunction>(function)) f(button);
}

// HIGHLIGHTED_ON is the highlight of a button whose state is not 0. It has no frame of its own: a
// graphic with its own looks shows frame 1 for it, over a recoloured ground.
enum Look { NORMAL, PRESSED, HIGHLIGHTED, HIGHLIGHTED_ON };

// A graphic without a memory handle lies in the program's own data: its
// offset is the address itself. A handle whose claim fails draws nothing.
void put_frame(uint32_t map, const ButtonGraphic& g, int frame, int x, int y) {
    const uint32_t block = MEM_ClaimPointer(g.handle);
    // Frames follow one another without gaps: with frames of 16 x 10, frame 2 starts 2 * 160 = 320
    // bytes after the offset.
    if (block || !g.handle)
        GFX_PutMaskedBlock(map, x, y, g.width, g.height,
                           block + g.offset + uint32_t(frame) * g.width * g.height);
    MEM_ReleasePointer(g.handle);
}

void draw_look(uint32_t button, Look look) {
    // A copy and not a pointer, because another object's method runs below before most of these
    // fields are used.
    const UiButton b = *button_at(button);
    const int x = b.header.window_x, y = b.header.window_y;
    const int w = b.header.width, h = b.header.height;
    const bool shows_pressed = look == PRESSED || look == HIGHLIGHTED_ON;

    // The nearest ancestor with Draw background repaints the ground under the
    // button and the outline around it.
    UiRect ground{int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2)};
    // The background method receives the address of a cell that in turn holds the rectangle's
    // address, hence the two steps.
    uint32_t cell = Game_ToGame(&ground);
    Execute_parent_method(b.header.handle, UI_DRAW_BACKGROUND, Game_ToGame(&cell));
    if (b.kind > BUTTON_GRAPHIC) return;

    const uint32_t map = Current_OPM;
    const uint32_t shade6 = Game_ToGame(ShadingTables[6]);
    if (b.kind == BUTTON_GRAPHIC) {
        const auto* g = static_cast<const ButtonGraphic*>(Game_ToHostChecked(b.content, sizeof(ButtonGraphic)));
        // The recolouring must come before the frame: the shade then shows only through the
        // frame's transparent pixels. After it, the frame itself would be recoloured too.
        if (look == HIGHLIGHTED_ON) GFX_RecolourBox(map, x, y, w, h, shade6);
        if (g) put_frame(map, *g, look == NORMAL ? 0 : look == HIGHLIGHTED ? 2 : 1, x, y);
        return;
    }

    // The outline lies one pixel outside the button and fills exactly the ground repainted above:
    // a 100 x 11 button at 25, 50 gets a box of 102 x 13 at 24, 49.
    Draw_deep_box(map, int16_t(x - 1), int16_t(y - 1), uint16_t(w + 2), uint16_t(h + 2));
    switch (look) {
    case NORMAL: Draw_box(map, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)); break;
    case PRESSED: Draw_pressed_box(map, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)); break;
    case HIGHLIGHTED: Draw_highlighted_box(map, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)); break;
    case HIGHLIGHTED_ON:
        Draw_deep_box(map, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h));
        // Leaves the one pixel edge of the box alone: of a 100 x 11 button only the inner 98 x 9
        // are recoloured.
        GFX_RecolourBox(map, x + 1, y + 1, w - 2, h - 2, shade6);
        break;
    }

    if (b.kind == BUTTON_TEXT) {
        // The content leads to a cell and the cell to the text, so a label can be changed without
        // touching the button. If either is missing, the box stays blank.
        const auto* label = static_cast<const uint32_t*>(Game_ToHostChecked(b.content, 4));
        TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
        TEXT_SetDefaultInk(1);
        if (label && *label)
            TEXT_PrintCentredInField(map, int16_t(x), int16_t(y + (shows_pressed ? 2 : 1)), uint16_t(w),
                                     uint16_t(h), *label);
        TEXT_PopStyle();
        return;
    }

    const auto* g = static_cast<const ButtonGraphic*>(Game_ToHostChecked(b.content, sizeof(ButtonGraphic)));
    if (!g) return;
    // Centred; a graphic larger than the button starts at its corner.
    int dx = int16_t(w - g->width), dy = int16_t(h - g->height);
    // A graphic 30 wide in a button 100 wide gives 70 and so starts 35 in; one 120 wide gives -20
    // and starts at 0.
    dx = dx < 0 ? 0 : dx / 2;
    dy = dy < 0 ? 0 : dy / 2;
    // Boxed graphics use frame 0 in every look; being pressed shows only in the box and in this
    // shift of one pixel down.
    put_frame(map, *g, 0, x + dx, y + dy + (shows_pressed ? 1 : 0));
}

// Calls the function once per frame while the left button is held and the mouse is over the
// button. State tells the function which call it is: holding gives 1, 0, 0 and so on, and after
// the mouse has left and come back the count starts again at 1.
void repeat_loop(uint32_t button) {
    const uint16_t h = button_at(button)->header.handle;
    int over_before = 0, first = 1;
    while ((Mouse_state.buttons & UI_BUTTON_LEFT_HELD) && !Quit_flag) {
        const int over = Is_mouse_over_object(h) ? 1 : 0;
        if (over != over_before) {
            over_before = over;
            Execute_method(h, over ? UI_PRESSED : UI_DRAW, 0);
            if (!over) first = 1;
        }
        if (over_before) {
            // The function may draw and run frames; the button stays.
            UiButton* b = button_at(Get_object_data(h, 105, kSource));
            if (!b) return;
            b->state = uint16_t(first);
            call_function(b->function, Game_ToGame(b));
            first = 0;
        }
        // This loop holds up the caller until the mouse button is released, so it has to run the
        // frames, read the input and refresh the screen itself. Its own end depends on the input
        // being polled here.
        Run_module_frame();
        Poll_input_events();
        Refresh_display();
    }
    if (over_before) Execute_method(h, UI_DRAW, 0);
    Highlighted_object = 0;
}

UiClass g_button_class, g_group_class;
UiMethodEntry g_button_methods[10], g_group_methods[5];

}  // namespace

uint32_t Button_class() {
    // Filled at run time, since the routine ids and game addresses come from calls. The methods
    // field, 0 before the first pass, keeps later calls from filling the tables again.
    if (!g_button_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_button)},
            {UI_DRAW, Game_RoutineId(&Draw_button)},
            {UI_LEFT_CLICK, Game_RoutineId(&Button_left_click)},
            {UI_PRESSED, Game_RoutineId(&Draw_button_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_button_highlighted)},
            {UI_DESCRIBE, Game_RoutineId(&Describe_button)},
            {UI_TOUCHED, Game_RoutineId(&Touch_active_object)},
            {UI_SET_VALUE, Game_RoutineId(&Set_button_value)},
            {UI_GET_VALUE, Game_RoutineId(&Get_button_value)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_button_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_button_methods[i] = rows[i];
        g_button_class = UiClass{0, sizeof(UiButton), Game_ToGame(g_button_methods)};
    }
    return Game_ToGame(&g_button_class);
}

uint32_t Radio_group_class() {
    // The group has no Init row, so data passed when it is added is not read by this class.
    if (!g_group_class.methods) {
        const UiMethodEntry rows[] = {
            {UI_DRAW, Game_RoutineId(&Draw_radio_group)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_SET_VALUE, Game_RoutineId(&Set_radio_group_value)},
            {UI_GET_VALUE, Game_RoutineId(&Get_radio_group_value)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_group_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_group_methods[i] = rows[i];
        g_group_class = UiClass{0, sizeof(UiRadioGroup), Game_ToGame(g_group_methods)};
    }
    return Game_ToGame(&g_group_class);
}

uint32_t Init_button(uint32_t button, uint32_t data, uint32_t) {
    const auto* r = static_cast<const ButtonRecord*>(Game_ToHostChecked(data, sizeof(ButtonRecord)));
    if (!r) return 0;
    UiButton* b = button_at(button);
    // Kind and mode travel as one word.
    Game_WriteU16(&b->kind, Game_ReadU16(&r->kind));
    b->value = r->value;
    b->description = r->description;
    b->content = r->content;
    b->function = r->function;
    return 0;
}

// Any state other than 0 draws as pressed, which keeps a toggle or radio button that is on looking
// held down through ordinary redraws.
uint32_t Draw_button(uint32_t button, uint32_t data, uint32_t entry) {
    if (button_at(button)->state) return Draw_button_pressed(button, data, entry);
    draw_look(button, NORMAL);
    return 0;
}

uint32_t Draw_button_pressed(uint32_t button, uint32_t, uint32_t) {
    draw_look(button, PRESSED);
    return 0;
}

uint32_t Draw_button_highlighted(uint32_t button, uint32_t, uint32_t) {
    draw_look(button, button_at(button)->state ? HIGHLIGHTED_ON : HIGHLIGHTED);
    return 0;
}

uint32_t Describe_button(uint32_t button, uint32_t, uint32_t) {
    const UiButton* b = button_at(button);
    // A selected radio button ignores clicks, so it sends 0 to the status line instead of its
    // description.
    if (b->mode == BUTTON_RADIO && b->state) {
        Execute_method(Status_line_object, UI_SET_VALUE, 0);
        return 0;
    }
    // Returns without touching the status line. The second test also keeps the index inside the
    // system text table.
    if (b->description == BUTTON_NO_DESCRIPTION || b->description >= SYSTEM_TEXT_COUNT) return 0;
    Execute_method(Status_line_object, UI_SET_VALUE, SystemTextTable[b->description]);
    return 0;
}

uint32_t Button_left_click(uint32_t button, uint32_t, uint32_t) {
    UiButton* b = button_at(button);
    switch (b->mode) {
    case BUTTON_PUSH: {
        const uint32_t function = b->function;
        if (Track_left_click(button)) call_function(function, button);
        break;
    }
    case BUTTON_TOGGLE: {
        const uint16_t h = b->header.handle;
        if (!Track_left_click(button)) break;
        b = button_at(Get_object_data(h, 212, kSource));
        if (!b) break;
        // Inverting all bits swaps 0 and 0xFFFF. It works as a switch only for these two values: 1
        // would become 0xFFFE, which still counts as on.
        b->state = uint16_t(~b->state);
        Execute_method(h, UI_DRAW, 0);
        // Looked up again because the redraw ran methods in between. The function is called last,
        // and nothing here uses the button after it.
        b = button_at(Get_object_data(h, 216, kSource));
        if (b) call_function(b->function, Game_ToGame(b));
        break;
    }
    case BUTTON_RADIO: {
        if (b->state) break;  // already selected: no feedback at all
        const uint16_t h = b->header.handle, parent = b->header.parent;
        // Saved before the tracking and the group's update, so that neither has to be read from
        // the button afterwards.
        const uint32_t value = b->value, function = b->function;
        if (!Track_left_click(button)) break;
        uint32_t cell = value;
        // The button leaves its own state alone; the group sets it while switching the old button
        // off. The function runs after this and so finds the group already holding the new value.
        Execute_method(parent, UI_SET_VALUE, Game_ToGame(&cell));
        if (const uint32_t again = Get_object_data(h, 227, kSource)) call_function(function, again);
        break;
    }
    case BUTTON_REPEAT: repeat_loop(button); break;
    default: break;
    }
    return 0;
}

uint32_t Set_button_value(uint32_t button, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    UiButton* b = button_at(button);
    // Compared at the full 32 bits, so an unchanged state causes no redraw.
    if (!cell || uint32_t(b->state) == *cell) return 0;
    b->state = uint16_t(*cell);
    Execute_method(b->header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t Get_button_value(uint32_t button, uint32_t, uint32_t) { return button_at(button)->state; }

uint32_t Draw_radio_group(uint32_t group, uint32_t, uint32_t) {
    Execute_child_methods(Game_ToHostAs<UiObject>(group)->handle, UI_DRAW, 0);
    return 0;
}

// Reads every child as a UiButton, so a group must have only buttons as children. When two share a
// value, the first in sibling order is found and the other is never switched by the group.
uint16_t Find_button_by_value(uint32_t group, uint16_t value) {
    const UiObject* g = Game_ToHostAs<UiObject>(group);
    for (uint16_t h = g->child; h;) {
        const auto* b = static_cast<const UiButton*>(Game_ToHost(Get_object_data(h, 255, kSource)));
        if (!b) return 0;
        if (b->value == value) return h;
        h = b->header.next;
    }
    return 0;
}

// Switches the old button off, stores the new value, then switches the new button on. With 1
// selected and 3 wanted, button 1 gets 0, selected becomes 3 and button 3 gets 0xFFFF. A value
// equal to the stored one sends nothing to the buttons.
uint32_t Set_radio_group_value(uint32_t group, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    const uint32_t wanted = *cell;
    const uint16_t h = Game_ToHostAs<UiObject>(group)->handle;
    if (uint32_t(Game_ToHostAs<UiRadioGroup>(group)->selected) == wanted) return 0;
    uint32_t c = 0;
    if (const uint16_t b = Find_button_by_value(group, Game_ToHostAs<UiRadioGroup>(group)->selected))
        Execute_method(b, UI_SET_VALUE, Game_ToGame(&c));
    // The old button's redraw leaves the pool as it was, but look the group up again all the same.
    group = Get_object_data(h, 273, kSource);
    if (!group) return 0;
    Game_ToHostAs<UiRadioGroup>(group)->selected = uint16_t(wanted);
    c = BUTTON_ON;
    // A value that no button holds is still stored, which leaves the group with no button switched
    // on by it.
    if (const uint16_t b = Find_button_by_value(group, uint16_t(wanted))) Execute_method(b, UI_SET_VALUE, Game_ToGame(&c));
    return 0;
}

uint32_t Get_radio_group_value(uint32_t group, uint32_t, uint32_t) {
    return Game_ToHostAs<UiRadioGroup>(group)->selected;
}
