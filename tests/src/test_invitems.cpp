// Carrying items between body places and the backpack, the drag image, and
// the item menu.
#include <gtest/gtest.h>

#include "src/invento_fixture.h"
#include "src/prtlogic_record.h"
#include "support/leaked_inks.h"

TEST_F(Drag, BodySlotsStandAtTheCharacterRowAndPlace3OnlyForRace1) {
    // Characters 11 and 12 (and numbers past the table) take the 3 x 3 grid.
    for (uint16_t c : {8, 11, 12, 0, 13, 200}) {
        const BodySlotPosition* row = Body_slot_position_row(c);
        for (int p = 0; p < 9; p++) {
            // The index p counts from 0 and the places from 1, so p = 5 is place 6: x = 145 + 30 *
            // 2 = 205 and y = 10 + 30 * 1 = 40. In the same way entry [3] of a row is place 4.
            EXPECT_EQ(row[p].x, 145 + 30 * (p % 3)) << c;
            EXPECT_EQ(row[p].y, 10 + 30 * (p / 3)) << c;
        }
    }
    EXPECT_EQ(Body_slot_position_row(1)[3].x, 151);
    EXPECT_EQ(Body_slot_position_row(4)[2].y, 133);
    EXPECT_EQ(Body_slot_position_row(10)[8].y, 95);
    for (uint8_t race : {0, 1, 2}) {
        set_race(1, race);
        ASSERT_EQ(Open_inventory(1), 1);
        // For other races place 3 is not merely empty: its slot is not made at all, and the list
        // has eight slots with the numbers of the others unchanged.
        const std::vector<uint16_t> want = race == 1 ? std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                     : std::vector<uint16_t>{1, 2, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(body_places(), want) << int(race);
        // Find_item_slot gives the address of the slot's data, and the handle in it leads to the
        // object. Place 5 is index 4 of the grid, hence x 175 and y 40.
        const UiObject* place5 = UI_Object(Game_ToHostAs<UiObject>(Find_item_slot(Body_list_handle, 5))->handle);
        EXPECT_EQ(place5->x, 175);
        EXPECT_EQ(place5->y, 40);
        EXPECT_EQ(place5->width, 18);
        Close_inventory(0);
    }
}

TEST_F(Drag, EquippingFindsThePlaceExchangesASingleUnitAndRefusesTheUnwearable) {
    using namespace drag_test;
    // An item with two places takes the free one; if both are taken, it changes with the first, 4
    // or 7. One unit is put on from a stack, so 5 arrows become 1 worn and 4 carried. If the place
    // is taken, a stack of 5 cannot be exchanged and stays carried without a message. An empty
    // carried entry means that the drag has ended.
    struct Case {
        const char* name;
        uint8_t race;
        std::vector<std::tuple<uint16_t, uint8_t, uint16_t>> worn;  // place, quantity, item
        uint8_t quantity;
        uint16_t item;
        std::vector<std::pair<uint16_t, P>> after;  // places checked
        P carried;
        uint16_t message;
    } cases[] = {
        {"helm on its place", 0, {}, 1, HELM, {{1, {1, HELM}}}, {}, 0},
        {"hand item to 4", 0, {}, 1, DAGGER, {{4, {1, DAGGER}}, {3, {}}}, {}, 0},
        {"hand item to 3 for race 1", 1, {{4, 1, DAGGER}}, 1, DAGGER, {{4, {1, DAGGER}}, {3, {1, DAGGER}}}, {}, 0},
        {"hand item exchanged with 4", 0, {{4, 1, AXE}}, 1, DAGGER, {{4, {1, DAGGER}}}, {1, AXE}, 0},
        {"place 7 to 9", 0, {{7, 1, RING}}, 1, RING, {{7, {1, RING}}, {9, {1, RING}}}, {}, 0},
        {"place 9 to 7", 0, {{9, 1, RING2}}, 1, RING2, {{7, {1, RING2}}, {9, {1, RING2}}}, {}, 0},
        {"both taken: exchange with 7", 0, {{7, 1, RING2}, {9, 1, RING2}}, 1, RING, {{7, {1, RING}}, {9, {1, RING2}}},
         {1, RING2}, 0},
        {"five stackable: one on", 0, {}, 5, ARROWS, {{6, {1, ARROWS}}}, {4, ARROWS}, 0},
        {"stack with its place taken", 0, {{6, 1, ARROWS}}, 5, ARROWS, {{6, {1, ARROWS}}}, {5, ARROWS}, 0},
        {"not wearable", 0, {}, 1, STONE, {{1, {}}}, {1, STONE}, 68},
        {"place 3 without race 1", 0, {}, 1, CROWN, {{3, {}}}, {1, CROWN}, 68},
        {"place 3 for race 1", 1, {}, 1, CROWN, {{3, {1, CROWN}}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_race(1, c.race);
        // The members' data outlives a case, so all nine places are emptied before the case's own
        // items are put on.
        for (uint16_t s = 1; s <= 9; s++) put(1, s, 0, 0);
        for (const auto& [place, q, item] : c.worn) put(1, place, q, item);
        ASSERT_EQ(Open_inventory(1), 1);
        // Cleared so that the last message belongs to this case; 0 then stands for no message at
        // all.
        Recorded_system_messages = {};
        carry(DRAG_BODY_ITEM, c.quantity, c.item, 2);
        Equip_dragged_item(0, 0);
        for (const auto& [place, want] : c.after) EXPECT_EQ(at(1, place), want) << "place " << place;
        EXPECT_EQ(carried(), c.carried);
        EXPECT_EQ(Drag_active, c.carried.quantity ? 1 : 0);
        // After an exchange the carried item is the one taken off, and the drag must name the body
        // place it came from as its source. A refusal or the rest of a stack carries the same item
        // on, so these checks are skipped there.
        if (c.carried.quantity && c.carried.item != c.item) {
            EXPECT_EQ(Drag_record.kind, DRAG_BODY_ITEM);
            EXPECT_EQ(Drag_source_member, 1);
            EXPECT_EQ(uint32_t(Drag_record.value1), Find_item_slot(Body_list_handle, Drag_source_index));
        }
        EXPECT_EQ(Recorded_system_messages.last, c.message);
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
    // A body place of 11 to 33 in item data names a backpack slot, not a
    // body place: refused with 68, the backpack left alone.
    set_race(1, 0);
    for (const uint8_t place : {11, 15, 33}) {
        SCOPED_TRACE("body place " + std::to_string(place));
        {
            ItemPacket p{1, 0, 0, 0, CROWN};
            // The record is changed in the loaded item list, so each later look at a crown sees
            // the new place. It is claimed here and must be released before the list is used
            // further.
            const uint32_t d = Get_item_data(Game_ToGame(&p));
            ASSERT_NE(d, 0u);
            Game_ToHostAs<ItemData>(d)->body_place = place;
            Release_item_data();
        }
        for (uint16_t s = 1; s <= 33; s++) put(1, s, 0, 0);
        // Slots 11 to 33 do exist in the character's data. The helm put there would come back as
        // the exchanged item if the number were taken for a body place without a check.
        put(1, place, 1, HELM);
        ASSERT_EQ(Open_inventory(1), 1);
        Recorded_system_messages = {};
        carry(DRAG_BODY_ITEM, 1, CROWN, 2);
        Equip_dragged_item(0, 0);
        EXPECT_EQ(Recorded_system_messages.last, 68);
        EXPECT_EQ(at(1, place), (P{1, HELM}));
        EXPECT_EQ(carried(), (P{1, CROWN}));
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
    EXPECT_EQ(errors(), "");
}

TEST_F(Drag, EveryRefusalLeavesWornAndCarriedItemsAsTheyWere) {
    using namespace drag_test;
    // A worn_place of 0 means that nothing is worn. The text number names the refusal and also
    // picks out the one case, 63, that needs a second ring.
    struct Case {
        uint16_t text;
        uint16_t worn_place, worn_item;
        uint8_t worn_flags;
        uint16_t item;
        uint8_t flags;
        uint16_t combat;
    } cases[] = {
        {63, 7, RING2, PACKET_FLAG_CURSED, RING, 0, 0},  // exchange: the worn one is cursed
        {65, 6, SHIELD, 0, SHIELD, 0, 1},              // exchange in combat: fixed
        {67, 9, RING2, 0, SHIELD, 0, 1},               // put on in combat: fixed
        {194, 0, 0, 0, HELM, PACKET_FLAG_BROKEN, 0},
        {195, 0, 0, 0, ROBE, 0, 0},
        {197, 6, SHIELD, 0, AXE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (uint16_t s = 1; s <= 9; s++) put(1, s, 0, 0);
        if (c.worn_place) put(1, c.worn_place, 1, c.worn_item, c.worn_flags);
        // Both ring places must be taken here. With place 9 free the new ring would go there, and
        // the cursed one in place 7 would not come into it.
        if (c.text == 63) put(1, 9, 1, RING2);
        ASSERT_EQ(Open_inventory(1), 1);
        Recorded_system_messages = {};
        carry(DRAG_BACKPACK_ITEM, 1, c.item, 12, c.flags);
        // Set for the one call alone: opening and ending the case run as outside a battle, since
        // closing in combat also checks the chosen actions and draws the tactical window.
        In_combat = c.combat;
        Equip_dragged_item(0, 0);
        In_combat = 0;
        EXPECT_EQ(Recorded_system_messages.last, c.text);
        EXPECT_EQ(carried(), (P{1, c.item, c.flags}));
        EXPECT_EQ(Drag_active, 1);
        if (c.worn_place) {
            EXPECT_EQ(at(1, c.worn_place), (P{1, c.worn_item, c.worn_flags}));
        }
        // The other places must still be empty, so a refused item has not slipped into one of
        // them. The worn item and the second ring of case 63 are left out, as they were put there
        // on purpose.
        for (uint16_t s = 1; s <= 9; s++) {
            if (s != c.worn_place && !(c.text == 63 && s == 9)) {
                EXPECT_EQ(at(1, s), P{}) << s;
            }
        }
        End_item_drag();
        Close_inventory(0);
    }
    // 196: a member of another sex (robe: class 2 and sex 1 only; class 2 here).
    Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[0].character_data))[3] = 2;
    MEM_ReleasePointer(PartyMemberHandles[0].character_data);
    ASSERT_EQ(Open_inventory(1), 1);
    // The class fits now, so the same robe that was refused with 195 above gets past that check
    // and stops at the sex with 196. The previous drag has been ended, so the robe is carried
    // anew.
    carry(DRAG_BACKPACK_ITEM, 1, ROBE, 12);
    Equip_dragged_item(0, 0);
    EXPECT_EQ(Recorded_system_messages.last, 196);
    EXPECT_EQ(at(1, 2), P{});
    EXPECT_EQ(carried(), (P{1, ROBE}));
}

TEST_F(Drag, AnEmptyPlace6ShowsTheMarkerOnlyForATwoHandedItemInPlace4) {
    using namespace drag_test;
    // Member 1 is character 11: the grid, place 6 at (205, 40).
    for (uint16_t item : {AXE, DAGGER}) {
        put(1, 4, 1, item);
        ASSERT_EQ(Open_inventory(1), 1);
        const std::set<uint8_t> c = colours_in(206, 41, 16, 16);
        // One pixel of the 16 x 16 marker, row 8 and column 3, serves as its colour. The
        // comparison works both ways: the axe must bring that colour into place 6 and the dagger
        // must not.
        EXPECT_EQ(c.count(Two_handed_marker[8 * 16 + 3]) == 1, item == AXE) << item;
        // Place 4 shows the item's picture at +1, +1 (picture n is colour n + 1).
        EXPECT_EQ(screen_at(145 + 1 + 8, 40 + 1 + 8), item + 1);
        Close_inventory(0);
    }
}

TEST_F(Drag, BackpackDropsFillEmptyPacketsTopUpStacksAndExchange) {
    using namespace drag_test;
    // A slot holds 99 units. Of 50 dropped onto 70, 29 fit and 21 stay carried. An exchange needs
    // the whole carried amount to fit in the slot, so 150 stones are not exchanged for 3 arrows.
    // The two helms do not stack, and the flags show which of them ended up where.
    struct Case {
        const char* name;
        P there;
        P carried_before;
        P there_after;
        P carried_after;
    } cases[] = {
        {"empty: everything", {}, {7, STONE}, {7, STONE}, {}},
        {"50 onto 70", {70, STONE}, {50, STONE}, {99, STONE}, {21, STONE}},
        {"onto 99: nothing", {99, STONE}, {5, STONE}, {99, STONE}, {5, STONE}},
        {"another item: exchange", {3, ARROWS}, {50, STONE}, {50, STONE}, {3, ARROWS}},
        {"more than 99 carried: no exchange, nothing lost", {3, ARROWS}, {150, STONE}, {3, ARROWS}, {150, STONE}},
        {"same item that does not stack: exchange", {1, HELM, PACKET_FLAG_BROKEN}, {1, HELM}, {1, HELM},
         {1, HELM, PACKET_FLAG_BROKEN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Character slot 12 is backpack slot 3, as the nine body places come first. The test fills
        // it by the first number and drops onto it by the second.
        put(1, 12, uint8_t(c.there.quantity), uint16_t(c.there.item), uint8_t(c.there.flags));
        ASSERT_EQ(Open_inventory(1), 1);
        // The drag starts as one from a chest, so that after an exchange the change of its kind to
        // a backpack item can be seen.
        carry(DRAG_CHEST_ITEM, uint8_t(c.carried_before.quantity), uint16_t(c.carried_before.item), 0);
        Put_dragged_item_into_backpack(backpack_slot(3), 0);
        EXPECT_EQ(at(1, 12), c.there_after);
        EXPECT_EQ(carried(), c.carried_after);
        EXPECT_EQ(Drag_active, c.carried_after.quantity ? 1 : 0);
        // Holds for an exchange with another item. The helms also change places, but their item
        // number is the same, so the source is not checked for them.
        if (c.carried_after.item != c.carried_before.item && c.carried_after.quantity) {
            EXPECT_EQ(Drag_record.kind, DRAG_BACKPACK_ITEM);
            EXPECT_EQ(uint32_t(Drag_record.value1), backpack_slot(3));
            EXPECT_EQ(Drag_source_index, 12);
        }
        if (c.carried_after.quantity) {
            EXPECT_EQ(GFX_overlays[Drag_sprite].frames, 1);
        }
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
}

// An Action chain that refuses every put leaves the exchange neither done nor
// undone: error 5, and the taken item goes straight back where it was.
TEST_F(Drag, AnExchangeThatCannotBeUndoneReportsError5AndKeepsTheTakenItem) {
    using namespace drag_test;
    struct Case {
        // The text in line tells the two reporters apart: the exchange with a body place and the
        // one with a backpack slot raise the same error from different places.
        uint16_t slot, action;
        P there, carried;
        const char* line;
    } cases[] = {
        {4, ACTION_PUT_BODY_ITEM, {1, AXE}, {1, DAGGER}, "line 1289"},
        {12, ACTION_PUT_ITEM, {3, ARROWS}, {50, STONE}, "line 1478"},
    };
    for (const Case& c : cases) {
        put(1, c.slot, uint8_t(c.there.quantity), uint16_t(c.there.item));
        ASSERT_EQ(Open_inventory(1), 1);
        carry(DRAG_BACKPACK_ITEM, uint8_t(c.carried.quantity), uint16_t(c.carried.item), 20);
        // Each put of this kind is refused until the watch stops. That covers the new item going
        // in as well as the old one going back, which is why neither the exchange nor its undoing
        // can work.
        Start_action_watch(c.action, ActionAnswer::refuse);
        if (c.slot == 4) Equip_dragged_item(0, 0);
        else Put_dragged_item_into_backpack(backpack_slot(3), 0);
        Stop_action_watch();
        // Both sides must be as at the start: the slot holds its old item and the pointer the
        // carried one, with no unit lost or doubled.
        EXPECT_EQ(at(1, c.slot), c.there);
        EXPECT_EQ(carried(), c.carried);
        const std::string e = errors();
        EXPECT_NE(e.find("An item could not be swapped back."), std::string::npos) << e;
        EXPECT_NE(e.find(c.line), std::string::npos) << e;
        End_item_drag();
        Close_inventory(0);
    }
}

TEST_F(Drag, TheDragImageHasOneFramePerPictureUpTo8AndShowsTheQuantity) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    const int handles = allocated_handles();
    struct Case {
        uint16_t item;
        uint16_t frames;
    } cases[] = {{STILL, 1}, {FLAME, 3}, {MANY, 8}};
    for (const Case& c : cases) {
        carry(DRAG_BODY_ITEM, 1, c.item, 4);
        EXPECT_EQ(Drag_active, 1);
        ASSERT_NE(Drag_sprite, OVERLAY_NO_SLOT);
        const OverlayObject& o = GFX_overlays[Drag_sprite];
        // The frame count follows the item's pictures up to 8, so the item MANY ends at the limit.
        // The position of 3, 3 is an offset from the pointer, as the relative flag says.
        EXPECT_EQ(o.frames, c.frames) << c.item;
        EXPECT_EQ(o.flags & OVERLAY_FLAG_RELATIVE, OVERLAY_FLAG_RELATIVE);
        EXPECT_EQ(o.x, 3);
        EXPECT_EQ(o.y, 3);
        EXPECT_EQ(o.width, 16);
        EXPECT_EQ(o.height, 20);
        EXPECT_EQ(uint32_t(o.graphics), Drag_image_handle);
        // The block has room for eight frames however many are used: 16 * 20 * 8 = 2560 bytes,
        // which is also why the pixel map is 160 rows high.
        EXPECT_EQ(MEM_GetBlockSize(Drag_image_handle), 2560u);
        EXPECT_EQ(Drag_image_OPM.width, 16);
        EXPECT_EQ(Drag_image_OPM.height, 160);
        // Frame i at row 20 i shows picture first + i (colour first + i + 1).
        const uint16_t first = c.item == FLAME ? 20 : c.item == MANY ? 30 : c.item;
        const uint8_t* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Drag_image_handle));
        // Reads the pixel in column 4 of row 4 of each frame. For FLAME and i = 2 this is index
        // (40 + 4) * 16 + 4 = 708, and picture 22 has colour 23.
        for (uint16_t i = 0; i < c.frames; i++) EXPECT_EQ(px[(20 * i + 4) * 16 + 4], first + i + 1) << i;
        MEM_ReleasePointer(Drag_image_handle);
        End_item_drag();
        // The overlay table outlives the drag, so the reference still gives the slot number.
        // Ending the drag must free that slot as well as the image, which the handle count below
        // confirms.
        EXPECT_EQ(GFX_overlays[o.slot].flags & OVERLAY_FLAG_IN_USE, 0);
        EXPECT_EQ(Drag_active, 0);
        EXPECT_EQ(allocated_handles(), handles);
    }
    // 7 carried show their amount in the lower rows; 3 put, the rebuilt image shows 4.
    auto amount_pixels = [] {
        // Rows 12 to 19 of the first frame, where the amount is printed. They are copied out
        // before the block is released, so two images can be compared after a rebuild.
        const uint8_t* px = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Drag_image_handle));
        std::vector<uint8_t> rows(px + 12 * 16, px + 20 * 16);
        MEM_ReleasePointer(Drag_image_handle);
        return rows;
    };
    carry(DRAG_BODY_ITEM, 7, STONE, 12);
    const std::vector<uint8_t> seven = amount_pixels();
    EXPECT_TRUE(std::any_of(seven.begin(), seven.end(), [](uint8_t c) { return kInk1.count(c) > 0; }));
    // With 96 in the slot there is room for 3, so the drop below leaves 7 - 3 = 4 carried and the
    // image has to be made again with the new amount.
    put(1, 12, 96, STONE);
    // Moved blocks: the pixel map follows its block (stress mode moves every unclaimed block).
    const uint16_t stress = MEM_StressMode;
    // Switched on for one allocation alone and then put back to its former setting; the spare
    // block has no use of its own.
    MEM_StressMode = 1;
    const uint32_t spare = MEM_AllocDefault(64);
    MEM_StressMode = stress;
    Put_dragged_item_into_backpack(backpack_slot(3), 0);
    EXPECT_EQ(carried(), (P{4, STONE}));
    const std::vector<uint8_t> four = amount_pixels();
    EXPECT_NE(four, seven);
    // The map holds a plain address while the image is held by handle. If the block has moved, the
    // address must have been brought up to date, or drawing would go to the old place.
    EXPECT_EQ(uint32_t(Drag_image_OPM.data), MEM_ClaimPointer(Drag_image_handle));
    MEM_ReleasePointer(Drag_image_handle);
    EXPECT_EQ(Game_ToHostAs<uint8_t>(Drag_image_OPM.data)[4 * 16 + 4], STONE + 1);
    MEM_FreeMemory(spare);
    End_item_drag();
}

TEST_F(Drag, WithoutMemoryTheDragGoesOnWithoutAnImageAndARightClickGivesItBack) {
    using namespace drag_test;
    put(1, 4, 1, DAGGER);
    ASSERT_EQ(Open_inventory(1), 1);
    // The item leaves its slot before the drag starts, so from here on DragSlot holds the one
    // copy. A failed image must therefore not end the drag, or the dagger would be lost.
    ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, 4, 1, Game_ToGame(&DragSlot)), 1u);
    std::vector<uint32_t> held;
    // Memory is used up in falling sizes: when no large block is left, the smaller requests fill
    // the gaps, down to pieces of 16 bytes. The handles are kept to be freed later.
    for (uint32_t size : {65536u, 4096u, 256u, 16u})
        while (const uint32_t h = MEM_AllocDefault(size)) held.push_back(h);
    error_capture::take();
    Start_item_drag(DRAG_BODY_ITEM, Find_item_slot(Body_list_handle, 4), 4);
    const std::string e = errors();
    EXPECT_NE(e.find("Out of memory."), std::string::npos) << e;
    EXPECT_NE(e.find("(line 1625 of file src\\invitems)"), std::string::npos) << e;
    EXPECT_EQ(Drag_sprite, OVERLAY_NO_SLOT);
    for (const OverlayObject& o : GFX_overlays) EXPECT_EQ(o.flags & OVERLAY_FLAG_IN_USE, 0);
    EXPECT_EQ(Drag_active, 1);
    EXPECT_EQ(carried(), (P{1, DAGGER}));
    EXPECT_EQ(Build_drag_image(), 1);
    // Freed before the item is given back, so the return runs with memory available, though still
    // without an image or sprite.
    for (uint32_t h : held) MEM_FreeMemory(h);
    Finish_drag();
    EXPECT_EQ(at(1, 4), (P{1, DAGGER}));
    EXPECT_EQ(Drag_active, 0);
    EXPECT_EQ(carried(), P{});
}

