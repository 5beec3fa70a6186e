// Backpack management: room for an item, empty and full arrays, equipped
// types and curses, merging stacks, the cheapest stack and the party-wide
// search for backpack room.
#include <gtest/gtest.h>

#include "item_move_fixture.h"
#include "src/backpack.h"
#include "src/item_actions.h"

namespace {

using namespace item_test;

class Backpack : public ItemMoves {
protected:
    // A loose array of packets {quantity, item}.
    uint32_t array(const std::vector<std::pair<uint8_t, uint16_t>>& packets) {
        static ItemPacket a[24];
        std::memset(a, 0, sizeof a);
        for (size_t i = 0; i < packets.size(); i++) a[i] = ItemPacket{packets[i].first, 0, 0, 0, packets[i].second};
        return Game_ToGame(a);
    }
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
    EXPECT_EQ(Get_backpack_room_for_item(h, ARROWS), 2 + 3 * 99);
    EXPECT_EQ(Get_backpack_room_for_item(h, RING), 3);
    EXPECT_EQ(Get_backpack_room_for_item(h, 0), 0);
    EXPECT_EQ(Get_backpack_room_for_item(h, ITEM_COUNT + 1), 0);
    EXPECT_EQ(Get_backpack_room_for_item(character({}), ARROWS), 24 * 99);
}

TEST_F(Backpack, EmptyAndFullArrays) {
    const uint32_t mixed = array({{1, RING}, {0, RING}, {5, 0}});
    EXPECT_EQ(Packets_are_empty(mixed, 3), 0);
    EXPECT_EQ(Packets_are_full(mixed, 3), 0);
    EXPECT_EQ(Packets_are_full(mixed, 1), 1);
    EXPECT_EQ(Packets_are_empty(mixed + 6, 2), 1);
    EXPECT_EQ(Packets_are_empty(mixed, 0), 1);
    EXPECT_EQ(Packets_are_full(mixed, 0), 1);
}

TEST_F(Backpack, EquippedTypesAndCurses) {
    const uint32_t h = character({{6, 1, DAGGER, PACKET_FLAG_CURSED},
                                  {4, 1, DAGGER},
                                  {7, 1, RING, PACKET_FLAG_CURSED},
                                  {9, 1, TORCH},
                                  {15, 1, RING, PACKET_FLAG_CURSED}});
    EXPECT_EQ(Find_equipped_item_type(h, 3), 4);  // slots 4 and 6 hold type 3
    EXPECT_EQ(Find_equipped_item_type(h, 4), 7);
    EXPECT_EQ(Find_equipped_item_type(h, 22), 9);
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
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint16_t>> before;
        std::vector<std::pair<int, int>> after;
        uint16_t occupied;
    };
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
    for (uint16_t i = 0; i < 24; i++) different.push_back({uint8_t(i + 1), uint16_t(FIRST_FILLER + i)});
    const uint32_t a = array(different);
    const auto before = contents(a, 24);
    EXPECT_EQ(Merge_item_stacks(a, 24), 24);
    EXPECT_EQ(contents(a, 24), before);
    EXPECT_EQ(Merge_item_stacks(a, 0), 0);
}

TEST_F(Backpack, DiscardCheapestBackpackItem) {
    // 25 arrows rate (10 + 100 / 100) x 2 = 22, a helm 50 + 300 / 100 = 53.
    uint32_t h = character({{10, 1, HELM}, {11, 25, ARROWS}});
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
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 0);
    EXPECT_EQ(slot(h, 10).item, HEIRLOOM);
    EXPECT_EQ(Discard_cheapest_backpack_item(character({{3, 1, HELM}})), 0);  // body slots never

    // Ratings are 16-bit: 255 crowns rate 5885 x 25 = 147125, that is 16053,
    // below 30 crowns (17655).
    h = character({{10, 30, CROWN}, {11, 255, CROWN}});
    EXPECT_EQ(Discard_cheapest_backpack_item(h), 1);
    EXPECT_TRUE(cleared(h, 11));
    EXPECT_EQ(slot(h, 10).quantity, 30);
}

class PartyRoom : public Backpack {
protected:
    void members(uint32_t first, uint32_t second) {
        PartyMemberHandles[0].character_data = first;
        PartyMemberHandles[2].character_data = second;  // slot 2 stays empty
        PartyList[1] = first ? 1 : 0;
        PartyList[3] = second ? 2 : 0;
    }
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
    EXPECT_EQ(occupied(first), 23);
    EXPECT_TRUE(cleared(first, 33));
    EXPECT_EQ(occupied(second), 24);
}

TEST_F(PartyRoom, StageThreeThrowsAwayTheFirstMembersCheapestStack) {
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
    members(0, 0);
    EXPECT_EQ(Make_party_backpack_room(), 0);
}

}  // namespace
