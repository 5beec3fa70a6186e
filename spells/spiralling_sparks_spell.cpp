// Class 1 spell 10; see spiralling_sparks_spell.h.
#include "spells/spiralling_sparks_spell.h"

#include <algorithm>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "zk/error.h"

namespace {

constexpr int32_t START_HEIGHT_RANGE = 500;
constexpr int32_t MIN_SPEED = 150, MAX_SPEED = 300;
constexpr int32_t TRAIL_COPIES = 2, TRAIL_SIZE_STEP = -20;
constexpr uint16_t TRAIL_DRAW_MODE = 4;
// The shift of 11 is about a quarter of the 45-tick period. Equal swings in X and Z that far apart
// carry the spark round in a near circle, which its rise draws out into a spiral.
constexpr uint16_t SWING_PERIOD = 45, DEPTH_PHASE_SHIFT = 11;
constexpr uint16_t SWING_X = 0, SWING_Z = 2;
constexpr int32_t CLOSING_TICKS = 16;

}  // namespace

uint16_t Spark_rise_lifetime(int32_t height, int32_t speed) {
    // Whole ticks, rounded down: a height of 1000 at speed 300 gives 3. A speed of 0, or a height
    // below the speed, gives 0 here and is raised to 1 by the clamp.
    const int32_t lifetime = speed ? height / speed : 0;
    return uint16_t(std::clamp<int32_t>(lifetime, 1, 0xFFFF));
}

void Spell_1_10_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    // Only whether anything passed matters: the strength that gets through changes neither the
    // sparks nor the condition.
    if (!Apply_spell_resistance(participant, strength, 0, 0xFFFF)) return;
    int32_t left, top, right, bottom, cx, cy, cz;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Get_participant_centre(participant, &cx, &cy, &cz);
    const int32_t width = Scene_sub(right, left);
    Play_sound_effect(SPIRALLING_SPARKS_SAMPLE, 100, 100, 0, 0);

    // Taken before the first spark, so that giving up drops only the errors raised from here on.
    const uint16_t depth = ERROR_num_errors;
    int32_t longest = -1;
    for (int i = 0; i < SPIRALLING_SPARKS; i++) {
        const int32_t y = Random_in_range(bottom, Scene_add(bottom, START_HEIGHT_RANGE));
        const int32_t look = Random_in_range(0, PARTICLE_GRAPHICS_COUNT - 1);
        const uint32_t spark = Add_effect_COMOB(cx, y, cz, 0, 100, Particle_graphics[look], EFFECT_MODE_7);
        if (!spark) {
            // The sparks made so far finish their rise; no condition.
            Drop_errors_since(depth);
            return;
        }
        COMOB& s = *COMOB_at(spark);
        s.Nr_frames = 0;
        const int32_t speed = Random_in_range(MIN_SPEED, MAX_SPEED);
        s.dY = speed;
        // The whole height of the target counts, wherever the spark started, so one that starts
        // 500 up ends above the top.
        s.Lifetime = Spark_rise_lifetime(Scene_sub(top, bottom), speed);
        // A trail that cannot be made whole is given up by its builder:
        // the spark rises without one.
        if (const uint32_t* trail = Create_COMOB_trail(spark, TRAIL_COPIES, TRAIL_SIZE_STEP))
            for (int32_t k = 0; k < TRAIL_COPIES; k++) COMOB_at(trail[k])->Draw_mode = TRAIL_DRAW_MODE;
        const int32_t amplitude = Random_in_range(width / 8, width / 3);
        // Multiplied before dividing to keep the fraction: a draw of 8 gives 360 / 32 = 11, while
        // 8 / 32 first would give 0.
        const uint16_t phase = uint16_t(SWING_PERIOD * Random_in_range(0, 32) / 32);
        if (!Attach_oscillation(spark, SWING_X, SWING_PERIOD, phase, amplitude) ||
            !Attach_oscillation(spark, SWING_Z, SWING_PERIOD, uint16_t(phase + DEPTH_PHASE_SHIFT), amplitude)) {
            // Its trail goes with it.
            Delete_COMOB(spark);
            Drop_errors_since(depth);
            return;
        }
        longest = std::max<int32_t>(longest, COMOB_at(spark)->Lifetime);
    }
    // No frame runs while the sparks are made, so they all start together and the longest lifetime
    // covers them all. With a longest of 12 the wait is 28 ticks, and the condition follows only
    // then.
    Wait_combat_ticks(longest + CLOSING_TICKS);
    Set_condition(Participant_at(participant)->character_data, SPIRALLING_SPARKS_CONDITION);
}
