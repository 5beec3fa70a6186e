// The battle's start, module, clock and outcome: backgrounds by the hour,
// the combat view's clock, headless battles to each outcome with the
// party's orders written into the records and the stand-in round button,
// and set-up failures that replay nothing and free nothing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "combat_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/debug_keys.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/map/npc_sight.h"
#include "src/ui/layers.h"
#include "src/ui/textinput.h"
#include "src/ui/userface.h"
#include "tests/support/battle_driver.h"
#include "tests/support/comob_world_doubles.h"
#include "zk/blev.h"
#include "zk/opm.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

using namespace combat_test;
using battle_test::Battle;
using Bytes = battle_test::Bytes;

std::string combat_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\combat\\combat)\n";
}

TEST(CombatBackground, DayNightAndRange) {
    struct Case {
        uint16_t background, hour, shown;
    };
    const Case cases[] = {
        {0, 12, 1},  {25, 12, 1}, {20, 2, 1},  {3, 2, 17},  {3, 18, 3},  {3, 4, 3},  {3, 3, 17},
        {12, 19, 18}, {14, 0, 13}, {15, 23, 19}, {1, 2, 1}, {19, 2, 19}, {13, 2, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Combat_background_at(c.background, c.hour), c.shown) << c.background << " at " << c.hour;
}

class CombatClock : public ::testing::Test {
protected:
    void SetUp() override {
        Recorded_comob_world = {};
        Combat_scene_animated = 1;
        Combat_over = 0;
        Combat_tick_accumulator = 0;
        Combat_step_phase = 0;
        Monster_count = 0;
    }
    void TearDown() override { Combat_scene_animated = 0; }
};

TEST_F(CombatClock, TicksStepsAndAnimation) {
    // The clock counts the ticks passed since the frame before: Frame_ticks
    // less the one Run_module_frame adds.
    struct Case {
        const char* what;
        uint32_t ticks;
        uint16_t accumulator_before;
        uint16_t steps, accumulator_after;
    };
    const Case cases[] = {
        {"one tick adds one", 1, 0, 0, 1},
        {"a frame within the same tick adds nothing", 0, 2, 0, 2},
        {"five ticks: two steps, one left", 5, 2, 2, 1},
        {"60 ticks: 20 steps, counted up to 15", 60, 0, 15, 0},
        {"the accumulator stays below 32001", 39999, 0, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded_comob_world = {};
        Frame_ticks = c.ticks + 1;
        Combat_tick_accumulator = c.accumulator_before;
        Run_combat_frame(0);
        EXPECT_EQ(Combat_steps_this_frame, c.steps);
        if (std::string(c.what).find("32001") == std::string::npos)
            EXPECT_EQ(Combat_tick_accumulator, c.accumulator_after);
        else
            EXPECT_EQ(Combat_tick_accumulator, 39999 - 32000 - 3 * Recorded_comob_world.updates);
        EXPECT_EQ(First_step_of_frame, Recorded_comob_world.updates ? 0 : 1);
    }
    // Every third step animates: 10 steps from phase 0 animate 3 times.
    Combat_step_phase = 0;
    Combat_tick_accumulator = 0;
    Recorded_comob_world = {};
    Frame_ticks = 31;
    Run_combat_frame(0);
    EXPECT_EQ(Recorded_comob_world.updates, 10u);
    EXPECT_EQ(Recorded_comob_world.animations, 3u);
    EXPECT_EQ(Combat_step_phase, 1);
    // A still scene runs nothing and keeps no ticks.
    Combat_scene_animated = 0;
    Combat_tick_accumulator = 2;
    Run_combat_frame(0);
    EXPECT_EQ(Combat_tick_accumulator, 0);
    EXPECT_EQ(Combat_steps_this_frame, 0);
}

// One update per 3 ticks, 20 a second, at 1, 2, 3 and 5 ticks a frame: the
// frames run through Run_module_frame with the combat frame as the module's
// frame, on a clock that only counts the ticks; after 60 ticks the updates
// and their animation steps are within one of 20 and 20 / 3.
TEST_F(CombatClock, TwentyUpdatesASecondAtEveryFrameLength) {
    const uint32_t saved_frame = Module_stack[Module_depth].frame;
    Module_stack[Module_depth].frame = Game_RoutineId(&Run_combat_frame);
    for (uint32_t per_frame : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(per_frame);
        Combat_tick_accumulator = 0;
        Combat_step_phase = 0;
        timer_value = 5000;
        Last_frame_tick = 0;
        Run_module_frame();
        Recorded_comob_world = {};
        uint32_t counted = 0;
        for (uint32_t t = 0; t < 60; t += per_frame) {
            timer_value += per_frame;
            Run_module_frame();
            counted += Combat_steps_this_frame;
        }
        EXPECT_NEAR(Recorded_comob_world.updates, 20, 1);
        EXPECT_EQ(counted, Recorded_comob_world.updates);
        EXPECT_NEAR(Recorded_comob_world.animations, 20 / 3, 1);
    }
    Module_stack[Module_depth].frame = saved_frame;
}

// Member 1 (skill 0 of 100, critical skill 0, damage 50) on formation tile
// `tile`; the group's monster on square 8 with the life given and a packet
// of item 5 in its backpack; the monster's experience value is 40.
class Battles : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        Free_loot_list();
        GameState.map = 12;
        GameState.hour = 12;
        Comob_init_answer = 1;
        Recorded_comob_world = {};
        Quit_flag = Restart_flag = Game_over_flag = 0;
        Exit_reason = 0;
        NPC_encounter_pause = 0;
    }
    void TearDown() override {
        while (Module_depth > 0) Pop_module();
        if (Back_buffer_OPM.flags & OPM_FLAG_VALID) OPM_Del(Game_ToGame(&Back_buffer_OPM));
        if (Screen_OPM.flags & OPM_FLAG_VALID) OPM_Del(Game_ToGame(&Screen_OPM));
        Quit_flag = Restart_flag = Game_over_flag = 0;
        Exit_reason = 0;
        Comob_init_answer = 1;
        CombatTest::TearDown();
    }

    static Bytes monster_record(uint16_t life, uint16_t skill0 = 0, uint16_t damage = 0) {
        Record r = monster(life);
        r.u16(skill_at(0), skill0).u16(skill_at(2), 0).u16(kDamage, damage).u16(32, 40).u16(214, 0).u8(17, 1);
        r.u8(736 + 6 * 10, 1).u16(736 + 6 * 10 + 4, 5);
        return r.bytes;
    }

    void files(Bytes monster, int backgrounds = 19, int icons = 16, std::vector<int> squares = {8}) {
        battle_test::put_battle_files([this](const std::string& rel, const std::vector<Bytes>& b) { put_library(rel, b); },
                                      squares, {monster}, backgrounds, 2, icons);
        mount();
    }

    void member_on(uint8_t tile, uint16_t life = 50) {
        join(1, fighter(life).u16(skill_at(0), 100).u16(skill_at(2), 0).u16(kDamage, 50).u16(attribute_at(0), 0).u8(17, 1));
        PartyList[0] = 1;
        GameState.formation_positions[0] = tile;
    }

    // The screen's and the back buffer's pixel maps, filled with 5 and 77;
    // TearDown deletes them.
    void screen_maps() {
        ASSERT_FALSE(Screen_OPM.flags & OPM_FLAG_VALID);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        fill_screen_maps();
    }
    static void fill_screen_maps() {
        std::memset(Game_ToHost(Screen_OPM.data), 5, 360 * 240);
        std::memset(Game_ToHost(Back_buffer_OPM.data), 77, 360 * 240);
    }

    static void order(uint16_t action, uint16_t square = 0) {
        CombatParticipant& p = Party_participants[0];
        p.action = action;
        std::memcpy(p.parameters, &square, 2);
    }
};

