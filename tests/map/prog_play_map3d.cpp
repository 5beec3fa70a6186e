// The 3D map module in the whole game, on the play driver
// (support/kx_play.h); test_play_map3d.cpp runs it in a demo directory and
// checks what it reports.
//
//   map3d  a new game, debug mode, Alt+F2 to the 3D map 302 (the party on
//          (10, 10) facing west): the window and the camera on the
//          square; Up walks by whole steps of the key's speed until the
//          wall of (7, 10) stops the party in the border band of (8, 10);
//          the right button on that wall's sign rates it in reach and opens
//          the pop-up menu beside the pointer; facing south west into the
//          wall the party slides south; Left turns by the key's steps; a
//          click in the window's top left corner turns a right angle; Page
//          Up looks up twice and no further; Down walks back east; the
//          shown frame's hash.
#include <string>

#include "render3d/engine3d.h"
#include "src/game_state.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map3d_pick.h"
#include "src/map/map_pum.h"
#include "support/kx_play.h"
#include "zk/error.h"
#include "support/kx_play_steps.h"

namespace {

using namespace kx_play;

// The camera's X or Z in 1/65536 3D units.
int64_t fixed(int32_t whole, uint16_t fraction) { return int64_t(whole) * 65536 + fraction; }
int64_t camera_x() { return fixed(camera_3d.x, camera_3d.x_fraction); }
uint32_t camera_angle() { return camera_3d.angle >> 16 & 0x3FFF; }

void map3d(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    p.report("arrival", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("window", std::to_string(View_3D_window.x) + "," + std::to_string(View_3D_window.y) + "," +
                           std::to_string(View_3D_window.width) + "," + std::to_string(View_3D_window.height));
    p.report("module_kind", Module_stack[1].kind);
    p.report("camera", std::to_string(camera_3d.x) + "," + std::to_string(camera_3d.z) + "," +
                           std::to_string(camera_angle()) + "," + std::to_string(camera_3d.height));
    p.report("square_size", MapInfo.sound_square_size);

    // Up (facing west): every step moves by (t x 166) / 2 along the view
    // (scale 2 for the lab's exponent 9), 20.75 units a tick, until the
    // wall of (7, 10) stops the party in the border band of (8, 10).
    const int64_t x0 = camera_x();
    if (!p.hold(SDLK_UP, 2) || !p.frames(2)) return;
    const int64_t first = x0 - camera_x();
    p.report("up_whole_steps", first % (83 * 16384) == 0 && first > 0 ? first / (83 * 16384) : -1);
    p.report("up_z_unchanged", camera_3d.z == 1280 && camera_3d.z_fraction == 0);
    if (!p.hold(SDLK_UP, 60) || !p.frames(2)) return;
    p.report("after_wall", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("band_offset", camera_3d.x - 7 * 512);

    // The right button on the sign ahead (the wall of (7, 10), Examine, one
    // square away): the pick rates it in reach; the release opens the map
    // pop-up menu at the pointer + (16, -40).
    const int px = View_3D_window.x + 180, py = View_3D_window.y + 96;
    p.mouse_move(px, py);
    if (!p.frames(2)) return;
    p.button(SDL_BUTTON_RIGHT, true);
    if (!p.frames(4)) return;
    p.report("pick_module", Module_stack[Module_depth].kind == 0 && Module_stack[Module_depth].flags == 5);
    p.report("pick", std::to_string(MapPopupTarget.reach_state) + "," + std::to_string(MapPopupTarget.x) + "," +
                         std::to_string(MapPopupTarget.y) + "," + std::to_string(MapPopupTarget.trigger_modes) + "," +
                         std::to_string(MapPopupTarget.distance));
    p.button(SDL_BUTTON_RIGHT, false);
    if (!p.until("map pop-up menu", [] { return Play::popup_entry(696).handle != 0; }, 120) || !p.frames(2)) return;
    const Play::Object entry = Play::popup_entry(696);
    p.report("menu_offset", std::to_string(entry.x - px) + "," + std::to_string(entry.y - py));
    if (!p.click(entry.x + entry.width / 2, entry.y + 3, SDL_BUTTON_RIGHT) ||
        !p.until("the menu closed", [] { return Play::popup_entry(696).handle == 0 && on_the_map(); }, 120))
        return;

    // Facing south west into that wall: the diagonal steps (dz = dx) try
    // (0, dz) first and slide south along it.
    camera_3d.angle = 6144u << 16;
    const int32_t wall_x = camera_3d.x, wall_z = camera_3d.z;
    if (!p.hold(SDLK_UP, 8) || !p.frames(2)) return;
    // Once the band is reached only the south component passes.
    p.report("slide_x_offset", camera_3d.x - 7 * 512);
    p.report("slide_moved_west", wall_x - camera_3d.x);
    p.report("slid_south", wall_z - camera_3d.z);
    p.report("slide_square", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    if (!p.hold(SDLK_UP, 30) || !p.frames(2)) return;
    p.report("after_slide", std::to_string(GameState.x) + "," + std::to_string(GameState.y));

    // Left: turns of t x 40.
    const uint32_t a0 = camera_angle();
    if (!p.hold(SDLK_LEFT, 3) || !p.frames(2)) return;
    const uint32_t turned = (camera_angle() - a0) & 0x3FFF;
    p.report("left_turn_steps", turned % 40 == 0 && turned > 0 ? int(turned / 40) : -1);

    // The top left corner: a right angle to the left, 4096, from north.
    camera_3d.angle = 0;
    if (!p.click(View_3D_window.x + 5, View_3D_window.y + 5) || !p.frames(12)) return;
    p.report("corner_turn", camera_angle());
    p.report("view_direction", GameState.view_direction);

    // Page Up: 48, 96, then no further.
    std::string looks;
    for (int i = 0; i < 3; i++) {
        if (!p.key(SDLK_PAGEUP) || !p.frames(4)) return;
        looks += (i ? "," : "") + std::to_string(camera_3d.look_offset);
    }
    p.report("looks", looks);
    for (int i = 0; i < 2; i++)
        if (!p.key(SDLK_PAGEDOWN) || !p.frames(4)) return;
    p.report("look_back", camera_3d.look_offset);

    // Facing west: Down walks east, back into (9, 11).
    if (!p.hold(SDLK_DOWN, 50) || !p.frames(3)) return;
    p.report("after_back", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("errors", ERROR_num_errors);
    p.report("frame_hash", Play::hash(p.screen()));
}

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"map3d", map3d}}); }
