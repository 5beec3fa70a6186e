// The character record's accessors; see prtlogic.h.
#include "prtlogic.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/game_errors.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/magic.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic_record.h"
#include "src/xftypes.h"
#include "zk/mem.h"
#include "src/statarea.h"

namespace {

// Reads the value as signed, so a stored word of 65535 arrives here as -1 and comes out as 0,
// while 32767 is the highest value that passes.
uint16_t not_below_zero(int16_t value) {
    return value > 0 ? uint16_t(value) : 0;
}

// The byte of an equipped item's record that a sum reads, and whether a
// cursed packet turns it into a subtraction.
enum class Bonus { Attribute, Skill, LifePoints, SpellPoints, Damage, Protection };

// The equipment sum: start plus (or, cursed, minus) each non-empty body
// slot's bonus, in a 32-bit sum whose low 16 bits are read signed. Skills
// subtract the item's penalties on the index first, cursed or not.
int16_t equipment_sum(const ClaimedCharacter& c, uint16_t start, Bonus kind, uint16_t index) {
    // The sum may dip below zero and wrap, which does no harm: start 3 with a cursed bonus of 5
    // gives 0xFFFFFFFE, whose low word reads as -2. Nothing is clamped here; callers raise the
    // result to 0 or to 1 as their value needs.
    uint32_t sum = start;
    for (const ItemPacket& slot : c->body) {
        const uint32_t packet = c.address_of(&slot);
        // Each successful Get_item_data is paired with the Release_item_data at the end of the
        // loop body. A result of 0 skips both the sum and the release, so a new early exit below
        // this point would have to release first.
        const uint32_t data = Get_item_data(packet);
        if (!data) continue;
        const ItemData* item = Game_ToHostAs<const ItemData>(data);
        uint8_t bonus = 0;
        // Holds for attribute, skill and point bonuses. Damage and protection switch it off, so a
        // cursed weapon with damage 4 still adds 4.
        bool cursed_subtracts = true;
        switch (kind) {
        case Bonus::Attribute:
            // An item that raises a different attribute leaves the bonus at 0 and so adds nothing.
            if (item->attribute == index) bonus = item->attribute_bonus;
            break;
        case Bonus::Skill:
            // Both penalty entries count, even if they name the same skill. A cursed item with a
            // penalty of 5 and a bonus of 10 on one skill lowers it by 15 in total: the penalty
            // here, the bonus through the cursed subtraction below.
            for (int j = 0; j < 2; j++)
                if (item->penalty_amounts[j] != 0 && item->penalty_skills[j] == index) sum -= item->penalty_amounts[j];
            if (item->skill == index) bonus = item->skill_bonus;
            break;
        case Bonus::LifePoints:
            bonus = item->life_points_bonus;
            break;
        case Bonus::SpellPoints:
            bonus = item->spell_points_bonus;
            break;
        case Bonus::Damage:
            bonus = item->damage;
            cursed_subtracts = false;
            break;
        case Bonus::Protection:
            bonus = item->protection;
            cursed_subtracts = false;
            break;
        }
        if (cursed_subtracts && (slot.flags & PACKET_FLAG_CURSED)) sum -= bonus;
        else sum += bonus;
        Release_item_data();
    }
    return int16_t(uint16_t(sum));
}

// The member pointer lets one function serve every byte getter. The value is copied out while the
// claim is held, and a record that can't be claimed reads as 0.
uint8_t byte_field(uint32_t character, uint8_t CharacterData::*field) {
    ClaimedCharacter c(character);
    return c ? (*c).*field : 0;
}

// Returns the raw word without the signed clamp that get_value_base applies, so a stored 65535
// comes back as 65535.
uint16_t word_field(uint32_t character, uint16_t CharacterData::*field) {
    ClaimedCharacter c(character);
    return c ? (*c).*field : 0;
}

// A negative value is stored as 0. There is no upper limit here; points that must stay under a
// maximum go through set_points instead.
void set_word_field(uint32_t character, uint16_t CharacterData::*field, int16_t value) {
    ClaimedCharacter c(character);
    if (c) (*c).*field = not_below_zero(value);
}

// An attribute (skills = false) or skill entry, or null for an index out of
// range.
CharacterValue* entry(const ClaimedCharacter& c, bool skills, uint16_t index) {
    // Tests the claim as well as the index, so callers need only check for null. The pointer leads
    // into the claimed record and must not be used after the caller's claim ends.
    if (!c) return nullptr;
    if (skills) return index < SKILL_COUNT ? &c->skills[index] : nullptr;
    return index < ATTRIBUTE_COUNT ? &c->attributes[index] : nullptr;
}

uint16_t get_value_base(uint32_t character, bool skills, uint16_t index) {
    ClaimedCharacter c(character);
    const CharacterValue* e = entry(c, skills, index);
    return e ? not_below_zero(int16_t(e->value)) : 0;
}

// The value is not compared with the entry's maximum; a caller that wants that limit has to apply
// it.
void set_value_base(uint32_t character, bool skills, uint16_t index, int16_t value) {
    ClaimedCharacter c(character);
    if (CharacterValue* e = entry(c, skills, index)) e->value = not_below_zero(value);
}

uint16_t get_value_maximum(uint32_t character, bool skills, uint16_t index) {
    ClaimedCharacter c(character);
    const CharacterValue* e = entry(c, skills, index);
    return e ? e->maximum : 0;
}

// Lowering the maximum leaves the current value as it is, even if that is now higher.
void set_value_maximum(uint32_t character, bool skills, uint16_t index, int16_t value) {
    ClaimedCharacter c(character);
    if (CharacterValue* e = entry(c, skills, index)) e->maximum = not_below_zero(value);
}

// Maximum points with equipment, at least 1.
uint16_t max_points(uint32_t character, uint16_t CharacterData::*base, Bonus kind) {
    // A result of 0 therefore means only that the claim failed. With a base of 20 and a cursed
    // item worth 25 the sum is -5, and the answer is 1.
    ClaimedCharacter c(character);
    if (!c) return 0;
    const int16_t sum = equipment_sum(c, (*c).*base, kind, 0);
    return sum > 0 ? uint16_t(sum) : 1;
}

// Same floor of 1 as max_points, but equipment is left out.
uint16_t max_points_base(uint32_t character, uint16_t CharacterData::*base) {
    ClaimedCharacter c(character);
    if (!c) return 0;
    const int16_t value = int16_t((*c).*base);
    return value > 0 ? uint16_t(value) : 1;
}

// Stores points limited to 0 .. the maximum with equipment.
void set_points(uint32_t character, uint16_t CharacterData::*points, int16_t value,
                uint16_t (*maximum)(uint32_t)) {
    // The maximum function claims the same record again while this claim is held. Its result never
    // exceeds 32767, so the signed comparison holds: with a limit of 40, a value of 50 is stored
    // as 40 and -3 as 0.
    ClaimedCharacter c(character);
    if (!c) return;
    const int16_t limit = int16_t(maximum(character));
    if (value >= limit) value = limit;
    (*c).*points = not_below_zero(value);
}

// The record's spell strength word, or null when the spell does not exist.
uint16_t* spell_strength(const ClaimedCharacter& c, uint16_t spell_class, uint16_t spell) {
    // This test must come before the index, which has no range check of its own. Spells count from
    // 1 within a class, so spell 1 of class 0 uses word 0 and spell 1 of class 1 uses word
    // SPELLS_PER_CLASS.
    if (!c || !Is_spell_implemented(spell_class, spell)) return nullptr;
    return &c->spell_strengths[SPELLS_PER_CLASS * spell_class + spell - 1];
}

// Only characters of the party type are affected; others keep their recorded spells and strengths
// even with the switch on.
bool debug_overrides(const ClaimedCharacter& c) {
    return DebugSwitch && c->type == CHARACTER_TYPE_PARTY;
}

}  // namespace