TEST_F(Drag, ARightClickPutsTheItemsBackOrGivesThemToTheMemberShown) {
    using namespace drag_test;
    // The slot number in from is used for the member who is shown at the end: the item goes back
    // to member 1 or, after a switch, to the slot of the same number of member 2.
    struct Case {
        const char* name;
        uint16_t kind, from;
        uint16_t switch_to;   // member opened during the drag, 0 none
        bool filled_meanwhile;
    } cases[] = {
        {"body place back", DRAG_BODY_ITEM, 4, 0, false},
        {"backpack slot back", DRAG_BACKPACK_ITEM, 21, 0, false},
        {"backpack slot taken meanwhile: exchange", DRAG_BACKPACK_ITEM, 21, 0, true},
        {"body item to member 2", DRAG_BODY_ITEM, 4, 2, false},
        {"backpack item to member 2", DRAG_BACKPACK_ITEM, 21, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t m : {1, 2})
            for (uint16_t s = 1; s <= 33; s++) put(m, s, 0, 0);
        put(1, c.from, 1, DAGGER);
        ASSERT_EQ(Open_inventory(1), 1);
        // Body places are found by their number and backpack slots by an index that starts after
        // them, so slot 21 is backpack slot 12.
        const uint32_t source = c.from <= 9 ? Find_item_slot(Body_list_handle, c.from) : backpack_slot(c.from - 9);
        ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, c.from, 1, Game_ToGame(&DragSlot)), 1u);
        Start_item_drag(c.kind, source, c.from);
        // The slot is filled after the item was taken. The right click then puts the dagger back
        // by exchange, and the two stones are carried on with the drag still active.
        if (c.filled_meanwhile) put(1, c.from, 2, STONE);
        if (c.switch_to) {
            // The switch rebuilds the screen, so the slot address noted at the start of the drag
            // belongs to the earlier one. The return has to go by the slot number.
            ASSERT_EQ(Open_inventory(c.switch_to), 1);
        }
        Finish_drag();
        const uint16_t owner = c.switch_to ? c.switch_to : 1;
        EXPECT_EQ(at(owner, c.from), (P{1, DAGGER}));
        if (c.switch_to) {
            EXPECT_EQ(at(1, c.from), P{});
        }
        EXPECT_EQ(carried(), c.filled_meanwhile ? (P{2, STONE}) : P{});
        EXPECT_EQ(Drag_active, c.filled_meanwhile ? 1 : 0);
        if (Drag_active) End_item_drag();
        Close_inventory(0);
    }
}

