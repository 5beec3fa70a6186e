// The travelling column of class 3 spell 4; see travelling_column.h.
#include "spells/travelling_column.h"

#include <algorithm>

#include "spells/column_steps.h"
#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "spells/square_effect_spells.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/magic_targets.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr int HALOS = 3;
// Halo i: its table's share of the tint, its growth over the head's size
// and its depth behind the head at the start.
constexpr uint16_t HALO_TINT[HALOS] = {20, 50, 80};
constexpr uint16_t HALO_GROWTH[HALOS] = {120, 80, 40};
constexpr int32_t HALO_DEPTH[HALOS] = {3, 5, 7};
constexpr int32_t SCENE_LEFT = -19200, HEAD_Y = 16000, PARTY_START_DEPTH = -16000;
constexpr uint16_t BASE_SIZE_Y = 175;
constexpr int32_t TRAVEL_SPEED = 300;
constexpr int32_t SWAY_LIMIT = 1000, SWAY_SPEED_LIMIT = 500, SWAY_JITTER = 750;
constexpr int32_t DUST_SIZE = 100, DUST_TICKS = 40, SPARK_Y = 500, SPARK_COUNT = 4;
constexpr int SPARK_ENTRY = 6;  // combat graphics 10
constexpr int32_t DAMAGE_FACTOR = 36, CLOSING_WAIT = 12;

struct Point {
    int32_t x, y, z;
};

// What one cast holds; release() gives all of it back.
struct Column {
    uint32_t base_graphics, head_graphics, strike_graphics;
    uint32_t tables[HALOS];
    COMOBRef head, base, halos[HALOS], strike;
    int32_t sway, sway_speed;
};

// Everything that shows the graphics or the tables goes before them.
void release(Column& c) {
    Delete_live_COMOB(c.strike);
    for (COMOBRef& halo : c.halos) Delete_live_COMOB(halo);
    Delete_live_COMOB(c.base);
    Delete_live_COMOB(c.head);
    for (uint32_t& table : c.tables) {
        if (table) MEM_FreeMemory(table);
        table = 0;
    }
    for (uint32_t* g : {&c.strike_graphics, &c.head_graphics, &c.base_graphics}) {
        if (*g) MEM_FreeMemory(*g);
        *g = 0;
    }
}

// An early end: the pool's error entry dropped, everything given back.
void give_up(Column& c, uint16_t depth) {
    Drop_errors_since(depth);
    release(c);
}

Point centre_of(uint32_t participant) {
    Point p;
    Get_participant_centre(participant, &p.x, &p.y, &p.z);
    return p;
}

// Head, halos and base; false when the head or the base cannot be made.
bool build(Column& c, uint16_t strength, int32_t z) {
    const int32_t width = Interpolate_percent(strength, 80, 260);
    const uint16_t head_size = uint16_t(width * 120 / 100);
    const uint32_t head = Add_column_object(SCENE_LEFT, HEAD_Y, z, 0, 50, head_size, head_size, c.head_graphics);
    if (!head) return false;
    c.head = Make_COMOB_ref(head);
    for (int i = 0; i < HALOS; i++) {
        if (!c.tables[i]) continue;  // no table, no halo
        if (const uint32_t halo = Add_column_halo(head, HALO_GROWTH[i], c.tables[i])) {
            COMOB_at(halo)->Z = Scene_add(COMOB_at(halo)->Z, HALO_DEPTH[i]);
            c.halos[i] = Make_COMOB_ref(halo);
        }
    }
    const uint32_t base = Add_column_object(SCENE_LEFT, 0, z, 7, 100, uint16_t(width), BASE_SIZE_Y, c.base_graphics);
    if (!base) return false;
    c.base = Make_COMOB_ref(base);
    return true;
}

// One tick of the sway: the offset moves by the speed, which turns back
// past 1000 either way and wavers, never faster than 500.
void sway(Column& c) {
    c.sway = Scene_add(c.sway, c.sway_speed);
    if (c.sway > SWAY_LIMIT) c.sway_speed = Random_in_range(-SWAY_LIMIT, -SWAY_LIMIT / 2);
    else if (c.sway < -SWAY_LIMIT) c.sway_speed = Random_in_range(SWAY_LIMIT / 2, SWAY_LIMIT);
    c.sway_speed += Random_in_range(-SWAY_JITTER, SWAY_JITTER);
    c.sway_speed = std::clamp(c.sway_speed, -SWAY_SPEED_LIMIT, SWAY_SPEED_LIMIT);
}

