// Modification lists: changes that events make to maps, recorded so they can
// be applied again each time the map is entered (its data is loaded afresh).
//
// ModificationEntry (8 bytes, the same in memory, packed lists and saves):
//   OFFSET SIZE MEANING
//   0      1    x, square column (kinds 5 and 6: NPC slot 0-95)
//   1      1    y, square row
//   2      1    kind 0-10 (ModificationKind)
//   3      1    mode (kinds 8 and 9: bit 0 underlays, bit 1 overlays)
//   4      2    value
//   6      2    map number
// The key is (x, y, kind, mode, map): the value is not part of it.
//
// ModificationBlock (8004 bytes, "Modification list" file type, user value
// its position in the chain):
//   0      4    handle of the next block, 0 in the last
//   4      8000 1000 entries
// A list of n entries always has n / 1000 + 1 blocks; the last is never full.
//
// Packed list: u16 count n, then n entries (n x 8 + 2 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/mem.h"

#pragma pack(push, 1)
struct ModificationEntry {
    uint8_t x, y, kind, mode;
    uint16_t value;
    uint16_t map;
};
struct ModificationBlock {
    uint32_t next;
    ModificationEntry entries[1000];
};
#pragma pack(pop)
static_assert(sizeof(ModificationEntry) == 8);
static_assert(offsetof(ModificationEntry, value) == 4);
static_assert(offsetof(ModificationEntry, map) == 6);
static_assert(sizeof(ModificationBlock) == 8004);
static_assert(offsetof(ModificationBlock, entries) == 4);

constexpr uint16_t MODIFICATIONS_PER_BLOCK = 1000;
constexpr uint16_t MODIFICATION_COUNT_LIMIT = 0xFFFF;

enum ModificationKind : uint16_t {
    MOD_UNDERLAY = 0,
    MOD_OVERLAY = 1,
    MOD_WALL_3D = 2,
    MOD_FLOOR_3D = 3,
    MOD_CEILING_3D = 4,
    MOD_NPC_MOVEMENT = 5,
    MOD_NPC_GRAPHICS = 6,
    MOD_EVENT_BLOCK = 7,
    MOD_BLOCK = 8,
    MOD_BLOCK_KEEP_ICONS = 9,
    MOD_TRIGGER_MODES = 10,
};

// The list's memory file type.
extern FileType Modification_list_file_type;

// The two list owners: first block handle and entry count. The temporary
// list's are 0 while no map is entered.
extern uint32_t Permanent_modification_list;
extern uint16_t Permanent_modification_count;
extern uint32_t Visit_modification_list;
extern uint16_t Visit_modification_count;

// Which owner a recording goes to.
enum ModificationListId : uint16_t { PERMANENT_MODIFICATIONS = 0, TEMPORARY_MODIFICATIONS = 1 };

// Builds a list from the packed list at `packed` (game address) of
// `packed_size` bytes, stores its first block in the u32 at `handle_word`
// and returns the count. A count that does not fit the size, or a block
// that cannot be had, is refused: the handle word gets 0, the result is 0
// and nothing is left allocated.
uint16_t Create_modification_list(uint32_t packed, uint32_t packed_size, uint32_t handle_word);
// Builds a list as above and, once it exists, frees the list it replaces in
// the owner and stores the new one. 1 when replaced, 0 (owner unchanged)
// when refused.
uint16_t Replace_modification_list(ModificationListId list, uint32_t packed, uint32_t packed_size);
// A new MEM_AllocDefault block holding the packed form; 0 when it cannot be
// had.
uint32_t Pack_modification_list(uint32_t first_block, uint16_t count);
// Kills every block of the list, the last first.
void Free_modification_list(uint32_t first_block);

// Appends one entry; refused (no change) at 65,535 entries or when the
// block to chain on cannot be had.
void Append_modification_entry(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                               uint16_t value, uint16_t map);
// Removes the first entry with this key, if any.
void Remove_duplicate_modification(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                                   uint16_t map);
// Removes entry `position` of `block` by shifting the rest of the list down;
// `count` is the list's count before the removal. Kills the emptied last
// block when the count was a multiple of 1000.
void Delete_modification_entry(uint32_t block, uint16_t position, uint16_t count);
// Remove_duplicate_modification, then Append_modification_entry.
void Record_map_modification(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                             uint16_t value, uint16_t map);
// Records every permanent entry of map `source` again for map `target`.
void Add_map_modification(uint16_t source, uint16_t target);

// Applies, in list order, the entries of `map`.
void Apply_map_modifications(uint16_t map, uint32_t first_block, uint16_t count);
// Applies one change to the loaded map (nothing while none is loaded).
void Apply_map_modification(int16_t x, int16_t y, uint16_t kind, uint8_t mode, uint16_t value);
// Stamps block `block` of the map's block list at (x, y) (kinds 8 and 9).
void Place_map_block(int16_t x, int16_t y, uint16_t kind, uint8_t mode, uint16_t block);