TEST_F(Battles, WonTheLootAndTheNpcsBit) {
    files(monster_record(10));
    member_on(0);
    Battle b([] {
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_WON);
    EXPECT_EQ(b.driver().turns, 1u);
    EXPECT_NE(Read_bit(NPC_OFF_BIT_ARRAY, 11 * 96 + 7), 0u);
    // The monster's packet in the loot; this directory has no full-body
    // pictures, so the loot screen gave up at once and shared the
    // experience (the monster's 40) all the same.
    EXPECT_EQ(b.driver().loot, std::vector<uint16_t>{5});
    EXPECT_EQ(Get_experience(handle(1)), 40u);
    // The messages of the round: the unarmed attack, the damage.
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{TEXT_ATTACK_UNARMED, TEXT_DAMAGE}));
    EXPECT_EQ(show_test::Recorded_shows.events[1].event, SHOW_APPEARANCE);
    EXPECT_EQ(show_test::Recorded_shows.events[2].event, SHOW_CLOSE_ATTACK);
    EXPECT_EQ(show_test::Recorded_shows.events[3].event, SHOW_HIT);
    EXPECT_EQ(show_test::Recorded_shows.events[4].event, SHOW_DEATH);
    EXPECT_EQ(In_combat, 0);
    EXPECT_EQ(Combat_background_data, 0u);
    EXPECT_EQ(Loot_list_handle, 0u);
    EXPECT_EQ(Recorded_comob_world.deletes, 1u);
    EXPECT_EQ(Recorded_comob_world.transparency_subfile, 1);
    // Without an NPC no bit is touched.
    Free_loot_list();
    Clear_bit_array(NPC_OFF_BIT_ARRAY);
    Battle again([] {
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 0xFFFF), COMBAT_WON);
    for (uint32_t bit = 0; bit < 96 * 20; bit++) ASSERT_EQ(Read_bit(NPC_OFF_BIT_ARRAY, bit), 0u) << bit;
}

