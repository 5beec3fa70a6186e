// The party trail: steps of a move and a turn, the ring's wrap, the reset
// line behind the party, the followers' walking, joining, leaving and the
// change of leader, the figures' graphics and what Draw_party_2D hands to
// the view.
#include <gtest/gtest.h>

#include "map/trail_fixture.h"
#include "platform/timer.h"
#include "src/game_errors.h"
#include "src/map/2d_move.h"

using namespace trail_test;

namespace {

class Trail : public PartyTest {};

TEST_F(Trail, MoveLaysSixteenStepsAndTurnOneOnTheSpot) {
    open_map(20, 20);
    party_at(5, 7, 1);
    Move_party_2D(0, 0);
    EXPECT_EQ(trail_head, 0);
    EXPECT_EQ(pending_trail_steps, 0);
    party_pose = 3;
    Move_party_2D(1, 0);
    EXPECT_EQ(trail_head, 16);
    EXPECT_EQ(pending_trail_steps, 16);
    for (int i = 1; i <= 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(party_trail[i].x, 64 + i);
        EXPECT_EQ(party_trail[i].y, 111);
        EXPECT_EQ(party_trail[i].direction, 1);
        EXPECT_EQ(party_trail[i].pose, 3);
    }
    // A turn repeats the head's pixel with the new direction; a direction
    // above 3 is stored as a side.
    GameState.view_direction = 6;
    Turn_party_2D();
    EXPECT_EQ(trail_head, 17);
    EXPECT_EQ(party_trail[17].x, 80);
    EXPECT_EQ(party_trail[17].direction, 2);
    // The ring wraps.
    trail_head = 255;
    Add_party_trail_step(1, 2);
    EXPECT_EQ(trail_head, 0);
    EXPECT_EQ(party_trail[0].x, 1);
}

TEST_F(Trail, ResetLinesTheLivingMembersUpBehindTheLeader) {
    open_map(20, 20);
    member(1);
    member(2);
    member(3, 0, false);
    member(4);
    party_at(10, 10, 1, 2);
    Game_srand(77);
    Reset_party_trail();
    Game_srand(77);
    // Spacing first, then the timer, for each follower in member order.
    const uint16_t s1 = uint16_t(Game_rand() % 3 + 7), t1 = uint16_t((Game_rand() & 31) + 4);
    const uint16_t s2 = uint16_t(Game_rand() % 3 + 7), t2 = uint16_t((Game_rand() & 31) + 4);
    EXPECT_EQ(members(), (std::vector<uint16_t>{2, 1, 4}));
    EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 246, 236}));
    EXPECT_EQ(party_followers[1].spacing, s1);
    EXPECT_EQ(party_followers[1].spacing_timer, t1);
    EXPECT_EQ(party_followers[2].spacing, s2);
    EXPECT_EQ(party_followers[2].spacing_timer, t2);
    EXPECT_EQ(party_pixel_x, 144);
    EXPECT_EQ(party_pixel_y, 159);
    struct Step {
        uint16_t at;
        int16_t x;
    } steps[] = {{0, 144}, {255, 143}, {246, 134}, {236, 124}, {176, 64}, {177, 65}, {1, 64}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(party_trail[s.at].x, s.x);
        EXPECT_EQ(party_trail[s.at].y, 159);
        EXPECT_EQ(party_trail[s.at].direction, 1);
    }
    EXPECT_EQ(trail_head, 0);
    EXPECT_EQ(pending_trail_steps, 0);
}

