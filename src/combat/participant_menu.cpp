// The participant menu of the tactical window and its entries; see
// participant_menu.h.
#include "src/combat/participant_menu.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/backpack.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/combat/tactical_window.h"
#include "src/debug.h"
#include "src/gametext.h"
#include "src/itmlogic.h"
#include "src/magic_casting.h"
#include "src/mainmenu.h"
#include "src/party_light.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/highlight.h"
#include "src/ui/itemsel.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"

// Builds the menu for a square of the tactical window and carries out what the player picks from
// it. Opening it stores the square's participant as the menu's user value; the prepare routine
// reads that value to hide or disable entries, and the chosen entry receives it as its argument.
// The member entries record an action in the participant, and a cancelled selection leaves the
// earlier action standing. The remaining commands work on the whole battle: they move the view and
// the field forward, show the scene, open the main menu or kill monsters. The menu, its entries
// and its title are single shared objects, so they describe one open menu at a time.
PopupMenu ParticipantMenu{PARTICIPANT_MENU_ENTRIES, 0, 0, 0, 0};

namespace {

constexpr size_t NAME_SIZE = 21;
constexpr uint16_t FLEE_ROW = 4;
// Rows that, while a monster stands on one of them, leave no room to advance.
constexpr uint16_t FIRST_NEAR_ROW = 2;

PopupMenuEntry g_entries[PARTICIPANT_MENU_ENTRIES];
char g_title[NAME_SIZE];  // alive while the menu runs

// Address 0 stands for an empty square and becomes a null pointer, which the callers test.
CombatParticipant* participant(uint32_t at) { return at ? Participant_at(at) : nullptr; }

// The participant's chosen action and the two parameter words of an attack
// or a move; the rest of the parameters cleared.
void choose(CombatParticipant& p, uint16_t action, uint16_t first, uint16_t second) {
    // Clearing the whole array first removes what a longer earlier choice, such as a spell
    // request, left behind the two words.
    std::memset(p.parameters, 0, sizeof p.parameters);
    const uint16_t words[2] = {first, second};
    std::memcpy(p.parameters, words, sizeof words);
    p.action = action;
    Redraw_tactical_window();
}

bool monster_near_the_party() {
    // Starts at square 2 * 6 = 12 and runs to 29, which covers rows 2 to 4.
    for (int s = FIRST_NEAR_ROW * COMBAT_COLUMNS; s < COMBAT_SQUARES; s++) {
        const CombatParticipant* q = participant(Battlefield[s].participant);
        if (q && q->side == SIDE_MONSTER) return true;
    }
    return false;
}

// The advance's moves, from the back row forward so that no square is
// entered before it was left.
void move_monsters_and_effects() {
    // Running from row 0 upward instead would pick up the same monster again in each following row
    // and carry it to the last one in a single advance.
    for (int r = COMBAT_ROWS - 1; r >= 0; r--)
        for (int c = 0; c < COMBAT_COLUMNS; c++) {
            BattleSquare& here = Battlefield[r * COMBAT_COLUMNS + c];
            if (r == COMBAT_ROWS - 1) {
                // No row to move to: the effect ends here, its object with it,
                // before row 3's effect comes onto the square.
                Clear_square_effect(uint16_t(c), uint16_t(r));
                continue;
            }
            BattleSquare& next = Battlefield[(r + 1) * COMBAT_COLUMNS + c];
            CombatParticipant* q = participant(here.participant);
            // Party members keep their squares. The advance is offered while no monster stands in
            // rows 2 to 4, so a monster gets no further than row 2, short of the formation's rows
            // 3 and 4.
            if (q && q->side == SIDE_MONSTER) {
                // The row in the record and the Battlefield entry must change together, since
                // other code finds a participant through either.
                q->row = uint16_t(r + 1);
                next.participant = here.participant;
                here.participant = 0;
            }
            // The three effect fields move as a unit and the source is zeroed, so one square at a
            // time refers to the combat object. The receiving square was emptied in its own turn.
            if (here.effect_routine) {
                next.effect_routine = here.effect_routine;
                next.effect_word = here.effect_word;
                next.effect_comob = here.effect_comob;
                here.effect_routine = 0;
                here.effect_word = 0;
                here.effect_comob = 0;
            }
        }
}

}  // namespace

