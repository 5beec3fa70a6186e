// Behaviours of combat objects: the general ones of the combat view (fall and
// bounce, oscillation, homing in, frame runs, shadows, falling sparkles) and
// those of the spell effects (sizes, palette, drift, following, falling,
// flicker). Each is a BehaviourHandler (comobs.h) attached with
// Attach_behaviour<State>(comob, second, &Behave_...) (below); the attaching
// code fills the caller's fields of the handler's state record right after
// attaching, the handler keeps the rest (Add_behaviour zeroed them).
//
// State records, laid over the entry's 32 state bytes (OFFSET SIZE MEANING):
//
// FallAndBounceState: 0 2 s Gravity (0: no gravity, no bounce), 2 2 Bounce
//   (percent of the impact speed kept), 4 2 Drag (thousandths per update).
// OscillateState: 0 2 Property (0 X, 1 Y, 2 Z, 3 Size_X, 4 Size_Y, 5 both
//   sizes), 2 2 Period (updates per wave), 4 2 Step (phase, kept), 6 4 s
//   Amplitude, 10 4 s Last_offset (kept).
// OscillateThenDeleteState: OscillateState, 14 2 s Amplitude_change (added
//   every update), 16 2 s End_amplitude.
// HomeInState: 0 2 Distance (kept), 2 2 Min_distance, 4 2 Max_distance.
// AnimateFramesState: 0 2 Cycle_frames, 2 2 Cycles, 4 2 Duration, 6 2
//   Elapsed (kept). The COMOB's Owned bit 0 runs the frames back and forth.
// FallingSparkleState: 0 2 Is_child (1: never sheds).
// ScaleThenDeleteState: 0 2x2 s Step_X/Y (hundredths of a percent), 4 2x2 s
//   End_X/Y (percent), 8 2 Started, 10 2x2 s Exact_size_X/Y (percent x 100).
// PulseState (26 bytes; signed words for Behave_pulse_size_then_delete,
//   unsigned for Behave_pulse_size): Grow_X/Y, Max_X/Y, Shrink_X/Y, Min_X/Y,
//   Exact_size_X/Y (kept), Shrinking_X/Y (start direction, kept), Started.
// PaletteFlashState (s32): Duration, Red, Green, Blue, Peak, Hold (-1 once
//   used), Elapsed, Hold_left.
// PaletteCycleState (s32): Percentage, Red, Green, Blue, Min_percentage,
//   Max_percentage, Percentage_step.
// DriftInBoundsState (s32): Max_step_X/Y/Z (0 or less: the axis stays),
//   Speed_X/Y/Z.
// FollowMasterState: 0 4 Follow (bits X, Y, Z, Size_X, Size_Y), 4 3x4 s
//   Offset_X/Y/Z, 16 2x4 Size_offset_X/Y (low 16 bits added).
// FollowWithLagState (s32, kept): Last_X/Y/Z, Prev_X/Y/Z, Started.
// FallThenDeleteState (s32): Floor, Fall_acceleration.
// FlickerState (s32): Speed_Y, Speed_X, Speed_Z, an unused word, Landed,
//   Fade_count.
//
// Zero divisors change nothing or end the behaviour at once: an oscillation
// Period of 0 moves nothing; a frame run with a Duration or a cycle length of
// 0 deletes its COMOB at its first update; a palette flash shorter than 2
// updates blends 0 and removes itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/combat/comobs.h"

#pragma pack(push, 1)

// a x b / c in the game's 32-bit registers (the product wraps, the
// division truncates toward zero).
inline int32_t Scale_32(int32_t a, int32_t b, int32_t c) { return int32_t(uint32_t(a) * uint32_t(b)) / c; }

// One step of a falling object's own flight, on top of the update's move:
// the speeds damped by (1000 - drag) / 1000, gravity taken from dY, then the
// position moved by the speeds once more.
void Fall_step(COMOB& c, uint16_t drag, int16_t gravity);

