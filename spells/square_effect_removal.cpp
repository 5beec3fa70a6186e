// Class 0 spell 15 and class 3 spell 15: each targeted square that holds an
// effect shimmers with small flashes and rising sparks for 96 ticks, then
// loses its effect (and the effect's COMOB). No resistance, whatever the
// effect is; the strength only sets how densely the shimmer is drawn. Class
// 3 spell 15 is the same without a sound.
#include "platform/routines.h"
#include "spells/square_effect_spells.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/sound.h"
#include "zk/error.h"

namespace {

constexpr uint16_t START_SAMPLE = 221, END_SAMPLE = 206;
constexpr int32_t SHIMMER_TICKS = 96, SHIMMER_SPREAD = 1600;

// A point of the square's area at height y: the Z offset is drawn first.
void shimmer_point(uint16_t column, uint16_t row, int32_t* x, int32_t* z) {
    Get_square_position(int16_t(column), int16_t(row), x, z);
    *z = Scene_add(*z, Random_in_range(-SHIMMER_SPREAD, SHIMMER_SPREAD));
    *x = Scene_add(*x, Random_in_range(-SHIMMER_SPREAD, SHIMMER_SPREAD));
}

// A flash that grows to 100 percent and shrinks away.
bool add_flash(uint16_t column, uint16_t row) {
    int32_t x, z;
    shimmer_point(column, row, &x, &z);
    const uint32_t flash = Add_effect_COMOB(x, 0, z, 0, 10, Effect_graphics[0], EFFECT_PLAIN);
    if (!flash) return false;
    auto* pulse = Attach_behaviour<PulseSizeThenDeleteState>(flash, 0, &Behave_pulse_size_then_delete,
                                                             AttachFailure::DELETE_COMOB);
    if (!pulse) return false;
    PulseSizeThenDeleteState& p = *pulse;
    p.Grow_X = p.Grow_Y = 500;
    p.Max_X = p.Max_Y = 100;
    p.Shrink_X = p.Shrink_Y = 1500;
    p.Min_X = p.Min_Y = 2;
    return true;
}

// A spark that rises and shrinks away.
bool add_spark(uint16_t column, uint16_t row) {
    const int32_t look = Random_in_range(0, 2);
    int32_t x, z;
    shimmer_point(column, row, &x, &z);
    const uint32_t spark = Add_effect_COMOB(x, 500, z, 0, 100, Particle_graphics[look], EFFECT_MODE_4);
    if (!spark) return false;
    COMOB& c = *COMOB_at(spark);
    c.Nr_frames = 0;
    c.dY = Random_in_range(25, 75);
    auto* scale =
        Attach_behaviour<ScaleThenDeleteState>(spark, 0, &Behave_scale_then_delete, AttachFailure::DELETE_COMOB);
    if (!scale) return false;
    ScaleThenDeleteState& s = *scale;
    s.Step_X = int16_t(Random_in_range(-200, -100));
    s.Step_Y = int16_t(Random_in_range(-200, -100));
    s.End_X = s.End_Y = 5;
    return true;
}

// The shimmer, then the square cleared. A shimmer COMOB that cannot be
// made ends it at once and the square keeps its effect.
void Remove_square_effect(uint16_t column, uint16_t row, uint16_t strength, bool sounds) {
    const int32_t flash_interval = Interpolate_percent(strength, 8, 2);
    const int32_t spark_interval = Interpolate_percent(strength, 6, 2);
    if (!Has_square_effect(column, row)) return;
    int32_t left = SHIMMER_TICKS, until_flash = 0, until_spark = 0;
    if (sounds) Play_sound_effect(START_SAMPLE, 100, 100, 0, 0);
    // A countdown is set back to its interval, not increased by it: at most
    // one flash and one spark a frame, the first in the second pass.
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        if (until_flash < 0) {
            until_flash = flash_interval;
            if (!add_flash(column, row)) return;
        }
        if (until_spark < 0) {
            until_spark = spark_interval;
            if (!add_spark(column, row)) return;
        }
        if (ticks < 0) break;
        until_flash -= ticks;
        until_spark -= ticks;
        left -= ticks;
        if (left < 1) break;
    }
    if (sounds) Play_sound_effect(END_SAMPLE, 100, 100, 0, 0);
    Clear_square_effect(column, row);
    Wait_combat_ticks(48);
}

}  // namespace

void Spell_0_15_on_target(uint32_t, uint16_t column, uint16_t row, uint16_t strength) {
    Remove_square_effect(column, row, strength, true);
}

void Spell_3_15_on_target(uint32_t, uint16_t column, uint16_t row, uint16_t strength) {
    Remove_square_effect(column, row, strength, false);
}
