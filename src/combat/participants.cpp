// The combat globals, the participants' set-up at the start of a battle and
// their release at its end.
#include <algorithm>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/batform.h"
#include "src/combat/combat.h"
#include "src/combat/comshow.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Holds the state the combat code shares and fills and empties the two participant tables. Party
// set-up places the living members by their formation tiles, and monster set-up turns a group's
// list into private character copies standing on the matching squares. Position is kept twice, in
// the participant's column and row and in Battlefield, and the routines here change both together.
// Leaving the field gives up the square but no memory; tactical icons and character copies are
// freed by their own routines at the end.
const char Combat_source_name[] = "src\\combat\\combat";

CombatParticipant Party_participants[PARTY_PARTICIPANTS];
CombatParticipant Monster_participants[MONSTER_PARTICIPANTS];
BattleSquare Battlefield[COMBAT_SQUARES];
CombatRoundEntry Round_list[ROUND_LIST_SIZE];
uint16_t Round_entry_count = 0;

uint32_t Combat_monster_group = 0;
uint32_t Combat_background = 0;
uint32_t Combat_background_data = 0;
// Entry i holds i, except entry 0, which shares the value 1 with entry 1.
const uint16_t Combat_transparency_table[COMBAT_BACKGROUND_COUNT] = {1,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                     10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
uint16_t Combat_result = 0;
uint16_t In_combat = 0;
uint16_t Combat_over = 0;
uint16_t Combat_scene_animated = 0;
uint16_t Monster_count = 0;
uint32_t Acting_participant = 0;
uint16_t Tactical_window = 0;
uint32_t Combat_experience = 0;
uint16_t First_step_of_frame = 0;
uint16_t Combat_steps_this_frame = 0;
uint16_t Combat_tick_accumulator = 0;
uint16_t Combat_step_phase = 0;

uint32_t Combat_message_target = 0;
uint16_t Combat_message_value = 0;
uint16_t Combat_message_item = 0;
uint16_t Attacks_stopped = 0;
ActionRecord Damage_action;

namespace {

constexpr uint16_t FT_MONSTER_GROUPS = 36;
constexpr uint16_t FT_MONSTER_CHARACTERS = 37;
constexpr uint16_t FT_TACTICAL_ICONS = 41;
// Square 18 is column 0 of row 3, so the twelve formation positions fill rows 3 and 4.
constexpr uint16_t FORMATION_FIRST_SQUARE = 18;
constexpr int APPEARANCE_FRAMES = 20;
constexpr int ATTRIBUTES_VARIED = 8;
constexpr int SKILLS_VARIED = 4;

// A monster's private copy of its character: never moved, killed when
// freed. A block without a file type is what the memory check reports as
// damage.
FileType Monster_character_copy_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

// Square 20 gives column 2 and row 3. An occupant already on the square would be overwritten, so
// callers hand out distinct squares.
void place(CombatParticipant& p, uint16_t square) {
    p.column = uint16_t(square % COMBAT_COLUMNS);
    p.row = uint16_t(square / COMBAT_COLUMNS);
    Battlefield[square].participant = Participant_address(p);
}

// Word i of the group sub-file; bytes past its end count as 0.
uint16_t group_word(const uint8_t* data, uint32_t size, int i) {
    const uint32_t at = uint32_t(i) * 2;
    const uint16_t low = at < size ? data[at] : 0;
    const uint16_t high = at + 1 < size ? data[at + 1] : 0;
    // The low byte comes first: 0x34, 0x12 give 0x1234. A lone last byte still counts as a low
    // half.
    return uint16_t(low | high << 8);
}

}  // namespace

uint16_t Participant_conditions(const CombatParticipant& p) {
    return Get_conditions(p.character_data);
}

// Zeroing also drops the handles of icons and character copies, so these must have been freed
// before.
void Clear_combat_participants() {
    std::memset(Party_participants, 0, sizeof Party_participants);
    std::memset(Monster_participants, 0, sizeof Monster_participants);
    Monster_count = 0;
}

uint16_t Init_party_participants() {
    // The formation as the formation window reads it: a position above 11 or
    // one already taken puts the member where a joining member would go.
    uint16_t tiles[FORMATION_TILES];
    Read_battle_formation(tiles);
    // Indexed by member number, with entry 0 unused. If a number stood on two tiles, the later
    // tile would win.
    uint16_t position[PARTY_PARTICIPANTS + 1] = {};
    for (uint16_t t = 0; t < FORMATION_TILES; t++)
        if (tiles[t] >= 1 && tiles[t] <= PARTY_PARTICIPANTS) position[tiles[t]] = t;
    for (uint16_t slot = 1; slot <= PARTY_PARTICIPANTS; slot++) {
        CombatParticipant& p = Party_participants[slot - 1];
        std::memset(&p, 0, sizeof p);
        // Absent and dead members leave a zeroed record behind, so member n stays at index n - 1
        // and nobody moves up.
        if (!Party_member_present(slot)) continue;
        const uint32_t character = Member_character_data(slot);
        if (Get_conditions(character) & (1u << CONDITION_DEAD)) continue;
        p.side = SIDE_PARTY;
        p.member = slot;
        p.character_data = character;
        // Tile 7 becomes square 25, which is column 1 of row 4.
        place(p, uint16_t(FORMATION_FIRST_SQUARE + position[slot]));
        Get_file_type_record(FT_TACTICAL_ICONS);
        p.tactical_icon = Load_subfile(FT_TACTICAL_ICONS, PartyList[slot]);
        if (!p.tactical_icon) {
            Push_game_error(GAME_ERR_FILE_ACCESS, COMBAT_LINE_TACTICAL_ICON, Combat_source_name);
            // Icons loaded for earlier members stay in their records, where
            // Free_party_tactical_icons finds them.
            return 0;
        }
    }
    return 1;
}

uint16_t Init_monster_group(uint16_t group) {
    std::memset(Monster_participants, 0, sizeof Monster_participants);
    Get_file_type_record(FT_MONSTER_GROUPS);
    const uint32_t group_data = Load_subfile(FT_MONSTER_GROUPS, group);
    if (!group_data) {
        Push_game_error(GAME_ERR_FILE_ACCESS, COMBAT_LINE_GROUP, Combat_source_name);
        return 0;
    }
    uint16_t words[MONSTER_PARTICIPANTS];
    uint16_t list[MONSTER_PARTICIPANTS];
    {
        const uint32_t size = MEM_GetBlockSize(group_data);
        const uint8_t* data = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(group_data));
        Monster_count = 0;
        for (int i = 0; i < MONSTER_PARTICIPANTS; i++) {
            words[i] = group_word(data, size, i);
            // The words keep their place, which is the square, while the list is packed for
            // loading. Words 0, 5, 0, 9 give the list 5, 9 and a count of 2.
            if (words[i]) list[Monster_count++] = words[i];
        }
        MEM_ReleasePointer(group_data);
    }
    if (Monster_count == 0) {
        Push_game_error(GAME_ERR_EMPTY_MONSTER_GROUP, COMBAT_LINE_EMPTY_GROUP, Combat_source_name);
        MEM_FreeMemory(group_data);
        return 0;
    }
    uint32_t loaded[MONSTER_PARTICIPANTS] = {};
    Get_file_type_record(FT_MONSTER_CHARACTERS);
    if (!Load_subfiles(FT_MONSTER_CHARACTERS, Monster_count, list, loaded)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, COMBAT_LINE_MONSTERS, Combat_source_name);
        // The group's block goes back as on every other way out.
        MEM_FreeMemory(group_data);
        return 0;
    }
    uint16_t m = 0;
    // Walks the words in the order the list was built, so m matches each nonzero word with its
    // loaded block. In the example above, block 0 goes to square 1 and block 1 to square 3.
    for (uint16_t square = 0; square < MONSTER_PARTICIPANTS; square++) {
        if (!words[square]) continue;
        CombatParticipant& p = Monster_participants[m];
        const uint32_t character = loaded[m];
        p.side = SIDE_MONSTER;
        p.member = uint16_t(m + 1);
        m++;
        {
            const uint32_t size = MEM_GetBlockSize(character);
            const uint8_t* data = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(character));
            // The size tests make a short record read as 0. Kind 0 is raised to 1 here, while
            // strategy 0 is kept because Get_monster_strategy turns it into 1.
            const uint8_t kind = size > 13 ? data[13] : 0;
            p.display_kind = kind ? kind : 1;
            p.strategy = size > 12 ? data[12] : 0;
            MEM_ReleasePointer(character);
        }
        p.character_data = Create_monster_character(character);
        // The loaded block is done with once the copy exists; from here on the participant owns
        // the copy, and Exit_monster_participants frees it.
        MEM_FreeMemory(character);
        p.action_options |= MONSTER_MAY_CLOSE | MONSTER_MAY_LONG;
        if (Get_character_spell_classes(p.character_data)) p.action_options |= MONSTER_MAY_CAST;
        place(p, square);
    }
    MEM_FreeMemory(group_data);
    // Graphics are created in a second pass, when all monsters have their records and squares.
    for (uint16_t i = 0; i < Monster_count; i++) {
        CombatParticipant& p = Monster_participants[i];
        Show_combat_event(Participant_address(p), SHOW_CREATE, 0);
        if (!p.monster_graphics) {
            // Without graphics there is nothing to remove, and SIDE_NONE makes
            // Exit_monster_participants skip the remove event. The character copy is still freed
            // there.
            p.side = SIDE_NONE;
            return 0;
        }
    }
    return 1;
}

