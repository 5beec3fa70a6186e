// The tactical window: its background, the window and participant icon
// classes and the whole-window redraw; see tactical_window.h.
#include "src/combat/tactical_window.h"

#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/participant_menu.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/magic.h"
#include "src/mainmenu.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/ui/buttons.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "zk/text.h"

// Draws the tactical window as one picture and turns mouse and key events on it into looks,
// descriptions, square choices and combat rounds. Opening the window saves the screen beneath it
// and adds one icon object per square plus the round button. The icons paint nothing themselves:
// they record a look in shared state and have the whole window redrawn from the saved screen
// upward. Other code marks squares by setting Tactical_draw_callback, which each redraw calls.
// Pressing the round button deletes the window before the round runs.
uint16_t Round_button_handle = 0;
uint32_t Round_button_label = 0;
OPM Tactical_window_background{};
uint32_t Tactical_window_background_handle = 0;
uint32_t Tactical_draw_callback = 0;
uint16_t Icon_look = ICON_LOOK_NORMAL;
uint16_t Icon_look_square = 0;
uint32_t Shown_action_participant = 0;
uint16_t Show_monster_life_points = 0;
uint16_t Advance_used = 0;

namespace {

constexpr const char* kSource = "src\\combat\\tactical";
// One byte per pixel: 32 * 48 = 1536 bytes.
constexpr uint32_t ICON_BYTES = uint32_t(TACTICAL_SQUARE_WIDTH) * TACTICAL_ICON_HEIGHT;
// The shadow ends at (285, 182), exactly the right and lower edges of the saved window area.
// Anything drawn past those edges would not be wiped by the next restore.
constexpr int16_t SHADOW_X = 84, SHADOW_Y = 34;
constexpr uint16_t SHADOW_WIDTH = 201, SHADOW_HEIGHT = 148;
constexpr int16_t BORDER_X = 74, BORDER_Y = 24;
constexpr uint16_t BORDER_WIDTH = 208, BORDER_HEIGHT = 155;
// The pattern leaves one pixel around the grid at the left and top: it starts at (81, 31), the
// squares at (82, 32). It runs on below the squares to make room for the round button.
constexpr int16_t PATTERN_X = 81, PATTERN_Y = 31;
constexpr uint16_t PATTERN_WIDTH = 194, PATTERN_HEIGHT = 141;
constexpr size_t DESCRIPTION_SIZE = 200;
constexpr size_t NAME_SIZE = 21;

// ---- The pictures, drawn by rule --------------------------------------------

constexpr uint8_t INK_DARK = 192, INK_LIGHT = 199, INK_RED = 204, INK_GOLD = 220, INK_BLUE = 228;
// The damage star: the interface's dark red inside, under the number that
// prints in ink 7 (a light grey), and its bright red as the rim.
constexpr uint8_t STAR_INSIDE = 241, STAR_RIM = 255;

constexpr int iabs(int v) { return v < 0 ? -v : v; }

// Actions: 1 move, an arrow to the right; 2 close attack, a sword; 3
// long-range attack, an arrow upward and right; 4 flee, an arrow downward;
// 5 spell, a four-pointed spark; 6 magic item, a ring. The damage star has
// eight points (a diamond over a square), dark inside, and a lighter rim.
constexpr TacticalPictures make_pictures() {
    TacticalPictures t{};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The centre of 16 pixels lies between 7 and 8, so doubling gives the odd whole
            // numbers -15 to 15 and keeps the shapes symmetrical.
            const int dx = 2 * x - 15, dy = 2 * y - 15;  // doubled offsets from the centre
            // Holds this pixel's colour in each of the six icons. Later tests overwrite earlier
            // ones, so their order decides which part of a picture lies on top; 0 stays
            // transparent.
            uint8_t c[COMBAT_ACTION_COUNT] = {};
            // The shaft fills rows 6 to 9. The head narrows to the right: at x = 9 the limit is
            // 11, rows 2 to 13, and at x = 14 it is 1, rows 7 and 8.
            if ((y >= 6 && y <= 9 && x >= 2 && x <= 9) || (x >= 9 && x <= 14 && iabs(dy) <= 2 * (14 - x) + 1))
                c[0] = INK_LIGHT;
            if (x == y && x >= 2 && x <= 11) c[1] = INK_LIGHT;
            if (x + 1 == y && x >= 2 && x <= 11) c[1] = INK_DARK;
            // Comes after the blade and its dark edge, so the guard covers the edge pixel at (8,
            // 9).
            if (x + y == 17 && x >= 8 && x <= 12) c[1] = INK_GOLD;
            if (x >= 11 && y >= 11 && x <= 13 && y <= 13) c[1] = INK_GOLD;
            if (x + y == 15 && x >= 2) c[2] = INK_LIGHT;
            if ((y == 1 && x >= 9 && x <= 14) || (x == 14 && y >= 1 && y <= 6)) c[2] = INK_GOLD;
            if ((x >= 6 && x <= 9 && y >= 2 && y <= 9) || (y >= 9 && y <= 14 && iabs(dx) <= 2 * (14 - y) + 1))
                c[3] = INK_RED;
            // The product keeps the arms thin and long: beside the axis, where one offset is 1,
            // the other may reach 11, while off the axis 3 * 3 = 9 is still inside and 3 * 5 = 15
            // is not.
            if (iabs(dx) * iabs(dy) <= 12) c[4] = INK_BLUE;
            if (iabs(dx) <= 1 && iabs(dy) <= 1) c[4] = INK_LIGHT;
            // Squared distance in doubled units, so the limits 100 and 196 are radii of 5 and 7
            // pixels, and 64 is a radius of 4.
            const int r2 = dx * dx + dy * dy;
            if (r2 >= 100 && r2 <= 196) c[5] = INK_GOLD;
            if (r2 < 100 && r2 >= 64 && dy < 0) c[5] = INK_LIGHT;
            for (int i = 0; i < COMBAT_ACTION_COUNT; i++) t.action_icons[i][y * 16 + x] = c[i];
        }
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const int dx = iabs(2 * x - 31), dy = iabs(2 * y - 31);
            // Each shape is the union of a diamond and a square. The outer limits are 4 larger in
            // doubled units, which makes the rim about two pixels wide; inner is tested first
            // below, because the outer shape contains it.
            const bool inner = dx + dy <= 28 || (dx <= 19 && dy <= 19);
            const bool outer = dx + dy <= 32 || (dx <= 23 && dy <= 23);
            t.damage_star[y * 32 + x] = inner ? STAR_INSIDE : outer ? STAR_RIM : 0;
        }
    return t;
}

