// The party's operations: activation and the game over against recording
// stand-ins, lookups and probes with a seeded rand, refusals and counts,
// damage and healing, and the level-up with fixture format texts.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "game_state_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/animation.h"
#include "src/game.h"
#include "src/experience_table.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/mainmenu.h"
#include "src/map/2d_path.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "support/requester_doubles.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "support/leaked_inks.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace party_test;

// The values follow the order of the records in SetUp, counted from 1. Byte 5 of an item record is
// the number of hands it takes, 2 for the first and 1 for the second.
enum : uint16_t { TWO_HANDED = 1, ONE_HANDED = 2 };

// Fixture texts: the numbers the party logic shows, with the level-up
// formats in the argument order the game's texts use.
struct FixtureText {
    uint16_t number;
    const char* text;
};
// The text table keeps addresses into these buffers, so they have to outlive the single test. Row
// i belongs to kTexts[i], and a text may have 39 characters plus the closing zero.
char fixture_texts[8][40];
const FixtureText kTexts[] = {
    {417, "Game over"},
    {545, "Who leads?"},
    {748, "%s L%u LP%d SP%d TP%d A%d"},
    {749, "%s L%u LP%d TP%d A%d"},
    {750, "%s is at 50"},
};

class PartyLogic : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        Record two = item_record(), one = item_record();
        two.u8(5, 2);
        one.u8(5, 1);
        put_item_files(item_list({two, one}), item_names({}));
        // Figure 1 of the small party graphics, for members who rejoin the trail.
        put_library("XLDLIBS/PARTKL0.XLD", {Bytes{1, 0, 1, 0, 0, 0, 5}});
        // The files must be written before mounting, and Init_items needs them mounted. The world
        // is reset last, when items and texts are in place.
        mount();
        ASSERT_EQ(Init_items(), 1);
        // The texts are copied anew for each test, which undoes the change that the test with the
        // longer format makes to row 3.
        for (size_t i = 0; i < std::size(kTexts); i++) {
            std::strcpy(fixture_texts[i], kTexts[i].text);
            SystemTextTable[kTexts[i].number] = Game_ToGame(fixture_texts[i]);
        }
        reset_world();
    }

    // The records are freed and the text entries cleared while the base fixture is still up. A
    // stale entry would leave later tests with a text that belongs to this fixture.
    void TearDown() override {
        for (uint32_t& h : handles) MEM_KillMemory(h);
        for (const FixtureText& t : kTexts) SystemTextTable[t.number] = 0;
        reset_world();
        GameDir::TearDown();
    }

    // The trail's follower list: members in slot order, 10 steps apart.
    static void trail_of(std::initializer_list<uint16_t> members) {
        follower_count = 0;
        for (uint16_t m : members) {
            // The position runs backwards round a ring of 256 steps: the first follower is at 0,
            // the second at 246 and the third at 236.
            party_followers[follower_count] = PartyFollower{m, 7, 9, uint16_t((256 - 10 * follower_count) & 0xFF)};
            follower_count++;
        }
    }
    static std::vector<uint16_t> trail_members() {
        std::vector<uint16_t> out;
        for (uint16_t i = 0; i < follower_count; i++) out.push_back(party_followers[i].member);
        return out;
    }

    static void reset_world() {
        DebugSwitch = 0;
        Dialogue_running = Dialogue_state = 0;
        Dialogue_partner = 0;
        In_combat = MapInfo.is_3d = Movement_module_flag = 0;
        Exit_party_figures();
        follower_count = 0;
        Game_over_flag = 0;
        MainMenuMode = 0;
        Stop_action_watch();
        Standin_selection = {};
        Standin_selection_answer = 0;
        Select_party_member_hook = &Standin_record_selection;
        Standin_text_windows.clear();
        Show_text_window_hook = &Standin_record_text_window;
        Standin_text_window_calls.clear();
        Standin_text_window_inks.clear();
        Recorded_system_messages = {};
        // The status area objects are made anew, so point changes and countdowns of an earlier
        // case are not seen by the next one.
        Make_status_area_objects();
    }

    // A character record with the given conditions and languages.
    static Record character(uint16_t conditions = 0, uint8_t languages = 1) {
        Record r = character_record();
        // Word 30 is a set of condition bits, with bit 0 for dead. Byte 8 is a set of language
        // bits: the default 1 is language 0, and 4 is language 2.
        return r.u16(30, conditions).u8(8, languages).text(CHARACTER_NAME_OFFSET, "Ann");
    }

    uint32_t keep(const Record& r) {
        // TearDown owns the handle from here on. A test may replace a member's record without
        // freeing the old one.
        handles.push_back(handle_with(std::string(r.bytes.begin(), r.bytes.end())));
        return handles.back();
    }

    // Puts the record into slot m as character number `number`.
    uint32_t join(uint16_t m, const Record& r, uint16_t number = 0) {
        const uint32_t h = keep(r);
        // The default character numbers are 11 to 16 for slots 1 to 6, which keeps them apart from
        // character 5, the one with rules of its own in a dialogue.
        PartyList[m] = number ? number : uint16_t(10 + m);
        // PartyList uses index 0 for the active member and counts slots from 1, while the handle
        // array starts at 0, hence m - 1.
        PartyMemberHandles[m - 1].character_data = h;
        return h;
    }

    void lead(uint16_t m) {
        // The active slot and the active handle are two separate globals that have to agree.
        // Passing 0 clears both and leaves the party without a leader.
        PartyList[0] = m;
        ActiveMemberHandle = m ? PartyMemberHandles[m - 1].character_data : 0;
    }

    Bytes record_of(uint16_t m) {
        const std::string s = handle_bytes(PartyMemberHandles[m - 1].character_data);
        return Bytes(s.begin(), s.end());
    }
    uint16_t word_of(uint16_t m, size_t at) {
        const Bytes b = record_of(m);
        return uint16_t(b[at] | b[at + 1] << 8);
    }

    // A character of the level and spell classes, with life 3 of 99 and
    // spell points 4 of 77.
    static Record at_level(uint8_t level, uint8_t spell_classes) {
        // The odd values 3, 99, 4 and 77 make it visible which point fields a level-up writes and
        // which it leaves as they were.
        return character().u8(5, level).u8(4, spell_classes).u16(202, 3).u16(204, 99).u16(208, 4).u16(210, 77);
    }
    // The record after Raise_character_level, read by bytes and words.
    struct Raised {
        std::string bytes;
        // The characters of the string may be signed, so each byte goes through uint8_t first.
        // Otherwise a low byte of 0x80 or more would spread its sign over the high byte.
        uint16_t word(size_t at) const { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
    };
    Raised raise(const Record& r, uint16_t gained) {
        const uint32_t h = keep(r);
        Raise_character_level(h, gained);
        return {handle_bytes(h)};
    }

    std::vector<uint32_t> handles;
};

