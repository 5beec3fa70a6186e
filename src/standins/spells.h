// STAND-IN of the combat spells' own effects, until each spell lands. The
// handler entries and their shapes are real (spells/); what each spell does
// to a target, to its collected targets, to its caster, over its own walk of
// the battlefield, or when its trap springs, is one of these. Each notes its
// call and does nothing else; the real routine keeps the name (a spell that
// lands takes its names out of the lists below).
#pragma once

#include <cstdint>

// One noted call. Per-target and caster routines: the participant (0 for an
// empty square), its square and the strength; the collected sequences and
// own walks: the strength and the collected count; trap triggers: the
// victim, the square effect's word (as strength) and its COMOB.
struct StandinSpellCall {
    const char* routine;
    uint32_t participant;
    uint16_t column, row;
    uint16_t strength;
    uint16_t collected;   // Spell_target_count at the call
    uint32_t subject;     // Text_subject at the call
    uint32_t comob;
};
constexpr uint32_t STANDIN_SPELL_CALLS_KEPT = 64;
// Every call counts; the first STANDIN_SPELL_CALLS_KEPT are kept in order.
struct StandinSpellCalls {
    uint32_t count;
    StandinSpellCall calls[STANDIN_SPELL_CALLS_KEPT];
};
extern StandinSpellCalls Standin_spell_calls;

// Per-target routines (participant, column, row, strength); the last is the
// caster-only effect of class 3 spell 13 (the caster as the target).
#define STANDIN_SPELL_TARGET_ROUTINES(X) \
    X(Spell_0_4_on_target) \
    X(Spell_0_13_on_target) \
    X(Spell_0_14_on_target) \
    X(Spell_0_15_on_target) \
    X(Spell_0_20_on_target) \
    X(Spell_1_10_on_target) \
    X(Spell_2_1_on_target) \
    X(Spell_2_2_on_target) \
    X(Spell_2_5_on_target) \
    X(Spell_2_6_on_target) \
    X(Spell_2_8_on_target) \
    X(Spell_3_1_on_target) \
    X(Spell_3_2_on_target) \
    X(Spell_3_7_on_target) \
    X(Spell_3_9_on_target) \
    X(Spell_3_11_on_target) \
    X(Spell_3_12_on_target) \
    X(Spell_3_14_on_target) \
    X(Spell_3_15_on_target) \
    X(Spell_5_1_on_target) \
    X(Spell_5_2_on_target) \
    X(Spell_5_3_on_target) \
    X(Spell_5_4_on_target) \
    X(Spell_3_13_on_caster)

// What a collecting spell does with its collected targets, and the spells
// that walk the target mask or the battlefield themselves (strength).
#define STANDIN_SPELL_SEQUENCES(X) \
    X(Spell_3_3_on_collected) \
    X(Spell_3_4_on_collected) \
    X(Spell_3_5_on_collected) \
    X(Spell_3_6_on_collected) \
    X(Spell_1_4_own_traversal) \
    X(Spell_1_6_own_traversal) \
    X(Spell_1_9_own_traversal)

// Trap triggers: square-effect routines (victim, effect word, effect COMOB),
// stored in a square by their routine ids.
#define STANDIN_SPELL_TRIGGERS(X) \
    X(Trigger_spell_0_14_square_effect) \
    X(Trigger_spell_3_7_square_effect) \
    X(Trigger_spell_3_9_square_effect)

#define STANDIN_SPELL_DECLARE_TARGET_ROUTINE(name) \
    void name(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
#define STANDIN_SPELL_DECLARE_SEQUENCE(name) void name(uint16_t strength);
#define STANDIN_SPELL_DECLARE_TRIGGER(name) void name(uint32_t participant, uint16_t word, uint32_t comob);
STANDIN_SPELL_TARGET_ROUTINES(STANDIN_SPELL_DECLARE_TARGET_ROUTINE)
STANDIN_SPELL_SEQUENCES(STANDIN_SPELL_DECLARE_SEQUENCE)
STANDIN_SPELL_TRIGGERS(STANDIN_SPELL_DECLARE_TRIGGER)