struct FallAndBounceState {
    int16_t Gravity;
    uint16_t Bounce;
    uint16_t Drag;
};
struct OscillateState {
    uint16_t Property;
    uint16_t Period;
    uint16_t Step;
    int32_t Amplitude;
    int32_t Last_offset;
};
struct OscillateThenDeleteState {
    OscillateState Wave;
    int16_t Amplitude_change;
    int16_t End_amplitude;
};
struct HomeInState {
    uint16_t Distance;
    uint16_t Min_distance;
    uint16_t Max_distance;
};
struct AnimateFramesState {
    uint16_t Cycle_frames;
    uint16_t Cycles;
    uint16_t Duration;
    uint16_t Elapsed;
};
struct FallingSparkleState {
    uint16_t Is_child;
};
struct ScaleThenDeleteState {
    int16_t Step_X, Step_Y;
    int16_t End_X, End_Y;
    uint16_t Started;
    int16_t Exact_size_X, Exact_size_Y;
};
template <typename Word>
struct PulseState {
    Word Grow_X, Grow_Y;
    Word Max_X, Max_Y;
    Word Shrink_X, Shrink_Y;
    Word Min_X, Min_Y;
    Word Exact_size_X, Exact_size_Y;
    Word Shrinking_X, Shrinking_Y;
    Word Started;
};
using PulseSizeThenDeleteState = PulseState<int16_t>;
using PulseSizeState = PulseState<uint16_t>;
struct PaletteFlashState {
    int32_t Duration;
    int32_t Red, Green, Blue;
    int32_t Peak;
    int32_t Hold;
    int32_t Elapsed;
    int32_t Hold_left;
};
struct PaletteCycleState {
    int32_t Percentage;
    int32_t Red, Green, Blue;
    int32_t Min_percentage, Max_percentage;
    int32_t Percentage_step;
};
struct DriftInBoundsState {
    int32_t Max_step_X, Max_step_Y, Max_step_Z;
    int32_t Speed_X, Speed_Y, Speed_Z;
};
struct FollowMasterState {
    uint32_t Follow;
    int32_t Offset_X, Offset_Y, Offset_Z;
    uint32_t Size_offset_X, Size_offset_Y;
};
struct FollowWithLagState {
    int32_t Last_X, Last_Y, Last_Z;
    int32_t Prev_X, Prev_Y, Prev_Z;
    int32_t Started;
};
struct FallThenDeleteState {
    int32_t Floor;
    int32_t Fall_acceleration;
};
struct FlickerState {
    int32_t Speed_Y, Speed_X, Speed_Z;
    int32_t Unused;
    int32_t Landed;
    int32_t Fade_count;
};
#pragma pack(pop)

static_assert(sizeof(FallAndBounceState) == 6 && offsetof(FallAndBounceState, Drag) == 4);
static_assert(sizeof(OscillateState) == 14);
static_assert(offsetof(OscillateState, Amplitude) == 6 && offsetof(OscillateState, Last_offset) == 10);
static_assert(sizeof(OscillateThenDeleteState) == 18);
static_assert(offsetof(OscillateThenDeleteState, Amplitude_change) == 14);
static_assert(offsetof(OscillateThenDeleteState, End_amplitude) == 16);
static_assert(sizeof(HomeInState) == 6);
static_assert(sizeof(AnimateFramesState) == 8 && offsetof(AnimateFramesState, Elapsed) == 6);
static_assert(sizeof(FallingSparkleState) == 2);
static_assert(sizeof(ScaleThenDeleteState) == 14 && offsetof(ScaleThenDeleteState, Started) == 8);
static_assert(offsetof(ScaleThenDeleteState, Exact_size_X) == 10);
static_assert(sizeof(PulseSizeState) == 26 && sizeof(PulseSizeThenDeleteState) == 26);
static_assert(offsetof(PulseSizeState, Exact_size_X) == 16 && offsetof(PulseSizeState, Shrinking_X) == 20);
static_assert(offsetof(PulseSizeState, Started) == 24);
static_assert(sizeof(PaletteFlashState) == 32 && offsetof(PaletteFlashState, Hold_left) == 28);
static_assert(sizeof(PaletteCycleState) == 28 && offsetof(PaletteCycleState, Percentage_step) == 24);
static_assert(sizeof(DriftInBoundsState) == 24 && offsetof(DriftInBoundsState, Speed_X) == 12);
static_assert(sizeof(FollowMasterState) == 24 && offsetof(FollowMasterState, Size_offset_X) == 16);
static_assert(sizeof(FollowWithLagState) == 28 && offsetof(FollowWithLagState, Started) == 24);
static_assert(sizeof(FallThenDeleteState) == 8);
static_assert(sizeof(FlickerState) == 24 && offsetof(FlickerState, Landed) == 16);

