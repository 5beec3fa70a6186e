// The flag arrays, the party loading and the member keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "game_state_fixture.h"
#include "platform/gamemem.h"
#include "src/prtlogic.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace party_test;
using data_test::error_lines;

// NPC slot 95 of map 1 stands used but absent with its NPC-off bit clear:
// any NPC presence update makes it present.
class BitArrays : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        GameState.map = 1;
        NpcSlots[95].character = 1;
        NpcSlots[95].movement_type = NPC_MOVE_STATIONARY;
    }
    static uint16_t presence_probe() { return NpcSlots[95].present; }
};

// Each type at its last valid bit and its first invalid one, in and out of a
// conversation, with the place in GameState or the word-flag block that the
// bit lands in.
TEST_F(BitArrays, EachTypeHasItsPlaceAndSize) {
    struct Case {
        uint16_t type;
        uint32_t bits;
        int32_t offset;  // in GameState; -1 for the word-flag block
        uint32_t block_offset;
    } cases[] = {
        {0, 1024, 626, 0},   {1, 999, 22930, 0}, {2, 999, 23055, 0},  {3, 49152, 16754, 0}, {4, 128000, 754, 0},
        {5, 1500, -1, 0},    {6, 1500, -1, 188}, {7, 256, 22898, 0},  {8, 1500, -1, 376},
    };
    Start_test_dialogue(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const uint32_t last = c.bits - 1;
        uint8_t* base = c.offset >= 0 ? reinterpret_cast<uint8_t*>(&GameState) + c.offset
                                      : Game_ToHostAs<uint8_t>(Dialogue_word_flag_block) + c.block_offset;
        Modify_bit(c.type, last, 1);
        EXPECT_EQ(Read_bit(c.type, last), 1u << (last & 7));
        EXPECT_EQ(base[last / 8], 1u << (last & 7));
        Modify_bit(c.type, 0, 2);
        EXPECT_EQ(base[0], 1);
        EXPECT_TRUE(error_lines().empty());

        const std::vector<uint8_t> before(base, base + (c.bits + 7) / 8);
        EXPECT_EQ(Read_bit(c.type, c.bits), 0u);
        Modify_bit(c.type, c.bits, 1);
        EXPECT_EQ(Read_bit(c.type, 0xFFFFFFFFu), 0u) << "a negative bit number is out of range";
        Modify_bit(c.type, 0xFFFFFFFFu, 2);
        EXPECT_EQ(error_lines(), (std::vector<std::string>{prtlogic_error("Bit number out of range.", 684),
                                                           prtlogic_error("Bit number out of range.", 853),
                                                           prtlogic_error("Bit number out of range.", 684),
                                                           prtlogic_error("Bit number out of range.", 853)}));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), base));

        Clear_bit_array(c.type);
        EXPECT_EQ(std::count(base, base + (c.bits + 7) / 8, 0), long((c.bits + 7) / 8));
    }
    End_test_dialogue();
    for (uint16_t type : {5, 6, 8}) {
        EXPECT_EQ(Read_bit(type, 0), 0u);
        Modify_bit(type, 0, 1);
        Clear_bit_array(type);
        EXPECT_EQ(error_lines(), (std::vector<std::string>{prtlogic_error("Illegal bit array.", 693),
                                                           prtlogic_error("Illegal bit array.", 859),
                                                           prtlogic_error("Illegal bit array.", 567)}))
            << type;
    }
    EXPECT_EQ(presence_probe(), 1) << "a change of type 3 rereads the NPC presence";
}

TEST_F(BitArrays, ReadGivesTheMaskAndModesChangeOneBit) {
    Modify_bit(0, 9, 1);
    EXPECT_EQ(Read_bit(0, 9), 2u);
    EXPECT_EQ(GameState.quest_flags[1], 2);
    Modify_bit(0, 9, 2);
    EXPECT_EQ(Read_bit(0, 9), 0u);
    Modify_bit(0, 15, 1);
    Modify_bit(0, 14, 1);
    Modify_bit(0, 15, 0);
    EXPECT_EQ(GameState.quest_flags[1], 0x40);
    EXPECT_EQ(presence_probe(), 0) << "no NPC presence update";
}

