// The merchant: prices, buying and selling, the menu and the screen.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"

// Checks the arithmetic behind the merchant screen piece by piece: unit price, free room, adding a
// sold packet to the stock, and the question asked before a sale. Slot numbers given to in() count
// from 1, while stock() is indexed from 0.
TEST_F(Merchant, PricesAndTheSaleFunctions) {
    // Buying prices: percentage x price / 100 above a product of 199, else 1;
    // the product in 64 bits.
    for (auto [percentage, price, want] :
         {std::tuple{100, 150, 150u}, {50, 150, 75u}, {150, 1, 1u}, {100, 2, 2u}, {100, 1, 1u}, {100, 200, 200u}, {199, 1, 1u},
          {65535, 65535, 42948362u}, {0, 65535, 1u}}) {
        // Worked rows: 50 x 150 = 7500 gives 75, 100 x 2 = 200 just passes the limit and gives 2,
        // 199 x 1 = 199 does not and gives 1. A percentage of 0 also ends at 1, so nothing is
        // free. 65535 x 65535 = 4294836225 is too large for a signed 32-bit product and must still
        // give 42948362.
        EXPECT_EQ(Merchant_item_price(uint16_t(percentage), uint16_t(price)), want) << percentage << " " << price;
    }
    open();
    using drag_test::P;
    // Room: 99 per empty slot, 99 - q for the item up to 98; 255 and 99 add nothing.
    fill({});
    // All 24 slots are empty, so 24 x 99 = 2376.
    EXPECT_EQ(Get_merchant_room(STONE), 2376u);
    fill({{98, STONE}, {99, STONE}, {255, STONE}, {5, HELM}});
    // The 98 leaves room for 1, the full and the unlimited slot for none, and the helm's slot
    // holds another item. The 20 slots left empty give 99 each.
    EXPECT_EQ(Get_merchant_room(STONE), 1u + 20u * 99u);
    // 80 into 60 in slot 3 with the first empty slot at 5: 99 and 41.
    fill({{1, HELM}, {1, AXE}, {60, STONE}, {2, HELM}, {}, {255, STONE}});
    // The slot already holding the item is topped up before an empty one is used: 99 - 60 = 39 go
    // to slot 3 and the other 41 to slot 5. Slot 6 holds the same item but is passed over because
    // 255 marks it unlimited.
    ItemPacket sold{80, 0, 0, 0, STONE};
    Add_to_merchant_stock(Game_ToGame(&sold));
    EXPECT_EQ(in(3), (P{99, STONE}));
    EXPECT_EQ(in(5), (P{41, STONE}));
    EXPECT_EQ(in(6), (P{255, STONE})) << "an unlimited slot takes nothing";
    EXPECT_TRUE(Item_packet_is_empty(Game_ToGame(&sold)));
    EXPECT_EQ(sold.item, 0) << "an emptied packet is cleared";
    // No slot of the item: empty slots in order, 99 each; what does not fit stays.
    std::vector<P> full(24, P{1, HELM});
    // Indexes 7 and 20 are slots 8 and 21, the only two free ones. They take 99 each of the 250,
    // so 250 - 198 = 52 remain in the packet, and the charges travel with the units.
    full[7] = full[20] = P{};
    fill(full);
    ItemPacket many{250, 3, 0, 0, AXE};
    Add_to_merchant_stock(Game_ToGame(&many));
    EXPECT_EQ(in(8), (P{99, AXE}));
    EXPECT_EQ(in(21), (P{99, AXE}));
    EXPECT_EQ(stock()[7].charges, 3);
    EXPECT_EQ(many.quantity, 52);
    // The sale question: none for a count of 0 or a unit price below 2.
    loot_test::questions.clear();
    // One answer is used up per question. The two calls that must not ask leave both in place, so
    // the third call gets the 1 and the fourth the 0.
    loot_test::answers = {1, 0};
    EXPECT_EQ(Confirm_sale(0, 50), 0);
    EXPECT_EQ(Confirm_sale(5, 1), 0);
    EXPECT_TRUE(loot_test::questions.empty());
    // 3 x 25 = 75 is kept in tenths in Text_price and shown as 7.5.
    EXPECT_EQ(Confirm_sale(3, 25), 1);
    EXPECT_EQ(Text_price, 75u);
    EXPECT_STREQ(Game_ToHostAs<const char>(loot_test::questions.back()), "584 7.5");
    EXPECT_EQ(Confirm_sale(3, 25), 0) << "the second button";
}

