// STAND-IN of the party services that the text system and the character
// accessors use, until the party logic lands: the members' handles, the
// level-up check and the flag arrays. The real work replaces the bodies and
// keeps the names. The character record and its accessors are in
// prtlogic.h, the item records in itmlogic.h.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// Per party slot 1 to 6 (index slot - 1): the character-data handle and the
// small portrait's handle.
struct PartyMemberHandleSet {
    uint32_t character_data;
    uint32_t small_portrait;
};
#pragma pack(pop)
static_assert(sizeof(PartyMemberHandleSet) == 8);

extern PartyMemberHandleSet PartyMemberHandles[6];
// 1 when party slot member (1-6) holds a member, else 0. The stand-in
// reads the slot's character handle.
uint16_t Party_member_present(uint16_t member);

// Character-data handle of the active member, 0 while none is active.
extern uint32_t ActiveMemberHandle;
// The party's level-up check, run by Set_experience. The stand-in only
// counts its calls.
void Check_party_level_up();
extern uint32_t Standin_level_up_checks;

// Flag arrays, types 0 to 8. Only the dialogue's word flags (types 5, 6
// and 8, 1500 bits each) exist here; their addresses are 0 outside a
// conversation. Errors (game errors, src\prtlogic): 17 type above 8,
// 22 array not allocated, 18 bit out of range, 16 illegal mode.
constexpr int BIT_ARRAY_TYPES = 9;
extern uint32_t Bit_array_addresses[BIT_ARRAY_TYPES];
uint32_t Read_bit(uint16_t type, uint32_t bit);
void Modify_bit(uint16_t type, uint32_t bit, uint16_t mode);
