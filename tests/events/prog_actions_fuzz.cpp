// Fuzz program of the action searches (tests/support/fuzz_driver.h): the
// input's first byte picks the source and the rest is an event-set sub-file
// or a MapData sub-file of any content. A set stands as global set 2 and as
// the conversation partner's set, a map as the loaded map with two NPCs;
// actions of the types and values of the input's first bytes are performed
// in the map, conversation and combat orders, from outside any chain and
// from a map chain on a square of the input. The real Execute event runs; a
// test handler on the other types branches, stops and performs nested
// actions (up to past the stack's limit) by the block's bytes. After each
// round no action and no context is left, no claim is held, every load was
// given back and the memory manager is sound.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/combat/combat.h"
#include "support/action_chains.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "actions";

namespace {

using fuzz::check;

ActionRecord g_template;
uint32_t g_defaults = 0;

uint16_t counting_default(uint32_t record) {
    check(Game_ToHostChecked(record, sizeof(ActionRecord)) != nullptr, "the default gets its record");
    g_defaults++;
    return 1;
}

void fuzz_handler() {
    EventContext* c = Top_event_context();
    const EventBlock& b = c->block;
    if (b.byte1 & 1) c->block.next = b.word8;
    if (b.byte1 & 4) c->flags |= EVENT_FLAG_STOP;
    // A nested action of the block's type and value.
    if (b.byte2 == 0xA5) {
        ActionRecord nested = g_template;
        nested.action_type = b.byte3;
        nested.value = b.word6;
        Perform_action(Game_ToGame(&nested));
    }
}

// Actions of the input's types and values in each order.
void perform_all(const std::vector<uint8_t>& copy) {
    for (int round = 0; round < 6; round++) {
        Quit_flag = Game_over_flag = Restart_flag = 0;
        In_combat = round % 3 == 2;
        Dialogue.active = round % 3 == 1;
        const uint8_t* p = copy.data() + 2 * round;
        g_template = ActionRecord{0, uint16_t(p[0] % 4), uint16_t(p[1] % 8), uint16_t(p[2] % 16), uint16_t(p[3] | p[4] << 8),
                                  p[5], Game_RoutineId(&counting_default), 0, 0};
        Perform_action(Game_ToGame(&g_template));
        check(Action_stack_depth == 0, "no action left");
    }
    In_combat = 0;
    Dialogue.active = 0;
}

void run_set(const std::vector<uint8_t>& copy) {
    const uint32_t set = fuzz::allocate_bytes(copy);
    Item_event_set_handle = set;
    Dialogue.partner_event_sets[0] = set;
    Dialogue.kind = 2;  // the partner is searched without a check
    perform_all(copy);
    check(MEM_HandleRecord(set)->loads == 1, "the set's load given back");
    Item_event_set_handle = 0;
    Dialogue.partner_event_sets[0] = 0;
    Dialogue.kind = 0;
    MEM_FreeMemory(set);
}

void run_map(std::vector<uint8_t>& copy) {
    MapSections s;
    if (!Walk_map_sections(copy.data(), uint32_t(copy.size()), &s)) {
        copy.resize(copy.size() + 500, 0xFF);
        if (!Walk_map_sections(copy.data(), uint32_t(copy.size()), &s)) return;
    }
    const uint32_t h = fuzz::allocate_bytes(copy);
    map_data_test::Set_event_map_info(h, s);
    GameState.map = uint16_t(1 + copy.size() % 40);
    for (uint16_t n = 0; n < 2; n++) {
        NpcSlot& slot = NpcSlots[n];
        slot.present = 1;
        slot.x = uint16_t(copy[n] % 6);
        slot.y = uint16_t(copy[2 + n] % 6);
        slot.trigger_mask = uint16_t(copy[4 + n] | copy[6 + n] << 8);
        slot.first_block = uint16_t(copy[8 + n] % 8);
        slot.kind = uint8_t(n * 2);
    }
    perform_all(copy);
    // Once more from inside a map chain on a square of the input (the
    // search reads the square from the context below it).
    EventContext* c = Push_event_context();
    check(c != nullptr, "a context");
    c->source = EVENT_SOURCE_MAP;
    c->current_block = EVENT_NONE;
    c->map = {GameState.map, 0, 0, uint16_t(copy[3] % 300), uint16_t(copy[5] % 300)};
    perform_all(copy);
    Event_context_depth = 0;
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MEM_KillMemory(h);
    MapInfo = MapInfoRecord{};
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    for (uint16_t t = 1; t <= EVENT_TYPE_MAX; t++)
        if (t != 20) Set_event_handler_override(t, &fuzz_handler);
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 24 || size > 1u << 18) return;
    const int before = fuzz::allocated_handles();
    // A heap copy of exactly the input: a read past it is a fault under ASan.
    std::vector<uint8_t> copy(data + 1, data + size);
    if (data[0] & 1) run_set(copy);
    else run_map(copy);
    Quit_flag = Game_over_flag = Restart_flag = 0;
    check(Event_context_depth == 0, "no context left");
    check(fuzz::claimed_handles() == 0, "no claim left");
    check(fuzz::allocated_handles() == before, "every handle given back");
    check(MEM_CheckMemory() == 1, "memory manager sound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    namespace md = map_data_test;
    using action_test::Action_event;
    using action_test::Execute_block;
    std::vector<std::string> seeds;
    const std::vector<uint8_t> set = action_test::Event_set_bytes(
        {{Action_event(3, 32000, 255), EventBlock{4, 0, 0xA5, 3, 0, 0, 7, 0, 0}, Execute_block(0, 0)},
         {},
         {Action_event(3, 7, 3), Execute_block(1)},
         {Action_event(5, 7, 255, 0x01), EventBlock{4, 1, 0, 0, 0, 0, 0, 0, 0}}});
    seeds.push_back(std::string(1, '\1') + std::string(set.begin(), set.end()));
    md::MapLayout a;
    a.width = 4;
    a.height = 3;
    constexpr uint16_t ACTION = 1u << TRIGGER_ACTION;
    a.entries = {{{0, ACTION, 0}}, {{1, ACTION, 1}, {0, 0xFFFF, 2}}, {{3, ACTION, 3}}};
    a.block_list = {Action_event(3, 32000, 255), Action_event(3, 7, 3), EventBlock{4, 0, 0xA5, 3, 0, 0, 7, 0, 0xFFFF},
                    Execute_block(0, 2)};
    a.block_list[0].next = 3;
    a.block_list[1].next = 2;
    a.chains = {0, 1, 2, 3};
    const md::Bytes bytes = md::build(a);
    seeds.push_back(std::string(1, '\0') + std::string(bytes.begin(), bytes.end()));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x0E", 1), std::string("\x14", 1), std::string("\x00\x7D", 2),
            std::string("\xA5", 1)};
}
