// Event data; see event_data.h.
#include "src/event_data.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "zk/mem.h"

// Answers lookups on event data: display names, the block offset of an event set, and the chains
// and blocks of the loaded map. The map lookups claim MapInfo.data_handle, read within its size
// and release it, so callers receive numbers or a copied block and no pointer.
// Get_chain_first_block goes from chain to block, Find_chain_of_block goes back, and
// Block_chain_is_active joins that reverse lookup with the switch-off bits.
const char EventNames[EVENT_NAME_COUNT][EVENT_NAME_SIZE] = {
    "Normal", "Examine", "Touch", "Speak", "Use item", "Map init", "Every step",
    "Every hour", "Every day", "Default", "Action", "NPC", "Take", "Script",
    "Map exit", "Door", "Chest", "Text", "Spinner", "Trap", "Change used item",
    "Datachange", "Change icon", "Encounter", "Place action", "Query", "Modify",
    "Action", "Signal", "Clone automap", "Sound", "Start dialogue",
    "Create transport", "Execute", "Remove party member", "End dialogue", "Wipe",
    "Play animation", "Offset", "Pause", "Simple chest", "Ask surrender", "Do script",
};

const char* Trigger_mode_name(uint16_t mode) {
    return mode <= TRIGGER_SCRIPT ? EventNames[mode] : "?";
}

const char* Event_type_name(uint16_t type) {
    // Type names follow the 14 trigger modes, so type 1 reads entry 14 (Map exit) and type 29
    // entry 42 (Do script).
    return type >= 1 && type <= EVENT_TYPE_MAX ? EventNames[13 + type] : "?";
}

uint32_t Event_set_block_offset(uint32_t set_handle) {
    const uint32_t size = MEM_GetBlockSize(set_handle);
    const uint32_t base = size >= 4 ? MEM_ClaimPointer(set_handle) : 0;
    if (!base) return 0;
    const uint32_t offset = 4 + 2u * Game_ReadU16(Game_ToHost(base));
    MEM_ReleasePointer(set_handle);
    // With 3 chains the offset is 4 + 2 * 3 = 10; a sub-file of exactly that size passes, having a
    // table but no blocks.
    return offset <= size ? offset : 0;
}

uint16_t Chain_limit() {
    return uint16_t(MapInfo.is_3d ? MAP_CHAINS_3D : MAP_CHAINS_2D);
}

uint32_t Is_chain_switched_off(uint16_t map, uint16_t chain) {
    // Map 0 has to stop here, since map - 1 would wrap below.
    if (chain >= Chain_limit() || map == 0) return 1;
    // Map 2, chain 5 is bit 1 * 250 + 5 = 255.
    return Read_bit(4, (uint32_t(map) - 1) * MAP_CHAINS_2D + chain) ? 1 : 0;
}

namespace {

// Chain-table entry `chain` of the claimed map data, 0xFFFF outside it.
uint16_t chain_entry(const uint8_t* data, uint32_t size, uint16_t chain) {
    const uint32_t at = MapInfo.chain_table_offset + 2u * chain;
    return at + 2 <= size ? Game_ReadU16(data + at) : EVENT_NONE;
}

}  // namespace

uint16_t Get_chain_first_block(uint16_t chain) {
    if (!MapInfo.loaded || chain >= Chain_limit()) return EVENT_NONE;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    const uint16_t block = base ? chain_entry(Game_ToHostAs<const uint8_t>(base), size, chain) : EVENT_NONE;
    MEM_ReleasePointer(MapInfo.data_handle);
    return block;
}

uint16_t Find_chain_of_block(uint16_t block) {
    // Entries outside the data also read as 0xFFFF, so a search for that value could match one of
    // them.
    if (block == EVENT_NONE || !MapInfo.loaded) return EVENT_NONE;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t found = EVENT_NONE;
    if (base)
        for (uint16_t c = 0, limit = Chain_limit(); c < limit; c++)
            if (chain_entry(Game_ToHostAs<const uint8_t>(base), size, c) == block) {
                found = c;
                break;
            }
    MEM_ReleasePointer(MapInfo.data_handle);
    return found;
}

uint16_t Block_chain_is_active(uint16_t block) {
    // A block that no table entry names counts as inactive, even when a chain passes through it.
    const uint16_t chain = Find_chain_of_block(block);
    return chain != EVENT_NONE && !Is_chain_switched_off(GameState.map, chain);
}

uint16_t Read_map_event_block(uint16_t n, EventBlock* out) {
    if (!MapInfo.loaded || n >= MapInfo.event_block_count) return 0;
    const uint32_t at = MapInfo.event_blocks_offset + uint32_t(sizeof(EventBlock)) * n;
    // The sum is taken in 64 bits so that it cannot wrap past the check; on failure *out stays
    // untouched.
    if (uint64_t(at) + sizeof(EventBlock) > MEM_GetBlockSize(MapInfo.data_handle)) return 0;
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    if (base) std::memcpy(out, Game_ToHostAs<const uint8_t>(base) + at, sizeof *out);
    MEM_ReleasePointer(MapInfo.data_handle);
    return base ? 1 : 0;
}
