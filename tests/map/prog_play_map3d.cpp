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
//   view   map 302 by the debug jump, facing west at the wall three squares
//          ahead: the watcher drawn where his figure projects; the rest of
//          the drawn view against a double-precision projection of
//          the demo's wall and floor textures, the presented picture against
//          the shown page (enhanced rendering off) or inside the window
//          against the overlay's drawing buffer (on).
//   save   map 302, a few steps and a turn, a save into slot 1 and the load
//          of that slot: the camera where it was.
//   down   a new game, Up and Left held together from the start onto map
//          300's Map exit square: map 302 in 3D, the party on its arrival
//          square facing west, the camera there.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render3d/engine3d.h"
#include "src/bit_arrays.h"
#include "src/game_state.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map3d_pick.h"
#include "src/map/map_pum.h"
#include "src/map/npc_slots.h"
#include "src/sound.h"
#include "src/ui/selwin.h"
#include "platform/display_flip.h"
#include "zk/mem.h"
#include "support/kx_play.h"
#include "tools/demo_gen/demo_data.h"
#include "render3d/scene_fixture.h"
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


// ---- The view against an independent projection ----------------------------

// The ray caster of the 3D view's own tests (render3d/scene_fixture.h)
// walks the map's squares in engine units; the demo's square size (512) is
// the fixture's.
using scene_fixture::Hit;
Hit cast(const std::vector<uint8_t>& squares, int map_w, int map_h, int c, int r) {
    return scene_fixture::Cast(squares, map_w, map_h, c, r);
}

// The page's pixels that the watcher (map 302's standing NPC) covers: where
// the same view without him differs. Reports how many there are, their
// columns and the column his figure's centre projects to; empty on a failed
// step.
std::vector<bool> watcher_pixels(Play& p, const std::vector<uint8_t>& page) {
    const uint16_t n = demo_data::kDungeonWatcherSlot;
    const uint32_t bit = uint32_t(GameState.map - 1) * NPC_SLOT_COUNT + n;
    const NpcSlot& slot = NpcSlots[n];
    // Camera space as the view's rays (scene_fixture::Cast) span it: ahead
    // along (-sin, cos), a column c to the right along (cos, sin) per
    // proj_x / c.
    const double sin = R3D_frame.sin / 16384.0, cos = R3D_frame.cos / 16384.0;
    const double scale = double(Engine_3D_params.square_size) / square_size_3d;  // engine units a map unit
    const double figure_z = slot.pixel_y - square_size_3d / 2 + demo_data::kDungeonWatcherFigureZ;
    const double rx = slot.pixel_x * scale - R3D_frame.camera_x, rz = figure_z * scale - R3D_frame.camera_z;
    const double ahead = -rx * sin + rz * cos, across = rx * cos + rz * sin;
    p.report("watcher_present", slot.present);
    p.report("watcher_column",
             ahead > 0 ? int(std::lround(View_3D.centre_column + Engine_3D_params.proj_x * across / ahead)) : -1);
    Modify_bit(3, bit, 1);
    if (!p.frames(3)) return {};
    const std::vector<uint8_t> empty = p.screen();
    Modify_bit(3, bit, 0);
    if (!p.frames(3)) return {};
    std::vector<bool> mask(page.size());
    int count = 0, left = W, right = -1;
    for (size_t i = 0; i < page.size() && i < empty.size(); i++)
        if (page[i] != empty[i]) {
            mask[i] = true;
            count++;
            left = std::min(left, int(i % W) - View_3D_window.x);
            right = std::max(right, int(i % W) - View_3D_window.x);
        }
    p.report("watcher_pixels", count);
    p.report("watcher_columns", std::to_string(left) + "," + std::to_string(right));
    return mask;
}

