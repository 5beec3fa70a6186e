// The party logic: the character record and its accessors.
//
// CharacterData (940 bytes, the sub-file image of PRTCHAR0.XLD, NPCCHAR0.XLD
// and MONCHAR0.XLD and the memory image alike; little-endian, no padding).
// Bytes not listed (6, 7, 9, 11, 16, 34-41, 114-121, 154-201, 206, 212, 216,
// 220-225, 232, 236, 270-273, word 4 of each attribute and skill entry) are
// never read or written here: they stay as loaded (byte 9 is the 2D figure
// that the maps read).
//   OFFSET SIZE   MEANING
//   0      1      type: 0 party member, 1 NPC, 2 monster
//   1      1      sex
//   2      1      race
//   3      1      class 0-9
//   4      1      spell classes (bit c: class c may be used)
//   5      1      level 1-50
//   8      1      languages (bits 0-2)
//   10     1      small portrait (SMLPORT0.XLD sub-file)
//   12     1      combat participant value 1
//   13     1      combat participant value 2
//   14     1      flags read by combat and magic
//   15     1      combat value
//   17     1      attacks per round 1-4
//   18     2      event set 0
//   20     2      event set 1
//   22     2      training points
//   24     2      gold (2 g a coin)
//   26     2      food (250 g a ration)
//   28     2      NPC-off flag (bit array 3; 0xFFFF none)
//   30     2      conditions (ConditionFlags)
//   32     2      defeat value (monsters)
//   42     9x8    attributes 0-8 at 42 + 8i: {value, maximum, -, value before exhaustion}
//   122    4x8    skills 0-3 at 122 + 8i, the same entries
//   202    2      life points
//   204    2      maximum life points (base)
//   208    2      spell points
//   210    2      maximum spell points (base)
//   214    2      protection (base)
//   218    2      damage (base)
//   226    2      levels per attack
//   228    2      life points per level
//   230    2      spell points per level (signed)
//   234    2      training points per level
//   238    4      experience
//   242    7x4    known spells of class c at 242 + 4c (bit s: spell s)
//   274    3x16   name per text language at 274 + 16l, no terminator when full
//   322    7x60   spell strength of class c, spell s (1-30) at 320 + 60c + 2s
//   742    9x6    body slots 1-9 (slot s at 736 + 6s)
//   796    24x6   backpack slots 10-33
//
// Every accessor takes the record's memory handle first and claims it only
// for its own call, so the block may move between calls. A handle that yields
// no whole record, an index or a bit out of range, or a spell that does not
// exist makes a getter return 0 and a setter change nothing; nothing is
// reported. Setters store negative values as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/itmlogic.h"

constexpr uint32_t CHARACTER_DATA_SIZE = 940;
constexpr uint32_t CHARACTER_NAME_OFFSET = 274;
constexpr uint32_t CHARACTER_NAME_SIZE = 16;
constexpr uint32_t CHARACTER_NAME_LANGUAGES = 3;
constexpr int ATTRIBUTE_COUNT = 9;
constexpr int SKILL_COUNT = 4;
constexpr int SPELL_CLASS_COUNT = 7;
constexpr int SPELLS_PER_CLASS = 30;
constexpr int BODY_SLOT_COUNT = 9;
constexpr int BACKPACK_SLOT_COUNT = 24;
constexpr int FIRST_BACKPACK_SLOT = 10;
constexpr int16_t MAX_SPELL_STRENGTH = 10000;
constexpr uint16_t NO_NPC_OFF_FLAG = 0xFFFF;

// CharacterData type byte.
constexpr uint8_t CHARACTER_TYPE_PARTY = 0;
constexpr uint8_t CHARACTER_TYPE_NPC = 1;
constexpr uint8_t CHARACTER_TYPE_MONSTER = 2;

// ConditionFlags: bits 0-11 (12-15 are never set). The text of bit b is
// system text CONDITION_TEXT_BASE + b.
using ConditionFlags = uint16_t;
constexpr uint16_t CONDITION_BIT_COUNT = 12;
constexpr uint16_t CONDITION_DEAD = 0;
constexpr uint16_t CONDITION_POISONED = 1;
constexpr uint16_t CONDITION_DISEASED = 2;
constexpr uint16_t CONDITION_EXHAUSTED = 3;
constexpr uint16_t CONDITION_SKILLS_HALVED = 7;
// Bits 0, 4, 5, 9: the character cannot act.
constexpr ConditionFlags CONDITIONS_CANNOT_ACT = 0x231;
// Bits 0, 4, 5, 8, 9, 10: the character cannot be made the active member.
constexpr ConditionFlags CONDITIONS_CANNOT_BE_ACTIVE = 0x731;
constexpr uint16_t CONDITION_TEXT_BASE = 762;

