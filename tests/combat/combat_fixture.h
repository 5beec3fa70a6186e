// Test fixture of the combat rules: the party's in-memory records, monster
// character records with animation tables, participants placed straight on
// the battlefield, the combat stand-ins set back, the shows recorded (show_event_recorder.h), and a recorder of the
// status messages in order.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/clib_rand.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "tests/combat/comob_fixture.h"
#include "tests/combat/show_event_recorder.h"
#include "src/game_state.h"
#include "src/combat/participant_menu.h"
#include "src/loot.h"
#include "tests/src/party_records_fixture.h"

namespace combat_test {

using party_test::Record;

// Every status message in order: system text numbers, and 0 for a formatted
// text (whose words go to `texts`).
struct MessageLog {
    std::vector<uint16_t> numbers;
    std::vector<std::string> texts;
};
inline MessageLog Combat_messages;
inline void Record_combat_message(uint16_t n, uint32_t text) {
    Combat_messages.numbers.push_back(n);
    if (!n) Combat_messages.texts.emplace_back(text ? Game_ToHostAs<const char>(text) : "");
}

// Every draw of the game's generator with its caller's tag, in order; while
// `script` holds values the draws answer them instead, first to last.
struct Draw {
    std::string tag;
    int32_t value;
    bool operator==(const Draw&) const = default;
};
struct DrawLog {
    std::vector<Draw> log;
    std::deque<int32_t> script;
};
inline DrawLog Logged_draws;
inline int32_t log_draw(const char* tag, int32_t value) {
    if (!Logged_draws.script.empty()) {
        value = Logged_draws.script.front();
        Logged_draws.script.pop_front();
    }
    Logged_draws.log.push_back(Draw{tag ? tag : "", value});
    return value;
}
inline void Script_draws(std::initializer_list<int32_t> values) { Logged_draws.script.assign(values); }

// Offsets in a character record.
constexpr size_t kStrategy = 12, kCharacterFlags = 14, kCourage = 15;
constexpr size_t kConditions = 30, kAttribute0 = 42, kSkill0 = 122, kLife = 202, kMaxLife = 204, kDamage = 218;
constexpr size_t attribute_at(int a) { return kAttribute0 + 8 * size_t(a); }
constexpr size_t skill_at(int s) { return kSkill0 + 8 * size_t(s); }

// One animation of a monster record.
struct Animation {
    uint8_t number;
    std::vector<uint8_t> frames;
    bool back_and_forth = false;
};

class CombatTest : public party_test::PartyRecords {
protected:
    void SetUp() override {
        PartyRecords::SetUp();
        reset_combat();
        Game_rand_seam = &log_draw;
        Status_message_trace = &Record_combat_message;
    }

    void TearDown() override {
        reset_combat();
        show_test::Restore();
        Game_rand_seam = nullptr;
        Free_loot_list();
        PartyRecords::TearDown();
    }

    static void reset_combat() {
        Clear_combat_participants();
        std::memset(Battlefield, 0, sizeof Battlefield);
        std::memset(Round_list, 0, sizeof Round_list);
        Round_entry_count = 0;
        Combat_result = Combat_over = Combat_scene_animated = 0;
        Acting_participant = Combat_message_target = 0;
        Combat_message_value = Combat_message_item = Attacks_stopped = 0;
        Combat_experience = 0;
        Tactical_window = 0;
        In_combat = 0;
        // The real handlers, as the program starts with them.
        static CombatActionRow real[COMBAT_ACTION_COUNT + 1];
        static bool kept = false;
        if (!kept) std::memcpy(real, CombatActionTable, sizeof real);
        kept = true;
        std::memcpy(CombatActionTable, real, sizeof real);
        show_test::Record();
        comob_test::Reset_COMOB_world();
        Logged_draws = {};
        // A fresh, empty loot list for what killed monsters leave.
        Free_loot_list();
        Create_loot_list();
        Combat_messages = {};
    }

