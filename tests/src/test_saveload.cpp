// Saved games: the file's layout, a rich round trip, failed saves that keep
// the older game, and files that a load refuses without changing anything.
#include <gtest/gtest.h>

#include <optional>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "saved_game_fixture.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "src/magic.h"
#include "src/map/map_data.h"
#include "support/leaked_inks.h"

namespace {

using namespace saved_game_test;

constexpr uint32_t kFixed = GAME_STATE_SIZE + 12288 + 2240;
// An empty name: the three blocks of a new game start here.
constexpr uint32_t kBlocks = 12 + kFixed;

class SaveLoad : public SavedGameDir {
protected:
    std::string save_file(uint16_t n) {
        char name[20];  // room for any 16-bit number
        std::snprintf(name, sizeof name, "SAVES/SAVE.%03u", n);
        return game_file(name);
    }
    void put_save(uint16_t n, const std::string& bytes) {
        char name[20];
        std::snprintf(name, sizeof name, "SAVES/save.%03u", n);
        if (!exists(name)) std::snprintf(name, sizeof name, "SAVES/SAVE.%03u", n);
        put(name, bytes);
    }

    // A packed list or log in a static block (game memory) for the installers.
    static uint32_t packed(uint16_t count, uint32_t entry_size, uint8_t fill) {
        static uint8_t blocks[4][64];
        static int next = 0;
        uint8_t* b = blocks[next++ % 4];
        std::memset(b, 0, 64);
        std::memcpy(b, &count, 2);
        for (uint32_t i = 0; i < count * entry_size; i++) b[2 + i] = uint8_t(fill + i);
        return Game_ToGame(b);
    }

    // Flags, event variable 299, a 3D camera, sound slots in every state,
    // lists with entries, a dialogue log, a changed member and libraries.
    void make_rich_state() {
        GameState.quest_flags[5] = 0x81;
        GameState.npc_off_flags[100] = 0x18;
        GameState.event_variables[299] = 0x5A;
        GameState.hour = 13;
        // Every timed spell running: the party's light and all 36 slots.
        Start_party_light(7, 60);
        for (auto& entry : GameState.spell_effects)
            for (TimedSpellEffect& slot : entry)
                Add_timed_spell_effect(Game_ToGame(&slot), uint16_t(100 + (&slot - &GameState.spell_effects[0][0])),
                                       uint16_t(0x8000 + (&slot - &GameState.spell_effects[0][0])));
        MapInfo.is_3d = 1;
        MapInfo.light_mode = 2;
        MapInfo.song = 17;
        camera_3d = Camera3D{1, 0x00030002, 4, 0x00060005, 0x01020304, 7, 8};
        GameClock.npc_grace_steps = 33;
        Time_step_of_day = 640;
        Time_substep_accumulator = 0x12345678;
        for (int i = 0; i < NPC_SLOT_COUNT; i++) NPC_slots[i][i % 128] = uint8_t(i + 1);
        for (int s = 0; s < SOUND_SLOTS; s++) {
            SoundSlot& slot = SoundState.slots[s];
            slot.head.state = uint8_t(s % 4);
            slot.head.sample_number = uint16_t(s);
            slot.base_volume = uint16_t(100 - s);
            slot.x = -s;
            slot.y = s * 3;
        }
        ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, packed(3, 8, 0x10), 64), 1);
        ASSERT_EQ(Replace_modification_list(TEMPORARY_MODIFICATIONS, packed(1, 8, 0x40), 64), 1);
        Install_dialogue_log(packed(2, 6, 0x70));
        auto* member = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[0].character_data));
        member[100] = 0xEE;
        MEM_ReleasePointer(PartyMemberHandles[0].character_data);
        std::string chest = read("XLDLIBS/CURRENT/" + current_name("AUTOMAP3.XLD"));
        ASSERT_FALSE(chest.empty());
        chest.back() = char(0x99);
        put("XLDLIBS/CURRENT/" + current_name("AUTOMAP3.XLD"), chest);
    }

    std::string current_name(const std::string& upper) const {
        if (exists("XLDLIBS/CURRENT/" + upper)) return upper;
        std::string lower = upper;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }

    // What a restore makes of stored sound slots: their data is reloaded at
    // the map start, so every slot in use waits for it.
    static std::string restored_slots(std::string file, uint32_t name_length) {
        const size_t at = 12 + name_length + GAME_STATE_SIZE + 12288;
        for (int s = 0; s < SOUND_SLOTS; s++) {
            auto* slot = reinterpret_cast<SoundSlot*>(&file[at + 35 * s]);
            if (slot->head.state != SOUND_FREE) slot->head.state = SOUND_WAITING;
            slot->head.sample_handle = 0;
            slot->head.sample_length = 0;
        }
        return file;
    }
};

