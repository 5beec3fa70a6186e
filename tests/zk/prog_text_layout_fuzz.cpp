// Seeded fuzzer of the text layout over texts as data files bring them:
// game commands and library commands (whole, cut short, unterminated), BLOK
// marks, breaks of every kind, long words and long texts, laid out in random
// widths, alignments and fonts, now and then with the memory manager's stress
// mode on or with one block request refused.
//
//   prog_text_layout_fuzz [SECONDS [SEED]]
//
// Input: byte 0 the width (0 to 255, plus 256 when byte 1 bit 0 is set),
// byte 1 font (bit 1), alignment (bits 2-3), stress (bit 4), a refused
// request (bit 5, its number from byte 2); the text from byte 3.
// Checks: the text lies at the very end of a readable page (nothing past it
// is read); the line blocks are sound (records within bytes 8 to 1022, '~'
// after the last, headers and descriptor agreeing); measuring agrees; after
// freeing no text processing block is left; the memory manager is sound;
// for texts without commands in areas wider than every glyph, no line
// reaches W except one that ends on W after a hyphen or slash, and the lines
// give back the text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "support/font_images.h"
#include "support/fuzz_driver.h"
#include "support/layout_check.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/mem_internal.h"
#include "zk/text.h"

extern const char kFuzzName[] = "text_layout";

namespace {

struct Scratch {
    ProcessedText pt;
    PrintArea area;
    TextStyle style;
    uint16_t lines;
    uint32_t height;
};
Scratch* g = nullptr;
uint8_t* g_page = nullptr;
long g_page_size = 0;
uint32_t g_fonts = 0;
uint32_t g_calls = 0, g_refused = 0;
uint32_t g_table[2];
MemoryAreaRequest* g_request = nullptr;

uint32_t refusing(uint32_t size, uint8_t mask) {
    return g_calls++ == g_refused ? 0 : MEM_TakeFreeBlock(size, mask);
}

}  // namespace

void fuzz_setup() {
    BASEMEM_Init();
    g_request = static_cast<MemoryAreaRequest*>(x86_calloc(1, sizeof(MemoryAreaRequest)));
    *g_request = MemoryAreaRequest{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    if (MEM_Init(1, Game_ToGame(g_request)) != 1) std::abort();
    ERROR_Init(nullptr);
    g = static_cast<Scratch*>(x86_calloc(1, sizeof(Scratch)));
    g_page_size = sysconf(_SC_PAGESIZE);
    // Two pages: the text ends the first; the second may not be read.
    const long pages = 2 * ((8192 + g_page_size - 1) / g_page_size);
    g_page = static_cast<uint8_t*>(map_memory_32bit(uint64_t(pages * g_page_size), 0));
    g_page_size = pages / 2 * g_page_size;
    if (!g || !g_page || mprotect(g_page + g_page_size, size_t(g_page_size), PROT_NONE) != 0) std::abort();
    const std::vector<uint8_t> images = font_fixture::images(0);
    g_fonts = MEM_AllocDefault(uint32_t(images.size()));
    std::memcpy(Game_ToHost(MEM_GetPointer(g_fonts)), images.data(), images.size());
    TEXT_InitFonts();
    for (int s = 0; s < 5; s++) TEXT_FontStyles[0][s].glyph_handle = TEXT_FontStyles[1][s].glyph_handle = g_fonts;
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    TEXT_ResetStyleStack();
    TEXT_ResetPA();
    g_table[0] = Game_RoutineId(&refusing);
    g_table[1] = 0;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint16_t width = uint16_t(data[0] + ((data[1] & 1) << 8));
    const int font = (data[1] >> 1) & 1;
    const uint8_t alignment = uint8_t((data[1] >> 2) & 3);
    const bool stress = data[1] & 16;
    const bool refuse = data[1] & 32;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text = text.substr(0, std::strlen(text.c_str()));
    const size_t n = text.size() + 1;
    char* at = reinterpret_cast<char*>(g_page + g_page_size - n);
    std::memcpy(at, text.c_str(), n);

    g->area = PrintArea{0, 0, width, 100};
    g->style = TextStyle{2, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(font ? &TEXT_Font1 : &TEXT_Font0),
                         alignment, TEXT_NORS};
    TEXT_PushPA(Game_ToGame(&g->area));
    TEXT_PushStyle(Game_ToGame(&g->style));
    MEM_StressMode = stress;
    MemoryWorkspace* ws = MEM_CurrentWorkspaceRecord();
    const uint32_t saved = ws->strategies;
    if (refuse) {
        g_calls = 0;
        g_refused = data[2] % 8;
        ws->strategies = Game_ToGame(g_table);
    }
    TEXT_ProcessText(Game_ToGame(at), Game_ToGame(&g->pt));
    ws->strategies = saved;
    const layout_check::Chain chain = layout_check::walk(Game_ToGame(&g->pt));
    fuzz::check(chain.valid, chain.problem.c_str());
    if (!refuse) {
        TEXT_MeasureProcessedText(Game_ToGame(at), Game_ToGame(&g->lines), Game_ToGame(&g->height));
        fuzz::check(g->lines == g->pt.lines && g->height == g->pt.height, "measuring disagrees");
        if (text.find('{') == std::string::npos && width > 16) {
            std::string problem;
            fuzz::check(layout_check::gives_back(chain, text, &problem), "lines do not give back the text");
            for (size_t i = 0; i < chain.records.size(); i++)
                fuzz::check(chain.fits(i, width), "a line is wider than W, or reaches W without a break character");
        }
    }
    TEXT_FreeProcessedText(Game_ToGame(&g->pt));
    fuzz::check(layout_check::blocks_in_use() == 0, "text processing blocks left");
    MEM_StressMode = 0;
    TEXT_PopStyle();
    TEXT_PopPA();
    ERROR_ClearStack();
    fuzz::check(MEM_CheckMemory() == 1, "memory manager unsound");
}

void fuzz_teardown() {
    MEM_FreeMemory(g_fonts);
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    const std::string head_l("\x28\x00\x00", 3), head_j("\x3C\x0E\x00", 3), head_s("\x64\x12\x03", 3);
    std::string long_text;
    for (int i = 0; i < 150; i++) long_text += "ABCD EFGH^";
    return {head_l + "", head_l + "A^^B", head_l + "ABCDEFGHIJ", head_l + "well-known and/or super|cali",
            head_j + "AA BB CC DD^EE", head_l + "AB    CD {INK 003}EF", head_s + "{NAME} {HE  } said {AB}x",
            head_l + "AB{BLOK001}CD", head_j + long_text, head_l + std::string(200, 'A'),
            std::string("\x03\x20\x05", 3) + long_text};
}

std::vector<std::string> fuzz_dictionary() {
    return {"{NAME}", "{HE  }", "{PRIC}", "{WORD}", "{INK 004}", "{BIG }", "{FAT }", "{HIGH}", "{TECF}",
            "{NORF}", "{HJMP050}", "{VJMP030}", "{CAPI}", "{JUST}", "{CNTR}", "{BLOK000}", "{AB}", "{",
            "}", "^", "|", "_", "-", "/", "    ", "ABCDEFGHIJKLMNOP"};
}

