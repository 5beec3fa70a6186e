// The whole game around the main menu and saved games, run by the play
// driver (prog_play_saveload.cpp) on demo directories written by demo_gen:
// the start-up menu's frame, a new game, a save from the menu, Quit's
// temporary game, a second run that continues it, and the menu's videos.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_saveload";

uint32_t u32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t u16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }

// The first picture the main menu picks after srand(seed): 20 + rand() % 8
// with the game library's generator.
unsigned menu_picture(uint32_t seed) {
    seed = seed * 1103515245u + 12345u;
    return 20 + ((seed >> 16) & 0x7FFF) % 8;
}

// Walks a saved game: the name, magic, version, the fixed blocks, the three
// sized blocks with their counts inside them, the library records and the
// end marker exactly at the end. Empty when it holds, else what is wrong.
std::string saved_game_shape(const std::string& f, const std::string& name) {
    if (f.size() < 4) return "short";
    const size_t l = u32(f, 0);
    if (l != name.size() || f.compare(4, l, name) != 0) return "name";
    if (u32(f, 4 + l) != 0x25051971u) return "magic";
    if (u32(f, 8 + l) != 138) return "version";
    size_t at = 12 + l + 23480 + 12288 + 2240;
    const size_t entry_size[3] = {8, 8, 6};
    for (size_t block = 0; block < 3; block++) {
        if (at + 4 > f.size()) return "block " + std::to_string(block) + " cut";
        const size_t size = u32(f, at);
        if (size < 2 || at + 4 + size > f.size()) return "block " + std::to_string(block) + " size";
        if (2 + u16(f, at + 4) * entry_size[block] > size) return "block " + std::to_string(block) + " count";
        at += 4 + size;
    }
    int libraries = 0;
    for (;;) {
        if (at + 4 > f.size()) return "no end marker";
        const size_t size = u32(f, at);
        if (size == 0) break;
        if (at + 8 + size > f.size() || f.compare(at + 8, 4, "XLD0") != 0) return "library record";
        at += 8 + size;
        libraries++;
    }
    if (libraries == 0) return "no libraries";
    return at + 4 == f.size() ? "" : "bytes after the end marker";
}

// Start-up menu, New game, Escape, Save game in slot 1 as "abc", Quit; then
// a second run's Continue loads Quit's game 100, and a save made right after
// the load is that game again from the magic on.
TEST(PlaySaveLoad, NewGameSaveQuitAndContinue) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto first = dir.run(kProg, "first_run seed=1");
    ASSERT_TRUE(first.ok()) << first.log();
    EXPECT_EQ(first.value("picture"), std::to_string(menu_picture(1)));
    // Continue, New game, Load game, Options, Intro, Credits, Quit: no Save game.
    EXPECT_EQ(first.value("entries"), "703,702,704,706,707,708,709");
    EXPECT_EQ(first.value("new_map"), "300");
    EXPECT_EQ(first.value("new_x"), "31");
    EXPECT_EQ(first.value("new_y"), "76");
    // Map 300 plays music 56: song 43.
    EXPECT_EQ(first.value("new_song"), "43");

    const std::string save1 = dir.read("SAVES/SAVE.001");
    EXPECT_EQ(saved_game_shape(save1, "abc"), "");
    const std::string save100 = dir.read("SAVES/SAVE.100");
    EXPECT_EQ(saved_game_shape(save100, "Temporary saved game"), "");
    EXPECT_NE(dir.read("SETUP.INI").find("SAVED_GAME_NR=100"), std::string::npos) << dir.read("SETUP.INI");

    const auto second = dir.run(kProg, "continue seed=1");
    ASSERT_TRUE(second.ok()) << second.log();
    EXPECT_EQ(second.value("loaded_map"), "300");
    EXPECT_EQ(second.value("loaded_song"), "43");
    const std::string save2 = dir.read("SAVES/SAVE.002");
    ASSERT_EQ(saved_game_shape(save2, "x"), "");
    // From the magic on; SAVE.100 stays as Quit left it (the save set MenuSavedFlag).
    EXPECT_TRUE(save2.substr(4 + 1) == save100.substr(4 + 20)) << "the game saved after the load differs";
    EXPECT_EQ(dir.read("SAVES/SAVE.100"), save100);
}

