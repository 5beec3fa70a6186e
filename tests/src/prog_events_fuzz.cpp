// Fuzz program of the event data readers (tests/support/fuzz_driver.h): the
// input's first byte picks the source and the rest is a MapData sub-file or
// an event-set sub-file of any content. A map accepted by the section walk
// has every square of its first rows triggered and queried in every mode,
// and every chain of its chain table run; a set has its chains run with the
// unbounded block count. A test handler on every type branches through
// word 8, stops, rewrites next and sets the result bit by the block's
// bytes. The map's trigger lists are built and its map-wide chains walked,
// with nested walks (two deep) that rebuild the lists. After each round no
// context is left, no claim is held, no list is left, the set's load was
// given back and the memory manager is sound. Query and Modify blocks run
// their real handlers (the debug switch on, so the number question asks
// nothing), but for the question, the joining character and the clock,
// which need a player, files or the whole map; a Query goes on with next
// or word 8 only, a Modify with next. Door, Chest, Trap, Change used item,
// Datachange and Simple chest run their real handlers on a party of three
// records made anew each round (the lock screens' stand-ins answering the
// block's byte 5, the leader chosen and the trap's text answered without a
// window, the debug switch off while they run, flights on a screen map);
// they go on with next, a door or chest also with word 8, and the records
// keep their size.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/event_chains.h"
#include "src/debug.h"
#include "src/event_triggers.h"
#include "src/events/modify_event.h"
#include "src/events/change_used_item_event.h"
#include "src/events/datachange_event.h"
#include "src/events/door_chest_events.h"
#include "src/events/simple_chest_event.h"
#include "src/events/trap_event.h"
#include "src/events/query_event.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invitems_menu.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"
#include "support/lock_screen_doubles.h"
#include "support/merchant_doubles.h"
#include "src/ui/membrsel.h"
#include "src/ui/refresh.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "zk/opm.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/npc_slots.h"
#include "src/party_logic.h"
#include "src/trigger_lists.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "events";

namespace {

using fuzz::check;

int claimed() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

int allocated() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += (h.flags & MEM_HANDLE_ALLOCATED) != 0;
    return n;
}

constexpr uint8_t DOOR = 2, CHEST = 3, TRAP = 6, CHANGE_USED_ITEM = 7, DATACHANGE = 8, QUERY = 12, MODIFY = 13,
                  SIMPLE_CHEST = 27;
constexpr uint8_t QUERY_QUESTION = 31;
constexpr uint8_t MODIFY_JOIN = 5, MODIFY_HOUR = 18, MODIFY_DAY = 27, MODIFY_STEPS = 30;

// The party's records, made anew each round from the input's first bytes.
constexpr uint16_t kMembers = 3;
uint32_t g_members[kMembers];
CombatParticipant g_participants[2];

// A battle participant of a side and member with its character, the rest cleared.
CombatParticipant participant(uint16_t side, uint16_t member, uint32_t character) {
    CombatParticipant p{};
    p.side = side;
    p.member = member;
    p.character_data = character;
    return p;
}
OPM g_screen;

void make_party(const std::vector<uint8_t>& input) {
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof PartyList);
    for (uint16_t m = 0; m < kMembers; m++) {
        g_members[m] = MEM_AllocDefault(CHARACTER_DATA_SIZE);
        check(g_members[m] != 0, "allocation of a member");
        auto* r = Game_ToHostAs<CharacterData>(MEM_ClaimPointer(g_members[m]));
        std::memset(r, 0, sizeof *r);
        r->sex = uint8_t(input[m] % 3);
        r->life_points = r->max_life_points = uint16_t(1 + input[3 + m] % 60);
        r->attributes[5].value = uint16_t(input[6 + m] % 120);
        r->conditions = uint16_t(input[9 + m] & 0x0F);
        r->gold = uint16_t(input[m] * 100);
        r->backpack[m].quantity = uint8_t(input[3 + m] % 4);
        r->backpack[m].item = uint16_t(1 + m);
        MEM_ReleasePointer(g_members[m]);
        PartyMemberHandles[m].character_data = g_members[m];
        PartyList[1 + m] = uint16_t(1 + m);
    }
    PartyList[0] = uint16_t(input[1] % 4);
    ActiveMemberHandle = PartyList[0] ? g_members[PartyList[0] - 1] : 0;
    Used_item_holder = g_members[input[2] % kMembers];
    Used_item_slot = uint16_t(input[4] % 36);
    Text_character = input[5] & 1 ? g_members[1] : 0;
    In_combat = input[6] & 1;
    g_participants[0] = participant(1, 2, g_members[1]);
    g_participants[1] = participant(2, 0, g_members[2]);
    Acting_participant = Game_ToGame(&g_participants[0]);
    Combat_message_target = input[7] & 1 ? Game_ToGame(&g_participants[1]) : 0;
}