TEST_F(SaveLoad, TheFileHoldsEveryFieldInOrder) {
    // A figure's graphics handle belongs to this run: the file holds 0.
    NpcSlots[3].character = 7;
    NpcSlots[3].figure.graphics = 0x12345;
    std::string npcs(reinterpret_cast<const char*>(NpcSlots), sizeof NpcSlots);
    const size_t graphics = 3 * sizeof(NpcSlot) + offsetof(NpcSlot, figure) + offsetof(Figure2D, graphics);
    ASSERT_EQ(Save_game(1, text("abc")), 1);
    EXPECT_EQ(NpcSlots[3].figure.graphics, 0x12345u);
    npcs.replace(graphics, 4, le32(0));
    const std::string f = save_file(1);
    ASSERT_GE(f.size(), 7u + kFixed);
    EXPECT_EQ(f.substr(0, 7), le32(3) + "abc");
    EXPECT_EQ(u32_at(f, 7), SAVED_GAME_MAGIC);
    EXPECT_EQ(u32_at(f, 11), 138u);
    EXPECT_TRUE(f.substr(15, GAME_STATE_SIZE) == std::string(reinterpret_cast<const char*>(&GameState), GAME_STATE_SIZE));
    EXPECT_TRUE(f.substr(15 + GAME_STATE_SIZE, sizeof NpcSlots) == npcs);
    size_t at = 15 + kFixed;
    // Empty lists and log pack into their counts alone.
    EXPECT_EQ(f.substr(at, 18), le32(2) + le16(0) + le32(2) + le16(0) + le32(2) + le16(0));
    at += 18;
    // Every library of CURRENT, types ascending, libraries ascending, then the end marker.
    for (const party_test::StateLibrary& l : party_test::state_libraries(16)) {
        const std::string lib = read("XLDLIBS/CURRENT/" + current_name(l.path));
        ASSERT_EQ(u32_at(f, at), lib.size()) << l.path;
        EXPECT_EQ(f.substr(at + 4, 4), le16(l.file_type) + le16(l.library)) << l.path;
        EXPECT_TRUE(f.substr(at + 8, lib.size()) == lib) << l.path;
        at += 8 + lib.size();
    }
    EXPECT_EQ(f.substr(at), le32(0));
    char value[10];
    ASSERT_EQ(Read_setup_value("VELMOR", "SAVED_GAME_NR", value, sizeof value), 1);
    EXPECT_STREQ(value, "1");
    EXPECT_FALSE(has_game_file("SAVES/SAVE.TMP"));

    // An empty name: the magic follows the length at once.
    ASSERT_EQ(Save_game(2, text("")), 1);
    const std::string g = save_file(2);
    EXPECT_EQ(u32_at(g, 0), 0u);
    EXPECT_EQ(u32_at(g, 4), SAVED_GAME_MAGIC);
    EXPECT_TRUE(g.substr(12) == f.substr(15));
    EXPECT_TRUE(error_lines_taken().empty());
    expect_clean();
}

