// The 3D map module: hooks, window, light, display, engine set-up and
// drawing, and the view object's input.
#include "src/map/map3d.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/magic.h"
#include "src/mainmenu.h"
#include "src/map/automap_window.h"
#include "src/map/game_clock.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map.h"
#include "src/map/map3d_move.h"
#include "src/map/map3d_pick.h"
#include "src/map/map_display.h"
#include "src/map/map_gadgets.h"
#include "src/map/map_palette.h"
#include "src/map/map_pum.h"
#include "src/map/npc_3d.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_sounds.h"
#include "src/party.h"
#include "src/party_light.h"
#include "src/prtlogic.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/mem.h"

// Runs the first-person view of a 3D map: entry loads the lab and sets up the engine and camera,
// each frame moves NPCs and game time, and the display hook steps the light and redraws. The
// module record gives the hooks as routine ids. The screen hooks build and remove the view's
// virtual OPM and a UI object, whose handlers turn mouse zones and keys into turning, looking,
// movement modules, the automap or menus. Engine_3D_map carries the settings to the engine. Lab
// data must be loaded before the engine is set up, and block addresses are taken afresh for each
// drawing because blocks move.
ModuleRecord Map3DModule = {0,
                            0,
                            0,
                            2,
                            Game_RoutineId(&Update_3D_map),
                            Game_RoutineId(&Init_3D_map),
                            Game_RoutineId(&Exit_3D_map),
                            Game_RoutineId(&Build_3D_map_screen),
                            Game_RoutineId(&Remove_3D_map_screen),
                            Game_RoutineId(&Update_map_display)};

// The initial rectangle has the size that option 100 gives; Set_3D_window_size overwrites it,
// position included.
View3DWindow View_3D_window = {0, 0, 360, 192};
OPM View_3D_OPM{};
uint16_t Window_3D_size_option = 100;
uint16_t Map3D_object = 0;
uint16_t Map3D_screen_built = 0;
uint16_t Edge_marker_3D = EDGE_MARKER_NONE;
// Light levels run against depth scales: a level plus its scale makes 1096. This one is the level
// shown now, which Step_3D_light moves toward the target; the base level below is what the lab
// itself gives.
int16_t Light_level_3D = 0;
int16_t Base_light_level_3D = 0;

// The row with code 0 ends the table, which is why the array is one longer than
// MAP3D_ERROR_ENTRIES.
const GameErrorTableEntry Map3D_error_table[MAP3D_ERROR_ENTRIES + 1] = {
    {0xF001, "3DM not initialized."},       {0xF002, "Illegal square size."},
    {0xF004, "Illegal window size."},       {0xF008, "Illegal camera height."},
    {0xF009, "Illegal map pointer."},       {0xF00A, "Illegal map size."},
    {0xF00B, "Illegal wall height."},       {0xF00C, "Illegal data in interface."},
    {0xF00D, "Illegal shade table."},       {0xF00F, "Illegal aspect ratio."},
    {0xF010, "Illegal view depth."},        {0, ""},
};

// Hundredths, multiplied by the lab's side_shade_strength in Init_3D_engine_for_lab.
const int16_t Side_shade_factors[4] = {-20, -1, -18, 0};

