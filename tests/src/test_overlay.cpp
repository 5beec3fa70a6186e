// Overlay objects: seeded sets of overlapping objects of every draw type leave
// the screen exactly as it was after each refresh; slots, hiding, animation,
// description changes, the straight move's speed sequence and its ends, and
// the random throw's arc.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "data_fixture.h"
#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/overlay.h"
#include "zk/opm_model.h"

namespace {

using opm_model::GuardedMap;

constexpr int kScreenW = 80, kScreenH = 60;

std::vector<std::pair<int, int>> g_positions;  // slot 0's position at each refresh
int g_remove_after = -1;                        // refreshes until slot 0 is removed

// Update callback of slot 1: notes where slot 0 stands after its own update
// (slot 0 is updated first) and removes it when asked to.
void watch_slot0(uint32_t, uint32_t) {
    g_positions.push_back({GFX_overlays[0].x, GFX_overlays[0].y});
    if (g_remove_after >= 0 && --g_remove_after < 0) GFX_RemoveOverlay(0);
}

class Overlay : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        std::memset(GFX_overlays, 0, sizeof GFX_overlays);
        GFX_ResetOverlays();
        screen_ = std::make_unique<GuardedMap>(kScreenW, kScreenH, &rng_);
        Current_OPM = screen_->map;
        g_positions.clear();
        g_remove_after = -1;
        // Frames of graphics: 4 frames of up to 12 x 10, values 0 to 9 (0 transparent).
        graphics_ = MEM_AllocDefault(4 * 12 * 10 + 16);
        uint8_t* g = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(graphics_));
        for (int i = 0; i < 4 * 12 * 10 + 16; i++) g[i] = uint8_t(rng_() % 10 ? 100 + i % 50 : 0);
        MEM_ReleasePointer(graphics_);
        for (int i = 0; i < 256; i++) table_[i] = uint8_t(255 - i);
    }
    void TearDown() override {
        GFX_ResetOverlays();
        Current_OPM = 0;
        screen_.reset();
        DataDir::TearDown();
    }

    static OverlayObject object(uint16_t type, int x, int y, int w, int h, uint16_t frames = 1) {
        OverlayObject o{};
        o.draw_type = type;
        o.x = int16_t(x);
        o.y = int16_t(y);
        o.width = uint16_t(w);
        o.height = uint16_t(h);
        o.frames = frames;
        o.colour = type == 4 || type == 5 ? Game_ToGame(table_) : 77;
        o.graphics = graphics_;
        o.graphics_offset = 16;
        return o;
    }
    uint16_t add(const OverlayObject& o) {
        desc_ = o;
        return GFX_AddOverlay(Game_ToGame(&desc_));
    }
    void refresh() {
        point_[0] = uint16_t(pointer_x_);
        point_[1] = uint16_t(pointer_y_);
        GFX_UpdateOverlays();
        GFX_DrawOverlays(Game_ToGame(point_));
        GFX_RestoreOverlayBackgrounds(Game_ToGame(point_));
    }
    uint16_t frame_of(int slot) const { return GFX_overlays[slot].current_frame; }

    std::mt19937 rng_{77};
    std::unique_ptr<GuardedMap> screen_;
    int pointer_x_ = 0, pointer_y_ = 0;
    static inline uint32_t graphics_ = 0;
    static inline uint8_t table_[256];
    static inline OverlayObject desc_;
    static inline uint16_t point_[2];
};

