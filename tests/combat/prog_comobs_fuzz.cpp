// Fuzz program of the COMOB world and the combat view over graphics blocks,
// colour tables and blend tables read from game files
// (tests/support/fuzz_driver.h).
//
// The input gives three graphics blocks and a colour-table block (sizes and
// bytes from the input, so frame counts and sizes run past their blocks),
// the size of the transparency block, and seeds a generator that runs up to
// 80 operations: COMOBs added with any fields (every draw mode, frames,
// scales, hotspots, positions up to the 32-bit limits, owned handles with
// their own load), deleted, copied, hidden, given behaviours whose handlers
// add, delete and hide COMOBs, and the game's own behaviours (the combat
// view's and the spell effects') with state bytes from the generator, the
// sparkles on particle graphics of the input and with the first step of a
// frame on and off, and frames drawn, updated and animated; the effect
// builders with any arguments (layers and trails of any COMOB, sparks,
// bursts, ground effects and bursts whose sub-files cannot be loaded,
// carriers, glows), the emitters among the game's behaviours, a monster
// broken into particles, pixel tests at any point and the largest frame.
//
// After every operation: the behaviour count matches the entries in use,
// the list holds only pool addresses and its counts stay in order, nothing
// is claimed; the builders that take no COMOB leave the error stack as it
// was; a split makes at most its maximum less one particles; a shadow stands on the ground under its master after each
// update; after every drawn frame nothing outside the view's 360 x 192
// pixels changed (guards around the screen's buffer, the rows below the
// view) and the clip rectangle is back. At the end Delete_all_COMOBs and the
// program's own loads leave no block allocated: every owner freed exactly
// its load, the memory manager is sound, and no palette blend is left.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/game_screens.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"

#include "support/fuzz_driver.h"
#include "support/fuzz_memory.h"

const char kFuzzName[] = "comobs";

namespace {

using fuzz::check;
using fuzz::Bytes;

constexpr uint32_t kGuard = 4096;
constexpr uint32_t kScreenBytes = 360 * 240;
std::mt19937_64 g_rng;
uint8_t* g_screen = nullptr;  // guard, screen, guard
uint64_t g_inputs = 0, g_frames = 0, g_comobs = 0, g_handlers = 0, g_game_behaviours = 0, g_shadows = 0;
uint64_t g_builders = 0, g_particles = 0, g_pixel_hits = 0;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }
int32_t any_s32() {
    switch (rnd(4)) {
        case 0: return int32_t(g_rng());
        case 1: return int32_t(rnd(40001)) - 20000;
        default: return int32_t(rnd(400001)) - 200000;
    }
}

uint32_t random_comob() {
    // Outside the pool: error 13. (Inside it, game code only ever holds
    // record starts.)
    if (rnd(16) == 0) return rnd(2) ? Game_ToGame(&COMOB_pool[0]) - 1 - rnd(100) : Game_ToGame(&COMOB_pool[COMOB_COUNT - 1]) + sizeof(COMOB) + rnd(100);
    if (COMOB_list_count && rnd(4)) return COMOB_list[rnd(COMOB_list_count)];
    return Game_ToGame(&COMOB_pool[rnd(COMOB_COUNT)]);
}

uint32_t g_graphics[3], g_colours;

uint32_t add_plain_comob() {
    const uint32_t c = Add_COMOB();
    if (!c) return 0;
    COMOB& r = *COMOB_at(c);
    r.Draw_mode = uint16_t(rnd(11));
    r.X = any_s32(), r.Y = any_s32(), r.Z = any_s32();
    r.dX = int32_t(rnd(2001)) - 1000, r.dY = int32_t(rnd(2001)) - 1000, r.dZ = int32_t(rnd(2001)) - 1000;
    r.Size_X = uint16_t(rnd(3) ? rnd(400) : g_rng());
    r.Size_Y = uint16_t(rnd(3) ? rnd(400) : g_rng());
    r.Hotspot_X = uint16_t(rnd(3) ? rnd(101) : g_rng());
    r.Hotspot_Y = uint16_t(rnd(3) ? rnd(101) : g_rng());
    r.Frame = uint16_t(rnd(6));
    r.Nr_frames = uint16_t(rnd(6));
    r.Lifetime = uint16_t(rnd(3) ? 0 : rnd(8));
    r.Owned = uint16_t(rnd(2) ? rnd(32) & ~(OWNED_GRAPHICS | OWNED_COLOUR_TABLE) : 0);
    r.Colour = uint16_t(g_rng());
    r.Graphics = rnd(5) ? g_graphics[rnd(3)] : 0;
    r.Colour_table = rnd(2) ? g_colours : 0;
    r.Colour_table_offset = r.Colour_table ? rnd(600) : rnd(2) ? Game_ToGame(ShadingTables[rnd(SHADING_TABLE_COUNT)]) : rnd(5000);
    // An owner holds a load of its own, as a builder's Load_subfile gives it.
    if (rnd(3) == 0 && r.Graphics && MEM_AddLoad(r.Graphics)) r.Owned |= OWNED_GRAPHICS;
    if (rnd(3) == 0 && r.Colour_table && MEM_AddLoad(r.Colour_table)) r.Owned |= OWNED_COLOUR_TABLE;
    g_comobs++;
    return c;
}

