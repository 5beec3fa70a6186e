// The frame that every combat spell handler shares; see spell_frame.h.
#include "spells/spell_frame.h"

#include <algorithm>

#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/combat/shared_effects.h"
#include "src/magic.h"

// ---- Entry shapes ---------------------------------------------------------------

void Cast_on_targets(uint16_t strength, SpellTargetRoutine* routine) {
    Apply_spell_to_targets(SpellRequest.Target_squares, routine, strength);
}

void Cast_on_collected_targets(uint16_t strength, CollectedSequence* sequence) {
    // Emptied first because the test below reads this shared count: one left from an earlier cast
    // would start the sequence with nobody reached.
    Spell_target_count = 0;
    Apply_spell_to_targets(SpellRequest.Target_squares, &Collect_spell_target, strength);
    if (Spell_target_count) sequence(strength);
}

uint32_t Next_collected_target(uint16_t& index) {
    // Capped at the list's size so that a larger count cannot lead the walk past the array.
    const uint16_t count = std::min<uint16_t>(Spell_target_count, SPELL_TARGET_LIST_SIZE);
    // The index stays on the entry found, so the caller must step it before the next call or get
    // the same participant again. With the list 0, A, 0, B, index 0 yields A at 1; stepped to 2,
    // it yields B at 3.
    for (; index < count; index++)
        if (Spell_target_list[index]) return Spell_target_list[index];
    return 0;
}

void Cast_on_caster(uint16_t strength, SpellTargetRoutine* routine) {
    const uint32_t caster = SpellRequest.Caster_participant;
    if (!caster) return;
    const CombatParticipant& p = *Participant_at(caster);
    if (p.side != SIDE_PARTY) return;
    routine(caster, p.column, p.row, strength);
}

// ---- COMOBs kept across frames ----------------------------------------------------

COMOBRef Make_COMOB_ref(uint32_t comob) {
    const int index = COMOB_index(comob);
    if (index < 0 || !(COMOB_pool[index].Flags & COMOB_IN_USE)) return {};
    return {comob, COMOB_generations[index]};
}

uint32_t Get_live_COMOB(const COMOBRef& ref) {
    const int index = COMOB_index(ref.comob);
    // The in-use flag alone would accept a record that was deleted and taken again; the generation
    // tells the two apart.
    if (index < 0 || !(COMOB_pool[index].Flags & COMOB_IN_USE) || COMOB_generations[index] != ref.generation)
        return 0;
    return ref.comob;
}

void Delete_live_COMOB(COMOBRef& ref) {
    if (const uint32_t comob = Get_live_COMOB(ref)) Delete_COMOB(comob);
    // Emptied even when nothing was deleted, so a second call finds no COMOB.
    ref = {};
}