// ---- Helpers ------------------------------------------------------------------------

uint32_t screen() { return Game_ToGame(&Screen_OPM); }

ParticipantIcon* icon_at(uint32_t icon) { return Game_ToHostAs<ParticipantIcon>(icon); }

// Gives the bit number used in the square masks and the index used in Battlefield: column 4, row 2
// is square 16.
uint16_t square_of(const ParticipantIcon* i) { return uint16_t(i->row * COMBAT_COLUMNS + i->column); }

// The participant standing on the icon's square, null for none.
CombatParticipant* participant_on(const ParticipantIcon* i) {
    // Tested on column and row separately, because a column of 6 would otherwise pass as column 0
    // of the next row.
    if (i->column >= COMBAT_COLUMNS || i->row >= COMBAT_ROWS) return nullptr;
    return Square_occupant(square_of(i));
}

void set_status(uint32_t text) { Execute_method(Status_line_object, UI_SET_VALUE, text); }

// The participant's 32 x 48 icon with its lower edge on the square's; a
// handle of 0, or a block too small for the picture, draws nothing.
void draw_tactical_icon(const CombatParticipant& p, int16_t x, int16_t y) {
    if (!p.tactical_icon || MEM_GetBlockSize(p.tactical_icon) < ICON_BYTES) return;
    // The picture is twice as high as a square, so it starts one square height above it. In row 0
    // that is y = 32 - 24 = 8, still inside the saved area that begins at y = 7.
    if (const uint32_t pixels = MEM_ClaimPointer(p.tactical_icon))
        GFX_PutMaskedBlock(screen(), x, y - TACTICAL_SQUARE_HEIGHT, TACTICAL_SQUARE_WIDTH, TACTICAL_ICON_HEIGHT, pixels);
    MEM_ReleasePointer(p.tactical_icon);
}

