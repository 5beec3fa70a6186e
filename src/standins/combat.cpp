// STAND-IN of the tactical window; see combat.h.
#include "src/standins/combat.h"

#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/game_screens.h"
#include "src/ui/control.h"
#include "zk/mem.h"
#include "zk/opm.h"

uint32_t Standin_validate_party_actions = 0;

void Validate_party_actions() { Standin_validate_party_actions++; }

uint32_t Standin_tactical_window_draws = 0;

namespace {

constexpr uint32_t TACTICAL_OPM_BYTES = 36925;
constexpr int16_t TACTICAL_OPM_WIDTH = 211, TACTICAL_OPM_HEIGHT = 175;

uint32_t draw_tactical_window(uint32_t, uint32_t, uint32_t) {
    Standin_tactical_window_draws++;
    return 0;
}

// Every party member on the field gets the action; an attack aims at the
// first square that holds a monster.
void give_party_order(uint16_t action) {
    uint16_t target = 0xFFFF;
    for (uint16_t s = 0; s < COMBAT_SQUARES && target == 0xFFFF; s++)
        if (Battlefield[s].participant && Participant_at(Battlefield[s].participant)->side == SIDE_MONSTER) target = s;
    for (CombatParticipant& p : Party_participants) {
        if (p.side != SIDE_PARTY || !On_field(p)) continue;
        std::memset(p.parameters, 0, sizeof p.parameters);
        if (action == COMBAT_ACTION_CLOSE) {
            if (target == 0xFFFF) continue;
            std::memcpy(p.parameters, &target, 2);
            const uint16_t slot = 4;
            std::memcpy(p.parameters + 2, &slot, 2);
        }
        p.action = action;
    }
}

uint32_t attack_order(uint32_t, uint32_t, uint32_t) {
    give_party_order(COMBAT_ACTION_CLOSE);
    Start_combat_round();
    return 1;
}

uint32_t flee_order(uint32_t, uint32_t, uint32_t) {
    give_party_order(COMBAT_ACTION_FLEE);
    Start_combat_round();
    return 1;
}

UiMethodEntry g_tactical_methods[4];
UiClass g_tactical_class;

}  // namespace

uint32_t Tactical_window_class() {
    if (!g_tactical_class.methods) {
        g_tactical_methods[0] = UiMethodEntry{UI_DRAW, Game_RoutineId(&draw_tactical_window)};
        g_tactical_methods[1] = UiMethodEntry{UI_LEFT_CLICK, Game_RoutineId(&attack_order)};
        g_tactical_methods[2] = UiMethodEntry{UI_RIGHT_CLICK, Game_RoutineId(&flee_order)};
        g_tactical_methods[3] = UiMethodEntry{0, 0};
        g_tactical_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_tactical_methods)};
    }
    return Game_ToGame(&g_tactical_class);
}

uint16_t Advance_used = 0;
uint16_t Show_monster_life_points = 0;

void Start_combat_round() {
    Advance_used = 0;
    Show_monster_life_points = 0;
    Combat_scene_animated = 1;
    if (Tactical_window) Delete_object(Tactical_window);
    Tactical_window = 0;
    Execute_combat_round();
}

OPM Tactical_window_OPM{};
uint32_t Tactical_window_OPM_handle = 0;

uint16_t Create_tactical_window_OPM() {
    Tactical_window_OPM_handle = MEM_Allocate(TACTICAL_OPM_BYTES, 0, 0);
    if (!Tactical_window_OPM_handle) return 0;
    const uint32_t pixels = MEM_ClaimPointer(Tactical_window_OPM_handle);
    OPM_New(TACTICAL_OPM_WIDTH, TACTICAL_OPM_HEIGHT, 1, Game_ToGame(&Tactical_window_OPM), pixels);
    return 1;
}

void Free_tactical_window_OPM() {
    if (!Tactical_window_OPM_handle) return;
    MEM_ReleasePointer(Tactical_window_OPM_handle);
    MEM_FreeMemory(Tactical_window_OPM_handle);
    Tactical_window_OPM_handle = 0;
}
