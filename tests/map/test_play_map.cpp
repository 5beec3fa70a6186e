// The whole game on its maps, run by the play driver (prog_play_map.cpp)
// on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/xld_writer.h"
#include "tools/demo_gen/demo_data.h"
#include "support/automap_model.h"
#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_map";

// Map 300 (environment 1, daylight): a right click near the party, the
// highlight following the pointer to the sign, release. The menu holds
// what the sign's square offers (Examine), Rest refused with 603 (no hours
// without rest yet), Main menu; talk, touch, use, take hidden by the
// square's modes, transport (no transport here), automap (2D) and Wait
// (environment 1) hidden. Main menu opens mode 1. On the clearing
// (environment 0, SAVE.099) Wait shows, Rest does not; waiting 2 hours
// moves the clock 2 x 48 steps and the hours without rest stay.
TEST(PlayMap, PopupMenuOnTheMapAndWaiting) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "popup seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* c : {"sign first target", "sign first frame", "sign second target", "sign frame follows",
                          "clearing first target", "clearing first frame", "selection ended", "back on the map"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("menu_300"), "T14 7 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("main_menu_mode"), "1");
    EXPECT_EQ(r.value("menu_301"), "T14 723 696") << r.log();
    EXPECT_EQ(r.value("wait_steps"), "96");
    EXPECT_EQ(r.value("wait_hours"), "2");
    EXPECT_EQ(r.value("wait_without_rest"), "0");
}

// Debug mode from the options window. Alt+F12 on map 300 shows the
// sighting window (closed eye) and the clock reading the game's time (a
// minute late at most, till the display catches up), as
// the program's own pictures; before it neither shows. Alt+F2 "302" enters
// the 3D map at (10, 10) facing west, Alt+F2 "300" leaves it: CURRENT's
// automap of 302 then holds exactly the squares the model says a look
// from there explores.
TEST(PlayMap, DebugWindowsAndTheJumpToThe3DMap) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "debug seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("debug mode"));
    EXPECT_EQ(r.value("before_sighting"), "0");
    EXPECT_EQ(r.value("before_clock"), "");
    EXPECT_EQ(r.value("debug_switch"), "1");
    EXPECT_EQ(r.value("after_sighting"), "1") << r.log();
    EXPECT_EQ(r.value("after_clock").substr(0, 2), "08") << r.log();
    EXPECT_TRUE(r.passed("clock reads the time"));

    EXPECT_EQ(r.value("3d"), "1");
    EXPECT_EQ(r.value("arrival"), "10,10,4096");
    EXPECT_EQ(r.value("back"), "300,0");
    std::vector<std::string> rows;
    std::istringstream in(r.value("rows_302"));
    for (std::string row; std::getline(in, row, '/');) rows.push_back(row);
    ASSERT_FALSE(rows.empty()) << r.log();
    const int w = int(rows[0].size()), h = int(rows.size());

    xld_writer::Library lib;
    const std::string file = dir.read("XLDLIBS/CURRENT/AUTOMAP3.XLD");
    ASSERT_TRUE(xld_writer::Parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &lib));
    const size_t index = size_t(xld_writer::SubfileIndex(302));
    ASSERT_LT(index, lib.subfiles.size());
    const auto& bits = lib.subfiles[index];
    ASSERT_GE(bits.size(), size_t(w * h + 7) / 8);
    std::set<automap_model::Square> marked;
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++) {
            const int b = (y - 1) * w + x - 1;
            if (bits[size_t(b / 8)] >> (b % 8) & 1) marked.insert({x, y});
        }
    EXPECT_FALSE(marked.empty());
    EXPECT_EQ(marked, automap_model::model(rows, 10, 10, 4096, 10));
}

// Where the demo's routes put the NPCs at time step s of the day (48 an
// hour), as the generator lays them out: Ostra walks x = 20 between rows 40
// and 52, a row every 4 steps; Hesk paces row 46 between x 26 and 33, a
// square every 6 of his own steps, which count the updates since the party
// came (the first at step 385 of a new game, which starts at 08:00).
std::pair<int, int> ostra_at(int s) {
    const int k = (s / 4) % 24;
    return {20, 40 + (k < 12 ? k : 23 - k)};
}
std::pair<int, int> hesk_at(int s) {
    const int t = s > 385 ? s - 385 : 0;
    const int k = (t / 6) % 14;
    return {26 + (k < 7 ? k : 13 - k), 46};
}

struct NpcSample {
    int step = -1;
    std::pair<int, int> at[5];
};
// "step:x,y;x,y;..." as the scenario reports it.
NpcSample parse_sample(const std::string& text) {
    NpcSample n;
    if (std::sscanf(text.c_str(), "%d:%d,%d;%d,%d;%d,%d;%d,%d;%d,%d", &n.step, &n.at[0].first, &n.at[0].second,
                    &n.at[1].first, &n.at[1].second, &n.at[2].first, &n.at[2].second, &n.at[3].first,
                    &n.at[3].second, &n.at[4].first, &n.at[4].second) != 11)
        n.step = -1;
    return n;
}