TEST_F(SaveLoad, RichStateSurvivesSaveLoadSave) {
    make_rich_state();
    // The 3D map's changed automap goes into CURRENT before the set is stored.
    GameState.map = 301;
    MapInfo.width = MapInfo.height = 2;
    ASSERT_EQ(Load_automap(), 1) << ::testing::PrintToString(error_lines_taken());
    Set_automap_square_explored(1, 1);
    ASSERT_EQ(Save_game(1, text("rich")), 1) << ::testing::PrintToString(error_lines_taken());
    EXPECT_EQ(Automap_changed, 0);
    Close_automap_data();
    const std::string first = save_file(1);
    // The refreshed words stand in the block.
    EXPECT_EQ(GameState.view_3d_angle, 0x01020304u);
    EXPECT_EQ(GameState.npc_time_step, 33);
    EXPECT_EQ(GameState.time_substep, 0x5678);
    const Snapshot saved = snapshot();

    // Everything a load restores is spoilt first.
    std::memset(&GameState, 0, sizeof GameState);
    std::memset(NpcSlots, 0xCC, sizeof NpcSlots);
    Permanent_modification_count = Visit_modification_count = 0;
    Permanent_modification_list = Visit_modification_list = 0;
    Install_dialogue_log(packed(0, 6, 0));
    put("XLDLIBS/CURRENT/" + current_name("AUTOMAP3.XLD"), read("XLDLIBS/INITIAL/AUTOMAP3.XLD"));
    Free_party_data();
    ASSERT_EQ(Load_saved_game(1, 0), 1);
    EXPECT_EQ(restoring_saved_game, 1);
    EXPECT_EQ(Saved_game_version, 138);
    const Snapshot loaded = snapshot();
    EXPECT_TRUE(loaded.game_state == saved.game_state);
    // The 37 timed spell records (the light, then 12 x 3 slots) byte for byte.
    const size_t spells = offsetof(GameStateBlock, light_duration), spells_end = offsetof(GameStateBlock, new_game_mark);
    EXPECT_EQ(loaded.game_state.substr(spells, spells_end - spells), saved.game_state.substr(spells, spells_end - spells));
    EXPECT_EQ(Get_light_spell_strength(), 60);
    EXPECT_NE(saved.game_state.substr(spells, spells_end - spells), std::string(spells_end - spells, '\0'));
    EXPECT_TRUE(loaded.npc_slots == saved.npc_slots);
    EXPECT_EQ(loaded.permanent, saved.permanent);
    EXPECT_EQ(loaded.visit, saved.visit);
    EXPECT_EQ(loaded.log, saved.log);
    EXPECT_TRUE(loaded.current == saved.current);
    ASSERT_EQ(Load_party_data(), 1);

    ASSERT_EQ(Save_game(2, text("rich")), 1);
    const std::string second = save_file(2);
    EXPECT_TRUE(second == restored_slots(first, 4));
    ASSERT_EQ(Load_saved_game(2, 0), 1);
    ASSERT_EQ(Save_game(3, text("rich")), 1);
    EXPECT_TRUE(save_file(3) == second);
    EXPECT_TRUE(error_lines_taken().empty());
}

TEST_F(SaveLoad, ALogThatCannotBeBuiltFailsTheLoadAndKeepsTheLog) {
    make_rich_state();
    ASSERT_EQ(Save_game(1, text("log")), 1);
    const std::string saved = log_entries();
    Install_dialogue_log(packed(1, 6, 0x20));
    const std::string other = log_entries();
    ASSERT_NE(other, saved);
    // The stop flag leaves the libraries alone: only the log can fail.
    {
        const modlist_test::FailingAllocations no_memory(4, true);  // after the file, its check and both lists
        EXPECT_EQ(Load_saved_game(1, 1), 0);
    }
    EXPECT_EQ(log_entries(), other);
    EXPECT_EQ(restoring_saved_game, 0);
    error_lines_taken();
    ASSERT_EQ(Load_saved_game(1, 1), 1);
    EXPECT_EQ(log_entries(), saved);
}

TEST_F(SaveLoad, TwoDimensionalMapsKeepTheCameraWordsAndOnlyPresentMembersAreWrittenBack) {
    GameState.view_3d_angle = 0xAABBCCDD;
    camera_3d.angle = 1;
    // Slot 1 empty, slot 2 holds character 1 with a changed record.
    std::swap(PartyMemberHandles[0], PartyMemberHandles[1]);
    PartyList[2] = PartyList[1];
    PartyList[1] = 0;
    auto* member = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[1].character_data));
    member[50] = 0x42;
    MEM_ReleasePointer(PartyMemberHandles[1].character_data);
    Automap_handle = handle_with("\x01");
    Automap_length = Automap_changed = 1;
    ASSERT_EQ(Save_game(4, text("2d")), 1);
    EXPECT_EQ(Automap_changed, 1);  // a 2D map has no automap to write
    MEM_FreeMemory(Automap_handle);
    EXPECT_EQ(GameState.view_3d_angle, 0xAABBCCDDu);
    EXPECT_NE(read("XLDLIBS/CURRENT/" + current_name("PRTCHAR0.XLD")).find(char(0x42)), std::string::npos);
}

