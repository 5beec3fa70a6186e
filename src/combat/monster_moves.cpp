// The squares of the monsters' choices: where an attack aims, how a monster
// walks toward the party and how one that stops fighting walks back. The
// monsters choose in record order, and a move reserves its destination at
// once for those after it (Get_move_target_squares reads the actions
// already written).
#include <cstring>

#include "platform/clib_rand.h"
#include "src/combat/combat.h"
#include "src/combat/monster_ai.h"

namespace {

// Turns a monster's target or wish to leave into squares and writes the result into the
// participant's action and parameter words. An attack that has a permitted target square is
// written at once, while a close attack with nobody adjacent becomes a walk toward a column. Both
// walks build their path one square at a time on a bit mask of permitted squares, shrinking the
// mask as they go, and write a move when at least one step was found. The order of the branches
// also fixes how many random numbers are drawn, so reordering them changes later draws.
constexpr uint32_t FIELD_BITS = (1u << COMBAT_SQUARES) - 1;

uint16_t square(uint16_t column, uint16_t row) { return uint16_t(row * COMBAT_COLUMNS + column); }
bool allowed_at(uint32_t allowed, uint16_t column, uint16_t row) { return allowed >> square(column, row) & 1; }

// The index counts 16-bit words: index 1 writes bytes 2 and 3. With 28 parameter bytes, the length
// in word 0 leaves room for at most 13 path squares.
void set_word(CombatParticipant& p, int index, uint16_t value) { std::memcpy(p.parameters + 2 * index, &value, 2); }

void write_attack(CombatParticipant& p, uint16_t action, uint16_t target, uint16_t weapon_slot) {
    p.action = action;
    set_word(p, 0, target);
    set_word(p, 1, weapon_slot);
}

// The squares p may walk onto: free squares within its range less the
// destinations its side-mates have chosen already.
uint32_t allowed_squares(uint32_t participant) {
    return Get_reachable_squares(participant) & ~Get_move_target_squares(participant);
}

// Writes the path as a move when it has a step.
void write_path(CombatParticipant& p, const uint16_t* path, uint16_t length) {
    if (!length) return;
    p.action = COMBAT_ACTION_MOVE;
    set_word(p, 0, length);
    // The squares follow in walking order, so the last one is the destination.
    for (uint16_t i = 0; i < length; i++) set_word(p, 1 + i, path[i]);
}

}  // namespace

uint16_t Pick_random_square(uint32_t mask) {
    // Bits above the field must go before counting. Otherwise r could exceed the number of bits
    // the loop visits, and the draw would end in NO_SQUARE.
    mask &= FIELD_BITS;
    const int count = __builtin_popcount(mask);
    if (!count) return NO_SQUARE;
    // r is the number of set bits to skip. For bits 2, 3 and 5 the count is 3; a draw giving r = 1
    // skips bit 2 and returns 3.
    int r = int(Game_rand("Pick_random_square") % count);
    for (uint16_t s = 0; s < COMBAT_SQUARES; s++)
        if ((mask >> s & 1) && r-- == 0) return s;
    return NO_SQUARE;
}

uint16_t Pick_random_opponent_square(uint32_t participant) {
    const uint16_t side = Participant_at(participant)->side;
    const auto opponent = [&](int s) {
        const uint32_t o = Battlefield[s].participant;
        return o && Participant_at(o)->side != side;
    };
    // The count and the selecting loop share one test, so r always falls on an opponent.
    int count = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++) count += opponent(s);
    // No opponent: none to draw for.
    if (!count) return NO_SQUARE;
    int r = int(Game_rand("Pick_random_opponent_square") % count);
    for (uint16_t s = 0; s < COMBAT_SQUARES; s++)
        if (opponent(s) && r-- == 0) return s;
    return NO_SQUARE;
}

uint16_t Count_opponents_in_row(uint32_t participant, uint16_t row) {
    // Tested before Battlefield is indexed, so a row beyond the field simply counts 0.
    if (row >= COMBAT_ROWS) return 0;
    const uint16_t side = Participant_at(participant)->side;
    uint16_t n = 0;
    for (uint16_t c = 0; c < COMBAT_COLUMNS; c++)
        if (const uint32_t o = Battlefield[square(c, row)].participant; o && Participant_at(o)->side != side) n++;
    return n;
}

void Aim_close_attack(uint32_t participant, uint16_t weapon_slot) {
    CombatParticipant& p = *Participant_at(participant);
    const uint32_t targets = Get_adjacent_enemy_squares(participant);
    const CombatParticipant* t = p.ai_target ? Participant_at(p.ai_target) : nullptr;
    if (targets) {
        uint16_t s;
        // On_field comes first because the column and row of a removed participant are no valid
        // shift. A target that is not adjacent is passed over for a random adjacent enemy, unlike
        // in the long-range case.
        if (t && On_field(*t) && (targets >> square(t->column, t->row) & 1)) s = square(t->column, t->row);
        else s = Pick_random_square(targets);
        write_attack(p, COMBAT_ACTION_CLOSE, s, weapon_slot);
        return;
    }
    if (t) return Move_towards_column(participant, t->column);
    // The draw is over occupied squares, not columns, so a column holding two members is twice as
    // likely as one holding a single member. Square 20 gives column 2.
    const uint16_t s = Pick_random_square(Get_party_squares());
    Move_towards_column(participant, s == NO_SQUARE ? NO_COLUMN : uint16_t(s % COMBAT_COLUMNS));
}