// The checks run in the order type, allocation, range, mode; a failing call
// changes nothing and an illegal mode calls no NPC update.
TEST_F(BitArrays, ChecksRunInOrderAndChangeNothing) {
    GameState.npc_off_flags[1] = 0x5A;
    Modify_bit(3, 9, 3);
    EXPECT_EQ(GameState.npc_off_flags[1], 0x5A);
    Modify_bit(3, 49152, 7);  // range before mode
    Modify_bit(9, 0, 1);
    EXPECT_EQ(Read_bit(9, 0), 0u);
    Clear_bit_array(9);
    Modify_bit(5, 99999, 9);  // allocation before range and mode
    Modify_bit(0xFFFF, 0xFFFFFFFFu, 9);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 prtlogic_error("Illegal bit array access type.", 832),
                                 prtlogic_error("Bit number out of range.", 853),
                                 prtlogic_error("Illegal bit array type.", 796),
                                 prtlogic_error("Illegal bit array type.", 666),
                                 prtlogic_error("Illegal bit array type.", 552),
                                 prtlogic_error("Illegal bit array.", 859),
                                 prtlogic_error("Illegal bit array type.", 796),
                             }));
    EXPECT_EQ(presence_probe(), 0) << "no NPC presence update";
}

// ---- Party loading ------------------------------------------------------------

class PartyLoading : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {character(1), character(2)});
        // Character 2 in slot 1, character 1 in slot 3, slot 3 active.
        PartyList[0] = 3;
        PartyList[1] = 2;
        PartyList[3] = 1;
        GameState.hour = 13;
        GameState.minute = 59;
        GameState.time_step = 1000;
        GameState.time_substep = 0xBEEF;
    }

    static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(PartyLoading, LoadsEachPresentSlotAndFreesIt) {
    mount();
    ASSERT_EQ(Load_party_data(), 1);
    const PartyMemberHandleSet& s1 = PartyMemberHandles[0];
    const PartyMemberHandleSet& s3 = PartyMemberHandles[2];
    EXPECT_EQ(handle_bytes(s1.character_data), text(character(2)));
    EXPECT_EQ(handle_bytes(s3.character_data), text(character(1)));
    EXPECT_EQ(handle_bytes(s1.small_portrait), std::string(8, '\xA1'));
    EXPECT_EQ(handle_bytes(s3.small_portrait), std::string(9, '\xA2'));
    EXPECT_EQ(handle_bytes(s1.event_sets[0]), std::string(2, '\1'));
    EXPECT_EQ(handle_bytes(s1.event_sets[1]), std::string(2, '\2'));
    EXPECT_EQ(handle_bytes(s1.event_texts[1]), std::string(2, '\x22'));
    EXPECT_EQ(handle_bytes(s3.event_texts[0]), std::string(3, '\x33'));
    EXPECT_EQ(s3.event_sets[1] | s3.event_texts[1] | PartyMemberHandles[1].character_data, 0u);
    EXPECT_EQ(ActiveMemberHandle, s3.character_data);
    EXPECT_EQ(Time_step_of_day, 13 * 48 + 59 * 48 / 60);
    EXPECT_EQ(Time_substep_accumulator, 0u);

    // A change not written to CURRENT is gone after a reload: the record was
    // killed, not kept for reuse.
    Set_life_points(s1.character_data, 77);
    Free_party_data();
    EXPECT_EQ(allocated_handles(), 0);
    ASSERT_EQ(Load_party_data(), 1);
    EXPECT_EQ(Get_life_points(PartyMemberHandles[0].character_data), 0);
    Free_party_data();
    EXPECT_EQ(allocated_handles(), 0);

    // The freed numbers go to later blocks; leaving a game a second time
    // (a load that failed after a game) frees none of them.
    ASSERT_EQ(Load_party_data(), 1);
    Free_party_data();
    std::vector<uint32_t> later;
    for (int i = 0; i < 8; i++) later.push_back(MEM_AllocDefault(16));
    Free_party_data();
    for (uint32_t h : later) EXPECT_EQ(MEM_GetBlockSize(h), 16u) << h;
    EXPECT_EQ(ActiveMemberHandle, 0u);
    for (uint32_t h : later) MEM_FreeMemory(h);
    EXPECT_EQ(allocated_handles(), 0);
    expect_clean();
}

