// The battle's set-up and release: party members on their formation squares,
// the monster group read square by square, the monsters' private copies, and
// releases that never free a handle twice.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include <algorithm>
#include <set>

#include "platform/clib_rand.h"

namespace {

using namespace combat_test;
using data_test::Bytes;

// The line number is part of the expected text, so a test pins the exact place that reported the
// failure, not only its wording.
std::string combat_error(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\combat\\combat)\n";
}

// Builds a monster group from pairs of word index and value, stored low byte first; unnamed words
// stay 0. The index is also the square number. In a 28-byte group {13, 1} fills bytes 26 and 27,
// the last two.
Bytes group(std::initializer_list<std::pair<int, uint16_t>> words, size_t size = 36) {
    Bytes b(size, 0);
    for (const auto& [i, w] : words) {
        b.at(2 * i) = uint8_t(w);
        // With an odd size the last word has only its low byte inside the block, so the high byte
        // is dropped there. A word starting past the end makes at() throw.
        if (size_t(2 * i + 1) < size) b.at(2 * i + 1) = uint8_t(w >> 8);
    }
    return b;
}

class CombatSetup : public CombatTest {
protected:
    // TACTICO0 with `icons` sub-files (icon n is n bytes of n), MONGRP0 and
    // MONCHAR0 as given.
    void put_files(int icons, const std::vector<Bytes>& groups, const std::vector<Bytes>& characters) {
        std::vector<Bytes> t;
        for (int n = 1; n <= icons; n++) t.push_back(Bytes(size_t(n), uint8_t(n)));
        put_library("XLDLIBS/TACTICO0.XLD", t);
        // An empty list leaves the library out altogether, which differs from a library holding
        // empty groups.
        if (!groups.empty()) put_library("XLDLIBS/MONGRP0.XLD", groups);
        if (!characters.empty()) put_library("XLDLIBS/MONCHAR0.XLD", characters);
        mount();
    }
    static Bytes bytes(const Record& r) { return r.bytes; }
};

// Position p stands on square 18 + p, so positions 0 to 11 cover rows 3 and 4 of the six-column
// field: 0 gives 18 (column 0, row 3) and 11 gives 29 (column 5, row 4). The cases run in one test
// body against the same globals, so they also check that one set-up leaves nothing behind for the
// next.
TEST_F(CombatSetup, PartyStandsOnItsFormationSquares) {
    struct Case {
        const char* name;
        std::vector<uint8_t> positions;   // slots 1..n
        std::vector<uint16_t> conditions;  // per slot
        std::vector<int> squares;          // per slot, -1 side 0
    };
    // Valid positions are served before the fallback is chosen. In the third case slot 1 asks for
    // 200 and gets 28, because 29 belongs to slot 2's position 11. In the fourth, slots 1 and 2
    // both want square 22; slot 1 keeps it and slot 2 goes to 29, while slot 3 still gets its own
    // 28.
    const Case cases[] = {
        {"member 3 at 0 life points", {0, 1, 2, 3}, {0, 0, 1, 0}, {18, 19, -1, 21}},
        {"first and last positions", {0, 11}, {0, 0}, {18, 29}},
        {"a position above 11 takes the highest free", {200, 11}, {0, 0}, {28, 29}},
        {"a doubled position moves the later member", {4, 4, 10}, {0, 0, 0}, {22, 29, 28}},
    };
    put_files(16, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Party_participants is deliberately not in this list: after the four-slot case the
        // two-slot case expects side 0 in slots 3 and 4, so Init_party_participants has to reset
        // them. Old formation bytes of those slots remain too and must not matter without a
        // member.
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        std::memset(Battlefield, 0, sizeof Battlefield);
        for (size_t s = 0; s < c.positions.size(); s++) {
            // A non-zero condition entry also sets the first fighter argument to 0 instead of 30,
            // which makes the member one who gets no square.
            join(uint16_t(s + 1), fighter(c.conditions[s] ? 0 : 30, 40, c.conditions[s]));
            GameState.formation_positions[s] = c.positions[s];
        }
        ASSERT_EQ(Init_party_participants(), 1);
        for (size_t s = 0; s < PARTY_PARTICIPANTS; s++) {
            const CombatParticipant& p = Party_participants[s];
            const int square = s < c.squares.size() ? c.squares[s] : -1;
            if (square < 0) {
                EXPECT_EQ(+p.side, 0) << "slot " << s + 1;
                EXPECT_EQ(+p.tactical_icon, 0u);
                continue;
            }
            EXPECT_EQ(+p.side, SIDE_PARTY);
            EXPECT_EQ(+p.member, s + 1);
            EXPECT_EQ(+p.character_data, handle(uint16_t(s + 1)));
            EXPECT_EQ(+p.column, square % 6) << "slot " << s + 1;
            EXPECT_EQ(+p.row, square / 6) << "slot " << s + 1;
            // The link runs both ways: the participant knows its column and row, and the square
            // holds the participant's address.
            EXPECT_EQ(+Battlefield[square].participant, at(p));
            // The icon of the member's character number (10 + slot).
            EXPECT_EQ(handle_bytes(p.tactical_icon), std::string(11 + s, char(11 + s)));
        }
        // The stored bytes stay as they were.
        for (size_t s = 0; s < c.positions.size(); s++) EXPECT_EQ(GameState.formation_positions[s], c.positions[s]);
        Free_party_tactical_icons();
        // The handles have to be zeroed as well as freed, since a zero handle is what lets a later
        // release skip the slot.
        for (const CombatParticipant& p : Party_participants) EXPECT_EQ(+p.tactical_icon, 0u);
    }
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
}

