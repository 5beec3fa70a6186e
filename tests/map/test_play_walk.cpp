// The whole game on its 2D maps, run by the play driver (prog_play_walk.cpp)
// on demo directories written by demo_gen: the walk over map 300's course
// by keys and mouse, the new game's view with its animation and debug
// marks, the party of three of SAVE.099 on the clearing, and one tap of a
// cursor key onto map 300's arch, an exit within the map. Every named
// frame is compared inside the run with a reference rendering from the
// directory's own files ("<name>_view" checks).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_walk";

// The colours "colour:count ..." of a marks report.
std::vector<int> colours_of(const std::string& list) {
    std::vector<int> v;
    std::istringstream in(list);
    std::string item;
    while (in >> item) v.push_back(std::stoi(item.substr(0, item.find(':'))));
    return v;
}

struct Follower {
    int member, position, spacing;
};
// "member@position spacing," per slot.
std::vector<Follower> followers_of(const std::string& list) {
    std::vector<Follower> v;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        Follower f{};
        if (std::sscanf(item.c_str(), "%d@%d %d", &f.member, &f.position, &f.spacing) == 3) v.push_back(f);
    }
    return v;
}

// New game on map 300 at (31, 76) facing east. Right held: two steps, the
// figure 2 pixels further each update (half-way after 4, on the square
// after 8), then the hedge refuses without a turn or an arrival. Up: a turn
// on the spot, then two steps. Up and right along the hedge: north steps.
// The left button above the figure: pointer 9, north steps until released.
// Escape: the main menu in mode 1; Continue builds the map screen again.
TEST(PlayWalk, WalksTheCourseByKeysAndMouse) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "walk seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("start"), "31,76,1");
    EXPECT_EQ(r.value("step_trail"), "2,4,6,8,10,12,14,16,18");  // the 9th update starts the next step
    EXPECT_EQ(r.value("step_drawn"), "0,2,4,6,8,10,12,14,16");
    EXPECT_EQ(r.value("east"), "32,76,1 33,76,1");
    EXPECT_EQ(r.value("east_arrivals"), "2");
    EXPECT_TRUE(r.passed("east refused: no turn, no step"));
    EXPECT_EQ(r.value("refused_arrivals"), "0");
    EXPECT_EQ(r.value("up"), "33,76,0 33,75,0 33,74,0");
    EXPECT_EQ(r.value("up_arrivals"), "3");  // a pure turn arrives too
    EXPECT_TRUE(r.passed("facing north on the trail"));
    EXPECT_EQ(r.value("north_east"), "33,73,0 33,72,0");
    EXPECT_EQ(r.value("north_east_arrivals"), "2");
    EXPECT_TRUE(r.passed("pointer 9 in the mouse mode"));
    EXPECT_EQ(r.value("mouse"), "33,71,0 33,70,0");
    EXPECT_TRUE(r.passed("no step after the release"));
    // The view eases after the party, to (33, 70)'s row 1119 - 104.
    EXPECT_TRUE(r.passed("view eased toward the party"));
    const std::string rows = r.value("eased_rows");
    EXPECT_EQ(rows.substr(rows.rfind(',') + 1), "1015") << rows;
    EXPECT_EQ(r.value("menu_mode"), "1");
    EXPECT_EQ(r.value("screen_built_under_menu"), "0");
    EXPECT_TRUE(r.passed("map screen built again"));
    EXPECT_EQ(r.value("continued"), "33,70,0");
    const char* frames[] = {"start", "half_way", "on_square", "at_hedge", "facing_north", "eased", "continued"};
    for (const char* f : frames) EXPECT_TRUE(r.passed(std::string(f) + "_view")) << f;

    // The same seed gives the same frames.
    const auto again = dir.run(kProg, "walk seed=1");
    ASSERT_TRUE(again.ok()) << again.log();
    for (const char* f : frames)
        EXPECT_EQ(again.value(std::string(f) + "_hash"), r.value(std::string(f) + "_hash")) << f;
    EXPECT_NE(r.value("half_way_hash"), r.value("on_square_hash"));
}

