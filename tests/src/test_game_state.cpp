// The game-state block, a new game, the per-game start-up and the
// game-state libraries of INITIAL and CURRENT.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dialogue/dialogue_log_fixture.h"
#include "game_state_fixture.h"
#include "src/map/map_data_builder.h"
#include "platform/gamemem.h"
#include "src/itmlogic.h"
#include "src/standins/magic.h"
#include "src/map/modlist.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "src/statarea.h"

namespace {

using namespace party_test;
using data_test::error_lines;

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A raw library file: the header with `count` and the given lengths, then
// `data_bytes` bytes.
Bytes raw_library(uint16_t count, const std::vector<uint32_t>& lengths, size_t data_bytes) {
    Bytes b = {'X', 'L', 'D', '0', 0, 0, uint8_t(count), uint8_t(count >> 8)};
    for (uint32_t l : lengths)
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(l >> (8 * i)));
    b.resize(b.size() + data_bytes, 0x5C);
    return b;
}

class NewGame : public GameDir {
protected:
    // A library of CURRENT, under its name as created or in lower case.
    std::string read_current(std::string name) {
        if (exists("XLDLIBS/CURRENT/" + name)) return read("XLDLIBS/CURRENT/" + name);
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return read("XLDLIBS/CURRENT/" + name);
    }

    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        put_initial(16);
    }
};

TEST_F(NewGame, StartsFromAGoldenBlockWithCurrentCopiedAndTheFirstMemberLoaded) {
    // A stale library of an earlier game in CURRENT that INITIAL lacks.
    put_library("XLDLIBS/CURRENT/NPCCHAR9.XLD", {Bytes{9, 9}});
    const std::string stale = read("XLDLIBS/CURRENT/NPCCHAR9.XLD");
    mount();
    std::memset(&GameState, 0xAB, sizeof GameState);
    Saved_game_version = 75;
    const uint32_t old_log = Dialogue_log;

    ASSERT_EQ(Start_game(0, 0), 1);

    Record golden(GAME_STATE_SIZE);
    golden.u16(6, 8).u16(10, 300).u16(12, 31).u16(14, 76).u16(16, 1).u8(166, 1);
    golden.u16(404, 1).u16(406, 1).u8(428, 1);
    EXPECT_EQ(std::memcmp(&GameState, golden.bytes.data(), GAME_STATE_SIZE), 0);
    EXPECT_EQ(PartyList[0], 1);
    EXPECT_EQ(PartyList[1], 1);

    for (const StateLibrary& l : state_libraries(16))
        EXPECT_EQ(read_current(l.path), read("XLDLIBS/INITIAL/" + l.path)) << l.path;
    EXPECT_EQ(read("XLDLIBS/CURRENT/NPCCHAR9.XLD"), stale) << "a library only CURRENT has stays";
    EXPECT_EQ(Saved_game_version, 138);
    EXPECT_NE(Dialogue_log, 0u);
    EXPECT_NE(Dialogue_log, old_log) << "a new game installs a log of its own";
    EXPECT_EQ(Dialogue_log_entries, 0);
    EXPECT_EQ(Permanent_modification_count, 0);
    EXPECT_EQ(std::string(Current_state_directory), "CURRENT");

    const PartyMemberHandleSet& first = PartyMemberHandles[0];
    ASSERT_NE(first.character_data, 0u);
    EXPECT_EQ(handle_bytes(first.character_data), as_text(character(1)));
    EXPECT_EQ(handle_bytes(first.small_portrait), std::string(9, '\xA2'));
    EXPECT_EQ(handle_bytes(first.event_sets[0]), std::string(3, '\3'));
    EXPECT_EQ(handle_bytes(first.event_texts[0]), std::string(3, '\x33'));
    EXPECT_EQ(first.event_sets[1] | first.event_texts[1], 0u);
    EXPECT_EQ(ActiveMemberHandle, first.character_data);
    for (int m = 1; m < 6; m++) {
        const PartyMemberHandleSet& s = PartyMemberHandles[m];
        EXPECT_EQ(s.character_data | s.small_portrait | s.event_sets[0] | s.event_sets[1] | s.event_texts[0] |
                      s.event_texts[1],
                  0u)
            << "slot " << m + 1;
    }
    EXPECT_EQ(Time_step_of_day, 8 * 48);
    EXPECT_EQ(Status_area_calls.rows_created, 1u);
    EXPECT_TRUE(error_lines().empty());

    Free_party_data();
    Free_modification_list(Permanent_modification_list);  // an empty list has its one block
    Permanent_modification_list = 0;
    dialogue_test::free_dialogue_logs();
    EXPECT_EQ(allocated_handles(), 0);
    expect_clean();
}

