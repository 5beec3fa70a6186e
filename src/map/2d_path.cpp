// The party trail, the followers and the party's figures on 2D maps.
#include "src/map/2d_path.h"

#include <algorithm>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

// Moves and draws the party along a ring of pixel positions. Move_party_2D and Turn_party_2D
// append entries at trail_head, Update_party_trail advances the leader toward the head and lets
// each follower close up on the slot before it, and Draw_party_2D turns the entries they stand on
// into figures for the view. Init_party_figures has to come first, as it sets the pace and
// spacing, loads the graphics and lays the initial trail. While pending_trail_steps is not zero,
// Step_party_2D accepts no further step.
PartyTrailStep party_trail[PARTY_TRAIL_LENGTH];
uint16_t trail_head = 0;
PartyFollower party_followers[PARTY_FOLLOWER_SLOTS];
uint16_t follower_count = 0;
uint16_t pending_trail_steps = 0;
uint16_t follower_spacing_unit = 2;
// Ring entries a figure may advance in one update. The 16 entries of a one-square step take the
// leader 8 updates at speed 2 and 4 at speed 4.
uint16_t trail_speed = 2;
uint16_t party_pose = 0;
int32_t party_pixel_x = 0, party_pixel_y = 0;
uint16_t party_hidden = 0;
PartyMemberFigure party_member_figures[6];
// Holds each picture for three phases: middle, one side, middle, other side.
const uint16_t walk_cycle[12] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 0, 0, 0};

namespace {

const char* const kSourceFile = "src\\map\\2d_path";
constexpr uint16_t FIGURE_HEADER_SIZE = 6;
constexpr uint16_t BIG_PARTY_GRAPHICS = 6;
constexpr uint16_t SMALL_PARTY_GRAPHICS = 7;

struct PoseFrame {
    uint16_t frame;
    int16_t shift;
};
// Poses 1-6.
constexpr PoseFrame kPoseFrames[6] = {{12, 0}, {12, -16}, {13, 0}, {14, 0}, {14, -16}, {15, 0}};

// Side steps by view direction 0-3.
constexpr int16_t kSideDx[4] = {0, 1, 0, -1};
constexpr int16_t kSideDy[4] = {-1, 0, 1, 0};

// The mask makes the distance run forward across the wrap: from 250 to 4 is 10. An entry that is
// ahead instead of behind therefore gives a large value, not a negative one.
uint16_t ring_distance(uint16_t from, uint16_t to) { return uint16_t((to - from) & 0xFF); }

// A view direction as the trail stores it: only 0-3 are sides.
uint16_t view_side() { return GameState.view_direction & 3; }

// Gives 7 to 9 entries with unit 2 and 15 to 17 with unit 4, so the gaps between walkers vary a
// little.
uint16_t draw_spacing() { return uint16_t(Game_rand("Draw_follower_spacing") % 3 + 4 * follower_spacing_unit - 1); }
uint16_t draw_timer() { return uint16_t((Game_rand("Draw_follower_timer") & 31) + 4); }

// Closes the gap while keeping the walking order. The slot must be in use, as the count is lowered
// without a test.
void remove_slot(uint16_t i) {
    for (uint16_t j = i; j + 1 < follower_count; j++) party_followers[j] = party_followers[j + 1];
    follower_count--;
}

uint32_t member_character(uint16_t member) {
    return member >= 1 && member <= 6 ? PartyMemberHandles[member - 1].character_data : 0;
}

}  // namespace

// ---- Figures --------------------------------------------------------------------------------

uint16_t Init_party_figures() {
    // Must precede Reset_party_trail, whose spacings are drawn from this unit.
    follower_spacing_unit = trail_speed = big_figures ? 4 : 2;
    for (uint16_t m = 1; m <= 6; m++) {
        if (Party_member_present(m)) {
            // Members loaded before a failure keep their graphics; Exit_party_figures frees them,
            // since it goes through all six and skips empty handles.
            if (!Load_party_member_figure(m)) return 0;
        } else {
            party_member_figures[m - 1].graphics = 0;
        }
    }
    Reset_party_trail();
    return 1;
}

void Exit_party_figures() {
    for (uint16_t m = 1; m <= 6; m++) Free_party_member_figure(m);
}