// A new game on map 300, the party walking north along the path (a halt
// beside Brannock), west
// near Tobin's pen and east into the wolves' pen, the NPCs sampled every
// 30 ticks: Brannock stands at (30, 50), Ostra and Hesk stand where their
// routes put them for the step, the wolves (random walk) and Tobin (a
// chaser who has seen the party) move but stay inside their pens' hedges.
// Walking into the wolves shows text 734, and once it is read the combat
// starts with their group (character 3) on the map's combat background 1;
// the wolves bite within the first rounds, and the attack order wins it, with no error pushed, and switches their slot
// 2 off.
TEST(PlayMap, NpcsOnTheirRoutesAndTheWolvesStartACombat) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "npcs seed=1 watchdog=12000");
    ASSERT_TRUE(r.ok()) << r.log();
    std::vector<NpcSample> samples = {parse_sample(r.value("start"))};
    std::istringstream in(r.value("samples"));
    for (std::string one; in >> one;) samples.push_back(parse_sample(one));
    ASSERT_GT(samples.size(), 20u) << r.log();
    EXPECT_EQ(samples[0].step, 8 * 48);
    // The Normal square on the path north shows map text 2; the walk goes on.
    EXPECT_EQ(r.value("path_text"), "31,60");
    EXPECT_TRUE(r.passed("map text 2 on the path square"));
    EXPECT_TRUE(r.passed("off the path square"));
    const auto inside = [](std::pair<int, int> a, int left, int top, int right, int bottom) {
        return a.first > left && a.first < right && a.second > top && a.second < bottom;
    };
    bool wolves_moved = false, tobin_moved = false;
    for (const NpcSample& n : samples) {
        SCOPED_TRACE(n.step);
        ASSERT_GE(n.step, 0);
        EXPECT_EQ(n.at[0], std::make_pair(30, 50));
        EXPECT_EQ(n.at[1], ostra_at(n.step));
        EXPECT_EQ(n.at[4], hesk_at(n.step));
        EXPECT_TRUE(inside(n.at[2], 36, 18, 44, 26)) << n.at[2].first << "," << n.at[2].second;
        EXPECT_TRUE(inside(n.at[3], 8, 16, 16, 24)) << n.at[3].first << "," << n.at[3].second;
        wolves_moved |= n.at[2] != std::make_pair(40, 22);
        tobin_moved |= n.at[3] != std::make_pair(12, 20);
    }
    EXPECT_TRUE(wolves_moved);
    EXPECT_TRUE(tobin_moved);
    EXPECT_GT(samples.back().step, 48 * 8 + 24) << "half an hour at least";
    // Halted beside Brannock at (31, 48), once the view stood still: the
    // figures on the page are frames of the NPCs' own graphics files where
    // their squares put them, frame = walk cycle + 3 x facing (N, E, S, W):
    // Brannock (slot 0) faces south in the cycle's middle frame (7), Hesk
    // (slot 4) at step 399 walks east along his lane (3); Ostra is off the
    // view and the penned ones far north.
    EXPECT_EQ(r.value("frames_48"), "399 0:7 4:3");
    EXPECT_TRUE(r.passed("encounter text window before the combat"));
    EXPECT_TRUE(r.passed("encounter text"));
    EXPECT_EQ(r.value("combat"), "3,1,3");
    // The battle's screen: COMBACK0's background 1 in its palette, the
    // pack's two wolves on the field.
    EXPECT_EQ(r.value("background_differs"), "0");
    EXPECT_TRUE(r.passed("combat palette"));
    EXPECT_EQ(r.value("monsters"), std::to_string(demo_data::kWolfPackSize));
    // The wolves bite: a member loses life points to them within the first
    // rounds.
    const int hurt = std::atoi(r.value("first_round_hurt").c_str());
    EXPECT_GE(hurt, 1) << "no wolf struck in " << r.value("rounds") << " rounds";
    EXPECT_LE(hurt, 3);
    // Attacks on the nearest wolf, round after round, win under the seed:
    // both wolves' pelts lie in the loot, and the wolves' NPC is off.
    EXPECT_EQ(r.value("result"), "1");
    const std::string pelt = std::to_string(demo_data::kWolfPeltItem) + "x1";
    static_assert(demo_data::kWolfPackSize == 2);
    EXPECT_NE(r.value("loot_items").find(pelt + " " + pelt), std::string::npos) << r.value("loot_items");
    EXPECT_NE(r.value("npc_off"), "0");
    // Tamsin's new level after the wolves, from her record and the pack's
    // experience: 40 points (20 a wolf) to a class-0 member of level 1, who
    // needs 25 to leave each of levels 1-3 and 250 to leave 4: level 4;
    // 30 life points a level; 89 spell points a level + attribute 1 (33) /
    // 30; 3 training points a level for 3 levels; levels per attack 10:
    // 4 / 10, at least 1. The window's words read back from its page in
    // order, and each reads well over the loot screen the window darkens:
    // the contrast of its glyphs to the ground around them (mean relative
    // luminances) 7 at least, the enhanced contrast for text.
    const std::string level_up = "Tamsin has reached level 4. Maximum life points: 120. Maximum spell points: 360. "
                                 "Training points gained: 9. Attacks per round: 1.";
    EXPECT_EQ(r.value("level_up_shown"), level_up);
    EXPECT_EQ(r.value("level_up_read"), level_up);
    EXPECT_GE(std::atoi(r.value("level_up_contrast_x10").c_str()), 70);
    // Back on the map the status band shows the portraits the battle began
    // with.
    EXPECT_EQ(r.value("portraits_differ"), "0");
    // The battle's song and hit sound are in the demo: nothing is pushed.
    EXPECT_EQ(r.value("battle_errors"), "0");
}

// The wolves' pen, the first fight the README leads a new game to, fought
// by a simple plan (each round Tamsin attacks the nearest wolf when one
// stands beside her, else waits for them) under each seed of the table: the
// party wins within a few rounds with most of its life left. On every
// planning frame the figures stand low in their icons: a member's reaches
// 8 rows at most into the square behind it, and a figure straight behind
// another shows nine tenths of its pixels at least (the pack starts one
// wolf behind the other).
TEST(PlayMap, TheWolvesPenIsWonInAFewRoundsAndTheFiguresBehindShow) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    std::string table;
    int behind = 0;
    for (int seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(seed);
        const auto r = dir.run(kProg, "npcs seed=" + std::to_string(seed) + " watchdog=12000");
        ASSERT_TRUE(r.ok()) << r.log();
        table += std::to_string(seed) + ": " + r.value("rounds") + " rounds, result " + r.value("result") + ", life " +
                 r.value("life_left") + "\n";
        EXPECT_EQ(r.value("monsters"), std::to_string(demo_data::kWolfPackSize));
        EXPECT_EQ(r.value("result"), "1");
        EXPECT_LE(std::atoi(r.value("rounds").c_str()), 8);
        EXPECT_GE(std::atoi(r.value("life_left").c_str()), 20);
        EXPECT_LE(std::atoi(r.value("member_reach").c_str()), 8);
        EXPECT_GE(std::atoi(r.value("behind_shown_least").c_str()), 90);
        behind += std::atoi(r.value("behind").c_str());
    }
    EXPECT_GE(behind, 8) << "a figure straight behind another in each battle";
    std::printf("seed: rounds, result (1 won), party's life left of 30\n%s", table.c_str());
}

