// Temporary effects: four slots per participant that combat spells start and
// the end of each round counts down.
#include <algorithm>

#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"

// Runs the temporary combat effects of a participant, where a slot is active exactly while its
// rounds count is nonzero. Set_temporary_effect works out the duration and either refreshes an
// active slot or applies the effect through start_effect; End_temporary_effect undoes it through
// end_effect. Two slots set conditions and one sets a participant flag, while the last changes
// character values and keeps the amounts in frenzy_added, so each start must be paired with one
// end.
const uint16_t Temporary_effect_start_texts[TEMPORARY_EFFECT_SLOTS] = {419, 739, 627, 422};
// Indexed by slot like the start texts; End_temporary_effect itself ends an effect silently.
const uint16_t Temporary_effect_expiry_texts[TEMPORARY_EFFECT_SLOTS] = {737, 740, 629, 738};

namespace {

constexpr int FRENZY_SKILLS = 3;
// Attribute 0, skills 0-2 and the damage base.
constexpr int FRENZY_VALUES = 1 + FRENZY_SKILLS + 1;
constexpr int PARTICIPANTS = PARTY_PARTICIPANTS + MONSTER_PARTICIPANTS;

// What the start of slot 3 added to each value, per participant, so that its
// end takes back exactly that much (a value scaled down again would drift).
int32_t frenzy_added[PARTICIPANTS][FRENZY_VALUES];

// Finds the row in frenzy_added from the record's address: party members come first, monsters
// follow, and a record in neither array gives -1.
int participant_index(uint32_t participant) {
    const CombatParticipant* p = Participant_at(participant);
    if (p >= Party_participants && p < Party_participants + PARTY_PARTICIPANTS) return int(p - Party_participants);
    if (p >= Monster_participants && p < Monster_participants + MONSTER_PARTICIPANTS)
        return PARTY_PARTICIPANTS + int(p - Monster_participants);
    return -1;
}

// Adds half, rounded down and capped: 15 becomes 22, and 30000 with the limit 32767 becomes 32767
// instead of 45000.
int32_t raised(int32_t value, int32_t limit) {
    return std::min(value * 150 / 100, limit);
}

void start_frenzy(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    // The price is a quarter of the current life points, rounded down: 43 costs 10, and fewer than
    // 4 cost nothing.
    Damage_participant(participant, uint16_t(Get_life_points(p.character_data) / 4));
    const uint32_t c = p.character_data;
    int32_t added[FRENZY_VALUES];
    const int32_t attribute = Get_attribute_base(c, 0);
    // Keeps the gain after rounding and capping, not a factor: 15 rises to 22, so 7 is stored and
    // 22 - 7 gives back 15.
    added[0] = raised(attribute, INT16_MAX) - attribute;
    Set_attribute_base(c, 0, int16_t(attribute + added[0]));
    for (uint16_t s = 0; s < FRENZY_SKILLS; s++) {
        const int32_t skill = Get_skill_base(c, s);
        added[1 + s] = raised(skill, INT16_MAX) - skill;
        Set_skill_base(c, s, int16_t(skill + added[1 + s]));
    }
    // Stays 0 when the record can't be claimed, so the end then takes no damage bonus back.
    added[FRENZY_VALUES - 1] = 0;
    {
        ClaimedCharacter record(c);
        if (record) {
            const int32_t damage = record->damage;
            added[FRENZY_VALUES - 1] = raised(damage, UINT16_MAX) - damage;
            record->damage = uint16_t(damage + added[FRENZY_VALUES - 1]);
        }
    }
    if (const int i = participant_index(participant); i >= 0) std::copy_n(added, FRENZY_VALUES, frenzy_added[i]);
}

void end_frenzy(uint32_t participant) {
    const uint32_t c = Participant_at(participant)->character_data;
    const int i = participant_index(participant);
    if (i < 0) return;
    const int32_t* added = frenzy_added[i];
    // The value may have dropped while the effect ran: with 7 added and 5 left, the result is 0,
    // not -2.
    Set_attribute_base(c, 0, int16_t(std::max<int32_t>(Get_attribute_base(c, 0) - added[0], 0)));
    for (uint16_t s = 0; s < FRENZY_SKILLS; s++)
        Set_skill_base(c, s, int16_t(std::max<int32_t>(Get_skill_base(c, s) - added[1 + s], 0)));
    ClaimedCharacter record(c);
    // Without the floor at 0, a negative difference would wrap in the unsigned field, -2 becoming
    // 65534.
    if (record) record->damage = uint16_t(std::max<int32_t>(record->damage - added[FRENZY_VALUES - 1], 0));
    std::fill_n(frenzy_added[i], FRENZY_VALUES, 0);
}

void start_effect(uint32_t participant, uint16_t slot) {
    CombatParticipant& p = *Participant_at(participant);
    switch (slot) {
    case EFFECT_DOUBLE_ATTACKS: p.flags |= PARTICIPANT_DOUBLE_ATTACKS; break;
    case EFFECT_NO_ACTIONS: Set_condition(p.character_data, CONDITION_NO_ACTIONS); break;
    case EFFECT_SKILLS_HALVED: Set_condition(p.character_data, CONDITION_SKILLS_HALVED); break;
    // The remaining slot; both public functions reject numbers beyond the table before they get
    // here.
    default: start_frenzy(participant); break;
    }
}

void end_effect(uint32_t participant, uint16_t slot) {
    CombatParticipant& p = *Participant_at(participant);
    switch (slot) {
    case EFFECT_DOUBLE_ATTACKS: p.flags &= uint16_t(~PARTICIPANT_DOUBLE_ATTACKS); break;
    case EFFECT_NO_ACTIONS: Clear_condition(p.character_data, CONDITION_NO_ACTIONS); break;
    case EFFECT_SKILLS_HALVED: Clear_condition(p.character_data, CONDITION_SKILLS_HALVED); break;
    default: end_frenzy(participant); break;
    }
}

}  // namespace

