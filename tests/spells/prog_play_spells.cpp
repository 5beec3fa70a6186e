// Combat spells cast by a player's clicks in the debug battle, on the demo
// game (tools/demo_gen), under the play driver (tests/support/kx_play.h).
//
//   cast  SAVE.099 loaded, debug mode, Alt+F8: Ilsa (member 3) casts the
//         first spell of her list (a right click on her icon, the menu's
//         spell entry, the spell's line, the first square that blinks), the
//         others stay, the round button. Reported: the square and monster
//         chosen, the spell's cost in the game's spell data, Ilsa's spell
//         points before and after the round.
//   missile_exit the same start; Ilsa casts 5:1 on the first monster
//         offered. Reported in the first frame of the flight: the COMOB
//         showing COMGFX0 68, its place against the caster's centre and its
//         frame's size against the game directory's sub-file; after the
//         round: whether the strength got past the monster's resistance and
//         whether it has condition 8, and the sounds of the round. Then in
//         the next round she casts 1:6: every member's condition 5, the
//         battle's result.
//   beam, bolt, cover, pillar, move_vortex, storm, column, kill, trap  below.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/shared_effects.h"
#include "zk/zoom.h"
#include "src/data_loaders.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/sound.h"
#include "zk/mem.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/popup.h"
#include "src/xld_writer.h"
#include "src/ui/ui_services.h"
#include "platform/display.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "support/combat_view_reference.h"
#include "support/kx_play.h"
#include "support/kx_play_battle.h"
#include "support/kx_play_steps.h"
#include "support/monster_view_reference.h"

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
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120) ||
        !p.until("the round's end", [] { return !In_combat || planning(); }, 6000))
        return;
    p.report("cost", Get_spell_cost(0, 1));
    p.report("points_before", points);
    p.report("points_after", Get_spell_points(ilsa.character_data));
    p.report("new_errors", ERROR_num_errors - errors);
}

