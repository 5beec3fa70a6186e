// Class 0 spell 1; see covering_sprites.h.
#include "spells/covering_sprites.h"

#include <algorithm>

#include "spells/effect_loads.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t FRONT_GRAPHICS = 34, BACK_GRAPHICS = 35;
constexpr int32_t SPRITE_DEPTH = 5;
constexpr uint16_t START_SIZE = 2;
constexpr int32_t GROWTH_X = 2, GROWTH_Y = 4;
constexpr int32_t MAX_GOAL = 32767;
constexpr uint16_t COVERED_CONDITION = 4;
constexpr uint16_t GROWTH_SAMPLE = 203;
constexpr int32_t SPARK_HEIGHT = 500, SPARK_COUNT = 50, SPARK_KIND = 3;
constexpr SparkRanges SPARKS = {50, 75, 30, 40, 150, 200};
constexpr int32_t PIXEL = 100;  // one pixel of a frame at size 100, in scene units

// A sprite standing on its bottom edge at the point, owning its graphics;
// 0 when the pool is full.
uint32_t add_sprite(int32_t x, int32_t y, int32_t z, uint32_t graphics) {
    const uint32_t sprite = Add_effect_COMOB(x, y, z, 0, 100, graphics, EFFECT_PLAIN);
    if (!sprite) return 0;
    COMOB& c = *COMOB_at(sprite);
    c.Owned |= OWNED_GRAPHICS;
    c.Hotspot_Y = 100;
    return sprite;
}

// The size at which the sprite's extent covers the target's; a frame without
// extent counts as one pixel, and the goal stays within what a size field
// can grow to, so the growth always reaches it.
int32_t goal_size(int32_t target_extent, int32_t sprite_extent) {
    return std::clamp(target_extent * 100 / std::max(sprite_extent, PIXEL), 0, MAX_GOAL);
}

// One step of the growth towards the goal: the step added, then held at it.
void grow(uint16_t& size, int32_t step, int32_t goal) {
    if (int32_t(size) == goal) return;
    size = uint16_t(std::min(int32_t(size) + step, goal));
}

}  // namespace

void Spell_0_1_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    const uint32_t front_graphics = Load_spell_graphics(FRONT_GRAPHICS);
    if (!front_graphics) return;
    const uint32_t back_graphics = Load_spell_graphics(BACK_GRAPHICS);
    if (!back_graphics) {
        MEM_FreeMemory(front_graphics);
        return;
    }

    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    Launch_spell_missile(strength, x, 0, z);

    // Sparks above the target's own picture; a party member has none.
    int32_t spark_x = x, spark_z = z;
    if (const uint32_t own = Participant_at(participant)->comob) {
        spark_x = COMOB_at(own)->X;
        spark_z = COMOB_at(own)->Z;
    }
    Add_drawn_spark_burst(spark_x, SPARK_HEIGHT, spark_z, SPARK_COUNT, SPARK_KIND, SPARKS);

    if (!Apply_spell_resistance(participant, strength, 0, 0xFFFF)) {
        MEM_FreeMemory(front_graphics);
        MEM_FreeMemory(back_graphics);
        Wait_combat_ticks(12);
        return;
    }

    const uint32_t front = add_sprite(x, y, Scene_sub(z, SPRITE_DEPTH), front_graphics);
    if (!front) {
        MEM_FreeMemory(front_graphics);
        MEM_FreeMemory(back_graphics);
        return;
    }
    const uint32_t back = add_sprite(x, y, Scene_add(z, SPRITE_DEPTH), back_graphics);
    if (!back) {
        MEM_FreeMemory(back_graphics);
        return;
    }

    int32_t left, top, right, bottom;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    bottom = std::min(bottom, 0);
    int32_t l2, t2, r2, b2;
    Get_COMOB_rect(front, &l2, &t2, &r2, &b2);
    const int32_t goal_x = goal_size(right - left, r2 - l2);
    const int32_t goal_y = goal_size(top - bottom, t2 - b2);

    COMOB& f = *COMOB_at(front);
    COMOB& b = *COMOB_at(back);
    f.X = b.X = left + (right - left) / 2;
    f.Y = b.Y = bottom;
    f.Size_X = f.Size_Y = b.Size_X = b.Size_Y = START_SIZE;

    Wait_combat_ticks(4);
    Play_spell_sound(GROWTH_SAMPLE);
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        grow(f.Size_X, GROWTH_X * ticks, goal_x);
        grow(f.Size_Y, GROWTH_Y * ticks, goal_y);
        b.Size_X = f.Size_X;
        b.Size_Y = f.Size_Y;
        if (int32_t(f.Size_X) == goal_x && int32_t(f.Size_Y) == goal_y) break;
    }
    Set_condition(Participant_at(participant)->character_data, COVERED_CONDITION);
    Wait_combat_ticks(12);
}
