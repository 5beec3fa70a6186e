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
#include "src/debug.h"
#include "src/magic.h"
#include "src/combat/combat.h"
#include "platform/routines.h"
#include <algorithm>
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
    // The save and the load record the game's number there.
    put("SETUP.INI", "[VELMOR]\n");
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
    map_data_test::MapLayout layout;
    layout.width = layout.height = 2;
    put_library("XLDLIBS/MAPDATA0.XLD", {map_data_test::build(layout)});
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
    ASSERT_EQ(Init_game_state(), 1);
    EXPECT_EQ(Inventory_slot_offsets[0], 742u);
    EXPECT_EQ(Inventory_slot_offsets[1], 796u);
    EXPECT_EQ(AnimationPhaseTable.cyclic[2][1].phase, 1);
    EXPECT_EQ(handle_bytes(Default_event_set), std::string(2, '\1'));
    EXPECT_EQ(handle_bytes(Default_event_texts), std::string(1, '\x11'));
    EXPECT_NE(Item_list_handle, 0u);
    // Magic keeps event set 3, its texts and the spell data.
    EXPECT_EQ(handle_bytes(Magic_event_set_handle), std::string(3, '\3'));
    EXPECT_EQ(handle_bytes(Magic_event_texts_handle), std::string(3, '\x33'));
    EXPECT_EQ(handle_bytes(Spell_data_handle), as_text(spell_data()));
    Exit_game_state();
    EXPECT_EQ(Default_event_set | Default_event_texts | Item_list_handle, 0u);
    EXPECT_EQ(Magic_event_set_handle | Magic_event_texts_handle | Spell_data_handle, 0u);
    EXPECT_EQ(allocated_handles(), 0);
    ERROR_ClearStack();
    expect_clean();

    // Magic's start failing fails the game state's.
    ASSERT_EQ(std::remove(host("XLDLIBS/SPELLDAT.DAT").c_str()), 0);
    mount();
    EXPECT_EQ(Init_game_state(), 0);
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

// ---- Magic: spell data, queries, the handler table and timed effects ----

std::string magic_error(int line) {
    return "Velmor: File access error.\n(line " + std::to_string(line) + " of file src\\magic)\n";
}

// Each file missing in turn (sub-file 3 of the event set or its texts, the
// spell data, or spell data too short for the last record a query reads):
// error 4 at the step's line, the earlier handles still loaded; Exit_magic
// gives every load back.
TEST_F(GameDir, InitMagicStopsAtTheFirstMissingFile) {
    struct Case {
        const char* what;
        int line;  // 0: success
        uint16_t loaded;  // handles held after the call: set, texts, data
    } cases[] = {
        {"event set 3", 403, 0},   {"event texts 3", 411, 1}, {"spell data", 419, 2},
        {"769 bytes", 419, 2},     {"770 bytes", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_game_files();
        const std::string what = c.what;
        if (what == "event set 3") put_library("XLDLIBS/EVNTSET0.XLD", {Bytes{1, 1}, Bytes{2, 2}});
        if (what == "event texts 3") put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {Bytes{0x11}, Bytes{0x22}});
        if (what == "spell data") {
            ASSERT_EQ(std::remove(host("XLDLIBS/SPELLDAT.DAT").c_str()), 0);
        }
        if (what == "769 bytes") put_bytes("XLDLIBS/SPELLDAT.DAT", spell_data(769));
        if (what == "770 bytes") put_bytes("XLDLIBS/SPELLDAT.DAT", spell_data(770));
        mount();
        EXPECT_EQ(Init_magic(), c.line ? 0 : 1);
        const auto lines = error_lines();
        if (c.line) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), magic_error(c.line));
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(Magic_event_set_handle != 0, c.loaded >= 1);
        EXPECT_EQ(Magic_event_texts_handle != 0, c.loaded >= 2);
        EXPECT_EQ(Spell_data_handle != 0, c.loaded >= 3);
        EXPECT_EQ(allocated_handles(), c.loaded);
        Exit_magic();
        EXPECT_EQ(Magic_event_set_handle | Magic_event_texts_handle | Spell_data_handle, 0u);
        EXPECT_EQ(allocated_handles(), 0);
        expect_clean();
    }
}

