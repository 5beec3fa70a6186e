// The monsters' choice of action: strategies, the ability draw and the tries
// of spell, close-range and long-range attack.
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/combat/combat.h"
#include "src/combat/monster_ai.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/loot.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/prtlogic.h"

using item_claims::Character;
using item_claims::Item;

namespace {

// Decides what a monster does in its turn and records it in the participant's action and
// parameters. Choose_monster_action takes the strategy row, lets its fight test decide between
// retreat and fighting, renews the target if needed and hands over to Pick_monster_action. That
// draws among the abilities in action_options until a try sets an action. The spell try fills the
// request itself, while the weapon tries go through the aiming routines and may first equip
// something from the backpack. A try that finds its ability useless can clear the bits in
// action_options, which also affects later choices.
constexpr uint16_t CONDITIONS_NO_SPELLS = 0xF31;
// These bits are all contained in CONDITIONS_NO_SPELLS, so a condition that stops attacks stops
// spells as well.
constexpr uint16_t CONDITIONS_NO_ATTACKS = 0x331;
constexpr uint8_t CHARACTER_NEVER_RETREATS = 0x80;
constexpr uint16_t SPELL_IN_COMBAT = 0x20;
// The target types that aim at the monsters' opponents, the party (for a
// monster's spell, "monster" stands for its opponent).
constexpr uint16_t TARGET_ONE = SPELL_TARGET_MONSTER, TARGET_ROW = SPELL_TARGET_MONSTER_ROW,
                   TARGET_ALL = SPELL_TARGET_MONSTERS;
constexpr uint16_t SPELL_TARGETS_OPPONENTS = TARGET_ONE | TARGET_ROW | TARGET_ALL;

CombatParticipant& participant_of(uint32_t participant) { return *Participant_at(participant); }

// The same number indexes Battlefield and gives the bit of the square in the target masks.
uint16_t square_of(const CombatParticipant& p) { return uint16_t(p.row * COMBAT_COLUMNS + p.column); }

// At least 1, because the morale test divides by it.
uint16_t group_size() { return Monster_count ? Monster_count : 1; }

// Life points in percent of the maximum (which is at least 1).
int32_t life_percent(uint32_t character) {
    const int32_t max = Get_max_life_points(character);
    // Multiplying before dividing keeps the fraction: 15 of 40 points give 1500 / 40 = 37 percent.
    return int32_t(Get_life_points(character)) * 100 / (max ? max : 1);
}

uint8_t courage(uint32_t character) {
    Character c(character);
    // With 0 the morale test fails at any loss of 0 or more, so an unavailable character leads to
    // retreat there.
    return c ? c->combat_value : 0;
}

// The item type of a packet that the monster's searches may use, 0 for an
// empty or broken packet.
struct SlotItem {
    uint8_t type = 0;
    uint8_t ammunition = 0;
};
SlotItem slot_item(uint32_t character, uint16_t slot) {
    Character c(character);
    if (!c || Item_packet_is_empty(c.slot(slot)) || (c.packet(slot)->flags & PACKET_BROKEN)) return {};
    Item item(c.slot(slot));
    if (!item) return {};
    return SlotItem{item->type, item->ammunition_kind};
}

// The free body slot of the monster's own where the item of the slot can be
// worn, NO_SLOT for none.
uint16_t body_slot_for(uint32_t character, uint16_t slot) {
    Character c(character);
    if (!c) return NO_SLOT;
    const uint32_t data = Get_item_data(c.slot(slot));
    if (!data) return NO_SLOT;
    // The search reads the item data, so the release must come after it. The early return above
    // has obtained no data to release.
    const uint16_t body = Find_character_body_slot_for_item(character, data);
    Release_item_data();
    return body;
}

// One unit of the backpack slot moves into the body slot.
ItemPacket g_moving_unit;
void move_one_unit(uint32_t character, uint16_t slot, uint16_t body_slot) {
    {
        Character c(character);
        if (!c) return;
        // The packet is copied while the unit is still in the slot, because the removal below may
        // empty it. The inner block ends the use of c before the calls that work on the character
        // by handle.
        g_moving_unit = *c.packet(slot);
    }
    Remove_items_from_slot(character, slot, 1);
    Equip_item_from_packet(character, Game_ToGame(&g_moving_unit), body_slot);
}

// The first backpack slot, from 10 on, whose item has the type (and, for
// ammunition, the kind); NO_SLOT for none.
uint16_t find_in_backpack(uint32_t character, uint16_t from, uint8_t type, uint8_t kind) {
    for (uint16_t s = from; s < FIRST_BACKPACK_SLOT + BACKPACK_SLOT_COUNT; s++) {
        const SlotItem i = slot_item(character, s);
        // The kind is compared for missiles; for other types it is ignored.
        if (i.type == type && (type != ITEM_TYPE_MISSILE || i.ammunition == kind)) return s;
    }
    return NO_SLOT;
}

uint16_t do_fight_test(uint32_t routine, uint32_t participant, uint32_t strategy) {
    auto* test = Game_RoutinePtr<MonsterFightTest>(routine);
    // A row without a fight test counts as willing to fight.
    return test ? test(participant, strategy) : 1;
}

bool target_on_field(uint32_t target) {
    if (!target) return false;
    const CombatParticipant& t = participant_of(target);
    // The limits match the six columns and five rows of the battlefield. A target that fails here
    // is chosen anew by Choose_monster_action.
    return !(t.flags & PARTICIPANT_OFF_FIELD) && t.column <= 5 && t.row <= 4;
}

void set_condition_of(uint32_t target, uint16_t condition) {
    Set_condition(participant_of(target).character_data, condition);
}

// The last resort of both attack tries: a weapon from the backpack, aimed
// by its type.
void aim_with_backpack_weapon(uint32_t participant) {
    const uint32_t h = participant_of(participant).character_data;
    const uint16_t r = Take_weapon_from_backpack(participant);
    // Take_weapon_from_backpack also reports a close weapon when the monster merely has damage of
    // its own. The lookup then finds no such item, and the attack is aimed with NO_SLOT as in
    // Choose_close_attack.
    if (r == ITEM_TYPE_CLOSE_WEAPON) Aim_close_attack(participant, Find_equipped_item_type(h, ITEM_TYPE_CLOSE_WEAPON));
    else if (r == ITEM_TYPE_LONG_WEAPON)
        Aim_long_range_attack(participant, Find_equipped_item_type(h, ITEM_TYPE_LONG_WEAPON));
}

}  // namespace