// The battle's screen goes back to the back buffer above the status area
// only: a member strip that has not changed is not drawn again, so a copy
// over it would leave its portrait wiped.
TEST_F(Battles, TheStatusAreaStaysAsItWasAfterTheBattle) {
    files(monster_record(10));
    member_on(0);
    ASSERT_NO_FATAL_FAILURE(screen_maps());
    const auto* screen = Game_ToHostAs<uint8_t>(Screen_OPM.data);
    Battle b([] {
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 0xFFFF), COMBAT_WON);
    EXPECT_EQ(screen[360 * 100 + 180], 77) << "the back buffer above the status area";
    EXPECT_EQ(std::count(screen + 360 * 192, screen + 360 * 240, 5), 360 * 48) << "the status area untouched";
}

// A battle whose window closed with a square in a look (lit under the
// pointer, or pressed) leaves it to no later battle: the next battle's
// window, the whole of it, is drawn as the first battle's was before the
// look, until the pointer is on a square. The look is put on square (5, 2),
// which stands empty with the one below it, so no icon covers its box.
std::vector<uint8_t> g_plain, g_looked, g_next;
uint16_t g_look_method = 0;
std::vector<uint8_t> tactical_window() {
    const auto* screen = Game_ToHostAs<uint8_t>(Screen_OPM.data);
    std::vector<uint8_t> out;
    for (int y = TACTICAL_WINDOW_Y; y < TACTICAL_WINDOW_Y + TACTICAL_WINDOW_HEIGHT; y++)
        out.insert(out.end(), screen + 360 * y + TACTICAL_WINDOW_X,
                   screen + 360 * y + TACTICAL_WINDOW_X + TACTICAL_WINDOW_WIDTH);
    return out;
}
uint16_t icon_5_2() {
    for (uint16_t h = 1; h <= UI_MAX_OBJECTS; h++) {
        const UiObject* o = UI_Object(h);
        if (!o || o->ui_class != Participant_icon_class()) continue;
        const auto* i = reinterpret_cast<const ParticipantIcon*>(o);
        if (i->column == 5 && i->row == 2) return h;
    }
    return 0;
}

