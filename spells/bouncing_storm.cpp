// The bouncing storm of class 3 spell 5; see bouncing_storm.h.
#include "spells/bouncing_storm.h"

#include <algorithm>

#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/ui/colours.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t FLASH_GRAPHICS = 43, BALL_GRAPHICS = 21, CLOUD_GRAPHICS = 54;
constexpr uint16_t START_SAMPLE = 261, HIT_SAMPLE = 235, END_SAMPLE = 241;
constexpr int MOST_FLASHES = 16, MOST_CLOUDS = 12;

// The storm clock: it starts at 500 and drops by 1 a tick; these values
// start the flashes, the clouds and the balls, and the last one stops it.
constexpr int32_t CLOCK_START = 500, FLASH_TIME = 500, CLOUD_TIME = 490, BALL_TIME = 480, STOP_TIME = 400;

constexpr int32_t FIELD_HALF_WIDTH = 19200, FIELD_HALF_DEPTH = 16000;
constexpr int32_t FLASH_HEIGHT = 16000;
constexpr int32_t MONSTER_SIDE_DEPTH = 0, PARTY_SIDE_DEPTH = -16000;
constexpr uint16_t FLASH_SIZE = 75, BALL_SIZE = 75, CLOUD_WIDTH = 150, CLOUD_HEIGHT = 50;
constexpr uint16_t FLASH_MOST_FRAMES = 4, FLASH_STEPS = 20;
constexpr int32_t CLOUD_DRIFT = 250;

constexpr PaletteCycleState STORM_TINT = {30, 160, 0, 0, 20, 40, 1};
constexpr uint16_t TINTED_COLOURS = 192;

constexpr uint16_t IMMUNE = 0, REQUIRED = 0xFFFF;
constexpr int32_t DAMAGE_FACTOR = 20;
constexpr int32_t CLOSING_WAIT = 12;

struct Point {
    int32_t x, y, z;
};

// What one storm holds. Every object is kept as a reference: a flash ends
// by its frame run and a ball may shrink away, and their records may be
// taken again by others before the storm deletes what is left.
struct Storm {
    uint32_t flash_graphics = 0, ball_graphics = 0, cloud_graphics = 0;
    COMOBRef palette = {};
    int32_t flash_count = 0, cloud_count = 0, ball_count = 0;
    Point flash_points[MOST_FLASHES] = {};
    COMOBRef flashes[MOST_FLASHES] = {};
    COMOBRef clouds[MOST_CLOUDS] = {};
    COMOBRef balls[MOST_FLASHES] = {};
};

// The objects deleted, the tint taken away with the palette's COMOB, then
// the graphics freed: nothing is freed while it is shown.
void end_storm(Storm& s) {
    for (int32_t i = 0; i < s.ball_count; i++) Delete_live_COMOB(s.balls[i]);
    for (int32_t i = 0; i < s.cloud_count; i++) Delete_live_COMOB(s.clouds[i]);
    for (int32_t i = 0; i < s.flash_count; i++) Delete_live_COMOB(s.flashes[i]);
    if (s.palette.comob) {
        Delete_live_COMOB(s.palette);
        Set_palette_blend(0, TINTED_COLOURS, 0, 0, 0, 0);
    }
    for (uint32_t* g : {&s.cloud_graphics, &s.ball_graphics, &s.flash_graphics}) {
        if (*g) MEM_FreeMemory(*g);
        *g = 0;
    }
}

// A storm object: drawn in mode 8, hotspot X 50, the graphic's frame count
// (a flash's frames are its frame run's alone); 0 with the pool's report
// dropped.
uint32_t add_storm_object(const Point& at, uint16_t size_x, uint16_t size_y, uint16_t hotspot_y, uint32_t graphics) {
    const uint32_t comob = Add_effect_COMOB(at.x, at.y, at.z, 0, size_x, graphics, EFFECT_MODE_8);
    if (!comob) return 0;
    COMOB& c = *COMOB_at(comob);
    c.Size_Y = size_y;
    c.Hotspot_Y = hotspot_y;
    return comob;
}

bool add_flashes(Storm& s, int32_t count, int32_t z_base) {
    // A graphic without frames still runs one, never a frame count of 0.
    const uint16_t frames = uint16_t(
        std::clamp<uint32_t>(GFX_GetFrameCount(s.flash_graphics), 1, FLASH_MOST_FRAMES));
    for (int32_t i = 0; i < count; i++) {
        Point& at = s.flash_points[i];
        at.x = Random_in_range(-FIELD_HALF_WIDTH, FIELD_HALF_WIDTH);
        at.y = FLASH_HEIGHT;
        at.z = Scene_add(z_base, Random_in_range(-FIELD_HALF_DEPTH, FIELD_HALF_DEPTH));
        const uint32_t flash = add_storm_object(at, FLASH_SIZE, FLASH_SIZE, 50, s.flash_graphics);
        if (!flash) return false;
        COMOB_at(flash)->Nr_frames = 0;
        auto* run = Attach_behaviour<AnimateFramesState>(flash, 0, &Behave_animate_frames, AttachFailure::DELETE_COMOB);
        if (!run) return false;
        *run = {frames, 1, FLASH_STEPS, 0};
        s.flashes[s.flash_count++] = Make_COMOB_ref(flash);
    }
    return true;
}

