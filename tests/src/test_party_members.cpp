// Party membership: joining from the game-state folder, leaving with the
// write-back, the NPC-off bits, formation positions, the dialogue and the
// new leader; a join failing at each of its loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "map/modlist_fixture.h"
#include "party_records_fixture.h"
#include "src/batform.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/party.h"
#include "src/party_members.h"

namespace {

using namespace party_test;
using data_test::error_lines;

constexpr uint16_t NONE = 0xFFFF;
constexpr int CHARACTERS = 8;

class Membership : public PartyRecords {
protected:
    void SetUp() override {
        PartyRecords::SetUp();
        put_game_files();
        std::vector<Bytes> records;
        for (int n = 1; n <= CHARACTERS; n++) records.push_back(person(n).bytes);
        put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", records);
        // Figure 1 of the small party graphics, for members who join the trail.
        put_library("XLDLIBS/PARTKL0.XLD", {Bytes{1, 0, 1, 0, 0, 0, 5}});
        mount();
        GameState.map = 5;
    }

    // Character 1: portrait 1, event sets 3 and 0; character 2: portrait 2,
    // sets 1 and 2; the others portrait 1 and no event set. Characters 4 and
    // 6 have NPC-off bit 200, the others none.
    static Record person(int n) {
        Record r = member(30);
        r.u8(9, 1).u8(10, n == 2 ? 2 : 1).u16(24, uint16_t(100 + n));
        if (n == 1) r.u16(18, 3);
        if (n == 2) r.u16(18, 1).u16(20, 2);
        if (n == 4 || n == 6) r.u16(28, 200);
        return r;
    }