TEST_F(Drag, OnTheMerchantScreenThePointerStaysInsideTheInventoryWhileCarrying) {
    using namespace drag_test;
    for (uint16_t merchant : {0, 1}) {
        Merchant_active = merchant;
        put(1, 1, 1, HELM);
        ASSERT_EQ(Open_inventory(1), 1);
        const uint16_t areas = Mouse_area_depth, pointers = Pointer_depth;
        ASSERT_EQ(Take_item_from_slot(Inventory_data_handle, 1, 1, Game_ToGame(&DragSlot)), 1u);
        Start_item_drag(DRAG_BODY_ITEM, Find_item_slot(Body_list_handle, 1), 1);
        // The value 0 or 1 of merchant serves as the number of mouse areas added: carrying limits
        // the pointer on the merchant screen and leaves it free otherwise.
        EXPECT_EQ(Mouse_area_depth, areas + merchant);
        EXPECT_EQ(Pointer_depth, pointers + 1);
        EXPECT_EQ(Pointer_stack[Pointer_depth], Mouse_pointer_address(POINTER_DRAG));
        EXPECT_EQ(Pointer_stack[Pointer_depth - 1], Mouse_pointer_address(POINTER_STANDARD));
        if (merchant) {
            // The limited area runs from x 135 over 225 pixels, which ends at 360, the right edge
            // of the screen; the left part is shut out.
            const UiRect r = Mouse_area_stack[Mouse_area_depth];
            EXPECT_EQ(r.x, 135);
            EXPECT_EQ(r.width, 225);
        }
        // Putting the item on ends the drag, and this must take both the drag pointer and the
        // mouse area off their stacks again.
        Equip_dragged_item(0, 0);
        EXPECT_EQ(at(1, 1), (P{1, HELM}));
        EXPECT_EQ(Mouse_area_depth, areas);
        EXPECT_EQ(Pointer_depth, pointers);
        Close_inventory(0);
    }
}

