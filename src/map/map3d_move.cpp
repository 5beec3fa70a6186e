// Coordinates, square entry, line of sight, collision and the movement
// modules of 3D maps.
#include "src/map/map3d_move.h"

#include <cstdlib>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/automap_explore.h"
#include "src/map/claimed_block.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map_display.h"
#include "src/map/map_squares.h"
#include "src/map/npc_slots.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"

namespace {

constexpr uint8_t MODULE_INPUT_NOT_DISPATCHED = 4;
constexpr uint8_t KEY_SCAN_UP = 72, KEY_SCAN_LEFT = 75, KEY_SCAN_RIGHT = 77, KEY_SCAN_DOWN = 80;

// Travel classes 0-20 use flag bits 11-31, so class 3 tests bit 14. The limit keeps the shift
// below 32; a class of 21 or more is blocked by nothing.
bool blocks(uint32_t flags, uint16_t travel) { return travel < 21 && (flags >> (travel + 11) & 1); }

// Falls back to 1 while no size is set, since callers divide by the result.
int32_t square_size() { return square_size_3d ? square_size_3d : 1; }

// The lab's object-group entry k of group g (0-based), false beyond the
// lab's groups.
bool group_entry(uint16_t group, int k, LabGroupEntry* out) {
    // An entry that would lie outside the lab data also gives false, and out is then left
    // untouched. The caller takes false as the end of the group.
    if (group >= Lab_object_group_count) return false;
    const ClaimedBlock lab(Lab_data_handle);
    const uint32_t at = LAB_HEADER_SIZE + LAB_OBJECT_GROUP_SIZE * group + 2 + sizeof(LabGroupEntry) * uint32_t(k);
    if (!lab.has(at, sizeof(LabGroupEntry))) return false;
    out->dx = int16_t(lab.u16(at));
    out->dz = int16_t(lab.u16(at + 2));
    out->dy = int16_t(lab.u16(at + 4));
    out->object = lab.u16(at + 6);
    return true;
}

// Static, so that the address given to Push_mouse_area stays valid after push_window_area has
// returned.
UiRect g_window_area = {0, 0, 0, 0};

void push_window_area() {
    g_window_area = UiRect{int16_t(View_3D_window.x), int16_t(View_3D_window.y), View_3D_window.width,
                           View_3D_window.height};
    Push_mouse_area(Game_ToGame(&g_window_area));
}

// Filled by Make_3D_move and changed in place by Check_3D_movement, which leaves the accepted
// deltas here.
MoveRequest3D g_party_move{};

}  // namespace

// Indexed by the result of Get_3D_mouse_zone: three columns in each of four rows, then one entry
// for a position outside the window.
const uint16_t Mouse_zone_pointers_3D[13] = {25, 1, 26, 5, 1, 6, 3, 17, 4, 7, 2, 8, 0};

// Each mask has the zones of Get_square_zone that touch the neighbour. Row 0 is the low z side,
// where the map's y is larger, so dy is subtracted from y when the neighbour is looked up. No mask
// holds zone 4, the centre.
const NeighbourZones3D Neighbour_zones_3D[8] = {
    {-1, -1, 1u << 0},                         // (x - 1, y + 1)
    {0, -1, 1u << 0 | 1u << 1 | 1u << 2},      // (x, y + 1)
    {1, -1, 1u << 2},                          // (x + 1, y + 1)
    {-1, 0, 1u << 0 | 1u << 3 | 1u << 6},      // (x - 1, y)
    {1, 0, 1u << 2 | 1u << 5 | 1u << 8},       // (x + 1, y)
    {-1, 1, 1u << 6},                          // (x - 1, y - 1)
    {0, 1, 1u << 6 | 1u << 7 | 1u << 8},       // (x, y - 1)
    {1, 1, 1u << 8},                           // (x + 1, y - 1)
};