    // Sub-file n of PRTCHAR0.XLD as it is in CURRENT now (for a character
    // who is not travelling with the party).
    std::string stored(uint16_t n) {
        const uint32_t h = Load_subfile(FT_PARTY_CHAR_DATA, n);
        EXPECT_NE(h, 0u);
        const std::string bytes = h ? handle_bytes(h) : std::string();
        if (h) MEM_FreeMemory(h);
        return bytes;
    }
    static uint16_t word_at(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

    void join_all(std::initializer_list<uint16_t> characters) {
        for (uint16_t c : characters) ASSERT_EQ(Add_party_member(c, NONE), 1) << c;
    }
    std::vector<uint16_t> party() const { return {PartyList + 1, PartyList + 7}; }
};

TEST_F(Membership, JoinLoadsIntoTheFirstEmptySlot) {
    const int before = allocated_handles();
    join_all({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Count_party_members(), 6);
    EXPECT_EQ(Add_party_member(7, NONE), 0) << "the party is full";
    EXPECT_EQ(party(), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    Remove_party_member(2);
    Remove_party_member(4);
    EXPECT_EQ(Add_party_member(1, NONE), 0) << "already a member";
    EXPECT_EQ(Add_party_member(0, NONE), 0);
    EXPECT_EQ(Add_party_member(7, NONE), 1);
    EXPECT_EQ(party(), (std::vector<uint16_t>{1, 7, 3, 0, 5, 6}));
    EXPECT_TRUE(error_lines().empty());

    const PartyMemberHandleSet& one = PartyMemberHandles[0];
    const Bytes record = person(1).bytes;
    EXPECT_EQ(handle_bytes(one.character_data), std::string(record.begin(), record.end()));
    EXPECT_EQ(handle_bytes(one.small_portrait), std::string(8, '\xA1'));
    EXPECT_EQ(handle_bytes(one.event_sets[0]), std::string(3, '\x03'));
    EXPECT_EQ(handle_bytes(one.event_texts[0]), std::string(3, '\x33'));
    EXPECT_EQ(one.event_sets[1] | one.event_texts[1], 0u) << "event set 0 is none";
    EXPECT_EQ(claimed_handles(), 0);

    EXPECT_EQ(Status_area_calls.row_resets, 9u);
    for (uint16_t m : {1, 2, 3, 5, 6}) Remove_party_member(m);
    EXPECT_EQ(Count_party_members(), 0);
    EXPECT_EQ(allocated_handles(), before) << "every handle given back";
}

TEST_F(Membership, TheTrailFollowsOnlyOn2DMapsOutsideBattles) {
    struct Case {
        uint16_t map_3d, combat;
        uint32_t calls;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "3D " << c.map_3d << " combat " << c.combat);
        // A trail led by someone else, so the joining member can follow.
        follower_count = 1;
        party_followers[0] = PartyFollower{6, 7, 9, 0};
        MapInfo.is_3d = c.map_3d;
        In_combat = c.combat;
        join_all({2});
        EXPECT_EQ(follower_count, 1 + c.calls);
        if (c.calls) {
            EXPECT_EQ(party_followers[1].member, 1);
        }
        Remove_party_member(1);
        EXPECT_EQ(follower_count, 1);
        follower_count = 0;
    }
}

// The NPC-off bit: (map - 1) x 96 + index for a character without one, set
// on joining from the map, cleared on leaving whoever set it.
TEST_F(Membership, NpcOffBitHidesTheCharacterOnItsMap) {
    struct Case {
        const char* name;
        uint16_t character, npc_index;
        uint16_t number;  // the record's number afterwards
        bool set_on_join;
    } cases[] = {
        {"new number from map 5 index 7", 3, 7, 391, true},
        {"a number of its own", 4, 7, 200, true},
        {"not from the map", 6, NONE, 200, false},
        {"neither", 5, NONE, NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(GameState.npc_off_flags, 0, sizeof GameState.npc_off_flags);
        ASSERT_EQ(Add_party_member(c.character, c.npc_index), 1);
        EXPECT_EQ(word(1, 28), c.number);
        if (c.number != NONE) {
            EXPECT_EQ(Read_bit(3, c.number) != 0, c.set_on_join);
            Modify_bit(3, c.number, 1);
        }
        Remove_party_member(1);
        if (c.number != NONE) {
            EXPECT_EQ(Read_bit(3, c.number), 0u) << "shown again";
        }
        EXPECT_EQ(word_at(stored(c.character), 28), c.number) << "the record keeps its number";
        EXPECT_EQ(std::count(std::begin(GameState.npc_off_flags), std::end(GameState.npc_off_flags), 0),
                  long(sizeof GameState.npc_off_flags));
    }
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(Membership, LeavingWritesTheRecordBackToCurrent) {
    join_all({1, 2});
    set_word(1, 24, 4321);
    set_word(1, 202, 7);
    Remove_party_member(1);
    const std::string back = stored(1);
    EXPECT_EQ(word_at(back, 24), 4321);
    EXPECT_EQ(word_at(back, 202), 7);
    EXPECT_EQ(party(), (std::vector<uint16_t>{0, 2, 0, 0, 0, 0}));

    const uint32_t resets = Status_area_calls.row_resets;
    for (uint16_t m : {0, 1, 3, 7, 0xFFFF}) Remove_party_member(m);
    EXPECT_EQ(Status_area_calls.row_resets, resets) << "an empty slot or another number does nothing";
    EXPECT_EQ(party(), (std::vector<uint16_t>{0, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(error_lines().empty());
}

// With members at 11 and 10 a new one takes 9; the place of one who left is
// free again. Positions of empty slots count for nothing.
TEST_F(Membership, FormationTakesTheHighestFreePosition) {
    std::memset(GameState.formation_positions, 11, sizeof GameState.formation_positions);
    join_all({1, 2, 3});
    EXPECT_EQ(GameState.formation_positions[0], 11);
    EXPECT_EQ(GameState.formation_positions[1], 10);
    EXPECT_EQ(GameState.formation_positions[2], 9);
    GameState.formation_positions[1] = 4;
    Remove_party_member(1);
    join_all({4, 5});
    EXPECT_EQ(GameState.formation_positions[0], 11);
    EXPECT_EQ(GameState.formation_positions[3], 10);
    join_all({6, 7});
    EXPECT_EQ(GameState.formation_positions[4], 8);
    EXPECT_EQ(GameState.formation_positions[5], 7);
}

// A new game's party of one stands on tile 1 (the second of the upper row);
// the next members join on tiles 11 and 10, and the formation window shows
// them there.
TEST_F(Membership, JoinersOfANewGamesPartyStandOnTiles11And10) {
    std::memset(GameState.formation_positions, 0, sizeof GameState.formation_positions);
    join_all({1});
    GameState.formation_positions[0] = 1;  // as a new game starts
    join_all({2, 3});
    EXPECT_EQ(std::vector<uint8_t>(GameState.formation_positions, GameState.formation_positions + 3),
              (std::vector<uint8_t>{1, 11, 10}));
    uint16_t tiles[FORMATION_TILES];
    Read_battle_formation(tiles);
    EXPECT_EQ(std::vector<uint16_t>(tiles, tiles + FORMATION_TILES),
              (std::vector<uint16_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2}));
}

TEST_F(Membership, RemovingTheDialoguePartnerEndsTheDialogue) {
    struct Case {
        const char* name;
        uint16_t running, type, number;
        uint16_t end;
    } cases[] = {
        {"the partner leaves", 1, 0, 2, 1},
        {"another member leaves", 1, 0, 1, 0},
        {"an NPC of that number", 1, 1, 2, 0},
        {"no dialogue", 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        join_all({2});
        Dialogue_running = c.running;
        Dialogue_partner_type = c.type;
        Dialogue_partner_number = c.number;
        Dialogue_end_request = 0;
        Remove_party_member(1);
        EXPECT_EQ(Dialogue_end_request, c.end);
    }
}

// The leader leaves: the player picks below a blend of 51 percent; from 51
// on the first member who may lead does, and when nobody may, the first
// member is made able to.
TEST_F(Membership, ANewLeaderWhenTheLeaderLeaves) {
    constexpr uint16_t POISONED = 0x2;
    struct Case {
        const char* name;
        uint16_t blend, leaving;
        uint16_t conditions[4];  // members 1-4
        uint16_t life1;          // life points of member 1
        uint16_t dialogue_state;
        uint32_t asked;
        uint16_t leader;
        uint16_t conditions_after[4];
    } cases[] = {
        {"blend 0: the player picks", 0, 1, {0, 0x10, 0, 0}, 30, 0, 1, 3, {0, 0x10, 0, 0}},
        {"blend 60: the first who may", 60, 1, {0, 0x10, 0, 0}, 30, 0, 0, 3, {0, 0x10, 0, 0}},
        {"blend 51", 51, 3, {0x20, 0, 0, 0}, 30, 0, 0, 2, {0x20, 0, 0, 0}},
        {"nobody may: member 1 revived",
         60, 2, {0x0331 | POISONED, 0, 0x100, 0x400}, 0, 0, 0, 1, {POISONED, 0, 0x100, 0x400}},
        {"nobody may, member 1 with life left", 60, 2, {0x10, 0, 0x100, 0x400}, 30, 0, 0, 1, {0, 0, 0x100, 0x400}},
        {"another member leaves", 60, 4, {0, 0x10, 0, 0}, 30, 0, 0, 2, {0, 0x10, 0, 0}},
        {"the new leader is refused", 60, 2, {0, 0, 0, 0}, 30, 1, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        join_all({1, 2, 3, 4});
        for (uint16_t m = 1; m <= 4; m++) set_word(m, 30, c.conditions[m - 1]);
        set_word(1, 202, c.life1);
        PartyList[0] = c.leaving == 4 ? 2 : c.leaving;
        ActiveMemberHandle = handle(PartyList[0]);
        Palette_blend.percentage = c.blend;
        Standin_selection = {};
        Start_test_dialogue(0);
        Dialogue_state = c.dialogue_state;
        if (!c.dialogue_state) End_test_dialogue();
        Remove_party_member(c.leaving);
        End_test_dialogue();
        Dialogue_state = 0;

        EXPECT_EQ(Standin_selection.count, c.asked);
        EXPECT_EQ(PartyList[0], c.leader);
        EXPECT_EQ(ActiveMemberHandle, c.leader ? handle(c.leader) : 0u);
        for (uint16_t m = 1; m <= 4; m++)
            if (m != c.leaving) {
                EXPECT_EQ(word(m, 30), c.conditions_after[m - 1]) << "member " << m;
            }
        if (c.leaving != 1) {
            EXPECT_GE(word(1, 202), 1) << "member 1 at 0 life points was healed";
        }
        PartyList[0] = 0;
        for (uint16_t m = 1; m <= 4; m++) Remove_party_member(m);
    }
}

// Slot 1 left and nobody may lead: the first present member is revived
// instead, never the record that just left.
TEST_F(Membership, RevivalPassesAnEmptyFirstSlot) {
    join_all({1, 2, 3});
    set_word(2, 30, 0x1);
    set_word(2, 202, 0);
    set_word(3, 30, 0x10);
    PartyList[0] = 1;
    ActiveMemberHandle = handle(1);
    Palette_blend.percentage = 100;
    Remove_party_member(1);
    EXPECT_EQ(PartyList[0], 2);
    EXPECT_EQ(word(2, 202), 1);
    EXPECT_EQ(word(2, 30), 0);
    EXPECT_EQ(word(3, 30), 0x10);
}

// A join that fails at any load gives back all it had, holds no claim,
// sets no NPC-off bit and leaves the slot empty.
TEST_F(Membership, AJoinFailingAtEachLoadLeavesNothingBehind) {
    join_all({5});
    const int before = allocated_handles();
    std::set<int> lines;
    int failures = 0;
    for (int fail_at = 0; fail_at < 40; fail_at++) {
        SCOPED_TRACE(fail_at);
        MEM_ClearPersistentMemory();
        uint16_t result;
        {
            modlist_test::FailingAllocations failing(fail_at);
            result = Add_party_member(2, 7);
        }
        if (result) break;
        failures++;
        const std::vector<std::string> errors = error_lines();
        ASSERT_FALSE(errors.empty());
        for (int line : {4517, 4533, 4552, 4567})
            if (errors.back() == prtlogic_error("File access error.", line)) lines.insert(line);
        EXPECT_EQ(party(), (std::vector<uint16_t>{5, 0, 0, 0, 0, 0}));
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(allocated_handles(), before);
        EXPECT_EQ(Read_bit(3, 391), 0u);
        EXPECT_EQ(Status_area_calls.row_resets, 1u);
        EXPECT_EQ(MEM_CheckMemory(), 1);
    }
    EXPECT_EQ(lines, (std::set<int>{4517, 4533, 4552, 4567}));
    EXPECT_EQ(party(), (std::vector<uint16_t>{5, 2, 0, 0, 0, 0})) << "after " << failures << " failures";
    EXPECT_EQ(Read_bit(3, 391), 1u << (391 & 7));
}

// Missing data fails the join at the load it belongs to.
TEST_F(Membership, MissingDataIsAFileAccessError) {
    EXPECT_EQ(Add_party_member(CHARACTERS + 1, NONE), 0);
    EXPECT_EQ(error_lines().back(), prtlogic_error("File access error.", 4517));
    EXPECT_EQ(party(), (std::vector<uint16_t>(6, 0)));
    EXPECT_EQ(claimed_handles(), 0);
}

}  // namespace
