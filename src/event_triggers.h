// Trigger entry points and chain queries: the map starts chains for a square
// or an NPC and a trigger mode, and asks which modes a square offers.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/event_data.h"
#include "src/map/map.h"
#include "zk/mem.h"

// Runs the chain that answers `mode` on square (x, y): an NPC's there (not
// the excluded slot), else the square's first active entry (x and y 0 reach
// the map-wide entries). 1 when a chain ran, 0 when nothing answered.
uint16_t Trigger_map_event(uint16_t x, uint16_t y, uint16_t excluded_slot, uint16_t mode, uint16_t value);
// Runs NPC slot's chain for `mode`; 1 when it ran, else 0.
uint16_t Trigger_NPC_event(uint16_t slot, uint16_t mode, uint16_t value);

// Trigger-mode masks of square (x, y), following Offset events; 0 none.
uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y);
uint16_t Get_NPC_trigger_modes(uint16_t x, uint16_t y, uint16_t excluded_slot);
uint16_t Get_square_trigger_modes(uint16_t x, uint16_t y, uint16_t excluded_slot);
// Offset events followed at most this deep; deeper answers 0.
constexpr int EVENT_OFFSET_DEPTH = 16;

// Seam for test programs: told of every call of the two entry points
// (kind 0 Trigger_map_event with x, y, excluded slot, mode, value; kind 1
// Trigger_NPC_event with slot, mode, value) before it looks for a chain.
// Null in the game.
using EventTriggerTrace = void(uint16_t kind, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e);
extern EventTriggerTrace* Event_trigger_trace;

// Walks row list y of the loaded map's event section (claimed meanwhile);
// calls take(entry) for each entry until it returns true. Every read stays
// inside the map data.
template <class F>
void Walk_event_row(uint16_t y, F take) {
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    if (base) {
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        uint64_t at = MapInfo.event_rows_offset;
        for (uint32_t row = 0; row <= y && at + 2 <= size; row++) {
            const uint16_t n = Game_ReadU16(data + at);
            at += 2;
            if (row == y) {
                for (uint16_t i = 0; i < n && at + sizeof(MapEventEntry) <= size; i++, at += sizeof(MapEventEntry)) {
                    MapEventEntry e;
                    std::memcpy(&e, data + at, sizeof e);
                    if (take(e)) break;
                }
                break;
            }
            at += uint64_t(sizeof(MapEventEntry)) * n;
        }
    }
    MEM_ReleasePointer(MapInfo.data_handle);
}