// A writer that fails from the n-th call on as a disk does: that call takes
// half of its bytes and returns the short count without a reason (as write()
// does when the disk fills up), and every later call fails with the error,
// a full disk or another.
int g_fail_at = 0, g_write_calls = 0;
int32_t g_fail_errno = GAME_ERRNO_DISK_FULL;
int32_t failing_writer(int16_t handle, uint32_t data, uint32_t count) {
    ++g_write_calls;
    if (g_write_calls < g_fail_at) return DOS_Write(handle, data, count);
    if (g_write_calls == g_fail_at && count > 1) return DOS_Write(handle, data, count / 2);
    errno_val = g_fail_errno;
    return -1;
}

TEST_F(SaveLoad, AFailedSaveKeepsTheOlderGameAndTheRememberedNumber) {
    SystemTextTable[SYSTEM_TEXT_DISK_FULL] = text("The disk is full.");
    g_write_calls = 0;
    Saved_game_writer = failing_writer;
    g_fail_at = 1000;
    ASSERT_EQ(Save_game(1, text("older")), 1);
    const int writes = g_write_calls;
    ASSERT_GT(writes, 10);
    const std::string older = save_file(1);
    GameState.hour = 3;
    put("SETUP.INI", "[VELMOR]\r\nSAVED_GAME_NR=5\r\n");
    const std::string setup = read("SETUP.INI");
    const int handles = allocated_handles();
    error_lines_taken();

    // Every write, each a full disk (text 775, no report) or another failure (error 30).
    for (int32_t error : {GAME_ERRNO_DISK_FULL, GAME_EACCES}) {
        for (int n = 1; n <= writes; n++) {
            SCOPED_TRACE("write " + std::to_string(n) + " errno " + std::to_string(error));
            g_fail_at = n;
            g_write_calls = 0;
            g_fail_errno = error;
            Standin_text_windows.clear();
            const int syncs = g_syncs;
            EXPECT_EQ(Save_game(1, text("newer")), 0);
            EXPECT_EQ(g_syncs, syncs + 1);
            EXPECT_TRUE(save_file(1) == older);
            EXPECT_EQ(read("SETUP.INI"), setup);
            EXPECT_FALSE(has_game_file("SAVES/SAVE.TMP"));
            const std::vector<std::string> errors = error_lines_taken();
            if (error == GAME_ERRNO_DISK_FULL) {
                EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"The disk is full."});
                EXPECT_TRUE(std::none_of(errors.begin(), errors.end(),
                                         [](const std::string& e) { return e.find("Velmor") != std::string::npos; }));
            } else {
                EXPECT_TRUE(Standin_text_windows.empty());
                EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                        [](const std::string& e) { return e.find("saveload") != std::string::npos; }),
                          1);
            }
        }
    }
    Saved_game_writer = DOS_Write;

    // Packing that yields no block, and a library that exists but cannot be
    // loaded, fail the save as well.
    std::optional<modlist_test::FailingAllocations> no_memory;
    const int kLogStore = 2;
    const std::function<void()> faults[] = {
        [&] { no_memory.emplace(0); },
        [&] { no_memory.emplace(kLogStore); },
        [this] {
            make_dir("XLDLIBS/CURRENT/AUTOMAP7.XLD");
            mount();
        },
    };
    for (const auto& fault : faults) {
        fault();
        EXPECT_EQ(Save_game(1, text("newer")), 0);
        EXPECT_TRUE(save_file(1) == older);
        EXPECT_EQ(read("SETUP.INI"), setup);
        EXPECT_FALSE(has_game_file("SAVES/SAVE.TMP"));
        no_memory.reset();
    }
    EXPECT_EQ(allocated_handles(), handles);
    expect_clean();
}

