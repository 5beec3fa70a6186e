// Small steps that the combat spells share: a spell's sound and spark
// bursts. (A combat graphic is loaded with Load_spell_graphics,
// src/combat/effect_builders.h.)
#pragma once

#include <cstdint>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/sound.h"
#include "zk/error.h"

// Every sound of a combat spell: priority and volume 100, no variation, the
// sample's own rate.
inline void Play_spell_sound(uint16_t sample) { Play_sound_effect(sample, 100, 100, 0, 0); }

// A spark burst; a spark that finds the behaviour pool full goes on without
// its physics and leaves no error entry.
inline void Add_spark_burst_quietly(int32_t x, int32_t y, int32_t z, int32_t count, int32_t speed, int32_t lifetime,
                                    int32_t size, int32_t kind) {
    const uint16_t depth = ERROR_num_errors;
    Add_spark_burst(x, y, z, count, speed, lifetime, size, kind);
    Drop_errors_since(depth);
}

// A spark burst whose size, lifetime and speed are drawn in that order.
struct SparkRanges {
    int32_t size_min, size_max, lifetime_min, lifetime_max, speed_min, speed_max;
};
inline void Add_drawn_spark_burst(int32_t x, int32_t y, int32_t z, int32_t count, int32_t kind, const SparkRanges& r) {
    const int32_t size = Random_in_range(r.size_min, r.size_max);
    const int32_t lifetime = Random_in_range(r.lifetime_min, r.lifetime_max);
    const int32_t speed = Random_in_range(r.speed_min, r.speed_max);
    Add_spark_burst_quietly(x, y, z, count, speed, lifetime, size, kind);
}
// The burst where the missile of most class 0 spells lands.
constexpr SparkRanges MISSILE_SPARKS = {30, 40, 25, 35, 50, 100};
constexpr int32_t MISSILE_SPARK_COUNT = 100, MISSILE_SPARK_KIND = 1, MISSILE_SPARK_HEIGHT = 500;