// At debug level 2 the event inspector stops every block of map 300's
// chains: walking west over the square of no chain shows nothing until the
// chain square, whose two blocks (Signal, Ask surrender) each show a window
// that reads back as its lines drawn from the demo's FONTS0; Talk to
// Brannock from his pop-up menu shows his Speak chain's Text block. The
// pop-up menu on the square of no chain offers none of its entry's modes
// (talk 6, examine 7, touch 8, use 9, take 74): only Rest (refused, 603)
// and Main menu, as on any square without events; Brannock's offers Talk.
TEST(PlayMap, EventInspectorWindowsOnTheChainSquareAndForBrannock) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "events seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("inspected_at"), "25,76") << r.log();
    for (const char* c : {"inspector block_3", "inspector block_4", "no inspector on the way north",
                          "inspector brannock"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("after_chain"), "25,76");
    EXPECT_EQ(r.value("menu_dead"), "T14 12:603 696") << r.log();
    EXPECT_EQ(r.value("menu_brannock"), "T513 6 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("inspectors"), "3");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// The demo's global event sets answer actions: set 1 a new game's action 55
// with the welcome, shown before the map is entered; set 2 the Signal (9)
// of the hedge square east of the course, examined from its pop-up menu.
// Talk to the hedge square beside it, the word typed in the dictionary
// window: its Offset forwards the Speak two columns east, whose entry
// shows map text 3. Each window's line reads back as drawn from FONTS0.
TEST(PlayMap, GlobalSetsAnswerTheNewGameAndTheSignalAndAnOffsetForwardsSpeak) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "actions seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("welcome"), "Greetings and good fortune!");
    EXPECT_EQ(r.value("forwarded"), "A voice answers from beyond the hedge.");
    EXPECT_EQ(r.value("signal_answer"), "Something stirs beyond the hedge.");
    EXPECT_EQ(r.value("welcome_on_map"), "300");
    for (const char* c : {"welcome text", "offset second target", "forwarded text", "signal second target",
                          "signal text"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    // One line each, in the middle of the window's 44-pixel print area.
    for (const char* y : {"welcome_y", "forwarded_y", "signal_y"}) EXPECT_EQ(r.value(y), "27") << y;
    EXPECT_EQ(r.value("at"), "33,76");
    EXPECT_EQ(r.value("menu_offset"), "T14 6 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("menu_signal"), "T14 7 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("new_errors"), "0");
}

// F1 opens member 1's inventory on the demo: the full-body picture, palette
// 19 and the backpack's item pictures read back against the directory's
// files, the shown page presented; mode buttons 2 and 3; the exit button
// gives the map area back; reopened in mode 3, F1 again draws nothing. The
// same frame in two runs.
TEST(PlayMap, TheInventoryOpensWithF1AndClosesWithItsExitButton) {
    std::string hash;
    for (int run = 0; run < 2; run++) {
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto r = dir.run(kProg, "inventory seed=1 watchdog=6000");
        ASSERT_TRUE(r.ok()) << r.log();
        for (const char* c : {"member 1", "full-body picture", "palette 19", "backpack pictures", "presented",
                              "attributes then conditions", "map area back", "mode 3 kept",
                              "F1 again draws nothing", "on the map"})
            EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
        ASSERT_FALSE(r.value("inventory_hash").empty());
        if (run) {
            EXPECT_EQ(r.value("inventory_hash"), hash);
        }
        hash = r.value("inventory_hash");
    }
}

// Corwen's backpack ("Party of three", F2): in every row the empty slots
// and the gaps beside and below them, as the screen shows them, lie 6 or
// more apart in L*a*b* (their mean colours), so that each slot shows (the
// top three rows once drew slot and gap in one navy).
TEST(PlayMap, EveryRowOfCorwensBackpackShowsItsSlots) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "backpack_rows seed=1 watchdog=6000");
    EXPECT_TRUE(r.passed("member 2")) << r.log();
    ASSERT_TRUE(r.passed("24 slots")) << r.log();
    for (int row = 1; row <= 6; row++) {
        const std::string v = r.value("row_" + std::to_string(row));
        ASSERT_FALSE(v.empty()) << "row " << row << "\n" << r.log();
        EXPECT_GE(std::stod(v), 6.0) << "row " << row << ": slots and gaps " << v << " apart";
    }
    EXPECT_TRUE(r.ok()) << r.log();
}

// Tamsin's attribute and skill bars (F1, the mode button 2): in every bar
// the filled part and the empty part beyond it, as the screen shows them,
// lie 20 or more apart in L*a*b* (their mean colours) and reach a contrast
// of 3 or more, so that each bar reads in every row (the empty part, the
// ground darkened, lightened down the page toward the fill: 10 apart, 1.27
// to 1, at the last skill).
TEST(PlayMap, EveryAttributeBarShowsItsFill) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "attribute_bars seed=1 watchdog=6000");
    ASSERT_TRUE(r.passed("12 bars")) << r.log();
    EXPECT_TRUE(r.passed("bars with an empty part")) << r.log();
    for (int bar = 1; bar <= 12; bar++) {
        const std::string d = r.value("bar_" + std::to_string(bar)), c = r.value("contrast_" + std::to_string(bar));
        if (d.empty()) continue;  // full or empty
        EXPECT_GE(std::stod(d), 20.0) << "bar " << bar << ": filled and empty " << d << " apart";
        EXPECT_GE(std::stod(c), 3.0) << "bar " << bar << ": filled against empty " << c << " to 1";
    }
    EXPECT_TRUE(r.ok()) << r.log();
}

