// Class 1 spell 9: a vortex opens far behind the field; a random share of
// the monsters, each that does not resist, falls apart into particles that
// tremble and fly into it, and dies. Then the vortex closes.
#include "spells/vortex.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t VORTEX_GRAPHIC = 57;
constexpr int32_t VORTEX_X = 0, VORTEX_Y = 8000, VORTEX_Z = 32000;
constexpr uint16_t VORTEX_SIZE = 400;
constexpr int32_t OPEN_SIZE = 500, OPEN_STEP = 6;
constexpr uint16_t OPEN_SAMPLE = 266, SPLIT_SAMPLE = 267;
constexpr uint16_t IMMUNE_FLAG = 128;
constexpr int LAYERS = 3;
constexpr int MAX_PARTICLES = 600;
constexpr int REVEAL_BATCH = 7, LAUNCH_BATCH = 5;
constexpr int32_t TREMBLE = 25, TREMBLE_TICKS = 19;
constexpr int32_t FLIGHT_SPEED = 500;

// The layers just made, wherever the builder stopped (the list cleared
// first, so a stop leaves zeros behind the ones made).
void take_layers(uint32_t source, uint16_t size, uint16_t follow, COMOBRef (&out)[LAYERS]) {
    std::memset(Layer_list, 0, sizeof Layer_list);
    const uint16_t depth = ERROR_num_errors;
    Create_COMOB_layers(source, LAYERS, size, 0, follow);
    Drop_errors_since(depth);
    for (int i = 0; i < LAYERS; i++) out[i] = Make_COMOB_ref(Layer_list[i]);
}

// One monster: its halo, the split into hidden particles shown in a
// shuffled order, the trembling, the flight into the vortex and the kill.
void pull_into_vortex(uint32_t target) {
    COMOBRef halo[LAYERS] = {};
    if (const uint32_t sprite = Participant_at(target)->comob) take_layers(sprite, 10, 7, halo);
    Wait_combat_ticks(12);
    Play_sound_effect(SPLIT_SAMPLE, 100, 100, 0, 0);

    static uint32_t particles[MAX_PARTICLES];
    static uint16_t order[MAX_PARTICLES];
    const int count = Split_sprite_into_particles(target, 3, 3, particles, MAX_PARTICLES);
    for (int k = 0; k < count; k++) Hide_COMOB(particles[k]);
    for (int k = 0; k < count; k++) order[k] = uint16_t(k);
    for (int k = 0; k < count; k++) std::swap(order[k], order[Random_in_range(0, count - 1)]);
    for (int k = count - 1, shown = 0; k >= 0; k--, shown++) {
        if (shown % REVEAL_BATCH == 0) Run_one_frame();
        Show_COMOB(particles[order[k]]);
    }

    for (COMOBRef& layer : halo)
        if (const uint32_t c = Get_live_COMOB(layer)) COMOB_at(c)->Lifetime = uint16_t(Random_in_range(1, 3));
    Remove_monster_COMOB(target);

    // Here and in the vortex's opening and closing a frame that does not
    // reach the combat screen ends the motion.
    int32_t trembled = 0;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        for (int k = 0; k < count; k++) {
            COMOB& c = *COMOB_at(particles[k]);
            c.X = Scene_add(c.X, Random_in_range(-TREMBLE, TREMBLE));
            c.Y = Scene_add(c.Y, Random_in_range(-TREMBLE, TREMBLE));
            c.Z = Scene_add(c.Z, Random_in_range(-TREMBLE, TREMBLE));
        }
        trembled += ticks;
        if (trembled > TREMBLE_TICKS) break;
    }

    int32_t longest = 0;
    for (int k = 0; k < count; k++) {
        if (k % LAUNCH_BATCH == 0) Run_one_frame();
        const int32_t x = Random_in_range(-2500, 2500);
        const int32_t y = Scene_add(VORTEX_Y, Random_in_range(-10000, 10000));
        COMOB& c = *COMOB_at(particles[k]);
        int32_t dx, dy, dz;  // the packed record's fields are written by value
        const int32_t ticks = Get_movement_vector(c.X, c.Y, c.Z, x, y, VORTEX_Z, &dx, &dy, &dz, FLIGHT_SPEED);
        c.dX = dx, c.dY = dy, c.dZ = dz;
        // A lifetime of 0 would never end: a particle already there goes at once.
        c.Lifetime = uint16_t(std::clamp(ticks, 1, 0xFFFF));
        longest = std::max(longest, ticks);
    }
    Wait_combat_ticks(longest);
    Kill_participant(target);
}

}  // namespace

void Spell_1_9_own_traversal(uint16_t strength) {
    Pick_random_monster_targets(strength);
    if (!Spell_target_count) return;

    const uint16_t depth = ERROR_num_errors;
    const uint32_t graphics = Load_spell_graphics(VORTEX_GRAPHIC);
    if (!graphics) return;
    const uint32_t vortex = Add_effect_COMOB(VORTEX_X, VORTEX_Y, VORTEX_Z, 0, VORTEX_SIZE, graphics, EFFECT_PLAIN);
    if (!vortex) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB_at(vortex)->Nr_frames = 0;
    // The layers copy the vortex before it owns the handle: they draw with
    // its graphics and go with it.
    COMOBRef layers[LAYERS];
    take_layers(vortex, 20, 31, layers);
    COMOB_at(vortex)->Owned |= OWNED_GRAPHICS;
    COMOB_at(vortex)->Size_X = 1;
    for (COMOBRef& layer : layers)
        if (const uint32_t c = Get_live_COMOB(layer)) COMOB_at(c)->Size_X = 1;
    Play_sound_effect(OPEN_SAMPLE, 100, 100, 0, 0);

    int32_t width = 1;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        width += OPEN_STEP * ticks;
        if (width > OPEN_SIZE - 1) {
            COMOB_at(vortex)->Size_X = uint16_t(OPEN_SIZE);
            break;
        }
        COMOB_at(vortex)->Size_X = uint16_t(width);
    }
    const uint32_t pulse = Add_behaviour(vortex, 0, Game_RoutineId(&Behave_pulse_size));
    if (!pulse) {
        Drop_errors_since(depth);
        return;
    }
    PulseSizeState& p = *Behaviour_state<PulseSizeState>(pulse);
    p.Grow_X = 200, p.Grow_Y = 20, p.Max_X = 640, p.Max_Y = 405;
    p.Shrink_X = 200, p.Shrink_Y = 20, p.Min_X = 560, p.Min_Y = 385;
    Run_one_frame();

    for (uint16_t i = 0; const uint32_t target = Next_collected_target(i); i++)
        if (Apply_spell_resistance(target, strength, IMMUNE_FLAG, 0xFFFF)) pull_into_vortex(target);

    Remove_behaviour(pulse);
    width = COMOB_at(vortex)->Size_X;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        width -= OPEN_STEP * ticks;
        if (width <= 0) width = 1;
        COMOB_at(vortex)->Size_X = uint16_t(width);
        if (width < 2) {
            Run_one_frame();
            break;
        }
    }
    Delete_COMOB(vortex);
}