// The new game's view is the reference of map 300 around the party; a
// second later other icon frames and cycled colours show. In debug mode
// (the options window's word) Alt+F11 shows the square marks (the hedge's
// blocking overlay filled in 208), then the event markers (the sign's).
TEST(PlayWalk, NewGameViewAnimationAndDebugMarks) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "view seed=2");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("new_game_view"));
    EXPECT_TRUE(r.passed("new game presented"));
    EXPECT_TRUE(r.passed("later frame"));
    EXPECT_EQ(r.value("view"), "316,1111");  // party (480, 1215) - (164, 104)
    EXPECT_GT(std::stoi(r.value("animated_pixels")), 0);
    EXPECT_EQ(r.value("changed_pixels"), r.value("animated_pixels"));
    EXPECT_GT(std::stoi(r.value("cycled_colours")), 0);
    EXPECT_TRUE(r.passed("cycled colours are moved round"));
    EXPECT_TRUE(r.passed("debug_mode_view"));  // debug mode alone marks nothing

    const std::vector<int> level1 = colours_of(r.value("marks_1"));
    EXPECT_FALSE(level1.empty());
    for (int c : level1) EXPECT_TRUE(c == 192 || c == 194 || c == 208) << r.value("marks_1");
    EXPECT_EQ(r.value("hedge_mark_1"), "208");
    EXPECT_EQ(colours_of(r.value("marks_2")), std::vector<int>{194}) << r.value("marks_2");
    EXPECT_EQ(r.value("sign_mark_2"), "194");
    EXPECT_NE(r.value("hedge_mark_2"), "208");
}

// SAVE.099 "Party of three", named by SETUP.INI, through Continue: map 301
// with big figures, the three members on the trail 10 and 20 steps behind,
// the saved permanent changes in the map, no error. Two squares west (a
// reversal turns clockwise through south): the followers walk behind and
// close up to their spacings.
TEST(PlayWalk, PartyOfThreeFromTheSavedGame) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("SETUP.INI", dir.read("SETUP.INI") + "SAVED_GAME_NR=99\n");
    const auto r = dir.run(kProg, "party seed=3");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("map"), "301");
    EXPECT_EQ(r.value("at"), "8,6,1");
    EXPECT_EQ(r.value("big_figures"), "1");
    EXPECT_EQ(r.value("members"), "1,2,3,0,0,0,");
    EXPECT_EQ(r.value("errors"), "0");
    EXPECT_EQ(r.value("party_figures"), "3");
    EXPECT_EQ(r.value("changed_squares").find("4,4:2/8"), 0u) << r.value("changed_squares");
    const auto start = followers_of(r.value("followers"));
    ASSERT_EQ(start.size(), 3u) << r.value("followers");
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(start[i].member, i + 1);
        EXPECT_EQ(start[i].position, (256 - 10 * i) % 256);
        if (i) {
            EXPECT_TRUE(start[i].spacing >= 15 && start[i].spacing <= 17) << start[i].spacing;  // 4 x 4 - 1 + 0..2
        }
    }
    EXPECT_TRUE(r.passed("figures on the trail"));  // followers a pixel higher
    EXPECT_TRUE(r.passed("party_of_three_view"));

    EXPECT_EQ(r.value("west"), "8,6,2 8,6,3 7,6,3 6,6,3");
    const auto after = followers_of(r.value("followers_after"));
    ASSERT_EQ(after.size(), 3u) << r.value("followers_after");
    EXPECT_EQ(after[0].position, 34);  // two turns on the spot and two steps of 16
    for (int i = 1; i < 3; i++)
        EXPECT_EQ((after[i - 1].position - after[i].position + 256) % 256, after[i].spacing)
            << r.value("followers_after");
    EXPECT_TRUE(r.passed("figures on the trail after the walk"));
    EXPECT_TRUE(r.passed("party_walked_view"));
}

