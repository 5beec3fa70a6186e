// Input on a 2D map and the three modes it pushes.
#include "src/map/2d_input.h"

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/mainmenu.h"
#include "src/map/2d_map.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map_display.h"
#include "src/map/map_pum.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"

// Turns mouse and key input on the 2D map into party steps, pointer shapes and a chosen square. A
// left click or a cursor key pushes a movement module, whose Do routine polls input, asks
// Step_party_2D for a step and runs a map frame until the button or keys are released. A right
// click pushes the square selection, which writes MapPopupTarget, and then asks for the pop-up
// menu. What an Init routine pushes or sets is undone by the matching Exit routine, so the modules
// have to be popped rather than just abandoned.
constexpr uint8_t MODULE_INPUT_NOT_DISPATCHED = 4;
constexpr uint8_t MODULE_MODAL_INPUT_NOT_DISPATCHED = 5;

// The routines stand in the order Do, Init, Exit. The two zeros are the slots where Map2DModule
// has its screen build and removal, so this mode brings no screen of its own.
ModuleRecord Map2DMouseMoveModule = {MODULE_INPUT_NOT_DISPATCHED, 0, 2, 1,
                                     Game_RoutineId(&Do_2D_mouse_move),
                                     Game_RoutineId(&Init_2D_mouse_move),
                                     Game_RoutineId(&Exit_2D_mouse_move),
                                     0,
                                     0,
                                     Game_RoutineId(&Update_map_display)};
ModuleRecord Map2DKeyMoveModule = {MODULE_INPUT_NOT_DISPATCHED, 0, 2, 1,
                                   Game_RoutineId(&Do_2D_key_move),
                                   Game_RoutineId(&Init_2D_key_move),
                                   Game_RoutineId(&Exit_2D_key_move),
                                   0,
                                   0,
                                   Game_RoutineId(&Update_map_display)};
ModuleRecord Map2DSquareSelectModule = {MODULE_MODAL_INPUT_NOT_DISPATCHED, 0, 2, 0,
                                        Game_RoutineId(&Do_2D_square_select),
                                        Game_RoutineId(&Init_2D_square_select),
                                        Game_RoutineId(&Exit_2D_square_select),
                                        0,
                                        0,
                                        Game_RoutineId(&Update_map_display)};

//                                              0   1   2   3   4   5   6   7   8   9
const uint16_t MouseAreaPointerTable[10] = {13, 9, 14, 11, 17, 12, 16, 10, 15, 0};
// Directions run clockwise from 0 (up): area 1 above the figure gives 0, area 5 to its right 2,
// area 7 below it 4. Areas 4 (on the figure) and 9 (outside the view) give no direction.
const int16_t MouseAreaDirectionTable[10] = {7, 0, 1, 6, -1, 2, 5, 4, 3, -1};
const int16_t KeyDirectionTable[9] = {7, 0, 1, 6, -1, 2, 5, 4, 3};

namespace {

// Two numberings are in use: scan codes index keyboard_keys to see what is held down, while codes
// 277-280 arrive in input events.
constexpr uint8_t KEY_SCAN_UP = 72, KEY_SCAN_LEFT = 75, KEY_SCAN_RIGHT = 77, KEY_SCAN_DOWN = 80;
constexpr uint16_t KEY_CURSOR_FIRST = 277, KEY_CURSOR_LAST = 280;
constexpr uint16_t BRIGHTEN_TABLE = 7;

constexpr uint8_t X = 0xDA;
// Rows 3-6 and 11-14: outline, one inner colour, 14 zeros, inner colour, outline.
constexpr uint8_t side_row(int a, int b, int i) {
    return i == 0 || i == 17 ? X : i == 1 ? uint8_t(a) : i == 16 ? uint8_t(b) : 0;
}

// The struct wrapper is needed because a function cannot return a plain array.
struct FrameRows {
    uint8_t b[18 * 18];
};
// Rows 7-10 are not written and keep the zeros from f{}, which leaves the gap between the upper
// and lower brackets.
constexpr FrameRows make_frame() {
    FrameRows f{};
    const uint8_t top[18] = {0, 0, X, X, X, X, X, 0, 0, 0, 0, X, X, X, X, X, 0, 0};
    const uint8_t r1[18] = {0, X, 0xC6, 0xC3, 0xC2, 0xC3, 0xC5, 0, 0, 0, 0, 0xC5, 0xC4, 0xC3, 0xC2, 0xC6, X, 0};
    const uint8_t r2[18] = {X, 0xC7, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0xC6, X};
    const uint8_t r15[18] = {X, 0xC7, 0xC4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC2, 0xC5, X};
    const uint8_t r16[18] = {0, X, 0xC6, 0xC3, 0xC2, 0xC3, 0xC4, 0, 0, 0, 0, 0xC6, 0xC5, 0xC4, 0xC3, 0xC6, X, 0};
    // Row number, left inner colour, right inner colour. The first entry makes row 3: X, 0xC4, 14
    // zeros, 0xC3, X.
    const int sides[8][3] = {{3, 0xC4, 0xC3}, {4, 0xC5, 0xC4}, {5, 0xC6, 0xC5}, {6, 0xC7, 0xC6},
                             {11, 0xC7, 0xC2}, {12, 0xC6, 0xC4}, {13, 0xC5, 0xC3}, {14, 0xC4, 0xC2}};
    for (int i = 0; i < 18; i++) {
        f.b[i] = top[i];
        f.b[18 + i] = r1[i];
        f.b[2 * 18 + i] = r2[i];
        f.b[15 * 18 + i] = r15[i];
        f.b[16 * 18 + i] = r16[i];
        f.b[17 * 18 + i] = top[i];
        for (const auto& s : sides) f.b[s[0] * 18 + i] = side_row(s[1], s[2], i);
    }
    return f;
}
constexpr FrameRows kFrame = make_frame();

UiMethodEntry g_methods[5];
// The object size is that of a bare UiObject, as the map keeps its state in globals.
UiClass g_class = {0, sizeof(UiObject), 0};

void figure_size(int16_t* w, int16_t* h) {
    *w = big_figures ? 32 : 16;
    *h = big_figures ? 48 : 32;
}

uint16_t object_handle(uint32_t object) {
    // An address that does not convert to a whole UiObject gives handle 0.
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(object, sizeof(UiObject)));
    return o ? o->handle : 0;
}