// The step hook ends the module itself with Pop_module once the left button is up; the key module
// below does so once no arrow key is held.
ModuleRecord Mouse_movement_module_3D = {MODULE_INPUT_NOT_DISPATCHED, 0, MODULE_KEEP_MESSAGE, 2,
                                         Game_RoutineId(&Step_3D_mouse_movement),
                                         Game_RoutineId(&Init_3D_mouse_movement),
                                         Game_RoutineId(&Exit_3D_mouse_movement),
                                         0,
                                         0,
                                         Game_RoutineId(&Update_map_display)};
ModuleRecord Key_movement_module_3D = {MODULE_INPUT_NOT_DISPATCHED, 0, MODULE_KEEP_MESSAGE, 2,
                                       Game_RoutineId(&Step_3D_key_movement),
                                       Game_RoutineId(&Init_3D_key_movement),
                                       Game_RoutineId(&Exit_3D_key_movement),
                                       0,
                                       0,
                                       Game_RoutineId(&Update_map_display)};
// Describes the latest Make_3D_move only: each call clears it first and sets it when the collision
// check accepts the request.
uint16_t Party_moved_flag = 0;

// ---- Coordinates ---------------------------------------------------------------------------

void Convert_square_to_3D(int16_t x, int16_t y, int32_t* out_x, int32_t* out_z) {
    // Gives the centre of the square. Squares count from 1, and z runs against y: with size 512
    // and height 50, square (3, 50) becomes x 1280, z 256, and y 49 becomes z 768.
    const int32_t size = square_size_3d;
    *out_x = size * (int32_t(x) - 1) + size / 2;
    *out_z = size / 2 + (int32_t(MapInfo.height) - int32_t(y)) * size;
}

// The unsigned division turns negative positions into squares off the map: with size 512, x -1
// gives column 0 and z -1 gives row height + 1. Test_3D_move relies on this for its range check.
void Convert_3D_to_square(int32_t x, int32_t z, uint16_t* out_x, uint16_t* out_y) {
    const uint32_t size = uint32_t(square_size());
    *out_x = uint16_t(uint32_t(x) / size + 1);
    *out_y = uint16_t(MapInfo.height - uint32_t(z) / size);
}

void Set_3D_camera_position(uint16_t x, uint16_t y) {
    int32_t cx, cz;
    Convert_square_to_3D(int16_t(x), int16_t(y), &cx, &cz);
    camera_3d.x = cx;
    camera_3d.z = cz;
    camera_3d.x_fraction = camera_3d.z_fraction = 0;
    // A full circle is 1 << 30, a quarter 1 << 28, and the angle runs against the view direction:
    // direction 1 gives 3 << 28.
    camera_3d.angle = uint32_t((0u - GameState.view_direction) & 3) << 28;
}

int32_t Camera_3D_x() { return camera_3d.x; }
int32_t Camera_3D_z() { return camera_3d.z; }

void Set_camera_3D_position(int32_t x, int32_t z) {
    camera_3d.x = x;
    camera_3d.z = z;
}

// Looks at walls and floors only; an object group on the square (first byte 1-100) doesn't count
// here and is tested by Test_3D_move at the exact position. Squares off the map can't be entered.
uint16_t Can_enter_3D_square(uint16_t x, uint16_t y, uint16_t, uint16_t travel) {
    if (x < 1 || x > MapInfo.width || y < 1 || y > MapInfo.height) return 0;
    uint8_t s[3];
    if (!Read_map_square(x, y, s)) return 0;
    if (s[0] > 100) {
        // Wall numbers start at 101, so 101 is wall record 0. A number beyond the lab's walls
        // doesn't block.
        const uint16_t wall = uint16_t(s[0] - 101);
        return wall < Lab_wall_count && blocks(Lab_records.walls[wall].flags, travel) ? 0 : 1;
    }
    // The second byte takes precedence, and the third counts only when the second is 0. Both are
    // 1-based floor numbers, with 0 for no floor.
    const uint8_t floor = s[1] ? s[1] : s[2];
    if (floor && floor <= Lab_floor_count && blocks(Lab_records.floors[floor - 1].flags, travel)) return 0;
    return 1;
}

uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t mover,
                                uint16_t travel) {
    // Returns 1 when the line is blocked and 0 when it is clear. From (1, 1) to (5, 3) the error
    // starts at 2 and the squares tested are (2, 1), (3, 2) and (4, 2).
    const int16_t dx = int16_t(x2 - x1), dy = int16_t(y2 - y1);
    if (dx == 0 && dy == 0) return 0;
    const int16_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const int16_t ax = int16_t(std::abs(dx)), ay = int16_t(std::abs(dy));
    int16_t x = int16_t(x1), y = int16_t(y1);
    // The long axis steps every time, the short one when the error passes.
    const bool by_x = ax > ay;
    const int16_t major = by_x ? ax : ay, minor = by_x ? ay : ax;
    int16_t e = int16_t(major / 2);
    // Neither end square is tested, so neighbouring squares have a clear line whatever stands on
    // them.
    for (int16_t i = 1; i < major; i++) {
        e = int16_t(e + minor);
        const bool cross = e > major;
        if (cross) e = int16_t(e - major);
        if (by_x) {
            if (cross) y = int16_t(y + sy);
            x = int16_t(x + sx);
        } else {
            if (cross) x = int16_t(x + sx);
            y = int16_t(y + sy);
        }
        if (!Can_enter_3D_square(uint16_t(x), uint16_t(y), mover, travel)) return 1;
    }
    return 0;
}

// ---- Collision -----------------------------------------------------------------------------

uint16_t Get_square_zone(int32_t px, int32_t pz) {
    const int32_t size = square_size();
    // The border band is a quarter of the square but at least 50 units. With size 512 it is 128,
    // so the columns are 0-127, 128-383 and 384-511, and the rows split likewise along z.
    const int32_t m = size > 203 ? size / 4 : 50;
    const int column = px < m ? 0 : px < size - m ? 1 : 2;
    const int row = pz < m ? 0 : pz < size - m ? 1 : 2;
    return uint16_t(column + 3 * row);
}

uint16_t Check_3D_object_collision(int32_t px, int32_t pz, int32_t ox, int32_t oz, uint16_t travel,
                                   uint16_t group) {
    // The object's width serves for both axes. An object of width 100 centred on 256 covers 206 to
    // 305, as the upper bound is exclusive.
    for (int k = 0; k < 8; k++) {
        LabGroupEntry e;
        if (!group_entry(group, k, &e)) return 0;
        // Object 0 is an empty entry; it is skipped, not taken as the end, so later entries still
        // count.
        if (e.object == 0 || e.object > Lab_object_count) continue;
        const LabObject& o = Lab_records.objects[e.object - 1];
        if (!blocks(o.flags, travel)) continue;
        const int16_t cx = int16_t(ox + e.dx), cz = int16_t(oz + e.dz), hw = int16_t(o.width / 2);
        const int16_t x = int16_t(px), z = int16_t(pz);
        if (int16_t(cx - hw) <= x && x < int16_t(cx + hw) && int16_t(cz - hw) <= z && z < int16_t(cz + hw))
            return 1;
    }
    return 0;
}

namespace {

// Whether a move from zone0 inside the same square's forbidden border band
// goes further toward the blocked side.
bool deeper_into_band(uint16_t zone, int32_t dx, int32_t dz) {
    // An edge zone has one outward direction, a corner two, and either of them counts as deeper. A
    // move along an edge or back to the centre is let through, so a mover already in the band can
    // get out.
    switch (zone) {
        case 0: return dx < 0 || dz < 0;
        case 1: return dz < 0;
        case 2: return dx > 0 || dz < 0;
        case 3: return dx < 0;
        case 5: return dx > 0;
        case 6: return dx < 0 || dz > 0;
        case 7: return dz > 0;
        case 8: return dx > 0 || dz > 0;
        default: return true;
    }
}

// An NPC footprint (its 1-based object group) at (rx, rz) from the target.
bool footprint_hits(int32_t px, int32_t pz, int32_t rx, int32_t rz, uint16_t travel, uint16_t group_word) {
    const int32_t size = square_size();
    // Leaves out footprints a whole square or more away on either axis before the group is read.
    if (!(-size < rx && rx < size && -size < rz && rz < size)) return false;
    if (group_word == 0 || group_word > Lab_object_group_count) return false;
    return Check_3D_object_collision(px, pz, rx, rz, travel, uint16_t(group_word - 1)) != 0;
}

}  // namespace