// A COMOB in use whose graphics handle holds the sub-file's bytes (at depth
// z when one is given).
const COMOB* comob_showing(const std::string& subfile, std::optional<int32_t> z = std::nullopt) {
    for (const COMOB& c : COMOB_pool) {
        if (!(c.Flags & COMOB_IN_USE) || !c.Graphics || (z && c.Z != *z)) continue;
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
        !p.until("the party off the field", [&] {
            // A member's flight shows its message before it leaves the
            // field, and a message stands its updates first.
            bool on = false;
            for (uint16_t m = 1; m <= 3; m++) on = on || On_field(Party_participants[m - 1]);
            return !In_combat || (fled() == "111" && !on);
        }, 9000))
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

// The round runs until the planning comes back (or the battle ends),
// `each_frame` looking at every frame.
bool run_round_with(Play& p, const std::function<void()>& each_frame) {
    bool ended = click_round_button(p) && p.until("the round", [] { return !planning(); }, 120);
    for (int frame = 0; ended && frame < 6000; frame++) {
        each_frame();
        if (!In_combat || planning()) break;
        ended = p.frames(1) && frame < 5999;
    }
    return p.check("the round's end", ended);
}

// The same with the watch looking at every frame and at the resistance
// routine's messages.
bool run_round(Play& p, TargetWatch& watch) {
    g_watch = &watch;
    Status_message_trace = &watch_message;
    const bool ended = run_round_with(p, [&] { watch.frame(); });
    Status_message_trace = nullptr;
    g_watch = nullptr;
    return ended;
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

// SAVE.099's debug battle, where Ilsa casts class:number on the first
// square offered; the request's targets and her strength of the spell
// reported. The one monster aimed at, or 0 (the run failed); `errors` the
// error count before the cast.
uint32_t ilsa_casts_on_one_monster(Play& p, uint16_t spell_class, uint16_t number, uint32_t& errors) {
    if (!debug_battle_with_ilsa(p)) return 0;
    errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    const std::string spell = std::to_string(spell_class) + ":" + std::to_string(number);
    if (!p.check("Ilsa casts " + spell, cast_spell(p, ilsa, spell_class, number))) return 0;
    const std::vector<uint32_t> targets = request_targets(p, ilsa);
    if (!p.check("one monster aimed at", targets.size() == 1)) return 0;
    p.report("strength", Get_spell_strength(ilsa.character_data, spell_class, number));
    return targets[0];
}

// "X x Y" sizes of a COMOB; "-" for none.
std::string sizes_of(const COMOB* c) {
    return c ? std::to_string(c->Size_X) + " x " + std::to_string(c->Size_Y) : "-";
}

//   cover as cast, with spell 0:1 (the covering sprites) on the first square
//         offered. Reported: the targets, Ilsa's strength of the spell, the
//         goal sizes worked out from the game directory's COMGFX0 34 and the
//         target's box at the last frame before the sprites appeared (the
//         spell takes the box there, with no frame between; the monster
//         hovers and sways, so its box after the round is another), whether
//         its character had condition 4 while the sprites were still
//         growing, and after the round: condition 4 and the sizes of the
//         sprites showing COMGFX0 34 and 35 just in front of and behind it.
void cover(Play& p) {
    uint32_t errors = 0;
    const uint32_t target = ilsa_casts_on_one_monster(p, 0, 1, errors);
    if (!target) return;
    const CombatParticipant& t = *Participant_at(target);
    p.report("target", who(target));
    const std::string comgfx = Play::file("XLDLIBS/COMGFX0.XLD");
    const std::string front = xld_subfile(comgfx, 34 - 1), back = xld_subfile(comgfx, 35 - 1);
    if (!p.check("COMGFX0 34 and 35 in the game directory", front.size() > 4 && back.size() > 4)) return;
    const int32_t w = uint8_t(front[0]) | uint8_t(front[1]) << 8, h = uint8_t(front[2]) | uint8_t(front[3]) << 8;
    if (!p.check("a frame size", w > 0 && h > 0)) return;

    int32_t x, y, z, left = 0, top = 0, right = 0, bottom = 0;
    Get_participant_centre(target, &x, &y, &z);
    std::string goal;
    bool boxed = false, covered_while_growing = false;
    const auto covered = [&] { return (Get_conditions(t.character_data) >> 4 & 1) != 0; };
    if (!run_round_with(p, [&] {
            const COMOB* f = comob_showing(front, z - 5);
            if (!f && goal.empty()) {
                Get_participant_rect(target, &left, &top, &right, &bottom);
                boxed = true;
                return;
            }
            if (goal.empty() && boxed)
                goal = std::to_string((right - left) * 100 / (100 * w)) + " x " +
                       std::to_string((top - std::min(bottom, 0)) * 100 / (100 * h));
            if (f && sizes_of(f) != goal && covered()) covered_while_growing = true;
        }))
        return;
    p.report("goal", goal);
    p.report("condition4_while_growing", covered_while_growing ? 1 : 0);
    p.report("condition4", covered() ? 1 : 0);
    p.report("front", sizes_of(comob_showing(front, z - 5)));
    p.report("back", sizes_of(comob_showing(back, z + 5)));
    p.report("new_errors", ERROR_num_errors - errors);
}

//   pillar as cast, with spell 0:10 (the widening pillar) on the first
//         square offered. Reported: the targets, Ilsa's strength of the
//         spell, the tints her spell requested (the percentages of the
//         palette blend, each change once, in order) and their colours;
//         at how many frames of the spell the palette the platform shows
//         was neither the game directory's combat palette (PALETTE0)
//         tinted as the blend requested then nor as the one requested a
//         frame before (the request reaches the screen at the next
//         refresh), or had other interface colours than before the round;
//         which requested tints were never shown; after the round how many
//         of colours 1-191 differ from the untinted combat palette, and the
//         target's rounds of temporary effect slot 2.
// Colours 1-191 of the combat palette (8-bit components) mixed toward the
// blend's colour by its percentage, c' = t + (100 - p) x (c - t) / 100
// truncated, as the platform shows them.
std::vector<uint32_t> tinted(const std::string& palette, const PaletteBlend& b) {
    std::vector<uint32_t> out(192);
    const int target[3] = {b.red, b.green, b.blue};
    for (size_t c = 1; c < 192; c++)
        for (int k = 0; k < 3; k++) {
            const int v = target[k] + (100 - b.percentage) * (uint8_t(palette[3 * c + k]) - target[k]) / 100;
            out[c] = out[c] << 8 | combat_view_reference::dac_shown(uint8_t(v));
        }
    return out;
}

void pillar(Play& p) {
    uint32_t errors = 0;
    const uint32_t target = ilsa_casts_on_one_monster(p, 0, 10, errors);
    if (!target) return;
    const CombatParticipant& ilsa = Party_participants[2];
    const std::string palette =
        xld_subfile(Play::file(xld_writer::LibraryPath("XLDLIBS/PALETTE0.XLD", xld_writer::SubfileLibrary(Palette_number))),
                    size_t(xld_writer::SubfileIndex(Palette_number)));
    if (!p.check("the combat palette in the game directory", palette.size() >= 576)) return;
    const std::vector<uint32_t> before = p.palette();

    std::vector<PaletteBlend> requested;  // at each frame of her spell
    std::vector<std::vector<uint32_t>> shown;
    int interface_changed = 0;
    if (!run_round_with(p, [&] {
            if (SpellRequest.Class != 0 || SpellRequest.Number != 10 ||
                Acting_participant != Participant_address(ilsa))
                return;
            std::vector<uint32_t> now = p.palette();
            interface_changed += !std::equal(now.begin() + 192, now.end(), before.begin() + 192);
            now.resize(192);
            now[0] = 0;
            requested.push_back(Palette_blend);
            shown.push_back(std::move(now));
        }))
        return;
    std::string tints, colours;
    int unexplained = 0;
    for (size_t k = 0; k < requested.size(); k++) {
        const PaletteBlend& b = requested[k];
        if (k == 0 || b.percentage != requested[k - 1].percentage) tints += std::to_string(b.percentage) + " ";
        const std::string colour = std::to_string(b.first) + "," + std::to_string(b.count) + "," +
                                   std::to_string(b.red) + "," + std::to_string(b.green) + "," +
                                   std::to_string(b.blue) + " ";
        if (b.percentage && colours.find(colour) == std::string::npos) colours += colour;
        if (shown[k] != tinted(palette, b) && (k == 0 || shown[k] != tinted(palette, requested[k - 1]))) unexplained++;
    }
    std::string never_shown;
    for (size_t k = 0; k < requested.size(); k++)
        if ((k == 0 || std::memcmp(&requested[k], &requested[k - 1], sizeof(PaletteBlend)) != 0) &&
            std::find(shown.begin(), shown.end(), tinted(palette, requested[k])) == shown.end())
            never_shown += std::to_string(requested[k].percentage) + " ";
    p.report("frames", requested.size());
    p.report("tints", tints);
    p.report("tint_colours", colours);
    p.report("unexplained_frames", unexplained);
    p.report("interface_changed", interface_changed);
    p.report("never_shown", never_shown);
    p.report("untinted_differs", combat_view_reference::palette_mismatches(p.palette(), palette));
    p.report("slot2_rounds", Participant_at(target)->effects[2].rounds);
    p.report("new_errors", ERROR_num_errors - errors);
}

//   move_vortex  SAVE.099's debug battle: Ilsa casts 1:4 (her own choice:
//         a monster, then a free square) on the first monster whose
//         character flags let the spell take it, to the free square nearest
//         the party in a column where no other monster stands. Reported: the
//         target, its flags and resistance, the destination, the target's
//         square after the round, the sounds of her spell, and how much of
//         its MONGFX0 rest frame (from the game directory's files, at the
//         destination's place) the page shows once it has appeared. Then in
//         the next round she casts 1:9: the monsters on the field when the
//         vortex opens, the targets it took (as "targets" reports them),
//         what became of them in the round, and which of them are dead
//         after it.
int movable_monster() {
    for (uint16_t i = 0; i < Monster_count; i++) {
        const CombatParticipant& m = Monster_participants[i];
        if (On_field(m) && Get_character_flags(m.character_data)) return i;
    }
    return -1;
}

// The free square of the monsters' rows nearest the party in a column where
// no monster but `moved` stands; -1 when there is none.
int lone_destination(const CombatParticipant& moved) {
    uint32_t columns = 0;
    for (uint16_t i = 0; i < Monster_count; i++) {
        const CombatParticipant& m = Monster_participants[i];
        if (&m != &moved && On_field(m)) columns |= 1u << m.column;
    }
    for (int row = COMBAT_ROWS - 1; row >= 0; row--)
        for (int column = 0; column < COMBAT_COLUMNS; column++) {
            const int s = row * COMBAT_COLUMNS + column;
            if (!(columns >> column & 1) && (MONSTER_ROWS_MASK >> s & 1) && !Battlefield[s].participant) return s;
        }
    return -1;
}

void move_vortex(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    const int moved = movable_monster();
    if (!p.check("a monster to move", moved >= 0)) return;
    const CombatParticipant& t = Monster_participants[moved];
    const int destination = lone_destination(t);
    p.report("moved", who(Participant_address(t)));
    p.report("flags", Get_character_flags(t.character_data));
    p.report("resistance", Get_attribute(t.character_data, RESISTANCE_ATTRIBUTE));
    p.report("strength", Get_spell_strength(ilsa.character_data, 1, 4));
    p.report("destination", destination);
    if (!p.check("Ilsa casts 1:4", click_spell_line(p, ilsa, 1, 4) &&
                                       select_moved_and_destination(p, t.row * COMBAT_COLUMNS + t.column, destination)))
        return;
    static std::string sounds;
    sounds.clear();
    Sound_effect_trace = [](uint16_t sample, uint16_t, uint16_t, uint16_t, uint16_t) {
        if (SpellRequest.Class == 1 && SpellRequest.Number == 4 &&
            Acting_participant == Participant_address(Party_participants[2]))
            sounds += std::to_string(sample) + " ";
    };
    // Appeared: on its new square after the appearance's sound, at full
    // size, drawn as before (the ghost copies gone), nothing of the spell
    // left in front of it.
    const uint16_t draw_mode = t.comob ? COMOB_at(t.comob)->Draw_mode : 0;
    const auto appeared = [&] {
        if (t.row * COMBAT_COLUMNS + t.column != destination || !t.comob ||
            sounds.find("210") == std::string::npos)
            return false;
        const COMOB& c = *COMOB_at(t.comob);
        if (c.Size_X != 100 || c.Size_Y != 100 || c.Draw_mode != draw_mode) return false;
        // Its sparkles and flashes gone too.
        for (const COMOB& e : COMOB_pool)
            if ((e.Flags & COMOB_IN_USE) && e.Graphics &&
                (e.Graphics == Effect_graphics[0] || e.Graphics == Effect_graphics[1]))
                return false;
        return true;
    };
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120) ||
        !p.until("the appearance", [&] { return !In_combat || planning() || appeared(); }, 6000))
        return;
    if (appeared() && p.frames(2)) {
        // The sway of its display (X and Y) is its own; the depth is the
        // destination's, the hotspot the middle the vanishing gave it and
        // the sizes the 100 percent it grew back to.
        int32_t x = 0, z = 0;
        Get_square_position(int16_t(destination % COMBAT_COLUMNS), int16_t(destination / COMBAT_COLUMNS), &x, &z);
        const COMOB& c = *COMOB_at(t.comob);
        p.report("sway_x", std::to_string(c.X - x));
        MonsterRestFrame f;
        const std::string background =
            xld_subfile(Play::file("XLDLIBS/COMBACK0.XLD"), size_t(Combat_background - 1));
        const std::string blend = xld_subfile(Play::file("XLDLIBS/TRANSTB0.XLD"),
                                              size_t(Combat_transparency_table[Combat_background] - 1));
        if (monster_rest_frame(battle_monster_records()[size_t(moved)], c.X, c.Y, z, &f, 50, 100, 100))
            p.report("rest_frame_shown", rest_frame_shown_percent(p.screen(), f, background, blend));
        if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/moved.ppm");
    }
    if (!p.until("the round's end", [] { return !In_combat || planning(); }, 6000)) return;
    Sound_effect_trace = nullptr;
    p.report("sounds", sounds);
    p.report("square", t.row * COMBAT_COLUMNS + t.column);

    if (!p.check("Ilsa casts 1:9", In_combat && cast_spell(p, ilsa, 1, 9))) return;
    p.report("vortex_strength", Get_spell_strength(ilsa.character_data, 1, 9));
    const std::string vortex = xld_subfile(Play::file("XLDLIBS/COMGFX0.XLD"), 57 - 1);
    if (!p.check("COMGFX0 57 in the game directory", !vortex.empty())) return;
    TargetWatch watch;
    g_watch = &watch;
    Status_message_trace = &watch_message;
    bool ended = click_round_button(p) && p.until("the round", [] { return !planning(); }, 120) &&
                 p.until("the vortex", [&] { return !In_combat || planning() || comob_showing(vortex); }, 6000);
    if (ended && comob_showing(vortex)) {
        // It has just opened: the targets are drawn, none taken yet.
        int monsters = 0;
        for (uint16_t i = 0; i < Monster_count; i++) monsters += On_field(Monster_participants[i]);
        p.report("monsters", monsters);
        std::string shown;
        for (uint16_t i = 0; i < Spell_target_count && i < SPELL_TARGET_LIST_SIZE; i++) {
            const uint32_t v = Spell_target_list[i];
            watch.targets.push_back(v);
            const uint32_t character = Participant_at(v)->character_data;
            shown += who(v) + ":" + std::to_string(Get_attribute(character, RESISTANCE_ATTRIBUTE)) + ":" +
                     std::to_string(Get_character_flags(character)) + " ";
        }
        p.report("targets", shown);
    }
    ended = ended && p.until("the round's end", [] { return !In_combat || planning(); }, 9000);
    Status_message_trace = nullptr;
    g_watch = nullptr;
    if (!p.check("the round's end", ended)) return;
    p.report("outcome", watch.order);
    std::string dead;
    for (const uint32_t v : watch.targets)
        if (Get_conditions(Participant_at(v)->character_data) & (1u << CONDITION_DEAD)) dead += who(v) + " ";
    p.report("dead", dead);
    p.report("new_errors", ERROR_num_errors - errors);
}