void free_party() {
    for (uint16_t m = 0; m < kMembers; m++) {
        check(MEM_GetBlockSize(g_members[m]) == CHARACTER_DATA_SIZE, "a member's record keeps its size");
        MEM_FreeMemory(g_members[m]);
        g_members[m] = 0;
    }
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof PartyList);
    ActiveMemberHandle = Used_item_holder = Text_character = 0;
    Acting_participant = Combat_message_target = 0;
    In_combat = 0;
}

// The leader chosen after a fall: the first present member, whether or not
// it can lead (so no game over needs the whole game).
uint16_t choose_first(uint32_t, uint32_t, uint16_t) { return 1; }
void no_window(uint32_t) {}

// The handlers of the party's goods; false for other types.
bool goods_handler(EventContext* c) {
    const EventBlock before = c->block;
    EventHandler* handler = nullptr;
    switch (before.type) {
    case DOOR: handler = &Door_event; break;
    case CHEST: handler = &Chest_event; break;
    case TRAP: handler = &Trap_event; break;
    case CHANGE_USED_ITEM: handler = &Change_used_item_event; break;
    case DATACHANGE: handler = &Datachange_event; break;
    case SIMPLE_CHEST: handler = &Simple_chest_event; break;
    default: return false;
    }
    Door_screen_result = Chest_screen_result = uint16_t(before.byte5 % 6);
    // A display refresh pauses 20 ticks for errors it has not seen, and no
    // timer ticks here: the flights start with every error seen.
    Error_count_seen = ERROR_num_errors;
    DebugSwitch = 0;
    handler();
    DebugSwitch = 1;
    const bool lock = before.type == DOOR || before.type == CHEST;
    check(c->block.next == before.next || (lock && c->block.next == before.word8), "the chain goes on as the event says");
    return true;
}

// The real Query or Modify handler where it runs on its own; false when the
// test handler is to run instead.
bool real_handler(EventContext* c) {
    if (goods_handler(c)) return true;
    const EventBlock before = c->block;
    if (before.type == QUERY && before.byte1 != QUERY_QUESTION) {
        Query_event();
        check(c->block.next == before.next || c->block.next == before.word8, "a query goes on with next or word 8");
        return true;
    }
    const uint8_t k = before.byte1;
    if (before.type == MODIFY && k != MODIFY_JOIN && k != MODIFY_HOUR && k != MODIFY_DAY && k != MODIFY_STEPS) {
        Modify_event();
        check(c->block.next == before.next, "a modify goes on with next");
        check(c->flags & EVENT_FLAG_RESULT || k == 6 || k == 15 || k == 16 || k == 26, "only refusable kinds clear the result");
        return true;
    }
    return false;
}

void fuzz_handler() {
    EventContext* c = Top_event_context();
    if (real_handler(c)) return;
    const EventBlock& b = c->block;
    if (b.byte1 & 1) c->block.next = b.word8;
    if (b.byte1 & 2) c->flags |= EVENT_FLAG_RESULT;
    if (b.byte1 & 4) c->flags |= EVENT_FLAG_STOP;
    if ((b.byte1 & 0x18) == 0x18) c->block.next = b.word6;
    // A nested trigger on a square of the block's bytes (bounded by the stack).
    if (b.byte2 == 0xA5) Trigger_map_event(b.byte3, b.byte4, 0xFFFF, b.byte5 & 15, 0);
    // A nested map-wide walk that first rebuilds the lists.
    static int walks = 0;
    if (b.byte2 == 0x5A && walks < 2) {
        walks++;
        Event_squares_rebuild_flag = 1;
        Trigger_all_map_events(b.byte3 % 16);
        walks--;
    }
}

void reset_flags() {
    Quit_flag = Game_over_flag = Restart_flag = 0;
}

