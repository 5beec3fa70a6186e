/*
 * Keeps the explored squares of the current map as a bit field in one loaded block, with a flag
 * telling whether it needs writing back. Setting and testing both go through locate_bit, which
 * turns a square into a byte and mask and refuses what lies outside. Loading and saving take the
 * sub-file number from GameState.map at the time of the call, so closing must happen before that
 * number changes to another map.
 */
#include "src/map/automap_data.h"

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "zk/mem.h"

uint32_t Automap_handle = 0;
uint32_t Automap_length = 0;
uint16_t Automap_changed = 0;

namespace {

constexpr char kSource[] = "src\\automap";

// Byte index and mask of (x, y); false outside the map or the block.
bool locate_bit(int16_t x, int16_t y, uint32_t* byte, uint8_t* mask) {
    if (Automap_handle == 0) return false;
    if (x < 1 || x > int(MapInfo.width) || y < 1 || y > int(MapInfo.height)) return false;
    // On a map 50 wide, square (3, 2) is bit 50 + 2 = 52, which is byte 6 with mask 16.
    const uint32_t b = uint32_t(y - 1) * MapInfo.width + uint32_t(x - 1);
    // Catches squares beyond the end of a block that is shorter than the map needs.
    if (b / 8 >= Automap_length) return false;
    *byte = b / 8;
    *mask = uint8_t(1u << (b % 8));
    return true;
}

}  // namespace

uint16_t Load_automap() {
    // Replaces the handle without freeing it, so an earlier automap must be closed first.
    Automap_handle = Load_subfile(AUTOMAP_FILE_TYPE, GameState.map);
    Automap_changed = 0;
    if (Automap_handle == 0) {
        // No block: the length of a previous map's automap must not survive.
        Automap_length = 0;
        Push_game_error(GAME_ERR_FILE_ACCESS, 1407, kSource);
        return 0;
    }
    Automap_length = MEM_GetBlockSize(Automap_handle);
    if (Automap_length < Automap_size(MapInfo.width, MapInfo.height)) {
        Push_game_error(6, 1415, kSource);
        return 0;
    }
    return 1;
}

void Save_automap() {
    if (!Automap_changed || Automap_handle == 0) return;
    if (Save_subfile(Automap_handle, AUTOMAP_FILE_TYPE, GameState.map)) Automap_changed = 0;
}

void Close_automap_data() {
    // Saving reads the block, so it has to come before the free.
    Save_automap();
    if (Automap_handle) MEM_FreeMemory(Automap_handle);
    Automap_handle = 0;
    Automap_length = 0;
    Automap_changed = 0;
}

void Set_automap_square_explored(int16_t x, int16_t y) {
    uint32_t byte;
    uint8_t mask;
    if (!locate_bit(x, y, &byte, &mask)) return;
    uint8_t* bits = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Automap_handle));
    bits[byte] |= mask;
    MEM_ReleasePointer(Automap_handle);
    Automap_changed = 1;
}

uint16_t Is_automap_square_explored(int16_t x, int16_t y) {
    // Tested before the bounds, so squares outside the map also count as explored.
    if (DebugSwitch) return 1;
    uint32_t byte;
    uint8_t mask;
    if (!locate_bit(x, y, &byte, &mask)) return 0;
    const uint8_t* bits = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(Automap_handle));
    const uint16_t result = bits[byte] & mask;
    MEM_ReleasePointer(Automap_handle);
    return result;
}