// ---- Activation and the game over ------------------------------------------------

// Members: 1 active, 2 healthy, 3 condition 4, 4 character number 5,
// 5 speaks only language 2, 6 empty. The partner speaks language 0.
class Activation : public PartyLogic {
protected:
    void SetUp() override {
        PartyLogic::SetUp();
        join(1, character());
        join(2, character());
        join(3, character(1u << 4));
        join(4, character(), 5);
        join(5, character(0, 4));
        partner = keep(character(0, 1));
        lead(1);
        // The watch records actions of type 67, the type that activating a member performs.
        Start_action_watch(67);
    }
    uint32_t partner = 0;
};

TEST_F(Activation, RefusalsAndTextsPerCase) {
    // The rows also fix the order of the checks. The active member gets 1 even with the dialogue
    // state set, so that test comes first, and in combat the rules for dialogue state, character 5
    // and language are all skipped.
    struct Case {
        const char* name;
        uint16_t member;
        uint16_t dialogue, state, combat, debug;
        uint16_t result;
        uint16_t message;  // system text shown, 0 none
        uint16_t leader;   // active member afterwards
    } cases[] = {
        {"empty slot", 6, 0, 0, 0, 0, 0, 0, 1},
        {"out of range", 7, 0, 0, 0, 0, 0, 0, 1},
        {"condition 4", 3, 0, 0, 0, 0, 0, 0, 1},
        {"already active", 1, 1, 1, 0, 0, 1, 0, 1},
        {"healthy", 2, 0, 0, 0, 0, 1, 0, 2},
        {"dialogue state set", 2, 1, 1, 0, 0, 0, 0, 1},
        {"character 5 in a dialogue", 4, 1, 0, 0, 0, 0, 735, 1},
        {"no common language", 5, 1, 0, 0, 0, 0, 543, 1},
        {"no common language, debug", 5, 1, 0, 0, 1, 1, 0, 5},
        {"character 5 in combat", 4, 1, 0, 1, 0, 1, 0, 4},
        {"language in combat", 5, 1, 1, 1, 0, 1, 0, 5},
        {"character 5 outside a dialogue", 4, 0, 0, 0, 0, 1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leader, action count and messages start afresh in each case, because an accepted member
        // would otherwise still lead in the next one.
        lead(1);
        Action_watch.count = 0;
        Recorded_system_messages = {};
        if (c.dialogue) Start_test_dialogue(partner);
        else End_test_dialogue();
        Dialogue_state = c.state;
        In_combat = c.combat;
        DebugSwitch = c.debug;
        EXPECT_EQ(Activate_party_member(c.member), c.result);
        EXPECT_EQ(Recorded_system_messages.count, c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(Recorded_system_messages.last, c.message);
        }
        EXPECT_EQ(PartyList[0], c.leader);
        EXPECT_EQ(ActiveMemberHandle, PartyMemberHandles[c.leader - 1].character_data);
        // No action is performed for the member who already leads, although the result is 1.
        // Comparing the leader afterwards with 1 thus separates real activations from refusals and
        // from that case.
        const bool performed = c.leader != 1;
        ASSERT_EQ(Action_watch.count, performed ? 1u : 0u);
        if (performed) {
            const ActionRecord& a = Action_watch.last;
            EXPECT_EQ(a.flags, ACTION_FLAG_CHAIN_STARTED) << "the template's flags are 0";
            EXPECT_EQ(a.actor_kind, 1);
            EXPECT_EQ(a.actor_member, c.member);
            EXPECT_EQ(a.action_type, 67);
            EXPECT_EQ(a.value + a.sub_value, 0);
            // The action carries the routine that makes the member active as its default effect,
            // so the leader changes through the action and not before it.
            EXPECT_EQ(a.default_callback, Game_RoutineId(&Set_active_member));
        }
    }
}

// An event chain that takes the action decides the result: one that
// refuses its ordinary effect leaves the party without a leader, one that
// lets it take place at once makes the member active (once).
TEST_F(Activation, AChainThatAnswersTheAction) {
    // The active word is cleared before the action is performed. When the chain refuses the
    // ordinary effect nobody fills the word again, which is why the result is 0 and the old leader
    // is gone too.
    Start_action_watch(67, ActionAnswer::refuse);
    EXPECT_EQ(Activate_party_member(2), 0);
    EXPECT_EQ(PartyList[0], 0);
    EXPECT_EQ(ActiveMemberHandle, 0u);
    EXPECT_EQ(Action_watch.count, 1u);

    lead(1);
    // The chain has already carried out the effect when the action returns. The count of 1 shows
    // that no second action follows.
    Start_action_watch(67, ActionAnswer::carry_out);
    EXPECT_EQ(Activate_party_member(2), 1);
    EXPECT_EQ(PartyList[0], 2);
    EXPECT_EQ(ActiveMemberHandle, PartyMemberHandles[1].character_data);
    EXPECT_EQ(Action_watch.count, 1u);
}

TEST_F(Activation, TheNewLeaderHeadsTheTrailOutside3DMaps) {
    for (uint16_t map_3d : {0, 1}) {
        SCOPED_TRACE(map_3d);
        lead(1);
        MapInfo.is_3d = map_3d;
        // The new leader is taken out of the third place and put in front, and the others keep
        // their order: 1, 5, 2 becomes 2, 1, 5. On a 3D map the list stays as it is.
        trail_of({1, 5, 2});
        EXPECT_EQ(Activate_party_member(2), 1);
        EXPECT_EQ(trail_members(), map_3d ? (std::vector<uint16_t>{1, 5, 2}) : (std::vector<uint16_t>{2, 1, 5}));
    }
    // Slot 0 is not searched: a leader already at the head stays where it is.
    lead(1);
    MapInfo.is_3d = 0;
    trail_of({2, 1});
    EXPECT_EQ(Activate_party_member(2), 1);
    EXPECT_EQ(trail_members(), (std::vector<uint16_t>{2, 1}));
    // The second follower still has the position trail_of gave it, 256 - 10, so the list was left
    // untouched and not rebuilt.
    EXPECT_EQ(party_followers[1].position, 246);
}

TEST_F(Activation, ChoosingANewLeader) {
    // Member 2 and 4, 5 qualify; the player picks 5.
    Standin_selection_answer = 5;
    // The flag is set beforehand to show that choosing a leader clears it.
    Movement_module_flag = 1;
    Choose_new_active_member();
    EXPECT_EQ(Movement_module_flag, 0);
    EXPECT_EQ(Standin_selection.count, 1u);
    EXPECT_EQ(Standin_selection.title, 541);
    EXPECT_EQ(Standin_selection.text, SystemTextTable[545]);
    // 1 counts as well once the active word is cleared; 3 has condition 4,
    // 6 is empty.
    EXPECT_EQ(Standin_selection.offered, 0b011011);
    EXPECT_EQ(PartyList[0], 5);
    EXPECT_EQ(Game_over_flag, 0);

    // With the game-over flag set nothing changes.
    Game_over_flag = 1;
    // The record of the first selection is wiped, so a count of 0 proves that no second window was
    // asked for.
    Standin_selection = {};
    Choose_new_active_member();
    EXPECT_EQ(Standin_selection.count, 0u);
    EXPECT_EQ(PartyList[0], 5);
}

TEST_F(Activation, NobodyQualifiesInAndOutOfABattle) {
    for (uint16_t m : {1, 2, 4, 5}) {
        // Bit 9 keeps a character from acting without being dead. Member 3 already has condition 4
        // and slot 6 is empty, so nobody is left to lead.
        PartyMemberHandles[m - 1].character_data = keep(character(1u << 9));
    }
    In_combat = 1;
    Choose_new_active_member();
    // In a battle the selection is still called once, but finding nobody has no further effect: no
    // leader, no text and no game over.
    EXPECT_EQ(Standin_selection.count, 1u);
    EXPECT_EQ(PartyList[0], 0);
    EXPECT_EQ(Game_over_flag, 0);
    EXPECT_TRUE(Standin_text_windows.empty());

    In_combat = 0;
    // The top of the module stack is given a kind of its own, so that the test can see the game
    // over clear it before the main menu is pushed above it.
    Module_stack[Module_depth].kind = 4;
    Standin_call_counter = 0;
    const uint16_t depth = Module_depth;
    Choose_new_active_member();
    // The game-over sequence cleared the map's kind, then the main menu came on top.
    ASSERT_EQ(Module_depth, depth + 1);
    EXPECT_EQ(Module_stack[depth].kind, 0);
    EXPECT_EQ(Module_stack[Module_depth].kind, MAIN_MENU_KIND);
    // The game-over animation 11 was asked for once; this directory has no
    // FLICS0, so it failed as a missing file and asked the game to exit.
    EXPECT_EQ(+Animation.number, 11);
    EXPECT_EQ(+Animation.running, 0);
    const std::vector<std::string> errors = data_test::error_lines();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Velmor: File access error.\n(line 3020 of file src\\script)\n"),
              errors.end());
    EXPECT_EQ(Quit_flag, 1);
    // The missing animation set the quit flag, which is global and would reach the tests that
    // follow.
    Quit_flag = 0;
    ASSERT_EQ(Standin_text_windows, std::vector<std::string>{"Game over"});
    EXPECT_EQ(Standin_text_window_calls[0], 1u);
    EXPECT_EQ(MainMenuMode, 3);
    EXPECT_EQ(Game_over_flag, 1);
    // Takes the main menu off again, which brings the stack back to the depth the test found.
    Pop_module();
}

