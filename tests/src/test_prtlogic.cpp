// The character record and its accessors: the layout against a record
// built byte by byte, the save round trip, and one table per accessor family.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "party_fixture.h"
#include "src/data_loaders.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace party_test;

// Items of the fixture's list.
enum : uint16_t {
    // The values are positions in the list that SetUp builds, counted from 1, so a new item has to
    // be added in both places in the same order. Number 0 stands for no item.
    STRENGTH_3 = 1,  // attribute 0 +3
    SKILLED = 2,     // skill 1 +4, penalty 5 on skill 2, penalty 0 on skill 0
    ARMOUR = 3,      // life +10, spell +6, protection 7, damage 2
    STONE = 4,       // weight 100
    // CarriedWeight uses LAST + 1 as the first number the list does not hold, so this must keep
    // pointing at the final entry.
    LAST = STONE,
};

// Fixture that puts four known items behind the accessors, so that sums over equipment can be
// worked out by hand. Tests build a record, turn it into a memory handle with load() and then work
// on that handle alone.
class Characters : public ItemDir {
protected:
    // The item files are put in place before mount() and Init_items(). If Init_items() does not
    // answer 1, the ASSERT ends SetUp and the test body is not run.
    void SetUp() override {
        ItemDir::SetUp();
        Record strength = item_record(), skilled = item_record(), armour = item_record(), stone = item_record();
        strength.u8(8, 0).u8(9, 3).u16(30, 1000);
        // Bytes 10 and 11 hold the skill and its bonus. The two penalties are split: their skills
        // are in bytes 15 and 16, their amounts in 17 and 18. Bytes 8 and 9 name attribute 3 with
        // a bonus of 0, which AttributeSums uses to show that a named attribute alone changes
        // nothing.
        skilled.u8(10, 1).u8(11, 4).u8(15, 2).u8(17, 5).u8(16, 0).u8(18, 0).u8(8, 3).u8(9, 0).u16(30, 10);
        armour.u8(6, 10).u8(7, 6).u8(12, 7).u8(13, 2).u16(30, 1);
        stone.u16(30, 100);
        put_item_files(item_list({strength, skilled, armour, stone}), item_names({}));
        mount();
        ASSERT_EQ(Init_items(), 1);
        // Tests compare the recorder's count with absolute numbers, so it has to start at 0.
        Recorded_system_messages = {};
    }

    // The debug switch and the text subject are globals that tests change. A switch left on would
    // make party members in a later test know spells they do not have.
    void TearDown() override {
        DebugSwitch = 0;
        Text_subject = 0;
        ItemDir::TearDown();
    }

    // Puts the record's bytes behind a new handle without going through a library file. Tests that
    // load once per case kill the handle at the end of each round.
    uint32_t load(const Record& r) { return handle_with(std::string(r.bytes.begin(), r.bytes.end())); }

    // Takes a copy of the block, so a snapshot made before some calls can be compared with the
    // state after them.
    Bytes bytes_of_handle(uint32_t h) {
        const std::string s = handle_bytes(h);
        return Bytes(s.begin(), s.end());
    }
};

