// A seeded battle played to its end by a player's clicks, on the demo game
// (tools/demo_gen), under the play driver (tests/support/kx_play.h).
//
//   battle  SAVE.099 loaded, debug mode, Alt+F8: the debug battle. At each
//           round's start the shown frame's hash; then Tamsin casts her
//           first combat spell (a right click on her icon, the menu's spell
//           entry, the spell's line, the first square that blinks) while her
//           spell points pay for it, else she fights as the others do; Corwen
//           and Ilsa attack the first square offered or, with none offered,
//           stay; the round button. Until the battle ends. Reported per round: every draw
//           (caller's tag, value), every action performed with its
//           parameters, every show event, the life points each participant
//           lost and the deaths; at the end the combat's result.
//   round_highlight  The debug battle; the round button clicked without
//           orders, the pointer left on it while the round runs. Once the
//           window is back: the button's look against its plain look (the
//           pointer on a square), "on_button": "plain" or "lit"; then the
//           pointer over the button and on onto the combat view, where no
//           object lies: which object is highlighted ("highlighted": "none",
//           "round_button" or "other") and the button's look ("round_button").
//   hover   The debug battle; the pointer rests on the first monster's
//           square of the tactical window: whether the status line shows
//           its name ("described"), brightened on the first frame and plain
//           on the next ("brightened_then_plain"), and how often the shown
//           line changes in the 20 frames after ("line_changes").
//   messages  The debug battle: 40 ticks after the first member's attack
//           entry put its message (prompt or refusal) into the status area,
//           the message window's counter ("prompt_counter"); then every
//           member attacks and the round runs: the messages that appeared
//           ("round_messages") and the ticks each stood before the next
//           appeared or the round's end cleared it ("stood",
//           "shortest_message").
//   wait_battle  A new game, debug mode, the jump to map 302; the map's
//           pop-up menu, Wait, 8 hours; the party stands until the bandit
//           who wanders there meets it; the round button. Per display update
//           of the round: the combat module on top of the module stack, the
//           page without the tactical window, the distinct pages, the
//           messages that appeared; at the third, whether the renderer
//           shows the page ("presented_in_round").
//   bandit_attack  A new game, Up and Left held down the Cold Steps, the
//           party standing until the bandit who wanders there comes; the
//           game seeded again with the run's seed once the battle's first
//           orders are asked for. Each round Tamsin attacks him when he
//           stands beside her (the party's moves keep to its own two rows,
//           so with him away she waits for him), then the round button,
//           until the battle ends or 40 rounds have passed. Reported: the
//           monsters' names, the monster group, the rounds, the result, the
//           party's life left, the round whose end ended the game (0: none),
//           the critical hits on the party and the blows that took a member
//           from full life to 0.
//   bandit_idle  The same with no orders at all.
//
// The test runs the game with "Sound = off" in its configuration: a sound
// effect with a variation draws twice from the game's generator, but only
// when a channel is free, and that follows the mixer's real clock.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/combat/combat.h"
#include "src/combat/comshow.h"
#include "src/combat/tactical_window.h"
#include "src/map/map3d.h"
#include "src/statarea.h"
#include "src/ui/inputnr.h"
#include "src/game.h"
#include "src/magic.h"
#include "src/combat/participant_menu.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/sound.h"
#include "src/spell_list_window.h"
#include "src/ui/control.h"
#include "src/ui/membrsel.h"
#include "zk/text_internal.h"
#include "tools/demo_gen/demo_data.h"
#include "zk/error.h"
#include "support/kx_play.h"
#include "support/kx_play_battle.h"
#include "support/kx_play_steps.h"

namespace {

using namespace kx_play;

// ---- What a round leaves in the report ----------------------------------------------------------

std::string g_round;  // this round's lines, space separated

int32_t log_draw(const char* tag, int32_t value) {
    g_round += std::string("r:") + (tag ? tag : "?") + ":" + std::to_string(value) + " ";
    return value;
}

// Life and spell points of every participant, by who().
struct Points {
    std::string who;
    int life, spell;
};
std::vector<Points> points() {
    std::vector<Points> v;
    const auto add = [&](const CombatParticipant& p) {
        if ((p.side == SIDE_PARTY || p.side == SIDE_MONSTER) && p.character_data)
            v.push_back({who(Participant_address(p)), Get_life_points(p.character_data),
                         Get_spell_points(p.character_data)});
    };
    for (const CombatParticipant& p : Party_participants) add(p);
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) add(Monster_participants[i]);
    return v;
}