// The full disk's text prints in ink 1 whatever was drawn before it.
TEST_F(SaveLoad, AFullDisksTextPrintsInInk1AfterEveryDrawingThatLeavesAnother) {
    SystemTextTable[SYSTEM_TEXT_DISK_FULL] = text("The disk is full.");
    Saved_game_writer = failing_writer;
    g_fail_errno = GAME_ERRNO_DISK_FULL;
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        g_fail_at = 1;
        g_write_calls = 0;
        Standin_text_windows.clear();
        Standin_text_window_inks.clear();
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        EXPECT_EQ(Save_game(1, text("newer")), 0);
        EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"The disk is full."});
        EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
    }
    Saved_game_writer = DOS_Write;
}

TEST_F(SaveLoad, WithoutASavesFolderNothingIsWritten) {
    ASSERT_EQ(std::system(("rmdir '" + host("SAVES") + "'").c_str()), 0);
    mount();
    const int syncs = g_syncs;
    EXPECT_EQ(Save_game(1, text("x")), 0);
    EXPECT_EQ(g_syncs, syncs + 1);
    const std::vector<std::string> errors = error_lines_taken();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Could not access saved game."), std::string::npos);
    EXPECT_EQ(Load_saved_game(1, 0), 0);
    EXPECT_EQ(restoring_saved_game, 0);
}

class Refusals : public SaveLoad {
protected:
    void SetUp() override {
        SaveLoad::SetUp();
        ASSERT_EQ(Save_game(1, text("")), 1);
        good_ = save_file(1);
        // A changed world in memory and CURRENT, so that a load would show.
        make_rich_state();
        put("SETUP.INI", "[VELMOR]\r\nSAVED_GAME_NR=5\r\n");
        handles_ = allocated_handles();
        before_ = snapshot();
        error_lines_taken();
    }

    // The load of these bytes fails with the error and changes nothing.
    void expect_refused(const std::string& bytes, const char* message) {
        put_save(1, bytes);
        restoring_saved_game = 7;
        EXPECT_EQ(Load_saved_game(1, 0), 0);
        const std::vector<std::string> errors = error_lines_taken();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find(message), std::string::npos) << errors.back();
        Snapshot after = snapshot();
        // A wrong magic alone leaves the flag as it was.
        EXPECT_EQ(after.restoring, std::string(message) == "Illegal save game file." &&
                                           u32_at(bytes, 4 + u32_at(bytes, 0)) != SAVED_GAME_MAGIC
                                       ? 7
                                       : 0);
        after.restoring = before_.restoring;
        EXPECT_TRUE(after == before_);
        EXPECT_EQ(allocated_handles(), handles_);
        restoring_saved_game = 0;
    }

    std::string with_u32(std::string s, size_t at, uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    }

    std::string good_;
    Snapshot before_;
    int handles_ = 0;
};

TEST_F(Refusals, DamagedFilesChangeNothing) {
    const size_t records = kBlocks + 18;
    const size_t header_count = records + 8 + 6;  // the first record's XLD sub-file count
    const size_t second_count = header_count + u32_at(good_, records) + 8;  // PRTCHAR1: 21 bytes, 2 sub-files
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::string log_over = good_;
    log_over[kBlocks + 12 + 4] = 1;  // the log counts one entry in a block of 2 bytes
    std::string list_over = good_;
    list_over[kBlocks + 4] = 1;
    const Case cases[] = {
        {"wrong magic", with_u32(good_, 4, 0x25051972), "Illegal save game file."},
        {"version 74", with_u32(good_, 8, 74), "Illegal save game version."},
        {"permanent list size 0", with_u32(good_, kBlocks, 0), "Illegal save game file."},
        {"visit list size 0", with_u32(good_, kBlocks + 6, 0), "Illegal save game file."},
        {"log size 0", with_u32(good_, kBlocks + 12, 0), "Illegal save game file."},
        {"a list's count beyond its block", list_over, "Illegal save game file."},
        {"the log's count beyond its block", log_over, "Illegal save game file."},
        {"name length beyond the file", with_u32(good_, 0, 0xFFFFFFF0), "Could not access saved game."},
        {"block size beyond the file", with_u32(good_, kBlocks + 12, 0x7FFFFFFF), "Could not access saved game."},
        {"record size beyond the file", with_u32(good_, records, 0xFFFFFFFF), "Could not access saved game."},
        {"record smaller than an XLD header", with_u32(good_, records, 4), "Illegal save game file."},
        {"XLD count above 100", with_u32(good_, header_count, 101), "Illegal save game file."},
        {"XLD lengths beyond its record", with_u32(good_, second_count, 4), "Illegal save game file."},
        {"no end marker", good_.substr(0, good_.size() - 4), "Could not access saved game."},
        {"an empty file", "", "Could not access saved game."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, c.message);
    }
}