// ---- Plain fields --------------------------------------------------------------

uint8_t Get_character_sex(uint32_t character) { return byte_field(character, &CharacterData::sex); }
uint8_t Get_character_race(uint32_t character) { return byte_field(character, &CharacterData::race); }
uint8_t Get_character_class(uint32_t character) { return byte_field(character, &CharacterData::character_class); }
uint8_t Get_character_level(uint32_t character) { return byte_field(character, &CharacterData::level); }
uint8_t Get_character_languages(uint32_t character) { return byte_field(character, &CharacterData::languages); }
uint8_t Get_character_flags(uint32_t character) { return byte_field(character, &CharacterData::flags); }

uint16_t Get_training_points(uint32_t character) { return word_field(character, &CharacterData::training_points); }
void Set_training_points(uint32_t character, int16_t value) {
    set_word_field(character, &CharacterData::training_points, value);
}

// Returns the stored points without comparing them to the maximum. The limit is applied when
// Set_life_points writes, not when equipment changes the maximum.
uint16_t Get_life_points(uint32_t character) { return word_field(character, &CharacterData::life_points); }
void Set_life_points(uint32_t character, int16_t value) {
    set_points(character, &CharacterData::life_points, value, Get_max_life_points);
}
uint16_t Get_max_life_points_base(uint32_t character) {
    return max_points_base(character, &CharacterData::max_life_points);
}
// Does not touch the current life points. A 0 stored here reads back as 1 through
// Get_max_life_points_base.
void Set_max_life_points_base(uint32_t character, int16_t value) {
    set_word_field(character, &CharacterData::max_life_points, value);
}

