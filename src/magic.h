// Magic: the spell data and its queries, the spell request, the spell
// handler table and the timed spell effects.
//
// A spell is a class (0-6) and a number (1-30), 1-based in every table. It
// exists exactly when its slot in SpellHandlerTable holds a routine; every
// query answers a spell that does not exist with a neutral value (0, a cost
// of 1, a null name) instead of failing, and the operations that change a
// character do nothing for it.
//
// SpellData (SPELLDAT.DAT, file type 42, a plain file, no header): 7 x 30
// records of 5 bytes; the record of (class, number) starts at
// (class x 30 + number - 1) x 5.
//   OFFSET SIZE MEANING
//   0      1    castable locations: bit n = may be cast at CastLocation n
//               (bit 5 = in combat)
//   1      1    spell-point cost
//   2      1    learn level
//   3      1    target type: a single bit (1 .. 128) choosing the target
//               selector; any other value chooses no target
//   4      1    reserved, never read
// Init_magic refuses a file shorter than SPELL_DATA_MIN_SIZE, the end of the
// last record any query can read (class 5 spell 4).
//
// SpellRequestRecord (28 bytes, copied whole into a combat participant's
// action parameters at +82 and back):
//   OFFSET SIZE MEANING
//   0      2    Class
//   2      2    Number
//   4      2    Source_slot: item slot 1-33 providing the spell; 0xFFFF own spell
//   6      2    Target_slot: item slot chosen by target type 64; else 0xFFFF
//   8      2    Caster_member: party member 1-6; 0xFFFF for a monster
//   10     4    Caster_handle: memory handle of the caster's character data
//   14     4    Caster_participant: game address of its combat participant; 0
//   18     2    Target_members: bit m = party member m (outside combat)
//   20     4    Target_squares: bit row x 6 + column (in combat)
//   24     2    Target_kind: 0 none, 1 occupied, 2 caster's side, 3 other
//               side, 4 every square
//   26     2    Destination_square: the relocation's second square
//
// SpellHandlerTableRecord: 7 game addresses of rows, 0 for classes 4 and 6;
// a row holds SpellClassCounts[class] routine ids (void (uint16_t strength)),
// spell n at slot n - 1, 0 where the spell has no handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/game_state.h"

constexpr uint16_t SPELL_CLASSES = 7;
constexpr uint16_t MAX_SPELL_NUMBER = 30;
constexpr uint32_t SPELL_RECORD_SIZE = 5;
constexpr uint32_t SPELL_DATA_SIZE = SPELL_CLASSES * MAX_SPELL_NUMBER * SPELL_RECORD_SIZE;
constexpr uint32_t SPELL_DATA_MIN_SIZE = (5 * MAX_SPELL_NUMBER + 4) * SPELL_RECORD_SIZE;
static_assert(SPELL_DATA_MIN_SIZE == 770);

// Where the party is (Get_cast_location): 0-3 the current map's environment,
// 5 while a battle runs; 4 never occurs.
constexpr uint16_t CAST_LOCATION_COMBAT = 5;
// First system text of the spell names: 202 + 30 x class + number.
constexpr uint16_t SPELL_NAME_TEXT_BASE = 202;
// Can_cast_spell: the caster cannot pay for the spell at all.
constexpr uint16_t CANNOT_CAST = 0xFFFF;

// The number of spells of each class; a class's handler row is this long.
inline constexpr uint16_t SpellClassCounts[SPELL_CLASSES] = {21, 11, 10, 15, 0, 4, 0};

#pragma pack(push, 1)
struct SpellRequestRecord {
    uint16_t Class;
    uint16_t Number;
    uint16_t Source_slot;
    uint16_t Target_slot;
    uint16_t Caster_member;
    uint32_t Caster_handle;
    uint32_t Caster_participant;
    uint16_t Target_members;
    uint32_t Target_squares;
    uint16_t Target_kind;
    uint16_t Destination_square;
};
#pragma pack(pop)
static_assert(sizeof(SpellRequestRecord) == 28);
static_assert(offsetof(SpellRequestRecord, Number) == 2);
static_assert(offsetof(SpellRequestRecord, Source_slot) == 4);
static_assert(offsetof(SpellRequestRecord, Target_slot) == 6);
static_assert(offsetof(SpellRequestRecord, Caster_member) == 8);
static_assert(offsetof(SpellRequestRecord, Caster_handle) == 10);
static_assert(offsetof(SpellRequestRecord, Caster_participant) == 14);
static_assert(offsetof(SpellRequestRecord, Target_members) == 18);
static_assert(offsetof(SpellRequestRecord, Target_squares) == 20);
static_assert(offsetof(SpellRequestRecord, Target_kind) == 24);
static_assert(offsetof(SpellRequestRecord, Destination_square) == 26);