// The checks go from the map limits over the target square, its neighbours and its own objects to
// the party and the other NPCs; the first that fails refuses the move. Only the end point is
// tested, not the path to it.
uint16_t Test_3D_move(int32_t x, int32_t z, int32_t dx, int32_t dz, uint16_t mover, uint16_t travel) {
    const int32_t size = square_size();
    // Masking gives the position inside the square and needs a size that is a power of two: with
    // 512, x 1300 gives 276.
    const uint32_t mask = uint32_t(size - 1);
    uint16_t x0, y0, x1, y1;
    Convert_3D_to_square(x, z, &x0, &y0);
    const uint16_t zone0 = Get_square_zone(int32_t(uint32_t(x) & mask), int32_t(uint32_t(z) & mask));
    const int32_t tx = x + dx, tz = z + dz;
    Convert_3D_to_square(tx, tz, &x1, &y1);
    if (x1 < 1 || x1 > MapInfo.width || y1 < 1 || y1 > MapInfo.height) return 0;
    // With the debug switch on, the party passes through everything, but the map limits above
    // still hold.
    if (mover == MOVER_PARTY_3D && DebugSwitch) return 1;
    const int32_t px = int32_t(uint32_t(tx) & mask), pz = int32_t(uint32_t(tz) & mask);
    if (!Can_enter_3D_square(x1, y1, mover, travel)) return 0;
    uint32_t forbidden = 0;
    // A neighbour that can't be entered, or lies off the map, closes the zones next to it, which
    // keeps movers a band's width from walls. A blocked square at x + 1 closes zones 2, 5 and 8.
    for (const NeighbourZones3D& n : Neighbour_zones_3D)
        if (!Can_enter_3D_square(uint16_t(x1 + n.dx), uint16_t(y1 - n.dy), mover, travel)) forbidden |= n.zones;
    const uint16_t zone1 = Get_square_zone(px, pz);
    if (forbidden >> zone1 & 1) {
        const bool same_band = x1 == x0 && y1 == y0 && zone1 == zone0;
        if (!same_band || deeper_into_band(zone1, dx, dz)) return 0;
    }
    uint8_t s[3];
    if (Read_map_square(x1, y1, s) && s[0] >= 1 && s[0] <= 100 &&
        Check_3D_object_collision(px, pz, 0, 0, travel, uint16_t(s[0] - 1)))
        return 0;
    // Only for NPCs: the mover's own object group is placed at the camera's position. The slot
    // limit protects the index into NpcSlots.
    if (mover != MOVER_PARTY_3D && mover < NPC_SLOT_COUNT &&
        footprint_hits(px, pz, camera_3d.x - tx, camera_3d.z - tz, travel, NpcSlots[mover].graphics))
        return 0;
    for (uint16_t k = 0; k < NPC_SLOT_COUNT; k++) {
        const NpcSlot& slot = NpcSlots[k];
        // A mover is not tested against its own slot, which would otherwise stop it where it
        // stands.
        if (!slot.present || k == mover) continue;
        if (footprint_hits(px, pz, slot.pixel_x - tx, slot.pixel_y - tz, travel, slot.graphics)) return 0;
    }
    return 1;
}