// Closing the window ends a game at once, without the temporary save of
// Quit: the files stay as the last save left them, and the next Continue
// goes back to that save, not to where the window was closed.
TEST(PlaySaveLoad, ClosingTheWindowKeepsTheLastSave) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(kProg, "first_run seed=1").ok());
    const std::string save100 = dir.read("SAVES/SAVE.100"), setup = dir.read("SETUP.INI");
    ASSERT_NE(setup.find("SAVED_GAME_NR=100"), std::string::npos) << setup;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        const auto r = dir.run(kProg, "closed seed=1");
        ASSERT_TRUE(r.ok()) << r.log();
        // Game 100 holds the new game's start square.
        EXPECT_EQ(r.value("loaded_map"), "300");
        EXPECT_EQ(r.value("loaded_x"), "31");
        EXPECT_EQ(r.value("loaded_y"), "76");
        EXPECT_EQ(r.value("closed_y"), "78");
        EXPECT_TRUE(dir.read("SAVES/SAVE.100") == save100) << "SAVE.100 written again";
        EXPECT_EQ(dir.read("SETUP.INI"), setup);
    }
}

// The seeded rand picks the picture; the same seed gives the same frame
// in every run. Quit at start-up saves nothing.
TEST(PlaySaveLoad, StartUpMenuFollowsTheSeed) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const std::string setup = dir.read("SETUP.INI");
    std::string hash[2];
    for (uint32_t seed : {1u, 2u, 1u}) {
        SCOPED_TRACE(seed);
        const auto r = dir.run(kProg, "menu seed=" + std::to_string(seed));
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("picture"), std::to_string(menu_picture(seed)));
        EXPECT_EQ(r.value("entries"), "703,702,704,706,707,708,709");
        if (hash[seed - 1].empty()) hash[seed - 1] = r.value("menu_hash");
        else EXPECT_EQ(r.value("menu_hash"), hash[seed - 1]);
    }
    EXPECT_NE(menu_picture(1), menu_picture(2));
    EXPECT_NE(hash[0], hash[1]);
    EXPECT_FALSE(dir.exists("SAVES/SAVE.100"));
    EXPECT_EQ(dir.read("SETUP.INI"), setup);
}

// ---- Failures the player is told about -----------------------------------------------------

// SAVES/SAVE.099 of the demo with `cut` bytes fewer, or with the game
// state's map word (offset 10) set to `map`; SETUP.INI names it.
void spoil_save_099(kx_play_run::GameDir& dir, size_t cut, uint16_t map = 0) {
    std::string save = dir.read("SAVES/SAVE.099");
    ASSERT_GT(save.size(), cut + 100);
    save.resize(save.size() - cut);
    if (map) {
        const size_t at = 12 + u32(save, 0) + 10;
        save[at] = char(map);
        save[at + 1] = char(map >> 8);
    }
    dir.write("SAVES/SAVE.099", save);
    dir.write("SETUP.INI", dir.read("SETUP.INI") + "SAVED_GAME_NR=99\n");
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A save that cannot be written (a folder in the place of SAVE.001) is shown
// and not counted: Quit then saves the game as 100. ERROR.LOG is created as
// the player is told its name, with mode 0644, and holds the failure.
TEST(PlaySaveLoad, AFailedSaveIsShownAndQuitStillKeepsTheGame) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_EQ(mkdir((dir.path() + "/SAVES/SAVE.001").c_str(), 0755), 0);
    const auto r = dir.run(kProg, "failed_save seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("not counted as saved")) << r.log();
    EXPECT_EQ(saved_game_shape(dir.read("SAVES/SAVE.100"), "Temporary saved game"), "");
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/ERROR.LOG").c_str(), &st), 0) << "no ERROR.LOG under that name";
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(has(dir.read("ERROR.LOG"), "Could not access saved game.")) << dir.read("ERROR.LOG");
    ASSERT_EQ(stat((dir.path() + "/SAVES/SAVE.100").c_str(), &st), 0) << "SAVE.100 not under that name";
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// System text n of the directory's SYSTEXTS (English), as the player reads it.
std::string system_text(const kx_play_run::GameDir& dir, int n) {
    const std::string texts = dir.read("XLDLIBS/ENGLISH/SYSTEXTS");
    char head[8];
    std::snprintf(head, sizeof head, "[%04d:", n);
    const size_t at = texts.find(head);
    if (at == std::string::npos) return "";
    return texts.substr(at + 6, texts.find(']', at) - at - 6);
}

// Every file under SAVES with its bytes (folders as "dir"), in one text.
std::string saves_folder(const kx_play_run::GameDir& dir) {
    std::string all;
    if (DIR* d = opendir((dir.path() + "/SAVES").c_str())) {
        std::set<std::string> names;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
        for (const std::string& n : names) {
            struct stat st {};
            stat((dir.path() + "/SAVES/" + n).c_str(), &st);
            all += n + "=" + (S_ISDIR(st.st_mode) ? "dir" : dir.read("SAVES/" + n)) + ";";
        }
    }
    return all;
}

// A Quit whose temporary save fails (a folder SAVE.100 in its way, as a
// SAVES folder the game cannot write): the player reads why, then the
// question that the game in progress will be lost (the data's text 778),
// not the first question again. Yes ends the game and leaves SAVES as it
// was. No goes back: the game still runs, Continue returns to the map, and
// once the way is free Quit keeps the game as SAVE.100.
TEST(PlaySaveLoad, AQuitWhoseSaveFailsSaysTheGameWillBeLostAndLetsThePlayerGoBack) {
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "no" : "yes");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const std::string lost = system_text(dir, 778);
        ASSERT_NE(lost.find("lost"), std::string::npos) << lost;
        for (const char* in_the_way : {"/SAVES/SAVE.001", "/SAVES/SAVE.100"})
            ASSERT_EQ(mkdir((dir.path() + in_the_way).c_str(), 0755), 0);
        const std::string saves = saves_folder(dir);
        const auto r = dir.run(kProg, back ? "failed_quit_back seed=1" : "failed_quit seed=1");
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("quit_question"), lost) << r.log();
        if (!back) {
            EXPECT_TRUE(saves_folder(dir) == saves) << "SAVES changed";
            continue;
        }
        EXPECT_TRUE(r.passed("the game still running")) << r.log();
        EXPECT_TRUE(r.passed("back on the map")) << r.log();
        EXPECT_EQ(saved_game_shape(dir.read("SAVES/SAVE.100"), "Temporary saved game"), "");
    }
}

