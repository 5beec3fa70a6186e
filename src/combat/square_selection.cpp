// Square selection over the tactical window and the draw callbacks that mark
// its squares; see tactical_window.h.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/tactical_window.h"
#include "src/game_screens.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/statarea.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"

// Runs a modal pick of one combat square and draws the coloured boxes that guide it.
// Select_combat_square loads the shared selection state, pushes the module and returns what an
// icon click left in Selected_square. Meanwhile each redraw of the tactical window calls the
// chosen draw callback, which reads the same square masks; bit s of a mask stands for the square
// at row * COMBAT_COLUMNS + column.
uint16_t Selected_square = NO_SQUARE;
uint16_t Selection_prompt = 0;
uint32_t Selectable_squares = 0;
uint32_t Secondary_squares = 0;
uint16_t Square_selection_active = 0;
ModuleRecord SquareSelectionModule{};

namespace {

UiRect g_selection_area{SELECTION_AREA_X, SELECTION_AREA_Y, SELECTION_AREA_WIDTH, SELECTION_AREA_HEIGHT};

bool marks_shown() { return (timer_value & MARK_TICK_BIT) != 0; }

void mark(uint16_t square, uint8_t colour) {
    // Values past the grid draw nothing. Square 14 is column 2, row 2, so its box starts at (82 +
    // 64, 32 + 48) = (146, 80).
    if (square >= COMBAT_SQUARES) return;
    const int c = square % COMBAT_COLUMNS, r = square / COMBAT_COLUMNS;
    OPM_Box(Game_ToGame(&Screen_OPM), TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * c,
            TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * r, TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT, colour);
}

void mark_squares(uint32_t mask, uint8_t colour) {
    for (uint16_t s = 0; s < COMBAT_SQUARES; s++)
        if (mask >> s & 1) mark(s, colour);
}

}  // namespace

uint16_t Select_combat_square(uint16_t prompt, uint32_t callback, uint32_t selectable, uint32_t secondary) {
    if (!SquareSelectionModule.init) {
        SquareSelectionModule.flags = MODULE_MODAL;
        SquareSelectionModule.message = MODULE_KEEP_MESSAGE;
        SquareSelectionModule.init = Game_RoutineId(&Init_square_selection);
        SquareSelectionModule.exit = Game_RoutineId(&Exit_square_selection);
    }
    // A right click pops the module without writing here, so this value is what reports a cancel.
    Selected_square = NO_SQUARE;
    Selection_prompt = prompt;
    Selectable_squares = selectable;
    Secondary_squares = secondary;
    Tactical_draw_callback = callback;
    // The selection must be over when this returns, since the answer is read below. Masks and
    // callback are set first because redraws during the selection use them.
    Push_module(Game_ToGame(&SquareSelectionModule));
    // Cleared before the redraw below, so that the final picture carries no marks.
    Tactical_draw_callback = 0;
    Selectable_squares = Secondary_squares = 0;
    Redraw_tactical_window();
    return Selected_square;
}

void Init_square_selection(uint32_t) {
    Push_mouse_area(Game_ToGame(&g_selection_area));
    Show_system_message(Selection_prompt);
    Square_selection_active = 1;
}

void Exit_square_selection(uint32_t) {
    Square_selection_active = 0;
    Clear_message();
    Pop_mouse_area();
}

void Mark_selectable_squares() {
    if (marks_shown()) mark_squares(Selectable_squares, MARK_COLOUR);
}

void Mark_selectable_squares_alt() {
    if (!marks_shown()) return;
    // Each row is six bits of the mask: row 2 tests bits 12 to 17 and, if one is set, gets a
    // single 192 x 24 box.
    for (int r = 0; r < COMBAT_ROWS; r++)
        if (Selectable_squares >> (r * COMBAT_COLUMNS) & ((1u << COMBAT_COLUMNS) - 1))
            OPM_Box(Game_ToGame(&Screen_OPM), TACTICAL_GRID_X, TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * r,
                    COMBAT_COLUMNS * TACTICAL_SQUARE_WIDTH, TACTICAL_SQUARE_HEIGHT, MARK_COLOUR);
}

void Mark_move_squares() {
    if (marks_shown()) mark_squares(Selectable_squares, MARK_COLOUR);
    else mark_squares(Secondary_squares, TAKEN_DESTINATION_COLOUR);
}

void Show_chosen_action() {
    if (!Shown_action_participant) return;
    const CombatParticipant& p = *Participant_at(Shown_action_participant);
    uint16_t words[MAX_PATH_LENGTH + 1];
    std::memcpy(words, p.parameters, sizeof words);
    switch (p.action) {
    case COMBAT_ACTION_MOVE:
        // The first word is the path's length and the last step its destination: with length 3,
        // words[3] is marked. The range test keeps the index inside the array.
        if (words[0] >= 1 && words[0] <= MAX_PATH_LENGTH) mark(words[words[0]], MARK_COLOUR);
        break;
    case COMBAT_ACTION_CLOSE:
    case COMBAT_ACTION_LONG: mark(words[0], MARK_COLOUR); break;
    case COMBAT_ACTION_SPELL:
    case COMBAT_ACTION_ITEM: {
        SpellRequestRecord request;
        std::memcpy(&request, p.parameters, sizeof request);
        for (uint16_t s = 0; s < COMBAT_SQUARES; s++) {
            if (!(request.Target_squares >> s & 1)) continue;
            // A square in the request's mask is marked only if its occupant is of a kind the
            // request reaches.
            if (Target_kind_reaches(request.Target_kind, Square_occupant(s), &p)) mark(s, MARK_COLOUR);
        }
        break;
    }
    default: break;
    }
}
