// Timed spell effects: the party's light and three bonuses per party
// character, kept in the game state and counted down once per game hour;
// see magic.h.
#include <algorithm>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/magic.h"

namespace {

TimedSpellEffect* effect_at(uint32_t address) { return Game_ToHostAs<TimedSpellEffect>(address); }

// The slot of member 1-6's character, or null: no member, a slot past 2, or
// a character number outside the 12 entries.
TimedSpellEffect* member_slot(uint16_t member, uint8_t slot) {
    if (member < 1 || member > PARTY_SLOTS || slot >= TIMED_EFFECT_SLOTS) return nullptr;
    const uint16_t character = PartyList[member];
    if (character < 1 || character > PARTY_CHARACTERS) return nullptr;
    return &GameState.spell_effects[character - 1][slot];
}

}  // namespace

uint32_t Party_light_address() {
    static_assert(offsetof(GameStateBlock, light_strength) == offsetof(GameStateBlock, light_duration) + 2,
                  "PartyLight is a TimedSpellEffect: duration, then strength");
    return Game_ToGame(&GameState.light_duration);
}

void Count_down_spell_effect(uint32_t effect) {
    TimedSpellEffect* e = effect_at(effect);
    if (!e->duration) return;
    if (--e->duration == 0) e->strength = 0;
}

void Update_active_spells() {
    Count_down_spell_effect(Party_light_address());
    for (auto& entry : GameState.spell_effects)
        for (TimedSpellEffect& slot : entry) Count_down_spell_effect(Game_ToGame(&slot));
}

void Add_timed_spell_effect(uint32_t effect, uint16_t duration, uint16_t strength) {
    TimedSpellEffect* e = effect_at(effect);
    if (!e->duration) {
        e->duration = duration;
        e->strength = strength;
        return;
    }
    // A sum past the field's range stops there rather than wrapping into a
    // short effect.
    e->duration = uint16_t(std::min<uint32_t>(uint32_t(e->duration) + duration, 0xFFFF));
    if (int32_t(strength) > int32_t(int16_t(e->strength))) e->strength = strength;
}

void Start_timed_spell_effect(uint16_t member, uint8_t slot, uint16_t duration, uint16_t strength) {
    TimedSpellEffect* e = member_slot(member, slot);
    if (!e || e->duration) return;
    Add_timed_spell_effect(Game_ToGame(e), duration, strength);
}

void Start_party_light(uint16_t duration, uint16_t strength) {
    Add_timed_spell_effect(Party_light_address(), duration, strength);
}

uint16_t Get_active_spell_strength(uint16_t member, uint8_t slot) {
    const TimedSpellEffect* e = member_slot(member, slot);
    return e && e->duration ? e->strength : 0;
}

uint16_t Get_active_spell_duration(uint16_t member, uint8_t slot) {
    const TimedSpellEffect* e = member_slot(member, slot);
    return e ? e->duration : 0;
}

uint16_t Get_light_spell_strength() {
    const TimedSpellEffect* light = effect_at(Party_light_address());
    return light->duration ? light->strength : 0;
}
