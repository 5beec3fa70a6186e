// The lifting beam of class 2 spells 2 to 4; see lifting_beam.h.
#include "spells/lifting_beam.h"

#include <algorithm>

#include "platform/routines.h"
#include "spells/spell_frame.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t COLUMN_GRAPHICS = 40;
constexpr int SPARK_ENTRY = 1;  // combat graphics 3
constexpr int MOTE_ENTRY = 0;   // combat graphics 1
constexpr int32_t COLUMN_START_Y = 16000;
constexpr int32_t FOOT_TOP = 26000;
constexpr int32_t MOTE_LIMIT = 11000;
constexpr int32_t DESCENT_SPEED = 1000, LIFT_SPEED = 250, NARROWING = 3, NARROWEST = 10;
constexpr uint16_t REQUIRED_FLAGS = 0x44;

// Narrows a COMOB by `by` percent, not below the narrowest.
void narrow(COMOB& c, int32_t by) {
    c.Size_X = uint16_t(std::max<int32_t>(int32_t(c.Size_X) - by, NARROWEST));
}

// Sparks along the monster's foot, one every 80-160 units from its left
// edge; false when one could not be made.
bool shed_sparks(int32_t left, int32_t right, int32_t bottom, int32_t z) {
    for (int32_t x = left; x < right;) {
        const int32_t size = Random_in_range(40, 60);
        const uint32_t spark =
            Add_effect_COMOB(x, bottom, z, 0, uint16_t(size), Particle_graphics[SPARK_ENTRY], EFFECT_MODE_7);
        if (!spark) return false;
        COMOB& c = *COMOB_at(spark);
        c.dX = Random_in_range(-300, 300);
        c.dY = Random_in_range(2, 200);
        c.dZ = Random_in_range(-300, 300);
        c.Frame = 0;
        c.Nr_frames = 0;
        AnimateFramesState* run =
            Attach_behaviour<AnimateFramesState>(spark, 0, &Behave_animate_frames, AttachFailure::DELETE_COMOB);
        if (!run) return false;
        run->Cycle_frames = uint16_t(GFX_GetFrameCount(c.Graphics));
        run->Cycles = 1;
        run->Duration = uint16_t(Random_in_range(20, 40));
        FallThenDeleteState* fall =
            Attach_behaviour<FallThenDeleteState>(spark, 0, &Behave_fall_then_delete, AttachFailure::DELETE_COMOB);
        if (!fall) return false;
        fall->Floor = bottom;
        fall->Fall_acceleration = 5;
        x += Random_in_range(80, 160);
    }
    return true;
}

// Three motes rising from the target's foot; false when one could not be made.
bool add_motes(int32_t left, int32_t right, int32_t bottom, int32_t z) {
    for (int k = 0; k < 3; k++) {
        const int32_t x = Random_in_range(left, right);
        const int32_t mote_z = z + Random_in_range(-100, 100);
        const int32_t size = Random_in_range(20, 60);
        const uint32_t mote =
            Add_effect_COMOB(x, bottom, mote_z, 0, uint16_t(size), Effect_graphics[MOTE_ENTRY], EFFECT_MODE_8);
        if (!mote) return false;
        COMOB& c = *COMOB_at(mote);
        c.dY = Random_in_range(300, 400);
        c.Hotspot_Y = 100;
        ScaleThenDeleteState* scale =
            Attach_behaviour<ScaleThenDeleteState>(mote, 0, &Behave_scale_then_delete, AttachFailure::DELETE_COMOB);
        if (!scale) return false;
        scale->Step_X = int16_t(-Random_in_range(100, 150));
        scale->Step_Y = int16_t(-Random_in_range(100, 150));
        scale->End_X = scale->End_Y = 2;
    }
    return true;
}

}  // namespace

void Spell_2_2_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    const uint32_t graphics = Load_spell_graphics(COLUMN_GRAPHICS);
    if (!graphics) return;
    int32_t cx, cy, cz, left, top, right, bottom;
    Get_participant_centre(participant, &cx, &cy, &cz);
    Get_participant_rect(participant, &left, &top, &right, &bottom);

    const uint32_t column = Add_effect_COMOB(cx, COLUMN_START_Y, cz + 5, 0, 100, graphics, EFFECT_MODE_8);
    if (!column) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& beam = *COMOB_at(column);
    beam.Hotspot_Y = 100;
    beam.Owned |= OWNED_GRAPHICS;
    beam.Size_X = uint16_t((right - left) * 100 / 3200);
    beam.Size_Y = 50000;

    // The descent: the column's foot comes down to the target's. Here and
    // in the lift a frame that does not reach the combat screen ends the
    // motion; the spell still takes its effect.
    int32_t foot = FOOT_TOP;
    for (int32_t ticks = 0; ticks >= 0;) {
        foot = std::max(foot - DESCENT_SPEED * ticks, bottom);
        beam.Y = foot;
        ticks = Run_spell_frame();
        if (foot == bottom) break;
    }

    const uint16_t passed = Apply_spell_resistance(participant, strength, 0, REQUIRED_FLAGS);
    CombatParticipant& p = *Participant_at(participant);
    if (passed && p.side == SIDE_PARTY) Kill_participant(participant);
    if (!passed || p.side != SIDE_MONSTER) {
        Delete_COMOB(column);
        return;
    }

    // The monster turns translucent and sheds sparks, then rises with the
    // column's foot while both narrow.
    const uint32_t monster = p.comob;
    if (monster) COMOB_at(monster)->Draw_mode = 4;
    Update_display();
    if (!shed_sparks(left, right, bottom, cz - 5)) return;
    Wait_combat_ticks(16);
    foot = bottom;
    // The first step takes the ticks of the wait's last frame.
    for (int32_t t = Combat_steps_this_frame; t >= 0; t = Run_spell_frame()) {
        if (foot < MOTE_LIMIT && !add_motes(left, right, bottom, cz)) return;
        foot = std::min(foot + LIFT_SPEED * t, FOOT_TOP);
        beam.Y = foot;
        narrow(beam, NARROWING * t);
        if (monster) {
            COMOB& m = *COMOB_at(monster);
            m.Y = foot;
            narrow(m, NARROWING * t);
        }
        if (foot >= FOOT_TOP) break;
    }
    Remove_monster_COMOB(participant);
    Kill_participant(participant);
    Delete_COMOB(column);
}
