// NPC movement and drawing in 2D maps; see npc_2d.h.
#include "src/map/npc_2d.h"

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/2d_map.h"
#include "src/event_triggers.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_sounds.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/statarea.h"
#include "src/party_logic.h"
#include "zk/mem.h"

// Moves NPCs over 2D maps and hands their figures to the view. For each elapsed time step a slot's
// movement type picks a previous and a target square; the pixel position is then interpolated
// between the two, and the slot's square is derived back from the pixels. Contact checks and
// sounds follow once all figures are placed. Locked slots skip the movement types and glide by
// their own substep count. A previous or target square of (0, 0) puts the figure at pixel (0, 0),
// which drawing leaves out.
const int16_t NpcFacingTable[3][3] = {{0, 0, 0}, {3, -1, 1}, {2, 2, 2}};
// Indexed by the signs of dy and dx plus 1: a step of dx 1, dy -1 reads row 0, column 2 and gives
// direction 1. The centre, no step at all, is -1.
const int16_t NpcStepDirectionTable[3][3] = {{7, 0, 1}, {6, -1, 2}, {5, 4, 3}};
// Turns in eighths, weighted by repetition: a full reversal (4) comes up in 1 of 19 draws, a turn
// of 1, 2, 6 or 7 in 3 of 19 each.
const int16_t NpcTurnTable[19] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 5, 6, 6, 6, 7, 7, 7};

namespace {

constexpr uint16_t kStepsPerRoute = NPC_ROUTE_STEPS;
// Signed, because interpolation divides differences that may be negative; an unsigned divisor
// would turn them into huge positive numbers.
constexpr int32_t kSubsteps = int32_t(TIME_SUBSTEPS_PER_STEP);

int sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

uint16_t pose_of(uint16_t x, uint16_t y) { return uint16_t((Get_square_flags(x, y) >> 23) & 0x0F); }

void face_by(NpcSlot& s, int32_t dx, int32_t dy) {
    // Vertical movement wins on diagonals, so a step to the north-east faces north (0). Without a
    // step the facing stays as it was.
    const int16_t d = NpcFacingTable[sign(dy) + 1][sign(dx) + 1];
    if (d >= 0) s.movement.facing = uint16_t(d);
}

// Route entry `step` of the slot's route; (0, 0) beyond the map, and also
// when a restored route offset does not lie inside the map data.
void route_entry(uint32_t base, uint32_t size, const NpcSlot& s, uint16_t step, uint16_t* x, uint16_t* y) {
    *x = *y = 0;
    const uint32_t at = s.route_offset + 2u * step;
    // The offset is compared by itself first, so that an oversized one cannot wrap in the addition
    // and pass the second test.
    if (!base || s.route_offset > size || at + 2 > size) return;
    const uint8_t* p = Game_ToHostAs<const uint8_t>(base + at);
    if (p[0] > MapInfo.width || p[1] > MapInfo.height) return;
    *x = p[0];
    *y = p[1];
}

// One try of the movement rule from the previous square in the slot's walk
// direction; previous := the record's square, target := it plus the step.
uint16_t try_step(NpcSlot& s, uint16_t direction) {
    // The movement rule works on the record, so the square goes in from the slot and is read back
    // afterwards. A result of 0 is treated by the callers as no step made.
    s.movement.x = s.previous_x;
    s.movement.y = s.previous_y;
    s.movement.direction = direction;
    const uint16_t r = Move_figure_2D(&s.movement);
    s.previous_x = s.movement.x;
    s.previous_y = s.movement.y;
    s.target_x = uint16_t(s.movement.x + s.movement.dx);
    s.target_y = uint16_t(s.movement.y + s.movement.dy);
    return r;
}

bool is_none(uint16_t x, uint16_t y) { return x == 0 && y == 0; }

// The square follows the pixels, so it changes while the figure is under way, not when the step is
// chosen.
void place_figure(NpcSlot& s) {
    int16_t x, y;
    Convert_2D_pixels_to_square(s.pixel_x, s.pixel_y, &x, &y);
    s.x = uint16_t(x);
    s.y = uint16_t(y);
}

void interpolate(NpcSlot& s) {
    if (is_none(s.previous_x, s.previous_y) || is_none(s.target_x, s.target_y)) {
        s.pixel_x = s.pixel_y = 0;
        place_figure(s);
        return;
    }
    int32_t px, py, qx, qy;
    Convert_square_to_2D_pixels(int16_t(s.previous_x), int16_t(s.previous_y), &px, &py);
    Convert_square_to_2D_pixels(int16_t(s.target_x), int16_t(s.target_y), &qx, &qy);
    if (px != qx || py != qy) s.flags |= NPC_FLAG_MOVING;
    const int32_t a = int32_t(Time_substep_accumulator);
    // From pixel 160 to 176 with half of the substeps gone, the figure stands at 168.
    s.pixel_x = px + (qx - px) * a / kSubsteps;
    s.pixel_y = py + (qy - py) * a / kSubsteps;
    place_figure(s);
}


}  // namespace