TEST_F(Drag, AFlightMoves12PixelsADisplayWithThePointerHiddenUnlessThePointerIsOverTheTarget) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    carry(DRAG_BACKPACK_ITEM, 1, HELM, 12);
    // The hook is a lambda without captures, so what it writes to has to be static. Statics keep
    // their contents, which is why they are set by hand before use.
    static std::vector<std::pair<int, int>> seen;
    static uint16_t sprite;
    static bool hidden_throughout;
    seen.clear();
    hidden_throughout = true;
    sprite = Drag_sprite;
    UI_refresh_hook = [] {
        seen.emplace_back(GFX_overlays[sprite].x, GFX_overlays[sprite].y);
        // One refresh with the pointer visible, or with the image still tied to it, turns the flag
        // false for good, so a single check after the flight covers all its steps.
        hidden_throughout &= Pointer_hide_count > 0 && !(GFX_overlays[sprite].flags & OVERLAY_FLAG_RELATIVE);
    };
    // The pointer over place 1 (grid: 145, 10): no flight.
    game.move(game.ticks() + 1, 150, 15);
    // Lets the game take in the new pointer position. These frames may call the hook too, so the
    // record is emptied again before the first move.
    game.frames(3);
    seen.clear();
    hidden_throughout = true;
    Move_drag_image_to_inventory_slot(1);
    EXPECT_TRUE(seen.empty());
    // Onto place 9 (205, 70): from the pointer + 3 to the slot + 1 in steps of 12.
    Move_drag_image_to_inventory_slot(9);
    UI_refresh_hook = nullptr;
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(hidden_throughout);
    EXPECT_EQ(seen.back(), std::make_pair(206, 71));
    // The start is the pointer at 150, 15 plus the offset of 3. To 206, 71 it is 53 pixels each
    // way, about 75 in a line, so steps of 12 need around seven displays; the limit of 12.5 leaves
    // room for whole pixels.
    int x = 153, y = 18;
    for (const auto& [sx, sy] : seen) {
        const double step = std::hypot(sx - x, sy - y);
        EXPECT_LE(step, 12.5);
        x = sx, y = sy;
    }
    EXPECT_GE(seen.size(), 5u);
    const OverlayObject& o = GFX_overlays[Drag_sprite];
    // After the flight the image must hang on the pointer again at its old offset, and each hiding
    // of the pointer must have been undone.
    EXPECT_EQ(o.flags & OVERLAY_FLAG_RELATIVE, OVERLAY_FLAG_RELATIVE);
    EXPECT_EQ(o.x, 3);
    EXPECT_EQ(Pointer_hide_count, 0);
}

TEST_F(Drag, DiscardedItemsShowOneToFiveImagesUntilAllHaveLeftTheScreen) {
    using namespace drag_test;
    ASSERT_EQ(Open_inventory(1), 1);
    static int most;
    for (const auto& [quantity, images] : {std::pair{1, 1}, {3, 3}, {50, 5}}) {
        // The same seed for each amount makes the runs repeatable if the images' paths use the
        // game's random numbers.
        Game_srand(7);
        most = 0;
        UI_refresh_hook = [] {
            // Counts the overlays in use at each display and keeps the highest number, as images
            // may leave the screen at different times. For 50 units the peak must be 5.
            int n = 0;
            for (const OverlayObject& o : GFX_overlays) n += (o.flags & OVERLAY_FLAG_IN_USE) != 0;
            most = std::max(most, n);
        };
        ItemPacket p{uint8_t(quantity), 0, 0, 0, STONE};
        Animate_discarded_items(backpack_slot(1), Game_ToGame(&p), uint16_t(quantity));
        UI_refresh_hook = nullptr;
        EXPECT_EQ(most, images) << quantity;
        // The call must come back only after each image has gone, so no overlay may still be taken
        // here.
        for (const OverlayObject& o : GFX_overlays) EXPECT_EQ(o.flags & OVERLAY_FLAG_IN_USE, 0);
    }
}