// ---- Strategies -----------------------------------------------------------------

MonsterStrategy MonsterStrategyTable[MONSTER_STRATEGIES];

// Bit 1 has six of the sixteen entries, bit 2 four and bit 4 six. Draws of bits no longer in the
// mask are repeated, so the weights are relative: with 1 and 2 left, the chances are 6 to 4.
const uint16_t AbilityDrawTable[16] = {1, 1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 2, 2};

uint32_t Get_monster_strategy(uint32_t participant) {
    // The table is filled at the first call, and the fight test of row 0 marks it as filled. That
    // row must therefore keep a nonzero fight test, or the table would be rebuilt at every call.
    if (!MonsterStrategyTable[0].fight_test) {
        const uint32_t morale = Game_RoutineId(&Standard_morale_test);
        const MonsterStrategy rows[MONSTER_STRATEGIES] = {
            {morale, 0, 0},
            {Game_RoutineId(&Group_intact_test), 0, 0},
            {morale, Game_RoutineId(&Target_weakest_opponent), 0},
            {morale, 0, Game_RoutineId(&Hit_inflicts_condition_8)},
            {morale, 0, Game_RoutineId(&Hit_inflicts_condition_8_or_1)},
            {morale, 0, Game_RoutineId(&Hit_inflicts_condition_2_10_or_1)},
            {Game_RoutineId(&Outnumber_and_health_test), 0, 0},
            {Game_RoutineId(&Caster_position_test), 0, 0},
            {morale, Game_RoutineId(&Target_random_opponent_but_first),
             Game_RoutineId(&Hit_ends_battle_when_party_is_small)},
        };
        std::memcpy(MonsterStrategyTable, rows, sizeof rows);
    }
    uint16_t n = participant_of(participant).strategy;
    // Strategies are numbered from 1. Zero and numbers past the table fall back to the first row,
    // which keeps the index below in range.
    if (n == 0 || n > MONSTER_STRATEGIES) n = 1;
    return Game_ToGame(&MonsterStrategyTable[n - 1]);
}

