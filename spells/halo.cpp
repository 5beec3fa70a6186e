// The halo of class 2 spells 8 to 10; see halo.h.
#include "spells/halo.h"

#include <algorithm>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t HALO_GRAPHICS = 28;
constexpr uint16_t APPEAR_SAMPLE = 230, CLOSE_SAMPLE = 231;
constexpr int32_t PULSE_TICKS = 60;
constexpr int32_t CLOSE_SPEED = 8, SILHOUETTE_SHRINK = 2;
constexpr int SILHOUETTES = 3;
constexpr uint16_t HALO_CONDITION = 8;

void play(uint16_t sample) { Play_sound_effect(sample, 100, 100, 0, 0); }

// One tick of the pulse on one axis: the step turns at the bounds of x.
void pulse_tick(int32_t& size, int32_t& step, int32_t x, int32_t s) {
    if (size <= x - x / 2) step = s;
    else if (size >= x - x / 4) step = -s;
    size += step;
}

// Three grey copies just behind the monster that follow it; false when a
// follower could not be attached (the spell then ends). A pool too full for
// the copies leaves the monster without silhouettes.
bool make_silhouettes(uint32_t monster, uint32_t* silhouettes) {
    const uint16_t depth = ERROR_num_errors;
    std::fill(Layer_list, Layer_list + SILHOUETTES, 0u);
    const uint32_t* layers = monster ? Create_COMOB_layers(monster, SILHOUETTES, 20, 0, 0) : nullptr;
    if (!layers) {
        // The copies made before the pool ran out go with the failure.
        for (int i = 0; i < SILHOUETTES; i++)
            if (Layer_list[i]) Delete_COMOB(Layer_list[i]);
        Drop_errors_since(depth);
        return true;
    }
    const COMOB& m = *COMOB_at(monster);
    for (int i = 0; i < SILHOUETTES; i++) {
        silhouettes[i] = layers[i];
        COMOB& c = *COMOB_at(silhouettes[i]);
        c.Draw_mode = 1;
        c.Colour = uint16_t(GFX_FindClosestColour(50 * i, 50 * i, 50 * i));
        c.Size_X = c.Size_Y = 100;
        const uint32_t entry = Add_behaviour(silhouettes[i], monster, Game_RoutineId(&Behave_follow_master));
        if (!entry) {
            Drop_errors_since(depth);
            return false;
        }
        FollowMasterState& f = *Behaviour_state<FollowMasterState>(entry);
        f.Follow = 7;
        f.Offset_X = Scene_sub(c.X, m.X);
        f.Offset_Y = Scene_sub(c.Y, m.Y);
        f.Offset_Z = Scene_sub(c.Z, m.Z);
    }
    return true;
}

// Grows a size towards its goal by t, not past it.
void grow_to(uint16_t& size, int32_t t, int32_t goal) {
    size = uint16_t(std::min<int32_t>(int32_t(size) + t, goal));
}

// The halo stretches down to the target's middle, contracts to a circle and
// closes onto a monster or opens around a party member, until it is gone
// (at once after a frame that did not reach the combat screen).
void close_halo(uint32_t halo, bool monster, int32_t middle) {
    int32_t left, top, right, bottom;
    COMOB& c = *COMOB_at(halo);
    Get_COMOB_rect(halo, &left, &top, &right, &bottom);
    play(CLOSE_SAMPLE);
    c.Y = top;
    c.Hotspot_Y = 0;
    int state = 0;
    for (int32_t t = Run_spell_frame();; t = Run_spell_frame()) {
        if (t < 0) {
            Delete_COMOB(halo);
            return;
        }
        if (state == 0) {
            c.Size_Y = uint16_t(c.Size_Y + CLOSE_SPEED * t);
            Get_COMOB_rect(halo, &left, &top, &right, &bottom);
            if (bottom <= middle) state = 1;
        } else if (state == 1) {
            Get_COMOB_rect(halo, &left, &top, &right, &bottom);
            c.Y = bottom;
            c.Hotspot_Y = 100;
            c.Size_Y = uint16_t(c.Size_Y - CLOSE_SPEED * t);
            if (int16_t(c.Size_Y) <= int16_t(c.Size_X)) {
                c.Size_Y = c.Size_X;
                state = 2;
            }
        } else {
            Get_COMOB_rect(halo, &left, &top, &right, &bottom);
            c.Y = bottom + (top - bottom) / 2;
            c.Hotspot_Y = 50;
            const int32_t change = monster ? -CLOSE_SPEED * t : CLOSE_SPEED * t;
            c.Size_X = uint16_t(c.Size_X + change);
            c.Size_Y = uint16_t(c.Size_Y + change);
            if (monster ? int16_t(c.Size_Y) < 15 : int16_t(c.Size_Y) > 300) {
                Delete_COMOB(halo);
                return;
            }
        }
    }
}

}  // namespace

