// What the party's items and the passing hours do to the whole party: the
// light of its light items, their hourly burning, hourly poison damage, the
// rest check (a warning after 24 hours without rest, exhaustion after 48),
// one step of disease per rest, and the test for an item with a spell.
//
// All of them walk members 1-6 in slot order, skip empty slots and look at
// body slots 1-9 before backpack slots 10-33; none reports an error.
//
// The game clock runs the hourly ones at the end of every game hour in this
// order: Burn_light_items, the timed spell effects, hour + 1,
// Apply_poison_damage, then, unless the party rests or the map exempts it,
// hours without rest + 1 and on odd hours Apply_exhaustion.
#pragma once

#include <cstdint>

constexpr uint8_t ITEM_TYPE_LIGHT = 22;
constexpr uint16_t MAX_PARTY_LIGHT = 100;
constexpr uint16_t REST_WARNING_HOURS = 24;
constexpr uint16_t EXHAUSTION_HOURS = 48;
constexpr uint16_t SYSTEM_TEXT_REST_WARNING = 732;
constexpr uint16_t SYSTEM_TEXT_EXHAUSTED = 733;
constexpr uint16_t SYSTEM_TEXT_DISEASE = 761;

// 0-100: the light strengths of all light packets of present members, each
// packet once whatever its quantity, at most 100; 0 without one.
uint16_t Get_party_light();
// Each light packet of a present member (dead ones too) loses a charge
// unless it has 255 (endless). At 0 one item of the packet is burnt out and
// taken away; the items left start with the item's initial charges.
void Burn_light_items();
// Each living poisoned member loses 1-5 life points (rand() mod 6, 0 counts
// as 1).
void Apply_poison_damage();
// The rest check. Nothing while the debug switch is on or a script runs.
// Above 48 hours without rest: members already exhausted lose a tenth of
// their life points, the other living members become exhausted (attribute
// 0 to 3/4, attributes 1-8 and skills halved, the values kept for the cure)
// and text 733 shows once. Above 24 hours: text 732. 1 when a text showed.
uint16_t Apply_exhaustion();
// Each living diseased member loses a point of one of attributes 0-7
// (rand() mod 8; 0 stays 0) and is shown text 761 as its subject.
void Apply_disease();
// 1 when one of the character's packets holds an item with a spell.
uint16_t Character_has_spell_item(uint32_t character);
