// The spell effects' behaviours; see behaviours.h.
#include <cstdint>

#include "src/combat/behaviours.h"
#include "src/combat/effect_math.h"
#include "src/ui/colours.h"

namespace {

constexpr uint16_t kBlendedColours = 192;

// Looks the COMOB up through the behaviour entry. The reference must not be used after
// delete_own_comob, which is why the behaviours below return right after deleting or do it as
// their last step.
COMOB& own_comob(uint32_t entry) { return *COMOB_at(Game_ToHostAs<Behaviour>(entry)->COMOB); }
void delete_own_comob(uint32_t entry) { Delete_COMOB(Game_ToHostAs<Behaviour>(entry)->COMOB); }

// Colours 0-191 toward a colour (the low 16 bits of each value).
void blend_battle_colours(int32_t red, int32_t green, int32_t blue, int32_t percentage) {
    Palette_blended_in_battle = 1;
    Set_palette_blend(0, kBlendedColours, uint16_t(red), uint16_t(green), uint16_t(blue), uint16_t(percentage));
}

// One axis of a pulse: 0 when the COMOB is to be deleted, else 1. Word is
// the arithmetic of the record (signed for the deleting pulse); `exact` and
// `shrinking` are the axis's kept fields.
template <typename Word>
bool pulse_axis(Word& exact, Word& shrinking, Word grow, Word max, Word shrink, Word min, bool deletes,
                uint16_t& size) {
    if (shrinking) {
        exact = Word(exact - shrink);
        // Without `deletes` the axis turns round and grows again at the next update. The value is
        // not pulled back to the limit, so this update still shows the size that passed it.
        if (exact <= min) {
            if (deletes) return false;
            shrinking = 0;
        }
    } else {
        exact = Word(exact + grow);
        // The limit may be overshot once: with a max of 10000, 9900 plus a step of 300 shows size
        // 102, and shrinking starts at the next update.
        if (exact >= max) shrinking = 1;
    }
    size = uint16_t(Word(exact / 100));
    return true;
}

template <typename Word>
void pulse(uint32_t entry, bool deletes) {
    PulseState<Word>& s = *Behaviour_state<PulseState<Word>>(entry);
    COMOB& c = own_comob(entry);
    // The first update only converts the starting size and the limits to hundredths, the unit of
    // Grow and Shrink. Started keeps the limits from being multiplied twice. In the signed form a
    // size or limit above 327 would not fit after the conversion.
    if (!s.Started) {
        s.Started = 1;
        s.Exact_size_X = Word(c.Size_X * 100);
        s.Exact_size_Y = Word(c.Size_Y * 100);
        s.Max_X = Word(s.Max_X * 100);
        s.Max_Y = Word(s.Max_Y * 100);
        s.Min_X = Word(s.Min_X * 100);
        s.Min_Y = Word(s.Min_Y * 100);
        return;
    }
    Word exact = s.Exact_size_X, shrinking = s.Shrinking_X;
    uint16_t size = c.Size_X;
    const bool x_on = pulse_axis<Word>(exact, shrinking, s.Grow_X, s.Max_X, s.Shrink_X, s.Min_X, deletes, size);
    s.Exact_size_X = exact, s.Shrinking_X = shrinking, c.Size_X = size;
    // The first axis to reach its minimum ends the COMOB, and Y is then not worked out any more.
    if (!x_on) {
        delete_own_comob(entry);
        return;
    }
    exact = s.Exact_size_Y, shrinking = s.Shrinking_Y, size = c.Size_Y;
    const bool y_on = pulse_axis<Word>(exact, shrinking, s.Grow_Y, s.Max_Y, s.Shrink_Y, s.Min_Y, deletes, size);
    s.Exact_size_Y = exact, s.Shrinking_Y = shrinking, c.Size_Y = size;
    if (!y_on) delete_own_comob(entry);
}

// Whether an exact size has passed its end in the direction of its step.
bool passed(int16_t exact, int16_t step, int16_t end) {
    // Computed in 32 bits, as an end of 400 becomes 40000, more than an int16 holds. A step of 0
    // is judged like a growing one.
    const int32_t limit = int32_t(end) * 100;
    return step < 0 ? exact < limit : exact > limit;
}

}  // namespace

