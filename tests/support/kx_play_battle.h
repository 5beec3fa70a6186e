// Steps of whole-game scenarios (kx_play.h) in a battle: the planning state,
// a square of the tactical window clicked, a member's participant menu and
// its entries, a square chosen where the selection blinks, the round button.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"
#include "src/magic_targets.h"
#include "src/spell_list_window.h"
#include "src/ui/control.h"
#include "src/ui/scrollbar.h"
#include "support/kx_play.h"

namespace kx_play {

// Who a participant is: P<member 1-6>, M<monster index from 0>, "-" for none.
inline std::string who(uint32_t participant) {
    if (!participant) return "-";
    const CombatParticipant* p = Participant_at(participant);
    if (p->side == SIDE_PARTY) return "P" + std::to_string(p->member);
    const uint32_t first = Participant_address(Monster_participants[0]);
    return "M" + std::to_string((participant - first) / sizeof(CombatParticipant));
}

// The tactical window waits for the player's orders.
inline bool planning() {
    return In_combat && Tactical_window && !Combat_scene_animated && !Square_selection_active;
}

// Square (row x 6 + column) of the tactical window clicked at its middle.
inline bool click_square(Play& p, int square, uint8_t which = SDL_BUTTON_LEFT) {
    const int column = square % COMBAT_COLUMNS, row = square / COMBAT_COLUMNS;
    return p.click(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * column + TACTICAL_SQUARE_WIDTH / 2,
                   TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * row + TACTICAL_SQUARE_HEIGHT / 2, which);
}

// The round button starts the round.
inline bool click_round_button(Play& p) {
    return p.click(TACTICAL_WINDOW_X + ROUND_BUTTON_X + ROUND_BUTTON_WIDTH / 2,
                   TACTICAL_WINDOW_Y + ROUND_BUTTON_Y + ROUND_BUTTON_HEIGHT / 2);
}

inline int lowest_square(uint32_t mask) {
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (mask >> s & 1) return s;
    return -1;
}

// The member's menu opened by a right click on its square and the entry
// labelled with system text `label` clicked; false when it is not offered.
inline bool participant_menu_entry(Play& p, const CombatParticipant& m, uint16_t label) {
    if (!click_square(p, m.row * COMBAT_COLUMNS + m.column, SDL_BUTTON_RIGHT) ||
        !p.until("the participant menu", [] { return Play::popup_entry(488).handle != 0; }, 120) || !p.frames(2))
        return false;
    const Play::Object entry = Play::popup_entry(label);
    return entry.handle && p.click_object(entry);
}

// After an entry that selects a square: the first square that blinks
// clicked. True also when the entry was refused (a message, no selection).
inline bool select_first_square(Play& p) {
    if (!p.until("the square selection", [] { return Square_selection_active != 0 || planning(); }, 120)) return false;
    if (!Square_selection_active) return true;
    const int s = lowest_square(Selectable_squares);
    return s >= 0 && p.frames(2) && click_square(p, s) && p.until("planning again", planning, 300);
}

// After an entry that selects a square: `square` clicked once the selection
// blinks; false when the selection does not offer it.
inline bool select_square(Play& p, int square) {
    if (!p.until("the square selection", [] { return Square_selection_active != 0 || planning(); }, 120) ||
        !Square_selection_active || square < 0 || square >= COMBAT_SQUARES || !(Selectable_squares >> square & 1))
        return false;
    return p.frames(2) && click_square(p, square) && p.until("planning again", planning, 300);
}

// The spell entry of the member's menu, the first line of its spell list,
// the first square that blinks.
inline bool cast_first_spell(Play& p, const CombatParticipant& m) {
    if (!participant_menu_entry(p, m, 3) ||
        !p.until("the spell list", [] { return !Play::objects_of_class(Spell_list_line_class()).empty(); }, 120) ||
        !p.frames(2))
        return false;
    const auto lines = Play::objects_of_class(Spell_list_line_class());
    return !lines.empty() && p.click_object(lines.front()) && select_first_square(p);
}

// The spell entry of the member's menu and the line of spell class:number in
// its list (paged down by clicks under the scroll bar's slider until the
// line shows) clicked. False when the member does not know the spell.
inline bool click_spell_line(Play& p, const CombatParticipant& m, uint16_t spell_class, uint16_t number) {
    static SpellListEntry entries[SPELL_LIST_MOST_ENTRIES];
    const uint16_t count = Build_spell_list(m.character_data, entries);
    int index = -1;
    for (int i = 0; i < count; i++)
        if (entries[i].spell_class == spell_class && entries[i].number == number) index = i;
    if (index < 0 || !participant_menu_entry(p, m, 3) ||
        !p.until("the spell list", [] { return !Play::objects_of_class(Spell_list_line_class()).empty(); }, 120) ||
        !p.frames(2))
        return false;
    int first = 0;
    for (int page = 0; page < 50 && index >= first + int(SPELL_LIST_LINES); page++) {
        const auto bars = Play::objects_of_class(Scroll_bar_class());
        if (bars.empty()) return false;
        const Play::Object& bar = bars.front();
        if (!p.click(bar.x + bar.width / 2, bar.y + bar.height - 2) || !p.frames(3)) return false;
        const auto* b = Game_ToHostAs<UiScrollBar>(Get_object_data(bar.handle, 0, "kx_play_battle"));
        if (!b) return false;
        first = b->value;
    }
    const auto lines = Play::objects_of_class(Spell_list_line_class());
    const size_t line = size_t(index - first);
    return line < lines.size() && p.click_object(lines[line]);
}

// The spell's line as above, then the first square that blinks (or
// `square` when given).
inline bool cast_spell(Play& p, const CombatParticipant& m, uint16_t spell_class, uint16_t number, int square = -1) {
    return click_spell_line(p, m, spell_class, number) &&
           (square < 0 ? select_first_square(p) : select_square(p, square));
}

// After a spell line whose own choice moves a participant: the square
// `moved` clicked when the choice of whom to move blinks, then
// `destination` when the choice of where to blinks. False when either square
// is not offered.
inline bool select_moved_and_destination(Play& p, int moved, int destination) {
    const auto asking = [](uint16_t prompt) {
        return [prompt] { return Square_selection_active && Selection_prompt == prompt; };
    };
    return p.until("whom to move", asking(TEXT_CHOOSE_MOVED), 120) && (Selectable_squares >> moved & 1) &&
           p.frames(2) && click_square(p, moved) &&
           p.until("the destination", asking(TEXT_CHOOSE_DESTINATION), 120) &&
           (Selectable_squares >> destination & 1) && p.frames(2) && click_square(p, destination) &&
           p.until("planning again", planning, 300);
}

}  // namespace kx_play