// What the first round's derivation reads of each participant:
// who:square:speed,close skill,long skill,critical skill,strength,damage,
// protection,life points,spell points.
std::string fighters() {
    std::string out;
    const auto add = [&](const CombatParticipant& p) {
        if (!(p.side == SIDE_PARTY || p.side == SIDE_MONSTER) || !p.character_data) return;
        const uint32_t c = p.character_data;
        out += who(Participant_address(p)) + ":" + std::to_string(p.row * COMBAT_COLUMNS + p.column) + ":";
        for (const int v : {int(Get_attribute(c, 3)), int(Get_skill(c, 0)), int(Get_skill(c, 1)), int(Get_skill(c, 2)),
                            int(Get_attribute(c, 0)), int(Get_damage(c)), int(Get_protection(c)),
                            int(Get_life_points(c)), int(Get_spell_points(c))})
            out += std::to_string(v) + ",";
        out.back() = ' ';
    };
    for (const CombatParticipant& p : Party_participants) add(p);
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) add(Monster_participants[i]);
    return out;
}

// Every action handler wrapped: the action and its first parameter words
// before; after it the life points lost (d), the deaths (k) and the spell
// points spent (p).
CombatActionRow g_real_actions[COMBAT_ACTION_COUNT + 1];

std::string g_first_fighters;  // fighters() at the battle's first action

template <uint16_t Action>
void logged_action(uint32_t participant) {
    if (g_first_fighters.empty()) g_first_fighters = fighters();
    const CombatParticipant* p = Participant_at(participant);
    uint16_t words[4];
    std::memcpy(words, p->parameters, sizeof words);
    g_round += "a:" + who(participant) + ":" + std::to_string(Action) + "," + std::to_string(words[0]) + "," +
               std::to_string(words[1]) + "," + std::to_string(words[2]) + " ";
    const auto before = points();
    g_real_actions[Action].handler(participant);
    const auto after = points();
    for (size_t i = 0; i < before.size() && i < after.size(); i++) {
        const std::string& w = after[i].who;
        if (after[i].life < before[i].life) g_round += "d:" + w + ":" + std::to_string(before[i].life - after[i].life) + " ";
        if (before[i].life > 0 && after[i].life == 0) g_round += "k:" + w + " ";
        if (after[i].spell < before[i].spell)
            g_round += "p:" + w + ":" + std::to_string(before[i].spell - after[i].spell) + " ";
    }
}

template <size_t... A>
void wrap_actions(std::index_sequence<A...>) {
    std::memcpy(g_real_actions, CombatActionTable, sizeof g_real_actions);
    ((CombatActionTable[A].handler = CombatActionTable[A].handler ? &logged_action<uint16_t(A)> : nullptr), ...);
}

// Every show event noted, then played by the real handler.
ShowEventHandler* g_real_shows[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT];

template <size_t Kind, size_t Event>
void logged_show(uint32_t participant, uint32_t argument) {
    g_round += "s:" + who(participant) + ":" + std::to_string(Event) + " ";
    if (g_real_shows[Kind][Event]) g_real_shows[Kind][Event](participant, argument);
}

template <size_t Kind, size_t... E>
void wrap_show_row(std::index_sequence<E...>) {
    ((CombatShowEventTable[Kind][E] = g_real_shows[Kind][E] ? &logged_show<Kind, E> : nullptr), ...);
}
template <size_t... K>
void wrap_shows(std::index_sequence<K...>) {
    std::memcpy(g_real_shows, CombatShowEventTable, sizeof g_real_shows);
    (wrap_show_row<K>(std::make_index_sequence<SHOW_EVENT_COUNT>()), ...);
}

// ---- The player's clicks -------------------------------------------------------------------------

constexpr uint16_t kSpellNumber = 1;  // the first spell of her list

// An attack on the first square offered; with none offered (a refusal in
// the status area instead) the member stays.
bool attack(Play& p, const CombatParticipant& m) { return participant_menu_entry(p, m, 1) && select_first_square(p); }

// Tamsin's first combat spell while her spell points pay for it, else she
// fights.
bool cast(Play& p, const CombatParticipant& m) {
    if (Can_cast_spell(m.character_data, 0, kSpellNumber) != 0) return attack(p, m);
    return cast_first_spell(p, m);
}