//   storm as cast, with spell 3:5 (the bouncing storm) on the first square
//         offered. Reported: the targets the request holds and what became
//         of each; whether the platform's palette was the game directory's
//         combat palette before the round ("untinted_before"); over the
//         display updates of her storm (sound 261 to 241): how many there
//         were from the first tinted one, how many showed colours 0-191
//         other than that palette mixed as the game's blend request of the
//         moment said ("tint_mismatches"), the blend's colour and its least
//         and most percentage; after the round the request's percentage and
//         whether the palette was untinted again. Then, in the next round,
//         she casts 3:11 on the first monster offered: its damage, her life
//         points when her drain began and the most she had from then on,
//         and her maximum.
struct StormWatch {
    std::string palette;  // the combat palette's 192 triplets
    uint32_t storm_updates = 0, mismatches = 0;
    uint16_t least = 0xFFFF, most = 0;
    std::string colour;
    bool storming = false;
    // Ilsa's drain: her life points in its first update and in the first
    // update after it.
    int drain_start = -1, drain_end = -1;
};
StormWatch* g_storm = nullptr;

// The platform shows each colour as the DAC's six bits widened again.
uint32_t shown_colour(int r, int g, int b) {
    const auto dac = [](int c) { return uint32_t(((c >> 2) * 4) | ((c >> 2) / 16)); };
    return dac(r) << 16 | dac(g) << 8 | dac(b);
}