// The star is 32 high and the square 24, so starting 8 higher puts their lower edges together.
// Each call uses up one unit of damage_time, so the number's life is counted in window redraws,
// whatever caused them. The caller tests for a nonzero time first, which keeps the count from
// passing below 0.
void draw_damage(CombatParticipant& p, int16_t x, int16_t y) {
    GFX_PutMaskedBlock(screen(), x, y - 8, DAMAGE_STAR_SIZE, DAMAGE_STAR_SIZE, Game_ToGame(Tactical_pictures.damage_star));
    static char number[10];
    std::snprintf(number, sizeof number, "%u", unsigned(p.shown_damage));
    TEXT_PrintCentred(screen(), x, int16_t(y + 6), TACTICAL_SQUARE_WIDTH, Game_ToGame(number));
    p.damage_time--;
}

// Visits squares from the top row down, passing the square's upper left corner on the screen. The
// order matters for the tall icons: a participant in a lower row is drawn later and overlaps the
// one behind it.
template <class Visit>
void each_occupied_square(Visit visit) {
    for (int r = 0; r < COMBAT_ROWS; r++)
        for (int c = 0; c < COMBAT_COLUMNS; c++) {
            const uint32_t a = Battlefield[r * COMBAT_COLUMNS + c].participant;
            if (!a) continue;
            visit(*Participant_at(a), int16_t(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * c),
                  int16_t(TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * r));
        }
}

// The background's block is claimed only while it is copied, so the pixel
// map is pointed at it anew each time (the block may have moved); without a
// block nothing is copied.
template <class Copy>
void with_background(Copy copy) {
    if (!Tactical_window_background_handle) return;
    const uint32_t pixels = MEM_ClaimPointer(Tactical_window_background_handle);
    if (pixels) {
        Tactical_window_background.data = pixels;
        copy();
    }
    MEM_ReleasePointer(Tactical_window_background_handle);
}

// Common end of the draw, press and highlight methods. A single look and square serve the whole
// grid, so at most one square stands out, and a normal look from any icon removes it, whichever
// square it was on. Icon_look_square may stay stale then, since it is read only for the other
// looks.
uint32_t set_look(uint32_t icon, uint16_t look) {
    if (Combat_view_active) return 0;
    Icon_look = look;
    if (look != ICON_LOOK_NORMAL) Icon_look_square = square_of(icon_at(icon));
    Redraw_tactical_window();
    return 0;
}

// Gives the button's function the one-argument form that its record expects.
void round_button_function(uint32_t) { Start_round_from_button(); }

ButtonRecord g_round_button{};
UiMethodEntry g_window_methods[7];
UiClass g_window_class;
UiMethodEntry g_icon_methods[11];
UiClass g_icon_class;

}  // namespace

const TacticalPictures Tactical_pictures = make_pictures();

// ---- Background -----------------------------------------------------------------------

void Create_tactical_window_background(uint32_t memory_handle) {
    Tactical_window_background_handle = memory_handle;
    const uint32_t pixels = MEM_ClaimPointer(memory_handle);
    // The pixel address given here holds only for this claim; with_background sets a fresh one
    // before each copy.
    OPM_New(TACTICAL_WINDOW_WIDTH, TACTICAL_WINDOW_HEIGHT, 1, Game_ToGame(&Tactical_window_background), pixels);
    MEM_ReleasePointer(memory_handle);
}

void Free_tactical_window_background() {
    if (Tactical_window_background_handle) MEM_FreeMemory(Tactical_window_background_handle);
    // A zero handle turns later saves and restores into no-ops and keeps a second call from
    // freeing the block again.
    Tactical_window_background_handle = 0;
}

// Has to run while the screen still shows what lies under the window. A call after a redraw would
// store the window itself, and later restores would bring that back.
void Save_tactical_window_background() {
    with_background([] {
        OPM_CopyOPMOPM(screen(), Game_ToGame(&Tactical_window_background), TACTICAL_WINDOW_X, TACTICAL_WINDOW_Y,
                       TACTICAL_WINDOW_WIDTH, TACTICAL_WINDOW_HEIGHT, 0, 0);
    });
}