TEST_F(Trail, FollowersCloseUpOrStringOut) {
    open_map(20, 20);
    party_at(10, 10, 2);
    trail_speed = 2;
    follower_count = 2;
    party_followers[0] = PartyFollower{1, 0, 0, 0};
    party_followers[1] = PartyFollower{2, 7, 30, 236};
    // Standing still: 2 steps an update until 7 behind, then no further.
    std::vector<uint16_t> gaps;
    for (int u = 0; u < 8; u++) {
        Update_party_trail();
        gaps.push_back(uint16_t((party_followers[0].position - party_followers[1].position) & 0xFF));
    }
    EXPECT_EQ(gaps, (std::vector<uint16_t>{18, 16, 14, 12, 10, 8, 7, 7}));
    EXPECT_EQ(party_followers[1].spacing_timer, 30) << "no new spacing while the party stands";

    // Walking: the leader follows the head, the follower keeps 3/2 of its
    // spacing and its timer runs down.
    party_followers[0].position = 0;
    party_followers[1].position = 242;
    trail_head = 5;
    pending_trail_steps = 5;
    Update_party_trail();
    EXPECT_EQ(party_followers[0].position, 2);
    EXPECT_EQ(party_followers[1].position, 244) << "14 behind, spacing 7 stretched to 10";
    EXPECT_EQ(party_followers[1].spacing_timer, 29);
    EXPECT_EQ(party_pixel_x, party_trail[2].x);
    // A timer at 0 draws a new spacing, then a new timer.
    party_followers[1].spacing_timer = 0;
    Game_srand(3);
    Update_party_trail();
    Game_srand(3);
    const uint16_t spacing = uint16_t(Game_rand() % 3 + 7);
    EXPECT_EQ(party_followers[1].spacing, spacing);
    EXPECT_EQ(party_followers[1].spacing_timer, uint16_t((Game_rand() & 31) + 4));
}

TEST_F(Trail, JoiningAndLeaving) {
    open_map(20, 20);
    member(1);
    member(2);
    member(3, 2, false);
    party_at(10, 10, 1);
    ASSERT_EQ(Init_party_figures(), 1);
    EXPECT_EQ(members(), (std::vector<uint16_t>{1, 2}));
    // Member 3 comes back: at the end, 10 behind the last figure.
    Add_party_follower(3);
    EXPECT_EQ(members(), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 246, 236}));
    EXPECT_NE(party_member_figures[2].graphics, 0u);
    // Absent members and full or empty lists are ignored.
    Add_party_follower(5);
    EXPECT_EQ(follower_count, 3);
    // The leader is never removed; a follower is, and its graphics freed.
    Remove_party_follower(1);
    EXPECT_EQ(members(), (std::vector<uint16_t>{1, 2, 3}));
    Remove_party_follower(2);
    EXPECT_EQ(members(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 236}));
    EXPECT_EQ(party_member_figures[1].graphics, 0u);
    follower_count = 0;
    Add_party_follower(2);
    EXPECT_EQ(follower_count, 0);
}

TEST_F(Trail, NewLeaderWalksToTheHead) {
    open_map(20, 20);
    trail_speed = 2;
    // Two records: the old leader ends 16 behind.
    follower_count = 2;
    party_followers[0] = PartyFollower{1, 0, 0, 0};
    party_followers[1] = PartyFollower{2, 7, 5, 246};
    Move_party_follower_entry(2);
    EXPECT_EQ(members(), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 240}));
    // Three: half the distance to the figure behind it.
    follower_count = 3;
    party_followers[0] = PartyFollower{1, 0, 0, 0};
    party_followers[1] = PartyFollower{2, 7, 5, 246};
    party_followers[2] = PartyFollower{3, 7, 5, 236};
    Move_party_follower_entry(3);
    EXPECT_EQ(members(), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(positions(), (std::vector<uint16_t>{0, 251, 246}));
    // The leader itself or a stranger: nothing.
    Move_party_follower_entry(3);
    Move_party_follower_entry(6);
    EXPECT_EQ(members(), (std::vector<uint16_t>{3, 1, 2}));
}

TEST_F(Trail, FiguresByMapKindAndTheirFailure) {
    open_map(20, 20, 3);
    member(1);
    party_at(10, 10, 1);
    Game_srand(9);
    ASSERT_EQ(Init_party_figures(), 1);
    EXPECT_EQ(trail_speed, 4);
    EXPECT_EQ(follower_spacing_unit, 4);
    const Figure2D& f = party_member_figures[0].figure;
    EXPECT_EQ(+f.width, 32);
    EXPECT_EQ(+f.height, 48);
    Game_srand(9);
    EXPECT_EQ(party_member_figures[0].walk_phase, Game_rand() % 12);
    Exit_party_figures();
    EXPECT_EQ(party_member_figures[0].graphics, 0u);

    // A missing sub-file and one shorter than its header fail alike.
    for (uint8_t figure : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(figure));
        open_map(20, 20, figure == 2 ? 3 : 1);
        member(2, figure);
        Exit_reason = Quit_flag = 0;
        data_test::error_lines();
        EXPECT_EQ(Init_party_figures(), 0);
        const auto errors = data_test::error_lines();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("File access error."), std::string::npos);
        EXPECT_NE(errors.back().find("line 228 of file src\\map\\2d_path"), std::string::npos) << errors.back();
        EXPECT_EQ(Exit_reason, 1) << "the game's exit requested";
        EXPECT_EQ(Quit_flag, 1);
        EXPECT_EQ(party_member_figures[1].graphics, 0u);
        Exit_party_figures();
    }
}