uint32_t Create_monster_character(uint32_t loaded) {
    const uint32_t copy = MEM_Allocate(MONSTER_DATA_SIZE, 0, Game_ToGame(&Monster_character_copy_type));
    if (!copy) return 0;
    {
        // A short sub-file is never read past: the missing bytes are 0.
        const uint32_t size = std::min(MEM_GetBlockSize(loaded), MONSTER_DATA_SIZE);
        const uint8_t* from = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(loaded));
        uint8_t* to = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(copy));
        // Zeroed before copying, so that the part a short source does not reach is defined.
        std::memset(to, 0, MONSTER_DATA_SIZE);
        if (from) std::memcpy(to, from, size);
        MEM_ReleasePointer(copy);
        MEM_ReleasePointer(loaded);
    }
    // Each attribute and skill draws a variant that is not kept: the value
    // stays as loaded and becomes the maximum.
    for (uint16_t a = 0; a < ATTRIBUTES_VARIED; a++) {
        // The result is dropped, but the call must stay: without it the draws that follow would
        // shift.
        Game_rand("Create_monster_character");
        Set_attribute_maximum(copy, a, int16_t(Get_attribute_base(copy, a)));
    }
    for (uint16_t s = 0; s < SKILLS_VARIED; s++) {
        Game_rand("Create_monster_character");
        Set_skill_maximum(copy, s, int16_t(Get_skill_base(copy, s)));
    }
    // The maximum is taken from the loaded value, before the variation changes the current life.
    const uint32_t life = Get_life_points(copy);
    Set_max_life_points_base(copy, int16_t(life));
    // The draw gives 95 to 105 percent, rounded down: life 40 at 98 percent becomes 39. The result
    // may also lie above the maximum just set, as 42 does at 105 percent.
    const uint32_t varied = life * uint32_t(95 + Game_rand("Create_monster_character") % 11) / 100;
    Set_life_points(copy, int16_t(std::min<uint32_t>(varied, INT16_MAX)));
    Set_max_spell_points_base(copy, int16_t(Get_spell_points(copy)));
    return copy;
}

