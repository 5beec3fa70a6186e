// Item icons: the flights read back per display update (positions, pictures,
// overlay descriptions), the skipped flights, and the static pictures drawn
// from their game addresses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "item_move_fixture.h"
#include "platform/routines.h"
#include "src/item_icons.h"
#include "src/overlay.h"
#include "src/ui/ui_services.h"
#include "zk/opm_model.h"

namespace {

using namespace item_test;

// The flight's slot 0 as the watcher in slot 1 sees it at every update,
// after the flight's own step.
std::vector<OverlayObject> g_seen;
void watch_flight(uint32_t, uint32_t) {
    if (GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE) g_seen.push_back(GFX_overlays[0]);
}

class ItemIcons : public ItemMoves {
protected:
    void SetUp() override {
        ItemMoves::SetUp();
        GFX_ResetOverlays();
        screen_ = std::make_unique<opm_model::GuardedMap>(360, 240);
        Current_OPM = screen_->map;
        g_seen.clear();
        // The watcher takes slot 1 and leaves slot 0 to the flight.
        OverlayObject o{};
        o.draw_type = OVERLAY_DRAW_BOX;
        o.width = o.height = 1;
        desc_[0] = o;
        ASSERT_EQ(GFX_AddOverlay(Game_ToGame(&desc_[0])), 0);
        desc_[1] = o;
        desc_[1].update = Game_RoutineId(&watch_flight);
        ASSERT_EQ(GFX_AddOverlay(Game_ToGame(&desc_[1])), 1);
        GFX_RemoveOverlay(0);
        UI_ResetServiceCounters();
    }
    void TearDown() override {
        GFX_ResetOverlays();
        Current_OPM = 0;
        screen_.reset();
        ItemMoves::TearDown();
    }
    std::unique_ptr<opm_model::GuardedMap> screen_;
    // Descriptions must lie in game memory: static data of the program.
    static inline OverlayObject desc_[OVERLAY_SLOTS]{};
};

TEST_F(ItemIcons, GoldFliesInStepsOfTwelveOntoTheTarget) {
    Draw_gold_icon(10, 20, 250, 140);
    ASSERT_GE(g_seen.size(), 20u);
    int px = 10, py = 20;
    for (size_t i = 0; i < g_seen.size(); i++) {
        const OverlayObject& o = g_seen[i];
        const double step = std::hypot(o.x - px, o.y - py);
        // Whole steps of at most 12 along the line y - 20 = (x - 10) / 2.
        EXPECT_LE(step, 12.0) << i;
        if (i + 2 < g_seen.size()) {
            EXPECT_GE(step, 10.0) << i;
        }
        EXPECT_NEAR(o.y - 20, (o.x - 10) / 2.0, 2.0) << i;
        px = o.x;
        py = o.y;
    }
    EXPECT_EQ(+g_seen.back().x, 250);
    EXPECT_EQ(+g_seen.back().y, 140);
    const OverlayObject& o = g_seen.front();
    EXPECT_EQ(+o.draw_type, OVERLAY_DRAW_MASKED);
    EXPECT_EQ(+o.width, 12);
    EXPECT_EQ(+o.height, 10);
    EXPECT_EQ(+o.graphics, 0u);
    EXPECT_EQ(+o.graphics_offset, Game_ToGame(GoldIconPicture.data()));
    EXPECT_FALSE(GFX_overlays[0].flags & OVERLAY_FLAG_IN_USE);  // removed on arrival
    EXPECT_EQ(UI_service_counters.update_display_calls, g_seen.size());

    g_seen.clear();
    Draw_food_icon(100, 100, 76, 100);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(+g_seen[0].x, 88);
    EXPECT_EQ(+g_seen[1].x, 76);
    EXPECT_EQ(+g_seen[0].width, 20);
    EXPECT_EQ(+g_seen[0].graphics_offset, Game_ToGame(FoodIconPicture.data()));
}

TEST_F(ItemIcons, AnItemShowsItsPicturesInTurn) {
    ItemPacket& flame = loose(1, FLAME);
    Draw_item_icon(at(flame), 0, 0, 60, 0);
    ASSERT_EQ(g_seen.size(), 6u);  // five steps and the update that ends the move
    std::vector<int> pictures;
    for (const OverlayObject& o : g_seen) {
        EXPECT_EQ(+o.graphics, Item_graphics_handle);
        EXPECT_EQ(+o.frames, 3);
        EXPECT_EQ(+o.width, 16);
        EXPECT_EQ(+o.height, 16);
        pictures.push_back(int(o.graphics_offset / 256 + o.current_frame));
    }
    EXPECT_EQ(pictures, (std::vector<int>{40, 41, 42, 40, 41, 42}));
    EXPECT_EQ(claimed_handles(), 0);
}

// Each picture drawn is the one the overlay names: ITEMGFX picture p holds
// the value p, and the gold picture is read from the program's static data.
TEST_F(ItemIcons, PicturesAreDrawnFromTheirSources) {
    OverlayObject o{};
    o.draw_type = OVERLAY_DRAW_OPAQUE;
    o.width = GOLD_ICON_WIDTH;
    o.height = GOLD_ICON_HEIGHT;
    o.graphics_offset = Game_ToGame(GoldIconPicture.data());
    o.x = 5;
    o.y = 7;
    desc_[2] = o;
    const uint16_t slot = GFX_AddOverlay(Game_ToGame(&desc_[2]));
    ASSERT_NE(slot, OVERLAY_NO_SLOT);
    uint16_t point[2] = {0, 0};
    GFX_DrawOverlays(Game_ToGame(point));
    for (int y = 0; y < GOLD_ICON_HEIGHT; y++)
        for (int x = 0; x < GOLD_ICON_WIDTH; x++)
            ASSERT_EQ(screen_->pixel(5 + x, 7 + y), GoldIconPicture[y * GOLD_ICON_WIDTH + x]) << x << "," << y;
    GFX_RestoreOverlayBackgrounds(Game_ToGame(point));
    GFX_RemoveOverlay(slot);
    int coloured = 0;
    for (uint8_t v : GoldIconPicture) coloured += v != 0;
    EXPECT_GT(coloured, 20);
    EXPECT_LT(coloured, 120);  // colour 0 around the coins
}

TEST_F(ItemIcons, FlightsAreSkippedWithoutASlotOrOutsideTheGraphics) {
    // Pictures 62 to 64 of 64: the last lies beyond ITEMGFX.
    Draw_item_icon(at(loose(1, BAD_GFX)), 0, 0, 100, 100);
    EXPECT_EQ(UI_service_counters.update_display_calls, 0u);
    Draw_item_icon(at(loose(0, FLAME)), 0, 0, 100, 100);  // an empty packet
    EXPECT_EQ(UI_service_counters.update_display_calls, 0u);

    for (uint16_t s = 0; s < OVERLAY_SLOTS; s++)
        if (s != 1) {
            desc_[s] = desc_[1];
            desc_[s].update = 0;
            ASSERT_EQ(GFX_AddOverlay(Game_ToGame(&desc_[s])), s);
        }
    Draw_gold_icon(10, 20, 250, 140);
    Draw_food_icon(10, 20, 250, 140);
    Draw_item_icon(at(loose(1, FLAME)), 0, 0, 100, 100);
    EXPECT_EQ(UI_service_counters.update_display_calls, 0u);
    for (uint16_t s = 0; s < OVERLAY_SLOTS; s++) EXPECT_TRUE(GFX_overlays[s].flags & OVERLAY_FLAG_IN_USE);
    EXPECT_EQ(claimed_handles(), 0);
}

}  // namespace
