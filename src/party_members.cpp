// Party membership; see party_members.h.
#include "src/party_members.h"

#include "src/bit_arrays.h"
#include "src/combat/combat.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/dialogue_state.h"
#include "src/event_data.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/2d_path.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/xftypes.h"
#include "zk/mem.h"

namespace {

const char kSource[] = "src\\prtlogic";
constexpr uint16_t NPC_OFF_FLAGS = 3;
constexpr uint16_t LINE_RECORD = 4517;
constexpr uint16_t LINE_PORTRAIT = 4533;
constexpr uint16_t LINE_EVENT_SETS = 4552;
constexpr uint16_t LINE_EVENT_TEXTS = 4567;
// Cleared in this order from a leader who has to be made able to act.
constexpr uint16_t kRevivedConditions[] = {0, 4, 10, 9, 8, 5};

// Gives back what a join loaded before it failed and reports the failure.
// The record was not changed, so it goes back like the other handles.
uint16_t fail_join(const PartyMemberHandleSet& loaded, uint16_t line) {
    const uint32_t handles[] = {loaded.character_data, loaded.small_portrait, loaded.event_sets[0],
                                loaded.event_sets[1],  loaded.event_texts[0], loaded.event_texts[1]};
    for (uint32_t h : handles)
        if (h) MEM_FreeMemory(h);
    Push_game_error(GAME_ERR_FILE_ACCESS, line, kSource);
    return 0;
}

// The highest battle-formation position that no present member holds.
uint8_t free_formation_position() {
    bool taken[FORMATION_POSITIONS] = {};
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m) && GameState.formation_positions[m - 1] < FORMATION_POSITIONS)
            taken[GameState.formation_positions[m - 1]] = true;
    for (int p = FORMATION_POSITIONS - 1; p > 0; p--)
        if (!taken[p]) return uint8_t(p);
    return 0;
}

// The leader left: a new one is needed.
void choose_leader_after_removal() {
    // The old leader's handle is gone; a refused activation below must not
    // leave it behind as the active one.
    PartyList[0] = 0;
    ActiveMemberHandle = 0;
    if (Palette_blend.percentage < LEADER_CHOICE_BLEND_LIMIT) {
        Choose_new_active_member();
        return;
    }
    uint16_t chosen = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS && !chosen; m++)
        if (Party_member_present(m) && !(Get_conditions(Member_character_data(m)) & CONDITIONS_CANNOT_BE_ACTIVE)) chosen = m;
    if (!chosen) {
        // Nobody can lead: the first member is made able to. Member 1 unless
        // that slot is the one just emptied.
        for (uint16_t m = 1; m <= PARTY_SLOTS && !chosen; m++)
            if (Party_member_present(m)) chosen = m;
        if (!chosen) return;
        const uint32_t character = Member_character_data(chosen);
        if (Get_life_points(character) == 0) Heal_party_member(chosen, 1);
        if (Get_conditions(character) & CONDITIONS_CANNOT_BE_ACTIVE)
            for (uint16_t bit : kRevivedConditions) Clear_condition(character, bit);
    }
    Activate_party_member(chosen);
}

}  // namespace

uint16_t Count_party_members() {
    uint16_t n = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m)) n++;
    return n;
}

uint16_t Count_living_members() {
    uint16_t n = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m) && Character_is_alive(Member_character_data(m))) n++;
    return n;
}

uint16_t Add_party_member(uint16_t character_number, uint16_t npc_index) {
    // Number 0 marks an empty slot, and one record in two slots would be
    // written back twice and freed twice.
    if (character_number == 0 || Find_party_member(character_number) != NO_MEMBER) return 0;
    uint16_t member = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS && !member; m++)
        if (!Party_member_present(m)) member = m;
    if (!member) return 0;

    PartyMemberHandleSet loaded{};
    loaded.character_data = Load_subfile(FT_PARTY_CHAR_DATA, character_number);
    if (!loaded.character_data) return fail_join(loaded, LINE_RECORD);
    Bound_item_packets(loaded.character_data);
    uint16_t npc_off_bit = NO_NPC_OFF_FLAG;
    {
        ClaimedCharacter record(loaded.character_data);
        // A short sub-file holds no record to read.
        if (!record) return fail_join(loaded, LINE_RECORD);
        loaded.small_portrait = Load_subfile(FT_SMALL_PORTRAIT, record->small_portrait);
        if (!loaded.small_portrait) {
            record.release();
            return fail_join(loaded, LINE_PORTRAIT);
        }
        const uint16_t sets[2] = {record->event_sets[0], record->event_sets[1]};
        uint32_t handles[2] = {};
        if (!Load_subfiles_skipping_zero(FT_EVENT_SET, 2, sets, handles)) {
            record.release();
            return fail_join(loaded, LINE_EVENT_SETS);
        }
        loaded.event_sets[0] = handles[0];
        loaded.event_sets[1] = handles[1];
        handles[0] = handles[1] = 0;
        if (!Load_subfiles_skipping_zero(FT_EVENT_TEXTS, 2, sets, handles)) {
            record.release();
            return fail_join(loaded, LINE_EVENT_TEXTS);
        }
        loaded.event_texts[0] = handles[0];
        loaded.event_texts[1] = handles[1];
        if (npc_index != NO_NPC_INDEX) {
            if (record->npc_off_flag == NO_NPC_OFF_FLAG)
                record->npc_off_flag = Npc_off_flag_number(GameState.map, npc_index);
            npc_off_bit = record->npc_off_flag;
        }
    }
    if (npc_off_bit != NO_NPC_OFF_FLAG) Modify_bit(NPC_OFF_FLAGS, npc_off_bit, 1);

    GameState.formation_positions[member - 1] = free_formation_position();
    PartyMemberHandles[member - 1] = loaded;
    PartyList[member] = character_number;
    Reset_status_member_row();
    if (!MapInfo.is_3d && !In_combat) Add_party_follower(member);
    return 1;
}

void Remove_party_member(uint16_t member) {
    if (!Party_member_present(member)) return;
    const uint16_t character_number = PartyList[member];
    const bool was_leader = PartyList[0] == member;
    PartyMemberHandleSet& set = PartyMemberHandles[member - 1];

    uint16_t npc_off_bit = NO_NPC_OFF_FLAG;
    {
        ClaimedCharacter record(set.character_data);
        if (record) npc_off_bit = record->npc_off_flag;
    }
    if (npc_off_bit != NO_NPC_OFF_FLAG) Modify_bit(NPC_OFF_FLAGS, npc_off_bit, 0);

    Save_subfile(set.character_data, FT_PARTY_CHAR_DATA, character_number);
    MEM_KillMemory(set.character_data);
    const uint32_t others[] = {set.small_portrait, set.event_sets[0], set.event_sets[1], set.event_texts[0],
                               set.event_texts[1]};
    for (uint32_t h : others)
        if (h) MEM_FreeMemory(h);

    PartyList[member] = 0;
    Reset_status_member_row();
    if (!MapInfo.is_3d && !In_combat) Remove_party_follower(member);
    if (Dialogue_running && Dialogue_partner_type == CHARACTER_TYPE_PARTY &&
        Dialogue_partner_number == character_number)
        Dialogue_end_request = 1;
    if (was_leader) choose_leader_after_removal();
}