void battle(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    wrap_actions(std::make_index_sequence<COMBAT_ACTION_COUNT + 1>());
    wrap_shows(std::make_index_sequence<DISPLAY_KIND_COUNT>());
    Game_rand_seam = &log_draw;
    const uint32_t errors = ERROR_num_errors;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    p.report("sound_effects", (SoundState.flags & SOUND_EFFECTS_ON) ? "on" : "off");
    p.report("fighters", fighters());
    p.report("spell_cost", Get_spell_cost(0, kSpellNumber));
    p.report("start", g_round);
    g_round.clear();
    int round = 0;
    for (; round < 40 && In_combat; round++) {
        p.report("frame_" + std::to_string(round), Play::hash(p.screen()));
        for (const CombatParticipant& m : Party_participants) {
            if (m.side != SIDE_PARTY || !On_field(m)) continue;
            // A member whose conditions forbid the action (a spell's condition
            // 4, say) has its menu entry disabled: it keeps no action.
            const uint16_t forbidden = m.member == 1 ? CONDITIONS_NO_SPELL : CONDITIONS_NO_ATTACK;
            if (Get_conditions(m.character_data) & forbidden) continue;
            const bool done = m.member == 1 ? cast(p, m) : attack(p, m);
            if (!done && !p.until("planning", planning, 120)) return;
        }
        std::string chosen;
        for (const CombatParticipant& m : Party_participants)
            if (m.side == SIDE_PARTY) chosen += std::to_string(m.member) + ":" + std::to_string(m.action) + " ";
        p.report("chosen_" + std::to_string(round), chosen);
        if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120)) return;
        // A leader who falls is replaced: the window asks which member leads
        // now; the portraits are clicked in order until one is taken.
        const auto asked = [] { return !Play::objects_of_class(Member_slot_class()).empty(); };
        bool ended = false;
        for (int turn = 0; turn < 8 && !ended; turn++) {
            if (!p.until("the round's end", [&] { return !In_combat || planning() || asked(); }, 6000)) break;
            if (!asked()) {
                ended = true;
                break;
            }
            g_round += "leader ";
            for (const Play::Object& slot : Play::objects_of_class(Member_slot_class()))
                if (!p.frames(2) || !p.click_object(slot) || !p.frames(5) || !asked()) break;
        }
        p.report("round_" + std::to_string(round), g_round);
        if (round == 0) p.report("fighters_acting", g_first_fighters);
        if (!ended) {
            if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/battle_stuck.ppm");
            return;
        }
        g_round.clear();
        if (!p.frames(2)) return;
    }
    Game_rand_seam = nullptr;
    p.report("rounds", round);
    p.report("result", Combat_result);
    p.report("new_errors", ERROR_num_errors - errors);
}

// The round button's face as shown, inside its edge (where the lit look
// differs from the plain one).
std::vector<uint8_t> round_button_face(const Play& p) {
    const std::vector<uint8_t> s = p.screen();
    std::vector<uint8_t> out;
    const int x0 = TACTICAL_WINDOW_X + ROUND_BUTTON_X, y0 = TACTICAL_WINDOW_Y + ROUND_BUTTON_Y;
    for (int y = y0 + 1; y < y0 + ROUND_BUTTON_HEIGHT - 1; y++)
        for (int x = x0 + 1; x < x0 + ROUND_BUTTON_WIDTH - 1; x++) out.push_back(s[size_t(y) * 360 + size_t(x)]);
    return out;
}

void round_highlight(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120)) return;
    if (!p.until("the round's end", [] { return !In_combat || planning(); }, 6000) || !p.frames(10)) return;
    if (!In_combat) return;
    const std::vector<uint8_t> on_button = round_button_face(p);
    // The plain face: the pointer on a square of the window, which takes
    // the highlight over.
    p.mouse_move(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH / 2, TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT / 2);
    if (!p.frames(10)) return;
    const std::vector<uint8_t> plain = round_button_face(p);
    p.report("on_button", on_button == plain ? "plain" : "lit");
    p.mouse_move(TACTICAL_WINDOW_X + ROUND_BUTTON_X + 5, TACTICAL_WINDOW_Y + ROUND_BUTTON_Y + 5);
    if (!p.frames(10)) return;
    p.mouse_move(20, 20);
    if (!p.frames(10)) return;
    p.report("highlighted", !Highlighted_object                       ? "none"
                            : Highlighted_object == Round_button_handle ? "round_button"
                                                                        : "other");
    p.report("round_button", round_button_face(p) == plain ? "plain" : "lit");
}

