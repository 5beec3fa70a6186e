// The loot list, the loot screen, the gold and food icons and the loot slots.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"
#include "support/leaked_inks.h"

// Checks the loot list, the screen that shows it, the gold and food icons and the mouse actions on
// the loot slots. A test usually fills the list with make_list, opens the screen and then moves
// items through DragSlot and the active drag. List, gold, drag and module stack are global, so a
// drag has to be ended and a screen popped before the next round. User answers are queued
// beforehand in loot_test, which also records the windows, questions and amounts asked for.
// LootSlots adds simulated click tracking and clears up whatever drag or screens remain.
TEST_F(Loot, TheListIsMadeOnceHolds792PacketsTidiesTakesAndPutsWithoutOverwritingOrWrapping) {
    using namespace drag_test;
    ASSERT_EQ(Create_loot_list(), 1);
    const uint32_t h = Loot_list_handle;
    EXPECT_EQ(MEM_GetBlockSize(h), LOOT_BLOCK_SIZE);
    // The gold is a marker: a second creation must fail without clearing what the first list
    // already holds.
    Loot_gold = 5;
    EXPECT_EQ(Create_loot_list(), 0) << "a second list";
    EXPECT_EQ(Loot_list_handle, h);
    EXPECT_EQ(Loot_gold, 5u);
    ItemPacket one{1, 0, 0, 0, HELM};
    // Helms do not stack, so each one takes a packet of its own and the list fills up one by one.
    // The 793rd finds no packet left and the count stays at the limit.
    for (int i = 0; i < 793; i++) Add_loot_item(Game_ToGame(&one));
    EXPECT_EQ(Loot_item_count, LOOT_MAX_PACKETS) << "packet 793 is not stored";

    make_list({{30, ARROWS}, {}, {1, HELM}, {80, ARROWS}, {5, STONE}});
    // The 30 and 80 arrows make 110: 99 stay in the first packet and 11 in the later one. The
    // empty packet is closed up, so five entries become four in their old order.
    Tidy_loot_list();
    EXPECT_EQ(Loot_item_count, 4);
    EXPECT_EQ(loot(1), (P{99, ARROWS}));
    EXPECT_EQ(loot(2), (P{1, HELM}));
    EXPECT_EQ(loot(3), (P{11, ARROWS}));
    EXPECT_EQ(loot(4), (P{5, STONE}));

    struct Case {
        const char* name;
        bool take;
        uint16_t n, amount;
        P source, there_after, moved;  // source: what a put hands over; moved: a take's destination or a put's rest
    } cases[] = {
        {"take 2 of 5", true, 4, 2, {}, {3, STONE}, {2, STONE}},
        {"take more than there is", true, 4, 9, {}, {}, {5, STONE}},
        {"take from outside the list", true, 9, 1, {}, {}, {}},
        {"put onto the same stack up to 99", false, 3, 95, {95, ARROWS}, {99, ARROWS}, {7, ARROWS}},
        {"put onto another item: nothing", false, 2, 3, {3, STONE}, {1, HELM}, {3, STONE}},
        {"put a second helm onto the helm: nothing", false, 2, 1, {1, HELM}, {1, HELM}, {1, HELM}},
        {"put into an empty packet", false, 4, 3, {5, STONE}, {3, STONE}, {2, STONE}},
        {"put past the count: nothing", false, 5, 1, {1, STONE}, {}, {1, STONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Packet 4 holds 5 stones for the takes and is empty for the puts. In the stacking case
        // packet 3 has 11 arrows and room for 88, so of the 95 offered 7 remain.
        make_list({{99, ARROWS}, {1, HELM}, {11, ARROWS}, {c.take ? 5 : 0, STONE}});
        ItemPacket other{uint8_t(c.source.quantity), 0, 0, 0, uint16_t(c.source.item)};
        // Both calls return 1 even when nothing was moved. What really happened shows in the
        // quantities alone.
        EXPECT_EQ(c.take ? Take_from_loot_list(c.n, c.amount, Game_ToGame(&other))
                         : Put_into_loot_list(c.n, c.amount, Game_ToGame(&other)),
                  1);
        // Two cases aim past the end of the list, where there is no packet to read back.
        if (c.n <= Loot_item_count) {
            EXPECT_EQ(loot(c.n), c.there_after);
        }
        // The item number of an emptied packet is left out of the comparison, since a quantity of
        // 0 already makes it empty.
        EXPECT_EQ((P{other.quantity, other.quantity ? other.item : 0, 0}), c.moved);
    }
}

TEST_F(Loot, ExperienceIsSharedAmongTheLivingAtLeastOneEachAndTheWholeQuotient) {
    // The total is divided among the living and raised to at least 1: 2 points for three members
    // give 1 each, 9 points for two living ones give 4. The 70000 would not fit in 16 bits. With
    // nobody alive the share is 0 and text 551 appears.
    struct Case {
        uint32_t total;
        std::vector<uint16_t> members, dead;
        uint32_t share;
    } cases[] = {
        {0, {1, 2, 5}, {}, 1}, {2, {1, 2, 5}, {}, 1}, {70000, {1}, {}, 70000}, {9, {1, 2, 5}, {2}, 4}, {9, {1}, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        for (uint16_t m = 1; m <= 6; m++) {
            const uint32_t h = PartyMemberHandles[m - 1].character_data;
            if (!h) continue;
            const bool in = std::find(c.members.begin(), c.members.end(), m) != c.members.end();
            PartyList[m] = in ? uint16_t(10 + m) : 0;
            Set_experience(h, 100);
            const bool dead = std::find(c.dead.begin(), c.dead.end(), m) != c.dead.end();
            // The condition is set or cleared for each member in each round, because the dead of
            // the previous case would otherwise stay dead.
            if (dead) Set_condition(h, CONDITION_DEAD);
            else Clear_condition(h, CONDITION_DEAD);
        }
        loot_test::windows.clear();
        Distribute_combat_experience(c.total);
        // (A level gained shows its own window after the share's.)
        ASSERT_GE(loot_test::windows.size(), 1u);
        EXPECT_EQ(loot_test::windows[0], c.share ? "Share " + std::to_string(c.share) : "551");
        for (uint16_t m : c.members) {
            const bool dead = std::find(c.dead.begin(), c.dead.end(), m) != c.dead.end();
            EXPECT_EQ(Get_experience(PartyMemberHandles[m - 1].character_data), 100 + (dead ? 0 : c.share)) << m;
        }
    }
}

// The texts after a battle print in ink 1 whatever was drawn before them
// (the battle window's damage numbers leave ink 7).
TEST_F(Loot, ItsTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    struct Case {
        const char* text;
        void (*show)();
        const char* shown;
    } cases[] = {
        {"the experience's share", [] { Distribute_combat_experience(0); }, "Share 1"},
        {"nobody living to share it",
         [] {
             for (uint16_t m = 1; m <= 6; m++)
                 if (const uint32_t h = PartyMemberHandles[m - 1].character_data) Set_condition(h, CONDITION_DEAD);
             Distribute_combat_experience(9);
             // The members are revived at once, since the later cases and the next round need
             // somebody alive.
             for (uint16_t m = 1; m <= 6; m++)
                 if (const uint32_t h = PartyMemberHandles[m - 1].character_data) Clear_condition(h, CONDITION_DEAD);
         },
         "551"},
        {"an important item left", [] {
             make_list({{1, LETTER}});
             Leave_loot_screen(0);
         }, "550"},
    };
    // Each drawing that leaves an ink behind is followed by each of the texts, as a text may be
    // right after one drawing and wrong after another.
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(leak.drawing) + ", then " + c.text);
            loot_test::windows.clear();
            loot_test::inks.clear();
            // If the drawing had left no ink of its own, the check for ink 1 would pass without
            // proving anything.
            ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
            c.show();
            ASSERT_FALSE(loot_test::windows.empty());
            EXPECT_EQ(loot_test::windows[0], c.shown);
            EXPECT_EQ(loot_test::inks[0], 1);
        }
}

// After a battle without loot the experience's text stands over the map:
// the map's screen is built and its picture drawn (its per-frame work) before
// the text, so that the party's figure stands where the battle was.
namespace after_battle {
std::string log;
void build(uint32_t) { log += "build "; }
void frame(uint32_t) { log += "frame "; }
void text(uint32_t) { log += "text "; }
}  // namespace after_battle

TEST_F(Loot, ABattleWithoutLootDrawsTheMapBeforeTheExperiencesText) {
    // The module stack is given this record's address, so the record is static and does not vanish
    // with a stack frame.
    static ModuleRecord map;
    map = ModuleRecord{0, 0, 0, 1, 0, 0, 0, Game_RoutineId(&after_battle::build), 0,
                       Game_RoutineId(&after_battle::frame)};
    Push_module(Game_ToGame(&map));
    Show_text_window_hook = &after_battle::text;
    after_battle::log.clear();
    ASSERT_TRUE(Loot_list_is_empty());
    Combat_experience = 30;
    const uint32_t before = Get_experience(PartyMemberHandles[0].character_data);
    Show_combat_loot();
    // The three words take 6 + 6 + 5 = 17 characters. Whatever is logged after them, such as a
    // further window for a gained level, is not compared.
    EXPECT_EQ(after_battle::log.substr(0, 17), "build frame text ");
    EXPECT_GT(Get_experience(PartyMemberHandles[0].character_data), before);
    Pop_module();
}

TEST_F(Loot, ALeavingMembersGoodsComeBackUnequippedAsFarAsTheyFitAndABattlesListStaysUntouched) {
    using namespace drag_test;
    const uint32_t h = PartyMemberHandles[1].character_data;
    // The nine body slots get helms and the 24 backpack slots axes, so each item's origin can be
    // told afterwards.
    for (uint16_t s = 1; s <= 33; s++) put(2, s, 1, s <= 9 ? HELM : AXE);
    Set_owner_gold_food(GOLD_FOOD_GOLD, h, 1234);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 56);
    // The screen's push is refused at a full module stack: nothing is taken.
    const uint16_t depth = Module_depth;
    // At this depth the module stack counts as full. The real depth is put back right after the
    // call, before anything else relies on it.
    Module_depth = UI_MODULE_LEVELS - 1;
    Collect_leaving_member_goods(h);
    Module_depth = depth;
    EXPECT_EQ(Loot_list_handle, 0u);
    for (uint16_t s = 1; s <= 9; s++) EXPECT_EQ(at(2, s), P{}) << s;
    // There are 33 items for 24 slots. The nine helms taken off the body come first, in slots 10
    // to 18, and 15 of the axes fill the rest.
    for (uint16_t s = 10; s <= 33; s++) EXPECT_EQ(at(2, s), (P{1, s <= 18 ? HELM : AXE})) << s;
    EXPECT_EQ(gold_of(2), 1234);
    EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_FOOD, h), 56);
    EXPECT_EQ(Quit_flag, 0);

    // A battle's list: the member keeps everything, the run goes on.
    put(2, 1, 1, HELM);
    // A list that already exists belongs to the battle. The member's goods must not be mixed into
    // it, so the call has to leave both sides as they are.
    make_list({{1, RING}}, 7, 0);
    Collect_leaving_member_goods(h);
    EXPECT_EQ(at(2, 1), (P{1, HELM}));
    EXPECT_EQ(Loot_item_count, 1);
    EXPECT_EQ(Loot_gold, 7u);
    EXPECT_EQ(gold_of(2), 1234);
    EXPECT_EQ(Quit_flag, 0);
}