// Map 300's animation square, reached east along row 76 to the hedge and
// south along x = 33 without a stop: its chain plays FLICS0 animation 1 twice in the map
// view (every frame read back equal to the encoder's image inside the clip,
// none missing or foreign), fades to black and back, plays sample 11 and
// song 43 once, and places a transport on the square south of it, where the
// pop-up menu then offers Transport (11).
TEST(PlayMap, AnimationSquarePlaysFadesSoundsAndPlacesATransport) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "anim seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* c : {"animation images", "transport placed", "transport first target", "transport first frame"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("animation"), "1");
    EXPECT_EQ(r.value("at"), "33,81");
    EXPECT_EQ(r.value("frames"), "0 1 2 3 4 5 0 1 2 3 4 5") << r.log();
    EXPECT_EQ(r.value("mismatches"), "0");
    EXPECT_EQ(r.value("darkest"), "100");
    EXPECT_EQ(r.value("blend_after"), "0");
    EXPECT_EQ(r.value("effect"), "1");
    // The song once needs music: a build without a MIDI plug-in has none.
    EXPECT_EQ(r.value("song_once"), r.value("music") == "1" ? "43,1" : "0,0");
    EXPECT_EQ(r.value("stand"), "33,82");
    EXPECT_EQ(r.value("menu_transport"), "T14 11 12:603 696") << r.log();
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Corwen, a party character standing as a person beside Brannock, talked
// to from his pop-up menu: his greeting chain shows its text and sets the
// topic text, whose three topics come first in every menu, then the FAQ
// and the standard entries ask about a word, offer an item and end; two
// topics, the FAQ and the farewell topic each bring their text into the
// text area (read back against FONTS0, with both portraits against
// SMLPORT0), the farewell ends the talk, and the map is back as it was.
TEST(PlayMap, TalkToCorwenThroughHisTopicsAndHisFaq) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "talk seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("at"), "33,51") << "held north, the party stops at Corwen";
    EXPECT_EQ(r.value("menu_corwen"), "T513 6 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("partner"), "0:2:5") << "party character 2 in NPC slot 5";
    for (const char* step : {"greeting", "road", "faq", "weather", "farewell"}) {
        EXPECT_TRUE(r.passed(std::string(step) + " text")) << step << "\n" << r.log();
        EXPECT_TRUE(r.passed(std::string(step) + " portraits")) << step;
        EXPECT_EQ(r.value(std::string(step) + "_y"), "0") << step;
    }
    for (const char* menu : {"menu_road", "menu_faq", "menu_weather", "menu_farewell"})
        EXPECT_EQ(r.value(menu), "T10 T11 T12 F D0 D1 D4") << menu;
    EXPECT_EQ(r.value("centre_farewell"), "179,172") << "CORWEN_FAREWELL of the real-window check";
    EXPECT_EQ(r.value("frame_differs"), "0");
    EXPECT_EQ(r.value("logged"), "4") << "the greeting and three topics; the FAQ is not logged";
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Items carried with the mouse in Tamsin's inventory on the demo, read back
// against the directory's ITEMGFX: body place to backpack, 50 of a stack
// (the amount requester) topping up another, a full stack refusing, an
// exchange, right clicks giving items back, a double click taking a whole
// stack. The same frame in two runs.
TEST(PlayMap, ItemsAreCarriedBetweenTheBodyAndTheBackpack) {
    std::string hash;
    for (int run = 0; run < 2; run++) {
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto r = dir.run(kProg, "drag seed=1 watchdog=6000");
        ASSERT_TRUE(r.ok()) << r.log();
        for (const char* c : {"dragging pointer", "sprite at pointer + 3", "sprite shows the torch", "place 4 empty",
                              "torch in slot 5", "sprite gone", "requester starts at 1", "rebuilt image",
                              "image rebuilt with the amount", "49 carried unasked",
                              "ring carried from slot 10", "herbs in slot 10", "ring back in slot 10",
                              "thorns back in slot 3", "nothing carried", "item menu beside the slot",
                              "discard images flew", "herbs left in slot 1"})
            EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
        EXPECT_EQ(r.value("carried_from_requester"), "50");
        EXPECT_EQ(r.value("carried_after_top_up"), "21");
        EXPECT_EQ(r.value("carried_after_full"), "21");
        EXPECT_EQ(r.value("herbs_left"), "3") << "Throw away, 2 of 5";
        EXPECT_EQ(r.value("new_errors"), "0");
        ASSERT_FALSE(r.value("drag_hash").empty());
        if (run) {
            EXPECT_EQ(r.value("drag_hash"), hash);
        }
        hash = r.value("drag_hash");
    }
}

// The remedies of a new game's Tamsin from her inventory's item menu: the
// healing draught (used), the soothing salve (used on a member, Tamsin
// chosen) and a healing herb of her stack (Use, offered since the items'
// event set answers its use) each say what they do in a text window and
// are used up, at full health without a change of her life points, with 5
// left adding their life points.
TEST(PlayMap, TheRemediesSayWhatTheyDoAndHealAHurtMember) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "remedies seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    const std::string full = r.value("max_life");
    ASSERT_EQ(full, "30") << r.log();
    const struct {
        const char *name, *text, *change;
    } kUses[] = {
        {"draught_full", demo_data::kRemedyTexts[0], "30>30 3>2"},
        {"salve_full", demo_data::kRemedyTexts[1], "30>30 2>1"},
        {"draught_hurt", demo_data::kRemedyTexts[0], "5>25 2>1"},
        {"salve_hurt", demo_data::kRemedyTexts[1], "5>15 1>0"},
        {"herb_full", "The herb eases your wounds a little.", "30>30 5>4"},
        {"herb_hurt", "The herb eases your wounds a little.", "5>10 4>3"},
    };
    for (const auto& u : kUses) {
        EXPECT_EQ(r.value(std::string(u.name) + "_texts"), u.text) << u.name << "\n" << r.log();
        EXPECT_EQ(r.value(u.name), u.change) << u.name;
    }
    EXPECT_EQ(r.value("menu_herb_full"), "15 17 607") << "Throw away, Examine and Use";
    EXPECT_EQ(r.value("new_errors"), "0");
}

