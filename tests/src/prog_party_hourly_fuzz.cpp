// Fuzz program of the party-wide operations over any character records and
// any item list: gold and food spreading, the light, the hourly burning,
// poison, the rest check, disease and the spell-item test
// (tests/support/fuzz_driver.h).
//
// Input: byte 0 the debug switch (bit 0), a running script (bit 1); bytes
// 1-2 the hours without rest; 160 bytes: four item records; the rest up to
// six character records of 940 bytes (the last padded with 0), one per
// party member. The operations and their arguments are drawn from a
// generator seeded with the input.
//
// After each operation: a new gold or food total is met exactly as far as
// the members can hold it (nothing vanishes), no member holds more than
// before or 32767, the light is at most 100, no light packet's charges
// wrapped to 255 unless the item starts with 255, nothing is left claimed;
// after each round no error was reported and the memory manager is sound.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/game_state.h"
#include "src/itmlogic.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/map/2d_path.h"
#include "src/party_light.h"
#include "src/party_members.h"
#include "src/prtlogic.h"
#include "support/requester_doubles.h"
#include "src/ui/text_window.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

// Turns one input into a party, an item list and a sequence of operations, and compares the game's
// state before and after them. fuzz_one builds the records in game memory, lets one_operation draw
// 16 operations, then frees everything, so no record outlives its round; only the two counters add
// up until fuzz_teardown prints them. The check functions read the records directly from memory
// and compare them with a snapshot or a total worked out here. fuzz_setup has to run first,
// because the records are allocated from the memory manager it starts.
const char kFuzzName[] = "party_hourly";