class Magic : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        mount();
        ASSERT_EQ(Init_magic(), 1);
        for (uint16_t t = 203; t <= 412; t++) SystemTextTable[t] = Game_ToGame(kName);
        DebugSwitch = 0;
        In_combat = 0;
    }
    void TearDown() override {
        for (uint16_t t = 203; t <= 412; t++) SystemTextTable[t] = 0;
        DebugSwitch = 0;
        In_combat = 0;
        MapInfo = MapInfoRecord{};
        std::memset(&GameState, 0, sizeof GameState);
        GameDir::TearDown();
    }

    static constexpr char kName[] = "a name";

    // A character with the life points, spell points and attributes 4 and 7.
    uint32_t caster(uint16_t life, uint16_t points, uint16_t attribute4, uint16_t attribute7,
                    uint8_t type = CHARACTER_TYPE_PARTY) {
        Record r = character_record(type);
        r.u16(202, life).u16(204, 999).u16(208, points).u16(210, 999);
        r.u16(42 + 8 * 4, attribute4).u16(42 + 8 * 7, attribute7);
        return handle_with(as_text(r.bytes));
    }
    // Changes one byte of (class, number)'s record in the loaded spell data.
    static void set_record(uint16_t c, uint16_t n, uint32_t field, uint8_t value) {
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Spell_data_handle))[(c * 30 + n - 1) * 5 + field] = value;
        MEM_ReleasePointer(Spell_data_handle);
    }
    uint32_t known(uint32_t h, uint16_t c) {
        uint32_t mask;
        std::memcpy(&mask, handle_bytes(h).data() + 242 + 4 * c, 4);
        return mask;
    }
};

// The handler table: rows of 21, 11, 10, 15 and 4 entries, none for classes
// 4 and 6, null entries at 0:2, 0:3, 0:16, 1:7 and 1:8, the spells outside
// combat apart from the combat spells.
TEST_F(Magic, HandlerTableRowsAndTheImplementedSpells) {
    const SpellHandlerTableRecord& table = Spell_handler_table();
    EXPECT_EQ(table.rows[4] | table.rows[6], 0u);
    const std::vector<std::pair<uint16_t, uint16_t>> party = {{0, 9}, {0, 17}, {0, 18}, {0, 19}, {0, 21}, {1, 1},
                                                                {1, 2}, {1, 3}, {1, 5},  {1, 11}, {2, 7}};
    const std::vector<std::pair<uint16_t, uint16_t>> none = {{0, 2}, {0, 3}, {0, 16}, {1, 7}, {1, 8}};
    int party_count = 0, combat_count = 0;
    for (uint16_t c = 0; c < 7; c++) {
        EXPECT_EQ(Is_spell_class_implemented(c), c != 4 && c != 6) << c;
        for (uint16_t n = 1; n <= SpellClassCounts[c]; n++) {
            const std::pair<uint16_t, uint16_t> spell{c, n};
            const uint32_t id = Game_ToHostAs<uint32_t>(table.rows[c])[n - 1];
            SpellHandler* handler = Game_RoutinePtr<SpellHandler>(id);
            const bool is_party = std::find(party.begin(), party.end(), spell) != party.end();
            const bool is_none = std::find(none.begin(), none.end(), spell) != none.end();
            EXPECT_EQ(id, Get_spell_handler(c, n));
            // The party spells' own handlers are matched in test_party_spells.cpp.
            // The combat spells' entries are matched in tests/spells/test_spell_frame.cpp.
            EXPECT_EQ(handler != nullptr, !is_none) << c << ":" << n;
            party_count += is_party;
            combat_count += !is_party && !is_none;
        }
    }
    EXPECT_EQ(party_count, 11);
    EXPECT_EQ(combat_count, 45);
    int implemented = 0;
    for (uint16_t c = 0; c < 9; c++)
        for (uint16_t n = 0; n <= 32; n++) implemented += Is_spell_implemented(c, n);
    EXPECT_EQ(implemented, 56);
    EXPECT_EQ(Is_spell_class_implemented(7) | Is_spell_class_implemented(0xFFFF), 0);
}