uint16_t Standard_morale_test(uint32_t participant, uint32_t) {
    const CombatParticipant& p = participant_of(participant);
    // The share of the group that is gone, averaged below with the monster's own loss of life.
    // With 3 of 4 monsters left and half its life, the losses are 25 and 50, the mean is 37, and
    // the monster fights if its courage is 38 or more.
    const int32_t group_loss = 100 - int32_t(uint32_t(Count_monsters_on_field()) * 100u / group_size());
    const int32_t own_loss = 100 - life_percent(p.character_data);
    const int16_t v = int16_t((group_loss + own_loss) / 2);
    return v < int16_t(courage(p.character_data)) ? 1 : 0;
}

uint16_t Group_intact_test(uint32_t, uint32_t) { return Count_monsters_on_field() == group_size() ? 1 : 0; }

uint16_t Outnumber_and_health_test(uint32_t participant, uint32_t) {
    const CombatParticipant& p = participant_of(participant);
    // Equal numbers are enough to go on to the health test.
    if (Count_monsters_on_field() < Count_able_party_on_field()) return 0;
    // The life needed grows with the row: 25 percent in row 0, 50 in row 1, 75 in row 2 and 100 in
    // row 3.
    return life_percent(p.character_data) >= 25 * (int32_t(p.row) + 1) ? 1 : 0;
}

uint16_t Caster_position_test(uint32_t participant, uint32_t strategy) {
    const CombatParticipant& p = participant_of(participant);
    // While it has spell points the monster stays as long as it stands in row 0 or 1, whatever its
    // losses. Without them the ordinary morale test decides.
    if (Get_spell_points(p.character_data)) return p.row <= 1 ? 1 : 0;
    return Standard_morale_test(participant, strategy);
}

uint32_t Target_weakest_opponent(uint32_t participant, uint32_t) {
    const CombatParticipant& p = participant_of(participant);
    uint32_t best = 0;
    uint16_t fewest = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const uint32_t o = Battlefield[s].participant;
        if (!o || participant_of(o).side == p.side) continue;
        const uint16_t life = Get_life_points(participant_of(o).character_data);
        // The strict comparison leaves ties with the lower square number. Testing best first lets
        // the first opponent in, whatever its life, since fewest starts at 0.
        if (!best || life < fewest) {
            best = o;
            fewest = life;
        }
    }
    return best;
}

uint32_t Target_random_opponent_but_first(uint32_t participant, uint32_t) {
    uint32_t mask = Get_enemy_squares(participant);
    const CombatParticipant& first = Party_participants[0];
    // The square is removed after the field check, because the position of a participant off the
    // field must not clear another opponent's bit. If the first member was the last candidate, the
    // mask becomes empty and the result is 0.
    if (On_field(first)) mask &= ~(1u << square_of(first));
    const uint16_t s = Pick_random_square(mask);
    return s == NO_SQUARE ? 0 : Battlefield[s].participant;
}

void Hit_inflicts_condition_8(uint32_t, uint32_t target, uint32_t) {
    if (Probe_value(10, 100)) set_condition_of(target, 8);
}

void Hit_inflicts_condition_8_or_1(uint32_t, uint32_t target, uint32_t) {
    if (!Probe_value(10, 100)) return;
    // The draw is made after the probe has succeeded, so a failed probe does not use up this
    // random number. Even draws give 8, odd ones 1.
    set_condition_of(target, Game_rand("Hit_inflicts_condition_8_or_1") % 2 == 0 ? 8 : 1);
}

void Hit_inflicts_condition_2_10_or_1(uint32_t, uint32_t target, uint32_t) {
    if (!Probe_value(10, 100)) return;
    static constexpr uint16_t conditions[3] = {2, 10, 1};
    set_condition_of(target, conditions[Game_rand("Hit_inflicts_condition_2_10_or_1") % 3]);
}

