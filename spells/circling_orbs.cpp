// The circling orbs of class 3 spell 2; see circling_orbs.h.
#include "spells/circling_orbs.h"

#include <algorithm>

#include "platform/fpu.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

// Circles a ring of orbs over the target, plunges them into its centre, damages it and scatters
// fragments over the ground. One OrbSet goes through all phases: make_orbs fills it, plunge moves
// the orbs, delete_all empties it, and the same orb slots then hold the fragments for
// scatter_fragments. The motion loops advance by the ticks that Run_spell_frame returns and stop
// when it is negative. Graphics 36 is loaded once and freed once, by give_up on a failure or at
// the end of the spell.
constexpr uint16_t ORB_GRAPHICS = 36;
constexpr int SPARK_ENTRY = 1;     // combat graphics 3
constexpr int FRAGMENT_ENTRY = 2;  // combat graphics 4
constexpr int MAX_ORBS = 8, TAIL_LENGTH = 3;
constexpr uint16_t ORB_SIZE = 75, FRAGMENT_SIZE = 150;
constexpr uint16_t CIRCLE_PERIOD = 90;
constexpr int32_t CIRCLE_AMPLITUDE = 5000, Y_PHASE_LEAD = 23;
constexpr uint16_t TAIL_MIN_DISTANCE = 400, TAIL_MAX_DISTANCE = 800;
constexpr int32_t PLUNGE_TICKS = 32, FALL_TICKS = 20, SLIDE_TICKS = 32, SLIDE_SPEED = 300;
constexpr uint16_t PLUNGE_SAMPLE = 234, IMPACT_SAMPLE = 235;
constexpr int32_t DAMAGE_FACTOR = 33;

// What one call holds: the orbs (reused for the fragments), their tails and
// circling behaviours, and graphics 36.
struct OrbSet {
    uint32_t graphics;
    // 0 marks an empty slot; the spell starts from a zeroed set, so a half-built one can be
    // cleaned up.
    uint32_t orbs[MAX_ORBS];
    uint32_t tails[MAX_ORBS][TAIL_LENGTH];
    uint32_t circling[MAX_ORBS][2];
};

void play(uint16_t sample) { Play_sound_effect(sample, 100, 100, 0, 0); }

// Deletes every orb, tail segment or fragment still held.
void delete_all(OrbSet& set) {
    for (int i = 0; i < MAX_ORBS; i++) {
        for (uint32_t& tail : set.tails[i]) {
            if (tail) Delete_COMOB(tail);
            tail = 0;
        }
        if (set.orbs[i]) Delete_COMOB(set.orbs[i]);
        set.orbs[i] = 0;
    }
}

// An early end: nothing that shows graphics 36 may outlive them.
void give_up(OrbSet& set, uint16_t depth) {
    // depth is the error count taken before the failed step, so older errors stay on the stack.
    Drop_errors_since(depth);
    delete_all(set);
    MEM_FreeMemory(set.graphics);
}

uint32_t add_orb_object(int32_t x, int32_t y, int32_t z, uint16_t mode, uint16_t size, uint16_t hotspot_y,
                   uint32_t graphics) {
    const uint32_t comob = Add_COMOB();
    if (!comob) return 0;
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    c.Draw_mode = mode;
    c.Hotspot_X = 50;
    c.Hotspot_Y = hotspot_y;
    c.Size_X = c.Size_Y = size;
    c.Graphics = graphics;
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
    return comob;
}

