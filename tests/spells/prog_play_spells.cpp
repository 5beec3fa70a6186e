// Combat spells cast by a player's clicks in the debug battle, on the demo
// game (tools/demo_gen), under the play driver (tests/support/kx_play.h).
//
//   cast  SAVE.099 loaded, debug mode, Alt+F8: Ilsa (member 3) casts the
//         first spell of her list (a right click on her icon, the menu's
//         spell entry, the spell's line, the first square that blinks), the
//         others stay, the round button. Reported: the square and monster
//         chosen, the spell's cost in the game's spell data, Ilsa's spell
//         points before and after the round, and every
//         call the round made to the spells' own effects (routine, who,
//         strength).
//   cover the same start; Ilsa's first spell (0:1) covers the monster she
//         aims at. Reported after the round: whether its strength got past
//         the monster's resistance, whether its character has condition 4,
//         and the sizes of the sprites showing COMGFX0 34 and 35 in front of
//         and behind it beside the goals worked out from the game
//         directory's COMGFX0 34 and the monster's box.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/data_loaders.h"
#include "src/magic_targets.h"
#include "zk/mem.h"
#include "src/magic.h"
#include "src/prtlogic.h"
#include "src/standins/spells.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "support/kx_play.h"
#include "support/kx_play_battle.h"
#include "support/kx_play_steps.h"

namespace {

using namespace kx_play;


void cast(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    const uint32_t errors = ERROR_num_errors;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!p.check("Ilsa on the field", ilsa.side == SIDE_PARTY && On_field(ilsa))) return;
    const uint16_t points = Get_spell_points(ilsa.character_data);
    if (!cast_first_spell(p, ilsa)) return;
    uint32_t squares = 0;
    std::memcpy(&squares, ilsa.parameters + offsetof(SpellRequestRecord, Target_squares), sizeof squares);
    const int square = lowest_square(squares);
    p.report("action", ilsa.action);
    uint16_t spell[2];
    std::memcpy(spell, ilsa.parameters, sizeof spell);  // the request's Class and Number
    p.report("spell", std::to_string(spell[0]) + ":" + std::to_string(spell[1]));
    p.report("target_square", square);
    p.report("target", square >= 0 ? who(Battlefield[square].participant) : "-");
    const uint32_t before = Standin_spell_calls.count;
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120) ||
        !p.until("the round's end", [] { return !In_combat || planning(); }, 6000))
        return;
    std::string calls;
    for (uint32_t i = before; i < Standin_spell_calls.count && i < STANDIN_SPELL_CALLS_KEPT; i++) {
        const StandinSpellCall& c = Standin_spell_calls.calls[i];
        calls += std::string(c.routine) + ":" + who(c.participant) + ":" + std::to_string(c.strength) + " ";
    }
    p.report("calls", calls);
    p.report("cost", Get_spell_cost(0, 1));
    p.report("points_before", points);
    p.report("points_after", Get_spell_points(ilsa.character_data));
    p.report("new_errors", ERROR_num_errors - errors);
}

// The sizes ("X x Y") of the COMOB in use that shows the graphics at depth z.
std::string shown_size(uint32_t graphics, int32_t z) {
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Graphics == graphics && c.Z == z)
            return std::to_string(c.Size_X) + " x " + std::to_string(c.Size_Y);
    return "-";
}

void cover(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    const uint32_t errors = ERROR_num_errors;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!cast_first_spell(p, ilsa)) return;
    uint32_t squares = 0;
    std::memcpy(&squares, ilsa.parameters + offsetof(SpellRequestRecord, Target_squares), sizeof squares);
    const int square = lowest_square(squares);
    if (!p.check("a monster aimed at", square >= 0 && Battlefield[square].participant)) return;
    const uint32_t target = Battlefield[square].participant;
    const CombatParticipant& t = *Participant_at(target);
    p.report("target", who(target));
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120) ||
        !p.until("the round's end", [] { return !In_combat || planning(); }, 6000))
        return;
    const uint16_t strength = uint16_t((demo_data::kTamsinSpellStrength + 50) / 100);
    p.report("resisted", Get_attribute(t.character_data, RESISTANCE_ATTRIBUTE) >= strength ? 1 : 0);
    p.report("condition4", Get_conditions(t.character_data) >> 4 & 1);

    // The goals from the game directory's sprite and the monster's box.
    const uint32_t front = Load_subfile(40, 34), back = Load_subfile(40, 35);
    uint16_t w = 0, h = 0;
    if (front) {
        const uint8_t* block = static_cast<const uint8_t*>(Game_ToHost(MEM_ClaimPointer(front)));
        w = uint16_t(block[0] | block[1] << 8);
        h = uint16_t(block[2] | block[3] << 8);
        MEM_ReleasePointer(front);
    }
    int32_t x, y, z, left, top, right, bottom;
    Get_participant_centre(target, &x, &y, &z);
    Get_participant_rect(target, &left, &top, &right, &bottom);
    bottom = std::min(bottom, 0);
    if (w && h)
        p.report("goal", std::to_string((right - left) * 100 / (100 * w)) + " x " +
                             std::to_string((top - bottom) * 100 / (100 * h)));
    p.report("front", shown_size(front, z - 5));
    p.report("back", shown_size(back, z + 5));
    MEM_FreeMemory(front);
    MEM_FreeMemory(back);
    p.report("new_errors", ERROR_num_errors - errors);
}

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"cast", cast}, {"cover", cover}}); }