uint32_t Participant_menu_address() {
    // A nonzero entries field marks the menu as built, so it is set last. Building waits for the
    // first use because routine ids exist only once the game memory is placed.
    if (!ParticipantMenu.entries) {
        // The position in this list is the index the MENU_ constants name: Advance_party, after
        // the first separator, is entry 7 = MENU_ADVANCE. Inserting a line without changing the
        // constants would make the prepare routine hide the wrong entries.
        const struct {
            uint16_t flags, label;
            PopupEntryFunction* function;
        } entries[PARTICIPANT_MENU_ENTRIES] = {
            {POPUP_CLOSES, 746, &Clear_member_action},
            {POPUP_CLOSES, 1, &Choose_member_attack},
            {POPUP_CLOSES, 2, &Choose_member_move},
            {POPUP_CLOSES, 3, &Choose_member_spell},
            {POPUP_CLOSES, 199, &Choose_member_magic_item},
            {POPUP_CLOSES, 198, &Choose_member_flee},
            {POPUP_SEPARATOR, 0, nullptr},
            {POPUP_CLOSES, 200, &Advance_party},
            {POPUP_SEPARATOR, 0, nullptr},
            {POPUP_CLOSES, 488, &View_combat_field},
            {POPUP_CLOSES, 696, &Open_main_menu_from_combat},
            {POPUP_CLOSES, 546, &Kill_all_monsters},
        };
        for (uint16_t i = 0; i < PARTICIPANT_MENU_ENTRIES; i++)
            g_entries[i] = PopupMenuEntry{entries[i].flags, 0, entries[i].label,
                                          entries[i].function ? Game_RoutineId(entries[i].function) : 0};
        ParticipantMenu.prepare = Game_RoutineId(&Prepare_participant_menu);
        ParticipantMenu.entries = Game_ToGame(g_entries);
    }
    return Game_ToGame(&ParticipantMenu);
}

uint32_t Open_participant_menu(uint32_t icon, uint32_t, uint32_t) {
    const auto* i = static_cast<const ParticipantIcon*>(Game_ToHostChecked(icon, sizeof(ParticipantIcon)));
    if (!i) return 0;
    const uint32_t menu = Participant_menu_address();
    uint32_t at = 0;
    // An icon position outside the field leaves at 0, which gives the same menu as an empty
    // square.
    if (i->column < COMBAT_COLUMNS && i->row < COMBAT_ROWS) at = Battlefield[i->row * COMBAT_COLUMNS + i->column].participant;
    ParticipantMenu.title = System_text_address(TEXT_PARTICIPANT_MENU);
    ParticipantMenu.user_value = at;
    // Reset before the side is tested, so that a menu over a monster or an empty square does not
    // keep the member of an earlier menu.
    Text_popup_character = 0;
    if (const CombatParticipant* p = participant(at); p && p->side == SIDE_PARTY) {
        std::memset(g_title, 0, sizeof g_title);
        Get_character_name(p->character_data, Game_ToGame(g_title));
        // Ends the text within the 21 bytes whatever length the name has.
        g_title[NAME_SIZE - 1] = 0;
        ParticipantMenu.title = Game_ToGame(g_title);
        Text_popup_character = p->character_data;
    }
    Popup_menu_object = i->header.handle;
    Change_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL));
    // Comes last because the title, the user value and the character set above must be in place
    // when the menu runs.
    Do_popup_menu(int16_t(i->header.x + TACTICAL_SQUARE_WIDTH), int16_t(i->header.y + 8), menu);
    return 0;
}

