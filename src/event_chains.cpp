// The event chain interpreter; see event_chains.h.
#include "src/event_chains.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/event_inspector.h"
#include "src/events/text_event.h"
#include "src/events/change_icon_event.h"
#include "src/events/change_used_item_event.h"
#include "src/events/datachange_event.h"
#include "src/events/door_chest_events.h"
#include "src/events/control_events.h"
#include "src/events/map_exit_event.h"
#include "src/events/media_events.h"
#include "src/events/modify_event.h"
#include "src/events/party_events.h"
#include "src/events/query_event.h"
#include "src/events/simple_chest_event.h"
#include "src/events/spinner_event.h"
#include "src/events/trap_event.h"
#include "src/events/execute.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "zk/error.h"
#include "zk/mem.h"

EventContext Event_context_stack[EVENT_CONTEXT_DEPTH];
uint16_t Event_context_depth = 0;

// One handler per event type; Action (14) and Ask surrender (28) have none.
EventHandler* const Event_handlers[EVENT_HANDLER_ROWS] = {
    nullptr,  // 0: illegal
    &Map_exit_event,  // 1 Map exit
    &Door_event,  // 2 Door
    &Chest_event,  // 3 Chest
    &Text_event,  // 4 Text
    &Spinner_event,  // 5 Spinner
    &Trap_event,  // 6 Trap
    &Change_used_item_event,  // 7 Change used item
    &Datachange_event,  // 8 Datachange
    &Change_icon_event,  // 9 Change icon
    &Encounter_event,  // 10 Encounter
    &Place_action_event,  // 11 Place action
    &Query_event,  // 12 Query
    &Modify_event,  // 13 Modify
    nullptr,  // 14 Action: never a handler
    &Signal_event,  // 15 Signal
    &Clone_automap_event,  // 16 Clone automap
    &Sound_event,  // 17 Sound
    &Start_dialogue_event,  // 18 Start dialogue
    &Create_transport_event,  // 19 Create transport
    &Execute_event,  // 20 Execute
    &Remove_party_member_event,  // 21 Remove party member
    &End_dialogue_event,  // 22 End dialogue
    &Wipe_event,  // 23 Wipe
    &Play_animation_event,  // 24 Play animation
    &Offset_event,  // 25 Offset
    &Pause_event,  // 26 Pause
    &Simple_chest_event,  // 27 Simple chest
    nullptr,  // 28 Ask surrender: never a handler
    &Do_script_event,  // 29 Do script
};
static_assert(sizeof(Event_handlers) / sizeof(Event_handlers[0]) == EVENT_TYPE_MAX + 1);

namespace {

const char kModuleName[] = "Events";
const GameErrorTableEntry kEventErrors[] = {
    {EVENT_ERR_ILLEGAL_BLOCK, "Illegal event block."},
    {EVENT_ERR_ENDLESS_LOOP, "Endless loop in event chain."},
    {EVENT_ERR_ILLEGAL_TYPE, "Illegal event type."},
    {0, ""},
};

EventHandler* handler_overrides[EVENT_HANDLER_ROWS];

// Loads held by event-set chains, per stack level: data and text handles.
uint32_t held[EVENT_CONTEXT_DEPTH][2];

void hold_load(uint32_t handle, uint32_t* slot) {
    *slot = 0;
    MemoryHandle* h = handle ? MEM_HandleRecord(handle) : nullptr;
    if (!h || !(h->flags & MEM_HANDLE_ALLOCATED) || h->loads == 255) return;
    h->loads++;
    *slot = handle;
}

// Gives a held load back. A block its owner killed while the load was held
// is only marked invalid; with no other load left it is freed here.
void give_back(uint32_t handle) {
    MemoryHandle* h = handle ? MEM_HandleRecord(handle) : nullptr;
    if (!h || !(h->flags & MEM_HANDLE_ALLOCATED)) return;
    if ((h->flags & MEM_HANDLE_INVALID) && h->loads <= 2) {
        h->loads = 1;
        MEM_KillMemory(handle);
        return;
    }
    MEM_FreeMemory(handle);
}

enum ReadResult { READ_OK, READ_ILLEGAL, READ_GONE };

// Copies block n into the context's block copy. Map chains read through
// the map's current handles and are gone once their map is no longer the
// loaded one; other chains are bounded by their data block.
ReadResult read_block(EventContext* ctx, uint16_t n) {
    if (ctx->source == EVENT_SOURCE_MAP) {
        if (!MapInfo.loaded || GameState.map != ctx->map.map) return READ_GONE;
        ctx->data_handle = MapInfo.data_handle;
        ctx->text_handle = MapInfo.text_handle;
        ctx->block_offset = MapInfo.event_blocks_offset;
        return Read_map_event_block(n, &ctx->block) ? READ_OK : READ_ILLEGAL;
    }
    const uint64_t at = ctx->block_offset + uint64_t(sizeof(EventBlock)) * n;
    if (at + sizeof(EventBlock) > MEM_GetBlockSize(ctx->data_handle)) return READ_ILLEGAL;
    const uint32_t base = MEM_ClaimPointer(ctx->data_handle);
    if (base) std::memcpy(&ctx->block, Game_ToHostAs<const uint8_t>(base) + at, sizeof(EventBlock));
    MEM_ReleasePointer(ctx->data_handle);
    return base ? READ_OK : READ_ILLEGAL;
}

void Pop_event_context() {
    if (Event_context_depth == 0) return;
    const uint16_t level = uint16_t(Event_context_depth - 1);
    for (uint32_t& handle : held[level]) {
        give_back(handle);
        handle = 0;
    }
    Event_context_depth = level;
    EventContext* below = Top_event_context();
    if (!below) return;
    if (EventContextCheck* check = Game_RoutinePtr<EventContextCheck>(below->check))
        if (uint16_t(check(Game_ToGame(below))) == 0) below->flags |= EVENT_FLAG_STOP;
}

// Copies block n for the walk; false (error 1 for a block outside the
// data) when the walk ends here.
bool fetch(EventContext* ctx, uint16_t n) {
    const ReadResult r = read_block(ctx, n);
    if (r == READ_ILLEGAL) Report_event_error(EVENT_ERR_ILLEGAL_BLOCK);
    return r == READ_OK;
}

// Walks the chain of ctx; returns when it ends for any reason.
void walk(EventContext* ctx) {
    if (!fetch(ctx, ctx->current_block)) return;
    ctx->flags = 0;
    for (uint32_t walked = 0;; walked++) {
        if (int16_t(DebugLevel) == 2) Show_event_inspector(ctx);
        const uint8_t type = ctx->block.type;
        if (type == 0 || type > EVENT_TYPE_MAX) {
            Report_event_error(EVENT_ERR_ILLEGAL_TYPE);
            return;
        }
        EventHandler* handler = handler_overrides[type] ? handler_overrides[type] : Event_handlers[type];
        if (handler && type != EVENT_ACTION && type != EVENT_ASK_SURRENDER) handler();
        if ((ctx->flags & EVENT_FLAG_STOP) || Game_is_left()) return;
        const uint16_t next = ctx->block.next;
        if (next == EVENT_NONE) {
            ctx->current_block = EVENT_NONE;
            return;
        }
        if (next >= ctx->block_count) {
            Report_event_error(EVENT_ERR_ILLEGAL_BLOCK);
            return;
        }
        if (next == ctx->current_block || walked >= EVENT_BLOCK_BUDGET) {
            Report_event_error(EVENT_ERR_ENDLESS_LOOP);
            Quit_flag = 1;
            return;
        }
        ctx->current_block = next;
        if (!fetch(ctx, next)) return;
    }
}

}  // namespace