uint16_t Get_spell_points(uint32_t character) { return word_field(character, &CharacterData::spell_points); }
void Set_spell_points(uint32_t character, int16_t value) {
    set_points(character, &CharacterData::spell_points, value, Get_max_spell_points);
}
uint16_t Get_max_spell_points_base(uint32_t character) {
    return max_points_base(character, &CharacterData::max_spell_points);
}
void Set_max_spell_points_base(uint32_t character, int16_t value) {
    set_word_field(character, &CharacterData::max_spell_points, value);
}

uint32_t Get_experience(uint32_t character) {
    ClaimedCharacter c(character);
    return c ? c->experience : 0;
}

void Set_experience(uint32_t character, int32_t value) {
    {
        // The inner block ends this claim before the level check runs. A failed claim returns at
        // once and skips that check too.
        ClaimedCharacter c(character);
        if (!c) return;
        c->experience = value > 0 ? uint32_t(value) : 0;
    }
    // Runs after every successful store, even when the value is lower than before or unchanged.
    Check_party_level_up();
}

// ---- Attributes and skills ---------------------------------------------------------

uint16_t Get_attribute(uint32_t character, uint16_t index) {
    ClaimedCharacter c(character);
    // The result is not capped at the attribute's maximum, so equipment can lift it above that.
    if (!c || index >= ATTRIBUTE_COUNT) return 0;
    return not_below_zero(equipment_sum(c, c->attributes[index].value, Bonus::Attribute, index));
}

uint16_t Get_skill(uint32_t character, uint16_t index) {
    ClaimedCharacter c(character);
    if (!c || index >= SKILL_COUNT) return 0;
    int16_t sum = equipment_sum(c, c->skills[index].value, Bonus::Skill, index);
    // Halves the total including equipment, and only for skills 0 and 1. A sum of 25 becomes 12; a
    // negative sum stays negative or reaches 0, and the clamp below then makes it 0.
    if (index < 2 && (c->conditions & (1u << CONDITION_SKILLS_HALVED))) sum = int16_t(sum / 2);
    return not_below_zero(sum);
}

