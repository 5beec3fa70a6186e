// Fuzz program of the combat rules over monster groups and monster characters
// read from game files (tests/support/fuzz_driver.h).
//
// The input seeds a generator and gives the bytes of the files: MONGRP0 with
// four groups and MONCHAR0 with four monster characters of any length (cut,
// grown, from the input's bytes, with fuzzed combat data after byte 940:
// graphics numbers, frame lists and lengths, heights, sizes, dissolving
// flags), TACTICO0 with an icon per character (32 x 48 pixels or cut short),
// MONGFX0 with four monster graphics and COMGFX0 with the shows' graphics 43
// and 46-48 (frame counts and sizes from the input), and up to six party
// records. The real shows run: every display update runs one COMOB update
// step and animates the monsters. A battle is set up from a group drawn by
// the generator; when it stands, up to three rounds run in which the
// actions' handlers damage, kill, start temporary effects, lay square
// effects and animate monsters at random, under random conditions.
//
// Before every round the monsters choose once more on their own, and every
// choice must be one the round can perform: an action 0-5, a path of 1-3
// squares of the monster rows, a target square on the field, a spell of
// class 0-6 and number 1-30, ability bits within 0-7. The item list (weapons,
// ammunition of two kinds) and the spell data (class 0 aimed at one, a row,
// all, two kinds or a friend) come from the input too, so the monsters'
// weapon searches and spell choices run.
//
// After every round the tactical window, redrawn in a random look, draws
// nothing outside its rectangle; every participant on the field is its square's
// participant and every square's participant stands there, the result is
// 0-4, animations end within 64 steps; after the battle the party's values
// are back where the battle found them once all effects are ended, a
// monster's display is still in use, the releases leave no block behind,
// nothing is claimed, no error but frames out of range (pictures past
// fuzzed monster graphics) was reported after the set-up and the memory
// manager is sound.
//
// After the rounds participants shoot missiles at any square (off the field
// too) from any body slot: the weapons and ammunition of the input's item
// list (projectile types above 9 now and then) in the fuzzed slots, and
// pictures from a COMGFX0 of the input's bytes. Each flight leaves no COMOB
// and no claim behind, and reports of its own nothing but error 11 at line
// 1608; its picture's load is given back (the blocks check).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clib_file.h"
#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/combat/combat.h"
#include "src/combat/participant_menu.h"
#include "src/combat/tactical_window.h"
#include "src/game_screens.h"
#include "src/combat/comobs.h"
#include "src/combat/comshow.h"
#include "src/game_errors.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/game_state.h"
#include "src/mainmenu.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/combat/comobs.h"
#include "src/combat/comshow.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/refresh.h"
#include "src/ui/text_window.h"
#include "src/ui/control.h"
#include "src/ui/userface.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld.h"
#include "src/xld_writer.h"
#include "support/requester_doubles.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "combat/comob_fixture.h"
#include "support/fuzz_driver.h"
#include "support/fuzz_game_dir.h"

const char kFuzzName[] = "combat";