// A script beside the game folder that runs the play program as user
// 65534, after `hand_out` (a shell command) has given that user what it may
// write. Empty, with the reason in *skip, where this machine cannot (it
// needs root and setpriv, and the program reachable for that user); empty
// with no reason when the folders or the script could not be made.
std::string as_other_user(const kx_play_run::GameDir& dir, const std::string& hand_out, std::string* skip) {
    if (geteuid() != 0 || std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) {
        *skip = "needs root and setpriv to run the game as another user";
        return "";
    }
    const std::string root = dir.path().substr(0, dir.path().rfind('/'));
    const std::string prog = std::string(kx_build::test_bin_dir()) + "/" + kProg;
    if (std::system(("chmod 755 '" + root + "' && " + hand_out).c_str()) != 0) return "";
    if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + prog + "'").c_str()) != 0) {
        *skip = "the other user cannot run " + prog + " (a folder on its way is closed to it)";
        return "";
    }
    const std::string wrapper = root + "/as_other_user.sh";
    std::ofstream(wrapper) << "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '" << prog << "'\n";
    return chmod(wrapper.c_str(), 0755) == 0 ? wrapper : "";
}

// As a user who cannot write SAVES (the game run as another user, SAVES
// and the saved games in it the tests' own): Quit, Yes, the save's failure
// and the question that the game will be lost, Yes again: SAVE.100 and the
// other saved games stay as they were. Needs root and setpriv (skipped
// otherwise: the tests' user cannot hand the game folder to another one).
TEST(PlaySaveLoad, AUserWhoCannotWriteSavesIsToldAndKeepsTheOldSavedGame) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("SAVES/SAVE.100", dir.read("SAVES/SAVE.099"));
    // The game folder the other user's, SAVES and its files the tests' user's.
    std::string skip;
    const std::string wrapper = as_other_user(dir,
                                              "chown -R 65534:65534 '" + dir.path() + "' && chown -R 0:0 '" +
                                                  dir.path() + "/SAVES' && chmod 755 '" + dir.path() + "/SAVES'",
                                              &skip);
    if (wrapper.empty() && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_FALSE(wrapper.empty()) << "the folders not handed out to the other user";
    const std::string saves = saves_folder(dir);
    const auto r = child_process::run(wrapper, "failed_quit seed=1", "", dir.path(), 60);
    EXPECT_NE(r.out.find("play end 1 "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find(" FAILED"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("play fail"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("play quit_question=" + system_text(dir, 778) + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(saves_folder(dir) == saves) << "SAVES changed";
    // The folders the other user made are removed with the rest.
}

// The three texts a run in a game folder the game cannot write shows, each
// once (prog_play_saveload's `unwritable`): a save whose number SETUP.INI
// does not take, the options it does not take, Quit's game 100; the run's
// other checks passed. Empty when they hold, else what is wrong.
std::string told_of_setup_ini(const kx_play_run::Result& r, const kx_play_run::GameDir& dir) {
    const std::string number = system_text(dir, 779), settings = system_text(dir, 780);
    if (number.find("Continue") == std::string::npos || settings.find("settings") == std::string::npos)
        return "the demo's texts 779 and 780";
    if (r.value("save_text") != number) return "after the save: " + r.value("save_text");
    if (r.value("options_text") != settings) return "after the options: " + r.value("options_text");
    if (r.value("quit_text") != number) return "after Quit: " + r.value("quit_text");
    if (r.value("texts") != "3") return r.value("texts") + " text windows";
    return "";
}

// With the game folder not writable (TMP.INI, SETUP.INI's copy, and
// ERROR.LOG cannot be made: folders of those names stand there), a run that
// loads a game, saves it in slot 2, closes the options and quits tells the
// player each time that SETUP.INI did not take it (the save's and Quit's
// number, Continue going to the older game; the settings), once each; a
// game loaded from the list is told so before its map. The
// terminal shows the report ERROR.LOG would have held, "Could not access
// SETUP.INI." once in it, and the closing message says the file could not
// be written. SETUP.INI is as it was, and the next start's Continue goes
// to the game it names.
TEST(PlaySaveLoad, AGameFolderThatCannotBeWrittenTellsThePlayerAndReportsOnTheTerminal) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("SETUP.INI", dir.read("SETUP.INI") + "SAVED_GAME_NR=99\n");
    for (const char* in_the_way : {"/TMP.INI", "/ERROR.LOG"})
        ASSERT_EQ(mkdir((dir.path() + in_the_way).c_str(), 0755), 0);
    const std::string setup = dir.read("SETUP.INI");
    const auto r = dir.run(kProg, "unwritable seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(told_of_setup_ini(r, dir), "") << r.log();
    EXPECT_EQ(saved_game_shape(dir.read("SAVES/SAVE.002"), "x"), "");
    EXPECT_EQ(saved_game_shape(dir.read("SAVES/SAVE.100"), "Temporary saved game"), "");
    EXPECT_EQ(dir.read("SETUP.INI"), setup);
    const std::string& out = r.process.out;
    const size_t header = out.find("**** Error log ****");
    ASSERT_NE(header, std::string::npos) << out;
    size_t count = 0;
    for (size_t at = out.find("Could not access SETUP.INI."); at != std::string::npos;
         at = out.find("Could not access SETUP.INI.", at + 1))
        count++;
    EXPECT_EQ(count, 1u) << out;
    EXPECT_LT(header, out.find("ZKERROR: ERRORSTACK START"));
    EXPECT_NE(out.find("README.TXT"), std::string::npos) << out;
    EXPECT_NE(out.find("The file ERROR.LOG could not be written; its report is printed above."), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Please examine the file ERROR.LOG"), std::string::npos) << out;

    const auto next = dir.run(kProg, "continued seed=1");
    ASSERT_TRUE(next.ok()) << next.log();
    EXPECT_EQ(next.value("continued"), "99");
    // A game loaded from the list is told before its map is shown.
    const auto load = dir.run(kProg, "unwritable_load seed=1");
    ASSERT_TRUE(load.ok()) << load.log();
    EXPECT_EQ(load.value("load_text"), system_text(dir, 779)) << load.log();
    EXPECT_NE(load.value("loaded_map"), "0");
    EXPECT_EQ(dir.read("SETUP.INI"), setup);
}

// As a user who may write SAVES and XLDLIBS/CURRENT but not the game folder
// (the game run as another user, the folder and SETUP.INI the tests' own):
// the same three texts, each once; SETUP.INI as it was, SAVE.100 written,
// and the next start's Continue goes to the game SETUP.INI names. Needs
// root and setpriv (skipped otherwise).
TEST(PlaySaveLoad, AUserWhoCannotWriteTheGameFolderIsToldOfSetupIni) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    dir.write("SETUP.INI", dir.read("SETUP.INI") + "SAVED_GAME_NR=99\n");
    // The game folder and SETUP.INI the tests' user's, SAVES and CURRENT the other user's.
    std::string skip;
    const std::string wrapper = as_other_user(dir,
                                              "chmod -R a+rX '" + dir.path() + "' && chown -R 65534:65534 '" +
                                                  dir.path() + "/SAVES' '" + dir.path() + "/XLDLIBS/CURRENT'",
                                              &skip);
    if (wrapper.empty() && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_FALSE(wrapper.empty()) << "the folders not handed out to the other user";
    const std::string setup = dir.read("SETUP.INI");
    kx_play_run::Result r;
    r.process = child_process::run(wrapper, "unwritable seed=1", "", dir.path(), 60);
    for (const char* key : {"save_text", "options_text", "quit_text", "texts"}) {
        const size_t at = r.process.out.find(std::string("play ") + key + "=");
        if (at != std::string::npos)
            r.values[key] = r.process.out.substr(at + 6 + std::strlen(key),
                                                 r.process.out.find('\n', at) - at - 6 - std::strlen(key));
    }
    EXPECT_NE(r.process.out.find("play end 1 "), std::string::npos) << r.process.out << r.process.err;
    EXPECT_EQ(r.process.out.find(" FAILED"), std::string::npos) << r.process.out;
    EXPECT_EQ(r.process.out.find("play fail"), std::string::npos) << r.process.out;
    EXPECT_EQ(told_of_setup_ini(r, dir), "") << r.process.out;
    EXPECT_EQ(dir.read("SETUP.INI"), setup);
    EXPECT_EQ(saved_game_shape(dir.read("SAVES/SAVE.100"), "Temporary saved game"), "");
    const auto next = child_process::run(wrapper, "continued seed=1", "", dir.path(), 60);
    EXPECT_NE(next.out.find("play continued=99\n"), std::string::npos) << next.out << next.err;
}

// The longest game directory the game's paths leave room for (994
// characters: the file-name cache's 1023 less "/XLDLIBS/INITIAL/" and an
// 8.3 name) plays: New game, a save in slot 1 and Quit's game 100 are
// written there. One character more is refused at start with one line.
TEST(PlaySaveLoad, TheLongestGameDirectoryPlaysAndOneMoreIsRefused) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const std::string root = dir.path().substr(0, dir.path().rfind('/'));
    std::string game = root;
    while (game.size() + 201 < 994) {
        game += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    }
    game += "/" + std::string(994 - game.size() - 1, 'g');
    ASSERT_EQ(game.size(), 994u);
    ASSERT_EQ(rename(dir.path().c_str(), game.c_str()), 0);
    const std::string prog = std::string(kx_build::test_bin_dir()) + "/" + kProg;
    const auto r = child_process::run(prog, "first_run seed=1 --game-dir=" + game, "", game, 120);
    EXPECT_NE(r.out.find("play end 1 "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find(" FAILED"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("play fail"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("play new_map=300\n"), std::string::npos) << r.out;
    const auto file = [&](const std::string& name) {
        std::ifstream f(case_path::find(game, name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(saved_game_shape(file("SAVES/SAVE.001"), "abc"), "");
    EXPECT_EQ(saved_game_shape(file("SAVES/SAVE.100"), "Temporary saved game"), "");
    EXPECT_NE(file("SETUP.INI").find("SAVED_GAME_NR=100"), std::string::npos);

    const std::string longer = game + "g";
    ASSERT_EQ(rename(game.c_str(), longer.c_str()), 0);
    const auto refused = child_process::run(prog, "menu seed=1 --game-dir=" + longer, "", longer, 60);
    EXPECT_NE(refused.out.find("play end 1 "), std::string::npos) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("Error: Game directory path too long (995 characters, at most 994): " + longer + "\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("play check"), std::string::npos) << refused.out;
}

// A truncated saved game at Continue: refused with its reason in a window,
// the start-up menu stays, and closing the window still writes ERROR.LOG.
// A well-framed one whose map is not there is refused the same way instead
// of ending the program at the map entry.
TEST(PlaySaveLoad, RefusedSavedGamesAtContinueAreShownAndLogged) {
    struct Case {
        const char* what;
        size_t cut;
        uint16_t map;
        const char* logged;
    } cases[] = {{"cut by 3000 bytes", 3000, 0, "Could not access saved game."},
                 {"map 9999", 0, 9999, "Illegal save game file."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        spoil_save_099(dir, c.cut, c.map);
        const auto r = dir.run(kProg, "refused_continue seed=1");
        EXPECT_TRUE(r.ok()) << r.log();
        EXPECT_TRUE(r.passed("start-up menu again")) << r.log();
        EXPECT_TRUE(has(dir.read("ERROR.LOG"), c.logged)) << dir.read("ERROR.LOG") << r.log();
    }
}

// Loading a refused saved game during a game keeps the running game.
TEST(PlaySaveLoad, ARefusedLoadKeepsTheRunningGame) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    spoil_save_099(dir, 3000);
    const auto r = dir.run(kProg, "refused_load seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("still in the game")) << r.log();
    EXPECT_TRUE(r.passed("the running game kept")) << r.log();
    EXPECT_TRUE(has(dir.read("ERROR.LOG"), "Could not access saved game.")) << dir.read("ERROR.LOG");
}

// The load list's slot numbers read as themselves: with the demo's games
// 97-99 copied into slots 1-6 and 10, the list shows ten entries (all
// without scrolling) whose numbers hold every digit, one-digit numbers
// right-aligned and two-digit ones; every digit cut from the screen matches
// its own glyph of FONTS0 with no pixel of it missed, and by 7 mismatching
// pixels fewer than any other digit's, shifted by a pixel or not (the rule
// the demo's font keeps), reading as ink only the pixels that stand out of
// the window's ground around them.
TEST(PlaySaveLoad, TheLoadListsSlotNumbersReadAsThemselves) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const std::string game = dir.read("SAVES/SAVE.097");
    ASSERT_FALSE(game.empty());
    for (const char* slot : {"001", "002", "003", "004", "005", "006", "010"})
        dir.write(std::string("SAVES/SAVE.") + slot, game);
    const auto r = dir.run(kProg, "load_digits seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("listed"), "1,2,3,4,5,6,10,97,98,99") << r.log();
    EXPECT_GT(std::atoi(r.value("ground_compared").c_str()), 0);
    EXPECT_EQ(r.value("ground_differs"), "0") << "the ground drawn again is the entries' own";
    EXPECT_EQ(r.value("load_digits"), "14");
    EXPECT_EQ(r.value("load_misread"), "0") << r.value("load_worst");
    EXPECT_EQ(r.value("load_missed"), "0") << r.value("load_worst");
    EXPECT_GE(std::atoi(r.value("load_margin").c_str()), 7) << r.value("load_worst");
}

// An INITIAL folder without MERCHDT4.XLD: the window says what is missing,
// the program ends, and ERROR.LOG names the file.
TEST(PlaySaveLoad, AnIncompleteInitialFolderIsShownAndLogged) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_EQ(std::remove((dir.path() + "/XLDLIBS/INITIAL/MERCHDT4.XLD").c_str()), 0);
    const auto r = dir.run(kProg, "incomplete_initial seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    const std::string log = dir.read("ERROR.LOG");
    EXPECT_TRUE(has(log, "15 of the 16 game-state libraries")) << log;
    EXPECT_TRUE(has(log, "MERCHDT4.XLD")) << log;
}

// The demo's videos from the start-up menu: Intro stopped by Escape and
// Credits by Tab after ten frames each (the shown frame is the file's, and
// the sound ring holds the file's sound of every frame shown, read back
// from the ring), the menu back after each; with the demo's configuration
// no intro plays at start-up. With Intro = on the intro plays to its end
// before the menu, its sound all through the ring.
TEST(PlaySaveLoad, TheMenusVideosPlayAndStopAtTheirKeys) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "videos seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("no intro at start-up")) << r.log();
    for (const char* video : {"intro", "credits"}) {
        SCOPED_TRACE(video);
        EXPECT_TRUE(r.passed(std::string(video) + " frame presented")) << r.log();
        EXPECT_TRUE(r.passed(std::string(video) + " sound of the frames shown in the ring")) << r.log();
        EXPECT_TRUE(r.passed(std::string(video) + " sound into the ring")) << r.log();
        const int frames = std::atoi(r.value(std::string(video) + "_frames").c_str());
        const int all = std::atoi(r.value(std::string(video) + "_file_frames").c_str());
        // The key's release came a few frames after the tenth.
        EXPECT_GE(frames, 10);
        EXPECT_LE(frames, 12);
        EXPECT_GE(all, 50);
    }

    dir.write("Velmor.cfg", "Intro = on\n");
    const auto at_start = dir.run(kProg, "startup_intro seed=1");
    ASSERT_TRUE(at_start.ok()) << at_start.log();
    EXPECT_EQ(at_start.value("intro_frames"), at_start.value("intro_file_frames"));
    EXPECT_EQ(at_start.value("intro_file_frames"), "60");
    EXPECT_TRUE(at_start.passed("intro sound into the ring")) << at_start.log();
}

}  // namespace