// A saved member's packet of more than 99 items is bounded to 99 when the
// party is loaded, with error 28, as a chest's packets are.
TEST_F(PartyLoading, PacketsOfMoreThan99AreBounded) {
    Record r = character_record();
    r.u8(10, 1).u16(18, 1).u16(20, 2);  // character 2's portrait and event sets
    const auto packet = [&](int offset, uint8_t quantity) { r.u8(offset, quantity).u16(offset + 4, 7); };
    packet(796, 200);          // backpack slot 1
    packet(796 + 6, 99);       // backpack slot 2
    packet(796 - 9 * 6, 150);  // body slot 1
    put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {character(1), r.bytes});
    mount();
    ASSERT_EQ(Load_party_data(), 1);
    const std::string bytes = handle_bytes(PartyMemberHandles[0].character_data);
    EXPECT_EQ(uint8_t(bytes[796]), 99);
    EXPECT_EQ(uint8_t(bytes[796 + 6]), 99);
    EXPECT_EQ(uint8_t(bytes[796 - 9 * 6]), 99);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{prtlogic_error("Too many items in packet.", 347),
                                                       prtlogic_error("Too many items in packet.", 347)}));
    Free_party_data();
}

// The active-member word may come from a saved game: outside 1-6 or on an
// empty slot there is no active member's handle.
TEST_F(PartyLoading, ActiveWordOutsideTheSlotsGivesNoHandle) {
    mount();
    for (uint16_t active : {0, 2, 7, 0xFFFF}) {
        PartyList[0] = active;
        ASSERT_EQ(Load_party_data(), 1);
        EXPECT_EQ(ActiveMemberHandle, 0u) << active;
        Free_party_data();
    }
    EXPECT_EQ(allocated_handles(), 0);
}

TEST_F(PartyLoading, TimeStepsComeFromTheSavedGameFromVersion76) {
    mount();
    struct Case {
        uint16_t restoring, version;
        uint16_t step;
        uint32_t accumulator;
    } cases[] = {{1, 75, 13 * 48 + 47, 0}, {1, 76, 1000, 0xBEEF}, {1, 138, 1000, 0xBEEF}, {0, 138, 13 * 48 + 47, 0}};
    for (const Case& c : cases) {
        restoring_saved_game = c.restoring;
        Saved_game_version = c.version;
        Time_substep_accumulator = 12345;
        ASSERT_EQ(Load_party_data(), 1);
        EXPECT_EQ(Time_steps_per_day, 1152);
        EXPECT_EQ(Time_step_of_day, c.step) << c.version;
        EXPECT_EQ(Time_substep_accumulator, c.accumulator) << c.version;
        Free_party_data();
    }
    restoring_saved_game = 0;
}

// Each batch that fails reports its line; the batches before it stay
// loaded, the failing one and those after it leave their handles 0.
TEST_F(PartyLoading, ABatchFailureReportsItsLineAndKeepsWhatWasLoaded) {
    struct Case {
        const char* missing;
        int line;
        int loaded;  // batches that succeeded
    } cases[] = {{"XLDLIBS/CURRENT/PRTCHAR0.XLD", 338, 0},
                 {"XLDLIBS/SMLPORT0.XLD", 371, 1},
                 {"XLDLIBS/EVNTSET0.XLD", 398, 2},
                 {"XLDLIBS/ENGLISH/EVNTTXT0.XLD", 407, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        put_game_files();
        put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {character(1), character(2)});
        // A handle of an earlier game: a failed load must not leave it behind.
        PartyMemberHandles[0].event_texts[0] = 0x7777;
        ASSERT_EQ(std::remove(host(c.missing).c_str()), 0);
        mount();
        EXPECT_EQ(Load_party_data(), 0);
        const auto lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), prtlogic_error("File access error.", c.line));
        const PartyMemberHandleSet& s1 = PartyMemberHandles[0];
        EXPECT_EQ(s1.character_data != 0, c.loaded >= 1);
        EXPECT_EQ(ActiveMemberHandle != 0, c.loaded >= 1);
        EXPECT_EQ(s1.small_portrait != 0, c.loaded >= 2);
        EXPECT_EQ(s1.event_sets[0] != 0, c.loaded >= 3);
        EXPECT_EQ(s1.event_texts[0], 0u);
        EXPECT_EQ(Status_area_calls.rows_created, 0u);
        Free_party_data();
        EXPECT_EQ(allocated_handles(), 0);
        expect_clean();
    }
}

