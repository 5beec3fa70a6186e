// Class 0 spells 10 to 12; see widening_pillar.h.
#include "spells/widening_pillar.h"

#include <algorithm>

#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/shared_effects.h"
#include "src/game.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

namespace {

// Shows each struck target's pillar as one COMOB whose X size alone changes: it grows to the width
// from Pillar_width, holds while sparks burst, then shrinks to PILLAR_THIN. Each phase loops on
// Run_spell_frame, whose result is the ticks to advance by; a negative result ends the phase.
// Number 10 gives the temporary effect after the animation, while the group routine gives it while
// collecting targets, before graphics are loaded. Whoever creates the pillars deletes them and
// then frees the graphics they use.
constexpr uint16_t PILLAR_GRAPHICS = 40;
constexpr uint16_t RISE_SAMPLE = 213, FADE_SAMPLE = 214;
constexpr uint16_t PILLAR_HEIGHT = 30000, PILLAR_THIN = 2;
// Steps are per tick, so the speed does not depend on the frame rate: a pillar of width 100 widens
// within 4 ticks and is thin again after 14.
constexpr int32_t WIDEN_STEP = 28, NARROW_STEP = 7, TINT_UP = 3, TINT_DOWN = 2, TINT_FULL = 100;
constexpr int32_t HOLD_TICKS = 74;
constexpr uint16_t EFFECT_SLOT = 2, EFFECT_PERCENT = 10;
constexpr int32_t FIELD_DEPTH = 16000;
constexpr int32_t HOLD_SPARK_SPEED = 100, HOLD_SPARK_LIFETIME = 40, HOLD_SPARK_SIZE = 30;
constexpr int MAX_PILLARS = 30;

// A frame that does not reach the combat screen ends the widening, the hold
// or the narrowing at once; the narrowing still leaves the pillars thin and
// the tint cleared.
void tint(int32_t percentage) { Set_palette_blend(0, 192, 220, 180, 180, uint16_t(percentage)); }

// The thin pillar standing at the point; 0 with the pool's error dropped.
uint32_t add_pillar(int32_t x, int32_t bottom, int32_t z, uint32_t graphics) {
    // The error depth is taken before the allocation, so that only errors raised by this attempt
    // are dropped and earlier ones stay.
    const uint16_t depth = ERROR_num_errors;
    const uint32_t pillar = Add_COMOB();
    if (!pillar) {
        Drop_errors_since(depth);
        return 0;
    }
    COMOB& c = *COMOB_at(pillar);
    c.X = x, c.Y = bottom, c.Z = z;
    // The callers delete the pillar themselves on every path.
    c.Lifetime = 0;
    c.Draw_mode = 8;
    c.Hotspot_X = 50, c.Hotspot_Y = 100;
    c.Size_X = PILLAR_THIN, c.Size_Y = PILLAR_HEIGHT;
    c.Graphics = graphics;
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
    c.Frame = 0;
    return pillar;
}

void hold_sparks(int32_t x, int32_t z, int32_t count) {
    Add_spark_burst_quietly(x, 0, z, count, HOLD_SPARK_SPEED, HOLD_SPARK_LIFETIME, HOLD_SPARK_SIZE, MISSILE_SPARK_KIND);
}

int32_t tint_up(int32_t t, int32_t ticks) { return t < TINT_FULL ? std::min(TINT_FULL, t + TINT_UP * ticks) : t; }
// The floor at 0 matters because tint() casts to uint16_t: a negative percentage would wrap to a
// huge one.
int32_t tint_down(int32_t t, int32_t ticks) { return t > 0 ? std::max(0, t - TINT_DOWN * ticks) : t; }

// One affected target of numbers 11 and 12.
struct PillarEntry {
    int32_t x, z, left, right, bottom;
    uint32_t pillar;
    // Full X size until the hold ends; the narrowing then counts it down in place.
    int32_t width;
    // Ticks left until the next pair of spark bursts, which is due once this is below zero.
    int32_t countdown;
};

void pillar_group(uint16_t strength, int32_t hold_spark_count) {
    PillarEntry entries[MAX_PILLARS] = {};
    int count = 0;

    // A separate index finds the first target, whose depth aims the one shared missile; the loop
    // below starts again from index 0.
    uint16_t first_index = 0;
    int32_t x, y, z;
    Get_participant_centre(Next_collected_target(first_index), &x, &y, &z);
    Launch_spell_missile(strength, 0, 0, z);
    Add_drawn_spark_burst(0, MISSILE_SPARK_HEIGHT, FIELD_DEPTH, MISSILE_SPARK_COUNT, MISSILE_SPARK_KIND,
                          MISSILE_SPARKS);
    for (uint16_t i = 0; const uint32_t target = Next_collected_target(i); i++) {
        PillarEntry& e = entries[count];
        int32_t top;
        Get_participant_centre(target, &e.x, &y, &e.z);
        Get_participant_rect(target, &e.left, &top, &e.right, &e.bottom);
        // A resisting target leaves count alone, so the next target reuses its entry and the
        // entries in use stay contiguous.
        if (!Apply_spell_resistance(target, strength, 0, 0xFFFF)) continue;
        count++;
        Set_temporary_effect(target, EFFECT_SLOT, strength, EFFECT_PERCENT, 0);
    }
    if (!count) return;

    const uint32_t graphics = Load_spell_graphics(PILLAR_GRAPHICS);
    if (!graphics) return;
    int32_t widest = -1;
    for (int k = 0; k < count; k++) {
        PillarEntry& e = entries[k];
        e.pillar = add_pillar(e.x, e.bottom, e.z, graphics);
        // All or nothing: if pillar k cannot be made, pillars 0 to k-1 and the graphics are
        // released. The effects set above remain.
        if (!e.pillar) {
            for (int j = 0; j < k; j++) Delete_COMOB(entries[j].pillar);
            MEM_FreeMemory(graphics);
            return;
        }
        // A rectangle from 1000 to 4200 is 3200 wide and gives an X size of 100.
        e.width = Pillar_width(e.left, e.right);
        widest = std::max(widest, e.width);
        e.countdown = 0;
    }
    Play_spell_sound(RISE_SAMPLE);

    int32_t size = PILLAR_THIN, t = 0;
    // One size drives all pillars, each capped at its own width. With widths 50 and 100 at one
    // tick a frame the first shows 2, 30, 50, 50 and the second 2, 30, 58, 86; then size 114
    // passes the widest and the loop ends.
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        for (int k = 0; k < count; k++) COMOB_at(entries[k].pillar)->Size_X = uint16_t(std::min(size, entries[k].width));
        tint(t);
        size += WIDEN_STEP * ticks;
        t = tint_up(t, ticks);
        if (size > widest) break;
    }
    // The loop can leave before the full width is drawn, or at once on a negative result, so the
    // final widths are set here.
    for (int k = 0; k < count; k++) COMOB_at(entries[k].pillar)->Size_X = uint16_t(entries[k].width);