// The spell being prepared or cast; valid from the start of a preparation
// to the end of its handler.
extern SpellRequestRecord SpellRequest;

// A spell handler, called with the strength (1-100); it reads the rest from
// SpellRequest.
using SpellHandler = void(uint16_t strength);

struct SpellHandlerTableRecord {
    uint32_t rows[SPELL_CLASSES];
};
static_assert(sizeof(SpellHandlerTableRecord) == 28);

// The handler table, filled on first use (routine ids exist only once the
// game memory is placed) and never changed.
const SpellHandlerTableRecord& Spell_handler_table();
// Routine id of the handler of (class, number); 0 when there is none.
uint32_t Get_spell_handler(uint16_t spell_class, uint16_t spell);

// ---- Start and end ----------------------------------------------------------

// Handles kept from Init_magic to Exit_magic: the global event set 3, its
// event texts (language folder) and the spell data.
extern uint32_t Magic_event_set_handle;
extern uint32_t Magic_event_texts_handle;
extern uint32_t Spell_data_handle;

// Loads event set 3 (line 403), its texts (411) and the spell data (419) in
// this order; the first that fails reports game error 4 at its line of
// src\magic and gives 0, leaving the earlier handles loaded. 1 on success.
uint16_t Init_magic();
// Frees the event set, the texts and the spell data, in this order.
void Exit_magic();

// ---- Queries --------------------------------------------------------------------

uint16_t Is_spell_class_implemented(uint16_t spell_class);
uint16_t Is_spell_implemented(uint16_t spell_class, uint16_t spell);
// The record's bytes; 0 for a spell that does not exist (the cost: 1, and 1
// for every spell while DebugSwitch is on).
uint16_t Get_spell_locations(uint16_t spell_class, uint16_t spell);
uint16_t Get_spell_cost(uint16_t spell_class, uint16_t spell);
uint16_t Get_spell_learn_requirement(uint16_t spell_class, uint16_t spell);
uint16_t Get_spell_targets(uint16_t spell_class, uint16_t spell);
// Game address of the spell's name (a system text); 0 for none.
uint32_t Get_spell_name(uint16_t spell_class, uint16_t spell);
// 5 while a battle runs, else the current map's environment (0-3).
uint16_t Get_cast_location();
// Life points a cast costs the caster beyond its spell points: 0 when the
// spell points suffice (or the spell does not exist, or DebugSwitch is on),
// CANNOT_CAST when the life points do not suffice either.
uint16_t Can_cast_spell(uint32_t character, uint16_t spell_class, uint16_t spell);
// Marks an unknown spell as known, at strength 4 x attribute 7.
void Learn_spell(uint32_t character, uint16_t spell_class, uint16_t spell);
// Strength + 4 x attribute 7 (as a signed 16-bit value), at most 10000.
void Improve_spell_strength(uint32_t character, uint16_t spell_class, uint16_t spell);

// ---- Timed spell effects -------------------------------------------------------
//
// PartyLight is the game state's light pair at offset 18 (light_duration,
// light_strength); ActiveSpellEffects is GameState.spell_effects: the entry
// of a party member is (character number in its party position) - 1, so a
// character keeps its effects while out of the party. A member whose
// character number lies outside 1-12 has no entry: its queries give 0 and
// nothing is started for it.

constexpr uint16_t SPELL_EFFECT_DAMAGE = 0;
constexpr uint16_t SPELL_EFFECT_PROTECTION = 1;
constexpr uint16_t SPELL_EFFECT_RESISTANCE = 2;

// Game address of PartyLight (a TimedSpellEffect).
uint32_t Party_light_address();
// The hourly count-down: the light first, then all 36 slots.
void Update_active_spells();
// Duration - 1 of an active effect; reaching 0 clears the strength too.
void Count_down_spell_effect(uint32_t effect);
// A slot not yet running starts with the duration and strength; a running
// one is left as it is.
void Start_timed_spell_effect(uint16_t member, uint8_t slot, uint16_t duration, uint16_t strength);
// An inactive effect takes both values; an active one adds the duration (at
// most 65535) and keeps the larger strength (the old one on a tie).
void Add_timed_spell_effect(uint32_t effect, uint16_t duration, uint16_t strength);
void Start_party_light(uint16_t duration, uint16_t strength);
// Strength and hours left of member 1-6's slot 0-2; 0 when not active.
uint16_t Get_active_spell_strength(uint16_t member, uint8_t slot);
uint16_t Get_active_spell_duration(uint16_t member, uint8_t slot);
// The light level of PartyLight while it lasts, else 0.
uint16_t Get_light_spell_strength();