namespace {

constexpr uint16_t KEY_TAB = 269, KEY_PAGE_UP = 275, KEY_PAGE_DOWN = 276;
constexpr uint16_t KEY_CURSOR_FIRST = 277, KEY_CURSOR_LAST = 280;
// Turn_3D_view turns in whole steps of this size and drops a remainder, so turn amounts should be
// multiples of 512.
constexpr int32_t TURN_STEP = 512;
constexpr int16_t LIGHT_STEP = 20;
// Sum of a light level and its depth scale, used in both directions by Compute_base_light_level
// and Depth_scale_for_light.
constexpr int16_t LIGHT_BASE = 1096;

const char kModuleName[] = "3DM";

// Marker k points at its edge area: an arrow head in the corner or middle
// it stands for (ink 31 with a dark rim, colour 0 transparent).
struct MarkerImages {
    uint8_t b[6][EDGE_MARKER_SIZE * EDGE_MARKER_SIZE];
};
// Builds the six images at compile time. k / 3 selects top or bottom, k % 3 selects left, middle
// or right, and this order is the one Update_3D_map_display uses to place them.
constexpr MarkerImages make_markers() {
    MarkerImages m{};
    for (int k = 0; k < 6; k++)
        for (int y = 0; y < EDGE_MARKER_SIZE; y++)
            for (int x = 0; x < EDGE_MARKER_SIZE; x++) {
                // Distance from the pointed edge: top markers point up,
                // bottom ones down; corners lean toward their side.
                const int row = k < 3 ? y : 15 - y;
                // In a corner image this is the distance from the outer side; in a middle image it
                // is the distance from the centre line, so x = 7 and x = 8 both give 0 and the
                // arrow is symmetrical.
                const int column = k % 3 == 0 ? x : k % 3 == 2 ? 15 - x : (x < 8 ? 7 - x : x - 8);
                const int reach = k % 3 == 1 ? row : (row + column) / 2 + 1;
                // A middle arrow widens by one pixel per side every two rows and stops after row
                // 11. A corner is a triangle cut along the diagonal where row + column reaches 14.
                const bool inside = k % 3 == 1 ? column <= row / 2 + 1 && row < 12 : row + column < 14;
                uint8_t c = 0;
                // Ink where the pixel lies inside a slightly smaller shape, rim elsewhere. In a
                // corner, sums up to 11 are ink, 12 and 13 are rim and 14 is transparent. The
                // reach test only matters for middle arrows, where it makes row 0 all rim, since
                // reach is at least 1 in a corner.
                if (inside) c = reach > 0 && (k % 3 == 1 ? column < row / 2 + 1 && row < 11 : row + column < 12) ? 31 : 1;
                m.b[k][y * EDGE_MARKER_SIZE + x] = c;
            }
    return m;
}
constexpr MarkerImages kMarkers = make_markers();

// Four handlers and a closing entry of zeros; filled by Map3D_object_class on its first call.
UiMethodEntry g_methods[5];
UiClass g_class = {0, sizeof(UiObject), 0};
uint16_t g_view_opm_made = 0;
// Addresses of the walls for the engine, rewritten by Draw_3D_map_view at each drawing. It has
// static storage because its game address is left in Engine_3D_map after the function returns.
uint32_t g_wall_table[LAB_MAX_WALLS];

uint32_t view_opm() { return Game_ToGame(&View_3D_OPM); }

void change_pointer(uint16_t n) { Change_mouse_pointer(Mouse_pointer_address(n)); }

// Shows either an edge marker or a zone pointer, never both. An edge code becomes an image number
// by its distance from EDGE_TURN_LEFT, so the order of the edge codes must match the order of the
// marker images. A code in neither range changes nothing.
void show_zone(uint16_t code) {
    if (code >= EDGE_TURN_LEFT && code <= EDGE_HALF_RIGHT) {
        Edge_marker_3D = uint16_t(code - EDGE_TURN_LEFT);
        change_pointer(0);
    } else if (code <= MOUSE_ZONE_OUTSIDE_3D) {
        Edge_marker_3D = EDGE_MARKER_NONE;
        change_pointer(Mouse_zone_pointers_3D[code]);
    }
}

// The flag makes repeated calls harmless and keeps OPM_Del away from an OPM that was not created
// yet.
void delete_view_opm() {
    if (g_view_opm_made) OPM_Del(view_opm());
    g_view_opm_made = 0;
}

// Square size n for the engine: the smallest n from 1 with 1 << n equal to
// it, 15 for none.
uint16_t scale_shift(uint16_t size) {
    for (uint16_t n = 1; n < 15; n++)
        if ((1u << n) == size) return n;
    return 15;
}

}  // namespace

