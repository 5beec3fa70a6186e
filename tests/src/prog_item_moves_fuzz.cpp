// Fuzz program of the item moves over any item list, any ITEMGFX size and
// any character record, as a saved game may hold them
// (tests/support/fuzz_driver.h): takes and puts of every kind, backpack
// merging, room, discarding, curses and item flights; the loot list's takes,
// puts and tidying, a leaving member's goods (the loot screen's push refused
// at a full module stack, so they go back at once) and the gold and food
// owners' amounts.
//
// Input: byte 0 x 8 bytes of item list, byte 1 x 64 the ITEMGFX size, byte 2
// the debug switch (bit 0) and the combat flag (bit 1); then 940 bytes of
// character record (padded with 0), then 6 bytes of a loose packet. The
// operations and their arguments are drawn from a generator seeded with the
// input.
//
// After every operation: units of each item number are neither made nor lost
// except where the operation removes them (a take without destination, a
// discard, destroyed curses); no stack grows past 99 in a merge, an add or a
// put unless the source or a stack was larger already; a take hands the
// destination the units the slot lost; a take, an equip or a put into slot
// 1-33 succeeds exactly when units moved; room stays at most 24 x 99;
// nothing is left claimed and the memory manager's chains stay sound. The
// loot list's packets count as units too; a put into it never changes
// another item's packet and never wraps a quantity; its count stays at most
// 792; a leaving member keeps its gold and food; an icon's owner never rises
// above 32767 by a drop. A chest's data of any length is made 148 bytes
// (zeros after what was read) with no stack above 99; a chest take hands
// over what the slot lost, a chest put never changes another item's packet,
// never wraps a quantity and makes or loses no units. A merchant's stock of
// any length is made 144 bytes the same way, bytes read kept; its room stays
// at most 2376; adding a packet to it makes or loses no units, fills no slot
// past 99 that was not there already, never adds to an unlimited (255) slot
// and clears an emptied packet; a buying price is never 0.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/backpack.h"
#include "src/chest.h"
#include "src/merchant.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/actions.h"
#include "src/invento.h"
#include "src/item_actions.h"
#include "src/item_icons.h"
#include "src/game.h"
#include "src/gold_food.h"
#include "src/invitems.h"
#include "src/loot.h"
#include "src/ui/userface.h"
#include "src/itmlogic.h"
#include "src/overlay.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "item_moves";