// Takes screen coordinates and subtracts the window's origin to find the source: (82, 32) is read
// from (8, 25) in the saved picture. The area must lie within the window, as nothing is clipped
// here.
void Restore_tactical_window_area(int16_t x, int16_t y, uint16_t width, uint16_t height) {
    with_background([=] {
        OPM_CopyOPMOPM(Game_ToGame(&Tactical_window_background), screen(), x - TACTICAL_WINDOW_X,
                       y - TACTICAL_WINDOW_Y, width, height, x, y);
    });
}

// ---- The window -----------------------------------------------------------------------

uint16_t Open_tactical_window() {
    Tactical_window = Add_object(0, Tactical_window_class(), 0, TACTICAL_WINDOW_X, TACTICAL_WINDOW_Y,
                                 TACTICAL_WINDOW_WIDTH, TACTICAL_WINDOW_HEIGHT);
    if (Tactical_window) Execute_method(Tactical_window, UI_DRAW, 0);
    return Tactical_window;
}

// Paints back to front, so the order of the steps is the order of the layers. It does not test
// Combat_view_active; set_look and the window's draw and update methods do that before they call
// it.
void Redraw_tactical_window() {
    const uint32_t map = screen();
    // The clean background must come first, because the shadow recolours the pixels it finds:
    // without the restore it would grow darker with each redraw, and old icons and stars would
    // remain above the frame.
    Restore_tactical_window_area(TACTICAL_WINDOW_X, TACTICAL_WINDOW_Y, TACTICAL_WINDOW_WIDTH, TACTICAL_WINDOW_HEIGHT);
    GFX_RecolourBox(map, SHADOW_X, SHADOW_Y, SHADOW_WIDTH, SHADOW_HEIGHT,
                    Game_ToGame(ShadingTables[TACTICAL_SHADOW_TABLE]));
    Draw_window_border(map, BORDER_X, BORDER_Y, BORDER_WIDTH, BORDER_HEIGHT);
    Draw_window_background(map, PATTERN_X, PATTERN_Y, PATTERN_WIDTH, PATTERN_HEIGHT);
    for (uint16_t r = 0; r < COMBAT_ROWS; r++)
        for (uint16_t c = 0; c < COMBAT_COLUMNS; c++) {
            const int16_t x = int16_t(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * c);
            const int16_t y = int16_t(TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * r);
            const uint16_t s = uint16_t(r * COMBAT_COLUMNS + c);
            // The pressed or lit box takes the place of the plain one, and the square's effect
            // tint is left out with it.
            if (Icon_look != ICON_LOOK_NORMAL && s == Icon_look_square) {
                if (Icon_look == ICON_LOOK_PRESSED) Draw_pressed_box(map, x, y, TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT);
                else Draw_highlighted_box(map, x, y, TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT);
                continue;
            }
            Draw_box(map, x, y, TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT);
            if (Has_square_effect(c, r))
                GFX_RecolourBox(map, x, y, TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT,
                                Game_ToGame(ShadingTables[SQUARE_EFFECT_TABLE]));
        }
    // Called after the squares and before the participants, so marks cover the boxes but lie under
    // the icons.
    if (Tactical_draw_callback)
        if (auto* callback = Game_RoutinePtr<TacticalDrawCallback>(Tactical_draw_callback)) callback();
    TEXT_SetDefaultInk(DAMAGE_INK);
    each_occupied_square([](CombatParticipant& p, int16_t x, int16_t y) {
        draw_tactical_icon(p, x, y);
        // Actions count from 1 and pictures from 0, so action 2 takes picture 1. The range test
        // keeps "no action" and unknown values away from the array.
        if (p.side == SIDE_PARTY && p.action >= 1 && p.action <= COMBAT_ACTION_COUNT)
            GFX_PutMaskedBlock(screen(), x, y, ACTION_ICON_SIZE, ACTION_ICON_SIZE,
                               Game_ToGame(Tactical_pictures.action_icons[p.action - 1]));
    });
    // A second pass over the grid, so that no icon from a lower row covers a star or its number.
    each_occupied_square([](CombatParticipant& p, int16_t x, int16_t y) {
        if (p.shown_damage && p.damage_time) draw_damage(p, x, y);
    });
    // The handle outlives the window (the combat's end deletes it): only the
    // open window's own button is drawn.
    const UiObject* button = UI_Object(Round_button_handle);
    if (button && Tactical_window && button->parent == Tactical_window) Execute_method(Round_button_handle, UI_DRAW, 0);
}

