// Backpack management: room for an item, empty and full arrays, equipped
// types and curses, merging stacks, the cheapest stack and the party-wide
// search for backpack room; the value changes and the item counts events
// make, and the Modify and Query kinds that count the party's items, gold
// and food.
#include <gtest/gtest.h>

#include <climits>

#include "item_move_fixture.h"
#include "src/backpack.h"
#include "src/event_chains.h"
#include "src/events/modify_event.h"
#include "src/events/query_event.h"
#include "src/events/value_changes.h"
#include "src/item_actions.h"
#include "src/invitems_menu.h"
#include "src/party_gold.h"
#include "src/party_logic.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace item_test;

// Game routines are run on hand-built characters and packet arrays, and the packets are read back
// afterwards. The fixtures build on each other: Backpack makes loose arrays, PartyRoom fills the
// party tables, and ItemCounts pushes an event context so that a Modify or Query handler can run
// on a single block. Slots 10 to 33 are the backpack, the slots below are worn equipment, and a
// normal stack ends at 99. The party tables are globals, so a test fills them with members() or
// party() before it calls a party-wide routine.
class Backpack : public ItemMoves {
protected:
    // A loose array of packets {quantity, item}.
    uint32_t array(const std::vector<std::pair<uint8_t, uint16_t>>& packets) {
        // The array is static so that its game address stays good after the return. There is one
        // array, so a second call overwrites the first; read the results before building another.
        // It holds at most 24 packets.
        static ItemPacket a[24];
        // Clearing first makes the packets behind the given ones empty, so a routine may be told a
        // larger count than the list has.
        std::memset(a, 0, sizeof a);
        for (size_t i = 0; i < packets.size(); i++) a[i] = ItemPacket{packets[i].first, 0, 0, 0, packets[i].second};
        return Game_ToGame(a);
    }
    // The narrow fields are widened to int, which makes a failed comparison print numbers instead
    // of characters.
    static std::vector<std::pair<int, int>> contents(uint32_t packets, int count) {
        std::vector<std::pair<int, int>> out;
        const ItemPacket* a = Game_ToHostAs<const ItemPacket>(packets);
        for (int i = 0; i < count; i++) out.push_back({a[i].quantity, a[i].item});
        return out;
    }
};

TEST_F(Backpack, RoomForAnItem) {
    // 97 and 99 arrows, 3 empty packets, the rest other items.
    const uint32_t h = full_character({{11, 97, ARROWS}, {12, 99, ARROWS}, {13, 0, 0}, {20, 0, 0}, {33, 0, 0}});
    // The 97 arrows take 2 more, the 99 none and the three empty packets 99 each: 2 + 297 = 299.
    EXPECT_EQ(Get_backpack_room_for_item(h, ARROWS), 2 + 3 * 99);
    // A ring does not stack, so an empty slot takes one and the arrow stacks offer nothing.
    EXPECT_EQ(Get_backpack_room_for_item(h, RING), 3);
    // Item 0 marks an empty packet and ITEM_COUNT + 1 lies past the item list. Both get 0,
    // although there are free slots.
    EXPECT_EQ(Get_backpack_room_for_item(h, 0), 0);
    EXPECT_EQ(Get_backpack_room_for_item(h, ITEM_COUNT + 1), 0);
    EXPECT_EQ(Get_backpack_room_for_item(character({}), ARROWS), 24 * 99);
}

TEST_F(Backpack, EmptyAndFullArrays) {
    // One filled packet and the two forms of an empty one: quantity 0 with an item left in it, and
    // a quantity without an item.
    const uint32_t mixed = array({{1, RING}, {0, RING}, {5, 0}});
    EXPECT_EQ(Packets_are_empty(mixed, 3), 0);
    EXPECT_EQ(Packets_are_full(mixed, 3), 0);
    EXPECT_EQ(Packets_are_full(mixed, 1), 1);
    // A packet is 6 bytes, four single bytes and a 16-bit item, so + 6 skips the ring and leaves
    // the two empty forms.
    EXPECT_EQ(Packets_are_empty(mixed + 6, 2), 1);
    // With a count of 0 there is no packet to contradict either question, so both answer 1.
    EXPECT_EQ(Packets_are_empty(mixed, 0), 1);
    EXPECT_EQ(Packets_are_full(mixed, 0), 1);
}