uint16_t Get_attribute_base(uint32_t character, uint16_t index) { return get_value_base(character, false, index); }
uint16_t Get_skill_base(uint32_t character, uint16_t index) { return get_value_base(character, true, index); }
void Set_attribute_base(uint32_t character, uint16_t index, int16_t value) {
    set_value_base(character, false, index, value);
}
void Set_skill_base(uint32_t character, uint16_t index, int16_t value) {
    set_value_base(character, true, index, value);
}
uint16_t Get_attribute_maximum(uint32_t character, uint16_t index) {
    return get_value_maximum(character, false, index);
}
uint16_t Get_skill_maximum(uint32_t character, uint16_t index) { return get_value_maximum(character, true, index); }
void Set_attribute_maximum(uint32_t character, uint16_t index, int16_t value) {
    set_value_maximum(character, false, index, value);
}
void Set_skill_maximum(uint32_t character, uint16_t index, int16_t value) {
    set_value_maximum(character, true, index, value);
}

uint16_t Get_max_life_points(uint32_t character) {
    return max_points(character, &CharacterData::max_life_points, Bonus::LifePoints);
}
uint16_t Get_max_spell_points(uint32_t character) {
    return max_points(character, &CharacterData::max_spell_points, Bonus::SpellPoints);
}

// Starts from the record's own damage word and, unlike the maximum points, may end at 0.
uint16_t Get_damage(uint32_t character) {
    ClaimedCharacter c(character);
    return c ? not_below_zero(equipment_sum(c, c->damage, Bonus::Damage, 0)) : 0;
}

uint16_t Get_protection(uint32_t character) {
    ClaimedCharacter c(character);
    return c ? not_below_zero(equipment_sum(c, c->protection, Bonus::Protection, 0)) : 0;
}

// ---- Conditions --------------------------------------------------------------------

ConditionFlags Get_conditions(uint32_t character) {
    ClaimedCharacter c(character);
    return c ? c->conditions : 0;
}

void Set_condition(uint32_t character, uint16_t bit) {
    // Out-of-range bits are ignored before any claim is made, which also keeps the shift below
    // within the flags.
    if (bit >= CONDITION_BIT_COUNT) return;
    ClaimedCharacter c(character);
    if (!c) return;
    const ConditionFlags mask = ConditionFlags(1u << bit);
    // Must be worked out before the bit is set, or the condition would look as if it had been
    // there already and no message would appear. Setting it a second time is silent.
    const bool announce = c->type == CHARACTER_TYPE_PARTY && !(c->conditions & mask);
    c->conditions |= mask;
    // The message window may allocate: no claim is held across it.
    c.release();
    if (!announce) return;
    // The subject is set before the message is shown. Text numbers follow the bits, so bit 3 shows
    // CONDITION_TEXT_BASE + 3.
    Text_subject = character;
    Show_system_message(uint16_t(CONDITION_TEXT_BASE + bit));
}

// Clearing shows no message, and clearing a condition that isn't set changes nothing.
void Clear_condition(uint32_t character, uint16_t bit) {
    if (bit >= CONDITION_BIT_COUNT) return;
    ClaimedCharacter c(character);
    if (c) c->conditions &= ConditionFlags(~(1u << bit));
}

// ---- Names and event sets ----------------------------------------------------------

void Get_character_name(uint32_t character, uint32_t buffer) {
    // The buffer must have room for the name plus one byte; the whole length is checked before
    // anything is written.
    char* out = static_cast<char*>(Game_ToHostChecked(buffer, CHARACTER_NAME_SIZE + 1));
    if (!out) return;
    // The copies below write at most CHARACTER_NAME_SIZE bytes, so the last byte stays 0 and ends
    // even a full-length name. If the claim fails, the caller gets an empty name.
    std::memset(out, 0, CHARACTER_NAME_SIZE + 1);
    ClaimedCharacter c(character);
    if (!c) return;
    // A language without a name column falls back to column 0, as does an empty name in another
    // language below.
    const uint16_t language = Current_language < CHARACTER_NAME_LANGUAGES ? Current_language : 0;
    std::memcpy(out, c->names[language], CHARACTER_NAME_SIZE);
    if (language != 0 && out[0] == 0) std::memcpy(out, c->names[0], CHARACTER_NAME_SIZE);
}