// Random overlapping objects of every draw type, some following the pointer,
// some half off the screen: while drawn they show, and after each refresh
// every byte of the screen (guards included) is as before.
TEST_F(Overlay, OverlappingObjectsRestoreTheScreenExactly) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 40; round++) {
        GFX_ResetOverlays();
        const int n = 1 + int(rng() % 8);
        for (int i = 0; i < n; i++) {
            OverlayObject o = object(uint16_t(rng() % 7), int(rng() % 100) - 15, int(rng() % 80) - 12,
                                     1 + int(rng() % 12), 1 + int(rng() % 10), uint16_t(1 + rng() % 4));
            if (rng() % 3 == 0) o.flags |= OVERLAY_FLAG_RELATIVE;
            if (rng() % 2) o.flags |= OVERLAY_FLAG_PINGPONG;
            ASSERT_EQ(add(o), i);
        }
        pointer_x_ = int(rng() % kScreenW);
        pointer_y_ = int(rng() % kScreenH);
        for (int frame = 0; frame < 5; frame++) {
            point_[0] = uint16_t(pointer_x_);
            point_[1] = uint16_t(pointer_y_);
            GFX_DrawOverlays(Game_ToGame(point_));
            GFX_RestoreOverlayBackgrounds(Game_ToGame(point_));
            ASSERT_TRUE(screen_->matches_model())
                << "round " << round << " frame " << frame << ": " << screen_->first_difference();
        }
    }
}

// An opaque object at the pointer's (-8, -8) shows its frame there while drawn.
TEST_F(Overlay, PointerRelativeObjectIsDrawnAndRestoredAtThePointer) {
    OverlayObject o = object(OVERLAY_DRAW_OPAQUE, -8, -8, 6, 5);
    o.flags = OVERLAY_FLAG_RELATIVE;
    ASSERT_EQ(add(o), 0);
    point_[0] = 30;
    point_[1] = 20;
    GFX_DrawOverlays(Game_ToGame(point_));
    const uint8_t* g = Game_ToHostAs<uint8_t>(MEM_GetPointer(graphics_)) + 16;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 6; i++) EXPECT_EQ(screen_->pixel(22 + i, 12 + j), g[j * 6 + i]);
    EXPECT_FALSE(screen_->matches_model());
    GFX_RestoreOverlayBackgrounds(Game_ToGame(point_));
    EXPECT_TRUE(screen_->matches_model()) << screen_->first_difference();
}

TEST_F(Overlay, SlotsAndBadSlotNumbers) {
    for (int i = 0; i < 8; i++) ASSERT_EQ(add(object(1, i, i, 4, 4)), i);
    const OverlayObject before = GFX_overlays[3];
    EXPECT_EQ(add(object(1, 50, 50, 4, 4)), OVERLAY_NO_SLOT);
    EXPECT_EQ(std::memcmp(&GFX_overlays[3], &before, sizeof before), 0);

    // 0xFFFF (a full table's answer) and other bad numbers change nothing.
    for (uint16_t bad : {OVERLAY_NO_SLOT, uint16_t(8), uint16_t(300)}) {
        GFX_RemoveOverlay(bad);
        GFX_SetOverlayPosition(bad, 1, 1);
        GFX_ChangeOverlay(bad, Game_ToGame(&desc_));
        GFX_StartOverlayMotion(bad);
        GFX_MoveOverlay(bad, 10, 10, 2);
        EXPECT_EQ(GFX_OverlayMotionDone(bad), 1);
    }
    EXPECT_EQ(UI_service_counters.update_display_calls, 0u);
    for (int i = 0; i < 8; i++) EXPECT_TRUE(GFX_overlays[i].flags & OVERLAY_FLAG_IN_USE);

    GFX_RemoveOverlay(5);
    EXPECT_EQ(+GFX_overlays[5].background, 0u);
    EXPECT_EQ(GFX_OverlayMotionDone(5), 1);
    EXPECT_EQ(add(object(0, 1, 1, 2, 2)), 5);
    GFX_ResetOverlays();
    for (int i = 0; i < 8; i++) EXPECT_FALSE(GFX_overlays[i].flags & OVERLAY_FLAG_IN_USE);
    EXPECT_EQ(allocated_handles(), 1);  // only the graphics are left
}

// Without its background block an object could never be taken off the
// screen: the add fails with 0xFFFF and the slot stays free.
TEST_F(Overlay, AddFailsWhenTheBackgroundCannotBeHad) {
    EXPECT_EQ(add(object(1, 0, 0, 4000, 4000)), OVERLAY_NO_SLOT);
    ERROR_ClearStack();
    EXPECT_FALSE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);
    EXPECT_EQ(add(object(1, 0, 0, 4, 4)), 0);
    refresh();
    EXPECT_TRUE(screen_->matches_model());
}

