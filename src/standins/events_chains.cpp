// STAND-IN of the event-chain lookups; see events_chains.h.
#include "src/standins/events_chains.h"

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/map/map.h"
#include "zk/mem.h"

// Finds which event chain of the current map begins at a given block, and tells whether a chain's
// bit in bit array 4 is set. The first lookup scans the 16-bit chain table inside the map's data
// block; both take the number of chains from the kind of the loaded map.
uint16_t Find_chain_of_block(uint16_t block) {
    if (block == 0xFFFF || !MapInfo.loaded) return 0xFFFF;
    const uint32_t chains = MapInfo.is_3d ? MAP_CHAINS_3D : MAP_CHAINS_2D;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t found = 0xFFFF;
    if (data)
        for (uint32_t c = 0; c < chains; c++) {
            const uint32_t at = MapInfo.chain_table_offset + 2 * c;
            // A table that runs past the end of the block ends the scan as "not found".
            if (at + 2 > size) break;
            if (Game_ReadU16(Game_ToHostAs<const uint8_t>(data) + at) == block) {
                found = uint16_t(c);
                break;
            }
        }
    MEM_ReleasePointer(MapInfo.data_handle);
    return found;
}

uint32_t Is_chain_switched_off(uint16_t map, uint16_t chain) {
    const uint32_t limit = MapInfo.is_3d ? MAP_CHAINS_3D : MAP_CHAINS_2D;
    if (map == 0 || chain >= limit) return 0;
    // Maps count from 1 and each takes MAP_CHAINS_2D bits, even a 3D map, so at 250 per map chain
    // 3 of map 2 is bit 253.
    return Read_bit(4, (uint32_t(map) - 1) * MAP_CHAINS_2D + chain);
}