uint16_t Get_character_event_set(uint32_t character, uint16_t index) {
    ClaimedCharacter c(character);
    return c && index < 2 ? c->event_sets[index] : 0;
}

void Set_character_event_set(uint32_t character, uint16_t index, uint16_t value) {
    ClaimedCharacter c(character);
    if (c && index < 2) c->event_sets[index] = value;
}

// ---- Spells ------------------------------------------------------------------------

uint8_t Character_has_spell_class(uint32_t character, uint16_t spell_class) {
    // The result is the class's bit, not 1: class 2 gives 4. Compare it with 0 only.
    if (!Is_spell_class_implemented(spell_class)) return 0;
    ClaimedCharacter c(character);
    return c ? uint8_t(c->spell_classes & (1u << spell_class)) : 0;
}

uint16_t Character_knows_spell(uint32_t character, uint16_t spell_class, uint16_t spell) {
    ClaimedCharacter c(character);
    // Comes before the debug override, so a spell that isn't implemented stays unknown even with
    // the switch on.
    if (!spell_strength(c, spell_class, spell)) return 0;
    if (debug_overrides(c)) return 1;
    // The bit position is the spell number itself, while strengths are indexed by the number less
    // one: spell 1 is bit 1 here but word 0 of its class there.
    return (c->known_spells[spell_class] >> spell) & 1u;
}

int16_t Get_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell) {
    ClaimedCharacter c(character);
    const uint16_t* strength = spell_strength(c, spell_class, spell);
    if (!strength) return 0;
    if (debug_overrides(c)) return MAX_SPELL_STRENGTH;
    // A save, party or monster file may hold any word here; handlers size
    // their effects by the strength, so only 0 to 10000 gets through.
    return std::clamp<int16_t>(int16_t(*strength), 0, MAX_SPELL_STRENGTH);
}

// Writes the record whatever the debug switch says; while it is on, a party member's reading still
// shows the maximum.
void Set_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell, int16_t value) {
    ClaimedCharacter c(character);
    if (uint16_t* strength = spell_strength(c, spell_class, spell))
        *strength = value >= MAX_SPELL_STRENGTH ? uint16_t(MAX_SPELL_STRENGTH) : not_below_zero(value);
}

void Bound_item_packets(uint32_t character) {
    ClaimedCharacter c(character);
    if (!c) return;
    // Slots count from 1, and one run covers body and backpack.
    for (uint16_t s = 1; s <= BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT; s++) {
        ItemPacket* p = c.packet(s);
        // A stack of exactly MAX_STACK is left alone. Each larger one is cut down and reported
        // separately, and the loop goes on.
        if (Item_packet_is_empty(c.slot(s)) || p->quantity <= MAX_STACK) continue;
        p->quantity = MAX_STACK;
        Push_game_error(GAME_ERR_TOO_MANY_ITEMS, 347, "src\\prtlogic");
    }
}

// ---- Weight --------------------------------------------------------------------------

uint32_t Get_carried_weight(uint32_t character) {
    ClaimedCharacter c(character);
    if (!c) return 0;
    // Gold weighs 2 a unit and food 250: 100 gold and 10 food make 200 + 2500 = 2700 before any
    // item.
    uint32_t weight = 2u * c->gold + 250u * c->food;
    auto add = [&](const ItemPacket& slot, uint32_t units) {
        const uint32_t data = Get_item_data(c.address_of(&slot));
        if (!data) return;
        weight += units * Game_ToHostAs<const ItemData>(data)->weight;
        Release_item_data();
    };
    // A worn item counts once whatever its quantity says, while a backpack stack counts by its
    // quantity: 5 items of weight 30 add 150.
    for (const ItemPacket& slot : c->body) add(slot, 1);
    for (const ItemPacket& slot : c->backpack) add(slot, slot.quantity);
    return weight;
}

uint32_t Get_carry_capacity(uint32_t character) {
    // Uses attribute 0 with equipment included, so changing gear can change the capacity. A value
    // of 45 gives 45000; a failed claim gives 0.
    return Get_attribute(character, 0) * 1000u;
}