void Set_temporary_effect(uint32_t participant, uint16_t slot, uint16_t strength, uint16_t percent,
                          uint32_t comob) {
    if (slot >= TEMPORARY_EFFECT_SLOTS) return;
    // Strength times percent / 100 gives the rounds, at least 1, plus one more: 50 at 30 percent
    // gives 16, while any product below 200 gives 2. The product of two 16-bit values fits 32
    // bits.
    const uint32_t n = uint32_t(strength) * percent;
    // A count past 65535 stays at 65535: wrapped to 0 it would leave a
    // started effect idle, never to be undone.
    const uint16_t rounds = uint16_t(std::min<uint32_t>(1 + (n >= 200 ? n / 100 : 1), UINT16_MAX));
    TemporaryEffect& e = Participant_at(participant)->effects[slot];
    // An active effect only gets its count and strength replaced, not added up. Starting it again
    // would raise the already raised values and overwrite the amounts needed to undo the first
    // start. The slot keeps its first comob, so the new one is deleted.
    if (e.rounds != 0) {
        if (comob) Delete_COMOB(comob);
        e.rounds = rounds;
        e.strength = strength;
        return;
    }
    start_effect(participant, slot);
    Show_participant_message(participant, Temporary_effect_start_texts[slot]);
    // The start may have damaged the participant; its record stays in place.
    TemporaryEffect& started = Participant_at(participant)->effects[slot];
    started.comob = comob;
    started.rounds = rounds;
    started.strength = strength;
}

void End_temporary_effect(uint32_t participant, uint16_t slot) {
    if (slot >= TEMPORARY_EFFECT_SLOTS) return;
    TemporaryEffect& e = Participant_at(participant)->effects[slot];
    // An idle slot has nothing to undo, which makes repeated calls harmless and lets
    // End_all_temporary_effects visit every slot.
    if (e.rounds == 0) return;
    e.rounds = 0;
    e.strength = 0;
    end_effect(participant, slot);
    if (e.comob) Delete_COMOB(e.comob);
}

void End_all_temporary_effects(uint32_t participant) {
    for (uint16_t slot = 0; slot < TEMPORARY_EFFECT_SLOTS; slot++) End_temporary_effect(participant, slot);
}
