// The game run in the whole process (prog_game_run) on demo game directories
// written by demo_gen: the screens as the start-up menu sees them, the
// scripted paths through the game run, the options and volumes, and every
// start-up failure with its error entry and clean-up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/child_process.h"

namespace {

const std::string kProg = std::string(kx_build::test_bin_dir()) + "/prog_game_run";

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kx_game_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dir_ = root_ + "/game";
        const std::string cmd = std::string(kx_build::demo_gen()) + " " + dir_ + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // The game's new files reach the disk named as the game spells them.
    bool has_error_log() const { return access((dir_ + "/ERROR.LOG").c_str(), F_OK) == 0; }
    std::string error_log() const { return read("ERROR.LOG"); }
    std::string read(const std::string& name) const {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    // Runs the game; the "trace" lines in order.
    std::vector<std::string> run(const std::string& mode) {
        result_ = child_process::run(kProg, mode, "", dir_);
        std::vector<std::string> calls;
        std::istringstream lines(result_.err);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("trace ", 0) == 0) calls.push_back(line.substr(6));
        return calls;
    }
    bool said(const std::string& line) const { return result_.err.find(line + "\n") != std::string::npos; }

    std::string root_, dir_;
    child_process::Result result_;
};

using Calls = std::vector<std::string>;

// The demo's global event set answers the new-game action (55) with a text
// window: its chain runs through the real action search.
const std::string kWelcome = "text Greetings and good fortune!";

// The calls from `first` on, without the frames of the main loop.
Calls from(const Calls& calls, const std::string& first) {
    Calls out;
    auto it = std::find(calls.begin(), calls.end(), first);
    for (; it != calls.end(); ++it)
        if (*it != "step" && *it != "refresh" && *it != "input") out.push_back(*it);
    return out;
}
long count(const Calls& calls, const std::string& c) { return std::count(calls.begin(), calls.end(), c); }

TEST_F(GameRun, StartUpMenuSeesTheSlabAndQuitLoadsNoGame) {
    const Calls calls = run("check=1;menu=quit");
    EXPECT_EQ(result_.code, 1);
    EXPECT_TRUE(said("check picture ok")) << result_.err;
    EXPECT_TRUE(said("check corner ok"));
    EXPECT_TRUE(said("check status ok"));
    EXPECT_TRUE(said("check moved ok"));
    EXPECT_EQ(calls, (Calls{"init_screens", "open_screen 65536", "init_sound", "music_volume 127",
                            "effects_volume 127", "start_interface", "init_texts", "menu 0 quit", "exit_sound",
                            "exit_screens"}));
    EXPECT_FALSE(has_error_log()) << error_log();
    EXPECT_TRUE(said("options 100 3 10"));
}

// KX-Main itself on the demo directory (as tools/run.sh starts it) ends at
// the start-up menu's stand-in without a report.
// The real program on a generated directory comes up to the start-up menu
// and waits there for the player (it is still running when stopped).
TEST_F(GameRun, KxMainWaitsAtTheStartUpMenu) {
    result_ = child_process::run(std::string(kx_build::dir()) + "/KX-Main", "", "", dir_, 4);
    EXPECT_EQ(result_.code, -1) << "ended on its own: " << result_.err;
    EXPECT_FALSE(has_error_log()) << error_log();
}

TEST_F(GameRun, NewGameThenQuitFromTheMap) {
    const Calls calls = run("menu=new,quit;step_menu=3");
    EXPECT_EQ(from(calls, "menu 0 new"),
              (Calls{"menu 0 new", "init_game_state", "start_game 0", "action 55", kWelcome, "enter_map", "menu 1 quit",
                     "leave_map", "free_party", "exit_game_state", "exit_texts", "exit_interface", "exit_sound",
                     "exit_screens"}));
    EXPECT_FALSE(has_error_log()) << error_log();
}

TEST_F(GameRun, LoadingGameSevenRestartsTheGamePartOnly) {
    const Calls calls = run("menu=new,load7,quit;step_menu=3");
    EXPECT_EQ(from(calls, "menu 1 load7"),
              (Calls{"menu 1 load7", "leave_map", "free_party", "exit_game_state", "exit_texts", "exit_interface",
                     "start_interface", "init_texts", "init_game_state", "start_game 7", "load 7", "enter_map",
                     "menu 1 quit", "leave_map", "free_party", "exit_game_state", "exit_texts", "exit_interface",
                     "exit_sound", "exit_screens"}));
    EXPECT_EQ(count(calls, "init_screens"), 1);
    EXPECT_EQ(count(calls, "init_sound"), 1);
    EXPECT_EQ(count(calls, "action 55"), 1);  // the new game only
}

TEST_F(GameRun, QuitDuringAModuleStepSkipsThatPassesRefreshAndInput) {
    const Calls calls = run("menu=new;step_quit=2");
    auto it = std::find(calls.begin(), calls.end(), "enter_map");
    ASSERT_NE(it, calls.end());
    EXPECT_EQ(Calls(it, it + 7), (Calls{"enter_map", "input", "step", "refresh", "input", "step", "leave_map"}));
}