// Every field a getter reads, written at its file offset.
TEST_F(Characters, GettersReadTheirOffsets) {
    Record r = character_record(1);
    // Byte 4 is a mask with one bit per spell class. 0x2F sets bits 0 to 3 and 5, and
    // Character_has_spell_class returns the masked bit itself: 0x20 for class 5, not 1.
    r.u8(1, 2).u8(2, 3).u8(3, 4).u8(4, 0x2F).u8(5, 17).u8(8, 5).u8(14, 0x44);
    r.u16(18, 301).u16(20, 302).u16(22, 1234).u16(24, 50).u16(26, 4).u16(30, 0x0812);
    // Attributes lie 8 bytes apart, the value first and the maximum 2 bytes after it. Attribute 8
    // is therefore at 106 and 108 and reads 18 and 98. Different numbers in each place make a
    // wrong stride or index show up.
    for (int i = 0; i < 9; i++) r.u16(42 + 8 * i, uint16_t(10 + i)).u16(44 + 8 * i, uint16_t(90 + i));
    for (int i = 0; i < 4; i++) r.u16(122 + 8 * i, uint16_t(20 + i)).u16(124 + 8 * i, uint16_t(80 + i));
    r.u16(202, 33).u16(204, 40).u16(208, 11).u16(210, 12).u16(214, 5).u16(218, 6).u32(238, 0x01020304);
    // Each class has a 32-bit word of known spells from 242 and 60 bytes of strengths from 320, 2
    // bytes a spell. Class 3, spell 15 is bit 15 of the word at 254 and the strength at 320 + 180
    // + 30 = 530.
    r.u32(242 + 4 * 3, 1u << 15).u16(320 + 60 * 3 + 2 * 15, 777).u16(320 + 60 * 0 + 2 * 1, 111);
    // Strengths past 10000 in a file are read as full strength, a negative word as none.
    r.u16(320 + 60 * 3 + 2 * 2, 32767).u16(320 + 60 * 3 + 2 * 6, 10050).u16(320 + 60 * 0 + 2 * 13, 0x8000);
    // The three names are fields of 16 bytes. The last one fills its field completely, leaving no
    // room for a terminator, and the strength of spell 1 of class 0 follows at 322. The getter has
    // to stop after 16 characters by itself.
    r.text(274, "Hagen").text(290, "Hugh").text(306, "Hugues sixteen c");
    const uint32_t h = load(r);

    // Each getter is wrapped in a lambda and its result widened to 32 bits, so accessors of
    // different return types fit one table. Indices one past the end, such as attribute 9, skill 4
    // and event set 2, must read 0.
    const std::pair<std::function<uint32_t()>, uint32_t> cases[] = {
        {[&] { return Get_character_sex(h); }, 2},
        {[&] { return Get_character_race(h); }, 3},
        {[&] { return Get_character_class(h); }, 4},
        {[&] { return Get_character_level(h); }, 17},
        {[&] { return Get_character_languages(h); }, 5},
        {[&] { return Get_character_flags(h); }, 0x44},
        {[&] { return Get_character_event_set(h, 0); }, 301},
        {[&] { return Get_character_event_set(h, 1); }, 302},
        {[&] { return Get_character_event_set(h, 2); }, 0},
        {[&] { return Get_training_points(h); }, 1234},
        {[&] { return Get_conditions(h); }, 0x0812},
        {[&] { return Get_attribute(h, 0); }, 10},
        {[&] { return Get_attribute_base(h, 8); }, 18},
        {[&] { return Get_attribute_maximum(h, 8); }, 98},
        {[&] { return Get_attribute(h, 9); }, 0},
        {[&] { return Get_attribute_maximum(h, 9); }, 0},
        {[&] { return Get_skill(h, 3); }, 23},
        {[&] { return Get_skill_base(h, 0); }, 20},
        {[&] { return Get_skill_maximum(h, 3); }, 83},
        {[&] { return Get_skill(h, 4); }, 0},
        {[&] { return Get_life_points(h); }, 33},
        {[&] { return Get_max_life_points_base(h); }, 40},
        {[&] { return Get_max_life_points(h); }, 40},
        {[&] { return Get_spell_points(h); }, 11},
        {[&] { return Get_max_spell_points_base(h); }, 12},
        {[&] { return Get_max_spell_points(h); }, 12},
        {[&] { return Get_protection(h); }, 5},
        {[&] { return Get_damage(h); }, 6},
        {[&] { return Get_experience(h); }, 0x01020304},
        {[&] { return Character_knows_spell(h, 3, 15); }, 1},
        {[&] { return Character_knows_spell(h, 3, 14); }, 0},
        {[&] { return uint32_t(Get_spell_strength(h, 3, 15)); }, 777},
        {[&] { return uint32_t(Get_spell_strength(h, 0, 1)); }, 111},
        {[&] { return uint32_t(Get_spell_strength(h, 3, 2)); }, 10000},
        {[&] { return uint32_t(Get_spell_strength(h, 3, 6)); }, 10000},
        {[&] { return uint32_t(Get_spell_strength(h, 0, 13)); }, 0},
        {[&] { return Character_has_spell_class(h, 5); }, 0x20},
        {[&] { return Character_has_spell_class(h, 4); }, 0},  // a class without spells
        {[&] { return Character_has_spell_class(h, 6); }, 0},
        {[&] { return Get_carried_weight(h); }, 2 * 50 + 250 * 4},
        {[&] { return Get_carry_capacity(h); }, 10000},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].first(), cases[i].second) << "case " << i;

    // 16 characters of a full field plus the terminator that the getter adds.
    static char name[17];
    const std::pair<uint16_t, std::string> names[] = {
        {LANGUAGE_GERMAN, "Hagen"}, {LANGUAGE_ENGLISH, "Hugh"}, {LANGUAGE_FRENCH, "Hugues sixteen c"}};
    for (const auto& [language, expected] : names) {
        Current_language = language;
        // Filling the buffer with a non-zero byte means a terminator can only come from the
        // getter, not from the name copied in the round before.
        std::memset(name, 0x55, sizeof name);
        Get_character_name(h, Game_ToGame(name));
        EXPECT_EQ(std::string(name), expected);
    }
    // An index out of range gives 0 quietly: the table above has several, and none may leave an
    // error line.
    EXPECT_TRUE(data_test::error_lines().empty());
    expect_clean();
}

