// Light and the hourly conditions; see party_light.h.
#include "src/party_light.h"

#include "platform/clib_rand.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/text_window.h"

namespace {

using item_claims::Character;
using item_claims::Item;

// Slot numbers run on from the body into the backpack, so one loop from 1 to this number covers
// both.
constexpr uint16_t LAST_SLOT = BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT;
constexpr int POISON_DAMAGE_RANGE = 6;
constexpr int DISEASED_ATTRIBUTES = 8;

bool has_condition(uint32_t character, uint16_t bit) {
    return (Get_conditions(character) & (1u << bit)) != 0;
}

// One hour of a light packet; the record is claimed by the caller.
void burn(uint32_t character, const Character& c, uint16_t slot) {
    // Copied out so that the item's claim can end with this block, before the slot is changed; the
    // value is needed again after the removal.
    uint8_t initial_charges;
    {
        Item item(c.slot(slot));
        if (!item || item->type != ITEM_TYPE_LIGHT) return;
        initial_charges = item->initial_charges;
    }
    // This points into the caller's claimed record and is still written after the removal below,
    // so that claim must outlast the whole call.
    ItemPacket* packet = c.packet(slot);
    if (packet->charges == ENDLESS_CHARGES) return;
    // A packet at 0 is burnt out already: lowering it would wrap to 255,
    // light without end.
    if (packet->charges > 0) packet->charges--;
    if (packet->charges > 0) return;
    // Charges belong to the packet, not to each item: three items with 1 charge left fall to 0,
    // one is removed and the other two start again at initial_charges.
    Remove_items_from_slot(character, slot, 1);
    if (!Item_packet_is_empty(c.slot(slot))) packet->charges = initial_charges;
}

// Call this only for a member who is not yet exhausted. A second run would save the already
// lowered values as before_exhaustion, and Cure_exhaustion could no longer bring back the real
// ones.
void exhaust(uint32_t character) {
    Set_condition(character, CONDITION_EXHAUSTED);
    Character c(character);
    if (!c) return;
    for (int i = 0; i < ATTRIBUTE_COUNT; i++) {
        CharacterValue& v = c->attributes[i];
        v.before_exhaustion = v.value;
        // Multiplying before dividing keeps the precision: 50 becomes 150 / 4 = 37 for attribute
        // 0, while any other attribute of 50 becomes 25.
        v.value = uint16_t(i == 0 ? v.value * 3 / 4 : v.value / 2);
    }
    for (CharacterValue& v : c->skills) {
        v.before_exhaustion = v.value;
        v.value = uint16_t(v.value / 2);
    }
}

}  // namespace

uint16_t Get_party_light() {
    uint32_t sum = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        Character c(Member_character_data(m));
        if (!c) continue;
        for (uint16_t s = 1; s <= LAST_SLOT; s++) {
            Item item(c.slot(s));
            if (item && item->type == ITEM_TYPE_LIGHT) sum += item->light_strength;
        }
    }
    // The sum stays 32 bits wide until it is capped, so narrowing it cannot wrap.
    return uint16_t(sum < MAX_PARTY_LIGHT ? sum : MAX_PARTY_LIGHT);
}

void Burn_light_items() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t character = Member_character_data(m);
        Character c(character);
        if (!c) continue;
        for (uint16_t s = 1; s <= LAST_SLOT; s++) burn(character, c, s);
    }
}

void Apply_poison_damage() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t character = Member_character_data(m);
        if (!Character_is_alive(character) || !has_condition(character, CONDITION_POISONED)) continue;
        int16_t damage = int16_t(Game_rand("Apply_poison_damage") % POISON_DAMAGE_RANGE);
        // Remainders 0 and 1 both end as 1 point, which makes 1 twice as frequent as each of 2 to
        // 5.
        if (damage == 0) damage = 1;
        Damage_party_member(m, damage);
    }
}

uint16_t Apply_exhaustion() {
    if (DebugSwitch || ScriptState.script_running) return 0;
    const uint16_t hours = GameState.hours_without_rest;
    // The higher limit has to be tested first, since hours above it also pass the warning's test.
    // At exactly 48 hours the party still gets only the warning.
    if (hours > EXHAUSTION_HOURS) {
        bool newly_exhausted = false;
        for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
            if (!Party_member_present(m)) continue;
            const uint32_t character = Member_character_data(m);
            if (!Character_is_alive(character)) continue;
            if (has_condition(character, CONDITION_EXHAUSTED)) {
                // The division truncates and Damage_party_member ignores 0, so a member with 9
                // life points or fewer loses nothing here; one with 57 loses 5.
                Damage_party_member(m, int16_t(Get_life_points(character) / 10));
            } else {
                exhaust(character);
                newly_exhausted = true;
            }
        }
        // One text covers all members who became exhausted in this call. When the call only took
        // life points, no text shows and the result is 0.
        if (!newly_exhausted) return 0;
        Show_party_message(SYSTEM_TEXT_EXHAUSTED);
        return 1;
    }
    if (hours > REST_WARNING_HOURS) {
        Show_party_message(SYSTEM_TEXT_REST_WARNING);
        return 1;
    }
    return 0;
}

void Apply_disease() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t character = Member_character_data(m);
        if (!Character_is_alive(character) || !has_condition(character, CONDITION_DISEASED)) continue;
        const uint16_t attribute = uint16_t(Game_rand("Apply_disease") % DISEASED_ATTRIBUTES);
        const uint16_t value = Get_attribute_base(character, attribute);
        // The test for 0 keeps the base value from being set to -1. The text below shows even when
        // the drawn attribute was already 0.
        if (value > 0) Set_attribute_base(character, attribute, int16_t(value - 1));
        // Set again for each member before the text opens, because every diseased member gets a
        // text of its own.
        Text_subject = character;
        Show_party_message(SYSTEM_TEXT_DISEASE);
    }
}

uint16_t Character_has_spell_item(uint32_t character) {
    Character c(character);
    if (!c) return 0;
    for (uint16_t s = 1; s <= LAST_SLOT; s++) {
        Item item(c.slot(s));
        if (item && item->spell_number != 0) return 1;
    }
    return 0;
}