// Runs the menu's commands without windows: the requesters are replaced by functions that give
// queued answers and note what was asked. SetUp empties these queues and opens member 1's
// inventory; TearDown puts the former requesters back and frees the data blocks before the base
// class cleans up.
class ItemMenu : public Drag {
protected:
    void SetUp() override {
        Drag::SetUp();
        using namespace menu_test;
        amounts.clear();
        amount_maxima.clear();
        answers.clear();
        questions.clear();
        texts.clear();
        text_inks.clear();
        // Saved before the replacement below, since TearDown copies this back for the tests that
        // follow.
        saved_requesters = Item_menu_requesters;
        Item_menu_requesters.amount = &menu_test::amount;
        Item_menu_requesters.yes_no = &menu_test::yes_no;
        Item_menu_requesters.examine = &menu_test::examine;
        Show_text_window_hook = &menu_test::text;
        examined.clear();
        cast_test::started = {};
        saved_loot_requesters = Loot_requesters;
        Loot_requesters.question = &menu_test::sale_question;
        menu_test::sale_questions.clear();
        menu_test::sale_answer = 1;
        // Spell data in which spell 0:1 may be cast anywhere and learned from level 1.
        Spell_data_handle = action_test::Memory_with(std::vector<uint8_t>(SPELL_DATA_SIZE, 0));
        set_spell_0_1(0xFF, 1);
        MapInfo.environment = 0;
        PlaceParameters.kind = 7;
        PlaceParameters.price = 100;
        DebugSwitch = 0;
        // Remembered so that TearDown can tell a set installed by a test, which it frees, from the
        // one that was there before, which it must leave alone.
        saved_item_set = Item_event_set_handle;
        // Comes last because the screen is built from what is set above. As in the other helpers,
        // a failed ASSERT leaves this function only.
        ASSERT_EQ(Open_inventory(1), 1);
    }
    void TearDown() override {
        Item_menu_requesters = saved_requesters;
        Loot_requesters = saved_loot_requesters;
        Show_text_window_hook = nullptr;
        Select_party_member_hook = nullptr;
        UseItemActionTemplate.actor_member = 0;
        if (Item_event_set_handle != saved_item_set) MEM_FreeMemory(Item_event_set_handle);
        Item_event_set_handle = saved_item_set;
        if (Merchant_data_handle) MEM_FreeMemory(Merchant_data_handle);
        Merchant_data_handle = 0;
        Merchant_item_list = 0;
        MEM_FreeMemory(Spell_data_handle);
        Spell_data_handle = 0;
        DebugSwitch = 0;
        GameState.special_items = 0;
        Drag::TearDown();
    }

    // Spell 0:1's castable locations and learn level in the spell data.
    static void set_spell_0_1(uint8_t locations, uint8_t learn_level) {
        // Spell 0:1 has the first record of the block, so the offsets 0 and 2 count from its
        // start. The claim must be undone before the menu reads the block itself.
        uint8_t* record = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(Spell_data_handle));
        record[0] = locations;
        record[2] = learn_level;
        MEM_ReleasePointer(Spell_data_handle);
    }

    // Changes item n's record in the loaded item list.
    static void edit_item(uint16_t n, const std::function<void(ItemData&)>& change) {
        // The packet serves to look the item up by number; its record is what changes. Each packet
        // of that item, worn or in the backpack, follows the change, and d is no longer valid
        // after the release.
        ItemPacket p{1, 0, 0, 0, n};
        const uint32_t d = Get_item_data(Game_ToGame(&p));
        ASSERT_NE(d, 0u);
        change(*Game_ToHostAs<ItemData>(d));
        Release_item_data();
    }
    // The context of member 1's slot s as the item list fills it.
    static uint32_t context_of(uint16_t s) {
        // Slots above the body places get an index that starts anew at 1: slot 12 becomes backpack
        // index 3. The address returned is that of a shared record, so the next call overwrites
        // it.
        const bool backpack = s > BODY_PLACES;
        Item_menu_context = ItemMenuContext{PartyMemberHandles[0].character_data, backpack ? 796u : 742u,
                                            uint16_t(backpack ? s - BODY_PLACES : s)};
        return Game_ToGame(&Item_menu_context);
    }
    // Opens the menu's preparation on member 1's slot s.
    static menu_test::Shown prepare(uint16_t s) {
        context_of(s);
        const uint32_t address = Inventory_item_menu();
        const auto* menu = Game_ToHostAs<PopupMenu>(address);
        auto* e = Game_ToHostAs<PopupMenuEntry>(menu->entries);
        // The entries keep their flags between calls. Without this clearing, an entry hidden or
        // disabled for an earlier case could still be so in the next one.
        for (uint16_t i = 0; i < menu->count; i++) e[i].flags &= uint16_t(~(POPUP_HIDDEN | POPUP_DISABLED));
        Prepare_item_menu(address);
        menu_test::Shown out;
        // Hidden entries are left out. For the others the pair holds the entry's index and the
        // text that explains why it is disabled, or 0 if it can be chosen.
        for (uint16_t i = 0; i < menu->count; i++)
            if (!(e[i].flags & POPUP_HIDDEN)) out.push_back({i, (e[i].flags & POPUP_DISABLED) ? e[i].disabled_text : 0});
        return out;
    }
    static uint16_t slot_handle(uint16_t s) {
        const uint32_t a = s > BODY_PLACES ? backpack_slot(uint16_t(s - BODY_PLACES)) : Find_item_slot(Body_list_handle, s);
        // A slot that is not on the screen gives handle 0 instead of a read through address 0.
        return a ? Game_ToHostAs<UiObject>(a)->handle : 0;
    }
    static uint8_t charges(uint16_t s) {
        const uint8_t c = packet(1, s)->charges;
        release(1);
        return c;
    }

    ItemMenuRequesters saved_requesters{};
    LootRequesters saved_loot_requesters{};
    uint32_t saved_item_set = 0;
};

TEST_F(ItemMenu, EntriesAndDisabledTextsFollowTypeCombatFlagsAndSpells) {
    using namespace drag_test;
    using menu_test::Shown;
    // The fields up to spell describe the item and its packet, the next ones the state of the
    // game. The wanted list has the visible entries in menu order, so one that should be hidden
    // makes it too long.
    struct Case {
        const char* what;
        uint8_t type, item_flags, packet_flags, charges, spell;
        uint16_t combat, debug, locations, special_bits, merchant_kind;
        uint8_t special;
        Shown want;
    };
    // Several rules meet here. A broken item is refused with 191 before charges or place are
    // looked at, and the debug switch lifts that for a usable item. In combat, use and activation
    // stay visible with 760, while learning and casting disappear. Special number 3 is tested
    // against bit 3, but 20 lies past the sixteen bits and finds nothing set.
    const Case cases[] = {
        {"usable in combat", 8, 0, 0, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 760}}},
        {"usable, broken", 8, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 191}}},
        {"usable, broken, debug", 8, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 1, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {5, 0}}},
        {"kept item", 8, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 193}, {1, 0}, {5, 0}}},
        {"scroll", 9, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"scroll in combat", 9, 0, 0, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"on a member, broken", 10, 0, PACKET_FLAG_BROKEN, 0, 0, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {3, 191}}},
        {"special", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 3, {{0, 0}, {1, 0}, {6, 0}}},
        {"special active", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 1u << 3, 0, 3, {{0, 0}, {1, 0}, {6, 132}}},
        {"special 20 tests no bit", 19, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0, 20, {{0, 0}, {1, 0}, {6, 0}}},
        {"special in combat", 19, 0, 0, 0, 0, 1, 0, 0xFFFF, 1u << 3, 0, 3, {{0, 0}, {1, 0}, {6, 760}}},
        {"no chain for another type", 2, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"spell with charges", 2, 0, 0, 4, 1, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {4, 0}}},
        {"spell without charges", 2, 0, 0, 0, 1, 0, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}, {4, 184}}},
        {"spell not castable here", 2, 0, 0, 4, 1, 0, 0, 0xFFFE, 0, 0, 0, {{0, 0}, {1, 0}, {4, 186}}},
        {"spell, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 1, 0, 0, 0, 0, 0, 0, {{0, 0}, {1, 0}, {4, 191}}},
        {"spell in combat", 2, 0, 0, 4, 1, 1, 0, 0xFFFF, 0, 0, 0, {{0, 0}, {1, 0}}},
        {"merchant", 2, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 0}, {1, 0}, {7, 0}}},
        {"merchant, kept", 2, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 193}, {1, 0}, {7, 193}}},
        {"merchant, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 7, 0, {{0, 0}, {1, 0}, {7, 751}}},
        // A merchant of place kind 9 also buys kept and broken items.
        {"kind 9, broken", 2, 0, PACKET_FLAG_BROKEN, 0, 0, 0, 0, 0xFFFF, 0, 9, 0, {{0, 0}, {1, 0}, {7, 0}}},
        {"kind 9, kept", 2, ITEM_FLAG_KEEP, 0, 0, 0, 0, 0, 0xFFFF, 0, 9, 0, {{0, 193}, {1, 0}, {7, 0}}},
    };
    // A stock of empty slots, six bytes each, so that the merchant has room and the selling entry
    // depends on the item and the kind of place alone.
    Merchant_data_handle = action_test::Memory_with(std::vector<uint8_t>(MERCHANT_SLOTS * 6, 0));
    for (const Case& c : cases) {
        edit_item(CROWN, [&](ItemData& d) {
            d.type = c.type;
            d.flags = c.item_flags;
            d.spell_class = 0;
            d.spell_number = c.spell;
            d.light_strength = c.special;
            d.price = 30;
        });
        put(1, 12, 1, CROWN, c.packet_flags);
        // The charges are written through the claimed packet after the put, and the release has to
        // follow before the menu is prepared.
        packet(1, 12)->charges = c.charges;
        release(1);
        In_combat = c.combat;
        DebugSwitch = c.debug;
        set_spell_0_1(uint8_t(c.locations), 1);
        GameState.special_items = c.special_bits;
        // A kind of 0 in the table means that no merchant is active, so entry 7 must then be
        // missing altogether.
        Merchant_active = c.merchant_kind != 0;
        PlaceParameters.kind = c.merchant_kind;
        EXPECT_EQ(prepare(12), c.want) << c.what;
    }
}