TEST_F(Loot, TheScreenShowsTheGridAndIconsTakesPutsSwapsAndGivesBackOnARightClick) {
    using namespace drag_test;
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    make_list({{5, STONE}, {80, ARROWS}, {1, SHIELD}, {1, LETTER}}, 20, 3);
    open_screen();
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Loot_window_class());
    EXPECT_EQ(Loot_item_count, 24) << "four rows of six";
    EXPECT_EQ(UI_Object(Loot_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Loot_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Loot_item_list)->height, 4 * 21 + 2);
    std::vector<std::pair<int, int>> icons;
    // The window's children form a chain through next that ends with 0. Picking out the icons by
    // their class leaves the item list and other children aside.
    for (uint16_t k = UI_Object(Left_display_handle)->child; k; k = UI_Object(k)->next)
        if (UI_Object(k)->ui_class == Gold_food_icon_class()) icons.emplace_back(UI_Object(k)->x, UI_Object(k)->y);
    EXPECT_EQ(icons, (std::vector<std::pair<int, int>>{{16, int(Status_area_top) - 25}, {84, int(Status_area_top) - 25}}));

    // Take 2 of 5 (what the click does after the question), drop them on backpack slot 1.
    Take_from_loot_list(1, 2, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 2);
    EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
    Put_dragged_item_into_backpack(backpack_slot(1), 0);
    EXPECT_EQ(at(1, 10), (P{2, STONE}));
    EXPECT_EQ(loot(1), (P{3, STONE}));
    EXPECT_EQ(Drag_active, 0);

    // 30 arrows onto the 80: 19 go, 11 stay carried; a right click gives them back.
    DragSlot = ItemPacket{30, 0, 0, 0, ARROWS};
    // The drag is set up by hand as one from the backpack, so these arrows did not come from the
    // loot list.
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 11);
    Put_carried_items_into_loot(loot_slot(2));
    EXPECT_EQ(loot(2), (P{99, ARROWS}));
    EXPECT_EQ(carried(), (P{11, ARROWS}));
    End_item_drag();

    // An axe onto the shield: they change places, the shield is carried
    // from packet 3 and a right click puts it back there, the axe now
    // carried again.
    DragSlot = ItemPacket{1, 0, 0, 0, AXE};
    Start_item_drag(DRAG_BACKPACK_ITEM, 0, 12);
    Put_carried_items_into_loot(loot_slot(3));
    EXPECT_EQ(loot(3), (P{1, AXE}));
    EXPECT_EQ(carried(), (P{1, SHIELD}));
    // After the exchange the carried item comes from the loot list, so the drag's kind has to
    // change with it. Otherwise the right click would send the shield to the backpack slot the axe
    // came from.
    EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
    Finish_drag();
    EXPECT_EQ(loot(3), (P{1, SHIELD}));
    EXPECT_EQ(carried(), (P{1, AXE}));
    End_item_drag();

    // A member switch during a carry: the rebuilt screen shows the packet
    // again, and the right click still finds it.
    Take_from_loot_list(1, 3, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 3);
    ASSERT_EQ(Open_inventory(2), 1);
    EXPECT_EQ(uint32_t(UI_Object(Left_display_handle)->ui_class), Loot_window_class());
    Finish_drag();
    EXPECT_EQ(loot(1), (P{3, STONE}));
    EXPECT_EQ(Drag_active, 0);

    // Leaving: refused while the letter lies there; with it gone, asked.
    Leave_loot_screen(0);
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"550"});
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    // With destination address 0 the letter is simply removed from the list.
    Take_from_loot_list(4, 1, 0);
    // The queued 0 answers the question with no. This time the question is reached, because no
    // important item is left to refuse the exit first.
    loot_test::answers = {0};
    Leave_loot_screen(0);
    ASSERT_EQ(loot_test::questions.size(), 1u);
    EXPECT_STREQ(Game_ToHostAs<const char>(loot_test::questions[0]), "549");
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND) << "no: the screen stays";
    Pop_module();
}