// SAVE.099's party (Tamsin, Corwen, Ilsa on tiles 1, 11 and 10): the item
// menus of Tamsin's demo items by type (8 used, 9 learned from and cast, 10
// used on a member, 19 activated, a wand cast), the draught used up by one,
// the pocket clock activating special item 3 (the clock window); the formation window from the
// conditions display, its tiles read back against SMLPORT0, Tamsin carried
// onto Corwen's tile (Corwen carried on), a right click returning him, and
// Tamsin put on tile 5; the exit button stores the tiles.
TEST(PlayMap, ItemMenusOfTheDemoItemsAndTheBattleFormationWindow) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "formation seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("menu_draught"), "15 17 20") << r.log();
    // The scroll's and the wand's spells are the party's outside a battle:
    // cast (19) is offered.
    EXPECT_EQ(r.value("menu_scroll"), "15 17 16 19");
    EXPECT_EQ(r.value("menu_salve"), "15 17 18");
    EXPECT_EQ(r.value("menu_clock"), "15 17 131");
    EXPECT_EQ(r.value("menu_clock_active"), "15 17 131:132");
    EXPECT_EQ(r.value("menu_wand"), "15 17 19");
    EXPECT_EQ(r.value("draughts_left"), "2");
    EXPECT_EQ(r.value("special_items"), "8");
    EXPECT_EQ(r.value("special_message"), "756");
    EXPECT_EQ(r.value("tiles"), "0 1 0 0 0 0 0 0 0 0 3 2");
    for (const char* c : {"tiles read back", "dragging pointer", "tile 1 emptied", "portrait at pointer + 3",
                          "exchanged", "right click returns Corwen", "tile 5", "pointer back", "inventory again"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("positions"), "5,11,10");
    EXPECT_EQ(r.value("new_errors"), "0");
    // The Examine entry on the greatsword, the ring of woe (packet flags
    // 0x05) and the wand (0x01), each twice: the windows centred over the
    // map area, the details window 97 high without a spell (close button at
    // y 75) and 117 with one (y 95); every line against FONTS0; the frames of
    // the second opening equal to the first.
    EXPECT_EQ(r.value("examine_plain_window"), "50,20 260x151 buttons 1");
    EXPECT_EQ(r.value("examine_woe_window"), "50,20 260x151 buttons 2");
    EXPECT_EQ(r.value("examine_wand_window"), "50,20 260x151 buttons 2");
    EXPECT_EQ(r.value("examine_woe_details"), "70,47 220x97 close y 75");
    EXPECT_EQ(r.value("examine_wand_details"), "70,37 220x117 close y 95");
    for (const char* item : {"plain", "woe", "wand"}) {
        const std::string k = std::string("examine_") + item;
        const std::string name_x = r.value(k + "_name_x");
        EXPECT_GT(name_x.empty() ? -1 : std::stoi(name_x), 13) << k << " name centred\n" << r.log();
        EXPECT_TRUE(r.passed(k + " lines")) << r.value(k + "_missing") << "\n" << r.log();
        EXPECT_TRUE(r.passed(k + " frames equal")) << k;
        EXPECT_FALSE(r.value(k + "_hash").empty()) << k;
    }
    for (const char* item : {"woe", "wand"}) {
        const std::string k = std::string("examine_") + item + "_details";
        EXPECT_TRUE(r.passed(k + " lines")) << r.value(k + "_missing") << "\n" << r.log();
    }
}

// A new game's Tamsin learns the scroll's spell, which she did not know
// (text 190 says so, the scroll stays), and casts the wand's and then the
// scroll's on herself at 5 life points: Cast spell is offered, each cast
// takes a charge, heals her and says so.
TEST(PlayMap, TheScrollTeachesANewSpellAndTheWandCastsFromItsCharges) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "spell_items seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("knew"), "0");
    EXPECT_EQ(r.value("learned"), "1") << r.log();
    EXPECT_EQ(r.value("scrolls_left"), "1");
    EXPECT_EQ(r.value("menu_wand"), "15 17 19") << "Cast spell enabled";
    EXPECT_EQ(r.value("menu_scroll_cast"), "15 17 16 19");
    EXPECT_EQ(r.value("wand_charges"), "5>4");
    EXPECT_EQ(r.value("scroll_cast_charges"), "1>0");
    for (const char* k : {"wand_life", "scroll_cast_life"}) {
        const std::string life = r.value(k);
        ASSERT_EQ(life.rfind("5>", 0), 0u) << k << " " << life;
        EXPECT_GT(std::stoi(life.substr(2)), 5) << k << ": healed";
    }
    const std::string healed = demo_data::kHealingSpellText;
    EXPECT_EQ(r.value("texts"), "The spell has been learned.|" + healed + "|" + healed);
    // Read back from the screen, not only handed to the window.
    for (const char* k : {"learned", "wand", "scroll_cast"}) EXPECT_TRUE(r.passed(std::string(k) + " text")) << k;
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Corwen's words for each thing asked: "ford", the word of his answer
// about the road; Leave us while he is outside the party (he stays, and
// the talk goes on), Join us (he joins), Join us again, Leave us (he
// leaves, which ends the talk): each read back in the text area.
TEST(PlayMap, CorwenSaysWhatHeDoesForEachWordAndEntry) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "words seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* k : {"ford", "pond", "leave_outside", "join", "join_again", "leave"})
        EXPECT_TRUE(r.passed(std::string(k) + " text")) << k << "\n" << r.log();
    EXPECT_EQ(r.value("after_leave_outside"), "1 0") << "still talking, not in the party";
    EXPECT_EQ(r.value("after_join"), "1 2");
    EXPECT_EQ(r.value("after_join_again"), "1 2 0") << "joined once";
    EXPECT_EQ(r.value("after_leave"), "0");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// The standard entries with Corwen: the word "pond" typed and answered (the