uint16_t Elapsed_NPC_steps() {
    // The clock has passed midnight since the last move. If a day had 1000 steps, going from 998
    // to 3 would count as 5.
    if (Time_step_of_day < Last_NPC_step) return uint16_t(Time_step_of_day - Last_NPC_step + Time_steps_per_day);
    return uint16_t(Time_step_of_day - Last_NPC_step);
}

void Move_NPCs_2D(uint16_t steps) {
    Last_NPC_step = Time_step_of_day;
    GameClock.npc_grace_steps = GameClock.npc_grace_steps > steps ? uint16_t(GameClock.npc_grace_steps - steps) : 0;
    // Lowered only when time has moved on; a chaser that still sees the party raises it again in
    // the loop below.
    if (steps > 0) Monster_alert_flag = 0;

    for (uint16_t j = 0; j < steps; j++) {
        for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
            NpcSlot& s = NpcSlots[i];
            if (!s.present || (s.flags & NPC_FLAG_LOCKED) || s.movement_type >= 5) continue;
            switch (s.movement_type) {
            case NPC_MOVE_ROUTE:
            case NPC_MOVE_LOOP:
                // Done once per call, however many steps have passed: a timed route looks up its
                // place by the clock, and a loop advances one entry.
                if (j == 0) Move_NPC_on_route_2D(i);
                break;
            case NPC_MOVE_RANDOM: Move_NPC_randomly(i); break;
            case NPC_MOVE_STATIONARY:
                // With previous equal to target, interpolation leaves the figure at rest.
                s.previous_x = s.target_x;
                s.previous_y = s.target_y;
                if (big_figures) s.movement.pose = pose_of(s.x, s.y);
                break;
            case NPC_MOVE_CHASER: Move_NPC_chaser(i); break;
            }
        }
    }

    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        NpcSlot& s = NpcSlots[i];
        if (!s.present) continue;
        // Cleared before the placing below, because interpolate sets the moving flag again for
        // figures with ground to cover.
        s.flags &= uint8_t(~(NPC_FLAG_MOVING | NPC_FLAG_NEW_SQUARE));
        if (s.flags & NPC_FLAG_LOCKED)
            Move_locked_NPC_2D(i);
        else
            interpolate(s);
    }

    const uint16_t map = GameState.map;
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        if (!NpcSlots[i].present) continue;
        Check_NPC_contact(i);
        // A contact may have changed the map or ended the game; the remaining slots must then not
        // be checked as if the old map were still there.
        if (GameState.map != map || Game_is_left()) break;
    }

    Update_NPC_sounds();
}

void Move_NPC_on_route_2D(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    uint16_t step = s.movement_type == NPC_MOVE_LOOP ? s.route_step : Time_step_of_day;
    // Covers a stored or clock step beyond the route, which starts over at entry 0.
    if (step >= kStepsPerRoute) step = 0;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t cx, cy, nx, ny;
    route_entry(base, size, s, step, &cx, &cy);
    step = uint16_t(step + 1 == kStepsPerRoute ? 0 : step + 1);
    route_entry(base, size, s, step, &nx, &ny);
    MEM_ReleasePointer(MapInfo.data_handle);
    if (s.movement_type == NPC_MOVE_LOOP) s.route_step = step;

    s.previous_x = cx;
    s.previous_y = cy;
    s.target_x = nx;
    s.target_y = ny;
    if (is_none(cx, cy) || is_none(nx, ny)) return;
    // Uses the real step between the two entries, before the pose handling below may move previous
    // onto the target.
    face_by(s, int32_t(nx) - cx, int32_t(ny) - cy);
    if (big_figures) {
        const uint16_t here = pose_of(cx, cy), there = pose_of(nx, ny);
        // Where the pose changes between the squares, the figure jumps straight to the next one
        // instead of gliding.
        if (here != there) {
            s.previous_x = nx;
            s.previous_y = ny;
        }
        s.movement.pose = there;
    }
}

