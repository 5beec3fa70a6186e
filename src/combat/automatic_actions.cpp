// Automatic actions: what participants under conditions 8 (retreat) and 10
// (random action) do in a round, chosen before the round list is built.
#include <cstring>

#include "platform/clib_rand.h"
#include "src/backpack.h"
#include "src/combat/combat.h"
#include "src/prtlogic.h"

namespace {

// The row a retreat leads to. A party member already there may flee, and Choose_retreat_move ends
// its path on reaching it.
constexpr uint16_t BACK_ROW = 4;

// Words are copied bytewise into the parameter bytes: index 0 is at byte 0 and index 3 at byte 6.
// For a move, word 0 is the path length and the squares follow.
void set_word(CombatParticipant& p, int index, uint16_t value) {
    std::memcpy(p.parameters + 2 * index, &value, 2);
}

// The squares p can move to that no side-mate has chosen already.
uint32_t free_squares(uint32_t participant) {
    return Get_reachable_squares(participant) & ~Get_move_target_squares(participant);
}

// The target squares of the participant's side 3 for a moment: everyone else.
uint32_t squares_of_everyone(CombatParticipant& p, bool adjacent) {
    // The participant's own side is changed, not just a search argument. Its own square then has
    // the same side as the search and is left out, while both real sides count as enemies. The old
    // side must be restored before anything else reads it.
    const uint16_t side = p.side;
    p.side = SIDE_EVERYONE;
    const uint32_t a = Participant_address(p);
    const uint32_t mask = adjacent ? Get_adjacent_enemy_squares(a) : Get_enemy_squares(a);
    p.side = side;
    return mask;
}

}  // namespace

void Set_automatic_actions() {
    for (CombatParticipant& p : Party_participants)
        if (p.side == SIDE_PARTY && (p.flags & PARTICIPANT_AUTOMATIC)) Choose_automatic_action(Participant_address(p));
    // The loop is bounded by the array size as well as by Monster_count, so a count too high can't
    // run past the array.
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        CombatParticipant& p = Monster_participants[i];
        if (p.side == SIDE_MONSTER && (p.flags & PARTICIPANT_AUTOMATIC))
            Choose_automatic_action(Participant_address(p));
    }
}

void Choose_automatic_action(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    // The action is cleared first, so every early return below leaves the participant doing
    // nothing. Paralysis is tested before the other conditions and wins over them; retreat in turn
    // wins over random action.
    p.action = COMBAT_ACTION_NONE;
    const uint16_t conditions = Participant_conditions(p);
    if (conditions & (1u << CONDITION_PARALYSED)) return;
    if (conditions & (1u << CONDITION_RETREAT)) {
        if (p.column >= COMBAT_COLUMNS || p.row > BACK_ROW) return;
        if (p.side != SIDE_PARTY) {
            Retreat_monster(participant);
        } else if (p.row == BACK_ROW && !(conditions & CONDITIONS_NO_FLEEING)) {
            p.action = COMBAT_ACTION_FLEE;
        } else {
            Choose_retreat_move(participant);
        }
        return;
    }
    if (conditions & (1u << CONDITION_RANDOM)) {
        // Remainders 4 to 7 try a move first and 0 to 3 an attack first, an even split. The other
        // choice is tried only if the first left no action.
        if (Game_rand("Choose_automatic_action") % 8 > 3) {
            Choose_random_move(participant);
            if (p.action == COMBAT_ACTION_NONE) Choose_random_attack(participant);
        } else {
            Choose_random_attack(participant);
            if (p.action == COMBAT_ACTION_NONE) Choose_random_move(participant);
        }
    }
}

// Builds a path towards the back row one step at a time. It prefers straight back, then diagonally
// back, then sideways, and stops when no such square is free.
void Choose_retreat_move(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    uint32_t free = free_squares(participant);
    if (!free) return;
    const uint16_t range = Get_move_range(participant);
    uint16_t length = 0;
    uint16_t c = p.column, r = p.row;
    uint16_t s = uint16_t(r * COMBAT_COLUMNS + c);
    uint16_t path[MAX_PATH_LENGTH];
    while (length < range && r != BACK_ROW) {
        if (free >> ((r + 1) * COMBAT_COLUMNS + c) & 1) {
            r++;
        } else if (const uint16_t below = Step_sideways_randomly(c, uint16_t(r + 1), free); below != c) {
            c = below;
            r++;
        } else if (const uint16_t beside = Step_sideways_randomly(c, r, free); beside != c) {
            c = beside;
        } else {
            break;
        }
        // The square just left is removed from the free ones, so sideways steps can't go back and
        // forth between two squares.
        free &= ~(1u << s);
        s = uint16_t(r * COMBAT_COLUMNS + c);
        path[length++] = s;
    }
    if (length == 0) return;
    p.action = COMBAT_ACTION_MOVE;
    set_word(p, 0, length);
    // The last square lands in word number length, where Get_move_target_squares looks for the
    // target: a path of 3 fills words 1 to 3.
    for (uint16_t i = 0; i < length; i++) set_word(p, 1 + i, path[i]);
}

void Choose_random_move(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    const uint32_t free = free_squares(participant);
    if (!free) return;
    const uint16_t square = Pick_random_square(free);
    if (square == NO_SQUARE) return;
    p.action = COMBAT_ACTION_MOVE;
    // The move is stored as a path with a single entry, the picked square, in the same layout as a
    // retreat.
    set_word(p, 0, 1);
    set_word(p, 1, square);
}

void Choose_random_attack(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    uint16_t action = COMBAT_ACTION_NONE, slot = NO_SLOT, square = NO_SQUARE;
    const uint16_t long_slot = Find_equipped_item_type(p.character_data, ITEM_TYPE_LONG_WEAPON);
    if (long_slot != NO_SLOT) {
        // A long weapon without ammunition ends the choice here, with no fallback to a close
        // attack. The action stays empty, so the caller can try a move instead.
        if (!Weapon_has_ammunition(participant, long_slot)) return;
        if (const uint32_t targets = squares_of_everyone(p, false)) {
            square = Pick_random_square(targets);
            action = COMBAT_ACTION_LONG;
            slot = long_slot;
        }
    } else {
        const uint16_t close_slot = Find_equipped_item_type(p.character_data, ITEM_TYPE_CLOSE_WEAPON);
        // Targets may be side-mates too. The slot may be NO_SLOT, as a missing close weapon
        // doesn't prevent the attack.
        if (const uint32_t targets = squares_of_everyone(p, true)) {
            square = Pick_random_square(targets);
            action = COMBAT_ACTION_CLOSE;
            slot = close_slot;
        }
    }
    // The participant is written to only once both an action and a square are known, so a failed
    // choice leaves no half-filled parameters.
    if (action == COMBAT_ACTION_NONE || square == NO_SQUARE) return;
    p.action = action;
    set_word(p, 0, square);
    set_word(p, 1, slot);
}