TEST_F(ItemMenu, AnItemChainForAction46OffersEntry607AndTakesTheUseFromTheDefault) {
    using namespace drag_test;
    // Type 2 has no use entry of its own, as the first preparation shows. Entry 8 can therefore
    // come only from the event set that is installed next.
    edit_item(STONE, [](ItemData& d) {
        d.type = 2;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    put(1, 11, 5, STONE);
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}}));
    // The item set answers action 46 of the stone and refuses the ordinary effect.
    Item_event_set_handle = action_test::Event_set(
        {{action_test::Action_event(ACTION_USE_ITEM, STONE), action_test::Execute_block(1)}});
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {8, 0}}));
    EXPECT_EQ(Action_stack_depth, 0) << "the test pops its record";
    Item_menu_use(context_of(11), 0);
    // The stone is flagged as used up, so the ordinary effect would leave 4. The amount of 5 shows
    // that it did not run, while the holder and slot were noted all the same.
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "the chain took the action: nothing used up";
    EXPECT_EQ(Used_item_holder, PartyMemberHandles[0].character_data);
    EXPECT_EQ(Used_item_slot, 11);
    In_combat = 1;
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {8, 760}}));
}

TEST_F(ItemMenu, UsingUpTakesOneUnitLeavesChargesAndIgnoresSlotsOutside1To33) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) {
        d.type = 8;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    edit_item(HELM, [](ItemData& d) {
        d.type = 8;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    // The crown gets no used-up flag, unlike the stone and the helm. It can be used and stays in
    // its slot with its charges.
    edit_item(CROWN, [](ItemData& d) { d.type = 8; });
    put(1, 11, 5, STONE);
    put(1, 1, 1, HELM);
    put(1, 12, 1, CROWN);
    packet(1, 12)->charges = 7;
    release(1);
    Item_menu_use(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    Item_menu_use(context_of(1), 0);
    EXPECT_EQ(at(1, 1), (P{})) << "a body place loses its item";
    Item_menu_use(context_of(12), 0);
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0}));
    EXPECT_EQ(charges(12), 7) << "charges are not touched here";
    for (uint16_t bad : {0, 34, 0xFFFF}) {
        // Use_up_item takes its slot from these two globals, so they are set directly to reach
        // numbers that no menu context would give.
        Used_item_holder = PartyMemberHandles[0].character_data;
        Used_item_slot = bad;
        Use_up_item();
    }
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
}

// The guard against a used slot outside 1-33 (events and the map pop-up menu
// set it too): with used-up stones where slots 0 and 34 would lie, nothing is
// taken and no list is redrawn; slot 11 of the same record is used up.
TEST_F(ItemMenu, AUsedSlotOutside1To33ReadsNothingOutsideTheRecord) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) { d.flags |= ITEM_FLAG_USED_UP; });
    // One packet longer than a character record, so that slot 34, just past the last one, still
    // lies in memory the test owns. A stone wrongly taken there shows as a changed amount.
    std::vector<uint8_t> bytes(CHARACTER_DATA_SIZE + sizeof(ItemPacket), 0);
    const ItemPacket stones{5, 0, 0, 0, STONE};
    for (uint16_t s : {0, 11, 34}) std::memcpy(&bytes[Character_slot_offset(s)], &stones, sizeof stones);
    const uint32_t holder = action_test::Memory_with(bytes);
    // Static because the object system keeps the address of the table, not a copy made for this
    // call. The entry of zeros ends the list of methods.
    static UiMethodEntry methods[2] = {{UI_DRAW, Game_RoutineId(&menu_test::count_draw)}, {0, 0}};
    static UiClass counting{0, uint16_t(sizeof(UiObject)), Game_ToGame(methods)};
    const uint16_t body = Body_list_handle, backpack = Backpack_list_handle;
    // Two counting objects take the places of the real lists, so a redraw of either one is noted.
    // The real handles are kept and put back at the end.
    Body_list_handle = Add_object(0, Game_ToGame(&counting), 0, 0, 0, 1, 1);
    Backpack_list_handle = Add_object(0, Game_ToGame(&counting), 0, 0, 0, 1, 1);
    ASSERT_EQ(Inventory_open, 1);
    auto quantity = [&](uint16_t s) {
        const uint8_t q = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(holder) + Character_slot_offset(s))->quantity;
        MEM_ReleasePointer(holder);
        return q;
    };
    struct Case {
        uint16_t slot;
        uint8_t left;
        uint32_t draws;
    };
    // Slot 11 is the check on the others: one stone goes and one list is drawn, which proves that
    // the holder and the counting work. For 0xFFFF, which has no place in the block, slot 0 is
    // looked at instead.
    for (const Case& c : {Case{0, 5, 0}, Case{34, 5, 0}, Case{0xFFFF, 5, 0}, Case{11, 4, 1}}) {
        menu_test::list_draws = 0;
        Used_item_holder = holder;
        Used_item_slot = c.slot;
        Use_up_item();
        EXPECT_EQ(quantity(c.slot == 0xFFFF ? 0 : c.slot), c.left) << c.slot;
        EXPECT_EQ(menu_test::list_draws, c.draws) << c.slot;
    }
    EXPECT_EQ(quantity(0), 5);
    EXPECT_EQ(quantity(34), 5);
    Delete_object(Body_list_handle);
    Delete_object(Backpack_list_handle);
    Body_list_handle = body;
    Backpack_list_handle = backpack;
    MEM_FreeMemory(holder);
}

