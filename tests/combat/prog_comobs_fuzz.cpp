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
// add, delete and hide COMOBs, and frames drawn, updated and animated.
//
// After every operation: the behaviour count matches the entries in use,
// the list holds only pool addresses and its counts stay in order, nothing
// is claimed; after every drawn frame nothing outside the view's 360 x 192
// pixels changed (guards around the screen's buffer, the rows below the
// view) and the clip rectangle is back. At the end Delete_all_COMOBs and the
// program's own loads leave no block allocated: every owner freed exactly
// its load, and the memory manager is sound.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/game_screens.h"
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
uint64_t g_inputs = 0, g_frames = 0, g_comobs = 0, g_handlers = 0;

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

void check_world() {
    uint16_t used = 0;
    for (const Behaviour& b : Behaviour_pool) used += b.COMOB != 0;
    check(used == Behaviour_count, "behaviour count differs from the entries in use");
    check(COMOB_list_count <= COMOB_COUNT && COMOB_drawn_count <= COMOB_list_count, "list counts out of order");
    const uint32_t start = Game_ToGame(&COMOB_pool[0]);
    for (uint16_t i = 0; i < COMOB_list_count; i++)
        check(COMOB_list[i] - start < COMOB_COUNT * sizeof(COMOB), "a list entry outside the pool");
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
    const OPM before = Screen_OPM;

    const uint32_t handlers[] = {Game_RoutineId(&noop), Game_RoutineId(&delete_own), Game_RoutineId(&delete_second),
                                 Game_RoutineId(&spawn), Game_RoutineId(&hide_and_follow)};
    const uint32_t ops = 20 + rnd(61);
    for (uint32_t op = 0; op < ops; op++) {
        switch (rnd(12)) {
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
            case 7: Update_COMOBs(); break;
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

    Delete_all_COMOBs();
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
    std::printf("inputs %llu, frames %llu, COMOBs %llu, handler runs %llu\n", static_cast<unsigned long long>(g_inputs),
                static_cast<unsigned long long>(g_frames), static_cast<unsigned long long>(g_comobs),
                static_cast<unsigned long long>(g_handlers));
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