// The same bytes as kMarkers. An array cannot be initialised from another array, so the macros
// spell out every element.
const uint8_t Edge_marker_images[6][EDGE_MARKER_SIZE * EDGE_MARKER_SIZE] = {
#define ROW(k, r)                                                                                          \
    kMarkers.b[k][r * 16 + 0], kMarkers.b[k][r * 16 + 1], kMarkers.b[k][r * 16 + 2], kMarkers.b[k][r * 16 + 3], \
        kMarkers.b[k][r * 16 + 4], kMarkers.b[k][r * 16 + 5], kMarkers.b[k][r * 16 + 6],                   \
        kMarkers.b[k][r * 16 + 7], kMarkers.b[k][r * 16 + 8], kMarkers.b[k][r * 16 + 9],                   \
        kMarkers.b[k][r * 16 + 10], kMarkers.b[k][r * 16 + 11], kMarkers.b[k][r * 16 + 12],                \
        kMarkers.b[k][r * 16 + 13], kMarkers.b[k][r * 16 + 14], kMarkers.b[k][r * 16 + 15]
#define IMAGE(k)                                                                                               \
    {ROW(k, 0), ROW(k, 1), ROW(k, 2), ROW(k, 3), ROW(k, 4), ROW(k, 5), ROW(k, 6), ROW(k, 7), ROW(k, 8), ROW(k, 9), \
     ROW(k, 10), ROW(k, 11), ROW(k, 12), ROW(k, 13), ROW(k, 14), ROW(k, 15)}
    IMAGE(0), IMAGE(1), IMAGE(2), IMAGE(3), IMAGE(4), IMAGE(5)
#undef IMAGE
#undef ROW
};

// ---- Errors --------------------------------------------------------------------------------

uint16_t Report_3D_error(uint16_t code) {
    GameErrorRecord record;
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.table = Game_ToGame(Map3D_error_table);
    ERROR_PushErrorDOS(Format_error_message, Game_ToGame(kModuleName), sizeof record, Game_ToGame(&record));
    return code;
}

namespace {
// For errors met while drawing or resizing. It returns normally after asking for the exit, so
// callers still run their remaining steps, such as releasing claimed blocks.
void fail(uint16_t status) {
    Report_3D_error(status);
    Request_game_exit();
}
}  // namespace

// ---- Window --------------------------------------------------------------------------------

uint16_t Set_3D_window_size(uint16_t size) {
    Window_3D_size_option = size;
    const int32_t width = 120 + int32_t(size) * 240 / 100, height = 64 + int32_t(size) * 128 / 100;
    // Centred in the map area: the status area below stays the status area's.
    View_3D_window.x = uint16_t(int16_t((int32_t(Screen_width) - width) / 2));
    View_3D_window.y = uint16_t(int16_t((int32_t(Status_area_top) - height) / 2));
    View_3D_window.width = uint16_t(width);
    View_3D_window.height = uint16_t(height);
    Engine_3D_map.window_width = uint16_t(width);
    Engine_3D_map.window_height = uint16_t(height);
    // The old OPM has to go before a new one is created in the same record with another place and
    // size.
    delete_view_opm();
    OPM_CreateVirtualOPM(Game_ToGame(&Screen_OPM), view_opm(), int16_t(View_3D_window.x),
                         int16_t(View_3D_window.y), width, height);
    g_view_opm_made = 1;
    const uint16_t status = R3D_SetViewSize(uint16_t(width), uint16_t(height));
    if (status) fail(status);
    return status;
}

// ---- Light ---------------------------------------------------------------------------------

int16_t Compute_base_light_level(int16_t d) { return d <= LIGHT_BASE ? int16_t(LIGHT_BASE - d) : 0; }

// The level the view should have now, by the map's light mode: 3 is dark, 1 depends on the party's
// light, and 0 and 2 use the lab's base level.
int16_t Get_3D_light_level() {
    const int16_t b = Base_light_level_3D;
    switch (MapInfo.light_mode & 3) {
        case 3: return 0;
        case 1: {
            // The stronger of the two light sources counts, they do not add up. The result is held
            // to 100, also after the 25 extra points that an active member of race 1 gets.
            int16_t l = int16_t(std::min<uint16_t>(std::max(Get_light_spell_strength(), Get_party_light()), 100));
            if (ActiveMemberHandle && Get_character_race(ActiveMemberHandle) == 1) l = int16_t(std::min(l + 25, 100));
            // Flattens the curve: light 50 gives 50 - 12 = 38, light 100 gives 100 - 50 = 50, so
            // the first points of light count most.
            const int16_t h = int16_t(l - l * l / 200);
            // A quarter of the base level remains without any light; the rest comes in fiftieths.
            // With b = 1000 and h = 38 this is 250 + 38 * 15 = 820, and h = 50 gives the full
            // 1000. The division by 50 comes first and drops its remainder, so b = 1096 reaches
            // only 274 + 50 * 16 = 1074.
            return int16_t(b / 4 + int16_t(h * ((3 * b / 4) / 50)));
        }
        default: return b;
    }
}

