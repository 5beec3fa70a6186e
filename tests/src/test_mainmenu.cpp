// The main menu: hidden entries by mode, Continue at start-up, New game,
// Quit and the temporary save, Intro, the saved-game list and the load and
// save windows. The widgets are the stand-ins with scripted answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "saved_game_fixture.h"
#include "support/font_fixture.h"
#include "support/leaked_inks.h"
#include "support/ui_game.h"
#include "zk/dos.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/gametext.h"
#include "src/main_program.h"
#include "src/mainmenu.h"
#include "src/memory_setup.h"
#include "src/ui/userface.h"

namespace {

using namespace saved_game_test;

class MainMenu : public SavedGameDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        SavedGameDir::SetUp();
        static char texts[SYSTEM_TEXT_COUNT][8];
        for (uint16_t n = 700; n < 800; n++) {
            std::snprintf(texts[n], sizeof texts[n], "T%u", n);
            SystemTextTable[n] = Game_ToGame(texts[n]);
        }
        Demo_flag = Novideo_flag = 0;
        Quit_flag = 0;
        Exit_code = 0;
        MainMenuMode = 0;
    }
    void TearDown() override {
        while (Module_depth > 0) Pop_module();
        Quit_flag = 0;
        Demo_flag = Novideo_flag = 0;
        std::memset(SystemTextTable, 0, sizeof SystemTextTable);
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
        SavedGameDir::TearDown();
    }
    ui_game::Game game;

    // One pass of the main loop over the open menu with the given choices.
    static void step(std::initializer_list<uint16_t> choices) {
        scripted::popup_choices.assign(choices);
        Run_main_menu_step(0);
    }
    bool menu_on_top() const { return Module_depth > 0 && Module_stack[Module_depth].kind == MAIN_MENU_KIND; }

    // A saved-game file with the given name field (no game behind it).
    void put_named(const std::string& rel, const std::string& name_field) { put(rel, name_field); }
};

TEST_F(MainMenu, HiddenEntriesByModeDemoAndNovideo) {
    struct Case {
        uint16_t mode, demo, novideo;
        std::vector<uint16_t> shown;
    };
    const std::vector<uint16_t> all = {0, 2, 3, 4, 6, 7, 8, 10};
    const Case cases[] = {
        {0, 0, 0, {0, 2, 3, 6, 7, 8, 10}},
        {1, 0, 0, all},
        {2, 0, 0, {0, 2, 3, 6, 10}},
        {3, 0, 0, {2, 3, 6, 7, 8, 10}},
        {1, 1, 0, {0, 2, 3, 4, 6, 10}},
        {1, 0, 1, {0, 2, 3, 4, 6, 10}},
        {0, 3, 0, {0, 2, 3, 6, 10}},
        {1, 2, 0, all},  // only bit 0 of the demo word counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " demo " + std::to_string(c.demo) + " novideo " +
                     std::to_string(c.novideo));
        MainMenuMode = c.mode;
        Demo_flag = c.demo;
        Novideo_flag = c.novideo;
        Popup_menu_object = 5;
        step({});
        EXPECT_EQ(scripted::popup_shown, c.shown);
        EXPECT_EQ(Popup_menu_object, 0u);
        EXPECT_STREQ(Game_ToHostAs<const char>(MainMenuPopup.title), "T700");
    }
    // The entry table itself: labels, close flags, three separators.
    const uint16_t labels[] = {703, 0, 702, 704, 705, 0, 706, 707, 708, 0, 709};
    for (int i = 0; i < MAIN_MENU_ENTRIES; i++) {
        EXPECT_EQ(MainMenuEntries[i].label, labels[i]) << i;
        EXPECT_EQ(MainMenuEntries[i].flags & ~POPUP_HIDDEN, labels[i] ? POPUP_CLOSES : POPUP_SEPARATOR) << i;
    }
}

