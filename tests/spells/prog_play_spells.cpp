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
//   missile_exit the same start; Ilsa casts 5:1 on the first monster
//         offered. Reported in the first frame of the flight: the COMOB
//         showing COMGFX0 68, its place against the caster's centre and its
//         frame's size against the game directory's sub-file; after the
//         round: whether the strength got past the monster's resistance and
//         whether it has condition 8, and the sounds of the round. Then in
//         the next round she casts 1:6: every member's condition 5, the
//         battle's result.
//   beam, bolt  below.
//   cover the same start; Ilsa's first spell (0:1) covers the monster she
//         aims at. Reported after the round: whether its strength got past
//         the monster's resistance, whether its character has condition 4,
//         and the sizes of the sprites showing COMGFX0 34 and 35 in front of
//         and behind it beside the goals worked out from the game
//         directory's COMGFX0 34 and the monster's box.
//   trap  below.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/data_loaders.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "zk/mem.h"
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

// A COMOB in use whose graphics handle holds the sub-file's bytes.
const COMOB* comob_showing(const std::string& subfile) {
    for (const COMOB& c : COMOB_pool) {
        if (!(c.Flags & COMOB_IN_USE) || !c.Graphics) continue;
        if (MEM_GetBlockSize(c.Graphics) != subfile.size()) continue;
        const uint8_t* block = static_cast<const uint8_t*>(Game_ToHost(MEM_ClaimPointer(c.Graphics)));
        const bool same = block && std::memcmp(block, subfile.data(), subfile.size()) == 0;
        MEM_ReleasePointer(c.Graphics);
        if (same) return &c;
    }
    return nullptr;
}

void missile_exit(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    const uint32_t errors = ERROR_num_errors;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!p.check("Ilsa casts 5:1", cast_spell(p, ilsa, 5, 1))) return;
    uint32_t squares = 0;
    std::memcpy(&squares, ilsa.parameters + offsetof(SpellRequestRecord, Target_squares), sizeof squares);
    const int square = lowest_square(squares);
    if (!p.check("a monster aimed at", square >= 0 && Battlefield[square].participant)) return;
    const uint32_t target = Battlefield[square].participant;
    p.report("target", who(target));
    const std::string missile = xld_subfile(Play::file("XLDLIBS/COMGFX0.XLD"), 68 - 1);
    if (!p.check("COMGFX0 68 in the game directory", !missile.empty())) return;
    static std::string sounds;
    sounds.clear();
    // Only the sounds played while her spell runs (the shaman casts too).
    Sound_effect_trace = [](uint16_t sample, uint16_t, uint16_t, uint16_t, uint16_t) {
        if (SpellRequest.Class == 5 && SpellRequest.Number == 1 &&
            Acting_participant == Participant_address(Party_participants[2]))
            sounds += std::to_string(sample) + " ";
    };
    if (!click_round_button(p) || !p.until("the missile", [&] { return !In_combat || comob_showing(missile); }, 3000))
        return;
    if (const COMOB* c = comob_showing(missile)) {
        int32_t x, y, z;
        Get_participant_centre(Participant_address(ilsa), &x, &y, &z);
        // Seen at the first tick it exists, it may already have flown the
        // update steps of that frame: it left her centre k steps ago.
        bool from_caster = false;
        for (int32_t k = 0; k <= 15 && !from_caster; k++)
            from_caster = c->X == x + k * c->dX && c->Y == y + k * c->dY && c->Z == z + k * c->dZ;
        p.report("missile_at_caster", from_caster ? 1 : 0);
        p.report("missile_mode", c->Draw_mode);
    }
    if (!p.until("the round's end", [] { return !In_combat || planning(); }, 6000)) return;
    const CombatParticipant& t = *Participant_at(target);
    const uint16_t strength = uint16_t((demo_data::kIlsaSpellStrength + 50) / 100);
    p.report("passed", Get_attribute(t.character_data, RESISTANCE_ATTRIBUTE) < strength ? 1 : 0);
    p.report("condition8", Get_conditions(t.character_data) >> 8 & 1);
    Sound_effect_trace = nullptr;
    p.report("sounds", sounds);

    // Condition 5 is the battle's own: its end takes it away again.
    const auto fled = [] {
        std::string out;
        for (uint16_t m = 1; m <= 3; m++)
            out += std::to_string(Get_conditions(Party_participants[m - 1].character_data) >> 5 & 1);
        return out;
    };
    if (!p.check("Ilsa casts 1:6", In_combat && cast_spell(p, ilsa, 1, 6)) || !click_round_button(p) ||
        !p.until("the party off the field", [&] { return !In_combat || fled() == "111"; }, 9000))
        return;
    p.report("condition5", fled());
    std::string places;
    for (uint16_t m = 1; m <= 3; m++) places += On_field(Party_participants[m - 1]) ? "on " : "off ";
    p.report("places", places);
    if (!p.until("the battle's end", [] { return !In_combat; }, 9000)) return;
    p.report("result", Combat_result);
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
    const uint16_t strength = uint16_t((demo_data::kIlsaSpellStrength + 50) / 100);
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