// Moves the shown level by at most 20 per call, so a changed light fades in over several displays.
// A difference below 20 is taken at once, which keeps the level from swinging around its target.
void Step_3D_light() {
    const int16_t target = Get_3D_light_level();
    const int16_t d = int16_t(target - Light_level_3D);
    if (d > -LIGHT_STEP && d < LIGHT_STEP) Light_level_3D = target;
    else Light_level_3D = int16_t(Light_level_3D + (d > 0 ? LIGHT_STEP : -LIGHT_STEP));
}

// Turns the level back into the engine's depth scale. The clamp to 1095 keeps the result from 1 to
// 1096, never 0. With DebugSwitch set, the party's light and the fading are left out.
uint16_t Depth_scale_for_light() {
    if (DebugSwitch) return uint16_t(LIGHT_BASE - Base_light_level_3D);
    return uint16_t(LIGHT_BASE - std::clamp<int16_t>(Light_level_3D, 0, LIGHT_BASE - 1));
}

// Rounds an angle of 0 to 0x3FFF to one of four directions, which count against the angle: 0 gives
// 0, 0x1000 gives 3, 0x2000 gives 2 and 0x3000 gives 1. Angles above 0x3800 make the difference
// negative; the shift then gives -1 and the result wraps to 0.
uint16_t View_direction_of_angle(uint16_t a) {
    return uint16_t((((int32_t(0x3800) - int32_t(a)) >> 12) + 1) & 3);
}

// ---- Hooks ---------------------------------------------------------------------------------

void Init_3D_map(uint32_t) {
    Edge_marker_3D = EDGE_MARKER_NONE;
    if (!Load_lab_data()) {
        Request_game_exit();
        return;
    }
    if (!Init_3D_engine_for_lab()) {
        Request_game_exit();
        return;
    }
    MapInfo.sound_square_size = square_size_3d;
    Restore_ambient_sounds(12 * int32_t(square_size_3d));
    // One and a half squares: 768 units for a square of 512.
    NPC_contact_distance = uint16_t(3 * square_size_3d / 2);
    Base_light_level_3D = Compute_base_light_level(Lab_records.header.base_depth_scale);
    // Taken directly, not stepped, so the view starts at its proper light. It needs the base level
    // from the line above.
    Light_level_3D = Get_3D_light_level();
    if (restoring_saved_game) {
        static_assert(sizeof(Camera3D) == 20);
        // The saved view is a byte copy of Camera3D, so the size and field order of that struct
        // are part of the saved game. The copy also replaces the height and look offset that the
        // engine set-up just wrote.
        std::memcpy(&camera_3d, &GameState.view_3d_position, sizeof(Camera3D));
    } else {
        Set_3D_camera_position(GameState.x, GameState.y);
    }
    Init_3D_NPC_positions();
    Add_NPCs_to_3D_objects();
    // The engine set-up left this count at 0; the list is filled only now.
    Engine_3D_map.npc_object_count = NPC_object_count_3D;
}

void Exit_3D_map(uint32_t) {
    delete_view_opm();
    // The engine was given addresses of lab graphics, so it is shut down before Free_lab_data
    // frees their blocks.
    R3D_Exit();
    Free_lab_data();
    Stop_NPC_sounds();
}

void Build_3D_map_screen(uint32_t) {
    if (Map3D_screen_built) return;
    Load_map_palette();
    // Comes before the steps below because it sets the rectangle and creates the OPM that they
    // use.
    Set_3D_window_size(Window_3D_size);
    const uint16_t rows = std::min<uint16_t>(Screen_height, Status_area_top);
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, Screen_width, rows, 0, 0);
    const View3DWindow& v = View_3D_window;
    // The frame lies one pixel outside the view on each side, so it is drawn only when the view is
    // smaller than the map area in both directions.
    if (v.width < Screen_width && v.height < Status_area_top)
        Draw_deep_box(Game_ToGame(&Screen_OPM), int16_t(v.x - 1), int16_t(v.y - 1), uint16_t(v.width + 2),
                      uint16_t(v.height + 2));
    Add_display_OPM(view_opm());
    Map3D_object = Add_object(Root_object_handle, Map3D_object_class(), 0, int16_t(v.x), int16_t(v.y), v.width,
                              v.height);
    Map3D_screen_built = 1;
}