// Colours 0-191 of the platform's palette are the combat palette mixed as
// the blend says (unmixed for percentage 0).
bool shows_blend(const StormWatch& w, const PaletteBlend& b) {
    if (w.palette.size() < 3 * 192) return false;
    for (uint32_t i = 0; i < 192; i++) {
        int c[3];
        for (int k = 0; k < 3; k++) c[k] = uint8_t(w.palette[3 * i + k]);
        if (b.percentage && i >= b.first && i < uint32_t(b.first) + b.count) {
            const uint16_t target[3] = {b.red, b.green, b.blue};
            for (int k = 0; k < 3; k++) c[k] = Mix_component(c[k], target[k], b.percentage);
        }
        if ((Display_Palette[i] & 0xFFFFFF) != shown_colour(c[0], c[1], c[2])) return false;
    }
    return true;
}

// The spell being cast is Ilsa's 3:number.
bool ilsas_spell(uint16_t number) {
    return SpellRequest.Class == 3 && SpellRequest.Number == number &&
           SpellRequest.Caster_participant == Participant_address(Party_participants[2]);
}

// After every display update (the palette just put out).
void watch_storm_update() {
    StormWatch& w = *g_storm;
    // From the first update whose blend the storm's cycle set (a first frame
    // may run no tick).
    if (w.storming && (w.storm_updates || Palette_blend.percentage)) {
        w.storm_updates++;
        const PaletteBlend& b = Palette_blend;
        if (!shows_blend(w, b)) w.mismatches++;
        w.least = std::min(w.least, b.percentage);
        w.most = std::max(w.most, b.percentage);
        w.colour = std::to_string(b.first) + "," + std::to_string(b.count) + "," + std::to_string(b.red) + "," +
                   std::to_string(b.green) + "," + std::to_string(b.blue);
    }
    // Her drain raises her life points once, at its end: read while she
    // acts and in the first update after, before the next actor's show
    // could hurt her (a monster acting before her may have).
    const int life = Get_life_points(Party_participants[2].character_data);
    const bool draining = ilsas_spell(11) && Acting_participant == Participant_address(Party_participants[2]);
    if (w.drain_start < 0 && draining) w.drain_start = life;
    if (w.drain_start >= 0 && w.drain_end < 0 && !draining) w.drain_end = life;
}

