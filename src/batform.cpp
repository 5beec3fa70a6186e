// The battle formation window; see batform.h.
#include "src/batform.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/invitems.h"
#include "src/party.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/pointers.h"
#include "src/ui/popup.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// Lets the player rearrange the party on two rows of six tiles by dragging portraits. Opening the
// window copies the saved positions into its tile words, one member number per tile and 0 for an
// empty one. The tiles read and change those words through their parent window, and leaving the
// window writes them back to GameState. During a drag the member's number sits in Carried_member
// instead of a word, so picking up, exchanging and dropping have to move it between the two. The
// two class functions build the method tables that name the handlers.
uint16_t Carried_member = 0;
// The exit button's record holds the address of this variable, which in turn holds the text's
// address; as a global it stays valid after Init_battle_formation returns.
uint32_t Formation_exit_label = 0;
ButtonRecord FormationExitRecord = {};

namespace {

constexpr const char* kSource = "src\\batform";
constexpr int kDarken = 3, kBrighten = 5;  // shading tables
constexpr int16_t kExitX = 110, kExitY = 95;
constexpr uint16_t kExitWidth = 50, kExitHeight = 11;

enum class Look { Normal, Pressed, Highlighted };

FormationTile* tile_at(uint32_t tile) { return Game_ToHostAs<FormationTile>(tile); }

BattleFormationWindow* window_of(const FormationTile* t, uint16_t line) {
    return Game_ToHostAs<BattleFormationWindow>(Get_object_data(t->header.parent, line, kSource));
}

// The tile's word in its window, null for a number outside 1-12.
uint16_t* word_of(uint32_t tile, uint16_t line) {
    FormationTile* t = tile_at(tile);
    if (!t || t->number < 1 || t->number > FORMATION_TILES) return nullptr;
    BattleFormationWindow* w = window_of(t, line);
    return w ? &w->tiles[t->number - 1] : nullptr;
}

uint16_t member_on(uint32_t tile) {
    // A word outside 1 to PARTY_SLOTS counts as empty, so a result other than 0 can index
    // PartyMemberHandles after subtracting 1.
    const uint16_t* word = word_of(tile, 60);
    return word && *word >= 1 && *word <= PARTY_SLOTS ? *word : 0;
}

void show_status(uint32_t text) { Execute_method(Status_line_object, UI_SET_VALUE, text); }

void member_name(uint16_t m, char (&out)[20]) {
    // out is a reference to an array, so sizeof gives 20: 19 bytes are copied and the last one is
    // the terminator. m must be 1 to PARTY_SLOTS.
    char name[21] = {};
    Get_character_name(PartyMemberHandles[m - 1].character_data, Game_ToGame(name));
    std::memcpy(out, name, sizeof out - 1);
    out[sizeof out - 1] = 0;
}

// A tile shows its member's small portrait whole.
static_assert(FORMATION_TILE_WIDTH == PORTRAIT_WIDTH && FORMATION_TILE_HEIGHT == PORTRAIT_HEIGHT);

uint32_t draw_tile(uint32_t tile, Look look) {
    const FormationTile* t = tile_at(tile);
    const uint32_t map = Current_OPM;
    const int16_t x = t->header.window_x, y = t->header.window_y;
    // The frame lies one pixel outside the portrait on every side: it starts at x - 1 and is wider
    // by 2.
    const uint16_t w = FORMATION_TILE_WIDTH + 2, h = FORMATION_TILE_HEIGHT + 2;
    if (look == Look::Pressed) {
        Draw_pressed_box(map, int16_t(x - 1), int16_t(y - 1), w, h);
    } else {
        // Wipes the old portrait first; a tile that has just lost its member would otherwise still
        // show it.
        Draw_window_background(map, int16_t(x - 1), int16_t(y - 1), w, h);
        Draw_deep_box(map, int16_t(x - 1), int16_t(y - 1), w, h);
    }
    With_member_portrait(member_on(tile), [&](uint32_t pixels) {
        GFX_PutMaskedBlock(map, x, y, FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT, pixels);
        if (look != Look::Normal)
            GFX_PutShadowBlock(map, x, y, FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT, pixels,
                               Game_ToGame(ShadingTables[look == Look::Pressed ? kDarken : kBrighten]));
    });
    return 0;
}

void copy_portrait_to_drag_image(uint16_t m) {
    if (!Drag_image_handle) return;
    MEM_ClaimPointer(Drag_image_handle);
    const uint32_t map = Game_ToGame(&Drag_image_OPM);
    // Clears the image so that nothing of an earlier portrait is left when an exchange reuses it.
    // The drawing stays between the claim and the release of the image's memory.
    OPM_FillBox(map, 0, 0, FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT, 0);
    With_member_portrait(m, [&](uint32_t pixels) {
        GFX_PutBlock(map, 0, 0, FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT, pixels);
    });
    MEM_ReleasePointer(Drag_image_handle);
}

uint32_t Init_formation_tile(uint32_t tile, uint32_t data, uint32_t) {
    tile_at(tile)->number = *Game_ToHostAs<uint16_t>(data);
    return 0;
}
uint32_t Draw_formation_tile(uint32_t tile, uint32_t, uint32_t) { return draw_tile(tile, Look::Normal); }
uint32_t Draw_formation_tile_pressed(uint32_t tile, uint32_t, uint32_t) { return draw_tile(tile, Look::Pressed); }
uint32_t Draw_formation_tile_highlighted(uint32_t tile, uint32_t, uint32_t) { return draw_tile(tile, Look::Highlighted); }

uint32_t Describe_formation_tile(uint32_t tile, uint32_t, uint32_t) {
    const uint16_t m = member_on(tile);
    char own[20] = {};
    if (m) member_name(m, own);
    // While a member is carried, the text tells what a drop here would do: an occupied tile names
    // both members, an empty one the carried member alone. The range test keeps member_name from
    // indexing outside the party.
    if (Drag_active && Drag_record.kind == DRAG_FORMATION_TILE && Carried_member >= 1 &&
        Carried_member <= PARTY_SLOTS) {
        char carried[20];
        member_name(Carried_member, carried);
        // Static because the status line is given the buffer's address, and a local would be gone
        // on return; the same holds for name below.
        static char line[100];
        const FormatArgument exchange[2] = {Format_name(own), Format_name(carried)};
        if (m) Format_checked_text(line, sizeof line, Game_ToHostAs<const char>(System_text_address(FORMATION_TEXT_EXCHANGE)),
                                   exchange, 2);
        else Format_checked_text(line, sizeof line, Game_ToHostAs<const char>(System_text_address(FORMATION_TEXT_PUT)),
                                 &exchange[1], 1);
        show_status(Game_ToGame(line));
        return 0;
    }
    static char name[20];
    std::memcpy(name, own, sizeof name);
    show_status(m ? Game_ToGame(name) : 0);
    return 0;
}

uint32_t Formation_tile_left_click(uint32_t tile, uint32_t, uint32_t) {
    if (!member_on(tile)) return 0;
    if (!Track_left_click(tile)) return 0;
    const FormationTile* t = tile_at(tile);
    Pick_up_member(tile, Get_object_data(t->header.parent, 140, kSource));
    return 0;
}

uint32_t Drop_on_formation_tile(uint32_t tile, uint32_t data, uint32_t) {
    if (!Track_left_click(tile)) return 0;
    Drop_member_on_tile(tile, *Game_ToHostAs<uint32_t>(data));
    return 0;
}

uint32_t Init_battle_formation(uint32_t window, uint32_t, uint32_t) {
    BattleFormationWindow* w = Game_ToHostAs<BattleFormationWindow>(window);
    // The words are filled before any tile is added, as the tiles draw from them.
    Read_battle_formation(w->tiles);
    const uint16_t self = w->window.header.handle;
    Open_window(window);
    // Numbers run along the rows, 1 to 6 on top and 7 to 12 below. Tile 8 has r = 1 and c = 1, so
    // it sits at x = 23 + 38 = 61, y = 11 + 41 = 52.
    uint16_t n = 1;
    for (int16_t r = 0; r < 2; r++)
        for (int16_t c = 0; c < 6; c++, n++)
            Add_object(self, Formation_tile_class(), Game_ToGame(&n), int16_t(23 + 38 * c), int16_t(11 + 41 * r),
                       FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT);
    Formation_exit_label = System_text_address(FORMATION_EXIT_LABEL);
    FormationExitRecord = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, BUTTON_NO_DESCRIPTION,
                                       Game_ToGame(&Formation_exit_label), Game_RoutineId(&Close_battle_formation)};
    Add_object(self, Button_class(), Game_ToGame(&FormationExitRecord), kExitX, kExitY, kExitWidth, kExitHeight);
    return 0;
}