// Steps are hundredths of a size unit. From size 100 with a step of 250 and an end of 150, the
// exact size is 15000 after 20 steps, which has not passed the end; the 21st step deletes the
// COMOB. Either axis is enough, and the first call only records the starting size.
void Behave_scale_then_delete(uint32_t entry) {
    ScaleThenDeleteState& s = *Behaviour_state<ScaleThenDeleteState>(entry);
    COMOB& c = own_comob(entry);
    if (!s.Started) {
        s.Started = 1;
        s.Exact_size_X = int16_t(c.Size_X * 100);
        s.Exact_size_Y = int16_t(c.Size_Y * 100);
        return;
    }
    s.Exact_size_X = int16_t(s.Exact_size_X + s.Step_X);
    c.Size_X = uint16_t(int16_t(s.Exact_size_X / 100));
    s.Exact_size_Y = int16_t(s.Exact_size_Y + s.Step_Y);
    c.Size_Y = uint16_t(int16_t(s.Exact_size_Y / 100));
    if (passed(s.Exact_size_X, s.Step_X, s.End_X) || passed(s.Exact_size_Y, s.Step_Y, s.End_Y))
        delete_own_comob(entry);
}

void Behave_pulse_size_then_delete(uint32_t entry) { pulse<int16_t>(entry, true); }

// With `deletes` false an axis never reports its end, so this pulse swings between its limits
// until something else removes it.
void Behave_pulse_size(uint32_t entry) { pulse<uint16_t>(entry, false); }

// The tint rises evenly to Peak at half the duration and falls back to nothing, with an optional
// hold just after the middle. The behaviour then removes itself.
void Behave_palette_flash(uint32_t entry) {
    PaletteFlashState& s = *Behaviour_state<PaletteFlashState>(entry);
    // Too short to have a middle: the flash ends untinted.
    if (s.Duration < 2) {
        blend_battle_colours(0, 0, 0, 0);
        Remove_behaviour(entry);
        return;
    }
    const int32_t T = s.Duration, H = T / 2;
    if (s.Elapsed >= T) return;
    int64_t h = int64_t(H) - s.Elapsed;
    if (h < 0) {
        h = -h;
        // The hold comes once, just after the middle.
        if (s.Hold != -1) {
            // Setting Hold to -1 marks it as used, so it cannot start again while Elapsed stands
            // still past the middle. A Hold of 3 shows this level four times: three held updates,
            // then the normal one.
            s.Hold_left = s.Hold;
            s.Hold = -1;
        }
    }
    // Here `h` is the distance from the middle. With a duration of 10 and a Peak of 60, H is 5:
    // Elapsed 0 gives 0, 2 gives 24, 5 gives 60 and 6 gives 48.
    const int32_t level = int32_t(s.Peak * (H - h) / H);
    if (s.Hold_left < 1) {
        s.Elapsed++;
        blend_battle_colours(s.Red, s.Green, s.Blue, level);
        if (s.Elapsed >= T) {
            // Needed because the last level can be above 0: in the same example Elapsed 9 still
            // shows 12.
            blend_battle_colours(0, 0, 0, 0);
            Remove_behaviour(entry);
        }
    } else {
        s.Hold_left--;
        blend_battle_colours(s.Red, s.Green, s.Blue, level);
    }
}

void Behave_palette_cycle(uint32_t entry) {
    PaletteCycleState& s = *Behaviour_state<PaletteCycleState>(entry);
    // Blends before it steps: the start percentage is shown first.
    blend_battle_colours(s.Red, s.Green, s.Blue, s.Percentage);
    // The percentage bounces between its limits, and a value past one is set to it before the step
    // is reversed. From 0 with limits 0 and 50 and a step of 20 the screen shows 0, 20, 40, 50,
    // 30, 10, 0. It has no end of its own.
    s.Percentage = Scene_add(s.Percentage, s.Percentage_step);
    if (s.Percentage < s.Min_percentage) {
        s.Percentage = s.Min_percentage;
        s.Percentage_step = Scene_sub(0, s.Percentage_step);
    } else if (s.Percentage > s.Max_percentage) {
        s.Percentage = s.Max_percentage;
        s.Percentage_step = Scene_sub(0, s.Percentage_step);
    }
}