namespace {

using fuzz::check;
std::mt19937_64 g_rng;
uint64_t g_operations = 0;
uint32_t g_screen = 0;
ItemPacket g_loose;
ItemPacket g_destination;

uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

uint32_t handle_with(const uint8_t* data, uint32_t size) {
    const uint32_t h = MEM_AllocDefault(size ? size : 1);
    check(h != 0, "no memory for the input");
    uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
    std::memset(p, 0, size ? size : 1);
    if (size) std::memcpy(p, data, size);
    MEM_ReleasePointer(h);
    return h;
}

// Units per item number over the record's slots and the loose packets
// (empty packets count nothing).
std::map<uint16_t, uint32_t> units(uint32_t character) {
    std::map<uint16_t, uint32_t> u;
    const CharacterData* c = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
    auto add = [&](const ItemPacket& p) {
        if (p.item && p.quantity) u[p.item] += p.quantity;
    };
    for (const ItemPacket& p : c->body) add(p);
    for (const ItemPacket& p : c->backpack) add(p);
    add(g_loose);
    add(g_destination);
    if (Loot_list_handle)
        for (uint16_t n = 0; n < Loot_item_count; n++) add(Game_ToHostAs<const ItemPacket>(MEM_GetPointer(Loot_list_handle))[n]);
    return u;
}

ItemPacket loot_packet(uint16_t n) {
    return n >= 1 && n <= Loot_item_count ? Game_ToHostAs<const ItemPacket>(MEM_GetPointer(Loot_list_handle))[n - 1]
                                          : ItemPacket{};
}

uint32_t slot_address(uint32_t character, uint16_t slot) {
    return MEM_GetPointer(character) + Character_slot_offset(slot);
}

void one_operation(uint32_t character) {
    g_destination = ItemPacket{};
    const uint8_t loose_before = g_loose.quantity;
    const auto before = units(character);
    const CharacterData* c = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
    uint8_t stacks_before[24];
    for (int i = 0; i < 24; i++) stacks_before[i] = c->backpack[i].quantity;
    bool may_lose = false, may_make = false, may_stack_check = false;
    const uint16_t slot = uint16_t(rnd(36));
    const uint16_t quantity = uint16_t(rnd(4) ? rnd(30) : g_rng());
    switch (rnd(18)) {
    case 0: {
        const bool to_destination = rnd(2);
        const uint8_t held = slot >= 1 && slot <= 33 ? Game_ToHostAs<ItemPacket>(slot_address(character, slot))->quantity : 0;
        const uint32_t taken =
            Take_item_from_slot(character, slot, quantity, to_destination ? Game_ToGame(&g_destination) : 0);
        const uint8_t left = slot >= 1 && slot <= 33 ? Game_ToHostAs<ItemPacket>(slot_address(character, slot))->quantity : 0;
        if (to_destination && g_destination.quantity)
            check(uint8_t(held - left) == g_destination.quantity, "destination got other units than removed");
        // A refused take (cursed, fixed in combat) moves nothing.
        check(taken ? held != left : held == left, "a take's result differs from what moved");
        may_lose = !to_destination;
        break;
    }
    case 1: {
        const uint32_t put = Put_item_into_slot(character, slot, quantity, Game_ToGame(&g_loose));
        if (slot >= 1 && slot <= 33)
            check((put != 0) == (g_loose.quantity != loose_before), "a put's result differs from what moved");
        may_stack_check = true;
        break;
    }
    case 2: Add_items_to_backpack(character, Game_ToGame(&g_loose)); may_stack_check = true; break;
    case 3: {
        const uint16_t moved = Put_items_into_backpack_slot(character, Game_ToGame(&g_loose), uint16_t(rnd(26)), quantity);
        check(moved == uint8_t(loose_before - g_loose.quantity), "a put reported other units than moved");
        may_stack_check = true;
        break;
    }
    case 4: Remove_items_from_slot(character, slot, quantity); may_lose = true; break;
    case 5: {
        const uint16_t s = uint16_t(rnd(11));
        const bool was_empty = s >= 1 && s <= 9 && Item_packet_is_empty(slot_address(character, s));
        const uint16_t equipped = Equip_item_from_packet(character, Game_ToGame(&g_loose), s);
        check(equipped == (was_empty && loose_before != 0 && g_loose.quantity != loose_before),
              "an equip's result differs from what moved");
        check(equipped || g_loose.quantity == loose_before, "a refused equip moved units");
        break;
    }
    case 6: {
        MEM_ClaimPointer(character);
        const uint16_t n = Merge_item_stacks(slot_address(character, 10), uint16_t(rnd(25)));
        MEM_ReleasePointer(character);
        check(n <= 24, "more packets occupied than there are");
        may_stack_check = true;
        break;
    }
    case 7: check(Get_backpack_room_for_item(character, uint16_t(g_rng())) <= 24 * 99, "room above 24 x 99"); break;
    case 8: Discard_cheapest_backpack_item(character); may_lose = true; break;
    case 9:
        Has_cursed_equipment(character);
        Destroy_cursed_equipment(character);
        check(Has_cursed_equipment(character) == 0, "a curse survived");
        may_lose = true;
        break;
    case 10: {
        Inventory_data_handle = character;
        static ItemPacket probe;
        probe = ItemPacket{1, 0, 0, 0, uint16_t(g_rng())};
        if (const uint32_t d = Get_item_data(Game_ToGame(&probe))) {
            const uint16_t s = Find_body_slot_for_item(d);
            check(s == 0xFFFF || (s >= 1 && s <= 9), "body slot out of range");
            Release_item_data();
        }
        Find_equipped_item_type(character, uint16_t(rnd(30)));
        break;
    }
    case 12: {
        if (!Loot_list_handle) {
            check(Create_loot_list() == 1, "no loot list");
            const uint16_t n = uint16_t(rnd(30));
            for (uint16_t i = 0; i < n; i++) {
                MEM_ClaimPointer(character);
                static ItemPacket copy;
                copy = *Game_ToHostAs<ItemPacket>(slot_address(character, uint16_t(1 + rnd(33))));
                MEM_ReleasePointer(character);
                Add_loot_item(Game_ToGame(&copy));
            }
            may_make = may_lose = true;  // copies: units made, counted from the next operation on
        }
        const uint16_t n = uint16_t(rnd(Loot_item_count + 3u));
        const ItemPacket there = loot_packet(n);
        switch (rnd(3)) {
        case 0:
            check(Take_from_loot_list(n, quantity, Game_ToGame(&g_destination)) == 1, "a take did not say 1");
            check(g_destination.quantity == uint8_t(there.quantity - loot_packet(n).quantity) ||
                      (there.quantity == 0 && g_destination.quantity == 0),
                  "a loot take handed over other units than it removed");
            break;
        case 1: {
            check(Put_into_loot_list(n, quantity, Game_ToGame(&g_loose)) == 1, "a put did not say 1");
            const ItemPacket now = loot_packet(n);
            if (there.quantity && there.item)
                check(now.item == there.item && now.quantity >= there.quantity, "a put overwrote or wrapped a packet");
            check(uint32_t(now.quantity) + g_loose.quantity == uint32_t(there.quantity) + loose_before ||
                      n < 1 || n > Loot_item_count || !loose_before || !g_loose.item,
                  "a loot put made or lost units");
            break;
        }
        default:
            Tidy_loot_list();
            break;
        }
        check(Loot_item_count <= LOOT_MAX_PACKETS, "more than 792 loot packets");
        if (rnd(4) == 0) {
            Free_loot_list();
            may_lose = true;
        }
        break;
    }
    case 13: {
        const CharacterData* d = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
        const uint16_t gold = d->gold, food = d->food;
        const bool list_there = Loot_list_handle != 0;
        const uint16_t depth = Module_depth;
        Module_depth = UI_MODULE_LEVELS - 1;
        Collect_leaving_member_goods(character);
        Module_depth = depth;
        d = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
        check(d->gold == gold && d->food == food, "a leaving member's gold or food changed");
        check((Loot_list_handle != 0) == list_there, "a leaving member's list was kept or a battle's freed");
        check(Quit_flag == 0, "a leaving member ended the run");
        may_lose = true;  // what does not fit into the backpack is lost
        break;
    }
    case 14: {
        const uint16_t kind = uint16_t(rnd(7));
        const uint16_t before_amount = Get_owner_gold_food(kind, character);
        Carried_gold_food = uint16_t(g_rng());
        const uint16_t carried = Carried_gold_food;
        Drag_active = 1;
        Drop_gold_food_on_owner(kind, character, 0);
        const uint16_t after_amount = Get_owner_gold_food(kind, character);
        check(after_amount >= before_amount, "a drop took from the owner");
        check(after_amount == before_amount || after_amount <= GOLD_FOOD_OWNER_MAX, "an owner rose above 32767");
        check(uint32_t(after_amount - before_amount) + Carried_gold_food == carried,
              "a drop made or lost gold or food");
        if (Drag_active) End_item_drag();
        Carried_gold_food = 0;
        break;
    }
    case 15: {
        // A chest's data as a saved game may hold it, of any length: made
        // ready for the screen, then taken from and put into.
        std::vector<uint8_t> bytes(rnd(200));
        for (uint8_t& b : bytes) b = uint8_t(rnd(3) ? g_rng() : 0);
        Chest_data_handle = handle_with(bytes.data(), uint32_t(bytes.size()));
        Chest_event_data.flags = uint16_t(rnd(4));
        if (Prepare_chest_data(Chest_data_handle)) {
            check(MEM_GetBlockSize(Chest_data_handle) >= CHEST_DATA_SIZE, "a chest block below 148 bytes");
            auto packet = [](uint16_t n) {
                return n >= 1 && n <= CHEST_SLOTS
                           ? Game_ToHostAs<const ChestData>(MEM_GetPointer(Chest_data_handle))->slots[n - 1]
                           : ItemPacket{};
            };
            for (uint16_t n = 1; n <= CHEST_SLOTS; n++) {
                const ItemPacket p = packet(n);
                check(!p.item || !p.quantity || p.quantity <= 99, "a chest stack above 99 after loading");
                if (6u * n <= bytes.size())
                    check(std::memcmp(&p, bytes.data() + 6 * (n - 1), 6) == 0 || bytes[6 * (n - 1)] > 99,
                          "loading changed a packet");
                else if (6u * (n - 1) >= bytes.size())
                    check(p.quantity == 0 && p.item == 0, "the extension is not zero");
            }
            for (int k = 0; k < 4; k++) {
                const uint16_t n = uint16_t(rnd(CHEST_SLOTS + 2));
                const ItemPacket there = packet(n);
                const uint8_t loose = g_loose.quantity;
                g_destination = ItemPacket{};
                if (rnd(2)) {
                    Take_from_chest(n, quantity, Game_ToGame(&g_destination));
                    check(g_destination.quantity == uint8_t(there.quantity - packet(n).quantity),
                          "a chest take handed over other units than it removed");
                } else {
                    Put_into_chest(n, quantity, Game_ToGame(&g_loose));
                    const ItemPacket now = packet(n);
                    if (there.quantity && there.item)
                        check(now.item == there.item && now.quantity >= there.quantity &&
                                  (now.quantity <= 99 || now.quantity == there.quantity),
                              "a chest put overwrote or wrapped a packet");
                    // An empty packet (item 0 or quantity 0) holds no units.
                    auto held = [](const ItemPacket& q) { return q.item && q.quantity ? uint32_t(q.quantity) : 0u; };
                    check(held(now) + g_loose.quantity == held(there) + loose || !loose || !g_loose.item,
                          "a chest put made or lost units");
                }
            }
        }
        MEM_FreeMemory(Chest_data_handle);
        Chest_data_handle = 0;
        ERROR_ClearStack();
        may_lose = may_make = true;
        break;
    }
    case 16: {
        // A merchant's stock as a saved game may hold it, of any length.
        std::vector<uint8_t> bytes(rnd(200));
        for (uint8_t& b : bytes) b = uint8_t(rnd(3) ? g_rng() : 0);
        Merchant_data_handle = handle_with(bytes.data(), uint32_t(bytes.size()));
        if (Prepare_merchant_data(Merchant_data_handle)) {
            check(MEM_GetBlockSize(Merchant_data_handle) >= MERCHANT_DATA_SIZE, "a stock block below 144 bytes");
            const auto* read = Game_ToHostAs<const uint8_t>(MEM_GetPointer(Merchant_data_handle));
            for (size_t i = 0; i < MERCHANT_DATA_SIZE; i++)
                check(read[i] == (i < bytes.size() ? bytes[i] : 0), "loading changed the stock or its extension");
            const ItemPacket* stock = Game_ToHostAs<const ItemPacket>(MEM_GetPointer(Merchant_data_handle));
            std::vector<ItemPacket> before(stock, stock + MERCHANT_SLOTS);
            ItemPacket sold = g_loose;
            const uint32_t room = Get_merchant_room(sold.item);
            check(room <= 2376, "merchant room above 24 x 99");
            auto held = [](const ItemPacket& q, uint16_t item) {
                return q.item == item && q.quantity ? uint32_t(q.quantity) : 0u;
            };
            const uint16_t item = sold.item;
            uint32_t units_before = 0, units_after = 0;
            for (const ItemPacket& q : before) units_before += held(q, item);
            const bool had_units = sold.item && sold.quantity;
            const uint32_t loose_before = had_units ? sold.quantity : 0;
            Add_to_merchant_stock(Game_ToGame(&sold));
            stock = Game_ToHostAs<const ItemPacket>(MEM_GetPointer(Merchant_data_handle));
            for (uint16_t n = 0; n < MERCHANT_SLOTS; n++) {
                const ItemPacket& now = stock[n];
                const ItemPacket& was = before[n];
                units_after += held(now, item);
                check(now.quantity <= 99 || std::memcmp(&now, &was, sizeof now) == 0,
                      "a sale filled a stock slot past 99");
                if (was.quantity == 255 && was.item)
                    check(std::memcmp(&now, &was, sizeof now) == 0, "a sale added to an unlimited slot");
            }
            if (had_units) {
                check(units_after + (sold.item ? sold.quantity : 0) == units_before + loose_before,
                      "a sale made or lost units");
                check(sold.quantity != 0 || sold.item == 0, "an emptied packet was not cleared");
                check(loose_before - (sold.item ? sold.quantity : 0) <= room, "a sale put more than the room");
            }
        }
        check(Merchant_item_price(uint16_t(g_rng()), uint16_t(g_rng())) >= 1, "a buying price of 0");
        MEM_FreeMemory(Merchant_data_handle);
        Merchant_data_handle = 0;
        may_lose = may_make = true;
        break;
    }
    default: {
        MEM_ClaimPointer(character);
        static ItemPacket flying;
        flying = *Game_ToHostAs<ItemPacket>(slot_address(character, uint16_t(1 + rnd(33))));
        MEM_ReleasePointer(character);
        Draw_item_icon(Game_ToGame(&flying), int16_t(rnd(360)), int16_t(rnd(240)), int16_t(rnd(360)),
                       int16_t(rnd(240)));
        break;
    }
    }
    const auto after = units(character);
    for (const auto& [item, n] : after) {
        const auto was = before.find(item);
        check(may_make || (was != before.end() && n <= was->second) || n == 0, "units of an item were made");
    }
    if (!may_lose)
        for (const auto& [item, n] : before) {
            const auto now = after.find(item);
            check(now != after.end() && now->second == n, "units of an item were lost");
        }
    if (may_stack_check) {
        c = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
        uint8_t largest_before = loose_before;
        for (uint8_t q : stacks_before) largest_before = std::max(largest_before, q);
        for (const ItemPacket& p : c->backpack)
            check(p.quantity <= std::max<uint8_t>(99, largest_before), "a stack grew past 99");
    }
    for (const MemoryHandle& m : MEM_Handles) check(m.block == 0 || m.claims == 0, "a block was left claimed");
    g_operations++;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    g_screen = Game_ToGame(x86_calloc(1, sizeof(OPM)));
    check(OPM_New(360, 240, 1, g_screen, 0) == 1, "no screen");
    Current_OPM = g_screen;
}

void fuzz_one(const uint8_t* data, size_t size) {
    static const uint8_t kNothing = 0;
    if (!data) data = &kNothing;  // an empty input
    std::seed_seq seq(data, data + std::min<size_t>(size, 64));
    g_rng.seed(seq);
    uint8_t head[3] = {0, 0, 0};
    std::memcpy(head, data, std::min<size_t>(size, 3));
    size_t at = std::min<size_t>(size, 3);
    auto take = [&](size_t n) {
        const uint8_t* p = data + at;
        n = std::min(n, size - at);
        at += n;
        return std::make_pair(p, uint32_t(n));
    };
    DebugSwitch = head[2] & 1;
    In_combat = (head[2] >> 1) & 1;
    const auto [list, list_size] = take(size_t(head[0]) * 8);
    const auto [record, record_size] = take(CHARACTER_DATA_SIZE);
    const auto [loose, loose_size] = take(sizeof(ItemPacket));
    std::vector<uint8_t> gfx(size_t(head[1]) * 64, 0x33);
    std::vector<uint8_t> whole(CHARACTER_DATA_SIZE, 0);
    std::memcpy(whole.data(), record, record_size);
    g_loose = ItemPacket{};
    std::memcpy(&g_loose, loose, loose_size);
    g_destination = ItemPacket{};

    Item_list_handle = handle_with(list, list_size);
    Item_graphics_handle = handle_with(gfx.data(), uint32_t(gfx.size()));
    const uint32_t character = handle_with(whole.data(), CHARACTER_DATA_SIZE);
    for (int i = 0; i < 12; i++) one_operation(character);
    Free_loot_list();
    Loot_gold = Loot_food = 0;
    MEM_FreeMemory(character);
    MEM_FreeMemory(Item_list_handle);
    MEM_FreeMemory(Item_graphics_handle);
    Item_list_handle = Item_graphics_handle = 0;
    Inventory_data_handle = 0;
    for (const OverlayObject& o : GFX_overlays) check(!(o.flags & OVERLAY_FLAG_IN_USE), "a flight left its overlay");
    check(Action_stack_depth == 0, "an action was left on the stack");
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    check(ERROR_IsStackEmpty() == 1, "an error was reported");
}

void fuzz_teardown() {
    std::printf("item operations %llu\n", static_cast<unsigned long long>(g_operations));
    DebugSwitch = 0;
    In_combat = 0;
    Current_OPM = 0;
    OPM_Del(g_screen);
    x86_free(Game_ToHost(g_screen));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // Six items: 1 stackable, 2 either hand with 2 hands, 3 fixed during
    // combat, 4 with three pictures, 5 kept, 6 plain; a record holding them.
    std::string list(6 * 40, '\0');
    for (int n = 0; n < 6; n++) {
        list[40 * n + 1] = char(n + 3);
        list[40 * n + 2] = char(n == 1 ? 10 : n + 1);
        list[40 * n + 4] = char(0xFF);
        list[40 * n + 29] = char(n == 3 ? 3 : 1);
        list[40 * n + 34] = char(n);
        for (int b = 36; b < 40; b++) list[40 * n + b] = char(0xFF);
    }
    list[27] = 0x04;
    list[40 + 5] = 2;
    list[80 + 27] = 0x08;
    list[160 + 27] = 0x02;
    list[40 + 6] = 100;
    std::string record(940, '\0');
    const int packets[][3] = {{4, 1, 2}, {6, 1, 3}, {10, 95, 1}, {11, 97, 1}, {12, 1, 5}, {14, 60, 1}, {20, 1, 6}};
    for (const auto& p : packets) {
        record[736 + 6 * p[0]] = char(p[1]);
        record[736 + 6 * p[0] + 3] = char(p[0] == 6 ? 0x04 : 0);
        record[736 + 6 * p[0] + 4] = char(p[2]);
    }
    std::vector<std::string> seeds;
    for (char flags : {'\0', '\x01', '\x02'})
        seeds.push_back(std::string{char(30), char(8), flags} + list + record + std::string("\x1E\0\0\0\x01\0", 6));
    seeds.push_back(std::string{char(30), char(2), 0} + list + record + std::string("\x03\0\0\x02\x04\0", 6));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x63", 1), std::string("\x62", 1), std::string("\xFF", 1), std::string("\x04", 1),
            std::string("\x0A", 1), std::string("\x01\0", 2), std::string(6, '\0')};
}