void storm(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    StormWatch w;
    // The watches go with the scenario, whichever way it ends.
    struct Unhook {
        ~Unhook() {
            UI_refresh_hook = nullptr;
            Sound_effect_trace = nullptr;
            g_storm = nullptr;
        }
    } unhook;
    w.palette = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"), size_t(Palette_number) - 1);
    if (!p.check("the combat palette in the game directory", w.palette.size() >= 3 * 192)) return;
    p.report("untinted_before", shows_blend(w, PaletteBlend{}) ? 1 : 0);
    if (!cast_spell(p, ilsa, 3, 5)) return;
    TargetWatch watch;
    watch.targets = request_targets(p, ilsa);
    p.report("strength", Get_spell_strength(ilsa.character_data, 3, 5));
    g_storm = &w;
    UI_refresh_hook = &watch_storm_update;
    // Her storm runs from its opening sound to its closing one.
    Sound_effect_trace = [](uint16_t sample, uint16_t, uint16_t, uint16_t, uint16_t) {
        if (sample == 261 && ilsas_spell(5)) g_storm->storming = true;
        if (sample == 241) g_storm->storming = false;
    };
    if (!run_round(p, watch)) return;
    p.report("outcome", watch.order);
    p.report("square_order", watch.square_order);
    p.report("storm_updates", w.storm_updates);
    p.report("tint_mismatches", w.mismatches);
    p.report("tint_colour", w.colour);
    p.report("tint_least", w.least);
    p.report("tint_most", w.most);
    p.report("blend_after", Palette_blend.percentage);
    p.report("untinted_after", shows_blend(w, PaletteBlend{}) ? 1 : 0);

    if (!p.check("a monster left for the drain", In_combat && cast_spell(p, ilsa, 3, 11))) return;
    TargetWatch drained;
    uint32_t squares = 0;
    std::memcpy(&squares, ilsa.parameters + offsetof(SpellRequestRecord, Target_squares), sizeof squares);
    const int square = lowest_square(squares);
    if (!p.check("a monster to drain", square >= 0 && Battlefield[square].participant)) return;
    drained.targets = {Battlefield[square].participant};
    const uint32_t victim = Participant_at(drained.targets[0])->character_data;
    p.report("drain_target", who(drained.targets[0]) + ":" +
                                 std::to_string(Get_attribute(victim, RESISTANCE_ATTRIBUTE)) + ":" +
                                 std::to_string(Get_character_flags(victim)) + ":" +
                                 std::to_string(Get_max_life_points(victim)));
    p.report("drain_strength", Get_spell_strength(ilsa.character_data, 3, 11));
    if (!run_round(p, drained)) return;
    p.report("drain_outcome", drained.order);
    p.report("life_max", Get_max_life_points(ilsa.character_data));
    p.report("life_at_drain", w.drain_start);
    p.report("life_after_drain", w.drain_end);
    p.report("new_errors", ERROR_num_errors - errors);
}

