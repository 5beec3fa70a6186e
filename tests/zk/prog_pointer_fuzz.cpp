// Seeded random fuzzer of the mouse pointer and the event queue: moves and
// button changes through the platform's mouse delivery and raw routine calls
// (with damaged counters and the screen-busy flag), ticks, mouse areas of any
// shape (also empty and inverted ones, far off the screen), pointer images of
// random sizes and hot spots, the built-in ones, hide and show, the screen
// library's copies and page flips on one-page and two-page screens, keys,
// and reads of the ring. Not in the default test run beyond a short seeded
// run: start it by hand, best in a sanitizer build.
//
//   prog_pointer_fuzz [SECONDS [SEED]]    (defaults: 10 seconds, seed from the clock)
//
// After every step: no request left the served set; while the pointer is
// hidden the frame buffer is exactly the picture the copies put there; while
// it is shown, that picture with the current image over the current position
// on the displayed page only; the ring's indices and state agree. A violation
// prints the seed and round and exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/opm.h"
#include "zk/system.h"
#include "support/fuzz_crash_report.h"

namespace {

constexpr int W = 360, H = 240;
constexpr uint32_t PAGE = W * H;

double g_seconds = 10;
uint64_t g_seed = 0;
std::mt19937_64 g_rng;
uint64_t g_round = 0, g_shown_checks = 0, g_events = 0, g_flips = 0;

OPM screen;
uint8_t images[2][26 + 48 * 48 + 4];
int g_next_image = 0;
std::vector<uint8_t> g_clean;

int rnd(int lo, int hi) { return lo + int(g_rng() % uint64_t(hi - lo + 1)); }
bool chance(int percent) { return rnd(0, 99) < percent; }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "violation: %s (seed %llu, round %llu)\n", what, static_cast<unsigned long long>(g_seed),
                 static_cast<unsigned long long>(g_round));
    std::exit(1);
}

int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    return 12345;
}

uint32_t clock_ticks() { return 0; }
void clock_delay(uint32_t) {
    Game_TimerTick.fetch_add(1);
    Game_VSyncTick.fetch_add(1);
}

void open_screen(int pages) {
    SYSTEM_HideMousePointer();
    uint8_t* p = Game_ToHostAs<uint8_t>(screen.data);
    const int seed = rnd(0, 255);
    for (uint32_t i = 0; i < PAGE; i++) p[i] = uint8_t(i * 7 + (i / W) * 13 + seed);
    std::memset(Game_FrameBuffer, 0x5A, GAME_FRAMEBUFFER_SIZE);
    for (int k = 0; k < pages; k++) std::memcpy(Game_FrameBuffer + k * PAGE, p, PAGE);
    g_clean.assign(Game_FrameBuffer, Game_FrameBuffer + GAME_FRAMEBUFFER_SIZE);
    DSA_Screen = {1, Game_ToGame(&screen), Game_ToGame(&DSA_Palette), pages == 2 ? DSA_FLAG_TWO_PAGES : 0};
    DSA_CurrentScreen = Game_ToGame(&DSA_Screen);
    DSA_PageCount = uint16_t(pages);
    DSA_DrawPage = pages == 2 ? 1 : 0;
    for (uint32_t i = 0; i < 4; i++) DSA_PageFirstLine[i] = pages == 2 ? i * H : 0;
    // A changed page count needs new buffers: a new size makes them.
    SYSTEM_MouseBufferWidth = SYSTEM_MouseBufferHeight = -1;
    SYSTEM_DeleteMouseBuffers();
    if (SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow) != 1) fail("showing the arrow");
}

uint32_t random_image() {
    uint8_t* img = images[g_next_image];
    g_next_image ^= 1;  // the current image is never rewritten while in use
    auto* head = reinterpret_cast<MousePointerImage*>(img);
    std::memcpy(head->info, "INFO", 4);
    std::memcpy(head->body, "BODY", 4);
    head->key_colour = uint8_t(rnd(0, 255));
    head->x_offset = int16_t(rnd(-60, 20));
    head->y_offset = int16_t(rnd(-60, 20));
    head->width = uint16_t(rnd(1, 48));
    head->height = uint16_t(rnd(1, 48));
    const int n = head->width * head->height;
    for (int i = 0; i < n; i++) img[26 + i] = chance(30) ? head->key_colour : uint8_t(rnd(0, 255));
    std::memcpy(img + 26 + n, "ENDE", 4);
    return Game_ToGame(img);
}