TEST_F(Backpack, EquippedTypesAndCurses) {
    // Cursed packets lie in body slots 6 and 7 and in backpack slot 15. An uncursed dagger in slot
    // 4 shares its item with slot 6, which shows that the curse decides and not the item.
    const uint32_t h = character({{6, 1, DAGGER, PACKET_FLAG_CURSED},
                                  {4, 1, DAGGER},
                                  {7, 1, RING, PACKET_FLAG_CURSED},
                                  {9, 1, TORCH},
                                  {15, 1, RING, PACKET_FLAG_CURSED}});
    EXPECT_EQ(Find_equipped_item_type(h, 3), 4);  // slots 4 and 6 hold type 3
    EXPECT_EQ(Find_equipped_item_type(h, 4), 7);
    EXPECT_EQ(Find_equipped_item_type(h, 22), 9);
    // 0xFFFF means that no body slot holds the type; 0 is not used for it.
    EXPECT_EQ(Find_equipped_item_type(h, 7), 0xFFFF);
    EXPECT_EQ(Has_cursed_equipment(h), 1);
    Destroy_cursed_equipment(h);
    EXPECT_EQ(Has_cursed_equipment(h), 0);
    EXPECT_TRUE(cleared(h, 6));
    EXPECT_TRUE(cleared(h, 7));
    EXPECT_EQ(slot(h, 4).item, DAGGER);
    EXPECT_EQ(slot(h, 15).item, RING);  // the backpack is not equipment
    EXPECT_EQ(Has_cursed_equipment(character({{15, 1, RING, PACKET_FLAG_CURSED}})), 0);
    // A record that holds more than one unit in a body slot still loses the
    // whole cursed packet.
    const uint32_t k = character({{2, 3, ROBE, PACKET_FLAG_CURSED}});
    Destroy_cursed_equipment(k);
    EXPECT_TRUE(cleared(k, 2));
}

TEST_F(Backpack, MergeItemStacks) {
    // `after` lists all four packets in order, so a case checks the closing of gaps as well as the
    // sums. `occupied` is the expected return value.
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint16_t>> before;
        std::vector<std::pair<int, int>> after;
        uint16_t occupied;
    };
    // Units are moved and not lost: 50 + 60 = 110 becomes 99 + 11, and 60 + 60 = 120 becomes 99 +
    // 21. In the third case 30 + 40 = 70 fits one stack, and the ring moves to the front. In the
    // last, the 10 takes the 89 it has room for, so 200 falls to 111 and stays above 99.
    const std::vector<Case> cases = {
        {"A50 B10 A60", {{50, ARROWS}, {10, HELM}, {60, ARROWS}}, {{99, ARROWS}, {10, HELM}, {11, ARROWS}, {0, 0}}, 3},
        {"A60 - A60 B1", {{60, ARROWS}, {0, 0}, {60, ARROWS}, {1, HELM}}, {{99, ARROWS}, {21, ARROWS}, {1, HELM}, {0, 0}}, 3},
        {"two stacks into the later one", {{0, 0}, {30, ARROWS}, {1, RING}, {40, ARROWS}}, {{1, RING}, {70, ARROWS}, {0, 0}, {0, 0}}, 2},
        {"non-stackable items stay apart", {{1, RING}, {0, 0}, {1, RING}, {0, 0}}, {{1, RING}, {1, RING}, {0, 0}, {0, 0}}, 2},
        {"a stack above 99 gives, never takes", {{200, ARROWS}, {10, ARROWS}, {0, 0}, {0, 0}}, {{111, ARROWS}, {99, ARROWS}, {0, 0}, {0, 0}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t a = array(c.before);
        EXPECT_EQ(Merge_item_stacks(a, 4), c.occupied);
        EXPECT_EQ(contents(a, 4), c.after);
    }
    // 24 different items: nothing changes.
    std::vector<std::pair<uint8_t, uint16_t>> different;
    // The quantities 1 to 24 differ as well as the items, so a swap of two packets would show.
    for (uint16_t i = 0; i < 24; i++) different.push_back({uint8_t(i + 1), uint16_t(FIRST_FILLER + i)});
    const uint32_t a = array(different);
    const auto before = contents(a, 24);
    EXPECT_EQ(Merge_item_stacks(a, 24), 24);
    EXPECT_EQ(contents(a, 24), before);
    // No packets, none occupied; this call leaves the array alone.
    EXPECT_EQ(Merge_item_stacks(a, 0), 0);
}

TEST_F(Backpack, DiscardCheapestBackpackItem) {
    // 25 arrows rate (10 + 100 / 100) x 2 = 22, a helm 50 + 300 / 100 = 53.
    uint32_t h = character({{10, 1, HELM}, {11, 25, ARROWS}});
    // The multiplier is the quantity divided by ten, rounded down: 25 / 10 = 2. A single helm
    // counts once, so the arrows at 22 go before the helm at 53, and the whole stack is cleared,
    // not one unit.
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 1);
    EXPECT_TRUE(cleared(h, 11));
    EXPECT_EQ(slot(h, 10).item, HELM);

    // Equal ratings: the lower slot goes.
    h = character({{14, 1, RING}, {20, 1, RING}});
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 1);
    EXPECT_TRUE(cleared(h, 14));
    EXPECT_EQ(slot(h, 20).item, RING);

    // An heirloom rated 0 is never thrown away; the ring (50) goes.
    h = character({{10, 1, HEIRLOOM}, {11, 1, RING}});
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 1);
    EXPECT_EQ(slot(h, 10).item, HEIRLOOM);
    EXPECT_TRUE(cleared(h, 11));
    // The heirloom is the one item left, so 0 reports that nothing could be thrown away.
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 0);
    EXPECT_EQ(slot(h, 10).item, HEIRLOOM);
    EXPECT_EQ(Discard_cheapest_backpack_item(character({{3, 1, HELM}})), 0);  // body slots never

    // Ratings are 16-bit: 255 crowns rate 5885 x 25 = 147125, that is 16053,
    // below 30 crowns (17655).
    h = character({{10, 30, CROWN}, {11, 255, CROWN}});
    // 255 / 10 gives the factor 25 and 30 / 10 gives 3. Of 147125 the low 16 bits remain, 147125 -
    // 2 x 65536 = 16053, so the larger stack counts as the cheaper one. A wider rating type would
    // change which stack goes.
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 1);
    EXPECT_TRUE(cleared(h, 11));
    EXPECT_EQ(slot(h, 10).quantity, 30);
}