// Runs one purchase per table row and compares the stock, the gold, the backpack, the amount
// question and the windows shown. Two further purchases then cover a nearly full backpack and a
// put that is refused.
TEST_F(Merchant, BuyingPaysLowersTheStockAndFillsTheBackpack) {
    using drag_test::P;
    open();
    // One purchase from slot n, counted from 1. The largest amount offered is the smaller of the
    // stock and what the gold pays: at 50 percent a stone costs 75, so 200 gold buys 2 of the 5
    // and leaves 50. Rows with -1 expect no amount question, either because a single unit is on
    // sale or because the gold does not cover even one.
    struct Case {
        const char* name;
        uint16_t percentage;
        std::vector<P> stock;
        uint16_t n;
        int32_t gold;
        std::deque<int32_t> amounts;
        int32_t asked;  // the maximum asked, -1 none
        P left;
        int32_t gold_after;
        P backpack;  // what reached member 1's first backpack slot
        std::vector<std::string> windows;
    } cases[] = {
        {"one of a single: no question", 100, {{1, HELM}}, 1, 1000, {}, -1, {}, 970, {1, HELM}, {"576"}},
        {"3 of 5 at 150", 100, {{5, STONE}}, 1, 1000, {3}, 5, {2, STONE}, 550, {3, STONE}, {"576"}},
        {"at most what the gold pays", 50, {{5, STONE}}, 1, 200, {2}, 2, {3, STONE}, 50, {2, STONE}, {"576"}},
        {"the last units empty the slot", 100, {{2, STONE}}, 1, 1000, {2}, 2, {}, 700, {2, STONE}, {"576"}},
        {"unlimited stays 255", 100, {{255, ARROWS}}, 1, 1000, {40}, 255, {255, ARROWS}, 920, {40, ARROWS}, {"576"}},
        {"amount 0 changes nothing", 100, {{5, STONE}}, 1, 1000, {0}, 5, {5, STONE}, 1000, {}, {}},
        {"too little gold: refused", 100, {{1, HELM}}, 1, 20, {}, -1, {1, HELM}, 20, {}, {"555"}},
        {"65535 x 65535 cannot be paid", 65535, {{1, HELM}}, 1, 1000, {}, -1, {1, HELM}, 1000, {}, {"555"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.percentage == 65535) set_price(HELM, 65535);
        PlaceParameters.price = c.percentage;
        // Slots 10 to 33 are the backpack. Emptying them for each row keeps room from limiting the
        // amount, and slot 10 then shows just what this purchase brought.
        for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
        fill(c.stock);
        Set_party_gold(c.gold);
        loot_test::asked.clear();
        loot_test::amounts = c.amounts;
        loot_test::windows.clear();
        buy(c.n);
        EXPECT_EQ(loot_test::asked.empty() ? -1 : loot_test::asked[0].maximum, c.asked);
        EXPECT_EQ(in(c.n), c.left);
        if (c.left == P{}) {
            EXPECT_EQ(stock()[c.n - 1].item, 0) << "cleared to zero";
        }
        EXPECT_EQ(Get_party_gold(), c.gold_after);
        EXPECT_EQ(at(1, 10), (P{c.backpack.quantity, c.backpack.item, 0}));
        EXPECT_EQ(loot_test::windows, c.windows);
        // Undoes the 65535 set for the last row; the other helm rows count on a price of 30.
        set_price(HELM, 30);
    }
    // The price questions are not cleared between rows, so index 1 is the one from the second row:
    // 450 tenths, shown as 45.0.
    EXPECT_EQ(merchant_test::price_questions.at(1), "557 45.0") << "3 x 150 asked through the place";

    // The backpack's room limits the amount.
    PlaceParameters.price = 100;
    // Slot 10 can take 99 - 97 = 2 more stones and helms fill every other slot. The stock of 5 and
    // the gold, enough for 6, would both allow more, so the maximum of 2 can come only from the
    // room.
    for (uint16_t s = 10; s <= 33; s++) put(1, s, s == 10 ? 97 : 1, s == 10 ? STONE : HELM);
    fill({{5, STONE}});
    Set_party_gold(1000);
    loot_test::asked.clear();
    loot_test::amounts = {0};
    buy(1);
    EXPECT_EQ(loot_test::asked.at(0).maximum, 2);

    // A chain that takes the put: the stock and the gold stay as they were.
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 0, 0);
    fill({{5, STONE}});
    // Gold, stock and room all allow 2 stones, which leaves the refused put as the one reason for
    // the purchase to fail. Neither side of the trade may change then, and no window appears.
    Start_action_watch(ACTION_PUT_ITEM, ActionAnswer::refuse);
    loot_test::amounts = {2};
    loot_test::windows.clear();
    buy(1);
    Stop_action_watch();
    EXPECT_EQ(in(1), (P{5, STONE}));
    EXPECT_EQ(Get_party_gold(), 1000);
    EXPECT_EQ(at(1, 10), P{});
    EXPECT_TRUE(loot_test::windows.empty());
}

