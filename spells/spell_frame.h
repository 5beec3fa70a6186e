// The frame that every combat spell handler shares: the shapes of the
// handler entries, and the helpers for the COMOBs a handler keeps across
// combat frames and for a monster's own display COMOB.
//
// A handler entry (Cast_spell_<class>_<number>, src/spell_handlers.h)
// takes the strength (1-100) and reads everything else from SpellRequest.
// It runs to its end inside the combat action that cast it. Its shape:
//   standard     Cast_on_targets with its own per-target routine;
//   stub         Cast_on_targets with another spell's per-target routine, at
//                its own strength;
//   collecting   Cast_on_collected_targets: the targets gathered in the
//                spell target list (src/combat/shared_effects.h), then one
//                sequence over all of them;
//   caster only  Cast_on_caster (class 3 spell 13);
//   own walk     the spell's own traversal of the mask or the battlefield
//                (class 1 spells 4, 6 and 9).
//
// Rules every routine of a spell keeps:
// - A per-target routine gets participant 0 for an empty square (target
//   kind 4 only) and returns at once for it when it needs a participant;
//   a collected sequence skips the 0 entries kind 4 stores
//   (Next_collected_target).
// - A COMOB that may end by its lifetime or a behaviour is kept as a
//   COMOBRef, never as a bare address: Check_COMOB passes an address whose
//   record has been deleted and taken again by someone else.
// - Optional particles and decorations read Combat_detail_level
//   (src/game.h) against the spell's thresholds.
#pragma once

#include <cstdint>

#include "src/combat/comshow.h"
#include "src/magic_targets.h"

// ---- Entry shapes ---------------------------------------------------------------

// The routine once per target that SpellRequest's target mask and kind let
// through, rows then columns, with Text_subject set to an occupied square's
// character; nobody reached: text 698 for the caster, whose action becomes 0.
void Cast_on_targets(uint16_t strength, SpellTargetRoutine* routine);

// What a collecting spell does with its gathered targets.
using CollectedSequence = void(uint16_t strength);
// The spell target list emptied and filled by the traversal (at most 24
// entries; never written past), then the sequence once, unless nothing was
// collected.
void Cast_on_collected_targets(uint16_t strength, CollectedSequence* sequence);
// A sequence's walk over the collected participants: the first at list
// index `index` or after it, with `index` moved onto it; 0 at the end of the
// list. The 0 entries of empty squares are passed over.
//   for (uint16_t i = 0; uint32_t p = Next_collected_target(i); i++) ...
uint32_t Next_collected_target(uint16_t& index);

// The routine on the caster alone (its square and the strength), when the
// caster is a party member; no traversal, so no text 698. Nothing for a
// request without a caster.
void Cast_on_caster(uint16_t strength, SpellTargetRoutine* routine);

// ---- COMOBs kept across frames ----------------------------------------------------

// A COMOB's address with the generation its record had when it was taken
// (COMOB_generations, src/combat/comobs.h).
struct COMOBRef {
    uint32_t comob;
    uint32_t generation;
};
// The reference of a COMOB in use; an empty one ({0, 0}) for 0, a free
// record or an address that is no record of the pool.
COMOBRef Make_COMOB_ref(uint32_t comob);
// The COMOB's address while it is still the one referred to: in use and not
// taken again since; else 0.
uint32_t Get_live_COMOB(const COMOBRef& ref);
// Deletes the COMOB when it is still the one referred to (a record taken
// again by someone else is left alone); the reference is emptied.
void Delete_live_COMOB(COMOBRef& ref);

// ---- A monster's own COMOB -----------------------------------------------------------

// Remove_monster_COMOB (src/combat/comshow.h), shared with the combat view's
// dissolving death.
