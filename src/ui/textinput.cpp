// Text input: the requester and its input field.
#include "src/ui/textinput.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/map/2d_view.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {

// Lets the player edit one line of text directly in the caller's buffer. Input_text saves the
// screen, draws the frame and prompt, runs Edit_text_line and puts the screen back. Edit_text_line
// pushes TextInputModule, adds the field object and waits. While it waits, Update redraws the
// field, the key method edits the buffer, and Enter or a click deletes the object, whose Exit pops
// the module. Init and Exit of both module and object must stay mirror images, since each pushes
// what the other pops.
constexpr const char* kSource = "src\\ui\\textinput";
constexpr uint16_t KEY_ESCAPE = 256, KEY_BACKSPACE = 272, KEY_ENTER = 281;
constexpr uint16_t kBlinkRefreshes = 6;  // the cursor toggles every 7 refreshes
constexpr uint8_t kCursorColour = 194, kCursorShadow = 192;

UiTextInput* line_of(uint32_t line) { return Game_ToHostAs<UiTextInput>(line); }

char* buffer_of(const UiTextInput* t) { return Game_ToHostAs<char>(t->buffer); }

// Needed after a change to the buffer: Update places the cursor by text_width and does not measure
// the text itself.
void measure(UiTextInput* t) { t->text_width = TEXT_GetTextWidth(t->buffer); }

// Ends the input: the line's Exit pops the module, which ends the wait.
void close_line(uint32_t line) {
    const uint16_t handle = line_of(line)->header.handle;
    Touch_passive_object(line, 0, 0);
    Delete_object(handle);
}

UiMethodEntry g_methods[7];
UiClass g_class;

}  // namespace

// Flags 0 make the module non-modal, so Push_module returns after Init and Edit_text_line can go
// on to add the field.
ModuleRecord TextInputModule = {0, 0, 2, 0, 0, Game_RoutineId(&Init_text_input_module),
                                Game_RoutineId(&Exit_text_input_module), 0, 0, 0};

uint32_t Text_input_class() {
    if (!g_class.methods) {
        // The method list's game address is known once the game memory is placed.
        g_methods[0] = {UI_INIT, Game_RoutineId(&Init_text_input)};
        g_methods[1] = {UI_EXIT, Game_RoutineId(&Exit_text_input)};
        g_methods[2] = {UI_UPDATE, Game_RoutineId(&Update_text_input)};
        g_methods[3] = {UI_LEFT_CLICK, Game_RoutineId(&Text_input_left_click)};
        g_methods[4] = {UI_RIGHT_CLICK, Game_RoutineId(&Text_input_right_click)};
        g_methods[5] = {UI_KEY, Game_RoutineId(&Text_input_key)};
        g_methods[6] = {0, 0};
        // Filled in last, because a nonzero methods address is what marks the class as built.
        g_class = UiClass{0, sizeof(UiTextInput), Game_ToGame(g_methods)};
    }
    return Game_ToGame(&g_class);
}

// The layer must exist before the field is added: Init_text_input creates its text area on
// Current_OPM, which the object layers keep.
void Init_text_input_module(uint32_t) {
    Hide_mouse_pointer();
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    Push_object_layer(DSA_Screen.map);
}

void Exit_text_input_module(uint32_t) {
    Pop_object_layer();
    TEXT_PopStyle();
    Show_mouse_pointer();
}

uint32_t Init_text_input(uint32_t line, uint32_t data, uint32_t) {
    UiTextInput* t = line_of(line);
    const auto* record = Game_ToHostAs<TextInputRecord>(data);
    t->max_length = record->max_length;
    t->buffer = record->buffer;
    // A starting text longer than the field takes is cut, so that the
    // buffer's max length + 1 bytes are all the field ever reads or writes.
    char* text = buffer_of(t);
    // With max length 3, "ABCDE" stops the count at 3 and the zero goes to text[3], leaving "ABC".
    uint16_t length = 0;
    while (length < t->max_length && text[length]) length++;
    text[length] = 0;
    t->length = length;
    measure(t);
    // With both at 0, the first Update toggles at once and shows the cursor.
    t->cursor = 0;
    t->blink = 0;
    t->area = UiRect{t->header.window_x, t->header.window_y, t->header.width, t->header.height};
    // The rectangle is part of the object, so its address outlasts this call. The text area is
    // created after the print area is pushed, and Exit deletes it before the pop.
    TEXT_PushPA(line + offsetof(UiTextInput, area));
    TEXT_CreateTextArea(Current_OPM);
    Push_mouse_area(line + offsetof(UiTextInput, area));
    return 0;
}

uint32_t Exit_text_input(uint32_t, uint32_t, uint32_t) {
    TEXT_DeleteTextArea();
    TEXT_PopPA();
    Pop_mouse_area();
    Pop_module();
    return 0;
}

uint32_t Update_text_input(uint32_t line, uint32_t, uint32_t) {
    UiTextInput* t = line_of(line);
    const uint32_t map = Current_OPM;
    // Putting the ground back first wipes the previous text and cursor, so a shortened text leaves
    // nothing behind.
    TEXT_DrawTextArea(map);
    TEXT_SetDefaultInk(1);
    const int16_t x = t->header.window_x, y = t->header.window_y;
    TEXT_Print(map, x, y, t->buffer);
    t = line_of(line);
    // The toggling refresh sets 6, six more count down to 0 and the next one toggles again: 7
    // apart.
    if (t->blink) {
        t->blink--;
    } else {
        t->blink = kBlinkRefreshes;
        t->cursor = uint16_t(~t->cursor);
    }
    if (t->cursor) {
        // The shadow goes first so that the cursor covers their overlap. It reaches 6 pixels past
        // the text's width, hence the width - 6 limit in Text_input_key.
        OPM_FillBox(map, x + t->text_width + 2, y + 1, 5, 8, kCursorShadow);
        OPM_FillBox(map, x + t->text_width + 1, y, 5, 8, kCursorColour);
    }
    return 0;
}