void run_map(std::vector<uint8_t>& copy) {
    MapSections s;
    if (!Walk_map_sections(copy.data(), uint32_t(copy.size()), &s)) {
        // A mutation that shortened the data mostly cuts into the chain
        // table: try once more with a table of 0xFF bytes behind it.
        copy.resize(copy.size() + 500, 0xFF);
        if (!Walk_map_sections(copy.data(), uint32_t(copy.size()), &s)) return;
    }
    const uint32_t h = MEM_AllocDefault(uint32_t(copy.size()));
    check(h != 0, "allocation of the map data");
    std::memcpy(Game_ToHost(MEM_GetPointer(h)), copy.data(), copy.size());
    map_data_test::Set_event_map_info(h, s);
    GameState.map = uint16_t(1 + copy.size() % 40);
    // Two NPCs on squares of the input's first bytes.
    for (uint16_t n = 0; n < 2; n++) {
        NpcSlot& slot = NpcSlots[n];
        slot.present = 1;
        slot.x = uint16_t(copy[n] % 6);
        slot.y = uint16_t(copy[2 + n] % 6);
        slot.trigger_mask = uint16_t(copy[4 + n] | copy[6 + n] << 8);
        slot.first_block = uint16_t(copy[8 + n] % 8);
        slot.kind = uint8_t(n * 2);
    }
    for (uint16_t y = 0; y <= 4 && y <= s.height; y++)
        for (uint16_t x = 0; x <= 4 && x <= s.width; x++) {
            Get_square_trigger_modes(x, y, 0xFFFF);
            for (uint16_t mode = 0; mode <= TRIGGER_SCRIPT; mode += 3) {
                reset_flags();
                Trigger_map_event(x, y, 0xFFFF, mode, 0);
            }
        }
    for (uint16_t n = 0; n < 2; n++) {
        reset_flags();
        Trigger_NPC_event(n, 0, 0);
    }
    Build_trigger_list(TRIGGER_EVERY_STEP);
    Build_trigger_list(uint16_t(copy[10] % 16));
    for (uint16_t mode = TRIGGER_MAP_INIT; mode <= TRIGGER_EVERY_DAY; mode++) {
        reset_flags();
        Event_squares_rebuild_flag = copy[11] >> (mode - TRIGGER_MAP_INIT) & 1;
        Trigger_all_map_events(mode);
    }
    Free_trigger_lists();
    check(Event_context_depth == 0, "no context left");
    for (uint16_t c = 0; c < 8; c++) Find_chain_of_block(Get_chain_first_block(c));
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    MEM_KillMemory(h);
    MapInfo = MapInfoRecord{};
}

void run_set(const std::vector<uint8_t>& copy) {
    const uint32_t h = MEM_AllocDefault(uint32_t(copy.size()));
    check(h != 0, "allocation of the set");
    std::memcpy(Game_ToHost(MEM_GetPointer(h)), copy.data(), copy.size());
    const uint32_t offset = Event_set_block_offset(h);
    const uint16_t chains = copy.size() >= 2 ? uint16_t(copy[0] | copy[1] << 8) : 0;
    for (uint16_t c = 0; offset && c < chains && c < 16; c++) {
        EventContext* ctx = Push_event_context();
        check(ctx != nullptr, "a context");
        ctx->source = EVENT_SOURCE_SET;
        ctx->data_handle = h;
        ctx->first_block = ctx->current_block = uint16_t(copy[4 + 2 * c] | copy[5 + 2 * c] << 8);
        ctx->block_count = 0xFFFF;
        ctx->block_offset = offset;
        reset_flags();
        Run_event_chain();
        check(MEM_HandleRecord(h)->loads == 1, "the set's load given back");
    }
    check(Event_context_depth == 0, "no context left");
    MEM_FreeMemory(h);
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    for (uint16_t t = 1; t <= EVENT_TYPE_MAX; t++) Set_event_handler_override(t, &fuzz_handler);
    DebugSwitch = 1;
    Select_party_member_hook = &choose_first;
    Show_text_window_hook = &no_window;
    check(OPM_New(360, 240, 1, Game_ToGame(&g_screen), 0) == 1, "no screen");
    Current_OPM = Game_ToGame(&g_screen);
}

