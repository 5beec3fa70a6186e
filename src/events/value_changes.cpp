// Value changes and item counts; see value_changes.h.
#include "src/events/value_changes.h"

#include <algorithm>
#include <limits>

#include "platform/gamemem.h"
#include "src/backpack.h"
#include "src/dialogue_state.h"
#include "src/game_state.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/item_icons.h"
#include "src/itmlogic.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"

namespace {

constexpr int64_t kStackLimit = 99;
constexpr uint16_t kLastSlot = FIRST_BACKPACK_SLOT + BACKPACK_SLOT_COUNT - 1;

int32_t to_int32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t percent(int64_t amount, int64_t base) { return amount * base / 100; }

// The arithmetic both apply routines share; `base` is what a percentage is
// taken of, `set` what mode 3 gives.
int32_t apply(int64_t current, int64_t maximum, uint16_t mode, int64_t amount, int64_t base, int64_t set) {
    switch (mode) {
    case VALUE_ZERO: return 0;
    case VALUE_FILL: return to_int32(maximum);
    case VALUE_SET: return to_int32(set);
    case VALUE_ADD: return to_int32(std::min(current + amount, maximum));
    case VALUE_SUBTRACT: return current < amount ? 0 : to_int32(current - amount);
    case VALUE_ADD_PERCENT: return to_int32(std::min(current + percent(amount, base), maximum));
    case VALUE_SUBTRACT_PERCENT: {
        const int64_t p = percent(amount, base);
        return current < p ? 0 : to_int32(current - p);
    }
    default: return to_int32(current);
    }
}

uint16_t item_count(uint32_t character, uint16_t item) {
    return uint16_t(Count_equipped_item(character, item) + Count_backpack_item(character, item));
}

// The item number in slot s of the character, 0 when empty or unreadable.
uint16_t item_in_slot(uint32_t character, uint16_t s) {
    item_claims::Character c(character);
    if (!c) return 0;
    const ItemPacket& p = *c.packet(s);
    return p.quantity ? p.item : 0;
}

// Takes one item from slot s when it holds the item; true when it did.
bool take_one(uint32_t character, uint16_t s, uint16_t item) {
    if (item_in_slot(character, s) != item) return false;
    Remove_items_from_slot(character, s, 1);
    return true;
}

// Removes up to `count` items, body slots first, one at a time; what is left.
int64_t remove_items(uint32_t character, uint16_t item, int64_t count) {
    for (uint16_t s = 1; s < FIRST_BACKPACK_SLOT && count > 0; s++)
        if (take_one(character, s, item)) count--;
    for (uint16_t s = FIRST_BACKPACK_SLOT; s <= kLastSlot && count > 0; s++)
        while (count > 0 && take_one(character, s, item)) count--;
    return count;
}

int64_t party_count(uint16_t item) {
    int64_t total = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m)) total += item_count(Member_character_data(m), item);
    return total;
}

// The difference flies across the conversation screen: items taken from the
// party toward the partner, items given to it from the partner.
void show_flight(uint16_t item, int64_t before, int64_t after) {
    if (!Dialogue.active || In_combat || before == after) return;
    ItemPacket p{};
    const int64_t difference = before > after ? before - after : after - before;
    Build_item_packet(Game_ToGame(&p), item, uint16_t(std::min<int64_t>(difference, kStackLimit)));
    if (after < before)
        Draw_item_icon(Game_ToGame(&p), ITEM_FLIGHT_PARTY_X, ITEM_FLIGHT_Y, ITEM_FLIGHT_PARTNER_X, ITEM_FLIGHT_Y);
    else
        Draw_item_icon(Game_ToGame(&p), ITEM_FLIGHT_PARTNER_X, ITEM_FLIGHT_Y, ITEM_FLIGHT_PARTY_X, ITEM_FLIGHT_Y);
}

}  // namespace

int32_t Apply_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount) {
    return apply(current, maximum, mode, amount, current, amount);
}

int32_t Apply_bounded_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount) {
    return apply(current, maximum, mode, amount, maximum, std::min(amount, maximum));
}