class PartyRoom : public Backpack {
protected:
    // PartyMemberHandles counts from 0 and PartyList from 1, so handle index 2 and list entry 3
    // are the same party slot. A handle of 0 empties its slot. The gap between the two members
    // checks that a search does not end at the first empty slot.
    void members(uint32_t first, uint32_t second) {
        PartyMemberHandles[0].character_data = first;
        PartyMemberHandles[2].character_data = second;  // slot 2 stays empty
        PartyList[1] = first ? 1 : 0;
        PartyList[3] = second ? 2 : 0;
    }
    // Looks at quantities alone, over the 24 backpack slots.
    int occupied(uint32_t h) {
        int n = 0;
        for (uint16_t s = 10; s <= 33; s++) n += slot(h, s).quantity != 0;
        return n;
    }
};

TEST_F(PartyRoom, StageOneARoomyBackpackIsEnough) {
    const uint32_t full = full_character({{10, 30, ARROWS}, {11, 30, ARROWS}});
    const uint32_t roomy = full_character({{20, 0, 0}});
    members(full, roomy);
    // The first member's two stacks of 30 could be merged, but the second member's free slot 20
    // already answers the question. Merging is left until no member has room.
    EXPECT_EQ(Make_party_backpack_room(), 1);
    EXPECT_EQ(slot(full, 10).quantity, 30);  // nothing merged
    EXPECT_EQ(occupied(full), 24);
}

TEST_F(PartyRoom, StageTwoMergesBeforeAnythingIsThrownAway) {
    const uint32_t first = full_character({{10, 60, ARROWS}, {25, 30, ARROWS}});
    const uint32_t second = full_character({});
    members(first, second);
    EXPECT_EQ(Make_party_backpack_room(), 1);
    // 60 went onto the 30, then the gap closed: 14 fillers, the stack, 9 fillers.
    EXPECT_EQ(slot(first, 24), (P{90, ARROWS, 0, 25}));
    // Slots 11 to 24 moved down by one, the stack of 90 landed in 24, and slots 26 to 33 moved
    // down behind it, which leaves 33 free: 14 + 1 + 8 = 23.
    EXPECT_EQ(occupied(first), 23);
    EXPECT_TRUE(cleared(first, 33));
    EXPECT_EQ(occupied(second), 24);
}