TEST_F(Overlay, HidingNests) {
    ASSERT_EQ(add(object(OVERLAY_DRAW_BOX, 5, 5, 10, 10)), 0);
    GFX_HideOverlays();
    GFX_HideOverlays();
    GFX_ShowOverlays();
    point_[0] = point_[1] = 0;
    GFX_DrawOverlays(Game_ToGame(point_));
    EXPECT_TRUE(screen_->matches_model());
    EXPECT_EQ(frame_of(0), 0);
    GFX_ShowOverlays();
    GFX_ShowOverlays();
    EXPECT_EQ(GFX_overlay_hide_count, 0);
    GFX_DrawOverlays(Game_ToGame(point_));
    EXPECT_EQ(screen_->pixel(5, 5), 77);
    GFX_RestoreOverlayBackgrounds(Game_ToGame(point_));
    GFX_overlay_hide_count = 0xFFFF;
    GFX_HideOverlays();
    EXPECT_EQ(GFX_overlay_hide_count, 0xFFFF);
}

TEST_F(Overlay, AnimationSequences) {
    struct Case {
        uint16_t frames;
        bool pingpong;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {3, false, {0, 1, 2, 0, 1, 2, 0}},
        {2, true, {0, 1, 0, 1, 0}},
        {4, true, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {1, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        GFX_ResetOverlays();
        OverlayObject o = object(OVERLAY_DRAW_MASKED, 3, 3, 5, 5, c.frames);
        if (c.pingpong) o.flags |= OVERLAY_FLAG_PINGPONG;
        ASSERT_EQ(add(o), 0);
        std::vector<int> shown;
        for (size_t k = 0; k < c.shown.size(); k++) {
            shown.push_back(frame_of(0));
            refresh();
        }
        EXPECT_EQ(shown, c.shown) << c.frames << (c.pingpong ? " ping-pong" : "");
    }
}

TEST_F(Overlay, ChangeKeepsSlotFrameAndBackground) {
    ASSERT_EQ(add(object(OVERLAY_DRAW_OPAQUE, 3, 3, 5, 5, 4)), 0);
    for (int i = 0; i < 3; i++) refresh();
    ASSERT_EQ(frame_of(0), 3);
    const uint32_t background = GFX_overlays[0].background;
    const uint32_t block = MEM_HandleRecord(background)->block;

    // Same size, fewer frames: the frame restarts, the block stays.
    desc_ = object(OVERLAY_DRAW_MASKED, 9, 9, 5, 5, 2);
    GFX_ChangeOverlay(0, Game_ToGame(&desc_));
    EXPECT_EQ(frame_of(0), 0);
    EXPECT_EQ(+GFX_overlays[0].slot, 0);
    EXPECT_EQ(+GFX_overlays[0].background, background);
    EXPECT_EQ(+MEM_HandleRecord(background)->block, block);
    EXPECT_EQ(+GFX_overlays[0].x, 9);
    EXPECT_TRUE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);

    // Another size: the block grows to it, and the screen still comes back whole.
    desc_ = object(OVERLAY_DRAW_OPAQUE, 60, 50, 12, 10, 2);
    GFX_ChangeOverlay(0, Game_ToGame(&desc_));
    EXPECT_GE(MEM_GetBlockSize(background), 120u);
    refresh();
    EXPECT_TRUE(screen_->matches_model()) << screen_->first_difference();

    // A free slot is not changed.
    GFX_ChangeOverlay(1, Game_ToGame(&desc_));
    EXPECT_FALSE(GFX_overlays[1].flags & OVERLAY_FLAG_IN_USE);
}

// 10 pixels to the right at speed 4: +4, +8, +10, and the refresh after the
// arrival ends the move.
TEST_F(Overlay, StraightMoveSpeedSequence) {
    ASSERT_EQ(add(object(OVERLAY_DRAW_OPAQUE, 20, 30, 4, 4)), 0);
    OverlayObject watcher = object(6, 0, 0, 1, 1);
    watcher.update = Game_RoutineId(&watch_slot0);
    ASSERT_EQ(add(watcher), 1);
    GFX_MoveOverlay(0, 30, 30, 4);
    EXPECT_EQ(g_positions, (std::vector<std::pair<int, int>>{{24, 30}, {28, 30}, {30, 30}, {30, 30}}));
    EXPECT_EQ(UI_service_counters.update_display_calls, 4u);
    EXPECT_EQ(GFX_OverlayMotionDone(0), 1);
    EXPECT_EQ(+GFX_overlays[0].update, 0u);
    EXPECT_TRUE(screen_->matches_model());

    // Diagonal: truncated steps, and the target is reached exactly.
    g_positions.clear();
    GFX_MoveOverlay(0, 23, 17, 5);
    ASSERT_GE(g_positions.size(), 2u);
    EXPECT_EQ(g_positions[0], (std::pair<int, int>{28, 26}));  // d = 14: (-7 * 5 / 14, -13 * 5 / 14)
    EXPECT_EQ(g_positions.back(), (std::pair<int, int>{23, 17}));
}

// Moves that could never arrive end: speed 0, or the object leaving its slot.
TEST_F(Overlay, StraightMoveEndsAtSpeedZeroAndOnRemoval) {
    ASSERT_EQ(add(object(OVERLAY_DRAW_OPAQUE, 20, 30, 4, 4)), 0);
    OverlayObject watcher = object(6, 0, 0, 1, 1);
    watcher.update = Game_RoutineId(&watch_slot0);
    ASSERT_EQ(add(watcher), 1);
    GFX_MoveOverlay(0, 60, 30, 0);
    EXPECT_EQ(UI_service_counters.update_display_calls, 1u);
    EXPECT_EQ(+GFX_overlays[0].x, 20);
    EXPECT_EQ(GFX_OverlayMotionDone(0), 1);

    g_remove_after = 2;
    GFX_MoveOverlay(0, 70, 30, 1);
    EXPECT_EQ(UI_service_counters.update_display_calls, 1u + 3u);
    EXPECT_FALSE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);
}