// The column travels from `from` to `to` at 300 a tick, one frame a pass,
// moved once per tick of the frame just shown; where it stands at the end
// (a few steps past `to` after a frame of several ticks).
Point travel(Column& c, const Point& from, const Point& to) {
    Point step = {0, 0, 0};
    int32_t left = Get_movement_vector(from.x, from.y, from.z, to.x, to.y, to.z, &step.x, &step.y, &step.z,
                                       TRAVEL_SPEED);
    Point at = from;
    while (left > 0) {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) break;
        for (int32_t k = 0; k < ticks; k++) {
            at = {Scene_add(at.x, step.x), Scene_add(at.y, step.y), Scene_add(at.z, step.z)};
            const int32_t z = Scene_add(at.z, c.sway);
            for (const COMOBRef* ref : {&c.base, &c.head, &c.halos[0], &c.halos[1], &c.halos[2]})
                if (const uint32_t object = Get_live_COMOB(*ref)) {
                    COMOB_at(object)->X = at.x;
                    COMOB_at(object)->Z = z;
                }
            sway(c);
            const int32_t trail_z = Scene_add(at.z, c.sway);
            const uint16_t depth = ERROR_num_errors;
            Add_ground_effect(at.x, trail_z, DUST_SIZE, DUST_TICKS);
            Add_spark(at.x, SPARK_Y, trail_z, Particle_graphics[SPARK_ENTRY], SPARK_COUNT);
            Drop_errors_since(depth);
        }
        left -= ticks;
    }
    return at;
}

// The strike, the flash on the base, the sound and the damage of a target
// the strength got through to; false after a full pool (everything given
// back).
bool strike(Column& c, uint32_t participant, const Point& at, uint16_t passed) {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t flash = Add_column_strike(participant, at.x, at.y, at.z, c.strike_graphics, false);
    if (!flash) {
        give_up(c, depth);
        return false;
    }
    c.strike = Make_COMOB_ref(flash);
    if (!Flash_column_hit(Get_live_COMOB(c.base))) {
        give_up(c, depth);
        return false;
    }
    Play_spell_sound(COLUMN_STRIKE_SAMPLE);
    Damage_participant(participant, Column_damage(passed, DAMAGE_FACTOR));
    // The strike may have shrunk away during the damage display, and its
    // record been taken by another COMOB.
    Delete_live_COMOB(c.strike);
    return true;
}

}  // namespace

void Spell_3_4_on_collected(uint16_t strength) {
    uint16_t index = 0;
    const uint32_t first = Next_collected_target(index);
    if (!first) return;  // only the empty squares of target kind 4
    Column c = {};
    c.base_graphics = Load_spell_graphics(COLUMN_GRAPHICS);
    c.head_graphics = c.base_graphics ? Load_spell_graphics(COLUMN_HEAD_GRAPHICS) : 0;
    c.strike_graphics = c.head_graphics ? Load_spell_graphics(COLUMN_STRIKE_GRAPHICS) : 0;
    if (!c.strike_graphics) return release(c);
    for (int i = 0; i < HALOS; i++) c.tables[i] = Build_column_table(HALO_TINT[i]);

    const int32_t offset = Participant_at(first)->side == SIDE_MONSTER ? 0 : PARTY_START_DEPTH;
    Point from = centre_of(first);
    from.x = SCENE_LEFT;
    const uint16_t depth = ERROR_num_errors;
    if (!build(c, strength, Scene_add(from.z, offset))) return give_up(c, depth);
    Play_spell_sound(COLUMN_START_SAMPLE);

    for (uint16_t i = 0; uint32_t target = Next_collected_target(i); i++) {
        const Point to = centre_of(target);
        const Point at = travel(c, from, to);
        from = to;
        const uint16_t passed = Apply_spell_resistance(target, strength, 0, 0xFFFF);
        if (passed && !strike(c, target, at, passed)) return;
    }
    Wait_combat_ticks(CLOSING_WAIT);
    release(c);
}
