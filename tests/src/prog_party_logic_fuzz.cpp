// Fuzz program of the party operations over any character records and any
// level-up format text (tests/support/fuzz_driver.h).
//
// Input: byte 0 the debug switch (bit 0), a battle (bit 1), a 3D map (bit 2)
// and a dialogue (bit 3); byte 1 the length n (at most 80) of the format
// text that stands for system texts 748, 749 and 750; n bytes of it; the
// rest are up to six character records of 940 bytes (the last padded with
// 0), one per party member. The operations and their arguments are drawn
// from a generator seeded with the input.
//
// After each round: levels never went down nor above 50, a raised member's
// attacks are 1-4 and its maximum life is level x life per level, at most
// 32767; no empty body slot counts as an item; every message fits its 500-byte buffer, the active member
// is 0 or a present member, nothing is left claimed, no error was reported
// and the memory manager is sound.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "platform/gamemem.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/mainmenu.h"
#include "src/map/2d_path.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "support/requester_doubles.h"
#include "src/ui/text_window.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "party_logic";

namespace {

std::mt19937_64 g_rng;
uint64_t g_operations = 0;
uint64_t g_level_ups = 0;
char g_format[81];

uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

using fuzz::check;

uint8_t byte_of(uint16_t m, size_t at) {
    return Game_ToHostAs<const uint8_t>(MEM_GetPointer(PartyMemberHandles[m - 1].character_data))[at];
}

uint16_t word_of(uint16_t m, size_t at) { return uint16_t(byte_of(m, at) | byte_of(m, at + 1) << 8); }

void one_operation(uint16_t members) {
    const uint16_t m = uint16_t(1 + rnd(7));  // 7: never present
    const uint32_t h = m <= PARTY_SLOTS ? PartyMemberHandles[m - 1].character_data : 0;
    const int16_t amount = int16_t(rnd(3) == 0 ? int16_t(g_rng()) : int16_t(rnd(60)) - 5);
    switch (rnd(10)) {
    case 0: Check_party_level_up(); break;
    case 1: Damage_party_member(m, amount); break;
    case 2: Heal_party_member(m, amount); break;
    case 3: Cure_exhaustion(m); break;
    case 4: Activate_party_member(m); break;
    case 5: {
        const uint16_t r = Get_activation_refusal(h);
        check(r == 0 || r == 0xFFFF || r == 544 || r == 735 || r == 129, "refusal out of range");
        break;
    }
    case 6:
        Count_used_hands(h);
        Backpack_is_full(h);
        Count_equipped_item(h, uint16_t(g_rng()));
        check(Count_equipped_item(h, 0) == 0, "empty body slots counted");
        Count_backpack_item(h, uint16_t(rnd(4)));
        break;
    case 7:
        check(Probe_attribute(h, uint16_t(rnd(10))) <= 1 && Probe_skill(h, uint16_t(rnd(5))) <= 1, "probe result");
        break;
    case 8:
        Character_knows_spells(h);
        Character_is_overloaded(h);
        break;
    default:
        check(Get_dead_member_combat_refusal(h) == 0 || Get_dead_member_combat_refusal(h) == 759, "combat refusal");
        break;
    }
    g_operations++;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    for (uint16_t t : {748, 749, 750}) SystemTextTable[t] = Game_ToGame(g_format);
}

void fuzz_one(const uint8_t* data, size_t size) {
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    const uint8_t flags = size > 0 ? data[0] : 0;
    const size_t n = size > 1 ? std::min<size_t>({size_t(data[1]), size_t(80), size - 2}) : 0;
    std::memset(g_format, 0, sizeof g_format);
    if (n) std::memcpy(g_format, data + 2, n);
    const size_t rest_at = std::min(size, 2 + n);
    const uint8_t* rest = data + rest_at;
    const size_t rest_size = size - rest_at;

    DebugSwitch = flags & 1;
    In_combat = (flags >> 1) & 1;
    MapInfo.is_3d = (flags >> 2) & 1;
    follower_count = 0;
    Game_over_flag = 0;
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    const uint16_t members = uint16_t(std::min<size_t>(PARTY_SLOTS, (rest_size + CHARACTER_DATA_SIZE - 1) / CHARACTER_DATA_SIZE));
    uint8_t levels[PARTY_SLOTS] = {};
    for (uint16_t m = 1; m <= members; m++) {
        const uint32_t h = MEM_AllocDefault(CHARACTER_DATA_SIZE);
        check(h != 0, "no memory for a record");
        uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
        std::memset(p, 0, CHARACTER_DATA_SIZE);
        const size_t at = size_t(m - 1) * CHARACTER_DATA_SIZE;
        std::memcpy(p, rest + at, std::min<size_t>(CHARACTER_DATA_SIZE, rest_size - at));
        levels[m - 1] = p[5];
        MEM_ReleasePointer(h);
        PartyList[m] = m;
        PartyMemberHandles[m - 1].character_data = h;
    }
    if (members) PartyList[0] = uint16_t(1 + rnd(members));
    const uint32_t partner = MEM_AllocDefault(CHARACTER_DATA_SIZE);
    check(partner != 0, "no memory for the partner");
    uint8_t* partner_record = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(partner));
    std::memset(partner_record, 0, CHARACTER_DATA_SIZE);
    partner_record[8] = uint8_t(g_rng());
    MEM_ReleasePointer(partner);
    if (flags & 8) Start_test_dialogue(partner);
    Dialogue_state = uint16_t(rnd(4) == 0);
    Standin_text_windows.clear();
        Show_text_window_hook = &Standin_record_text_window;
        Select_party_member_hook = &Standin_record_selection;
    Standin_text_window_calls.clear();