TEST_F(Loot, TheScreenClosesTheStepAfterTheLastItemIsPutDown) {
    using namespace drag_test;
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    make_list({{1, HELM}});
    open_screen();
    Take_from_loot_list(1, 1, Game_ToGame(&DragSlot));
    Carry_loot_items(loot_slot(1), 1);
    // The list is empty by now, but the helm is still on the pointer. Closing here would take away
    // the screen in the middle of a carry.
    Loot_step(0);
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND) << "carried: still open";
    Put_dragged_item_into_backpack(backpack_slot(2), 0);
    // Putting the helm down does not close the screen by itself. That is left to the next
    // Loot_step, which also closes the inventory.
    EXPECT_EQ(Get_module_kind(0), LOOT_MODULE_KIND);
    Loot_step(0);
    EXPECT_NE(Get_module_kind(0), LOOT_MODULE_KIND);
    EXPECT_EQ(at(1, 11), (P{1, HELM}));
    EXPECT_EQ(Inventory_open, 0);
}

TEST_F(Loot, IconsKeepOwnersAt32767StepToTheAmountAndLootGoldAbove65535StaysInTheList) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    struct Case {
        // An owner takes what fits below 32767: with 32500 that is 267 of the 500. An owner
        // already above the limit, like the 40000, takes nothing and must not be cut down to it.
        uint16_t owner, carried, moved;
    } cases[] = {{32500, 500, 267}, {32767, 500, 0}, {40000, 500, 0}, {0, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        Set_owner_gold_food(GOLD_FOOD_GOLD, h, c.owner);
        Carried_gold_food = c.carried;
        Start_drag(DRAG_GOLD, 0, 0, 0);
        Drop_gold_food_on_owner(GOLD_FOOD_GOLD, h, 0);
        EXPECT_EQ(gold_of(1), uint16_t(c.owner + c.moved));
        EXPECT_EQ(Carried_gold_food, c.carried - c.moved);
        // The drag ends only when the whole amount was taken. A remainder stays on the pointer,
        // and the test has to end that drag itself.
        EXPECT_EQ(Drag_active, c.moved == c.carried ? 0 : 1);
        if (Drag_active) End_item_drag();
    }

    // A difference of 2500 closes in 25 updates: 2 x 1000, 4 x 100, 9 x 10, 10 x 1.
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 100);
    GoldFoodIconInit init{GOLD_FOOD_FOOD, h};
    const uint16_t icon = Add_object(Root_object_handle, Gold_food_icon_class(), Game_ToGame(&init), 10, 10, 35, 20);
    // The icon's data is looked up at each call, so the value read is the one after the latest
    // update. A new icon starts at the owner's amount without counting up to it.
    auto shown = [&] { return Game_ToHostAs<GoldFoodIcon>(Get_object_data(icon, 1, "t"))->shown; };
    EXPECT_EQ(shown(), 100);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 2600);
    int updates = 0;
    // A step size is used while the difference is larger than the step: 500 goes down by 100 to
    // 100, then by 10 to 10, then by 1. The limit of 100 keeps a counter that gets stuck from
    // looping forever.
    while (shown() != 2600 && updates < 100) {
        Execute_method(icon, UI_UPDATE, 0);
        updates++;
    }
    EXPECT_EQ(updates, 25);
    Set_owner_gold_food(GOLD_FOOD_FOOD, h, 40000);  // a chest may hold more than 32767
    // The difference is 40000 - 2600 = 37400, which as a signed 16-bit number would be -28136 and
    // make the icon count downwards. The steps add up to 37 + 3 + 9 + 10 = 59 updates.
    for (int i = 0; i < 59; i++) Execute_method(icon, UI_UPDATE, 0);  // 37 x 1000, 3 x 100, 9 x 10, 10 x 1
    EXPECT_EQ(shown(), 40000) << "the true difference, not its signed 16 bits";

    // Food asked through Input_amount with the whole amount (it cuts 100-255
    // to 99 itself), gold through the decimal requester.
    for (uint16_t food : {150, 300}) {
        Set_owner_gold_food(GOLD_FOOD_FOOD, h, food);
        loot_test::asked.clear();
        // Throw_away_gold_food gets no icon as an argument; it finds the one meant through this
        // global.
        Popup_menu_object = icon;
        Throw_away_gold_food(0, 0);
        ASSERT_EQ(loot_test::asked.size(), 1u);
        EXPECT_EQ(loot_test::asked[0].maximum, food);
        EXPECT_FALSE(loot_test::asked[0].decimal);
    }

    // Thrown rations: one image each, at most five, all started before a frame.
    for (auto [n, images] : {std::pair{3, 3}, std::pair{40, 5}}) {
        Set_owner_gold_food(GOLD_FOOD_FOOD, h, 100);
        // The hook captures nothing, so the count has to be static. The value -1 means not counted
        // yet: the first refresh counts the overlays in use and later ones leave the number alone.
        static int seen;
        seen = -1;
        UI_refresh_hook = [] {
            if (seen >= 0) return;
            seen = 0;
            for (const OverlayObject& o : GFX_overlays) seen += (o.flags & OVERLAY_FLAG_IN_USE) != 0;
        };
        loot_test::amounts = {n};
        loot_test::answers = {1};
        Throw_away_gold_food(0, 0);
        UI_refresh_hook = nullptr;
        EXPECT_EQ(seen, images) << n;
        EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_FOOD, h), 100 - n);
    }
    Delete_object(icon);

    // Loot gold of 70000: the icon shows 65535 and takes by the difference.
    Loot_gold = 70000;
    EXPECT_EQ(Get_owner_gold_food(GOLD_FOOD_LOOT_GOLD, 0), 65535);
    // The 64535 is 1000 less than the 65535 shown, so 1000 is taken from the real 70000. Storing
    // the new value directly would lose the gold above 65535.
    Set_owner_gold_food(GOLD_FOOD_LOOT_GOLD, 0, 64535);
    EXPECT_EQ(Loot_gold, 69000u);
}