#pragma pack(push, 1)
// One attribute or skill.
struct CharacterValue {
    uint16_t value;
    uint16_t maximum;
    uint16_t unused;
    uint16_t before_exhaustion;
};

struct CharacterData {
    uint8_t type;
    uint8_t sex;
    uint8_t race;
    uint8_t character_class;
    uint8_t spell_classes;
    uint8_t level;
    uint8_t unused_6[2];
    uint8_t languages;
    uint8_t figure;  // 2D figure number, read by the maps
    uint8_t small_portrait;
    uint8_t unused_11;
    uint8_t participant_values[2];
    uint8_t flags;
    uint8_t combat_value;
    uint8_t unused_16;
    uint8_t attacks_per_round;
    uint16_t event_sets[2];
    uint16_t training_points;
    uint16_t gold;
    uint16_t food;
    uint16_t npc_off_flag;
    ConditionFlags conditions;
    uint16_t defeat_value;
    uint8_t unused_34[8];
    CharacterValue attributes[ATTRIBUTE_COUNT];
    uint8_t unused_114[8];
    CharacterValue skills[SKILL_COUNT];
    uint8_t unused_154[48];
    uint16_t life_points;
    uint16_t max_life_points;
    uint16_t unused_206;
    uint16_t spell_points;
    uint16_t max_spell_points;
    uint16_t unused_212;
    uint16_t protection;
    uint16_t unused_216;
    uint16_t damage;
    uint8_t unused_220[6];
    uint16_t levels_per_attack;
    uint16_t life_points_per_level;
    int16_t spell_points_per_level;
    uint16_t unused_232;
    uint16_t training_points_per_level;
    uint16_t unused_236;
    uint32_t experience;
    uint32_t known_spells[SPELL_CLASS_COUNT];
    uint8_t unused_270[4];
    char names[CHARACTER_NAME_LANGUAGES][CHARACTER_NAME_SIZE];
    // Spell s (1-30) of class c at 320 + 60c + 2s: [30c + s - 1].
    uint16_t spell_strengths[SPELL_CLASS_COUNT * SPELLS_PER_CLASS];
    ItemPacket body[BODY_SLOT_COUNT];
    ItemPacket backpack[BACKPACK_SLOT_COUNT];
};
#pragma pack(pop)
static_assert(sizeof(CharacterValue) == 8);
static_assert(offsetof(CharacterValue, maximum) == 2);
static_assert(offsetof(CharacterValue, before_exhaustion) == 6);
static_assert(sizeof(CharacterData) == CHARACTER_DATA_SIZE);
static_assert(offsetof(CharacterData, sex) == 1);
static_assert(offsetof(CharacterData, race) == 2);
static_assert(offsetof(CharacterData, character_class) == 3);
static_assert(offsetof(CharacterData, spell_classes) == 4);
static_assert(offsetof(CharacterData, level) == 5);
static_assert(offsetof(CharacterData, languages) == 8);
static_assert(offsetof(CharacterData, figure) == 9);
static_assert(offsetof(CharacterData, small_portrait) == 10);
static_assert(offsetof(CharacterData, participant_values) == 12);
static_assert(offsetof(CharacterData, flags) == 14);
static_assert(offsetof(CharacterData, combat_value) == 15);
static_assert(offsetof(CharacterData, attacks_per_round) == 17);
static_assert(offsetof(CharacterData, event_sets) == 18);
static_assert(offsetof(CharacterData, training_points) == 22);
static_assert(offsetof(CharacterData, gold) == 24);
static_assert(offsetof(CharacterData, food) == 26);
static_assert(offsetof(CharacterData, npc_off_flag) == 28);
static_assert(offsetof(CharacterData, conditions) == 30);
static_assert(offsetof(CharacterData, defeat_value) == 32);
static_assert(offsetof(CharacterData, attributes) == 42);
static_assert(offsetof(CharacterData, skills) == 122);
static_assert(offsetof(CharacterData, life_points) == 202);
static_assert(offsetof(CharacterData, max_life_points) == 204);
static_assert(offsetof(CharacterData, spell_points) == 208);
static_assert(offsetof(CharacterData, max_spell_points) == 210);
static_assert(offsetof(CharacterData, protection) == 214);
static_assert(offsetof(CharacterData, damage) == 218);
static_assert(offsetof(CharacterData, levels_per_attack) == 226);
static_assert(offsetof(CharacterData, life_points_per_level) == 228);
static_assert(offsetof(CharacterData, spell_points_per_level) == 230);
static_assert(offsetof(CharacterData, training_points_per_level) == 234);
static_assert(offsetof(CharacterData, experience) == 238);
static_assert(offsetof(CharacterData, known_spells) == 242);
static_assert(offsetof(CharacterData, names) == CHARACTER_NAME_OFFSET);
static_assert(offsetof(CharacterData, spell_strengths) == 322);
static_assert(offsetof(CharacterData, body) == 742);
static_assert(offsetof(CharacterData, backpack) == 796);