// Makes movers slide along obstacles: when the full move fails, each axis is tried alone. On
// success the request holds the new position and the deltas used; on failure the position stays
// and both deltas are 0.
uint16_t Check_3D_movement(MoveRequest3D* r) {
    const int32_t dx = r->dx, dz = r->dz;
    int32_t mx = dx, mz = dz;
    bool passed = Test_3D_move(r->x, r->z, dx, dz, r->mover, r->movement_class) != 0;
    if (!passed) {
        const int32_t tries[2][2] = {{0, dz}, {dx, 0}};
        // The larger signed delta goes first: dx 30 and dz 10 try x alone, then z. When one delta
        // is 0, one of the tries is a move by nothing, which can pass, so a result of 1 doesn't
        // prove that the position changed.
        const int first = dz >= dx ? 0 : 1;
        for (int i = 0; i < 2 && !passed; i++) {
            const int k = (first + i) & 1;
            mx = tries[k][0];
            mz = tries[k][1];
            passed = Test_3D_move(r->x, r->z, mx, mz, r->mover, r->movement_class) != 0;
        }
    }
    if (!passed) {
        r->dx = r->dz = 0;
        return 0;
    }
    r->x += mx;
    r->z += mz;
    r->dx = mx;
    r->dz = mz;
    return 1;
}

// ---- Party movement ------------------------------------------------------------------------

void Rotate_3D_camera(int32_t turn) {
    // A turn of 16384 is a full circle and 4096 a quarter. The unsigned sum and the mask wrap
    // negative turns correctly.
    camera_3d.angle = (camera_3d.angle + uint32_t(turn) * 65536u) & 0x3FFFFFFFu;
}

namespace {

// Adds a 16.16 delta to a 48-bit position (whole, fraction); the camera's
// fields are packed, so they are read and written by value.
void add_fixed(int32_t whole, uint16_t fraction, int32_t delta, int32_t* new_whole, uint16_t* new_fraction) {
    // The shift rounds down, so the fraction stays positive: position 0 with delta -1 gives whole
    // -1 and fraction 0xFFFF.
    const int64_t v = (int64_t(whole) * 65536 + fraction) + delta;
    *new_whole = int32_t(v >> 16);
    *new_fraction = uint16_t(v & 0xFFFF);
}

}  // namespace

void Make_3D_move(int32_t dx, int32_t dz) {
    Party_moved_flag = 0;
    // The move preparation remembers the position and checks the loads.
    if (!Check_party_overweight()) return;
    // The deltas arrive as 16.16 values, but collision works in whole units: 0x18000 (1.5) is
    // tested as 1.
    g_party_move = MoveRequest3D{camera_3d.x, camera_3d.z, dx / 65536, dz / 65536, GameState.travel_mode,
                                 MOVER_PARTY_3D};
    if (!Check_3D_movement(&g_party_move)) return;
    Party_moved_flag = 1;
    // Drops the axis that the slide gave up. A delta below one whole unit was tested as 0 and is
    // dropped as well.
    if (g_party_move.dx == 0) dx = 0;
    if (g_party_move.dz == 0) dz = 0;
    int32_t whole;
    uint16_t fraction;
    // Adds the full delta to the camera instead of taking the request's whole x and z, so that
    // fractions build up over the frames.
    add_fixed(camera_3d.x, camera_3d.x_fraction, dx, &whole, &fraction);
    camera_3d.x = whole, camera_3d.x_fraction = fraction;
    add_fixed(camera_3d.z, camera_3d.z_fraction, dz, &whole, &fraction);
    camera_3d.z = whole, camera_3d.z_fraction = fraction;
    uint16_t x, y;
    Convert_3D_to_square(camera_3d.x, camera_3d.z, &x, &y);
    if (x == GameState.x && y == GameState.y) return;
    // The calls below are given no square, so the new one has to be in GameState first.
    GameState.x = x;
    GameState.y = y;
    Mark_automap_explored(10);
    Handle_party_arrival();
}

uint16_t Get_3D_mouse_zone(int16_t x, int16_t y) {
    // Zones are numbered column + 3 * row from the top left. In a window of 360 x 192 the columns
    // start at 0, 120 and 240, the rows at 0, 19, 115 and 154.
    const int32_t w = View_3D_window.width, h = View_3D_window.height;
    const int32_t dx = x - int32_t(View_3D_window.x), dy = y - int32_t(View_3D_window.y);
    if (dx < 0 || dy < 0 || dx >= w || dy >= h) return MOUSE_ZONE_OUTSIDE_3D;
    const int32_t w3 = w / 3;
    const int column = dx < w3 ? 0 : dx < w - w3 ? 1 : 2;
    const int row = dy < h / 10 ? 0 : dy < 6 * h / 10 ? 1 : dy < h - h / 5 ? 2 : 3;
    return uint16_t(column + 3 * row);
}

