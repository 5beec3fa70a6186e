// Seeded random fuzzer of the screen copies: pixel-map records of every shape
// (plain maps, windows onto the screen map partly or wholly off it, and
// records with damaged position, clip, offset and size fields),
// copied to either page of a two-page screen or to a one-page screen with the
// mouse pointer merged in. Not in the default test run beyond a short seeded
// run: start it by hand, best in a sanitizer build.
//
//   prog_dsa_fuzz [SECONDS [SEED [ROUND]]]   (defaults: 10 seconds, seed from the clock)
//
// With ROUND, the rounds before it only draw their numbers (no copy, no
// check), so a round that a long run reported is replayed at once; SECONDS
// then count from that round.
//
// After every copy: the frame buffer outside the copied rectangle of the draw
// page is untouched (the other page and line 480 included), no request left
// the served set (no stop), the pixel maps are clean again after a pointer
// merge, and for undamaged records the copied rectangle shows the right
// pixels (with the pointer over them on a one-page screen). A violation
// prints the seed and round and exits with 1; so does a crash (the seed and
// round follow the sanitizer's report).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "zk/basemem.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"
#include "zk/system_mouse.h"
#include "support/fuzz_crash_report.h"

namespace {

constexpr int W = 360, H = 240;
constexpr uint32_t PAGE = W * H;

double g_seconds = 10;
uint64_t g_seed = 0;
std::mt19937_64 g_rng;
uint64_t g_round = 0, g_first_round = 1;
uint64_t g_checked = 0, g_damaged = 0, g_merged = 0;

OPM screen, piece_map;
uint8_t pointer_image[26 + 16 * 16 + 4];

int rnd(int lo, int hi) { return lo + int(g_rng() % uint64_t(hi - lo + 1)); }
bool chance(int percent) { return rnd(0, 99) < percent; }
uint8_t* px(const OPM& m) { return Game_ToHostAs<uint8_t>(m.data); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "violation: %s (seed %llu, round %llu)\n", what,
                 static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_round));
    std::exit(1);
}

int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    return 12345;
}

// A pointer image of random size and hot spot, and merge buffers that fit it
// (or, now and then, are too small: then no merge may happen).
struct Pointer {
    int x, y, w, h, key;
    bool usable;
};

Pointer make_pointer() {
    Pointer p{};
    p.w = rnd(1, 16);
    p.h = rnd(1, 16);
    p.key = rnd(0, 255);
    auto* img = reinterpret_cast<MousePointerImage*>(pointer_image);
    img->key_colour = uint8_t(p.key);
    img->x_offset = int16_t(rnd(-16, 0));
    img->y_offset = int16_t(rnd(-16, 0));
    img->width = uint16_t(p.w);
    img->height = uint16_t(p.h);
    for (int i = 0; i < p.w * p.h; i++)
        pointer_image[26 + i] = chance(30) ? uint8_t(p.key) : uint8_t(rnd(0, 255));
    mouse_pos.x = rnd(-5, W + 5);
    mouse_pos.y = rnd(-5, H + 5);
    mouse_pos.image = Game_ToGame(pointer_image);
    p.x = mouse_pos.x + img->x_offset;
    p.y = mouse_pos.y + img->y_offset;
    const bool small = chance(10);
    for (OPM* b : {&bmouseback, &bmouseoldback, &mouseoldback[0], &mouseoldback[1]}) {
        OPM_Del(Game_ToGame(b));
        OPM_New(p.w, small && b == &bmouseoldback ? 1 : p.h, 1, Game_ToGame(b), 0);
    }
    p.usable = !small || p.h == 1;
    return p;
}

// Overwrites one field of the record with a value near the edges. A plain
// map keeps its width and height: they are those of its pixel block (OPM_New
// sets both, no caller writes them), and the copy reads the block by them.
void damage(OPM& m, bool plain) {
    const int v = chance(50) ? rnd(-400, 800) : rnd(-32768, 32767);
    switch (rnd(0, plain ? 7 : 9)) {
    case 0: m.x_offset = int16_t(v); break;
    case 1: m.y_offset = int16_t(v); break;
    case 2: m.clip_x = int16_t(v); break;
    case 3: m.clip_y = int16_t(v); break;
    case 4: m.clip_width = int16_t(v); break;
    case 5: m.clip_height = int16_t(v); break;
    case 6: m.base_x = int16_t(v); break;
    case 7: m.base_y = int16_t(v); break;
    case 8: m.width = int16_t(v); break;
    default: m.height = int16_t(v); break;
    }
}