// A record read through every getter and saved back is the same file; a
// few setters then change only their own bytes.
TEST_F(Characters, SaveRoundTripKeepsEveryByte) {
    Record r = character_record(0);
    // The word at 28 is filled with ones because no accessor here is aimed at it. It shows that
    // saving carries such bytes through unchanged.
    r.u8(9, 42).u16(202, 20).u16(204, 30).u16(22, 5).u16(28, 0xFFFF);
    for (size_t i = 0; i < 48; i++) r.u8(274 + i, uint8_t('a' + i % 26));  // full names, no terminators
    put_packet(r, slot_at(1), 1, ARMOUR, PACKET_FLAG_IDENTIFIED);
    put_packet(r, slot_at(33), 3, STONE);
    Record other = character_record(0);
    other.text(274, "Other");
    // The record goes second in the library, which makes it subfile 2. Being last, it also ends
    // where the file ends, which the offset calculation further down relies on.
    put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", {other.bytes, r.bytes});
    const std::string before = read("XLDLIBS/CURRENT/PRTCHAR0.XLD");
    mount();
    const uint32_t h = Load_subfile(FT_PARTY_CHAR_DATA, 2);
    ASSERT_NE(h, 0u);
    static char name[17];
    Get_character_name(h, Game_ToGame(name));
    Get_carried_weight(h);
    for (uint16_t i = 0; i < 10; i++) {
        Get_attribute(h, i);
        Get_skill(h, i);
        Get_spell_strength(h, 0, i);
    }
    Get_max_life_points(h);
    Get_max_spell_points(h);
    Get_damage(h);
    Get_protection(h);
    // These setters must leave the record as it was. Life 20 and training 5 are the values already
    // stored, and 20 is below the maximum of 30 + 10 from the armour. The others name something
    // that is not there: attribute 9, skill 4, event set 2, a spell of class 4 and condition 12.
    Set_life_points(h, 20);
    Set_training_points(h, 5);
    Set_attribute_base(h, 9, 100);
    Set_skill_maximum(h, 4, 100);
    Set_character_event_set(h, 2, 100);
    Set_spell_strength(h, 4, 1, 100);
    Set_condition(h, 12);
    ASSERT_EQ(Save_subfile(h, FT_PARTY_CHAR_DATA, 2), 1);
    EXPECT_EQ(read("XLDLIBS/CURRENT/PRTCHAR0.XLD"), before);

    // The new values differ from the old ones in each byte they occupy, so the full width of a
    // field appears in the list of changes. The condition is the exception, as it sets a single
    // bit.
    Set_training_points(h, 0x0102);
    Set_condition(h, 3);
    Set_spell_strength(h, 3, 15, 0x0304);
    Set_experience(h, 0x05060708);
    ASSERT_EQ(Save_subfile(h, FT_PARTY_CHAR_DATA, 2), 1);
    const std::string after = read("XLDLIBS/CURRENT/PRTCHAR0.XLD");
    ASSERT_EQ(after.size(), before.size());
    // A record is 940 bytes long and this one is last in the file, so its start is counted back
    // from the end. The differences can then be listed as offsets within the record.
    const size_t record_at = before.size() - 940;
    std::string changed;
    for (size_t i = 0; i < after.size(); i++)
        if (after[i] != before[i]) changed += std::to_string(i - record_at) + " ";
    // Training points are at 22 and 23, experience at 238 to 241 and the spell strength at 530 and
    // 531. Condition 3 is bit 0x0008 of the word at 30; words are stored low byte first, so only
    // byte 30 changes.
    EXPECT_EQ(changed, "22 23 30 238 239 240 241 530 531 ");
    MEM_FreeMemory(h);
    expect_clean();
}