uint16_t Get_3D_mouse_edge(int16_t x, int16_t y) {
    // Refines the zone with 20-pixel corners and, in the middle fifth of the width, strips of two
    // pixels at the top and bottom. Elsewhere the plain zone is returned, so callers get either
    // kind of value.
    const uint16_t zone = Get_3D_mouse_zone(x, y);
    if (zone >= MOUSE_ZONE_OUTSIDE_3D) return zone;
    const int32_t w = View_3D_window.width, h = View_3D_window.height;
    const int32_t dx = x - int32_t(View_3D_window.x), dy = y - int32_t(View_3D_window.y);
    if (dx < 20 && dy < 20) return EDGE_TURN_LEFT;
    if (dx < 20 && dy >= h - 20) return EDGE_HALF_LEFT;
    if (w / 2 - w / 10 <= dx && dx < w / 2 + w / 10) {
        if (dy < 2) return EDGE_LOOK_UP;
        if (dy >= h - 2) return EDGE_LOOK_DOWN;
    }
    if (dx >= w - 20 && dy < 20) return EDGE_TURN_RIGHT;
    if (dx >= w - 20 && dy >= h - 20) return EDGE_HALF_RIGHT;
    return zone;
}

int32_t Movement_ticks_3D() {
    // The speeds are per tick passed, so one frame a tick moves one tick's
    // worth.
    return int32_t(Ticks_since_last_frame());
}

// The divisor for speeds: exponent 8 gives 4, and 10 or more gives 1. It never gets to 0.
int32_t Movement_scale_3D() {
    const uint16_t e = Lab_records.header.scale_exponent;
    return e <= 10 ? int32_t(1) << (10 - e) : 1;
}

void Do_3D_mouse_movement() {
    const int32_t t = Movement_ticks_3D();
    const int16_t mx = int16_t(Mouse_state.x), my = int16_t(Mouse_state.y);
    const uint16_t zone = Get_3D_mouse_zone(mx, my);
    Change_mouse_pointer(Mouse_pointer_address(Mouse_zone_pointers_3D[zone]));
    const int32_t scale = Movement_scale_3D();
    const int32_t w = View_3D_window.width, h = View_3D_window.height;
    const int32_t dx = mx - int32_t(View_3D_window.x), dy = my - int32_t(View_3D_window.y);
    // The lower limit of 1 keeps the divisions below valid in a very small window.
    const int32_t w3 = w / 3 ? w / 3 : 1, h6 = 60 * h / 100 ? 60 * h / 100 : 1, h5 = h / 5 ? h / 5 : 1;
    // Copied before any turn, so a turn and a move in the same call use the heading from before
    // the turn.
    const int32_t sin = R3D_frame.sin, cos = R3D_frame.cos;
    // Turning grows from 0 at the inner border of the column to 60 per tick at the window's edge:
    // with a width of 360, dx 60 gives 30.
    const int32_t turn_left = (w3 - dx) * t * 60 / w3, turn_right = (dx - (w - w3)) * t * 60 / w3;
    // Fastest at the top, 230 per tick before scaling, falling to 0 at 60 % of the height.
    const auto forward = [&] {
        const int32_t s = ((h6 - dy) * t * 230 / h6) / scale;
        Make_3D_move(-(s * sin), s * cos);
    };
    // Starts from 0 at 80 % of the height and nears 150 per tick at the bottom.
    const auto back = [&] {
        const int32_t s = ((dy - (h - h5)) * t * 150 / h5) / scale;
        Make_3D_move(s * sin, -(s * cos));
    };
    switch (zone) {
        case 0: Rotate_3D_camera(turn_left); forward(); break;
        case 1:
        case 4: forward(); break;
        case 2: Rotate_3D_camera(-turn_right); forward(); break;
        case 3: Rotate_3D_camera(turn_left); break;
        case 5: Rotate_3D_camera(-turn_right); break;
        case 6: {
            // Sideways movement at right angles to the heading, up to 100 per tick at the window's
            // edge.
            const int32_t s = ((w3 - dx) * t * 100 / w3) / scale;
            Make_3D_move(-(s * cos), -(s * sin));
            break;
        }
        case 8: {
            const int32_t s = ((dx - (w - w3)) * t * 100 / w3) / scale;
            Make_3D_move(s * cos, s * sin);
            break;
        }
        case 9: Rotate_3D_camera(turn_left); back(); break;
        case 10: back(); break;
        case 11: Rotate_3D_camera(-turn_right); back(); break;
        // Zone 7 and positions outside the window only change the pointer.
        default: break;
    }
}

