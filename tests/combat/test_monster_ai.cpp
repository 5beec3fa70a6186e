// The monsters' choice of action and their squares: one table of choices
// over small battlefields (action, parameters, ability bits and draws), the
// weapon and ammunition searches on item fixtures, the fight tests, the hit
// effects with scripted draws, the random squares and the record order of a
// seeded round.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "combat_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/itmlogic.h"
#include "src/loot.h"
#include "src/magic.h"

namespace {

using namespace combat_test;
using party_test::put_packet;
using party_test::slot_at;

// Each test places participants on a field of 6 columns and 5 rows, where a square is row x 6 +
// column, then runs one routine of the monsters' choice and compares what it left behind. Records
// are built by value with beast, caster and with, and beast_at turns one into a participant that
// the routines reach by address. Draws come from a script or, in the last test, from the seeded
// generator, and their number is checked along with the result, so an additional or missing draw
// fails too. Participants, field and draws are shared globals, so tables of cases reset them
// before each case.
constexpr uint16_t NONE = 0xFFFF;
// Offsets into a character record, used by caster below: a byte with one bit per spell class, two
// words for the current and the greatest spell points, and 32 bits for the known spells of class
// 0.
constexpr size_t kSpellClasses = 4, kSpellPoints = 208, kMaxSpellPoints = 210, kKnownSpells = 242;

// Items: 1 bow (kind 1), 2 arrows (kind 1), 3 sword, 4 sling (kind 2),
// 5 stones (kind 2), 6 throwing axe (long range, no ammunition), 7 crossbow
// (kind 1) worn on body place 3, 8 shield (body place 3).
enum : uint16_t { BOW = 1, ARROWS, SWORD, SLING, STONES, AXE, CROSSBOW, SHIELD };

// Class 0 spells: 1 one opponent, 4 a row, 5 all opponents, 6 one or a row,
// 7 a friend, 8 not in combat, 10 no cost.
constexpr uint32_t spell_bit(int n) { return 1u << n; }

// Adds item and spell data to the combat fixture, together with the builders and readers that the
// tests share. The readers decode raw record bytes, so they depend on the same offsets as the
// builders.
class MonsterAi : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        // Sets only the three bytes the weapon searches depend on: the type (5 close weapon, 6
        // long-range weapon, 7 ammunition), the body place, and the kind that pairs a weapon with
        // its ammunition. Kind 0 on a long-range weapon means that it needs none.
        const auto item = [](uint8_t type, uint8_t place, uint8_t kind) {
            return party_test::item_record().u8(1, type).u8(2, place).u8(14, kind);
        };
        // The position in this list is the item number, counted from 1, so the order must match
        // the enum above: the first entry is BOW, the eighth SHIELD. A new item belongs at the end
        // of both, or the numbers in all item tables shift.
        put_item_files(party_test::item_list({item(6, 4, 1), item(7, 6, 1), item(5, 4, 0), item(6, 4, 2),
                                              item(7, 6, 2), item(6, 4, 0), item(6, 3, 1), item(0, 3, 0)}),
                       data_test::Bytes(8 * 60, 0));
        mount();
        ASSERT_EQ(Init_items(), 1);
        std::vector<uint8_t> spells(SPELL_DATA_SIZE, 0);
        // Spell n of class 0 lies at (n - 1) records from the start, so spell 4 begins after three
        // records. Numbers that are not set here keep zero bytes, which means no location, no cost
        // and no targets.
        const auto spell = [&](int n, uint8_t locations, uint8_t cost, uint8_t targets) {
            uint8_t* r = spells.data() + (n - 1) * SPELL_RECORD_SIZE;
            r[0] = locations, r[1] = cost, r[3] = targets;
        };
        // The locations byte 0x20 stands for combat; spell 8 has 0x01 instead and is therefore
        // refused in a fight. Of the target bits, 8 is one opponent, 16 a row, 32 all opponents,
        // and 1 a friend, which a monster's attack spell never matches.
        spell(1, 0x20, 3, 8);
        spell(4, 0x20, 5, 16);
        spell(5, 0x20, 5, 32);
        // 0x18 is 8 and 16 together. The combined value equals neither single type, and a row in
        // Choices relies on that to get a spell without target squares.
        spell(6, 0x20, 2, 0x18);
        spell(7, 0x20, 2, 1);
        spell(8, 0x01, 2, 8);
        spell(10, 0x20, 0, 8);
        Spell_data_handle = handle_with(std::string(spells.begin(), spells.end()));
    }
    void TearDown() override {
        // Frees the handle made in SetUp and clears the global, so that nothing after this test
        // can read through a handle that has been released.
        MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        CombatTest::TearDown();
    }

    // A monster of the strategy with natural damage, courage 100.
    static Record beast(uint8_t strategy = 1, uint16_t damage = 5, uint16_t speed = 40, uint16_t life = 40) {
        // The speed sets how far a monster walks: in the rows below 40 gives one step, 60 two and
        // 90 three. A damage of 0 means no natural weapons, which leaves a monster without a
        // usable item unable to attack.
        Record r = monster(life, speed);
        r.u8(kStrategy, strategy).u16(kDamage, damage);
        return r;
    }
    // Spell class 0 with the known spells and spell points.
    static Record caster(Record r, uint32_t known, uint16_t points) {
        // The 1 is the bit of class 0, and bit n of the known spells is spell n, so spell_bit(1)
        // is 2 and bit 0 belongs to no spell. Current and greatest points are set alike; 0 points
        // is the case of a caster that cannot cast.
        r.u8(kSpellClasses, 1).u32(kKnownSpells, known).u16(kSpellPoints, points).u16(kMaxSpellPoints, points);
        return r;
    }
    // Takes and returns the record by value, so calls can be nested to fill several slots:
    // with(with(beast(), 4, BOW), 6, ARROWS, 9) gives a bow in slot 4 and nine arrows in slot 6.
    static Record with(Record r, uint16_t slot, uint16_t item, uint8_t quantity = 1, uint8_t flags = 0) {
        put_packet(r, slot_at(slot), quantity, item, flags);
        return r;
    }

    // Monster n as the battle sets it up: the strategy from byte 12 and the
    // ability bits given.
    CombatParticipant& beast_at(uint16_t n, const Record& r, uint16_t column, uint16_t row,
                                uint16_t abilities = MONSTER_MAY_CLOSE | MONSTER_MAY_LONG) {
        // Strategy and ability bits are written after monster_at has set the participant up.
        // Monster n is entry n - 1 of Monster_participants, which lets Choices keep one reference
        // to monster 1 through all its rows.
        CombatParticipant& p = monster_at(n, r, column, row);
        p.strategy = r.bytes[kStrategy];
        p.action_options = abilities;
        return p;
    }

    // Item number and quantity of a slot.
    std::pair<uint16_t, uint8_t> packet_of(uint32_t handle, uint16_t slot) {
        const std::string b = handle_bytes(handle);
        const size_t at = slot_at(slot);
        const uint8_t quantity = uint8_t(b[at]);
        // A packet holds its quantity in byte 0 and the item number, low byte first, in bytes 4
        // and 5. With a quantity of 0 the item reads as 0, so a number left behind in an emptied
        // slot does not count as an item.
        return {quantity ? uint16_t(uint8_t(b[at + 4]) | uint8_t(b[at + 5]) << 8) : 0, quantity};
    }

    // Reads the loot in list order, six bytes per packet, and skips packets with a quantity of 0.
    // No list handle means that nothing was dropped, which gives an empty result and not a
    // failure.
    static std::vector<uint16_t> loot_items() {
        std::vector<uint16_t> items;
        if (!Loot_list_handle) return items;
        const auto* packets = Game_ToHostAs<const uint8_t>(MEM_GetPointer(Loot_list_handle));
        for (uint16_t n = 0; n < Loot_item_count; n++)
            if (packets[6 * n]) items.push_back(uint16_t(packets[6 * n + 4] | packets[6 * n + 5] << 8));
        return items;
    }

    // A spell's parameters are a whole request record laid over the parameter words. The bytes are
    // copied out, so the record can be read without aliasing or alignment trouble, and later
    // changes to the participant do not affect it.
    static SpellRequestRecord request_of(const CombatParticipant& p) {
        SpellRequestRecord r;
        std::memcpy(&r, p.parameters, sizeof r);
        return r;
    }
};