namespace {

constexpr size_t ITEMS = 4;
constexpr size_t GOLD = 24, FOOD = 26;

std::mt19937_64 g_rng;
uint64_t g_operations = 0;
uint64_t g_spreads = 0;

// Yields 0 to n - 1. An n of 0 gives 0 without drawing, which also avoids a modulo by zero.
uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

using fuzz::check;

// Member numbers count from 1, the handle table from 0. The member must be present. The pointer is
// taken without a claim, so there is nothing to release and the claim check in one_operation stays
// undisturbed.
uint8_t* record_of(uint16_t m) {
    return Game_ToHostAs<uint8_t>(MEM_GetPointer(PartyMemberHandles[m - 1].character_data));
}
uint16_t word_of(uint16_t m, size_t at) {
    const uint8_t* r = record_of(m);
    return uint16_t(r[at] | r[at + 1] << 8);
}

// Items are numbered from 1, with 40 bytes per record, so the caller must rule out 0 and numbers
// above ITEMS first.
uint8_t item_byte(uint16_t item, size_t at) {
    return Game_ToHostAs<const uint8_t>(MEM_GetPointer(Item_list_handle))[40 * (item - 1) + at];
}

// Sets a drawn total through the game and compares the sum and each member with the values noted
// before. Records are arbitrary, so a member may start above 32767, and the expectations allow for
// that.
void check_spread(bool food, uint16_t members) {
    const size_t at = food ? FOOD : GOLD;
    int32_t total = 0;
    uint16_t before[PARTY_SLOTS] = {};
    for (uint16_t m = 1; m <= members; m++) total += before[m - 1] = word_of(m, at);
    int32_t target;
    // The four cases give any 32-bit value, a value within 100 of the present total, one from 0 to
    // 196607 (just past the 196602 that six members can hold), and a decrease that may fall below
    // zero.
    switch (rnd(4)) {
    case 0: target = int32_t(g_rng()); break;
    case 1: target = total + int32_t(rnd(200)) - 100; break;
    case 2: target = int32_t(rnd(6 * 32768)); break;
    default: target = total - int32_t(rnd(70000)); break;
    }
    if (food) Set_party_food(target);
    else Set_party_gold(target);
    const int32_t after = food ? Get_party_food() : Get_party_gold();
    if (members == 0) {
        check(after == 0, "a total without members");
        return;
    }
    // A rise stops at 32767 per member, a fall stops at 0. With one member holding 40191, a target
    // of 50000 must end at 32767, while a target of 40000 must be met exactly, although it is
    // still above the limit.
    const int32_t reachable =
        target > total ? std::min<int32_t>(target, int32_t(members) * 32767) : std::max<int32_t>(target, 0);
    check(after == reachable, "the new total was not met as far as the members can hold it");
    for (uint16_t m = 1; m <= members; m++) {
        const uint16_t v = word_of(m, at);
        check(v <= std::max<uint16_t>(before[m - 1], 32767), "a member above its limit");
        // On a rise a member may drop only if it was over-full, and then not below 32767. On a
        // fall, or with an unchanged total, nobody may gain.
        check(target > total ? v >= std::min<uint16_t>(before[m - 1], 32767) : v <= before[m - 1],
              "a member moved against the change");
    }
    g_spreads++;
}

// Notes the charges of all 33 slots of each member, burns once, then looks for packets that newly
// read 255. A light at 0 charges that is simply decremented would wrap to that value.
void check_burn(uint16_t members) {
    uint8_t charges[PARTY_SLOTS][33];
    for (uint16_t m = 1; m <= members; m++)
        for (uint16_t s = 1; s <= 33; s++) charges[m - 1][s - 1] = record_of(m)[Character_slot_offset(s) + 1];
    Burn_light_items();
    for (uint16_t m = 1; m <= members; m++)
        for (uint16_t s = 1; s <= 33; s++) {
            const uint8_t* p = record_of(m) + Character_slot_offset(s);
            const uint16_t item = uint16_t(p[4] | p[5] << 8);
            // Skips packets that had 255 before, do not have it now, or are empty. An item number
            // outside the list is skipped too, since item_byte would read beyond the four records.
            if (charges[m - 1][s - 1] == 255 || p[1] != 255 || item == 0 || item > ITEMS || p[0] == 0) continue;
            check(item_byte(item, 1) != 22 || item_byte(item, 23) == 255, "a light packet wrapped to endless");
        }
}

void one_operation(uint16_t members) {
    switch (rnd(8)) {
    case 0: check_spread(false, members); break;
    case 1: check_spread(true, members); break;
    case 2: check(Get_party_light() <= 100, "light above 100"); break;
    case 3: check_burn(members); break;
    case 4: Apply_poison_damage(); break;
    case 5: check(Apply_exhaustion() <= 1, "rest check result"); break;
    case 6: Apply_disease(); break;
    default: {
        // Draws from all slots, so an absent member passes handle 0 and the call is tried without
        // a record as well.
        const uint16_t m = uint16_t(1 + rnd(PARTY_SLOTS));
        const uint32_t h = m <= members ? PartyMemberHandles[m - 1].character_data : 0;
        check(Character_has_spell_item(h) <= 1, "spell item result");
        break;
    }
    }
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    g_operations++;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Show_text_window_hook = &Standin_record_text_window;
}

void fuzz_one(const uint8_t* data, size_t size) {
    // At most the first 64 bytes seed the generator, so a given input replays the same operations.
    // Inputs that differ only later draw the same sequence but run it on other records.
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    Game_srand(uint32_t(g_rng()));
    const uint8_t flags = size > 0 ? data[0] : 0;
    DebugSwitch = flags & 1;
    ScriptState.script_running = (flags >> 1) & 1;
    GameState.hours_without_rest = size > 2 ? uint16_t(data[1] | data[2] << 8) : 0;
    // Capping the offset at the size keeps the subtractions below from wrapping: a 2-byte input
    // leaves no item bytes and no members.
    const size_t items_at = std::min<size_t>(size, 3);
    const size_t item_bytes = std::min<size_t>(size - items_at, 40 * ITEMS);
    Item_list_handle = MEM_AllocDefault(40 * ITEMS);
    check(Item_list_handle != 0, "no memory for the item list");
    uint8_t* list = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Item_list_handle));
    std::memset(list, 0, 40 * ITEMS);
    std::memcpy(list, data + items_at, item_bytes);
    MEM_ReleasePointer(Item_list_handle);

    const uint8_t* rest = data + items_at + item_bytes;
    const size_t rest_size = size - items_at - item_bytes;
    follower_count = 0;
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    // Rounds up, so a partial record still makes a member: 941 bytes give two, the second with one
    // input byte and zeros after it. No bytes give an empty party.
    const uint16_t members =
        uint16_t(std::min<size_t>(PARTY_SLOTS, (rest_size + CHARACTER_DATA_SIZE - 1) / CHARACTER_DATA_SIZE));
    for (uint16_t m = 1; m <= members; m++) {
        const uint32_t h = MEM_AllocDefault(CHARACTER_DATA_SIZE);
        check(h != 0, "no memory for a record");
        uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
        std::memset(p, 0, CHARACTER_DATA_SIZE);
        const size_t at = size_t(m - 1) * CHARACTER_DATA_SIZE;
        // The rounding above guarantees that at is less than rest_size here, so the difference
        // cannot wrap.
        std::memcpy(p, rest + at, std::min<size_t>(CHARACTER_DATA_SIZE, rest_size - at));
        MEM_ReleasePointer(h);
        PartyList[m] = m;
        PartyMemberHandles[m - 1].character_data = h;
    }
    Standin_text_windows.clear();
    Standin_text_window_calls.clear();

    for (int i = 0; i < 16; i++) one_operation(members);

    for (uint16_t m = 1; m <= members; m++) MEM_KillMemory(PartyMemberHandles[m - 1].character_data);
    MEM_KillMemory(Item_list_handle);
    Item_list_handle = 0;
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    // Checked after the blocks are freed, so damage that shows up only in freeing is caught too.
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    check(ERROR_IsStackEmpty() == 1, "an error was reported");
}

