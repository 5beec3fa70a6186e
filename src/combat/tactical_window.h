// The tactical window of the combat screen and its square selection.
//
// The window (TacticalWindow, the 26-byte header alone) covers (74, 7,
// 211, 175) of the screen and draws itself whole into the screen pixel map
// on every redraw: the screen saved under it, a shadow, the frame, the 6 x 5
// squares at (82 + 32c, 32 + 24r), what a draw callback marks over them,
// each participant's 32 x 48 tactical icon ending at its square's lower
// edge, the party's chosen-action icons, the last round's damage and the
// round button (text 202). It does nothing while the combat view is
// animated.
//
// ParticipantIcon (30 bytes; init record u16 column, u16 row):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     2    column 0-5
//   28     2    row 0-4
//
// Square selection is a modal module over the window's grid: the allowed
// squares blink (16 ticks marked, 16 not) and the player clicks one or
// cancels with a right click.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/combat/combat.h"
#include "src/ui/control.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

#pragma pack(push, 1)
struct ParticipantIcon {
    UiObject header;
    uint16_t column;
    uint16_t row;
};
#pragma pack(pop)
static_assert(sizeof(ParticipantIcon) == 30);
static_assert(offsetof(ParticipantIcon, column) == 26);
static_assert(offsetof(ParticipantIcon, row) == 28);

// Layout on the screen.
constexpr int16_t TACTICAL_WINDOW_X = 74, TACTICAL_WINDOW_Y = 7;
constexpr uint16_t TACTICAL_WINDOW_WIDTH = 211, TACTICAL_WINDOW_HEIGHT = 175;
constexpr uint32_t TACTICAL_BACKGROUND_BYTES = 36925;
static_assert(TACTICAL_BACKGROUND_BYTES == uint32_t(TACTICAL_WINDOW_WIDTH) * TACTICAL_WINDOW_HEIGHT);
constexpr int16_t TACTICAL_GRID_X = 82, TACTICAL_GRID_Y = 32;
constexpr uint16_t TACTICAL_SQUARE_WIDTH = 32, TACTICAL_SQUARE_HEIGHT = 24;
constexpr uint16_t TACTICAL_ICON_HEIGHT = 48;
constexpr uint16_t ACTION_ICON_SIZE = 16, DAMAGE_STAR_SIZE = 32;
constexpr int16_t ROUND_BUTTON_X = 64, ROUND_BUTTON_Y = 148;  // in the window
constexpr uint16_t ROUND_BUTTON_WIDTH = 80, ROUND_BUTTON_HEIGHT = 13;
constexpr uint16_t TEXT_ROUND_BUTTON = 202;
constexpr uint16_t DAMAGE_INK = 7;
// Shading tables of the shadow (40 % toward black) and of square effects
// (50 % toward red).
constexpr int TACTICAL_SHADOW_TABLE = 1, SQUARE_EFFECT_TABLE = 10;

// Looks of the square Icon_look_square.
constexpr uint16_t ICON_LOOK_NORMAL = 0, ICON_LOOK_PRESSED = 1, ICON_LOOK_HIGHLIGHTED = 2;

// ---- The window's state -------------------------------------------------------

extern uint16_t Round_button_handle;
// Text pointer of system text 202: the round button's label cell.
extern uint32_t Round_button_label;
// The screen under the window, 211 x 175 on a 36925-byte block, and that
// block's memory handle.
extern OPM Tactical_window_background;
extern uint32_t Tactical_window_background_handle;
// Routine id of a TacticalDrawCallback that every redraw calls after the
// squares (0 none).
using TacticalDrawCallback = void();
extern uint32_t Tactical_draw_callback;
extern uint16_t Icon_look;
extern uint16_t Icon_look_square;
// The participant whose chosen action Show_chosen_action marks.
extern uint32_t Shown_action_participant;
// The window draws nothing while the combat view is animated.
inline uint16_t& Combat_view_active = Combat_scene_animated;
// Set by a combat spell, cleared when a battle starts: monsters' descriptions
// then show their life points.
extern uint16_t Show_monster_life_points;
// 1 once the party has advanced in this round; the round button clears it.
extern uint16_t Advance_used;

// The 16 x 16 pictures of the chosen actions 1-6 and the 32 x 32 damage star
// (palette indices, 0 transparent).
struct TacticalPictures {
    uint8_t action_icons[COMBAT_ACTION_COUNT][ACTION_ICON_SIZE * ACTION_ICON_SIZE];
    uint8_t damage_star[DAMAGE_STAR_SIZE * DAMAGE_STAR_SIZE];
};
extern const TacticalPictures Tactical_pictures;

// ---- The window ---------------------------------------------------------------

// The combat module's Init gives the block it allocated (36925 bytes); the
// background pixel map is made on it. Free gives the block back after the
// module's Exit ended the pixel map with OPM_Del.
void Create_tactical_window_background(uint32_t memory_handle);
void Free_tactical_window_background();
// Makes the window as a top-level object of the current layer, keeps its
// handle in Tactical_window and draws it; the handle (0 on failure).
uint16_t Open_tactical_window();
void Redraw_tactical_window();
void Save_tactical_window_background();
void Restore_tactical_window_area(int16_t x, int16_t y, uint16_t width, uint16_t height);
// The round button's function: clears Advance_used, sets the view active,
// deletes the window and runs the round.
void Start_round_from_button();

uint32_t Tactical_window_class();
uint32_t Participant_icon_class();

uint32_t Init_tactical_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_tactical_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Update_tactical_window(uint32_t window, uint32_t data, uint32_t entry);
// Draw background (25): data holds the address of a UiRect in screen coordinates.
uint32_t Draw_tactical_window_ground(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Tactical_window_key(uint32_t window, uint32_t data, uint32_t entry);

uint32_t Init_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Draw_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Press_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Highlight_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Click_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Double_click_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Right_click_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Touch_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
uint32_t Describe_participant_icon(uint32_t icon, uint32_t data, uint32_t entry);
// Right click done is Open_participant_menu (participant_menu.h).

// ---- Square selection ---------------------------------------------------------

constexpr int16_t SELECTION_AREA_X = 82, SELECTION_AREA_Y = 32;
constexpr uint16_t SELECTION_AREA_WIDTH = 192, SELECTION_AREA_HEIGHT = 120;
constexpr uint8_t MARK_COLOUR = 213, TAKEN_DESTINATION_COLOUR = 208;
constexpr uint32_t MARK_TICK_BIT = 1u << 4;

extern uint16_t Selected_square;
extern uint16_t Selection_prompt;
extern uint32_t Selectable_squares;
extern uint32_t Secondary_squares;
extern uint16_t Square_selection_active;
extern ModuleRecord SquareSelectionModule;

// Lets the player click one of the selectable squares (a square mask) while
// `callback` (routine id of a TacticalDrawCallback, 0 none) marks the
// window and system text `prompt` stands in the message window; the square
// 0-29, or NO_SQUARE when the player cancelled with a right click.
uint16_t Select_combat_square(uint16_t prompt, uint32_t callback, uint32_t selectable, uint32_t secondary);
void Init_square_selection(uint32_t module);
void Exit_square_selection(uint32_t module);

// Draw callbacks; the marks blink on bit 4 of the 60 Hz timer.
void Mark_selectable_squares();
void Mark_selectable_squares_alt();
void Mark_move_squares();
void Show_chosen_action();
