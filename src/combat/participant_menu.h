// The player's action choice: the participant menu that a right click on a
// square of the tactical window opens, its entries (which record a party
// member's action and its target in the participant's record, or run one of
// the combat screen's commands) and the check of the recorded actions after
// the inventory was open.
//
// ParticipantMenu: a PopupMenu of 12 entries, each closing the menu; the
// user value is the participant on the square (its game address, 0 for an
// empty square).
//   #  LABEL  FUNCTION
//   0  746    Clear_member_action
//   1  1      Choose_member_attack
//   2  2      Choose_member_move
//   3  3      Choose_member_spell
//   4  199    Choose_member_magic_item
//   5  198    Choose_member_flee
//   6  -      separator
//   7  200    Advance_party
//   8  -      separator
//   9  488    View_combat_field
//   10 696    Open_main_menu_from_combat
//   11 546    Kill_all_monsters (only with the debug switch)
//
// What an entry writes into the participant (action, parameters):
//   1 move          u16 path length 1, u16 destination square
//   2 close attack  u16 target square, u16 body slot of the weapon (type 5) or 0xFFFF
//   3 long range    u16 target square, u16 body slot of the weapon (type 6)
//   4 flee          -
//   5 spell         the whole SpellRequest, Source_slot 0xFFFF
//   6 magic item    the whole SpellRequest, Source_slot the item's slot
// The rest of the 28 parameter bytes is zero after an attack or a move.
#pragma once

#include <cstdint>

#include "src/ui/popup.h"

constexpr uint16_t PARTICIPANT_MENU_ENTRIES = 12;
enum : uint16_t {
    MENU_CLEAR_ACTION = 0,
    MENU_ATTACK = 1,
    MENU_MOVE = 2,
    MENU_SPELL = 3,
    MENU_MAGIC_ITEM = 4,
    MENU_FLEE = 5,
    MENU_ADVANCE = 7,
    MENU_VIEW = 9,
    MENU_MAIN_MENU = 10,
    MENU_KILL_ALL = 11,
};

// System texts: the title over a square without a member; the refusals of
// disabled entries; the attack and move messages and prompts; the item
// requester's title.
constexpr uint16_t TEXT_PARTICIPANT_MENU = 697;
constexpr uint16_t TEXT_CANNOT_ATTACK = 437, TEXT_NO_DAMAGE_VALUE = 438, TEXT_CANNOT_MOVE = 439,
                   TEXT_NO_SPELLS_KNOWN = 425, TEXT_CANNOT_FLEE = 440, TEXT_ADVANCED_ALREADY = 755;
constexpr uint16_t TEXT_NO_AMMUNITION = 433, TEXT_CHOOSE_ATTACK_TARGET = 434, TEXT_NO_LONG_RANGE_TARGET = 435,
                   TEXT_NO_CLOSE_RANGE_TARGET = 436, TEXT_CHOOSE_MOVE_DESTINATION = 441, TEXT_NO_FREE_SQUARE = 442;
constexpr uint16_t TEXT_CHOOSE_MAGIC_ITEM = 430;

// Conditions (bits of the member's conditions word) that hide the member's
// entries, disable them, or (for a chosen action) clear it.
constexpr uint16_t CONDITIONS_NO_ATTACK = 0x331, CONDITIONS_NO_MOVE = 0x231, CONDITIONS_NO_SPELL = 0xF31;
// The distance the combat view moves toward the viewer at each of the
// advance's eight steps, in scene units.
constexpr int32_t ADVANCE_STEP_Z = 800;
constexpr int ADVANCE_STEPS = 8;

extern PopupMenu ParticipantMenu;
// Game address of ParticipantMenu, its entries built on first use.
uint32_t Participant_menu_address();

// The Right click done method of the tactical window's squares: the menu of
// the icon's square at the icon's corner + (32, 8), titled with the member's
// name (text 697 over a monster or an empty square).
uint32_t Open_participant_menu(uint32_t icon, uint32_t data, uint32_t entry);
// The menu's prepare routine: hides and disables the entries for the
// participant in the user value.
void Prepare_participant_menu(uint32_t menu);

// The entries (user value: the participant).
void Clear_member_action(uint32_t participant, uint32_t entry);
void Choose_member_attack(uint32_t participant, uint32_t entry);
void Choose_member_move(uint32_t participant, uint32_t entry);
void Choose_member_spell(uint32_t participant, uint32_t entry);
void Choose_member_magic_item(uint32_t participant, uint32_t entry);
void Choose_member_flee(uint32_t participant, uint32_t entry);
// Once a round, while no monster stands in rows 2-4: the view moves toward
// the viewer, every monster one row nearer with the square effects, the
// window built anew. An effect on row 4 has no row to go to: it ends with
// its combat object.
void Advance_party(uint32_t participant, uint32_t entry);
void View_combat_field(uint32_t participant, uint32_t entry);
void Open_main_menu_from_combat(uint32_t participant, uint32_t entry);
// Debug: every monster on rows 0-3 killed (its goods to the loot); a
// battle that is over then ends.
void Kill_all_monsters(uint32_t participant, uint32_t entry);

// ---- Validation -----------------------------------------------------------------
// When the inventory closes in combat, every present member's chosen action
// that can no longer be carried out is cleared (Action 0); the parameters
// stay as they were.
void Validate_party_actions();
void Validate_member_action(uint16_t member);
// The check of a spell's or magic item's targets: 1 when its target mask is
// empty or still holds a square its target kind lets through; the stored
// mask is not changed.
uint16_t Spell_targets_remain(uint16_t member);