void Hit_ends_battle_when_party_is_small(uint32_t, uint32_t, uint32_t) {
    const uint16_t members = Count_party_members();
    // Two fewer than the party's size, but at least 1: six members give 4, so the battle ends once
    // four or fewer live. Parties of one to three members give 1.
    const uint16_t threshold = members < 3 ? 1 : uint16_t(members - 2);
    if (Count_living_members() <= threshold) Combat_result = COMBAT_BROKEN_OFF;
}

// ---- The choice -----------------------------------------------------------------

void Choose_monster_action(uint32_t participant) {
    CombatParticipant& p = participant_of(participant);
    p.action = COMBAT_ACTION_NONE;
    const uint32_t strategy = Get_monster_strategy(participant);
    const MonsterStrategy& s = *Game_ToHostAs<MonsterStrategy>(strategy);
    // The flag is tested first, so for such a character the fight test is not run at all.
    const bool fights = (Get_character_flags(p.character_data) & CHARACTER_NEVER_RETREATS) ||
                        do_fight_test(s.fight_test, participant, strategy) == 1;
    if (!fights) {
        Retreat_monster(participant);
        return;
    }
    // A target still on the field is kept from earlier choices. Otherwise the strategy may name a
    // new one; with no routine it becomes 0, and the spell try picks its own squares.
    if (!target_on_field(p.ai_target)) {
        auto* choose = Game_RoutinePtr<MonsterChooseTarget>(s.choose_target);
        p.ai_target = choose ? choose(participant, strategy) : 0;
    }
    Pick_monster_action(participant);
}

void Pick_monster_action(uint32_t participant) {
    CombatParticipant& p = participant_of(participant);
    p.action = COMBAT_ACTION_NONE;
    // A local copy of the ability bits that no try changes, so the draw ends
    // whatever the word holds.
    uint16_t mask = p.action_options & (MONSTER_MAY_CAST | MONSTER_MAY_CLOSE | MONSTER_MAY_LONG);
    while (mask) {
        const uint16_t bit = AbilityDrawTable[Game_rand("Pick_monster_action") & 15];
        if (!(mask & bit)) continue;
        // The bit is cleared before the try, so each ability is tried at most once per call. When
        // all of them fail, the action stays COMBAT_ACTION_NONE.
        mask = uint16_t(mask & ~bit);
        if (bit == MONSTER_MAY_CAST) Choose_monster_spell(participant);
        else if (bit == MONSTER_MAY_CLOSE) Choose_close_attack(participant);
        else Choose_long_range_attack(participant);
        if (p.action != COMBAT_ACTION_NONE) return;
    }
}