TEST_F(Battles, ANewBattlesWindowShowsNoSquareInTheLastBattlesLook) {
    files(monster_record(10));
    member_on(0);
    ASSERT_NO_FATAL_FAILURE(screen_maps());
    for (uint16_t method : {UI_HIGHLIGHT, UI_PRESSED}) {
        SCOPED_TRACE(method == UI_HIGHLIGHT ? "lit" : "pressed");
        fill_screen_maps();
        g_plain.clear();
        g_looked.clear();
        g_next.clear();
        g_look_method = method;
        {
            Battle first([] {
                ASSERT_EQ(Square_occupant(2 * 6 + 5), nullptr);
                ASSERT_EQ(Square_occupant(3 * 6 + 5), nullptr);
                g_plain = tactical_window();
                Execute_method(icon_5_2(), g_look_method, 0);
                g_looked = tactical_window();
                order(COMBAT_ACTION_CLOSE, 8);
                Start_round_from_button();
            });
            EXPECT_EQ(Start_combat(1, 1, 0xFFFF), COMBAT_WON);
        }
        ASSERT_FALSE(g_plain.empty());
        ASSERT_NE(g_looked, g_plain) << "the look shows in the window";
        Free_loot_list();
        fill_screen_maps();
        Battle next([] {
            g_next = tactical_window();
            order(COMBAT_ACTION_CLOSE, 8);
            Start_round_from_button();
        });
        EXPECT_EQ(Start_combat(1, 1, 0xFFFF), COMBAT_WON);
        ASSERT_EQ(g_next.size(), g_plain.size());
        size_t differing = 0;
        for (size_t i = 0; i < g_plain.size(); i++) differing += g_next[i] != g_plain[i];
        EXPECT_EQ(differing, 0u) << "pixels of the window not drawn as in the first battle";
    }
}

