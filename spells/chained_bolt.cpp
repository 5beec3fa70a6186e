// The chained bolt of class 3 spell 3; see chained_bolt.h.
#include "spells/chained_bolt.h"

#include <algorithm>

#include "platform/routines.h"
#include "spells/spell_frame.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "zk/error.h"

namespace {

// Moves a point from the caster, or from the first collected target when there is no caster, in
// straight hops through the targets in list order, leaving a burst for each tick of travel. One
// frame loop in the spell drives both the bursts and the rows from add_spark_row, whose timer runs
// on across hops. When a hop ends or an effect is refused, the target goes through its resistance
// test and damage, and the next hop starts from its centre.
constexpr uint16_t BOLT_SAMPLE = 260;
constexpr int32_t BOLT_SPEED = 1200;
constexpr int32_t BURST_AHEAD = 500;
constexpr int32_t ROW_LEFT = -38380, ROW_WIDTH = 76760, ROW_Y = 19000;
constexpr uint16_t ROW_SPARK_SIZE = 90;
constexpr int ROW_SPARK_ENTRY = 6;  // combat graphics 10
constexpr int32_t DAMAGE_FACTOR = 22;
constexpr int32_t CLOSING_WAIT = 64;

struct Point {
    int32_t x, y, z;
};

Point centre_of(uint32_t participant) {
    Point p;
    Get_participant_centre(participant, &p.x, &p.y, &p.z);
    return p;
}

// A row of flickering sparks high across the scene at depth z; false when a
// spark or its flicker could not be made.
bool add_spark_row(int32_t count, int32_t z) {
    for (int32_t j = 0; j < count; j++) {
        const uint16_t depth = ERROR_num_errors;
        const uint32_t spark = Add_COMOB();
        if (!spark) {
            Drop_errors_since(depth);
            return false;
        }
        COMOB& c = *COMOB_at(spark);
        c.Lifetime = 0;
        // Spaces the sparks evenly before the random shift: with count 6 the base X runs -38380,
        // -25587 and so on up to 25586. Multiplying before dividing keeps the fraction.
        c.X = ROW_LEFT + ROW_WIDTH * j / count + Random_in_range(-3000, 3000);
        c.Y = ROW_Y + Random_in_range(-1500, 3000);
        c.Z = z;
        c.Draw_mode = 8;
        c.Hotspot_X = c.Hotspot_Y = 50;
        c.Size_X = c.Size_Y = ROW_SPARK_SIZE;
        c.Graphics = Particle_graphics[ROW_SPARK_ENTRY];
        c.Frame = 0;
        c.Nr_frames = 0;
        if (!Add_behaviour(spark, 0, Game_RoutineId(&Behave_flicker))) {
            Delete_COMOB(spark);
            Drop_errors_since(depth);
            return false;
        }
    }
    return true;
}

}  // namespace

void Spell_3_3_on_collected(uint16_t strength) {
    Play_sound_effect(BOLT_SAMPLE, 100, 100, 0, 0);
    const int32_t burst_size = Interpolate_percent(strength, 40, 100);
    const int32_t wave_interval = Interpolate_percent(strength, 10, 4);
    const int32_t wave_count = Interpolate_percent(strength, 6, 12);

    uint16_t first = 0;
    const uint32_t caster = SpellRequest.Caster_participant;
    Point start = centre_of(caster ? caster : Next_collected_target(first));
    // Starts at 0 so that the first positive step already brings a row.
    int32_t countdown = 0;
    for (uint16_t i = 0; uint32_t target = Next_collected_target(i); i++) {
        const Point end = centre_of(target);
        Point step = {0, 0, 0};
        int32_t left = Get_movement_vector(start.x, start.y, start.z, end.x, end.y, end.z, &step.x, &step.y,
                                           &step.z, BOLT_SPEED);
        Point at = start;
        // A spark or burst that cannot be made ends the hop: the target is
        // hit at once.
        bool travelling = true;
        while (travelling && left > 0) {
            Wait_combat_ticks(2);
            const int32_t t = Combat_steps_this_frame;
            countdown -= t;
            if (countdown < 0) {
                travelling = add_spark_row(wave_count, end.z);
                // With an interval of 10 and steps of 2, the countdown reads 8, 6, 4, 2, 0, -2, so
                // the next row comes on the sixth pass.
                countdown = wave_interval;
            }
            for (int32_t k = 0; travelling && k < t; k++) {
                at = {Scene_add(at.x, step.x), Scene_add(at.y, step.y), Scene_add(at.z, step.z)};
                travelling = Add_burst_COMOB(at.x, at.y, at.z - BURST_AHEAD, burst_size) != 0;
            }
            left -= t;
        }
        const uint16_t passed = Apply_spell_resistance(target, strength, 0, 0xFFFF);
        // Passed 50 gives 11; passed 4 gives 0 by integer division and is raised to 1.
        if (passed) Damage_participant(target, uint16_t(std::max<int32_t>(1, passed * DAMAGE_FACTOR / 100)));
        // Takes the exact centre, since the trail can overshoot it when the last frame spans more
        // ticks than were left.
        start = end;
    }
    Wait_combat_ticks(CLOSING_WAIT);
}