// ---- The travelling column and the disintegrating kill ----

//   column  as cast, with spell 3:4 (the travelling column) on the first
//         square offered. Reported: the targets, what became of each in the
//         order it happened, their square order, the strength; and in the
//         first frame of the first leg in which the column's base (the
//         COMOB showing the game directory's COMGFX0 55) stands wholly in
//         the view: the share in percent of the reference's pixels (that
//         frame of COMGFX0 55 scaled where the base's position projects,
//         blended through TRANSTB0's second table over COMBACK0) the page
//         holds, at the best offset within 2 pixels.
struct ColumnView {
    std::string graphics, background, blend;
    int percent = -1;
};
ColumnView g_column;
void (*g_column_saved_hook)() = nullptr;

int column_match(const COMOB& c) {
    // Frame c.Frame of the block: frames one after another.
    const std::string& g = g_column.graphics;
    size_t at = 0, fw = 0, fh = 0;
    for (int f = 0; f <= c.Frame && at + 6 <= g.size(); f++) {
        fw = uint8_t(g[at]) | size_t(uint8_t(g[at + 1])) << 8;
        fh = uint8_t(g[at + 2]) | size_t(uint8_t(g[at + 3])) << 8;
        if (f < c.Frame) at += 6 + fw * fh;
    }
    static uint8_t frame_pixels[64 * 1024];
    static uint8_t scaled[360 * 192];
    if (!fw || !fh || at + 6 + fw * fh > g.size() || fw * fh > sizeof frame_pixels) return -2;
    std::memcpy(frame_pixels, g.data() + at + 6, fw * fh);
    const int32_t depth = 148 + c.Z / 100;
    if (depth <= 38) return -1;
    const int32_t px = 180 + (c.X / 100) * 148 / depth, py = 96 - (c.Y / 100 - 83) * 148 / depth;
    const int32_t w = int32_t(fw * c.Size_X / 100) * 148 / depth, h = int32_t(fh * c.Size_Y / 100) * 148 / depth;
    const int32_t x0 = px - w * 50 / 100, y0 = py - h;
    if (x0 < 2 || y0 < 2 || x0 + w > 358 || y0 + h > 190 || w <= 0 || h <= 0) return -1;
    std::memset(scaled, 0, sizeof scaled);
    GFX_SetZoomClip(0, 0, 359, 191);
    GFX_DrawZoomedSprite(0, 0, Game_ToGame(scaled), Game_ToGame(frame_pixels), int32_t(fw), int32_t(fw),
                         int32_t(fh), 360, w, h, 0, 0);
    std::vector<uint8_t> page(360 * 240);
    if (Game_FrameBuffer) {
        const uint32_t line = std::min<uint32_t>(Game_DisplayStart.load(), GAME_FRAMEBUFFER_SIZE / 360 - 240);
        std::memcpy(page.data(), Game_FrameBuffer + size_t(line) * 360, page.size());
    }
    int best = 0, total = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            int same = 0, n = 0;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    const uint8_t v = scaled[y * 360 + x];
                    if (!v) continue;
                    const size_t under = size_t((y0 + y) * 360 + x0 + x);
                    const uint8_t want = uint8_t(g_column.blend[65536 + uint8_t(g_column.background[under]) * 256 + v]);
                    n++;
                    same += page[size_t((y0 + y + dy) * 360 + x0 + x + dx)] == want;
                }
            total = n;
            best = std::max(best, same);
        }
    return total ? best * 100 / total : -2;
}