// Gold icons of any owner take only a gold carry, food icons only food.
TEST_F(Loot, IconsAcceptOnlyACarryOfTheirOwnKind) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    make_list({}, 10, 10);
    static uint32_t cell;
    // The drop check expects the address of a cell holding the record's address. The cell refers
    // to Drag_record itself, so changing its kind in the loop is enough to offer another carry.
    cell = Game_ToGame(&Drag_record);
    struct Case {
        uint16_t kind;
        uint32_t owner;
        std::vector<uint32_t> accepts;  // for drag kinds gold, food, a loot item
    } cases[] = {
        {GOLD_FOOD_GOLD, h, {1, 0, 0}},
        {GOLD_FOOD_FOOD, h, {0, 1, 0}},
        {GOLD_FOOD_LOOT_GOLD, 0, {1, 0, 0}},
        {GOLD_FOOD_LOOT_FOOD, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        GoldFoodIconInit init{c.kind, c.owner};
        const uint16_t icon = Add_object(Root_object_handle, Gold_food_icon_class(), Game_ToGame(&init), 10, 10, 35, 20);
        std::vector<uint32_t> got;
        for (uint16_t drag : {DRAG_GOLD, DRAG_FOOD, DRAG_LOOT_ITEM}) {
            Drag_record.kind = drag;
            got.push_back(Execute_method(icon, UI_DROP_CHECK, Game_ToGame(&cell)));
        }
        EXPECT_EQ(got, c.accepts) << "owner kind " << c.kind;
        Delete_object(icon);
    }
    // The kind was written without starting a drag, so it is put back by hand.
    Drag_record.kind = 0;
}