void view(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    // The pointer below the view, off the sampled pixels.
    p.mouse_move(350, 230);
    if (!p.frames(3)) return;
    // The demo lab gives wall n and floor n texture n: walls stored by
    // columns (texel (u, v) at 64u + v), floors by runs (at 64(63 - v) + u).
    const std::string walls = Play::file("XLDLIBS/3DWALLS0.XLD"), floors = Play::file("XLDLIBS/3DFLOOR0.XLD");
    if (Engine_3D_params.square_size != 2 * scene_fixture::kSquare) return p.fail("not the fixture's square size");
    std::vector<uint8_t> squares(size_t(MapInfo.width) * MapInfo.height * 3);
    if (const uint32_t map = MapInfo.data_handle ? MEM_ClaimPointer(MapInfo.data_handle) : 0) {
        std::memcpy(squares.data(), Game_ToHost(map + MapInfo.squares_offset), squares.size());
        MEM_ReleasePointer(MapInfo.data_handle);
    }
    const std::vector<uint8_t> page = p.screen();
    // The watcher down the corridor south of this one, seen through its
    // opening: the pixels where the view without him (his NPC-off bit set)
    // differs are his, and the projection below leaves them out.
    const std::vector<bool> watcher = watcher_pixels(p, page);
    if (watcher.empty()) return;
    // Read after the frames above: an allocation may move the tables' block.
    const uint8_t* shades = static_cast<const uint8_t*>(Game_ToHost(R3D_frame.shade_tables));
    // A pixel matches when some shade level turns a texel within reach of
    // the projected one into it; all samples of one depth (a face across
    // the view; a wall column; a floor row) must agree on one level.
    std::map<int, std::set<int>> levels_of_depth;
    struct Sample {
        int depth_key;
        uint8_t shown, texel;  // the texel at the projected point itself
    };
    std::vector<Sample> samples;
    int walls_checked = 0, floors_checked = 0, wrong = 0;
    for (int y = 8; y < View_3D_window.height - 8; y += 7)
        for (int x = 40; x < View_3D_window.width - 40; x += 11) {
            const int c = x - View_3D.centre_column, r = y - View_3D.horizon_row;
            const Hit h = cast(squares, MapInfo.width, MapInfo.height, c, r);
            if ((h.kind != 1 || h.number != 1) && (h.kind != 2 || h.number < 1 || h.number > 3)) continue;
            // Away from face and square edges, and off the wall's sign.
            bool inside = true;
            double per_u = 0, per_v = 0;
            for (int d = 0; d < 4 && inside; d++) {
                const int dc = d == 0 ? 2 : d == 1 ? -2 : 0, dr = d == 2 ? 2 : d == 3 ? -2 : 0;
                const Hit e = cast(squares, MapInfo.width, MapInfo.height, c + dc, r + dr);
                inside = e.kind == h.kind && e.square == h.square && e.face == h.face;
                per_u = std::max(per_u, std::fabs(e.u - h.u) / 2);
                per_v = std::max(per_v, std::fabs(e.v - h.v) / 2);
            }
            if (!inside || (h.kind == 1 && h.u > 18 && h.u < 46 && h.v > 24 && h.v < 40)) continue;
            if (watcher[size_t(View_3D_window.y + y) * W + View_3D_window.x + x]) continue;
            const std::string tex = xld_subfile(h.kind == 1 ? walls : floors, h.number - 1);
            if (tex.size() < 4096) continue;
            // One texel, plus the integer stepping the engine documents
            // (a wall column ends late, a floor span takes u a pixel late).
            const double reach_u = 1 + (h.kind == 1 ? 2.5 : 1.5) * per_u, reach_v = 1 + (h.kind == 1 ? 2.5 : 1.5) * per_v;
            const uint8_t shown = page[size_t(View_3D_window.y + y) * W + View_3D_window.x + x];
            const auto texel_at = [&](int u, int v) {
                const int cu = u & 63, cv = v & 63;
                return uint8_t(tex[h.kind == 1 ? cu * 64 + cv : (63 - cv) * 64 + cu]);
            };
            std::set<int> levels;
            for (int u = int(std::floor(h.u - reach_u)); u <= int(h.u + reach_u); u++)
                for (int v = int(std::floor(h.v - reach_v)); v <= int(h.v + reach_v); v++) {
                    const uint8_t t = texel_at(u, v);
                    for (int level = 0; level < 64; level++)
                        if (shades && shades[level * 256 + t] == shown) levels.insert(level);
                }
            (h.kind == 1 ? walls_checked : floors_checked)++;
            if (levels.empty()) {
                if (wrong++ < 5)
                    p.report("texel_wrong_" + std::to_string(wrong),
                             std::to_string(x) + "," + std::to_string(y) + " kind " + std::to_string(h.kind) +
                                 " u " + std::to_string(h.u) + " v " + std::to_string(h.v));
                continue;
            }
            // A face across the view (facing west, as the camera looks)
            // lies at one depth; other faces at one depth a column.
            const int depth_key = h.kind == 2     ? y
                                  : h.face == 3   ? -1 - h.square
                                                  : 100000 + h.square * 1000 + x;
            samples.push_back({depth_key, shown, texel_at(int(std::floor(h.u)), int(std::floor(h.v)))});
            auto [it, fresh] = levels_of_depth.try_emplace(depth_key, levels);
            if (!fresh) {
                std::set<int> both;
                for (int l : levels)
                    if (it->second.count(l)) both.insert(l);
                it->second = both;
            }
        }
    int no_common_level = 0;
    for (const auto& [key, levels] : levels_of_depth)
        if (levels.empty() && no_common_level++ < 3) p.report("no_level_" + std::to_string(no_common_level), key);
    // Most samples (all but those beside a texel edge) are that very texel
    // in their depth's level.
    int exact = 0;
    for (const Sample& sm : samples)
        for (int level : levels_of_depth[sm.depth_key])
            if (shades[level * 256 + sm.texel] == sm.shown) {
                exact++;
                break;
            }
    p.report("exact_percent", samples.empty() ? 0 : 100 * exact / samples.size());
    p.report("walls_checked", walls_checked);
    p.report("floors_checked", floors_checked);
    p.report("texels_wrong", wrong);
    p.report("depths_without_one_level", no_common_level);
    if (Game_UseEnhanced3DEngine == 0) {
        p.report("presented_matches_screen", p.presented_matches_screen());
    } else {
        // Inside the window, where the page shows the view, the presented
        // picture is the overlay's drawing buffer through the palette.
        const std::vector<uint32_t> shown = p.presented();
        const _overlay_info_ info = Game_OverlayDisplay;
        const std::vector<uint32_t> pal = p.palette();
        int differ = 0, compared = 0;
        const std::vector<uint8_t> now = p.screen();
        for (int y = info.y; shown.size() == size_t(4) * W * H && info.draw_buffer && y < info.y + info.height; y++)
            for (int x = info.x; x < info.x + info.width; x++) {
                if (now[size_t(y) * W + x] != info.copy_buffer[size_t(y) * W + x]) continue;
                for (int k = 0; k < 4; k++) {
                    const int ox = 2 * x + (k & 1), oy = 2 * y + (k >> 1);
                    compared++;
                    differ += shown[size_t(oy) * 2 * W + ox] !=
                              pal[info.draw_buffer[size_t(oy) * DISPLAY_BASIC_OVERLAY_PITCH + ox]];
                }
            }
        p.report("overlay_state", info.state);
        p.report("overlay_compared", compared);
        p.report("overlay_differ", differ);
    }
    p.report("errors", ERROR_num_errors);
}