// dictionary then lists it with both marks, and his own entries replace the
// standard ones), the torch offered and taken from Tamsin, the join (party
// slot 2 holds him, his figure is gone from map 300) and the end, each in
// the log with the greeting; saved and loaded through the main menu, the
// log is the same.
TEST(PlayMap, CorwenAnswersTheStandardEntries) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "entries seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("menu_word"), "T10 T11 T12 F D0 D1 D4") << r.log();
    EXPECT_EQ(r.value("centre_first_end"), "179,225") << "CORWEN_END of the real-window check";
    EXPECT_TRUE(r.passed("pond text")) << "his answer to the word in the text area\n" << r.log();
    EXPECT_EQ(r.value("menu_word_again"), "D0 D1 D2 D3 D4") << "his own entries after the word";
    EXPECT_EQ(r.value("pond_flags"), "3") << "listed, both marks";
    EXPECT_EQ(r.value("torch_before"), "1");
    EXPECT_EQ(r.value("torch_after"), "0");
    EXPECT_EQ(r.value("slot2"), "2");
    EXPECT_EQ(r.value("npc_present"), "0");
    EXPECT_EQ(r.value("in_party"), "1");
    EXPECT_EQ(r.value("logged"), "4") << "word, item, join and end";
    for (const char* k : {"logged_word", "logged_item", "logged_join", "logged_end"}) EXPECT_EQ(r.value(k), "1") << k;
    EXPECT_EQ(r.value("log_entries"), "5") << "the greeting too";
    EXPECT_EQ(r.value("log_loaded_same"), "1") << "saved and loaded through the main menu";
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Map 300's riddle square asks its question with its own labels (read
// back against FONTS0), the first answer pays the gold and sets the quest
// bit; standing on it or stepping off and on brings nothing back, and
// Touch on it only says it was solved; the number lock, touched from
// there on its post west of it, shows the riddle carved on it before each
// number, stays shut for 0 (nothing comes back while the party stands
// still) and opens for the riddle's answer, 7 (clicks on the slider's
// arrow). Corwen's
// second greeting in a game, which the dialogue log holds, reads otherwise.
TEST(PlayMap, RiddleNumberLockAndTheGreetingTheLogKnows) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    auto r = dir.run(kProg, "riddle seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("riddle_at"), "24,79");
    EXPECT_EQ(r.value("labels"), "The sun|A cockerel");
    for (const char* step : {"question", "first_label", "second_label", "paid", "solved", "prompt", "shut", "open"})
        EXPECT_TRUE(r.passed(std::string(step) + " text")) << step << "\n" << r.log();
    EXPECT_TRUE(r.passed("the riddle before the number")) << r.log();
    EXPECT_EQ(std::stoi(r.value("gold_after")), std::stoi(r.value("gold_before")) + 100);
    EXPECT_EQ(r.value("gold_again"), r.value("gold_after"));
    EXPECT_EQ(r.value("quest_bit"), "1");
    EXPECT_EQ(r.value("asked_again"), "0");
    EXPECT_EQ(r.value("riddle_still"), "0");
    EXPECT_EQ(r.value("lock_still"), "0");
    EXPECT_EQ(r.value("lock_from"), "24,79");
    EXPECT_EQ(r.value("new_errors"), "0");

    kx_play_run::GameDir fresh;
    ASSERT_TRUE(fresh.ready());
    r = fresh.run(kProg, "greeting seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("welcome_back"), "Back again I see.");
    for (const char* step : {"first_greeting", "second_greeting"}) {
        EXPECT_TRUE(r.passed(std::string(step) + " text")) << step << "\n" << r.log();
        EXPECT_EQ(r.value(std::string(step) + "_y"), "0") << step;
    }
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace

// Touch on the hedge square west of Corwen: he joins and leaves with his
// goods, and the loot screen shows them: three packets in a grid of 24, the
// slots' pictures those of ITEMGFX and the letter framed, gold at x 16 and
// food at x 84. The sword and the letter are carried into the leader's
// backpack; the exit refuses while the letter lies there, then asks, and Yes
// gives the map back as it was with Corwen gone again. Two runs show the
// same window.
TEST(PlayMap, ALeavingMembersGoodsOnTheLootScreen) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "loot seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* c : {"leave first target", "leave first frame", "sword slot", "stone slot", "letter slot",
                          "still the loot screen"})
        EXPECT_TRUE(r.passed(c)) << c << "\n" << r.log();
    EXPECT_EQ(r.value("menu_leave"), "T14 8 - 12:603 696") << r.log();
    EXPECT_EQ(r.value("loot_count"), "24");
    EXPECT_EQ(r.value("loot_gold_food"), "15,6");
    EXPECT_EQ(r.value("loot_icons"), "16,167 84,167 ");
    EXPECT_EQ(r.value("backpack_5_6"), "3,13");
    EXPECT_EQ(r.value("party_size"), "0");
    EXPECT_EQ(r.value("map_differs"), "0") << "the map as before the menu";
    EXPECT_EQ(r.value("new_errors"), "0");
    const auto again = dir.run(kProg, "loot seed=1");
    ASSERT_TRUE(again.ok()) << again.log();
    EXPECT_EQ(again.value("loot_window_hash"), r.value("loot_window_hash"));
}

