// The spells that act on the party itself: healing, curing conditions,
// restoring, light, revealing the map and resting. Each is a handler of
// SpellHandlerTable (one argument, the strength 1-100; 50 from an item);
// the party spells play sound 38 and hand every target member of the
// SpellRequest to a per-member routine (Apply_spell_to_members), so they
// work in combat as outside it.
//
//   CLASS:NUMBER  HANDLER                  EFFECT
//   0:9           Spell_heal_small         Heal_member, factor 25
//   0:17, 18, 19  Spell_cure_condition_6, _7, _1   the condition cleared
//   0:21          Spell_light              Start_party_light(strength, strength)
//   1:1, 1:3      Spell_restore            Restore_member
//   1:2           Spell_reveal_map         3D: the automap with flags 15; else text 600
//   1:5           Spell_heal_large         Heal_member, factor 60
//   1:11          Spell_rest               above 8 hours without rest: Rest_member
//                                          for the targets, the hours to 0; else text 413
//   2:7           Spell_heal_medium        Heal_member, factor 40
// The two refusals (text 600 and 413) play no sound; the spell is paid all
// the same.
#pragma once

#include <cstdint>

constexpr uint16_t PARTY_SPELL_SOUND = 38;
constexpr uint16_t PARTY_SPELL_SOUND_PRIORITY = 80, PARTY_SPELL_SOUND_VOLUME = 100,
                   PARTY_SPELL_SOUND_VARIATION = 50;
constexpr uint16_t HEAL_FACTOR_SMALL = 25, HEAL_FACTOR_MEDIUM = 40, HEAL_FACTOR_LARGE = 60;
// The automap shows everything its flags can show.
constexpr uint16_t REVEAL_MAP_FLAGS = 15;
// Hours without rest after which the rest spell works: more than this.
constexpr uint16_t REST_SPELL_HOURS = 8;
constexpr uint16_t SPELL_TEXT_NOT_IN_2D = 600;
constexpr uint16_t SPELL_TEXT_NOT_TIRED = 413;

void Spell_heal_small(uint16_t strength);
void Spell_heal_medium(uint16_t strength);
void Spell_heal_large(uint16_t strength);
void Spell_cure_condition_1(uint16_t strength);
void Spell_cure_condition_6(uint16_t strength);
void Spell_cure_condition_7(uint16_t strength);
void Spell_restore(uint16_t strength);
void Spell_light(uint16_t strength);
void Spell_reveal_map(uint16_t strength);
void Spell_rest(uint16_t strength);

// The per-member routines (member 1-6).
// Maximum life points (with item bonuses, read signed) x strength x factor
// / 10000, at least 1, healed through Heal_party_member.
void Heal_member(uint16_t member, uint16_t strength, uint16_t factor);
// Clears conditions 1, 2, 4, 6, 7, 8, 9, 10 and 11 (dead, exhausted and 5
// stay), then heals maximum x strength / 100, at least 1.
void Restore_member(uint16_t member, uint16_t strength);
// Cures exhaustion, then recovers the points of a full rest (100 %).
void Rest_member(uint16_t member, uint16_t strength);
