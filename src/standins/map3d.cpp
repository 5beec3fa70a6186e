// STAND-IN of the 3D map module; see map3d.h.
#include "src/standins/map3d.h"

#include <cstdlib>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map_gadgets.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/map_palette.h"
#include "src/map/map_squares.h"
#include "src/game.h"
#include "src/map/automap_window.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"

// Runs a 3D map as a module whose record lists the routines for entry, exit, screen and frame
// step. Entry loads the lab data first, because the square size taken from it scales the camera
// position, the NPC contact distance and the conversions between squares and 3D positions. The
// movement test converts positions back to map squares, while the sight test walks from square to
// square. The key object lives only as long as the screen and opens the automap.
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

Standin3DCalls Standin_3d_calls{};
View3DWindow View_3D_window = {0, 0, 360, 192};

void Set_3D_camera_position() {
    Standin_3d_calls.camera_placements++;
    int32_t x, z;
    Convert_square_to_3D(int16_t(GameState.x), int16_t(GameState.y), &x, &z);
    Set_camera_3D_position(x, z);
    // View directions N, E, S, W; the angle grows counter-clockwise.
    static const uint16_t kAngles[4] = {0, 12288, 8192, 4096};
    // A full turn is 16384 steps, so east, a quarter turn clockwise, is 12288. The shift puts the
    // angle in the high word, and the mask keeps the table index within 0 to 3.
    camera_3d.angle = uint32_t(kAngles[GameState.view_direction & 3]) << 16;
}

void Update_3D_map_display() {
    Standin_3d_calls.display_updates++;
    // DebugSwitch turns on every bit of the mask, whatever special items the game state holds.
    Draw_special_items_3D(DebugSwitch ? 0xFFFF : GameState.special_items);
}

void Init_3D_map(uint32_t) {
    // On failure the set-up below is skipped, as it depends on the lab header.
    if (!Load_lab_data()) {
        Request_game_exit();
        return;
    }
    const uint16_t exponent = Lab_records.header.scale_exponent;
    // Exponents 7 to 10 give squares of 128 to 1024 units; others fall back to 512.
    square_size_3d = exponent >= 7 && exponent <= 10 ? uint16_t(1u << exponent) : MAP3D_STANDIN_SQUARE_SIZE;
    MapInfo.sound_square_size = square_size_3d;
    // One and a half squares: 768 units for a square of 512.
    NPC_contact_distance = uint16_t(square_size_3d * 3 / 2);
    Set_3D_camera_position();
    Add_NPCs_to_3D_objects();
    // The engine reads the NPC objects through its map record.
    Engine_3D_map.npc_objects = Game_ToGame(NPC_objects_3D);
    // The count is read only after Add_NPCs_to_3D_objects has run, so it matches the list; a later
    // change in the number of objects needs a new copy.
    Engine_3D_map.npc_object_count = NPC_object_count_3D;
}

void Exit_3D_map(uint32_t) {
    Free_lab_data();
}

namespace {
UiMethodEntry g_methods[2];
UiClass g_class = {0, sizeof(UiObject), 0};
}  // namespace

uint16_t Map3D_object = 0;

uint32_t Map3D_object_class() {
    // The method table is filled on the first call only; its zero entry ends the list.
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_KEY, Game_RoutineId(&Handle_3D_map_key)};
        g_methods[1] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

uint32_t Handle_3D_map_key(uint32_t, uint32_t data, uint32_t) {
    if (Event_key_code(data) != AUTOMAP_KEY_TAB) return 0;
    Show_automap(0);
    return 1;
}

void Build_3D_map_screen(uint32_t) {
    Load_map_palette();
    // The map area's object takes the keys (none without a screen root).
    if (Root_object_handle && !Map3D_object)
        Map3D_object = Add_object(Root_object_handle, Map3D_object_class(), 0, 0, 0, Screen_width, Status_area_top);
}

void Remove_3D_map_screen(uint32_t) {
    if (Map3D_object) Delete_object(Map3D_object);
    // Clearing the handle lets the next Build_3D_map_screen add a fresh object, as it skips that
    // step while one is set.
    Map3D_object = 0;
    Finish_map_display();
}

void Update_3D_map(uint32_t) {
    Run_module_frame();
    Move_NPCs_3D();
    Update_game_time(Frame_ticks * 40);
}

int32_t Camera_3D_x() { return camera_3d.x; }

int32_t Camera_3D_z() { return camera_3d.z; }

void Set_camera_3D_position(int32_t x, int32_t z) {
    camera_3d.x = x;
    camera_3d.z = z;
}

void Convert_square_to_3D(int16_t x, int16_t y, int32_t* out_x, int32_t* out_z) {
    // With size 512 and map height 50, square (3, 48) has its centre at X = 1280, Z = 1280. Z
    // grows as y falls, so the bottom row lies nearest to Z = 0.
    const int32_t size = square_size_3d;
    *out_x = size * (int32_t(x) - 1) + size / 2;
    *out_z = size / 2 + (int32_t(MapInfo.height) - int32_t(y)) * size;
}

void Convert_3D_to_square(int32_t x, int32_t z, uint16_t* out_x, uint16_t* out_y) {
    // Before a lab has set the size it is 0, and the divisions below would fail. For size 512 and
    // height 50, (1280, 1280) gives square (3, 48) again.
    const int32_t size = square_size_3d ? square_size_3d : 1;
    *out_x = uint16_t(x / size + 1);
    *out_y = uint16_t(int32_t(MapInfo.height) - z / size);
}

namespace {

bool blocks_movement(int32_t x, int32_t z) {
    // Division rounds toward zero, so X = -1 would land in column 1 and pass as inside the map;
    // negative positions must be caught before the conversion.
    if (x < 0 || z < 0) return true;
    uint16_t sx, sy;
    Convert_3D_to_square(x, z, &sx, &sy);
    uint8_t s[3];
    if (sx < 1 || sx > MapInfo.width || sy < 1 || sy > MapInfo.height || !Read_map_square(sx, sy, s)) return true;
    // Values from 101 up number the walls: with 10 walls, 101 to 110 block and 111 does not.
    return s[0] > 100 && uint32_t(s[0] - 101) < Lab_wall_count;
}

}  // namespace

uint16_t Check_3D_movement(MoveRequest3D* r) {
    // The full step is tried first, then X alone, then Z alone, so a mover blocked diagonally
    // slides along the wall, with X preferred when both are open.
    const int32_t steps[3][2] = {{r->dx, r->dz}, {r->dx, 0}, {0, r->dz}};
    for (const auto& s : steps) {
        // An empty step would succeed without moving; skipping it makes a request of (0, 0) return
        // 0.
        if (s[0] == 0 && s[1] == 0) continue;
        if (blocks_movement(r->x + s[0], r->z + s[1])) continue;
        r->x += s[0];
        r->z += s[1];
        r->dx = s[0];
        r->dz = s[1];
        return 1;
    }
    r->dx = r->dz = 0;
    return 0;
}

uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t, uint16_t) {
    int x = x1, y = y1;
    // Bresenham's line walk: dy is kept negative so that one error term decides both axes. From
    // (1, 1) to (4, 2) it tests (2, 1) and (3, 2).
    const int dx = std::abs(int(x2) - x), dy = -std::abs(int(y2) - y);
    const int sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
    int error = dx + dy;
    while (true) {
        // The target is checked before its flags are read, so a blocking target square can still
        // be seen.
        if (x == x2 && y == y2) return 0;
        if (!(x == x1 && y == y1) && Get_3D_square_flags(uint16_t(x), uint16_t(y))) return 1;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}