TEST_F(Trail, DrawHandsPosesAndWalkingFramesToTheView) {
    open_map(20, 20);
    member(1);
    member(2);
    party_at(10, 10, 1);
    ASSERT_EQ(Init_party_figures(), 1);
    party_member_figures[0].walk_phase = 3;
    party_member_figures[1].walk_phase = 9;
    const uint32_t frame_size = 16 * 32;
    view_figure_count = 0;
    Draw_party_2D();
    ASSERT_EQ(view_figure_count, 2);
    const Figure2D& lead = party_member_figures[0].figure;
    const Figure2D& follower = party_member_figures[1].figure;
    EXPECT_EQ(view_figures[0], Game_ToGame(&lead));
    EXPECT_EQ(+lead.x, 144);
    EXPECT_EQ(+lead.y, 159);
    EXPECT_EQ(+lead.frame_offset, 6 + (3 * 1 + 2) * frame_size) << "east, walk cycle 2";
    EXPECT_EQ(+follower.x, 134);
    EXPECT_EQ(+follower.y, 158) << "one pixel higher than its step";
    EXPECT_EQ(+follower.frame_offset, 6 + (3 * 1 + 0) * frame_size);
    EXPECT_EQ(party_member_figures[0].walk_phase, 4) << "moved from where it stood";
    EXPECT_EQ(party_member_figures[1].walk_phase, 10);
    // Standing: the phases stay.
    view_figure_count = 0;
    Draw_party_2D();
    EXPECT_EQ(party_member_figures[0].walk_phase, 4);
    EXPECT_EQ(party_member_figures[1].walk_phase, 10);

    // Poses 2 and 5 stand one square to the left with frames 12 and 14.
    struct Pose {
        uint16_t pose, frame;
        int32_t x;
    } poses[] = {{1, 12, 144}, {2, 12, 128}, {3, 13, 144}, {4, 14, 144}, {5, 14, 128}, {6, 15, 144}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.pose);
        party_trail[0].pose = p.pose;
        view_figure_count = 0;
        Draw_party_2D();
        EXPECT_EQ(+lead.x, p.x);
        EXPECT_EQ(lead.flags & FIGURE2D_POSE, FIGURE2D_POSE);
        EXPECT_EQ(+lead.frame_offset, 6 + p.frame * frame_size);
    }
    // Hidden: nothing reaches the view.
    party_hidden = 1;
    view_figure_count = 0;
    Draw_party_2D();
    EXPECT_EQ(view_figure_count, 0);
}

// A step on the 2D map: the game state moves at once, the figure walks the
// 16 trail steps over 8 updates (half-way at update 4) and further requests
// are dropped until then; the follower comes after.
TEST_F(Trail, AStepIsWalkedInEightUpdates) {
    write_tile_set(1, {{map2d_test::icon_flags(0), 0, 1, 0}}, Bytes(256, 10));
    make_map(30, 20, 1, std::vector<map2d_test::Square>(30 * 20, map2d_test::Square{2, 0}));
    member(1);
    member(2);
    party_at(10, 10, 1);
    Map2D_wait_ticks = [](int) {};
    Init_2D_map(0);
    ASSERT_EQ(follower_count, 2);
    Step_party_2D(2);
    EXPECT_EQ(GameState.x, 11);
    EXPECT_EQ(pending_trail_steps, 16);
    for (int u = 1; u <= 8; u++) {
        SCOPED_TRACE(u);
        Step_party_2D(2);
        EXPECT_EQ(GameState.x, 11) << "dropped while the figure walks";
        Update_2D_map();
        EXPECT_EQ(party_pixel_x, 144 + 2 * u);
    }
    EXPECT_EQ(pending_trail_steps, 0);
    const uint16_t gap = uint16_t((party_followers[0].position - party_followers[1].position) & 0xFF);
    EXPECT_LE(gap, party_followers[1].spacing * 3 / 2);
    Exit_2D_map(0);
    Map2D_wait_ticks = &Game_WaitTimerTicks;
}

}  // namespace