void Choose_random_NPC_direction(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    const int32_t r1 = Game_rand("Choose_random_NPC_direction");
    const int32_t r2 = Game_rand("Choose_random_NPC_direction");
    // Direction 6 with draw index 12 turns by 5 and gives (6 + 5) % 8 = 3. The counter then allows
    // 1 to 7 steps that way.
    s.walk_direction = uint16_t((s.walk_direction + NpcTurnTable[r1 % 19]) % 8);
    s.walk_counter = int16_t(r2 % 7 + 1);
}

void Move_NPC_randomly(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    s.previous_x = s.target_x;
    s.previous_y = s.target_y;
    bool retry = s.walk_counter == 0;
    if (!retry) retry = try_step(s, s.walk_direction) == 0;
    // One fresh direction is tried per step, whether the walk had run out or was blocked. If that
    // fails too, the NPC waits for the next step.
    if (retry) {
        Choose_random_NPC_direction(slot);
        try_step(s, s.walk_direction);
    }
    s.walk_counter = int16_t(s.walk_counter - 1);
}

uint16_t Step_NPC_toward(uint16_t slot, int16_t dx, int16_t dy) {
    const int16_t d = NpcStepDirectionTable[sign(dy) + 1][sign(dx) + 1];
    // Both differences are 0, so there is no direction to try.
    if (d < 0) return 0;
    return try_step(NpcSlots[slot], uint16_t(d));
}

void Move_NPC_chaser(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    s.previous_x = s.target_x;
    s.previous_y = s.target_y;
    Stop_NPC_sound(slot, NPC_SOUND_ALERT);
    if (!Check_NPC_sees_party(slot)) {
        // A chaser that has not noticed the party yet stands still.
        if (s.chaser_state == 0) return;
        if (s.chaser_state != 2) {
            s.chaser_state = 2;
            // A counter of 0 makes the random walk choose a new direction at once instead of using
            // up a leftover evasion count.
            s.walk_counter = 0;
        }
        if (!GameClock.npc_grace_steps) Move_NPC_randomly(slot);
        return;
    }
    if (s.kind == NPC_KIND_MONSTER || s.kind == NPC_KIND_MONSTER_LIKE) Monster_alert_flag = 1;
    // The alert starts when the party comes into view, not on every step it stays there.
    if (s.chaser_state == 0 || s.chaser_state == 2) {
        Start_NPC_sound(slot, NPC_SOUND_ALERT);
        s.chaser_state = 1;
    }
    // During the grace steps the chaser notices the party and raises the alert but does not move.
    if (GameClock.npc_grace_steps) return;
    int16_t dx = int16_t(GameState.x - s.x), dy = int16_t(GameState.y - s.y);
    const int16_t ox = dx, oy = dy;
    switch (s.chaser_state) {
    case 1: break;
    case 3:
    case 4:
    case 5:
        // The walk length only says whether the evasion is on: it is set when
        // the chaser is blocked and is not counted down, so a chaser that
        // stays blocked keeps backing off.
        if (s.walk_counter != 0) {
            // With the party 3 squares east, (3, 0), state 3 tries south (0, 3), state 4 north (0,
            // -3) and state 5 west (-3, 0).
            if (s.chaser_state == 3) dx = int16_t(-oy), dy = ox;
            else if (s.chaser_state == 4) dx = oy, dy = int16_t(-ox);
            else dx = int16_t(-ox), dy = int16_t(-oy);
        } else {
            s.chaser_state = 1;
        }
        break;
    default: dx = dy = 0; break;
    }
    if (Step_NPC_toward(slot, dx, dy)) {
        // Any successful step, even a sidestep, returns to the direct approach on the next one.
        s.chaser_state = 1;
        return;
    }
    switch (s.chaser_state) {
    // Each blocked try moves on to the next evasion, 1 to 3 to 4 to 5; state 5 has no successor
    // and is kept until a step succeeds.
    case 1: s.chaser_state = 3, s.walk_counter = 16; break;
    case 3: s.chaser_state = 4, s.walk_counter = 16; break;
    case 4: s.chaser_state = 5, s.walk_counter = 32; break;
    }
}

