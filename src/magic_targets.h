// Spell targets and resistance: the choice of a spell's targets by its target
// type (written into SpellRequest), the walks that hand each chosen target to
// a spell's per-target routine, the share of a spell that a combat
// participant lets through, and a random share of the monsters.
//
// Square masks: bit row x 6 + column (rows 0-4, columns 0-5); a row mask is
// the six bits of one row. Member masks: bit m for party member m (1-6).
//
// SpellTargetSelectorEntry (8 bytes): u16 class, u16 number, u32 routine id of
// a SpellTargetSelector; a list ends with class and number 0xFFFF.
#pragma once

#include <cstddef>
#include <cstdint>

// Target types (the spell data's byte 3).
constexpr uint16_t SPELL_TARGET_PARTY_MEMBER = 1, SPELL_TARGET_PARTY_ROW = 2, SPELL_TARGET_PARTY = 4,
                   SPELL_TARGET_MONSTER = 8, SPELL_TARGET_MONSTER_ROW = 16, SPELL_TARGET_MONSTERS = 32,
                   SPELL_TARGET_ITEM = 64, SPELL_TARGET_OWN_SELECTOR = 128;
// Target kinds (SpellRequest.Target_kind): who on a marked square is reached.
constexpr uint16_t TARGET_KIND_NONE = 0, TARGET_KIND_OCCUPIED = 1, TARGET_KIND_CASTER_SIDE = 2,
                   TARGET_KIND_OTHER_SIDE = 3, TARGET_KIND_EVERY_SQUARE = 4;
struct CombatParticipant;
// Whether a marked square is reached under the target kind: its occupant
// (null for an empty square) against the caster (null for none). Kind 1
// any occupant, 2 one of the caster's side, 3 one of the other side (both
// nobody without a caster), 4 every square; any other kind no square.
bool Target_kind_reaches(uint16_t kind, const CombatParticipant* occupant, const CombatParticipant* caster);
constexpr uint32_t WHOLE_FIELD_MASK = 0x3FFFFFFF;
constexpr uint16_t ALL_MEMBERS_MASK = 0x7E;
// The timed-effect slot that raises a party member's resistance.
constexpr uint8_t RESISTANCE_EFFECT_SLOT = 2;
// Attribute 6: resistance to magic.
constexpr uint16_t RESISTANCE_ATTRIBUTE = 6;
// Show event of a participant that resisted a spell completely.
constexpr uint16_t SHOW_RESISTED = 10;

// System texts.
constexpr uint16_t TEXT_CHOOSE_MEMBER = 87, TEXT_CHOOSE_MONSTER = 88, TEXT_CHOOSE_ROW = 89,
                   TEXT_CHOOSE_ITEM_OWNER = 90, TEXT_CHOOSE_ITEM = 91, TEXT_CHOOSE_SQUARE = 133,
                   TEXT_CHOOSE_MOVED = 428, TEXT_CHOOSE_DESTINATION = 429;
constexpr uint16_t TEXT_NO_TARGET = 698, TEXT_IMMUNE = 774, TEXT_RESISTED = 731, TEXT_NO_RESISTANCE = 418,
                   TEXT_PARTLY_RESISTED = 630;

// A combat spell's per-target routine: participant address (0 for an empty
// square), column, row, strength.
using SpellTargetRoutine = void(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
// A party spell's per-member routine: member 1-6, strength.
using SpellMemberRoutine = void(uint16_t member, uint16_t strength);
// A spell's own target choice: (class, number, address of the SpellRequest)
// -> square mask, 0 when cancelled. It may set Target_kind and
// Destination_square through the address.
using SpellTargetSelector = uint32_t(uint16_t spell_class, uint16_t spell, uint32_t request);

#pragma pack(push, 1)
struct SpellTargetSelectorEntry {
    uint16_t spell_class;
    uint16_t spell;
    uint32_t selector;
};
#pragma pack(pop)
static_assert(sizeof(SpellTargetSelectorEntry) == 8);
static_assert(offsetof(SpellTargetSelectorEntry, selector) == 4);

constexpr uint16_t SELECTOR_LIST_END = 0xFFFF;
// The two lists, in combat and outside (empty); built on first use (routine
// ids exist once the game memory is placed). Game addresses of the first
// entries.
struct SpellTargetSelectorTableRecord {
    uint32_t in_combat;
    uint32_t outside;
};
const SpellTargetSelectorTableRecord& SpellTargetSelectorTable();

// Chooses the targets of SpellRequest's spell by its target type and writes
// Target_slot, Target_members, Target_squares (also when it fails) and, where
// a choice is made, Target_kind and Destination_square. 1 when the targets
// are chosen or the spell needs none; 0 when the player cancelled or no
// target is possible.
uint16_t Select_spell_target();
// Selectors of SpellTargetSelectorTable.
uint32_t Select_spell_square(uint16_t spell_class, uint16_t spell, uint32_t request);
uint32_t Select_spell_row(uint16_t spell_class, uint16_t spell, uint32_t request);
uint32_t Select_spell_relocation(uint16_t spell_class, uint16_t spell, uint32_t request);

// Calls the routine for the marked squares, rows then columns, that
// SpellRequest's Target_kind lets through, with Text_subject set to the
// participant's character. None reached: text 698 for the caster, whose
// chosen action becomes 0. Without a caster the caster's and the other side
// reach nobody.
void Apply_spell_to_targets(uint32_t mask, SpellTargetRoutine* routine, uint16_t strength);
// Calls the routine for every target member: in combat the party members on
// Target_squares, outside combat the present members of Target_members.
void Apply_spell_to_members(uint16_t strength, SpellMemberRoutine* routine);
// The strength that gets through to the participant (0 none), after its
// resistance; immune and required are tested against its character's flags
// (a monster that fails them gets text 774 and 0).
uint16_t Apply_spell_resistance(uint32_t participant, uint16_t strength, uint16_t immune, uint16_t required);
// Fills Spell_target_list with strength percent of the monsters on the field
// (at least one, at most all), drawn at random; nothing with no monster.
void Pick_random_monster_targets(uint16_t strength);