void Start_round_from_button() {
    Advance_used = 0;
    // Set before the window goes, so that draw and look requests arriving from here on are
    // ignored.
    Combat_view_active = 1;
    if (Tactical_window) Delete_object(Tactical_window);
    // Both handles are cleared before the round starts, so code running in it finds no window or
    // button to use.
    Tactical_window = 0;
    Round_button_handle = 0;
    Execute_combat_round();
}

uint32_t Init_tactical_window(uint32_t window, uint32_t, uint32_t) {
    const uint16_t self = Game_ToHostAs<UiObject>(window)->handle;
    // Comes before any child is added, while the screen is still free of the window.
    Save_tactical_window_background();
    for (uint16_t r = 0; r < COMBAT_ROWS; r++)
        for (uint16_t c = 0; c < COMBAT_COLUMNS; c++) {
            // One record serves all the icons and is refilled for each; Init_participant_icon
            // copies both words into its own object.
            static uint16_t place[2];
            place[0] = c;
            place[1] = r;
            // Children are placed relative to the window: 8 = 82 - 74 and 25 = 32 - 7, which puts
            // each icon object exactly over the square that the redraw paints.
            Add_object(self, Participant_icon_class(), Game_ToGame(place), int16_t(8 + TACTICAL_SQUARE_WIDTH * c),
                       int16_t(25 + TACTICAL_SQUARE_HEIGHT * r), TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT);
        }
    Round_button_label = SystemTextTable[TEXT_ROUND_BUTTON];
    // The record holds the address of the label cell, not of the text, so the cell must be filled
    // and must outlive this call.
    g_round_button = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, BUTTON_NO_DESCRIPTION, Game_ToGame(&Round_button_label),
                                  Game_RoutineId(&round_button_function)};
    Round_button_handle = Add_object(self, Button_class(), Game_ToGame(&g_round_button), ROUND_BUTTON_X,
                                     ROUND_BUTTON_Y, ROUND_BUTTON_WIDTH, ROUND_BUTTON_HEIGHT);
    return 0;
}

uint32_t Draw_tactical_window(uint32_t, uint32_t, uint32_t) {
    if (!Combat_view_active) Redraw_tactical_window();
    return 0;
}

// Draw background (25): the window's ground under a child that redraws
// itself, so that the round button's plain look replaces its lit one.
uint32_t Draw_tactical_window_ground(uint32_t, uint32_t data, uint32_t) {
    // There are two steps to the rectangle: data points to a cell, and the cell holds the
    // rectangle's address. Each is checked before it is read, and a failure draws nothing.
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    const auto* r = cell ? static_cast<const UiRect*>(Game_ToHostChecked(*cell, sizeof(UiRect))) : nullptr;
    if (!r || Combat_view_active) return 0;
    Draw_window_background_part(screen(), PATTERN_X, PATTERN_Y, PATTERN_WIDTH, PATTERN_HEIGHT, *r);
    return 0;
}

uint32_t Update_tactical_window(uint32_t window, uint32_t, uint32_t) {
    // This is what makes marks blink: while a callback is set, each update repaints the window and
    // the callback looks at the timer again. Without one, the window is repainted only on request.
    if (Tactical_draw_callback && !Combat_view_active) Redraw_tactical_window();
    // No object lies beside the window on the combat screen's layer, so none
    // takes the highlight over when the pointer leaves: a child lit under the
    // pointer (the round button after a round) goes out here.
    const uint16_t self = Game_ToHostAs<UiObject>(window)->handle;
    const UiObject* lit = UI_Object(Highlighted_object);
    if (lit && lit->parent == self && !Combat_view_active && !Is_mouse_over_object(self)) {
        // Kept in a local because the global is cleared before the object is told to draw itself.
        const uint16_t h = Highlighted_object;
        Highlighted_object = 0;
        Execute_method(h, UI_DRAW, 0);
    }
    return 0;
}

// Returns 1 when Escape has opened the main menu; other keys go to the party member keys, whose
// answer is passed on. An event that cannot be read counts as not handled.
uint32_t Tactical_window_key(uint32_t window, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent)));
    if (!e) return 0;
    if (uint16_t(e->key) == BLEV_KEY_ESC) {
        Open_main_menu(1);
        return 1;
    }
    return Handle_party_member_keys(Game_ToHostAs<UiObject>(window)->handle, *cell);
}