// The orbs over the target's centre raised by `third`, each with its two
// circling behaviours and its tail; false after a full pool (everything
// released).
bool make_orbs(OrbSet& set, uint32_t participant, int32_t orbs, int32_t third) {
    for (int32_t i = 0; i < orbs; i++) {
        const uint16_t depth = ERROR_num_errors;
        int32_t x, y, z;
        Get_participant_centre(participant, &x, &y, &z);
        const uint32_t orb = add_orb_object(x, y + third, z, 0, ORB_SIZE, 50, set.graphics);
        if (!orb) {
            give_up(set, depth);
            return false;
        }
        // Stored before anything is attached, so that give_up finds the orb if a later step fails.
        set.orbs[i] = orb;
        // Spreads the orbs over one period: 3 orbs get phases 0, 30 and 60, and 5 get 0, 18, 36,
        // 54 and 72.
        const uint16_t phase = uint16_t(i * 90 / orbs);
        // 23 is about a quarter of the period of 90; two equal swings a quarter period apart trace
        // a circle.
        const uint16_t y_phase = uint16_t(phase + Y_PHASE_LEAD);
        set.circling[i][0] = Attach_oscillation(orb, 0, CIRCLE_PERIOD, phase, CIRCLE_AMPLITUDE);
        set.circling[i][1] =
            set.circling[i][0] ? Attach_oscillation(orb, 1, CIRCLE_PERIOD, y_phase, CIRCLE_AMPLITUDE) : 0;
        if (!set.circling[i][1]) {
            give_up(set, depth);
            return false;
        }
        for (int j = 0; j < TAIL_LENGTH; j++) {
            // Sizes run 75, 57, 39 down the tail. Segments start at the scene's origin and have to
            // travel to their orb, which is why the spell hides the set for its first ticks.
            const uint32_t segment = add_orb_object(0, 0, 0, 8, uint16_t(ORB_SIZE - 18 * j), 50, set.graphics);
            if (!segment) {
                give_up(set, depth);
                return false;
            }
            set.tails[i][j] = segment;
            // The first segment homes in on the orb and each later one on the segment before it,
            // which makes a chain.
            const uint32_t ahead = j == 0 ? orb : set.tails[i][j - 1];
            const uint32_t entry = Add_behaviour(segment, ahead, Game_RoutineId(&Behave_home_in));
            if (!entry) {
                give_up(set, depth);
                return false;
            }
            HomeInState& home = *Behaviour_state<HomeInState>(entry);
            home.Min_distance = TAIL_MIN_DISTANCE;
            home.Max_distance = TAIL_MAX_DISTANCE;
        }
    }
    return true;
}

void set_orbs_shown(OrbSet& set, bool shown) {
    for (int i = 0; i < MAX_ORBS; i++) {
        if (!set.orbs[i]) continue;
        shown ? Show_COMOB(set.orbs[i]) : Hide_COMOB(set.orbs[i]);
        for (uint32_t tail : set.tails[i]) shown ? Show_COMOB(tail) : Hide_COMOB(tail);
    }
}

// The orbs fall into the centre from rest, speeding up and shrinking. Here
// and below a frame that does not reach the combat screen ends the motion.
void plunge(OrbSet& set, int32_t orbs, int32_t cx, int32_t cy, int32_t cz) {
    // Each frame computes the position afresh from these starts and t, so rounding does not build
    // up and uneven frames do not change the path.
    int32_t start[MAX_ORBS][3];
    for (int32_t i = 0; i < orbs; i++) {
        const COMOB& c = *COMOB_at(set.orbs[i]);
        start[i][0] = c.X, start[i][1] = c.Y, start[i][2] = c.Z;
    }
    play(PLUNGE_SAMPLE);
    for (int32_t t = 0, ticks; t < PLUNGE_TICKS; t += ticks) {
        ticks = Run_spell_frame();
        if (ticks < 0) return;
        for (int32_t i = 0; i < orbs; i++) {
            COMOB& c = *COMOB_at(set.orbs[i]);
            // t is still the value from before this frame's ticks, at most 31, so the size stays
            // at 44 or more.
            c.Size_X = c.Size_Y = uint16_t(ORB_SIZE - t);
            c.X = Get_accelerated_position(start[i][0], cx, PLUNGE_TICKS, t);
            c.Y = Get_accelerated_position(start[i][1], cy, PLUNGE_TICKS, t);
            c.Z = Get_accelerated_position(start[i][2], cz, PLUNGE_TICKS, t);
        }
    }
}

// Five showers of sparks over the target; each point's Y is drawn before
// its X.
void impact_sparks(int32_t cx, int32_t cy, int32_t cz, int32_t left, int32_t top, int32_t right,
                   int32_t bottom) {
    // Shower 0 lies around the centre, 1 and 2 up to 1000 units in from the left and right edges,
    // 3 and 4 the same from the top and bottom.
    for (int k = 0; k < 5; k++) {
        int32_t y;
        if (k == 3) y = top - 100 * Random_in_range(0, 10);
        else if (k == 4) y = bottom + 100 * Random_in_range(0, 10);
        else y = cy + 100 * Random_in_range(-5, 5);
        int32_t x;
        if (k == 1) x = left + 100 * Random_in_range(0, 10);
        else if (k == 2) x = right - 100 * Random_in_range(0, 10);
        else x = cx + 100 * Random_in_range(-5, 5);
        Add_spark(x, y, cz, Particle_graphics[SPARK_ENTRY], 20);
    }
}