namespace {

using fuzz::check;
using Bytes = std::vector<uint8_t>;

std::mt19937_64 g_rng;
std::string g_dir;
uint64_t g_battles = 0, g_setups = 0, g_rounds = 0, g_decided = 0, g_missiles = 0, g_bad_projectiles = 0;
// The monsters' choices by action 0-5.
uint64_t g_choices[COMBAT_ACTION_SPELL + 1] = {};

uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

void write_host(const std::string& rel, const Bytes& bytes) {
    fuzz::Write_game_file(g_dir, rel, bytes);
}

// The next n input bytes (cycling; zeros for an empty input).
struct Feed {
    const uint8_t* data;
    size_t size, at = 0;
    Bytes take(size_t n) {
        Bytes b(n, 0);
        for (size_t i = 0; i < n && size; i++) b[i] = data[at++ % size];
        return b;
    }
};

CombatParticipant* any_participant() {
    return rnd(2) ? &Party_participants[rnd(PARTY_PARTICIPANTS)] : &Monster_participants[rnd(MONSTER_PARTICIPANTS)];
}

void square_effect(uint32_t participant, uint16_t word, uint32_t comob) {
    if (word & 1) Damage_participant(participant, uint16_t(word >> 4));
}

void run_animation(CombatParticipant& p) {
    Start_participant_animation(Participant_address(p), uint16_t(rnd(9)));
    int steps = 0;
    while (p.animation != NO_ANIMATION && steps <= 64) {
        Advance_participant_animation(Participant_address(p));
        steps++;
    }
    check(p.animation == NO_ANIMATION, "an animation did not end");
}

// Pictures past the end of fuzzed monster graphics are reported as frames
// out of range (error 25) by the COMOBs that show them, each time they are
// drawn or measured; a scene full of them fills the error stack, which the
// error library reports itself. Those are dropped as they come; anything
// else is a violation.
void drop_frame_errors() {
    for (uint16_t i = 0; i < ERROR_num_errors; i++) {
        const char* module = Game_ToHostAs<const char>(ERROR_stack[i].module_name);
        GameErrorRecord r;
        std::memcpy(&r, ERROR_stack[i].data, sizeof r);
        const bool frame = std::strcmp(module, "Velmor") == 0 && r.code == GAME_ERR_ILLEGAL_FRAME;
        check(frame || std::strcmp(module, "ZKERROR Library") == 0, "an error was reported");
    }
    ERROR_ClearStack();
}

void random_action(uint32_t participant) {
    drop_frame_errors();
    CombatParticipant* other = any_participant();
    if (other->side == SIDE_NONE) other = Participant_at(participant);
    const uint32_t target = Participant_address(*other);
    switch (rnd(7)) {
    case 0: Damage_participant(target, uint16_t(rnd(4) ? rnd(40) : g_rng())); break;
    case 1: Kill_participant(target); break;
    case 2:
        Set_temporary_effect(target, uint16_t(rnd(5)), uint16_t(rnd(3) ? rnd(30) : g_rng()), uint16_t(rnd(200)), 0);
        break;
    case 3:
        Set_square_effect(uint16_t(rnd(7)), uint16_t(rnd(6)), rnd(4) ? Game_RoutineId(&square_effect) : 0,
                          uint16_t(g_rng()), 0);
        break;
    case 4: Remove_participant_from_field(target); break;
    case 5: run_animation(*other); break;
    default:
        Get_reachable_squares(target);
        Get_move_target_squares(target);
        Get_adjacent_enemy_squares(target);
        break;
    }
}

void check_field() {
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (const uint32_t a = Battlefield[s].participant) {
            const CombatParticipant& p = *Participant_at(a);
            check(p.row * COMBAT_COLUMNS + p.column == s, "a square's participant stands elsewhere");
        }
    for (const CombatParticipant* group : {Party_participants, Monster_participants})
        for (int i = 0; i < (group == Party_participants ? PARTY_PARTICIPANTS : MONSTER_PARTICIPANTS); i++) {
            const CombatParticipant& p = group[i];
            if (p.side == SIDE_NONE || !On_field(p)) continue;
            check(Battlefield[p.row * COMBAT_COLUMNS + p.column].participant == Participant_address(p),
                  "a participant on the field is not its square's");
        }
    check(Combat_result <= COMBAT_BROKEN_OFF, "result out of range");
}

// Attribute 0, skills 0-2 and the damage base of a record.
std::vector<uint16_t> frenzy_values(uint32_t character) {
    std::vector<uint16_t> v{Get_attribute_base(character, 0)};
    for (uint16_t s = 0; s < 3; s++) v.push_back(Get_skill_base(character, s));
    const auto* c = Game_ToHostAs<const CharacterData>(MEM_GetPointer(character));
    v.push_back(c->damage);
    return v;
}

// Monsters step onto free squares of rows 2 and 3 at random, so that
// they stand beside the party now and then (the test's handlers move no
// one), and some learn spells.
void move_monsters_forward() {
    for (CombatParticipant& m : Monster_participants) {
        if (m.side != SIDE_MONSTER || !On_field(m) || rnd(2)) continue;
        const uint16_t s = uint16_t(12 + rnd(12));
        if (Battlefield[s].participant) continue;
        Battlefield[m.row * COMBAT_COLUMNS + m.column].participant = 0;
        m.column = uint16_t(s % COMBAT_COLUMNS);
        m.row = uint16_t(s / COMBAT_COLUMNS);
        Battlefield[s].participant = Participant_address(m);
    }
    // Some become casters: a spell class, known spells, spell points.
    for (CombatParticipant& m : Monster_participants) {
        if (m.side != SIDE_MONSTER || rnd(3)) continue;
        auto* c = Game_ToHostAs<CharacterData>(MEM_GetPointer(m.character_data));
        if (!c || MEM_GetBlockSize(m.character_data) < CHARACTER_DATA_SIZE) continue;
        c->spell_classes = uint8_t(1u << rnd(7));
        // Written through memcpy: the character record is packed.
        for (size_t i = 0; i < sizeof c->known_spells / 4; i++) {
            const uint32_t known = uint32_t(g_rng());
            std::memcpy(reinterpret_cast<uint8_t*>(c->known_spells) + 4 * i, &known, 4);
        }
        c->spell_points = uint16_t(rnd(30));
        m.action_options |= MONSTER_MAY_CAST;
    }
}

// What the monsters chose, as the round reads it.
void check_monster_choices() {
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        const CombatParticipant& m = Monster_participants[i];
        if (m.side != SIDE_MONSTER) continue;
        check(m.action <= COMBAT_ACTION_SPELL, "a monster chose an unknown action");
        g_choices[m.action <= COMBAT_ACTION_SPELL ? m.action : 0]++;
        check((m.action_options & ~7u) == 0, "a monster's ability bits grew");
        uint16_t w[4];
        std::memcpy(w, m.parameters, sizeof w);
        if (m.action == COMBAT_ACTION_MOVE) {
            check(w[0] >= 1 && w[0] <= MAX_PATH_LENGTH, "a path of no or too many steps");
            for (uint16_t k = 1; k <= w[0] && k <= MAX_PATH_LENGTH; k++)
                check(w[k] < 24, "a monster walks off its rows");
        } else if (m.action == COMBAT_ACTION_CLOSE || m.action == COMBAT_ACTION_LONG) {
            check(w[0] < COMBAT_SQUARES, "an attack on no square");
        } else if (m.action == COMBAT_ACTION_SPELL) {
            check(w[0] < SPELL_CLASSES && w[1] >= 1 && w[1] <= 30, "a spell that does not exist");
        }
    }
}