void Aim_long_range_attack(uint32_t participant, uint16_t weapon_slot) {
    CombatParticipant& p = *Participant_at(participant);
    const uint32_t targets = Get_enemy_squares(participant);
    // Returning without writing leaves the action as it was, which tells the caller that this try
    // found nothing.
    if (!targets) return;
    if (p.ai_target) {
        // A target is never exchanged for another opponent.
        const CombatParticipant& t = *Participant_at(p.ai_target);
        if (On_field(t) && (targets >> square(t.column, t.row) & 1))
            write_attack(p, COMBAT_ACTION_LONG, square(t.column, t.row), weapon_slot);
        return;
    }
    write_attack(p, COMBAT_ACTION_LONG, Pick_random_square(targets), weapon_slot);
}

void Move_towards_column(uint32_t participant, uint16_t target_column) {
    CombatParticipant& p = *Participant_at(participant);
    set_word(p, 0, 0);
    uint32_t allowed = allowed_squares(participant);
    const uint16_t range = Get_move_range(participant);
    uint16_t c = p.column, r = p.row, s = square(c, r);
    uint16_t path[MAX_PATH_LENGTH];
    uint16_t steps = 0;
    // The path buffer limits the walk as well as the movement range does.
    while (steps < range && steps < MAX_PATH_LENGTH) {
        // From row 3 on, where the party's formation begins, the walk goes sideways only. Before
        // that it prefers straight ahead, then diagonally ahead, then sideways. From square 8
        // toward column 4 with range 3 and square 14 taken, the path is 15, 21, 22.
        if (r > 2) {
            const uint16_t next = Step_towards_column(c, r, target_column, allowed);
            if (next == c) break;
            c = next;
        } else if (allowed_at(allowed, c, uint16_t(r + 1))) {
            r++;
        } else if (const uint16_t diagonal = Step_towards_column(c, uint16_t(r + 1), target_column, allowed);
                   diagonal != c) {
            c = diagonal;
            r++;
        } else {
            const uint16_t next = Step_towards_column(c, r, target_column, allowed);
            if (next == c) break;
            c = next;
        }
        // The square just left is struck from the mask, so the path cannot return to it. Without
        // this a walker moving sideways could step back and forth until its range was used up.
        allowed &= ~(1u << s);
        s = square(c, r);
        path[steps++] = s;
    }
    write_path(p, path, steps);
}

void Retreat_monster(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    // Cleared first, so the early returns below leave the monster without an action unless it
    // flees.
    p.action = COMBAT_ACTION_NONE;
    if (!On_field(p)) return;
    // Row 0 is the edge behind the monsters, where going further back means leaving the battle.
    if (p.row == 0) {
        if (!(Participant_conditions(p) & CONDITIONS_NO_FLEEING)) p.action = COMBAT_ACTION_FLEE;
        return;
    }
    uint32_t allowed = allowed_squares(participant);
    if (!allowed) return;
    set_word(p, 0, 0);
    const uint16_t range = Get_move_range(participant);
    uint16_t c = p.column, r = p.row, s = square(c, r);
    uint16_t path[MAX_PATH_LENGTH];
    uint16_t steps = 0;
    // Reaching row 0 ends the walk even with range left; fleeing takes a later choice made from
    // that row.
    while (steps < range && steps < MAX_PATH_LENGTH && r != 0) {
        if (allowed_at(allowed, c, uint16_t(r - 1))) {
            r--;
        } else if (const uint16_t up = Step_sideways_randomly(c, uint16_t(r - 1), allowed); up != c) {
            // The side step was tested in the row behind, so column and row change together as one
            // diagonal step.
            c = up;
            r--;
        } else {
            // This draws again, after the draw the failed diagonal has already used.
            const uint16_t beside = Step_sideways_randomly(c, r, allowed);
            if (beside == c) break;
            c = beside;
        }
        allowed &= ~(1u << s);
        s = square(c, r);
        path[steps++] = s;
    }
    write_path(p, path, steps);
}

uint16_t Step_towards_column(uint16_t column, uint16_t row, uint16_t target_column, uint32_t allowed) {
    if (target_column == NO_COLUMN) return Step_sideways_randomly(column, row, allowed);
    // A blocked step is not replaced by one to the other side; the unchanged column tells the
    // caller that there was no step.
    if (target_column < column) return Can_step_left(column, row, allowed) ? uint16_t(column - 1) : column;
    // The own column counts as lying to the right.
    return Can_step_right(column, row, allowed) ? uint16_t(column + 1) : column;
}

uint16_t Step_sideways_randomly(uint16_t column, uint16_t row, uint32_t allowed) {
    // Drawn before the squares are looked at, so one number is used even when both sides are
    // blocked. Remainders 50 to 99 try the left first.
    const bool left_first = Game_rand("Step_sideways_randomly") % 100 > 49;
    const bool left = Can_step_left(column, row, allowed), right = Can_step_right(column, row, allowed);
    if (left_first) return left ? uint16_t(column - 1) : right ? uint16_t(column + 1) : column;
    return right ? uint16_t(column + 1) : left ? uint16_t(column - 1) : column;
}

uint16_t Can_step_left(uint16_t column, uint16_t row, uint32_t allowed) {
    // Without the column test, column 0 of row 2 would wrap to square 11, the end of row 1.
    return column > 0 && column < COMBAT_COLUMNS && row < COMBAT_ROWS && allowed_at(allowed, uint16_t(column - 1), row);
}

uint16_t Can_step_right(uint16_t column, uint16_t row, uint32_t allowed) {
    // Likewise column 5 of row 1 would run on into square 12, the start of row 2.
    return column < COMBAT_COLUMNS - 1 && row < COMBAT_ROWS && allowed_at(allowed, uint16_t(column + 1), row);
}