void fuzz_teardown() {
    std::printf("operations %llu, spreads %llu\n", static_cast<unsigned long long>(g_operations),
                static_cast<unsigned long long>(g_spreads));
    DebugSwitch = 0;
    ScriptState.script_running = 0;
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    std::string items(40 * ITEMS, '\0');
    items[1] = 22, items[19] = 30, items[23] = 2;           // torch
    items[40 + 1] = 22, items[40 + 19] = 80, items[40 + 23] = char(255);  // lantern
    items[80 + 22] = 3;                                       // wand
    // A light that starts with 0 charges; the dead member below carries three of it, also at 0,
    // which is the case check_burn watches for wrapping.
    items[120 + 1] = 22, items[120 + 19] = 40, items[120 + 23] = 0;
    std::string record(940, '\0');
    record[24] = char(0x10), record[25] = 0x27;  // 10000 coins
    record[26] = 50, record[202] = 45, record[204] = 60;
    record[30] = 0x0E;  // poisoned, diseased, exhausted
    for (int i = 0; i < 9; i++) record[42 + 8 * i] = 15;
    auto put = [&](std::string& r, size_t slot, uint8_t quantity, uint8_t charges, uint8_t item) {
        // Slots count from 1 here: slot 33 starts at 736 + 198 = 934, and its six bytes end
        // exactly at the end of the 940-byte record.
        const size_t at = 736 + 6 * slot;
        r[at] = char(quantity), r[at + 1] = char(charges), r[at + 4] = char(item);
    };
    std::string a = record, b = record, dead = record;
    put(a, 4, 1, 2, 1);
    put(a, 20, 5, 1, 1);
    put(b, 12, 1, 255, 2);
    put(b, 33, 1, 0, 3);
    put(dead, 10, 3, 0, 4);
    dead[30] = 0x01, dead[202] = 0;
    b[24] = char(0xFF), b[25] = char(0x9C);  // 40191: over-full
    std::vector<std::string> seeds;
    for (char f : {'\0', '\1', '\2'})
        for (uint16_t hours : {0, 30, 60}) {
            std::string s{f, char(hours & 0xFF), char(hours >> 8)};
            seeds.push_back(s + items + a + b + dead);
        }
    seeds.push_back(std::string{0, 49, 0} + items + a);
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    // The values are the light type 22, the charge value 255, and the words 32767 and 32768 on
    // either side of the holding limit, low byte first. The explicit lengths keep the last one
    // from ending at its zero byte.
    return {std::string("\x16", 1), std::string("\xFF", 1), std::string("\xFF\x7F", 2), std::string("\x00\x80", 2)};
}
