// The check of the party's chosen actions after the inventory was open in a
// combat; see participant_menu.h.
#include <cstring>

#include "src/backpack.h"
#include "src/combat/combat.h"
#include "src/combat/participant_menu.h"
#include "src/item_claims.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/party.h"
#include "src/prtlogic.h"

namespace {

constexpr uint16_t LAST_ITEM_SLOT = 33;

uint16_t word(const CombatParticipant& p, int i) {
    uint16_t v;
    std::memcpy(&v, p.parameters + 2 * i, sizeof v);
    return v;
}

SpellRequestRecord request_of(const CombatParticipant& p) {
    SpellRequestRecord r;
    std::memcpy(&r, p.parameters, sizeof r);
    return r;
}

bool move_blocked(const CombatParticipant& p) {
    const uint16_t length = word(p, 0);
    if (length < 1 || length > MAX_PATH_LENGTH) return false;
    return Square_occupant(word(p, length)) != nullptr;
}

// An attack that can no longer be made: its square emptied, the member
// unable to strike, or the weapon that decides its kind changed.
bool attack_impossible(const CombatParticipant& p, uint16_t conditions, bool long_range) {
    if (!Square_occupant(word(p, 0)) || (conditions & CONDITIONS_NO_ATTACK) || Get_damage(p.character_data) == 0)
        return true;
    const bool long_weapon = Find_equipped_item_type(p.character_data, ITEM_TYPE_LONG_WEAPON) != NO_SLOT;
    return long_range != long_weapon;
}

bool spell_impossible(const CombatParticipant& p, uint16_t conditions) {
    if (conditions & CONDITIONS_NO_SPELL) return true;
    const SpellRequestRecord r = request_of(p);
    // A spell the member could now pay only with life points is given up.
    return Can_cast_spell(p.character_data, r.Class, r.Number) == CANNOT_CAST ||
           Get_spell_cost(r.Class, r.Number) > Get_spell_points(p.character_data);
}

// The item in the request's slot no longer holds the chosen spell with a
// charge left.
bool item_gone(const CombatParticipant& p, uint16_t conditions) {
    if (conditions & CONDITIONS_AUTOMATIC) return true;
    const SpellRequestRecord r = request_of(p);
    if (r.Source_slot < 1 || r.Source_slot > LAST_ITEM_SLOT) return true;
    item_claims::Character c(p.character_data);
    if (!c || Item_packet_is_empty(c.slot(r.Source_slot)) || c.packet(r.Source_slot)->charges == 0) return true;
    item_claims::Item item(c.slot(r.Source_slot));
    return !item || item->spell_number == 0 || item->spell_class != r.Class || item->spell_number != r.Number;
}

}  // namespace

void Validate_party_actions() {
    for (uint16_t m = 1; m <= PARTY_PARTICIPANTS; m++)
        if (Party_member_present(m)) Validate_member_action(m);
}

void Validate_member_action(uint16_t member) {
    if (member < 1 || member > PARTY_PARTICIPANTS) return;
    CombatParticipant& p = Party_participants[member - 1];
    if (p.side == SIDE_NONE) return;
    const uint16_t conditions = uint16_t(Get_conditions(p.character_data));
    bool clear = false;
    switch (p.action) {
    case COMBAT_ACTION_MOVE: clear = move_blocked(p); break;
    case COMBAT_ACTION_CLOSE: clear = attack_impossible(p, conditions, false); break;
    case COMBAT_ACTION_LONG: clear = attack_impossible(p, conditions, true); break;
    case COMBAT_ACTION_SPELL: clear = spell_impossible(p, conditions) || !Spell_targets_remain(member); break;
    case COMBAT_ACTION_ITEM: clear = item_gone(p, conditions) || !Spell_targets_remain(member); break;
    default: break;
    }
    if (clear) p.action = COMBAT_ACTION_NONE;
}

uint16_t Spell_targets_remain(uint16_t member) {
    if (member < 1 || member > PARTY_PARTICIPANTS) return 0;
    const CombatParticipant& p = Party_participants[member - 1];
    const SpellRequestRecord r = request_of(p);
    uint32_t mask = r.Target_squares;
    // Only the kinds that ask for an occupant lose squares.
    if (!mask || r.Target_kind < TARGET_KIND_OCCUPIED || r.Target_kind > TARGET_KIND_OTHER_SIDE) return 1;
    for (uint16_t s = 0; s < COMBAT_SQUARES; s++)
        if ((mask >> s & 1) && !Target_kind_reaches(r.Target_kind, Square_occupant(s), &p)) mask &= ~(1u << s);
    return mask != 0;
}