// Slot m uses icon 10 + m, so with 11 icons slot 1 succeeds and slot 2 fails. The set-up returns 0
// at once: slot 3 is not placed, and slot 1 keeps its loaded icon until Free_party_tactical_icons,
// which therefore has to be called after a failure too.
TEST_F(CombatSetup, MissingTacticalIconStopsThePlacing) {
    put_files(11, {}, {});  // the icon of slot 2's character 12 is missing
    for (uint16_t m = 1; m <= 3; m++) {
        join(m, fighter());
        GameState.formation_positions[m - 1] = uint8_t(m);
    }
    EXPECT_EQ(Init_party_participants(), 0);
    const std::vector<std::string> errors = data_test::error_lines();
    ASSERT_FALSE(errors.empty());
    // Only the last line is compared, because the file services log their own error before the
    // combat code adds this one.
    EXPECT_EQ(errors.back(), combat_error("File access error.", 2292));
    EXPECT_NE(+Party_participants[0].tactical_icon, 0u);
    EXPECT_EQ(+Party_participants[2].side, 0);
    Free_party_tactical_icons();
}

// Participants are numbered by square, not by character number. Square 4 comes first and names
// character 2, the caster, so participant 1 is the caster at column 4, row 0. Square 13 names
// character 1 and gives column 13 % 6 = 1, row 13 / 6 = 2.
TEST_F(CombatSetup, MonsterGroupIsReadInSquareOrder) {
    // Byte 12 comes back as the strategy and byte 13 as the display kind. The two records also
    // differ in byte 4, and the one with 0x04 there ends with action options 7 instead of 6.
    const Record plain = monster(40).u8(12, 5).u8(13, 0);
    const Record caster = monster(30).u8(12, 2).u8(13, 3).u8(4, 0x04);
    // A short group of 28 bytes: its words 14-17 count as 0.
    put_files(0, {group({{4, 2}, {13, 1}}, 28)}, {bytes(plain), bytes(caster)});
    Game_srand(7);
    ASSERT_EQ(Init_monster_group(1), 1);
    EXPECT_EQ(Monster_count, 2);
    const CombatParticipant& m1 = Monster_participants[0];
    const CombatParticipant& m2 = Monster_participants[1];
    EXPECT_EQ(+m1.side, SIDE_MONSTER);
    EXPECT_EQ(+m1.member, 1);
    EXPECT_EQ(+m1.column, 4);
    EXPECT_EQ(+m1.row, 0);
    EXPECT_EQ(+m1.display_kind, 3);
    EXPECT_EQ(+m1.strategy, 2);
    EXPECT_EQ(+m1.action_options, 7);
    EXPECT_EQ(+m2.member, 2);
    EXPECT_EQ(+m2.column, 1);
    EXPECT_EQ(+m2.row, 2);
    EXPECT_EQ(+m2.display_kind, 1);  // 0 becomes 1
    EXPECT_EQ(+m2.strategy, 5);
    EXPECT_EQ(+m2.action_options, 6);
    EXPECT_EQ(+Battlefield[4].participant, at(m1));
    EXPECT_EQ(+Battlefield[13].participant, at(m2));
    EXPECT_EQ(+Monster_participants[2].side, 0);
    // Private copies of the whole monster record.
    EXPECT_EQ(MEM_GetBlockSize(m1.character_data), MONSTER_DATA_SIZE);
    // Events are recorded in order, two for each of the three stages: creation at 0 and 1,
    // appearance at 2 and 3, removal at 4 and 5. The running count shows that no stage reports a
    // monster twice.
    EXPECT_EQ(show_test::Recorded_shows.count, 2u);
    EXPECT_EQ(show_test::Recorded_shows.events[0].event, SHOW_CREATE);
    EXPECT_EQ(show_test::Recorded_shows.events[1].participant, at(m2));

    Show_monsters_appearing();
    EXPECT_EQ(show_test::Recorded_shows.count, 4u);
    EXPECT_EQ(show_test::Recorded_shows.events[2].event, SHOW_APPEARANCE);

    Exit_monster_participants();
    EXPECT_EQ(show_test::Recorded_shows.count, 6u);
    EXPECT_EQ(show_test::Recorded_shows.events[4].event, SHOW_REMOVE);
    EXPECT_EQ(+m1.character_data, 0u);
    EXPECT_EQ(+m2.character_data, 0u);
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
}

