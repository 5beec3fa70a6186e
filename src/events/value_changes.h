// Value changes: the mode arithmetic that every numeric change made by
// events goes through, its feasibility test, and the two routines that
// change how many of an item a character or the whole party carries.
//
// ValueChangeMode (the mode byte of an event; for bits 0 clear, 1 set,
// 2 toggle):
//   0 zero, 1 fill (the maximum), 2 keep, 3 set (the amount), 4 add capped
//   at the maximum, 5 subtract floored at 0, 6 and 7 add or subtract a
//   percentage, 8 and above keep.
// Apply_value_change takes percentages of the current value and lets mode 3
// exceed the maximum; Apply_bounded_value_change (values that have their own
// maximum) takes percentages of the maximum and caps mode 3. A percentage is
// amount x base / 100 truncated toward zero. Sums, differences and products
// are computed in 64 bits, capped and floored as the mode says and then held
// to the signed 32-bit range, so no input overflows.
#pragma once

#include <cstdint>

enum : uint16_t {
    VALUE_ZERO = 0,
    VALUE_FILL = 1,
    VALUE_KEEP = 2,
    VALUE_SET = 3,
    VALUE_ADD = 4,
    VALUE_SUBTRACT = 5,
    VALUE_ADD_PERCENT = 6,
    VALUE_SUBTRACT_PERCENT = 7,
};

// The largest item count the item routines deal in.
constexpr int32_t ITEM_COUNT_MAXIMUM = 2147483647;
// Where the flying item icon starts or ends on the conversation screen: the
// party's side and the partner's side.
constexpr int16_t ITEM_FLIGHT_PARTY_X = 22, ITEM_FLIGHT_PARTNER_X = 328, ITEM_FLIGHT_Y = 13;

int32_t Apply_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount);
int32_t Apply_bounded_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount);
// 1 when Apply_value_change may be applied: 0 for mode 3 above the maximum,
// mode 4 or 6 whose sum exceeds it, mode 5 or 7 that would go below 0.
uint16_t Check_value_change(int32_t current, int32_t maximum, uint16_t mode, int32_t amount);

// How many of the item the character (memory handle of its record) carries,
// equipped and in the backpack, changed by the mode. Removal takes one item
// at a time, body slots 1-9 first, then backpack slots 10-33. Adding builds
// packets of at most 99 and puts them into the backpack; when nothing goes
// in, the cheapest backpack stack is thrown away and the packet tried again.
// Adding ends when nothing can be thrown away, or when the stack thrown away
// was of the item being added (that makes no room for it). 1 when the counts
// were equal, every item was removed, or some item went in or was made room
// for; 0 when the check refused or nothing at all could be placed. In a
// conversation outside combat the difference flies across the screen.
uint16_t Change_item_count(uint32_t character, uint16_t item, int32_t amount, uint16_t mode);
// The same over the present members together: removal member by member in
// slot order; adding one item per member per pass, with
// Make_party_backpack_room between passes. Adding ends when that finds no
// room, when the pass right after it placed nothing, or when the room it
// made was made by throwing the item itself away. 1 only when every item
// was removed or added (or the totals were equal).
uint16_t Change_party_item_count(uint16_t item, int32_t amount, uint16_t mode);
