// STAND-IN of the battle start, the combat view, the monster AI and the
// tactical window; see combat.h.
#include "src/standins/combat.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/ui/control.h"

StandinCombatStarts Standin_combat_starts{};
uint16_t Standin_combat_outcome = 1;
void (*Standin_combat_battle)() = nullptr;

uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot) {
    Standin_combat_starts.count++;
    Standin_combat_starts.arguments[0] = monster_group;
    Standin_combat_starts.arguments[1] = background;
    Standin_combat_starts.arguments[2] = npc_slot;
    if (Standin_combat_battle) Standin_combat_battle();
    return Standin_combat_outcome;
}

uint32_t Standin_validate_party_actions = 0;

void Validate_party_actions() { Standin_validate_party_actions++; }

uint32_t Standin_tactical_window_draws = 0;

namespace {

uint32_t draw_tactical_window(uint32_t, uint32_t, uint32_t) {
    Standin_tactical_window_draws++;
    return 0;
}

UiMethodEntry g_tactical_methods[2];
UiClass g_tactical_class;

}  // namespace

uint32_t Tactical_window_class() {
    if (!g_tactical_class.methods) {
        g_tactical_methods[0] = UiMethodEntry{UI_DRAW, Game_RoutineId(&draw_tactical_window)};
        g_tactical_methods[1] = UiMethodEntry{0, 0};
        g_tactical_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_tactical_methods)};
    }
    return Game_ToGame(&g_tactical_class);
}

StandinShowEvents Standin_show_events{};
uint32_t Standin_graphics_failures = 0;

void Show_combat_event(uint32_t participant, uint16_t event, uint32_t argument) {
    CombatParticipant* p = Participant_at(participant);
    if (Standin_show_events.count < STANDIN_SHOW_EVENTS) {
        StandinShowEvent& e = Standin_show_events.events[Standin_show_events.count];
        e = StandinShowEvent{participant, event, argument, 0};
        if (event == SHOW_HIT && argument) e.value = *Game_ToHostAs<uint16_t>(argument);
    }
    Standin_show_events.count++;
    if (event == SHOW_CREATE && p->member < 32 && !(Standin_graphics_failures & (1u << p->member))) {
        p->monster_graphics = 1;
        p->animation = NO_ANIMATION;
    }
    if (event == SHOW_REMOVE) p->monster_graphics = 0;
}

void (*Standin_monster_action_chooser)(uint32_t participant) = nullptr;
uint32_t Standin_monster_action_calls = 0;

void Choose_monster_action(uint32_t participant) {
    Standin_monster_action_calls++;
    if (Standin_monster_action_chooser) Standin_monster_action_chooser(participant);
}

StandinMonsterRetreats Standin_monster_retreats{};

void Choose_monster_retreat(uint32_t participant) {
    Standin_monster_retreats.count++;
    Standin_monster_retreats.last = participant;
}

uint16_t Standin_sideways_left_first = 1;

uint16_t Find_sideways_column(uint16_t column, uint16_t row, uint32_t mask) {
    const auto in_mask = [&](int c) {
        return c >= 0 && c < COMBAT_COLUMNS && row < COMBAT_ROWS && (mask >> (row * COMBAT_COLUMNS + c) & 1);
    };
    const int first = Standin_sideways_left_first ? column - 1 : column + 1;
    const int second = Standin_sideways_left_first ? column + 1 : column - 1;
    if (in_mask(first)) return uint16_t(first);
    if (in_mask(second)) return uint16_t(second);
    return column;
}

uint32_t Standin_last_pick_mask = 0;

uint16_t Pick_random_square(uint32_t mask) {
    Standin_last_pick_mask = mask;
    for (uint16_t s = 0; s < 32; s++)
        if (mask >> s & 1) return s;
    return 0xFFFF;
}

uint16_t Standin_has_ammunition = 1;

uint16_t Has_ammunition(uint32_t, uint16_t) { return Standin_has_ammunition; }