TEST_F(NewGame, ACopyThatFailsPartWayFailsTheGame) {
    // CURRENT cannot be written: the first write fails, the copy stops.
    std::string cmd = "rmdir '" + host("XLDLIBS/CURRENT") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    put("XLDLIBS/CURRENT", "not a folder");
    mount();
    EXPECT_EQ(Start_new_game(), 0);
    EXPECT_EQ(Status_area_calls.rows_created, 0u);
    EXPECT_EQ(PartyMemberHandles[0].character_data, 0u);
    EXPECT_FALSE(error_lines().empty());
    EXPECT_EQ(std::string(Current_state_directory), "CURRENT");
    expect_clean();
}

TEST_F(NewGame, ALoadedGameGoesThroughTheSavedGameLoader) {
    make_dir("SAVES");
    mount();
    EXPECT_EQ(Start_game(7, 0), 0);  // no SAVE.007
    EXPECT_EQ(Status_area_calls.rows_created, 0u);
    error_lines();

    // A saved block with character 2 in slot 1 (CURRENT holds it from a copy).
    ASSERT_EQ(Copy_initial_game_files(), 1);
    std::memset(&GameState, 0, sizeof GameState);
    PartyList[0] = 1;
    PartyList[1] = 2;
    // On map 1 (a 2 x 2 map of MAPDATA0.XLD), which the load checks.
    GameState.map = 1;
    GameState.x = GameState.y = 1;
    map_data_test::MapSpec spec;
    spec.width = spec.height = 2;
    put_library("XLDLIBS/MAPDATA0.XLD", {map_data_test::build(spec)});
    mount();
    ASSERT_EQ(Scan_initial_game_files(), 1);
    static const char kName[] = "seven";
    ASSERT_EQ(Save_game(7, Game_ToGame(kName)), 1);
    std::memset(&GameState, 0, sizeof GameState);
    EXPECT_EQ(Start_game(7, 0), 1);
    EXPECT_EQ(handle_bytes(PartyMemberHandles[0].character_data), as_text(character(2)));
    Free_party_data();
    for (uint32_t* list : {&Permanent_modification_list, &Visit_modification_list}) {
        Free_modification_list(*list);
        *list = 0;
    }
    dialogue_test::free_dialogue_logs();
    EXPECT_EQ(allocated_handles(), 0);
}

TEST_F(NewGame, InitAndExitGameState) {
    mount();
    // The animation phases start over: entry 1 of the 4-frame cyclic row at phase 1.
    AnimationPhaseTable.cyclic[2][1].phase = 3;
    const uint32_t magic = Standin_magic_inits;
    ASSERT_EQ(Init_game_state(), 1);
    EXPECT_EQ(Inventory_slot_offsets[0], 742u);
    EXPECT_EQ(Inventory_slot_offsets[1], 796u);
    EXPECT_EQ(AnimationPhaseTable.cyclic[2][1].phase, 1);
    EXPECT_EQ(Standin_magic_inits, magic + 1);
    EXPECT_EQ(handle_bytes(Default_event_set), std::string(2, '\1'));
    EXPECT_EQ(handle_bytes(Default_event_texts), std::string(1, '\x11'));
    EXPECT_NE(Item_list_handle, 0u);
    Exit_game_state();
    EXPECT_EQ(Default_event_set | Default_event_texts | Item_list_handle, 0u);
    EXPECT_EQ(allocated_handles(), 0);
    ERROR_ClearStack();
    expect_clean();

    Standin_init_magic_result = 0;
    EXPECT_EQ(Init_game_state(), 0);
    Standin_init_magic_result = 1;
    Exit_game_state();
    EXPECT_EQ(allocated_handles(), 0);
}

// The default event set or texts missing: error 4 at the line of the step.
TEST_F(GameDir, InitGameStateReportsAMissingDefaultEventSet) {
    struct Case {
        const char* missing;
        int line;
    } cases[] = {{"XLDLIBS/EVNTSET0.XLD", 150}, {"XLDLIBS/ENGLISH/EVNTTXT0.XLD", 157}};
    put_game_files();
    for (const Case& c : cases) {
        put_game_files();
        ASSERT_EQ(std::remove(host(c.missing).c_str()), 0);
        mount();
        ERROR_ClearStack();
        EXPECT_EQ(Init_game_state(), 0) << c.missing;
        const auto lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), prtlogic_error("File access error.", c.line));
        Exit_game_state();
        EXPECT_EQ(allocated_handles(), 0);
    }
}