// An attribute is its stored value plus the bonuses of items worn on the body, with a cursed
// item's bonus subtracted. The sum is taken as a signed 16-bit number and a negative result reads
// as 0: 32767 + 3 wraps to -32766 and gives 0.
TEST_F(Characters, AttributeSums) {
    const struct {
        uint16_t base;
        uint16_t item;
        uint8_t flags;
        uint16_t index;
        uint16_t expected;
    } cases[] = {
        {2, STRENGTH_3, 0, 0, 5},
        {2, STRENGTH_3, PACKET_FLAG_CURSED, 0, 0},  // 2 - 3 stays at 0
        {9, STRENGTH_3, PACKET_FLAG_CURSED, 0, 6},
        {2, STRENGTH_3, 0, 1, 2},                   // bonus on another attribute
        {2, SKILLED, 0, 3, 2},                      // attribute number 3 with bonus 0
        {32767, STRENGTH_3, 0, 0, 0},               // the 16-bit sum turns negative
        {0xFFFE, 0, 0, 0, 0},                       // a stored negative value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " item " << c.item << " index " << c.index);
        Record r = character_record();
        r.u16(42 + 8 * c.index, c.base);
        put_packet(r, slot_at(4), 1, c.item, c.flags);
        // Without this second item a getter that also walked the backpack would pass. In the first
        // case it would give 2 + 3 + 3 = 8 instead of 5.
        put_packet(r, slot_at(12), 1, STRENGTH_3);  // the backpack does not count
        const uint32_t h = load(r);
        EXPECT_EQ(Get_attribute(h, c.index), c.expected);
        MEM_KillMemory(h);
    }
    expect_clean();
}

// The order of the steps matters: bonus and penalty are applied first, then skills 0 and 1 are
// halved if condition bit 0x80 is set, and last a negative result becomes 0. Halving the base
// first would give 3 / 2 + 4 = 5 in the case that expects 3.
TEST_F(Characters, SkillSums) {
    const struct {
        uint16_t base;
        uint8_t flags;
        uint16_t conditions;
        uint16_t index;
        uint16_t expected;
    } cases[] = {
        {9, 0, 0, 2, 4},                                // penalty 5
        {9, PACKET_FLAG_CURSED, 0, 2, 4},               // penalties subtract either way
        {3, 0, 0, 2, 0},
        {3, 0, 0, 1, 7},                                // bonus 4 on skill 1
        {3, PACKET_FLAG_CURSED, 0, 1, 0},               // cursed bonus subtracts
        {3, 0, 0, 0, 3},                                // penalty amount 0 is none
        {3, 0, 0x80, 1, 3},                             // (3 + 4) / 2
        {7, PACKET_FLAG_CURSED, 0x80, 1, 1},            // (7 - 4) / 2
        {7, 0, 0x80, 0, 3},                             // halved toward zero
        {7, 0, 0x80, 3, 7},                             // skills 2-3 are not halved
        {1, PACKET_FLAG_CURSED, 0x80, 1, 0},            // -3 / 2 stays at 0
        {7, 0, 0x7F, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " index " << c.index << " conditions " << c.conditions);
        Record r = character_record();
        r.u16(122 + 8 * c.index, c.base).u16(30, c.conditions);
        put_packet(r, slot_at(2), 1, SKILLED, c.flags);
        const uint32_t h = load(r);
        EXPECT_EQ(Get_skill(h, c.index), c.expected);
        MEM_KillMemory(h);
    }
    expect_clean();
}

