#include "text_render.h"

#include <unistd.h>

#include <cstring>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/ui/interface.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace text_render {

namespace {

// Wide enough for the longest text a print takes (200 characters of the
// widest style), high enough for a BIG line with its shadow.
constexpr int kMapWidth = 200 * 18 + 16;
constexpr int kMapHeight = 24;
// Where the print starts: inside the screen's print area, whose left and
// top edges lie at 3.
constexpr int kAt = 4;

OPM g_map;
TextStyle g_style;
char g_text[201];

// Prints the request on a map filled with `fill`; the map's pixels.
std::vector<uint8_t> Print_on(uint8_t fill) {
    OPM_FillBox(Game_ToGame(&g_map), 0, 0, kMapWidth, kMapHeight, fill);
    TEXT_PushStyle(Game_ToGame(&g_style));
    TEXT_Print(Game_ToGame(&g_map), kAt, kAt, Game_ToGame(g_text));
    TEXT_PopStyle();
    const uint8_t* p = Game_ToHostAs<uint8_t>(g_map.data);
    return std::vector<uint8_t>(p, p + size_t(kMapWidth) * kMapHeight);
}

}  // namespace

bool Load_fonts(const char* game_dir) {
    static MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 4u << 20, 0};
    Game_InitErrnoTable();
    BASEMEM_Init();
    if (DOS_Init() != 1 || MEM_Init(1, Game_ToGame(&request)) != 1) return false;
    ERROR_Init(nullptr);
    Reset_file_types();
    char old_cwd[4096];
    if (!getcwd(old_cwd, sizeof old_cwd) || chdir(game_dir) != 0) return false;
    const int vfs = vfs_init(0);
    if (chdir(old_cwd) != 0 || vfs != 0 || !vfs_set_current_dir("C:\\")) return false;
    Add_game_directory();
    Init_interface();
    return Font_handles[0] != 0 && Font_handles[1] != 0;
}

bool Render(const Request& r, Picture* out) {
    *out = Picture{};
    if (r.font > 1 || r.style > TEXT_BIG || r.ink >= 9 || (r.shadow >= 9 && r.shadow != TEXT_NO_SHADOW) ||
        r.text.size() >= sizeof g_text)
        return false;
    if (!(g_map.flags & OPM_FLAG_VALID) && !OPM_New(kMapWidth, kMapHeight, 1, Game_ToGame(&g_map), 0))
        return false;
    g_style = TextStyle{r.ink, r.shadow, TEXT_NO_PAPER,
                        Game_ToGame(r.font == 0 ? &TEXT_Font0 : &TEXT_Font1), TEXT_LEFT, r.style};
    std::memset(g_text, 0, sizeof g_text);
    std::memcpy(g_text, r.text.data(), r.text.size());
    // Drawn on two fills: a pixel the print left alone shows each fill, a
    // drawn one the same colour on both.
    const std::vector<uint8_t> a = Print_on(0x00), b = Print_on(0xFF);
    int x0 = kMapWidth, y0 = kMapHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kMapHeight; y++)
        for (int x = 0; x < kMapWidth; x++) {
            const size_t i = size_t(y) * kMapWidth + x;
            if (a[i] == b[i]) {
                if (x < x0) x0 = x;
                if (y < y0) y0 = y;
                if (x > x1) x1 = x;
                if (y > y1) y1 = y;
            }
        }
    if (x1 < 0) return true;
    out->width = x1 - x0 + 1;
    out->height = y1 - y0 + 1;
    out->pixels.assign(size_t(out->width) * out->height, -1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const size_t i = size_t(y) * kMapWidth + x;
            if (a[i] == b[i]) out->pixels[size_t(y - y0) * out->width + (x - x0)] = a[i];
        }
    return true;
}

std::string To_pgm(const Picture& p) {
    std::string s = "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n256\n";
    for (int16_t v : p.pixels) {
        const unsigned u = unsigned(v + 1);
        s.push_back(char(u >> 8));
        s.push_back(char(u & 0xFF));
    }
    return s;
}

}  // namespace text_render
