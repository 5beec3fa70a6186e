// The party's gold and food: every member carries his or her own coins and
// rations (u16 each in CharacterData); the rest of the game deals in totals
// over the present members, dead ones included. Setting a total spreads the
// difference over the members, each held between 0 and 32767.
//
// Spreading d = new total - current total over the members (receiving for
// d > 0, giving for d < 0), in passes of n portions: in slot order each
// present member's share is what is left divided by the portions left
// (truncated), limited by its room (32767 - value; an over-full member gets
// a negative room and gives back its surplus) or by what it holds. A member
// without room (or without anything to give) is passed over and keeps its
// portion for the next pass. The first pass has one portion per present
// member for gold, one per present plus one per living member for food.
// Passes go on while something is left and some member can still take (or
// give) it; only what no member can take or give is dropped.
#pragma once

#include <cstdint>

constexpr int32_t MEMBER_PURSE_LIMIT = 32767;

int32_t Get_party_gold();
void Set_party_gold(int32_t total);
// How much more gold the present members' purses can take (0 when all are full).
int32_t Party_gold_room();
int32_t Get_party_food();
void Set_party_food(int32_t total);