    for (int i = 0; i < 12; i++) one_operation(members);

    for (uint16_t m = 1; m <= members; m++) {
        const uint8_t level = byte_of(m, 5);
        check(level >= levels[m - 1], "level went down");
        if (level != levels[m - 1]) {
            check(level <= 50, "level above 50");
            g_level_ups++;
            check(byte_of(m, 17) >= 1 && byte_of(m, 17) <= 4, "attacks out of 1-4");
            const uint32_t life = uint32_t(level) * word_of(m, 228);
            check(word_of(m, 204) == std::min<uint32_t>(life, 32767), "maximum life wrapped");
        }
    }
    for (const std::string& t : Standin_text_windows) check(t.size() < 500, "message beyond its buffer");
    check(PartyList[0] == 0 || (PartyList[0] <= members), "active member not in the party");
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    if (flags & 8) End_test_dialogue();
    MEM_KillMemory(partner);
    for (uint16_t m = 1; m <= members; m++) MEM_KillMemory(PartyMemberHandles[m - 1].character_data);
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    // A game over opens the main menu, which has no picture file here: close
    // it and drop what its picture load reported.
    const bool menu_opened = Module_depth > 0 && Module_stack[Module_depth].kind == MAIN_MENU_KIND;
    while (Module_depth > 0) Pop_module();
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    if (menu_opened) ERROR_ClearStack();
    check(ERROR_IsStackEmpty() == 1, "an error was reported");
}

void fuzz_teardown() {
    std::printf("operations %llu, level-ups %llu\n", static_cast<unsigned long long>(g_operations),
                static_cast<unsigned long long>(g_level_ups));
    DebugSwitch = 0;
    In_combat = MapInfo.is_3d = 0;
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    std::string record(940, '\0');
    record[3] = 0, record[5] = 1, record[8] = 1, record[202] = 20, record[204] = 30;
    record[226] = 4, record[228] = 12, record[230] = 3, record[234] = 2, record[238] = char(200);
    record[42 + 8] = 60, record[42 + 6] = 40, record[30] = 8;
    std::string mage = record;
    mage[3] = 7, mage[4] = 3, mage[2] = 1;
    const std::string format = "%s L%u LP%d SP%d TP%d A%d";
    for (char f : {'\0', '\1', '\2', '\x0C'})
        seeds.push_back(std::string{f, char(format.size())} + format + record + mage + record);
    seeds.push_back(std::string{0, 4} + "%s%s" + mage);
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {"%s", "%d", "%u", "%500d", "%-20s", "%x", "%%", "%n"};
}
