// Combat rounds: the order list, the execution of its entries, the state
// update and end test after each, square effects and the end-of-round
// countdown of temporary effects.
#include <cstring>

#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/tactical_window.h"
#include "src/gfx_put.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/game_state.h"
#include "src/prtlogic.h"
#include "src/combat/participant_menu.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"

// Indexed by a participant's action code, so the order of the rows must follow the action
// constants. The number is a mask of condition bits that cancel the action: 0x331 is bits 0, 4, 5,
// 8 and 9. The extra row is the one for no action.
CombatActionRow CombatActionTable[COMBAT_ACTION_COUNT + 1] = {
    {0x000, nullptr},  // no action
    {0x231, &Move_action},
    {0x331, &Close_attack_action},
    {0x331, &Long_range_attack_action},
    {0x211, &Flee_action},
    {0xF31, &Cast_spell_action},
    {0x500, &Use_magic_item_action},
};

namespace {

constexpr int FINAL_FRAMES = 10;

// Reads the action when the entry's turn comes, not when the list was built, so an action cleared
// earlier in the round is not carried out.
void run_participant_entry(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    if (p.action == COMBAT_ACTION_NONE) return;
    if (p.side == SIDE_MONSTER) Wait_for_participant_animation(participant);
    // The table has COMBAT_ACTION_COUNT + 1 rows, so the count itself is still a valid index and
    // anything larger would read past the end.
    if (p.action > COMBAT_ACTION_COUNT) return;
    const CombatActionRow& row = CombatActionTable[p.action];
    // Tested at the moment of acting, since a condition may have been received from an earlier
    // entry of the same round.
    if (Participant_conditions(p) & row.forbidding_conditions) {
        p.action = COMBAT_ACTION_NONE;
        return;
    }
    Acting_participant = participant;
    if (row.handler) row.handler(participant);
    Acting_participant = 0;
}

void add_entry(uint16_t kind, uint16_t value, uint32_t participant) {
    Round_list[Round_entry_count++] = CombatRoundEntry{kind, value, participant};
}

}  // namespace

// Actions are chosen before the list is built, then the entries run one by one. The tactical
// window is created again only after the last message is cleared, and Combat_over is set last,
// once that window has been drawn.
void Execute_combat_round() {
    Update_display();
    Choose_monster_actions();
    Set_automatic_actions();
    Round_entry_count = 0;
    Build_round_list();
    bool over = false;
    for (uint16_t i = 0; i < Round_entry_count && !over; i++) {
        const CombatRoundEntry entry = Round_list[i];
        switch (entry.kind) {
        case ROUND_ENTRY_PARTICIPANT: run_participant_entry(entry.participant); break;
        case ROUND_ENTRY_SQUARE_EFFECTS: Apply_square_effects(); break;
        case ROUND_ENTRY_END: End_combat_round(); break;
        default: break;
        }
        // Runs after each entry, whatever its kind. The dead have to leave the field before the
        // scene is drawn and before the end test counts who is still on it.
        Update_participant_states();
        Draw_combat_scene();
        // Ends the loop at once: entries still waiting are dropped, and if the end-of-round entry
        // is among them, the temporary effects are not counted down.
        over = Check_combat_end();
    }
    for (int f = 0; f < FINAL_FRAMES; f++) Update_display();
    // Cleared while the view still animates, the round's last message first
    // stands its time as every message of the round did.
    Clear_message();
    Combat_scene_animated = 0;
    Tactical_window = Add_object(0, Tactical_window_class(), 0, TACTICAL_WINDOW_X, TACTICAL_WINDOW_Y,
                                 TACTICAL_WINDOW_WIDTH, TACTICAL_WINDOW_HEIGHT);
    Validate_party_actions();
    Execute_method(Tactical_window, UI_DRAW, 0);
    if (over) Combat_over = 1;
}

// Automatic monsters are passed over and keep the action they have.
void Choose_monster_actions() {
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        CombatParticipant& p = Monster_participants[i];
        if (p.side != SIDE_MONSTER || (p.flags & PARTICIPANT_AUTOMATIC)) continue;
        // Cleared first, so that last round's action cannot be repeated if the choice below sets
        // none.
        p.action = COMBAT_ACTION_NONE;
        Choose_monster_action(Participant_address(p));
    }
}