// Maximum points, damage and protection with equipment, and the setters
// that limit the current points to the maximum.
TEST_F(Characters, PointsDamageAndProtection) {
    // The minimum of 1 applies to the finished sum. The spell maximum shows it: a base of 0 with
    // the armour's +6 gives 6, not 7, and with the cursed armour 0 - 6 gives 1. The base getter
    // applies the same minimum to the stored value alone.
    const struct {
        uint16_t max_life;
        uint8_t flags;
        int16_t set_life;
        uint16_t max_life_result, base_result, life_stored;
        uint16_t max_spell_result, protection, damage;
    } cases[] = {
        {0, 0xFF, 5, 1, 1, 1, 1, 0, 0},                      // no item: maximum 0 counts as 1
        {30, 0, 35, 40, 30, 35, 6, 7, 2},
        {30, 0, 99, 40, 30, 40, 6, 7, 2},                    // cut to the maximum with equipment
        {30, 0, -3, 40, 30, 0, 6, 7, 2},
        {30, PACKET_FLAG_CURSED, 25, 20, 30, 20, 1, 7, 2},   // cursed: bonuses subtract, armour still adds
        {5, PACKET_FLAG_CURSED, 5, 1, 5, 1, 1, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.max_life << " set " << c.set_life);
        Record r = character_record();
        r.u16(204, c.max_life).u16(202, 3);
        // Flags of 0xFF mark the case without equipment; they are never written to a packet.
        if (c.flags != 0xFF) put_packet(r, slot_at(5), 1, ARMOUR, c.flags);
        const uint32_t h = load(r);
        EXPECT_EQ(Get_max_life_points(h), c.max_life_result);
        EXPECT_EQ(Get_max_life_points_base(h), c.base_result);
        // The limit is the maximum with equipment, not the base. With base 30 and armour, 35 is
        // kept and 99 becomes 40; with cursed armour the limit drops to 20, so 25 is stored as 20.
        Set_life_points(h, c.set_life);
        EXPECT_EQ(Get_life_points(h), c.life_stored);
        EXPECT_EQ(Get_max_spell_points(h), c.max_spell_result);
        // 1000 is above each maximum in the table, so what is stored has to equal the maximum just
        // read.
        Set_spell_points(h, 1000);
        EXPECT_EQ(Get_spell_points(h), c.max_spell_result);
        EXPECT_EQ(Get_protection(h), c.protection);
        EXPECT_EQ(Get_damage(h), c.damage);
        MEM_KillMemory(h);
    }
    expect_clean();
}