// The module name of the game's own error entries.
uint32_t g_game_module = 0;

int comobs_in_use() {
    int n = 0;
    for (const COMOB& c : COMOB_pool) n += (c.Flags & COMOB_IN_USE) != 0;
    return n;
}

// Shots after the rounds: every monster on the field stands as a COMOB (a
// small picture), so that the flights need no error.
void shoot_missiles(uint32_t picture) {
    std::memset(COMOB_pool, 0, sizeof COMOB_pool);
    std::memset(Behaviour_pool, 0, sizeof Behaviour_pool);
    COMOB_list_count = COMOB_drawn_count = Behaviour_count = 0;
    for (CombatParticipant& m : Monster_participants) {
        if (m.side != SIDE_MONSTER || !On_field(m)) continue;
        m.comob = Add_COMOB();
        COMOB& c = *COMOB_at(m.comob);
        c.X = int32_t(rnd(400001)) - 200000, c.Y = int32_t(rnd(40001)), c.Z = int32_t(rnd(400001)) - 200000;
        c.Size_X = c.Size_Y = uint16_t(rnd(300));
        c.Hotspot_X = c.Hotspot_Y = 50;
        c.Graphics = picture;
    }
    for (uint32_t k = rnd(5); k > 0; k--) {
        CombatParticipant* a = any_participant();
        if (a->side == SIDE_NONE) continue;
        ERROR_ClearStack();
        // The display's pause on a new error waits on the timer, which does
        // not run here.
        Error_count_seen = 0xFFFF;
        const uint16_t slot = uint16_t(rnd(4) ? 1 + rnd(9) : rnd(12));
        // Mostly an item of the list in the weapon's slot and in slot 6.
        if (rnd(4) && slot >= 1 && slot <= 9 && MEM_GetBlockSize(a->character_data) >= CHARACTER_DATA_SIZE) {
            auto* c = Game_ToHostAs<uint8_t>(MEM_GetPointer(a->character_data));
            for (const uint16_t s : {slot, uint16_t(6)}) {
                uint8_t* packet = c + Character_slot_offset(s);
                packet[0] = uint8_t(rnd(3)), packet[4] = uint8_t(rnd(9)), packet[5] = 0;
            }
        }
        const int comobs = comobs_in_use();
        Show_missile(Participant_address(*a), uint16_t(rnd(8)), uint16_t(rnd(7)), slot);
        g_missiles++;
        check(comobs_in_use() == comobs, "a missile outlived its flight");
        for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a missile left a claim");
        for (uint16_t i = 0; i < ERROR_num_errors; i++) {
            const auto* r = reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data);
            // What the missile code reports itself: error 11 only.
            if (ERROR_stack[i].module_name != g_game_module || r->file_name != Game_ToGame(Comshow_source_name))
                continue;
            check(r->code == GAME_ERR_ILLEGAL_PROJECTILE && r->line == COMSHOW_LINE_PROJECTILE,
                  "a missile reported an error of its own");
            g_bad_projectiles++;
        }
    }
    ERROR_ClearStack();
    for (CombatParticipant& m : Monster_participants) m.comob = 0;
    std::memset(COMOB_pool, 0, sizeof COMOB_pool);
    COMOB_list_count = COMOB_drawn_count = 0;
}