void Spell_2_8_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    const uint16_t passed = Apply_spell_resistance(participant, strength, 0, 0xFFFF);
    if (!passed) return;
    const uint32_t graphics = Load_spell_graphics(HALO_GRAPHICS);
    if (!graphics) return;
    int32_t cx, cy, cz, left, top, right, bottom;
    Get_participant_centre(participant, &cx, &cy, &cz);
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    play(APPEAR_SAMPLE);

    const uint32_t halo = Add_effect_COMOB(cx, top, cz - 2, 0, 100, graphics, EFFECT_MODE_8);
    if (!halo) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& h = *COMOB_at(halo);
    h.Owned |= OWNED_GRAPHICS;
    h.Hotspot_Y = 50;

    // The size at which the halo is 80 % as wide as the target; a frame of
    // no width counts as one pixel wide.
    int32_t hl, ht, hr, hb;
    Get_COMOB_rect(halo, &hl, &ht, &hr, &hb);
    const int32_t x = 80 * (right - left) / std::max(hr - hl, 1);

    CombatParticipant& p = *Participant_at(participant);
    const bool monster = p.side == SIDE_MONSTER;
    uint32_t silhouettes[SILHOUETTES] = {};
    int32_t goals[SILHOUETTES];
    for (int i = 0; i < SILHOUETTES; i++) goals[i] = 105 + 5 * i;
    if (monster && !make_silhouettes(p.comob, silhouettes)) return;

    // The pulse: both sizes swing between x - x/2 and x - x/4. Each frame
    // moves them by the ticks of the frame before it.
    const int32_t s = x / 64;
    int32_t size_x = x - x / 3, size_y = x - x / 3, step_x = s, step_y = -s;
    for (int32_t ticks = 0; ticks < PULSE_TICKS;) {
        const int32_t t = Combat_steps_this_frame;
        for (int32_t k = 0; k < t; k++) {
            pulse_tick(size_x, step_x, x, s);
            pulse_tick(size_y, step_y, x, s);
        }
        h.Size_X = uint16_t(size_x);
        h.Size_Y = uint16_t(size_y);
        if (Run_spell_frame() < 0) break;
        for (int i = 0; i < SILHOUETTES; i++) {
            if (!silhouettes[i]) continue;
            COMOB& c = *COMOB_at(silhouettes[i]);
            grow_to(c.Size_X, t, goals[i]);
            grow_to(c.Size_Y, t, goals[i]);
        }
        ticks += t;
    }

    close_halo(halo, monster, bottom + (top - bottom) / 2);

    if (monster && silhouettes[0]) {
        for (int32_t t = Run_spell_frame(); t >= 0; t = Run_spell_frame()) {
            bool all_back = true;
            for (int i = 0; i < SILHOUETTES; i++) {
                goals[i] = std::max(goals[i] - SILHOUETTE_SHRINK * t, 100);
                COMOB& c = *COMOB_at(silhouettes[i]);
                c.Size_X = c.Size_Y = uint16_t(goals[i]);
                all_back = all_back && goals[i] == 100;
            }
            if (all_back) break;
        }
        Wait_combat_ticks(8);
        for (uint32_t c : silhouettes) Delete_COMOB(c);
    }

    if (!monster) {
        Set_condition(p.character_data, HALO_CONDITION);
        return;
    }
    ClaimedCharacter c(p.character_data);
    if (!c) return;
    const int32_t lowered = int32_t(c->combat_value) - (passed / 4 + 10);
    c->combat_value = uint8_t(std::max(lowered, 0));
}
