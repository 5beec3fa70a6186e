/*
 * Moves the NPCs of a 3D map and lists them for the view. Move_NPCs_3D works out the time steps
 * passed and sends each present slot down the path of its movement type: routes are placed on two
 * squares and interpolated, while walkers and chasers set a vector that Step_NPC_3D puts to the
 * movement check. Everything passes through the shared NpcSlots, whose pixel_x and pixel_y hold 3D
 * X and Z here; the square is derived from them. Contacts are checked once all slots have moved,
 * so they see final positions.
 */
#include "src/map/npc_3d.h"

#include <cmath>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_sounds.h"
#include "src/map/npc_slots.h"
#include "src/party_logic.h"
#include "src/ui/userface.h"
#include "zk/mem.h"


Object3D NPC_objects_3D[NPC_SLOT_COUNT];
uint16_t NPC_object_count_3D = 0;

namespace {

constexpr uint16_t kChaserSpeed = 30;

void square_from_position(NpcSlot& s) {
    uint16_t x, y;
    Convert_3D_to_square(s.pixel_x, s.pixel_y, &x, &y);
    s.x = x;
    s.y = y;
}

bool vector_is_zero(const NpcSlot& s) {
    return s.vector_x == 0 && s.vector_z == 0;
}

}  // namespace

// Reads the current and the next route entry into previous and target. At step 1151 the next entry
// is 0, so the route closes on itself; a step above 1151 counts as 0. An entry outside the map
// data reads as square (0,0), which means no place.
void Place_NPC_on_route(uint16_t n) {
    if (n >= NPC_SLOT_COUNT) return;
    NpcSlot& slot = NpcSlots[n];
    const uint8_t* route = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(MapInfo.data_handle));
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const auto entry = [&](uint16_t s, uint16_t* x, uint16_t* y) {
        // The offset comes from the map data or a saved game: it is checked
        // against the size before anything is added to it (no wrap).
        const bool inside = route && slot.route_offset <= size && 2u * s + 2 <= size - slot.route_offset;
        const uint32_t at = inside ? slot.route_offset + 2u * s : 0;
        *x = inside ? route[at] : 0;
        *y = inside ? route[at + 1] : 0;
    };
    uint16_t s = slot.movement_type == 0 ? Time_step_of_day : slot.route_step;
    if (s > 1151) s = 0;
    uint16_t cx, cy, nx, ny;
    entry(s, &cx, &cy);
    s = uint16_t(s + 1);
    if (s > 1151) s = 0;
    entry(s, &nx, &ny);
    // Type 4 stores the index of the next entry, so it advances one entry per call, however many
    // time steps have passed.
    if (slot.movement_type == 4) {
        if (nx == 0 || ny == 0) {
            s = 1;
            entry(0, &cx, &cy);
            entry(1, &nx, &ny);
        }
        slot.route_step = s;
    }
    MEM_ReleasePointer(MapInfo.data_handle);
    slot.previous_x = cx;
    slot.previous_y = cy;
    slot.target_x = nx;
    slot.target_y = ny;
}

// The position is previous plus accumulator * difference / 1600: with a difference of 400 and an
// accumulator of 800 the NPC stands 200 units along. An end at (0,0) gives position (0,0), which
// Add_NPCs_to_3D_objects leaves out.
void Interpolate_route_NPC_3D(uint16_t n) {
    NpcSlot& slot = NpcSlots[n];
    int32_t px, pz, qx, qz;
    Convert_square_to_3D(int16_t(slot.previous_x), int16_t(slot.previous_y), &px, &pz);
    Convert_square_to_3D(int16_t(slot.target_x), int16_t(slot.target_y), &qx, &qz);
    if ((slot.previous_x == 0 && slot.previous_y == 0) || (slot.target_x == 0 && slot.target_y == 0)) {
        slot.pixel_x = slot.pixel_y = 0;
    } else {
        const int16_t dx = int16_t(qx - px), dz = int16_t(qz - pz);
        if (dx || dz) slot.flags |= NPC_FLAG_MOVING;
        const int32_t accumulator = int32_t(Time_substep_accumulator);
        slot.pixel_x = px + accumulator * dx / 1600;
        slot.pixel_y = pz + accumulator * dz / 1600;
    }
    square_from_position(slot);
}