TEST_F(Loot, ARightClickAfterAMemberSwitchGivesTheGoldBackToItsOwner) {
    const uint32_t h = PartyMemberHandles[0].character_data;
    Set_owner_gold_food(GOLD_FOOD_GOLD, h, 900);
    Set_owner_gold_food(GOLD_FOOD_GOLD, PartyMemberHandles[1].character_data, 0);
    ASSERT_EQ(Open_inventory(1), 1);
    const uint32_t icon = Find_gold_food_icon(GOLD_FOOD_GOLD, h);
    ASSERT_NE(icon, 0u);
    Pick_up_gold_food(icon, 400);
    EXPECT_EQ(gold_of(1), 500);
    EXPECT_EQ(Drag_record.kind, DRAG_GOLD);
    ASSERT_EQ(Open_inventory(2), 1);
    // Member 2's inventory shows no icon for this owner any more. The way back therefore cannot
    // depend on the icon the gold was taken from.
    EXPECT_EQ(Find_gold_food_icon(GOLD_FOOD_GOLD, h), 0u);
    Finish_drag();
    EXPECT_EQ(gold_of(1), 900);
    // Member 2 is the one on display but must get nothing, since the carry belongs to the owner it
    // was taken from.
    EXPECT_EQ(gold_of(2), 0);
    EXPECT_EQ(Carried_gold_food, 0);
    EXPECT_EQ(Drag_active, 0);
    Close_inventory(0);
}