void Behave_oscillate_then_delete(uint32_t entry) {
    OscillateThenDeleteState& s = *Behaviour_state<OscillateThenDeleteState>(entry);
    OscillateState& w = s.Wave;
    // Taken before amplitude and step change, so this update shows the wave as the last one left
    // it.
    const int32_t offset = Oscillation_offset(w.Amplitude, w.Step, w.Period);
    w.Amplitude = Scene_add(w.Amplitude, s.Amplitude_change);
    // Tests the upper side only: the wave ends by growing past End_amplitude, not by dying down.
    if (w.Amplitude > s.End_amplitude) {
        delete_own_comob(entry);
        return;
    }
    // Without a period there is no wave to step through.
    if (!w.Period) return;
    w.Step = uint16_t(w.Step + 1);
    if (w.Step == w.Period) w.Step = 0;
    // Adds just the change since the last update, so other movement of the same property is kept.
    // Offsets of 0, 30 and 50 add 0, 30 and 20.
    const int32_t delta = Scene_sub(offset, w.Last_offset);
    w.Last_offset = offset;
    Add_to_COMOB_property(own_comob(entry), w.Property, delta);
}

void Behave_drift_in_bounds(uint32_t entry) {
    DriftInBoundsState& s = *Behaviour_state<DriftInBoundsState>(entry);
    COMOB& c = own_comob(entry);
    const int32_t steps[3] = {s.Max_step_X, s.Max_step_Y, s.Max_step_Z};
    int32_t speeds[3] = {s.Speed_X, s.Speed_Y, s.Speed_Z};
    // Every axis is held to twice the X step.
    const int64_t bound = 2 * int64_t(s.Max_step_X);
    for (int a = 0; a < 3; a++) {
        if (steps[a] <= 0) continue;
        // A random walk of the speed, turned back by two steps when it leaves the bound. With
        // steps of 50 the bound is 100, and 90 + 40 = 130 becomes 30. An axis whose step is 0 or
        // less stands still.
        int64_t speed = int64_t(speeds[a]) + Random_in_range(-steps[a], steps[a]);
        if (speed < -bound) speed += 2 * int64_t(steps[a]);
        else if (speed > bound) speed -= 2 * int64_t(steps[a]);
        speeds[a] = int32_t(speed);
    }
    s.Speed_X = speeds[0], s.Speed_Y = speeds[1], s.Speed_Z = speeds[2];
    int32_t position[3] = {c.X, c.Y, c.Z};
    const int32_t limits[3] = {19200, 8000, 16000};
    for (int a = 0; a < 3; a++) {
        if (steps[a] <= 0) continue;
        // Positions stop at the limits but the speed is kept, so a COMOB rests at the edge until
        // its random changes turn it back.
        int64_t p = int64_t(position[a]) + speeds[a];
        if (p < -limits[a]) p = -limits[a];
        else if (p > limits[a]) p = limits[a];
        position[a] = int32_t(p);
    }
    c.X = position[0], c.Y = position[1], c.Z = position[2];
}

// The bits of Follow choose what is copied from the second COMOB: 5 takes X and Z and leaves Y and
// both sizes to other behaviours.
void Behave_follow_master(uint32_t entry) {
    const FollowMasterState& s = *Behaviour_state<FollowMasterState>(entry);
    COMOB& c = own_comob(entry);
    const COMOB& m = *COMOB_at(Game_ToHostAs<Behaviour>(entry)->Second_COMOB);
    if (s.Follow & 1u) c.X = Scene_add(m.X, s.Offset_X);
    if (s.Follow & 2u) c.Y = Scene_add(m.Y, s.Offset_Y);
    if (s.Follow & 4u) c.Z = Scene_add(m.Z, s.Offset_Z);
    if (s.Follow & 8u) c.Size_X = uint16_t(m.Size_X + s.Size_offset_X);
    if (s.Follow & 16u) c.Size_Y = uint16_t(m.Size_Y + s.Size_offset_Y);
}

