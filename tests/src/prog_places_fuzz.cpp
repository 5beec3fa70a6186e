// Fuzz program of the place actions (tests/support/fuzz_driver.h): a Place
// action event of any bytes run on any party, with any place texts, item
// list and spell data.
//
// Input: byte 0 the present members (bits 0-5), byte 1 the active member,
// bytes 2-13 the event block (its type forced to 11), bytes 14-15 the length
// n of the place texts (at most 600), n bytes of them; then an item list of
// 4 records (160 bytes) and the members' records of 940 bytes, each taken
// from the input where it reaches and 0 beyond. The requesters' answers, the
// spell data and the hour come from a generator seeded with the input.
//
// The inn's rest is taken over by an Action chain (the sleep module needs
// the screen); Recover_party_points runs on random members instead.
//
// After each round: nothing is left claimed, no handle is left over, the
// memory manager is sound, the party's gold never rose, no member's gold or
// food rose above 32767, and the gold the party paid for rations is the
// price of the rations it got.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "support/merchant_doubles.h"
#include "src/gametext.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/places.h"
#include "src/resting.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/ui/membrsel.h"
#include "src/ui/selwin.h"
#include "src/ui/itemsel.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/action_chains.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "places";

namespace {

using fuzz::check;

std::mt19937_64 g_rng;
uint64_t g_places = 0, g_paid = 0;
constexpr size_t kItemRecords = 4, kTextsMax = 600;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

// A requester's answer: mostly in range, sometimes anything.
uint16_t answer(uint16_t range) { return rnd(4) == 0 ? uint16_t(g_rng()) : uint16_t(rnd(range)); }

void read_text(uint32_t text) {
    if (!text) return;
    check(Game_ToHostChecked(text, 1) != nullptr, "a text outside the game memory");
    check(std::strlen(Game_ToHostAs<const char>(text)) < 1u << 20, "a text without end");
}

int32_t input_number(int32_t, int32_t minimum, int32_t maximum, uint32_t prompt) {
    read_text(prompt);
    check(minimum == 0 && maximum >= 0 && maximum <= 65535, "a number request out of range");
    return rnd(5) == 0 ? int32_t(g_rng() % 70000) : minimum + int32_t(rnd(uint32_t(maximum - minimum + 1)));
}
uint16_t ask_yes_no(uint32_t q) {
    read_text(q);
    return uint16_t(rnd(3) != 0);
}
uint16_t ask_question(uint32_t q, uint32_t a, uint32_t b) {
    read_text(q), read_text(a), read_text(b);
    return uint16_t(rnd(3) != 0);
}
uint16_t select_member(uint32_t title, uint32_t test, uint16_t) {
    read_text(title);
    MemberTest* fn = Game_RoutinePtr<MemberTest>(test);
    uint16_t any = 0;
    for (uint16_t m = 1; m <= 6; m++)
        if (Party_member_present(m) && (!fn || fn(Member_character_data(m)) == 0)) any = m;
    if (!any) return 0;
    return rnd(4) == 0 ? 0xFFFF : answer(8);
}
uint16_t select_item(uint16_t member, uint32_t title, uint32_t test) {
    read_text(title);
    if (Party_member_present(member)) {
        ClaimedCharacter c(Member_character_data(member));
        ItemTest* fn = Game_RoutinePtr<ItemTest>(test);
        for (uint16_t s = 1; s <= 33 && c && fn; s++)
            if (!Item_packet_is_empty(c.slot(s))) fn(Game_ToGame(&*c), c.slot(s));
    }
    return rnd(4) == 0 ? 0xFFFF : answer(36);
}
uint16_t select_from_list(uint32_t title, uint32_t test, uint32_t, uint16_t count, uint16_t, uint16_t,
                          uint32_t user_value) {
    read_text(title);
    ListTest* fn = Game_RoutinePtr<ListTest>(test);
    std::vector<uint16_t> kept;
    for (uint16_t i = 0; i < count && i < LIST_MAX_CANDIDATES; i++)
        if (!fn || fn(i, user_value) != 0xFFFF) kept.push_back(i);
    if (kept.empty()) return 0xFFFF;
    return rnd(4) == 0 ? answer(40) : kept[rnd(uint32_t(kept.size()))];
}
void text_window(uint32_t text) { read_text(text); }

int allocated() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += (h.flags & MEM_HANDLE_ALLOCATED) != 0;
    return n;
}