// Offset of item slot s (1-33) in the record.
constexpr uint32_t Character_slot_offset(uint32_t slot) {
    return 736 + 6 * slot;
}
static_assert(Character_slot_offset(1) == offsetof(CharacterData, body));
static_assert(Character_slot_offset(FIRST_BACKPACK_SLOT) == offsetof(CharacterData, backpack));
static_assert(Character_slot_offset(33) + sizeof(ItemPacket) == CHARACTER_DATA_SIZE);

// ---- Plain fields ------------------------------------------------------------

uint8_t Get_character_sex(uint32_t character);
uint8_t Get_character_race(uint32_t character);
uint8_t Get_character_class(uint32_t character);
uint8_t Get_character_level(uint32_t character);
uint8_t Get_character_languages(uint32_t character);
uint8_t Get_character_flags(uint32_t character);

uint16_t Get_training_points(uint32_t character);
void Set_training_points(uint32_t character, int16_t value);
uint16_t Get_life_points(uint32_t character);
// Limited to 0 .. Get_max_life_points.
void Set_life_points(uint32_t character, int16_t value);
// The stored maximum, at least 1.
uint16_t Get_max_life_points_base(uint32_t character);
void Set_max_life_points_base(uint32_t character, int16_t value);
uint16_t Get_spell_points(uint32_t character);
// Limited to 0 .. Get_max_spell_points.
void Set_spell_points(uint32_t character, int16_t value);
uint16_t Get_max_spell_points_base(uint32_t character);
void Set_max_spell_points_base(uint32_t character, int16_t value);
uint32_t Get_experience(uint32_t character);
// Stores the experience (0 when not above 0), then runs the party's level-up
// check.
void Set_experience(uint32_t character, int32_t value);

// ---- Attributes (0-8) and skills (0-3) -----------------------------------------

// With the equipped items: bonuses added (subtracted when the packet is
// cursed), for skills the penalties subtracted first and skills 0-1 halved
// under condition bit 7; never below 0.
uint16_t Get_attribute(uint32_t character, uint16_t index);
uint16_t Get_skill(uint32_t character, uint16_t index);
uint16_t Get_attribute_base(uint32_t character, uint16_t index);
uint16_t Get_skill_base(uint32_t character, uint16_t index);
void Set_attribute_base(uint32_t character, uint16_t index, int16_t value);
void Set_skill_base(uint32_t character, uint16_t index, int16_t value);
uint16_t Get_attribute_maximum(uint32_t character, uint16_t index);
uint16_t Get_skill_maximum(uint32_t character, uint16_t index);
void Set_attribute_maximum(uint32_t character, uint16_t index, int16_t value);
void Set_skill_maximum(uint32_t character, uint16_t index, int16_t value);

// With the equipped items; at least 1.
uint16_t Get_max_life_points(uint32_t character);
uint16_t Get_max_spell_points(uint32_t character);
// With the equipped items, cursed ones adding as well; at least 0.
uint16_t Get_damage(uint32_t character);
uint16_t Get_protection(uint32_t character);

// ---- Conditions ----------------------------------------------------------------

ConditionFlags Get_conditions(uint32_t character);
// Sets bit 0-11. A bit newly set on a party member's record is announced:
// the character becomes Text_subject and system text 762 + bit is shown.
void Set_condition(uint32_t character, uint16_t bit);
void Clear_condition(uint32_t character, uint16_t bit);

// ---- Names and event sets --------------------------------------------------------

// The 16 name characters of the current text language and a 0 into buffer (a
// game address of 17 bytes); the language-0 name when that one is empty.
void Get_character_name(uint32_t character, uint32_t buffer);
uint16_t Get_character_event_set(uint32_t character, uint16_t index);
void Set_character_event_set(uint32_t character, uint16_t index, uint16_t value);

// ---- Spells ----------------------------------------------------------------------

// Non-zero when the class exists and the character may use it.
uint8_t Character_has_spell_class(uint32_t character, uint16_t spell_class);
// 1 when the spell exists and the character knows it (every spell for a party
// member while DebugSwitch is on).
uint16_t Character_knows_spell(uint32_t character, uint16_t spell_class, uint16_t spell);
// 0 for a spell that does not exist; 10000 for a party member while
// DebugSwitch is on.
int16_t Get_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell);
// Limited to 0 .. 10000.
void Set_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell, int16_t value);

// ---- Weight ------------------------------------------------------------------------

// Grams: each body item once, quantity x weight per backpack packet, 2 a coin,
// 250 a ration.
// Bounds every packet of the record read from a file to 99 items (error 28
// for each one cut): no slot of the game holds more.
void Bound_item_packets(uint32_t character);
uint32_t Get_carried_weight(uint32_t character);
// Get_attribute 0 x 1000 grams.
uint32_t Get_carry_capacity(uint32_t character);