    int32_t elapsed = 0;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        for (int k = 0; k < count; k++) {
            PillarEntry& e = entries[k];
            // Starting from 0, the first bursts come on the frame after the countdown drops below
            // zero. Resetting to 5 discards any overshoot; at one tick a frame that means bursts
            // every 6 frames.
            if (e.countdown < 0) {
                if (Combat_detail_level == 5) {
                    hold_sparks(e.left + Random_in_range(1000, 2000), e.z, hold_spark_count);
                    hold_sparks(e.right - Random_in_range(1000, 2000), e.z, hold_spark_count);
                }
                e.countdown = 5;
            }
            e.countdown -= ticks;
        }
        elapsed += ticks;
        if (elapsed > HOLD_TICKS) break;
    }

    // Follows the widest pillar to time the phase. Of widths 50 and 100, the first is thin after 7
    // ticks and waits for the second, which takes 14.
    size = widest;
    Play_spell_sound(FADE_SAMPLE);
    for (;;) {
        const int32_t ticks = Run_spell_frame();
        if (ticks >= 0) {
            for (int k = 0; k < count; k++) {
                PillarEntry& e = entries[k];
                e.width = std::max<int32_t>(PILLAR_THIN, e.width - NARROW_STEP * ticks);
                COMOB_at(e.pillar)->Size_X = uint16_t(e.width);
            }
            tint(t);
            t = tint_down(t, ticks);
            size -= NARROW_STEP * ticks;
        }
        // Both the normal end and an interrupted frame come through here, otherwise the palette
        // could stay tinted.
        if (ticks < 0 || size < 3) {
            for (int k = 0; k < count; k++) COMOB_at(entries[k].pillar)->Size_X = PILLAR_THIN;
            tint(0);
            break;
        }
    }
    Wait_combat_ticks(8);
    // The pillars refer to the graphics, so they go first.
    for (int k = 0; k < count; k++) Delete_COMOB(entries[k].pillar);
    MEM_FreeMemory(graphics);
}

}  // namespace