// ---- The status area's messages in a battle ------------------------------------------------------

// The message window's display counter (0: empty, 200: just set).
uint16_t message_counter() {
    const uint32_t a = Status_message_window_handle ? Object_pool.table[Status_message_window_handle] : 0;
    const auto* w = a ? static_cast<const StatusMessageWindow*>(Game_ToHostChecked(a, sizeof(StatusMessageWindow))) : nullptr;
    return w ? w->counter : 0;
}

void messages(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    // The attack's prompt (or its refusal) in the status area while the
    // tactical window waits: shown brightened at first, then counted down.
    const CombatParticipant& first = Party_participants[0];
    if (!participant_menu_entry(p, first, 1) ||
        !p.until("the attack's message", [] { return message_counter() != 0; }, 120) || !p.frames(40))
        return;
    p.report("prompt_counter", message_counter());
    if (Square_selection_active) {
        const int s = lowest_square(Selectable_squares);
        if (s < 0 || !click_square(p, s) || !p.until("planning again", planning, 300)) return;
    }
    for (const CombatParticipant& m : Party_participants)
        if (m.side == SIDE_PARTY && On_field(m) && m.member != first.member &&
            !(participant_menu_entry(p, m, 1) && select_first_square(p)) && !p.until("planning", planning, 120))
            return;
    // Each tick ends a display update of the combat view: a counter above
    // the one of the tick before is a message that appeared in that tick, a
    // counter of 0 the end of the last one (the round's end clears it).
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120)) return;
    std::vector<uint32_t> appeared;
    uint32_t emptied = 0;
    for (uint32_t n = 0, before = message_counter(); !planning() && In_combat; n++) {
        if (n > 6000 || !p.frames(1)) return;
        const uint16_t now = message_counter();
        if (now > before) appeared.push_back(p.ticks());
        if (now == 0 && before != 0) emptied = p.ticks();
        before = now;
    }
    const size_t count = appeared.size();
    if (!appeared.empty() && emptied > appeared.back()) appeared.push_back(emptied);
    std::string stood;
    uint32_t shortest = UINT32_MAX;
    for (size_t i = 0; i + 1 < appeared.size(); i++) {
        stood += std::to_string(appeared[i + 1] - appeared[i]) + " ";
        shortest = std::min(shortest, appeared[i + 1] - appeared[i]);
    }
    p.report("round_messages", count);
    p.report("stood", stood);
    p.report("shortest_message", shortest);
    p.report("message_speed", Combat_message_speed);
}

// ---- A battle started on the 3D map by waiting -----------------------------------------------------

constexpr uint16_t kTextWait = 723;  // the map's pop-up menu entry

// ---- The Cold Steps' first encounter, reached as the README tells ------------------------------