TEST_F(PartyRoom, StageThreeThrowsAwayTheFirstMembersCheapestStack) {
    // Neither backpack has room or stacks to merge, so an item has to go. Both members hold a ring
    // rated 50, but one free slot is enough and the first member pays for it.
    const uint32_t first = full_character({{17, 1, RING}});  // rates 50, fillers 100 and up
    const uint32_t second = full_character({{12, 1, RING}});
    members(first, second);
    EXPECT_EQ(Make_party_backpack_room(), 1);
    EXPECT_TRUE(cleared(first, 17));
    EXPECT_EQ(occupied(first), 23);
    EXPECT_EQ(occupied(second), 24);

    // Nothing may go: 0, and everything stays.
    std::vector<Slot> heirlooms;
    for (uint16_t s = 10; s <= 33; s++) heirlooms.push_back({s, 1, HEIRLOOM});
    const uint32_t keeper = character(heirlooms);
    members(keeper, 0);
    EXPECT_EQ(Make_party_backpack_room(), 0);
    EXPECT_EQ(occupied(keeper), 24);
    // With no members there is no backpack to make room in, so the answer is 0.
    members(0, 0);
    EXPECT_EQ(Make_party_backpack_room(), 0);
}

// ---- Value changes ----------------------------------------------------------------------

TEST(ValueChanges, ModesOfBothApplyRoutinesAndTheCheck) {
    // `apply` and `bounded` are the results of the two apply routines for the same input, and
    // `check` tells whether the change is allowed as it stands, before any capping.
    struct Case {
        int32_t current, maximum;
        uint16_t mode;
        int32_t amount;
        int32_t apply, bounded;
        uint16_t check;
    };
    // The routines differ in two ways. A percentage is taken from the current value by the first
    // and from the maximum by the bounded one: 7 plus 50 percent gives 7 + 3 = 10 and 7 + 50 = 57.
    // Setting 150 with a maximum of 100 stores 150 in the first and 100 in the second. The check
    // goes by the first routine's percentage: 7 less 50 percent passes, though the bounded result
    // stops at 0. Unknown modes such as 8 behave like VALUE_KEEP.
    const Case cases[] = {
        {50, 100, VALUE_ZERO, 7, 0, 0, 1},
        {50, 100, VALUE_FILL, 7, 100, 100, 1},
        {50, 100, VALUE_KEEP, 7, 50, 50, 1},
        {50, 100, VALUE_SET, 150, 150, 100, 0},
        {50, 100, VALUE_SET, 100, 100, 100, 1},
        {80, 100, VALUE_ADD, 20, 100, 100, 1},
        {90, 100, VALUE_ADD, 20, 100, 100, 0},
        {30, 100, VALUE_SUBTRACT, 20, 10, 10, 1},
        {10, 100, VALUE_SUBTRACT, 20, 0, 0, 0},
        {50, 100, VALUE_ADD_PERCENT, 50, 75, 100, 1},
        {50, 100, VALUE_SUBTRACT_PERCENT, 150, 0, 0, 0},
        {50, 100, VALUE_SUBTRACT_PERCENT, 50, 25, 0, 1},
        // Percentages truncate toward zero.
        {7, 100, VALUE_ADD_PERCENT, 50, 10, 57, 1},
        {7, 100, VALUE_SUBTRACT_PERCENT, 50, 4, 0, 1},
        {-150, 100, VALUE_ADD_PERCENT, 10, -165, -140, 1},
        {-5, 100, VALUE_ADD_PERCENT, 10, -5, 5, 1},
        {50, 100, 8, 7, 50, 50, 1},
        {50, 100, 0xFFFF, 7, 50, 50, 1},
        // Sums and products beyond 32 bits: capped, never wrapped.
        {INT_MAX, INT_MAX, VALUE_ADD, INT_MAX, INT_MAX, INT_MAX, 0},
        {INT_MAX, INT_MAX, VALUE_ADD, 1, INT_MAX, INT_MAX, 0},
        {INT_MAX, INT_MAX, VALUE_ADD_PERCENT, 100, INT_MAX, INT_MAX, 0},
        {2000000000, INT_MAX, VALUE_SUBTRACT_PERCENT, 50, 1000000000, 926258177, 1},
        {0, 2000000000, VALUE_ADD_PERCENT, 100, 0, 2000000000, 1},
        {INT_MAX, INT_MAX, VALUE_SUBTRACT, -1, INT_MAX, INT_MAX, 1},
        {INT_MIN, 0, VALUE_ADD, -1, INT_MIN, INT_MIN, 1},
    };
    for (const Case& c : cases) {
        // Names the failing row by its input, as the rows have no titles.
        SCOPED_TRACE(::testing::Message() << c.current << " " << c.maximum << " mode " << c.mode << " " << c.amount);
        EXPECT_EQ(Apply_value_change(c.current, c.maximum, c.mode, c.amount), c.apply);
        EXPECT_EQ(Apply_bounded_value_change(c.current, c.maximum, c.mode, c.amount), c.bounded);
        EXPECT_EQ(Check_value_change(c.current, c.maximum, c.mode, c.amount), c.check);
    }
}