// ---- A save and its load ----------------------------------------------------

std::string camera_text() {
    return std::to_string(camera_3d.x) + "." + std::to_string(camera_3d.x_fraction) + "," +
           std::to_string(camera_3d.z) + "." + std::to_string(camera_3d.z_fraction) + "," +
           std::to_string(camera_3d.angle);
}

bool saved_game_list(Play& p) {
    return p.until("saved-game list", [] { return !Play::objects_of_class(List_entry_class()).empty(); }, 300);
}

void save(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    // Off the entry's camera: a few steps west and a turn.
    if (!p.hold(SDLK_UP, 6) || !p.hold(SDLK_LEFT, 4) || !p.frames(2)) return;
    const std::string before = camera_text();
    p.report("saved_camera", before);
    p.report("saved_square", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    // The demo's saved games are 98 and 99: slot 1 is free and, once
    // written, the first the load lists.
    const bool slot_taken = Play::exists("SAVES/SAVE.001");
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextSave, "Save game") || !saved_game_list(p)) return;
    if (!p.click_object(Play::objects_of_class(List_entry_class()).front())) return;
    if (slot_taken && !answer_yes(p)) return;
    if (!p.frames(5) || !p.text("cave") || !p.key(SDLK_RETURN) || !p.until("menu after the save", menu_shown, 600))
        return;
    p.check("save.001 written", Play::exists("SAVES/SAVE.001"));
    // Off the saved spot again before the load.
    if (!choose(p, kTextContinue, "Continue") || !p.until("the map again", on_the_map, 300)) return;
    if (!p.hold(SDLK_DOWN, 6) || !p.hold(SDLK_RIGHT, 4) || !p.frames(2)) return;
    p.report("moved_on", camera_text() != before);
    if (!p.key(SDLK_ESCAPE) || !p.until("main menu in the game", menu_shown, 600)) return;
    if (!choose(p, kTextLoad, "Load game") || !saved_game_list(p)) return;
    if (!p.click_object(Play::objects_of_class(List_entry_class()).front())) return;
    if (!p.until("the map of the loaded game", [] { return on_the_map() && MapInfo.loaded; }, 1200) || !p.frames(3))
        return;
    p.report("loaded_map", GameState.map);
    p.report("loaded_is_3d", MapInfo.is_3d);
    p.report("loaded_square", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("loaded_camera", camera_text());
    p.report("errors", ERROR_num_errors);
}