// A dry round draws the numbers of a round and builds its records but makes
// no copy: the rounds before a replayed one.
void round_once(bool dry) {
    ERROR_ClearStack();
    // The screen: two pages (either one the draw page) or one page.
    const bool two = chance(60);
    DSA_Screen.flags = two ? DSA_FLAG_TWO_PAGES : 0;
    DSA_PageCount = two ? 2 : 1;
    DSA_DrawPage = two ? uint16_t(rnd(0, 1)) : 0;
    for (uint32_t i = 0; i < 4; i++) DSA_PageFirstLine[i] = two ? i * H : 0;
    for (int i = 0; i < 64; i++) px(screen)[rnd(0, PAGE - 1)] = uint8_t(rnd(0, 255));

    const Pointer ptr = make_pointer();
    MousePointerShown = chance(70) ? 1 : 0;
    const bool shown = MousePointerShown;

    // The record to copy: the screen map itself, a window onto it, or a plain map.
    const int kind = rnd(0, 9);
    int x = rnd(-100, 420), y = rnd(-100, 300);
    int w = 0, h = 0;
    if (kind == 0) {
        screen.flags |= OPM_FLAG_CHANGED;
    } else if (kind < 6) {
        w = rnd(1, 420);
        h = rnd(1, 300);
        OPM_CreateVirtualOPM(Game_ToGame(&screen), Game_ToGame(&piece_map), x, y, w, h);
    } else {
        w = rnd(1, 80);
        h = rnd(1, 80);
        if (!OPM_New(w, h, 1, Game_ToGame(&piece_map), 0)) fail("OPM_New");
        for (int i = 0; i < w * h; i++) px(piece_map)[i] = uint8_t(rnd(0, 255));
    }
    const bool damaged = kind != 0 && chance(30);
    const OPM clean_record = piece_map;
    const OPM clean_screen = screen;
    if (damaged) {
        if (!dry) g_damaged++;
        // The screen map's clip fields bound every copy: damage them too.
        if (chance(30)) {
            OPM scratch = screen;
            damage(scratch, false);
            screen.clip_x = scratch.clip_x;
            screen.clip_y = scratch.clip_y;
            screen.clip_width = scratch.clip_width;
            screen.clip_height = scratch.clip_height;
        } else {
            damage(piece_map, kind >= 6);
            if (chance(30)) damage(piece_map, kind >= 6);
        }
    }
    if (dry) {
        if (kind == 0) rnd(0, 1);
        screen = clean_screen;
        if (kind >= 6) OPM_Del(Game_ToGame(&piece_map));
        std::memset(&piece_map, 0, sizeof piece_map);
        return;
    }
    const std::vector<uint8_t> fb_before(Game_FrameBuffer, Game_FrameBuffer + GAME_FRAMEBUFFER_SIZE);
    const std::vector<uint8_t> screen_before(px(screen), px(screen) + PAGE);
    const std::vector<uint8_t> piece_before =
        kind >= 6 ? std::vector<uint8_t>(px(piece_map), px(piece_map) + w * h) : std::vector<uint8_t>();

    std::function<void()> copy = [&] {
        if (kind == 0) DSA_CopyMainOPMToScreen(rnd(0, 1));
        else DSA_CopyOPMToScreen(Game_ToGame(&piece_map), kind >= 6 ? x : 0, kind >= 6 ? y : 0, 1);
    };
    if (Game_CallWithReturnPoint(trampoline, &copy) != 12345) fail("a request outside the served set");
    screen.clip_x = clean_screen.clip_x;
    screen.clip_y = clean_screen.clip_y;
    screen.clip_width = clean_screen.clip_width;
    screen.clip_height = clean_screen.clip_height;

    // The maps are clean again; the pointer still counts as shown.
    if (std::memcmp(px(screen), screen_before.data(), PAGE) != 0) fail("screen pixel map changed");
    if (kind >= 6 && std::memcmp(px(clean_record), piece_before.data(), piece_before.size()) != 0)
        fail("copied pixel map changed");
    if (MousePointerShown != (shown ? 1 : 0)) fail("pointer shown flag");

    // The rectangle that may change, in screen coordinates, and what it shows.
    int rx = 0, ry = 0, rw = W, rh = H;
    if (kind != 0) {
        rx = x;
        ry = y;
        rw = w;
        rh = h;
    }
    const int left = std::max(rx, 0), top = std::max(ry, 0);
    const int right = std::min(rx + rw, W), bottom = std::min(ry + rh, H);
    const uint32_t first = DSA_PageFirstLine[DSA_DrawPage] * W;
    const bool merge = shown && !two && ptr.usable;
    for (uint32_t i = 0; i < GAME_FRAMEBUFFER_SIZE; i++) {
        const int X = int(i % W), Y = int(i / W) - int(DSA_PageFirstLine[DSA_DrawPage]);
        const bool on_page = i >= first && i < first + PAGE;
        const bool inside = on_page && X >= left && X < right && Y >= top && Y < bottom;
        const uint8_t now = Game_FrameBuffer[i];
        if (!inside || damaged) {
            if (!on_page && now != fb_before[i]) fail("write outside the draw page");
            if (!inside && !damaged && now != fb_before[i]) fail("write outside the copied rectangle");
            continue;
        }
        uint8_t want = kind >= 6 ? piece_before[(Y - ry) * w + (X - rx)] : screen_before[Y * W + X];
        if (merge && X >= ptr.x && X < ptr.x + ptr.w && Y >= ptr.y && Y < ptr.y + ptr.h) {
            const uint8_t p = pointer_image[26 + (Y - ptr.y) * ptr.w + (X - ptr.x)];
            if (p != ptr.key) want = p;
        }
        if (now != want) fail("wrong pixel in the copied rectangle");
    }
    if (merge && left < right && top < bottom) g_merged++;
    if (!damaged) g_checked++;
    if (kind >= 6) OPM_Del(Game_ToGame(&piece_map));
    std::memset(&piece_map, 0, sizeof piece_map);
}