// One tap of a cursor key (down a tenth of a second, shorter than a step's
// walk) from beside map 300's arch, the exit within the map to (22, 62):
// the party is set down there and stays, whether three figures or Tamsin
// alone, stepping on from the west or the south; the key still down after
// the jump walks no further square.
TEST(PlayWalk, OneTapOntoTheArchLeavesThePartyWhereItIsSetDown) {
    struct Case {
        const char* scenario;
        const char* from;
        const char* figures;
        const char* at;  // (22, 62), the view direction kept
    };
    const Case cases[] = {
        {"tap_three_west", "21,66,3", "3", "22,62,3"},
        {"tap_three_north", "20,67,0", "3", "22,62,0"},
        {"tap_alone_west", "21,66,3", "1", "22,62,3"},
    };
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    for (const Case& c : cases) {
        const auto r = dir.run(kProg, std::string(c.scenario) + " seed=6");
        ASSERT_TRUE(r.ok()) << c.scenario << "\n" << r.log();
        EXPECT_EQ(r.value("from"), c.from) << c.scenario;
        EXPECT_EQ(r.value("figures"), c.figures) << c.scenario;
        EXPECT_EQ(r.value("at"), c.at) << c.scenario << ": " << r.value("squares");
    }
}

// SAVE.098 "Wounded party": the status band's party row equals the
// reference from SLAB and SMLPORT0 (Corwen poisoned: the marker, no spell
// bar; Ilsa at 0 life points: the silhouette, an empty bar); key 2 makes
// Corwen the leader, raised over his neighbours in a frame of colour 197.
TEST(PlayWalk, StatusBandOfAWoundedParty) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("SETUP.INI", dir.read("SETUP.INI") + "SAVED_GAME_NR=98\n");
    const auto r = dir.run(kProg, "band seed=5");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("members"), "1,2,3");
    EXPECT_TRUE(r.passed("row of the leader 1"));
    EXPECT_TRUE(r.passed("presented"));
    EXPECT_EQ(r.value("active"), "2");
    EXPECT_TRUE(r.passed("row of the leader 2"));
    EXPECT_TRUE(r.passed("presented after"));
}

}  // namespace