// The contrast of a text window's glyphs against the ground between them:
// over the rows of the window's print area that hold glyph pixels (those
// in a colour of the ink in force), the mean relative luminances of the
// glyph and the other pixels, brighter over darker, each plus 0.05. 0 when
// the window shows no glyph.
double text_window_contrast(const Play& p) {
    const std::vector<uint8_t> page = p.screen();
    const std::vector<uint32_t> colours = p.palette();
    std::vector<bool> ink(256, false);
    for (unsigned shade = 1; shade <= 7; shade++) ink[text_ink_colour(TEXT_DefaultStyle.ink, shade)] = true;
    double glyph = 0, ground = 0;
    int glyphs = 0, grounds = 0;
    for (int y = 10; y < 54; y++) {
        int in_row = 0;
        for (int x = 30; x < 330; x++) in_row += ink[page[size_t(y) * 360 + size_t(x)]];
        if (!in_row) continue;
        for (int x = 30; x < 330; x++) {
            const uint8_t c = page[size_t(y) * 360 + size_t(x)];
            if (ink[c]) glyph += luminance(colours[c]), glyphs++;
            else ground += luminance(colours[c]), grounds++;
        }
    }
    if (!glyphs || !grounds) return 0;
    const double a = glyph / glyphs, b = ground / grounds;
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A new game, Up and Left held together from the start square down the
// Cold Steps, and the party standing until someone who wanders the halls
// comes for it: false when the run failed on the way.
bool down_the_cold_steps_until_met(Play& p) {
    if (!new_game(p)) return false;
    p.key_down(SDLK_UP);
    p.key_down(SDLK_LEFT);
    const bool there = p.until("map 302", [] { return GameState.map == demo_data::kDungeonMap && on_the_map(); }, 3000);
    p.key_up(SDLK_UP);
    p.key_up(SDLK_LEFT);
    return there && p.until("the encounter", [] { return text_window_open() || In_combat; }, 36000);
}

void dungeon_encounter(Play& p) {
    if (!down_the_cold_steps_until_met(p)) return;
    if (!p.check("the encounter's text window", text_window_open()) || !p.frames(5)) return;
    p.report("ink", TEXT_DefaultStyle.ink);
    p.report("contrast_x10", int(10 * text_window_contrast(p)));
    if (const char* dir = std::getenv("KX_PLAY_PPM")) p.save_ppm(std::string(dir) + "/encounter.ppm");
    if (!dismiss_text_window(p) || !p.until("planning", planning, 600) || !p.frames(5)) return;
    // The battle's background on the page, outside the tactical window,
    // against COMBACK0's sub-file of the background the battle names.
    const uint16_t background = uint16_t(Combat_background);
    const std::string art = xld_subfile(Play::file("XLDLIBS/COMBACK0.XLD"), size_t(background - 1));
    const std::vector<uint8_t> page = p.screen();
    int differ = art.size() == 360u * 192u ? 0 : -1;
    for (int y = 0; differ >= 0 && y < 192; y++)
        for (int x = 0; x < 360; x++) {
            const bool window = x >= TACTICAL_WINDOW_X && x < TACTICAL_WINDOW_X + 211 + 10 && y >= TACTICAL_WINDOW_Y &&
                                y < TACTICAL_WINDOW_Y + 175 + 10;
            if (!window && page[size_t(y) * 360 + size_t(x)] != uint8_t(art[size_t(y) * 360 + size_t(x)])) differ++;
        }
    p.report("background", background);
    p.report("background_differs", differ);
}

// bandit_attack, bandit_idle (see the list at the top): every attack's
// blow watched for the critical hits on the party (system text 449 with a
// member as the target) and for the blows that take a member from full
// life to 0.
int g_criticals_on_party = 0, g_felled_from_full = 0;

void note_critical(uint16_t text, uint32_t) {
    if (text == TEXT_CRITICAL && Combat_message_target && Participant_at(Combat_message_target)->side == SIDE_PARTY)
        g_criticals_on_party++;
}

template <uint16_t Action>
void watched_action(uint32_t participant) {
    std::vector<std::pair<int, int>> before;  // life, maximum of each member
    for (const CombatParticipant& m : Party_participants)
        before.emplace_back(m.character_data ? Get_life_points(m.character_data) : 0,
                            m.character_data ? Get_max_life_points(m.character_data) : 0);
    g_real_actions[Action].handler(participant);
    for (size_t i = 0; i < before.size(); i++) {
        const CombatParticipant& m = Party_participants[i];
        if (m.side == SIDE_PARTY && m.character_data && before[i].first > 0 && before[i].first == before[i].second &&
            Get_life_points(m.character_data) == 0)
            g_felled_from_full++;
    }
}

template <size_t... A>
void watch_actions(std::index_sequence<A...>) {
    std::memcpy(g_real_actions, CombatActionTable, sizeof g_real_actions);
    ((CombatActionTable[A].handler = CombatActionTable[A].handler ? &watched_action<uint16_t(A)> : nullptr), ...);
}

// The way down and the wait run under this seed, whose bandit comes
// soonest of seeds 1-12 (a few thousand ticks; others wait five times as
// long); the battle under the run's own.
constexpr uint32_t kApproachSeed = 11;

void bandit(Play& p, bool attacks) {
    Game_srand(kApproachSeed);
    if (!down_the_cold_steps_until_met(p)) return;
    if (text_window_open() && !dismiss_text_window(p)) return;
    if (!p.until("planning", planning, 600) || !p.frames(5)) return;
    Game_srand(Play::seed());
    watch_actions(std::make_index_sequence<COMBAT_ACTION_COUNT + 1>());
    Status_message_trace = &note_critical;
    std::string names;
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        const ClaimedCharacter c(Monster_participants[i].character_data);
        if (c) names += std::string(c->names[1], strnlen(c->names[1], CHARACTER_NAME_SIZE)) + " ";
    }
    p.report("monsters", names);
    p.report("group", Combat_monster_group);
    const auto party_life = [] {
        int sum = 0;
        for (const CombatParticipant& m : Party_participants)
            if (m.side == SIDE_PARTY && m.character_data) sum += Get_life_points(m.character_data);
        return sum;
    };
    const auto window_up = [] { return Module_depth >= 2 && Module_stack[Module_depth].step == WindowModule.step; };
    int round = 0;
    while (In_combat && round < 40) {
        for (const CombatParticipant& m : Party_participants) {
            if (!attacks || m.side != SIDE_PARTY || !On_field(m)) continue;
            int target = -1;
            for (int s = 0; s < COMBAT_SQUARES; s++) {
                const uint32_t o = Battlefield[s].participant;
                if (o && Participant_at(o)->side == SIDE_MONSTER &&
                    std::max(std::abs(s % COMBAT_COLUMNS - m.column), std::abs(s / COMBAT_COLUMNS - m.row)) == 1)
                    target = s;
            }
            if (target >= 0 && (!participant_menu_entry(p, m, 1) || !select_square(p, target))) return;
        }
        if (!click_round_button(p)) return;
        round++;
        const auto round_over = [window_up] { return !In_combat || planning() || window_up(); };
        if (!p.until("the round", [] { return !planning(); }, 120) || !p.until("the round's end", round_over, 6000))
            return;
        // An item that breaks tells so in a text window.
        while (window_up() && In_combat && !p.failed())
            if (!dismiss_text_window(p) || !p.until("the round's end", round_over, 6000)) return;
        if (!p.frames(2)) return;
    }
    Status_message_trace = nullptr;
    p.report("rounds", round);
    p.report("result", Combat_result);
    p.report("life_left", party_life());
    p.report("game_ended_in_round", !In_combat && Combat_result == COMBAT_DEFEATED ? round : 0);
    p.report("criticals_on_party", g_criticals_on_party);
    p.report("felled_from_full", g_felled_from_full);
}

