// The effect library's builders: combat objects with position, size, look,
// draw mode and lifetime, and the behaviours that move, animate, scale or end
// them; and the looks into a COMOB's pixels (particles, pixel tests, frame
// sizes). Positions in scene units, sizes and hotspots in percent, speeds per
// update and lifetimes in updates.
//
// A builder that gives up because a pool is full or its graphics cannot be
// loaded deletes the COMOB it just made and drops the error entries of that
// failure, so the error stack is as it was before the call. Two failures
// keep their entry: a copy that cannot be made in Create_COMOB_layers, and
// the physics behaviour of a spark or burst particle (the particle goes on
// without it).
#pragma once

#include <cstdint>

constexpr int EFFECT_LIST_SIZE = 16;
constexpr uint16_t EFFECT_GRAPHICS_FILE_TYPE = 40;
constexpr uint16_t GROUND_EFFECT_SUBFILE = 37;
constexpr uint16_t BURST_SUBFILE = 54;

// Creation flags of Add_effect_COMOB: the lowest set bit decides.
constexpr uint32_t EFFECT_PLAIN = 1u << 0;
constexpr uint32_t EFFECT_MODE_4 = 1u << 1;
constexpr uint32_t EFFECT_MODE_7 = 1u << 2;
constexpr uint32_t EFFECT_MODE_8 = 1u << 3;

struct VelocityRange {
    int32_t min, max;
};
// dX, dY, dZ of Add_spark; changed only around a resisted spell's sparks.
extern VelocityRange Spark_velocity_ranges[3];
extern const VelocityRange Default_spark_velocity_ranges[3];
extern uint32_t Layer_list[EFFECT_LIST_SIZE];
extern uint32_t Trail_list[EFFECT_LIST_SIZE];

// Pops the error entries pushed since the stack held `depth` entries.
void Drop_errors_since(uint16_t depth);
// The handle of combat graphics sub-file n (COMGFX0), or 0 with the
// loader's error entries dropped.
uint32_t Load_spell_graphics(uint16_t subfile);

uint32_t Add_effect_COMOB(int32_t x, int32_t y, int32_t z, uint16_t lifetime, uint16_t size, uint32_t graphics,
                          uint32_t flags);
// Enlarged copies just behind the source (mode 8, centred on its rectangle),
// following it by `follow` bits (X, Y, Z, Size_X, Size_Y): Layer_list, or 0.
uint32_t* Create_COMOB_layers(uint32_t source, uint16_t count, uint16_t size, uint16_t lifetime, uint16_t follow);
// Copies that each trace the one ahead of them an update late: Trail_list,
// or 0. A count above 16 makes 15.
uint32_t* Create_COMOB_trail(uint32_t source, int32_t count, int32_t size_step);
// 1 when all `count` sparks were made, else 0.
uint16_t Add_spark(int32_t x, int32_t y, int32_t z, uint32_t graphics, int32_t count);
void Add_spark_burst(int32_t x, int32_t y, int32_t z, int32_t count, int32_t speed, int32_t lifetime_base,
                     int32_t size_base, int32_t kind);
uint16_t Add_ground_effect(int32_t x, int32_t z, int32_t size, int32_t duration);
uint32_t Add_burst_COMOB(int32_t x, int32_t y, int32_t z, int32_t size);
uint32_t Add_hidden_COMOB();
uint32_t Add_pulsing_glow(int32_t x, int32_t y, int32_t z);

// A monster's current frame as one-coloured particles, a cell of step_x x
// step_y pixels (grown until fewer than `max` cells fit) each, into list:
// the number made (at most max - 1); 0 for a party member, a frame smaller
// than a cell, a maximum below 2, or when the COMOB pool runs out.
uint16_t Split_sprite_into_particles(uint32_t participant, int32_t step_x, int32_t step_y, uint32_t* list,
                                     int32_t max);
// 1 when (x, y) lies strictly inside the COMOB's rectangle on a
// non-transparent pixel of its current frame.
uint16_t Test_COMOB_pixel_at_point(uint32_t comob, int32_t x, int32_t y);
// The largest width and height over the frames (65535 x 65535 for none).
void Get_COMOB_max_frame_size(uint32_t comob, uint16_t* width, uint16_t* height);