EventContext* Top_event_context() {
    return Event_context_depth ? &Event_context_stack[Event_context_depth - 1] : nullptr;
}

EventContext* Push_event_context() {
    if (Event_context_depth >= EVENT_CONTEXT_DEPTH) return nullptr;
    EventContext* ctx = &Event_context_stack[Event_context_depth++];
    std::memset(ctx, 0, sizeof *ctx);
    held[Event_context_depth - 1][0] = held[Event_context_depth - 1][1] = 0;
    return ctx;
}

void Run_event_chain() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    if (ctx->source != EVENT_SOURCE_MAP) {
        uint32_t* slots = held[Event_context_depth - 1];
        hold_load(ctx->data_handle, &slots[0]);
        hold_load(ctx->text_handle, &slots[1]);
    }
    if (ctx->current_block != EVENT_NONE) walk(ctx);
    Pop_event_context();
}

void Report_event_error(uint16_t code) {
    GameErrorRecord record;
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.table = Game_ToGame(kEventErrors);
    ERROR_PushErrorDOS(Format_error_message, Game_ToGame(kModuleName), sizeof record, Game_ToGame(&record));
}

void Switch_off_current_chain() {
    const EventContext* ctx = Top_event_context();
    if (!ctx || ctx->source != EVENT_SOURCE_MAP || ctx->map.map == 0) return;
    Modify_bit(4, (uint32_t(ctx->map.map) - 1) * MAP_CHAINS_2D + ctx->chain, 1);
}

uint16_t Check_map_context(uint32_t context) {
    const auto* ctx = static_cast<const EventContext*>(Game_ToHostChecked(context, sizeof(EventContext)));
    return ctx && ctx->map.map == GameState.map ? 1 : 0;
}

uint16_t Check_partner_context(uint32_t context) {
    const auto* ctx = static_cast<const EventContext*>(Game_ToHostChecked(context, sizeof(EventContext)));
    if (!ctx || !Dialogue.active) return 0;
    if (Get_character_event_set(Dialogue.partner_character, ctx->set.character_set_index) != ctx->set.event_set_index)
        return 0;
    if (Dialogue.kind == 2) return 1;
    return Character_can_act(Dialogue.partner_character) ? 1 : 0;
}

uint16_t Check_character_context(uint32_t context) {
    const auto* ctx = static_cast<const EventContext*>(Game_ToHostChecked(context, sizeof(EventContext)));
    if (!ctx) return 0;
    if (ctx->set.character_type != 0) return 1;
    const uint16_t member = Find_party_member(ctx->set.character_index);
    if (member == 0xFFFF || member < 1 || member > 6) return 0;
    const uint32_t character = Member_character_data(member);
    if (Get_character_event_set(character, ctx->set.character_set_index) != ctx->set.event_set_index) return 0;
    return Character_can_act(character) ? 1 : 0;
}

void Set_event_handler_override(uint16_t type, EventHandler* handler) {
    if (type < EVENT_HANDLER_ROWS) handler_overrides[type] = handler;
}
