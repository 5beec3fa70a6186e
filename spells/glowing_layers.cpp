// Class 0 spell 13: glowing copies of the target swell, flicker and shrink
// back under a swaying source of motes, glints light up on its sprite, and
// the target ends unable to act (condition 9).
#include "spells/glowing_layers.h"

#include <cstring>

#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "zk/error.h"

namespace {

constexpr uint16_t LAYER_COUNT = 3;
constexpr uint16_t SWAY_PERIOD = 90;
// The counter runs down one per tick: 120 changes nothing, 119 to 96 swell, 95 sets the full size,
// 94 to 40 hold with jitter, and 39 to 1 shrink.
constexpr int32_t PHASE_START = 120;
constexpr int32_t JITTER_INTERVAL = 10;
constexpr int32_t JITTER_RANGE = 10;
constexpr uint16_t GLINT_LIFETIME = 20;
constexpr uint16_t GLOWING_SAMPLE = 215;
constexpr uint16_t CONDITION_UNABLE = 9;

// `reference` is the full size a layer swells to, one value used for both X and Y. The COMOBs are
// kept as refs because a layer may be gone before the spell ends.
struct Layers {
    COMOBRef comob[LAYER_COUNT];
    int32_t reference[LAYER_COUNT];
};

// A COMOB at the point with drifting motes: the mote source (lifetime 0)
// or a glint. 0 with nothing left behind when a pool is full.
uint32_t add_mote_carrier(int32_t x, int32_t y, int32_t z, uint16_t lifetime) {
    const uint32_t carrier = Add_effect_COMOB(x, y, z, lifetime, 100, Effect_graphics[0], EFFECT_PLAIN);
    if (!carrier) return 0;
    // Without the behaviour the carrier would emit nothing, so it is deleted and the caller sees
    // one kind of failure, 0. The error entries are left for the caller to drop.
    if (!Add_behaviour(carrier, 0, Game_RoutineId(&Behave_emit_drifting_motes))) {
        Delete_COMOB(carrier);
        return 0;
    }
    return carrier;
}

// Every living layer's sizes through `step` (its COMOB, its reference).
template <typename Step>
void for_each_layer(Layers& layers, Step step) {
    for (int i = 0; i < LAYER_COUNT; i++)
        if (const uint32_t layer = Get_live_COMOB(layers.comob[i])) step(*COMOB_at(layer), layers.reference[i]);
}

void end_layers(Layers& layers) {
    // The layers are not deleted here; a lifetime of 1 lets them run out by themselves.
    for_each_layer(layers, [](COMOB& c, int32_t) { c.Lifetime = 1; });
}

// One tick of the phase counter F: swell to the reference, hold, shrink
// back to the target's size.
void step_phase(Layers& layers, int32_t f, const COMOB* target) {
    if (f == PHASE_START || (f >= 40 && f <= 94)) return;
    for_each_layer(layers, [&](COMOB& c, int32_t reference) {
        if (f >= 96) {
            // X alone decides whether to grow, and Y moves with it.
            if (c.Size_X < reference) c.Size_X++, c.Size_Y++;
        } else if (f == 95) {
            // Closes whatever gap the 24 single steps left: from 100 towards 130 a layer reaches
            // 124 at 96 and is put on 130 here.
            c.Size_X = c.Size_Y = uint16_t(reference);
        } else if (target) {
            // Each axis stops at the target's present size. When the target has no COMOB any more,
            // the sizes stay as they are.
            if (c.Size_X > target->Size_X) c.Size_X--;
            if (c.Size_Y > target->Size_Y) c.Size_Y--;
        }
    });
}

int32_t clamp_around(int32_t size, int32_t reference) {
    if (size < reference - JITTER_RANGE) return reference - JITTER_RANGE;
    if (size > reference + JITTER_RANGE) return reference + JITTER_RANGE;
    return size;
}

}  // namespace

