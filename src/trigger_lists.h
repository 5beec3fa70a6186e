// Map-wide triggers: the chains of the whole map that answer Map init, Every
// step, Every hour and Every day, and the per-mode lists of event squares
// that make the frequent modes cheap.
//
// TriggerListEntry (6 bytes): u16 x, u16 y (square), u16 first block of the
// square's chain. A list is a plain block of the default type holding
// exactly `count` entries.
//
// TriggerList (8 bytes): u32 memory handle, u32 entry count; count 0 means
// the mode has no list (the handle is then not used).
//
// A walk never keeps the map data or a list claimed while a chain runs: a
// chain may leave the map (which frees both), or start a nested walk that
// rebuilds the list being read. The walk reads each entry afresh from what
// is live at that moment, ends when the chain took the party to another
// map or left the map, and touches nothing of the map after that.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct TriggerListEntry {
    uint16_t x;
    uint16_t y;
    uint16_t first_block;
};
struct TriggerList {
    uint32_t handle;
    uint32_t count;
};
#pragma pack(pop)
static_assert(sizeof(TriggerListEntry) == 6);
static_assert(sizeof(TriggerList) == 8);

constexpr uint16_t TRIGGER_MODE_COUNT = 14;

// Lists of trigger modes 0-13.
extern TriggerList Trigger_lists[TRIGGER_MODE_COUNT];
// Set by the modification list when it changes a square's event entry; the
// next Trigger_all_map_events rebuilds the lists that exist and clears it.
extern uint16_t Event_squares_rebuild_flag;

// Number of entries of the map's event position lists (rows 0 to height)
// whose mask holds bit (mode mod 32); written to `destination` when it is
// not null. The first block is not looked at. 0 without a map.
uint32_t Collect_trigger_squares(uint16_t mode, TriggerListEntry* destination);
// Builds (or builds again) the list of `mode`; a mode above 13 does nothing.
// No matching square, or no room for the block, leaves count 0.
void Build_trigger_list(uint16_t mode);
// Builds again every list whose count is not 0.
void Rebuild_trigger_lists();
// Frees every list and sets every count to 0 (map exit).
void Free_trigger_lists();
// Runs every active chain of the current map answering `mode`: the NPCs'
// first, then the squares' (from the list when the mode has one, else from
// the rows), until a chain takes the party off the map.
void Trigger_all_map_events(uint16_t mode);
