// STAND-IN of the spell tests; see magic.h.
#include "src/standins/magic.h"

#include "src/game_state.h"

const char* Standin_i50_log[128];
uint16_t Standin_i50_log_count = 0;

void Standin_i50_reset() { Standin_i50_log_count = 0; }
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/standins/combat.h"

namespace {

// Bit n set: spell n of the class has a handler.
constexpr uint32_t bits(uint32_t first, uint32_t last) {
    return ((2u << last) - 1u) & ~((1u << first) - 1u);
}
constexpr uint32_t kImplemented[7] = {
    /* 0 */ bits(1, 21) & ~((1u << 2) | (1u << 3) | (1u << 16)),
    /* 1 */ bits(1, 11) & ~((1u << 7) | (1u << 8)),
    /* 2 */ bits(1, 10),
    /* 3 */ bits(1, 15),
    /* 4 */ 0,
    /* 5 */ bits(1, 4),
    /* 6 */ 0,
};

}  // namespace

uint16_t Is_spell_class_implemented(uint16_t spell_class) {
    return spell_class < 7 && kImplemented[spell_class] != 0;
}

uint16_t Is_spell_implemented(uint16_t spell_class, uint16_t spell) {
    return Is_spell_class_implemented(spell_class) && spell >= 1 && spell <= 30 &&
           ((kImplemented[spell_class] >> spell) & 1u);
}

uint16_t Standin_init_magic_result = 1;
uint32_t Magic_event_set_handle = 0;
uint32_t Magic_event_texts_handle = 0;
uint32_t Standin_magic_inits = 0;
uint32_t Standin_magic_exits = 0;

uint16_t Init_magic() {
    Standin_magic_inits++;
    return Standin_init_magic_result;
}

void Exit_magic() {
    Standin_magic_exits++;
}

uint16_t Get_light_spell_strength() { return GameState.light_duration ? GameState.light_strength : 0; }

void Update_active_spells(uint32_t) {
    if (Standin_i50_log_count < 128) Standin_i50_log[Standin_i50_log_count] = "Update_active_spells";
    Standin_i50_log_count++;
}

namespace {
const TimedSpellEffect* member_effect(uint16_t member, uint16_t slot) {
    if (member < 1 || member > PARTY_SLOTS || slot >= TIMED_EFFECT_SLOTS) return nullptr;
    const uint16_t character = PartyList[member];
    if (character < 1 || character > PARTY_CHARACTERS) return nullptr;
    return &GameState.spell_effects[character - 1][slot];
}
}  // namespace

uint16_t Get_active_spell_duration(uint16_t member, uint16_t slot) {
    const TimedSpellEffect* e = member_effect(member, slot);
    return e ? e->duration : 0;
}

uint16_t Get_active_spell_strength(uint16_t member, uint16_t slot) {
    const TimedSpellEffect* e = member_effect(member, slot);
    return e && e->duration ? e->strength : 0;
}

// ---- The item menu's spell services ----
StandinInventoryCasts Standin_inventory_casts = {};
uint16_t Standin_learn_level = 1;
uint16_t Standin_spell_locations = 0xFFFF;
uint16_t Standin_cast_location = 0;

void Cast_spell_from_inventory(uint16_t member, uint16_t slot) {
    Standin_inventory_casts.count++;
    Standin_inventory_casts.member = member;
    Standin_inventory_casts.slot = slot;
}

void Learn_spell(uint32_t character, uint16_t spell_class, uint16_t spell) {
    if (spell_class >= SPELL_CLASS_COUNT || spell < 1 || spell > 30) return;
    ClaimedCharacter c(character);
    if (c) c->known_spells[spell_class] |= 1u << spell;
}

uint16_t Get_spell_learn_requirement(uint16_t, uint16_t) { return Standin_learn_level; }
uint16_t Get_spell_locations(uint16_t, uint16_t) { return Standin_spell_locations; }
uint16_t Get_cast_location() { return In_combat ? 5 : Standin_cast_location; }