TEST_F(CombatSetup, MonsterGroupFailures) {
    // Groups are numbered from 1. Group 2 has a good monster before character 9, which does not
    // exist, so its failure comes after one monster is already set up. Group 3 places character 1
    // twice, on squares 3 and 5.
    put_files(0, {group({}), group({{0, 1}, {1, 9}}), group({{3, 1}, {5, 1}})}, {bytes(monster())});
    struct Case {
        const char* name;
        uint16_t group;
        uint32_t graphics_failures;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"no such group", 9, 0, {combat_error("File access error.", 2384)}},
        {"only zeros", 1, 0, {combat_error("Empty monster group.", 2411)}},
        {"a missing character", 2, 0, {combat_error("File access error.", 2425)}},
        {"the second monster gets no graphics", 3, 1u << 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from cleared participants, so no handle of the case before can be taken
        // for one of its own.
        Clear_combat_participants();
        show_test::Graphics_failures = c.graphics_failures;
        EXPECT_EQ(Init_monster_group(c.group), 0);
        // The file services report their own error first.
        std::vector<std::string> errors = data_test::error_lines();
        // Reading the error lines also uses them up; otherwise the earlier cases would show in the
        // final check for an empty list.
        if (errors.size() > 1) errors.erase(errors.begin(), errors.end() - 1);
        EXPECT_EQ(errors, c.errors);
        Exit_monster_participants();
    }
    // The failing monster was left without side; its copy is freed all the same.
    EXPECT_EQ(+Monster_participants[1].side, 0);
    EXPECT_EQ(+Monster_participants[1].character_data, 0u);
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{});
}

// A full battle is set up and released, then a second set-up fails before it owns anything. The
// releases that follow, run twice, must find only zero handles. A stale number left in a
// participant would free the keeper block, or log an error beside the one expected.
TEST_F(CombatSetup, FailedSetUpAfterABattleFreesNothingTwice) {
    put_files(16, {group({{0, 1}, {7, 1}}), group({})}, {bytes(monster())});
    join(1, fighter());
    Clear_combat_participants();
    ASSERT_EQ(Init_party_participants(), 1);
    ASSERT_EQ(Init_monster_group(1), 1);
    Free_party_tactical_icons();
    Exit_monster_participants();
    EXPECT_EQ(+Party_participants[0].tactical_icon, 0u);
    EXPECT_EQ(+Monster_participants[1].character_data, 0u);
    // The freed handle numbers may be handed out again: a new block under
    // one of them must survive the next battle's failed set-up.
    const uint32_t keeper = handle_with("keep");
    Clear_combat_participants();
    EXPECT_EQ(Init_monster_group(2), 0);
    Free_party_tactical_icons();
    Exit_monster_participants();
    Free_party_tactical_icons();
    Exit_monster_participants();
    EXPECT_EQ(handle_bytes(keeper), "keep");
    EXPECT_EQ(data_test::error_lines(), std::vector<std::string>{combat_error("Empty monster group.", 2411)});
}

