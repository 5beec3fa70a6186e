// A party of in-memory character records for the party-wide operations:
// members placed straight into their slots, the stand-in words of battles,
// dialogues and messages set back, and fixture system texts.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "game_state_fixture.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/dialogue_state.h"
#include "src/dialogue_state.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/gametext.h"
#include "src/map/2d_path.h"
#include "src/party_logic.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/ui/colours.h"
#include "support/requester_doubles.h"
#include "src/ui/text_window.h"

namespace party_test {

class PartyRecords : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        reset_world();
    }

    void TearDown() override {
        reset_world();
        for (uint16_t n : text_numbers_) SystemTextTable[n] = 0;
        GameDir::TearDown();
    }

    static void reset_world() {
        DebugSwitch = 0;
        ScriptState.script_running = 0;
        Dialogue_running = Dialogue_state = 0;
        Dialogue_partner = 0;
        Dialogue_partner_type = Dialogue_partner_number = Dialogue_end_request = 0;
        In_combat = MapInfo.is_3d = Movement_module_flag = 0;
        Exit_party_figures();
        follower_count = 0;
        Status_area_calls.row_resets = 0;
        Game_over_flag = 0;
        Palette_blend = {};
        Stop_action_watch();
        Standin_selection = {};
        Standin_selection_answer = 0;
        Select_party_member_hook = &Standin_record_selection;
        Standin_text_windows.clear();
        Standin_text_window_calls.clear();
        Standin_text_window_inks.clear();
        Show_text_window_hook = &Standin_record_text_window;
        Recorded_system_messages = {};
    }

    // System text n reads `text` (static data, so in game memory).
    void set_text(uint16_t n, const char* text) {
        static char pool[8][64];
        char* slot = pool[text_numbers_.size() % 8];
        std::strncpy(slot, text, 63);
        SystemTextTable[n] = Game_ToGame(slot);
        text_numbers_.push_back(n);
    }

    // A record with the given life points (and as many maximum) and
    // conditions.
    static Record member(uint16_t life = 50, uint16_t conditions = 0) {
        return character_record().u16(202, life).u16(204, life).u16(30, conditions).u16(28, 0xFFFF);
    }

    // Puts the record into slot m in memory (character number 10 + m).
    uint32_t join(uint16_t m, const Record& r) {
        const uint32_t h = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        PartyList[m] = uint16_t(10 + m);
        PartyMemberHandles[m - 1].character_data = h;
        return h;
    }

    uint32_t handle(uint16_t m) const { return PartyMemberHandles[m - 1].character_data; }

    uint16_t word(uint16_t m, size_t at) {
        const std::string b = handle_bytes(handle(m));
        return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
    }
    uint8_t byte(uint16_t m, size_t at) { return uint8_t(handle_bytes(handle(m))[at]); }
    void set_word(uint16_t m, size_t at, uint16_t v) {
        uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle(m)));
        p[at] = uint8_t(v);
        p[at + 1] = uint8_t(v >> 8);
        MEM_ReleasePointer(handle(m));
    }

private:
    std::vector<uint16_t> text_numbers_;
};

}  // namespace party_test
