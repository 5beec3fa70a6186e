// Chests: opening, writing back, and moving items in and out.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

TEST_F(LockScreens, ChestsOpenByFlagsBitsAndLocksAndWriteBackWhatTheyHold) {
    using namespace drag_test;
    struct Case {
        const char* name;
        uint16_t lock_value, flags, chest;
        bool bit_set;
        uint16_t answer;  // on the lock screen (0xFFFF the exit button)
        uint16_t result;
        std::vector<uint16_t> pictures;
    } cases[] = {
        {"lock 0", 0, 0, 1, false, 0, 3, {12}},
        {"open at once: no lock test", 50, 1, 1, false, 0, 3, {14}},
        {"unlocked earlier", 50, 0, 1, true, 0, 3, {12}},
        {"lock screen left", 50, 0, 1, false, 0xFFFF, 0, {13}},
        {"trap", 50, 0, 1, false, LOCK_TRAP_SPRUNG, 1, {13}},
        {"key: the chest screen follows", 50, 0, 1, false, LOCK_KEY, 2, {13, 12}},
        {"an empty chest", 0, 0, 5, false, 0, 3, {11}},
        {"open at once and empty: closes itself", 0, 1, 5, false, 0, 4, {14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_bit_array(1);
        if (c.bit_set) Modify_bit(1, c.chest, 1);
        lock_test::pictures.clear();
        lock_test::answer = c.answer;
        lock_test::frames = 0;
        lock_test::frame_script = [] {
            if (on(ChestLockModule)) {
                if (lock_test::answer == 0xFFFF) Leave_chest_screen(0);
                else Chest_lock_result = lock_test::answer;
            } else if (on(ChestModule) && lock_test::frames > 3) {
                Leave_chest_screen(0);
            }
        };
        const int handles = allocated_handles();
        EXPECT_EQ(Open_chest(c.lock_value, 3, c.flags, 255, 255, c.chest, 1), c.result);
        EXPECT_EQ(lock_test::pictures, c.pictures);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Inventory_open, 0);
        EXPECT_EQ(Chest_data_handle, 0u);
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Quit_flag, 0);
    }

    // Icons: a normal chest always both, also at 0; an open-at-once chest
    // only the food it holds.
    for (auto [flags, chest, want] : {std::tuple{0, 5, 2}, std::tuple{1, 4, 1}, std::tuple{1, 1, 2}}) {
        static int icons;
        icons = -1;
        lock_test::frame_script = [] {
            if (!on(ChestModule)) return;
            icons = 0;
            for (uint16_t k = UI_Object(Left_display_handle)->child; k; k = UI_Object(k)->next)
                icons += UI_Object(k)->ui_class == Gold_food_icon_class();
            Leave_chest_screen(0);
        };
        Open_chest(0, 0, uint16_t(flags), 255, 255, uint16_t(chest), 0);
        EXPECT_EQ(icons, want) << flags << " " << chest;
    }

    // Taking from a kept chest is written back; from a chest of flag bit 1 not.
    for (uint16_t flags : {uint16_t(CHEST_NOT_KEPT), uint16_t(0)}) {
        lock_test::frame_script = [] {
            if (!on(ChestModule)) return;
            ItemPacket taken{};
            Take_from_chest(1, 2, Game_ToGame(&taken));
            Leave_chest_screen(0);
        };
        EXPECT_EQ(Open_chest(0, 0, flags, 255, 255, 1, 0), 3);
        EXPECT_EQ(stored(1, 1), (P{flags ? 5 : 3, STONE})) << flags;
    }

    // A stack of 120 opens as 99 with error 28 and is saved cut.
    error_capture::take();
    lock_test::frame_script = [] {
        if (on(ChestModule)) Leave_chest_screen(0);
    };
    Open_chest(0, 0, 0, 255, 255, 3, 0);
    EXPECT_NE(errors().find("(line 826 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(stored(3, 1), (P{99, ARROWS}));

    // A sub-file of 100 bytes is read as 148 with zeros after it; the whole
    // record is written back, so gold, food and items put past the stored
    // bytes stay, and the sub-files after it are moved on intact.
    static P seen;
    lock_test::frame_script = [] {
        if (!on(ChestModule)) return;
        auto* c = Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle));
        seen = {c->slots[0].quantity, c->slots[0].item};
        EXPECT_EQ(MEM_GetBlockSize(Chest_data_handle), CHEST_DATA_SIZE);
        EXPECT_EQ(c->gold, 0);
        EXPECT_EQ(c->food, 0);
        c->gold = 77;
        c->food = 5;
        c->slots[23] = ItemPacket{2, 0, 0, 0, HELM};
        Leave_chest_screen(0);
    };
    const size_t size = chest_file().size();
    Open_chest(0, 0, 0, 255, 255, 2, 0);
    EXPECT_EQ(seen, (P{1, AXE}));
    EXPECT_EQ(chest_file().size(), size + CHEST_DATA_SIZE - 100);
    EXPECT_EQ(stored(2, 24), (P{2, HELM}));
    EXPECT_EQ(stored(3, 1), (P{99, ARROWS}));
    EXPECT_EQ(stored(1, 1), (P{3, STONE}));
    {
        xld_writer::Library l;
        const std::string f = chest_file();
        ASSERT_TRUE(xld_writer::Parse(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &l));
        ASSERT_EQ(l.subfiles.size(), 5u);
        ASSERT_EQ(l.subfiles[1].size(), CHEST_DATA_SIZE);
        EXPECT_EQ(l.subfiles[1][144] | l.subfiles[1][145] << 8, 77);
        EXPECT_EQ(l.subfiles[1][146] | l.subfiles[1][147] << 8, 5);
        EXPECT_EQ(l.subfiles[3][146], 7);
    }
    EXPECT_EQ(errors().find("chest"), std::string::npos) << "(no picture library here)";

    // A member whose picture fails: popped at once, the chest file untouched.
    const std::string before = chest_file();
    PartyList[0] = 4;
    lock_test::frame_script = nullptr;
    const int handles = allocated_handles();
    Open_chest(0, 0, 0, 255, 255, 1, 0);
    PartyList[0] = 1;
    EXPECT_EQ(chest_file(), before);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    EXPECT_EQ(Quit_flag, 0);

    // A chest the library does not hold: error 4 at line 771, the run ends.
    error_capture::take();
    EXPECT_EQ(Open_chest(0, 0, 0, 255, 255, 9, 0), 3);
    EXPECT_NE(errors().find("(line 771 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_code, 1);
    EXPECT_EQ(Chest_data_handle, 0u);
    EXPECT_EQ(chest_file(), before);
}

// A grown chest whose library cannot be replaced (its temporary name is taken
// by a folder): the file stays as it was, the failure is stacked and shown.
TEST_F(LockScreens, AChestThatCannotBeWrittenBackIsReported) {
    make_dir("XLDLIBS/CURRENT/CHESTDT0.$$$");
    const std::string before = chest_file();
    error_capture::take();
    loot_test::windows.clear();
    lock_test::frame_script = [] {
        if (!on(ChestModule)) return;
        Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle))->gold = 77;
        Leave_chest_screen(0);
    };
    Open_chest(0, 0, 0, 255, 255, 2, 0);
    rmdir(host("XLDLIBS/CURRENT/CHESTDT0.$$$").c_str());
    EXPECT_EQ(chest_file(), before);
    EXPECT_NE(errors().find("(line 833 of file src\\chest)"), std::string::npos);
    ASSERT_FALSE(loot_test::windows.empty());
    EXPECT_NE(loot_test::windows.back().find("(line 833 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(Quit_flag, 0);
}

class ChestTransfers : public LockScreens {
protected:
    void SetUp() override {
        LockScreens::SetUp();
        UI_refresh_hook = nullptr;
        open(0);
    }
    void TearDown() override {
        Stop_action_watch();
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        LockScreens::TearDown();
    }
    // The chest screen of chest 1 as a module that returns at once.
    static void open(uint16_t flags) {
        while (Module_depth) Pop_module();
        static ModuleRecord module;
        module = ChestModule;
        module.flags = 0;
        Chest_event_data = ChestEventData{0, 0, flags, 255, 255, 1, 0};
        Push_module(Game_ToGame(&module));
        ASSERT_NE(Chest_data_handle, 0u);
    }
    static ChestData& chest() { return *Game_ToHostAs<ChestData>(MEM_GetPointer(Chest_data_handle)); }
    static void fill(std::vector<drag_test::P> packets) {
        std::memset(chest().slots, 0, sizeof chest().slots);
        for (size_t i = 0; i < packets.size(); i++)
            chest().slots[i] = ItemPacket{uint8_t(packets[i].quantity), 0, 0, 0, uint16_t(packets[i].item)};
    }
    static drag_test::P in(uint16_t n) {
        const ItemPacket p = chest().slots[n - 1];
        return {p.quantity, p.item};
    }
    static uint32_t slot(uint16_t n) { return Find_item_slot(Chest_item_list, n); }
};

TEST_F(ChestTransfers, ClicksTakeCarriesPutStackSwapAndGoBack) {
    using namespace drag_test;
    EXPECT_EQ(UI_Object(Chest_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Chest_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Chest_item_list)->width, 103);
    EXPECT_EQ(UI_Object(Chest_item_list)->height, 86);
    lock_test::track_answer = 1;
    struct Click {
        const char* name;
        bool twice;
        std::vector<P> chest;
        uint16_t n;
        std::deque<int32_t> amounts;
        int asked;  // the maximum asked, 0 none
        P left, carried;
    } clicks[] = {
        {"an empty slot", false, {{}, {1, HELM}}, 1, {}, 0, {}, {}},
        {"a stack of 1: no question", false, {{1, HELM}}, 1, {}, 0, {}, {1, HELM}},
        {"7 asked, 3 taken", false, {{7, STONE}}, 1, {3}, 7, {4, STONE}, {3, STONE}},
        {"7 asked, 0 answered", false, {{7, STONE}}, 1, {0}, 7, {7, STONE}, {}},
        {"a double click takes all", true, {{7, STONE}}, 1, {}, 0, {}, {7, STONE}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        fill(c.chest);
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        if (c.twice) Double_click_chest_slot(slot(c.n), 0, 0);
        else Click_chest_slot(slot(c.n), 0, 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, c.asked);
        EXPECT_EQ(in(c.n), c.left);
        EXPECT_EQ(carried(), c.carried);
        if (c.carried.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_CHEST_ITEM);
            EXPECT_EQ(Chest_carry_slot, c.n);
            End_item_drag();
        }
        DragSlot = ItemPacket{};
    }
    // Nothing taken when the click is released outside.
    fill({{1, HELM}});
    lock_test::track_answer = 0;
    Click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(in(1), (P{1, HELM}));
    EXPECT_EQ(Drag_active, 0);
    lock_test::track_answer = 1;

    struct Drop {
        const char* name;
        std::vector<P> chest;
        P carry;
        P there, still;  // slot 2 after, the pointer after
    } drops[] = {
        {"into an empty slot", {{1, HELM}}, {5, ARROWS}, {5, ARROWS}, {}},
        {"5 onto 97: 99, 3 kept", {{1, HELM}, {97, ARROWS}}, {5, ARROWS}, {99, ARROWS}, {3, ARROWS}},
        {"5 onto 99: nothing", {{1, HELM}, {99, ARROWS}}, {5, ARROWS}, {99, ARROWS}, {5, ARROWS}},
        {"another item: swapped", {{1, HELM}, {1, SHIELD}}, {1, AXE}, {1, AXE}, {1, SHIELD}},
        {"the same item that does not stack: swapped", {{1, HELM}, {1, AXE}}, {1, AXE}, {1, AXE}, {1, AXE}},
    };
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.name);
        fill(d.chest);
        DragSlot = ItemPacket{uint8_t(d.carry.quantity), 0, 0, 0, uint16_t(d.carry.item)};
        Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
        DragRecord* r = &Drag_record;
        uint32_t cell = Game_ToGame(r);
        Drop_on_chest_slot(slot(2), Game_ToGame(&cell), 0);
        EXPECT_EQ(in(2), d.there);
        EXPECT_EQ(carried(), d.still);
        EXPECT_EQ(Drag_active, d.still.quantity ? 1 : 0);
        if (Drag_active) End_item_drag();
        DragSlot = ItemPacket{};
    }

    // A swap makes the former contents a chest carry; a right click puts
    // them back, swapping again.
    fill({{1, HELM}, {1, SHIELD}});
    DragSlot = ItemPacket{1, 0, 0, 0, AXE};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
    Put_carried_items_into_chest(slot(2), 0);
    EXPECT_EQ(Drag_record.kind, DRAG_CHEST_ITEM);
    EXPECT_EQ(Chest_carry_slot, 2);
    Finish_drag();
    EXPECT_EQ(in(2), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{1, AXE}));
    End_item_drag();

    // A member switch during a chest carry rebuilds the slots; the right
    // click still finds slot 1 by its number.
    fill({{5, STONE}});
    Take_from_chest(1, 2, Game_ToGame(&DragSlot));
    Carry_chest_items(slot(1), 2);
    ASSERT_EQ(Open_inventory(2), 1);
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Chest_window_class());
    Finish_drag();
    EXPECT_EQ(in(1), (P{5, STONE}));
    EXPECT_EQ(Drag_active, 0);
}

