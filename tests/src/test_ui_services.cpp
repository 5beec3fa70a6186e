// The UI services as other modules see them: the pointer stack's limits and
// what a test can observe of the display update.
#include <gtest/gtest.h>

#include "platform/gamemem.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"

namespace {

class UiServices : public ::testing::Test {
protected:
    void SetUp() override { UI_ResetServiceCounters(); }
};

TEST_F(UiServices, PointerStackHoldsSevenAboveTheBase) {
    MousePointer shapes[8] = {};
    for (int i = 0; i < 8; i++) Push_mouse_pointer(Game_ToGame(&shapes[i]));
    EXPECT_EQ(UI_service_counters.push_pointer_calls, 8u);
    EXPECT_EQ(UI_service_counters.pointer_depth, 7u);
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&shapes[6]));  // the 8th was refused

    // The refused push makes the first pop a no-op: the caller that pushed
    // onto the full stack never pops the entry below its own.
    Pop_mouse_pointer();
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&shapes[6]));
    Pop_mouse_pointer();
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&shapes[5]));
    Change_mouse_pointer(Game_ToGame(&shapes[7]));
    EXPECT_EQ(UI_service_counters.shown_pointer, Game_ToGame(&shapes[7]));
    for (int i = 0; i < 10; i++) Pop_mouse_pointer();
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
    EXPECT_EQ(UI_service_counters.pop_pointer_calls, 12u);
}

TEST_F(UiServices, BusyPointerIsTheFileAccessShape) {
    EXPECT_EQ(Busy_mouse_pointer.hot_x, 12);
    EXPECT_EQ(Busy_mouse_pointer.hot_y, 7);
    EXPECT_EQ(Busy_mouse_pointer.width, 24);
    EXPECT_EQ(Busy_mouse_pointer.height, 15);
    Push_mouse_pointer(Game_ToGame(&Busy_mouse_pointer));
    EXPECT_NE(Busy_mouse_pointer.pixels, 0u);
    EXPECT_NE(Game_ToHostChecked(Busy_mouse_pointer.pixels, 24 * 15), nullptr);
    Pop_mouse_pointer();
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
}

TEST_F(UiServices, RefreshNotesTheErrorCountWithoutTouchingIt) {
    ERROR_Init(nullptr);
    ERROR_PushError(nullptr, "X", 0, nullptr);
    ERROR_PushError(nullptr, "X", 0, nullptr);
    // New errors make the refresh pause for 20 ticks; no timer runs here, so
    // the count is taken as seen already.
    Error_count_seen = 2;
    Update_display();
    EXPECT_EQ(UI_service_counters.update_display_calls, 1u);
    EXPECT_EQ(UI_service_counters.last_error_count, 2u);
    EXPECT_EQ(ERROR_num_errors, 2);
    ERROR_ClearStack();
}

}  // namespace