// The lookup takes the strategies 1 to 9 as they are, and any of the other tested numbers falls
// back to record 1: 9 gives index 8, while 0, 10 and 0xFFFF give index 0.
TEST_F(MonsterAi, StrategyTable) {
    CombatParticipant& p = beast_at(1, beast(), 0, 0);
    const uint32_t morale = Game_RoutineId(&Standard_morale_test);
    const struct {
        uint16_t strategy;
        uint16_t record;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 7}, {9, 9}, {10, 1}, {0xFFFF, 1}};
    for (const auto& c : cases) {
        p.strategy = c.strategy;
        EXPECT_EQ(Get_monster_strategy(at(p)), Game_ToGame(&MonsterStrategyTable[c.record - 1])) << c.strategy;
    }
    // The fields are, in order, the fight test, the choice of a target and the effect of a hit,
    // with 0 where a strategy has none. Routines are held as ids and not as host pointers, hence
    // the conversions.
    const MonsterStrategy expected[MONSTER_STRATEGIES] = {
        {morale, 0, 0},
        {Game_RoutineId(&Group_intact_test), 0, 0},
        {morale, Game_RoutineId(&Target_weakest_opponent), 0},
        {morale, 0, Game_RoutineId(&Hit_inflicts_condition_8)},
        {morale, 0, Game_RoutineId(&Hit_inflicts_condition_8_or_1)},
        {morale, 0, Game_RoutineId(&Hit_inflicts_condition_2_10_or_1)},
        {Game_RoutineId(&Outnumber_and_health_test), 0, 0},
        {Game_RoutineId(&Caster_position_test), 0, 0},
        {morale, Game_RoutineId(&Target_random_opponent_but_first), Game_RoutineId(&Hit_ends_battle_when_party_is_small)},
    };
    // A comparison of raw bytes, so the order of the records and each of their fields count.
    EXPECT_EQ(std::memcmp(MonsterStrategyTable, expected, sizeof expected), 0);
    // The low four bits of a draw select an entry, and the entry is itself an ability bit: 1 cast,
    // 2 close range, 4 long range. That makes 6 chances in 16 for a spell, 4 for close range and 6
    // for long range before any redraw.
    EXPECT_EQ(std::vector<uint16_t>(AbilityDrawTable, AbilityDrawTable + 16),
              (std::vector<uint16_t>{1, 1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 2, 2}));
}