void Prepare_participant_menu(uint32_t menu) {
    auto* pm = static_cast<PopupMenu*>(Game_ToHostChecked(menu, sizeof(PopupMenu)));
    // The code below writes entries up to index 11, so a menu with fewer entries is left
    // untouched.
    if (!pm || pm->count < PARTICIPANT_MENU_ENTRIES) return;
    auto* e = static_cast<PopupMenuEntry*>(
        Game_ToHostChecked(pm->entries, PARTICIPANT_MENU_ENTRIES * sizeof(PopupMenuEntry)));
    if (!e) return;
    const auto hide = [e](uint16_t i) { e[i].flags |= POPUP_HIDDEN; };
    // A disabled entry stays visible and carries the number of the text that gives the reason.
    // Both helpers only add flags, so they count on entries arriving with these flags clear.
    const auto disable = [e](uint16_t i, uint16_t text) {
        e[i].flags |= POPUP_DISABLED;
        e[i].disabled_text = text;
    };
    const CombatParticipant* p = participant(pm->user_value);
    if (!p || p->side != SIDE_PARTY) {
        // Over a monster or an empty square the view, the main menu and, with the debug switch,
        // the kill command remain.
        for (uint16_t i = MENU_CLEAR_ACTION; i <= MENU_FLEE; i++) hide(i);
        hide(MENU_ADVANCE);
    } else {
        const uint32_t c = p->character_data;
        const uint16_t conditions = uint16_t(Get_conditions(c));
        // A member who acts by himself takes no orders, but the advance, which concerns the whole
        // party, is still judged below.
        if (conditions & CONDITIONS_AUTOMATIC) {
            for (uint16_t i = MENU_CLEAR_ACTION; i <= MENU_FLEE; i++) hide(i);
        } else {
            // The condition is tested before the damage, so its text wins when both apply. The
            // masks differ: a condition word of 0x100 that is not automatic meets 0x331 and
            // disables the attack, but misses 0x231 and leaves the move open.
            if (conditions & CONDITIONS_NO_ATTACK) disable(MENU_ATTACK, TEXT_CANNOT_ATTACK);
            else if (Get_damage(c) == 0) disable(MENU_ATTACK, TEXT_NO_DAMAGE_VALUE);
            if (conditions & CONDITIONS_NO_MOVE) disable(MENU_MOVE, TEXT_CANNOT_MOVE);
            // No spell class or a hindering condition hides the entry; a caster who merely knows
            // no spell yet sees it disabled with a reason.
            if (Get_character_spell_classes(c) == 0 || (conditions & CONDITIONS_NO_SPELL)) hide(MENU_SPELL);
            else if (!Character_knows_spells(c)) disable(MENU_SPELL, TEXT_NO_SPELLS_KNOWN);
            if (!Character_has_spell_item(c)) hide(MENU_MAGIC_ITEM);
            // Fleeing is offered from row 4, the last row, and there a condition disables it
            // rather than hiding it.
            if (p->row != FLEE_ROW) hide(MENU_FLEE);
            else if (conditions & CONDITIONS_NO_FLEEING) disable(MENU_FLEE, TEXT_CANNOT_FLEE);
        }
        // A near monster hides the advance even when it was already used this round.
        if (monster_near_the_party()) hide(MENU_ADVANCE);
        else if (Advance_used) disable(MENU_ADVANCE, TEXT_ADVANCED_ALREADY);
    }
    if (!DebugSwitch) hide(MENU_KILL_ALL);
}

// ---- The member's actions ---------------------------------------------------------

void Clear_member_action(uint32_t at, uint32_t) {
    // The parameters keep their old bytes; the action alone decides whether they mean anything.
    if (CombatParticipant* p = participant(at)) p->action = COMBAT_ACTION_NONE;
}

void Choose_member_attack(uint32_t at, uint32_t) {
    CombatParticipant* p = participant(at);
    if (!p) return;
    const uint32_t mark = Game_RoutineId(&Mark_selectable_squares);
    // An equipped long-range weapon decides: such a member never strikes at
    // close range from this menu.
    uint16_t slot = Find_equipped_item_type(p->character_data, ITEM_TYPE_LONG_WEAPON);
    uint16_t action, target;
    if (slot != NO_SLOT) {
        // Ammunition is checked before targets, so a member lacking both sees the ammunition
        // message.
        if (!Weapon_has_ammunition(at, slot)) {
            Show_system_message(TEXT_NO_AMMUNITION);
            return;
        }
        const uint32_t targets = Get_enemy_squares(at);
        if (!targets) {
            Show_system_message(TEXT_NO_LONG_RANGE_TARGET);
            return;
        }
        target = Select_combat_square(TEXT_CHOOSE_ATTACK_TARGET, mark, targets, 0);
        action = COMBAT_ACTION_LONG;
    } else {
        // Without a close weapon the slot stays NO_SLOT and the attack still goes ahead; that
        // value is then recorded as the weapon slot.
        slot = Find_equipped_item_type(p->character_data, ITEM_TYPE_CLOSE_WEAPON);
        const uint32_t targets = Get_adjacent_enemy_squares(at);
        if (!targets) {
            Show_system_message(TEXT_NO_CLOSE_RANGE_TARGET);
            return;
        }
        target = Select_combat_square(TEXT_CHOOSE_ATTACK_TARGET, mark, targets, 0);
        action = COMBAT_ACTION_CLOSE;
    }
    if (target != NO_SQUARE) choose(*p, action, target, slot);
}