void wait_battle(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, demo_data::kDungeonMap) || !p.frames(10)) return;
    const View3DWindow v = View_3D_window;
    if (!p.click(v.x + v.width / 2, v.y + v.height / 2, SDL_BUTTON_RIGHT) ||
        !p.until("the map's menu", [] { return Play::popup_entry(kTextWait).handle != 0; }, 120) || !p.frames(2) ||
        !p.click_object(Play::popup_entry(kTextWait)) ||
        !p.until("hours requester", [] { return !Play::objects_of_class(Number_window_class()).empty(); }, 300))
        return;
    // ">" (the slider's last ten pixels) seven times: 8 hours.
    const auto window = Play::objects_of_class(Number_window_class()).front();
    const auto sliders = Play::objects_of_class(Slider_class());
    if (sliders.empty()) return;
    for (int i = 0; i < 7; i++)
        if (!p.click(sliders.front().x + sliders.front().width - 5, sliders.front().y + 6)) return;
    Play::Object ok;
    for (const Play::Object& o : Play::children_of(window.handle))
        if (o.ui_class == Button_class()) ok = o;
    const uint16_t hour = GameState.hour;
    if (!p.click_object(ok) ||
        !p.until("the hours passed", [hour] { return GameState.hour != hour && on_the_map(); }, 300))
        return;
    p.report("hours_waited", (GameState.hour + 24 - hour) % 24);
    // The party stands; the bandit who wanders the corridor north comes.
    // A walker on a 3D map goes his speed per 5 ticks, so the bandit may take
    // a few minutes of game time to come round.
    if (!p.until("the encounter", [] { return In_combat || text_window_open(); }, 18000)) return;
    if (text_window_open() && !dismiss_text_window(p)) return;
    if (!p.until("planning", planning, 600) || !p.frames(5)) return;
    const std::vector<uint8_t> window_shown = p.screen();
    if (!click_round_button(p) || !p.until("the round", [] { return !planning(); }, 120)) return;
    // Per display update of the round: the combat module on top of the
    // module stack (its frame hook draws and animates the scene), the page
    // without the tactical window, and the messages that appeared.
    uint32_t updates = 0, on_top = 0, without_window = 0, messages = 0, counter = message_counter();
    std::vector<uint64_t> pages;
    while (!planning() && In_combat) {
        if (updates > 3000 || !p.frames(1)) return;
        if (planning() || !In_combat) break;
        updates++;
        on_top += Module_stack[Module_depth].kind == COMBAT_MODULE_KIND;
        const std::vector<uint8_t> page = p.screen();
        without_window += page != window_shown;
        const uint64_t h = Play::hash(page);
        if (std::find(pages.begin(), pages.end(), h) == pages.end()) pages.push_back(h);
        // A counter above the one before is a message that appeared.
        messages += message_counter() > counter;
        counter = message_counter();
        // What the renderer shows a few updates in: the page, not the
        // tactical window of before.
        if (updates == 3) p.report("presented_in_round", p.presented_matches_screen() ? "page" : "other");
    }
    p.report("round_updates", updates);
    p.report("combat_on_top", on_top);
    p.report("without_window", without_window);
    p.report("distinct_pages", pages.size());
    p.report("round_messages", messages);
}