// The debug battle from debug mode (Alt+F8: group 2 on background 2): during
// the appearance every monster stands on the page as its MONGFX0 rest frame,
// scaled by its sizes, where its square projects (the four display kinds,
// the hovering one blended); the palette is background 2's combat palette;
// a second run shows the same frame once the window is open.
TEST(PlayMap, DebugBattleShowsEachMonstersRestFrameWhereItsSquareProjects) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto first = dir.run(kProg, "battle_view seed=1");
    ASSERT_TRUE(first.ok()) << first.log();
    EXPECT_EQ(first.value("battle"), "2,2");
    EXPECT_EQ(first.value("palette_differs"), "0");
    const std::string monsters = first.value("monsters");
    int count = 0;
    std::set<int> kinds;
    for (size_t at = 0; (at = monsters.find(':', at)) != std::string::npos; at++, count++) {
        kinds.insert(monsters[at - 1] - '0');
        EXPECT_GE(std::atoi(monsters.c_str() + at + 1), 95) << monsters;
    }
    EXPECT_EQ(count, 5) << monsters;
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4})) << monsters;
    const auto second = dir.run(kProg, "battle_view seed=1");
    ASSERT_TRUE(second.ok()) << second.log();
    EXPECT_FALSE(first.value("view_hash").empty());
    EXPECT_EQ(first.value("view_hash"), second.value("view_hash"));
    EXPECT_EQ(first.value("monsters"), second.value("monsters"));
}

// SAVE.097 puts the whole party on the battlefield's back row (row 4; a new
// game's Tamsin stands on row 3). In the debug battle's tactical window
// Tamsin casts: a right click on her square, the participant menu's spell
// entry, the first line of her spell list (0:1, aimed at a monster) and the
// bandit's square; Corwen and Ilsa take the menu's flee entry, and the
// round button runs the round, in which Tamsin pays for her spell. She
// flees in the next: the battle ends fled (2) on the clearing, and the
// encounter pause is set (4 steps, counted down by the map's time steps
// from there).
TEST(PlayMap, BackRowPartyFleesTheDebugBattleToTheMapWithThePauseSet) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "flee seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("pause_before"), "0");
    EXPECT_EQ(r.value("party_rows"), "1:4 2:4 3:4 ");
    // The window shows the three members' icons; Tamsin's menu, under her
    // name, offers all a member may choose (her spells, her wand, the
    // flight on the back row) and, no monster being near, the advance.
    EXPECT_EQ(r.value("icons"), "3");
    EXPECT_GT(std::atoi(r.value("icon_pixels").c_str()), 3 * 200);
    EXPECT_EQ(r.value("icon_pixels_differ"), "0");
    EXPECT_EQ(r.value("member_menu"), "T 746 1 2 3 199 198 - 200 - 488 696");
    EXPECT_EQ(r.value("party_columns"), "1:1 2:5 3:4 ");
    // Where the real-window check (tests/play/x11_play_check.py) clicks:
    // Tamsin's spell entry and her spell list's first line, Corwen's and
    // Ilsa's flee entries (x, y, width, height).
    EXPECT_EQ(r.value("spell_entry"), "155,105,79,12");
    EXPECT_EQ(r.value("spell_line"), "78,54,192,12");
    EXPECT_EQ(r.value("flee_2"), "281,129,70,12");
    EXPECT_EQ(r.value("flee_3"), "251,129,79,12");
    // The monsters' squares are the targets; the bandit's (7) chosen.
    EXPECT_EQ(r.value("selectable"), std::to_string(1u << 0 | 1u << 6 | 1u << 7 | 1u << 10 | 1u << 11));
    EXPECT_EQ(r.value("tamsin_spell"), "0:1 squares 128 kind 3");
    EXPECT_EQ(r.value("actions"), "1:5 2:4 3:4 ");
    EXPECT_EQ(r.value("round_started"), "1");
    EXPECT_EQ(r.value("spell_points_paid"), "3");
    EXPECT_EQ(r.value("rounds"), "2");
    EXPECT_EQ(r.value("result"), "2");
    EXPECT_EQ(r.value("map"), std::to_string(demo_data::kClearingMap));
    const int pause = std::atoi(r.value("pause").c_str());
    EXPECT_GT(pause, 0) << r.log();
    EXPECT_LE(pause, 4);
    EXPECT_EQ(r.value("new_errors"), "0");
}

