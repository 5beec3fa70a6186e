// Spell casting: the cast templates, Execute_spell, the payment and an
// item's charge; see magic_casting.h.
#include "src/magic_casting.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/spell_list_window.h"
#include "src/statarea.h"
#include "src/ui/control.h"

// Carries one cast from the choice of the spell to the call of its handler. The start routines
// reset the shared SpellRequest, let the spell and then its targets be written into it, fill a
// template and perform it. The template holds only the class and number for Execute_spell, while
// the payment takes caster and item slot from SpellRequest, so that record must still belong to
// the same cast when the default routine runs. Combat splits the path: the request waits in the
// participant's parameters between choice and cast.
ActionRecord Inventory_cast_template = {0, ACTOR_MEMBER, 0, ACTION_CAST_SPELL, 0, 0, 0, 0, 0};
ActionRecord Combat_cast_template = {0, 0, 0, ACTION_COMBAT_CAST, 0, 0, 0, 0, 0};

namespace {

constexpr uint16_t LAST_ITEM_SLOT = 33;

// Overwrites a static record and returns its address, so the address describes only the latest
// cast filled into that template. The action type is not written here and comes from the
// template's initialiser.
uint32_t fill(ActionRecord& t, uint16_t kind, uint16_t member, uint16_t spell_class, uint16_t spell,
              uint32_t data) {
    t.actor_kind = kind;
    t.actor_member = member;
    t.value = spell_class;
    t.sub_value = spell;
    t.default_callback = Game_RoutineId(&Execute_spell);
    t.action_data = data;
    return Game_ToGame(&t);
}

// SpellRequest's Class and Number for a cast by the character: chosen from
// its spell list for NO_SLOT, else the spell of the item in the slot. False
// when the list was cancelled or the slot holds no item, which has no spell.
bool choose_spell(uint32_t character, uint16_t slot) {
    // Tested before the range check, which would reject 0xFFFF as a slot. This branch writes no
    // Class or Number itself; the list choice has to leave them in SpellRequest.
    if (slot == NO_SLOT) return Choose_spell_from_list(character) != 0;
    if (slot < 1 || slot > LAST_ITEM_SLOT) return false;
    item_claims::Character c(character);
    if (!c || Item_packet_is_empty(c.slot(slot))) return false;
    item_claims::Item item(c.slot(slot));
    if (!item) return false;
    SpellRequest.Class = item->spell_class;
    SpellRequest.Number = item->spell_number;
    return true;
}

}  // namespace

uint16_t Cast_spell_from_inventory(uint16_t member, uint16_t slot) {
    // The reset keeps the previous cast's participant, slot and targets out of this one.
    // Caster_participant is not set on this path.
    SpellRequest = SpellRequestRecord{};
    if (member < 1 || member > 6) return 0;
    const uint32_t character = Member_character_data(member);
    if (!choose_spell(character, slot)) return 0;
    SpellRequest.Source_slot = slot;
    SpellRequest.Caster_member = member;
    SpellRequest.Caster_handle = character;
    // Needs Class and Number in place, since the target type belongs to the spell. A cancel here
    // returns before anything is paid, because payment happens only in Execute_spell.
    if (!Select_spell_target()) return 0;
    return Perform_action(Fill_inventory_cast_template(member, SpellRequest.Class, SpellRequest.Number));
}

uint16_t Choose_combat_spell(uint32_t participant, uint16_t slot) {
    SpellRequest = SpellRequestRecord{};
    if (!participant) return 0;
    const uint32_t character = Participant_at(participant)->character_data;
    if (!choose_spell(character, slot)) return 0;
    SpellRequest.Source_slot = slot;
    SpellRequest.Caster_member = Participant_at(participant)->member;
    SpellRequest.Caster_handle = character;
    SpellRequest.Caster_participant = participant;
    if (!Select_spell_target()) return 0;
    static_assert(sizeof(SpellRequestRecord) == sizeof(CombatParticipant::parameters));
    // SpellRequest is a single shared record that the next choice resets, so each participant
    // keeps its own copy until its turn. The size assertion above ensures that the copy fits
    // exactly in both directions.
    std::memcpy(Participant_at(participant)->parameters, &SpellRequest, sizeof SpellRequest);
    return 1;
}

void Cast_combat_spell(uint32_t participant) {
    if (!participant) return;
    const CombatParticipant& p = *Participant_at(participant);
    std::memcpy(&SpellRequest, p.parameters, sizeof SpellRequest);
    Perform_action(Fill_combat_cast_template(p.side, p.member, SpellRequest.Class, SpellRequest.Number, participant));
}