void Show_monsters_appearing() {
    for (CombatParticipant& p : Monster_participants)
        if (p.side == SIDE_MONSTER) Show_combat_event(Participant_address(p), SHOW_APPEARANCE, 0);
    // Waits at most 20 frames and stops earlier once the flag no longer reads 1; the flag is
    // cleared either way.
    for (int i = 0; i < APPEARANCE_FRAMES && Combat_scene_animated == 1; i++) Update_display();
    Combat_scene_animated = 0;
}

void Remove_participant_from_field(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    // The square is emptied while the old position is still known. A participant already off the
    // field skips this, so repeating the call cannot empty someone else's square.
    if (p.column != OFF_FIELD && p.row != OFF_FIELD && On_field(p))
        Battlefield[p.row * COMBAT_COLUMNS + p.column].participant = 0;
    p.column = p.row = OFF_FIELD;
    p.flags |= PARTICIPANT_OFF_FIELD;
    p.action = COMBAT_ACTION_NONE;
    End_all_temporary_effects(participant);
}

void Free_party_tactical_icons() {
    for (CombatParticipant& p : Party_participants)
        if (p.tactical_icon) {
            MEM_FreeMemory(p.tactical_icon);
            // A zeroed handle lets a second call pass over the member instead of freeing the block
            // twice.
            p.tactical_icon = 0;
        }
}

void Exit_monster_participants() {
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        CombatParticipant& p = Monster_participants[i];
        // The remove event goes out while the character copy still exists. The copy is freed
        // whatever the side, which also covers monsters whose graphics failed.
        if (p.side != SIDE_NONE) Show_combat_event(Participant_address(p), SHOW_REMOVE, 0);
        if (p.character_data) {
            MEM_FreeMemory(p.character_data);
            p.character_data = 0;
        }
    }
}
