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
//   beam, bolt  below.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/combat/combat.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/popup.h"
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

// SAVE.099's debug battle with Ilsa on the field and no new errors kept
// from before; false when it cannot be reached.
bool debug_battle_with_ilsa(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return false;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return false;
    const CombatParticipant& ilsa = Party_participants[2];
    return p.check("Ilsa on the field", ilsa.side == SIDE_PARTY && On_field(ilsa));
}

// What became of each target of the round, in the order it happened: "X:r"
// when X resisted (the resistance routine's message naming it), "X:i" when
// it was not affected (its flags), "X:<n>" when it showed n points of
// damage.
struct TargetWatch {
    std::vector<uint32_t> targets;
    std::vector<bool> done;
    std::string order;

    // The targets by square (rows, then columns) when the first was
    // reached: monsters may have moved in the round before the spell.
    std::string square_order;

    void note(size_t i, const std::string& what) {
        if (square_order.empty()) {
            std::vector<std::pair<int, uint32_t>> by_square;
            for (uint32_t t : targets) {
                const CombatParticipant& c = *Participant_at(t);
                by_square.emplace_back(c.row * COMBAT_COLUMNS + c.column, t);
            }
            std::sort(by_square.begin(), by_square.end());
            for (const auto& [square, t] : by_square) square_order += who(t) + " ";
        }
        order += who(targets[i]) + ":" + what + " ";
        done[i] = true;
    }
    void frame() {
        done.resize(targets.size());
        for (size_t i = 0; i < targets.size(); i++) {
            const CombatParticipant& c = *Participant_at(targets[i]);
            if (!done[i] && c.damage_time) note(i, std::to_string(c.shown_damage));
        }
    }
    // A message of the resistance routine that names a target.
    void message(const char* text) {
        done.resize(targets.size());
        static char name[32];
        for (size_t i = 0; i < targets.size(); i++) {
            if (done[i]) continue;
            std::memset(name, 0, sizeof name);
            Get_character_name(Participant_at(targets[i])->character_data, Game_ToGame(name));
            for (const auto& [number, what] : {std::pair<uint16_t, const char*>{TEXT_RESISTED, "r"}, {TEXT_IMMUNE, "i"}}) {
                std::string format = Game_ToHostAs<const char>(System_text_address(number));
                const size_t at = format.find("%s");
                if (at != std::string::npos) format.replace(at, 2, name);
                if (format == text) return note(i, what);
            }
        }
    }
};
TargetWatch* g_watch = nullptr;
void watch_message(uint16_t system_text, uint32_t text) {
    if (g_watch && system_text == 0 && text) g_watch->message(Game_ToHostAs<const char>(text));
}

// The round runs until the planning comes back (or the battle ends), the
// watch looking at every frame.
bool run_round(Play& p, TargetWatch& watch) {
    g_watch = &watch;
    Status_message_trace = &watch_message;
    bool ended = click_round_button(p) && p.until("the round", [] { return !planning(); }, 120);
    for (int frame = 0; ended && frame < 6000; frame++) {
        watch.frame();
        if (!In_combat || planning()) break;
        ended = p.frames(1) && frame < 5999;
    }
    Status_message_trace = nullptr;
    g_watch = nullptr;
    return p.check("the round's end", ended);
}

// The targets that Ilsa's request holds, in square order (rows, then
// columns); their resistance and character flags beside each.
std::vector<uint32_t> request_targets(Play& p, const CombatParticipant& ilsa) {
    uint32_t squares = 0;
    std::memcpy(&squares, ilsa.parameters + offsetof(SpellRequestRecord, Target_squares), sizeof squares);
    std::vector<uint32_t> out;
    std::string shown;
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const uint32_t t = Battlefield[s].participant;
        if (!(squares >> s & 1) || !t || Participant_at(t)->side != SIDE_MONSTER) continue;
        out.push_back(t);
        const uint32_t character = Participant_at(t)->character_data;
        shown += who(t) + ":" + std::to_string(Get_attribute(character, RESISTANCE_ATTRIBUTE)) + ":" +
                 std::to_string(Get_character_flags(character)) + " ";
    }
    p.report("targets", shown);
    return out;
}

//   beam  as cast, with spell 2:2 (the lifting beam) on the first square
//         offered. Reported: the target, its condition and life points
//         after the round, its COMOB (+30), the text of the resistance
//         routine, and whether the view shows the combat background over
//         the target's former rectangle.
void beam(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!cast_spell(p, ilsa, 2, 2)) return;
    TargetWatch watch;
    watch.targets = request_targets(p, ilsa);
    if (!p.check("one target", watch.targets.size() == 1)) return;
    const CombatParticipant& t = *Participant_at(watch.targets[0]);
    p.report("strength", Get_spell_strength(ilsa.character_data, 2, 2));
    if (!run_round(p, watch)) return;
    p.report("outcome", watch.order);
    p.report("dead", (Get_conditions(t.character_data) & (1u << CONDITION_DEAD)) ? 1 : 0);
    p.report("comob", t.comob);
    p.report("new_errors", ERROR_num_errors - errors);
}

//   bolt  as cast, with spell 3:3 (the chained bolt) on the first square
//         offered. Reported: the targets the request holds, what became of
//         each in the order it happened, and their square order when the
//         spell reached the first.
void bolt(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!cast_spell(p, ilsa, 3, 3)) return;
    TargetWatch watch;
    watch.targets = request_targets(p, ilsa);
    p.report("strength", Get_spell_strength(ilsa.character_data, 3, 3));
    if (!run_round(p, watch)) return;
    p.report("outcome", watch.order);
    p.report("square_order", watch.square_order);
    p.report("new_errors", ERROR_num_errors - errors);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv, {{"cast", cast}, {"beam", beam}, {"bolt", bolt}});
}