// ---- Slot test and member keys ------------------------------------------------

class MemberKeys : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        mount();
        // Slot 1 active and healthy, 2 healthy, 3 empty, 4 condition bit 5,
        // 5 condition bit 8, 6 condition bit 0.
        const uint16_t conditions[6] = {0, 0, 0, 0x20, 0x100, 0x01};
        PartyList[0] = 1;
        for (int m = 1; m <= 6; m++) {
            if (m == 3) continue;
            PartyList[m] = uint16_t(10 + m);
            Record r = character_record();
            r.u16(30, conditions[m - 1]);
            PartyMemberHandles[m - 1].character_data = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        }
        // Action 67 (the new leader) takes place; the inventory action (66)
        // is only watched, its default refused.
        Start_action_watch({67, ACTION_OPEN_INVENTORY});
        Action_watch.hook = [](uint32_t record) {
            auto* a = Game_ToHostAs<ActionRecord>(record);
            if (a->action_type == ACTION_OPEN_INVENTORY) a->flags |= ACTION_FLAG_NO_DEFAULT;
        };
    }

    void TearDown() override {
        for (PartyMemberHandleSet& s : PartyMemberHandles)
            if (s.character_data) MEM_FreeMemory(s.character_data);
        GameDir::TearDown();
    }

    static uint16_t press(uint32_t key) {
        static InputEvent event;
        event = InputEvent{BLEV_KEY, 0, 0, key, 0, 0};
        return Handle_party_member_keys(0, Game_ToGame(&event));
    }
};

TEST_F(MemberKeys, PresenceIsSlotsOneToSixWithACharacter) {
    const uint16_t expected[8] = {0, 1, 1, 0, 1, 1, 1, 0};
    for (uint16_t m = 0; m < 8; m++) EXPECT_EQ(Party_member_present(m), expected[m]) << m;
    EXPECT_EQ(Party_member_present(0xFFFF), 0);
}

TEST_F(MemberKeys, TheTwelveKeysAgainstEveryKindOfMember) {
    struct Case {
        uint32_t key;
        uint16_t activated;  // member asked to become active, 0 none
        uint16_t opened;     // member whose inventory opens, 0 none
        bool message;        // system text 757 about the member
    } cases[] = {
        {'1', 0, 0, false},  // already active
        {'2', 2, 0, false},  {'3', 0, 0, false},  // empty slot
        {'4', 0, 0, false},  {'5', 0, 0, false},  {'6', 0, 0, false},
        {257, 0, 1, false},  {258, 0, 2, false},  {259, 0, 0, false},
        {260, 0, 0, true},   {261, 0, 5, false},  {262, 0, 6, false},
        {0x10000 + '2', 2, 0, false},  // only the low 16 bits are the key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PartyList[0] = 1;
        Action_watch.count = 0;
        Action_watch.last = ActionRecord{};
        Recorded_system_messages = {};
        Text_subject = 0;
        EXPECT_EQ(press(c.key), 1);
        EXPECT_EQ(Action_watch.count, c.activated || c.opened ? 1u : 0u);
        EXPECT_EQ(PartyList[0], c.activated ? c.activated : 1);
        EXPECT_EQ(Action_watch.last.action_type, c.opened ? ACTION_OPEN_INVENTORY : c.activated ? 67 : 0);
        if (c.opened) {
            EXPECT_EQ(Action_watch.last.actor_member, c.opened);
        }
        EXPECT_EQ(Recorded_system_messages.count, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(Recorded_system_messages.last, 757);
            EXPECT_EQ(Text_subject, PartyMemberHandles[3].character_data);
        }
    }
}

TEST_F(MemberKeys, OtherKeysAndAnOpenInventory) {
    for (uint32_t key : {uint32_t('7'), uint32_t('0'), 263u, 256u, uint32_t('a'), uint32_t('Q'), 0u})
        EXPECT_EQ(press(key), 0) << key;
    Inventory_open = 1;
    Inventory_member = 1;
    EXPECT_EQ(press(257), 1);
    EXPECT_EQ(Action_watch.count, 0u);
    EXPECT_EQ(press(258), 1);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.action_type, ACTION_OPEN_INVENTORY);
    EXPECT_EQ(Action_watch.last.actor_member, 2);
}

}  // namespace