// Does nothing unless the screen was built, so it may be called twice. The view OPM itself stays
// until Exit_3D_map or the next change of size.
void Remove_3D_map_screen(uint32_t) {
    if (!Map3D_screen_built) return;
    if (Map3D_object) Delete_object(Map3D_object);
    Map3D_object = 0;
    Remove_display_OPM(view_opm());
    Finish_map_display();
    Map3D_screen_built = 0;
}

void Update_3D_map(uint32_t) {
    Run_module_frame();
    Move_NPCs_3D();
    // Ten clock units a tick passed: Frame_ticks would count one too many.
    Update_game_time(uint16_t(Ticks_since_last_frame() * 10));
}

void Update_3D_map_display() {
    Animate_map_colours();
    // The whole part of the camera angle is in the upper 16 bits; 0x4000 makes a full circle.
    const uint16_t angle = uint16_t(camera_3d.angle >> 16 & 0x3FFF);
    // The depth axis is turned round for the listener by subtracting z from the map's depth in
    // units. The angle becomes degrees: 0x1000 * 360 >> 14 is 90.
    Set_listener_position(camera_3d.x, int32_t(MapInfo.height) * square_size_3d - camera_3d.z,
                          uint16_t(uint32_t(angle) * 360 >> 14));
    GameState.view_direction = View_direction_of_angle(angle);
    Step_3D_light();
    if (Lab_data_handle) {
        // The claim keeps the lab data in place while the wall textures are updated from it.
        MEM_ClaimPointer(Lab_data_handle);
        Update_animated_walls();
        MEM_ReleasePointer(Lab_data_handle);
    }
    Draw_3D_map_view();
    // Drawn after the view so that it lies on top. Corner markers have fixed places, and the two
    // middle ones follow the mouse, centred on it by the 8 pixels subtracted.
    if (Edge_marker_3D < 6) {
        const View3DWindow& v = View_3D_window;
        const int32_t mx = int32_t(Mouse_state.x) - v.x;
        int32_t x = 0, y = 0;
        switch (Edge_marker_3D) {
            case 0: break;
            case 1: x = mx - 8; break;
            case 2: x = v.width - 16; break;
            case 3: y = v.height - 16; break;
            case 4: x = mx - 8, y = v.height - 16; break;
            default: x = v.width - 16, y = v.height - 16; break;
        }
        GFX_PutMaskedBlock(view_opm(), x, y, EDGE_MARKER_SIZE, EDGE_MARKER_SIZE,
                           Game_ToGame(Edge_marker_images[Edge_marker_3D]));
    }
    // A marker lasts for one display; Touch_3D_view has to set it again for the next.
    Edge_marker_3D = EDGE_MARKER_NONE;
    Draw_special_items_3D(DebugSwitch ? 0xFFFF : GameState.special_items);
}

// ---- Engine set-up and drawing -------------------------------------------------------------