// A spell without a handler gets the neutral answers and changes nothing.
TEST_F(Magic, SpellsWithoutAHandlerGiveTheNeutralAnswers) {
    const uint32_t h = caster(0, 0, 100, 20);
    const std::string before = handle_bytes(h);
    const std::pair<uint16_t, uint16_t> absent[] = {{4, 1}, {6, 1}, {7, 1}, {0xFFFF, 1}, {0, 0}, {0, 31},
                                                    {0, 2}, {0, 3}, {0, 16}, {1, 7},     {1, 8}, {5, 5}};
    for (const auto& [c, n] : absent) {
        SCOPED_TRACE(testing::Message() << c << ":" << n);
        EXPECT_EQ(Is_spell_implemented(c, n), 0);
        EXPECT_EQ(Get_spell_locations(c, n), 0);
        EXPECT_EQ(Get_spell_cost(c, n), 1);
        EXPECT_EQ(Get_spell_learn_requirement(c, n), 0);
        EXPECT_EQ(Get_spell_targets(c, n), 0);
        EXPECT_EQ(Get_spell_name(c, n), 0u);
        EXPECT_EQ(Can_cast_spell(h, c, n), 0);
        Learn_spell(h, c, n);
        Improve_spell_strength(h, c, n);
        EXPECT_EQ(handle_bytes(h), before);
    }
    MEM_FreeMemory(h);
    expect_clean();
}

// The record's bytes at (class x 30 + number - 1) x 5; the debug switch
// makes every cost 1; names are system texts 202 + 30 x class + number.
TEST_F(Magic, RecordQueriesReadTheSpellsRecord) {
    for (uint16_t c = 0; c < 7; c++)
        for (uint16_t n = 1; n <= 30; n++) {
            if (!Is_spell_implemented(c, n)) continue;
            SCOPED_TRACE(testing::Message() << c << ":" << n);
            EXPECT_EQ(Get_spell_locations(c, n), 1u << c);
            EXPECT_EQ(Get_spell_cost(c, n), n);
            EXPECT_EQ(Get_spell_learn_requirement(c, n), c + 1);
            EXPECT_EQ(Get_spell_targets(c, n), 1u << (n % 8));
            DebugSwitch = 1;
            EXPECT_EQ(Get_spell_cost(c, n), 1);
            DebugSwitch = 0;
        }
    static const char kWard[] = "Ward";
    SystemTextTable[202 + 4] = Game_ToGame(kWard);
    SystemTextTable[202 + 150 + 4] = Game_ToGame(kWard);
    EXPECT_EQ(Get_spell_name(0, 4), Game_ToGame(kWard));
    EXPECT_EQ(Get_spell_name(5, 4), Game_ToGame(kWard));
    EXPECT_EQ(Get_spell_name(3, 15), Game_ToGame(kName));
    EXPECT_EQ(claimed_handles(), 0) << "the data is claimed only within a query";
}

TEST_F(Magic, CastLocationIsFiveInABattleElseTheMapsEnvironment) {
    for (uint16_t environment : {0, 1, 2, 3}) {
        MapInfo.environment = environment;
        In_combat = 0;
        EXPECT_EQ(Get_cast_location(), environment);
        In_combat = 1;
        EXPECT_EQ(Get_cast_location(), 5);
    }
}