// Well framed, but naming what the world does not hold: refused as illegal
// before anything is applied, each with its line.
TEST_F(Refusals, SavesPointingOutsideTheirWorldChangeNothing) {
    // Map 300 with one route NPC (new variant, movement type 0) and its route.
    map_data_test::MapLayout layout;
    layout.flags = 0x2000;
    layout.width = 40;
    layout.height = 80;
    layout.npcs.push_back(map_data_test::Npc{5, 0, 0xFFFF, 1, 0, 0, 0, map_data_test::route(3, 4)});
    const map_data_test::Bytes map = map_data_test::build(layout);
    MapSections sections;
    ASSERT_TRUE(Walk_map_sections(map.data(), uint32_t(map.size()), &sections));
    put_library("XLDLIBS/MAPDATA3.XLD", {map});
    mount();
    const size_t state = 12;  // the game-state block of a file with an empty name
    const size_t slot0 = state + GAME_STATE_SIZE;
    const std::string routed = with_u32(good_, slot0 + offsetof(NpcSlot, route_offset), sections.npc_positions_offset);
    const auto with_u16 = [](std::string b, size_t at, uint16_t v) {
        b[at] = char(v);
        b[at + 1] = char(v >> 8);
        return b;
    };
    const auto with_u8 = [](std::string b, size_t at, uint8_t v) {
        b[at] = char(v);
        return b;
    };
    const size_t transport0 = state + offsetof(GameStateBlock, transports);
    struct Case {
        const char* what;
        std::string bytes;
        int line;
    } cases[] = {
        {"map 9999", with_u16(routed, state + 10, 9999), 1101},
        {"map 0", with_u16(routed, state + 10, 0), 1101},
        {"map 12, not there", with_u16(routed, state + 10, 12), 1101},
        {"x 0", with_u16(routed, state + 12, 0), 1103},
        {"x beyond the width", with_u16(routed, state + 12, 41), 1103},
        {"y beyond the height", with_u16(routed, state + 14, 81), 1103},
        {"route beyond the map data", with_u32(routed, slot0 + offsetof(NpcSlot, route_offset), uint32_t(map.size()) - 2303), 1104},
        {"route wrapping 32 bits", with_u32(routed, slot0 + offsetof(NpcSlot, route_offset), 0xFFFFFFF0), 1104},
        {"route in the header", with_u32(routed, slot0 + offsetof(NpcSlot, route_offset), 0), 1104},
        {"route step 1152", with_u16(routed, slot0 + offsetof(NpcSlot, route_step), 1152), 1104},
        {"NPC square off the map", with_u16(routed, slot0 + offsetof(NpcSlot, x), 41), 1104},
        {"transport on a missing map", with_u16(with_u8(routed, transport0, 1), transport0 + 4, 12), 1105},
        {"character 3, not in PRTCHAR0", with_u16(routed, state + offsetof(GameStateBlock, party_list) + 2, 3), 1106},
        {"character 1000", with_u16(routed, state + offsetof(GameStateBlock, party_list) + 4, 1000), 1106},
        {"formation position 12", with_u8(routed, state + offsetof(GameStateBlock, formation_positions) + 5, 12), 1107},
        {"time step 1152", with_u16(routed, state + offsetof(GameStateBlock, time_step), 1152), 1107},
    };
    before_ = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.bytes, "Illegal save game file.");
        put_save(1, c.bytes);
        EXPECT_EQ(Check_saved_game(1), 0);
        const std::vector<std::string> errors = error_lines_taken();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("line " + std::to_string(c.line) + " "), std::string::npos) << errors.back();
    }
    // The same file with its NPC on its route is sound: checked, then loaded.
    put_save(1, routed);
    EXPECT_EQ(Check_saved_game(1), 1);
    EXPECT_EQ(snapshot(), before_);
    EXPECT_EQ(Load_saved_game(1, 0), 1) << ::testing::PrintToString(error_lines_taken());
}