// The party's texts print in ink 1 whatever was drawn before them: a
// message (as traps, the light and the clock show them), a level gained and
// the game over.
TEST_F(PartyLogic, ItsTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    struct Case {
        const char* text;
        std::function<void()> show;
        const char* shown;
    } cases[] = {
        {"a message", [] { Show_party_message(417); }, "Game over"},
        {"a level gained",
         [this] {
             // With 25 experience points the member goes from level 1 to 4. Life is 4 x 12 = 48
             // and the three levels gained bring 3 x 2 = 6 training points, which gives the text
             // expected below.
             join(4, character().u8(5, 1).u16(22, 1).u16(228, 12).u16(234, 2).u32(238, 25));
             Check_party_level_up();
         },
         "Ann L4 LP48 TP6 A1"},
        {"the game over",
         [this] {
             join(1, character(1u << 9));
             Module_stack[Module_depth].kind = 4;
             const uint16_t depth = Module_depth;
             // The game over leaves the main menu on the stack, a kind on the module below, the
             // quit flag and an error entry. All of them are undone here because the same case
             // runs again for the next drawing.
             Choose_new_active_member();
             while (Module_depth > depth) Pop_module();
             Module_stack[Module_depth].kind = 0;
             Quit_flag = 0;
             ERROR_ClearStack();
         },
         "Game over"},
    };
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(leak.drawing) + ", then " + c.text);
            reset_world();
            std::memset(PartyList, 0, sizeof(uint16_t) * 7);
            // The foreign ink is left directly before the text is shown, so nothing between the
            // two can set the ink. The check on leave() guards against a drawing that leaves none,
            // which would make the test prove nothing.
            ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
            c.show();
            EXPECT_EQ(Standin_text_windows, std::vector<std::string>{c.shown});
            EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
        }
}