// Behaviour handlers.
void noop(uint32_t) { g_handlers++; }
void delete_own(uint32_t entry) { Delete_COMOB(Game_ToHostAs<Behaviour>(entry)->COMOB); }
void delete_second(uint32_t entry) {
    if (const uint32_t s = Game_ToHostAs<Behaviour>(entry)->Second_COMOB) Delete_COMOB(s);
}
void spawn(uint32_t entry) {
    if (const uint32_t c = add_plain_comob()) Add_behaviour(c, Game_ToHostAs<Behaviour>(entry)->COMOB, Game_RoutineId(&noop));
}
void hide_and_follow(uint32_t entry) {
    Behaviour& b = *Game_ToHostAs<Behaviour>(entry);
    Hide_COMOB(b.COMOB);
    if (b.Second_COMOB && Check_COMOB(b.Second_COMOB, 1, "fuzz")) COMOB_at(b.COMOB)->X = COMOB_at(b.Second_COMOB)->X;
    b.State[31]++;
}

// The game's behaviours; those that follow a master get one.
BehaviourHandler* const kGameBehaviours[] = {
    &Behave_rain_down, &Behave_emit_sparks, &Behave_emit_ground_effects, &Behave_leave_afterimages,
    &Behave_emit_drifting_motes, &Behave_twinkling_mote, &Behave_squash_and_bounce,
    &Behave_fall_and_bounce, &Behave_oscillate, &Behave_home_in, &Behave_animate_frames, &Behave_shadow,
    &Behave_emit_falling_sparkles, &Behave_falling_sparkle, &Behave_scale_then_delete,
    &Behave_pulse_size_then_delete, &Behave_pulse_size, &Behave_palette_flash, &Behave_palette_cycle,
    &Behave_oscillate_then_delete, &Behave_drift_in_bounds, &Behave_follow_master, &Behave_follow_with_lag,
    &Behave_fall_then_delete, &Behave_flicker};
constexpr size_t kFollowers = 21;  // from Behave_follow_master on: need a master
constexpr size_t kAfterimages = 3;

// Small values mostly (the ranges the attaching code uses), any bits sometimes.
void fill_state(uint8_t* state) {
    for (int i = 0; i < BEHAVIOUR_STATE_SIZE; i += 2) {
        const uint32_t v = rnd(4) ? rnd(rnd(2) ? 12 : 1200) - (rnd(3) ? 0 : 600) : uint32_t(g_rng());
        state[i] = uint8_t(v), state[i + 1] = uint8_t(v >> 8);
        if (i % 4 == 2 && rnd(2)) state[i] = state[i + 1] = (state[i - 1] & 0x80) ? 0xFF : 0;  // 32-bit sign
    }
}

void add_game_behaviour() {
    const size_t k = rnd(sizeof kGameBehaviours / sizeof kGameBehaviours[0]);
    uint32_t second = rnd(2) ? random_comob() : 0;
    if (k >= kFollowers && !second) second = random_comob();
    const uint32_t entry = Add_behaviour(random_comob(), second, Game_RoutineId(kGameBehaviours[k]));
    if (!entry) return;
    if (rnd(4)) fill_state(Game_ToHostAs<Behaviour>(entry)->State);
    // The copy's graphics are a handle the attaching code holds.
    if (k == kAfterimages) Behaviour_state<LeaveAfterimagesState>(entry)->Copy_graphics = rnd(4) ? g_graphics[rnd(3)] : 0;
    g_game_behaviours++;
}