// The area indexes the table unchecked, so it must be 0-9, the range Get_2D_mouse_area returns.
void show_area_pointer(uint16_t area) { Change_mouse_pointer(Mouse_pointer_address(MouseAreaPointerTable[area])); }

}  // namespace

// Spreads the compile-time frame into a plain array that can be handed to the drawing call; R(r)
// expands to the 18 bytes of one row.
const uint8_t SquareFrameGraphic[18 * 18] = {
#define R(r) kFrame.b[r * 18 + 0], kFrame.b[r * 18 + 1], kFrame.b[r * 18 + 2], kFrame.b[r * 18 + 3], \
             kFrame.b[r * 18 + 4], kFrame.b[r * 18 + 5], kFrame.b[r * 18 + 6], kFrame.b[r * 18 + 7], \
             kFrame.b[r * 18 + 8], kFrame.b[r * 18 + 9], kFrame.b[r * 18 + 10], kFrame.b[r * 18 + 11], \
             kFrame.b[r * 18 + 12], kFrame.b[r * 18 + 13], kFrame.b[r * 18 + 14], kFrame.b[r * 18 + 15], \
             kFrame.b[r * 18 + 16], kFrame.b[r * 18 + 17]
    R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), R(11), R(12), R(13), R(14), R(15), R(16), R(17)
#undef R
};

uint32_t Map2D_object_class() {
    // The record is filled on the first call. After that the non-zero methods address skips this
    // block, and the same class address is returned again.
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_2D_map)};
        g_methods[1] = UiMethodEntry{UI_LEFT_CLICK, Game_RoutineId(&Left_click_2D_map)};
        g_methods[2] = UiMethodEntry{UI_RIGHT_CLICK, Game_RoutineId(&Right_click_2D_map)};
        g_methods[3] = UiMethodEntry{UI_KEY, Game_RoutineId(&Handle_2D_map_key)};
        // The zero entry closes the method list, so a new method has to go before it and g_methods
        // has to grow.
        g_methods[4] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

// ---- Object methods -------------------------------------------------------------------------

uint32_t Touch_2D_map(uint32_t object, uint32_t data, uint32_t entry) {
    Touch_active_object(object, data, entry);
    show_area_pointer(Get_2D_mouse_area(int16_t(Mouse_state.x), int16_t(Mouse_state.y)));
    return 0;
}

uint32_t Left_click_2D_map(uint32_t, uint32_t, uint32_t) {
    const uint16_t area = Get_2D_mouse_area(int16_t(Mouse_state.x), int16_t(Mouse_state.y));
    show_area_pointer(area);
    // Area 4 starts the mode as well, although it has no direction: with the button held, the
    // party begins to walk once the pointer leaves the figure.
    if (area <= 8) Push_module(Game_ToGame(&Map2DMouseMoveModule));
    return 0;
}

uint32_t Right_click_2D_map(uint32_t, uint32_t, uint32_t) {
    // The selection is pushed before the menu is requested, as the menu works on the square that
    // the selection leaves in MapPopupTarget.
    Push_module(Game_ToGame(&Map2DSquareSelectModule));
    Do_popup_menu(int16_t(Mouse_state.x + 16), int16_t(Mouse_state.y - 40), Map_popup_menu());
    return 0;
}

