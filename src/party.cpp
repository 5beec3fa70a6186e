// The party's members in memory; see party.h.
#include "party.h"

#include <cstring>
#include <initializer_list>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/xftypes.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "src/statarea.h"

PartyMemberHandleSet PartyMemberHandles[6];
uint32_t ActiveMemberHandle = 0;

namespace {

const char kSource[] = "src\\prtlogic";

// One batch of the party loading into the handle fields at `field` of each
// set, `per_member` per slot. A failed batch leaves its fields 0: the
// loader gives its handles back, and a freed handle must not stay behind.
bool load_batch(uint16_t file_type, const uint16_t* list, int per_member, uint32_t PartyMemberHandleSet::*single,
                uint32_t (PartyMemberHandleSet::*pair)[2], uint16_t line) {
    const uint16_t count = uint16_t(PARTY_SLOTS * per_member);
    uint32_t handles[PARTY_SLOTS * 2] = {};
    const bool ok = Load_subfiles_skipping_zero(file_type, count, list, handles) != 0;
    for (int m = 0; m < PARTY_SLOTS; m++)
        for (int k = 0; k < per_member; k++) {
            uint32_t value = ok ? handles[m * per_member + k] : 0;
            if (single) PartyMemberHandles[m].*single = value;
            else (PartyMemberHandles[m].*pair)[k] = value;
        }
    if (!ok) Push_game_error(GAME_ERR_FILE_ACCESS, line, kSource);
    return ok;
}

// The small-portrait number of a record: byte 10, 0 when the handle holds
// no whole record.
uint16_t portrait_of(uint32_t character) {
    if (character == 0 || MEM_GetBlockSize(character) < CHARACTER_DATA_SIZE) return 0;
    const uint32_t data = MEM_ClaimPointer(character);
    const uint16_t portrait = data ? Game_ToHostAs<const CharacterData>(data)->small_portrait : 0;
    MEM_ReleasePointer(character);
    return portrait;
}

uint32_t character_of(uint16_t member) {
    return member >= 1 && member <= PARTY_SLOTS ? PartyMemberHandles[member - 1].character_data : 0;
}

void make_active(uint16_t member) {
    if (!Party_member_present(member) || PartyList[0] == member) return;
    if (Get_conditions(character_of(member)) & CONDITIONS_CANNOT_BE_ACTIVE) return;
    Activate_party_member(member);
}

void open_inventory(uint16_t member) {
    if (!Party_member_present(member) || (Inventory_open && Inventory_member == member)) return;
    const uint32_t character = character_of(member);
    if (Get_conditions(character) & (1u << CONDITION_INVENTORY_CLOSED)) {
        Text_subject = character;
        Show_system_message(SYSTEM_TEXT_INVENTORY_CLOSED);
        return;
    }
    Open_inventory(member);
}

}  // namespace

uint16_t Load_party_data() {
    // Handles of an earlier game were given back by Free_party_data; none of
    // them may be freed a second time when this load stops part way.
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    ActiveMemberHandle = 0;

    Init_time_steps();

    uint16_t list[PARTY_SLOTS * 2] = {};
    for (int m = 1; m <= PARTY_SLOTS; m++) list[m - 1] = PartyList[m];
    if (!load_batch(FT_PARTY_CHAR_DATA, list, 1, &PartyMemberHandleSet::character_data, nullptr, 338)) return 0;
    for (int m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(uint16_t(m))) Bound_item_packets(character_of(uint16_t(m)));

    ActiveMemberHandle = character_of(PartyList[0]);

    for (int m = 1; m <= PARTY_SLOTS; m++)
        list[m - 1] = Party_member_present(uint16_t(m)) ? portrait_of(character_of(uint16_t(m))) : 0;
    if (!load_batch(FT_SMALL_PORTRAIT, list, 1, &PartyMemberHandleSet::small_portrait, nullptr, 371)) return 0;

    for (int m = 1; m <= PARTY_SLOTS; m++)
        for (uint16_t k = 0; k < 2; k++)
            list[(m - 1) * 2 + k] =
                Party_member_present(uint16_t(m)) ? Get_character_event_set(character_of(uint16_t(m)), k) : 0;
    if (!load_batch(FT_EVENT_SET, list, 2, nullptr, &PartyMemberHandleSet::event_sets, 398)) return 0;
    if (!load_batch(FT_EVENT_TEXTS, list, 2, nullptr, &PartyMemberHandleSet::event_texts, 407)) return 0;

    Create_status_member_row();
    return 1;
}

void Free_party_data() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        PartyMemberHandleSet& set = PartyMemberHandles[m - 1];
        if (set.character_data) MEM_KillMemory(set.character_data);
        for (uint32_t* h : {&set.small_portrait, &set.event_sets[0], &set.event_sets[1], &set.event_texts[0],
                            &set.event_texts[1]})
            if (*h) MEM_FreeMemory(*h);
    }
    // The handle numbers go back to the memory manager, which hands them to
    // later blocks: a second call (a load that failed after a game was left)
    // must find nothing to free.
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    ActiveMemberHandle = 0;
}

uint16_t Party_member_present(uint16_t member) {
    return member >= 1 && member <= PARTY_SLOTS && PartyList[member] != 0;
}

uint16_t Handle_party_member_keys(uint16_t, uint32_t event) {
    const auto* input = static_cast<const InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
    if (!input) return 0;
    const uint16_t key = uint16_t(input->key);
    if (key >= MEMBER_KEY_FIRST && key < MEMBER_KEY_FIRST + PARTY_SLOTS) {
        make_active(uint16_t(key - MEMBER_KEY_FIRST + 1));
        return 1;
    }
    if (key >= MEMBER_INVENTORY_KEY_FIRST && key < MEMBER_INVENTORY_KEY_FIRST + PARTY_SLOTS) {
        open_inventory(uint16_t(key - MEMBER_INVENTORY_KEY_FIRST + 1));
        return 1;
    }
    return 0;
}
