// STAND-IN of the event-chain lookups the automap reads, until the event
// chains land: the chain that starts with a block (through the map's chain
// table) and a chain's switch-off bit. The real work keeps the names.
#pragma once

#include <cstdint>

// Number of the current map's event chain whose first block is `block`
// (the first chain-table entry holding it); 0xFFFF for none and for 0xFFFF.
uint16_t Find_chain_of_block(uint16_t block);
// Non-zero when the chain's bit of bit array 4 is set; 0 for chains at or
// above the map's limit (64 in 3D maps, 250 in 2D maps).
uint32_t Is_chain_switched_off(uint16_t map, uint16_t chain);
