// Locks: the drops on a lock and picking it, and the texts of the lock screens.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

// Checks what a lock does with items dropped on it and with attempts to pick it, and which texts
// the door and chest screens show. The fixture opens member 1's inventory, adds a lock window and
// works on that window's child object. set_lock prepares the lock, then drop or Pick_lock acts on
// it. The outcome is read from shared state: Door_lock_result, the last system message, the
// recorded sounds and the drag. Each round therefore has to reset that state and end a drag that
// is still active before the next one starts.
class Locks : public Loot {
protected:
    // The names give the roles the items play here. TOOL and CHARM get their types in SetUp, KEY
    // gets its type anew in each drop case.
    enum : uint16_t { KEY = drag_test::RING2, TOOL = drag_test::CROWN, CHARM = drag_test::STILL };
    // The base SetUp comes first because retype writes into the loaded item list. A track_answer
    // of 1 counts as a release over the padlock. Slots 10 to 33 are member 1's backpack, emptied
    // so that leftovers cannot mix with the dropped items.
    void SetUp() override {
        Loot::SetUp();
        lock_test::sounds.clear();
        lock_test::draws = 0;
        lock_test::track_answer = 1;
        DebugSwitch = 0;
        Door_lock_result = 0;
        retype(TOOL, ITEM_TYPE_LOCK_TOOL, ITEM_FLAG_STACKABLE);
        retype(CHARM, ITEM_TYPE_LOCK_ITEM, 0);
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        ASSERT_EQ(Open_inventory(1), 1);
        lock_ = Add_object(Root_object_handle, Lock_window_class(), 0, 0, 0, 135, 192);
        object_ = UI_Object(lock_)->child;
    }
    // The answer is set back to -1 and the lock window deleted before the base class clears up.
    // lock_ may still be 0 when SetUp stopped at its assertion.
    void TearDown() override {
        lock_test::track_answer = -1;
        DebugSwitch = 0;
        if (lock_) Delete_object(lock_);
        Loot::TearDown();
    }
    // The item's type and flags in the loaded item list.
    static void retype(uint16_t item, uint8_t type, uint8_t flags) {
        // The quantity must be 1: an empty packet yields no record, and the writes below would
        // have no target. The change stays in the loaded list until the item is retyped again.
        ItemPacket p{1, 0, 0, 0, item};
        auto* d = Game_ToHostAs<ItemData>(Get_item_data(Game_ToGame(&p)));
        d->type = type;
        d->flags = flags;
        Release_item_data();
    }
    LockObject& lock() { return *Game_ToHostAs<LockObject>(Get_object_data(object_, 1, "t")); }
    // The result is cleared along with the new values, so that one left by the previous round
    // cannot pass for this round's.
    void set_lock(uint16_t value, uint16_t key, uint16_t trap) {
        lock().lock_value = value;
        lock().key_item = key;
        lock().trap = trap;
        Door_lock_result = 0;
    }
    // What backpack slot 1 held is dragged onto the padlock.
    void drop(uint8_t quantity, uint16_t item) {
        put(1, 10, quantity, item);
        // The stack is copied to DragSlot before it is taken out of the slot. The drag then starts
        // with slot 10 as its origin, which is where items that come back are expected.
        DragSlot = *packet(1, 10);
        release(1);
        Take_item_from_slot(PartyMemberHandles[0].character_data, 10, quantity, 0);
        Start_item_drag(DRAG_BACKPACK_ITEM, backpack_slot(1), 10);
        Drop_on_lock(Get_object_data(object_, 1, "t"), 0, 0);
    }
    uint16_t lock_ = 0, object_ = 0;
};