class ItemCounts : public PartyRoom {
protected:
    // The context depth is a global, so a test that left run() early must not pass its depth on to
    // the next test.
    void TearDown() override {
        Event_context_depth = 0;
        PartyRoom::TearDown();
    }
    // Members in slots 1-6 (0: empty slot), character numbers 1-6.
    void party(std::initializer_list<uint32_t> handles) {
        // Both tables are cleared first, or members of an earlier, larger party would stay behind
        // the new ones. Clearing PartyList also sets entry 0, the active member, to 0; a test that
        // needs one sets it after this call.
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        uint16_t m = 1;
        for (uint32_t h : handles) {
            PartyMemberHandles[m - 1].character_data = h;
            // A character's number equals its slot number. An empty slot still counts: in
            // party({a, 0, b}) b is member 3 and character 3.
            PartyList[m] = h ? m : 0;
            m++;
        }
    }
    int count(uint32_t h, uint16_t item) { return Count_equipped_item(h, item) + Count_backpack_item(h, item); }
    // Runs the handler of the type on a context holding the block; the
    // context as the handler left it.
    static EventContext run(uint16_t source, const EventBlock& b, uint16_t trigger_mode = 0, uint16_t value = 0) {
        // Starting at depth 0 makes the pushed context the sole one, whatever an earlier run left.
        Event_context_depth = 0;
        EventContext* c = Push_event_context();
        c->source = source;
        c->block = b;
        c->map.trigger_mode = trigger_mode;
        c->map.value = value;
        // The block's type picks the handler, so the context must be filled before this call.
        Event_handlers[b.type]();
        // c points into the shared context stack, so the result is copied before the depth goes
        // back to 0 and the entry can be used again.
        const EventContext out = *c;
        Event_context_depth = 0;
        return out;
    }
    static EventBlock modify(uint8_t kind, uint8_t mode, uint8_t b3, uint16_t w6) {
        // 13 selects the Modify handler. The last value, 44, is the next block; b3 and w6 change
        // their meaning with the kind: for items b3 is the amount and w6 the item, for gold and
        // food w6 is the amount.
        return EventBlock{13, kind, mode, b3, 0, 0, w6, 0, 44};
    }
    // w8 is the block to go on with when the query fails. Its default of 77 differs from the 44 in
    // `next`, so the two outcomes can be told apart.
    static EventBlock query(uint8_t type, uint8_t mode, uint8_t b3, uint16_t w6, uint16_t w8 = 77) {
        return EventBlock{12, type, mode, b3, 0, 0, w6, w8, 44};
    }
    // A query that holds leaves `next` at 44; one that fails replaces it with the alternative.
    static bool holds(const EventContext& c) { return c.block.next == 44; }
};

TEST_F(ItemCounts, AddingPlacesStacksOfNinetyNineAndRemovingTakesBodySlotsFirst) {
    const uint32_t h = character({});
    // 150 arrows split into 99 and 51 and fill the free backpack slots from the lowest up.
    EXPECT_EQ(Change_item_count(h, ARROWS, 150, VALUE_ADD), 1);
    EXPECT_EQ(slot(h, 10), (P{99, ARROWS}));
    EXPECT_EQ(slot(h, 11), (P{51, ARROWS}));
    EXPECT_EQ(Change_item_count(h, ARROWS, 150, VALUE_SET), 1) << "equal counts";

    const uint32_t helms = character({{1, 1, HELM}, {12, 1, HELM}, {14, 1, HELM}});
    // Three helms are carried. Taking four is refused as a whole, so the count stays at 3 instead
    // of falling to 0.
    EXPECT_EQ(Change_item_count(helms, HELM, 4, VALUE_SUBTRACT), 0) << "refused: more than carried";
    EXPECT_EQ(count(helms, HELM), 3);
    // The two units come from body slot 1 and then from the lowest backpack slot holding a helm,
    // 12, so 14 is left.
    EXPECT_EQ(Change_item_count(helms, HELM, 2, VALUE_SUBTRACT), 1);
    EXPECT_TRUE(cleared(helms, 1)) << "the body slot gives first";
    EXPECT_TRUE(cleared(helms, 12));
    EXPECT_EQ(slot(helms, 14).item, HELM);

    const uint32_t mixed = character({{3, 1, HELM}, {11, 40, ARROWS}, {6, 1, ARROWS}, {20, 30, ARROWS}});
    // Clears the equipped arrow and both backpack stacks, 1 + 40 + 30 = 71 units, and leaves the
    // other item alone.
    EXPECT_EQ(Change_item_count(mixed, ARROWS, 0, VALUE_ZERO), 1);
    EXPECT_EQ(count(mixed, ARROWS), 0);
    EXPECT_EQ(slot(mixed, 3).item, HELM);
}