TEST_F(MainMenu, EachOpeningRewritesTheModalBitAndPicksAPicture) {
    std::vector<int> seen(8, 0);
    Game_srand(1);
    for (int i = 0; i < 24; i++) {
        Open_main_menu(1);
        ASSERT_TRUE(menu_on_top());
        EXPECT_EQ(MainMenuModule.flags & MODULE_MODAL, 0);
        ASSERT_GE(MenuPictureNumber, 20);
        ASSERT_LE(MenuPictureNumber, 27);
        seen[MenuPictureNumber - 20]++;
        // Continue in a game closes the menu and the game goes on.
        step({0});
        EXPECT_FALSE(menu_on_top());
        EXPECT_EQ(Restart_flag, 0);
    }
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 4);
    // At start-up the menu is modal: Open_main_menu returns once it is closed.
    scripted::popup_choices = {0xFFFF, 0};
    scripted::popup_calls = 0;
    Open_main_menu(0);
    EXPECT_EQ(MainMenuModule.flags & MODULE_MODAL, MODULE_MODAL);
    EXPECT_EQ(scripted::popup_calls, 2u);
    EXPECT_EQ(Restart_flag, 1);
    EXPECT_EQ(Module_depth, 0);
}

TEST_F(MainMenu, ContinueAtStartUpLoadsTheRememberedGameOnlyWhenItExists) {
    struct Case {
        const char* setup;
        const char* file;
        uint16_t expected;
    };
    const Case cases[] = {
        {"SAVED_GAME_NR=7", "SAVES/SAVE.007", 7},
        {"SAVED_GAME_NR=7", nullptr, 0},
        {"SAVED_GAME_NR=0", nullptr, 0},
        {"SAVED_GAME_NR=abc", nullptr, 0},
        {"SAVED_GAME_NR=101", "SAVES/SAVE.101", 0},
        {"SAVED_GAME_NR=65543", "SAVES/SAVE.007", 0},  // 7 in its low 16 bits
        {"SAVED_GAME_NR=100", "SAVES/SAVE.100", 100},
        {"MIDI_VOLUME=3", nullptr, 0},
    };
    ASSERT_EQ(Save_game(1, text("good")), 1);
    const std::string good = game_file("SAVES/SAVE.001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        std::system(("rm -f '" + host("SAVES") + "'/*").c_str());
        put("SETUP.INI", std::string("[VELMOR]\r\n") + c.setup + "\r\n");
        if (c.file) put(c.file, good);
        mount();
        Restart_flag = 0;
        Saved_game_to_load = 99;
        scripted::popup_choices = {0};
        Open_main_menu(0);
        EXPECT_EQ(Restart_flag, 1);
        EXPECT_EQ(Saved_game_to_load, c.expected);
        EXPECT_EQ(Module_depth, 0);
    }
}

// The menu's texts print in ink 1 after its version line (ink 7) and after
// every other drawing that leaves an ink of its own: the load window's text
// without saved games and the error window of a failed save.
TEST_F(MainMenu, ItsTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    struct Case {
        const char* text;
        std::function<void()> show;
        const char* shown;  // its beginning
    } cases[] = {
        {"no saved games", [] { step({3}); }, "T717"},
        {"a failed save",
         [this] {
             make_dir("SAVES/SAVE.001");
             mount();
             scripted::list_choices = {0};
             scripted::input_texts = {"abc"};
             step({4});
             rmdir(host("SAVES/SAVE.001").c_str());
             mount();
             ERROR_ClearStack();
         },
         "Velmor: Could not access saved game."},
    };
    // The menu's opening alone (none), then each drawing after it.
    std::vector<const leaked_inks::Leak*> after{nullptr};
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) after.push_back(&leak);
    for (const leaked_inks::Leak* leak : after)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(leak ? leak->drawing : "the version line") + ", then " + c.text);
            Open_main_menu(1);
            if (leak) {
                ASSERT_TRUE(leak->leave()) << "the drawing left no ink of its own";
            } else {
                ASSERT_EQ(TEXT_DefaultStyle.ink, 7) << "the version line's ink";
            }
            Standin_text_windows.clear();
            Standin_text_window_inks.clear();
            c.show();
            ASSERT_EQ(Standin_text_windows.size(), 1u);
            EXPECT_EQ(Standin_text_windows[0].substr(0, std::strlen(c.shown)), c.shown);
            EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
            while (Module_depth > 0) Pop_module();
        }
}

// A remembered game that the load would refuse is not started: the player
// reads why and the menu stays (here New game follows).
TEST_F(MainMenu, ContinueWithARefusedGameShowsWhyAndStays) {
    put("SETUP.INI", "[VELMOR]\r\nSAVED_GAME_NR=7\r\n");
    put("SAVES/SAVE.007", u32_string(0));
    mount();
    error_lines_taken();
    Saved_game_to_load = 99;
    scripted::popup_choices = {0, 2};
    scripted::yes_no_answers = {1};
    Open_main_menu(0);
    ASSERT_EQ(Standin_text_windows.size(), 1u);
    EXPECT_NE(Standin_text_windows[0].find("Could not access saved game."), std::string::npos) << Standin_text_windows[0];
    EXPECT_EQ(scripted::popup_calls, 2u);
    EXPECT_EQ(Restart_flag, 1);
    EXPECT_EQ(Saved_game_to_load, 0);
    // The reason stays on the error stack for ERROR.LOG.
    EXPECT_FALSE(error_lines_taken().empty());
}

TEST_F(MainMenu, NewGameAsksFirst) {
    Open_main_menu(1);
    scripted::yes_no_answers = {0};
    step({2});
    EXPECT_TRUE(menu_on_top());
    EXPECT_EQ(Restart_flag, 0);
    Saved_game_to_load = 9;
    scripted::yes_no_answers = {1};
    step({2});
    EXPECT_EQ(scripted::yes_no_questions, (std::vector<std::string>{"T715", "T715"}));
    EXPECT_EQ(Restart_flag, 1);
    EXPECT_EQ(Saved_game_to_load, 0);
    EXPECT_EQ(Module_depth, 0);
}

TEST_F(MainMenu, QuitSavesTheTemporaryGameOnlyInAGameNotSavedFromThisMenu) {
    // At start-up: nothing written.
    scripted::popup_choices = {10};
    scripted::yes_no_answers = {1};
    Open_main_menu(0);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_code, 1);
    EXPECT_FALSE(has_game_file("SAVES/SAVE.100"));
    Quit_flag = 0;

    // In a game: answered no, nothing; answered yes, SAVE.100 and the quit.
    Open_main_menu(1);
    scripted::yes_no_answers = {0};
    step({10});
    EXPECT_TRUE(menu_on_top());
    EXPECT_EQ(Quit_flag, 0);
    scripted::yes_no_answers = {1};
    step({10});
    const std::string temporary = game_file("SAVES/SAVE.100");
    EXPECT_EQ(temporary.substr(0, 24), u32_string(20) + "Temporary saved game");
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Module_depth, 0);
    Quit_flag = 0;

    // Saved from the save window first: Quit writes nothing more.
    ASSERT_EQ(std::remove(host(exists("SAVES/save.100") ? "SAVES/save.100" : "SAVES/SAVE.100").c_str()), 0);
    mount();
    Open_main_menu(1);
    scripted::list_choices = {0};
    scripted::input_texts = {"abc"};
    step({4});
    EXPECT_EQ(MenuSavedFlag, 1);
    scripted::yes_no_answers = {1};
    step({10});
    EXPECT_FALSE(has_game_file("SAVES/SAVE.100"));
    EXPECT_EQ(Quit_flag, 1);
}

// A save that fails is shown and not counted: Quit then saves the game as
// 100 (a folder SAVE.001 in the way of the save window's slot only).
TEST_F(MainMenu, AFailedSaveIsShownAndNotCounted) {
    make_dir("SAVES/SAVE.001");
    mount();
    error_lines_taken();
    Open_main_menu(1);
    scripted::list_choices = {0};
    scripted::input_texts = {"abc"};
    step({4});
    EXPECT_EQ(MenuSavedFlag, 0);
    ASSERT_EQ(Standin_text_windows.size(), 1u);
    EXPECT_NE(Standin_text_windows[0].find("Could not access saved game."), std::string::npos) << Standin_text_windows[0];
    EXPECT_FALSE(error_lines_taken().empty());
    scripted::yes_no_answers = {1};
    step({10});
    EXPECT_EQ(scripted::yes_no_questions, std::vector<std::string>{"T710"});
    EXPECT_EQ(game_file("SAVES/SAVE.100").substr(0, 24), u32_string(20) + "Temporary saved game");
    EXPECT_EQ(Quit_flag, 1);
    Quit_flag = 0;
}

// From the n-th call on every write fails with the error (the n-th after
// taking half of its bytes, as write() does when the disk fills up).
int g_writes_before_failure = 0;
int32_t g_write_error = GAME_EACCES;
int32_t writer_failing_midway(int16_t handle, uint32_t data, uint32_t count) {
    if (g_writes_before_failure-- > 0) return DOS_Write(handle, data, count);
    if (g_writes_before_failure == -1 && count > 1) return DOS_Write(handle, data, count / 2);
    errno_val = g_write_error;
    return -1;
}

// Quit in a game whose temporary save fails: SAVES a plain file (a folder no
// user, root included, can write into), or a write that fails midway, with
// the disk full or for another reason. The player reads why, then a question
// that says the game in progress will be lost (text 778), not the first one
// again. No keeps the game and the menu, SAVE.100 byte for byte; once the
// cause is gone, the next Quit saves the game and ends without asking more.
// Yes ends the game knowingly, SAVE.100 still as it was.
TEST_F(MainMenu, AQuitWhoseSaveFailsSaysTheGameWillBeLostAndLetsThePlayerGoBack) {
    enum Fault { SAVES_A_FILE, MIDWAY };
    struct Case {
        const char* what;
        Fault fault;
        int32_t error;
        const char* shown;
    };
    const Case cases[] = {
        {"SAVES a plain file", SAVES_A_FILE, 0, "Could not access saved game."},
        {"a write failing midway", MIDWAY, GAME_EACCES, "Could not access saved game."},
        {"the disk full midway", MIDWAY, GAME_ERRNO_DISK_FULL, "T775"},
    };
    const std::string older = u32_string(5) + "older" + std::string(100, 'x');
    for (const Case& c : cases) {
        for (const uint16_t leave : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (leave ? ", then yes" : ", then no"));
            ASSERT_EQ(std::system(("rm -rf '" + host("SAVES") + "'").c_str()), 0);
            if (c.fault == SAVES_A_FILE) {
                put("SAVES", "not a folder");
            } else {
                make_dir("SAVES");
                put("SAVES/SAVE.100", older);
                g_writes_before_failure = 5;
                g_write_error = c.error;
                Saved_game_writer = writer_failing_midway;
            }
            mount();
            Standin_text_windows.clear();
            scripted::yes_no_questions.clear();
            Quit_flag = 0;
            Open_main_menu(1);
            scripted::yes_no_answers = {1, leave};
            step({10});
            ASSERT_EQ(Standin_text_windows.size(), 1u);
            EXPECT_NE(Standin_text_windows[0].find(c.shown), std::string::npos) << Standin_text_windows[0];
            EXPECT_EQ(scripted::yes_no_questions, (std::vector<std::string>{"T710", "T778"}));
            EXPECT_EQ(MenuSavedFlag, 0);
            if (c.fault == SAVES_A_FILE) EXPECT_EQ(read("SAVES"), "not a folder");
            else EXPECT_TRUE(game_file("SAVES/SAVE.100") == older) << "SAVE.100 changed";
            Saved_game_writer = DOS_Write;
            if (leave) {
                EXPECT_EQ(Quit_flag, 1);
                EXPECT_EQ(Module_depth, 0);
                continue;
            }
            EXPECT_EQ(Quit_flag, 0);
            ASSERT_TRUE(menu_on_top());
            // The cause gone (the folder made, space freed): the game is kept.
            if (c.fault == SAVES_A_FILE) {
                ASSERT_EQ(std::remove(host("SAVES").c_str()), 0);
                make_dir("SAVES");
                mount();
            }
            scripted::yes_no_answers = {1};
            step({10});
            EXPECT_EQ(scripted::yes_no_questions.size(), 3u);
            EXPECT_EQ(game_file("SAVES/SAVE.100").substr(0, 24), u32_string(20) + "Temporary saved game");
            EXPECT_EQ(Quit_flag, 1);
            EXPECT_EQ(Module_depth, 0);
        }
    }
    Quit_flag = 0;
}

// Texts that lack number 778 (a data set made before it) ask the first
// question again rather than show a question without words.
TEST_F(MainMenu, WithoutText778QuitAsksTheFirstQuestionAgain) {
    ASSERT_EQ(std::system(("rm -rf '" + host("SAVES") + "'").c_str()), 0);
    put("SAVES", "not a folder");
    mount();
    for (const uint32_t lacking : {Game_ToGame(Not_defined_text), Game_ToGame(""), 0u}) {
        SystemTextTable[778] = lacking;
        scripted::yes_no_questions.clear();
        Open_main_menu(1);
        scripted::yes_no_answers = {1, 0};
        step({10});
        EXPECT_EQ(scripted::yes_no_questions, (std::vector<std::string>{"T710", "T710"}));
        EXPECT_EQ(Quit_flag, 0);
        while (Module_depth > 0) Pop_module();
    }
}

// SETUP.INI that cannot be rewritten (a folder TMP.INI in the way of its
// copy, as in a game folder the game cannot write): a complete save or load
// whose number it does not take is told once, in text 779, from the save
// window, from Quit (whose game 100 no slot reaches) and at a load. A game
// SETUP.INI names already is not told, nor one it takes. The next start's
// Continue goes to the game SETUP.INI still names, as the text says. Texts
// without 779 show the game's report of the failure instead.
TEST_F(MainMenu, AGameWhoseNumberSetupIniDoesNotTakeIsToldOnce) {
    const std::vector<std::string> told{"T779"};
    make_dir("TMP.INI");
    mount();
    const std::string setup = read("SETUP.INI");
    Open_main_menu(1);
    Standin_text_windows.clear();
    scripted::list_choices = {1};
    scripted::input_texts = {"two"};
    step({4});
    EXPECT_EQ(MenuSavedFlag, 1);
    EXPECT_EQ(game_file("SAVES/SAVE.002").substr(0, 7), u32_string(3) + "two");
    EXPECT_EQ(Standin_text_windows, told);
    // Slot 5, which SETUP.INI names.
    scripted::list_choices = {4};
    scripted::input_texts = {"five"};
    step({4});
    EXPECT_TRUE(has_game_file("SAVES/SAVE.005"));
    EXPECT_EQ(Standin_text_windows, told);
    while (Module_depth > 0) Pop_module();

    // Quit's game 100, told before the game ends.
    Open_main_menu(1);
    Standin_text_windows.clear();
    scripted::yes_no_answers = {1};
    step({10});
    EXPECT_EQ(game_file("SAVES/SAVE.100").substr(0, 24), u32_string(20) + "Temporary saved game");
    EXPECT_EQ(Standin_text_windows, told);
    EXPECT_EQ(scripted::yes_no_questions, std::vector<std::string>{"T710"});
    EXPECT_EQ(Quit_flag, 1);
    Quit_flag = 0;

    // Loads: game 2 is told, game 5 is the one SETUP.INI names.
    Standin_text_windows.clear();
    ASSERT_EQ(Load_saved_game(2, 0), 1);
    EXPECT_EQ(Standin_text_windows, told);
    ASSERT_EQ(Load_saved_game(5, 0), 1);
    EXPECT_EQ(Standin_text_windows, told);
    EXPECT_EQ(read("SETUP.INI"), setup);

    // The next start: Continue goes to game 5.
    scripted::popup_choices = {0};
    Open_main_menu(0);
    EXPECT_EQ(Restart_flag, 1);
    EXPECT_EQ(Saved_game_to_load, 5);
    Restart_flag = 0;

    // Without text 779, and once SETUP.INI takes the number, nothing.
    for (const uint32_t lacking : {Game_ToGame(Not_defined_text), Game_ToGame(""), 0u}) {
        SystemTextTable[779] = lacking;
        Standin_text_windows.clear();
        ASSERT_EQ(Load_saved_game(2, 0), 1);
        EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"Velmor: Could not access SETUP.INI."});
    }
    ASSERT_EQ(std::remove(host("TMP.INI").c_str()), 0);
    mount();
    Standin_text_windows.clear();
    ASSERT_EQ(Load_saved_game(2, 0), 1);
    EXPECT_TRUE(Standin_text_windows.empty());
    EXPECT_NE(read("SETUP.INI").find("SAVED_GAME_NR=2"), std::string::npos) << read("SETUP.INI");
}

TEST_F(MainMenu, IntroInAGameSavesEveryTime) {
    Open_main_menu(1);
    for (int i = 0; i < 2; i++) {
        step({7});
        EXPECT_TRUE(has_game_file("SAVES/SAVE.100")) << i;
        EXPECT_EQ(MenuSavedFlag, 1);
        EXPECT_TRUE(menu_on_top());
        ASSERT_EQ(std::remove(host(exists("SAVES/save.100") ? "SAVES/save.100" : "SAVES/SAVE.100").c_str()), 0);
        mount();
    }
    // Credits too; at start-up neither saves.
    step({8});
    EXPECT_TRUE(has_game_file("SAVES/SAVE.100"));
}

class SavedGameList : public MainMenu {
protected:
    void SetUp() override {
        MainMenu::SetUp();
        put("SAVES/SAVE.ABC", u32_string(3) + "abc");
        put("SAVES/SAVE.100", u32_string(4) + "temp");
        put("SAVES/SAVE.007", u32_string(5) + "seven" + "rest of the game");
        put("SAVES/SAVE.003", u32_string(0));
        put("SAVES/SAVE.004", u32_string(50) + std::string(50, 'L'));
        put("SAVES/SAVE.005", u32_string(10) + "abc");  // name cut short
        put("SAVES/SAVE.006", "ab");                    // no name length
        mount();
    }
    std::string name_of(uint16_t game) {
        const uint32_t list = MEM_ClaimPointer(SavedGameNameList);
        std::string name = Game_ToHostAs<const char>(list + (game - 1) * SAVED_GAME_NAME_SIZE);
        MEM_ReleasePointer(SavedGameNameList);
        return name;
    }
};

TEST_F(SavedGameList, NamesByNumberWithTheTemporaryAndOddFilesLeftOut) {
    Build_saved_game_list();
    ASSERT_NE(SavedGameNameList, 0u);
    EXPECT_EQ(SavedGameCount, 3);  // 3, 4 and 7
    EXPECT_EQ(name_of(7), "seven");
    EXPECT_EQ(name_of(4), std::string(40, 'L'));
    EXPECT_EQ(name_of(3), "");
    EXPECT_EQ(name_of(6), "");
    EXPECT_EQ(name_of(100), "");  // the temporary game is never listed
    // Game error 4 for the name cut short and the missing length (after the
    // file library's own entries).
    const std::vector<std::string> errors = error_lines_taken();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) {
                                return e.find("File access error.") != std::string::npos &&
                                       e.find("src\\mainmenu") != std::string::npos;
                            }),
              2);
    EXPECT_EQ(Skip_free_saved_game(6, 0), 0);
    EXPECT_EQ(Skip_free_saved_game(2, 0), 0xFFFF);
    MEM_FreeMemory(SavedGameNameList);
    SavedGameNameList = 0;
}

TEST_F(SavedGameList, TheLoadWindowOffersNamedGamesAndRestartsWithTheChosenOne) {
    Open_main_menu(1);
    scripted::list_choices = {0xFFFF};
    step({3});
    EXPECT_EQ(scripted::list_title, "T711");
    const std::vector<uint16_t> kept = scripted::list_kept;
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), 6) != kept.end());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), 3) != kept.end());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), 2) == kept.end());  // empty name
    EXPECT_TRUE(menu_on_top());
    EXPECT_EQ(SavedGameNameList, 0u);

    // A game the load would refuse (SAVE.004 holds a name only): the player
    // reads why, and the running game goes on under the menu.
    error_lines_taken();
    scripted::list_choices = {3};
    step({3});
    EXPECT_EQ(Restart_flag, 0);
    EXPECT_TRUE(menu_on_top());
    ASSERT_EQ(Standin_text_windows.size(), 1u);
    EXPECT_NE(Standin_text_windows[0].find("Could not access saved game."), std::string::npos);
    EXPECT_FALSE(error_lines_taken().empty());

    ASSERT_EQ(Save_game(7, text("seven")), 1);
    scripted::list_choices = {6};
    step({3});
    EXPECT_EQ(Restart_flag, 1);
    EXPECT_EQ(Saved_game_to_load, 7);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(SavedGameNameList, 0u);
}

TEST_F(MainMenu, WithoutSavedGamesTheLoadWindowShowsAText) {
    Open_main_menu(1);
    step({3});
    EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"T717"});
    EXPECT_TRUE(scripted::list_title.empty());
    EXPECT_EQ(SavedGameNameList, 0u);
}

TEST_F(SavedGameList, TheSaveWindowAsksBeforeOverwritingAndSavesOnlyANamedGame) {
    const std::string seven = read("SAVES/SAVE.007");
    Open_main_menu(1);
    // A free slot: the name typed is saved.
    scripted::list_choices = {0};
    scripted::input_texts = {"abc"};
    step({4});
    EXPECT_EQ(scripted::list_kept.size(), 99u);
    EXPECT_EQ(scripted::list_title, "T712");
    EXPECT_EQ(game_file("SAVES/SAVE.001").substr(0, 15), u32_string(3) + "abc" + u32_string(SAVED_GAME_MAGIC) +
                                                            u32_string(138));
    EXPECT_TRUE(scripted::yes_no_questions.empty());
    EXPECT_EQ(scripted::input_starts, std::vector<std::string>{""});

    // A used slot: no keeps it; yes offers the old name; an empty name saves nothing.
    scripted::list_choices = {6, 6, 6};
    scripted::yes_no_answers = {0, 1, 1};
    scripted::input_texts = {"", "eight"};
    scripted::input_starts.clear();
    step({4});
    EXPECT_EQ(read("SAVES/SAVE.007"), seven);
    step({4});
    EXPECT_EQ(read("SAVES/SAVE.007"), seven);
    step({4});
    EXPECT_EQ(scripted::yes_no_questions, (std::vector<std::string>{"T713", "T713", "T713"}));
    EXPECT_EQ(scripted::input_starts, (std::vector<std::string>{"seven", "seven"}));
    EXPECT_EQ(game_file("SAVES/SAVE.007").substr(0, 9), u32_string(5) + "eight");
    EXPECT_TRUE(menu_on_top());
    EXPECT_EQ(SavedGameNameList, 0u);
}

// An entry of the list windows: the number right-aligned in two columns at
// (x + 2, y + 1), the name or text 716 at (x + 22, y + 1), in ink 1 for a
// named game and 8 for a free slot.
class EntryDrawing : public font_fixture::Fonts {
protected:
    struct Maps {
        OPM drawn, expected;
        UiObject entry;
        char free_text[8];
    };
    Maps* g = nullptr;

    void SetUp() override {
        Fonts::SetUp();
        static Maps* maps = static_cast<Maps*>(x86_calloc(1, sizeof(Maps)));
        g = maps;
        std::memset(g, 0, sizeof *g);
        for (OPM* m : {&g->drawn, &g->expected}) ASSERT_EQ(OPM_New(120, 30, 1, Game_ToGame(m), 0), 1);
        std::strcpy(g->free_text, "free");
        SystemTextTable[716] = Game_ToGame(g->free_text);
        SavedGameNameList = MEM_AllocDefault(SAVED_GAME_NAME_SIZE * 100);
        MEM_ClearMemory(SavedGameNameList);
        std::strcpy(Game_ToHostAs<char>(MEM_ClaimPointer(SavedGameNameList) + 6 * SAVED_GAME_NAME_SIZE), "seven");
        MEM_ReleasePointer(SavedGameNameList);
    }
    void TearDown() override {
        MEM_FreeMemory(SavedGameNameList);
        SavedGameNameList = 0;
        SystemTextTable[716] = 0;
        for (OPM* m : {&g->drawn, &g->expected}) OPM_Del(Game_ToGame(m));
        Fonts::TearDown();
    }
    std::vector<uint8_t> pixels(const OPM& m) {
        const uint8_t* d = Game_ToHostAs<const uint8_t>(m.data);
        return std::vector<uint8_t>(d, d + m.width * m.height);
    }
};

TEST_F(EntryDrawing, NumberAndNameOrTheFreeText) {
    struct Case {
        uint16_t slot;
        const char* number;
        const char* name;
        uint16_t ink;
    };
    const Case cases[] = {{6, " 7", "seven", 1}, {2, " 3", "free", 8}, {98, "99", "free", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        for (OPM* m : {&g->drawn, &g->expected}) std::memset(Game_ToHost(m->data), 0, 120 * 30);
        g->entry.window_x = 10;
        g->entry.window_y = 12;
        TEXT_SetDefaultInk(0);
        Draw_saved_game_entry(Game_ToGame(&g->drawn), Game_ToGame(&g->entry), c.slot, 0, 0);
        static char text[2][8];
        std::strcpy(text[0], c.number);
        std::strcpy(text[1], c.name);
        TEXT_SetDefaultInk(c.ink);
        TEXT_Print(Game_ToGame(&g->expected), 12, 13, Game_ToGame(text[0]));
        TEXT_Print(Game_ToGame(&g->expected), 32, 13, Game_ToGame(text[1]));
        const std::vector<uint8_t> drawn = pixels(g->drawn);
        EXPECT_TRUE(drawn == pixels(g->expected));
        EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint8_t p) { return p != 0; }), 20);
    }
}

}  // namespace