// The debug mode's memory check (Alt+F1) during a battle and after it: every
// block the battle takes (the monsters' private copies, the tactical
// window's background) has a file type, so the check finds nothing to report.
TEST_F(Battles, TheMemoryCheckFindsNothingDuringAndAfterTheBattle) {
    files(monster_record(10));
    member_on(0);
    static int during = -1;
    static uint16_t errors_during = 0;
    during = -1;
    Battle b([] {
        const uint16_t before = ERROR_num_errors;
        during = MEM_CheckMemory();
        errors_during = uint16_t(ERROR_num_errors - before);
        // What it reported is not left for the battle's display to wait on.
        while (ERROR_num_errors > before) ERROR_PopError();
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_WON);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(errors_during, 0);
    // (The fixture's directory lacks the loot screen's pictures: their
    // entries stay on the stack; the check must add none.)
    const uint16_t before = ERROR_num_errors;
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_EQ(ERROR_num_errors, before);
}

// The debug mode's test battle (Alt+F8) pressed during a battle starts no
// battle inside it: battles nested without end ran out of memory and stack.
TEST_F(Battles, TheTestBattleKeyDoesNothingDuringABattle) {
    files(monster_record(10));
    member_on(0);
    static int depth = 0, deepest = 0;
    depth = deepest = 0;
    Battle b([] {
        depth++;
        deepest = std::max(deepest, depth);
        if (depth == 1) Start_test_combat();
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
        depth--;
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_WON);
    EXPECT_EQ(deepest, 1);
}

// The game quit (Alt+F3) and a text input opened (Alt+F4, the screenshot's
// name) while the battle is set up: the input returns at once and stays
// open, and the combat screen's layer goes on above the input's, so the two
// stacks cross. Leaving the game from there removes the combat screen once,
// leaves no layer or module behind (the layer depth wrapped below 0), and
// a battle afterwards runs whole.
TEST_F(Battles, LeavingTheGameWithATextInputOpenedDuringTheSetUp) {
    files(monster_record(10));
    member_on(0);
    const uint16_t modules = Module_depth, layers = Object_layer_depth;
    static bool asked;
    asked = false;
    {
        Battle b([] { battle_test::end_battle(COMBAT_WON); });
        UI_refresh_hook = [] {
            if (!asked && In_combat && !Tactical_window) {
                asked = true;
                Quit_flag = 1;
                static char name[16];
                name[0] = 0;
                Edit_text_line(10, 10, 96, 12, Game_ToGame(name));
            }
            battle_test::run_turn();
        };
        EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_RUNNING);
    }
    ASSERT_TRUE(asked);
    ASSERT_EQ(Module_depth, modules + 2);
    ASSERT_EQ(Object_layer_depth, layers + 2);
    Remove_modules_above(modules);
    EXPECT_EQ(Module_depth, modules);
    EXPECT_EQ(Object_layer_depth, layers);
    EXPECT_EQ(In_combat, 0);
    EXPECT_EQ(Tactical_window, 0);

    Quit_flag = 0;
    Exit_reason = 0;
    Battle again([] {
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 0xFFFF), COMBAT_WON);
    EXPECT_EQ(again.driver().turns, 1u);
    EXPECT_EQ(Module_depth, modules);
    EXPECT_EQ(Object_layer_depth, layers);
}

TEST_F(Battles, FledFromRowFourWithThePause) {
    files(monster_record(10));
    member_on(6);
    Battle b([] {
        order(COMBAT_ACTION_FLEE);
        Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_FLED);
    EXPECT_EQ(NPC_encounter_pause, COMBAT_FLEE_PAUSE);
    EXPECT_EQ(Read_bit(NPC_OFF_BIT_ARRAY, 11 * 96 + 7), 0u);
    // The flight's condition is gone again.
    EXPECT_EQ(Get_conditions(handle(1)) & (1u << CONDITION_FLED), 0);
    EXPECT_EQ(Combat_messages.numbers.front(), TEXT_FLEE);
}

TEST_F(Battles, FleeingFromRowThreeDoesNothing) {
    files(monster_record(10));
    member_on(0);
    Battle b([] {
        if (Party_participants[0].action == COMBAT_ACTION_FLEE) battle_test::end_battle(COMBAT_BROKEN_OFF);
        else order(COMBAT_ACTION_FLEE), Start_round_from_button();
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_BROKEN_OFF);
    EXPECT_EQ(b.driver().turns, 2u) << "the flight stayed chosen";
    EXPECT_EQ(NPC_encounter_pause, 0);
}

// The monster beside member 1 (square 18) hits with its natural weapons.
TEST_F(Battles, DefeatedShowsTheGameOver) {
    files(monster_record(10, 100, 500), 19, 16, {13});
    member_on(0, 20);
    Battle b([] { Start_round_from_button(); });
    data_test::error_lines();
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_DEFEATED);
    EXPECT_EQ(Game_over_flag, 1);
    EXPECT_EQ(In_combat, 0);
    // This directory has no FLICS0: the game-over animation (11) cannot be
    // read, and the lost battle ends the game with "File access error"
    // (what demo_gen --check reports of such a directory).
    const std::vector<std::string> errors = data_test::error_lines();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Velmor: File access error.\n(line 3020 of file src\\script)\n"),
              errors.end());
    EXPECT_EQ(Quit_flag, 1);
}

// Member 1 at full life acts at random (condition 10, from a battle
// before); beside her (square 18) a monster. Neither can hurt the other
// (close-range skill 0 on both sides). She takes no orders and nothing in
// the battle cures her: the party is defeated in the first round, and the
// game is over (its text shown, its animation asked for), with no loot and
// no victory over the NPC.
TEST_F(Battles, APartyActingAtRandomIsDefeatedInTheFirstRound) {
    files(monster_record(10), 19, 16, {13});
    member_on(0);
    set_character_word(handle(1), kConditions, 1u << CONDITION_RANDOM);
    set_character_word(handle(1), skill_at(0), 0);
    set_text(417, "All is lost.");
    Battle b([] { Start_round_from_button(); });
    data_test::error_lines();
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_DEFEATED);
    EXPECT_EQ(b.driver().turns, 1u);
    EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"All is lost."});
    EXPECT_EQ(Game_over_flag, 1);
    const std::vector<std::string> errors = data_test::error_lines();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Velmor: File access error.\n(line 3020 of file src\\script)\n"),
              errors.end());
    EXPECT_FALSE(b.driver().loot_shown);
    EXPECT_EQ(Read_bit(NPC_OFF_BIT_ARRAY, 11 * 96 + 7), 0u);
    EXPECT_EQ(Get_life_points(handle(1)), 50);
    EXPECT_EQ(In_combat, 0);
}

TEST_F(Battles, BrokenOffByTheStrategyWithoutThePause) {
    // Strategy 9 breaks the battle off at its first hit on a party of one.
    Bytes m = monster_record(10, 100, 3);
    m[kStrategy] = 9;
    files(m, 19, 16, {13});
    member_on(0, 200);
    Battle b([] { Start_round_from_button(); });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_BROKEN_OFF);
    EXPECT_EQ(NPC_encounter_pause, 0);
    EXPECT_EQ(b.driver().turns, 1u);
    EXPECT_EQ(Game_over_flag, 0);
}

