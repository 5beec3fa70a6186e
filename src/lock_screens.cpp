// The shared parts of the door and chest screens; see lock_screens.h.
#include "src/lock_screens.h"

#include "platform/gamemem.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/ui/popup.h"
#include "src/game_screens.h"
#include "src/invento.h"
#include "src/party.h"
#include "src/ui/pictures.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

// Gives screens that pair a left picture window with the active member's inventory one common way
// to open, draw and close. Opening goes in stages, each noted in a LockScreenSetup flag once
// reached, and Close_lock_screen reads the flags to undo just those stages. No function here
// raises the picture flag: the caller that loads the window's picture has to. Drawing takes the
// window's ground from the back buffer, then lays the picture and the title over it.
constexpr int16_t kTitleX = 4, kTitleY = 1;
constexpr uint16_t kTitleWidth = 127;

uint32_t screen_map() { return Game_ToGame(&Screen_OPM); }

// The background copy comes first, as it would wipe out the picture and title. The title's place
// is fixed on the screen, not relative to o, so it fits a window at (0, 0): 4 + 127 + 4 pixels
// make up the 135 of the left part.
void draw_ground(const UiObject& o, uint16_t title) {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen_map(), o.x, o.y, o.width, o.height, o.x, o.y);
    Show_picture(screen_map(), o.x, o.y, o.width, o.height);
    if (!title) return;
    TEXT_SetDefaultInk(1);
    TEXT_PrintCentredWithRules(screen_map(), kTitleX, kTitleY, kTitleWidth, System_text_address(title));
}

}  // namespace

bool Open_lock_screen_member(LockScreenSetup& setup, uint16_t exit_text, uint32_t exit_function) {
    setup = LockScreenSetup{};
    const uint16_t active = PartyList[0];
    Inventory_member = active;
    Inventory_data_handle = active >= 1 && active <= 6 ? Member_character_data(active) : 0;
    if (!Load_full_body_picture()) {
        Pop_module();
        return false;
    }
    // Raised only now, since Close_lock_screen answers this flag with Exit_inventory_screen. After
    // a failed load all flags are still false and closing does nothing.
    setup.member = true;
    ExitButtonRecord.description = exit_text;
    ExitButtonRecord.function = exit_function;
    return true;
}

void Build_lock_screen_parts(LockScreenSetup& setup, uint32_t left_class) {
    Left_display_handle = Add_object(Root_object_handle, left_class, 0, 0, 0, LEFT_PART_WIDTH, Status_area_top);
    Inventory_screen_handle = Add_object(Root_object_handle, Inventory_screen_class(), 0, int16_t(LEFT_PART_WIDTH),
                                         0, uint16_t(Screen_width - LEFT_PART_WIDTH), Status_area_top);
    if (Left_display_handle) Execute_method(Left_display_handle, UI_DRAW, 0);
    if (Inventory_screen_handle) Execute_method(Inventory_screen_handle, UI_DRAW, 0);
    // Set even if an Add_object gave 0, so the take-down still restores the main area.
    setup.screen = true;
}

void Remove_lock_screen_parts(LockScreenSetup& setup) {
    Remove_inventory_screen(0);
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), screen_map(), 0, 0, 360, Status_area_top, 0, 0);
    Refresh_display();
    setup.screen = false;
}

// The screen goes first, while the member's data and the picture its parts show are still loaded.
// The final reset makes a second call harmless.
void Close_lock_screen(LockScreenSetup& setup) {
    if (setup.screen) Remove_lock_screen_parts(setup);
    if (setup.member) Exit_inventory_screen();
    if (setup.picture) Free_picture();
    setup = LockScreenSetup{};
}

void Show_chain_text(uint16_t n) {
    if (n == 255) return;
    const EventContext* c = Top_event_context();
    if (c) Show_narration_block_text(c->text_handle, n);
}

void Draw_picture_window(uint32_t window, uint16_t title) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return;
    // Drawing works on a copy of the header, so its rectangle and handle stay the same throughout.
    // The children come last, on top of the picture.
    const UiObject o = *w;
    draw_ground(o, title);
    Execute_child_methods(o.handle, UI_DRAW, 0);
}

// Two addresses are followed, data to the cell and the cell to the rectangle; if either fails,
// nothing is drawn and the clip is untouched.
void Draw_picture_window_clipped(uint32_t window, uint32_t data, uint16_t title) {
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    const auto* r = cell ? static_cast<const UiRect*>(Game_ToHostChecked(*cell, sizeof(UiRect))) : nullptr;
    if (!w || !r) return;
    const UiObject o = *w;
    OPM& map = Screen_OPM;
    // The clip belongs to the whole screen map, so it must be put back or later drawing would stay
    // confined to this rectangle.
    const int16_t saved[4] = {map.clip_x, map.clip_y, map.clip_width, map.clip_height};
    map.clip_x = r->x;
    map.clip_y = r->y;
    map.clip_width = int16_t(r->width);
    map.clip_height = int16_t(r->height);
    draw_ground(o, title);
    map.clip_x = saved[0];
    map.clip_y = saved[1];
    map.clip_width = saved[2];
    map.clip_height = saved[3];
}
