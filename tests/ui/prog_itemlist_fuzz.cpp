// Fuzz program of what the item slots read from the data files
// (tests/support/fuzz_driver.h): the slot texts 22, 517 and 518 of the
// system-text file, which serve as formats for item names, and item drawing
// over any item list, any item-graphics size and any packet.
//
// Input: byte 0 x 40 bytes of item list, byte 1 the number of 256-byte item
// pictures (their bytes repeat the input), then the three texts separated by
// zero bytes. Packets, frames and positions come from a generator seeded with
// the input.
//
// After each round: every formatted text ends inside its buffer, holds no
// conversion that was not in the text, and the bytes after the buffer are
// intact; item drawing writes only inside its pixel map (a frame around the
// drawn area is checked) and leaves nothing claimed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/gametext.h"
#include "src/itmlogic.h"
#include "src/ui/checked_format.h"
#include "src/ui/itemlist.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "itemlist";

namespace {

using fuzz::check;

std::mt19937_64 g_rng;
uint64_t g_texts = 0, g_drawings = 0;

uint32_t rnd(uint32_t n) { return n ? static_cast<uint32_t>(g_rng() % n) : 0; }

constexpr int kMap = 64, kFrame = 8;  // drawings land in the middle of a bigger map
char g_system_texts[3][256];
uint8_t g_pixels[(kMap + 2 * kFrame) * (kMap + 2 * kFrame)];
OPM g_outer, g_map;

uint32_t handle_of(const uint8_t* data, uint32_t size) {
    if (size == 0) return 0;
    const uint32_t h = MEM_AllocDefault(size);
    check(h != 0, "no memory for the input");
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), data, size);
    MEM_ReleasePointer(h);
    return h;
}

int claimed_handles() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.claims != 0;
    return n;
}

void format_round(const char* text) {
    static const char* names[] = {"Sword", "", "%s%n%d", "Arrow of the long night"};
    char out[100 + 8];
    std::memset(out, 0x5A, sizeof out);
    const size_t size = 1 + rnd(100);
    const char* a = names[rnd(4)];
    const char* b = rnd(3) ? names[rnd(4)] : nullptr;
    Format_item_text(out, size, text, a, b);
    g_texts++;
    check(std::memchr(out, 0, size) != nullptr, "formatted text not terminated inside its size");
    for (size_t i = size; i < sizeof out; i++) check(out[i] == 0x5A, "formatted text written past its size");
    // Only names add '%' signs; a text without "%s" comes out as it is (cut to the size).
    const std::string t(text), o(out);
    auto percents = [](const std::string& x) { return size_t(std::count(x.begin(), x.end(), '%')); };
    check(percents(o) <= percents(t) + 2 * 3, "a conversion appeared that the text did not hold");
    if (t.find("%s") == std::string::npos) check(o == t.substr(0, size - 1), "a text without names changed");
}

// The checked formatter with numbers and names mixed, as the inventory's
// texts use it: terminated inside its size and nothing written past it.
void number_round(const char* text) {
    char out[100 + 8];
    std::memset(out, 0x5A, sizeof out);
    const size_t size = 1 + rnd(100);
    const FormatArgument args[3] = {Format_number(int64_t(rnd(2000000)) - 1000000), Format_name("%d%s"),
                                    Format_number(int64_t(rnd(1u << 31)) * (rnd(2) ? 1 : -1))};
    const size_t n = Format_checked_text(out, size, text, args, rnd(4));
    check(n < size && out[n] == 0, "checked text not terminated inside its size");
    for (size_t i = size; i < sizeof out; i++) check(out[i] == 0x5A, "checked text written past its size");
}