// Setters store negatives as 0; an index out of range changes nothing.
TEST_F(Characters, SettersLimitTheirValues) {
    // One record serves the whole test, and each case reads back what its own setter has just
    // stored.
    const uint32_t h = load(character_record());
    const struct {
        std::function<void(int16_t)> set;
        std::function<uint32_t()> get;
        int16_t value;
        uint32_t expected;
    } cases[] = {
        {[&](int16_t v) { Set_training_points(h, v); }, [&] { return Get_training_points(h); }, -1, 0},
        {[&](int16_t v) { Set_training_points(h, v); }, [&] { return Get_training_points(h); }, 32767, 32767},
        {[&](int16_t v) { Set_attribute_base(h, 8, v); }, [&] { return Get_attribute_base(h, 8); }, -7, 0},
        {[&](int16_t v) { Set_attribute_base(h, 8, v); }, [&] { return Get_attribute_base(h, 8); }, 500, 500},
        {[&](int16_t v) { Set_attribute_maximum(h, 2, v); }, [&] { return Get_attribute_maximum(h, 2); }, -2, 0},
        {[&](int16_t v) { Set_skill_base(h, 3, v); }, [&] { return Get_skill_base(h, 3); }, 9, 9},
        {[&](int16_t v) { Set_skill_maximum(h, 3, v); }, [&] { return Get_skill_maximum(h, 3); }, -9, 0},
        {[&](int16_t v) { Set_max_life_points_base(h, v); }, [&] { return Get_max_life_points_base(h); }, -5, 1},
        {[&](int16_t v) { Set_max_spell_points_base(h, v); }, [&] { return Get_max_spell_points_base(h); }, 8, 8},
        {[&](int16_t v) { Set_spell_strength(h, 0, 1, v); }, [&] { return Get_spell_strength(h, 0, 1); }, 12000, 10000},
        {[&](int16_t v) { Set_spell_strength(h, 0, 1, v); }, [&] { return Get_spell_strength(h, 0, 1); }, -4, 0},
        {[&](int16_t v) { Set_spell_strength(h, 5, 4, v); }, [&] { return Get_spell_strength(h, 5, 4); }, 9999, 9999},
        {[&](int16_t v) { Set_experience(h, v); }, [&] { return Get_experience(h); }, -100, 0},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        cases[i].set(cases[i].value);
        EXPECT_EQ(cases[i].get(), cases[i].expected) << "case " << i;
    }
    // This value does not fit the table's 16-bit parameter. It shows that experience is kept at 32
    // bits.
    Set_experience(h, 2000000000);
    EXPECT_EQ(Get_experience(h), 2000000000u);

    // Out of range: attribute 9, skill 4, event set 2, spells that do not
    // exist (spell 2 of class 0 has no handler, spell 5 of class 5 is beyond
    // the class, class 4 has none, spell 0).
    const Bytes before = bytes_of_handle(h);
    Set_attribute_base(h, 9, 5);
    Set_attribute_maximum(h, 9, 5);
    Set_skill_base(h, 4, 5);
    Set_skill_maximum(h, 4, 5);
    Set_character_event_set(h, 2, 5);
    // Unchecked, some of these would hit other data. Spell 0 of class 0 would be at 320, the last
    // two bytes of the third name, and spell 31 of class 0 at 382, which is spell 1 of class 1.
    const std::pair<uint16_t, uint16_t> missing[] = {{0, 2}, {5, 5}, {4, 1}, {0, 0}, {7, 1}, {0, 31}};
    for (const auto& [spell_class, spell] : missing) {
        Set_spell_strength(h, spell_class, spell, 50);
        EXPECT_EQ(Get_spell_strength(h, spell_class, spell), 0);
        EXPECT_EQ(Character_knows_spell(h, spell_class, spell), 0);
    }
    EXPECT_EQ(bytes_of_handle(h), before);
    MEM_KillMemory(h);
    expect_clean();
}