uint16_t Load_party_member_figure(uint16_t member) {
    if (member < 1 || member > 6) return 0;
    PartyMemberFigure& pf = party_member_figures[member - 1];
    const uint32_t character = member_character(member);
    uint16_t number = 0;
    // Without character data the number stays 0 and figure 0 is loaded.
    if (const uint32_t data = MEM_ClaimPointer(character)) number = Game_ToHostAs<const CharacterData>(data)->figure;
    MEM_ReleasePointer(character);
    // A reload replaces the member's graphics instead of leaking them.
    Free_party_member_figure(member);
    uint32_t handle = Load_subfile(big_figures ? BIG_PARTY_GRAPHICS : SMALL_PARTY_GRAPHICS, number);
    // A sub-file without its whole header is as unusable as a missing one.
    if (handle && MEM_GetBlockSize(handle) < FIGURE_HEADER_SIZE) {
        MEM_FreeMemory(handle);
        handle = 0;
    }
    if (!handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 228, kSourceFile);
        Request_game_exit();
        return 0;
    }
    pf.graphics = handle;
    pf.figure.graphics = handle;
    const auto* header = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handle));
    pf.figure.width = uint16_t(header[0] | header[1] << 8);
    pf.figure.height = uint16_t(header[2] | header[3] << 8);
    pf.figure.lift = 0;
    MEM_ReleasePointer(handle);
    // A random start phase keeps the members from walking in step.
    pf.walk_phase = uint16_t(Game_rand("Load_party_member_figure") % 12);
    return 1;
}

void Free_party_member_figure(uint16_t member) {
    if (member < 1 || member > 6) return;
    PartyMemberFigure& pf = party_member_figures[member - 1];
    if (pf.graphics) MEM_FreeMemory(pf.graphics);
    // Both handles name the same block, so both are cleared; a second call then finds nothing to
    // free.
    pf.graphics = 0;
    pf.figure.graphics = 0;
}

// ---- Trail and followers --------------------------------------------------------------------

void Reset_party_trail() {
    follower_count = 0;
    const uint16_t active = PartyList[0];
    // The active member leads without a test for being alive; the others join only if alive.
    if (Party_member_present(active)) {
        party_followers[0] = PartyFollower{active, 0, 0, 0};
        follower_count = 1;
    }
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m) || m == active || !Character_is_alive(member_character(m))) continue;
        const uint16_t i = follower_count;
        PartyFollower& f = party_followers[i];
        f.member = m;
        // Starts the slots 10 entries apart: 0, 246, 236 and down to 206 for the sixth.
        f.position = uint16_t((256 - 10 * i) & 0xFF);
        f.spacing = draw_spacing();
        f.spacing_timer = draw_timer();
        follower_count++;
    }
    Convert_square_to_2D_pixels(int16_t(GameState.x), int16_t(GameState.y), &party_pixel_x, &party_pixel_y);
    const uint16_t side = view_side();
    int32_t px = party_pixel_x, py = party_pixel_y;
    for (uint16_t i = 0; i < PARTY_TRAIL_LENGTH; i++) {
        // Lays a straight line of 80 pixels behind the party, entries 255 down to 176, which
        // covers all starting positions. Older entries repeat its end point.
        if (i < 80) {
            px -= kSideDx[side];
            py -= kSideDy[side];
        }
        party_trail[255 - i] = PartyTrailStep{int16_t(px), int16_t(py), side, 0};
    }
    // The loop also wrote entry 0 as the far end, so the party's own pixel must be stored after
    // it.
    party_trail[0] = PartyTrailStep{int16_t(party_pixel_x), int16_t(party_pixel_y), side, 0};
    pending_trail_steps = 0;
    trail_head = 0;
}

void Add_party_follower(uint16_t member) {
    if (follower_count < 1 || follower_count > 5) return;
    // The figure is loaded before the list is touched, so a failed load leaves the followers
    // unchanged.
    if (!Party_member_present(member) || !Load_party_member_figure(member)) return;
    const uint16_t i = follower_count;
    PartyFollower& f = party_followers[i];
    f.member = member;
    f.spacing = draw_spacing();
    f.spacing_timer = draw_timer();
    f.position = uint16_t((party_followers[i - 1].position - 10) & 0xFF);
    follower_count++;
}

void Remove_party_follower(uint16_t member) {
    if (follower_count <= 1) return;
    // Starts at slot 1, so the leader is never removed here.
    for (uint16_t i = 1; i < follower_count; i++) {
        if (party_followers[i].member != member) continue;
        remove_slot(i);
        Free_party_member_figure(member);
        return;
    }
}

void Move_party_follower_entry(uint16_t member) {
    if (follower_count <= 1) return;
    uint16_t i = 1;
    while (i < follower_count && party_followers[i].member != member) i++;
    if (i == follower_count) return;
    for (;;) {
        PartyFollower& f = party_followers[i];
        if (f.position == party_followers[0].position) {
            // The copy is needed because f refers to a slot that remove_slot overwrites.
            const PartyFollower taken = f;
            remove_slot(i);
            for (uint16_t j = follower_count; j > 0; j--) party_followers[j] = party_followers[j - 1];
            party_followers[0] = taken;
            follower_count++;
            PartyFollower& old = party_followers[1];
            // The old leader drops back half the way to the next walker: from 100 with that one at
            // 80 it goes to 90. With nobody behind it the distance is 16.
            const uint16_t back =
                follower_count > 2 ? uint16_t(ring_distance(party_followers[2].position, old.position) / 2) : 16;
            old.position = uint16_t((old.position - back) & 0xFF);
            return;
        }
        const uint16_t d = ring_distance(f.position, party_followers[0].position);
        // The smaller of distance and speed prevents overshooting, so the equality test above is
        // reached. The whole walk happens inside this call, hence the drawing between steps.
        f.position = uint16_t((f.position + std::min(d, trail_speed)) & 0xFF);
        if (Get_module_kind(0) == 1) {
            Update_2D_map_view();
            Refresh_display();
        }
    }
}

