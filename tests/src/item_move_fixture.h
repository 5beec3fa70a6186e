// A small item list and character records in memory handles for the tests
// of item moves, backpacks and icons. Items (number: what it is):
//   1 helm       type 1, place 1, price 300
//   2 axe        type 2, either hand, 2 hands
//   3 dagger     type 3, either hand, 1 hand
//   4 arrows     type 7, stackable, price 100, place 6
//   5 ring       type 4, place 7
//   6 shield     type 5, place 6, 1 hand, fixed during combat
//   7 robe       type 6, place 2, class 2 and sex 1 only
//   8 heirloom   type 0, cannot be thrown away
//   9 torch      type 22, place 9
//  10 flame      type 8, picture count 3 from picture 40
//  11 broken gfx type 8, picture count 3 from picture 62 (ITEMGFX has 64)
//  12..39        type 9, price 100 x number, one of each for full backpacks
//  40 crown      type 9, bonuses 255, a spell, price 65535 (rating 5885)
// Every item may be worn by every class and sex unless noted.
#pragma once

#include <cstring>
#include <ostream>

#include "party_fixture.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/actions.h"
#include "support/action_chains.h"
#include "src/invento.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace item_test {

using namespace party_test;

enum : uint16_t {
    HELM = 1, AXE, DAGGER, ARROWS, RING, SHIELD, ROBE, HEIRLOOM, TORCH, FLAME, BAD_GFX, FIRST_FILLER,
    CROWN = 40, ITEM_COUNT = 40
};
constexpr uint32_t kGfxPictures = 64;

// A packet as the tests compare it.
struct P {
    int quantity = 0, item = 0, flags = 0, charges = 0;
    bool operator==(const P&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const P& p) {
    return o << "{q" << p.quantity << " item" << p.item << " f" << p.flags << " c" << p.charges << "}";
}

class ItemMoves : public ItemDir {
protected:
    void SetUp() override {
        ItemDir::SetUp();
        std::vector<Record> items;
        for (uint16_t n = 1; n <= ITEM_COUNT; n++) {
            Record r = item_record();
            r.u8(4, 0xFF).u32(36, 0xFFFFFFFF).u8(29, 1).u16(34, uint16_t(n % kGfxPictures));
            items.push_back(r);
        }
        auto item = [&](uint16_t n) -> Record& { return items[n - 1]; };
        item(HELM).u8(1, 1).u8(2, 1).u16(32, 300);
        item(AXE).u8(1, 2).u8(2, 10).u8(5, 2);
        item(DAGGER).u8(1, 3).u8(2, 10).u8(5, 1);
        item(ARROWS).u8(1, 7).u8(2, 6).u8(27, ITEM_FLAG_STACKABLE).u16(32, 100);
        item(RING).u8(1, 4).u8(2, 7);
        item(SHIELD).u8(1, 5).u8(2, 6).u8(5, 1).u8(27, ITEM_FLAG_COMBAT_FIXED);
        item(ROBE).u8(1, 6).u8(2, 2).u8(4, 1 << 1).u32(36, 1u << 2);
        item(HEIRLOOM).u8(1, 0).u8(27, ITEM_FLAG_KEEP);
        item(TORCH).u8(1, 22).u8(2, 9);
        item(FLAME).u8(1, 8).u8(29, 3).u16(34, 40);
        item(BAD_GFX).u8(1, 8).u8(29, 3).u16(34, 62);
        for (uint16_t n = FIRST_FILLER; n < CROWN; n++) item(n).u8(1, 9).u16(32, uint16_t(100 * n));
        item(CROWN).u8(1, 9).u8(6, 255).u8(7, 255).u8(9, 255).u8(11, 255).u8(22, 1).u16(32, 65535);
        put_item_files(item_list(items), Bytes(ITEM_COUNT * 60, 0));
        Bytes gfx(kGfxPictures * ITEM_PICTURE_SIZE);
        for (size_t i = 0; i < gfx.size(); i++) gfx[i] = uint8_t(i / ITEM_PICTURE_SIZE);
        put_bytes("XLDLIBS/ITEMGFX", gfx);
        mount();
        ASSERT_EQ(Init_items(), 1);
        Recorded_system_messages = {};
        DebugSwitch = 0;
        In_combat = 0;
        Inventory_open = 0;
        Inventory_member = 0;
        Inventory_data_handle = 0;
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
    }
    void TearDown() override {
        Stop_action_watch();
        DebugSwitch = 0;
        In_combat = 0;
        Inventory_open = 0;
        Inventory_member = 0;
        Inventory_data_handle = 0;
        std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
        std::memset(PartyList, 0, sizeof PartyList);
        EXPECT_EQ(claimed_handles(), 0);
        ItemDir::TearDown();
    }

    // A character record (sex, race, class) with the packets given as
    // {slot, quantity, item, packet flags}, in a memory handle.
    struct Slot {
        uint16_t slot;
        uint8_t quantity;
        uint16_t item;
        uint8_t flags = 0;
    };
    uint32_t character(const std::vector<Slot>& slots, uint8_t race = 0, uint8_t sex = 0, uint8_t cls = 0) {
        Record r = character_record();
        r.u8(1, sex).u8(2, race).u8(3, cls);
        for (const Slot& s : slots) put_packet(r, slot_at(s.slot), s.quantity, s.item, s.flags, uint8_t(s.slot));
        return handle_with(std::string(r.bytes.begin(), r.bytes.end()));
    }
    // A full backpack: fillers in every backpack slot not given.
    uint32_t full_character(std::vector<Slot> slots, uint16_t first_filler = FIRST_FILLER) {
        for (uint16_t s = 10; s <= 33; s++) {
            bool given = false;
            for (const Slot& g : slots) given |= g.slot == s;
            if (!given) slots.push_back({s, 1, uint16_t(first_filler + s - 10)});
        }
        return character(slots);
    }

    static P read_packet(const ItemPacket& p) { return P{p.quantity, p.item, p.flags, p.charges}; }
    P slot(uint32_t handle, uint16_t s) {
        const std::string b = handle_bytes(handle);
        ItemPacket p;
        std::memcpy(&p, b.data() + slot_at(s), sizeof p);
        return read_packet(p);
    }
    // Whether the packet's six bytes are all zero.
    bool cleared(uint32_t handle, uint16_t s) {
        const std::string b = handle_bytes(handle);
        return b.substr(slot_at(s), 6) == std::string(6, '\0');
    }
    // A packet in the test's static data.
    static ItemPacket& loose(uint8_t quantity, uint16_t item, uint8_t flags = 0, uint8_t charges = 0) {
        static ItemPacket packets[4];
        static int next = 0;
        ItemPacket& p = packets[next++ % 4];
        p = ItemPacket{quantity, charges, 0, flags, item};
        return p;
    }
    static uint32_t at(const ItemPacket& p) { return Game_ToGame(&p); }
};

}  // namespace item_test