uint32_t blocks_in_use() {
    uint32_t n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0;
    return n;
}

// The tactical window redrawn in a random look over a screen of one colour
// draws nothing outside its rectangle, whatever the icons hold.
void check_window_redraw() {
    static uint8_t screen[360 * 240];
    std::memset(screen, 0xEE, sizeof screen);
    check(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), Game_ToGame(screen)) == 1, "no screen map");
    const uint32_t current = Current_OPM;
    Current_OPM = Game_ToGame(&Screen_OPM);
    Icon_look = uint16_t(rnd(3));
    Icon_look_square = uint16_t(rnd(32));
    Redraw_tactical_window();
    Icon_look = ICON_LOOK_NORMAL;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 360; x++)
            if (x < TACTICAL_WINDOW_X || x >= TACTICAL_WINDOW_X + TACTICAL_WINDOW_WIDTH || y < TACTICAL_WINDOW_Y ||
                y >= TACTICAL_WINDOW_Y + TACTICAL_WINDOW_HEIGHT)
                check(screen[y * 360 + x] == 0xEE, "the tactical window drew outside itself");
    Current_OPM = current;
    OPM_Del(Game_ToGame(&Screen_OPM));
    std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
}

// A graphics block of `frames` frames of sizes from the input (0-15 wide,
// 0-15 high; no frames: a header that counts 0), sometimes cut short.
Bytes graphics_block(uint32_t frames, Feed& feed) {
    Bytes b;
    for (uint32_t k = 0; k < frames; k++) {
        const Bytes size = feed.take(2);
        const uint8_t w = size[0] & 15, h = size[1] & 15;
        const uint8_t header[6] = {w, 0, h, 0, 0, uint8_t(k ? 0 : frames)};
        b.insert(b.end(), header, header + 6);
        b.resize(b.size() + size_t(w) * h, uint8_t(1 + k));
    }
    // Never empty: the loader reports an empty sub-file.
    if (b.empty()) b.assign(6, 0);
    if (rnd(8) == 0) b.resize(1 + rnd(uint32_t(b.size())));
    return b;
}

// The combat frame as the shows see it: one update step of the COMOBs and
// one step of the monsters' animations for every display update.
void combat_frame(uint32_t) {
    First_step_of_frame = 1;
    Update_COMOBs();
    First_step_of_frame = 0;
    Animate_monsters();
    Animate_COMOBs();
    Combat_steps_this_frame = 1;
    drop_frame_errors();
    // No error pause: the fuzzer runs no timer.
    Error_count_seen = ERROR_num_errors;
}

}  // namespace

void fuzz_setup() {
    g_dir = fuzz::Start_game_directory("kx_combatfuzz",
                                       {{"XLDLIBS/MONGRP0.XLD", xld_writer::Build({})},
                                        {"XLDLIBS/MONCHAR0.XLD", xld_writer::Build({})},
                                        {"XLDLIBS/TACTICO0.XLD", xld_writer::Build({})},
                                        {"XLDLIBS/MONGFX0.XLD", xld_writer::Build({})},
                                        {"XLDLIBS/COMGFX0.XLD", xld_writer::Build({})}},
                                       512 * 1024);
    Reset_object_system();
    Select_party_member_hook = &Standin_record_selection;
    Show_text_window_hook = &Standin_record_text_window;
    In_combat = 1;
    Push_game_error(GAME_ERR_ILLEGAL_PROJECTILE, 0, "");
    g_game_module = ERROR_stack[0].module_name;
    ERROR_ClearStack();
}