// ---- Refusals, lookups and counts ------------------------------------------------

TEST_F(Activation, RefusalTextsOfTheSelectionWindow) {
    // The answer is 0 for a character who may be chosen, the number of the text that explains the
    // refusal, or 0xFFFF for a refusal that has no text. A missing common language is text 129
    // here, while Activate_party_member shows 543.
    struct Case {
        const char* name;
        uint32_t character;
        uint16_t dialogue, state, combat, debug;
        uint16_t refusal;
    } cases[] = {
        {"healthy", PartyMemberHandles[1].character_data, 0, 0, 0, 0, 0},
        {"active", PartyMemberHandles[0].character_data, 0, 0, 0, 0, 0xFFFF},
        {"not in the party", partner, 0, 0, 0, 0, 0xFFFF},
        {"condition 4", PartyMemberHandles[2].character_data, 0, 0, 0, 0, 544},
        {"dialogue state set", PartyMemberHandles[1].character_data, 1, 1, 0, 0, 0xFFFF},
        {"character 5", PartyMemberHandles[3].character_data, 1, 0, 0, 0, 735},
        {"no common language", PartyMemberHandles[4].character_data, 1, 0, 0, 0, 129},
        {"no common language, debug", PartyMemberHandles[4].character_data, 1, 0, 0, 1, 0},
        {"character 5 in combat", PartyMemberHandles[3].character_data, 1, 0, 1, 0, 0},
        {"language in combat", PartyMemberHandles[4].character_data, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dialogue) Start_test_dialogue(partner);
        else End_test_dialogue();
        Dialogue_state = c.state;
        In_combat = c.combat;
        DebugSwitch = c.debug;
        EXPECT_EQ(Get_activation_refusal(c.character), c.refusal);
    }
    // The function only reports a text number. Showing it is left to the caller.
    EXPECT_EQ(Recorded_system_messages.count, 0u);
}