// Checks that the slot's menu and its status text judge the same 150-tenth price against the
// party's gold, and that the menu also looks at the backpack's room.
TEST_F(Merchant, TheMenuAndTheDescriptionFollowGoldAndBackpack) {
    using drag_test::P;
    open();
    fill({{5, STONE}});
    // Static so that the lambda below can use it without a capture and its address stays valid for
    // the menu's user value.
    static ItemMenuContext ref;
    ref = ItemMenuContext{Merchant_data_handle, 0, 1};
    // Gives the first entry's disabled text, or 0 while it is enabled, paired with the second
    // entry's disabled bit. The flags are reset on each call so that a bit set by an earlier call
    // cannot show up in the result.
    auto prepare = [] {
        const uint32_t m = Merchant_menu();
        auto* e = Game_ToHostAs<PopupMenuEntry>(Game_ToHostAs<PopupMenu>(m)->entries);
        e[0].flags = e[1].flags = POPUP_CLOSES;
        Game_ToHostAs<PopupMenu>(m)->user_value = Game_ToGame(&ref);
        Prepare_merchant_menu(m);
        return std::pair<uint16_t, uint16_t>{(e[0].flags & POPUP_DISABLED) ? e[0].disabled_text : uint16_t(0),
                                             uint16_t(e[1].flags & POPUP_DISABLED)};
    };
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{0, 0}));
    // One tenth below the price of 150 disables the first entry and leaves the second one usable.
    Set_party_gold(149);
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{578, 0}));
    menu_list::status_texts.clear();
    // Three describe calls must give two texts: 577 with 149 gold, 579 with 150, and none for slot
    // 2, which is empty.
    Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    Set_party_gold(150);
    Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    Execute_method(Game_ToHostAs<UiObject>(slot(2))->handle, UI_DESCRIBE, 0);
    EXPECT_EQ(menu_list::status_texts, (std::vector<std::string>{"577  15.0", "579  15.0"}))
        << "an empty slot describes nothing";
    // Both reasons to refuse now hold, no gold and no slot that could take a stone. The menu must
    // report the backpack, 580, rather than the gold, 578.
    for (uint16_t s = 10; s <= 33; s++) put(1, s, 1, HELM);
    Set_party_gold(0);
    EXPECT_EQ(prepare(), (std::pair<uint16_t, uint16_t>{580, 0})) << "a full backpack first";
    // No left click and no drop on a stock slot.
    const auto* cls = Game_ToHostAs<UiClass>(Merchant_slot_class());
    // The method table ends at an entry whose id is 0.
    for (const UiMethodEntry* m = Game_ToHostAs<UiMethodEntry>(cls->methods); m->id; m++) {
        EXPECT_NE(m->id, UI_LEFT_CLICK);
        EXPECT_NE(m->id, UI_DROP);
    }
    EXPECT_EQ(cls->size, 30);
    EXPECT_EQ(UI_Object(Merchant_item_list)->x, 16);
    EXPECT_EQ(UI_Object(Merchant_item_list)->y, 14);
    EXPECT_EQ(UI_Object(Merchant_item_list)->width, 103);
    EXPECT_EQ(UI_Object(Merchant_item_list)->height, 86);
}

// The description names the item and its buying price in coins and tenths:
// 150 % of 101 tenths is 151, so 15.1; 579 when the party can pay, 577 when
// one tenth is missing.
TEST_F(Merchant, TheDescriptionNamesTheItemAndItsPriceInTenths) {
    using drag_test::STONE;
    open();
    fill({{5, STONE}});
    set_price(STONE, 101);
    PlaceParameters.price = 150;
    char* names = Game_ToHostAs<char>(MEM_GetPointer(Item_names_handle));
    const uint16_t language = Current_language < ITEM_NAME_LANGUAGES ? Current_language : 0;
    // Names lie item by item, with one fixed-size entry per language. Items count from 1, hence
    // STONE - 1.
    std::strcpy(names + ITEM_NAME_SIZE * ((STONE - 1) * ITEM_NAME_LANGUAGES + language), "Flint");
    menu_list::status_texts.clear();
    for (int32_t gold : {151, 150}) {
        Set_party_gold(gold);
        Execute_method(Game_ToHostAs<UiObject>(slot(1))->handle, UI_DESCRIBE, 0);
    }
    EXPECT_EQ(menu_list::status_texts, (std::vector<std::string>{"579 Flint 15.1", "577 Flint 15.1"}));
}