// A won battle: without loot the map and the share at once; with loot a
// combat loot screen whose member has no full-body picture stops at once,
// but the conditions 11, 9, 8, 5 and 4 of the present members still go and
// the experience is shared once; nothing of the screen is left.
TEST_F(Loot, ACombatLootScreenWithoutAPictureStillResumesTheMapAndSharesTheExperienceOnce) {
    using namespace drag_test;
    Combat_experience = 30;
    const uint32_t h = PartyMemberHandles[0].character_data;
    Show_combat_loot();
    // The 30 points are divided among the five living members, 6 for each.
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"Share 6"}) << "five living members";

    loot_test::windows.clear();
    // Condition 3 is the control: it is set together with the five that end with the battle and
    // must survive them.
    for (uint16_t c : {4, 5, 8, 9, 11, 3}) Set_condition(h, c);
    PartyList[0] = 4;  // character 14 has no full-body picture
    make_list({{1, HELM}});
    // The handles are counted with the loot list already made, so the later comparison shows
    // whether the stopped screen left anything allocated.
    const int handles = allocated_handles();
    error_capture::take();
    static ModuleRecord module;
    module = CombatLootModule;
    module.flags = 0;
    Push_module(Game_ToGame(&module));
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Inventory_open, 0);
    EXPECT_EQ(Left_display_handle, 0);
    EXPECT_EQ(Loot_item_list, 0);
    EXPECT_EQ(Get_conditions(h), 1u << 3) << "only the lasting condition stays";
    // Combat_experience still holds 30, so the share is 6 again. Exactly one window means that the
    // broken-off screen did not hand it out a second time.
    EXPECT_EQ(loot_test::windows, std::vector<std::string>{"Share 6"});
    EXPECT_NE(errors().find("(line 679 of file src\\invento)"), std::string::npos);
    EXPECT_EQ(allocated_handles(), handles);
    EXPECT_EQ(Check_object_pool(), 0);
    Combat_experience = 0;
}