// Use on a member: the prompt 719 with the dead-in-combat refusal; a
// cancelled or empty choice uses nothing; the chosen member acts and is named
// in texts, while the item stays the inventory member's.
TEST_F(ItemMenu, UsingOnAMemberLetsTheChosenMemberActWithTheInventoryMembersItem) {
    using namespace drag_test;
    edit_item(STONE, [](ItemData& d) {
        d.type = ITEM_TYPE_USE_ON_MEMBER;
        d.flags |= ITEM_FLAG_USED_UP;
    });
    put(1, 11, 5, STONE);
    EXPECT_EQ(prepare(11), (menu_test::Shown{{0, 0}, {1, 0}, {3, 0}}));
    set_u16(6, 30, 1u << CONDITION_DEAD);
    Select_party_member_hook = &menu_test::select_member;
    menu_test::member_prompts.clear();
    menu_test::member_tests.clear();
    // The answers are used in this order by the three calls: 0xFFFF for a cancelled choice, 0 for
    // an empty one, then member 2. The first two must leave the stones and the text character
    // alone.
    menu_test::member_answers = {0xFFFF, 0, 2};
    Text_character = 0;
    Item_menu_use_on_member(context_of(11), 0);
    Item_menu_use_on_member(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "no member chosen: nothing used";
    EXPECT_EQ(Text_character, 0u);
    Item_menu_use_on_member(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    // Two members take part: the action and the texts name member 2, while the holder and slot
    // still point to member 1, from whose stack the unit is taken.
    EXPECT_EQ(UseItemActionTemplate.actor_member, 2);
    EXPECT_EQ(UseItemActionTemplate.value, STONE);
    EXPECT_EQ(UseItemActionTemplate.sub_value, ITEM_TYPE_USE_ON_MEMBER);
    EXPECT_EQ(Text_character, PartyMemberHandles[1].character_data);
    EXPECT_EQ(Used_item_holder, PartyMemberHandles[0].character_data);
    EXPECT_EQ(Used_item_slot, 11);
    EXPECT_EQ(menu_test::member_prompts, (std::vector<std::string>{"719", "719", "719"}));
    // The selection's test refuses only a dead member, and only in combat (text 759).
    ASSERT_EQ(menu_test::member_tests.size(), 3u);
    // The selection was given its test as a routine number. It is turned back into a function and
    // called directly, which shows its answer for a dead and a living member without a selection
    // window.
    auto* refusal = Game_RoutinePtr<MemberTest>(menu_test::member_tests[0]);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal(PartyMemberHandles[5].character_data), 0);
    In_combat = 1;
    EXPECT_EQ(refusal(PartyMemberHandles[5].character_data), 759);
    EXPECT_EQ(refusal(PartyMemberHandles[1].character_data), 0);
    In_combat = 0;
}

TEST_F(ItemMenu, ActivatingSpecialItem3SetsBit3AndShowsText756) {
    using namespace drag_test;
    edit_item(CROWN, [](ItemData& d) {
        d.type = 19;
        d.light_strength = 3;
    });
    put(1, 12, 1, CROWN);
    Item_menu_activate(context_of(12), 0);
    EXPECT_EQ(GameState.special_items, 1u << 3);
    ASSERT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Recorded_system_messages.last, 756);
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0})) << "not flagged used up";
    // A number past the sixteen bits sets nothing and says nothing.
    edit_item(CROWN, [](ItemData& d) { d.light_strength = 40; });
    // A bit number of 40 must be caught before it is used. The bits stay as they were, and the
    // message count of 1 is still that of the first activation.
    Item_menu_activate(context_of(12), 0);
    EXPECT_EQ(GameState.special_items, 1u << 3);
    EXPECT_EQ(Recorded_system_messages.count, 1u);
}

TEST_F(ItemMenu, LearningTakesTheLastLivingMemberOfTheClassAndKeepsTheItem) {
    using namespace drag_test;
    edit_item(CROWN, [](ItemData& d) {
        d.type = 9;
        d.spell_class = 0;
        d.spell_number = 1;
    });
    put(1, 12, 1, CROWN);
    // Byte 4 of the character holds the spell classes, one bit each, so the value 1 means class 0.
    // The release matches the claim made inside the expression.
    auto classes = [](uint16_t m, uint8_t bits) {
        Game_ToHostAs<uint8_t>(MEM_ClaimPointer(PartyMemberHandles[m - 1].character_data))[4] = bits;
        release(m);
    };
    // Member 3 is left out because that slot of the party is empty. With no class left, the first
    // attempt must end with text 187.
    for (uint16_t m : {1, 2, 4, 5, 6}) classes(m, 0);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts, (std::vector<std::string>{"187"}));
    classes(1, 1);
    classes(2, 1);
    classes(6, 1);  // member 6 is dead
    // Members 1, 2 and 6 now have the class. Number 6 would be the last, but the dead are passed
    // over, so member 2 is chosen and not the owner of the scroll.
    set_u16(6, 30, 1u << CONDITION_DEAD);
    // A required level of 3 is above member 2's level 2 and gives 189. Lowered to 2 below, it is
    // just enough and the spell is learned; a further attempt finds it known and gives 188.
    set_spell_0_1(0xFF, 3);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "189") << "member 2 (level 2) is the learner";
    EXPECT_EQ(Text_character, PartyMemberHandles[1].character_data);
    set_spell_0_1(0xFF, 2);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "190");
    EXPECT_EQ(Character_knows_spell(PartyMemberHandles[1].character_data, 0, 1), 1);
    EXPECT_EQ(Character_knows_spell(PartyMemberHandles[0].character_data, 0, 1), 0);
    Item_menu_learn_spell(context_of(12), 0);
    EXPECT_EQ(menu_test::texts.back(), "188");
    EXPECT_EQ(at(1, 12), (P{1, CROWN, 0}));
}

// The item menu's texts print in ink 1 whatever was drawn before them: the
// learning's four answers, the sale refused for full purses and the sale.
TEST_F(ItemMenu, ItsTextsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    using namespace drag_test;
    edit_item(CROWN, [](ItemData& d) {
        d.type = 9;
        d.spell_class = 0;
        d.spell_number = 1;
    });
    edit_item(STONE, [](ItemData& d) { d.price = 30; });
    std::vector<uint8_t> stock(MERCHANT_SLOTS * 6, 0);
    Merchant_data_handle = action_test::Memory_with(stock);
    Merchant_active = 1;
    // Member 1 alone of spell class 0 (or nobody), knowing spell 0:1 or not;
    // the spell learned from level `level`; then the crown in slot 12 is read.
    static const auto learn = [](bool member_1, bool knows, uint8_t level) {
        for (uint16_t m = 1; m <= 6; m++)
            if (Party_member_present(m)) {
                // Each call sets classes and known spells anew for the members present, so the
                // cases do not depend on what an earlier one taught. Spell 1 is bit 1, hence the
                // value 2.
                ClaimedCharacter c(PartyMemberHandles[m - 1].character_data);
                c->spell_classes = m == 1 && member_1 ? 1 : 0;
                c->known_spells[0] = m == 1 && knows ? 1u << 1 : 0;
            }
        set_spell_0_1(0xFF, level);
        Item_menu_learn_spell(context_of(12), 0);
    };
    struct Case {
        const char* text;
        void (*show)();
        const char* shown;  // its beginning
    } cases[] = {
        {"nobody to learn", [] { learn(false, false, 1); }, "187"},
        {"a level too low", [] { learn(true, false, 9); }, "189"},
        {"learned", [] { learn(true, false, 1); }, "190"},
        {"already known", [] { learn(true, true, 1); }, "188"},
        {"full purses",
         [] {
             Set_party_gold(INT32_MAX);
             put(1, 11, 5, STONE);
             Item_menu_sell(context_of(11), 0);
         },
         "597 "},
        {"sold",
         [] {
             // Emptied purses have room for the price, and a single stone is sold without asking
             // an amount, so no queued answer is needed.
             Set_party_gold(0);
             put(1, 11, 1, STONE);
             Item_menu_sell(context_of(11), 0);
         },
         "583"},
    };
    put(1, 12, 1, CROWN);
    Popup_menu_object = slot_handle(11);
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(leak.drawing) + ", then " + c.text);
            menu_test::texts.clear();
            menu_test::text_inks.clear();
            // The drawing leaves another ink set just before the text is shown. Unless the text
            // sets ink 1 itself, that ink would be recorded below.
            ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
            c.show();
            ASSERT_EQ(menu_test::texts.size(), 1u);
            // Only the beginning is compared, because the text for full purses goes on with a name
            // that depends on the party.
            EXPECT_EQ(menu_test::texts[0].substr(0, std::strlen(c.shown)), c.shown);
            EXPECT_EQ(menu_test::text_inks, std::vector<uint16_t>{1});
        }
}