// Drives the whole screen through Open_merchant, which returns once the frame script leaves the
// screen or opening fails. Each part then looks at the stored merchant data and at what was
// released.
TEST_F(Merchant, TheScreenLoadsWritesBackAndEndsTheRunWithoutItsStock) {
    using drag_test::P;
    // Opened from a place: the stock bought from is written back whole.
    Set_party_gold(1000);
    // Buys in frame 2 and leaves after frame 3, so the purchase happens while the screen is
    // running and the write-back has to include it.
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        EXPECT_EQ(Merchant_active, 1);
        EXPECT_EQ(Inventory_open, 1);
        if (lock_test::frames == 2) buy(1);
        if (lock_test::frames > 3) Leave_merchant_screen(0);
    };
    loot_test::amounts = {2};
    // Counted before opening, so that a block the screen fails to release shows up as a
    // difference.
    const int handles = allocated_handles();
    Open_merchant();
    EXPECT_EQ(Module_depth, 0);
    EXPECT_EQ(Merchant_active, 0);
    EXPECT_EQ(Merchant_data_handle, 0u);
    EXPECT_EQ(allocated_handles(), handles);
    data_test::Bytes b = stored_merchant(1);
    ASSERT_EQ(b.size(), 150u);
    // A slot takes 6 bytes, with the quantity at offset 0 and the item at 4. Buying 2 of the 5
    // stones leaves 3 and costs 2 x 150 = 300 of the 1000 gold.
    EXPECT_EQ((P{b[0], b[4]}), (P{3, STONE}));
    EXPECT_EQ(b[149], 0xAB) << "bytes after the slots stay";
    EXPECT_EQ(Get_party_gold(), 700);
    // Reopening shows the lowered stock.
    static P seen;
    lock_test::frames = 0;
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        seen = in(1);
        Leave_merchant_screen(0);
    };
    Open_merchant();
    EXPECT_EQ(seen, (P{3, STONE}));
    // A sub-file of 100 bytes is read as 144 with zeros after it, and written
    // back whole: a packet put past the stored bytes stays.
    lock_test::frame_script = [] {
        if (!on(MerchantModule)) return;
        EXPECT_EQ(MEM_GetBlockSize(Merchant_data_handle), MERCHANT_DATA_SIZE);
        seen = in(1);
        EXPECT_EQ(in(24), P{});
        // Index 23 is slot 24, at byte 23 x 6 = 138 and so beyond the 100 bytes stored. Its
        // quantity and item come back at 138 and 142, and the sub-file has grown to 144 bytes.
        Game_ToHostAs<ItemPacket>(MEM_GetPointer(Merchant_data_handle))[23] = ItemPacket{4, 0, 0, 0, HELM};
        Leave_merchant_screen(0);
    };
    PlaceParameters.merchant = 2;
    Open_merchant();
    EXPECT_EQ(seen, (P{2, AXE}));
    b = stored_merchant(2);
    ASSERT_EQ(b.size(), size_t(MERCHANT_DATA_SIZE));
    EXPECT_EQ((P{b[138], b[142]}), (P{4, HELM}));
    EXPECT_EQ(stored_merchant(1).size(), 150u) << "the sub-file before it as it was";

    // Failures: the picture (member 4 has none) and a missing merchant.
    struct Case {
        const char* name;
        uint16_t member, merchant;
        bool ends;
    } cases[] = {{"no picture: popped, nothing written", 4, 1, false},
                 {"no sub-file: error 4, the run ends", 1, 9, true}};
    // With no script nothing leaves the screen, so Open_merchant has to return by itself in both
    // failures.
    lock_test::frame_script = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = merchant_file();
        // Drops errors captured earlier, so that the search below sees just this row's.
        error_capture::take();
        PartyList[0] = c.member;
        PlaceParameters.merchant = c.merchant;
        const int h = allocated_handles();
        Open_merchant();
        PartyList[0] = 1;
        EXPECT_EQ(merchant_file(), before);
        EXPECT_EQ(allocated_handles(), h);
        EXPECT_EQ(Check_object_pool(), 0);
        EXPECT_EQ(Merchant_active, 0);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Quit_flag, c.ends ? 1 : 0);
        EXPECT_EQ(Exit_code, c.ends ? 1 : 0);
        EXPECT_EQ(errors().find("(line 244 of file src\\merchant)") != std::string::npos, c.ends);
        // The second row sets both flags; they are cleared so that the ended run does not carry
        // over.
        Quit_flag = Exit_code = 0;
    }
}