void Step_NPC_3D(uint16_t n) {
    NpcSlot& slot = NpcSlots[n];
    // The speed is per 5 ticks passed. A frame within the same tick as the
    // one before moves nobody and keeps the vector, which a length of 0
    // would clear.
    const uint32_t ticks = Ticks_since_last_frame();
    if (ticks == 0) return;
    // The longest way allowed in this frame: speed 30 gives 6 units for 1 tick and 30 for 5.
    const uint32_t d = uint32_t(slot.speed_3d) * ticks / 5;
    int32_t vx = slot.vector_x, vz = slot.vector_z;
    const int64_t len = int64_t(std::sqrt(double(vx) * vx + double(vz) * vz));
    if (len == 0) {
        vx = vz = 0;
    } else if (len > int64_t(d)) {
        // Cuts the vector to length d in 64 bits, rounding toward 0: (300, 400) with d = 6 becomes
        // (3, 4). If both parts round to 0, the NPC stops below.
        vx = int32_t(int64_t(vx) * d / len);
        vz = int32_t(int64_t(vz) * d / len);
    }
    if (vx == 0 && vz == 0) {
        slot.vector_x = slot.vector_z = 0;
        return;
    }
    MoveRequest3D request{slot.pixel_x, slot.pixel_y, vx, vz, slot.movement_class, n};
    if (Check_3D_movement(&request) & 0xFFFF) {
        slot.pixel_x = request.x;
        slot.pixel_y = request.z;
        slot.vector_x = request.dx;
        slot.vector_z = request.dz;
        if (!vector_is_zero(slot)) slot.flags |= NPC_FLAG_MOVING;
        square_from_position(slot);
    } else {
        // A refused step leaves a zero vector, which is how Wander_NPC_3D and Chase_party_3D learn
        // that the way is blocked.
        slot.vector_x = slot.vector_z = 0;
    }
}

// Walks first and picks a heading afterwards, so a new vector is first used by the next call.
// Unless blocked, a heading lasts 200 calls: 199 count walk_counter down, and one more finds it at
// 0.
void Wander_NPC_3D(uint16_t n) {
    Step_NPC_3D(n);
    NpcSlot& slot = NpcSlots[n];
    if (!vector_is_zero(slot) && slot.walk_counter != 0) {
        slot.walk_counter = int16_t(slot.walk_counter - 1);
        return;
    }
    // A turn of 70 to 109 degrees to either side: heading 350 with a turn of 80 becomes 70.
    uint16_t t = uint16_t(Game_rand("Wander_NPC_3D") % 40 + 70);
    if (Game_rand("Wander_NPC_3D") % 4 < 2) t = uint16_t(360 - t);
    slot.walk_direction = uint16_t((slot.walk_direction + t) % 360);
    const double heading = slot.walk_direction * std::acos(-1.0) / 180.0;
    slot.vector_x = int32_t(100.0 * std::cos(heading));
    slot.vector_z = int32_t(100.0 * std::sin(heading));
    slot.walk_counter = 199;
}