//   trap  Ilsa lays 0:14 on a free square in round 1 and on a second one in
//         round 2; a monster walks onto the first in round 2, and the trap
//         strikes it at the start of round 3, while Ilsa casts 0:15 on the
//         second. Reported: the square where the COMOB showing the game
//         directory's COMGFX0 29 stands after round 1 and whether it is the
//         square's effect object; after round 2 whether both squares hold
//         their traps and who stands on the first; after round 3 the damage
//         the victim showed (as TargetWatch), its resistance, how often the
//         strike's sample 218 played in the three rounds, the sounds of
//         Ilsa's 0:15, whether both squares are cleared and whether any
//         COMOB still shows COMGFX0 29.
void trap(Play& p) {
    // At seed 1 the bandit (M2, square 7) steps onto square 13 in round 2
    // (the poacher takes 12 and the viper 17 in round 1, the viper 23 in
    // round 2), so 13 is free when the trap is laid and the bandit's move
    // ends on it. Square 3, at the back of the monsters' rows, is on nobody's
    // way.
    constexpr int kTrapSquare = 13, kRemovedSquare = 3;
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    p.report("strength", Get_spell_strength(ilsa.character_data, 0, 14));
    const std::string marker = xld_subfile(Play::file("XLDLIBS/COMGFX0.XLD"), 29 - 1);
    if (!p.check("COMGFX0 29 in the game directory", !marker.empty())) return;
    static int strikes;
    static std::string removal;
    strikes = 0;
    removal.clear();
    Sound_effect_trace = [](uint16_t sample, uint16_t, uint16_t, uint16_t, uint16_t) {
        if (sample == 218) strikes++;
        if (SpellRequest.Class == 0 && SpellRequest.Number == 15 &&
            Acting_participant == Participant_address(Party_participants[2]))
            removal += std::to_string(sample) + " ";
    };
    const auto round = [&p] {
        return click_round_button(p) && p.until("the round", [] { return !planning(); }, 120) &&
               p.until("the round's end", [] { return !In_combat || planning(); }, 6000);
    };
    const BattleSquare& trapped = Battlefield[kTrapSquare];
    const BattleSquare& removed = Battlefield[kRemovedSquare];

    if (!p.check("square 13 free", !trapped.participant) ||
        !p.check("Ilsa lays 0:14 on square 13", cast_spell(p, ilsa, 0, 14, kTrapSquare)) || !round())
        return;
    if (const COMOB* c = comob_showing(marker)) {
        int at = -1;
        for (int s = 0; s < COMBAT_SQUARES; s++) {
            int32_t x, z;
            Get_square_position(int16_t(s % COMBAT_COLUMNS), int16_t(s / COMBAT_COLUMNS), &x, &z);
            if (c->X == x && c->Y == 0 && c->Z == z) at = s;
        }
        p.report("marker_square", at);
        p.report("marker_is_effect", trapped.effect_comob && COMOB_at(trapped.effect_comob) == c ? 1 : 0);
    }

    if (!p.check("In combat after round 1", In_combat) ||
        !p.check("Ilsa lays 0:14 on square 3", cast_spell(p, ilsa, 0, 14, kRemovedSquare)) || !round())
        return;
    p.report("armed", std::to_string(trapped.effect_routine && trapped.effect_comob ? 1 : 0) +
                          std::to_string(removed.effect_routine && removed.effect_comob ? 1 : 0));
    if (!p.check("a monster on square 13", In_combat && trapped.participant &&
                                               Participant_at(trapped.participant)->side == SIDE_MONSTER))
        return;
    TargetWatch watch;
    watch.targets = {trapped.participant};
    p.report("victim", who(trapped.participant));
    const uint32_t character = Participant_at(trapped.participant)->character_data;
    p.report("victim_resistance", Get_attribute(character, RESISTANCE_ATTRIBUTE));
    p.report("victim_flags", Get_character_flags(character));

    if (!p.check("Ilsa casts 0:15 on square 3", cast_spell(p, ilsa, 0, 15, kRemovedSquare)) || !run_round(p, watch))
        return;
    Sound_effect_trace = nullptr;
    p.report("outcome", watch.order);
    p.report("strikes", strikes);
    p.report("removal_sounds", removal);
    p.report("cleared", std::to_string(trapped.effect_routine || trapped.effect_comob ? 0 : 1) +
                            std::to_string(removed.effect_routine || removed.effect_comob ? 0 : 1));
    p.report("markers_left", comob_showing(marker) ? 1 : 0);
    p.report("new_errors", ERROR_num_errors - errors);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"cast", cast}, {"missile_exit", missile_exit}, {"beam", beam}, {"bolt", bolt}, {"cover", cover},
                          {"trap", trap}});
}