TEST_F(ChestTransfers, TakeOversRefusalsOpenAtOnceChestsTheMenuAndTheRoutines) {
    using namespace drag_test;
    lock_test::track_answer = 1;
    // Taking is action 50 by the active member; taken over, nothing moves.
    fill({{1, HELM}, {1, SHIELD}});
    Start_action_watch(ACTION_TAKE_FROM_CHEST, ActionAnswer::refuse);
    Click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(Action_watch.last.actor_member, 1);
    EXPECT_EQ(Action_watch.last.value, HELM);
    EXPECT_EQ(in(1), (P{1, HELM}));
    EXPECT_EQ(Drag_active, 0);
    // Putting is 52: taken over, the carry stays.
    Start_action_watch(ACTION_PUT_INTO_CHEST, ActionAnswer::refuse);
    DragSlot = ItemPacket{2, 0, 0, 0, ARROWS};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 10);
    Put_carried_items_into_chest(slot(3), 0);
    EXPECT_EQ(in(3), P{});
    EXPECT_EQ(carried(), (P{2, ARROWS}));
    // A swap whose put and put-back are both taken over: error 5, the taken
    // items back in their slot.
    error_capture::take();
    Put_carried_items_into_chest(slot(2), 0);
    EXPECT_NE(errors().find("(line 1636 of file src\\chest)"), std::string::npos);
    EXPECT_EQ(in(2), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{2, ARROWS}));
    End_item_drag();
    Stop_action_watch();

    // The routines: never another item overwritten, never past 99.
    struct Put {
        P there, source;
        uint16_t amount;
        P after, rest;
    } puts[] = {
        {{90, ARROWS}, {20, ARROWS}, 20, {99, ARROWS}, {11, ARROWS}},
        {{1, HELM}, {3, ARROWS}, 3, {1, HELM}, {3, ARROWS}},
        {{}, {3, ARROWS}, 9, {3, ARROWS}, {}},
    };
    for (const Put& p : puts) {
        fill({p.there});
        ItemPacket s{uint8_t(p.source.quantity), 0, 0, 0, uint16_t(p.source.item)};
        ChestTransfer t{Chest_data_handle, 1, p.amount, Game_ToGame(&s)};
        ActionRecord r{};
        r.action_data = Game_ToGame(&t);
        EXPECT_EQ(Put_into_chest_routine(Game_ToGame(&r)), 1);
        EXPECT_EQ(in(1), p.after);
        EXPECT_EQ((P{s.quantity, s.quantity ? s.item : 0}), p.rest);
    }
    // A take copies all six bytes.
    chest().slots[0] = ItemPacket{4, 7, 2, 0x01, STONE};
    ItemPacket d{};
    ChestTransfer t{Chest_data_handle, 1, 3, Game_ToGame(&d)};
    ActionRecord r{};
    r.action_data = Game_ToGame(&t);
    Take_from_chest_routine(Game_ToGame(&r));
    EXPECT_EQ(d.charges, 7);
    EXPECT_EQ(d.recharges, 2);
    EXPECT_EQ(d.flags, 0x01);
    EXPECT_EQ(d.quantity, 3);
    EXPECT_EQ(in(1), (P{1, STONE}));

    // The menu: entry 1 disabled with 193 for an item of flag 0x02.
    fill({{1, LETTER}, {10, STONE}});
    PopupMenu* m = Game_ToHostAs<PopupMenu>(Chest_menu());
    auto* ref = Game_ToHostAs<ItemMenuContext>(m->user_value);
    *ref = ItemMenuContext{Chest_data_handle, 0, 1};
    Prepare_chest_menu(Game_ToGame(m));
    const auto* e = Game_ToHostAs<PopupMenuEntry>(m->entries);
    EXPECT_TRUE(e[0].flags & POPUP_DISABLED);
    EXPECT_EQ(e[0].disabled_text, 193);
    // Throwing away 3 of 10; the second button keeps them all.
    ref->item = 2;
    Popup_menu_object = Game_ToHostAs<UiObject>(slot(2))->handle;
    loot_test::amounts = {3, 3};
    loot_test::answers = {0, 1};
    Throw_away_chest_items(Game_ToGame(ref), 0);
    EXPECT_EQ(in(2), (P{10, STONE}));
    Throw_away_chest_items(Game_ToGame(ref), 0);
    EXPECT_EQ(in(2), (P{7, STONE}));
    ASSERT_EQ(loot_test::asked.size(), 2u);
    EXPECT_EQ(loot_test::asked[0].maximum, 10);

    // An open-at-once chest: taking is 51, nothing can be put in (516), a
    // right click still gives the carry back; emptied and nothing carried,
    // its step closes it with 4.
    open(CHEST_OPEN_AT_ONCE);
    fill({{2, STONE}});
    chest().gold = chest().food = 0;
    Start_action_watch(ACTION_TAKE_FROM_OPEN_CHEST);
    Double_click_chest_slot(slot(1), 0, 0);
    EXPECT_EQ(Action_watch.count, 1u);
    EXPECT_EQ(carried(), (P{2, STONE}));
    Stop_action_watch();
    Recorded_system_messages = {};
    DragRecord* dr = &Drag_record;
    uint32_t cell = Game_ToGame(dr);
    Drop_on_chest_slot(slot(2), Game_ToGame(&cell), 0);
    EXPECT_EQ(in(2), P{});
    EXPECT_EQ(carried(), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Get_module_kind(0), CHEST_MODULE_KIND) << "carried: still open";
    Finish_drag();
    EXPECT_EQ(in(1), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Get_module_kind(0), CHEST_MODULE_KIND);
    Take_from_chest(1, 2, Game_ToGame(&DragSlot));
    Carry_chest_items(slot(1), 2);
    Put_dragged_item_into_backpack(backpack_slot(1), 0);
    EXPECT_EQ(at(1, 10), (P{2, STONE}));
    Chest_step(0);
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Chest_state, CHEST_EMPTIED);
}