// The exit button of every screen with the inventory half: its built-in
// picture (no memory handle: the record's offset is its address) stands at
// (289, 171), 56 x 16, over the back buffer's colour 77.
namespace exit_test {
// Kept outside the test because the table below holds plain function pointers, whose lambdas
// cannot capture a local buffer.
std::vector<uint8_t> shown;
void take() {
    shown.clear();
    for (int y = 171; y < 171 + 16; y++)
        for (int x = 289; x < 289 + 56; x++) shown.push_back(screen_at(x, y));
}
}  // namespace exit_test

// Opens each screen in turn over a plain background, copies the button's rectangle while the
// screen is up and compares it with the built-in picture.
TEST_F(Merchant, EveryScreenWithTheInventoryHalfDrawsTheExitButton) {
    struct Case {
        const char* name;
        void (*open)();
    } cases[] = {
        {"inventory", [] {
             // Open_inventory returns with the screen still up, so the pixels are taken directly.
             // The chest, door and merchant rows need a frame script because their open call
             // returns only after the screen is left.
             ASSERT_EQ(Open_inventory(1), 1);
             exit_test::take();
             Close_inventory(0);
         }},
        {"chest", [] {
             lock_test::frame_script = [] {
                 if (!on(ChestModule)) return;
                 exit_test::take();
                 Leave_chest_screen(0);
             };
             Open_chest(0, 0, 0, 255, 255, 1, 0);
         }},
        {"chest's lock", [] {
             lock_test::frame_script = [] {
                 if (!on(ChestLockModule)) return;
                 exit_test::take();
                 Leave_chest_screen(0);
             };
             // The first argument decides which screen appears: 50 brings up the lock, while the 0
             // in the row above leads straight to the chest's contents.
             Open_chest(50, 3, 0, 255, 255, 1, 0);
         }},
        {"door", [] {
             lock_test::frame_script = [] {
                 if (!on(DoorModule)) return;
                 exit_test::take();
                 Leave_door_screen(0);
             };
             Open_door(50, 3, 0, 255, 255, 7, 0);
         }},
        {"merchant", [] {
             lock_test::frame_script = [] {
                 if (!on(MerchantModule)) return;
                 exit_test::take();
                 Leave_merchant_screen(0);
             };
             Open_merchant();
         }},
        {"loot", [] {
             make_list({{1, HELM}});
             open_screen();
             exit_test::take();
             Pop_module();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_bit_array(1);
        Clear_bit_array(2);
        std::memset(Game_ToHost(system_fixture::screen.data), 77, 360 * 240);
        lock_test::frames = 0;
        c.open();
        lock_test::frame_script = nullptr;
        ASSERT_EQ(exit_test::shown.size(), 56u * 16u) << "the screen was not shown";
        ASSERT_NE(ExitButtonPicture.offset, 0u);
        EXPECT_EQ(ExitButtonPicture.handle, 0u);
        // Colour 0 lets the ground show.
        const auto* picture = Game_ToHostAs<const uint8_t>(ExitButtonPicture.offset);
        std::vector<uint8_t> want(exit_test::shown.size());
        // Where the picture has colour 0 the expected value is copied from the screen itself, so
        // those pixels always match and only the drawn ones are compared.
        for (size_t i = 0; i < want.size(); i++) want[i] = picture[i] ? picture[i] : exit_test::shown[i];
        EXPECT_EQ(exit_test::shown, want);
        // Fewer than 448 of the 896 pixels may still have the background colour. Without this a
        // picture made mostly of colour 0 would pass the comparison above with hardly anything
        // drawn.
        EXPECT_LT(std::count(exit_test::shown.begin(), exit_test::shown.end(), 77), 56 * 16 / 2);
        EXPECT_EQ(Module_depth, 0);
    }
}
