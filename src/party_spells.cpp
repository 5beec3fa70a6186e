// The spells that act on the party; see party_spells.h.
#include "src/party_spells.h"

#include <algorithm>

#include "src/game_state.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/map/automap_window.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/resting.h"
#include "src/sound.h"
#include "src/ui/popup.h"
#include "src/ui/text_window.h"

namespace {

// Scales one strength value into effects on the party. Most handlers go through party_spell, which
// plays the sound and hands a per-member routine to Apply_spell_to_members; the routine then works
// on one member's character, healing, clearing conditions or restoring points. The light and map
// spells need no member routine and call their own service. The map and rest handlers test their
// conditions before anything else happens, so a refused cast changes nothing here.
constexpr uint16_t kRestoredConditions[] = {1, 2, 4, 6, 7, 8, 9, 10, 11};
constexpr uint16_t FULL_REST_PERCENT = 100;

void play_spell_sound() {
    Play_sound_effect(PARTY_SPELL_SOUND, PARTY_SPELL_SOUND_PRIORITY, PARTY_SPELL_SOUND_VOLUME,
                      PARTY_SPELL_SOUND_VARIATION, 0);
}

// The party-spell shape: the sound, then the routine for every target.
void party_spell(uint16_t strength, SpellMemberRoutine* routine) {
    play_spell_sound();
    Apply_spell_to_members(strength, routine);
}

// Maximum life points x percent / 100 (the percent scaled by 100), at
// least 1.
int16_t share_of_maximum(uint16_t member, int32_t percent_x100) {
    // The product needs 32 bits: a maximum of 80 at strength 50 with factor 40 is 80 x 2000 =
    // 160000, which divided by 10000 gives 16. A maximum of 3 at strength 10 with factor 25
    // divides down to 0 and is raised to 1.
    const int32_t maximum = int16_t(Get_max_life_points(Member_character_data(member)));
    return int16_t(std::max<int32_t>(maximum * percent_x100 / 10000, 1));
}

void heal_small(uint16_t member, uint16_t strength) { Heal_member(member, strength, HEAL_FACTOR_SMALL); }
void heal_medium(uint16_t member, uint16_t strength) { Heal_member(member, strength, HEAL_FACTOR_MEDIUM); }
void heal_large(uint16_t member, uint16_t strength) { Heal_member(member, strength, HEAL_FACTOR_LARGE); }

// The condition is a template argument because a member routine receives only the member and the
// strength. Each instance is an ordinary function whose address party_spell can pass on; the
// strength has no influence on a cure.
template <uint16_t Condition>
void cure(uint16_t member, uint16_t) {
    Clear_condition(Member_character_data(member), Condition);
}

void show_refusal(uint16_t text) {
    Show_narration_window(System_text_address(text));
}

}  // namespace

void Heal_member(uint16_t member, uint16_t strength, uint16_t factor) {
    // An empty slot ends here, before its character handle is looked up.
    if (!Party_member_present(member)) return;
    Heal_party_member(member, share_of_maximum(member, int32_t(strength) * factor));
}

void Restore_member(uint16_t member, uint16_t strength) {
    if (!Party_member_present(member)) return;
    const uint32_t character = Member_character_data(member);
    for (uint16_t condition : kRestoredConditions) Clear_condition(character, condition);
    // Strength is already a percentage, so x 100 brings it to the scale share_of_maximum expects:
    // strength 50 on a maximum of 80 heals 80 x 5000 / 10000 = 40.
    Heal_party_member(member, share_of_maximum(member, int32_t(strength) * 100));
}

void Rest_member(uint16_t member, uint16_t) {
    Cure_exhaustion(member);
    Recover_party_points(member, FULL_REST_PERCENT);
}

void Spell_heal_small(uint16_t strength) { party_spell(strength, &heal_small); }
void Spell_heal_medium(uint16_t strength) { party_spell(strength, &heal_medium); }
void Spell_heal_large(uint16_t strength) { party_spell(strength, &heal_large); }
void Spell_cure_condition_1(uint16_t strength) { party_spell(strength, &cure<1>); }
void Spell_cure_condition_6(uint16_t strength) { party_spell(strength, &cure<6>); }
void Spell_cure_condition_7(uint16_t strength) { party_spell(strength, &cure<7>); }
void Spell_restore(uint16_t strength) { party_spell(strength, &Restore_member); }

void Spell_light(uint16_t strength) {
    play_spell_sound();
    Start_party_light(strength, strength);
}

void Spell_reveal_map(uint16_t) {
    if (!MapInfo.is_3d) {
        show_refusal(SPELL_TEXT_NOT_IN_2D);
        return;
    }
    play_spell_sound();
    Show_automap(REVEAL_MAP_FLAGS);
}

void Spell_rest(uint16_t strength) {
    // Exactly 8 hours is still refused; 9 is the first value that passes.
    if (GameState.hours_without_rest <= REST_SPELL_HOURS) {
        show_refusal(SPELL_TEXT_NOT_TIRED);
        return;
    }
    party_spell(strength, &Rest_member);
    // The counter is one value for the whole party, so it is reset once here and not in
    // Rest_member.
    GameState.hours_without_rest = 0;
}