void step() {
    switch (rnd(0, 15)) {
    case 0:
    case 1:
    case 2:
        Game_MouseMove(0, rnd(-500, 900), rnd(-500, 900));
        break;
    case 3:
        Game_MouseButton(0, rnd(1, 4));
        break;
    case 4: {
        // A raw routine call with any counters and conditions, maybe while the
        // screen library is busy.
        if (chance(30)) {
            const uint64_t counters = g_rng();
            std::memcpy(mouse_old_pos + 2, &counters, 8);
        }
        const bool busy = chance(20);
        if (busy) SYSTEM_ScreenBusy = 0xFFFF;
        SYSTEM_MouseHandler(uint32_t(rnd(0, 127)), 0, rnd(-40000, 40000), rnd(-40000, 40000));
        SYSTEM_ScreenBusy = 0;
        break;
    }
    case 5:
        for (int n = rnd(1, 25); n > 0; n--) update_timer();
        break;
    case 6: {
        const int16_t area[4] = {int16_t(rnd(-400, 700)), int16_t(rnd(-400, 500)), int16_t(rnd(-50, 800)),
                                 int16_t(rnd(-50, 600))};
        SYSTEM_SetMouseArea(Game_ToGame(area));
        break;
    }
    case 7: {
        const int kind = rnd(0, 3);
        const uint32_t ptr = kind < 3 ? uint32_t(kind) : random_image();
        if (SYSTEM_ShowMousePtr(ptr) != 1) fail("a pointer was refused");
        break;
    }
    case 8:
        SYSTEM_HideMousePointer();
        break;
    case 9:
        DSA_CopyMainOPMToScreen(1);
        break;
    case 10:
        DSA_FlipPage();
        g_flips++;
        break;
    case 11: {
        Game_KBuffer[Game_KBufferWrite] = uint32_t(g_rng());
        Game_KBufferWrite = (Game_KBufferWrite + 1) & 255;
        Game_LastKeyStroke = Game_TimerClock.ticks() - 1000;
        break;
    }
    case 12:
    case 13: {
        InputEvent e;
        for (int n = rnd(1, 40); n > 0; n--) {
            if (!BLEV_GetEvent(Game_ToGame(&e))) break;
            if (e.code == 0 || (e.code & (e.code - 1)) || e.code > BLEV_RIGHT_UP || e.code == 2) fail("bad event code");
            if (e.code != BLEV_KEY && e.key != 0) fail("a mouse event with a key number");
            g_events++;
        }
        break;
    }
    case 14:
        if (chance(20)) open_screen(rnd(1, 2));
        break;
    case 15:
        SYSTEM_ShowMousePtr(SYSTEM_MousePointerOld);
        break;
    }
}

void check() {
    if ((BLEV_RingState == 1) != (BLEV_WriteIndex != BLEV_ReadIndex) || BLEV_RingState > 2 ||
        BLEV_WriteIndex >= BLEV_RING_SIZE || BLEV_ReadIndex >= BLEV_RING_SIZE)
        fail("ring indices and state disagree");
    std::vector<uint8_t> want = g_clean;
    if (MousePointerShown) {
        const auto* head = Game_ToHostAs<const MousePointerImage>(mouse_pos.image);
        const uint8_t* px = Game_ToHostAs<const uint8_t>(mouse_pos.image + MOUSE_IMAGE_PIXELS);
        const int page = DSA_PageCount == 2 ? 1 - (DSA_DrawPage & 1) : 0;
        for (int j = 0; j < head->height; j++)
            for (int i = 0; i < head->width; i++) {
                const int64_t X = int64_t(mouse_pos.x) + head->x_offset + i;
                const int64_t Y = int64_t(mouse_pos.y) + head->y_offset + j;
                const uint8_t v = px[j * head->width + i];
                if (X < 0 || Y < 0 || X >= W || Y >= H || v == head->key_colour) continue;
                want[size_t(page) * PAGE + size_t(Y) * W + size_t(X)] = v;
            }
        g_shown_checks++;
    }
    if (std::memcmp(want.data(), Game_FrameBuffer, GAME_FRAMEBUFFER_SIZE) != 0)
        fail(MousePointerShown ? "the page does not show the picture with the pointer" : "the hidden pointer left pixels");
    // Page 0 was filled with the map, and copies of the map keep it so.
    if (std::memcmp(Game_ToHost(screen.data), g_clean.data(), PAGE) != 0) fail("a copy left the pointer in the map");
}

int run(void*) {
    ERROR_Init(nullptr);
    if (!BASEMEM_Init() || !DSA_Init()) return 2;
    Game_FrameBuffer = static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
    if (!Game_FrameBuffer || !OPM_New(W, H, 1, Game_ToGame(&screen), 0)) return 2;
    Game_CleanState(1);
    Game_TimerClock = {clock_ticks, clock_delay};
    g_rng.seed(g_seed);
    if (!BLEV_Init() || !SYSTEM_Init()) return 2;
    DSA_Kind = DSA_KIND_VESA;
    DSA_VideoMode = 0x157;
    DSA_ScreenSize = PAGE;
    DSA_ScreenHeight = H;
    DSA_VideoLineLength = W;
    DSA_WindowSize = 65536;
    DSA_BankStep = 1;
    DSA_CurrentBank = 0xFFFF;
    open_screen(rnd(1, 2));

    const auto start = std::chrono::steady_clock::now();
    std::function<void()> one = [] {
        step();
        check();
    };
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < g_seconds) {
        g_round++;
        if (Game_CallWithReturnPoint(trampoline, &one) != 12345) fail("a request outside the served set");
        ERROR_ClearStack();
    }
    std::printf("rounds %llu, shown checks %llu, events %llu, flips %llu, seed %llu: no violation\n",
                static_cast<unsigned long long>(g_round), static_cast<unsigned long long>(g_shown_checks),
                static_cast<unsigned long long>(g_events), static_cast<unsigned long long>(g_flips),
                static_cast<unsigned long long>(g_seed));
    SYSTEM_Exit();
    DSA_Screen.open = 0;
    DSA_CurrentScreen = 0;
    OPM_Del(Game_ToGame(&screen));
    x86_free(Game_FrameBuffer);
    Game_FrameBuffer = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("pointer", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