int run(void*) {
    ERROR_Init(nullptr);
    if (!BASEMEM_Init() || !DSA_Init()) return 2;
    Game_FrameBuffer = static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
    if (!Game_FrameBuffer || !OPM_New(W, H, 1, Game_ToGame(&screen), 0)) return 2;
    Game_CleanState(1);
    std::memset(Game_FrameBuffer, 0x5A, GAME_FRAMEBUFFER_SIZE);
    // The game's screen as its VESA set-up leaves it, without a window.
    DSA_Screen = {1, Game_ToGame(&screen), Game_ToGame(&DSA_Palette), 0};
    DSA_CurrentScreen = Game_ToGame(&DSA_Screen);
    DSA_Kind = DSA_KIND_VESA;
    DSA_VideoMode = 0x157;
    DSA_ScreenSize = PAGE;
    DSA_ScreenHeight = H;
    DSA_VideoLineLength = W;
    DSA_WindowSize = 65536;
    DSA_BankStep = 1;
    DSA_CurrentBank = 0xFFFF;

    g_rng.seed(g_seed);
    while (g_round + 1 < g_first_round) {
        g_round++;
        round_once(true);
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < g_seconds) {
        g_round++;
        round_once(false);
    }
    std::printf("rounds %llu, checked %llu, damaged %llu, merged %llu, seed %llu: no violation\n",
                static_cast<unsigned long long>(g_round), static_cast<unsigned long long>(g_checked),
                static_cast<unsigned long long>(g_damaged), static_cast<unsigned long long>(g_merged),
                static_cast<unsigned long long>(g_seed));
    DSA_Screen.open = 0;
    DSA_CurrentScreen = 0;
    for (OPM* b : {&bmouseback, &bmouseoldback, &mouseoldback[0], &mouseoldback[1], &screen})
        OPM_Del(Game_ToGame(b));
    x86_free(Game_FrameBuffer);
    Game_FrameBuffer = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (argc > 3) g_first_round = std::max<uint64_t>(1, std::strtoull(argv[3], nullptr, 10));
    fuzz_report_crashes("dsa", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