uint16_t Check_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount) {
    const int64_t c = current, m = maximum, a = amount;
    switch (mode) {
    case VALUE_SET: return a > m ? 0 : 1;
    case VALUE_ADD: return c + a > m ? 0 : 1;
    case VALUE_SUBTRACT: return c < a ? 0 : 1;
    case VALUE_ADD_PERCENT: return c + percent(a, c) > m ? 0 : 1;
    case VALUE_SUBTRACT_PERCENT: return c < percent(a, c) ? 0 : 1;
    default: return 1;
    }
}

uint16_t Change_item_count(uint32_t character, uint16_t item, int32_t amount, uint16_t mode) {
    const int32_t old = item_count(character, item);
    if (!Check_value_change(old, ITEM_COUNT_MAXIMUM, mode, amount)) return 0;
    const int32_t target = Apply_value_change(old, ITEM_COUNT_MAXIMUM, mode, amount);
    if (target == old) return 1;
    uint16_t done = 0;
    if (target < old) {
        if (remove_items(character, item, int64_t(old) - target) == 0) done = 1;
    } else {
        int64_t to_add = int64_t(target) - old;
        while (to_add > 0) {
            const uint16_t n = uint16_t(std::min(to_add, kStackLimit));
            ItemPacket p{};
            Build_item_packet(Game_ToGame(&p), item, n);
            // An item the item list does not hold can never be placed.
            if (Item_packet_is_empty(Game_ToGame(&p))) break;
            to_add -= n;
            Add_items_to_backpack(character, Game_ToGame(&p));
            const uint16_t left = Item_packet_is_empty(Game_ToGame(&p)) ? 0 : p.quantity;
            if (left == n) {
                // Nothing went in: make room by throwing the cheapest stack
                // away, unless that stack is the item itself.
                const uint16_t before = Count_backpack_item(character, item);
                if (!Discard_cheapest_backpack_item(character)) break;
                done = 1;
                if (Count_backpack_item(character, item) < before) break;
            }
            done = 1;
            to_add += left;
        }
    }
    if (done) show_flight(item, old, item_count(character, item));
    return done;
}

uint16_t Change_party_item_count(uint16_t item, int32_t amount, uint16_t mode) {
    const int64_t total = party_count(item);
    const int32_t current = int32_t(total);
    if (!Check_value_change(current, ITEM_COUNT_MAXIMUM, mode, amount)) return 0;
    const int32_t target = Apply_value_change(current, ITEM_COUNT_MAXIMUM, mode, amount);
    if (target == current) return 1;
    uint16_t done = 0;
    if (target < current) {
        int64_t to_remove = int64_t(current) - target;
        for (uint16_t m = 1; m <= PARTY_SLOTS && to_remove > 0; m++) {
            if (!Party_member_present(m)) continue;
            const uint32_t character = Member_character_data(m);
            const int64_t take = std::min<int64_t>(item_count(character, item), to_remove);
            to_remove -= take - remove_items(character, item, take);
        }
        if (to_remove == 0) done = 1;
    } else {
        int64_t to_add = int64_t(target) - current;
        bool after_room = false;
        while (to_add > 0) {
            bool placed = false;
            for (uint16_t m = 1; m <= PARTY_SLOTS && to_add > 0; m++) {
                if (!Party_member_present(m)) continue;
                ItemPacket p{};
                Build_item_packet(Game_ToGame(&p), item, 1);
                if (Item_packet_is_empty(Game_ToGame(&p))) return 0;  // not an item of the list
                Add_items_to_backpack(Member_character_data(m), Game_ToGame(&p));
                if (!Item_packet_is_empty(Game_ToGame(&p))) continue;
                placed = true;
                to_add--;
            }
            if (to_add == 0) {
                done = 1;
                break;
            }
            // A pass right after room was made that placed nothing: the item
            // never fits.
            if (after_room && !placed) break;
            const int64_t before = party_count(item);
            if (!Make_party_backpack_room()) break;
            // Room made by throwing the item itself away is no room for it.
            if (party_count(item) < before) break;
            after_room = true;
        }
    }
    if (done) show_flight(item, total, party_count(item));
    return done;
}