void fuzz_one(const uint8_t* data, size_t size) {
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    Game_srand(uint32_t(g_rng()));
    Feed feed{data, size};

    // The files: four groups of 0-40 bytes, four characters of 0-1300 bytes
    // (words of the groups mostly name them), an icon per character number.
    std::vector<Bytes> groups, characters, icons;
    for (int g = 0; g < 4; g++) {
        Bytes b = feed.take(rnd(41));
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            if (rnd(3)) b[i] = uint8_t(rnd(2) ? 0 : 1 + rnd(5)), b[i + 1] = 0;
        groups.push_back(b);
    }
    for (int c = 0; c < 4; c++) {
        // Mostly whole records: one without graphics ends the set-up.
        const uint32_t length = rnd(8) ? MONSTER_DATA_SIZE : rnd(1300);
        Bytes b = feed.take(length);
        if (length > 205 && rnd(2)) b[202] = uint8_t(rnd(60)), b[203] = 0, b[204] = 60, b[205] = 0;
        // Half the monsters free of conditions and bold, so that they fight.
        if (length > 31 && rnd(2)) b[30] = b[31] = 0, b[15] = uint8_t(100 + rnd(100));
        // Now and then the items of the list in some slots, a few units each.
        for (int k = rnd(2) ? int(rnd(6)) : 0; k > 0 && length >= 940; k--) {
            const size_t at = 736 + 6 * (1 + rnd(33));
            b[at] = uint8_t(1 + rnd(9));
            b[at + 3] = uint8_t(rnd(4) ? 0 : 2);
            b[at + 4] = uint8_t(1 + rnd(8)), b[at + 5] = 0;
        }
        characters.push_back(b);
    }
    // Icons of the tactical window's size or cut short.
    for (int i = 0; i < 16; i++) icons.push_back(Bytes(rnd(2) ? 32 * 48 : 1 + rnd(8), uint8_t(i)));
    // The shows read the combat data after the first 940 bytes: mostly
    // graphics 1-4 (0 and 5-255 have none, which ends the set-up), lists and lengths, heights and
    // sizes from the input, now and then a dissolving body.
    for (Bytes& b : characters) {
        if (b.size() < MONSTER_DATA_SIZE) continue;
        if (rnd(16)) b[940] = uint8_t(1 + rnd(4));
        if (rnd(2)) b[13] = uint8_t(rnd(6));
        if (rnd(2)) b[1208] = uint8_t(rnd(80)), b[1209] = uint8_t(rnd(2) ? 0 : 0xFF);
        if (rnd(2)) b[1210] = uint8_t(rnd(250)), b[1211] = 0, b[1212] = uint8_t(rnd(250)), b[1213] = 0;
        if (rnd(4) == 0) b[14] = uint8_t(rnd(2) ? 0x04 : 0x40);
    }
    std::vector<Bytes> monster_graphics, combat_graphics(48);
    for (int g = 0; g < 4; g++) monster_graphics.push_back(graphics_block(1 + rnd(12), feed));
    for (uint16_t n : {43, 46, 47, 48}) combat_graphics[n - 1] = graphics_block(rnd(20), feed);
    write_host("XLDLIBS/MONGFX0.XLD", xld_writer::Build(monster_graphics));
    write_host("XLDLIBS/MONGRP0.XLD", xld_writer::Build(groups));
    write_host("XLDLIBS/MONCHAR0.XLD", xld_writer::Build(characters));
    write_host("XLDLIBS/TACTICO0.XLD", xld_writer::Build(icons));
    // The missiles' pictures (49-85): graphics blocks of the input's bytes,
    // a frame header first now and then; some sub-files empty or missing.
    std::vector<Bytes> pictures(rnd(8) ? 85 : 49 + rnd(36));
    for (size_t n = 48; n < pictures.size(); n++) {
        Bytes& p = pictures[n];
        p = feed.take(rnd(4) ? rnd(40) : 0);
        if (p.size() >= 6 && rnd(2)) p[0] = uint8_t(rnd(6)), p[1] = 0, p[2] = uint8_t(rnd(6)), p[3] = 0, p[5] = uint8_t(rnd(4));
    }
    for (size_t n = 0; n < 48; n++) pictures[n] = combat_graphics[n];
    write_host("XLDLIBS/COMGFX0.XLD", xld_writer::Build(pictures));
    MEM_ClearPersistentMemory();
    XLD_Close();

    // Eight items: close-range weapons, long-range weapons and ammunition of
    // kinds 0-2 (and anything else now and then), on body places 0-10.
    Bytes items(8 * ITEM_DATA_SIZE, 0);
    for (int i = 0; i < 8; i++) {
        uint8_t* r = items.data() + i * ITEM_DATA_SIZE;
        const uint8_t types[] = {5, 6, 7, 0};
        r[1] = rnd(8) ? types[rnd(4)] : uint8_t(g_rng());
        r[2] = uint8_t(rnd(11));
        r[13] = uint8_t(rnd(5));
        r[14] = uint8_t(rnd(3));
        r[20] = uint8_t(rnd(8) ? rnd(10) : g_rng());
    }
    Bytes spells(SPELL_DATA_SIZE, 0);
    for (int n = 1; n <= SpellClassCounts[0]; n++) {
        uint8_t* r = spells.data() + (n - 1) * SPELL_RECORD_SIZE;
        const uint8_t targets[] = {8, 16, 32, 0x18, 1, 0};
        r[0] = rnd(4) ? 0x20 : uint8_t(g_rng());
        r[1] = uint8_t(rnd(4));
        r[3] = targets[rnd(6)];
    }
    const auto memory_with = [](const Bytes& b) {
        const uint32_t h = MEM_AllocDefault(uint32_t(b.size()));
        check(h != 0, "no memory for a table");
        std::memcpy(Game_ToHostAs<uint8_t>(MEM_GetPointer(h)), b.data(), b.size());
        return h;
    };
    Item_list_handle = memory_with(items);
    Spell_data_handle = memory_with(spells);
    const uint32_t baseline = blocks_in_use();
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    const uint16_t members = uint16_t(rnd(7));
    std::vector<std::vector<uint16_t>> before(PARTY_SLOTS + 1);
    for (uint16_t m = 1; m <= members; m++) {
        const uint32_t h = MEM_AllocDefault(CHARACTER_DATA_SIZE);
        check(h != 0, "no memory for a member");
        const Bytes b = feed.take(CHARACTER_DATA_SIZE);
        std::memcpy(Game_ToHostAs<uint8_t>(MEM_GetPointer(h)), b.data(), CHARACTER_DATA_SIZE);
        PartyList[m] = uint16_t(rnd(18));
        PartyMemberHandles[m - 1].character_data = h;
        GameState.formation_positions[m - 1] = uint8_t(rnd(4) ? rnd(12) : g_rng());
        before[m] = frenzy_values(h);
    }
    PartyList[0] = uint16_t(rnd(members + 1));
    const uint32_t with_party = blocks_in_use();

    for (int a = 1; a <= COMBAT_ACTION_COUNT; a++) CombatActionTable[a].handler = rnd(4) ? &random_action : nullptr;
    comob_test::Reset_COMOB_world();
    Module_stack[Module_depth].frame = Game_RoutineId(&combat_frame);

    Clear_combat_participants();
    std::memset(Battlefield, 0, sizeof Battlefield);
    Combat_result = Combat_over = 0;
    g_battles++;
    const bool set_up = Init_party_participants() && Init_monster_group(uint16_t(rnd(6)));
    // A monster without its icon asks for the end of the game, and the
    // battle goes on.
    Quit_flag = 0;
    Exit_reason = 0;
    ERROR_ClearStack();
    if (set_up) {
        g_setups++;
        for (CombatParticipant& p : Party_participants)
            if (p.side && rnd(3) == 0) {
                p.action = uint16_t(rnd(8));
                // Orders of any shape: the check after each round reads
                // their squares, paths and spell requests.
                if (rnd(2))
                    for (uint8_t& b : p.parameters) b = uint8_t(rnd(4) ? rnd(40) : g_rng());
                Set_condition(p.character_data, uint16_t(rnd(12)));
            }
        Update_participant_states();
        Combat_scene_animated = uint16_t(rnd(2));
        Show_monsters_appearing();
        for (int round = 0; round < 3 && !Combat_over; round++) {
            move_monsters_forward();
            Choose_monster_actions();
            check_monster_choices();
            Combat_scene_animated = 1;
            Execute_combat_round();
            if (Tactical_window) check_window_redraw();
            if (Tactical_window) Delete_object(Tactical_window);
            Tactical_window = 0;
            check_field();
            g_rounds++;
        }
        g_decided += Combat_over;
        // The participant menu as each square would open it.
        for (const BattleSquare& q : Battlefield) {
            ParticipantMenu.user_value = q.participant;
            Measure_popup_menu(Participant_menu_address());
        }
        const Bytes frame = {2, 0, 2, 0, 0, 1, 1, 2, 3, 4};
        const uint32_t picture = memory_with(frame);
        shoot_missiles(picture);
        MEM_FreeMemory(picture);
        for (CombatParticipant& p : Party_participants)
            if (p.side) End_all_temporary_effects(Participant_address(p));
    }
    for (uint16_t m = 1; m <= members; m++)
        check(frenzy_values(PartyMemberHandles[m - 1].character_data) == before[m] || !set_up ||
                  // Values raised past what a word holds cannot all come back.
                  *std::max_element(before[m].begin(), before[m].end()) > 21844,
              "a temporary effect left a member's values changed");
    for (const CombatParticipant& m : Monster_participants)
        if (m.comob) check(comob_test::In_use(m.comob), "a monster's display was deleted under it");
    Delete_all_COMOBs();
    Module_stack[Module_depth].frame = 0;
    Free_party_tactical_icons();
    Exit_monster_participants();
    MEM_ClearPersistentMemory();
    check(blocks_in_use() <= with_party, "the battle left blocks behind");
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    for (uint16_t m = 1; m <= members; m++) MEM_KillMemory(PartyMemberHandles[m - 1].character_data);
    std::memset(PartyMemberHandles, 0, sizeof PartyMemberHandles);
    std::memset(PartyList, 0, sizeof(uint16_t) * (1 + PARTY_SLOTS));
    check(blocks_in_use() <= baseline, "blocks left behind");
    MEM_KillMemory(Item_list_handle);
    MEM_KillMemory(Spell_data_handle);
    Item_list_handle = Spell_data_handle = 0;
    const bool menu_opened = Module_depth > 0 && Module_stack[Module_depth].kind == MAIN_MENU_KIND;
    while (Module_depth > 0) Pop_module();
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    if (menu_opened) ERROR_ClearStack();
    drop_frame_errors();
    check(ERROR_IsStackEmpty() == 1, "an error was reported");
    Standin_text_windows.clear();
    Standin_text_window_calls.clear();
}