// The fragments drop from the target to the ground, then slide away in
// random directions leaving ground effects.
void scatter_fragments(OrbSet& set, int32_t fragments) {
    int32_t start_y[MAX_ORBS], x[MAX_ORBS], z[MAX_ORBS], dx[MAX_ORBS], dz[MAX_ORBS];
    for (int32_t i = 0; i < fragments; i++) start_y[i] = COMOB_at(set.orbs[i])->Y;
    for (int32_t t = 0, ticks; t < FALL_TICKS; t += ticks) {
        ticks = Run_spell_frame();
        if (ticks < 0) return;
        // Falls at constant speed: from Y 4000, t = 5 gives 4000 - 1000 = 3000.
        for (int32_t i = 0; i < fragments; i++)
            COMOB_at(set.orbs[i])->Y = start_y[i] + t * (0 - start_y[i]) / FALL_TICKS;
    }
    // The last t used is below 20, so the fall stops short of the ground and Y is set to 0 here.
    for (int32_t i = 0; i < fragments; i++) {
        COMOB& c = *COMOB_at(set.orbs[i]);
        c.Y = 0;
        x[i] = c.X;
        z[i] = c.Z;
    }
    for (int32_t i = 0; i < fragments; i++) {
        FloatProcSinCos angle = {};
        // Picks a heading in degrees; the point 100 units away gives just the direction, and
        // SLIDE_SPEED sets the step. The returned step count is ignored, so the slide runs past
        // that point.
        angle.a = Random_in_range(0, 359);
        Game_FloatProcSinCos(Game_ToGame(&angle));
        Get_movement_vector(x[i], 0, z[i], x[i] + 100 * angle.s, 0, z[i] + 100 * angle.c, &dx[i], nullptr, &dz[i],
                            SLIDE_SPEED);
    }
    for (int32_t t = 0; t < SLIDE_TICKS;) {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) return;
        // One step and one ground effect per tick, so a slow frame leaves no gaps in the trail.
        for (int32_t k = 0; k < ticks; k++) {
            for (int32_t i = 0; i < fragments; i++) {
                COMOB& c = *COMOB_at(set.orbs[i]);
                x[i] += dx[i];
                z[i] += dz[i];
                c.X = x[i];
                c.Z = z[i];
                if (c.Size_X > 25) {
                    c.Size_X--;
                    c.Size_Y = c.Size_X;
                }
                Add_ground_effect(x[i], z[i], 100, 40);
            }
        }
        t += ticks;
    }
}

}  // namespace

void Spell_3_2_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    OrbSet set = {};
    set.graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, ORB_GRAPHICS);
    if (!set.graphics) return;
    const int32_t orbs = Interpolate_percent(strength, 3, 5);
    const int32_t fragments = Interpolate_percent(strength, 3, 8);
    int32_t left, top, right, bottom;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    const int32_t third = (top - bottom) / 3;

    // make_orbs has already freed the graphics on failure; freeing them again here would be a
    // double free.
    if (!make_orbs(set, participant, orbs, third)) return;
    set_orbs_shown(set, false);
    Wait_combat_ticks(2);
    set_orbs_shown(set, true);
    Wait_combat_ticks(24);
    // The circling must stop before plunge, which writes absolute positions that the oscillations
    // would otherwise disturb.
    for (int32_t i = 0; i < orbs; i++) {
        Remove_behaviour(set.circling[i][0]);
        Remove_behaviour(set.circling[i][1]);
    }
    Wait_combat_ticks(3);

    int32_t cx, cy, cz;
    Get_participant_centre(participant, &cx, &cy, &cz);
    plunge(set, orbs, cx, cy, cz);
    impact_sparks(cx, cy, cz, left, top, right, bottom);
    if (const uint32_t own = Participant_at(participant)->comob) {
        const uint16_t depth = ERROR_num_errors;
        if (!Create_COMOB_layers(own, 3, 20, 5, 7)) Drop_errors_since(depth);
    }
    // Empties the orb slots for the fragments; the graphics stay loaded until the end.
    delete_all(set);

    play(IMPACT_SAMPLE);
    // Strength 50 gives 16, strength 3 is raised from 0 to 1. Dealt before the fragments are made,
    // so a full pool there does not cost the damage.
    Damage_participant(participant, uint16_t(std::max<int32_t>(1, strength * DAMAGE_FACTOR / 100)));

    for (int32_t i = 0; i < fragments; i++) {
        const uint16_t depth = ERROR_num_errors;
        const int32_t x = cx + 100 * Random_in_range(-15, 15);
        const int32_t y = cy + third + 100 * Random_in_range(-10, 10);
        set.orbs[i] = add_orb_object(x, y, cz, 0, FRAGMENT_SIZE, 75, Particle_graphics[FRAGMENT_ENTRY]);
        if (!set.orbs[i]) {
            give_up(set, depth);
            return;
        }
    }
    scatter_fragments(set, fragments);
    Wait_combat_ticks(12);
    delete_all(set);
    MEM_FreeMemory(set.graphics);
}
