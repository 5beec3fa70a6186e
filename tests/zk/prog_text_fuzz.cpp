// Seeded fuzzer of the text library over texts as data files bring them:
// random bytes, commands of every table (whole, cut short, unterminated),
// BLOK marks, inks and styles out of range, and line records with any
// alignment, width and space count. Each text is printed into maps with
// random clip rectangles and origins (virtual maps too), measured, printed
// through the field wrappers and as a line, and the text lies at the very
// end of a page followed by a page the process may not read.
//
//   prog_text_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Checks after every round: the pixels outside each map's clip rectangle are
// untouched, the guard bytes around the pixel memory are intact and the
// memory manager is sound. A violation prints the seed and round and exits 1.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "support/font_images.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "support/fuzz_crash_report.h"

namespace {

constexpr int kW = 96, kH = 48, kGuard = 64;
std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
double g_seconds = 10;
uint8_t* g_page = nullptr;   // two pages: text at the end of the first
long g_page_size = 0;

struct Scratch {
    OPM map;
    OPM view;
    TextStyle style;
    PrintArea area;
    uint8_t pixels[kGuard + kW * kH + kGuard];
    uint8_t line[300];
};
Scratch* g = nullptr;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

const char* const kWords[] = {"INK ", "SHAD", "NSHA", "NORS", "FAT ", "HIGH", "FAHI", "BIG ",
                              "NORF", "TECF", "CAPI", "UNCA", "DFAU", "HJMP", "VJMP", "CNTR",
                              "LEFT", "RIGH", "JUST", "BLOK", "XYZW", "INK", "}"};

std::string random_text() {
    std::string t;
    const int parts = int(rnd(12));
    for (int i = 0; i < parts; i++) {
        switch (rnd(6)) {
            case 0: t += char(1 + rnd(255)); break;
            case 1: t += "Fab Hi jl "; break;
            case 2: {
                t += '{';
                t += kWords[rnd(sizeof kWords / sizeof kWords[0])];
                const int digits = int(rnd(5));
                for (int d = 0; d < digits; d++) t += char('0' + rnd(10));
                if (rnd(4)) t += '}';
                break;
            }
            case 3: t += std::string(rnd(4), ' '); break;
            case 4: t += "_^|-/"; break;
            default: t += char(128 + rnd(128)); break;
        }
    }
    return t;
}

void fail(const char* what) {
    std::printf("text fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                (unsigned long long)g_round);
    std::exit(1);
}

// The text as the last bytes of the readable page.
uint32_t place(const std::string& t) {
    const size_t n = t.size() + 1;
    char* at = reinterpret_cast<char*>(g_page + g_page_size - n);
    std::memcpy(at, t.c_str(), n);
    return Game_ToGame(at);
}

void one_round() {
    std::memset(g->pixels, 0xA5, sizeof g->pixels);
    OPM_New(kW, kH, 1, Game_ToGame(&g->map), Game_ToGame(g->pixels + kGuard));
    std::memset(g->pixels + kGuard, 0, kW * kH);
    OPM& m = g->map;
    m.clip_x = int16_t(rnd(kW));
    m.clip_y = int16_t(rnd(kH));
    m.clip_width = int16_t(rnd(kW - m.clip_x + 1));
    m.clip_height = int16_t(rnd(kH - m.clip_y + 1));
    m.x_offset = int16_t(int(rnd(21)) - 10);
    m.y_offset = int16_t(int(rnd(21)) - 10);
    uint32_t target = Game_ToGame(&g->map);
    if (rnd(3) == 0) {
        OPM_CreateVirtualOPM(Game_ToGame(&g->map), Game_ToGame(&g->view), int(rnd(kW)) - 8,
                             int(rnd(kH)) - 8, int(rnd(kW)), int(rnd(kH)));
        target = Game_ToGame(&g->view);
    }
    g->style = TextStyle{uint16_t(rnd(12)), uint16_t(rnd(3) ? rnd(12) : 0xFFFF),
                         uint16_t(rnd(2) ? 0xFFFF : rnd(256)),
                         rnd(2) ? Game_ToGame(&TEXT_Font0) : Game_ToGame(&TEXT_Font1), uint8_t(rnd(6)),
                         uint8_t(rnd(7))};
    TEXT_PushStyle(Game_ToGame(&g->style));
    const std::string t = random_text();
    const uint32_t text = place(t);
    const int16_t x = int16_t(int(rnd(140)) - 30), y = int16_t(int(rnd(90)) - 30);
    TEXT_Print(target, x, y, text);
    TEXT_GetTextWidth(text);
    uint16_t w, h;
    TEXT_GetTextSize(text, Game_ToGame(&w), Game_ToGame(&h));
    TEXT_PrintCentredWithRules(target, x, y, uint16_t(rnd(200)), text);
    TEXT_PrintCentredInField(target, x, y, uint16_t(rnd(200)), uint16_t(rnd(60)), text);
    TEXT_PrintRightAligned(target, x, y, uint16_t(rnd(200)), text);

    // The same text as a laid-out line with random metrics.
    auto* line = reinterpret_cast<TextLineRecord*>(g->line);
    const size_t n = t.size() < 200 ? t.size() : 200;
    line->style = g->style;
    line->width = uint16_t(rnd(400));
    line->words_width = uint16_t(rnd(400));
    line->baseline = uint8_t(rnd(20));
    line->spaces = uint8_t(rnd(256));
    line->length = uint8_t(n);
    std::memcpy(line->text, t.data(), n);
    line->text[n] = 0;
    TEXT_CurrentPAWidth = uint16_t(rnd(400));
    TEXT_PrintLine(target, x, y, Game_ToGame(line));

    // Print areas and text areas over the map.
    g->area = PrintArea{int16_t(int(rnd(kW + 20)) - 10), int16_t(int(rnd(kH + 20)) - 10),
                        uint16_t(rnd(kW)), uint16_t(rnd(kH))};
    TEXT_PushPA(Game_ToGame(&g->area));
    TEXT_CreateTextArea(target);
    TEXT_DrawTextArea(target);
    if (rnd(2)) TEXT_DeleteTextArea();
    TEXT_PopPA();
    TEXT_PopStyle();
    ERROR_ClearStack();

    for (int i = 0; i < kGuard; i++)
        if (g->pixels[i] != 0xA5 || g->pixels[kGuard + kW * kH + i] != 0xA5) fail("guard bytes written");
    // Every drawing clips: pixels outside the root map's clip rectangle stay 0.
    for (int yy = 0; yy < kH; yy++)
        for (int xx = 0; xx < kW; xx++) {
            const bool inside = xx >= m.clip_x && xx < m.clip_x + m.clip_width && yy >= m.clip_y &&
                                yy < m.clip_y + m.clip_height;
            if (!inside && g->pixels[kGuard + yy * kW + xx] != 0) fail("pixel outside the clip rectangle");
        }
    if (MEM_CheckMemory() != 1) fail("memory manager unsound");
    OPM_Del(Game_ToGame(&g->map));
}

int run(void*) {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 256 * 1024, 0};
    BASEMEM_Init();
    if (MEM_Init(1, Game_ToGame(&request)) != 1) return 2;
    ERROR_Init(nullptr);
    g = static_cast<Scratch*>(x86_calloc(1, sizeof(Scratch)));
    g_page_size = sysconf(_SC_PAGESIZE);
    g_page = static_cast<uint8_t*>(map_memory_32bit(uint64_t(2 * g_page_size), 0));
    if (!g || !g_page || mprotect(g_page + g_page_size, size_t(g_page_size), PROT_NONE) != 0) return 2;
    const std::vector<uint8_t> images = font_fixture::images(0);
    const uint32_t fonts = MEM_AllocDefault(uint32_t(images.size()));
    std::memcpy(Game_ToHost(MEM_GetPointer(fonts)), images.data(), images.size());
    TEXT_InitFonts();
    for (int s = 0; s < 5; s++) TEXT_FontStyles[0][s].glyph_handle = TEXT_FontStyles[1][s].glyph_handle = fonts;
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    TEXT_ResetStyleStack();
    TEXT_ResetPA();

    g_rng.seed(g_seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_seconds);
    while (std::chrono::steady_clock::now() - start < limit)
        for (int i = 0; i < 100; ++i, ++g_round) one_round();
    std::printf("text fuzz: %llu rounds, seed %llu, no violation\n", (unsigned long long)g_round,
                (unsigned long long)g_seed);
    MEM_FreeMemory(fonts);
    MEM_Exit();
    munmap(g_page, size_t(2 * g_page_size));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("text", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) return 2;
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