// The start-up pass: 15 libraries are too few, 16 and 17 pass, and only the
// first 16 in type and number order are recorded.
TEST_F(GameDir, ScanNeedsSixteenLibrariesAndRecordsTheFirstSixteen) {
    struct Case {
        int libraries;
        uint16_t result;
    } cases[] = {{15, 0}, {16, 1}, {17, 1}};
    for (const Case& c : cases) {
        std::string cmd = "rm -rf '" + host("XLDLIBS/INITIAL") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        put_initial(c.libraries);
        mount();
        EXPECT_EQ(Scan_initial_game_files(), c.result) << c.libraries;
        EXPECT_EQ(std::string(Current_state_directory), "CURRENT");
        // Too few: the libraries looked for in vain are named, one entry per
        // file type; enough: the missing ones leave no entry.
        const std::vector<std::string> lines = error_lines();
        if (c.result) {
            EXPECT_TRUE(lines.empty()) << "missing libraries leave no entry";
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.front().find("XLDLIBS\\INITIAL holds 15 of the 16 game-state libraries; not there:"),
                      std::string::npos)
                << lines.front();
            EXPECT_NE(lines.back().find(" NPCCHAR9.XLD"), std::string::npos) << lines.back();
        }
        const auto libs = state_libraries(c.libraries);
        ASSERT_EQ(Initial_library_count, std::min(c.libraries, 16));
        for (int i = 0; i < Initial_library_count; i++) {
            const InitialLibraryHeader& e = Initial_library_headers[i];
            EXPECT_EQ(e.file_type, libs[i].file_type);
            EXPECT_EQ(e.library, libs[i].library);
            ASSERT_EQ(e.subfile_count, 2);
            const uint32_t first = libs[i].file_type == 17 && libs[i].library == 0 ? 940u : 3u + e.library;
            const uint32_t lengths[3] = {e.lengths[0], e.lengths[1], e.lengths[2]};  // packed fields
            EXPECT_EQ(lengths[0], first);
            EXPECT_EQ(lengths[1], e.file_type == 17 && e.library == 0 ? 940u : 1u);
            EXPECT_EQ(lengths[2], 0u);
        }
        if (c.libraries == 17) {
            // The seventeenth (AUTOMAP6) has no entry: its saved copy is dropped.
            const uint32_t h = handle_with(read("XLDLIBS/INITIAL/AUTOMAP6.XLD"));
            EXPECT_EQ(Check_saved_library(27, 6, h), 1);
            MEM_FreeMemory(h);
        }
        expect_clean();
    }
}

// Damaged INITIAL headers stop the pass cleanly: no read past the block or
// past the 100 lengths of an entry.
TEST_F(GameDir, ScanRefusesDamagedHeaders) {
    const Bytes cases[] = {
        raw_library(101, std::vector<uint32_t>(101, 1), 101),  // more than 100 sub-files
        raw_library(5, {1, 1}, 0),                             // length table past the end
        Bytes{'X', 'L', 'D', '0', 0},                          // no whole header
    };
    for (const Bytes& damaged : cases) {
        put_initial(16);
        put_bytes("XLDLIBS/INITIAL/PRTCHAR1.XLD", damaged);
        mount();
        EXPECT_EQ(Scan_initial_game_files(), 0);
        EXPECT_EQ(Initial_library_count, 1) << "the pass stops at the damaged library";
        EXPECT_EQ(data_test::xload_lines().size(), 1u);
        EXPECT_EQ(std::string(Current_state_directory), "CURRENT");
        expect_clean();
    }
}

// A saved library is adjusted to INITIAL's lengths over the sub-files both
// count; its data is never moved.
TEST_F(GameDir, CheckSavedLibraryAdjustsLengthsAsInitialHasThem) {
    put_initial(16);
    put_bytes("XLDLIBS/INITIAL/PRTCHAR0.XLD", raw_library(3, {10, 20, 30}, 60));
    mount();
    ASSERT_EQ(Scan_initial_game_files(), 1);

    struct Case {
        const char* what;
        Bytes saved;
        Bytes expected;
    } cases[] = {
        {"more", raw_library(4, {11, 20, 29, 7}, 67), raw_library(4, {10, 20, 30, 7}, 67)},
        {"fewer", raw_library(2, {1, 2}, 3), raw_library(2, {10, 20}, 3)},
        {"equal", raw_library(3, {10, 20, 30}, 60), raw_library(3, {10, 20, 30}, 60)},
        {"damaged", raw_library(9, {1, 2}, 0), raw_library(9, {1, 2}, 0)},
    };
    for (const Case& c : cases) {
        const uint32_t h = handle_with(std::string(c.saved.begin(), c.saved.end()));
        const bool damaged = std::string(c.what) == "damaged";
        EXPECT_EQ(Check_saved_library(17, 0, h), damaged ? 1 : 0) << c.what;
        EXPECT_EQ(handle_bytes(h), std::string(c.expected.begin(), c.expected.end())) << c.what;
        EXPECT_EQ(data_test::xload_lines().size(), damaged ? 1u : 0u) << c.what;
        MEM_FreeMemory(h);
    }
    const uint32_t h = handle_with("XLD0");
    EXPECT_EQ(Check_saved_library(17, 0, h), 1) << "no whole header";
    EXPECT_EQ(Check_saved_library(33, 9, h), 1) << "not in the table";
    MEM_FreeMemory(h);
    ERROR_ClearStack();
    expect_clean();
}

}  // namespace