uint32_t Exit_battle_formation(uint32_t window, uint32_t data, uint32_t entry) {
    const BattleFormationWindow* w = Game_ToHostAs<BattleFormationWindow>(window);
    // The stored position is the word's index, 0 to 11. A member on no tile, such as one absent
    // from the party, keeps the byte already stored.
    for (uint16_t i = 0; i < FORMATION_TILES; i++)
        if (const uint16_t m = w->tiles[i]; m >= 1 && m <= PARTY_SLOTS) GameState.formation_positions[m - 1] = uint8_t(i);
    return Exit_window(window, data, entry);
}

uint32_t Draw_battle_formation(uint32_t window, uint32_t, uint32_t) {
    Draw_window(window);
    Execute_child_methods(Game_ToHostAs<UiObject>(window)->handle, UI_DRAW, 0);
    return 0;
}

// Each table ends with a {0, 0} entry, so its size is the number of handlers plus one and has to
// grow with them.
UiMethodEntry g_window_methods[8];
UiMethodEntry g_tile_methods[10];
UiClass g_window_class, g_tile_class;

}  // namespace

void Read_battle_formation(uint16_t tiles[FORMATION_TILES]) {
    std::memset(tiles, 0, FORMATION_TILES * sizeof(uint16_t));
    bool misplaced[PARTY_SLOTS + 1] = {};
    // Valid positions are claimed before anyone is moved; placing a misplaced member at once could
    // take the tile of a later one.
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const uint8_t t = GameState.formation_positions[m - 1];
        if (t < FORMATION_TILES && !tiles[t]) tiles[t] = m;
        else misplaced[m] = true;
    }
    // A damaged saved game: such a member goes on the highest free tile.
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!misplaced[m]) continue;
        // If members 1 and 2 both have position 3, member 1 keeps it and member 2 goes to 11, or
        // to the next lower free tile.
        for (int t = FORMATION_TILES - 1; t >= 0; t--)
            if (!tiles[t]) {
                tiles[t] = m;
                break;
            }
    }
}