void Spell_0_13_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    const int32_t interval = Interpolate_percent(strength, 24, 16);
    int32_t cx, cy, cz, left, top, right, bottom;
    Get_participant_centre(participant, &cx, &cy, &cz);
    Get_participant_rect(participant, &left, &top, &right, &bottom);

    Launch_spell_missile(strength, cx, top, cz);
    // The three draws are separate statements because C++ leaves the evaluation order of arguments
    // open; inside the call their order could vary.
    const int32_t size = Random_in_range(30, 40);
    const int32_t lifetime = Random_in_range(25, 35);
    const int32_t speed = Random_in_range(50, 100);
    Add_spark_burst(cx, top, cz, 100, speed, lifetime, size, 1);

    // Missile and burst have already been launched by now, so full resistance only drops what
    // follows, including the condition.
    if (!Apply_spell_resistance(participant, strength, 0, 0xFFFF)) {
        Wait_combat_ticks(24);
        return;
    }
    Wait_combat_ticks(16);

    // Marks the error stack so that the shortages below can drop their own reports and end the
    // spell quietly.
    const uint16_t depth = ERROR_num_errors;
    const uint32_t source = add_mote_carrier(cx, top, cz, 0);
    if (!source) {
        Drop_errors_since(depth);
        return;
    }
    if (!Attach_oscillation(source, 0, SWAY_PERIOD, 0, Scene_sub(right, left) / 2)) {
        Delete_COMOB(source);
        Drop_errors_since(depth);
        return;
    }
    Play_sound_effect(GLOWING_SAMPLE, 100, 100, 0, 0);

    // A party member has no COMOB of its own: no layers, no glints.
    const uint32_t target = Participant_at(participant)->comob;
    Layers layers = {};
    if (target) {
        // The list is shared, so it is cleared first: after a failed creation, each entry that is
        // not 0 was made by this call and has to be deleted.
        std::memset(Layer_list, 0, sizeof Layer_list);
        const bool made = Create_COMOB_layers(target, LAYER_COUNT, 20, 0, 7) != nullptr;
        const COMOB& t = *COMOB_at(target);
        for (int i = 0; i < LAYER_COUNT; i++) {
            if (!made) {
                if (Layer_list[i]) Delete_COMOB(Layer_list[i]);
                continue;
            }
            COMOB& c = *COMOB_at(Layer_list[i]);
            layers.comob[i] = Make_COMOB_ref(Layer_list[i]);
            // The size the layer was created with becomes its goal before the layer is set back to
            // the target's size, from which it swells. Reversing these steps would lose the goal.
            layers.reference[i] = c.Size_X;
            c.Size_X = t.Size_X;
            c.Size_Y = t.Size_Y;
        }
        if (!made) {
            Delete_COMOB(source);
            Drop_errors_since(depth);
            return;
        }
    }

    // The phases run down, or a frame that does not reach the combat screen
    // ends them; the layers go either way.
    int32_t phase = PHASE_START, glint_wait = 0, jitter_wait = 0;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        // Leaves the loop rather than the routine, so the condition is still set at the end.
        if (ticks < 0) {
            end_layers(layers);
            break;
        }
        if (glint_wait < 0) {
            // Adding the interval keeps the overshoot: at -3 with an interval of 16 the next wait
            // is 13. One glint at most is tried per frame, and a point that misses the sprite
            // still uses up its turn.
            glint_wait += interval;
            const int32_t x = Random_in_range(left, right);
            const int32_t y = Random_in_range(bottom, top);
            if (target && Test_COMOB_pixel_at_point(target, x, y) &&
                !add_mote_carrier(x, y, Scene_sub(cz, 5), GLINT_LIFETIME)) {
                // A glint that cannot be made ends the whole spell early, without the condition.
                Drop_errors_since(depth);
                Delete_COMOB(source);
                end_layers(layers);
                return;
            }
        }
        if (jitter_wait < 0) {
            jitter_wait += JITTER_INTERVAL;
            if (phase > 39 && phase < 96) {
                // One pair of draws serves all layers, so they flicker together, each held within
                // 10 of its own reference.
                const int32_t r1 = Random_in_range(-1, 1);
                const int32_t r2 = Random_in_range(-1, 1);
                for_each_layer(layers, [&](COMOB& c, int32_t reference) {
                    c.Size_X = uint16_t(clamp_around(c.Size_X + r1, reference));
                    c.Size_Y = uint16_t(clamp_around(c.Size_Y + r2, reference));
                });
            }
        }
        glint_wait -= ticks;
        jitter_wait -= ticks;
        // Stepping tick by tick keeps a long frame from jumping over phase 95. The target's COMOB
        // is looked up anew each time, as it may have changed since the last frame.
        for (int32_t t = 0; t < ticks; t++) {
            const uint32_t live_target = Participant_at(participant)->comob;
            step_phase(layers, phase, live_target ? COMOB_at(live_target) : nullptr);
            phase--;
        }
        if (phase < 1) {
            end_layers(layers);
            break;
        }
    }

    Wait_combat_ticks(4);
    Delete_COMOB(source);
    Wait_combat_ticks(48);
    // Reached when the phases run out or a frame ends them, for party members as well; the returns
    // after a shortage skip it.
    Set_condition(Participant_at(participant)->character_data, CONDITION_UNABLE);
    Wait_combat_ticks(24);
}
