// Class 0 spell 14: a trap on each targeted square that has no effect yet.
// Its trigger strikes a sprite up out of the ground at the victim, along a
// fixed path, damages it and clears the square.
#include <algorithm>

#include "platform/routines.h"
#include "spells/effect_loads.h"
#include "spells/square_effect_spells.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t STRIKER_GRAPHICS = 44;
constexpr uint16_t LAID_SAMPLE = 216, STRIKE_SAMPLE = 218, HIT_SAMPLE = 219;
constexpr int32_t MISSILE_HEIGHT = 500;
constexpr int TRAIL_COPIES = 3;
constexpr int32_t STRIKE_STEPS = 18;      // f at which the strike is complete
constexpr int32_t TICKS_PER_STEP = 3;     // c runs 0..3: a step every fourth tick
constexpr int32_t STRIKE_DEPTH = 500;     // the striker stands this far down while it strikes
constexpr int32_t PARTY_FRAME_SIZE = 50;  // W and H of a victim without a COMOB

// The striker's path by animation frame: (dx, dy) in hundredths of the
// striker's largest frame.
constexpr int PATH_LENGTH = 22;
constexpr int32_t Strike_path[PATH_LENGTH][2] = {
    {0, 1},  {0, 3},  {7, 3},   {16, 3},  {25, 3},  {26, 3}, {27, 3}, {29, 3}, {29, 3}, {29, 3}, {27, 3},
    {13, 3}, {-2, 3}, {-10, 4}, {-14, 4}, {-7, 4},  {0, 4},  {3, 4},  {0, 2},  {0, 2},  {0, 0},  {0, 0},
};

struct Striker {
    uint32_t comobs[1 + TRAIL_COPIES];  // the striker, then its trail
    int32_t centre_x, centre_z;
    int32_t w, h;       // its largest frame, 0 counted as 1
    int32_t frames;     // N, the frame count of graphics 44
};

// Frame k of a COMOB of the strike: the picture's frame min(k, N - 1) and
// the path's entry, each kept inside what exists.
void place(const Striker& s, uint32_t comob, int32_t k, int32_t z, int32_t depth) {
    COMOB& c = *COMOB_at(comob);
    const int32_t frame = std::max(std::min(k, s.frames - 1), 0);
    const int32_t at = std::clamp(frame, 0, PATH_LENGTH - 1);
    c.X = s.centre_x + int32_t(c.Size_X) * Strike_path[at][0] * 100 / s.w;
    c.Y = int32_t(c.Size_Y) * Strike_path[at][1] * 100 / s.h - depth;
    c.Z = z;
    c.Frame = uint16_t(frame);
}

// The striker at step f, trail copy i at step f - i - 1.
void place_all(const Striker& s, int32_t f, int32_t depth) {
    place(s, s.comobs[0], f, s.centre_z, depth);
    for (int i = 0; i < TRAIL_COPIES; i++) place(s, s.comobs[1 + i], f - i - 1, s.centre_z + i + 1, depth);
}

// Frames of the strike until `done` says so after a frame's ticks; c and f
// carry from one phase into the next.
template <typename Done>
void run_strike(const Striker& s, int32_t& f, int32_t& c, int32_t depth, Done done) {
    int32_t ticks = Run_spell_frame();
    for (;;) {
        place_all(s, f, depth);
        bool complete = ticks < 0;
        for (int32_t t = 0; t < ticks; t++) {
            if (++c > TICKS_PER_STEP) {
                c = 0;
                f++;
                if (done(f)) complete = true;
            }
        }
        if (complete || done(f)) return;
        ticks = Run_spell_frame();
    }
}

}  // namespace

uint32_t Add_trap_marker(int32_t x, int32_t z, uint32_t graphics) {
    const uint32_t marker = Add_effect_COMOB(x, 0, z, 0, 150, graphics, EFFECT_PLAIN);
    if (marker) COMOB_at(marker)->Owned |= OWNED_GRAPHICS;
    return marker;
}

uint16_t Trap_damage(uint16_t factor, uint16_t passed) {
    const uint32_t product = uint32_t(factor) * passed;
    return product > 199 ? uint16_t(product / 100) : 1;
}