void Choose_member_move(uint32_t at, uint32_t) {
    CombatParticipant* p = participant(at);
    if (!p) return;
    const uint32_t reachable = Get_reachable_squares(at), taken = Get_move_target_squares(at);
    // With reachable bits 0111 and taken bits 0010, allowed is 0101 and blocked 0010. Taken
    // squares out of reach appear in neither mask.
    const uint32_t allowed = reachable & ~taken, blocked = reachable & taken;
    if (!allowed) {
        Show_system_message(TEXT_NO_FREE_SQUARE);
        return;
    }
    const uint16_t square =
        Select_combat_square(TEXT_CHOOSE_MOVE_DESTINATION, Game_RoutineId(&Mark_move_squares), allowed, blocked);
    // A member's move is recorded as a path of length 1 holding just the destination, in the same
    // layout as a monster's longer path.
    if (square != NO_SQUARE) choose(*p, COMBAT_ACTION_MOVE, 1, square);
}

void Choose_member_spell(uint32_t at, uint32_t) {
    CombatParticipant* p = participant(at);
    // NO_SLOT says that no item is the source. The action is set after a successful choice, so
    // giving up keeps the earlier action.
    if (!p || !Choose_combat_spell(at, NO_SLOT)) return;
    p->action = COMBAT_ACTION_SPELL;
    Redraw_tactical_window();
}

void Choose_member_magic_item(uint32_t at, uint32_t) {
    CombatParticipant* p = participant(at);
    if (!p) return;
    const uint16_t slot = Select_member_item(p->member, System_text_address(TEXT_CHOOSE_MAGIC_ITEM),
                                             Game_RoutineId(&Get_item_use_refusal));
    // The item's slot goes along as the source of the spell. When no item was picked, the spell
    // choice is not started at all.
    if (slot == NO_SLOT || !Choose_combat_spell(at, slot)) return;
    p->action = COMBAT_ACTION_ITEM;
    Redraw_tactical_window();
}

void Choose_member_flee(uint32_t at, uint32_t) {
    CombatParticipant* p = participant(at);
    if (!p) return;
    // Row and conditions are not tested again here; the prepare routine has already hidden or
    // disabled the entry where they forbid fleeing.
    p->action = COMBAT_ACTION_FLEE;
    Redraw_tactical_window();
}

// ---- The screen's commands ------------------------------------------------------------

void Advance_party(uint32_t, uint32_t) {
    Combat_view_active = 1;
    if (Tactical_window) Delete_object(Tactical_window);
    // The handles are zeroed with the deletion, because the display updates that follow must not
    // find a window that is gone.
    Tactical_window = 0;
    Round_button_handle = 0;
    Update_display();
    // The eight steps of 800 bring the objects in use 6400 scene units nearer, with one display
    // update per step.
    for (int step = 0; step < ADVANCE_STEPS; step++) {
        for (COMOB& c : COMOB_pool)
            if (c.Flags & COMOB_IN_USE) c.Z = Scene_sub(c.Z, ADVANCE_STEP_Z);
        Update_display();
    }
    Combat_view_active = 0;
    Update_display();
    // The records change after the animation but before the window is opened, so that the new
    // window shows the new rows.
    move_monsters_and_effects();
    Open_tactical_window();
    // Makes the prepare routine disable the entry the next time the menu opens.
    Advance_used = 1;
}

void View_combat_field(uint32_t, uint32_t) {
    Combat_view_active = 1;
    Wait_for_key_or_click();
    Combat_view_active = 0;
    Update_display();
    // The picture behind the window is saved after the scene was redrawn and before the window is
    // drawn over it.
    Save_tactical_window_background();
    if (Tactical_window) Execute_method(Tactical_window, UI_DRAW, 0);
}

void Open_main_menu_from_combat(uint32_t, uint32_t) { Open_main_menu(2); }

void Kill_all_monsters(uint32_t, uint32_t) {
    // Covers squares 0 to 23; the last row is left out.
    for (int s = 0; s < (COMBAT_ROWS - 1) * COMBAT_COLUMNS; s++) {
        const uint32_t at = Battlefield[s].participant;
        if (at && Participant_at(at)->side == SIDE_MONSTER) Kill_monster(at);
    }
    // The states are brought up to date once, after the last kill, and the end of the battle is
    // judged after that.
    Update_participant_states();
    if (Check_combat_end()) Combat_over = 1;
}