// A saved game that cannot be read gives back the game state, shows why and
// the start-up menu again; the run goes on from there. A failed new game
// shows why and ends it.
TEST_F(GameRun, FailedLoadReturnsToTheStartUpMenuAndFailedNewGameEnds) {
    const Calls calls = run("menu=load5,new,quit;load=fail;step_menu=2");
    EXPECT_EQ(from(calls, "menu 0 load5"),
              (Calls{"menu 0 load5", "init_game_state", "start_game 5", "load 5", "free_party", "exit_game_state",
                     "error_window", "menu 0 new", "init_game_state", "start_game 0", "action 55", kWelcome, "enter_map", "menu 1 quit",
                     "leave_map", "free_party", "exit_game_state", "exit_texts", "exit_interface", "exit_sound",
                     "exit_screens"}));
    // A new game that cannot start still ends the run.
    unlink((dir_ + "/XLDLIBS/SMLPORT0.XLD").c_str());
    EXPECT_EQ(from(run("menu=new,quit"), "menu 0 new"),
              (Calls{"menu 0 new", "init_game_state", "start_game 0", "error_window", "exit_sound", "exit_screens"}));
}

TEST_F(GameRun, OptionsAndVolumesFromSetupIni) {
    struct Case {
        const char* ini;  // nullptr: no SETUP.INI
        const char* options;
        const char* music;
        const char* effects;
    };
    const Case cases[] = {
        {nullptr, "options 100 3 10", "music_volume 127", "effects_volume 127"},
        // The options and the volumes are clamped to the options window's ranges.
        {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\n3D_WINDOW_SIZE=250\nCOMBAT_DETAIL_LEVEL=0\nCOMBAT_MESSAGE_SPEED=99\n"
         "MIDI_VOLUME=200\nDIGI_VOLUME=5\n",
         "options 100 1 50", "music_volume 127", "effects_volume 5"},
        {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\nMIDI_VOLUME=999\nDIGI_VOLUME=65535\n", "options 100 3 10",
         "music_volume 127", "effects_volume 127"},
        {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\nMIDI_VOLUME=127\nDIGI_VOLUME=0\n", "options 100 3 10",
         "music_volume 127", "effects_volume 0"},
        // Below the ranges: the lowest each takes, not a wrapped large number.
        {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\n3D_WINDOW_SIZE=-10\nCOMBAT_DETAIL_LEVEL=-3\nCOMBAT_MESSAGE_SPEED=-1\n"
         "MIDI_VOLUME=-5\nDIGI_VOLUME=-65535\n",
         "options 0 1 1", "music_volume 0", "effects_volume 0"},
        {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\n3D_WINDOW_SIZE=40\nCOMBAT_DETAIL_LEVEL=6\nCOMBAT_MESSAGE_SPEED=0\n",
         "options 40 5 1", "music_volume 127", "effects_volume 127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        if (c.ini) write("SETUP.INI", c.ini);
        else unlink((dir_ + "/SETUP.INI").c_str());
        const Calls calls = run("menu=quit");
        EXPECT_TRUE(said(c.options)) << result_.err;
        EXPECT_EQ(count(calls, c.music), 1);
        EXPECT_EQ(count(calls, c.effects), 1);
    }
}

TEST_F(GameRun, StartUpFailuresReportAndCleanUp) {
    struct Case {
        const char* fault;
        const char* entry;
        bool sound_started;
    };
    const Case cases[] = {
        {"screen_mem", "Out of memory.\n(line 639 of file src\\game)", false},
        {"screen_opm", "OPM could not be created.\n(line 657 of file src\\game)", false},
        {"open", "Screen could not be opened.\n(line 927 of file src\\game)", false},
        {"slab", "File access error.\n(line 679 of file src\\game)", false},
        {"short_slab", "File access error.\n(line 679 of file src\\game)", false},
        {"back_mem", "Out of memory.\n(line 692 of file src\\game)", false},
        {"corner_mem", "Out of memory.\n(line 730 of file src\\game)", false},
    };
    const std::string slab = read("XLDLIBS/SLAB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        unlink((dir_ + "/ERROR.LOG").c_str());
        write("XLDLIBS/SLAB", std::string(c.fault) == "short_slab" ? slab.substr(0, 86399) : slab);
        const Calls calls = run(std::string("menu=quit;fault=") + c.fault);
        const std::string log = error_log();
        EXPECT_NE(log.find(c.entry), std::string::npos) << log;
        // Init_screens returns at once: nothing after it runs, nothing is shut.
        EXPECT_EQ(count(calls, "init_sound"), 0);
        EXPECT_EQ(count(calls, "exit_screens"), 0);
    }
    // A sound module that does not start closes the screens only.
    write("XLDLIBS/SLAB", slab);
    const Calls calls = run("menu=quit;fault=sound");
    EXPECT_EQ(calls, (Calls{"init_screens", "open_screen 65536", "init_sound", "exit_screens"}));
}

}  // namespace