void Choose_monster_spell(uint32_t participant) {
    CombatParticipant& p = participant_of(participant);
    p.action = COMBAT_ACTION_NONE;
    const uint32_t h = p.character_data;
    // Clearing the bit in the participant, not just in the local mask of Pick_monster_action,
    // keeps later choices from drawing spells while it stays clear.
    const auto give_up = [&] { p.action_options = uint16_t(p.action_options & ~MONSTER_MAY_CAST); };
    if ((Participant_conditions(p) & CONDITIONS_NO_SPELLS) || !Get_spell_points(h)) return give_up();
    // The lowest implemented class that the character has is used; higher classes are not looked
    // at, even if this one yields no spell.
    uint16_t k = 0;
    while (k < SPELL_CLASSES && !(Is_spell_class_implemented(k) && Character_has_spell_class(h, k))) k++;
    if (k == SPELL_CLASSES) return give_up();
    uint32_t spells = 0;
    uint16_t summary = 0;
    for (uint16_t n = 1; n <= SpellClassCounts[k]; n++) {
        if (!Is_spell_implemented(k, n) || !Character_knows_spell(h, k, n) ||
            !(Get_spell_locations(k, n) & SPELL_IN_COMBAT) || !Get_spell_cost(k, n))
            continue;
        // Bit n stands for spell n, and since numbers start at 1, bit 0 stays clear. The summary
        // gathers the opponent target types of all usable spells, so the filter below can be set
        // to a type that is present.
        spells |= 1u << n;
        summary = uint16_t(summary | (Get_spell_targets(k, n) & SPELL_TARGETS_OPPONENTS));
    }
    if (!spells || !summary) return give_up();
    uint16_t filter = SPELL_TARGETS_OPPONENTS;
    // With a chosen target the narrowest available type wins: one opponent, then a row, then the
    // whole party. Without one, any of the three types may be drawn.
    if (p.ai_target) filter = (summary & TARGET_ONE) ? TARGET_ONE : (summary & TARGET_ROW) ? TARGET_ROW : TARGET_ALL;
    const uint16_t n = Pick_random_spell(k, spells, filter);
    uint32_t squares = 0;
    if (p.ai_target) {
        const CombatParticipant& t = participant_of(p.ai_target);
        if (filter == TARGET_ONE) squares = 1u << square_of(t);
        else if (filter == TARGET_ROW) squares = 0x3Fu << (t.row * COMBAT_COLUMNS);
        else squares = PARTY_ROWS_MASK;
    } else if (n) {
        const uint16_t type = Get_spell_targets(k, n);
        if (type == TARGET_ONE) {
            const uint16_t s = Pick_random_opponent_square(participant);
            if (s != NO_SQUARE) squares = 1u << s;
        } else if (type == TARGET_ROW) {
            // The fuller of rows 3 and 4 is taken; equal counts give row 4.
            const uint16_t row = Count_opponents_in_row(participant, 3) > Count_opponents_in_row(participant, 4) ? 3 : 4;
            squares = 0x3Fu << (row * COMBAT_COLUMNS);
        } else if (type == TARGET_ALL) {
            squares = PARTY_ROWS_MASK;
        }
    }
    if (!n) return;
    SpellRequestRecord request;
    // The parameters are copied out, changed and copied back, so any field not assigned here keeps
    // its earlier content.
    std::memcpy(&request, p.parameters, sizeof request);
    request.Class = k;
    request.Number = n;
    request.Source_slot = NO_SLOT;
    request.Target_slot = NO_SLOT;
    request.Caster_member = 0xFFFF;
    request.Caster_handle = h;
    request.Caster_participant = participant;
    request.Target_squares = squares;
    request.Target_kind = TARGET_KIND_OTHER_SIDE;
    std::memcpy(p.parameters, &request, sizeof request);
    // Setting the action comes last and is what ends the draw in Pick_monster_action.
    p.action = COMBAT_ACTION_SPELL;
}

uint16_t Pick_random_spell(uint16_t spell_class, uint32_t spell_mask, uint16_t target_filter) {
    if (spell_class >= SPELL_CLASSES) return 0;
    const auto candidate = [&](uint16_t n) {
        return (spell_mask >> n & 1) && (Get_spell_targets(spell_class, n) & target_filter);
    };
    uint16_t count = 0;
    for (uint16_t n = 1; n <= SpellClassCounts[spell_class]; n++) count = uint16_t(count + candidate(n));
    // Returning here avoids a modulo by 0 and uses no random number.
    if (!count) return 0;
    // An index among the candidates, counted down in the loop below. With candidates 2, 5 and 7
    // and r = 1, spell 2 lowers r to 0 and spell 5 is returned.
    uint16_t r = uint16_t(Game_rand("Pick_random_spell") % count);
    for (uint16_t n = 1; n <= SpellClassCounts[spell_class]; n++)
        if (candidate(n) && r-- == 0) return n;
    return 0;
}

void Choose_close_attack(uint32_t participant) {
    const CombatParticipant& p = participant_of(participant);
    const uint32_t h = p.character_data;
    // Unlike the spell try, this leaves the ability bit set, so the attack is possible again once
    // the condition has passed.
    if (Participant_conditions(p) & CONDITIONS_NO_ATTACKS) return;
    if (const uint16_t slot = Find_equipped_item_type(h, ITEM_TYPE_CLOSE_WEAPON); slot != NO_SLOT)
        return Aim_close_attack(participant, slot);
    // A monster with damage of its own attacks without a weapon, so its backpack is left
    // untouched.
    if (Get_damage(h)) return Aim_close_attack(participant, NO_SLOT);
    aim_with_backpack_weapon(participant);
}