// The debug battle's first choice: the monsters of group 2 in record order
// (the shaman on square 0, the poacher on 6, the bandit on 7, a wolf on 10,
// the viper on 11) choose with the battle up, each draw logged. What each
// record holds is derived here from the generated MONCHAR0 records and the
// logged values alone:
// - every ability draw v offers entry v & 15 of 1, 1, 1, 1, 1, 1, 2, 2,
//   4 x 6, 2, 2; an entry the monster's bits lack is drawn again;
// - no monster stands beside Tamsin (row 3), and every square below the
//   monsters in row 1 is free: an attack by natural weapons walks one
//   square straight down (range 1 at speed 40);
// - the shaman (strategy 9, class 0 spells 1 and 5, no weapons, damage 0)
//   has no target (Tamsin is the first party record): a spell draw picks
//   spell 1 (one opponent: a draw for the square, Tamsin's) or 5 (both
//   party rows); a weapon try finds nothing and costs both attack bits;
// - the poacher (strategy 7, 5 monsters against 1 fighter, full life) and
//   the viper (strategy 4) have no target: either attack bit walks toward
//   the column of a drawn party square (the poacher's sling has no
//   stones, so its long-range try ends in natural weapons too);
// - the bandit (strategy 3) aims at Tamsin: close range walks down, long
//   range takes the bow (arrows first) and shoots at her square, slot 4;
// - the wolf (strategy 1, no weapon but a bite: damage 2) has no target
//   either: its attack walks toward a drawn party square's column, two
//   squares at its speed 65.
TEST(PlayMap, DebugBattleMonstersChooseByTheirRecordsAndTheDraws) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "monster_choice seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const uint16_t tamsin = uint16_t(std::atoi(r.value("tamsin").c_str()));
    std::vector<std::pair<std::string, int>> draws;
    {
        std::istringstream in(r.value("draws"));
        for (std::string one; in >> one;) {
            const size_t colon = one.rfind(':');
            draws.emplace_back(one.substr(0, colon), std::atoi(one.substr(colon + 1).c_str()));
        }
    }
    size_t next = 0;
    const auto take = [&](const std::string& tag) {
        EXPECT_LT(next, draws.size()) << tag;
        if (next >= draws.size()) return 0;
        EXPECT_EQ(draws[next].first, tag) << "draw " << next;
        return draws[next++].second;
    };
    static const int kTable[16] = {1, 1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 2, 2};
    const auto ability = [&](int& mask) {
        for (int guard = 0; guard < 1000; guard++) {
            const int b = kTable[take("Pick_monster_action") & 15];
            if (mask & b) {
                mask &= ~b;
                return b;
            }
        }
        return 0;
    };
    const auto walk_down = [&](int square) {
        take("Pick_random_square");
        return std::to_string(square) + ":1,1," + std::to_string(square + 6) + ",0,6";
    };
    std::string expected;
    {  // the shaman
        int mask = 7, bits = 7;
        std::string choice;
        while (mask && choice.empty()) {
            if (ability(mask) != 1) {
                bits &= 1;
                continue;
            }
            const int spell = take("Pick_random_spell") % 2 == 0 ? 1 : 5;
            if (spell == 1) take("Pick_random_opponent_square");
            const uint32_t squares = spell == 1 ? 1u << tamsin : 0x3FFC0000u;
            choice = "0:5,0," + std::to_string(spell) + "," + std::to_string(squares) + "," + std::to_string(bits);
        }
        expected += (choice.empty() ? "0:0,0,0,0," + std::to_string(bits) : choice) + " ";
    }
    {  // the poacher
        int mask = 6;
        ability(mask);
        expected += walk_down(6) + " ";
    }
    {  // the bandit
        int mask = 6;
        expected += (ability(mask) == 2 ? "7:1,1,13,0,6" : "7:3," + std::to_string(tamsin) + ",4,0,6") + " ";
    }
    {  // the wolf: at speed 65 two squares straight down, 16 first
        int mask = 6;
        ability(mask);
        take("Pick_random_square");
        expected += "10:1,2,16,0,6 ";
    }
    {  // the viper
        int mask = 6;
        ability(mask);
        expected += walk_down(11) + " ";
    }
    EXPECT_EQ(r.value("monsters"), expected);
    EXPECT_EQ(next, draws.size()) << r.value("draws");
}

// Every person the demo's maps place, walkers included, talked to as the
// player does: walked up to (their squares read again at every step), the
// pop-up menu opened on them, Talk. Brannock on map 300 answers with his
// Speak chain; everyone else greets in the conversation with a text of
// their own beside their own portrait, and the end entry gives the map
// back. The clearing (301) places no one; in the lab (302) the debug
// switch keeps the wolves from the party. No error entry, no ERROR.LOG,
// and the game ends normally.
// Corwen in the party (joined from his square) and Hesk talked to: her own
// greeting, and in her talk's menu the standard entries alone, no topic of
// Corwen's ("The road north", "The weather", "Goodbye for now").
TEST(PlayMap, AMemberAnswersNoTalkWithAnotherPerson) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "member_talk seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("talked"), "Hesk");
    EXPECT_EQ(r.value("greeting_300_4"), "Hesk paces on and does not stop.") << r.log();
    EXPECT_EQ(r.value("menu_end_300_4"), "D0 D1 D4") << r.log();
    EXPECT_EQ(r.value("new_errors"), "0");
}

TEST(PlayMap, EveryPersonOnEveryMapTalksWithoutAnError) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "people seed=1 watchdog=20000", 120);
    const std::string who = "last talk: " + r.value("talking_to") + "\nERROR.LOG:\n" + dir.read("ERROR.LOG") + "\n";
    ASSERT_TRUE(r.ok()) << who << r.log();
    EXPECT_FALSE(dir.exists("ERROR.LOG")) << who;
    EXPECT_EQ(r.value("new_errors"), "0");
    // slot:kind:character of the people each map places.
    EXPECT_EQ(r.value("people_300"), "0:1:1 1:1:2 3:1:4 4:1:5 5:0:2");
    EXPECT_EQ(r.value("people_301"), "");
    EXPECT_EQ(r.value("people_302"), "0:1:1 1:1:2 2:1:6 5:1:3");
    const auto talked = [&r](const char* map) {
        std::set<std::string> v;
        std::istringstream in(r.value(std::string("talked_") + map));
        for (std::string t; in >> t;) v.insert(t);
        return v;
    };
    EXPECT_EQ(talked("300"), (std::set<std::string>{"0:chain", "1:Ostra", "3:Tobin", "4:Hesk", "5:Corwen"})) << r.log();
    EXPECT_EQ(talked("302"), (std::set<std::string>{"0:Brannock", "1:Ostra", "2:Dell", "5:Maren"})) << r.log();
    EXPECT_TRUE(r.passed("greetings of their own")) << r.log();
}