uint16_t Do_3D_key_movement() {
    const int32_t t = Movement_ticks_3D(), scale = Movement_scale_3D();
    const uint32_t modifiers = SYSTEM_AddModifierBits(0);
    // Ctrl makes everything two and a half times as fast: 2 ticks at 40 give 200 instead of 80.
    const auto value = [&](int32_t k) { return modifiers & BLEV_CTRL ? t * k * 250 / 100 : t * k; };
    const bool alt = modifiers & BLEV_ALT;
    const int32_t sin = R3D_frame.sin, cos = R3D_frame.cos;
    uint16_t acted = 0;
    // Left wins when both keys are held, as up does over down below. The two pairs are
    // independent, so the party can turn or sidestep and walk in one frame.
    if (keyboard_keys[KEY_SCAN_LEFT] || keyboard_keys[KEY_SCAN_RIGHT]) {
        const bool left = keyboard_keys[KEY_SCAN_LEFT] != 0;
        if (!alt) {
            Rotate_3D_camera(left ? value(40) : -value(40));
        } else {
            const int32_t s = value(67) / scale;
            if (left) Make_3D_move(-(s * cos), -(s * sin));
            else Make_3D_move(s * cos, s * sin);
        }
        // Counts the key, not the result: the module goes on while the party pushes against a
        // wall.
        acted = 1;
    }
    if (keyboard_keys[KEY_SCAN_UP]) {
        const int32_t s = value(166) / scale;
        Make_3D_move(-(s * sin), s * cos);
        acted = 1;
    } else if (keyboard_keys[KEY_SCAN_DOWN]) {
        const int32_t s = value(100) / scale;
        Make_3D_move(s * sin, -(s * cos));
        acted = 1;
    }
    return acted;
}

void Init_3D_mouse_movement(uint32_t) {
    // Stays in force until Exit_3D_mouse_movement pops it, so the two must remain a pair.
    push_window_area();
    Movement_module_flag = 1;
    // Moves at once, so even a click released before the first step has an effect.
    Do_3D_mouse_movement();
}

void Step_3D_mouse_movement(uint32_t) {
    // Kept because the movement can end in Handle_party_arrival; if the map is another one
    // afterwards, the frame update below is left out.
    const uint16_t map = GameState.map;
    // The button state is read after polling, so a release ends the module before another move is
    // made.
    Poll_input_events();
    if (!(Mouse_state.buttons & UI_BUTTON_LEFT_HELD)) {
        Pop_module();
        return;
    }
    Do_3D_mouse_movement();
    if (GameState.map == map) Update_3D_map(0);
}

void Exit_3D_mouse_movement(uint32_t) {
    Pop_mouse_area();
    Movement_module_flag = 0;
}

void Init_3D_key_movement(uint32_t) {
    Movement_module_flag = 1;
    Do_3D_key_movement();
}

void Step_3D_key_movement(uint32_t) {
    const uint16_t map = GameState.map;
    Poll_input_events();
    // The movement itself tells whether an arrow key is still held; a frame without one ends the
    // module.
    if (!Do_3D_key_movement()) {
        Pop_module();
        return;
    }
    if (GameState.map == map) Update_3D_map(0);
}

void Exit_3D_key_movement(uint32_t) { Movement_module_flag = 0; }