void Choose_long_range_attack(uint32_t participant) {
    const CombatParticipant& p = participant_of(participant);
    const uint32_t h = p.character_data;
    if (Participant_conditions(p) & CONDITIONS_NO_ATTACKS) return;
    if (const uint16_t w = Find_equipped_item_type(h, ITEM_TYPE_LONG_WEAPON);
        w != NO_SLOT && Weapon_has_ammunition(participant, w))
        return Aim_long_range_attack(participant, w);
    // Reached without a long-range weapon in use or with one that lacks ammunition. The search may
    // end in a close attack, if that is the first usable weapon in the backpack.
    aim_with_backpack_weapon(participant);
}

uint16_t Weapon_has_ammunition(uint32_t participant, uint16_t body_slot) {
    const uint32_t h = participant_of(participant).character_data;
    if (body_slot < 1 || body_slot >= FIRST_BACKPACK_SLOT) return 0;
    uint8_t kind;
    {
        Character c(h);
        if (!c || Item_packet_is_empty(c.slot(body_slot))) return 0;
        Item weapon(c.slot(body_slot));
        if (!weapon || weapon->type != ITEM_TYPE_LONG_WEAPON) return 0;
        // The kind is copied out because the weapon is accessible just within this block.
        kind = weapon->ammunition_kind;
    }
    // A weapon of kind 0 needs no ammunition.
    if (!kind) return 1;
    // Body slots alone are searched: missiles still in the backpack do not count until
    // Take_weapon_from_backpack has equipped them.
    for (uint16_t s = 1; s < FIRST_BACKPACK_SLOT; s++) {
        const SlotItem i = slot_item(h, s);
        if (i.type == ITEM_TYPE_MISSILE && i.ammunition == kind) return 1;
    }
    return 0;
}

uint16_t Take_weapon_from_backpack(uint32_t participant) {
    CombatParticipant& p = participant_of(participant);
    const uint32_t h = p.character_data;
    {
        Character c(h);
        if (!c) return NO_SLOT;
        // The held item goes to the loot first, which frees the slot for the body slot search
        // below. This happens even if no replacement is found afterwards.
        if (!Item_packet_is_empty(c.slot(WEAPON_SLOT))) {
            Add_loot_item(c.slot(WEAPON_SLOT));
            // The character is released before the removal, which works on it by handle. The loot
            // call has to come earlier, while the packet is still filled.
            c.release();
            Remove_items_from_slot(h, WEAPON_SLOT, 1);
        }
    }
    for (uint16_t s = FIRST_BACKPACK_SLOT; s < FIRST_BACKPACK_SLOT + BACKPACK_SLOT_COUNT; s++) {
        const SlotItem i = slot_item(h, s);
        if (i.type != ITEM_TYPE_CLOSE_WEAPON && i.type != ITEM_TYPE_LONG_WEAPON) continue;
        // A weapon that needs ammunition qualifies if a matching missile is in the backpack and
        // fits a free body slot; otherwise the search goes on. One missile is equipped before the
        // weapon itself.
        if (i.type == ITEM_TYPE_LONG_WEAPON && i.ammunition) {
            const uint16_t ammunition = find_in_backpack(h, FIRST_BACKPACK_SLOT, ITEM_TYPE_MISSILE, i.ammunition);
            if (ammunition == NO_SLOT) continue;
            const uint16_t body = body_slot_for(h, ammunition);
            if (body == NO_SLOT) continue;
            move_one_unit(h, ammunition, body);
        }
        const uint16_t body = body_slot_for(h, s);
        // The search ends at the first weapon that cannot be worn, and the ability bits stay as
        // they were.
        if (body == NO_SLOT) return NO_SLOT;
        move_one_unit(h, s, body);
        return i.type;
    }
    // With no weapon found, damage of its own still allows a close attack, reported as if a close
    // weapon had been taken.
    if (Get_damage(h)) return ITEM_TYPE_CLOSE_WEAPON;
    // Neither weapon nor own damage is left, so both attack abilities are dropped for later
    // choices. Pick_monster_action works on its own copy and may still try the other one in this
    // turn.
    p.action_options = uint16_t(p.action_options & ~(MONSTER_MAY_CLOSE | MONSTER_MAY_LONG));
    return NO_SLOT;
}