// ---- The status line over a monster's square ----------------------------------------------------

// The shown page's status line (its 176 x 10 pixels at 181, 195).
std::vector<uint8_t> shown_status_line(const Play& p) {
    const std::vector<uint8_t> s = p.screen();
    std::vector<uint8_t> out;
    for (int y = 192 + STATUS_LINE_Y; y < 192 + STATUS_LINE_Y + STATUS_LINE_HEIGHT; y++)
        for (int x = STATUS_LINE_X; x < STATUS_LINE_X + STATUS_LINE_WIDTH; x++) out.push_back(s[size_t(y) * 360 + size_t(x)]);
    return out;
}

void hover(Play& p) {
    if (!load_saved_game(p, demo_data::kClearingSavedGame, demo_data::kClearingMap) || !p.frames(10) ||
        !enter_debug_mode(p) || !p.frames(5))
        return;
    if (!p.alt_key(SDLK_F8) || !p.until("the debug battle", planning, 600) || !p.frames(5)) return;
    const CombatParticipant* monster = nullptr;
    for (const CombatParticipant& m : Monster_participants)
        if (m.side == SIDE_MONSTER && On_field(m)) {
            monster = &m;
            break;
        }
    if (!p.check("a monster on the field", monster != nullptr)) return;
    const std::vector<uint8_t> before = shown_status_line(p);
    p.mouse_move(TACTICAL_GRID_X + TACTICAL_SQUARE_WIDTH * monster->column + TACTICAL_SQUARE_WIDTH / 2,
                 TACTICAL_GRID_Y + TACTICAL_SQUARE_HEIGHT * monster->row + TACTICAL_SQUARE_HEIGHT / 2);
    if (!p.until("the monster described", [] {
            const uint32_t a = Status_line_handle ? Object_pool.table[Status_line_handle] : 0;
            const auto* l = a ? static_cast<const StatusLine*>(Game_ToHostChecked(a, sizeof(StatusLine))) : nullptr;
            return l && l->counter != 0 && l->counter < STATUS_SHOW_UPDATES;
        }, 60))
        return;
    // The frame of its first update shows it brightened; every frame after
    // it shows the same plain line.
    const std::vector<uint8_t> bright = shown_status_line(p);
    if (!p.frames(1)) return;
    const std::vector<uint8_t> plain = shown_status_line(p);
    int changes = 0;
    std::vector<uint8_t> last = plain;
    for (int i = 0; i < 20; i++) {
        if (!p.frames(1)) return;
        const std::vector<uint8_t> now = shown_status_line(p);
        changes += now != last;
        last = now;
    }
    p.report("described", bright != before ? "yes" : "no");
    p.report("brightened_then_plain", bright != plain ? "yes" : "no");
    p.report("line_changes", changes);
}

}  // namespace

int main(int argc, char** argv) {
    return kx_play::main(argc, argv,
                         {{"battle", battle}, {"dungeon_encounter", dungeon_encounter}, {"round_highlight", round_highlight}, {"wait_battle", wait_battle}, {"bandit_attack", [](Play& p) { bandit(p, true); }}, {"bandit_idle", [](Play& p) { bandit(p, false); }}, {"messages", messages}, {"hover", hover}});
}
