// The party's members in memory: their handles per party slot, the party
// loading of a new or loaded game and its release, the slot test and the
// member keys.
//
// PartyMemberHandleSet (24 bytes; slot m = 1-6 at index m - 1; 0 = none):
//   OFFSET SIZE MEANING
//   0      4    character data (PRTCHAR0.XLD, from CURRENT; sub-file = character)
//   4      4    small portrait (SMLPORT0.XLD; sub-file = byte 10 of the record)
//   8      2x4  event sets 0 and 1 (EVNTSET0.XLD; words 18 and 20 of the record)
//   16     2x4  their event texts (EVNTTXT0.XLD; the same numbers)
// A number 0 gives handle 0.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PartyMemberHandleSet {
    uint32_t character_data;
    uint32_t small_portrait;
    uint32_t event_sets[2];
    uint32_t event_texts[2];
};
#pragma pack(pop)
static_assert(sizeof(PartyMemberHandleSet) == 24);
static_assert(offsetof(PartyMemberHandleSet, small_portrait) == 4);
static_assert(offsetof(PartyMemberHandleSet, event_sets) == 8);
static_assert(offsetof(PartyMemberHandleSet, event_texts) == 16);

extern PartyMemberHandleSet PartyMemberHandles[6];
// Character-data handle of party member 1-6 (0 for an empty slot).
inline uint32_t Member_character_data(uint16_t member) { return PartyMemberHandles[member - 1].character_data; }
// Character-data handle of the active member, 0 while none is active (also
// when the active-member word names no slot 1-6 or an empty one).
extern uint32_t ActiveMemberHandle;

// The member-key codes.
constexpr uint16_t MEMBER_KEY_FIRST = 49;          // "1"
constexpr uint16_t MEMBER_INVENTORY_KEY_FIRST = 257;  // F1
// Conditions that keep the inventory closed: bit 5.
constexpr uint16_t CONDITION_INVENTORY_CLOSED = 5;
constexpr uint16_t SYSTEM_TEXT_INVENTORY_CLOSED = 757;

// Loads the party's data: the clock's time steps, then in four batches the
// records, portraits, event sets and event texts of slots 1-6, then the
// status area's member row. 1, or 0 after game error 4 of src\prtlogic at
// line 338, 371, 398 or 407; the batches before the failing one stay loaded,
// the failing one leaves its handles 0.
uint16_t Load_party_data();
// For every present member: kills the record's handle (so the next load
// reads CURRENT) and frees the other five.
void Free_party_data();
// 1 when member is 1-6 and its slot holds a character, else 0.
uint16_t Party_member_present(uint16_t member);
// Key method helper of the map views and the combat screen: `event` is the
// game address of the key's InputEvent. Keys 1-6 make the member active,
// F1-F6 open its inventory. 1 for these twelve keys, whether or not anything
// happened; 0 for every other key. The object handle is not used.
uint16_t Handle_party_member_keys(uint16_t object, uint32_t event);
