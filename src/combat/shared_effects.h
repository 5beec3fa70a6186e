// Effects that many combat spells share: the list of a spell's targets, the
// flash and sparks of a resisted spell, the sparkles on a party member who
// receives a helpful spell, and the missile that flies from the caster to
// the target. Each plays to its end before it returns.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SPELL_TARGET_LIST_SIZE = 24;

// The targets a handler collects before it treats them together; empty
// squares of an every-square collection are stored as 0. Laid out as the
// game keeps it: 24 participant addresses, then the u16 count, so the word
// after the last entry is the count.
struct SpellTargetListRecord {
    uint32_t entries[SPELL_TARGET_LIST_SIZE];
    uint16_t count;
};
static_assert(offsetof(SpellTargetListRecord, count) == 4 * SPELL_TARGET_LIST_SIZE);
extern SpellTargetListRecord Spell_targets;
extern uint32_t (&Spell_target_list)[SPELL_TARGET_LIST_SIZE];
extern uint16_t& Spell_target_count;

// A per-target routine of Apply_spell_to_targets: appends the participant
// (or 0); a full list stores nothing more.
void Collect_spell_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
// The flash and sparks of a target that resisted; nothing for a flag of 0.
void Show_resistance_effect(uint32_t participant, uint16_t flag);
// Sparkles falling onto a party member; nothing for a monster.
void Show_target_sparkles(uint32_t participant, uint16_t strength);
// A missile with three halos from the caster of the spell request to the
// point, which plays until it arrives.
void Launch_spell_missile(uint16_t strength, int32_t x, int32_t y, int32_t z);
