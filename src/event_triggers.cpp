// Trigger entry points and chain queries; see event_triggers.h.
#include "src/event_triggers.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

// Finds the chain that answers a trigger, runs it in a fresh map context, and reports which
// trigger modes a square offers. The two entry points test the trigger mask and the chain's
// switch-off bit before run_map_chain fills a context and hands it to Run_event_chain, which pops
// it. The mode queries start nothing: they take the first active NPC or entry on the square and
// follow Offset events from there. In both uses NPCs come before the square's own entries.
EventTriggerTrace* Event_trigger_trace = nullptr;

namespace {

bool on_map(uint16_t x, uint16_t y) {
    // Squares count from 1, so x or y 0 is off the map.
    return MapInfo.loaded && x >= 1 && x <= MapInfo.width && y >= 1 && y <= MapInfo.height;
}

bool npc_answers(const NpcSlot& s, uint16_t slot, uint16_t x, uint16_t y, uint16_t excluded) {
    // Only presence, place and kind are tested here; the callers check the trigger mask and the
    // chain's activity.
    return s.present && slot != excluded && s.x == x && s.y == y && s.first_block != EVENT_NONE &&
           s.kind != NPC_KIND_MONSTER;
}

// The square's first active entry answering `mode`, 0xFFFF none.
uint16_t square_block(uint16_t x, uint16_t y, uint16_t mode) {
    uint16_t found = EVENT_NONE;
    Walk_event_row(y, [&](const MapEventEntry& e) {
        // With x 0, row 0 offers all its entries and any other row only those whose own x is 0:
        // (0, 5) reaches the x 0 entries of row 5.
        const bool here = x != 0 ? e.x == x : (y == 0 || e.x == 0);
        if (!here || !(e.trigger_modes >> mode & 1) || !Block_chain_is_active(e.first_block)) return false;
        found = e.first_block;
        return true;
    });
    return found;
}

void run_map_chain(uint16_t block, uint16_t mode, uint16_t value, uint16_t x, uint16_t y) {
    EventContext* c = Push_event_context();
    if (!c) return;
    c->source = EVENT_SOURCE_MAP;
    c->data_handle = MapInfo.data_handle;
    c->text_handle = MapInfo.text_handle;
    // Both callers have checked that the block begins an active chain, so this finds a number.
    c->chain = Find_chain_of_block(block);
    // The walk starts at current_block, so it must be set along with first_block.
    c->first_block = c->current_block = block;
    c->block_count = MapInfo.event_block_count;
    c->block_offset = MapInfo.event_blocks_offset;
    c->check = Game_RoutineId(&Check_map_context);
    c->map = {GameState.map, mode, value, x, y};
    Run_event_chain();
}

// Where an Offset event at block `block` of square (x, y) points; false
// when the block is no Offset event.
bool offset_target(uint16_t block, uint16_t x, uint16_t y, uint16_t* tx, uint16_t* ty) {
    EventBlock b;
    if (!Read_map_event_block(block, &b) || b.type != EVENT_OFFSET) return false;
    // Bit 0 makes the bytes signed steps: from x 10, byte1 0xFF is -1 and gives 9. A step below 0
    // wraps to a large number, which on_map turns down.
    if (b.byte3 & 1) {
        *tx = uint16_t(x + int8_t(b.byte1));
        *ty = uint16_t(y + int8_t(b.byte2));
    } else {
        *tx = b.byte1;
        *ty = b.byte2;
    }
    return true;
}

uint16_t map_modes(uint16_t x, uint16_t y, int depth) {
    // The depth test also ends Offset events that point at each other in a circle.
    if (!on_map(x, y) || depth >= EVENT_OFFSET_DEPTH) return 0;
    uint16_t mask = 0, block = EVENT_NONE;
    Walk_event_row(y, [&](const MapEventEntry& e) {
        // The first active entry decides whatever its mask, so later entries on the square are not
        // merged in.
        if (e.x != x || e.first_block == EVENT_NONE || !Block_chain_is_active(e.first_block)) return false;
        mask = e.trigger_modes;
        block = e.first_block;
        return true;
    });
    uint16_t tx, ty;
    if (mask && offset_target(block, x, y, &tx, &ty)) return map_modes(tx, ty, depth + 1);
    return mask;
}

uint16_t npc_modes(uint16_t x, uint16_t y, uint16_t excluded, int depth) {
    if (!on_map(x, y) || depth >= EVENT_OFFSET_DEPTH) return 0;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        const NpcSlot& s = NpcSlots[i];
        if (!npc_answers(s, i, x, y, excluded) || !Block_chain_is_active(s.first_block)) continue;
        uint16_t tx, ty;
        if (s.trigger_mask && offset_target(s.first_block, x, y, &tx, &ty))
            return npc_modes(tx, ty, excluded, depth + 1);
        return s.trigger_mask;
    }
    return 0;
}

}  // namespace

uint16_t Trigger_map_event(uint16_t x, uint16_t y, uint16_t excluded_slot, uint16_t mode, uint16_t value) {
    if (Event_trigger_trace) Event_trigger_trace(0, x, y, excluded_slot, mode, value);
    // The masks have 16 bits, so a mode above 15 has no bit to test.
    if (!MapInfo.loaded || mode > 15) return 0;
    uint16_t block = EVENT_NONE;
    if (on_map(x, y))
        for (uint16_t i = 0; i < NPC_SLOT_COUNT && block == EVENT_NONE; i++) {
            const NpcSlot& s = NpcSlots[i];
            // The first slot that passes every test wins; an NPC with NPC_FLAG_NEW_SQUARE set is
            // passed over and the search goes on.
            if (npc_answers(s, i, x, y, excluded_slot) && (s.trigger_mask >> mode & 1) &&
                !(s.flags & NPC_FLAG_NEW_SQUARE) && Block_chain_is_active(s.first_block))
                block = s.first_block;
        }
    // Zero coordinates pass this test although on_map refuses them, which is how the map-wide
    // entries are reached.
    if (block == EVENT_NONE && x <= MapInfo.width && y <= MapInfo.height) block = square_block(x, y, mode);
    // Testing the depth here keeps the push from failing, so a return of 1 means a chain ran.
    if (block == EVENT_NONE || Event_context_depth >= EVENT_CONTEXT_DEPTH) return 0;
    run_map_chain(block, mode, value, x, y);
    return 1;
}

uint16_t Trigger_NPC_event(uint16_t slot, uint16_t mode, uint16_t value) {
    if (Event_trigger_trace) Event_trigger_trace(1, slot, mode, value, 0, 0);
    if (!MapInfo.loaded || slot >= NPC_SLOT_COUNT || mode > 15) return 0;
    const NpcSlot& s = NpcSlots[slot];
    if (!s.present || s.first_block == EVENT_NONE || !(s.trigger_mask >> mode & 1) ||
        !Block_chain_is_active(s.first_block) || Event_context_depth >= EVENT_CONTEXT_DEPTH)
        return 0;
    // The chain gets the NPC's own square as its position.
    run_map_chain(s.first_block, mode, value, s.x, s.y);
    return 1;
}

uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y) {
    return map_modes(x, y, 0);
}

uint16_t Get_NPC_trigger_modes(uint16_t x, uint16_t y, uint16_t excluded_slot) {
    return npc_modes(x, y, excluded_slot, 0);
}

uint16_t Get_square_trigger_modes(uint16_t x, uint16_t y, uint16_t excluded_slot) {
    const uint16_t npc = Get_NPC_trigger_modes(x, y, excluded_slot);
    // An NPC's mask replaces the square's instead of being combined with it.
    return npc ? npc : Get_map_trigger_modes(x, y);
}
