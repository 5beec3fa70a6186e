// The door screen.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

// Calls Open_door with different locks, doors and party members, and checks both its result and
// that modules, handles and inventory state are back where they started. A frame script plays the
// user: once DoorModule is running, it either stores a lock result or leaves the screen, and
// Open_door then returns. Script and test body share their data through lock_test, so those values
// are set before each call.
TEST_F(LockScreens, TheDoorOpensAtOnceOrRunsItsScreenUntilTheLockReports) {
    struct Case {
        const char* name;
        uint16_t lock_value, door;
        bool bit_set;
        uint16_t answer;
        uint16_t result;
        bool screen;
    } cases[] = {
        {"lock 0 without a number", 0, DOOR_NO_NUMBER, false, 0, 3, false},
        {"its bit set", 50, 7, true, 0, 3, false},
        {"the key", 50, 7, false, LOCK_KEY, 2, true},
        {"picked", 50, DOOR_NO_NUMBER, false, LOCK_PICKED, 2, true},
        {"the trap", 50, 7, false, LOCK_TRAP_SPRUNG, 1, true},
        {"the exit button", 50, 7, false, 0xFFFF, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, bit 7 from the "its bit set" case would open door 7 at once in the later
        // cases.
        Clear_bit_array(2);
        if (c.bit_set) Modify_bit(2, c.door, 1);
        lock_test::pictures.clear();
        lock_test::answer = c.answer;
        lock_test::took = false;
        lock_test::frame_script = [] {
            if (!on(DoorModule)) return;
            lock_test::took = true;
            // 0xFFFF is the table's mark for the exit button, not a lock result: leaving gives 0,
            // while storing LOCK_KEY gives 2.
            if (lock_test::answer == 0xFFFF) Leave_door_screen(0);
            else Door_lock_result = lock_test::answer;
        };
        const int handles = allocated_handles();
        EXPECT_EQ(Open_door(c.lock_value, 3, 0, 255, 255, c.door, 1), c.result);
        EXPECT_EQ(Door_state, c.result);
        EXPECT_EQ(lock_test::took, c.screen);
        EXPECT_EQ(lock_test::pictures, c.screen ? std::vector<uint16_t>{DOOR_PICTURE} : std::vector<uint16_t>{});
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Left_display_handle, 0);
        EXPECT_EQ(allocated_handles(), handles);
        // Bit 7 is read in every case, so the key case also shows that a door opened with result 2
        // leaves its bit clear.
        EXPECT_EQ(Read_bit(2, 7) != 0, c.bit_set) << "the door event sets the bit, not the screen";
    }

    // The lock window: the padlock at (50, 112) under the screen root's window.
    lock_test::frame_script = [] {
        if (!on(DoorModule)) return;
        const uint16_t lock = UI_Object(Left_display_handle)->child;
        EXPECT_EQ(UI_Object(Left_display_handle)->width, 135);
        EXPECT_EQ(UI_Object(lock)->x, 50);
        EXPECT_EQ(UI_Object(lock)->y, 112);
        EXPECT_EQ(UI_Object(lock)->ui_class, Lock_object_class());
        EXPECT_EQ(ExitButtonRecord.description, EXIT_TEXT_DOOR);
        Leave_door_screen(0);
    };
    EXPECT_EQ(Open_door(10, 3, 0, 255, 255, 1, 0), 0);

    // The map's mouse-movement module goes first.
    static ModuleRecord mover;
    // The record is static, so it is reset before use and remains valid while the module stack
    // refers to it.
    mover = ModuleRecord{};
    mover.kind = 2;
    Push_module(Game_ToGame(&mover));
    Movement_module_flag = 1;
    // Lock value 0 opens without a screen, yet the pushed module is still removed and its flag
    // cleared.
    EXPECT_EQ(Open_door(0, 0, 0, 255, 255, 1, 0), 3);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Movement_module_flag, 0);

    // A member without a full-body picture: the module pops itself in its
    // Init and leaves nothing behind; the door stays shut.
    PartyList[0] = 4;
    // No script closes the screen here, so Open_door has to return by itself.
    lock_test::frame_script = nullptr;
    const int handles = allocated_handles();
    // Discards earlier messages so that the search below sees only this call's errors.
    error_capture::take();
    EXPECT_EQ(Open_door(10, 3, 0, 255, 255, 1, 0), 0);
    EXPECT_NE(errors().find("(line 679 of file src\\invento)"), std::string::npos);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    EXPECT_EQ(Inventory_open, 0);
    PartyList[0] = 1;
}