TEST_F(ItemCounts, AFullBackpackThrowsTheCheapestStackAwayOrRefuses) {
    const uint32_t full = full_character({});
    EXPECT_EQ(Change_item_count(full, RING, 1, VALUE_ADD), 1);
    EXPECT_EQ(slot(full, 10).item, RING) << "the cheapest filler went, the ring took its place";
    // Still 24: one stack went out and one ring came in.
    EXPECT_EQ(occupied(full), 24);

    std::vector<Slot> heirlooms;
    for (uint16_t s = 10; s <= 33; s++) heirlooms.push_back({s, 1, HEIRLOOM});
    const uint32_t keeper = character(heirlooms);
    // Heirlooms cannot be thrown away, so no slot can be freed for the ring.
    EXPECT_EQ(Change_item_count(keeper, RING, 1, VALUE_ADD), 0) << "nothing went in, nothing could go";
    EXPECT_EQ(count(keeper, RING), 0);

    // Filling up to the largest count: once the backpack holds nothing but
    // arrows, the cheapest stack is arrows, and throwing it away makes no
    // room for more; the adding ends instead of going round for ever.
    const uint32_t quiver = character({});
    EXPECT_EQ(Change_item_count(quiver, ARROWS, 0, VALUE_FILL), 1);
    // 24 full stacks less the one thrown away in the last attempt: 23 x 99 = 2277.
    EXPECT_EQ(count(quiver, ARROWS), 23 * 99);
    EXPECT_EQ(Change_item_count(quiver, 999, 5, VALUE_ADD), 0) << "an item the list does not hold";
}

TEST_F(ItemCounts, PartyCountsGoOneItemPerMemberPerPass) {
    const uint32_t first = character({}), second = character({});
    party({first, second});
    // Members take turns: the first pass gives one ring to each, and the second gives the third
    // ring to the first member, hence 2 and 1.
    EXPECT_EQ(Change_party_item_count(RING, 3, VALUE_ADD), 1);
    EXPECT_EQ(count(first, RING), 2);
    EXPECT_EQ(count(second, RING), 1);

    // The party holds 2 + 3 = 5 helms with an empty slot between the members. Six are refused
    // without a change. Four are taken in two passes of one each, which leaves b the helm in its
    // highest slot.
    const uint32_t a = character({{1, 1, HELM}, {10, 1, HELM}}), b = character({{12, 1, HELM}, {13, 1, HELM}, {14, 1, HELM}});
    party({a, 0, b});
    EXPECT_EQ(Change_party_item_count(HELM, 6, VALUE_SUBTRACT), 0) << "refused";
    EXPECT_EQ(Change_party_item_count(HELM, 4, VALUE_SUBTRACT), 1);
    EXPECT_EQ(count(a, HELM), 0);
    EXPECT_EQ(count(b, HELM), 1);
    EXPECT_EQ(slot(b, 14).item, HELM);
    EXPECT_EQ(Change_party_item_count(HELM, 1, VALUE_SET), 1) << "equal totals";
}