TEST_F(PartyLogic, LookupsAndStates) {
    // 0xFFFE sets every condition except bit 0, which proves that bit 0 alone decides whether a
    // character is alive.
    const uint32_t alive = join(1, character(0xFFFE)), dead = join(2, character(1)), bit9 = join(4, character(1u << 9));
    PartyList[3] = 0;
    EXPECT_EQ(Find_party_member(14), 4);
    EXPECT_EQ(Find_party_member(99), 0xFFFF);
    EXPECT_EQ(Find_party_member(0), 3);  // the first empty slot
    EXPECT_EQ(Find_member_by_handle(bit9), 4);
    EXPECT_EQ(Find_member_by_handle(0), 0xFFFF);  // empty slots hold handle 0
    const uint32_t stranger = keep(character());
    EXPECT_EQ(Find_member_by_handle(stranger), 0xFFFF);

    EXPECT_EQ(Character_is_alive(alive), 1);
    EXPECT_EQ(Character_is_alive(dead), 0);
    EXPECT_EQ(Character_is_alive(0), 0);
    EXPECT_EQ(Character_can_act(bit9), 0);
    EXPECT_EQ(Character_can_act(stranger), 1);
    EXPECT_EQ(Character_can_act(0), 0);
    EXPECT_EQ(Get_dead_member_combat_refusal(dead), 0);
    In_combat = 1;
    EXPECT_EQ(Get_dead_member_combat_refusal(dead), 759);
    EXPECT_EQ(Get_dead_member_combat_refusal(alive), 0);

    // Spell classes and knowledge: a mage knowing only spell 10 of class 2.
    Record mage = character();
    // Byte 4 is a set of spell classes, so 0x04 is class 2. The known spells are a 32-bit set per
    // class from offset 242 on, which puts class 2 at 250.
    mage.u8(4, 0x04).u32(242 + 4 * 2, 1u << 10);
    const uint32_t m = keep(mage), none = keep(character());
    EXPECT_EQ(Get_character_spell_classes(m), 0x04);
    EXPECT_EQ(Character_knows_spells(m), 1);
    EXPECT_EQ(Character_knows_spells(none), 0);
    DebugSwitch = 1;
    // With the debug switch on the answer is 1 whatever the record says, for the mage and for the
    // character without classes alike.
    EXPECT_EQ(Get_character_spell_classes(m), 1);
    EXPECT_EQ(Get_character_spell_classes(none), 1);
    DebugSwitch = 0;

    // Overload: strength 0 carries nothing, so any weight is too much; no
    // weight at capacity 0 is also at capacity.
    EXPECT_EQ(Character_is_overloaded(none), 1);
    Record strong = character();
    strong.u16(42, 1);
    EXPECT_EQ(Character_is_overloaded(keep(strong)), 0);
}

TEST_F(PartyLogic, EquipmentCounts) {
    // Slots 1 to 9 are the body and 10 to 33 the backpack. The equipped count is 3, from slots 3,
    // 7 and 9, and the backpack count adds up quantities, 10 + 5. Slot 2 has the item number but
    // no units and is not counted.
    Record r = character();
    put_packet(r, slot_at(7), 1, ONE_HANDED);
    put_packet(r, slot_at(9), 1, ONE_HANDED);
    put_packet(r, slot_at(12), 10, ONE_HANDED);
    put_packet(r, slot_at(30), 5, ONE_HANDED);
    put_packet(r, slot_at(4), 1, TWO_HANDED);
    put_packet(r, slot_at(3), 1, ONE_HANDED);
    put_packet(r, slot_at(2), 0, ONE_HANDED);  // no units: an empty packet
    const uint32_t h = keep(r);
    EXPECT_EQ(Count_equipped_item(h, ONE_HANDED), 3);
    EXPECT_EQ(Count_equipped_item(h, 0), 0) << "empty body slots hold no item";
    EXPECT_EQ(Count_backpack_item(h, ONE_HANDED), 15);
    EXPECT_EQ(Count_used_hands(h), 2);
    // Byte 2 of the record is the one thing that differs from the character before, and it raises
    // the count of used hands from 2 to 3 for the same items.
    r.u8(2, 1);
    EXPECT_EQ(Count_used_hands(keep(r)), 3);
    EXPECT_EQ(Backpack_is_full(h), 0);

    Record full = character();
    for (size_t s = 10; s <= 33; s++) put_packet(full, slot_at(s), 1, TWO_HANDED);
    EXPECT_EQ(Backpack_is_full(keep(full)), 1);
    // A quantity of 0 frees the slot even though the item number is still in the packet.
    put_packet(full, slot_at(21), 0, TWO_HANDED);
    EXPECT_EQ(Backpack_is_full(keep(full)), 0);
    expect_clean();
}

// ---- Probes ------------------------------------------------------------------------

// The generator's own formula, to find seeds for given first draws.
int32_t first_draw(uint32_t seed) {
    return int32_t(((seed * 1103515245u + 12345u) >> 16) & 0x7FFF);
}

TEST_F(PartyLogic, ProbesAgainstASeededRand) {
    Game_srand(7);
    ASSERT_EQ(Game_rand(), first_draw(7));

    // One seed per remainder 0-99 of the first draw.
    std::vector<uint32_t> seed_of(100, UINT32_MAX);
    // Tries seeds upwards from 0 and keeps the first one found for each remainder. UINT32_MAX
    // marks a remainder without a seed, and the loop ends once all 100 have one.
    for (uint32_t s = 0, found = 0; found < 100; s++)
        if (seed_of[first_draw(s) % 100] == UINT32_MAX) seed_of[first_draw(s) % 100] = s, found++;
    int successes = 0;
    for (uint32_t k = 0; k < 100; k++) {
        Game_srand(seed_of[k]);
        const uint16_t ok = Probe_value(50, 100);
        // A draw equal to the value still succeeds. A value of 50 in a range of 100 therefore wins
        // for the remainders 0 to 50, which is 51 cases and not 50.
        EXPECT_EQ(ok, k <= 50 ? 1 : 0) << k;
        successes += ok;
    }
    EXPECT_EQ(successes, 51);

    // No draw at or below 0, nor at or above the range.
    const struct {
        int16_t value;
        uint16_t result;
    } no_draw[] = {{0, 0}, {-5, 0}, {100, 1}, {150, 1}};
    for (const auto& c : no_draw) {
        Game_srand(3);
        EXPECT_EQ(Probe_value(c.value, 100), c.result) << c.value;
        // The next number is still the first one of seed 3, which shows that the probe itself drew
        // nothing. An extra draw would shift all random results after it.
        EXPECT_EQ(Game_rand(), first_draw(3)) << c.value;
    }

    Record r = character();
    // Attributes start at offset 42 and skills at 122, 8 bytes apart. A value of 100 succeeds and
    // a value of 0 fails for any seed, so the probes must read the right field to pass all 50
    // rounds.
    r.u16(42, 100).u16(42 + 8, 0).u16(122 + 8 * 2, 100);
    const uint32_t h = keep(r);
    for (uint32_t s = 0; s < 50; s++) {
        Game_srand(s);
        EXPECT_EQ(Probe_attribute(h, 0), 1);
        EXPECT_EQ(Probe_attribute(h, 1), 0);
        EXPECT_EQ(Probe_skill(h, 2), 1);
    }

    for (uint32_t s = 0; s < 500; s++) {
        const uint32_t r51 = uint32_t(first_draw(s)) % 51;
        Game_srand(s);
        const uint16_t v = Vary_value(100);
        // The result is the value times a percentage from 50 to 100, with the fraction dropped.
        // For 100 that is 50 plus the remainder; for 1 it is 0 except at exactly 100 percent.
        EXPECT_EQ(v, 50 + r51);
        Game_srand(s);
        EXPECT_EQ(Vary_value(1), r51 == 50 ? 1 : 0);
        Game_srand(s);
        // 60000 x 100 is 6000000, far beyond 16 bits, so the bounds would fail if the product were
        // cut to a word.
        const uint16_t big = Vary_value(60000);
        EXPECT_GE(big, 30000);
        EXPECT_LE(big, 60000);
    }
    EXPECT_EQ(Vary_value(0), 0);
}