uint32_t Handle_2D_map_key(uint32_t object, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    // Two conversions are needed, first the cell and then the event it points to. If either fails,
    // the key is left unhandled.
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent)));
    if (!e) return 0;
    const uint16_t key = uint16_t(e->key);
    if (key == BLEV_KEY_ESC) {
        Open_main_menu(1);
        return 1;
    }
    if (key >= KEY_CURSOR_FIRST && key <= KEY_CURSOR_LAST) {
        // The event just starts the mode. The direction comes from the held keys, so two cursor
        // keys together give a diagonal.
        Push_module(Game_ToGame(&Map2DKeyMoveModule));
        return 1;
    }
    return Handle_party_member_keys(object_handle(object), *cell);
}

// ---- Mouse areas ----------------------------------------------------------------------------

uint16_t Get_2D_mouse_area(int16_t x, int16_t y) {
    // Only the right and lower borders are tested here; a negative x or y falls into column or row
    // 0.
    if (x >= int16_t(VIEW_WIDTH) || y >= int16_t(VIEW_HEIGHT)) return 9;
    int16_t w, h;
    figure_size(&w, &h);
    const int16_t left = int16_t(party_pixel_x - view_scroll_buffer.view_x);
    // party_pixel_y is the lower edge of the figure, so the top lies one figure height above it.
    const int16_t top = int16_t(party_pixel_y - view_scroll_buffer.view_y - h);
    uint16_t column, row;
    // At least 4 pixels on the left and 3 on the right stay outside the middle column, so a figure
    // at the border can still be steered that way. With left = 176 and w = 16, x = 175 gives
    // column 0, 176-191 column 1 and 192 column 2; with left = 0, x = 0-3 still gives column 0.
    const int16_t L = left > 4 ? left : 4;
    if (x < L) {
        column = 0;
    } else {
        const int16_t R = int16_t(left + w) < VIEW_WIDTH - 3 ? int16_t(left + w) : int16_t(VIEW_WIDTH - 3);
        column = x < R ? 1 : 2;
    }
    // The same limits apply to the rows, with VIEW_HEIGHT in place of the width.
    const int16_t T = top > 4 ? top : 4;
    if (y < T) {
        row = 0;
    } else {
        const int16_t B = int16_t(top + h) < VIEW_HEIGHT - 3 ? int16_t(top + h) : int16_t(VIEW_HEIGHT - 3);
        row = y < B ? 1 : 2;
    }
    return uint16_t(column + 3 * row);
}

// ---- Mouse movement -------------------------------------------------------------------------

namespace {
UiRect g_view_area = {0, 0, VIEW_WIDTH, VIEW_HEIGHT};
UiRect g_select_area = {0, 0, 0, 0};
}  // namespace

void Init_2D_mouse_move(uint32_t) {
    g_view_area = UiRect{0, 0, VIEW_WIDTH, VIEW_HEIGHT};
    Push_mouse_area(Game_ToGame(&g_view_area));
    Movement_module_flag = 1;
    // The first step is asked for here without testing the button, so a click that is already over
    // still counts.
    Move_2D_toward_mouse();
}

void Do_2D_mouse_move(uint32_t) {
    const uint16_t map = GameState.map;
    Poll_input_events();
    // Tested after polling, so a release ends the mode without another step.
    if (!(Mouse_state.buttons & UI_BUTTON_LEFT_HELD)) {
        Pop_module();
        return;
    }
    Move_2D_toward_mouse();
    // If the map number changed while polling or stepping, the frame is skipped, as it was begun
    // for the map the party has left.
    if (GameState.map == map) Update_2D_map();
}

void Exit_2D_mouse_move(uint32_t) {
    Pop_mouse_area();
    Movement_module_flag = 0;
}

void Move_2D_toward_mouse() {
    const uint16_t area = Get_2D_mouse_area(int16_t(Mouse_state.x), int16_t(Mouse_state.y));
    show_area_pointer(area);
    if (MouseAreaDirectionTable[area] >= 0) Step_party_2D(uint16_t(MouseAreaDirectionTable[area]));
}

// ---- Keyboard movement ----------------------------------------------------------------------

void Init_2D_key_move(uint32_t) {
    Movement_module_flag = 1;
    Move_2D_by_keys();
}

void Do_2D_key_move(uint32_t) {
    const uint16_t map = GameState.map;
    Poll_input_events();
    // A zero result means no cursor key is held, which ends the mode.
    if (!Move_2D_by_keys()) {
        Pop_module();
        return;
    }
    if (GameState.map == map) Update_2D_map();
}