TEST_F(Locks, DropsOfKeysToolsAndOtherItemsFollowTheTableAndKeepOrUseTheCarriedItems) {
    using namespace drag_test;
    using lock_test::Sound;
    ASSERT_NE(object_, 0);
    EXPECT_EQ(UI_Object(object_)->x, DOOR_LOCK_X);
    EXPECT_EQ(UI_Object(object_)->y, DOOR_LOCK_Y);
    // In a row, back is what returns to slot 10 and carried what stays on the pointer. Five tools
    // on a lock of 99 open it, one is used and 4 return. On 100 one breaks, the lock stays shut
    // and 4 are still held.
    struct Case {
        const char* name;
        uint16_t lock_value;
        uint8_t key_flags;  // of the key item
        uint8_t quantity;
        uint16_t item;
        uint16_t text, result;
        P back, carried;  // backpack slot 1 afterwards, the pointer afterwards
    } cases[] = {
        {"the key", 50, 0, 1, KEY, 526, 2, {1, KEY}, {}},
        {"a key of type 21 is the key first", 50, 0, 1, KEY, 526, 2, {1, KEY}, {}},
        {"3 used-up keys: one used, 2 back", 100, ITEM_FLAG_USED_UP, 3, KEY, 526, 2, {2, KEY}, {}},
        {"the last used-up key", 100, ITEM_FLAG_USED_UP, 1, KEY, 526, 2, {}, {}},
        {"one tool on 99: opened, gone", 99, 0, 1, TOOL, 527, 1, {}, {}},
        {"5 tools on 99: opened, 4 back", 99, 0, 5, TOOL, 527, 1, {4, TOOL}, {}},
        {"5 tools on 100: one breaks, 4 held", 100, 0, 5, TOOL, 523, 0, {}, {4, TOOL}},
        {"type 16", 10, 0, 1, CHARM, 528, 0, {}, {1, CHARM}},
        {"type below 16", 10, 0, 2, HELM, 529, 0, {}, {2, HELM}},
        {"type 17 to 20 or above 21", 10, 0, 1, STONE, 529, 0, {}, {1, STONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name chooses the key's type: a name containing 21 makes it a lock tool, so
        // renaming a case can change what it tests. The last case matches too, but drops STONE
        // instead of the key.
        retype(KEY, std::string(c.name).find("21") != std::string::npos ? ITEM_TYPE_LOCK_TOOL : 9,
               uint8_t(c.key_flags | ITEM_FLAG_STACKABLE));
        retype(STONE, 22, ITEM_FLAG_STACKABLE);
        set_lock(c.lock_value, KEY, 0);
        lock_test::sounds.clear();
        Recorded_system_messages = {};
        drop(c.quantity, c.item);
        // The same single sound is expected for each drop over the padlock, whether the lock opens
        // or not.
        EXPECT_EQ(lock_test::sounds, (std::vector<Sound>{{104, 100, 100, 0, 0}}));
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(Door_lock_result, c.result);
        EXPECT_EQ(at(1, 10), c.back);
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        // Items that were refused are still being dragged. The drag has to end here, and DragSlot
        // and slot 10 be emptied, before the next case fills them again.
        if (Drag_active) {
            EXPECT_EQ(Drag_record.kind, DRAG_BACKPACK_ITEM);
            End_item_drag();
        }
        DragSlot = ItemPacket{};
        put(1, 10, 0, 0);
    }

    // Released outside the padlock: no sound, no text, the item held.
    set_lock(50, KEY, 0);
    lock_test::sounds.clear();
    Recorded_system_messages = {};
    lock_test::track_answer = 0;
    drop(1, KEY);
    EXPECT_TRUE(lock_test::sounds.empty());
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_EQ(carried(), (P{1, KEY}));
    EXPECT_EQ(Door_lock_result, 0);
    End_item_drag();

    // Only body and backpack items are offered the drop.
    for (uint16_t kind = 0; kind <= 8; kind++) {
        DragRecord r{kind, 0, 0, 0};
        // The check gets the address of a cell that holds the drag record's address, not the
        // record's own address.
        uint32_t cell = Game_ToGame(&r);
        EXPECT_EQ(Check_lock_drop(0, Game_ToGame(&cell), 0), kind == 1 || kind == 2 ? 1u : 0u) << kind;
    }
}

TEST_F(Locks, PickingTestsSkill3AndTheTrapTestsAttribute2) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    // The rows follow the order of the decisions: debug, the value 100, enough skill, the chance
    // and finally the trap. The trap matters only after a failed attempt and is gone whether it
    // was noticed or set off. None of these rows draws a number, as chances of 0 and 100 are
    // settled without one.
    struct Case {
        const char* name;
        bool debug;
        uint16_t lock_value, trap, skill, attribute;
        uint32_t seed;
        uint16_t text, result, trap_after;
        uint32_t draws;
        bool sound;
    } cases[] = {
        {"debug opens whatever the value", true, 150, 1, 0, 0, 1, 522, 1, 1, 0, false},
        {"100 is never picked, trap or not", false, 100, 1, 99, 0, 1, 523, 0, 1, 0, false},
        {"skill 50 on 50: no draw", false, 50, 0, 50, 0, 1, 522, 1, 0, 0, false},
        {"skill 0 on 50: chance 0, no draw, no trap", false, 50, 0, 0, 0, 1, 538, 0, 0, 0, false},
        {"skill 0 with a trap: attribute 100 notices it", false, 50, 1, 0, 100, 1, 524, 0, 0, 0, false},
        {"skill 0 with a trap: attribute 0 sets it off", false, 50, 1, 0, 0, 1, 525, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSwitch = c.debug;
        Set_skill_base(h, LOCK_SKILL, int16_t(c.skill));
        Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, int16_t(c.attribute));
        set_lock(c.lock_value, KEY, c.trap);
        lock_test::sounds.clear();
        lock_test::draws = 0;
        Recorded_system_messages = {};
        Pick_lock(object_, 0);
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(Door_lock_result, c.result);
        EXPECT_EQ(lock().trap, c.trap_after);
        EXPECT_EQ(lock_test::draws, c.draws);
        EXPECT_EQ(lock_test::sounds.size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(lock_test::sounds[0], (lock_test::Sound{108, 100, 100, 0, 0}));
        }
    }
    DebugSwitch = 0;

    // Skill 40 on 50: chance (50 x 40) / 100 = 20, so a draw d % 100 <= 20
    // opens; over seeds the openings match the draws one by one.
    Set_skill_base(h, LOCK_SKILL, 40);
    int opened = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        set_lock(50, KEY, 0);
        Game_srand(seed);
        // The __real_ name reaches the unwrapped random function. It shows the draw this seed will
        // give; seeding again lets Pick_lock meet the same one. The counter is reset afterwards,
        // so it covers Pick_lock alone. A draw of 120 leaves 20 and opens, 121 leaves 21 and does
        // not.
        const int32_t d = __real__Z9Game_randPKc(nullptr);
        Game_srand(seed);
        lock_test::draws = 0;
        Pick_lock(object_, 0);
        ASSERT_EQ(lock_test::draws, 1u);
        ASSERT_EQ(Door_lock_result, d % 100 <= 20 ? 1 : 0) << seed;
        opened += Door_lock_result;
    }
    // Both outcomes must occur among the 300 seeds, otherwise the comparison would have covered
    // one side of the limit only.
    EXPECT_GT(opened, 0);
    EXPECT_LT(opened, 300);

    // Noticed (524), the trap is gone: the next failure is 538.
    Set_skill_base(h, LOCK_SKILL, 0);
    Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, 100);
    set_lock(50, KEY, 1);
    Pick_lock(object_, 0);
    EXPECT_EQ(Recorded_system_messages.last, 524);
    // With attribute 0 a trap still present would be set off and give 525. Getting 538 instead
    // shows that noticing it removed it.
    Set_attribute_base(h, LOCK_TRAP_ATTRIBUTE, 0);
    Pick_lock(object_, 0);
    EXPECT_EQ(Recorded_system_messages.last, 538);
    EXPECT_EQ(Door_lock_result, 0);

    // An illegal handle: reported with line 1047 of src\door, nothing changes.
    error_capture::take();
    Pick_lock(UI_MAX_OBJECTS + 1, 0);
    const std::string e = errors();
    EXPECT_NE(e.find("(line 1047 of file src\\door)"), std::string::npos) << e;
}