// Party P1 on square 18 and P2 on 26 unless a row says otherwise; the monster
// under test is monster 1.
TEST_F(MonsterAi, Choices) {
    // The script is consumed in the order of the draws, and draws is how many must have been made.
    // The abilities are the bits left after the choice, since a failed try can remove some. Only
    // the words listed are compared; squares matters for spells alone. Without a call of its own a
    // row runs the full choice, while the later rows call a single step of it.
    struct Row {
        const char* name;
        std::function<void()> set_up;
        std::vector<int32_t> script;
        uint16_t action;
        std::vector<uint16_t> words;  // the first parameter words
        uint16_t abilities;
        size_t draws;
        uint32_t squares = 0;  // a spell's target squares
        std::function<void(CombatParticipant&)> call = [](CombatParticipant& p) { Choose_monster_action(at(p)); };
    };
    // Refers to the array entry and not to one set-up, so it remains usable after each reset and
    // always shows the monster that the current row placed.
    CombatParticipant& m = Monster_participants[0];
    // The life points decide whom strategy 3 aims at: party(50, 20) makes P2 on square 26 the
    // weakest, party(20, 50) makes it P1 on square 18.
    const auto party = [&](uint16_t life1 = 50, uint16_t life2 = 50) {
        party_at(1, fighter(life1), 0, 3);
        party_at(2, fighter(life2), 2, 4);
    };
    // The standard test fights only while V is below the courage. An unhurt monster of a complete
    // group has V = 0, so courage 0 already makes it retreat and courage 1 makes it fight.
    const auto coward = [](Record r) { return r.u8(kCourage, 0); };
    // The first draw selects the ability by its low four bits: 0 casts, 6 is close range, 8 long
    // range. In {0, 6, 0} the spell try fails and loses its bit, 6 draws close range, and the last
    // 0 picks among the adjacent opponents. The words of an attack are square and weapon slot,
    // with NONE for natural weapons; those of a move are the number of steps and then each square;
    // those of a spell begin with class and number.
    const Row rows[] = {
        // Fight or retreat.
        {"flag 0x80 fights even without courage", [&] { party(); beast_at(1, coward(beast()).u8(kCharacterFlags, 0x80), 1, 2); },
         {6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 6, 2},
        {"courage 0 at V = 0 flees from row 0", [&] { party(); beast_at(1, coward(beast()), 3, 0); },
         {}, COMBAT_ACTION_FLEE, {}, 6, 0},
        {"courage 1 at V = 0 fights", [&] { party(); beast_at(1, beast().u8(kCourage, 1), 1, 2); },
         {6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 6, 2},
        {"row 0 under condition 9 stays", [&] { party(); beast_at(1, coward(beast()).u16(kConditions, 0x200), 3, 0); },
         {}, COMBAT_ACTION_NONE, {}, 6, 0},
        {"row 2 with range 3 walks back to row 0", [&] { party(); beast_at(1, coward(beast(1, 5, 90)), 3, 2); },
         {}, COMBAT_ACTION_MOVE, {2, 9, 3}, 6, 0},
        {"retreat blocked above: sideways up, left first above 49",
         [&] { party(); beast_at(1, coward(beast()), 3, 2); beast_at(2, beast(), 3, 1); },
         {50}, COMBAT_ACTION_MOVE, {1, 8}, 6, 1},
        {"retreat blocked above: right first at 49",
         [&] { party(); beast_at(1, coward(beast()), 3, 2); beast_at(2, beast(), 3, 1); },
         {49}, COMBAT_ACTION_MOVE, {1, 10}, 6, 1},
        {"strategy 2 fights while the group of four stands",
         [&] { party(); beast_at(1, coward(beast(2)), 1, 2); beast_at(2, beast(), 4, 0); beast_at(3, beast(), 5, 0); beast_at(4, beast(), 3, 0); },
         {6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 6, 2},
        {"strategy 2 retreats once one of four is gone",
         [&] { party(); beast_at(1, beast(2), 1, 2); beast_at(2, beast(), 4, 0); beast_at(3, beast(), 5, 0); Monster_count = 4; },
         {}, COMBAT_ACTION_MOVE, {1, 7}, 6, 0},
        {"strategy 7: three against four fighters retreat at full life",
         [&] {
             // Two further fighters make four against three monsters. The courage of 100 would let
             // the standard test fight, so the retreat from square 7 to square 1 comes from the
             // test of strategy 7 itself.
             party();
             party_at(3, fighter(), 4, 4);
             party_at(4, fighter(), 5, 4);
             beast_at(1, beast(7), 1, 1); beast_at(2, beast(), 4, 0); beast_at(3, beast(), 5, 0);
         },
         {}, COMBAT_ACTION_MOVE, {1, 1}, 6, 0},
        {"strategy 7 in row 3 retreats at any loss",
         [&] { party(); beast_at(1, beast(7).u16(kLife, 39), 3, 3); beast_at(2, beast(), 4, 0); },
         {}, COMBAT_ACTION_MOVE, {1, 15}, 6, 0},
        {"strategy 7 in row 3 at full life fights",
         [&] { party(); beast_at(1, beast(7), 3, 3); beast_at(2, beast(), 4, 0); },
         {6, 0}, COMBAT_ACTION_CLOSE, {26, NONE}, 6, 2},
        {"strategy 8 with spell points retreats from row 2",
         [&] { party(); beast_at(1, caster(beast(8), spell_bit(1), 10), 1, 2); },
         {}, COMBAT_ACTION_MOVE, {1, 7}, 6, 0},
        // The ability draw and the spell try.
        {"no spell points: the spell bit goes at the first try, then close",
         [&] { party(); beast_at(1, caster(beast(), spell_bit(1), 0), 1, 2, 3); },
         {0, 6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 2, 3},
        {"conditions 0xF31 forbid the spell",
         [&] { party(); beast_at(1, caster(beast(), spell_bit(1), 9).u16(kConditions, 0x800), 1, 2, 3); },
         {0, 6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 2, 3},
        {"known spells aimed at no opponent, out of combat or free: the bit goes",
         [&] { party(); beast_at(1, caster(beast(), spell_bit(7) | spell_bit(8) | spell_bit(10), 9), 1, 2, 3); },
         {0, 6, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 2, 3},
        {"a drawn bit the monster lacks is drawn again",
         [&] { party(); beast_at(1, beast(), 1, 2, MONSTER_MAY_CLOSE); },
         {0, 8, 15, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, 2, 4},
        {"with a target: type 8 at the target though 16 and 32 are known; points under the cost",
         [&] { party(50, 20); beast_at(1, caster(beast(3), spell_bit(1) | spell_bit(4) | spell_bit(5), 1), 3, 0, 1); },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 1, NONE, NONE, NONE}, 1, 2, 1u << 26},
        {"with a target and only rows: the target's row",
         [&] { party(50, 20); beast_at(1, caster(beast(3), spell_bit(4) | spell_bit(5), 1), 3, 0, 1); },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 4, NONE, NONE, NONE}, 1, 2, 0x3Fu << 24},
        {"with a target and only all: both party rows",
         [&] { party(50, 20); beast_at(1, caster(beast(3), spell_bit(5), 1), 3, 0, 1); },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 5, NONE, NONE, NONE}, 1, 2, PARTY_ROWS_MASK},
        {"without a target a type-16 spell takes row 4 on equal counts",
         [&] { party(); beast_at(1, caster(beast(), spell_bit(4), 9), 3, 0, 1); },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 4, NONE, NONE, NONE}, 1, 2, 0x3Fu << 24},
        {"without a target a type-16 spell takes the fuller row 3",
         [&] { party(); party_at(3, fighter(), 4, 3); beast_at(1, caster(beast(), spell_bit(4), 9), 3, 0, 1); },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 4, NONE, NONE, NONE}, 1, 2, 0x3Fu << 18},
        {"without a target a type-8 spell: a random opponent's square",
         [&] { party(); beast_at(1, caster(beast(), spell_bit(1), 9), 3, 0, 1); },
         {0, 0, 1}, COMBAT_ACTION_SPELL, {0, 1, NONE, NONE, NONE}, 1, 3, 1u << 26},
        {"without a target a combined type gets no squares, not old bytes",
         [&] {
             party();
             beast_at(1, caster(beast(), spell_bit(6), 9), 3, 0, 1);
             // Fills the parameters with a pattern before the choice. A target mask that was never
             // written would then read 0xAAAAAAAA, and the expected 0 shows that the request
             // clears it.
             std::memset(m.parameters, 0xAA, sizeof m.parameters);
         },
         {0, 0}, COMBAT_ACTION_SPELL, {0, 6, NONE, NONE, NONE}, 1, 2, 0},
        // Weapons.
        {"a bow without arrows and an empty backpack: into the loot, natural weapons",
         [&] { party(); beast_at(1, with(beast(), 4, BOW), 1, 2, MONSTER_MAY_LONG); },
         {8, 0}, COMBAT_ACTION_CLOSE, {18, NONE}, MONSTER_MAY_LONG, 2},
        {"the same without damage loses both attack bits",
         [&] { party(); beast_at(1, with(beast(1, 0), 4, BOW), 1, 2, MONSTER_MAY_LONG); },
         {8}, COMBAT_ACTION_NONE, {}, 0, 1},
        {"a close weapon in any body slot: the backpack stays shut",
         [&] { party(); beast_at(1, with(with(beast(), 3, SWORD), 10, BOW), 1, 2); },
         {6, 0}, COMBAT_ACTION_CLOSE, {18, 3}, 6, 2},
        {"a bow and arrows shoot at a random opponent",
         [&] { party(); beast_at(1, with(with(beast(), 4, BOW), 6, ARROWS, 9), 3, 0); },
         {8, 1}, COMBAT_ACTION_LONG, {26, 4}, 6, 2},
        {"a bow with a target shoots at it without a square draw",
         [&] { party(20, 50); beast_at(1, with(with(beast(3), 4, BOW), 6, ARROWS, 9), 3, 0); },
         {8}, COMBAT_ACTION_LONG, {18, 4}, 6, 1},
        {"the close try takes a bow from the backpack and shoots",
         [&] { party(); beast_at(1, with(with(beast(1, 0), 10, BOW), 11, ARROWS, 3), 3, 0); },
         {6, 0}, COMBAT_ACTION_LONG, {18, 4}, 6, 2},
        // Close-range squares.
        {"the target adjacent: attacked without a square draw",
         [&] { party(20, 50); party_at(3, fighter(), 2, 3); beast_at(1, beast(3), 1, 2); },
         {6}, COMBAT_ACTION_CLOSE, {18, NONE}, 6, 1},
        {"the target away, others adjacent: one of them at random",
         [&] { party(50, 50); party_at(3, fighter(), 2, 3); party_at(4, fighter(10), 5, 4); beast_at(1, beast(3), 1, 2); },
         {6, 1}, COMBAT_ACTION_CLOSE, {20, NONE}, 6, 2},
        {"no opponent adjacent, a target: toward its column, straight down first",
         [&] { party(50, 50); party_at(4, fighter(10), 5, 4); beast_at(1, beast(3), 1, 1); },
         {6}, COMBAT_ACTION_MOVE, {1, 13}, 6, 1},
        {"no opponent adjacent, no target: toward a random party square's column",
         [&] { party(); beast_at(1, beast(1, 5, 60), 4, 0); },
         {6, 1}, COMBAT_ACTION_MOVE, {2, 10, 16}, 6, 2},
        // Moves toward a column.
        {"row 1, range 2, squares below free: straight down to row 3",
         [&] { party(); beast_at(1, beast(1, 5, 60), 1, 1); }, {}, COMBAT_ACTION_MOVE, {2, 13, 19}, 6, 0, 0,
         [](CombatParticipant& p) { Move_towards_column(at(p), 5); }},
        {"below blocked: the diagonal toward the column",
         [&] { party(); beast_at(1, beast(), 2, 1); beast_at(2, beast(), 2, 2); }, {}, COMBAT_ACTION_MOVE, {1, 15}, 6, 0, 0,
         [](CombatParticipant& p) { Move_towards_column(at(p), 5); }},
        {"row 3, range 2, the column two to the left: two steps left",
         [&] { party_at(1, fighter(), 0, 4); beast_at(1, beast(1, 5, 60), 4, 3); }, {}, COMBAT_ACTION_MOVE, {2, 21, 20}, 6, 0, 0,
         [](CombatParticipant& p) { Move_towards_column(at(p), 2); }},
        {"the same when the first square is an earlier monster's destination: no move",
         [&] {
             party_at(1, fighter(), 0, 4);
             beast_at(1, beast(1, 5, 60), 4, 3);
             // Monster 2 stands on square 0 but has already chosen a move of one step to 21.
             // Monster 1 on square 22 would have to pass 21 on its way to column 2, so a square
             // counts as taken as soon as someone is about to enter it, and the step count stays
             // 0.
             CombatParticipant& mate = beast_at(2, beast(), 0, 0);
             mate.action = COMBAT_ACTION_MOVE;
             const uint16_t path[2] = {1, 21};
             std::memcpy(mate.parameters, path, sizeof path);
         },
         {}, COMBAT_ACTION_NONE, {0}, 6, 0, 0, [](CombatParticipant& p) { Move_towards_column(at(p), 2); }},
        {"row 3, the own column: a step right",
         [&] { party_at(1, fighter(), 0, 4); beast_at(1, beast(), 2, 3); }, {}, COMBAT_ACTION_MOVE, {1, 21}, 6, 0, 0,
         [](CombatParticipant& p) { Move_towards_column(at(p), 2); }},
        {"no column: sideways at random",
         [&] { party_at(1, fighter(), 0, 4); beast_at(1, beast(), 2, 3); }, {50}, COMBAT_ACTION_MOVE, {1, 19}, 6, 1, 0,
         [](CombatParticipant& p) { Move_towards_column(at(p), NONE); }},
        // Long-range squares.
        {"a target that left the opponents' squares is never exchanged",
         [&] {
             party();
             CombatParticipant& p = beast_at(1, beast(), 3, 0);
             // The target is another monster, on square 4, and so outside the squares where this
             // monster's opponents stand. The shot is given up although two fighters are on the
             // field.
             p.ai_target = at(beast_at(2, beast(), 4, 0));
         },
         {}, COMBAT_ACTION_NONE, {}, 6, 0, 0, [](CombatParticipant& p) { Aim_long_range_attack(at(p), 4); }},
        {"no opponent on the field: no shot and no draw",
         [&] { beast_at(1, beast(), 3, 0); }, {}, COMBAT_ACTION_NONE, {}, 6, 0, 0,
         [](CombatParticipant& p) { Aim_long_range_attack(at(p), 4); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_combat();
        row.set_up();
        // Log and script are set after the set-up, so the count covers just the draws of the call
        // under test.
        Logged_draws.log.clear();
        Logged_draws.script.assign(row.script.begin(), row.script.end());
        row.call(m);
        EXPECT_EQ(+m.action, +row.action);
        for (size_t i = 0; i < row.words.size(); i++) EXPECT_EQ(param(m, int(i)), row.words[i]) << "word " << i;
        EXPECT_EQ(+m.action_options, +row.abilities);
        EXPECT_EQ(Logged_draws.log.size(), +row.draws);
        // The first words were compared above as plain numbers; here the same bytes are read as a
        // request. Caster handle and participant must be those of the monster itself, and the
        // target kind is 3 for one opponent, a row and all opponents alike.
        if (row.action == COMBAT_ACTION_SPELL) {
            const SpellRequestRecord r = request_of(m);
            EXPECT_EQ(+r.Caster_handle, +m.character_data);
            EXPECT_EQ(+r.Caster_participant, at(m));
            EXPECT_EQ(+r.Target_squares, +row.squares);
            EXPECT_EQ(+r.Target_kind, 3);
        }
    }
}

// A target is stored in ai_target and survives from one choice to the next; the strategy's own
// routine is asked again only once the old target has left the field. Only ai_target is compared,
// so the draws for the action need no script.
TEST_F(MonsterAi, TargetsKeptWhileOnTheField) {
    party_at(1, fighter(20), 0, 3);
    CombatParticipant& weak = party_at(2, fighter(10), 2, 4);
    CombatParticipant& p = beast_at(1, beast(3), 3, 0);
    Choose_monster_action(at(p));
    EXPECT_EQ(+p.ai_target, at(weak));
    // Kept though another is weaker now.
    CombatParticipant& weaker = party_at(3, fighter(5), 4, 4);
    Choose_monster_action(at(p));
    EXPECT_EQ(+p.ai_target, at(weak));
    // Off the field: chosen afresh; strategy 1 chooses none.
    weak.flags |= PARTICIPANT_OFF_FIELD;
    Choose_monster_action(at(p));
    EXPECT_EQ(+p.ai_target, at(weaker));
    // The second way of leaving the field: the column is set where the step above used the flag.
    // P1 still stands, but strategy 1 has no routine for targets, so the old target is cleared and
    // none takes its place.
    weaker.column = OFF_FIELD;
    p.strategy = 1;
    Choose_monster_action(at(p));
    EXPECT_EQ(+p.ai_target, 0u);
    // Equal life points: the first in square order.
    reset_combat();
    party_at(1, fighter(30), 4, 3);
    party_at(2, fighter(30), 5, 3);
    party_at(3, fighter(30), 0, 4);
    CombatParticipant& q = beast_at(1, beast(3), 3, 0);
    // The three stand on squares 22, 23 and 24 with 30 life points each, and the one on 22 is
    // chosen.
    EXPECT_EQ(Target_weakest_opponent(at(q), 0), at(Party_participants[0]));
    // Strategy 9 never picks the first party record while it stands.
    reset_combat();
    party_at(1, fighter(), 0, 3);
    CombatParticipant& second = party_at(2, fighter(), 2, 4);
    CombatParticipant& r = beast_at(1, beast(9), 3, 0);
    // With P1 left out only P2 remains, and any draw modulo 1 is 0, so all three draws must lead
    // to the same target.
    for (int32_t draw : {0, 1, 7}) {
        Script_draws({draw});
        EXPECT_EQ(Target_random_opponent_but_first(at(r), 0), at(second));
    }
    // A position is kept twice, in the participant and on the battlefield, and both are cleared
    // here. P1 alone is left and is not a candidate, so the result is 0 and no draw is made.
    second.column = OFF_FIELD;
    Battlefield[26].participant = 0;
    Logged_draws.log.clear();
    EXPECT_EQ(Target_random_opponent_but_first(at(r), 0), 0u);
    EXPECT_TRUE(Logged_draws.log.empty());
}

// V must be below the courage to fight; an equal value retreats. One of three standing gives A =
// 100 - 33 = 67 and V = 67 / 2 = 33, which fights at 34 and not at 33. Life of 60 out of 40 makes
// V negative, so the comparison has to be signed for courage 0 to win.
TEST_F(MonsterAi, FightTests) {
    struct Case {
        const char* name;
        uint16_t standing, group, life, max_life;
        uint8_t courage;
        uint16_t fights;
    };
    // A = 100 - standing x 100 / group, L = 100 - life x 100 / max,
    // V = (A + L) / 2 against the courage.
    const Case cases[] = {
        {"half the group, half the life: V = 50 against 50", 2, 4, 20, 40, 50, 0},
        {"V = 50 against 51", 2, 4, 20, 40, 51, 1},
        {"truncating: A = 67, L = 0, V = 33", 1, 3, 40, 40, 34, 1},
        {"V = 33 against 33", 1, 3, 40, 40, 33, 0},
        {"life above the maximum: L = -50, V = -25 fights at courage 0", 1, 1, 60, 40, 0, 1},
        {"a group size of 0 counts as 1", 1, 0, 40, 40, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        CombatParticipant& p = beast_at(1, beast().u8(kCourage, c.courage).u16(kLife, c.life).u16(kMaxLife, c.max_life), 0, 0);
        for (uint16_t n = 2; n <= c.standing; n++) beast_at(n, beast(), n, 0);
        // Set after the monsters are placed, so that the group size is the one of the case and can
        // differ from the number still standing.
        Monster_count = c.group;
        EXPECT_EQ(Standard_morale_test(at(p), 0), +c.fights);
    }
}

// The slot must hold a long-range weapon. With kind 0 that is enough; otherwise an unbroken packet
// of ammunition of the same kind has to be in a body slot. Slot 9 still counts as body, while slot
// 10 is the first of the backpack.
TEST_F(MonsterAi, WeaponHasAmmunition) {
    struct Case {
        const char* name;
        std::vector<std::array<uint16_t, 4>> packets;  // slot, item, quantity, flags
        uint16_t slot, has;
    };
    const Case cases[] = {
        {"no long-range weapon in the slot", {{4, SWORD, 1, 0}, {6, ARROWS, 5, 0}}, 4, 0},
        {"an empty slot", {}, 4, 0},
        {"no ammunition needed", {{4, AXE, 1, 0}}, 4, 1},
        {"arrows in a later body slot", {{4, BOW, 1, 0}, {9, ARROWS, 5, 0}}, 4, 1},
        {"ammunition of another kind", {{4, BOW, 1, 0}, {6, STONES, 5, 0}}, 4, 0},
        {"broken arrows are passed over", {{4, BOW, 1, 0}, {6, ARROWS, 5, PACKET_BROKEN}}, 4, 0},
        {"arrows only in the backpack", {{4, BOW, 1, 0}, {10, ARROWS, 5, 0}}, 4, 0},
        {"a crossbow in slot 3", {{3, CROSSBOW, 1, 0}, {6, ARROWS, 5, 0}}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        Record r = beast();
        // Each packet is added to the copy returned by the previous call, so a case without
        // packets leaves a monster with empty slots.
        for (const auto& [slot, item, quantity, flags] : c.packets) r = with(r, slot, item, uint8_t(quantity), uint8_t(flags));
        EXPECT_EQ(Weapon_has_ammunition(at(beast_at(1, r, 0, 0)), +c.slot), c.has);
    }
}

// The item in hand goes to the loot first, then the backpack is searched in slot order for the
// first usable weapon. A bow needs matching ammunition, of which one piece is equipped before the
// bow: with five arrows in slot 11, slot 6 gets one and four remain. If nothing can be used,
// natural damage still gives close range; without it the result is NONE.
TEST_F(MonsterAi, TakeWeaponFromBackpack) {
    struct Packet {
        uint16_t slot, item;
        uint8_t quantity, flags;
    };
    // The result is the type of weapon now ready, or NONE. The abilities default to 7, all three
    // bits unchanged; only the case without any weapon or damage expects them to shrink.
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        uint16_t damage, result;
        std::vector<Packet> after;  // slots and what they hold then (item 0: empty)
        std::vector<uint16_t> loot;
        uint16_t abilities = 7;
    };
    const Case cases[] = {
        {"the hand item to the loot, arrows equipped before the bow",
         {{4, SLING, 1, 0}, {10, BOW, 1, 0}, {11, ARROWS, 5, 0}}, 0, ITEM_TYPE_LONG_WEAPON,
         {{4, BOW, 1, 0}, {6, ARROWS, 1, 0}, {10, 0, 0, 0}, {11, ARROWS, 4, 0}}, {SLING}},
        {"no body place for the arrows passes the bow over",
         {{6, STONES, 3, 0}, {10, BOW, 1, 0}, {11, ARROWS, 5, 0}, {12, SWORD, 1, 0}}, 0, ITEM_TYPE_CLOSE_WEAPON,
         {{4, SWORD, 1, 0}, {6, STONES, 3, 0}, {10, BOW, 1, 0}, {11, ARROWS, 5, 0}, {12, 0, 0, 0}}, {}},
        {"a bow without matching arrows is passed over",
         {{10, BOW, 1, 0}, {11, STONES, 5, 0}, {12, AXE, 1, 0}}, 0, ITEM_TYPE_LONG_WEAPON,
         {{4, AXE, 1, 0}, {10, BOW, 1, 0}, {12, 0, 0, 0}}, {}},
        {"broken packets are passed over",
         {{10, SWORD, 1, PACKET_BROKEN}, {11, SWORD, 2, 0}}, 0, ITEM_TYPE_CLOSE_WEAPON,
         {{4, SWORD, 1, 0}, {10, SWORD, 1, 0}, {11, SWORD, 1, 0}}, {}},
        {"the weapon's place taken: none, the arrows stay equipped",
         {{3, SHIELD, 1, 0}, {10, CROSSBOW, 1, 0}, {11, ARROWS, 2, 0}}, 0, NONE,
         {{3, SHIELD, 1, 0}, {6, ARROWS, 1, 0}, {10, CROSSBOW, 1, 0}, {11, ARROWS, 1, 0}}, {}},
        {"nothing usable, natural weapons", {{4, BOW, 1, 0}}, 7, ITEM_TYPE_CLOSE_WEAPON, {{4, 0, 0, 0}}, {BOW}},
        {"nothing usable at all clears bits 1 and 2", {}, 0, NONE, {}, {}, MONSTER_MAY_CAST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        Record r = beast(1, c.damage);
        for (const Packet& p : c.packets) r = with(r, p.slot, p.item, p.quantity, p.flags);
        CombatParticipant& p = beast_at(1, r, 0, 0, 7);
        EXPECT_EQ(Take_weapon_from_backpack(at(p)), +c.result);
        // Only the slots listed are checked, by item and, if not empty, by quantity. Flags are not
        // compared, which is why the broken sword is listed with 0.
        for (const Packet& a : c.after) {
            const auto [item, quantity] = packet_of(p.character_data, a.slot);
            EXPECT_EQ(item, +a.item) << "slot " << a.slot;
            if (a.item) {
                EXPECT_EQ(quantity, +a.quantity) << "slot " << a.slot;
            }
        }
        EXPECT_EQ(loot_items(), c.loot);
        EXPECT_EQ(+p.action_options, +c.abilities);
    }
}

// The first draw, modulo 100, decides whether the effect happens; for condition 8 the limit lies
// between 10 and 11. Where several conditions are possible a second draw picks one by its
// remainder: 3 % 2 = 1 gives condition 1, while 3, 4 and 5 modulo 3 give conditions 2, 10 and 1. A
// failed first draw must not use up a second.
TEST_F(MonsterAi, HitEffects) {
    struct Case {
        const char* name;
        MonsterOnHit* effect;
        std::vector<int32_t> draws;
        int condition;  // -1 none
    };
    const Case cases[] = {
        {"8: a draw of 10 succeeds", &Hit_inflicts_condition_8, {10}, 8},
        {"8: 110 is 10 modulo 100", &Hit_inflicts_condition_8, {110}, 8},
        {"8: 11 fails", &Hit_inflicts_condition_8, {11}, -1},
        {"8 or 1: 0", &Hit_inflicts_condition_8_or_1, {0, 0}, 8},
        {"8 or 1: 1", &Hit_inflicts_condition_8_or_1, {5, 3}, 1},
        {"8 or 1: failed, no second draw", &Hit_inflicts_condition_8_or_1, {50}, -1},
        {"2, 10 or 1: 0", &Hit_inflicts_condition_2_10_or_1, {0, 3}, 2},
        {"2, 10 or 1: 1", &Hit_inflicts_condition_2_10_or_1, {0, 4}, 10},
        {"2, 10 or 1: 2", &Hit_inflicts_condition_2_10_or_1, {0, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_combat();
        const CombatParticipant& t = party_at(1, fighter(), 0, 3);
        const CombatParticipant& a = beast_at(1, beast(4), 0, 2);
        Logged_draws.script.assign(c.draws.begin(), c.draws.end());
        c.effect(at(a), at(t), 0);
        EXPECT_EQ(Logged_draws.log.size(), c.draws.size());
        // Conditions are a bit mask, so condition 8 appears as 0x100. Comparing the whole mask
        // also shows that no other condition was added.
        EXPECT_EQ(Get_conditions(t.character_data), c.condition < 0 ? 0 : 1 << c.condition);
    }
}

// The limit depends on the size of the party and is not one fixed number: two living members keep
// the fight going in a party of two or three, whereas in a party of six four living members end it
// and five do not.
TEST_F(MonsterAi, StrategyNineBreaksOffWithASmallParty) {
    struct Case {
        uint16_t members, living;
        uint16_t result;
    };
    const Case cases[] = {{1, 1, COMBAT_BROKEN_OFF}, {2, 1, COMBAT_BROKEN_OFF}, {2, 2, COMBAT_RUNNING},
                          {3, 1, COMBAT_BROKEN_OFF}, {3, 2, COMBAT_RUNNING},   {6, 4, COMBAT_BROKEN_OFF},
                          {6, 5, COMBAT_RUNNING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.members) + " members, " + std::to_string(c.living) + " living");
        reset_combat();
        // All six entries are cleared, because join fills only as many as the case has members.
        // The first ones live; the rest get condition bit 0, which takes them out of the living.
        for (uint16_t m = 1; m <= 6; m++) PartyList[m] = 0;
        for (uint16_t m = 1; m <= c.members; m++) join(m, fighter(50, 40, m <= c.living ? 0 : 1));
        const CombatParticipant& a = beast_at(1, beast(9), 0, 2);
        Hit_ends_battle_when_party_is_small(at(a), 0, 0);
        EXPECT_EQ(Combat_result, +c.result);
        EXPECT_TRUE(Logged_draws.log.empty());
    }
}

// Bits 0 to 29 are the squares, and the draw modulo the number of set bits is the rank of the
// chosen one, counted from the lowest. Among 3, 9 and 29 a draw of 4 gives rank 1, square 9. An
// empty mask makes no draw, but a single square still costs one, which matters for the order of
// later draws.
TEST_F(MonsterAi, RandomSquares) {
    struct Case {
        uint32_t mask;
        std::vector<int32_t> draws;
        uint16_t square;
    };
    const Case cases[] = {
        {0, {}, NONE},
        {0xC0000000u, {}, NONE},  // bits 30 and 31 are no squares
        {1u << 17, {12345}, 17},
        {(1u << 3) | (1u << 9) | (1u << 29), {4}, 9},
        {(1u << 3) | (1u << 9) | (1u << 29) | (1u << 31), {5}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Replaces log and script together, so a draw left over from the previous case cannot be
        // used by this one.
        Logged_draws = {};
        Logged_draws.script.assign(c.draws.begin(), c.draws.end());
        EXPECT_EQ(Pick_random_square(c.mask), +c.square);
        EXPECT_EQ(Logged_draws.log.size(), c.draws.size());
    }
    // Opponents counted over the field; none: no draw.
    CombatParticipant& p = beast_at(1, beast(), 0, 0);
    beast_at(2, beast(), 1, 0);
    Logged_draws = {};
    EXPECT_EQ(Pick_random_opponent_square(at(p)), NONE);
    EXPECT_TRUE(Logged_draws.log.empty());
    party_at(1, fighter(), 5, 3);
    party_at(2, fighter(), 0, 4);
    party_at(3, fighter(), 1, 4);
    // The opponents are on squares 23, 24 and 25, and 4 % 3 = 1 picks the second of them.
    Script_draws({4});
    EXPECT_EQ(Pick_random_opponent_square(at(p)), 24);
    EXPECT_EQ(Count_opponents_in_row(at(p), 3), 1);
    EXPECT_EQ(Count_opponents_in_row(at(p), 4), 2);
    // Opponents are counted from the side of the participant given: monster 1 finds none in row 0
    // although two monsters stand there, and a fighter finds both of them.
    EXPECT_EQ(Count_opponents_in_row(at(p), 0), 0);
    EXPECT_EQ(Count_opponents_in_row(at(Party_participants[0]), 0), 2);
}

// The result is the new column, or the old one if no step is possible. With a target the step goes
// toward it and makes no draw; in the target's own column it goes right, unless the edge is there.
// Without a target one draw is made even if nothing is open: above 49 the left side is tried
// first, otherwise the right, and then the other side.
TEST_F(MonsterAi, Steps) {
    struct Case {
        uint16_t column, target;
        uint32_t allowed;
        std::vector<int32_t> draws;
        uint16_t result;
    };
    // Squares 12 to 17, the whole of row 2. Bit 15 is column 3, so removing it blocks the step
    // right from column 2.
    const uint32_t row2 = 0x3Fu << 12;
    const Case cases[] = {
        {2, 0, row2, {}, 1},
        {2, 2, row2, {}, 3},
        {5, 5, row2, {}, 5},  // the right edge
        {0, 0, row2, {}, 1},
        {2, 4, row2 & ~(1u << 15), {}, 2},
        {2, NONE, row2, {50}, 1},
        {2, NONE, row2, {49}, 3},
        {2, NONE, 1u << 15, {50}, 3},  // left first, only the right open
        {2, NONE, 0, {99}, 2},
        {0, NONE, row2, {99}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " to " + std::to_string(c.target));
        Logged_draws = {};
        Logged_draws.script.assign(c.draws.begin(), c.draws.end());
        EXPECT_EQ(Step_towards_column(c.column, 2, c.target, +c.allowed), c.result);
        EXPECT_EQ(Logged_draws.log.size(), c.draws.size());
    }
}

// Three monsters of strategies 1, 9 and 3 choose in record order right after
// seeding 1; the draws of the generator from seed 1 are 16838, 5758, 10113,
// 17515, 31051, 5627, 23010, 7419.
//   M1 (1,2): 16838 & 15 = 6, entry 2: close; adjacent 18 and 20,
//             5758 % 2 = 0: square 18.
//   M2 (4,1), strategy 9: opponents 18, 20, 28 less P1's 18; 10113 % 2 = 1:
//             P3 on 28 is the target. 17515 & 15 = 11, entry 4: long range
//             with the bow at its target, 28.
//   M3 (3,0), strategy 3, spells and close range: P2 (10 life points) is the
//             target. 31051 & 15 = 11 and 5627 & 15 = 11 draw 4, which it
//             lacks; 23010 & 15 = 2, entry 1: spells of types 8 and 32, the
//             filter 8, one candidate: 7419 % 1 = 0, spell 1 on square 20.
TEST_F(MonsterAi, SeededRoundInRecordOrder) {
    // The fighters stand on squares 18, 20 and 28, the monsters on 13, 10 and 3. Monster 1 is next
    // to P1 and P2 only, which gives its draw two candidates.
    party_at(1, fighter(40), 0, 3);
    CombatParticipant& p2 = party_at(2, fighter(10), 2, 3);
    CombatParticipant& p3 = party_at(3, fighter(30), 4, 4);
    CombatParticipant& m1 = beast_at(1, beast(1), 1, 2);
    CombatParticipant& m2 = beast_at(2, with(with(beast(9), 4, BOW), 6, ARROWS, 9), 4, 1);
    CombatParticipant& m3 = beast_at(3, caster(beast(3), spell_bit(1) | spell_bit(5), 20), 3, 0,
                                     MONSTER_MAY_CAST | MONSTER_MAY_CLOSE);
    // Seeded after all records are placed and without a script, so the first number of the
    // generator goes to the first monster's choice.
    Game_srand(1);
    Choose_monster_actions();
    // Each draw is logged with the routine that asked for it. A change in the order of the steps
    // is therefore noticed even if the three actions came out the same; for monster 2 the target
    // is drawn before the ability.
    const std::vector<Draw> expected = {
        {"Pick_monster_action", 16838}, {"Pick_random_square", 5758},  {"Pick_random_square", 10113},
        {"Pick_monster_action", 17515}, {"Pick_monster_action", 31051}, {"Pick_monster_action", 5627},
        {"Pick_monster_action", 23010}, {"Pick_random_spell", 7419},
    };
    EXPECT_EQ(Logged_draws.log, expected);
    EXPECT_EQ(+m1.action, COMBAT_ACTION_CLOSE);
    EXPECT_EQ(param(m1, 0), 18);
    EXPECT_EQ(param(m1, 1), NONE);
    EXPECT_EQ(+m2.ai_target, at(p3));
    EXPECT_EQ(+m2.action, COMBAT_ACTION_LONG);
    EXPECT_EQ(param(m2, 0), 28);
    EXPECT_EQ(param(m2, 1), 4);
    EXPECT_EQ(+m3.ai_target, at(p2));
    EXPECT_EQ(+m3.action, COMBAT_ACTION_SPELL);
    const SpellRequestRecord r = request_of(m3);
    EXPECT_EQ(+r.Class, 0);
    EXPECT_EQ(+r.Number, 1);
    EXPECT_EQ(+r.Target_squares, 1u << 20);
    EXPECT_EQ(+r.Source_slot, NONE);
    EXPECT_EQ(+r.Caster_member, NONE);
}

}  // namespace
