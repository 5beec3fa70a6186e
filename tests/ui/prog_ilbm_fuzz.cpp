// Fuzz program of the picture decoder (tests/support/fuzz_driver.h).
//
// Each input is a picture file. It is decoded through a memory handle of
// exactly its size (size, body and colour map) into a small pixel map at an
// offset the input chooses; checks: no claim left, the interface colours
// 192-255 untouched, nothing written outside the target's clip rectangle,
// the memory manager sound. The game memory is not watched by ASan, so the
// file is also decoded twice from a buffer whose bytes past the end differ
// (zeros, then tags and runs): a decoder that read past the end would give
// two different pictures or palettes.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/memory_setup.h"
#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "ui/ilbm_encoder.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "ilbm";

namespace {

constexpr int kW = 64, kH = 48, kMargin = 16;
// The target is a virtual map into the middle of a larger one, so that any
// write outside its clip rectangle shows in the margin.
OPM g_outer, g_target;
uint64_t g_decoded = 0, g_sized = 0;

uint32_t claimed() {
    uint32_t n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    fuzz::check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Init_game_file_types();
    fuzz::check(OPM_New(kW + 2 * kMargin, kH + 2 * kMargin, 1, Game_ToGame(&g_outer), 0) == 1, "outer map");
    OPM_CreateVirtualOPM(Game_ToGame(&g_outer), Game_ToGame(&g_target), kMargin, kMargin, kW, kH);
    for (int i = 192; i < 256; i++) Current_palette.colours[i][0] = uint8_t(i);
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) size = 64 * 1024;
    uint8_t* outer = Game_ToHostAs<uint8_t>(g_outer.data);
    std::memset(outer, 0xA5, size_t(g_outer.width) * g_outer.height);
    const PaletteRecord before = Current_palette;
    const uint32_t h = MEM_AllocDefault(uint32_t(size ? size : 1));
    fuzz::check(h != 0, "allocation");
    std::memcpy(Game_ToHost(MEM_GetPointer(h)), data, size);
    if (!size) MEM_ReallocMemory(h, 0);
    uint16_t wh[2];
    Get_ILBM_size(h, Game_ToGame(&wh[0]), Game_ToGame(&wh[1]));
    g_sized += wh[0] != 0;
    const int16_t x = size ? int16_t(int8_t(data[size - 1]) / 4) : 0;
    const int16_t y = size > 1 ? int16_t(int8_t(data[size - 2]) / 4) : 0;
    Decode_ILBM_picture(Game_ToGame(&g_target), x, y, h);
    g_decoded += (g_target.flags & OPM_FLAG_CHANGED) != 0;
    g_target.flags &= ~OPM_FLAG_CHANGED;
    MEM_FreeMemory(h);
    ERROR_ClearStack();
    fuzz::check(claimed() == 0, "a claim was left");
    fuzz::check(std::memcmp(before.colours[192], Current_palette.colours[192], 64 * 4) == 0,
                "interface colours changed");
    for (int yy = 0; yy < g_outer.height; yy++)
        for (int xx = 0; xx < g_outer.width; xx++) {
            const bool inside = xx >= kMargin && xx < kMargin + kW && yy >= kMargin && yy < kMargin + kH;
            if (!inside) fuzz::check(outer[yy * g_outer.width + xx] == 0xA5, "pixel written outside the clip");
        }
    fuzz::check(MEM_CheckMemory() == 1, "memory manager");

    // The same bytes with two different tails.
    static const char kTail[] = "BODY\x7f\x01CMAPBMHD\x81\x05\xff\xff";
    std::vector<uint8_t> picture[2];
    PaletteRecord colours[2];
    auto* buffer = static_cast<uint8_t*>(x86_malloc(size + 256));
    fuzz::check(buffer != nullptr, "buffer");
    for (int pass = 0; pass < 2; pass++) {
        std::memcpy(buffer, data, size);
        for (size_t i = 0; i < 256; i++) buffer[size + i] = pass ? uint8_t(kTail[i % (sizeof kTail - 1)]) : 0;
        std::memset(outer, 0, size_t(g_outer.width) * g_outer.height);
        std::memset(&Current_palette, 0, sizeof Current_palette);
        Decode_ILBM_body(Game_ToGame(&g_target), x, y, Game_ToGame(buffer), uint32_t(size));
        Read_ILBM_palette(Game_ToGame(buffer), uint32_t(size));
        ERROR_ClearStack();
        picture[pass].assign(outer, outer + size_t(g_outer.width) * g_outer.height);
        colours[pass] = Current_palette;
    }
    x86_free(buffer);
    Current_palette = before;
    fuzz::check(picture[0] == picture[1], "pixels depend on bytes past the end");
    fuzz::check(std::memcmp(&colours[0], &colours[1], sizeof colours[0]) == 0, "colours depend on bytes past the end");
}

void fuzz_teardown() {
    std::printf("pictures with a size %llu, decoded with pixels %llu\n", static_cast<unsigned long long>(g_sized),
                static_cast<unsigned long long>(g_decoded));
    OPM_Del(Game_ToGame(&g_outer));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (bool packed : {false, true}) {
        ilbm::Bytes px(30 * 20), cmap(192 * 3);
        for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i % 13 < 6 ? 4 : i * 7);
        for (size_t i = 0; i < cmap.size(); i++) cmap[i] = uint8_t(i * 5);
        const ilbm::Bytes f = ilbm::encode(30, 20, px, cmap, packed);
        seeds.emplace_back(f.begin(), f.end());
    }
    const ilbm::Bytes odd = ilbm::with_body(5, 3, 1, {0x80, 2, 1, 2, 3, 0xFE, 9, 0x81, 7, 0x7F, 1});
    seeds.emplace_back(odd.begin(), odd.end());
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {"BMHD", "BODY", "CMAP", "FORM", "ILBM", std::string("\x80", 1), std::string("\x81\x00", 2),
            std::string("\x7F", 1), std::string("\xFF\xFF", 2), std::string("\x00\x00", 2)};
}