// Takes participants from both sides with attribute 3 as their sort value, adds the two entries
// that belong to nobody, and sorts the whole by index through the two callbacks below.
void Build_round_list() {
    Round_entry_count = 0;
    for (CombatParticipant& p : Party_participants)
        if (p.side == SIDE_PARTY)
            add_entry(ROUND_ENTRY_PARTICIPANT, Get_attribute(p.character_data, 3), Participant_address(p));
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        CombatParticipant& p = Monster_participants[i];
        if (p.side == SIDE_MONSTER)
            add_entry(ROUND_ENTRY_PARTICIPANT, Get_attribute(p.character_data, 3), Participant_address(p));
    }
    add_entry(ROUND_ENTRY_SQUARE_EFFECTS, SQUARE_EFFECTS_SORT_VALUE, 0);
    // The value 0 is the lowest a u16 can hold, so no other entry can have a smaller one.
    add_entry(ROUND_ENTRY_END, 0, 0);
    GFX_ShellSort(&Swap_round_entries, &Compare_round_entries, Round_entry_count, 0);
}

// Gives 0 for equal values, so the comparison itself sets no order between participants with the
// same attribute.
int16_t Compare_round_entries(int32_t i, int32_t j, uint32_t) {
    return Round_list[i].value < Round_list[j].value;
}

void Swap_round_entries(int32_t i, int32_t j, uint32_t) {
    CombatRoundEntry t;
    std::memcpy(&t, &Round_list[i], sizeof t);
    std::memcpy(&Round_list[i], &Round_list[j], sizeof t);
    std::memcpy(&Round_list[j], &t, sizeof t);
}

// Walks the squares rather than the participant arrays, so whoever is not on the field keeps flags
// and action unchanged.
void Update_participant_states() {
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const uint32_t participant = Battlefield[s].participant;
        if (!participant) continue;
        CombatParticipant& p = *Participant_at(participant);
        const uint16_t conditions = Participant_conditions(p);
        if (conditions & (1u << CONDITION_DEAD)) {
            Remove_participant_from_field(participant);
        } else if ((conditions & CONDITIONS_AUTOMATIC) && !(p.flags & PARTICIPANT_AUTOMATIC)) {
            // Done only on the change to automatic. A participant who already has the flag is left
            // alone, so an action given to it since then survives.
            p.flags |= PARTICIPANT_AUTOMATIC;
            p.action = COMBAT_ACTION_NONE;
        } else if (p.side == SIDE_MONSTER && !(conditions & CONDITIONS_AUTOMATIC)) {
            // Reached by monsters alone: a party member whose condition has passed keeps the flag
            // here.
            p.flags &= uint16_t(~PARTICIPANT_AUTOMATIC);
        }
    }
    // Member numbers start at 1, hence the - 1 in the index. Presence is tested first, so the
    // array is not read for an absent member.
    const uint16_t active = PartyList[0];
    if (!Party_member_present(active) || (Party_participants[active - 1].flags & PARTICIPANT_AUTOMATIC))
        Choose_new_active_member();
}

// The party has lost when no member on the field takes orders: one acting at
// random (condition 10) can neither be ordered nor cure itself, and cannot lead.
uint16_t Check_combat_end() {
    // The party is tested before the monsters, so when neither side has anyone left the result is
    // not a victory.
    if (Count_able_party_on_field() != 0) {
        if (Count_monsters_on_field() == 0) {
            Combat_result = COMBAT_WON;
            return 1;
        }
    } else {
        // A single member who fled is enough to count the combat as fled instead of lost.
        Combat_result = Count_fled_party_members() != 0 ? COMBAT_FLED : COMBAT_DEFEATED;
        return 1;
    }
    // Both sides still stand here, so combat goes on unless the result was already set to broken
    // off.
    return Combat_result == COMBAT_BROKEN_OFF;
}

void Apply_square_effects() {
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const BattleSquare& q = Battlefield[s];
        if (!Has_square_effect(uint16_t(s % COMBAT_COLUMNS), uint16_t(s / COMBAT_COLUMNS)) || !q.participant) continue;
        const uint32_t participant = q.participant;
        Show_combat_message(participant, participant, 0, TEXT_SQUARE_EFFECT);
        // The message has been shown by now; a square without a routine does nothing further.
        if (auto* routine = Game_RoutinePtr<void(uint32_t, uint16_t, uint32_t)>(q.effect_routine))
            routine(participant, q.effect_word, q.effect_comob);
    }
}

// Rounds of 0 mark a free slot. An effect with 3 rounds drops to 2 and then 1, and the third call
// shows its text and ends it. Participants who are off the field are not counted down.
void End_combat_round() {
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const uint32_t participant = Battlefield[s].participant;
        if (!participant) continue;
        for (uint16_t slot = 0; slot < TEMPORARY_EFFECT_SLOTS; slot++) {
            TemporaryEffect& e = Participant_at(participant)->effects[slot];
            if (e.rounds == 0) continue;
            if (e.rounds > 1) {
                e.rounds--;
                continue;
            }
            Show_participant_message(participant, Temporary_effect_expiry_texts[slot]);
            End_temporary_effect(participant, slot);
        }
    }
}