TEST_F(ItemMenu, DroppingAsksTheAmountOfAStackThenTheQuestionAndThrowsTheItemsAway) {
    using namespace drag_test;
    put(1, 11, 5, STONE);
    put(1, 12, 1, CROWN);
    Popup_menu_object = slot_handle(11);
    // Queued answers are used up one a call. The amount 0 counts as a cancel, so the question
    // about throwing away must not come.
    menu_test::amounts = {0};
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima, (std::vector<int32_t>{5}));
    EXPECT_TRUE(menu_test::questions.empty()) << "the amount 0 asks nothing more";
    // Two drops share these queues: 2 units answered with no, then 1 unit answered with yes. The
    // question is 531 for several units and 62 for one, and the stack goes from 5 to 4.
    menu_test::amounts = {2, 1};
    menu_test::answers = {0, 1};
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0})) << "no keeps everything";
    Item_menu_drop(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{4, STONE, 0}));
    EXPECT_EQ(menu_test::questions, (std::vector<std::string>{"531", "62"}));
    // A single item asks only the question.
    Popup_menu_object = slot_handle(12);
    menu_test::answers = {1};
    Item_menu_drop(context_of(12), 0);
    // Three drops from the stack asked three times for an amount. The count is still 3, so the
    // single crown brought no such question.
    EXPECT_EQ(menu_test::amount_maxima.size(), 3u);
    EXPECT_EQ(menu_test::questions.back(), "62");
    EXPECT_EQ(at(1, 12), (P{}));
}

TEST_F(ItemMenu, ExamineAndCastHandTheSlotOn) {
    using namespace drag_test;
    put(1, 12, 1, CROWN);
    Item_menu_examine(context_of(12), 0);
    EXPECT_EQ(menu_test::examined, (std::vector<uint16_t>{CROWN}));
    Item_menu_cast_spell(context_of(12), 0);
    EXPECT_EQ(cast_test::started.targets, 1u);
    EXPECT_EQ(cast_test::started.member, 1);
    EXPECT_EQ(cast_test::started.slot, 12) << "backpack index 3 + 9";
}

TEST_F(ItemMenu, SellingPaysRateTimesPriceOver120AndOffersAtMostTheRoom) {
    using namespace drag_test;
    std::vector<uint8_t> stock(MERCHANT_SLOTS * 6, 0);
    Merchant_data_handle = action_test::Memory_with(stock);
    Merchant_active = 1;
    PlaceParameters.kind = 7;
    // Unit prices.
    EXPECT_EQ(Merchant_buying_price(100, 30), 25);
    EXPECT_EQ(Merchant_buying_price(100, 2), 1);
    EXPECT_EQ(Merchant_buying_price(100, 3), 2);
    EXPECT_EQ(Merchant_buying_price(0, 0), 1);
    // A price of 2 comes to 1 tenth a unit and is refused with 587; a price of 3 comes to 2 tenths
    // and can be sold.
    for (const auto& [price, want] : {std::pair{2, 587}, {3, 0}}) {
        edit_item(STONE, [&](ItemData& d) { d.price = uint16_t(price); });
        put(1, 11, 5, STONE);
        EXPECT_EQ(prepare(11).back(), (std::pair<uint16_t, uint16_t>{7, uint16_t(want)})) << price;
    }
    // 4 units at 25 tenths: 100 tenths, 10 pieces and 0 tenths asked.
    edit_item(STONE, [](ItemData& d) { d.price = 30; });
    put(1, 11, 5, STONE);
    Popup_menu_object = slot_handle(11);
    const int32_t gold = Get_party_gold();
    menu_test::amounts = {4};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(Text_price, 100u) << "the {PRIC} value is the total";
    EXPECT_EQ(menu_test::sale_questions.size(), 1u);
    EXPECT_EQ(Get_party_gold(), gold + 100);
    EXPECT_EQ(at(1, 11), (P{1, STONE, 0}));
    // An empty stock takes 99 units in each slot. The four stones sold now fill part of one slot,
    // so the room for stones is less by 4.
    EXPECT_EQ(Get_merchant_room(STONE), MERCHANT_SLOTS * 99 - 4);
    EXPECT_EQ(menu_test::texts.back(), "583");
    // A single item asks no amount; a refusal changes nothing.
    menu_test::sale_answer = 0;
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima.size(), 1u);
    EXPECT_EQ(menu_test::sale_questions.size(), 2u);
    EXPECT_EQ(at(1, 11), (P{1, STONE, 0}));
    // A stack of 50 with room for 30 offers at most 30.
    {
        auto* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(Merchant_data_handle));
        // Each slot is filled with 99 helms and then the first one is given 69 stones. The only
        // room left for a stone is 99 - 69 = 30, less than the 50 offered.
        for (uint16_t i = 0; i < MERCHANT_SLOTS; i++) p[i] = ItemPacket{99, 0, 0, 0, HELM};
        p[0] = ItemPacket{69, 0, 0, 0, STONE};
        MEM_ReleasePointer(Merchant_data_handle);
    }
    put(1, 11, 50, STONE);
    // The answer 0 ends the sale after the amount was asked, so the offered maximum can be read
    // without changing the stock.
    menu_test::amounts = {0};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(menu_test::amount_maxima.back(), 30);
    // No room: the entry says 581.
    {
        auto* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(Merchant_data_handle));
        p[0].quantity = 99;
        MEM_ReleasePointer(Merchant_data_handle);
    }
    EXPECT_EQ(prepare(11).back(), (std::pair<uint16_t, uint16_t>{7, 581}));
}

// Full purses buy nothing: the sale is refused with 597 and the items stay;
// purses with room for two units offer at most two.
TEST_F(ItemMenu, SellingOffersOnlyWhatThePursesCanTake) {
    using namespace drag_test;
    std::vector<uint8_t> stock(MERCHANT_SLOTS * 6, 0);
    Merchant_data_handle = action_test::Memory_with(stock);
    Merchant_active = 1;
    PlaceParameters.kind = 7;
    PlaceParameters.price = 100;
    edit_item(STONE, [](ItemData& d) { d.price = 30; });  // 25 tenths a unit
    Popup_menu_object = slot_handle(11);
    Set_party_gold(INT32_MAX);
    // Read back instead of assumed, since the purses may hold less than the number asked for. The
    // sums below are measured against this value.
    const int32_t full = Get_party_gold();
    put(1, 11, 5, STONE);
    menu_test::amounts = {4};
    Item_menu_sell(context_of(11), 0);
    EXPECT_EQ(at(1, 11), (P{5, STONE, 0}));
    EXPECT_EQ(Get_party_gold(), full);
    // The refusal comes before the price is put to the player, so no question may have been asked.
    EXPECT_TRUE(menu_test::sale_questions.empty());
    ASSERT_FALSE(menu_test::texts.empty());
    EXPECT_EQ(menu_test::texts.back().substr(0, 4), "597 ") << "the text, with the member's name";

    // Room for 60 tenths takes two stones at 25, as a third would need 75. Selling both brings 50,
    // which leaves 3 stones and the gold 10 below full.
    Set_party_gold(full - 60);
    menu_test::amounts = {2};
    Item_menu_sell(context_of(11), 0);
    ASSERT_FALSE(menu_test::amount_maxima.empty());
    EXPECT_EQ(menu_test::amount_maxima.back(), 2);
    EXPECT_EQ(at(1, 11), (P{3, STONE, 0}));
    EXPECT_EQ(Get_party_gold(), full - 10);
}