uint32_t Tactical_window_class() {
    // The table is filled on the first call and the same class address is returned each time. The
    // method address is written last and also serves as the sign that the class is ready.
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&Init_tactical_window)};
        g_window_methods[1] = {UI_DRAW, Game_RoutineId(&Draw_tactical_window)};
        g_window_methods[2] = {UI_UPDATE, Game_RoutineId(&Update_tactical_window)};
        g_window_methods[3] = {UI_KEY, Game_RoutineId(&Tactical_window_key)};
        g_window_methods[4] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_window_methods[5] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Draw_tactical_window_ground)};
        // The zero entry closes the table, so new methods go before it and the array must grow
        // with them.
        g_window_methods[6] = {0, 0};
        g_window_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

// ---- The participant icons ------------------------------------------------------------

uint32_t Init_participant_icon(uint32_t icon, uint32_t data, uint32_t) {
    // Four bytes cover the two 16-bit words, column then row. If they cannot be read, the icon
    // falls back to square 0.
    const auto* place = static_cast<const uint16_t*>(Game_ToHostChecked(data, 4));
    ParticipantIcon* i = icon_at(icon);
    i->column = place ? place[0] : 0;
    i->row = place ? place[1] : 0;
    return 0;
}

// Returns the square to its plain look by way of a whole-window redraw, so it also wipes marks
// left by a single-redraw callback.
uint32_t Draw_participant_icon(uint32_t icon, uint32_t, uint32_t) { return set_look(icon, ICON_LOOK_NORMAL); }
uint32_t Press_participant_icon(uint32_t icon, uint32_t, uint32_t) { return set_look(icon, ICON_LOOK_PRESSED); }
uint32_t Highlight_participant_icon(uint32_t icon, uint32_t, uint32_t) {
    return set_look(icon, ICON_LOOK_HIGHLIGHTED);
}

// During a selection the mask decides which squares react, even empty ones; otherwise a square
// reacts only if somebody stands on it.
uint32_t Touch_participant_icon(uint32_t icon, uint32_t data, uint32_t entry) {
    const ParticipantIcon* i = icon_at(icon);
    if (Square_selection_active) {
        if (!(Selectable_squares >> square_of(i) & 1)) return Touch_passive_object(icon, data, entry);
        // Already lit: leaving here avoids a full redraw for each further touch of the same
        // square.
        if (i->header.handle == Highlighted_object) return 0;
        // The old object is reset before the new one is lit. The other way round, an old icon's
        // normal look would erase the new highlight, as all icons share one look.
        if (Highlighted_object) Execute_method(Highlighted_object, UI_DRAW, 0);
        Highlighted_object = i->header.handle;
        const uint16_t h = Highlighted_object;
        Execute_method(h, UI_HIGHLIGHT, 0);
        Execute_method(h, UI_DESCRIBE, 0);
        Change_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL));
        return 0;
    }
    return participant_on(i) ? Touch_active_object(icon, data, entry) : Touch_passive_object(icon, data, entry);
}