void column_frame() {
    if (g_column_saved_hook) g_column_saved_hook();
    if (g_column.percent >= 0 || SpellRequest.Class != 3 || SpellRequest.Number != 4) return;
    // The first leg: no target reached yet.
    if (!g_watch || !g_watch->order.empty()) return;
    const COMOB* c = comob_showing(g_column.graphics);
    if (c && c->Draw_mode == 7) {
        const int m = column_match(*c);
        if (m != -1) g_column.percent = m;
    }
}

void column(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    g_column = {};
    g_column.graphics = xld_subfile(Play::file("XLDLIBS/COMGFX0.XLD"), 55 - 1);
    g_column.background = xld_subfile(Play::file("XLDLIBS/COMBACK0.XLD"), size_t(Combat_background - 1));
    g_column.blend = xld_subfile(Play::file("XLDLIBS/TRANSTB0.XLD"),
                                 size_t(Combat_transparency_table[Combat_background] - 1));
    if (!p.check("COMGFX0 55, COMBACK0 and TRANSTB0 in the game directory",
                 !g_column.graphics.empty() && g_column.background.size() >= 360 * 192 &&
                     g_column.blend.size() >= 3 * 65536) ||
        !cast_spell(p, ilsa, 3, 4))
        return;
    TargetWatch watch;
    watch.targets = request_targets(p, ilsa);
    p.report("strength", Get_spell_strength(ilsa.character_data, 3, 4));
    g_column_saved_hook = UI_refresh_hook;
    UI_refresh_hook = &column_frame;
    const bool ran = run_round(p, watch);
    UI_refresh_hook = g_column_saved_hook;
    if (!ran) return;
    p.report("outcome", watch.order);
    p.report("square_order", watch.square_order);
    p.report("base_shown", g_column.percent);
    p.report("new_errors", ERROR_num_errors - errors);
}