void Exit_2D_key_move(uint32_t) { Movement_module_flag = 0; }

uint16_t Move_2D_by_keys() {
    // Left wins over right and up over down when both are held.
    const int dx = keyboard_keys[KEY_SCAN_LEFT] ? -1 : keyboard_keys[KEY_SCAN_RIGHT] ? 1 : 0;
    const int dy = keyboard_keys[KEY_SCAN_UP] ? -1 : keyboard_keys[KEY_SCAN_DOWN] ? 1 : 0;
    if (dx == 0 && dy == 0) return 0;
    // Up and left give index 0 and direction 7; right alone gives index 5 and direction 2. The
    // centre entry, -1, cannot be reached because of the test above.
    Step_party_2D(uint16_t(KeyDirectionTable[(dy + 1) * 3 + dx + 1]));
    return 1;
}

// ---- Square selection -----------------------------------------------------------------------

UiRect Square_selection_area() {
    // The debug switch lifts the limit around the party and opens the whole view.
    if (DebugSwitch) return UiRect{0, 0, VIEW_WIDTH, VIEW_HEIGHT};
    int16_t w, h;
    figure_size(&w, &h);
    // Starts two squares left of the party's square. With party_pixel_x = 160, view_x = 0 and w =
    // 16 this gives left = 128 and width = 79, five columns less one pixel.
    int16_t left = int16_t((party_pixel_x & ~15) - view_scroll_buffer.view_x - 32);
    // Starts one square above the figure. With party_pixel_y = 127, view_y = 0 and h = 32 this
    // gives top = 80 and height = 63: one row above, two for the figure and one below, less one
    // pixel.
    int16_t top = int16_t(((party_pixel_y - h - 15) & ~15) - view_scroll_buffer.view_y);
    int16_t width = int16_t(w + 63), height = int16_t(h + 31);
    // The part beyond the border is taken off the width before left is set to 0: left = -16 and
    // width = 79 become 0 and 62.
    if (left < 0) {
        width = int16_t(left + width - 1);
        left = 0;
    }
    if (top < 0) {
        height = int16_t(top + height - 1);
        top = 0;
    }
    // Cuts the far side at the view's edge: left = 300 and width = 79 leave 60.
    if (left + width >= VIEW_WIDTH) width = int16_t(VIEW_WIDTH - left);
    if (top + height >= VIEW_HEIGHT) height = int16_t(VIEW_HEIGHT - top);
    return UiRect{left, top, uint16_t(width), uint16_t(height)};
}

void Init_2D_square_select(uint32_t) {
    view_direct_opm = Game_ToGame(&Screen_OPM);
    // The rectangle is kept in a global because its address is handed over and the area stays
    // pushed until Exit.
    g_select_area = Square_selection_area();
    Push_mouse_area(Game_ToGame(&g_select_area));
    Hide_mouse_pointer();
}

void Do_2D_square_select(uint32_t) {
    Run_module_frame();
    Poll_input_events();
    // Comes after polling to use the newest mouse position, and before the button test, so the
    // position at release still sets MapPopupTarget.
    Highlight_2D_square(int16_t(Mouse_state.x), int16_t(Mouse_state.y));
    if (!(Mouse_state.buttons & UI_BUTTON_RIGHT_HELD)) Pop_module();
}

void Exit_2D_square_select(uint32_t) {
    Pop_mouse_area();
    Show_mouse_pointer();
    view_direct_opm = 0;
}

void Highlight_2D_square(int16_t x, int16_t y) {
    // Squares are offset by the part of a square the view has scrolled. With view_x = 5 and x =
    // 30: ox = 5, px = (35 & ~15) - 5 = 27, so the square covers pixels 27-42 and is the third
    // column from the view origin.
    const int32_t ox = view_scroll_buffer.view_x & 15, oy = view_scroll_buffer.view_y & 15;
    const int32_t px = ((x + ox) & ~15) - ox, py = ((y + oy) & ~15) - oy;
    // px + ox is a multiple of 16 again, so the division is exact; the + 1 turns a column counted
    // from 0 into a square number counted from 1.
    MapPopupTarget.x = uint16_t(view_origin_column + (px + ox) / 16 + 1);
    MapPopupTarget.y = uint16_t(view_origin_row + (py + oy) / 16 + 1);
    const uint32_t screen = Game_ToGame(&Screen_OPM);
    GFX_RecolourBox(screen, px, py, 16, 16, Game_ToGame(ShadingTables[BRIGHTEN_TABLE]));
    // The 18 x 18 frame starts one pixel outside the square. It is drawn after the recolouring,
    // which would otherwise change the frame's inner pixels.
    GFX_PutMaskedBlock(screen, px - 1, py - 1, 18, 18, Game_ToGame(SquareFrameGraphic));
}