void Behave_follow_with_lag(uint32_t entry) {
    FollowWithLagState& s = *Behaviour_state<FollowWithLagState>(entry);
    const COMOB& m = *COMOB_at(Game_ToHostAs<Behaviour>(entry)->Second_COMOB);
    // Last must move to Prev before it is overwritten. With the master at 10, 20 and 30, the first
    // call moves nothing, the second puts the COMOB at 10 and the third at 20.
    s.Prev_X = s.Last_X, s.Prev_Y = s.Last_Y, s.Prev_Z = s.Last_Z;
    s.Last_X = m.X, s.Last_Y = m.Y, s.Last_Z = m.Z;
    if (!s.Started) {
        s.Started = 1;
        return;
    }
    COMOB& c = own_comob(entry);
    c.X = s.Prev_X, c.Y = s.Prev_Y, c.Z = s.Prev_Z;
}

void Behave_fall_then_delete(uint32_t entry) {
    const FallThenDeleteState& s = *Behaviour_state<FallThenDeleteState>(entry);
    COMOB& c = own_comob(entry);
    if (c.Y < s.Floor) {
        delete_own_comob(entry);
        return;
    }
    // Changes only the velocity; Y itself is not written here. The floor is tested first, at the
    // next update's position.
    c.dY = Scene_sub(c.dY, s.Fall_acceleration);
}

void Behave_flicker(uint32_t entry) {
    FlickerState& s = *Behaviour_state<FlickerState>(entry);
    COMOB& c = own_comob(entry);
    c.X = Scene_add(c.X, s.Speed_X);
    s.Speed_X = Scene_add(s.Speed_X, Random_in_range(-15, 40));
    // A push back, not a clamp: a speed of -60 gains 10 to 20 and may stay below -40 for some
    // updates.
    if (s.Speed_X < -40) s.Speed_X = Scene_add(s.Speed_X, Random_in_range(10, 20));
    else if (s.Speed_X > 200) s.Speed_X = Scene_sub(s.Speed_X, Random_in_range(5, 20));
    c.Y = Scene_add(c.Y, s.Speed_Y);
    if (!s.Landed) {
        s.Speed_Y = Scene_add(s.Speed_Y, Random_in_range(-100, 1));
        if (s.Speed_Y < -100) s.Speed_Y = Scene_add(s.Speed_Y, Random_in_range(40, 50));
        else if (s.Speed_Y > 0) s.Speed_Y = 0;
    }
    c.Z = Scene_add(c.Z, s.Speed_Z);
    if (c.Y < 0 && !s.Landed) {
        // Happens once, at the first update below 0. A falling speed of -80 becomes 20 upward and
        // a sideways speed of 100 becomes -50. The random changes to the Y speed stop from then
        // on.
        s.Speed_Y = -(s.Speed_Y / 4);
        s.Speed_X = -(s.Speed_X / 2);
        s.Speed_Z = Random_in_range(-50, 50);
        s.Landed = 1;
    }
    if (!s.Landed) return;
    // Shrinking stops once a size is 5 or less, so 7 ends at 5 and 6 at 4, never at 0.
    if (c.Size_X > 5) c.Size_X = uint16_t(c.Size_X - 2);
    if (c.Size_Y > 5) c.Size_Y = uint16_t(c.Size_Y - 2);
    const int32_t faded = s.Fade_count;
    s.Fade_count = Scene_add(faded, 1);
    // Compares the count from before the increase: starting from 0, the COMOB goes at the 22nd
    // update after landing, the landing update included.
    if (faded > 20) delete_own_comob(entry);
}
