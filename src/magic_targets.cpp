// Spell targets and resistance; see magic_targets.h.
#include "src/magic_targets.h"

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/combat/combat.h"
#include "src/combat/shared_effects.h"
#include "src/gametext.h"
#include "src/magic.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/combat/comshow.h"

// ---- Reaching the targets ---------------------------------------------------------------

bool Target_kind_reaches(uint16_t kind, const CombatParticipant* occupant, const CombatParticipant* caster) {
    switch (kind) {
    case TARGET_KIND_OCCUPIED: return occupant != nullptr;
    // The side is compared with the caster's and not with a fixed one, so the same kind works for
    // a party caster and a monster caster.
    case TARGET_KIND_CASTER_SIDE: return occupant && caster && occupant->side == caster->side;
    case TARGET_KIND_OTHER_SIDE: return occupant && caster && occupant->side != caster->side;
    case TARGET_KIND_EVERY_SQUARE: return true;
    default: return false;
    }
}

void Apply_spell_to_targets(uint32_t mask, SpellTargetRoutine* routine, uint16_t strength) {
    const uint32_t caster_address = SpellRequest.Caster_participant;
    const CombatParticipant* caster = caster_address ? Participant_at(caster_address) : nullptr;
    // Kind and caster are read once before the walk, so a routine that changes SpellRequest does
    // not alter which of the remaining squares are reached.
    const uint16_t kind = SpellRequest.Target_kind;
    uint32_t count = 0;
    for (int row = 0; row < COMBAT_ROWS; row++) {
        for (int column = 0; column < COMBAT_COLUMNS; column++) {
            const int square = row * COMBAT_COLUMNS + column;
            if (!(mask >> square & 1)) continue;
            // Looked up as the walk gets to the square, so the effects of earlier routine calls on
            // the field are taken into account. Row 2, column 3 is square 15, tested as bit 15 of
            // the mask.
            const CombatParticipant* p = Square_occupant(square);
            if (!Target_kind_reaches(kind, p, caster)) continue;
            if (p) Text_subject = p->character_data;
            // The address 0 can occur only with TARGET_KIND_EVERY_SQUARE, as the other kinds need
            // an occupant. Text_subject then keeps its earlier value.
            if (routine) routine(p ? Participant_address(*p) : 0, uint16_t(column), uint16_t(row), strength);
            // Counts squares reached, not successes: a target that resists completely still
            // prevents the no-target message.
            count++;
        }
    }
    if (count) return;
    Show_combat_message(caster_address, 0, 0, TEXT_NO_TARGET);
    if (CombatParticipant* c = caster_address ? Participant_at(caster_address) : nullptr)
        c->action = COMBAT_ACTION_NONE;
}

void Apply_spell_to_members(uint16_t strength, SpellMemberRoutine* routine) {
    if (In_combat) {
        // Starts at row 3, so only squares from 18 upwards are searched for party members.
        // Target_kind plays no part here; the side test below decides.
        for (int row = 3; row < COMBAT_ROWS; row++) {
            for (int column = 0; column < COMBAT_COLUMNS; column++) {
                const int square = row * COMBAT_COLUMNS + column;
                const CombatParticipant* p = Square_occupant(square);
                if (!p || p->side != SIDE_PARTY || !(SpellRequest.Target_squares >> square & 1)) continue;
                Text_subject = p->character_data;
                if (routine) routine(p->member, strength);
            }
        }
        // Unlike Apply_spell_to_targets, a walk that reaches nobody ends without a message and
        // leaves the caster's action alone.
        return;
    }
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m) || !(SpellRequest.Target_members >> m & 1)) continue;
        Text_subject = Member_character_data(m);
        if (routine) routine(m, strength);
    }
}

// ---- Resistance ---------------------------------------------------------------------------

uint16_t Apply_spell_resistance(uint32_t participant, uint16_t strength, uint16_t immune, uint16_t required) {
    const CombatParticipant& p = *Participant_at(participant);
    const uint8_t flags = Get_character_flags(p.character_data);
    // One shared bit with immune is enough to block, and one shared bit with required is enough to
    // pass. A required mask of 0 therefore shuts out every monster.
    if ((flags & immune) || !(flags & required)) {
        // Only monsters are protected or left out by the flags.
        if (p.side != SIDE_PARTY) {
            Show_participant_message(participant, TEXT_IMMUNE);
            return 0;
        }
    }
    uint32_t resistance = Get_attribute(p.character_data, RESISTANCE_ATTRIBUTE);
    // The effect adds a percentage of the member's own resistance: 40 with an effect of 25 becomes
    // 50, while 0 stays 0 however strong the effect.
    if (p.side == SIDE_PARTY)
        resistance += resistance * Get_active_spell_strength(p.member, RESISTANCE_EFFECT_SLOT) / 100;
    // The difference is read as signed: strength 50 against resistance 20 leaves 30, against 80 it
    // gives -30, which becomes 0.
    int16_t result = int16_t(uint16_t(strength - uint16_t(resistance)));
    if (result < 0) result = 0;
    if (result == 0) {
        Show_participant_message(participant, TEXT_RESISTED);
        // The event takes an address, so the value is put in a local that lives through the call.
        uint16_t shown = uint16_t(resistance);
        Show_combat_event(participant, SHOW_RESISTED, Game_ToGame(&shown));
    } else {
        Show_participant_message(participant, resistance == 0 ? TEXT_NO_RESISTANCE : TEXT_PARTLY_RESISTED);
    }
    return uint16_t(result);
}

// ---- A random share of the monsters ----------------------------------------------------

void Pick_random_monster_targets(uint16_t strength) {
    // Cleared before the early return, so a field without monsters leaves an empty list and not
    // the previous spell's targets.
    Spell_target_count = 0;
    const uint32_t monsters = Count_monsters_on_field();
    // With no monster there is nothing to draw from.
    if (!monsters) return;
    // Rounds down, then keeps at least one: strength 50 with 5 monsters gives 2, strength 10 gives
    // 0 and is raised to 1.
    uint32_t n = uint32_t(strength) * monsters / 100;
    if (n < 1) n = 1;
    // The drawing loop below relies on this limit: it counts only new numbers and could never
    // finish if n exceeded the monsters available.
    if (n > monsters) n = monsters;
    uint32_t picked = 0;
    for (uint32_t count = 0; count < n;) {
        const uint32_t r = uint32_t(Game_rand("Pick_random_monster_targets")) % monsters;
        if (picked >> r & 1) continue;
        picked |= 1u << r;
        count++;
    }
    // The drawn numbers are positions among the monsters, not squares. With bits 0 and 2 picked,
    // the first and third monsters in square order are collected.
    uint32_t ordinal = 0;
    for (int square = 0; square < COMBAT_SQUARES; square++) {
        const CombatParticipant* p = Square_occupant(square);
        if (!p || p->side != SIDE_MONSTER) continue;
        if (picked >> ordinal & 1) Collect_spell_target(Participant_address(*p), 0, 0, 0);
        // Advances for every monster, picked or not, to stay in step with the numbers drawn.
        ordinal++;
    }
}