uint32_t Text_input_key(uint32_t line, uint32_t data, uint32_t) {
    UiTextInput* t = line_of(line);
    const uint32_t event = *Game_ToHostAs<uint32_t>(data);
    const uint32_t code = Game_ToHostAs<InputEvent>(event)->key;
    const uint16_t key = uint16_t(code);
    char* text = buffer_of(t);
    switch (key) {
        case KEY_ESCAPE:
            text[0] = 0;
            t->length = 0;
            t->text_width = 0;
            return 1;
        case KEY_BACKSPACE:
            if (t->length > 0) {
                t->length--;
                text[t->length] = 0;
                measure(t);
            }
            return 1;
        case KEY_ENTER:
            close_line(line);
            return 1;
        default:
            break;
    }
    // Tested after the switch, so Escape, Backspace and Enter still work in a full field.
    if (t->length >= t->max_length) return 1;
    const uint8_t c = uint8_t(code);
    if (c < 32) return 0;
    // The character is stored first and taken back if the text grows too wide. At max length 12
    // and length 11 it goes to index 11 and the zero to 12, the buffer's last byte.
    text[t->length] = char(c);
    t->length++;
    text[t->length] = 0;
    measure(t);
    // In a field 80 wide the text may reach 73, which puts the shadow in columns 75 to 79, the
    // field's last five.
    if (t->text_width >= t->header.width - 6) {
        t->length--;
        text[t->length] = 0;
        measure(t);
    }
    return 1;
}

uint32_t Text_input_left_click(uint32_t line, uint32_t, uint32_t) {
    close_line(line);
    return 0;
}

uint32_t Text_input_right_click(uint32_t line, uint32_t, uint32_t) {
    // Done before close_line, which deletes the object that holds the buffer's address.
    buffer_of(line_of(line))[0] = 0;
    close_line(line);
    return 0;
}

void Edit_text_line(int16_t x, int16_t y, uint16_t width, uint16_t max_length, uint32_t buffer) {
    Push_module(Game_ToGame(&TextInputModule));
    TextInputRecord record{max_length, buffer};
    const uint16_t h = Add_object(0, Text_input_class(), Game_ToGame(&record), x, y, width, 9);
    if (!h) {
        // No room in the pool (reported): nothing to wait for.
        Pop_module();
        return;
    }
    Highlighted_object = h;
    Execute_method(h, UI_DRAW, 0);
    // No Pop_module follows: Exit_text_input has already popped the module, and a second pop would
    // take the caller's.
    Wait_for_object(h);
}

void Input_text(uint16_t max_length, uint32_t prompt, uint32_t buffer) {
    const uint32_t screen = DSA_Screen.map;
    // The map is drawn straight into the screen before the copy is saved, so the copy holds its
    // current state.
    if (Get_module_kind(0) == 1) {
        view_direct_opm = screen;
        Refresh_2D_map_display();
        view_direct_opm = 0;
    }
    // 29 is 13 pixels left of the sunken box, 2 for its frame and 14 to its right: max length 20
    // gives 189. Up to 12 characters W stays 129.
    const int32_t W = max_length > 12 ? 8 * max_length + 29 : 129;
    const int32_t H = prompt ? 72 : 40;
    const int16_t X = int16_t((int32_t(Screen_width) - W) / 2);
    const int16_t Y = int16_t((int32_t(Screen_height) - H) / 2);

    // The saved screen stays claimed, so unmoved, until it is put back.
    const uint32_t handle = MEM_AllocDefault(uint32_t(W * H));
    if (!handle) {
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, 173, kSource);
        return;
    }
    OPM saved{};
    OPM_New(W, H, 1, Game_ToGame(&saved), MEM_ClaimPointer(handle));
    OPM_CopyOPMOPM(screen, Game_ToGame(&saved), X, Y, W, H, 0, 0);

    GFX_RecolourBox(screen, X + 10, Y + 10, W - 10, H - 10, Game_ToGame(ShadingTables[1]));
    Draw_window_background(screen, int16_t(X + 7), int16_t(Y + 7), uint16_t(W - 14), uint16_t(H - 14));
    Draw_window_border(screen, X, Y, uint16_t(W), uint16_t(H));
    Draw_pressed_box(screen, int16_t(X + 13), int16_t(Y + H - 26), uint16_t(8 * max_length + 2), 13);
    if (prompt) {
        Draw_pressed_box(screen, int16_t(X + 13), int16_t(Y + 12), uint16_t(W - 27), 32);
        PrintArea area{int16_t(X + 15), int16_t(Y + 14), uint16_t(W - 31), 28};
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_SetDefaultInk(1);
        // With flags 0 a prompt that fits does not wait for the player, and it stays visible
        // during the input.
        TEXT_DisplayProcessedText(screen, prompt, 0);
        TEXT_PopPA();
    }

    Edit_text_line(int16_t(X + 15), int16_t(Y + H - 24), uint16_t(8 * max_length), max_length, buffer);

    OPM_CopyOPMOPM(Game_ToGame(&saved), screen, 0, 0, W, H, X, Y);
    OPM_Del(Game_ToGame(&saved));
    MEM_ReleasePointer(handle);
    MEM_FreeMemory(handle);
    // TextInputModule is gone by now, so this sees the caller's module again, as the test at the
    // top did.
    if (Get_module_kind(0) == 1) {
        Refresh_2D_map_display();
        Refresh_display();
    }
}