// Life points a cast costs beyond the spell points: factor 50 + 3 x (100 -
// attribute 4) / 2, at least 1; (cost - points) x factor / 100 when the life
// points cover it, else 0xFFFF.
TEST_F(Magic, CanCastSpellChargesTheShortfallInLifePoints) {
    struct Case {
        const char* what;
        uint8_t cost;
        uint16_t points, life, attribute4, debug;
        uint16_t want;
    } cases[] = {
        {"cost equal to the points", 10, 10, 0, 100, 0, 0},
        {"more points than the cost", 10, 300, 0, 100, 0, 0},
        {"factor 50, 5 life points", 10, 0, 5, 100, 0, 5},
        {"factor 50, 4 life points", 10, 0, 4, 100, 0, 0xFFFF},
        {"factor 200 at attribute 0", 10, 0, 20, 0, 0, 20},
        {"factor 200, one life point short", 10, 0, 19, 0, 0, 0xFFFF},
        {"factor 1 at 133: 99 x 1 / 100", 99, 0, 0, 133, 0, 0},
        {"factor 1 at 150", 99, 0, 0, 150, 0, 0},
        {"factor 1 at 150, 100 short", 100, 0, 0, 150, 0, 0xFFFF},
        {"factor 1 at 150, 1 life point", 100, 0, 1, 150, 0, 1},
        {"debug switch", 10, 0, 0, 100, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_record(3, 15, 1, c.cost);
        const uint32_t h = caster(c.life, c.points, c.attribute4, 0);
        DebugSwitch = c.debug;
        EXPECT_EQ(Can_cast_spell(h, 3, 15), c.want);
        DebugSwitch = 0;
        MEM_FreeMemory(h);
    }
}

// Learning sets the bit and strength 4 x attribute 7 over an old value; a
// known spell keeps its strength; while the debug switch is on a party
// member learns nothing. Improving adds 4 x attribute 7, at most 10000,
// also when the sum passes the 16 bits of the value it is stored through.
TEST_F(Magic, LearningAndImprovingASpell) {
    Record r = character_record();
    r.u16(42 + 8 * 7, 20).u16(320 + 2 * 1, 555);
    const uint32_t h = handle_with(as_text(r.bytes));
    Learn_spell(h, 0, 1);
    EXPECT_EQ(known(h, 0), 1u << 1);
    EXPECT_EQ(Get_spell_strength(h, 0, 1), 80) << "the old 555 is written over";
    Set_spell_strength(h, 0, 1, 700);
    Learn_spell(h, 0, 1);
    EXPECT_EQ(Get_spell_strength(h, 0, 1), 700) << "learning twice keeps the strength";

    DebugSwitch = 1;
    Learn_spell(h, 2, 5);
    DebugSwitch = 0;
    EXPECT_EQ(known(h, 2), 0u) << "every spell counts as known already";
    Learn_spell(h, 2, 5);
    EXPECT_EQ(known(h, 2), 1u << 5);

    struct Case {
        int16_t strength;
        uint16_t attribute7;
        int16_t want;
    } cases[] = {{9990, 20, 10000}, {100, 20, 180}, {100, 0, 100}, {10000, 30000, 10000}};
    for (const Case& c : cases) {
        Set_spell_strength(h, 3, 4, c.strength);
        Game_ToHostAs<uint16_t>(MEM_ClaimPointer(h) + 42 + 8 * 7)[0] = c.attribute7;
        MEM_ReleasePointer(h);
        Improve_spell_strength(h, 3, 4);
        EXPECT_EQ(Get_spell_strength(h, 3, 4), c.want) << c.strength << " + 4 x " << c.attribute7;
    }
    MEM_FreeMemory(h);
    expect_clean();
}

// ---- Timed spell effects ----

class TimedSpells : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&GameState, 0, sizeof GameState);
        PartyList[1] = 4;
        PartyList[2] = 12;
    }
    void TearDown() override { std::memset(&GameState, 0, sizeof GameState); }
    static std::string state() { return std::string(reinterpret_cast<const char*>(&GameState), sizeof GameState); }
};

TEST_F(TimedSpells, AnEffectCountsDownHourByHourAndASecondStartChangesNothing) {
    Start_timed_spell_effect(1, SPELL_EFFECT_PROTECTION, 3, 25);
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    for (int hour = 0; hour < 3; hour++) {
        seen.push_back({Get_active_spell_duration(1, 1), Get_active_spell_strength(1, 1)});
        Start_timed_spell_effect(1, SPELL_EFFECT_PROTECTION, 9, 90);  // running: left alone
        Update_active_spells();
    }
    seen.push_back({Get_active_spell_duration(1, 1), Get_active_spell_strength(1, 1)});
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, uint16_t>>{{3, 25}, {2, 25}, {1, 25}, {0, 0}}));
    EXPECT_EQ(GameState.spell_effects[3][1].strength, 0) << "the count-down clears the strength";
    // Inactive again: a start takes hold.
    Start_timed_spell_effect(1, SPELL_EFFECT_PROTECTION, 9, 90);
    EXPECT_EQ(Get_active_spell_duration(1, 1), 9);
    EXPECT_EQ(Get_active_spell_strength(1, 1), 90);
    // Member 2 is character 12, the last entry.
    Start_timed_spell_effect(2, SPELL_EFFECT_RESISTANCE, 2, 7);
    EXPECT_EQ(GameState.spell_effects[11][2].duration, 2);
}