uint32_t handle_with(const uint8_t* bytes, size_t size, size_t room) {
    const uint32_t h = MEM_AllocDefault(uint32_t(std::max<size_t>(room, 1)));
    check(h != 0, "no memory");
    uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
    std::memset(p, 0, room);
    std::memcpy(p, bytes, std::min(size, room));
    MEM_ReleasePointer(h);
    return h;
}

uint16_t member_word(uint16_t m, size_t at) {
    const uint8_t* p = Game_ToHostAs<const uint8_t>(MEM_GetPointer(Member_character_data(m)));
    return uint16_t(p[at] | p[at + 1] << 8);
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 2 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Place_requesters = {&input_number, &ask_yes_no, &ask_question, &select_member, &select_item, &select_from_list};
    Show_text_window_hook = &text_window;
    // The inn's rest is taken over by an Action chain of global set 1 (the
    // sleep module needs the screen); the points it restores are fuzzed on
    // their own.
    Default_event_set = action_test::Event_set({{action_test::Action_event(REST_ACTION), action_test::Execute_block(1)}});
    check(Default_event_set != 0, "the rest's set");
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 16) return;
    std::seed_seq seq(data, data + std::min<size_t>(size, 64));
    g_rng.seed(seq);
    const int before = allocated();
    const size_t n = std::min<size_t>({size_t(data[14] | data[15] << 8), kTextsMax, size - 16});
    const uint8_t* rest = data + 16 + n;
    size_t rest_size = size - 16 - n;
    const auto take = [&](size_t room) {
        const uint8_t* at = rest;
        const size_t got = std::min(room, rest_size);
        rest += got, rest_size -= got;
        return std::make_pair(at, got);
    };

    const uint32_t texts = n ? handle_with(data + 16, n, n) : 0;
    const auto [items, item_bytes] = take(kItemRecords * ITEM_DATA_SIZE);
    Item_list_handle = handle_with(items, item_bytes, kItemRecords * ITEM_DATA_SIZE);
    std::vector<uint8_t> spells(SPELL_DATA_SIZE);
    for (uint8_t& b : spells) b = uint8_t(rnd(4) ? rnd(8) : g_rng());
    Spell_data_handle = handle_with(spells.data(), spells.size(), spells.size());

    std::memset(PartyList, 0, sizeof(uint16_t) * 7);
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    for (uint16_t m = 1; m <= 6; m++) {
        if (!(data[0] >> (m - 1) & 1)) continue;
        const auto [record, got] = take(CHARACTER_DATA_SIZE);
        PartyMemberHandles[m - 1].character_data = handle_with(record, got, CHARACTER_DATA_SIZE);
        PartyList[m] = m;
    }
    PartyList[0] = data[1] % 8;
    ActiveMemberHandle = Party_member_present(PartyList[0]) ? Member_character_data(PartyList[0]) : 0;
    GameState.hour = uint16_t(rnd(24));
    MapInfo.environment = uint16_t(rnd(4));

    int32_t over_limit_before = 0;
    for (uint16_t m = 1; m <= 6; m++)
        if (Party_member_present(m))
            over_limit_before |= member_word(m, 24) > 32767 || member_word(m, 26) > 32767;
    const int32_t gold = Get_party_gold(), food = Get_party_food();

    EventContext* ctx = Push_event_context();
    check(ctx != nullptr, "a context");
    ctx->text_handle = texts;
    std::memcpy(&ctx->block, data + 2, sizeof ctx->block);
    ctx->block.type = 11;
    Do_place_action();
    g_places++;
    check(Event_context_depth == 1, "the place's context kept");
    const bool paid = ctx->flags & EVENT_FLAG_RESULT;
    Event_context_depth = 0;
    g_paid += paid;

    check(Get_party_gold() <= gold, "the party's gold rose");
    for (int i = 0; i < 3; i++) Recover_party_points(uint16_t(rnd(8)), uint16_t(rnd(4) ? rnd(101) : g_rng()));
    if (!over_limit_before) {
        for (uint16_t m = 1; m <= 6; m++)
            if (Party_member_present(m))
                check(member_word(m, 24) <= 32767 && member_word(m, 26) <= 32767, "gold or food above 32767");
        if (ctx->block.byte1 == PLACE_FOOD_SELLER)
            check(int64_t(gold) - Get_party_gold() == int64_t(ctx->block.word6) * (Get_party_food() - food),
                  "rations paid for that were not placed");
    }
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    while (Module_depth > 0) Pop_module();

    for (uint16_t m = 1; m <= 6; m++)
        if (PartyMemberHandles[m - 1].character_data) MEM_KillMemory(PartyMemberHandles[m - 1].character_data);
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof(uint16_t) * 7);
    ActiveMemberHandle = 0;
    MEM_KillMemory(Item_list_handle);
    MEM_KillMemory(Spell_data_handle);
    Item_list_handle = Spell_data_handle = 0;
    if (texts) MEM_KillMemory(texts);
    check(allocated() == before, "every handle given back");
    check(MEM_CheckMemory() == 1, "memory manager sound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::printf("places %llu, paid %llu\n", static_cast<unsigned long long>(g_places),
                static_cast<unsigned long long>(g_paid));
    Place_requesters = Interface_place_requesters;
    Show_text_window_hook = nullptr;
    MEM_FreeMemory(Default_event_set);
    Default_event_set = 0;
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    // A text block of two texts, the second with both sub-blocks.
    const std::string t1 = "Rooms", t2 = "Pay?{BLOK000}Yes{BLOK001}No";
    std::string texts = {2, 0, char(t1.size() + 1), 0, char(t2.size() + 1), 0};
    texts += t1 + '\0' + t2 + '\0';
    std::string items(kItemRecords * ITEM_DATA_SIZE, '\0');
    items[22] = 3, items[25] = 2, items[26] = 10, items[32] = 100;  // item 1: a wand
    items[40 + 32] = char(250);                                      // item 2: plain
    std::string record(CHARACTER_DATA_SIZE, '\0');
    record[5] = 3, record[4] = 0x03, record[22] = 5, record[24] = char(200), record[26] = 10;
    record[122] = 20, record[124] = 50, record[202] = 10, record[204] = 40, record[210] = 20;
    record[736 + 6 * 12] = 1, record[736 + 6 * 12 + 1] = 2, record[736 + 6 * 12 + 4] = 1;  // a wand
    record[736 + 6 * 2] = 1, record[736 + 6 * 2 + 3] = 0x06, record[736 + 6 * 2 + 4] = 2;    // cursed, broken
    for (uint8_t kind = 0; kind <= 13; kind++) {
        std::string s = {char(0x07), char(1), 11, char(kind), char(kind % 2 ? 255 : 1), char(kind % 3 ? 255 : 1),
                         char(kind % 4 ? 255 : 0), char(kind == 6 ? 50 : 1), char(10 + kind), 0, 0, 0, 0, 0};
        s += char(texts.size()), s += '\0';
        s += texts + items + record + record + record;
        seeds.push_back(s);
    }
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF", 1), std::string("{BLOK000}"), std::string("{BLOK001}"), std::string("\x0B", 1),
            std::string("\xFF\x7F", 2), std::string("\x06", 1), std::string("\x08", 1)};
}