// The state record of a behaviour entry (a game address).
template <typename State>
State* Behaviour_state(uint32_t entry) {
    static_assert(sizeof(State) <= BEHAVIOUR_STATE_SIZE);
    return reinterpret_cast<State*>(Game_ToHostAs<Behaviour>(entry)->State);
}

// What attaching a behaviour leaves after a failure (a full pool, error 14,
// or an illegal COMOB).
enum class AttachFailure : uint8_t {
    KEEP_ERROR,   // the error entry stays for the caller
    DROP_ERRORS,  // the error stack as it was before the call
    DELETE_COMOB, // the COMOB deleted, then the error stack as it was
};

// The entry (a game address) of the handler attached to the COMOB with its
// second COMOB, its state zeroed; 0 after a failure, handled as asked.
uint32_t Attach_behaviour_entry(uint32_t comob, uint32_t second, BehaviourHandler* handler,
                                AttachFailure failure = AttachFailure::KEEP_ERROR);
// The same with the entry's state record, or null after a failure.
template <typename State>
State* Attach_behaviour(uint32_t comob, uint32_t second, BehaviourHandler* handler,
                        AttachFailure failure = AttachFailure::KEEP_ERROR) {
    const uint32_t entry = Attach_behaviour_entry(comob, second, handler, failure);
    return entry ? Behaviour_state<State>(entry) : nullptr;
}
// An oscillation (Behave_oscillate) of the COMOB's property with its period,
// starting phase and amplitude: the entry, or 0 after a failure, handled as
// asked.
uint32_t Attach_oscillation(uint32_t comob, uint16_t property, uint16_t period, uint16_t phase, int32_t amplitude,
                            AttachFailure failure = AttachFailure::KEEP_ERROR);

// Set while a palette behaviour has blended the palette in this battle:
// Delete_all_COMOBs then blends it back to 0.
extern uint16_t Palette_blended_in_battle;

// The combat view's behaviours. Each checks its COMOB (shadow and home-in
// the second one first) and does nothing after error 13.
void Behave_fall_and_bounce(uint32_t entry);
void Behave_oscillate(uint32_t entry);
void Behave_home_in(uint32_t entry);
void Behave_animate_frames(uint32_t entry);
void Behave_shadow(uint32_t entry);
// Two falling sparkles per combat frame (only while First_step_of_frame).
void Behave_emit_falling_sparkles(uint32_t entry);
void Behave_falling_sparkle(uint32_t entry);

// A ground shadow under `master` that follows it and goes with it: frame
// master's + 1 of the master's graphics (unowned), drawn through the 50 %
// darkening shading table. 0 for an illegal master or when no COMOB or
// behaviour entry is free.
uint32_t Add_shadow_COMOB(uint32_t master);

// The spell effects' behaviours. They trust the runner, which calls them only
// while their COMOBs are active.
void Behave_scale_then_delete(uint32_t entry);
void Behave_pulse_size_then_delete(uint32_t entry);
void Behave_pulse_size(uint32_t entry);
void Behave_palette_flash(uint32_t entry);
void Behave_palette_cycle(uint32_t entry);
void Behave_oscillate_then_delete(uint32_t entry);
void Behave_drift_in_bounds(uint32_t entry);
void Behave_follow_master(uint32_t entry);
void Behave_follow_with_lag(uint32_t entry);
void Behave_fall_then_delete(uint32_t entry);
void Behave_flicker(uint32_t entry);

// Shared by the oscillations: Amplitude x sin(2 pi Step / Period),
// truncated (0 for a Period of 0), and the change of the offset added to the
// named property (sizes wrap at 16 bits).
int32_t Oscillation_offset(int32_t amplitude, uint16_t step, uint16_t period);
void Add_to_COMOB_property(COMOB& c, uint16_t property, int32_t delta);