// A right click gives the items back to the packet they came from even when
// no slot shows it (scrolled out of the seven rows): no flight, the items.
TEST_F(Loot, ItemsGoBackToAPacketNoSlotShows) {
    using namespace drag_test;
    // The 48 packets make eight rows of six, while seven rows show 42. Packet 45 lies in the
    // eighth row, so it has no slot before the list is scrolled.
    std::vector<P> packets(48, P{1, HELM});
    packets[44] = P{5, STONE};
    make_list(packets);
    open_screen();
    EXPECT_EQ(Find_item_slot(Loot_item_list, 45), 0u);
    DragSlot = ItemPacket{3, 0, 0, 0, STONE};
    Start_item_drag(DRAG_LOOT_ITEM, 0, 0, Game_RoutineId(&End_loot_carry));
    // The carry is built by hand here, so the packet it came from must be noted too.
    // End_loot_carry adds the 3 stones to the 5 still there.
    Loot_carry_packet = 45;
    Finish_drag();
    EXPECT_EQ(loot(45), (P{8, STONE}));
    EXPECT_EQ(Drag_active, 0);
    Pop_module();
}

// The loot window's slots with the click tracking answered: released over
// the slot unless a test says otherwise.
class LootSlots : public Loot {
protected:
    void SetUp() override {
        Loot::SetUp();
        lock_test::track_answer = 1;
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    }
    // An unfinished drag and any open screens are removed first, while the objects and the list
    // they use still exist. Tests of this class may therefore end with the screen open.
    void TearDown() override {
        lock_test::track_answer = -1;
        if (Drag_active) End_item_drag();
        while (Module_depth) Pop_module();
        Loot::TearDown();
    }
    static std::string text_at(uint32_t address) { return Game_ToHostAs<const char>(address); }
};

TEST_F(LootSlots, AClickAsksForAStackADoubleClickTakesItAllAndOutsideNothing) {
    using namespace drag_test;
    // The amounts are the queued answers to the question. A release outside queues a 2 that must
    // not be asked for, so the stack stays whole. Slot 5 is empty but exists, because the open
    // screen fills up its rows.
    struct Click {
        const char* name;
        bool twice;
        int track;  // what the click tracking answers
        uint16_t n;
        std::deque<int32_t> amounts;
        int asked;  // the maximum asked, 0 none
        P left, carried;
    } clicks[] = {
        {"a single item: no question", false, 1, 3, {}, 0, {}, {1, SHIELD}},
        {"5 asked, 2 taken", false, 1, 1, {2}, 5, {3, STONE}, {2, STONE}},
        {"5 asked, 0 answered", false, 1, 1, {0}, 5, {5, STONE}, {}},
        {"a double click takes all 5 unasked", true, 1, 1, {}, 0, {}, {5, STONE}},
        {"released outside", false, 0, 1, {2}, 0, {5, STONE}, {}},
        {"a double click released outside", true, 0, 1, {}, 0, {5, STONE}, {}},
        {"an empty slot", false, 1, 5, {}, 0, {}, {}},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        make_list({{5, STONE}, {80, ARROWS}, {1, SHIELD}, {1, LETTER}});
        open_screen();
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        lock_test::track_answer = c.track;
        const uint32_t slot = loot_slot(c.n);
        if (c.twice) Double_click_loot_slot(slot, 0, 0);
        else Click_loot_slot(slot, 0, 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, c.asked);
        if (c.asked) {
            EXPECT_EQ(text_at(loot_test::asked[0].prompt), "66");
        }
        EXPECT_EQ(loot(c.n), c.left);
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        if (c.carried.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_LOOT_ITEM);
            End_item_drag();
        }
        // Ending the drag does not bring the items back. Slot, screen and list are therefore
        // cleared and made anew for each click.
        DragSlot = ItemPacket{};
        Pop_module();
    }
}

