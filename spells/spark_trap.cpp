// Class 3 spells 9 and 10: the glint trap of the flash trap, laid quieter.
// Its trigger tests the victim's resistance first; then sparks rise from
// the marker over the victim for 96 ticks while a monster shimmers in three
// enlarged copies of itself, and the victim takes damage.
#include <cstring>

#include "platform/routines.h"
#include "spells/spell_frame.h"
#include "spells/square_effect_spells.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "zk/error.h"

namespace {

constexpr uint16_t END_SAMPLE = 206;
constexpr int COPIES = 3;
constexpr int32_t BURST_INTERVAL = 5, SHIMMER_TICKS = 95;
constexpr int32_t SPARK_SPEED = 300;

// A monster victim's enlarged copies and the X size each had when made.
struct Shimmer {
    COMOBRef copies[COPIES];
    uint16_t sizes[COPIES];
    bool shown;
};

// Three copies that follow the monster's COMOB; none at all when they
// cannot all be made (the shimmer is then left out for this victim).
Shimmer make_shimmer(uint32_t comob) {
    Shimmer s = {};
    const uint16_t depth = ERROR_num_errors;
    std::memset(Layer_list, 0, sizeof Layer_list);
    const uint32_t* layers = Create_COMOB_layers(comob, COPIES, 20, 0, 7);
    if (!layers) {
        for (uint32_t made : Layer_list)
            if (made) Delete_COMOB(made);
        Drop_errors_since(depth);
        return s;
    }
    for (int i = 0; i < COPIES; i++) {
        s.copies[i] = Make_COMOB_ref(layers[i]);
        s.sizes[i] = COMOB_at(layers[i])->Size_X;
    }
    s.shown = true;
    return s;
}

// Each copy's sizes around its first X size: X, then Y.
void jitter(Shimmer& s) {
    if (!s.shown) return;
    for (int i = 0; i < COPIES; i++) {
        const uint32_t copy = Get_live_COMOB(s.copies[i]);
        if (!copy) continue;
        COMOB_at(copy)->Size_X = uint16_t(s.sizes[i] + Random_in_range(-2, 2));
        COMOB_at(copy)->Size_Y = uint16_t(s.sizes[i] + Random_in_range(-2, 2));
    }
}

// The copies end with the next frame.
void end_shimmer(Shimmer& s) {
    if (!s.shown) return;
    for (const COMOBRef& ref : s.copies)
        if (const uint32_t copy = Get_live_COMOB(ref)) COMOB_at(copy)->Lifetime = 1;
}

// A spark that rises `rise` from a random point over the marker; false when
// it could not be made (the pool's entry is gone).
bool add_spark(int32_t left, int32_t right, int32_t z, int32_t rise) {
    const int32_t x = Random_in_range(left, right);
    const int32_t y = Random_in_range(0, 1500);
    const int32_t sz = Scene_add(z, Random_in_range(-200, 200));
    int32_t dy = 0;
    const int32_t ticks = Get_movement_vector(x, y, sz, x, Scene_add(y, rise), sz, nullptr, &dy, nullptr, SPARK_SPEED);
    const int32_t look = Random_in_range(0, 2);
    const int32_t size = Random_in_range(25, 75);
    const uint32_t spark = Add_effect_COMOB(x, y, sz, uint16_t(ticks), uint16_t(size), Effect_graphics[look], EFFECT_MODE_8);
    if (!spark) return false;
    COMOB_at(spark)->dX = Random_in_range(-150, 150);
    COMOB_at(spark)->dY = dy;
    ScaleThenDeleteState* scale =
        Attach_behaviour<ScaleThenDeleteState>(spark, 0, &Behave_scale_then_delete, AttachFailure::DELETE_COMOB);
    if (!scale) return false;
    ScaleThenDeleteState& st = *scale;
    st.Step_X = st.Step_Y = int16_t(Random_in_range(-200, -100));
    st.End_X = st.End_Y = 2;
    return true;
}

}  // namespace

void Spell_3_9_on_target(uint32_t, uint16_t column, uint16_t row, uint16_t strength) {
    Lay_glint_trap(column, row, strength, Game_RoutineId(&Trigger_spell_3_9_square_effect), false);
}

void Trigger_spell_3_9_square_effect(uint32_t victim, uint16_t word, uint32_t marker) {
    const CombatParticipant& p = *Participant_at(victim);
    const uint16_t column = p.column, row = p.row;
    int32_t left, top, right, bottom, x, y, z;
    Get_participant_rect(victim, &left, &top, &right, &bottom);
    const int32_t rise = top;
    Get_COMOB_rect(marker, &left, &top, &right, &bottom);
    Get_participant_centre(victim, &x, &y, &z);
    const int32_t sparks = Interpolate_percent(word, 10, 20);

    const uint16_t passed = Apply_spell_resistance(victim, word, 0, 0xFFFF);
    if (!passed) {
        Clear_square_effect(column, row);
        return;
    }
    COMOB_at(marker)->Draw_mode = 8;
    Shimmer shimmer = {};
    if (p.side == SIDE_MONSTER && p.comob) shimmer = make_shimmer(p.comob);

    // Bursts from the second pass on, whenever B has run below 0.
    int32_t until_burst = 0, elapsed = 0;
    for (int32_t ticks = Run_spell_frame();; ticks = Run_spell_frame()) {
        if (until_burst < 0) {
            for (int32_t k = 0; k < sparks; k++) {
                if (!add_spark(left, right, z, rise)) {
                    end_shimmer(shimmer);
                    return;  // the trap stays armed
                }
            }
            until_burst = BURST_INTERVAL;
            jitter(shimmer);
        }
        if (ticks < 0) break;
        until_burst -= ticks;
        elapsed += ticks;
        if (elapsed > SHIMMER_TICKS) break;
    }
    end_shimmer(shimmer);
    Play_sound_effect(END_SAMPLE, 100, 100, 0, 0);
    Damage_participant(victim, Trap_damage(42, passed));
    Wait_combat_ticks(32);
    Clear_square_effect(column, row);
}
