// STAND-IN of the combat spells' own effects, until each spell lands. The
// handler entries and their shapes are real (spells/); what each spell does
// to a target, to its collected targets, to its caster, over its own walk of
// the battlefield, is one of these. Each notes its
// call and does nothing else; the real routine keeps the name (a spell that
// lands takes its names out of the lists below).
#pragma once

#include <cstdint>

// One noted call. Per-target and caster routines: the participant (0 for an
// empty square), its square and the strength; the collected sequences and
// own walks: the strength and the collected count.
struct StandinSpellCall {
    const char* routine;
    uint32_t participant;
    uint16_t column, row;
    uint16_t strength;
    uint16_t collected;   // Spell_target_count at the call
    uint32_t subject;     // Text_subject at the call
};
constexpr uint32_t STANDIN_SPELL_CALLS_KEPT = 64;
// Every call counts; the first STANDIN_SPELL_CALLS_KEPT are kept in order.
struct StandinSpellCalls {
    uint32_t count;
    StandinSpellCall calls[STANDIN_SPELL_CALLS_KEPT];
};
extern StandinSpellCalls Standin_spell_calls;

// Per-target routines (participant, column, row, strength).
#define STANDIN_SPELL_TARGET_ROUTINES(X)

// What a collecting spell does with its collected targets, and the spells
// that walk the target mask or the battlefield themselves (strength).
#define STANDIN_SPELL_SEQUENCES(X)

#define STANDIN_SPELL_DECLARE_TARGET_ROUTINE(name) \
    void name(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
#define STANDIN_SPELL_DECLARE_SEQUENCE(name) void name(uint16_t strength);
STANDIN_SPELL_TARGET_ROUTINES(STANDIN_SPELL_DECLARE_TARGET_ROUTINE)
STANDIN_SPELL_SEQUENCES(STANDIN_SPELL_DECLARE_SEQUENCE)