// ---- Keys as a real window sends them ------------------------------------------

// Presses sym and holds it for n ticks as an X server sends a held key: the
// press, after 40 ticks (its 660 ms delay) an auto-repeat every second
// tick, then the release.
bool hold_repeating(Play& p, SDL_Keycode sym, uint32_t n) {
    p.key_down(sym);
    for (uint32_t t = 1; t < n; t++) {
        if (!p.frames(1)) return false;
        if (t >= 40 && (t - 40) % 2 == 0) p.key_repeat(sym);
    }
    const bool held = p.frames(1);
    p.key_up(sym);
    return held && p.frames(1);
}

// On map 302 facing west: Up held for 24 ticks, then Right for 96, each as
// a real window sends it; the distance walked in 1/100 units and the angle
// turned.
void rates(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    const int64_t x0 = camera_x();
    if (!hold_repeating(p, SDLK_UP, 24) || !p.frames(3)) return;
    p.report("walked", (x0 - camera_x()) * 100 / 65536);
    const uint32_t a0 = camera_angle();
    if (!hold_repeating(p, SDLK_RIGHT, 96) || !p.frames(3)) return;
    p.report("turned", (a0 - camera_angle()) & 0x3FFF);
    p.report("errors", ERROR_num_errors);
}

// ---- Listener and edge markers ----------------------------------------------------