// Every shadow whose master is active stands under it after an update,
// unless a later entry of the same pass may have moved either of them.
void check_shadows() {
    const uint32_t shadow = Game_RoutineId(&Behave_shadow);
    const uint32_t pool = Game_ToGame(&COMOB_pool[0]);
    for (int i = 0; i < BEHAVIOUR_COUNT; i++) {
        const Behaviour& b = Behaviour_pool[i];
        if (!b.COMOB || b.Handler != shadow || b.COMOB == b.Second_COMOB) continue;
        if (b.Second_COMOB - pool >= COMOB_COUNT * sizeof(COMOB)) continue;
        bool touched_later = false;
        for (int j = i + 1; j < BEHAVIOUR_COUNT && !touched_later; j++)
            touched_later = Behaviour_pool[j].COMOB && (Behaviour_pool[j].COMOB == b.COMOB || Behaviour_pool[j].COMOB == b.Second_COMOB);
        if (touched_later) continue;
        const COMOB &s = *COMOB_at(b.COMOB), &m = *COMOB_at(b.Second_COMOB);
        if (!(s.Flags & COMOB_ACTIVE) || !(m.Flags & COMOB_ACTIVE)) continue;
        g_shadows++;
        check(s.Y == 0 && s.X == m.X && s.Z == m.Z && s.Frame == uint16_t(m.Frame + 1) && s.Size_X == m.Size_X,
              "a shadow not under its master");
    }
}

// A monster standing for any COMOB.
CombatParticipant g_monster;
uint32_t g_particle_list[600];

void run_builder() {
    g_builders++;
    const uint16_t depth = ERROR_num_errors;
    const auto same_stack = [&] { check(ERROR_num_errors == depth || depth >= ERROR_MAX_ENTRIES - 1, "a builder left an error entry"); };
    const int32_t x = any_s32(), y = any_s32(), z = any_s32();
    switch (rnd(12)) {
        case 0:
            Add_effect_COMOB(x, y, z, uint16_t(rnd(200)), uint16_t(rnd(300)), rnd(4) ? g_graphics[rnd(3)] : 0, uint32_t(g_rng()));
            same_stack();
            break;
        case 1: Create_COMOB_layers(random_comob(), uint16_t(rnd(18)), uint16_t(rnd(300)), uint16_t(rnd(100)), uint16_t(rnd(64))); break;
        case 2: Create_COMOB_trail(random_comob(), int32_t(rnd(40)) - 4, int32_t(rnd(41)) - 20); break;
        case 3: Add_spark(x, y, z, rnd(4) ? g_graphics[rnd(3)] : 0, int32_t(rnd(rnd(4) ? 5 : 300))); break;
        case 4: Add_spark_burst(x, y, z, int32_t(rnd(rnd(4) ? 5 : 300)), any_s32(), any_s32(), any_s32(), int32_t(rnd(5))); break;
        case 5: Add_ground_effect(x, z, int32_t(rnd(300)), int32_t(rnd(40))); same_stack(); break;
        case 6: Add_burst_COMOB(x, y, z, int32_t(rnd(400))); same_stack(); break;
        case 7: Add_hidden_COMOB(); same_stack(); break;
        case 8: Add_pulsing_glow(x, y, z); same_stack(); break;
        case 9: {
            std::memset(&g_monster, 0, sizeof g_monster);
            g_monster.side = uint16_t(rnd(4) ? 2 : rnd(3));
            g_monster.comob = random_comob();
            const int32_t max = int32_t(rnd(rnd(4) ? 601 : 20));
            const uint16_t made = Split_sprite_into_particles(Game_ToGame(&g_monster), int32_t(rnd(6)) - 1, int32_t(rnd(6)) - 1, g_particle_list, max);
            check(made == 0 || made + 1 <= max, "more particles than the maximum allows");
            for (uint16_t i = 0; i < made; i++)
                check(Check_COMOB(g_particle_list[i], 1, "fuzz") && COMOB_at(g_particle_list[i])->Draw_mode == 1, "a particle that is no one-colour COMOB");
            g_particles += made;
            break;
        }
        case 10: {
            // Mostly inside the rectangle, where the pixels are read.
            const uint32_t c = random_comob();
            int32_t l, t, r, b;
            Get_COMOB_rect(c, &l, &t, &r, &b);
            const int64_t width = int64_t(r) - l + 1, height = int64_t(t) - b + 1;
            const int32_t px = rnd(4) && width > 0 ? int32_t(l + int64_t(g_rng() % uint64_t(width))) : x;
            const int32_t py = rnd(4) && height > 0 ? int32_t(b + int64_t(g_rng() % uint64_t(height))) : y;
            g_pixel_hits += Test_COMOB_pixel_at_point(c, px, py);
            break;
        }
        default: {
            uint16_t w, h;
            Get_COMOB_max_frame_size(random_comob(), &w, &h);
            break;
        }
    }
}