void Spell_0_14_on_target(uint32_t, uint16_t column, uint16_t row, uint16_t strength) {
    if (Has_square_effect(column, row)) return;
    const uint32_t graphics = Load_spell_graphics(TRAP_MARKER_GRAPHICS);
    if (!graphics) return;
    int32_t x, z;
    Get_square_position(int16_t(column), int16_t(row), &x, &z);
    Launch_spell_missile(strength, x, MISSILE_HEIGHT, z);
    const int32_t speed = Random_in_range(50, 100);
    const int32_t lifetime = Random_in_range(25, 35);
    const int32_t size = Random_in_range(30, 40);
    Add_spark_burst(x, MISSILE_HEIGHT, z, 100, speed, lifetime, size, 3);
    const uint32_t marker = Add_trap_marker(x, z, graphics);
    if (!marker) {
        MEM_FreeMemory(graphics);
        return;
    }
    Play_sound_effect(LAID_SAMPLE, 100, 100, 0, 0);
    Wait_combat_ticks(50);
    Set_square_effect(column, row, Game_RoutineId(&Trigger_spell_0_14_square_effect), strength, marker);
}

void Trigger_spell_0_14_square_effect(uint32_t victim, uint16_t word, uint32_t) {
    CombatParticipant& p = *Participant_at(victim);
    const uint16_t column = p.column, row = p.row;
    const uint32_t graphics = Load_spell_graphics(STRIKER_GRAPHICS);
    if (!graphics) return;
    Striker s = {};
    int32_t centre_y;
    Get_participant_centre(victim, &s.centre_x, &centre_y, &s.centre_z);
    const uint32_t striker = Add_effect_COMOB(s.centre_x, 0, s.centre_z, 0, 120, graphics, EFFECT_PLAIN);
    if (!striker) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& c = *COMOB_at(striker);
    c.Hotspot_X = 50;
    c.Hotspot_Y = 100;
    c.Nr_frames = 0;  // the strike sets the frames itself
    c.Frame = 0;

    uint16_t w, h, W = PARTY_FRAME_SIZE, H = PARTY_FRAME_SIZE;
    Get_COMOB_max_frame_size(striker, &w, &h);
    if (p.side != SIDE_PARTY && p.comob) Get_COMOB_max_frame_size(p.comob, &W, &H);
    s.w = std::max<int32_t>(w, 1);
    s.h = std::max<int32_t>(h, 1);
    c.Size_X = uint16_t(80u * W / uint32_t(s.w));
    c.Size_Y = uint16_t(80u * H / uint32_t(s.h));

    s.comobs[0] = striker;
    for (int i = 1; i <= TRAIL_COPIES; i++) {
        const uint16_t depth = ERROR_num_errors;
        s.comobs[i] = Duplicate_COMOB(s.comobs[i - 1]);
        if (!s.comobs[i]) {
            Drop_errors_since(depth);
            for (int k = 0; k < i; k++) Delete_COMOB(s.comobs[k]);
            MEM_FreeMemory(graphics);
            return;
        }
        COMOB_at(s.comobs[i])->Draw_mode = 8;
    }
    s.frames = int32_t(GFX_GetFrameCount(graphics));
    Play_sound_effect(STRIKE_SAMPLE, 100, 100, 0, 0);

    int32_t f = 0, ticks_in_step = 0;
    run_strike(s, f, ticks_in_step, STRIKE_DEPTH, [](int32_t step) { return step == STRIKE_STEPS; });

    const uint16_t passed = Apply_spell_resistance(victim, word, 0, 0xFFFF);
    if (passed) Damage_participant(victim, Trap_damage(24, passed));
    Play_sound_effect(HIT_SAMPLE, 100, 100, 0, 0);

    ticks_in_step = 0;
    const int32_t frames = s.frames;
    run_strike(s, f, ticks_in_step, 0, [frames](int32_t step) { return step >= frames; });

    Clear_square_effect(column, row);
    Wait_combat_ticks(10);
    for (uint32_t comob : s.comobs) Delete_COMOB(comob);
    MEM_FreeMemory(graphics);
    Wait_combat_ticks(16);
}
