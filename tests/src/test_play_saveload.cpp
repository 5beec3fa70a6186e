// The whole game around the main menu and saved games, run by the play
// driver (prog_play_saveload.cpp) on demo directories written by demo_gen:
// the start-up menu's frame, a new game, a save from the menu, Quit's
// temporary game, and a second run that continues it.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