// The lock-screen text shows when a screen opens, the text after opening
// when the lock opened; 255 shows none. Texts 0 and 1 of the running chain.
TEST_F(LockScreens, TextsComeFromTheRunningChainsBlockAnd255ShowsNone) {
    const std::vector<uint8_t> texts = {2, 0, 7, 0, 7, 0, 'L', 'o', 'c', 'k', 'e', 'd', 0, 'O', 'p', 'e', 'n', 'e', 'd', 0};
    Event_context_depth = 0;
    EventContext* ctx = Push_event_context();
    // The running context lends its text block to the screens. The block belongs to this test,
    // which frees it at the end.
    ctx->text_handle = action_test::Memory_with(texts);
    // The first text appears as the screen opens, the second only after an answer that opens the
    // lock; a sprung trap does not. The answer 0xFFFF stands for leaving the chest's lock without
    // any result.
    struct Case {
        bool chest;
        uint16_t lock_text, open_text, answer;
        std::vector<std::string> windows;
    } cases[] = {
        {false, 0, 1, LOCK_KEY, {"Locked", "Opened"}},
        {false, 0, 1, LOCK_TRAP_SPRUNG, {"Locked"}},
        {false, 255, 255, LOCK_KEY, {}},
        {true, 0, 1, LOCK_KEY, {"Locked", "Opened"}},
        {true, 0, 1, 0xFFFF, {"Locked"}},
        {true, 255, 255, LOCK_PICKED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chest << " " << c.lock_text << " " << c.answer);
        Clear_bit_array(1);
        loot_test::windows.clear();
        lock_test::answer = c.answer;
        lock_test::frames = 0;
        // The script plays the user and acts by the screen that is on. It captures nothing, so the
        // case's answer reaches it through lock_test::answer. An opened chest leads on to
        // ChestModule, which the script has to leave as well.
        lock_test::frame_script = [] {
            if (on(DoorModule)) Door_lock_result = lock_test::answer;
            if (on(ChestLockModule)) {
                if (lock_test::answer == 0xFFFF) Leave_chest_screen(0);
                else Chest_lock_result = lock_test::answer;
            }
            if (on(ChestModule)) Leave_chest_screen(0);
        };
        if (c.chest) Open_chest(20, 3, 0, c.lock_text, c.open_text, 1, 0);
        else Open_door(20, 3, 0, c.lock_text, c.open_text, 7, 0);
        EXPECT_EQ(loot_test::windows, c.windows);
    }
    MEM_FreeMemory(ctx->text_handle);
    Event_context_depth = 0;
}
