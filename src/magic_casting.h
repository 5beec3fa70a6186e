// Spell casting: the two cast actions, the default routine that pays for a
// spell and calls its handler, the payment itself and an item's charge.
//
// A cast always runs as an action: a caller fills one of the two templates
// and performs it (Perform_action), so an Action chain may take the cast;
// only a cast that no chain takes reaches Execute_spell, which pays and
// calls the handler of SpellHandlerTable with the strength. Everything else
// about the cast (caster, item slot, targets) is in SpellRequest.
//
// The templates (ActionRecord, 24 bytes; flags and search program 0):
//   TEMPLATE                 KIND         MEMBER        TYPE VALUE SUB    DATA
//   Inventory_cast_template  1 (member)   member 1-6    45   Class Number 0
//   Combat_cast_template     side (1/2)   member index  23   Class Number participant
// Both have Execute_spell as their default routine.
#pragma once

#include <cstdint>

#include "src/actions.h"

constexpr uint16_t ACTION_CAST_SPELL = 45;   // a cast outside combat
constexpr uint16_t ACTION_COMBAT_CAST = 23;  // a participant's cast in a round
// The strength of every spell cast from an item.
constexpr uint16_t ITEM_SPELL_STRENGTH = 50;
// Shown to a party member whose cast took life points.
constexpr uint16_t SPELL_TEXT_LIFE_POINTS_TAKEN = 725;

extern ActionRecord Inventory_cast_template;
extern ActionRecord Combat_cast_template;

// Fill a template for one cast and give its game address (for
// Perform_action). side: 1 party, 2 monster; participant: its game address.
uint32_t Fill_inventory_cast_template(uint16_t member, uint16_t spell_class, uint16_t spell);
uint32_t Fill_combat_cast_template(uint16_t side, uint16_t member_index, uint16_t spell_class, uint16_t spell,
                                   uint32_t participant);

// ---- The starts of a cast ----------------------------------------------------
// In each, slot is the item slot (1-33) whose item holds the spell, or
// 0xFFFF to choose one of the caster's own spells from the spell list. A
// slot without an item (or outside 1-33) has no spell and starts nothing.

// Party member 1-6 casts outside combat (the item menu, the member menu):
// the spell, its targets, then the inventory template performed. 0 when
// nothing was chosen or the target choice was cancelled, else
// Perform_action's result.
uint16_t Cast_spell_from_inventory(uint16_t member, uint16_t slot);
// Prepares a party participant's spell (the participant menu): the spell and
// its targets chosen, the whole SpellRequest copied into the participant's
// action parameters. 1 when both were chosen (the caller sets action 5 for
// slot 0xFFFF, 6 for an item), else 0 and the parameters as they were.
uint16_t Choose_combat_spell(uint32_t participant, uint16_t slot);
// Performs a participant's prepared spell (combat actions 5 and 6): its
// action parameters copied back into SpellRequest, the combat template
// performed for it.
void Cast_combat_spell(uint32_t participant);

// Default routine of both templates (game address of the record): 0 without
// paying when the record's class and number name no handler (a class above
// 6, number 0, a number past its row, a gap in a row); else pays, calls the
// handler with the strength and gives 1, whatever the spell then did.
uint16_t Execute_spell(uint32_t record);

// Pays for the cast of SpellRequest and gives its strength (1-100):
// from an item one charge (Use_item_charge) and strength 50; an own spell
// takes, in this order, the life points of Can_cast_spell's shortfall (a
// party member through Damage_party_member with text 725 about it, a monster
// silently, not below 0), the cost from the spell points (not below 0),
// reads the strength ((stored + 50) / 100, at least 1) and only then trains
// the spell (Improve_spell_strength).
uint16_t Pay_for_spell();

// One use of the spell item in slot 1-33 of the character: nothing for an
// empty slot or a charge byte of 0; a stackable item loses one unit; any
// other item one charge unless it has 255 (endless), and goes when it
// reaches 0 with ITEM_FLAG_USED_UP. The inventory's slot list is redrawn
// after a removal while it is shown.
void Use_item_charge(uint32_t character, uint16_t slot);