// The 60 seeds run on one loaded record, so Create_monster_character must leave that block
// allocated and usable. In the copy, the second word of attributes 0 to 7 and of the skills
// changes from 99 to the value of the first, and word 210 likewise takes the 7 of word 208.
TEST_F(CombatSetup, MonsterCopiesVaryLifePointsOnly) {
    Record r = monster(40);
    for (int a = 0; a < 9; a++) r.u16(attribute_at(a), uint16_t(10 + a)).u16(attribute_at(a) + 2, 99);
    for (int s = 0; s < 4; s++) r.u16(skill_at(s), uint16_t(20 + s)).u16(skill_at(s) + 2, 99);
    r.u16(208, 7).u16(210, 50);
    const uint32_t loaded = handle_of(r);
    std::set<uint16_t> seen;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        Game_srand(seed);
        const uint32_t copy = Create_monster_character(loaded);
        // 13 draws: eight attributes, four skills and the life points.
        uint32_t expected_seed = seed;
        // The loop repeats the generator by hand and keeps the thirteenth output, the one that
        // decides the life points.
        int32_t last = 0;
        for (int i = 0; i < 13; i++) {
            expected_seed = expected_seed * 1103515245u + 12345u;
            last = int32_t((expected_seed >> 16) & 0x7FFF);
        }
        // The next number after the copy must equal the next number from the seed computed above.
        // One draw more or less in Create_monster_character would put the two sequences out of
        // step.
        const int32_t next = Game_rand();
        Game_srand(expected_seed);
        EXPECT_EQ(Game_rand(), next);
        const uint16_t life = character_word(copy, kLife);
        // The factor runs from 95 to 105 percent and the division truncates: 95 to 97 give 38, 98
        // and 99 give 39, and 100 to 105 give 40 to 42, cut to 40. Hence the three values expected
        // at the end.
        EXPECT_EQ(life, std::min(40, 40 * (95 + last % 11) / 100));  // the setter stops at the maximum
        seen.insert(life);
        for (int a = 0; a < 8; a++) {
            EXPECT_EQ(character_word(copy, attribute_at(a)), 10 + a);
            EXPECT_EQ(character_word(copy, attribute_at(a) + 2), 10 + a);
        }
        EXPECT_EQ(character_word(copy, attribute_at(8) + 2), 99);  // attribute 8 left alone
        for (int s = 0; s < 4; s++) EXPECT_EQ(character_word(copy, skill_at(s) + 2), 20 + s);
        EXPECT_EQ(character_word(copy, kMaxLife), 40);
        EXPECT_EQ(character_word(copy, 210), 7);
        EXPECT_EQ(character_word(copy, 208), 7);
        MEM_FreeMemory(copy);
    }
    EXPECT_EQ(seen, (std::set<uint16_t>{38, 39, 40}));
}

TEST_F(CombatSetup, ShortMonsterCharacterReadsAsZeros) {
    const Record r = monster(40);
    // The block is cut to 300 bytes, yet the copy must have full size with zeros behind, not
    // whatever memory followed the short block.
    const Bytes shorter(r.bytes.begin(), r.bytes.begin() + 300);
    const uint32_t loaded = handle_with(std::string(shorter.begin(), shorter.end()));
    const uint32_t copy = Create_monster_character(loaded);
    const std::string b = handle_bytes(copy);
    ASSERT_EQ(b.size(), MONSTER_DATA_SIZE);
    EXPECT_EQ(b.substr(300), std::string(MONSTER_DATA_SIZE - 300, '\0'));
    MEM_FreeMemory(copy);
}

TEST_F(CombatSetup, RemovingAParticipantTakesItOffForGood) {
    CombatParticipant& p = party_at(1, fighter(), 2, 3);
    p.action = COMBAT_ACTION_CLOSE;
    Set_temporary_effect(at(p), EFFECT_SKILLS_HALVED, 10, 100, 0);
    ASSERT_TRUE(Get_conditions(handle(1)) & (1u << CONDITION_SKILLS_HALVED));
    // Messages from setting the effect are dropped here, so the check at the end covers the two
    // removals alone.
    Combat_messages = {};
    Remove_participant_from_field(at(p));
    // Column 2, row 3 is square 3 * 6 + 2 = 20.
    EXPECT_EQ(+Battlefield[20].participant, 0u);
    EXPECT_EQ(+p.column, OFF_FIELD);
    EXPECT_EQ(+p.row, OFF_FIELD);
    EXPECT_TRUE(p.flags & PARTICIPANT_OFF_FIELD);
    EXPECT_EQ(+p.action, 0);
    EXPECT_EQ(+p.side, SIDE_PARTY);
    // The effect ends at once, without its expiry text.
    EXPECT_FALSE(Get_conditions(handle(1)) & (1u << CONDITION_SKILLS_HALVED));
    EXPECT_EQ(+p.effects[EFFECT_SKILLS_HALVED].rounds, 0);
    // Off the field already: no square is touched, the rest happens again.
    const CombatParticipant& other = monster_at(1, monster(), 2, 3);
    p.action = COMBAT_ACTION_MOVE;
    // Action and flags are set back by hand so that the checks below show the second call writing
    // them again.
    p.flags = 0;
    Remove_participant_from_field(at(p));
    EXPECT_EQ(+Battlefield[20].participant, at(other));
    EXPECT_TRUE(p.flags & PARTICIPANT_OFF_FIELD);
    EXPECT_EQ(+p.action, 0);
    EXPECT_TRUE(Combat_messages.numbers.empty());
}

}  // namespace