void Update_party_trail() {
    if (follower_count == 0) return;
    PartyFollower& leader = party_followers[0];
    const uint16_t d = ring_distance(leader.position, trail_head);
    leader.position = uint16_t((leader.position + std::min(d, trail_speed)) & 0xFF);
    party_pixel_x = party_trail[leader.position].x;
    party_pixel_y = party_trail[leader.position].y;
    for (uint16_t i = 1; i < follower_count; i++) {
        PartyFollower& f = party_followers[i];
        if (pending_trail_steps) {
            // Spacings change only while steps are pending, so a resting party does not shuffle
            // about.
            if (f.spacing_timer == 0) {
                f.spacing = draw_spacing();
                f.spacing_timer = draw_timer();
            } else {
                f.spacing_timer--;
            }
        }
        const uint16_t gap = ring_distance(f.position, party_followers[i - 1].position);
        // Followers trail by half as much again during a walk and close up at rest. With spacing 8
        // the limit is 12: a gap of 15 exceeds it by 3, so at speed 2 the follower advances 2. The
        // slot ahead has already moved in this update.
        const uint16_t s = pending_trail_steps ? uint16_t(f.spacing * 3 / 2) : f.spacing;
        if (gap > s) f.position = uint16_t((f.position + std::min<uint16_t>(uint16_t(gap - s), trail_speed)) & 0xFF);
    }
}

void Move_party_2D(int16_t dx, int16_t dy) {
    if (dx == 0 && dy == 0) return;
    int32_t x0 = 0, y0 = 0;
    Convert_square_to_2D_pixels(int16_t(GameState.x), int16_t(GameState.y), &x0, &y0);
    // Starts at 1 because the current pixel is already on the trail; entry 16 lies exactly one
    // square further on.
    for (int16_t i = 1; i <= 16; i++) Add_party_trail_step(int16_t(x0 + i * dx), int16_t(y0 + i * dy));
}

void Turn_party_2D() { Add_party_trail_step(party_trail[trail_head].x, party_trail[trail_head].y); }

void Add_party_trail_step(int16_t x, int16_t y) {
    // Wraps from 255 to 0 and overwrites the oldest entry.
    trail_head = uint16_t((trail_head + 1) & 0xFF);
    party_trail[trail_head] = PartyTrailStep{x, y, view_side(), party_pose};
    pending_trail_steps++;
}

// ---- Drawing --------------------------------------------------------------------------------

void Draw_party_2D() {
    if (party_hidden) return;
    for (uint16_t i = 0; i < follower_count; i++) {
        const uint16_t m = party_followers[i].member;
        if (m < 1 || m > 6) continue;
        PartyMemberFigure& pf = party_member_figures[m - 1];
        Figure2D& f = pf.figure;
        const PartyTrailStep& t = party_trail[party_followers[i].position];
        // The difference from the last drawn position shows whether the figure moved, and so
        // whether the walk phase advances below.
        int16_t mdx = int16_t(f.x - t.x), mdy = int16_t(f.y - t.y);
        f.x = t.x;
        f.y = t.y;
        uint16_t frame = 0;
        if (t.pose >= 1 && t.pose <= 6) {
            frame = kPoseFrames[t.pose - 1].frame;
            f.x += kPoseFrames[t.pose - 1].shift;
            f.flags |= FIGURE2D_POSE;
        } else {
            // Three frames per direction, with frames 12 to 15 left for poses: direction 2 in
            // phase 4 gives 6 + 2 = 8.
            frame = uint16_t(3 * (t.direction & 3) + walk_cycle[pf.walk_phase % 12]);
            f.flags &= uint8_t(~FIGURE2D_POSE);
            if (m != PartyList[0]) {
                // Raised by one pixel, so on the same spot the active member sorts later and is
                // drawn on top. The raise is still in f.y at the next draw, so mdy is corrected by
                // 1 or a standing figure would seem to move.
                f.y -= 1;
                mdy = int16_t(mdy + 1);
            }
        }
        f.frame_offset = FIGURE_HEADER_SIZE + uint32_t(frame) * f.width * f.height;
        Add_2D_figure(Game_ToGame(&f));
        if (mdx || mdy) pf.walk_phase = uint16_t((pf.walk_phase + 1) % 12);
    }
}
