// The 2D map module: Init and Exit, the screen, one game frame, the view
// update, the light of 2D maps and the conversions.
#include "src/map/2d_map.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/debug_window.h"
#include "src/game_errors.h"
#include "src/animphase.h"
#include "src/game.h"
#include "src/game.h"
#include "src/magic.h"
#include "src/game_state.h"
#include "src/map/2d_input.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/map/map_display.h"
#include "src/map/map_palette.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/npc_sight.h"
#include "src/party.h"
#include "src/party_light.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "src/ui/colours.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Runs the 2D map as a module: Init loads the tile set, figures and view, Build puts them on the
// screen, and Remove and Exit take them down again. Update_2D_map advances the trail, the NPCs and
// the game time and holds the frame rate, while Update_2D_map_view redraws figures, light and
// scroll position. The tile set number in the map data selects the icon files as well as the
// figure size. Setup state is kept in globals, which lets Exit follow an Init that stopped
// halfway.
const uint16_t BigFiguresTable[12] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1};

ModuleRecord Map2DModule = {0,
                            0,
                            0,
                            1,
                            Game_RoutineId(&Update_2D_map),
                            Game_RoutineId(&Init_2D_map),
                            Game_RoutineId(&Exit_2D_map),
                            Game_RoutineId(&Build_2D_map_screen),
                            Game_RoutineId(&Remove_2D_map_screen),
                            Game_RoutineId(&Update_map_display)};

uint32_t Map2D_last_update_tick = 0;
uint16_t Map2D_object = 0;
uint16_t Map2D_screen_built = 0;
// Update_2D_map waits through this pointer, so another wait can be put in place without changing
// the frame code.
void (*Map2D_wait_ticks)(int) = &Game_WaitTimerTicks;

namespace {

const char* const kSourceFile = "src\\map\\2d_map";
constexpr uint16_t LIGHT_MODE_DAYLIGHT = 2;

// What the last Init set up, so that Exit undoes only that.
uint16_t g_party_figures_set_up = 0;
uint16_t g_npcs_set_up = 0;

uint32_t view_map_address(int i) {
    return Game_ToGame(&view_scroll_buffer) + offsetof(ScrollBuffer, view_maps) + uint32_t(i) * sizeof(OPM);
}

// Zeroing the caller's handle makes a second call harmless and lets Exit run when some files were
// not loaded.
void free_handle(uint32_t& handle) {
    if (handle) MEM_FreeMemory(handle);
    handle = 0;
}

}  // namespace

// ---- Init and Exit --------------------------------------------------------------------------

void Init_2D_map(uint32_t) {
    MapInfo.sound_square_size = 16;
    Restore_ambient_sounds(320);
    // The view geometry is fixed: 24 x 13 squares of 16 x 16, 360 x 192 pixels.
    uint16_t tile_set = 0;
    // Byte 6 of the map data is the tile set number, so the block must be longer than 6 bytes;
    // otherwise tile set 0 is used.
    if (const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle))
        if (MEM_GetBlockSize(MapInfo.data_handle) > 6) tile_set = Game_ToHostAs<const uint8_t>(data)[6];
    MEM_ReleasePointer(MapInfo.data_handle);

    Map2D_last_update_tick = 0;
    // Tile sets past the table get small figures. Tile set 3 gives big ones, and with them an NPC
    // contact distance of 32 instead of 16.
    big_figures = tile_set < 12 ? BigFiguresTable[tile_set] : 0;
    NPC_contact_distance = big_figures ? 32 : 16;
    // Cleared before the loads, so that Exit after a failed load does not take down figures that
    // were not set up.
    g_party_figures_set_up = g_npcs_set_up = 0;

    struct Load {
        uint16_t file_type;
        uint32_t* handle;
        uint16_t line;
    };
    for (const Load& l : {Load{1, &Map2D_icon_data_handle, 252}, Load{2, &Map2D_icon_graphics_handle, 262},
                          Load{16, &Map2D_block_list_handle, 272}}) {
        *l.handle = Load_subfile(l.file_type, tile_set);
        // Handles loaded before the failure are kept; Exit_2D_map frees them.
        if (!*l.handle) {
            Push_game_error(GAME_ERR_FILE_ACCESS, l.line, kSourceFile);
            Request_game_exit();
            return;
        }
    }
    Setup_2D_view_buffer();
    party_hidden = 0;
    // Set before the call, so Exit also cleans up after an Init_party_figures that failed partway.
    g_party_figures_set_up = 1;
    if (!Init_party_figures()) return;
    Init_2D_NPCs();
    g_npcs_set_up = 1;
    view_figure_count = 0;
    Draw_party_2D();
    Draw_NPCs_2D();
    Init_2D_view();
}