TEST_F(Refusals, TruncationAtEveryOffsetChangesNothing) {
    for (size_t n = 0; n < good_.size(); n++) {
        // Inside the fixed blocks every cut is the same short read; one in 97 stands for them.
        if (n > 16 && n < kBlocks - 4 && n % 97) continue;
        SCOPED_TRACE(n);
        expect_refused(good_.substr(0, n), "Could not access saved game.");
        if (HasFatalFailure()) return;
    }
}

TEST_F(Refusals, AcceptedVariants) {
    // Version 75 and blocks longer than their counts are read.
    std::string old = with_u32(good_, 8, 75);
    std::string longer = old.substr(0, kBlocks) + le32(7) + le16(0) + "spare" + old.substr(kBlocks + 6);
    put_save(1, longer);
    ASSERT_EQ(Load_saved_game(1, 0), 1);
    EXPECT_EQ(Saved_game_version, 75);
    EXPECT_EQ(restoring_saved_game, 1);
    EXPECT_EQ(Permanent_modification_count, 0);
    // A version above 16 bits keeps its low 16.
    put_save(1, with_u32(good_, 8, 0x10000 + 140));
    ASSERT_EQ(Load_saved_game(1, 0), 1);
    EXPECT_EQ(Saved_game_version, 140);
    EXPECT_TRUE(error_lines_taken().empty());
}

TEST_F(Refusals, AShortAutomapIsReplacedByInitials) {
    // Library 1 of the automap in INITIAL, and saved copies of two sizes.
    put_library("XLDLIBS/INITIAL/AUTOMAP1.XLD", {Bytes(100, 0x11)});
    mount();
    ASSERT_EQ(Scan_initial_game_files(), 1);
    const std::string initial = read("XLDLIBS/INITIAL/AUTOMAP1.XLD");
    auto with_automap = [&](uint32_t size) {
        std::string lib = "XLD0" + le16(0) + le16(1) + le32(size - 12) + std::string(size - 12, char(0x22));
        return good_.substr(0, good_.size() - 4) + le32(size) + le16(27) + le16(1) + lib + le32(0);
    };
    put_save(1, with_automap(SHORT_AUTOMAP_SIZE));
    ASSERT_EQ(Load_saved_game(1, 0), 1);
    EXPECT_EQ(read("XLDLIBS/CURRENT/" + current_name("AUTOMAP1.XLD")), initial);
    put_save(1, with_automap(SHORT_AUTOMAP_SIZE + 1));
    ASSERT_EQ(Load_saved_game(1, 0), 1);
    EXPECT_EQ(read("XLDLIBS/CURRENT/" + current_name("AUTOMAP1.XLD")).size(), SHORT_AUTOMAP_SIZE + 1);
    error_lines_taken();

    // Without INITIAL's the load fails before anything changed.
    ASSERT_EQ(std::remove(host("XLDLIBS/INITIAL/AUTOMAP1.XLD").c_str()), 0);
    mount();
    before_ = snapshot();
    expect_refused(with_automap(SHORT_AUTOMAP_SIZE), "Could not access saved game.");
}

TEST_F(Refusals, AMissingFileIsAnAccessError) {
    ASSERT_EQ(std::remove(host(exists("SAVES/save.001") ? "SAVES/save.001" : "SAVES/SAVE.001").c_str()), 0);
    mount();
    restoring_saved_game = 1;
    EXPECT_EQ(Load_saved_game(1, 0), 0);
    EXPECT_EQ(restoring_saved_game, 0);
    const std::vector<std::string> errors = error_lines_taken();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Could not access saved game."), std::string::npos);
}

}  // namespace