void Chase_party_3D(uint16_t n) {
    NpcSlot& slot = NpcSlots[n];
    Stop_NPC_sound(n, 2);
    if (Check_NPC_sees_party(n)) {
        if (slot.kind == 2 || slot.kind == 3) Monster_alert_flag = 1;
        if (slot.chaser_state == 0 || slot.chaser_state == 2) {
            Start_NPC_sound(n, 2);
            slot.chaser_state = 1;
        }
        slot.speed_3d = kChaserSpeed;
        if (GameClock.npc_grace_steps != 0) return;
        const int32_t dx = Camera_3D_x() - slot.pixel_x, dz = Camera_3D_z() - slot.pixel_y;
        int32_t vx = 0, vz = 0;
        // A detour needs a walk_counter other than 0; otherwise the chaser goes back to state 1,
        // straight at the party.
        const auto detour = [&](int32_t x, int32_t z) {
            if (slot.walk_counter != 0) {
                vx = x;
                vz = z;
            } else {
                slot.chaser_state = 1;
                vx = dx;
                vz = dz;
            }
        };
        // With the party at offset (10, 0), state 3 tries (0, 10), state 4 (0, -10) and state 5
        // (-10, 0).
        switch (slot.chaser_state) {
        case 1: vx = dx, vz = dz; break;
        case 3: detour(-dz, dx); break;
        case 4: detour(dz, -dx); break;
        case 5: detour(-dx, -dz); break;
        default: break;
        }
        slot.vector_x = vx;
        slot.vector_z = vz;
        Step_NPC_3D(n);
        if (!vector_is_zero(slot)) {
            // One successful step ends a detour; blocked steps move the state from 1 to 3, 4 and
            // 5.
            slot.chaser_state = 1;
        } else if (slot.chaser_state == 1 || slot.chaser_state == 3 || slot.chaser_state == 4) {
            slot.chaser_state = uint8_t(slot.chaser_state == 1 ? 3 : slot.chaser_state + 1);
            slot.walk_counter = 75;
        }
        return;
    }
    if (slot.chaser_state == 0) return;
    if (slot.chaser_state != 2) {
        slot.chaser_state = 2;
        // Counter 0 makes Wander_NPC_3D choose a fresh heading right after its first step.
        slot.walk_counter = 0;
        slot.speed_3d = kChaserSpeed;
    }
    if (GameClock.npc_grace_steps != 0) return;
    Wander_NPC_3D(n);
}

void Move_NPCs_3D() {
    uint16_t n = uint16_t(Time_step_of_day - GameClock.last_npc_step);
    // Corrects for midnight: with 1152 steps per day, going from step 1150 to step 2 gives 4.
    if (Time_step_of_day < GameClock.last_npc_step) n = uint16_t(n + Time_steps_per_day);
    Monster_alert_flag = 0;
    GameClock.last_npc_step = Time_step_of_day;
    const int32_t grace = int32_t(int16_t(GameClock.npc_grace_steps)) - n;
    GameClock.npc_grace_steps = uint16_t(grace > 0 ? grace : 0);
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        NpcSlot& slot = NpcSlots[i];
        if (!slot.present) continue;
        slot.flags &= uint8_t(~(NPC_FLAG_MOVING | NPC_FLAG_NEW_SQUARE));
        switch (slot.movement_type) {
        case 0:
        case 4:
            // Within the same time step the squares stay as they are; placing again would push a
            // type-4 route on with every frame.
            if (n) Place_NPC_on_route(i);
            Interpolate_route_NPC_3D(i);
            break;
        case 1: Wander_NPC_3D(i); break;
        case 3: Chase_party_3D(i); break;
        default: break;
        }
    }
    const uint16_t map = GameState.map;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        if (GameState.map != map || Game_is_left()) break;
        if (NpcSlots[i].present) Check_NPC_contact(i);
    }
    Update_NPC_sounds();
}

void Add_NPCs_to_3D_objects() {
    NPC_object_count_3D = 0;
    const int32_t h = square_size_3d / 2;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        const NpcSlot& slot = NpcSlots[i];
        if (!slot.present || (slot.pixel_x == 0 && slot.pixel_y == 0)) continue;
        // The record holds a corner half a square off the position, and the slot number plus 1.
        NPC_objects_3D[NPC_object_count_3D++] = {slot.pixel_x - h, slot.pixel_y - h,
                                                 uint16_t(slot.graphics - 1), uint16_t(i + 1)};
    }
}