void Spell_0_10_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    int32_t x, y, z, left, top, right, bottom;
    Get_participant_centre(participant, &x, &y, &z);
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Launch_spell_missile(strength, x, 0, z);
    Add_drawn_spark_burst(x, MISSILE_SPARK_HEIGHT, z, MISSILE_SPARK_COUNT, MISSILE_SPARK_KIND, MISSILE_SPARKS);
    // From here on strength is what resistance left; 0 ends the spell with only the missile and
    // its sparks shown.
    strength = Apply_spell_resistance(participant, strength, 0, 0xFFFF);
    if (!strength) return;

    const uint32_t graphics = Load_spell_graphics(PILLAR_GRAPHICS);
    if (!graphics) return;
    const uint32_t pillar = add_pillar(x, bottom, z, graphics);
    if (!pillar) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& c = *COMOB_at(pillar);
    const int32_t width = Pillar_width(left, right);
    Play_spell_sound(RISE_SAMPLE);

    int32_t size = PILLAR_THIN, t = 0;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        c.Size_X = uint16_t(size);
        tint(t);
        size += WIDEN_STEP * ticks;
        t = tint_up(t, ticks);
        if (size > width) break;
    }
    c.Size_X = uint16_t(width);

    int32_t elapsed = 0, countdown = 0;
    for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
        if (countdown < 0) {
            if (Combat_detail_level > 2) {
                hold_sparks(Random_in_range(left, right), z, 30);
                hold_sparks(Random_in_range(left, right), z, 30);
            }
            // Adding 10 keeps the overshoot: a countdown of -2 becomes 8, so the bursts average
            // one pair per 10 ticks at any frame rate.
            countdown += 10;
        }
        countdown -= ticks;
        elapsed += ticks;
        if (elapsed > HOLD_TICKS) break;
    }

    Play_spell_sound(FADE_SAMPLE);
    // Continues from the width set before the hold.
    size = c.Size_X;
    for (;;) {
        const int32_t ticks = Run_spell_frame();
        if (ticks >= 0) {
            c.Size_X = uint16_t(size);
            tint(t);
            t = tint_down(t, ticks);
            size -= NARROW_STEP * ticks;
        }
        if (ticks < 0 || size < 3) {
            c.Size_X = PILLAR_THIN;
            tint(0);
            break;
        }
    }
    Set_temporary_effect(participant, EFFECT_SLOT, strength, EFFECT_PERCENT, 0);
    Wait_combat_ticks(8);
    Delete_COMOB(pillar);
    MEM_FreeMemory(graphics);
}

// Numbers 11 and 12 differ only in the sparks per burst during the hold.
void Spell_0_11_on_collected(uint16_t strength) { pillar_group(strength, 10); }
void Spell_0_12_on_collected(uint16_t strength) { pillar_group(strength, 3); }
