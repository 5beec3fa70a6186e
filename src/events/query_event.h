// The Query event (type 12): evaluates one condition, chosen by byte 1 (the
// query type), and lets the chain go on with next when it holds and with
// word 8 when it does not (0xFFFF: the chain ends). It changes nothing but
// the course of the chain, apart from type 7 using up the used item and
// type 13 flagging the spoken word's numbers when they hold.
//
// Types that compare pass (value, byte 2, reference) to Compare_query_value;
// the reference is word 6 unless noted.
//   TYPE  CONDITION                     TYPE  CONDITION
//   0     quest flag word 6             22-24 a present member of sex, class,
//   1     chain byte 3 of map word 6          race word 6
//         (0 current) switched off      25    active member speaks language
//   2, 3  door, chest flag word 6             word 6 mod 32 (8-31 never)
//   4     NPC byte 3 of map word 6 off  26    character word 6 is active
//   5     character word 6 in the party 27    cmp(day mod byte 3 (0: day))
//   6     cmp(items word 6 the present  28    cmp(event variable word 6, byte 3);
//         members carry, byte 3)              above 299 holds
//   7     used item word 6 (map chain)  29    cmp(map number)
//   8     word flag word 6              30    cmp(step of the day)
//   9     the result bit                31    the question word 6 answered with
//   10    time passes by resting              the first button
//   11    cmp(the map's light mode)     33    the party can see (light mode 1:
//   12    cmp(view direction; byte 3          light 25 or more)
//         255 the party, else NPC slot) 34    the conversation action is in the
//   13    spoken word word 6 (map chain)      dialogue log (event-set chain)
//   14    trigger value = word 6 (map)  35    never
//   15,16 cmp(party gold, food; sums    36    used item of item type word 6 (map)
//         above 65535 count as 65535)   38,39 cmp(skill, attribute byte 3 of the
//   17    cmp(rand() mod 100)                 active member)
//   18    cmp(hour mod byte 3 (0: hour))40    the map is 2D
//   19    cmp(level of active member)   41,42 cmp(X, Y; byte 3 as type 12)
//   20    trigger mode = word 6 (map)   43    cmp(number entered; the debug
//   21    in party and able to act            switch holds without asking)
//   32, 37, 44-255 always hold. An NPC slot above 95 (not 255), a skill above
//   3 or an attribute above 8 makes the condition false. Types 7, 13 and 36
//   show system text 431 (7, 36) or 432 (13) when they fail and word 8 is
//   0xFFFF.
#pragma once

#include <cstdint>

// CompareMode: 1 <, 2 <=, 3 =, 4 >=, 5 >; others never hold. Value and
// reference compare as unsigned 16-bit numbers (the value's low 16 bits).
uint16_t Compare_query_value(uint32_t value, uint16_t mode, uint16_t reference);
// A result whose low 16 bits are 0 sends the top context's chain to word 8.
void Finish_query(uint32_t result);
void Query_event();
