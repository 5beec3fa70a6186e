// The movement rule of 2D figures and the party's step.
#include "src/map/2d_move.h"

#include "src/game_state.h"
#include "src/map/2d_path.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/map_obstacles.h"
#include "src/map/map_squares.h"

// Decides how a figure gets from one square to the next. Step_party_2D copies the game state into
// Party_movement; Move_figure_2D settles the turning, then small_move or big_move probes the
// squares ahead and gathers the failures in a bit mask that selects a step, a slide or a refusal.
// A chosen step then passes through Apply_square_pose, which can replace it by a placement on
// another square. The slide fields of the record link one request to the next, while
// Slid_this_call tells the end of a call whether they are still current.
const int16_t Direction_step_table[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
const int16_t Side_step_table[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// Diagonals face north or south: NE gives 0 and SE gives 2. This table yields east or west only
// for directions 2 and 6.
const uint16_t Direction_facing_table[8] = {0, 0, 1, 2, 2, 2, 3, 0};

MovementRecord Party_movement = {0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, MOVER_PARTY, 0};
uint16_t Slid_this_call = 0;

namespace {

// Lies outside the sides 0-3, so comparing a side with an empty slide field never matches and
// rules out no direction.
constexpr uint16_t NO_SIDE = 0xFFFF;
constexpr uint16_t SIDE_N = 0, SIDE_E = 1, SIDE_S = 2, SIDE_W = 3;

// (a, b) of the diagonal probes.
constexpr int16_t kBigDiagonal[4][2] = {{0, 1}, {1, 1}, {2, 1}, {2, 0}};
// The vertical neighbour, the diagonal target, then the horizontal neighbour, as factors of dx and
// dy. For NW (-1, -1) the probes are (0, -1), (-1, -1) and (-1, 0).
constexpr int16_t kSmallDiagonal[3][2] = {{0, 1}, {1, 1}, {1, 0}};

uint16_t pose_kind(uint16_t x, uint16_t y) { return uint16_t(Get_square_flags(x, y) >> 23 & 15); }

bool probe_fails(const MovementRecord* r, int32_t px, int32_t py, int32_t ox, int32_t oy) {
    return Check_step_2D(r, uint16_t(px), uint16_t(py), int16_t(ox), int16_t(oy)) == 0;
}
bool npc_blocks(const MovementRecord* r, int32_t x, int32_t y) {
    return Check_square_free_of_NPCs(uint16_t(x), uint16_t(y), r->npc_slot) == 0;
}

void set_step(MovementRecord* r, int16_t dx, int16_t dy) {
    r->dx = dx;
    r->dy = dy;
}

// Only the diagonal target (or the leading target half) is blocked: step
// along the other component of the diagonal, unless that goes back along
// the previous slide.
void other_component_step(MovementRecord* r, uint16_t d) {
    // The two sides that make up a diagonal add up to d modulo 4, so taking away the facing leaves
    // the other one: d = 7 (NW) with facing 0 gives 14 & 7 = 6, halved 3, west.
    const uint16_t other = uint16_t(((2 * d - 2 * r->facing) & 7) / 2);
    Set_straight_step_2D(r, other == r->reverse_slide ? r->facing : other);
}

// Bit 0 is the square ahead on the north side, bit 1 the one straight ahead, bit 2 the one on the
// south side. The corners matter only when bit 1 is set; then the slide goes toward an open
// corner, north first if both are open, and mask 7 refuses.
uint16_t east_west_outcome(MovementRecord* r, unsigned mask, int16_t dx) {
    switch (mask) {
        case 0: case 1: case 4: case 5: set_step(r, dx, 0); return 1;
        case 2: case 6: return Slide_figure_2D(r, SIDE_N);
        case 3: return Slide_figure_2D(r, SIDE_S);
        default: return 0;
    }
}

uint16_t small_move(MovementRecord* r, uint16_t d, int16_t dx, int16_t dy) {
    const int32_t x = r->x, y = r->y;
    unsigned mask = 0;
    if (d & 1) {
        for (int i = 0; i < 3; i++)
            if (probe_fails(r, x, y, kSmallDiagonal[i][0] * dx, kSmallDiagonal[i][1] * dy)) mask |= 1u << i;
        // An NPC on the target sets the same bit as blocked ground, so the figure goes around both
        // in the same way.
        if (npc_blocks(r, x + dx, y + dy)) mask |= 2;
        switch (mask) {
            case 0: set_step(r, dx, dy); return 1;
            // The vertical neighbour failed and the horizontal one is free, so only the horizontal
            // part of the diagonal is walked; masks 4 and 6 are the mirror case. Masks 5 and 7
            // have both neighbours blocked and refuse.
            case 1: case 3: Set_straight_step_2D(r, dx < 0 ? SIDE_W : SIDE_E); return 1;
            case 4: case 6: Set_straight_step_2D(r, dy < 0 ? SIDE_N : SIDE_S); return 1;
            case 2: other_component_step(r, d); return 1;
            default: return 0;
        }
    }
    // For an even direction the turning code has already made the facing equal to d / 2, so the
    // facing tells which axis the step uses.
    if (r->facing == SIDE_E || r->facing == SIDE_W) {
        for (int i = 0; i < 3; i++)
            if (probe_fails(r, x, y, dx, i - 1)) mask |= 1u << i;
        if (npc_blocks(r, x + dx, y)) mask |= 2;
        return east_west_outcome(r, mask, dx);
    }
    for (int i = 0; i < 3; i++)
        if (probe_fails(r, x, y, i - 1, dy)) mask |= 1u << i;
    if (npc_blocks(r, x, y + dy)) mask |= 2;
    switch (mask) {
        // Same scheme as east_west_outcome, with bit 0 on the west side and bit 2 on the east
        // side.
        case 0: case 1: case 4: case 5: set_step(r, 0, dy); return 1;
        case 2: case 6: return Slide_figure_2D(r, SIDE_W);
        case 3: return Slide_figure_2D(r, SIDE_E);
        default: return 0;
    }
}

uint16_t big_diagonal(MovementRecord* r, uint16_t d, int16_t dx, int16_t dy) {
    const int32_t x = r->x, y = r->y;
    // Probes count from the trailing half, which is x + 1 when going west. They then fall on x +
    // 1, x and x - 1 in the entered row and on x - 1 in the figure's own row; probes 1 and 2 are
    // the two squares the figure would cover.
    const int32_t o = dx < 0 ? 1 : 0;
    unsigned mask = 0;
    for (int i = 0; i < 4; i++) {
        const int32_t ox = o + kBigDiagonal[i][0] * dx, oy = kBigDiagonal[i][1] * dy;
        bool fails = probe_fails(r, x, y, ox, oy);
        if ((i == 1 || i == 2) && npc_blocks(r, x + ox, y + oy)) fails = true;
        if (fails) mask |= 1u << i;
    }
    const bool seam = Check_big_figure_seam(uint16_t(x + dx), uint16_t(y + dy)) != 0;
    // Probe 0's square lies in the row the figure enters, probe 3's in its
    // own row; the upper one gets the overlay corner test, the lower one
    // the depth-class test.
    const int32_t p0x = x + o, p0y = y + dy, p3x = x + o + 2 * dx, p3y = y;
    auto upper_ok = [&](int32_t sx, int32_t sy) {
        return Check_overlay_corner_open(uint16_t(sx), uint16_t(sy), dx, dy) != 0;
    };
    auto lower_ok = [&](int32_t sx, int32_t sy) { return Check_square_depth_class(uint16_t(sx), uint16_t(sy)) != 0; };
    const bool p0_upper = dy < 0;
    const uint16_t toward_x = dx < 0 ? SIDE_W : SIDE_E, toward_y = dy < 0 ? SIDE_N : SIDE_S;
    switch (mask) {
        case 0:
            if (!seam) return 0;
            set_step(r, dx, dy);
            return 1;
        case 1:
            // The target itself is free and only a neighbour failed, so the diagonal is still
            // allowed if the seam and that neighbour's extra test agree. Otherwise the figure
            // tries the axis whose neighbour is open.
            if (seam && (p0_upper ? upper_ok(p0x, p0y) : lower_ok(p0x, p0y))) {
                set_step(r, dx, dy);
                return 1;
            }
            return Try_straight_step_2D(r, toward_x);
        case 8:
            if (seam && (p0_upper ? lower_ok(p3x, p3y) : upper_ok(p3x, p3y))) {
                set_step(r, dx, dy);
                return 1;
            }
            return Try_straight_step_2D(r, toward_y);
        // Both neighbours failed, so no straight step is left to fall back on: the diagonal needs
        // the seam and both extra tests, or the move is refused.
        case 9: {
            const int32_t ux = p0_upper ? p0x : p3x, uy = p0_upper ? p0y : p3y;
            const int32_t lx = p0_upper ? p3x : p0x, ly = p0_upper ? p3y : p0y;
            if (!seam || !lower_ok(lx, ly) || !upper_ok(ux, uy)) return 0;
            set_step(r, dx, dy);
            return 1;
        }
        case 4: other_component_step(r, d); return 1;
        case 2: case 3: case 5: case 6: case 7: return Try_straight_step_2D(r, toward_x);
        case 12: return Try_straight_step_2D(r, toward_y);
        default: return 0;
    }
}

uint16_t big_move(MovementRecord* r, uint16_t d, int16_t dx, int16_t dy) {
    if (d & 1) return big_diagonal(r, d, dx, dy);
    const int32_t x = r->x, y = r->y;
    unsigned mask = 0;
    if (r->facing == SIDE_E || r->facing == SIDE_W) {
        // The probes start from the half that leads, x + 1 going east and x going west, since the
        // other half only follows into squares the figure already covers.
        const int32_t lead = x + (dx > 0 ? 1 : 0);
        for (int i = 0; i < 3; i++)
            if (probe_fails(r, lead, y, dx, i - 1)) mask |= 1u << i;
        if (npc_blocks(r, lead + dx, y)) mask |= 2;
        return east_west_outcome(r, mask, dx);
    }
    // Both calls name column x + i - 1 of the entered row, once from each half, and either failure
    // sets the bit. Bits 1 and 2 are the squares the figure would cover, bits 0 and 3 the columns
    // just outside.
    for (int i = 0; i < 4; i++)
        if (probe_fails(r, x, y, i - 1, dy) || probe_fails(r, x + 1, y, i - 2, dy)) mask |= 1u << i;
    if (npc_blocks(r, x, y + dy)) mask |= 2;
    const bool seam = Check_big_figure_seam(uint16_t(x), uint16_t(y + dy)) != 0;
    switch (mask) {
        case 0: case 9:
            if (seam) {
                set_step(r, 0, dy);
                return 1;
            }
            // Only the seam stops the step here. Keeping the last slide direction prevents turning
            // back halfway; without one the figure heads for the nearer map edge: at width 50, x =
            // 25 goes east and x = 24 west.
            if (r->last_slide == SIDE_E || r->last_slide == SIDE_W) return Slide_figure_2D(r, r->last_slide);
            return Slide_figure_2D(r, x >= MapInfo.width / 2 ? SIDE_E : SIDE_W);
        case 1:
            if (seam) {
                set_step(r, 0, dy);
                return 1;
            }
            return Slide_figure_2D(r, SIDE_E);
        case 8:
            if (seam) {
                set_step(r, 0, dy);
                return 1;
            }
            return Slide_figure_2D(r, SIDE_W);
        // The left half is blocked, so the way round is east; mask 7 still leaves column x + 2
        // open. The next case mirrors this to the west.
        case 2: case 3: case 7: return Slide_figure_2D(r, SIDE_E);
        case 4: case 12: case 14: return Slide_figure_2D(r, SIDE_W);
        default: return 0;
    }
}

}  // namespace

// ---- The party ------------------------------------------------------------------------------

void Step_party_2D(uint16_t direction) {
    if (pending_trail_steps) return;
    if (!Check_party_overweight()) return;
    const uint16_t view_before = GameState.view_direction;
    MovementRecord& r = Party_movement;
    r.x = GameState.x;
    r.y = GameState.y;
    r.facing = GameState.view_direction;
    r.movement_class = GameState.travel_mode;
    r.pose = party_pose;
    r.direction = direction;
    r.npc_slot = MOVER_PARTY;
    const uint16_t result = Move_figure_2D(&r);
    // Written back even without a step, because a placement changes r.x and r.y directly. Facing
    // and pose must be stored before the trail calls below, which copy both into each entry.
    GameState.x = r.x;
    GameState.y = r.y;
    GameState.view_direction = r.facing;
    party_pose = r.pose;
    if (r.dx || r.dy) {
        Move_party_2D(r.dx, r.dy);
        GameState.x = uint16_t(GameState.x + r.dx);
        GameState.y = uint16_t(GameState.y + r.dy);
    } else if ((r.flags & MOVEMENT_FLAG_PLACED) || GameState.view_direction != view_before) {
        Turn_party_2D();
    }
    // A mere turn also returns 1, so arrival handling runs for it too.
    if (result) Handle_party_arrival();
}

// ---- The rule -------------------------------------------------------------------------------

uint16_t Move_figure_2D(MovementRecord* r) {
    uint16_t result = 1;
    Slid_this_call = 0;
    // After a slide east (1) the reverse is west (3), which Slide_figure_2D then leaves out, so a
    // figure at an obstacle does not shuffle to and fro.
    if (r->last_slide != NO_SIDE) r->reverse_slide = uint16_t((r->last_slide + 2) & 3);
    // A direction read from saved NPC slots is taken modulo 8.
    const uint16_t d = r->direction & 7;

    // Turning.
    const int32_t f8 = int32_t(r->facing) * 2;
    int32_t diff, sign;
    if (d >= f8) {
        diff = d - f8;
        sign = 1;
    } else {
        diff = f8 - d;
        sign = -1;
    }
    // Takes the shorter way round: facing 0 and direction 7 differ by 7, which becomes 1 with the
    // sign reversed. A difference of 0 or 1 needs no turn.
    if (diff > 4) {
        diff = 8 - diff;
        sign = -sign;
    }
    int32_t new_facing = -1;
    // Larger differences turn one quarter per call: facing north and asked for south (4), the
    // index is 0 + 5 / 2 = 2, east, and the next request finishes the turn.
    if (diff == 2) new_facing = Direction_facing_table[d];
    else if (diff == 3 || diff == 4) new_facing = Direction_facing_table[(f8 + sign * ((diff + 1) / 2)) & 7];
    if (new_facing >= 0) {
        r->last_slide = r->reverse_slide = NO_SIDE;
        // Off a piece the turn uses up the whole call. On a piece the figure takes the asked
        // facing at once and goes on to step.
        if (r->pose == 0) {
            r->facing = uint16_t(new_facing);
            r->dx = r->dy = 0;
            return 1;
        }
        r->facing = Direction_facing_table[d];
    }

    // The step.
    r->dx = r->dy = 0;
    const int16_t dx = Direction_step_table[d][0], dy = Direction_step_table[d][1];
    result = big_figures ? big_move(r, d, dx, dy) : small_move(r, d, dx, dy);
    if (result == 0) {
        r->dx = r->dy = 0;
        r->flags &= uint16_t(~MOVEMENT_FLAG_PLACED);
    }
    // The inner copy made by Apply_square_pose skips this, which keeps the two functions from
    // calling each other without end.
    if ((r->dx || r->dy) && !(r->flags & MOVEMENT_FLAG_INNER)) result = Apply_square_pose(r);
    // Without a slide the last side is forgotten. The reverse side is dropped only if the figure
    // moved, so a blocked figure still avoids going back.
    if (!Slid_this_call) {
        r->last_slide = NO_SIDE;
        if (r->dx || r->dy) r->reverse_slide = NO_SIDE;
    }
    return result;
}

// Tries the wanted side, then the opposite one, passing over whichever equals reverse_slide; 0
// means neither was possible.
uint16_t Slide_figure_2D(MovementRecord* r, uint16_t side) {
    uint16_t result = 0;
    if (side != r->reverse_slide) result = Try_straight_step_2D(r, side);
    const uint16_t opposite = uint16_t((side + 2) & 3);
    if (!result && opposite != r->reverse_slide) result = Try_straight_step_2D(r, opposite);
    return result;
}

uint16_t Try_straight_step_2D(MovementRecord* r, uint16_t side) {
    side &= 3;
    const uint16_t result =
        Check_straight_step_2D(r, r->x, r->y, Side_step_table[side][0], Side_step_table[side][1]);
    if (result) Set_straight_step_2D(r, side);
    return result;
}

// A big figure needs both halves to pass, and the seam check only when it changes rows. A zero
// step skips the NPC test.
uint16_t Check_straight_step_2D(MovementRecord* r, uint16_t x, uint16_t y, int16_t dx, int16_t dy) {
    if ((dx || dy) && npc_blocks(r, x + dx, y + dy)) return 0;
    uint16_t result = probe_fails(r, x, y, dx, dy) ? 0 : 1;
    if (!big_figures) return result;
    if (result) result = probe_fails(r, x + 1, y, dx, dy) ? 0 : 1;
    if (result && dy) result = Check_big_figure_seam(uint16_t(x + dx), uint16_t(y + dy));
    return result;
}

void Set_straight_step_2D(MovementRecord* r, uint16_t side) {
    side &= 3;
    // The facing follows only at the second slide in a row to the same side; the first is a
    // sidestep with the old facing.
    if (r->last_slide == side) r->facing = side;
    r->dx = Side_step_table[side][0];
    r->dy = Side_step_table[side][1];
    Slid_this_call = 1;
    r->last_slide = side;
}

uint16_t Apply_square_pose(MovementRecord* r) {
    if (!big_figures) {
        r->pose = 0;
        return 1;
    }
    int16_t dx = r->dx, dy = r->dy;
    // From here on (tx, ty) is the left half's target square. K1 is the kind under the left half,
    // K2 the kind under the right half, and N the pose to be stored.
    const uint16_t tx = uint16_t(r->x + dx), ty = uint16_t(r->y + dy);
    const uint16_t P = r->pose;
    const uint16_t K1 = pose_kind(tx, ty);
    uint16_t K2 = pose_kind(uint16_t(tx + 1), ty);
    uint16_t N = K1;
    uint16_t result = 1;
    bool placed = false;
    // Zeroing dx and dy stops the caller from adding the step again, and also keeps the later
    // shift tests from firing.
    auto place = [&](uint16_t px, uint16_t py) {
        r->x = px;
        r->y = py;
        dx = dy = 0;
        placed = true;
    };
    // Off a piece sideways, on an inner-move copy that turns and steps at once.
    auto sideways = [&] {
        MovementRecord copy = *r;
        copy.x = tx;
        copy.y = ty;
        copy.flags = uint16_t(copy.flags | MOVEMENT_FLAG_INNER);
        copy.direction = dx < 0 ? 6 : 2;
        // Only the position is taken from the copy; its facing and slide fields are discarded.
        // Clearing N and K2 keeps the tests below from placing the figure again.
        if (Move_figure_2D(&copy)) {
            r->x = uint16_t(tx + copy.dx);
            r->y = uint16_t(ty + copy.dy);
            placed = true;
            N = 0;
            K2 = 0;
        } else {
            result = 0;
        }
        dx = dy = 0;
    };
    auto piece = [](uint16_t k) { return k == 1 || k == 2 || k == 4 || k == 5; };

    if ((P == 3 || P == 6) && K1 == 0) sideways();
    if (N == 3 || N == 6) place(tx, ty);
    if (K2 == 3 || K2 == 6) {
        place(uint16_t(tx + 1), ty);
        N = K2;
    }
    if (N == 1 || N == 4 || K2 == 2 || K2 == 5) place(tx, ty);
    else if (piece(P) && (N == 0 || K2 == 0)) sideways();
    // Kinds 1 and 4 under the right half mean the figure must stand one square further right. From
    // x = 10 going east, tx is 11; a kind 1 at 12 puts the figure at 12 with pose 1.
    if ((dx >= 1 || dy != 0) && (K2 == 1 || K2 == 4)) {
        place(uint16_t(tx + 1), ty);
        N = K2;
    } else if ((dx < 0 || dy != 0) && (N == 2 || N == 5)) {
        // The left half hit the right square of a pair, so the figure moves one further left and
        // takes the left square's pose: 2 becomes 1 and 5 becomes 4.
        place(uint16_t(tx - 1), ty);
        N = uint16_t(N - 1);
    }
    r->pose = N;
    if (placed) r->flags |= MOVEMENT_FLAG_PLACED;
    r->dx = dx;
    r->dy = dy;
    return result;
}
