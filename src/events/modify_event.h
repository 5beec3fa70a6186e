// The Modify event (type 13): changes one value of the world or the party,
// chosen by byte 1 (the kind), and keeps the outcome in the top context's
// result bit, which it sets first and clears only when a change is refused.
// It never changes the block's next field.
//
//   KIND  CHANGE                                   WORD 6        BYTE 3   BYTE 2
//   0     quest flag (bit array 0)                 bit           -        bit mode
//   1     chain switch (array 4, (map-1)x250+chain) map, 0 current chain  bit mode
//   2, 3  door flag (array 2), chest flag (1)      bit           -        bit mode
//   4     NPC switch (array 3, (map-1)x96+slot)    map, 0 current slot    bit mode
//   5     a character joins (refused: bit clear)   character     -        -
//   6     the party's count of an item             item          amount   value mode
//   8     word flag (array 5; array 6 too while a conversation runs)
//   11    the current map's light mode (stored only)
//   15,16 party gold, food, at most 196602 (refused: bit clear)
//   18    hour (set: word 6 mod 24; pass: word 6 hours)
//   26    active member (bit clear unless it became active)
//   27    day (set: word 6 mod 30; pass: word 6 days)
//   28    event variable word 6 < 300, at most 255  variable      amount   value mode
//   30    time steps (pass: word 6 steps; set: see below)
// Every other kind changes nothing and leaves the result bit set.
//
// The clock kinds take byte 2 = 3 (set) or 4 (let time pass); other modes
// change nothing. Setting clears the hours without rest and the sub-step
// accumulator, sets both step counters from the hour and minute, and updates
// the map's light. Kind 30 set makes word 6 mod 48 the step within the
// current hour: both step counters become hour x 48 + that step and the
// minute follows from it as the clock sets it. Passing clears the hours
// without rest before and after, stops the repetitions of days and steps
// once the game is being left (quit, game over, leave game), sets the stop
// bit of a map chain whose map was left meanwhile, and updates the light.
#pragma once

#include <cstdint>

// Gold and food of the party: six members of at most 32767 each.
constexpr int32_t PARTY_PURSE_MAXIMUM = 196602;

void Modify_event();