uint16_t Init_3D_engine_for_lab() {
    Engine3DMap& m = Engine_3D_map;
    const LabHeader& lab = Lab_records.header;
    m.flags = 0;
    m.camera.height = CAMERA_HEIGHT_3D;
    m.camera.look_offset = lab.look_offset;
    m.picture_horizon = lab.picture_horizon;
    m.upper_colour = lab.upper_background_colour;
    m.lower_colour = lab.lower_background_colour;
    // An exponent of 16 or more does not fit the field and becomes 0, which the size check further
    // down refuses.
    m.square_size = lab.scale_exponent < 16 ? uint16_t(1u << lab.scale_exponent) : 0;
    square_size_3d = m.square_size;
    m.wall_height = lab.wall_height;
    m.far_colour = uint8_t(GFX_FindClosestColour(lab.shade_colour[0], lab.shade_colour[1], lab.shade_colour[2]));
    m.shade_tables = Get_3D_shade_tables_address();
    m.depth_scale = 0;
    m.repeats = lab.repeats;
    m.target = view_opm();
    // With a strength of 50 the four values are -10, 0, -9 and 0; the division cuts toward zero,
    // so the factor -1 has no effect below a strength of 100.
    for (int i = 0; i < 4; i++) m.side_shades[i] = int16_t(Side_shade_factors[i] * int32_t(lab.side_shade_strength) / 100);
    const uint16_t view_depth = lab.view_depth;
    m.npc_objects = Game_ToGame(NPC_objects_3D);
    m.npc_object_count = 0;
    m.object_group_count = Lab_object_group_count;
    m.object_count = Lab_object_count;
    m.picture_width = m.picture_height = 0;
    if (Lab_background_handle) {
        const uint32_t address = MEM_ClaimPointer(Lab_background_handle);
        // The picture's size is in its first two words. Without a readable background both sizes
        // stay 0.
        if (const uint8_t* p = static_cast<const uint8_t*>(Game_ToHostChecked(address, 4))) {
            m.picture_width = Game_ReadU16(p);
            m.picture_height = Game_ReadU16(p + 2);
        }
        MEM_ReleasePointer(Lab_background_handle);
    }
    if (MapInfo.environment == 0 || MapInfo.environment == 2) m.flags |= 1;
    Set_3D_window_size(Window_3D_size);
    // From here each step runs only if those before it succeeded, so status holds the first error.
    uint16_t status = R3D_SetAspectRatio(ASPECT_RATIO_3D);
    if (!status) {
        const uint16_t size = m.square_size;
        // As the size is a power of two or 0, this lets through 128, 256, 512 and 1024, with
        // shifts 7 to 10.
        status = size >= 128 && size <= 1024 ? R3D_SetMapScale(scale_shift(size), size) : R3D_ERR_SQUARE_SIZE;
    }
    if (!status) status = R3D_SetMap(MapInfo.width, MapInfo.height, m.wall_height);
    if (!status) status = R3D_SetShadeTables(m.shade_tables);
    if (!status) status = R3D_Init();
    if (!status) status = R3D_SetViewDepth(view_depth);
    if (!status) return 1;
    Report_3D_error(status);
    return 0;
}

// Claims the lab, map and background blocks, writes their present addresses into the engine
// record, draws and releases the claims. The addresses in the record are good only during this
// call, since the blocks may move afterwards.
void Draw_3D_map_view() {
    Engine3DMap& m = Engine_3D_map;
    Add_NPCs_to_3D_objects();
    m.npc_object_count = NPC_object_count_3D;
    const uint32_t lab = Lab_data_handle ? MEM_ClaimPointer(Lab_data_handle) : 0;
    const uint16_t walls = std::min<uint16_t>(Lab_wall_count, LAB_MAX_WALLS);
    m.object_groups = lab ? lab + LAB_HEADER_SIZE : 0;
    // The sections follow one another, each behind a 2-byte count that is skipped here. With 3
    // groups and 4 floors, the groups start at 40, the floors at 40 + 198 + 2 = 240 and the
    // objects at 240 + 40 + 2 = 282.
    m.floors = lab ? m.object_groups + LAB_OBJECT_GROUP_SIZE * Lab_object_group_count + 2 : 0;
    m.objects = lab ? m.floors + LAB_FLOOR_SIZE * Lab_floor_count + 2 : 0;
    for (uint16_t k = 0; k < walls; k++) g_wall_table[k] = lab + Lab_wall_offset_table[k];
    m.walls = lab ? Game_ToGame(g_wall_table) : 0;
    m.object_group_count = Lab_object_group_count;
    m.object_count = Lab_object_count;
    const uint32_t map = MapInfo.data_handle ? MEM_ClaimPointer(MapInfo.data_handle) : 0;
    m.map_squares = map ? map + MapInfo.squares_offset : 0;
    m.shade_tables = Get_3D_shade_tables_address();
    const uint32_t picture = Lab_background_handle ? MEM_ClaimPointer(Lab_background_handle) : 0;
    // Skips the three header words, so that the engine gets the first pixel.
    m.picture = picture ? picture + 6 : 0;
    m.depth_scale = Depth_scale_for_light();
    uint16_t status = R3D_SetShadeTables(m.shade_tables);
    if (status) fail(status);
    status = R3D_DrawView();
    if (status) fail(status);
    // Set even when the drawing failed.
    View_3D_OPM.flags |= OPM_FLAG_CHANGED;
    if (picture) MEM_ReleasePointer(Lab_background_handle);
    if (map) MEM_ReleasePointer(MapInfo.data_handle);
    if (lab) MEM_ReleasePointer(Lab_data_handle);
}

// ---- Input ---------------------------------------------------------------------------------

