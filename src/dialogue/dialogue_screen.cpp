// The conversation's screen: the map view darkened behind the text window,
// the active member's and the partner's portrait boxes and name plates, and
// a layer whose one object keeps the status area updating; see
// dialogue_menu.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/dialogue/dialogue_menu.h"
#include "src/dialogue_state.h"
#include "src/events/text_event.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/map/2d_view.h"
#include "src/map/map_palette.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/map/map3d.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

// Shading tables: black 50 %, black 40 %, white 30 %.
constexpr int kBlack50 = 0, kBlack40 = 1, kWhite30 = 7;
constexpr uint16_t kNameInk = 1;

uint32_t screen() { return Game_ToGame(&Screen_OPM); }

void shade(int16_t x, int16_t y, int16_t w, int16_t h, int table) {
    GFX_RecolourBox(screen(), x, y, w, h, Game_ToGame(ShadingTables[table]));
}

// A small portrait (34 x 37, colour 0 transparent) at (x, y).
void put_portrait(uint32_t handle, int16_t x, int16_t y) {
    const uint32_t pixels = MEM_ClaimPointer(handle);
    if (pixels && MEM_GetBlockSize(handle) >= uint32_t(SMALL_PORTRAIT_WIDTH) * SMALL_PORTRAIT_HEIGHT)
        GFX_PutMaskedBlock(screen(), x, y, SMALL_PORTRAIT_WIDTH, SMALL_PORTRAIT_HEIGHT, pixels);
    MEM_ReleasePointer(handle);
}

// Prints the character's name (16 characters and a terminator) with its
// left edge at x, or with its right edge at x when right-aligned, in ink 1:
// the status area's point changes, drawn while the talk goes on, leave
// their ink 7 in the style the conversation pushed.
void print_name(uint32_t character, int16_t x, bool right_aligned) {
    static char name[17];
    TEXT_SetDefaultInk(kNameInk);
    std::memset(name, 0, sizeof name);
    Get_character_name(character, Game_ToGame(name));
    const uint32_t text = Game_ToGame(name);
    if (right_aligned) x = int16_t(x - TEXT_GetTextWidth(text));
    TEXT_Print(screen(), x, 6, text);
}

}  // namespace

uint32_t Dialogue_screen_class() { return Status_area_screen_class(); }

void Build_dialogue_screen(uint32_t) {
    Draw_dialogue_screen();
    Push_object_layer(screen());
    Add_display_OPM(Game_ToGame(&Status_area_OPM));
    Dialogue.screen_object = Add_object(0, Dialogue_screen_class(), 0, 0, 0, Screen_width, Status_area_top);
}

void Remove_dialogue_screen(uint32_t) {
    Delete_object(Dialogue.screen_object);
    Dialogue.screen_object = 0;
    Pop_object_layer();
}

void Draw_dialogue_screen() {
    const int16_t H = int16_t(Status_area_top);
    Init_map_palettes();
    const uint16_t below = Get_module_kind(1);
    if (below == 1) {
        view_direct_opm = screen();
        Refresh_2D_map_display();
        view_direct_opm = 0;
    } else if (below == 2) {
        Draw_3D_map_view();
    }
    // The text window.
    shade(59, int16_t(H - 5), 252, 5, kBlack50);
    shade(306, 29, 5, int16_t(H - 34), kBlack50);
    shade(56, 26, 248, int16_t(H - 33), kBlack50);
    Draw_window_border(screen(), 49, 19, 262, uint16_t(H - 19));
    // The active member's portrait box.
    const uint16_t active = PartyList[0];
    const bool present = Party_member_present(active) != 0;
    shade(13, 16, 36, 31, kBlack50);
    Draw_window_background(screen(), 9, 4, 36, 39);
    Draw_box(screen(), 9, 4, 36, 39);
    if (present) put_portrait(PartyMemberHandles[active - 1].small_portrait, 10, 5);
    // The partner's portrait box.
    shade(319, 8, 36, 39, kBlack50);
    Draw_window_background(screen(), 315, 4, 36, 39);
    Draw_box(screen(), 315, 4, 36, 39);
    put_portrait(Dialogue.partner_portrait, 316, 5);
    // The active member's name plate; no name without a present member.
    shade(49, 8, 79, 12, kBlack50);
    Draw_window_background(screen(), 44, 4, 80, 12);
    shade(44, 4, 79, 1, kWhite30);
    shade(44, 15, 80, 1, kBlack40);
    shade(123, 5, 1, 10, kBlack40);
    if (present) print_name(Member_character_data(active), 46, false);
    // The partner's name plate, the name ending at x 314.
    shade(240, 8, 75, 12, kBlack50);
    Draw_window_background(screen(), 236, 4, 80, 12);
    shade(236, 4, 80, 1, kWhite30);
    shade(236, 15, 80, 1, kBlack40);
    shade(236, 5, 1, 10, kWhite30);
    print_name(Dialogue.partner_character, 314, true);
}

uint16_t Redraw_dialogue_screen_for_active_member() {
    if (Dialogue.drawn_active_member == PartyList[0]) return 0;
    Draw_dialogue_screen();
    Dialogue.drawn_active_member = PartyList[0];
    return 1;
}
