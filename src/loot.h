// The loot list and the loot screen ("loot" in error entries).
//
// The loot list: the goods on the ground for the party to pick up, filled by
// a battle (monsters killed, items broken) or by a member leaving the party.
// There is one list at a time, held in globals:
//   Loot_list_handle  u32  default-type block of LOOT_MAX_PACKETS ItemPackets
//                          (4752 bytes, cleared on creation), 0 while none
//   Loot_item_count   u16  packets 1..count are the list (0-792); empty
//                          packets among them are allowed
//   Loot_gold         u32  gold in tenths of a coin
//   Loot_food         u32  food rations
//   Loot_item_list    u16  UI handle of the loot window's item list, 0 none
// Packet n (1-based) lies at byte (n - 1) x 6 of the block.
//
// The loot screen: the inventory screen of one member with the LootWindow
// (loot_window.h) as its left part. CombatLootModule and
// LeavingMemberLootModule (ModuleRecords, modal, kind 6) differ only in
// their Init. The screen closes by itself once the list is empty and
// nothing is carried, or through the exit button (Leave_loot_screen), which
// refuses while an item with item flag 0x02 lies there.
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

constexpr uint16_t LOOT_MAX_PACKETS = 792;
constexpr uint32_t LOOT_BLOCK_SIZE = 4752;
static_assert(LOOT_BLOCK_SIZE == LOOT_MAX_PACKETS * 6);
constexpr uint16_t LOOT_MODULE_KIND = 6;
constexpr uint16_t LOOT_PICTURE = 14;
// The 16-bit words that a character's gold and food hold.
constexpr uint32_t LOOT_WORD_MAX = 0xFFFF;

// Conditions a battle leaves behind, cleared in this order after it.
constexpr uint16_t COMBAT_ONLY_CONDITIONS[5] = {11, 9, 8, 5, 4};

// System texts of the loot screen.
enum : uint16_t {
    LOOT_TEXT_TITLE = 548,
    LOOT_TEXT_LEAVE_REST = 549,
    LOOT_TEXT_IMPORTANT_LEFT = 550,
    LOOT_TEXT_NOBODY_LIVING = 551,
    LOOT_TEXT_SHARE = 552,
};

extern uint32_t Loot_list_handle;
extern uint16_t Loot_item_count;
extern uint32_t Loot_gold;
extern uint32_t Loot_food;
extern uint16_t Loot_item_list;

extern ModuleRecord CombatLootModule;
extern ModuleRecord LeavingMemberLootModule;

// ---- The list ------------------------------------------------------------------------------

// 1 when a new, cleared list was made; 0 when a list exists (nothing
// changes) or the block cannot be had.
uint16_t Create_loot_list();
// Count, gold and food to 0; the block freed.
void Free_loot_list();
// Appends a copy of the 6-byte packet while fewer than 792 are stored.
void Add_loot_item(uint32_t packet);
// Partial stacks merged, the packets moved to the front; the count follows.
void Tidy_loot_list();
// Up to amount items out of packet n (1..count) into the destination (a
// packet address, 0 none) with its quantity set to the number taken; an
// empty packet or n outside the list gives nothing. Always 1.
uint16_t Take_from_loot_list(uint16_t n, uint16_t amount, uint32_t destination);
// Up to amount items of the source packet into packet n (1..count): into an
// empty packet the amount, onto the same stacking item as many as bring it
// to 99; another item is never overwritten and a quantity never wraps, so
// what does not fit stays in the source. Always 1.
uint16_t Put_into_loot_list(uint16_t n, uint16_t amount, uint32_t source);

// ---- After a battle, a leaving member -------------------------------------------------------

// After a won battle: the loot screen when the list holds anything (its
// Init shares the experience), else the map and the experience.
void Show_combat_loot();
void Resume_map_after_combat();
// Conditions 11, 9, 8, 5 and 4 off every present member, living or not.
void Clear_combat_conditions();
// The total shared among the living members (at least 1 each, the full
// 32-bit quotient), told with system text 552; nobody living: text 551.
void Distribute_combat_experience(uint32_t total);
// The leaving character's items, gold and food into a new list, the loot
// screen for the party, what is left back to the character (items into its
// backpack as far as they fit). A list that exists already (a battle's)
// stays untouched and the character keeps its goods; a block that cannot
// be had ends the game run.
void Collect_leaving_member_goods(uint32_t character);

// ---- The loot screen ------------------------------------------------------------------------

void Init_combat_loot_screen(uint32_t module);
void Init_leaving_member_loot_screen(uint32_t module);
// Undoes what the Init set up, and only that.
void Exit_loot_screen(uint32_t module);
void Build_loot_screen(uint32_t module);
void Remove_loot_screen(uint32_t module);
void Loot_step(uint32_t module);
// The exit button's function on the loot screen.
void Leave_loot_screen(uint32_t button);
// 1 when no packet of the list holds an item and gold and food are 0.
uint16_t Loot_list_is_empty();