void Exit_2D_map(uint32_t) {
    // Teardown runs in reverse order of Init: view, NPCs, party figures, then the files.
    Exit_2D_view();
    if (g_npcs_set_up) Exit_2D_NPCs();
    if (g_party_figures_set_up) Exit_party_figures();
    g_npcs_set_up = g_party_figures_set_up = 0;
    free_handle(Map2D_icon_data_handle);
    free_handle(Map2D_block_list_handle);
    free_handle(Map2D_icon_graphics_handle);
}

// ---- Screen ---------------------------------------------------------------------------------

void Build_2D_map_screen(uint32_t) {
    if (Map2D_screen_built) return;
    // The palette has to be loaded before the light, which blends from the map's day palette.
    Load_map_palette();
    Init_2D_light();
    for (int i = 0; i < 4; i++) Add_display_OPM(view_map_address(i));
    Map2D_object = Add_object(Root_object_handle, Map2D_object_class(), 0, 0, 0, VIEW_WIDTH, VIEW_HEIGHT);
    Map2D_screen_built = 1;
}

void Remove_2D_map_screen(uint32_t) {
    if (!Map2D_screen_built) return;
    // The object goes before the display OPMs, the reverse of the build.
    Delete_object(Map2D_object);
    Map2D_object = 0;
    for (int i = 0; i < 4; i++) Remove_display_OPM(view_map_address(i));
    Finish_map_display();
    Map2D_screen_built = 0;
}

// ---- One frame ------------------------------------------------------------------------------

void Update_2D_map(uint32_t) {
    Run_module_frame();
    Update_party_trail();
    Move_NPCs_2D(Elapsed_NPC_steps());
    // The comparison keeps the unsigned count from wrapping: 2 pending steps at speed 3 leave 0.
    pending_trail_steps = uint16_t(pending_trail_steps > trail_speed ? pending_trail_steps - trail_speed : 0);
    Update_game_time(uint16_t(trail_speed * 50));
    // At most one frame per 3 ticks. A tick counter behind the last frame
    // (it was set back) waits no longer than a whole frame.
    const int32_t elapsed = int32_t(timer_value - Map2D_last_update_tick);
    // One elapsed tick waits 2 more, 5 wait none, and -40 is raised to 0 and waits 3. The signed
    // difference also stays right when the tick counter wraps.
    if (elapsed < 3) Map2D_wait_ticks(3 - std::max(elapsed, 0));
    // The timer is read again after the wait, so the next frame is measured from the end of this
    // one.
    Map2D_last_update_tick = timer_value;
}

void Update_2D_map_view() {
    Animate_map_colours();
    Set_listener_position(int32_t(GameState.x) * 16, int32_t(GameState.y) * 16, 0);
    // The count restarts before the two draw calls, as in Init_2D_map, so figures of the previous
    // update do not remain counted.
    view_figure_count = 0;
    Draw_party_2D();
    Draw_NPCs_2D();
    Update_2D_light();
    Set_2D_scroll_position();
    if (DebugLevel == 0) return;
    uint16_t underlay = 0, overlay = 0;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle);
    // The party position counts squares from 1, the map reader from 0.
    Read_2D_square(data, size, int32_t(GameState.x) - 1, int32_t(GameState.y) - 1, &underlay, &overlay);
    MEM_ReleasePointer(MapInfo.data_handle);
    const uint32_t status = Game_ToGame(&Status_area_OPM);
    OPM_FillBox(status, 181, 3, 80, 40, 192);
    // The debug style takes the default font the first time it is used without one.
    if (!DebugTextStyle.font) DebugTextStyle.font = TEXT_DefaultStyle.font;
    TEXT_PushStyle(Game_ToGame(&DebugTextStyle));
    TEXT_PrintFormatted(status, 182, 4, "Underlay : %lu", uint32_t(underlay));
    TEXT_PrintFormatted(status, 182, 14, "Overlay : %lu", uint32_t(overlay));
    TEXT_PopStyle();
}