// The throw's speeds and gravity come from the game's rand as given; the
// object flies its arc, above the top edge too, and is removed once it leaves
// at the bottom.
TEST_F(Overlay, ThrowFollowsItsArcAndEndsBelowTheScreen) {
    // A seed whose throw goes upward.
    uint32_t seed = 1;
    int32_t vx = 0, vy = 0, g = 0;
    for (;; seed++) {
        Game_srand(seed);
        vx = (Game_rand() & 4095) - 1664;
        vy = (Game_rand() & 4095) - 3584;
        g = (Game_rand() & 4095) + 29952;
        if (vy < -3000 && std::abs(vx) < 300) break;
    }
    ASSERT_EQ(add(object(OVERLAY_DRAW_MASKED, 30, 3, 6, 6)), 0);
    Game_srand(seed);
    GFX_StartOverlayMotion(0);
    EXPECT_EQ(GFX_OverlayMotionDone(0), 0);
    EXPECT_EQ(+GFX_overlay_motion[0].thrown.x_speed, vx * 128);
    EXPECT_EQ(+GFX_overlay_motion[0].thrown.y_speed, vy * 128);
    EXPECT_EQ(+GFX_overlay_motion[0].thrown.gravity, g);

    int64_t x = 30 * 65536, y = 3 * 65536, sx = vx * 128, sy = vy * 128;
    bool went_above = false;
    int frames = 0;
    while (GFX_OverlayMotionDone(0) == 0) {
        ASSERT_LT(++frames, 1000);
        refresh();
        x += sx;
        y += sy;
        const int64_t px = x / 65536, py = y / 65536;
        if (px > -6 && px < kScreenW && py < kScreenH) {
            ASSERT_EQ(+GFX_overlays[0].x, px) << frames;
            ASSERT_EQ(+GFX_overlays[0].y, py) << frames;
            went_above |= py < 0;
            sy += g;
        } else {
            EXPECT_FALSE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);
        }
        ASSERT_TRUE(screen_->matches_model());
    }
    EXPECT_TRUE(went_above);
    EXPECT_FALSE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);
    EXPECT_EQ(+GFX_overlays[0].background, 0u);
}

}  // namespace