TEST_F(LootSlots, TheMenuKeepsImportantItemsAndThrowingAwayAsksTheAmountThenYes) {
    using namespace drag_test;
    make_list({{10, STONE}, {1, LETTER}, {1, HELM}});
    open_screen();
    PopupMenu* m = Game_ToHostAs<PopupMenu>(Loot_menu());
    // The menu's user value points to the context that names the list and the packet. Writing to
    // it below chooses the packet that the next call works on.
    auto* ref = Game_ToHostAs<ItemMenuContext>(m->user_value);
    auto* e = Game_ToHostAs<PopupMenuEntry>(m->entries);
    for (auto [n, important] : {std::pair{2, true}, std::pair{1, false}, std::pair{3, false}}) {
        // Prepare_loot_menu changes these same entries, so they are reset for each packet. Without
        // that, the letter tested first would leave the throwing-away entry disabled for the
        // stones and the helm.
        e[0].flags = e[1].flags = POPUP_CLOSES;
        e[0].disabled_text = 0;
        *ref = ItemMenuContext{Loot_list_handle, 0, uint16_t(n)};
        Prepare_loot_menu(Game_ToGame(m));
        EXPECT_EQ((e[0].flags & POPUP_DISABLED) != 0, important) << n;
        EXPECT_EQ(e[0].disabled_text, important ? 193 : 0) << n;
        EXPECT_FALSE(e[1].flags & POPUP_DISABLED) << "examining always works";
    }

    // The list is not refilled between these rows, so each relies on the one before: the stones
    // stay at 10 through a no and a 0, then drop to 7. A single item skips the amount but still
    // has to be confirmed.
    struct Throw {
        const char* name;
        uint16_t n;
        std::deque<int32_t> amounts;
        std::deque<uint16_t> answers;
        int asked;              // the maximum asked, 0 none
        bool confirmation;      // text 62 asked
        P left;
    } throws[] = {
        {"3 of 10, then no", 1, {3}, {0}, 10, true, {10, STONE}},
        {"0 of 10: no question", 1, {0}, {}, 10, false, {10, STONE}},
        {"3 of 10, then yes", 1, {3}, {1}, 10, true, {7, STONE}},
        {"the single helm: only the question", 3, {}, {1}, 0, true, {}},
    };
    for (const Throw& t : throws) {
        SCOPED_TRACE(t.name);
        loot_test::asked.clear();
        loot_test::questions.clear();
        loot_test::amounts = t.amounts;
        loot_test::answers = t.answers;
        *ref = ItemMenuContext{Loot_list_handle, 0, t.n};
        // The slot meant is passed by its object handle in this global, while the context above
        // names the packet.
        Popup_menu_object = Game_ToHostAs<UiObject>(loot_slot(t.n))->handle;
        Throw_away_loot_items(Game_ToGame(ref), 0);
        EXPECT_EQ(loot_test::asked.empty() ? 0 : loot_test::asked[0].maximum, t.asked);
        if (t.asked) {
            EXPECT_EQ(text_at(loot_test::asked[0].prompt), "192");
        }
        // The size is asserted before the first question is read, because reading from an empty
        // list would be undefined.
        ASSERT_EQ(loot_test::questions.size(), t.confirmation ? 1u : 0u);
        if (t.confirmation) {
            EXPECT_EQ(text_at(loot_test::questions[0]), "62");
        }
        EXPECT_EQ(loot(t.n), t.left);
    }
}