void fuzz_teardown() {
    std::printf("battles %llu, set up %llu, rounds %llu, decided %llu, missiles %llu (illegal projectiles %llu)\n",
                static_cast<unsigned long long>(g_battles), static_cast<unsigned long long>(g_setups),
                static_cast<unsigned long long>(g_rounds), static_cast<unsigned long long>(g_decided),
                static_cast<unsigned long long>(g_missiles), static_cast<unsigned long long>(g_bad_projectiles));
    std::printf("monster choices: none %llu, move %llu, close %llu, long %llu, flee %llu, spell %llu\n",
                static_cast<unsigned long long>(g_choices[0]), static_cast<unsigned long long>(g_choices[1]),
                static_cast<unsigned long long>(g_choices[2]), static_cast<unsigned long long>(g_choices[3]),
                static_cast<unsigned long long>(g_choices[4]), static_cast<unsigned long long>(g_choices[5]));
    In_combat = 0;
    MEM_ClearPersistentMemory();
    fuzz::Stop_game_directory(g_dir);
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    std::string monster(MONSTER_DATA_SIZE, '\0');
    monster[202] = 40, monster[204] = 40, monster[42 + 24] = 70, monster[13] = 2;
    monster[1200] = 4, monster[941] = 1, monster[944] = 3, monster[945] = 4;
    std::string member(CHARACTER_DATA_SIZE, '\0');
    member[202] = 30, member[204] = 30, member[42 + 24] = 50, member[42] = 15, member[218] = 9;
    for (char f : {'\0', '\1', '\x55'}) seeds.push_back(std::string(1, f) + monster + member + monster + member);
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x01\x00", 2), std::string("\x02\x00", 2), std::string("\xff\xff", 2),
            std::string("\x00\x04", 2), std::string(8, '\0')};
}