// The steps form one sequence and depend on their order: conditions, message count and last
// message carry over from step to step. A message appears only when a party member's bit goes from
// clear to set. Its number is 762 plus the condition, so 3 gives 765 and 11 gives 773.
TEST_F(Characters, ConditionsAnnounceOnlyANewBitOfAPartyMember) {
    // Bit 0 is set from the start, so setting condition 0 later is a repeat and must stay silent.
    const uint32_t member = load(character_record(CHARACTER_TYPE_PARTY).u16(30, 0x0001));
    const uint32_t npc = load(character_record(CHARACTER_TYPE_NPC));
    const uint32_t monster = load(character_record(CHARACTER_TYPE_MONSTER));
    const struct {
        uint32_t character;
        std::function<void()> change;
        uint16_t conditions;
        uint32_t messages;
        uint16_t last;
    } steps[] = {
        {member, [&] { Set_condition(member, 3); }, 0x0009, 1, 765},
        {member, [&] { Set_condition(member, 3); }, 0x0009, 1, 765},  // already set
        {member, [&] { Set_condition(member, 0); }, 0x0009, 1, 765},
        {member, [&] { Set_condition(member, 11); }, 0x0809, 2, 773},
        {member, [&] { Set_condition(member, 12); }, 0x0809, 2, 773},
        {member, [&] { Clear_condition(member, 3); }, 0x0801, 2, 773},
        {member, [&] { Clear_condition(member, 15); }, 0x0801, 2, 773},
        {member, [&] { Set_condition(member, 3); }, 0x0809, 3, 765},  // set again after a clear
        {npc, [&] { Set_condition(npc, 7); }, 0x0080, 3, 765},
        {monster, [&] { Set_condition(monster, 0); }, 0x0001, 3, 765},
    };
    for (size_t i = 0; i < std::size(steps); i++) {
        // Cleared before each step, so that a subject left by an earlier message is not taken for
        // one set by this step.
        Text_subject = 0;
        const uint32_t shown = Recorded_system_messages.count;
        steps[i].change();
        EXPECT_EQ(Get_conditions(steps[i].character), steps[i].conditions) << "step " << i;
        EXPECT_EQ(Recorded_system_messages.count, steps[i].messages) << "step " << i;
        EXPECT_EQ(Recorded_system_messages.last, steps[i].last) << "step " << i;
        // The subject is the member exactly when this step added a message. After a silent step it
        // must still be 0.
        EXPECT_EQ(Text_subject, Recorded_system_messages.count > shown ? member : 0u) << "step " << i;
    }
    for (uint32_t h : {member, npc, monster}) MEM_KillMemory(h);
    expect_clean();
}

// An empty name in the current language is replaced by the one at 274. If that is empty too, the
// result is an empty string.
TEST_F(Characters, NameFallsBackToLanguageZero) {
    const struct {
        uint16_t language;
        const char* german;
        const char* other;  // the name in `language`
        const char* expected;
    } cases[] = {
        {LANGUAGE_FRENCH, "Hagen", "", "Hagen"},
        {LANGUAGE_ENGLISH, "Hagen", "", "Hagen"},
        {LANGUAGE_ENGLISH, "Hagen", "Hugh", "Hugh"},
        {LANGUAGE_GERMAN, "", "", ""},
        {LANGUAGE_FRENCH, "", "", ""},
        {LANGUAGE_FRENCH, "Sixteen letters!", "", "Sixteen letters!"},
        {7, "Hagen", "Hugh", "Hagen"},  // a language word out of range reads language 0
    };
    static char name[17];
    for (const auto& c : cases) {
        Record r = character_record();
        r.text(274, c.german);
        // For language 0 this writes the field at 274 a second time, so both texts of such a case
        // must agree. Language 7 has no field: 274 + 16 * 7 = 386 lies among the spell strengths.
        // Its other name therefore goes to 290, where it must not be picked up.
        if (c.language < 3) r.text(274 + 16 * c.language, c.other);
        else r.text(290, c.other);
        // The French field runs into spell strengths: nothing of them leaks.
        r.u16(322, 0x4141);
        const uint32_t h = load(r);
        Current_language = c.language;
        std::memset(name, 0x55, sizeof name);
        Get_character_name(h, Game_ToGame(name));
        EXPECT_EQ(std::string(name), c.expected) << "language " << c.language;
        MEM_KillMemory(h);
    }
    expect_clean();
}