void Move_locked_NPC_2D(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    if (is_none(s.previous_x, s.previous_y) || is_none(s.target_x, s.target_y)) {
        s.pixel_x = s.pixel_y = 0;
        s.x = s.y = 0;
        return;
    }
    // Copied before the pose handling overwrites previous, so this call still measures from the
    // square the figure came from.
    const uint16_t fx = s.previous_x, fy = s.previous_y;
    if (big_figures) {
        const uint16_t from = pose_of(fx, fy), to = pose_of(s.target_x, s.target_y);
        if (from != to) {
            s.previous_x = s.target_x;
            s.previous_y = s.target_y;
        }
        s.movement.pose = to;
    }
    int32_t px, py, qx, qy;
    Convert_square_to_2D_pixels(int16_t(fx), int16_t(fy), &px, &py);
    Convert_square_to_2D_pixels(int16_t(s.target_x), int16_t(s.target_y), &qx, &qy);
    face_by(s, qx - px, qy - py);
    uint16_t k = uint16_t(s.script_substeps + 1);
    // Substeps per square: a spacing unit of 4 gives 4, so each call moves a quarter of the way. A
    // unit of 0 counts as 2 and gives 8.
    const uint16_t f = uint16_t(16 / (follower_spacing_unit ? follower_spacing_unit : 2));
    s.pixel_x = px + int32_t(k) * (qx - px) / f;
    s.pixel_y = py + int32_t(k) * (qy - py) / f;
    // Arrived: previous becomes the target, so later calls keep the figure there until a new
    // target is set.
    if (k >= f) {
        k = 0;
        s.previous_x = s.target_x;
        s.previous_y = s.target_y;
    }
    s.script_substeps = k;
    place_figure(s);
}

void Draw_NPCs_2D() {
    struct PoseFrame {
        uint16_t frame;
        int16_t dx, dy;
    };
    // Indexed by pose kind. 0xFFFF means the normal walking frames; other entries fix one frame
    // and shift it, as pose 12 shows frame 16 raised by 9 pixels.
    static const PoseFrame kPoses[16] = {
        {0xFFFF, 0, 0}, {12, 0, 0},      {12, -16, 0},    {13, 0, 0}, {14, 0, 0},      {14, -16, 0},
        {15, 0, 0},     {16, 0, 0},      {0xFFFF, 0, 0},  {0xFFFF, 0, 0}, {0xFFFF, 0, 0}, {0xFFFF, 0, 0},
        {16, 0, -9},    {0xFFFF, 0, 0},  {0xFFFF, 0, 0},  {0xFFFF, 0, 0},
    };
    for (uint16_t i = 0; i < NPC_SLOT_COUNT; i++) {
        NpcSlot& s = NpcSlots[i];
        if (!s.present || (!s.pixel_x && !s.pixel_y)) continue;
        // Positions come from saved slots: differences and shifts wrap in
        // 32 bits instead of overflowing.
        const int16_t dx = int16_t(uint32_t(s.figure.x) - uint32_t(s.pixel_x));
        const int16_t dy = int16_t(uint32_t(s.figure.y) - uint32_t(s.pixel_y));
        s.figure.x = s.pixel_x;
        s.figure.y = s.pixel_y;
        const PoseFrame& p = kPoses[s.movement.pose & 0x0F];
        uint16_t frame;
        if (p.frame != 0xFFFF) {
            frame = p.frame;
            s.figure.flags |= 1;
            s.figure.x = int32_t(uint32_t(s.figure.x) + uint32_t(int32_t(p.dx)));
            s.figure.y = int32_t(uint32_t(s.figure.y) + uint32_t(int32_t(p.dy)));
        } else {
            // Walking frames lie in groups of three per facing, so facing 2 starts at frame 6.
            frame = uint16_t(walk_cycle[s.walk_phase % 12] + 3 * (s.movement.facing & 3));
            s.figure.flags &= uint8_t(~1u);
        }
        // Frames follow each other behind 6 leading bytes. Frame 13 of a 16 by 32 figure starts at
        // 13 * 512 + 6 = 6662.
        s.figure.frame_offset = uint32_t(frame) * s.figure.width * s.figure.height + 6;
        Add_2D_figure(Game_ToGame(&s.figure));
        if ((s.flags & NPC_FLAG_KEEP_ANIMATING) || dx || dy) s.walk_phase = uint16_t((s.walk_phase + 1) % 12);
    }
}