void check_world() {
    uint16_t used = 0;
    for (const Behaviour& b : Behaviour_pool) used += b.COMOB != 0;
    check(used == Behaviour_count, "behaviour count differs from the entries in use");
    check(COMOB_list_count <= COMOB_COUNT && COMOB_drawn_count <= COMOB_list_count, "list counts out of order");
    const uint32_t start = Game_ToGame(&COMOB_pool[0]);
    bool listed[COMOB_COUNT] = {};
    for (uint16_t i = 0; i < COMOB_list_count; i++) {
        const uint32_t offset = COMOB_list[i] - start;
        check(offset < COMOB_COUNT * sizeof(COMOB), "a list entry outside the pool");
        if (offset >= COMOB_COUNT * sizeof(COMOB) || offset % sizeof(COMOB)) continue;
        check(!listed[offset / sizeof(COMOB)], "a record listed twice");
        listed[offset / sizeof(COMOB)] = true;
    }
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
}

void check_screen(const Bytes& below, const OPM& before) {
    for (uint32_t i = 0; i < kGuard; i++)
        check(g_screen[i] == 0xA5 && g_screen[kGuard + kScreenBytes + i] == 0xA5, "a write outside the screen");
    check(std::memcmp(g_screen + kGuard + 192 * 360, below.data(), below.size()) == 0, "a write below the view");
    check(std::memcmp(&before, &Screen_OPM, sizeof before) == 0, "the screen's record changed");
}

uint32_t block_with(const Bytes& b) {
    const uint32_t h = MEM_AllocDefault(uint32_t(b.size()));
    check(h != 0, "no block");
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), b.data(), b.size());
    MEM_ReleasePointer(h);
    return h;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 2u << 20, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    // Colours without a zero component, so that particles are made.
    for (int i = 0; i < 256; i++) {
        Current_palette.colours[i][0] = uint8_t(i | 1);
        Current_palette.colours[i][1] = uint8_t(255 - i) | 1;
        Current_palette.colours[i][2] = uint8_t(i * 7) | 1;
    }
    GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);
    g_screen = static_cast<uint8_t*>(x86_malloc(kScreenBytes + 2 * kGuard));
    check(g_screen != nullptr, "no screen");
    check(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), Game_ToGame(g_screen + kGuard)) == 1, "no screen map");
}