// Writes the status line and, for a party member with a chosen action, marks that action's target
// on the grid. An empty square clears the line.
uint32_t Describe_participant_icon(uint32_t icon, uint32_t, uint32_t) {
    CombatParticipant* p = participant_on(icon_at(icon));
    if (!p || p->side == SIDE_NONE) {
        set_status(0);
        return 0;
    }
    static char name[NAME_SIZE];
    std::memset(name, 0, sizeof name);
    Get_character_name(p->character_data, Game_ToGame(name));
    // Ends the name after 20 characters at most, whatever was written into the buffer.
    name[NAME_SIZE - 1] = 0;
    // Static, so the address given to the status line stays valid after this method returns.
    static char text[DESCRIPTION_SIZE];
    // Opponents show their name alone until one of the two switches is on; party members always
    // get the longer form, such as "name (12 / 20)".
    if (p->side != SIDE_PARTY && !Show_monster_life_points && !DebugSwitch) {
        std::snprintf(text, sizeof text, "%s", name);
    } else {
        const unsigned life = Get_life_points(p->character_data), most = Get_max_life_points(p->character_data);
        if (p->side == SIDE_PARTY && p->action == COMBAT_ACTION_SPELL) {
            SpellRequestRecord request;
            std::memcpy(&request, p->parameters, sizeof request);
            const uint32_t spell = Get_spell_name(request.Class, request.Number);
            // A spell without a name prints nothing after the colon.
            const char* spell_name = spell ? static_cast<const char*>(Game_ToHostChecked(spell, 1)) : nullptr;
            std::snprintf(text, sizeof text, "%s (%u / %u) : %s", name, life, most, spell_name ? spell_name : "");
        } else {
            std::snprintf(text, sizeof text, "%s (%u / %u)", name, life, most);
        }
    }
    set_status(Game_ToGame(text));
    // Left out during a selection, because it would replace and then clear the callback that
    // blinks the selectable squares.
    if (p->side == SIDE_PARTY && p->action != COMBAT_ACTION_NONE && !Square_selection_active) {
        Shown_action_participant = Participant_address(*p);
        Tactical_draw_callback = Game_RoutineId(&Show_chosen_action);
        Redraw_tactical_window();
        // The callback lasts for one redraw only, so updates do not keep repainting; the marks
        // stay on the screen until something else redraws the window.
        Tactical_draw_callback = 0;
    }
    return 0;
}

uint32_t Click_participant_icon(uint32_t icon, uint32_t, uint32_t) {
    const ParticipantIcon* i = icon_at(icon);
    // Clicks count only during a selection and only on allowed squares, so Selected_square never
    // receives a square outside the mask.
    if (!Square_selection_active || !(Selectable_squares >> square_of(i) & 1)) return 0;
    const uint16_t s = square_of(i);
    if (Track_left_click(icon)) {
        // Stored before the module is popped, since Select_combat_square reads it once the module
        // has ended. If the click is not completed, the selection simply goes on.
        Selected_square = s;
        Pop_module();
    }
    return 0;
}

uint32_t Double_click_participant_icon(uint32_t icon, uint32_t, uint32_t) {
    // A double click must not open the inventory on top of a running selection.
    if (Square_selection_active) return 0;
    const CombatParticipant* p = participant_on(icon_at(icon));
    if (p && p->side == SIDE_PARTY) Open_inventory(p->member);
    return 0;
}

uint32_t Right_click_participant_icon(uint32_t icon, uint32_t data, uint32_t entry) {
    // Cancels the selection: Selected_square is left alone and still holds NO_SQUARE. Outside a
    // selection the click is tracked, and the class's right-click-done method opens the
    // participant menu.
    if (Square_selection_active) {
        Pop_module();
        return 0;
    }
    return Track_right_click(icon, data, entry);
}

uint32_t Participant_icon_class() {
    if (!g_icon_class.methods) {
        g_icon_methods[0] = {UI_INIT, Game_RoutineId(&Init_participant_icon)};
        g_icon_methods[1] = {UI_DRAW, Game_RoutineId(&Draw_participant_icon)};
        g_icon_methods[2] = {UI_PRESSED, Game_RoutineId(&Press_participant_icon)};
        g_icon_methods[3] = {UI_HIGHLIGHT, Game_RoutineId(&Highlight_participant_icon)};
        g_icon_methods[4] = {UI_LEFT_CLICK, Game_RoutineId(&Click_participant_icon)};
        g_icon_methods[5] = {UI_LEFT_DOUBLE_CLICK, Game_RoutineId(&Double_click_participant_icon)};
        g_icon_methods[6] = {UI_RIGHT_CLICK, Game_RoutineId(&Right_click_participant_icon)};
        g_icon_methods[7] = {UI_TOUCHED, Game_RoutineId(&Touch_participant_icon)};
        g_icon_methods[8] = {UI_DESCRIBE, Game_RoutineId(&Describe_participant_icon)};
        g_icon_methods[9] = {UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_participant_menu)};
        g_icon_methods[10] = {0, 0};
        // The object size is that of the whole ParticipantIcon, 30 bytes, so that column and row
        // have room behind the header; the window class needs the header alone.
        g_icon_class = UiClass{0, sizeof(ParticipantIcon), Game_ToGame(g_icon_methods)};
    }
    return Game_ToGame(&g_icon_class);
}