void fuzz_one(const uint8_t* data, size_t size) {
    // The party reads the first 12 bytes after the mode byte.
    if (size < 13 || size > 1u << 18) return;
    const int before = allocated();
    // A heap copy of exactly the input: a read past it is a fault under ASan.
    std::vector<uint8_t> copy(data + 1, data + size);
    make_party(copy);
    if (data[0] & 1) run_set(copy);
    else run_map(copy);
    reset_flags();
    free_party();
    check(claimed() == 0, "no claim left");
    check(allocated() == before, "every handle given back");
    check(MEM_CheckMemory() == 1, "memory manager sound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    Current_OPM = 0;
    OPM_Del(Game_ToGame(&g_screen));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    namespace md = map_data_test;
    auto block = [](uint8_t type, uint8_t b1, uint16_t word8, uint16_t next) {
        return EventBlock{type, b1, 0, 0, 0, 0, 0, word8, next};
    };
    std::vector<std::string> seeds;
    md::MapLayout a;
    a.width = 4;
    a.height = 3;
    a.entries = {{{2, 0xFFFF, 0}}, {{1, 0xFFFF, 1}, {0, 0xFFFF, 2}}, {{3, 0xFFFF, 3}}};
    a.block_list = {block(4, 1, 2, 1), block(25, 2, 0, 0xFFFF), block(14, 0, 0, 3), block(4, 4, 0, 0)};
    a.chains = {0, 1, 2, 3};
    md::MapLayout b = a;
    b.kind = 1;
    for (const md::MapLayout& m : {a, b}) {
        const md::Bytes bytes = md::build(m);
        seeds.push_back(std::string(1, '\0') + std::string(bytes.begin(), bytes.end()));
    }
    md::Bytes set;
    md::put16(set, 2);
    md::put16(set, 0);
    md::put16(set, 0);
    md::put16(set, 1);
    for (const EventBlock& e : {block(4, 3, 1, 1), block(28, 0, 0, 2), block(4, 0, 0, 0xFFFF)}) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&e);
        set.insert(set.end(), raw, raw + sizeof e);
    }
    seeds.push_back(std::string(1, '\1') + std::string(set.begin(), set.end()));
    // Queries and Modifies: a variable raised, compared and branched on.
    md::Bytes values;
    md::put16(values, 1);
    md::put16(values, 0);
    md::put16(values, 0);
    const EventBlock value_blocks[] = {
        {MODIFY, 28, 4, 200, 0, 0, 5, 0, 1}, {QUERY, 28, 3, 255, 0, 0, 5, 3, 2},
        {MODIFY, 1, 2, 7, 0, 0, 0, 0, 3},    {QUERY, 1, 0, 7, 0, 0, 0, 0xFFFF, 4},
        {QUERY, 41, 4, 1, 0, 0, 2, 0, 5},    {MODIFY, 15, 5, 0, 0, 0, 9, 0, 0xFFFF},
    };
    for (const EventBlock& e : value_blocks) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&e);
        values.insert(values.end(), raw, raw + sizeof e);
    }
    seeds.push_back(std::string(1, '\1') + std::string(values.begin(), values.end()));
    // The party's goods: a door and a chest branching, a trap on everybody,
    // data changed, a used item changed and gold from a simple chest.
    md::Bytes goods;
    md::put16(goods, 1);
    md::put16(goods, 0);
    md::put16(goods, 0);
    const EventBlock goods_blocks[] = {
        {DOOR, 1, 0, 0, 255, 1, 4, 6, 1},       {CHEST, 0, 0, 0, 255, 4, 5, 0xFFFF, 2},
        {TRAP, 2, 0xFF, 1, 0, 0, 10, 0, 3},     {DATACHANGE, 20, 4, 1, 1, 0, 0, 50, 4},
        {CHANGE_USED_ITEM, 0, 0, 0, 0, 0, 3, 0, 5}, {SIMPLE_CHEST, 1, 0, 0, 0, 0, 0, 25, 6},
        {DATACHANGE, 2, 5, 0, 0, 0, 0, 30, 0xFFFF},
    };
    for (const EventBlock& e : goods_blocks) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&e);
        goods.insert(goods.end(), raw, raw + sizeof e);
    }
    seeds.push_back(std::string(1, '\1') + std::string(goods.begin(), goods.end()));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x19", 1), std::string("\x0E", 1), std::string("\x1C", 1),
            std::string("\xA5", 1), std::string("\x5A", 1), std::string("\x0C", 1), std::string("\x0D", 1),
            std::string("\x02", 1),     std::string("\x03", 1), std::string("\x06", 1), std::string("\x07", 1),
            std::string("\x08", 1),     std::string("\x1B", 1)};
}