uint32_t Map3D_object_class() {
    // The methods address doubles as the sign that the class is built, so it is set last.
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_3D_view)};
        g_methods[1] = UiMethodEntry{UI_LEFT_CLICK, Game_RoutineId(&Click_3D_view)};
        g_methods[2] = UiMethodEntry{UI_RIGHT_CLICK, Game_RoutineId(&Right_click_3D_view)};
        g_methods[3] = UiMethodEntry{UI_KEY, Game_RoutineId(&Key_3D_view)};
        g_methods[4] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

// Turns in steps of 512, positive to the left, and runs a whole module frame and display between
// steps, so the game goes on during the turn. 4096 takes 8 steps. After the last step no extra
// frame is run.
void Turn_3D_view(int32_t n) {
    const int32_t steps = (n < 0 ? -n : n) / TURN_STEP;
    for (int32_t i = 0; i < steps; i++) {
        Rotate_3D_camera(n < 0 ? -TURN_STEP : TURN_STEP);
        if (i + 1 == steps) break;
        Run_module_frame();
        Refresh_display();
    }
}

void Look_3D_up() {
    const uint16_t h = View_3D_window.height;
    int16_t& look = camera_3d.look_offset;
    // The limit is tested before the step. At height 192 the offset goes 0, 48, 96 and stops, but
    // from 10 it goes to 58 and then 106, so it can pass half the height by less than a quarter.
    if (look < int16_t(h / 2)) look = int16_t(look + h / 4);
}

void Look_3D_down() {
    const uint16_t h = View_3D_window.height;
    int16_t& look = camera_3d.look_offset;
    if (look > -int16_t(h / 2)) look = int16_t(look - h / 4);
}

uint32_t Touch_3D_view(uint32_t object, uint32_t data, uint32_t entry) {
    Touch_active_object(object, data, entry);
    show_zone(Get_3D_mouse_edge(int16_t(Mouse_state.x), int16_t(Mouse_state.y)));
    return 0;
}

uint32_t Click_3D_view(uint32_t, uint32_t, uint32_t) {
    const uint16_t code = Get_3D_mouse_edge(int16_t(Mouse_state.x), int16_t(Mouse_state.y));
    if (code <= MOUSE_ZONE_OUTSIDE_3D) {
        show_zone(code);
        // The outside zone only changes the pointer; the zones before it start mouse movement.
        if (code < MOUSE_ZONE_OUTSIDE_3D) Push_module(Game_ToGame(&Mouse_movement_module_3D));
        return 0;
    }
    switch (code) {
        case EDGE_TURN_LEFT: Turn_3D_view(4096); break;
        case EDGE_TURN_RIGHT: Turn_3D_view(-4096); break;
        case EDGE_HALF_LEFT: Turn_3D_view(8192); break;
        case EDGE_HALF_RIGHT: Turn_3D_view(-8192); break;
        case EDGE_LOOK_UP: Look_3D_up(); break;
        case EDGE_LOOK_DOWN: Look_3D_down(); break;
        default: break;
    }
    return 0;
}

uint32_t Right_click_3D_view(uint32_t, uint32_t, uint32_t) {
    // The pick module is pushed and the display updated before Map_popup_menu is asked for the
    // menu.
    Push_module(Game_ToGame(&Pick_module_3D));
    Update_display();
    change_pointer(0);
    Do_popup_menu(int16_t(Mouse_state.x + 16), int16_t(Mouse_state.y - 40), Map_popup_menu());
    return 0;
}

// Returns 1 for the keys handled here and 0 when the event data cannot be read; other keys go on
// to the party member keys, whose answer is returned.
uint32_t Key_3D_view(uint32_t object, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    const uint16_t key = Event_key_code(data);
    switch (key) {
        case BLEV_KEY_ESC: Open_main_menu(1); return 1;
        case KEY_TAB: Show_automap(0); return 1;
        case KEY_PAGE_UP: Look_3D_up(); return 1;
        case KEY_PAGE_DOWN: Look_3D_down(); return 1;
        default: break;
    }
    if (key >= KEY_CURSOR_FIRST && key <= KEY_CURSOR_LAST) {
        Push_module(Game_ToGame(&Key_movement_module_3D));
        return 1;
    }
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(object, sizeof(UiObject)));
    return Handle_party_member_keys(o ? o->handle : 0, *cell);
}