TEST_F(ItemCounts, PartyAddingEndsWhenNoRoomCanBeMade) {
    std::vector<Slot> heirlooms;
    for (uint16_t s = 10; s <= 33; s++) heirlooms.push_back({s, 1, HEIRLOOM});
    const uint32_t keeper = character(heirlooms), other = character(heirlooms);
    party({keeper, other});
    // Both backpacks hold 24 heirlooms, so a pass places nothing and the adding must end with 0
    // instead of trying again.
    EXPECT_EQ(Change_party_item_count(RING, 2, VALUE_ADD), 0);
    EXPECT_EQ(count(keeper, RING) + count(other, RING), 0);

    // Filling: room made by throwing arrows away is no room for arrows.
    const uint32_t quiver = character({});
    party({quiver});
    // Unlike Change_item_count for a single character, the party routine answers 0 when filling
    // runs out of room.
    EXPECT_EQ(Change_party_item_count(ARROWS, 0, VALUE_FILL), 0);
    // The count may lie between 23 and 24 full stacks, since this test does not fix whether the
    // last stack thrown away is replaced.
    EXPECT_LE(count(quiver, ARROWS), 24 * 99);
    EXPECT_GE(count(quiver, ARROWS), 23 * 99);
}

TEST_F(ItemCounts, ModifyKindsOfItemsGoldFoodJoinAndActiveMember) {
    const uint32_t first = character({}), second = character({});
    party({first, second});
    // The handler reports through EVENT_FLAG_RESULT: set when the change was made, clear when it
    // was refused.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(6, VALUE_ADD, 3, RING)).flags & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(count(first, RING) + count(second, RING), 3);
    // Five of three rings cannot be taken; the flag stays clear and the line below confirms that
    // no ring was lost.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(6, VALUE_SUBTRACT, 5, RING)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(count(first, RING) + count(second, RING), 3);

    party({character({}), character({}), character({}), character({}), character({}), character({})});
    Set_party_gold(PARTY_PURSE_MAXIMUM - 1);
    // The next checks depend on being exactly one below the maximum, so the test stops here if
    // that sum was not stored.
    ASSERT_EQ(Get_party_gold(), PARTY_PURSE_MAXIMUM - 1);
    EXPECT_NE(run(EVENT_SOURCE_SET, modify(15, VALUE_ADD, 0, 1)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(Get_party_gold(), PARTY_PURSE_MAXIMUM) << "exactly the maximum is accepted";
    // One coin beyond the maximum is refused, not capped with a success.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(15, VALUE_ADD, 0, 1)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(Get_party_gold(), PARTY_PURSE_MAXIMUM);
    // 60000 must be read as an unsigned 16-bit amount; as a signed one it would be -5536 and the
    // subtraction would add gold.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(15, VALUE_SUBTRACT, 0, 60000)).flags & EVENT_FLAG_RESULT, EVENT_FLAG_RESULT);
    EXPECT_EQ(Get_party_gold(), PARTY_PURSE_MAXIMUM - 60000);
    Set_party_food(100);
    // 101 from 100 is refused and the food stays at 100, not 0.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(16, VALUE_SUBTRACT, 0, 101)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(Get_party_food(), 100);
    // The percentage is taken from the current amount: 50 percent of 100 is 50, giving 150.
    EXPECT_NE(run(EVENT_SOURCE_SET, modify(16, VALUE_ADD_PERCENT, 0, 50)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(Get_party_food(), 150);

    // The party is full: nobody joins.
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(5, 0, 0, 9)).flags & EVENT_FLAG_RESULT, 0);
    // Active member: character 4 is member 4; character 9 is not in the party.
    PartyList[0] = 1;
    // party() gave the characters the numbers of their slots, so character 4 sits in slot 4 and
    // entry 0 becomes 4. The refused change to character 9 further down must leave that 4 in
    // place.
    EXPECT_NE(run(EVENT_SOURCE_SET, modify(26, 0, 0, 4)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(PartyList[0], 4);
    EXPECT_EQ(run(EVENT_SOURCE_SET, modify(26, 0, 0, 9)).flags & EVENT_FLAG_RESULT, 0);
    EXPECT_EQ(PartyList[0], 4);
}

TEST_F(ItemCounts, QueriesOfItemsGoldFoodAndTheUsedItem) {
    // Three and four of the item, equipped and in the backpack together.
    const uint32_t first = character({{1, 1, HELM}, {10, 1, HELM}, {11, 1, HELM}});
    const uint32_t second = character({{1, 1, HELM}, {12, 1, HELM}, {13, 1, HELM}, {14, 1, HELM}});
    party({first, 0, second});
    // The query compares the party's sum, 3 + 4 = 7, with b3. The count of either member alone
    // would not match.
    EXPECT_TRUE(holds(run(EVENT_SOURCE_SET, query(6, 3, 7, HELM))));
    EXPECT_FALSE(holds(run(EVENT_SOURCE_SET, query(6, 3, 6, HELM))));

    // 65636 gold: the sum compares as 65535, not as its low 16 bits (100).
    party({character({}), character({}), character({})});
    // 65536 + 100, chosen so that cutting the sum to 16 bits would give 100 and make the second
    // query hold.
    Set_party_gold(65636);
    ASSERT_EQ(Get_party_gold(), 65636);
    EXPECT_TRUE(holds(run(EVENT_SOURCE_SET, query(15, 3, 0, 65535))));
    EXPECT_FALSE(holds(run(EVENT_SOURCE_SET, query(15, 3, 0, 100))));
    EXPECT_TRUE(holds(run(EVENT_SOURCE_SET, query(15, 5, 0, 100))));
    Set_party_food(70000);
    // Food is capped for the comparison in the same way; the low 16 bits of 70000 would be 4464.
    EXPECT_TRUE(holds(run(EVENT_SOURCE_SET, query(16, 3, 0, 65535))));

    // Type 36: the used item's type, in map chains only; text 431 when it
    // fails without an alternative.
    Recorded_system_messages = {};
    EXPECT_TRUE(holds(run(EVENT_SOURCE_MAP, query(36, 0, 0, 7), TRIGGER_USE_ITEM, ARROWS)));
    EXPECT_FALSE(holds(run(EVENT_SOURCE_MAP, query(36, 0, 0, 4), TRIGGER_USE_ITEM, ARROWS)));
    // The failed query above had block 77 to go on with, so it stayed silent.
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    // The type is right, but the source is a set chain and not a map chain, so the query fails.
    // With 0xFFFF as the alternative the chain ends, and that is when the message appears.
    const EventContext ended = run(EVENT_SOURCE_SET, query(36, 0, 0, 7, 0xFFFF), TRIGGER_USE_ITEM, ARROWS);
    EXPECT_EQ(ended.block.next, 0xFFFF);
    EXPECT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Recorded_system_messages.last, 431);

    // Type 7 uses one unit of the used item up when it holds (an item used
    // up on use), and nothing when it fails.
    {
        ItemPacket p{1, 0, 0, 0, FIRST_FILLER};
        // Item data is looked up through a packet, so a loose one stands in for an item in a slot.
        // The flag goes into the item's own record and so applies to each packet of this item; the
        // data is released again after the change.
        Game_ToHostAs<ItemData>(Get_item_data(at(p)))->flags |= ITEM_FLAG_USED_UP;
        Release_item_data();
    }
    const uint32_t user = character({{15, 3, FIRST_FILLER}});
    party({user});
    // The used item is named by these two globals, its owner and slot, so the query knows which
    // packet to take a unit from.
    Used_item_holder = user;
    Used_item_slot = 15;
    // Two failures with one condition wrong in each: first the trigger, with the right item, then
    // the item, with the right trigger. The quantity of 3 afterwards shows that neither took a
    // unit.
    EXPECT_FALSE(holds(run(EVENT_SOURCE_MAP, query(7, 0, 0, FIRST_FILLER), TRIGGER_NORMAL, FIRST_FILLER)));
    EXPECT_FALSE(holds(run(EVENT_SOURCE_MAP, query(7, 0, 0, FIRST_FILLER + 1), TRIGGER_USE_ITEM, FIRST_FILLER)));
    EXPECT_EQ(slot(user, 15).quantity, 3);
    EXPECT_TRUE(holds(run(EVENT_SOURCE_MAP, query(7, 0, 0, FIRST_FILLER), TRIGGER_USE_ITEM, FIRST_FILLER)));
    EXPECT_EQ(slot(user, 15).quantity, 2);
    // The globals outlive the test, so a later one must not find this character's handle in them.
    Used_item_holder = 0;
    Used_item_slot = 0;

    // Skills and attributes beyond their tables are false in every mode.
    PartyList[0] = 1;
    // Going through modes 0 to 7 matters because a failure in one mode could be a comparison with
    // 0 that happened to be false. An index past the table has to fail whatever the comparison.
    for (uint8_t m = 0; m < 8; m++) {
        EXPECT_FALSE(holds(run(EVENT_SOURCE_SET, query(38, m, 4, 0)))) << int(m);
        EXPECT_FALSE(holds(run(EVENT_SOURCE_SET, query(39, m, 9, 0)))) << int(m);
    }
}

}  // namespace