void draw_round(uint16_t items) {
    std::memset(g_pixels, 0x77, sizeof g_pixels);
    for (int i = 0; i < 4; i++) {
        ItemPacket p{uint8_t(rnd(4) == 0 ? 255 : rnd(4)), 0, 0, uint8_t(rnd(256)), uint16_t(rnd(items + 3u))};
        const int16_t x = int16_t(int(rnd(kMap + 40)) - 20), y = int16_t(int(rnd(kMap + 40)) - 20);
        Draw_item(Game_ToGame(&g_map), x, y, Game_ToGame(&p), uint16_t(rnd(8) == 0 ? 0xFFFF : rnd(6)));
        g_drawings++;
    }
    const int W = kMap + 2 * kFrame;
    for (int r = 0; r < W; r++)
        for (int c = 0; c < W; c++) {
            const bool inside = r >= kFrame && r < kFrame + kMap && c >= kFrame && c < kFrame + kMap;
            if (!inside) check(g_pixels[r * W + c] == 0x77, "item drawing outside its pixel map");
        }
    check(claimed_handles() == 0, "a handle left claimed");
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    TEXT_InitFonts();
    const int W = kMap + 2 * kFrame;
    check(OPM_New(W, W, 1, Game_ToGame(&g_outer), Game_ToGame(g_pixels)) == 1, "no pixel map");
    OPM_CreateVirtualOPM(Game_ToGame(&g_outer), Game_ToGame(&g_map), kFrame, kFrame, kMap, kMap);
}

void fuzz_one(const uint8_t* data, size_t size) {
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    const uint8_t* end = data + size;
    if (size < 2) return;
    const uint32_t items = data[0], pictures = data[1] % 16;
    data += 2;
    const uint32_t list_size = std::min<uint32_t>(items * 40, uint32_t(end - data));
    Item_list_handle = handle_of(data, list_size);
    data += list_size;
    std::vector<uint8_t> gfx(pictures * 256);
    for (size_t i = 0; i < gfx.size(); i++) gfx[i] = data < end ? data[i % size_t(end - data)] : uint8_t(i);
    Item_graphics_handle = handle_of(gfx.data(), uint32_t(gfx.size()));
    for (int t = 0; t < 3; t++) {
        size_t n = 0;
        while (data < end && *data && n + 1 < sizeof g_system_texts[t]) g_system_texts[t][n++] = char(*data++);
        g_system_texts[t][n] = 0;
        if (data < end) data++;
    }
    SystemTextTable[22] = Game_ToGame(g_system_texts[0]);
    SystemTextTable[517] = Game_ToGame(g_system_texts[1]);
    SystemTextTable[518] = Game_ToGame(g_system_texts[2]);
    for (int t = 0; t < 3; t++) format_round(g_system_texts[t]);
    for (int t = 0; t < 3; t++) number_round(g_system_texts[t]);
    draw_round(uint16_t(list_size / 40));
    MEM_FreeMemory(Item_list_handle);
    MEM_FreeMemory(Item_graphics_handle);
    Item_list_handle = Item_graphics_handle = 0;
    check(MEM_CheckMemory() == 1, "memory manager damaged");
}

void fuzz_teardown() {
    std::printf("texts formatted %llu, items drawn %llu\n", static_cast<unsigned long long>(g_texts),
                static_cast<unsigned long long>(g_drawings));
    SystemTextTable[22] = SystemTextTable[517] = SystemTextTable[518] = 0;
    OPM_Del(Game_ToGame(&g_map));
    OPM_Del(Game_ToGame(&g_outer));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // Three items (the third with three pictures), four pictures, the texts.
    std::string list(120, '\0');
    list[27] = 4, list[29] = 1, list[34] = 1;
    list[40 + 29] = 1, list[40 + 34] = 2;
    list[80 + 29] = 3, list[80 + 34] = 1;
    // Appended in place: of a sum of temporaries GCC 12 takes a copy for one
    // past the first temporary's end (-Warray-bounds).
    std::string seed("\x03\x04", 2);
    seed.append(list).append("%s %s %n").append(1, '\0').append("Put %s here").append(1, '\0').append("Swap %s for %s");
    std::string bad("\x01\x00", 2);
    bad.append(40, '\xFF').append("%%s%s%");
    return {seed, bad};
}

std::vector<std::string> fuzz_dictionary() {
    return {"%s", "%n", "%%", "%d", "%", "%3d", "%ld", "%-40u", "%041d", "%+ 0i", std::string("\x03\x00", 2), std::string("\xFF\xFF", 2)};
}
