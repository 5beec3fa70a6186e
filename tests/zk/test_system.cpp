// SYSTEM library start-up and end: vectors 8 and 9, the own timer of a game
// without sound, the mouse routine installed with the platform's driver, and
// update_timer driven by the platform's timer thread on an injected clock.
#include <gtest/gtest.h>

#include <thread>

#include "error_capture.h"
#include "platform/routines.h"
#include "system_fixture.h"

namespace {

using namespace system_fixture;

class SystemLib : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        error_capture::install();
    }
    void TearDown() override {
        SYSTEM_Exit();
        reset();
        Game_TimerClock = saved_clock_;
        error_capture::take();
    }
    Game_Clock saved_clock_ = Game_TimerClock;
};

TEST_F(SystemLib, InitSetsTheStartValuesAndInstallsTheMouseRoutine) {
    Game_InterruptTable[9] = 0x1234;
    keyboard_keys[5] = 1;
    timer_value = 77;
    bool ok = false;
    ASSERT_TRUE(runs_through([&] { ok = start_libraries(); }));
    ASSERT_TRUE(ok);
    EXPECT_EQ(SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE, 0u);  // the platform's driver answers the reset
    EXPECT_EQ(SYSTEM_Installed, SYSTEM_INSTALLED_MOUSE);
    EXPECT_EQ(timer_value, 0u);
    EXPECT_EQ(keyboard_keys[5], 0);
    EXPECT_EQ(mouse_pos.x, 319);
    EXPECT_EQ(mouse_pos.y, 239);
    EXPECT_EQ(mouse_pos.x_max, 639);
    EXPECT_EQ(mouse_pos.y_max, 479);
    EXPECT_EQ(SYSTEM_SavedKeyboardVector, 0x1234u);
    EXPECT_EQ(Game_InterruptTable[9], Game_RoutineId(&SYSTEM_KeyboardHandler));
    EXPECT_EQ(Game_InterruptTable[8], 0u);  // with sound the sound library supplies the tick
    for (int bit = 0; bit <= 6; bit++) EXPECT_EQ(Game_MouseTable[bit], Game_RoutineId(&SYSTEM_MouseHandler));

    // A second start changes nothing and saves no vector twice.
    timer_value = 5;
    EXPECT_EQ(SYSTEM_Init(), 1);
    EXPECT_EQ(timer_value, 5u);
    EXPECT_EQ(SYSTEM_SavedKeyboardVector, 0x1234u);

    SYSTEM_Exit();
    EXPECT_EQ(Game_InterruptTable[9], 0x1234u);
    EXPECT_EQ(Game_MouseTable[0], 0u);  // the driver reset removed the routine
    EXPECT_EQ(SYSTEM_Initialised, 0);
    EXPECT_EQ(SYSTEM_Installed, 0u);
}

TEST_F(SystemLib, ExitWithoutInitChangesNothing) {
    Game_InterruptTable[8] = 7;
    Game_InterruptTable[9] = 9;
    Game_MouseTable[1] = 0x5000;
    SYSTEM_Exit();
    EXPECT_EQ(Game_InterruptTable[8], 7u);
    EXPECT_EQ(Game_InterruptTable[9], 9u);
    EXPECT_EQ(Game_MouseTable[1], 0x5000u);
}

TEST_F(SystemLib, FlagsLeaveTheirPartsAlone) {
    SYSTEM_Flags = SYSTEM_FLAG_NOMOUSE | SYSTEM_FLAG_NOKEYBOARD | SYSTEM_FLAG_NOTIMER;
    Nosound_flag = 1;
    ASSERT_TRUE(start_libraries());
    EXPECT_EQ(Game_InterruptTable[8], 0u);
    EXPECT_EQ(Game_InterruptTable[9], 0u);
    EXPECT_EQ(Game_MouseTable[0], 0u);
    EXPECT_EQ(SYSTEM_Installed, 0u);
    // Without a mouse the pointer calls do nothing and succeed.
    EXPECT_EQ(SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow), 1);
    EXPECT_EQ(MousePointerShown, 0);
    SYSTEM_Exit();
    EXPECT_EQ(SYSTEM_Initialised, 0);
}

// The tick source of each case: the sound library's timer (its start stores
// -1 in vector 8) or, without sound, the SYSTEM library's own.
TEST_F(SystemLib, SixtyPlatformTicksAdvanceTimerValueBySixty) {
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        reset();
        Nosound_flag = sound ? 0 : 1;
        bool ok = false;
        ASSERT_TRUE(runs_through([&] { ok = start_libraries(); }));
        ASSERT_TRUE(ok);
        if (sound) {
            EXPECT_EQ(Game_InterruptTable[8], 0u);
            Game_dos_setvect(8, 0xFFFFFFFFu);  // the sound library's timer starts
        } else {
            EXPECT_EQ(Game_InterruptTable[8], Game_RoutineId(&SYSTEM_TimerHandler));
            EXPECT_EQ(SYSTEM_Installed & SYSTEM_INSTALLED_TIMER, SYSTEM_INSTALLED_TIMER);
        }

        // The timer thread on a clock that advances only in its sleeps, until
        // it has produced 60 ticks.
        static uint32_t now;
        now = 0;
        Game_TimerClock = {[] {
                               if (Game_TimerTick.load() >= 60) Thread_Exit = Thread_Exited = 1;
                               return now;
                           },
                           [](uint32_t ms) { now += ms; }};
        std::thread timer([] { Game_TimerThread(nullptr); });
        timer.join();
        Thread_Exit = Thread_Exited = 0;
        EXPECT_EQ(Game_TimerTick.load(), 60u);
        EXPECT_EQ(timer_value, 0u);  // nothing runs before the game thread polls
        KX_CheckTimer();
        EXPECT_EQ(timer_value, 60u);

        SYSTEM_Exit();
        EXPECT_EQ(Game_InterruptTable[8], sound ? 0xFFFFFFFFu : 0u);
        Game_TimerClock = saved_clock_;
    }
}

TEST_F(SystemLib, TicksPostExpiredClicksOnlyWhileVectorEightIsSet) {
    Nosound_flag = 1;
    ASSERT_TRUE(start_libraries());
    button(1);
    button(2);
    Game_TimerTick = 21;
    KX_CheckTimer();
    InputEvent e;
    int codes = 0;
    while (BLEV_GetEvent(Game_ToGame(&e))) codes |= int(e.code);
    EXPECT_EQ(codes, int(BLEV_LEFT_DOWN | BLEV_LEFT_UP | BLEV_LEFT_CLICK | BLEV_LEFT_CLICK_UP));

    SYSTEM_Exit();  // vector 8 back to what it was: no more callback
    Game_TimerTick = 30;
    KX_CheckTimer();
    EXPECT_EQ(timer_value, 21u);
}

TEST_F(SystemLib, ErrorEntriesPrintTheirTexts) {
    SystemErrorData d{Game_ToGame("SYSTEM_Init: Cannot init EVENT"), 3, -4};
    char out[128];
    SYSTEM_FormatError(out, reinterpret_cast<const uint8_t*>(&d), sizeof out);
    EXPECT_STREQ(out, "ERROR!: SYSTEM_Init: Cannot init EVENT  3, -4");
    BlevErrorData b{Game_ToGame("BLEV_Init: Cannot Init DSA"), 0};
    BLEV_FormatError(out, reinterpret_cast<const uint8_t*>(&b), sizeof out);
    EXPECT_STREQ(out, "ERROR! BLEV_Init: Cannot Init DSA 0 ");
}

}  // namespace