// Map 300's event tour west of the course (demo_data.h): an hour waited on
// the start square puts the hourly chain's text on the status line; west
// of the path's Normal square the narration (ink 1) and Tamsin's words (ink 2, her portrait) read back as
// the text reference draws them, each stepped off after its window; the
// Change icon square plants a tree north of it, drawn as the view reference
// draws it; Down held from (22, 64) walks the party on south, a row a
// step, past the tour's row; the exit within the map (the lone arch at
// the row's west end) lands on (22, 62), the next one on the clearing,
// whose Map init text shows.
TEST(PlayWalk, EventTourOfTheVillageGreen) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "tour seed=4 watchdog=9000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("hourly_messages"), "1");
    EXPECT_TRUE(r.passed("hourly text"));
    EXPECT_EQ(r.value("narration_at"), "28,60,3");
    EXPECT_TRUE(r.passed("narration text"));
    EXPECT_EQ(r.value("speech_at"), "26,66,3");
    EXPECT_TRUE(r.passed("speech text"));
    EXPECT_EQ(r.value("speech_portrait"), "1");
    EXPECT_EQ(r.value("narration_line"), r.value("speech_line"));  // one line, centred alike
    EXPECT_EQ(r.value("changed"), "24,67:2/6");
    EXPECT_TRUE(r.passed("changed_view"));
    EXPECT_EQ(r.value("down_from"), "22,64,3");
    EXPECT_EQ(r.value("down_rows"), "64,65,66,67,68,69,70");
    EXPECT_EQ(r.value("inner_exit"), "300 22,62,3");
    EXPECT_EQ(r.value("clearing_at"), "8,6,3");
    EXPECT_TRUE(r.passed("clearing text"));
    EXPECT_EQ(r.value("clearing_stale_pixels"), "0");
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Map 300's script square (demo_data.h): stepping on it runs the scene of
// SCRIPT0 inside the map. The party steps north off the square first (so
// the clock's time steps do not start the script again); the map shows
// under the script, Brannock is locked and sent north; with the camera
// raised and held the view is the reference's; the narrator (ink 1),
// Brannock (ink 2, SMLPORT0 4) and Tamsin (ink 2, her portrait) speak their
// map texts as the text reference draws them; PICTURE0 28 shows at its
// place with the status area off; the filled map area and the status area
// back; FLICS0 animation 1 frame by frame over the screen; the music and
// the sample; the chain that do_event_chain runs shows its narration. After
// the script: the map as the reference draws it, the camera and Brannock
// free, no pointer of the script's left, no error.
TEST(PlayWalk, ScriptSceneOnTheGreen) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "script seed=5 watchdog=9000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("script"), "1");
    EXPECT_EQ(r.value("party"), "31,82,0");
    EXPECT_EQ(r.value("brannock"), "1 30,49");
    EXPECT_EQ(r.value("display"), "1");
    EXPECT_EQ(r.value("module_kind"), "1") << "the script counts as a 2D map while it shows one";
    EXPECT_EQ(r.value("camera_locked_in"), "1");
    EXPECT_TRUE(r.passed("script_camera_view"));
    // The texts over the view the party sees once the scene is over, not
    // the raised one.
    EXPECT_EQ(r.value("first_text_view_at"), "0,0");
    EXPECT_TRUE(r.passed("first_text_view")) << r.value("first_text_differing");
    EXPECT_TRUE(r.passed("first_text_leader_whole")) << r.value("first_text_leader_rows");
    for (const char* who : {"narrator", "brannock", "tamsin"})
        EXPECT_TRUE(r.passed(std::string("script_") + who + " text")) << who;
    EXPECT_EQ(r.value("script_brannock_portrait"), "1");
    EXPECT_EQ(r.value("script_tamsin_portrait"), "1");
    EXPECT_EQ(r.value("picture_mismatches"), "0");
    EXPECT_EQ(r.value("status_off"), "1");
    EXPECT_EQ(r.value("unfilled"), "0");
    EXPECT_EQ(r.value("status_on"), "1");
    EXPECT_EQ(r.value("anim_at"), "120,56");
    EXPECT_EQ(r.value("anim_frames"), "0 1 2 3 4 5");
    EXPECT_EQ(r.value("anim_mismatches"), "0");
    EXPECT_EQ(r.value("chain_context"), "2") << "the square's chain below the script's";
    EXPECT_TRUE(r.passed("script_chain text"));
    EXPECT_EQ(r.value("effect"), "1");
    EXPECT_EQ(r.value("song"), "43");
    EXPECT_EQ(r.value("after"), "31,82,0");
    EXPECT_EQ(r.value("pointers_kept"), "1");
    EXPECT_EQ(r.value("brannock_after"), "0 30,49");
    EXPECT_EQ(r.value("brannock_moved"), "1");
    EXPECT_EQ(r.value("camera_locked"), "0");
    EXPECT_TRUE(r.passed("script_after_view"));
    EXPECT_EQ(r.value("new_errors"), "0");
}

// F10 and map 300's hourly bell: the position message never waits behind
// the bell's, whatever tick F10 comes at around the hour. A release of
// Right that comes with F10 ends the movement mode, which drops F10 with
// the other pending keys; the next F10 shows it. So does a release that
// comes while the window is minimized (as SDL's own release of the keys
// held does once the window loses its focus): kept out, the mode would
// stay on top and drop every F10.
TEST(PlayWalk, F10AnswersAroundTheHourlyBell) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "f10_by_the_bell seed=1 watchdog=60000", 120);
    ASSERT_TRUE(r.ok()) << r.log();
    for (int offset = -3; offset <= 3; offset++) {
        const std::string at = "_" + std::to_string(offset);
        EXPECT_EQ(r.value("f10" + at), "shown 0") << offset;
        for (const char* kind : {"release", "minimized"}) {
            const std::string v = r.value(kind + at);
            EXPECT_TRUE(v == "shown 0" || v == "dropped 1") << kind << at << ": " << v;
        }
    }
}