TEST_F(TimedSpells, TheLightAddsHoursAndKeepsTheBrighterLevel) {
    struct Case {
        TimedSpellEffect before;
        uint16_t duration, strength;
        TimedSpellEffect after;
    } cases[] = {
        {{2, 60}, 5, 40, {7, 60}},
        {{2, 60}, 5, 80, {7, 80}},
        {{0, 0}, 5, 40, {5, 40}},
        {{65000, 10}, 1000, 5, {65535, 10}},  // stops at 65535 rather than wrapping to 464
        {{2, 0x8000}, 1, 10, {3, 10}},        // the old level compares as signed
    };
    for (const Case& c : cases) {
        GameState.light_duration = c.before.duration;
        GameState.light_strength = c.before.strength;
        Start_party_light(c.duration, c.strength);
        EXPECT_EQ(GameState.light_duration, c.after.duration) << c.before.duration << "+" << c.duration;
        EXPECT_EQ(GameState.light_strength, c.after.strength) << c.before.strength << " vs " << c.strength;
    }
    GameState.light_duration = 1;
    GameState.light_strength = 40;
    EXPECT_EQ(Get_light_spell_strength(), 40);
    Update_active_spells();
    EXPECT_EQ(Get_light_spell_strength(), 0) << "after the light's last hour";
}

// Effects belong to the character: one who leaves keeps counting down and
// finds what is left when it rejoins at another position.
TEST_F(TimedSpells, ACharacterKeepsItsEffectsOutOfTheParty) {
    Start_timed_spell_effect(1, SPELL_EFFECT_DAMAGE, 5, 30);
    PartyList[1] = 0;
    EXPECT_EQ(Get_active_spell_duration(1, 0), 0);
    Update_active_spells();
    Update_active_spells();
    PartyList[5] = 4;
    EXPECT_EQ(Get_active_spell_duration(5, 0), 3);
    EXPECT_EQ(Get_active_spell_strength(5, 0), 30);
}

// Every slot of all 12 entries counts, in the party or not.
TEST_F(TimedSpells, TheHourlyUpdateCountsAll37Records) {
    GameState.light_duration = 1;
    GameState.light_strength = 9;
    for (auto& entry : GameState.spell_effects)
        for (TimedSpellEffect& slot : entry) slot = TimedSpellEffect{1, 9};
    Update_active_spells();
    const size_t from = offsetof(GameStateBlock, light_duration), to = offsetof(GameStateBlock, new_game_mark);
    EXPECT_EQ(state().substr(from, to - from), std::string(to - from, '\0'));
}

// A character number outside 1-12, an empty position, a member outside 1-6
// or a slot past 2 has no entry: the queries give 0 and nothing is written.
TEST_F(TimedSpells, MembersWithoutAnEntryTouchNothing) {
    for (auto& entry : GameState.spell_effects)
        for (TimedSpellEffect& slot : entry) slot = TimedSpellEffect{4, 44};
    PartyList[3] = 13;
    PartyList[4] = 0xFFFF;
    const std::string before = state();
    const std::pair<uint16_t, uint8_t> cases[] = {{3, 0}, {4, 1}, {6, 2}, {0, 0}, {7, 0}, {1, 3}};
    for (const auto& [member, slot] : cases) {
        Start_timed_spell_effect(member, slot, 5, 50);
        EXPECT_EQ(Get_active_spell_duration(member, slot), 0) << member << " " << int(slot);
        EXPECT_EQ(Get_active_spell_strength(member, slot), 0) << member << " " << int(slot);
    }
    EXPECT_EQ(state(), before);
}

}  // namespace
