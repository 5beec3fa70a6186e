// A game directory for a game's start: the item files, the event sets and
// texts, small portraits, the game-state libraries in XLDLIBS/INITIAL and an
// empty XLDLIBS/CURRENT; and the state that the game start touches set back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "support/action_chains.h"
#include "support/dialogue_setup.h"
#include "party_fixture.h"
#include "src/animphase.h"
#include "src/dialogue_state.h"
#include "src/dialogue/dialogue_log.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/magic.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/saveload.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace party_test {

// The game-state libraries in the order the game walks them: types 17, 27,
// 33, 34, 35, libraries 0-9 each.
struct StateLibrary {
    uint16_t file_type;
    uint16_t library;
    std::string path;  // below XLDLIBS/<folder>/
};

inline std::vector<StateLibrary> state_libraries(int count) {
    static const std::pair<uint16_t, const char*> kTypes[] = {
        {17, "PRTCHAR"}, {27, "AUTOMAP"}, {33, "CHESTDT"}, {34, "MERCHDT"}, {35, "NPCCHAR"}};
    std::vector<StateLibrary> out;
    for (const auto& [type, stem] : kTypes)
        for (uint16_t n = 0; n <= 9 && int(out.size()) < count; n++)
            out.push_back({type, n, std::string(stem) + char('0' + n) + ".XLD"});
    return out;
}

// One "error line" of a game error of src\prtlogic, as the stack prints it.
inline std::string prtlogic_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\prtlogic)\n";
}

class GameDir : public ItemDir {
protected:
    void SetUp() override {
        ItemDir::SetUp();
        std::memset(&GameState, 0, sizeof GameState);
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        ActiveMemberHandle = 0;
        restoring_saved_game = 0;
        Saved_game_version = GAME_VERSION;
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        Status_area_calls.rows_created = 0;
        Recorded_system_messages = {};
        Inventory_open = Inventory_member = 0;
        Text_subject = 0;
    }

    void TearDown() override {
        End_test_dialogue();
        Stop_action_watch();
        Exit_magic();
        ItemDir::TearDown();
    }

    // Character 1: portrait 2, event sets 3 and 0. Character 2: portrait 1,
    // event sets 1 and 2.
    static Bytes character(int n) {
        Record r = character_record();
        if (n == 1) r.u8(10, 2).u16(18, 3).u16(20, 0).text(CHARACTER_NAME_OFFSET, "Ann");
        else r.u8(10, 1).u16(18, 1).u16(20, 2).text(CHARACTER_NAME_OFFSET, "Bob");
        return r.bytes;
    }

    // SPELLDAT.DAT: record (c, n) = {locations 1 << c, cost n, learn level c + 1,
    // target type 1 << (n % 8), reserved 0xEE}.
    static Bytes spell_data(size_t size = 7 * 30 * 5) {
        Bytes b(size, 0);
        for (size_t r = 0; r * 5 < size; r++) {
            const uint8_t c = uint8_t(r / 30), n = uint8_t(r % 30 + 1);
            const uint8_t record[5] = {uint8_t(1u << c), n, uint8_t(c + 1), uint8_t(1u << (n % 8)), 0xEE};
            for (size_t i = 0; i < 5 && r * 5 + i < size; i++) b[r * 5 + i] = record[i];
        }
        return b;
    }

    // The files of a game besides the game-state libraries.
    void put_game_files() {
        put_item_files(item_list({item_record()}), item_names({{"Schwert", "Sword", "Epee"}}));
        put_library("XLDLIBS/EVNTSET0.XLD", {Bytes{1, 1}, Bytes{2, 2}, Bytes{3, 3, 3}});
        put_library("XLDLIBS/ENGLISH/EVNTTXT0.XLD", {Bytes{0x11}, Bytes{0x22, 0x22}, Bytes{0x33, 0x33, 0x33}});
        put_bytes("XLDLIBS/SPELLDAT.DAT", spell_data());
        put_library("XLDLIBS/SMLPORT0.XLD", {Bytes(8, 0xA1), Bytes(9, 0xA2)});
        make_dir("XLDLIBS/CURRENT");
    }

    // `count` game-state libraries in INITIAL; PRTCHAR0 holds characters 1 and 2.
    void put_initial(int count) {
        for (const StateLibrary& l : state_libraries(count)) {
            if (l.file_type == 17 && l.library == 0) {
                put_library("XLDLIBS/INITIAL/" + l.path, {character(1), character(2)});
                continue;
            }
            Bytes body(size_t(3 + l.library), uint8_t(l.file_type));
            put_library("XLDLIBS/INITIAL/" + l.path, {body, Bytes{uint8_t(l.library)}});
        }
    }
};

}  // namespace party_test
