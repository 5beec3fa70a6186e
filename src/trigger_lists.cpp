// Map-wide triggers and trigger lists; see trigger_lists.h.
#include "src/trigger_lists.h"

#include <cstdint>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/event_chains.h"
#include "src/event_data.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

TriggerList Trigger_lists[TRIGGER_MODE_COUNT];
uint16_t Event_squares_rebuild_flag = 0;

namespace {

bool answers(uint32_t mask, uint16_t mode) {
    return (mask >> (mode % 32)) & 1;
}

// A place in the map's event position lists: the byte offset of the next
// row count or entry, the row being read and its entries still unread.
struct RowCursor {
    uint32_t at;
    uint32_t row;
    uint32_t left;
    bool started;
};

RowCursor first_row() {
    return RowCursor{MapInfo.event_rows_offset, 0, 0, false};
}

// Moves the cursor to the next entry answering `mode` in the claimed map
// data of `size` bytes; false at the end of row `height` or of the data.
bool next_square(const uint8_t* data, uint32_t size, RowCursor& c, uint16_t mode, MapEventEntry* out,
                 uint16_t* y) {
    for (;;) {
        if (c.left == 0) {
            if (c.started) c.row++;
            if (c.row > MapInfo.height || uint64_t(c.at) + 2 > size) return false;
            c.started = true;
            c.left = Game_ReadU16(data + c.at);
            c.at += 2;
            continue;
        }
        if (uint64_t(c.at) + sizeof(MapEventEntry) > size) return false;
        MapEventEntry e;
        std::memcpy(&e, data + c.at, sizeof e);
        c.at += sizeof(MapEventEntry);
        c.left--;
        if (answers(e.trigger_modes, mode)) {
            *out = e;
            *y = uint16_t(c.row);
            return true;
        }
    }
}

// Runs the chain beginning at `block` for the walk of `mode` on `map`,
// unless it is switched off or the context stack is full.
void run_chain(uint16_t block, uint16_t map, uint16_t mode, uint16_t x, uint16_t y) {
    const uint16_t chain = Find_chain_of_block(block);
    if (Is_chain_switched_off(map, chain)) return;
    EventContext* c = Push_event_context();
    if (!c) return;
    c->source = EVENT_SOURCE_MAP;
    c->data_handle = MapInfo.data_handle;
    c->text_handle = MapInfo.text_handle;
    c->chain = chain;
    c->first_block = c->current_block = block;
    c->block_count = MapInfo.event_block_count;
    c->block_offset = MapInfo.event_blocks_offset;
    c->check = Game_RoutineId(&Check_map_context);
    c->map = {map, mode, 0, x, y};
    Run_event_chain();
}

// Whether the walk of `map` may go on after a chain.
bool still_on(uint16_t map) {
    return MapInfo.loaded && GameState.map == map;
}

// Entry i of the mode's list as it is now; false past its end.
bool list_entry(uint16_t mode, uint32_t i, TriggerListEntry* out) {
    const TriggerList& l = Trigger_lists[mode];
    if (i >= l.count || uint64_t(i + 1) * sizeof(TriggerListEntry) > MEM_GetBlockSize(l.handle)) return false;
    const uint32_t base = MEM_ClaimPointer(l.handle);
    if (base) std::memcpy(out, Game_ToHostAs<const uint8_t>(base) + uint64_t(i) * sizeof *out, sizeof *out);
    MEM_ReleasePointer(l.handle);
    return base != 0;
}

void walk_list(uint16_t mode, uint16_t map) {
    TriggerListEntry e;
    for (uint32_t i = 0; list_entry(mode, i, &e); i++) {
        if (e.first_block == EVENT_NONE) continue;
        run_chain(e.first_block, map, mode, e.x, e.y);
        if (!still_on(map)) return;
    }
}

// Without a list: the rows, read afresh from the live map data after every
// chain (the cursor keeps offsets, which stay valid within one map's data).
void walk_rows(uint16_t mode, uint16_t map) {
    RowCursor c = first_row();
    for (;;) {
        const uint32_t handle = MapInfo.data_handle;
        const uint32_t size = MEM_GetBlockSize(handle);
        const uint32_t base = MEM_ClaimPointer(handle);
        if (!base) {
            MEM_ReleasePointer(handle);
            return;
        }
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        MapEventEntry e;
        uint16_t y = 0;
        bool found;
        do found = next_square(data, size, c, mode, &e, &y);
        while (found && e.first_block == EVENT_NONE);
        MEM_ReleasePointer(handle);
        if (!found) return;
        run_chain(e.first_block, map, mode, e.x, y);
        if (!still_on(map)) return;
    }
}

// Collect_trigger_squares writing at most `room` entries.
uint32_t collect(uint16_t mode, TriggerListEntry* destination, uint32_t room) {
    if (!MapInfo.loaded) return 0;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    uint32_t n = 0;
    if (base) {
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        RowCursor c = first_row();
        MapEventEntry e;
        uint16_t y;
        while (next_square(data, size, c, mode, &e, &y)) {
            if (destination && n < room) destination[n] = TriggerListEntry{e.x, y, e.first_block};
            n++;
        }
    }
    MEM_ReleasePointer(MapInfo.data_handle);
    return n;
}

}  // namespace

uint32_t Collect_trigger_squares(uint16_t mode, TriggerListEntry* destination) {
    return collect(mode, destination, UINT32_MAX);
}

void Build_trigger_list(uint16_t mode) {
    if (mode >= TRIGGER_MODE_COUNT) return;
    TriggerList& l = Trigger_lists[mode];
    if (l.count) MEM_FreeMemory(l.handle);
    l = TriggerList{0, 0};
    const uint32_t n = Collect_trigger_squares(mode, nullptr);
    if (n == 0) return;
    const uint32_t handle = MEM_AllocDefault(n * uint32_t(sizeof(TriggerListEntry)));
    if (!handle) return;
    const uint32_t base = MEM_ClaimPointer(handle);
    const uint32_t written = base ? collect(mode, Game_ToHostAs<TriggerListEntry>(base), n) : 0;
    MEM_ReleasePointer(handle);
    if (written != n) {
        MEM_FreeMemory(handle);
        return;
    }
    l = TriggerList{handle, n};
}

void Rebuild_trigger_lists() {
    for (uint16_t mode = 0; mode < TRIGGER_MODE_COUNT; mode++)
        if (Trigger_lists[mode].count) Build_trigger_list(mode);
}

void Free_trigger_lists() {
    for (TriggerList& l : Trigger_lists) {
        if (l.count) MEM_FreeMemory(l.handle);
        l = TriggerList{0, 0};
    }
}

void Trigger_all_map_events(uint16_t mode) {
    if (!MapInfo.loaded) return;
    if (Event_squares_rebuild_flag) {
        Rebuild_trigger_lists();
        Event_squares_rebuild_flag = 0;
    }
    const uint16_t map = GameState.map;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        const NpcSlot& s = NpcSlots[i];
        if (!s.present || !answers(s.trigger_mask, mode) || s.first_block == EVENT_NONE ||
            s.kind == NPC_KIND_MONSTER)
            continue;
        run_chain(s.first_block, map, mode, 0, 0);
        if (!still_on(map)) return;
    }
    if (mode < TRIGGER_MODE_COUNT && Trigger_lists[mode].count)
        walk_list(mode, map);
    else
        walk_rows(mode, map);
}
