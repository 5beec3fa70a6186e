// Behaviours that add combat objects while their carrier lives: rain over
// the battlefield, sparks and ground flashes at a point, a last shrinking
// copy of the carrier, drifting motes that twinkle in greys, and a COMOB
// that squashes and bounces with sparks where it lands. Each is a
// BehaviourHandler attached with Add_behaviour; "flagged" emitters add only
// in the first update of a combat frame (First_step_of_frame), so catch-up
// updates add nothing.
//
// State records (OFFSET SIZE MEANING; caller fields filled by the attaching
// code, kept fields by the behaviour):
// RainDownState (s32): 0 Centre_X, 4 Centre_Y, 8 Centre_Z, 12 Rate (drops
//   per update in hundredths), 16 Mode (0 around the centre, 1 across the
//   width at its depth, 2 over the whole field), 20 and 24 unused, 28
//   Rate_accumulator (kept).
// EmitSparksState: 0 2 Relative (bits: add the carrier's X, Y, Z), 2 3x2 s
//   Point_X/Y/Z, 8 2 s Spark_count.
// EmitGroundEffectsState: 0 2 Relative (bit 0 X, bit 2 Z), 2 3x2 s
//   Point_X/Y/Z (Y unused), 8 2 s Effect_size, 10 2 s Effect_duration.
// LeaveAfterimagesState (32-bit; of sizes, steps and mode the low 16 bits):
//   Copy_graphics, Trigger_lifetime, Copy_size_X/Y, Copy_step_X/Y,
//   Copy_draw_mode, Done (kept: -1 once the copy is made).
// TwinklingMoteState (s32): Is_child, Shade (index into Mote_shades),
//   Shade_step.
// SquashAndBounceState: 0 2 s Gravity (0: never lands), 2 2 Bounce
//   (percent), 4 2 Drag (thousandths), then kept: 6 2 Phase (0 flying, 1
//   squashing, 2 springing back), 8 2 s Squash_size, 10 2 s Squash_step, 12
//   2 s Squashed_size, 14 2 Rest_size, 16 3x2 s Saved_dX/dY/dZ.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct RainDownState {
    int32_t Centre_X, Centre_Y, Centre_Z;
    int32_t Rate;
    int32_t Mode;
    int32_t Unused[2];
    int32_t Rate_accumulator;
};
struct EmitSparksState {
    uint16_t Relative;
    int16_t Point_X, Point_Y, Point_Z;
    int16_t Spark_count;
};
struct EmitGroundEffectsState {
    uint16_t Relative;
    int16_t Point_X, Point_Y, Point_Z;
    int16_t Effect_size;
    int16_t Effect_duration;
};
struct LeaveAfterimagesState {
    uint32_t Copy_graphics;
    int32_t Trigger_lifetime;
    int32_t Copy_size_X, Copy_size_Y;
    int32_t Copy_step_X, Copy_step_Y;
    int32_t Copy_draw_mode;
    int32_t Done;
};
struct TwinklingMoteState {
    int32_t Is_child;
    int32_t Shade;
    int32_t Shade_step;
};
struct SquashAndBounceState {
    int16_t Gravity;
    uint16_t Bounce;
    uint16_t Drag;
    uint16_t Phase;
    int16_t Squash_size;
    int16_t Squash_step;
    int16_t Squashed_size;
    uint16_t Rest_size;
    int16_t Saved_dX, Saved_dY, Saved_dZ;
};
#pragma pack(pop)
static_assert(sizeof(RainDownState) == 32 && offsetof(RainDownState, Rate_accumulator) == 28);
static_assert(sizeof(EmitSparksState) == 10 && offsetof(EmitSparksState, Spark_count) == 8);
static_assert(sizeof(EmitGroundEffectsState) == 12 && offsetof(EmitGroundEffectsState, Effect_duration) == 10);
static_assert(sizeof(LeaveAfterimagesState) == 32 && offsetof(LeaveAfterimagesState, Done) == 28);
static_assert(sizeof(TwinklingMoteState) == 12);
static_assert(sizeof(SquashAndBounceState) == 22 && offsetof(SquashAndBounceState, Rest_size) == 14);

constexpr int MOTE_SHADE_COUNT = 17;
// Palette colours closest to 17 greys from black up, built by the first
// mote emitter of each battle (Init_COMOBs clears the flag: every battle
// has its own palette).
extern uint8_t Mote_shades[MOTE_SHADE_COUNT];
extern uint16_t Mote_shades_built;

void Behave_rain_down(uint32_t entry);
void Behave_emit_sparks(uint32_t entry);
void Behave_emit_ground_effects(uint32_t entry);
void Behave_leave_afterimages(uint32_t entry);
void Behave_emit_drifting_motes(uint32_t entry);
void Behave_twinkling_mote(uint32_t entry);
void Behave_squash_and_bounce(uint32_t entry);
