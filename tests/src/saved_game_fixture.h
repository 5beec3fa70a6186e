// A game directory with a started new game for the saved-game and main-menu
// tests: INITIAL's 16 game-state libraries copied into CURRENT, character 1
// in slot 1, SAVES, SETUP.INI with SAVED_GAME_NR=5; the map, dialogue and
// widget stand-ins at their start; snapshots of everything a load changes.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game_state_fixture.h"
#include "src/dialogue/dialogue_log.h"
#include "src/game.h"
#include "src/map/automap_data.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/modlist.h"
#include "src/map/map_data_builder.h"
#include "src/map/modlist_fixture.h"
#include "src/saveload.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "support/requester_doubles.h"
#include "src/ui/text_window.h"
#include "src/scripted_requesters.h"

namespace saved_game_test {

using party_test::Bytes;

inline uint32_t u32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
inline std::string le32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
inline std::string u32_string(uint32_t v) {
    return le32(v);
}
inline std::string le16(uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

// Flushes the saves asked for (the host's sync is slow and not needed here).
inline int g_syncs = 0;
inline void count_sync() {
    g_syncs++;
}

// Everything a load may change.
struct Snapshot {
    std::string game_state, npc_slots, sound_slots, permanent, visit, log, current, setup;
    uint16_t version, restoring;
    bool operator==(const Snapshot&) const = default;
};

class SavedGameDir : public party_test::GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        put_game_files();
        put_initial(16);
        put_start_map();
        make_dir("SAVES");
        put("SETUP.INI", "[VELMOR]\r\nSAVED_GAME_NR=5\r\n");
        mount();
        reset_standins();
        ASSERT_EQ(Scan_initial_game_files(), 1);
        ASSERT_EQ(Start_new_game(), 1);
        error_lines_taken();
    }

    void TearDown() override {
        Free_party_data();
        reset_standins();
        scripted::remove();
        GameDir::TearDown();
    }

    static void reset_standins() {
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        std::memset(SoundState.slots, 0, sizeof SoundState.slots);
        Permanent_modification_list = Visit_modification_list = 0;
        Permanent_modification_count = Visit_modification_count = 0;
        Dialogue_log = 0;
        Dialogue_log_entries = 0;
        Automap_handle = Automap_length = Automap_changed = 0;
        camera_3d = Camera3D{};
        GameClock.npc_grace_steps = Time_step_of_day = 0;
        Time_substep_accumulator = 0;
        MapInfo = MapInfoRecord{};
        Saved_game_writer = DOS_Write;
        Saved_game_sync = count_sync;
        Show_text_window_hook = &Standin_record_text_window;
        Standin_text_windows.clear();
        Standin_text_window_inks.clear();
        Restart_flag = Saved_game_to_load = 0;
        scripted::install();
        restoring_saved_game = 0;
        Saved_game_version = GAME_VERSION;
    }

    // Maps 300, where a new game starts, and 301 (sub-files 300 and 301 are
    // indices 0 and 1 of MAPDATA3.XLD), 40 x 80 without NPCs: a saved game
    // names its map, and a load checks it.
    void put_start_map() {
        map_data_test::MapLayout layout;
        layout.width = 40;
        layout.height = 80;
        put_library("XLDLIBS/MAPDATA3.XLD", {map_data_test::build(layout), map_data_test::build(layout)});
    }

    static std::vector<std::string> error_lines_taken() { return data_test::error_lines(); }

    // A file of the game directory, under its name or in lower case.
    std::string game_file(std::string rel) const {
        if (exists(rel)) return read(rel);
        const size_t slash = rel.rfind('/') + 1;
        std::transform(rel.begin() + slash, rel.end(), rel.begin() + slash,
                       [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
        return exists(rel) ? read(rel) : std::string();
    }
    bool has_game_file(const std::string& rel) const { return !game_file(rel).empty(); }

    // Every file of CURRENT, by lower-case name, in one text.
    std::string current_files() const {
        std::map<std::string, std::string> files;
        if (DIR* d = opendir(host("XLDLIBS/CURRENT").c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name[0] == '.') continue;
                std::string key = name;
                for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
                files[key] = read("XLDLIBS/CURRENT/" + name);
            }
            closedir(d);
        }
        std::string out;
        for (const auto& [name, bytes] : files) out += name + ":" + std::to_string(bytes.size()) + ":" + bytes + "\n";
        return out;
    }

    std::string list_entries(uint32_t handle, uint16_t count) {
        if (!handle) return "count " + std::to_string(count);
        // The entries in list order, without the blocks' links and spare room.
        const uint32_t packed = Pack_modification_list(handle, count);
        const std::string bytes = handle_bytes(packed);
        MEM_FreeMemory(packed);
        return "count " + std::to_string(count) + " " + bytes;
    }

    std::string log_entries() {
        const uint32_t packed = Store_dialogue_log();
        const std::string bytes = handle_bytes(packed);
        MEM_FreeMemory(packed);
        return bytes;
    }

    Snapshot snapshot() {
        return Snapshot{std::string(reinterpret_cast<const char*>(&GameState), sizeof GameState),
                        std::string(reinterpret_cast<const char*>(NpcSlots), sizeof NpcSlots),
                        std::string(reinterpret_cast<const char*>(SoundState.slots), SOUND_SLOTS_SIZE),
                        list_entries(Permanent_modification_list, Permanent_modification_count),
                        list_entries(Visit_modification_list, Visit_modification_count),
                        log_entries(),
                        current_files(),
                        read("SETUP.INI"),
                        Saved_game_version,
                        restoring_saved_game};
    }

    static uint32_t text(const char* s) { return Game_ToGame(s); }
};

}  // namespace saved_game_test