//   kill  as cast, with spell 3:14 (the disintegrating kill) on the first
//         square offered. Reported: the target, the strength, the most
//         ghosts (blended copies of its picture) seen at once, whether it
//         died after the last ghost was seen, its COMOB (+30) after the
//         round, the spell's sounds in order.
struct KillView {
    uint32_t target = 0, graphics = 0;
    size_t most = 0;
    uint32_t frame = 0, last_ghost = 0, died = 0;
    std::string sounds;
};
KillView g_kill;
void (*g_kill_saved_hook)() = nullptr;

void kill_frame() {
    if (g_kill_saved_hook) g_kill_saved_hook();
    KillView& v = g_kill;
    v.frame++;
    const CombatParticipant& t = *Participant_at(v.target);
    if (t.comob) v.graphics = COMOB_at(t.comob)->Graphics;
    size_t ghosts = 0;
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 8 && v.graphics && c.Graphics == v.graphics &&
            Game_ToGame(&c) != t.comob)
            ghosts++;
    v.most = std::max(v.most, ghosts);
    if (ghosts) v.last_ghost = v.frame;
    if (!v.died && (Get_conditions(t.character_data) & (1u << CONDITION_DEAD))) v.died = v.frame;
}

void kill(Play& p) {
    if (!debug_battle_with_ilsa(p)) return;
    const uint32_t errors = ERROR_num_errors;
    const CombatParticipant& ilsa = Party_participants[2];
    if (!cast_spell(p, ilsa, 3, 14)) return;
    TargetWatch watch;
    watch.targets = request_targets(p, ilsa);
    if (!p.check("one target", watch.targets.size() == 1)) return;
    p.report("strength", Get_spell_strength(ilsa.character_data, 3, 14));
    g_kill = {};
    g_kill.target = watch.targets[0];
    Sound_effect_trace = [](uint16_t sample, uint16_t, uint16_t, uint16_t, uint16_t) {
        if (SpellRequest.Class == 3 && SpellRequest.Number == 14 &&
            Acting_participant == Participant_address(Party_participants[2]))
            g_kill.sounds += std::to_string(sample) + " ";
    };
    g_kill_saved_hook = UI_refresh_hook;
    UI_refresh_hook = &kill_frame;
    const bool ran = run_round(p, watch);
    UI_refresh_hook = g_kill_saved_hook;
    Sound_effect_trace = nullptr;
    if (!ran) return;
    const CombatParticipant& t = *Participant_at(g_kill.target);
    p.report("ghosts", g_kill.most);
    p.report("dead", (Get_conditions(t.character_data) & (1u << CONDITION_DEAD)) ? 1 : 0);
    p.report("killed_after_ghosts", g_kill.died > g_kill.last_ghost ? 1 : 0);
    p.report("comob", t.comob);
    p.report("sounds", g_kill.sounds);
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
                          {"pillar", pillar}, {"move_vortex", move_vortex}, {"storm", storm}, {"column", column},
                          {"kill", kill}, {"trap", trap}});
}