    // A member named Ann with attribute 3 (speed) as given.
    static Record fighter(uint16_t life = 50, uint16_t speed = 40, uint16_t conditions = 0) {
        Record r = member(life, conditions).u16(attribute_at(3), speed);
        for (uint32_t l = 0; l < CHARACTER_NAME_LANGUAGES; l++) r.text(CHARACTER_NAME_OFFSET + 16 * l, "Ann");
        return r;
    }

    // A 1214-byte monster record.
    static Record monster(uint16_t life = 40, uint16_t speed = 40, std::vector<Animation> animations = {}) {
        Record r(MONSTER_DATA_SIZE);
        const Record base = party_test::character_record(CHARACTER_TYPE_MONSTER);
        std::memcpy(r.bytes.data(), base.bytes.data(), base.bytes.size());
        // Courage 100: the monster keeps fighting.
        r.u16(kLife, life).u16(kMaxLife, life).u16(kConditions, 0).u16(28, 0xFFFF).u16(attribute_at(3), speed);
        r.u8(kCourage, 100);
        for (const Animation& a : animations) {
            for (size_t k = 0; k < a.frames.size(); k++) r.u8(MONSTER_FRAMES + 32 * a.number + k, a.frames[k]);
            r.u8(MONSTER_STEP_COUNTS + a.number, uint8_t(a.frames.size()));
            if (a.back_and_forth) r.bytes[MONSTER_BACK_AND_FORTH] |= uint8_t(1u << a.number);
        }
        return r;
    }

    uint32_t handle_of(const Record& r) { return handle_with(std::string(r.bytes.begin(), r.bytes.end())); }

    // Party slot m joins with the record and stands on (column, row).
    CombatParticipant& party_at(uint16_t m, const Record& r, uint16_t column, uint16_t row) {
        join(m, r);
        CombatParticipant& p = Party_participants[m - 1];
        p.side = SIDE_PARTY;
        p.member = m;
        p.character_data = handle(m);
        put(p, column, row);
        if (!PartyList[0]) PartyList[0] = m;
        return p;
    }

    // Monster n (1-18) with the record on (column, row).
    CombatParticipant& monster_at(uint16_t n, const Record& r, uint16_t column, uint16_t row) {
        CombatParticipant& p = Monster_participants[n - 1];
        p.side = SIDE_MONSTER;
        p.member = n;
        p.character_data = handle_of(r);
        p.animation = NO_ANIMATION;
        put(p, column, row);
        if (Monster_count < n) Monster_count = n;
        return p;
    }

    static void put(CombatParticipant& p, uint16_t column, uint16_t row) {
        p.column = column;
        p.row = row;
        if (column < COMBAT_COLUMNS && row < COMBAT_ROWS)
            Battlefield[row * COMBAT_COLUMNS + column].participant = Participant_address(p);
    }

    static uint32_t at(const CombatParticipant& p) { return Participant_address(p); }

    static uint16_t param(const CombatParticipant& p, int i) {
        uint16_t v;
        std::memcpy(&v, p.parameters + 2 * i, 2);
        return v;
    }

    uint16_t character_word(uint32_t handle, size_t offset) {
        const std::string b = handle_bytes(handle);
        return uint16_t(uint8_t(b[offset]) | uint8_t(b[offset + 1]) << 8);
    }
    void set_character_word(uint32_t handle, size_t offset, uint16_t v) {
        uint8_t* d = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(handle));
        d[offset] = uint8_t(v);
        d[offset + 1] = uint8_t(v >> 8);
        MEM_ReleasePointer(handle);
    }

    // Square masks drawn as 5 rows of 6 characters, '#' for a set bit.
    static std::string picture(uint32_t mask) {
        std::string s;
        for (int r = 0; r < COMBAT_ROWS; r++) {
            for (int c = 0; c < COMBAT_COLUMNS; c++) s += (mask >> (r * COMBAT_COLUMNS + c) & 1) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

}  // namespace combat_test