TEST_F(Battles, RestartSkipsTheOutcome) {
    files(monster_record(10));
    member_on(0);
    Battle b([] {
        Restart_flag = 1;
        battle_test::end_battle(COMBAT_WON);
    });
    EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_WON);
    EXPECT_EQ(Read_bit(NPC_OFF_BIT_ARRAY, 11 * 96 + 7), 0u);
    EXPECT_FALSE(b.driver().loot_shown);
    EXPECT_EQ(Loot_list_handle, 0u);
}

// A missing background after a won battle: result 0, error 4 at line 419,
// nothing of the battle before replayed; the game goes on with the map.
TEST_F(Battles, MissingBackgroundReplaysNothing) {
    files(monster_record(10), 2);
    member_on(0);
    {
        Battle b([] {
            order(COMBAT_ACTION_CLOSE, 8);
            Start_round_from_button();
        });
        ASSERT_EQ(Start_combat(1, 1, 7), COMBAT_WON);
    }
    data_test::error_lines();
    const uint32_t experience = Get_experience(handle(1));
    Battle b([] { battle_test::end_battle(COMBAT_WON); });
    EXPECT_EQ(Start_combat(1, 5, 3), COMBAT_RUNNING);
    const std::vector<std::string> errors = data_test::error_lines();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), combat_error("File access error.", 419));
    EXPECT_EQ(b.driver().turns, 0u);
    EXPECT_EQ(Read_bit(NPC_OFF_BIT_ARRAY, 11 * 96 + 3), 0u);
    EXPECT_EQ(Get_experience(handle(1)), experience);
    EXPECT_EQ(Quit_flag, 0);
    EXPECT_EQ(In_combat, 0);
    EXPECT_EQ(Combat_background_data, 0u);
}

// The COMOB world, the party or the monsters cannot be set up: the game run
// ends (exit code 1); what the set-up made is freed once, and a later
// battle on good files is whole.
TEST_F(Battles, SetUpFailuresEndTheRun) {
    struct Case {
        const char* what;
        int icons;
        std::vector<int> squares;
        uint16_t comobs;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"COMOB world", 16, {8}, 0, {}},
        {"party's icon", 1, {8}, 1, {combat_error("File access error.", 2292)}},
        {"empty group", 16, {}, 1, {combat_error("Empty monster group.", 2411)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files(monster_record(10), 19, c.icons, c.squares);
        member_on(0);
        Comob_init_answer = c.comobs;
        Recorded_comob_world = {};
        data_test::error_lines();
        Battle b([] { battle_test::end_battle(COMBAT_WON); });
        EXPECT_EQ(Start_combat(1, 1, 7), COMBAT_RUNNING);
        const std::vector<std::string> errors = data_test::error_lines();
        EXPECT_EQ(errors.empty(), c.errors.empty());
        if (!errors.empty() && !c.errors.empty()) {
            EXPECT_EQ(errors.back(), c.errors.back());
        }
        EXPECT_EQ(Quit_flag, 1);
        EXPECT_EQ(Exit_reason, 1);
        EXPECT_EQ(b.driver().turns, 0u);
        EXPECT_EQ(In_combat, 0);
        EXPECT_EQ(Combat_background_data, 0u);
        EXPECT_EQ(+Party_participants[0].tactical_icon, 0u);
        EXPECT_EQ(Recorded_comob_world.deletes, c.comobs ? 1u : 0u);
        Quit_flag = 0;
        Exit_reason = 0;
    }
    files(monster_record(10));
    Comob_init_answer = 1;
    data_test::error_lines();
    Battle b([] {
        order(COMBAT_ACTION_CLOSE, 8);
        Start_round_from_button();
    });
    // Group 2: the empty group 1 of the case before stays cached.
    EXPECT_EQ(Start_combat(2, 1, 7), COMBAT_WON);
    // Only the loot screen's missing picture is reported.
    const std::vector<std::string> errors = data_test::error_lines();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Velmor: File access error.\n(line 679 of file src\\invento)\n");
}

}  // namespace