bool add_clouds(Storm& s, int32_t count, int32_t z_base) {
    for (int32_t i = 0; i < count; i++) {
        Point at;
        at.x = Random_in_range(-FIELD_HALF_WIDTH, FIELD_HALF_WIDTH);
        at.y = 0;
        at.z = Scene_add(z_base, Random_in_range(-FIELD_HALF_DEPTH, FIELD_HALF_DEPTH));
        const uint32_t cloud = add_storm_object(at, CLOUD_WIDTH, CLOUD_HEIGHT, 85, s.cloud_graphics);
        if (!cloud) return false;
        auto* drift =
            Attach_behaviour<DriftInBoundsState>(cloud, 0, &Behave_drift_in_bounds, AttachFailure::DELETE_COMOB);
        if (!drift) return false;
        *drift = {CLOUD_DRIFT, 0, CLOUD_DRIFT, 0, 0, 0};
        s.clouds[s.cloud_count++] = Make_COMOB_ref(cloud);
    }
    return true;
}

// The balls start at the flash points, whose draws the flashes made.
bool add_balls(Storm& s, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const uint32_t ball = add_storm_object(s.flash_points[i], BALL_SIZE, BALL_SIZE, 100, s.ball_graphics);
        if (!ball) return false;
        COMOB& c = *COMOB_at(ball);
        c.dX = Random_in_range(-150, 150);
        c.dY = Random_in_range(-250, -200);
        c.dZ = Random_in_range(-150, 150);
        auto* bounce =
            Attach_behaviour<SquashAndBounceState>(ball, 0, &Behave_squash_and_bounce, AttachFailure::DELETE_COMOB);
        if (!bounce) return false;
        bounce->Gravity = int16_t(Random_in_range(15, 20));
        bounce->Bounce = uint16_t(Random_in_range(50, 60));
        bounce->Drag = uint16_t(Random_in_range(3, 4));
        s.balls[s.ball_count++] = Make_COMOB_ref(ball);
    }
    return true;
}

// The graphics in the order 43, 21, 54; false (the loader's report
// dropped) when one cannot be loaded.
bool load_graphics(Storm& s) {
    return (s.flash_graphics = Load_spell_graphics(FLASH_GRAPHICS)) &&
           (s.ball_graphics = Load_spell_graphics(BALL_GRAPHICS)) &&
           (s.cloud_graphics = Load_spell_graphics(CLOUD_GRAPHICS));
}

// The hidden COMOB whose palette cycle tints the scene; false when it or
// its behaviour cannot be had (nothing left of it, no report).
bool start_tint(Storm& s) {
    const uint32_t holder = Add_hidden_COMOB();
    if (!holder) return false;
    auto* tint = Attach_behaviour<PaletteCycleState>(holder, 0, &Behave_palette_cycle, AttachFailure::DELETE_COMOB);
    if (!tint) return false;
    *tint = STORM_TINT;
    s.palette = Make_COMOB_ref(holder);
    return true;
}

// The storm's frames until its clock has run down or a frame does not reach
// the combat screen; false when an object could not be made.
bool run_storm(Storm& s, int32_t k1, int32_t k2, int32_t z_base) {
    int32_t clock = CLOCK_START;
    do {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) break;
        for (int32_t tick = ticks; tick > 0; tick--) {
            bool made = true;
            if (clock == FLASH_TIME) made = add_flashes(s, k1, z_base);
            else if (clock == CLOUD_TIME) made = add_clouds(s, k2, z_base);
            else if (clock == BALL_TIME) made = add_balls(s, k1);
            else if (clock == STOP_TIME) clock = 0;
            if (!made) return false;
            clock--;
        }
    } while (clock >= 1);
    return true;
}

}  // namespace

void Spell_3_5_on_collected(uint16_t strength) {
    Play_spell_sound(START_SAMPLE);
    // Strengths above 100 never come; the arrays hold what 100 gives.
    const int32_t k1 = std::min<int32_t>(Interpolate_percent(strength, 8, 16), MOST_FLASHES);
    const int32_t k2 = std::min<int32_t>(Interpolate_percent(strength, 6, 12), MOST_CLOUDS);
    Storm s;
    if (!load_graphics(s) || !start_tint(s)) return end_storm(s);

    uint16_t first_index = 0;
    const uint32_t first = Next_collected_target(first_index);
    const int32_t z_base =
        first && Participant_at(first)->side == SIDE_MONSTER ? MONSTER_SIDE_DEPTH : PARTY_SIDE_DEPTH;
    if (!run_storm(s, k1, k2, z_base)) return end_storm(s);

    for (uint16_t i = 0; const uint32_t target = Next_collected_target(i); i++) {
        const uint16_t passed = Apply_spell_resistance(target, strength, IMMUNE, REQUIRED);
        if (!passed) continue;
        Play_spell_sound(HIT_SAMPLE);
        Damage_participant(target, uint16_t(std::max<int32_t>(1, int32_t(passed) * DAMAGE_FACTOR / 100)));
    }
    Wait_combat_ticks(CLOSING_WAIT);
    Delete_live_COMOB(s.palette);
    Set_palette_blend(0, TINTED_COLOURS, 0, 0, 0, 0);
    Play_spell_sound(END_SAMPLE);
    end_storm(s);
}