// ---- Damage, healing and exhaustion -------------------------------------------------

TEST_F(PartyLogic, DamageAndHealing) {
    enum Op { DAMAGE, HEAL };
    // The columns removes and adds count changes to the trail. A death takes the member off the
    // trail only outside 3D maps and combat, and a healing that revives puts the member back only
    // outside 3D maps.
    struct Case {
        const char* name;
        Op op;
        uint16_t life, conditions;
        int16_t amount;
        uint16_t debug, map_3d, combat;
        uint16_t life_after, conditions_after;
        // The number shown is the amount asked for, not the points really gained: healing 30 of 35
        // by 20 shows 20. A member who dies or is revived shows none.
        int16_t shown;  // 0 none
        uint32_t removes, adds, messages;
    } cases[] = {
        {"30 - 10", DAMAGE, 30, 0, 10, 0, 0, 0, 20, 0, -10, 0, 0, 0},
        {"10 - 25 dies", DAMAGE, 10, 0, 25, 0, 0, 0, 0, 1, 0, 1, 0, 1},
        {"dies on a 3D map", DAMAGE, 10, 0, 25, 0, 1, 0, 0, 1, 0, 0, 0, 1},
        {"dies in combat", DAMAGE, 10, 0, 25, 0, 0, 1, 0, 1, 0, 0, 0, 1},
        {"already at 0", DAMAGE, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"debug switch", DAMAGE, 10, 0, 25, 1, 0, 0, 10, 0, 0, 0, 0, 0},
        {"damage 0", DAMAGE, 10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0},
        {"damage -3", DAMAGE, 10, 0, -3, 0, 0, 0, 10, 0, 0, 0, 0, 0},
        {"30/35 + 20", HEAL, 30, 0, 20, 0, 0, 0, 35, 0, 20, 0, 0, 0},
        {"30 + 32767 stops at 35", HEAL, 30, 0, 32767, 0, 0, 0, 35, 0, 32767, 0, 0, 0},
        {"heal with the debug switch", HEAL, 30, 0, 2, 1, 0, 0, 32, 0, 2, 0, 0, 0},
        {"dead + 5", HEAL, 0, 1, 5, 0, 0, 0, 5, 0, 0, 0, 1, 0},
        {"dead + 5 on a 3D map", HEAL, 0, 1, 5, 0, 1, 0, 5, 0, 0, 0, 0, 0},
        {"heal 0", HEAL, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {"heal -4", HEAL, 30, 0, -4, 0, 0, 0, 30, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        Record r = character(c.conditions);
        r.u16(202, c.life).u16(204, 35).u8(9, 1);
        join(2, r);
        // Slot 1 leads so that the death of member 2 is not the death of the active member. That
        // is why no case in the table asks for a new leader.
        lead(1);
        DebugSwitch = c.debug;
        MapInfo.is_3d = c.map_3d;
        In_combat = c.combat;
        // A living member walks behind the leader; a dead one is not on the trail.
        if (c.conditions & 1) trail_of({1});
        else trail_of({1, 2});
        const uint16_t followers_before = follower_count;
        if (c.op == DAMAGE) Damage_party_member(2, c.amount);
        else Heal_party_member(2, c.amount);
        EXPECT_EQ(word_of(2, 202), c.life_after);
        EXPECT_EQ(word_of(2, 30), c.conditions_after);
        ASSERT_NE(Status_member_object(2), nullptr);
        EXPECT_EQ(Status_member_object(2)->point_change, c.shown);
        // A visible change starts a countdown of 20 and a hidden one leaves it at 0, so both
        // fields of the object have to agree.
        EXPECT_EQ(Status_member_object(2)->change_countdown, c.shown ? 20 : 0);
        EXPECT_EQ(follower_count, followers_before + c.adds - c.removes);
        if (c.adds) {
            EXPECT_EQ(trail_members(), (std::vector<uint16_t>{1, 2}));
        }
        EXPECT_EQ(Recorded_system_messages.count, c.messages);
        if (c.messages) {
            // The message is 762 plus the number of the condition, and death is condition 0.
            EXPECT_EQ(Recorded_system_messages.last, 762);
        }
        EXPECT_EQ(Standin_selection.count, 0u);
    }
    // The active member's death asks for a new leader; a member of an empty
    // slot is left alone.
    reset_world();
    Record r = character();
    r.u16(202, 3).u16(204, 35);
    join(2, r);
    lead(2);
    // Damage equal to the remaining 3 points is already deadly. This time the victim leads the
    // party, so the selection window is asked for once.
    Damage_party_member(2, 3);
    EXPECT_EQ(Standin_selection.count, 1u);
    Heal_party_member(6, 5);
    Damage_party_member(6, 5);
    EXPECT_EQ(Status_member_object(6)->change_countdown, 0);
}

TEST_F(PartyLogic, CuringExhaustion) {
    for (uint16_t conditions : {uint16_t(1u << 3), uint16_t(0)}) {
        SCOPED_TRACE(conditions);
        Record r = character(conditions);
        // Strength 30 of 40 before; skill 1 raised to 25 above its 20;
        // attribute 8 at 0x8001 (negative read signed) below 5.
        r.u16(42, 30).u16(42 + 6, 40).u16(122 + 8, 25).u16(122 + 8 + 6, 20).u16(42 + 64, 0x8001).u16(42 + 64 + 6, 5);
        join(3, r);
        Cure_exhaustion(3);
        const bool cured = conditions != 0;
        EXPECT_EQ(word_of(3, 30), 0);
        EXPECT_EQ(word_of(3, 42), cured ? 40 : 30);
        // The saved value 20 is below the current 25, and curing takes over a saved value only
        // when it is higher. The gain made while exhausted is kept.
        EXPECT_EQ(word_of(3, 122 + 8), 25);
        // Read as signed, 0x8001 is -32767 and thus below the saved 5. An unsigned comparison
        // would see 32769 and leave it alone.
        EXPECT_EQ(word_of(3, 42 + 64), cured ? 5 : 0x8001);
        EXPECT_EQ(word_of(3, 42 + 2), 0);  // maximums untouched
    }
}

// ---- Level-up -------------------------------------------------------------------------

TEST_F(PartyLogic, LevelUpThroughTheCheck) {
    // The row for level 50 gains 49 levels at once: 50 x 12 = 600 life points and 49 x 2 = 98
    // training points. The level text comes first and the text for level 50 after it. A character
    // already at 50 gets neither.
    struct Case {
        const char* name;
        uint8_t character_class, level, spell_classes;
        uint32_t experience;
        uint16_t conditions;
        uint8_t level_after;
        uint16_t training_after;
        std::vector<std::string> messages;
    } cases[] = {
        {"class 0 with 24", 0, 1, 0, 24, 0, 1, 1, {}},
        {"class 0 with 25", 0, 1, 0, 25, 0, 4, 1 + 3 * 2, {"Ann L4 LP48 TP6 A1"}},
        {"class 0 with 250", 0, 1, 0, 250, 0, 5, 1 + 4 * 2, {"Ann L5 LP60 TP8 A1"}},
        {"class 7 to 50", 7, 1, 1, 0, 0, 50, 1 + 49 * 2, {"Ann L50 LP600 SP-50 TP98 A1", "Ann is at 50"}},
        {"above what it earned", 0, 9, 0, 25, 0, 9, 1, {}},
        {"at 50", 7, 50, 0, 0, 0, 50, 1, {}},
        {"dead", 0, 1, 0, 5000, 1, 1, 1, {}},
        {"class 10", 10, 1, 0, 100000, 0, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        Record r = character(c.conditions);
        r.u8(3, c.character_class).u8(5, c.level).u8(4, c.spell_classes);
        // Training points start at 1 so that the gain is seen to be added to them. The negative
        // spell points per level are shown only for the row with a spell class, because the other
        // rows use the format without SP.
        r.u16(22, 1).u16(228, 12).u16(230, uint16_t(-1)).u16(234, 2).u32(238, c.experience);
        join(4, r);
        Check_party_level_up();
        EXPECT_EQ(record_of(4)[5], c.level_after);
        EXPECT_EQ(word_of(4, 22), c.training_after);
        EXPECT_EQ(Standin_text_windows, c.messages);
    }
    // Set_experience runs the check; an empty slot between is skipped.
    reset_world();
    Record r = character();
    r.u8(5, 1);
    const uint32_t h = join(6, r);
    // No explicit check is called here. Reaching level 4 with one window proves that setting the
    // experience triggers it, and that it runs once.
    Set_experience(h, 25);
    EXPECT_EQ(record_of(6)[5], 4);
    EXPECT_EQ(Standin_text_windows.size(), 1u);
}

TEST_F(PartyLogic, RaisingALevel) {
    // Attacks are the new level divided by the levels per attack, kept between 1 and 4: level 7 /
    // 4 gives 1, 8 / 4 gives 2, and 40 / 4 = 10 is cut to 4. A divisor of 0 or below gives 1
    // attack.
    struct Case {
        uint8_t level;
        uint16_t gained;
        uint16_t levels_per_attack, life_per_level;
        int16_t spell_per_level;
        // Negative spell points per level appear in the message as they are, 3 x -3 = -9, but the
        // stored maximum stops at 0.
        uint16_t intelligence;
        uint8_t spell_classes;
        uint8_t attacks;
        uint16_t max_life, max_spell;
        std::string message;
    } cases[] = {
        {6, 1, 4, 1, 0, 0, 0, 1, 7, 0, "Ann L7 LP7 TP5 A1"},
        {7, 1, 4, 1, 0, 0, 0, 2, 8, 0, "Ann L8 LP8 TP5 A2"},
        {15, 1, 4, 1, 0, 0, 0, 4, 16, 0, "Ann L16 LP16 TP5 A4"},
        {10, 30, 4, 1, 0, 0, 0, 4, 40, 0, "Ann L40 LP40 TP150 A4"},
        {5, 1, 0, 12, 0, 0, 0, 1, 72, 0, "Ann L6 LP72 TP5 A1"},
        {5, 1, uint16_t(-2), 12, 0, 0, 0, 1, 72, 0, "Ann L6 LP72 TP5 A1"},
        {1, 2, 0, 5, 3, 65, 2, 1, 15, 15, "Ann L3 LP15 SP15 TP10 A1"},
        {1, 2, 0, 5, -3, 0, 2, 1, 15, 0, "Ann L3 LP15 SP-9 TP10 A1"},
        {1, 1, 0, 0xFFFF, 0, 0, 0, 1, 32767, 0, "Ann L2 LP32767 TP5 A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        reset_world();
        Record r = at_level(c.level, c.spell_classes);
        r.u16(226, c.levels_per_attack).u16(228, c.life_per_level).u16(230, uint16_t(c.spell_per_level));
        r.u16(234, 5).u16(42 + 8, c.intelligence);
        const Raised x = raise(r, c.gained);
        EXPECT_EQ(uint8_t(x.bytes[5]), c.level + c.gained);
        EXPECT_EQ(uint8_t(x.bytes[17]), c.attacks);
        EXPECT_EQ(x.word(204), c.max_life);
        EXPECT_EQ(x.word(202), 3);  // current points unchanged
        EXPECT_EQ(x.word(208), 4);
        // Without a spell class the maximum of spell points is not written at all, so the 77 from
        // at_level must still be there.
        EXPECT_EQ(x.word(210), c.spell_classes ? c.max_spell : 77);
        EXPECT_EQ(x.word(22), c.gained * 5);
        EXPECT_EQ(Standin_text_windows, std::vector<std::string>{c.message});
    }
}

// Points past the 16-bit range stay at 32767 instead of wrapping to 0.
TEST_F(PartyLogic, RaisingALevelStopsAt32767) {
    // The limit holds for each sum and product separately: 32000 + 1000 training points, a gain of
    // 49000, 40 x 1000 life points and 50 x 1000 spell points all end at 32767, while the other
    // fields of the same row keep their ordinary results.
    struct Case {
        const char* what;
        uint8_t level;
        uint16_t gained, life_per_level, training_per_level, training_before;
        int16_t spell_per_level;
        uint16_t max_life, max_spell, training;
    } cases[] = {
        {"32000 training points + 1000", 1, 1, 10, 1000, 32000, 0, 20, 0, 32767},
        {"a gain of 49 x 1000 training points", 1, 49, 10, 1000, 0, 0, 500, 0, 32767},
        {"maximum life 40 x 1000", 39, 1, 1000, 1, 0, 0, 32767, 0, 1},
        {"maximum spell points 50 x 1000", 49, 1, 1, 1, 0, 1000, 50, 32767, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_world();
        Record r = at_level(c.level, 2);
        r.u16(228, c.life_per_level).u16(230, uint16_t(c.spell_per_level)).u16(234, c.training_per_level);
        const Raised x = raise(r.u16(22, c.training_before), c.gained);
        EXPECT_EQ(x.word(204), c.max_life);
        EXPECT_EQ(x.word(210), c.max_spell);
        EXPECT_EQ(x.word(22), c.training);
        EXPECT_EQ(x.word(202), 3);
    }
}

// A format text that asks for more values than the message has gets zeros
// for them, never what lies beyond the arguments.
TEST_F(PartyLogic, AFormatAskingForMoreValuesGetsZeros) {
    // Row 3 is text 749, the format for characters without spell classes. It normally takes a name
    // and four numbers; this one asks for eight numbers.
    std::strcpy(fixture_texts[3], "%s %u %d %d %d|%d %d %d %d");
    Record r = character();
    // The four real values are level 1 + 2 = 3, life 3 x 2 = 6, training 2 x 1 = 2 and attacks 3 /
    // 1 = 3. The four places after the bar have no value and print as 0.
    r.u8(5, 1).u16(228, 2).u16(234, 1).u16(226, 1);
    Raise_character_level(keep(r), 2);
    EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"Ann 3 6 2 3|0 0 0 0"});
}

TEST(ExperienceLevels, TableEntries) {
    // This test has no fixture, so the table has to be built here before an entry is read.
    Build_experience_level_table();
    const std::pair<int, uint16_t> entries[] = {{0, 1}, {3, 1}, {4, 10}, {5, 22}, {6, 37},
                                                {10, 121}, {20, 506}, {30, 1141}, {40, 2026}, {49, 3036}};
    for (const auto& [l, v] : entries) EXPECT_EQ(ExperienceLevelTable[l], v) << l;
}

}  // namespace