// ---- Light ----------------------------------------------------------------------------------

uint16_t Get_2D_light_level() {
    uint16_t light = 0;
    switch (MapInfo.light_mode) {
        case 0:
        case LIGHT_MODE_DAYLIGHT:
            light = 100;
            break;
        case 1: {
            // The stronger of spell and party light counts, not their sum, with a cap of 100. An
            // active member of race 1 adds 25 under the same cap: 40 becomes 65, 90 becomes 100.
            light = std::min<uint16_t>(std::max(Get_light_spell_strength(), Get_party_light()), 100);
            if (ActiveMemberHandle && Get_character_race(ActiveMemberHandle) == 1)
                light = uint16_t(std::min(light + 25, 100));
            break;
        }
        default:
            break;
    }
    // Light modes not listed above stay at 0, but the debug switch overrides every mode with full
    // light.
    return DebugSwitch ? 100 : light;
}

void Init_2D_light() {
    // Applied without comparing, since a level left over from an earlier map could match while the
    // new palette is still unblended.
    Map2D_light_level = Get_2D_light_level();
    Apply_2D_light();
}

void Update_2D_light() {
    if (MapInfo.light_mode == LIGHT_MODE_DAYLIGHT) return;
    const uint16_t light = Get_2D_light_level();
    // The palette is blended again only when the level changed, not on every view update.
    if (light == Map2D_light_level) return;
    Map2D_light_level = light;
    Apply_2D_light();
}

void Apply_2D_light() {
    if (MapInfo.light_mode == LIGHT_MODE_DAYLIGHT) return;
    static PaletteRecord black;
    std::memset(&black, 0, sizeof black);
    black.count = 256;
    // Black is the dark end of the blend and the day palette the bright one; the palette is
    // updated only if the blend returns non-zero.
    if (Blend_palettes(1, 191, Map2D_light_level, Game_ToGame(&black), Game_ToGame(&Map_day_palette)))
        Update_palette();
}

void Reset_2D_party_position() {
    // The order matters: the view target is computed from the reset position, and the jump then
    // uses that target.
    Reset_party_trail();
    Compute_2D_view_target();
    Jump_2D_view_to_target();
}

// ---- Conversions ----------------------------------------------------------------------------

void Convert_square_to_view_pixels(uint16_t x, uint16_t y, int16_t* px, int16_t* py) {
    *px = int16_t(x * 16 - 16 - view_scroll_buffer.view_x);
    *py = int16_t(y * 16 - 16 - view_scroll_buffer.view_y);
}

void Convert_square_to_2D_pixels(int16_t x, int16_t y, int32_t* px, int32_t* py) {
    // Squares count from 1. The result is the left edge and the bottom pixel line of the square,
    // so (3, 2) gives (32, 31); a square off the map gives (0, 0).
    if (x >= 1 && x <= MapInfo.width && y >= 1 && y <= MapInfo.height) {
        *px = x * 16 - 16;
        *py = y * 16 - 1;
    } else {
        *px = *py = 0;
    }
}

void Convert_2D_pixels_to_square(int32_t px, int32_t py, int16_t* x, int16_t* y) {
    // Inverse of the conversion above: (32, 31) gives 32 / 16 + 1 = 3 and (31 - 15) / 16 + 1 = 2.
    // The shift rounds down, so px = -1 gives 0 and is rejected instead of landing in square 1.
    // The 64-bit sum keeps py - 15 from overflowing.
    const int64_t sx = (int64_t(px) >> 4) + 1, sy = ((int64_t(py) - 15) >> 4) + 1;
    if (sx <= 0 || sx > MapInfo.width || sy < 1 || sy > MapInfo.height) {
        *x = *y = 0;
        return;
    }
    *x = int16_t(sx);
    *y = int16_t(sy);
}