void fuzz_one(const uint8_t* data, size_t size) {
    g_inputs++;
    fuzz::Input in{data, size};
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    std::memset(COMOB_pool, 0, sizeof COMOB_pool);
    std::memset(Behaviour_pool, 0, sizeof Behaviour_pool);
    COMOB_list_count = COMOB_drawn_count = Behaviour_count = 0;
    ERROR_ClearStack();

    std::memset(g_screen, 0xA5, kScreenBytes + 2 * kGuard);
    const Bytes below(g_screen + kGuard + 192 * 360, g_screen + kGuard + kScreenBytes);
    for (uint32_t& g : g_graphics) {
        const uint32_t n = in.take(2) % 3000 + 1;
        g = block_with(in.bytes(n));
    }
    g_colours = block_with(in.bytes(in.take(2) % 1024 + 1));
    Bytes tables(size_t(in.take(1) % 4) * 65536);
    for (size_t i = 0; i < tables.size(); i++) tables[i] = uint8_t(i * 7 + (i >> 8));
    Transparency_tables = tables.empty() ? 0 : block_with(tables);
    Bytes back(360 * 192);
    for (size_t i = 0; i < back.size(); i++) back[i] = uint8_t(i % 191 + 1);
    Combat_background_data = block_with(back);
    // The sparkles' particle graphics: loads of their own, freed with the battle.
    Particle_graphics[0] = rnd(4) ? block_with(in.bytes(in.take(1) % 64 + 1)) : 0;
    Particle_graphics[7] = rnd(4) ? block_with(in.bytes(in.take(1) % 64 + 1)) : 0;
    Effect_graphics[0] = rnd(4) ? block_with(in.bytes(in.take(1) % 64 + 1)) : 0;
    Mote_shades_built = 0;
    Palette_blend = PaletteBlend{};
    Palette_blended_in_battle = 0;
    const OPM before = Screen_OPM;

    const uint32_t handlers[] = {Game_RoutineId(&noop), Game_RoutineId(&delete_own), Game_RoutineId(&delete_second),
                                 Game_RoutineId(&spawn), Game_RoutineId(&hide_and_follow)};
    const uint32_t ops = 20 + rnd(61);
    for (uint32_t op = 0; op < ops; op++) {
        First_step_of_frame = uint16_t(rnd(3) != 0);
        switch (rnd(16)) {
            case 14:
            case 15: {
                const uint32_t n = 1 + rnd(rnd(4) == 0 ? 30 : 3);
                for (uint32_t k = 0; k < n; k++) run_builder();
                break;
            }
            case 0:
            case 1: {
                const uint32_t n = 1 + rnd(rnd(4) == 0 ? 300 : 4);
                for (uint32_t k = 0; k < n; k++) add_plain_comob();
                break;
            }
            case 2: Delete_COMOB(rnd(10) ? random_comob() : 0); break;
            case 3: Duplicate_COMOB(random_comob()); break;
            case 4: {
                const uint32_t n = 1 + rnd(rnd(4) == 0 ? 200 : 3);
                for (uint32_t k = 0; k < n; k++)
                    Add_behaviour(random_comob(), rnd(2) ? random_comob() : 0, handlers[rnd(5)]);
                break;
            }
            case 5:
            case 6:
                Draw_combat_scene();
                g_frames++;
                check_screen(below, before);
                break;
            case 7:
            case 12:
                Update_COMOBs();
                check_shadows();
                break;
            case 13: {
                const uint32_t n = 1 + rnd(rnd(4) == 0 ? 100 : 3);
                for (uint32_t k = 0; k < n; k++) {
                    if (rnd(5) == 0) g_shadows += Add_shadow_COMOB(random_comob()) != 0;
                    else add_game_behaviour();
                }
                break;
            }
            case 8: Animate_COMOBs(); break;
            case 9: Remove_behaviour(Game_ToGame(&Behaviour_pool[rnd(BEHAVIOUR_COUNT)])); break;
            case 10: {
                int32_t l, t, r, b;
                Get_COMOB_rect(random_comob(), &l, &t, &r, &b);
                const uint32_t c = random_comob();
                if (Get_COMOB_frame_pixels(c)) MEM_ReleasePointer(COMOB_at(c)->Graphics);
                break;
            }
            default: rnd(2) ? Hide_COMOB(random_comob()) : Show_COMOB(random_comob()); break;
        }
        check_world();
        if (ERROR_num_errors > 10) ERROR_ClearStack();
    }

    const bool blended = Palette_blended_in_battle;
    Delete_all_COMOBs();
    check(!blended || Palette_blend.percentage == 0, "the battle's end left a palette blend");
    check(Palette_blended_in_battle == 0, "the palette mark outlived the battle");
    for (uint32_t g : g_graphics) MEM_FreeMemory(g);
    MEM_FreeMemory(g_colours);
    MEM_FreeMemory(Combat_background_data);
    Combat_background_data = 0;
    for (const MemoryHandle& h : MEM_Handles)
        check(h.block == 0 || !(h.flags & MEM_HANDLE_ALLOCATED), "a block still allocated after the battle");
    check(MEM_CheckMemory() == 1, "memory manager unsound");
    ERROR_ClearStack();
}

void fuzz_teardown() {
    std::printf("inputs %llu, frames %llu, COMOBs %llu, handler runs %llu, game behaviours %llu, shadows %llu, "
                "builders %llu, particles %llu, pixel hits %llu\n",
                static_cast<unsigned long long>(g_inputs), static_cast<unsigned long long>(g_frames),
                static_cast<unsigned long long>(g_comobs), static_cast<unsigned long long>(g_handlers),
                static_cast<unsigned long long>(g_game_behaviours), static_cast<unsigned long long>(g_shadows),
                static_cast<unsigned long long>(g_builders), static_cast<unsigned long long>(g_particles),
                static_cast<unsigned long long>(g_pixel_hits));
    OPM_Del(Game_ToGame(&Screen_OPM));
    x86_free(g_screen);
    MEM_ClearPersistentMemory();
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // Graphics: one frame of 3 x 2; two frames that fit; a count past the block.
    const std::string one("\x03\x00\x02\x00\x00\x01\x0a\x00\x0c\x0d\x0e\x0f", 12);
    const std::string two = std::string("\x02\x00\x02\x00\x00\x02\x01\x02\x03\x04", 10) +
                            std::string("\x01\x00\x01\x00\x00\x00\x07", 7);
    const std::string past("\x02\x00\x02\x00\x00\x09\x01\x02\x03\x04", 10);
    const auto sized = [](const std::string& b) {
        return std::string(1, char(b.size())) + std::string(1, '\0') + b;
    };
    std::vector<std::string> seeds;
    for (char t : {'\0', '\1', '\3'})
        seeds.push_back(sized(one) + sized(two) + sized(past) + std::string("\x00\x02", 2) + std::string(512, '\x11') +
                        std::string(1, t));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\x00\x00", 2), std::string("\xff\xff", 2), std::string("\x00\x01", 2),
            std::string("\x28\x00\x3c\x00", 4), std::string(6, '\0')};
}