// On map 302: the listener of positional sounds after a few steps and a
// turn; then the pointer on each edge area of the view: which of the six
// edge markers the view's pixels (the screen pixel map, without the
// pointer) show at the marker's place, and whether it is gone once the
// pointer has left the edges.
void edges(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    if (!p.hold(SDLK_DOWN, 20) || !p.hold(SDLK_LEFT, 10) || !p.frames(3)) return;
    p.report("camera", std::to_string(camera_3d.x) + "," + std::to_string(camera_3d.z) + "," +
                           std::to_string(camera_angle()));
    p.report("listener", std::to_string(SoundState.listener_x) + "," + std::to_string(SoundState.listener_y) + "," +
                             std::to_string(SoundState.listener_angle));
    const int w = View_3D_window.width, h = View_3D_window.height, x0 = View_3D_window.x, y0 = View_3D_window.y;
    const auto shown = [&](int k, int x, int y) {
        const uint8_t* view = Game_ToHostAs<const uint8_t>(View_3D_OPM.data);
        int same = 0, drawn = 0;
        for (int r = 0; r < EDGE_MARKER_SIZE; r++)
            for (int c = 0; c < EDGE_MARKER_SIZE; c++) {
                const uint8_t m = Edge_marker_images[k][r * EDGE_MARKER_SIZE + c];
                if (!m) continue;
                drawn++;
                same += view[(y + r) * View_3D_OPM.bytes_per_line + x + c] == m;
            }
        return drawn && same == drawn;
    };
    struct Edge {
        int px, py, mx, my;  // pointer in the view, the marker's place
    };
    const Edge places[6] = {{5, 5, 0, 0},          {190, 0, 182, 0},          {w - 5, 5, w - 16, 0},
                            {5, h - 2, 0, h - 16}, {190, h - 1, 182, h - 16}, {w - 5, h - 2, w - 16, h - 16}};
    std::string markers;
    for (int k = 0; k < 6; k++) {
        const Edge& e = places[k];
        p.mouse_move(x0 + e.px, y0 + e.py);
        if (!p.frames(3)) return;
        std::string at;
        for (int j = 0; j < 6; j++) at += shown(j, places[j].mx, places[j].my) ? char('0' + j) : '-';
        markers += (k ? " " : "") + at;
    }
    p.mouse_move(x0 + w / 2, y0 + h / 2);
    if (!p.frames(3)) return;
    std::string after;
    for (int j = 0; j < 6; j++) after += shown(j, places[j].mx, places[j].my) ? char('0' + j) : '-';
    p.report("markers", markers);
    p.report("markers_after", after);
    p.report("errors", ERROR_num_errors);
}

// ---- Down from map 300 --------------------------------------------------------

void down(Play& p) {
    if (!new_game(p)) return;
    // Up and Left together: diagonal steps north-west to the square beside
    // the exit; released there and pressed again, the step taken at the
    // press reaches the exit at once. Both stay held, auto-repeating, for 60
    // ticks after the arrival on map 302, where they do not act: they were
    // pressed before the exit.
    p.key_down(SDLK_UP);
    p.key_down(SDLK_LEFT);
    if (!p.until("beside the exit", [] {
            return GameState.x == demo_data::kDungeonExitX + 1 && GameState.y == demo_data::kDungeonExitY + 1;
        }, 2400))
        return;
    p.key_up(SDLK_LEFT);
    p.key_up(SDLK_UP);
    if (!p.frames(30)) return;
    p.key_down(SDLK_UP);
    p.key_down(SDLK_LEFT);
    const auto past = [] {
        return GameState.map == 302 || GameState.y < demo_data::kDungeonExitY || GameState.x < demo_data::kDungeonExitX;
    };
    bool moved = p.until("map 302", past, 2400);
    for (uint32_t t = 0; moved && t < 60; t++) {
        if (t % 2 == 0) {
            p.key_repeat(SDLK_UP);
            p.key_repeat(SDLK_LEFT);
        }
        moved = p.frames(1);
    }
    p.key_up(SDLK_LEFT);
    p.key_up(SDLK_UP);
    if (!moved || !p.until("the 3D map", on_the_map, 600) || !p.frames(5)) return;
    p.report("map", GameState.map);
    p.report("is_3d", MapInfo.is_3d);
    p.report("module_kind", Module_stack[1].kind);
    p.report("square", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    p.report("view_direction", GameState.view_direction);
    p.report("camera", std::to_string(camera_3d.x) + "," + std::to_string(camera_3d.z) + "," +
                           std::to_string(camera_angle()));
    p.report("errors", ERROR_num_errors);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv, {{"map3d", map3d}, {"view", view}, {"save", save}, {"down", down}, {"rates", rates}, {"edges", edges}});
}