uint32_t Fill_inventory_cast_template(uint16_t member, uint16_t spell_class, uint16_t spell) {
    return fill(Inventory_cast_template, ACTOR_MEMBER, member, spell_class, spell, 0);
}

uint32_t Fill_combat_cast_template(uint16_t side, uint16_t member_index, uint16_t spell_class, uint16_t spell,
                                   uint32_t participant) {
    return fill(Combat_cast_template, side, member_index, spell_class, spell, participant);
}

uint16_t Execute_spell(uint32_t record) {
    if (!record) return 0;
    const ActionRecord* action = Game_ToHostAs<const ActionRecord>(record);
    // Get_spell_handler answers 0 for a class without a row and for a number
    // outside the row, so nothing past a row is ever read or paid for.
    SpellHandler* handler = Game_RoutinePtr<SpellHandler>(Get_spell_handler(action->value, action->sub_value));
    if (!handler) return 0;
    // The payment is the handler's argument, so it is complete, lost life points and training
    // included, before the handler's first statement runs.
    handler(Pay_for_spell());
    return 1;
}

uint16_t Pay_for_spell() {
    const SpellRequestRecord& r = SpellRequest;
    // An item cast returns from this branch, so it costs no spell points or life points and trains
    // nothing.
    if (r.Source_slot != NO_SLOT) {
        Use_item_charge(r.Caster_handle, r.Source_slot);
        return ITEM_SPELL_STRENGTH;
    }
    const uint32_t caster = r.Caster_handle;
    // Asked before the spell points are lowered below, so the answer describes the caster as it
    // was before this payment.
    const uint16_t shortfall = Can_cast_spell(caster, r.Class, r.Number);
    const uint16_t cost = Get_spell_cost(r.Class, r.Number);
    if (shortfall) {
        const uint16_t member = Find_member_by_handle(caster);
        if (member != NO_MEMBER) {
            // A shortfall the caster cannot pay at all (0xFFFF) reads as -1,
            // which takes nothing; the text still shows.
            Damage_party_member(member, int16_t(shortfall));
            Text_subject = caster;
            Show_system_message(SPELL_TEXT_LIFE_POINTS_TAKEN);
        } else {
            const uint16_t life = Get_life_points(caster);
            // Comparing first keeps the result from going negative: life 12 with shortfall 5
            // leaves 7, life 5 with shortfall 8 leaves 0.
            Set_life_points(caster, int16_t(life > shortfall ? life - shortfall : 0));
        }
    }
    // Signed arithmetic lets the cost exceed the points: 3 points and cost 8 give -5, which the
    // next line stores as 0.
    const int16_t points = int16_t(int16_t(Get_spell_points(caster)) - int16_t(cost));
    Set_spell_points(caster, std::max<int16_t>(points, 0));
    // Strength is stored in hundredths and rounded to the nearest whole: 4949 gives 49, 4950 gives
    // 50, and 20 gives 0, which the clamp lifts to 1.
    const int32_t stored = Get_spell_strength(caster, r.Class, r.Number);
    // Handlers size their local tables for 1 to 100.
    const uint16_t strength = uint16_t(std::clamp<int32_t>((stored + 50) / 100, 1, 100));
    Improve_spell_strength(caster, r.Class, r.Number);
    return strength;
}

void Use_item_charge(uint32_t character, uint16_t slot) {
    if (slot < 1 || slot > LAST_ITEM_SLOT) return;
    // Declared outside the block so that the decision outlives the claims on the character and
    // item, which end with the block, before the removal changes the same slot.
    bool remove = false;
    {
        item_claims::Character c(character);
        if (!c) return;
        ItemPacket* packet = c.packet(slot);
        // The order matters: the packet's charges are read only once the slot is known to be
        // filled.
        if (Item_packet_is_empty(c.slot(slot)) || packet->charges == 0) return;
        item_claims::Item item(c.slot(slot));
        if (!item) return;
        if (item->flags & ITEM_FLAG_STACKABLE) {
            remove = true;
        } else {
            if (packet->charges != ENDLESS_CHARGES) packet->charges--;
            // With ITEM_FLAG_USED_UP, an item going from 1 charge to 0 is removed. Without it the
            // item stays at 0, and later calls stop at the charge test above.
            remove = packet->charges == 0 && (item->flags & ITEM_FLAG_USED_UP);
        }
    }
    if (!remove) return;
    Remove_items_from_slot(character, slot, 1);
    // Only the list that held the item is redrawn; a lost charge without a removal returns earlier
    // and redraws nothing.
    if (Inventory_open)
        Execute_method(slot < FIRST_BACKPACK_SLOT ? Body_list_handle : Backpack_list_handle, UI_DRAW, 0);
}