// The debug switch makes a party member know every existing spell at
// strength 10000; an NPC's and a monster's stored values still count.
TEST_F(Characters, DebugSwitchOverridesSpellsOfPartyMembersOnly) {
    // The spell's known bit is never set here, only its strength. Without the override the two
    // getters therefore disagree: not known, yet strength 250.
    const struct {
        uint8_t type;
        uint16_t debug;
        uint16_t knows;
        int16_t strength;
    } cases[] = {
        {CHARACTER_TYPE_PARTY, 0, 0, 250},
        {CHARACTER_TYPE_PARTY, 1, 1, 10000},
        {CHARACTER_TYPE_NPC, 1, 0, 250},
        {CHARACTER_TYPE_MONSTER, 1, 0, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " debug " << c.debug);
        const uint32_t h = load(character_record(c.type).u16(320 + 60 * 1 + 2 * 9, 250));
        DebugSwitch = c.debug;
        EXPECT_EQ(Character_knows_spell(h, 1, 9), c.knows);
        EXPECT_EQ(Get_spell_strength(h, 1, 9), c.strength);
        // A spell that does not exist stays unknown.
        EXPECT_EQ(Character_knows_spell(h, 1, 7), 0);
        // The override covers existing spells only, so even a party member under the switch gets 0
        // here.
        EXPECT_EQ(Get_spell_strength(h, 1, 7), 0);
        // The setter stores its value even while the switch is on. The switch has to go off before
        // the check, or a party member would read 10000 and hide what was stored.
        Set_spell_strength(h, 1, 9, 300);
        DebugSwitch = 0;
        EXPECT_EQ(Get_spell_strength(h, 1, 9), 300);
        MEM_KillMemory(h);
    }
    expect_clean();
}

// The weight is 2 for each unit of the word at 24, 250 for each unit of the word at 26, and the
// items. In the table both words are 0, so the result is the weight of the one packet.
TEST_F(Characters, CarriedWeight) {
    const struct {
        size_t slot;
        uint8_t quantity;
        uint16_t item;
        uint32_t grams;
    } cases[] = {
        {4, 5, STONE, 100},        // a body item counts once
        {10, 5, STONE, 500},       // a backpack packet counts per unit
        {33, 5, STONE, 500},
        {33, 0, STONE, 0},         // empty packet
        {20, 5, 0, 0},
        {20, 5, LAST + 1, 0},      // an item the list does not hold weighs nothing
        {20, 5, 65535, 0},
        {9, 1, STRENGTH_3, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " item " << c.item);
        Record r = character_record();
        put_packet(r, slot_at(c.slot), c.quantity, c.item);
        const uint32_t h = load(r);
        EXPECT_EQ(Get_carried_weight(h), c.grams);
        MEM_KillMemory(h);
    }
    Record r = character_record();
    // Both words at 32767 give 252 * 32767 = 8257284, and the stones add 100 on the body and 99 *
    // 100 in the backpack, 8267284 in all. The total must be kept in 32 bits.
    r.u16(24, 32767).u16(26, 32767);
    put_packet(r, slot_at(1), 1, STONE);
    put_packet(r, slot_at(11), 99, STONE);
    const uint32_t h = load(r);
    EXPECT_EQ(Get_carried_weight(h), 2u * 32767 + 250u * 32767 + 100 + 9900);
    MEM_KillMemory(h);
    expect_clean();
}

// No record behind the handle (none, a block too short for a record):
// getters give 0, setters write nothing, and nothing stays claimed.
TEST_F(Characters, HandleWithoutARecord) {
    // One byte short of a record's 940. The filling is non-zero, so a getter that read the block
    // anyway would not return 0, and a setter's write would change the pattern.
    const uint32_t short_block = handle_with(std::string(939, '\x11'));
    for (uint32_t h : {0u, short_block}) {
        // One sum checks all these getters at once. It also shows that the minimum of 1 for
        // maximum life points does not apply when there is no record.
        EXPECT_EQ(Get_character_sex(h) + Get_attribute(h, 0) + Get_skill(h, 0) + Get_max_life_points(h) +
                      Get_conditions(h) + Get_experience(h) + Get_carried_weight(h),
                  0u);
        Set_life_points(h, 5);
        Set_condition(h, 1);
        Set_experience(h, 5);
        static char name[17] = "x";
        Get_character_name(h, Game_ToGame(name));
        EXPECT_EQ(name[0], 0);
    }
    EXPECT_EQ(handle_bytes(short_block), std::string(939, '\x11'));
    // Set_condition was called for both handles, but without a record there is no party member to
    // announce.
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_TRUE(data_test::error_lines().empty());
    MEM_KillMemory(short_block);
    expect_clean();
}

}  // namespace