uint32_t Battle_formation_window_class() {
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&Init_battle_formation)};
        g_window_methods[1] = {UI_EXIT, Game_RoutineId(&Exit_battle_formation)};
        g_window_methods[2] = {UI_DRAW, Game_RoutineId(&Draw_battle_formation)};
        g_window_methods[3] = {UI_UPDATE, Game_RoutineId(&Update_window)};
        g_window_methods[4] = {UI_CLOSE, Game_RoutineId(&Close_window)};
        g_window_methods[5] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_window_methods[6] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
        g_window_methods[7] = {0, 0};
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(BattleFormationWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Formation_tile_class() {
    if (!g_tile_class.methods) {
        g_tile_methods[0] = {UI_INIT, Game_RoutineId(&Init_formation_tile)};
        g_tile_methods[1] = {UI_DRAW, Game_RoutineId(&Draw_formation_tile)};
        g_tile_methods[2] = {UI_PRESSED, Game_RoutineId(&Draw_formation_tile_pressed)};
        g_tile_methods[3] = {UI_HIGHLIGHT, Game_RoutineId(&Draw_formation_tile_highlighted)};
        g_tile_methods[4] = {UI_DESCRIBE, Game_RoutineId(&Describe_formation_tile)};
        g_tile_methods[5] = {UI_LEFT_CLICK, Game_RoutineId(&Formation_tile_left_click)};
        g_tile_methods[6] = {UI_DROP, Game_RoutineId(&Drop_on_formation_tile)};
        g_tile_methods[7] = {UI_DROP_CHECK, Game_RoutineId(&Check_member_drop)};
        g_tile_methods[8] = {UI_TOUCHED, Game_RoutineId(&Touch_active_object)};
        g_tile_methods[9] = {0, 0};
        g_tile_class = UiClass{0, sizeof(FormationTile), Game_ToGame(g_tile_methods)};
    }
    return Game_ToGame(&g_tile_class);
}

void Open_battle_formation(uint32_t) {
    Push_module(Game_ToGame(&WindowModule));
    const int16_t x = int16_t((int32_t(Screen_width) - FORMATION_WINDOW_WIDTH) / 2);
    const int16_t y = int16_t((int32_t(Screen_height) - FORMATION_WINDOW_HEIGHT) / 2);
    const uint16_t w = Add_object(0, Battle_formation_window_class(), 0, x, y, FORMATION_WINDOW_WIDTH,
                                  FORMATION_WINDOW_HEIGHT);
    Execute_method(w, UI_DRAW, 0);
    Wait_for_object(w);
}

void Close_battle_formation(uint32_t button) {
    if (const UiObject* b = Game_ToHostAs<UiObject>(button)) Delete_object(b->parent);
}

void Pick_up_member(uint32_t tile, uint32_t window) {
    uint16_t* word = word_of(tile, 80);
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    // Tested before anything changes, so a failed lookup or an empty tile leaves the formation as
    // it was and starts no drag.
    if (!word || !w || !*word) return;
    Carried_member = *word;
    *word = 0;
    Execute_method(tile_at(tile)->header.handle, UI_DRAW, 0);
    Create_drag_image(FORMATION_TILE_WIDTH, FORMATION_TILE_HEIGHT, 1);
    copy_portrait_to_drag_image(Carried_member);
    DragSpriteDescription.frames = 1;
    DragSpriteDescription.x = int16_t(DRAG_SPRITE_OFFSET - w->x);
    DragSpriteDescription.y = int16_t(DRAG_SPRITE_OFFSET - w->y);
    // Without a drag image the member is still carried, but no sprite is added.
    Drag_sprite = Drag_image_handle ? GFX_AddOverlay(Game_ToGame(&DragSpriteDescription)) : OVERLAY_NO_SLOT;
    Push_mouse_pointer(Mouse_pointer_address(POINTER_DRAG));
    // Static because its address is handed to Push_mouse_area and has to outlive this call. Width
    // and height are one tile smaller than the window's.
    static UiRect area;
    area = UiRect{w->x, w->y, uint16_t(w->width - FORMATION_TILE_WIDTH), uint16_t(w->height - FORMATION_TILE_HEIGHT)};
    Push_mouse_area(Game_ToGame(&area));
    // The tile given here is the one End_member_drag later finds as value1.
    Start_drag(DRAG_FORMATION_TILE, Game_RoutineId(&End_member_drag), tile, 0);
}

uint32_t Check_member_drop(uint32_t, uint32_t data, uint32_t) {
    // data leads to an address, and that address to the drag record; if either is missing, the
    // drop is refused.
    const uint32_t* record = Game_ToHostAs<uint32_t>(data);
    const DragRecord* r = record ? Game_ToHostAs<DragRecord>(*record) : nullptr;
    return r && r->kind == DRAG_FORMATION_TILE ? 1 : 0;
}

void Drop_member_on_tile(uint32_t tile, uint32_t) {
    uint16_t* word = word_of(tile, 100);
    if (!word) return;
    // On an occupied tile the two members change places. With member 1 carried onto member 4's
    // tile, the word becomes 1, Carried_member becomes 4, and the drag goes on with 4's portrait
    // in the same drag image.
    if (const uint16_t other = *word) {
        *word = Carried_member;
        Carried_member = other;
        copy_portrait_to_drag_image(other);
        Start_drag(DRAG_FORMATION_TILE, Game_RoutineId(&End_member_drag), tile, 0);
    } else {
        *word = Carried_member;
        Carried_member = 0;
        End_drag();
        // Undoes the pushes of Pick_up_member, the later one first. The exchange above leaves both
        // in place because the drag continues.
        Pop_mouse_area();
        Pop_mouse_pointer();
    }
    Execute_method(tile_at(tile)->header.handle, UI_DRAW, 0);
}

void End_member_drag(uint32_t record) {
    const DragRecord* r = Game_ToHostAs<DragRecord>(record);
    // Reuses the ordinary drop on the tile where the drag began. Straight after a pick-up that
    // tile is empty, so the member returns to it.
    if (r && r->kind == DRAG_FORMATION_TILE) Drop_member_on_tile(r->value1, record);
}
