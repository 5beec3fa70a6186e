// The automap in the whole game, on the play driver (support/kx_play.h);
// test_play_automap.cpp runs it in a demo directory and checks what it
// reports.
//
//   automap  a new game, debug mode (the options window's hidden word),
//            Alt+F2 to the 3D map 302 (the party arrives on the location
//            at (10, 10)); Tab opens the automap: its frames read back
//            against a picture built here from the game directory's
//            automap graphics (frame, edges, parchment, the explored
//            squares, the location marker through its frames, the party
//            figure); the pointer on the left band scrolls to the edge;
//            the pointer over the marker; Tab closes: the frame is the one
//            before the opening.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "src/animphase.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/mainmenu.h"
#include "src/map/automap_data.h"
#include "src/map/automap_travel.h"
#include "src/map/automap_window.h"
#include "src/map/map.h"
#include "src/map/lab_data.h"
#include "src/map/map_squares.h"
#include "src/map/npc_sight.h"
#include "src/options_window.h"
#include "src/ui/boolreq.h"
#include "src/ui/buttons.h"
#include "src/ui/textinput.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/xld_writer.h"
#include "zk/error.h"
#include "src/statarea.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"

namespace {

using namespace kx_play;

constexpr int kAreaW = 360, kAreaH = 192;  // the map area the automap covers
constexpr int kWallByte = 101;             // the demo dungeon's blocking wall (automap kind 1)

// ---- Steps -------------------------------------------------------------------------------------

bool automap_open() { return Module_depth == 2 && Module_stack[2].kind == AUTOMAP_MODULE_KIND && Automap.ready; }




// ---- The reference picture ---------------------------------------------------------------------

// Sub-file `index` (0-based) of an XLD library file; empty when it is refused.
std::string xld_subfile(const std::string& lib, size_t index) {
    xld_writer::Library l;
    if (!xld_writer::Parse(reinterpret_cast<const uint8_t*>(lib.data()), lib.size(), &l) ||
        index >= l.subfiles.size())
        return "";
    return std::string(l.subfiles[index].begin(), l.subfiles[index].end());
}

// The automap of the current map as the game should show it, from the
// automap graphics file: the picture's tile words laid out on their own and
// the markers and party figure over them.
struct Reference {
    std::string gfx;  // AUTOGFX0 sub-file of the map
    int w = 0, h = 0, ox = 0, oy = 0;
    std::vector<int> tiles;  // -n the tile of floor n
    std::vector<std::array<uint8_t, 64>> floor_tiles;

    bool load() {
        gfx = xld_subfile(Play::file("XLDLIBS/AUTOGFX0.XLD"), MapInfo.no_fatigue ? 1 : 0);
        if (gfx.size() < 0xC800) return false;
        const auto side = [](int area, int map) {
            const int s = (area / 8 + 3) / 4 * 4;
            return s - 8 < map ? (map + 11) / 4 * 4 : s;
        };
        w = side(kAreaW, MapInfo.width), h = side(kAreaH, MapInfo.height);
        if (w == h) w += 4;
        ox = (w - MapInfo.width) / 2, oy = (h - MapInfo.height) / 2;
        tiles.assign(size_t(w) * h, 0);
        if (!floors()) return false;
        background();
        squares();
        return true;
    }
    void block(int base, int c, int r, int columns, int rows) {
        for (int i = 0; i < columns; i++)
            for (int j = 0; j < rows; j++) tiles[size_t(r + j) * w + c + i] = base + i * rows + j;
    }
    void background() {
        static const int tb[8] = {0, 0, 0, 1, 1, 2, 2, 3}, lr[8] = {0, 0, 0, 1, 1, 1, 2, 2};
        static const int parchment[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4};
        uint32_t v = GameState.map;
        const auto next = [&v] { return v = v * 17 + 87; };
        block(0, 0, 0, 4, 10), block(40, 4, 0, 6, 4), block(64, w - 10, 0, 6, 4), block(88, w - 4, 0, 4, 10);
        block(128, 0, h - 10, 4, 10), block(168, 4, h - 4, 6, 4), block(192, w - 10, h - 4, 6, 4);
        block(216, w - 4, h - 10, 4, 10);
        for (int b = 10; b + 10 < w; b += 4) block(256 + 16 * tb[next() & 7], b, 0, 4, 4);
        for (int b = 10; b + 10 < w; b += 4) block(320 + 16 * tb[next() & 7], b, h - 4, 4, 4);
        for (int b = 10; b + 10 < h; b += 4) block(384 + 16 * lr[next() & 7], 0, b, 4, 4);
        for (int b = 10; b + 10 < h; b += 4) block(432 + 16 * lr[next() & 7], w - 4, b, 4, 4);
        for (int r = 4; r + 4 < h; r += 4)
            for (int c = 4; c + 4 < w; c += 4) block(480 + 16 * parchment[(next() >> 4) & 15], c, r, 4, 4);
    }
    // The floor tiles from the game directory: each 8 x 8 block of a floor's
    // first frame (runs 8r to 8r + 7, bytes 8c to 8c + 7) becomes the
    // colour nearest to its mean in the map palette (interface colours as
    // the game has them).
    bool floors() {
        std::string header = xld_subfile(Play::file("XLDLIBS/MAPDATA3.XLD"), size_t(xld_writer::SubfileIndex(GameState.map)));
        if (header.size() < 10) return false;
        const std::string lab = xld_subfile(Play::file("XLDLIBS/LABDATA0.XLD"), size_t(uint8_t(header[6]) - 1));
        const std::string pal = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"), size_t(xld_writer::SubfileIndex(MapInfo.palette)));
        if (lab.size() < 40 || pal.size() < 576) return false;
        const auto u16 = [&lab](size_t at) { return size_t(uint8_t(lab[at]) | uint8_t(lab[at + 1]) << 8); };
        size_t at = 40 + 66 * u16(38);
        const size_t count = u16(at);
        uint8_t colours[256][3];
        for (int c = 0; c < 256; c++)
            for (int k = 0; k < 3; k++) colours[c][k] = c < 192 ? uint8_t(pal[3 * c + k]) : Current_palette.colours[c][k];
        for (size_t f = 0; f < count; f++) {
            const size_t graphic = u16(at + 2 + 10 * f + 6);
            const std::string runs = xld_subfile(Play::file("XLDLIBS/3DFLOOR0.XLD"), size_t(xld_writer::SubfileIndex(uint16_t(graphic))));
            if (runs.size() < 4096) return false;
            std::array<uint8_t, 64> tile{};
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) {
                    uint32_t sum[3] = {0, 0, 0};
                    for (int x = 8 * r; x < 8 * r + 8; x++)
                        for (int y = 8 * c; y < 8 * c + 8; y++)
                            for (int k = 0; k < 3; k++) sum[k] += colours[uint8_t(runs[size_t(x) * 64 + y])][k];
                    tile[size_t(r) * 8 + c] = uint8_t(GFX_FindClosestColour(sum[0] / 64, sum[1] / 64, sum[2] / 64));
                }
            floor_tiles.push_back(tile);
        }
        return true;
    }
    static int floor_byte(int x, int y) {
        uint8_t s[3] = {};
        return Read_map_square(uint16_t(x), uint16_t(y), s) ? s[1] : 0;
    }
    static bool explored(int x, int y) { return Is_automap_square_explored(int16_t(x), int16_t(y)) != 0; }
    static int wall_byte(int x, int y) {
        uint8_t s[3] = {};
        return Read_map_square(uint16_t(x), uint16_t(y), s) ? s[0] : 0;
    }
    // Explored squares: their floor, or the wall tile joined to the explored
    // blocking walls beside it (N 1, E 2, S 4, W 8).
    void squares() {
        for (int y = 1; y <= MapInfo.height; y++)
            for (int x = 1; x <= MapInfo.width; x++) {
                if (!explored(x, y)) continue;
                int& t = tiles[size_t(oy + y - 1) * w + ox + x - 1];
                const int floor = floor_byte(x, y);
                if (floor >= 1 && size_t(floor) <= floor_tiles.size()) t = -floor;
                if (wall_byte(x, y) != kWallByte) continue;
                int mask = 0;
                static const int sides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                for (int k = 0; k < 4; k++) {
                    const int nx = x + sides[k][0], ny = y + sides[k][1];
                    if (explored(nx, ny) && wall_byte(nx, ny) == kWallByte) mask |= 1 << k;
                }
                t = 560 + mask;
            }
    }

    // The map area at scroll (sx, sy): tiles, the location marker of map
    // square (lx, ly) in frame f (none for f < 0), the party figure with
    // the graphic at `head` over its lower half.
    std::vector<uint8_t> frame(int sx, int sy, int lx, int ly, int f, uint32_t head) const {
        std::vector<uint8_t> out(size_t(kAreaW) * kAreaH);
        for (int y = 0; y < kAreaH; y++)
            for (int x = 0; x < kAreaW; x++) {
                const int wx = sx + x, wy = sy + y;
                const int t = tiles[size_t(wy / 8) * w + wx / 8];
                out[size_t(y) * kAreaW + x] = t < 0 ? floor_tiles[size_t(-t - 1)][size_t(wy % 8) * 8 + wx % 8]
                                                    : uint8_t(gfx[size_t(t) * 64 + (wy % 8) * 8 + wx % 8]);
            }
        const auto sprite = [&](uint32_t at, int wx, int wy) {
            for (int j = 0; j < 16; j++)
                for (int i = 0; i < 16; i++) {
                    const auto c = uint8_t(gfx[at + size_t(j) * 16 + i]);
                    const int x = wx + i - sx, y = wy + j - sy;
                    if (c && x >= 0 && y >= 0 && x < kAreaW && y < kAreaH) out[size_t(y) * kAreaW + x] = c;
                }
        };
        // A marker's and the party's bottom-left quarter lies on its square.
        if (f >= 0) sprite(0xB500 + 256u * uint32_t(f), 8 * (ox + lx - 1), 8 * (oy + ly - 2));
        const int px = 8 * (ox + GameState.x - 1), py = 8 * (oy + GameState.y - 2);
        sprite(0xBF00, px, py);
        sprite(head, px, py - 16);
        return out;
    }
};

// The shown page's map area, the pointer's box left out (0x100).
std::vector<uint16_t> map_area(const std::vector<uint8_t>& screen) {
    std::vector<uint16_t> out(size_t(kAreaW) * kAreaH);
    for (int y = 0; y < kAreaH; y++)
        for (int x = 0; x < kAreaW; x++) {
            const bool pointer = x >= mouse_pos.x - 16 && x < mouse_pos.x + 32 && y >= mouse_pos.y - 16 &&
                                 y < mouse_pos.y + 32;
            out[size_t(y) * kAreaW + x] = pointer ? 0x100 : screen[size_t(y) * kx_play::W + x];
        }
    return out;
}

// Pixels of the shown map area that differ from the reference.
int differences(const std::vector<uint16_t>& shown, const std::vector<uint8_t>& ref) {
    int n = 0;
    for (size_t i = 0; i < ref.size(); i++) n += shown[i] != 0x100 && shown[i] != ref[i];
    return n;
}

// The colour the platform shows for an 8-bit component (6-bit DAC).
uint32_t shown(uint8_t c8) {
    const uint32_t dac = c8 >> 2;
    return ((dac * 4) | (dac / 16)) & 0xFF;
}

// ---- The scenario ------------------------------------------------------------------------------

void automap(Play& p) {
    if (!new_game(p) || !enter_debug_mode(p) || !jump(p, 302)) return;
    p.report("arrival", std::to_string(GameState.x) + "," + std::to_string(GameState.y));
    // The lab of map 302 and its graphics were loaded and prepared.
    p.report("error_entries", ERROR_num_errors);
    p.report("lab_counts", std::to_string(Lab_floor_count) + "," + std::to_string(Lab_object_count) + "," +
                               std::to_string(Lab_wall_count) + "," + std::to_string(Lab_object_group_count));
    int floors_filled = 0;
    for (uint16_t f = 0; f < Floor_texture_count; f++) floors_filled += Get_3D_floor_graphic(uint16_t(f + 1), 0) != 0;
    p.report("floor_table", std::to_string(Floor_textures == Game_ToGame(Floor_graphic_table)) + "," +
                                std::to_string(floors_filled));
    std::string kinds;
    for (uint16_t w = 0; w < Lab_wall_count; w++) kinds += std::to_string(Wall_animation_kind[w]);
    p.report("wall_kinds", kinds);
    p.report("textures", std::to_string(Texture_count) + "," + std::to_string(Texture_buffer_count));
    p.report("shading_valid", shading_valid);
    // The pointer rests over the parchment, in the centre zone.
    p.mouse_move(320, 170);
    if (!p.frames(3)) return;
    // The map's screen as the closing restores it: the 3D view over the map
    // area, the status area below it.
    const std::vector<uint8_t> before = p.screen();

    if (!p.key(SDLK_TAB) || !p.until("the automap", automap_open, 120) || !p.frames(2)) return;
    Reference ref;
    if (!p.check("automap graphics", ref.load())) return;
    p.report("picture", std::to_string(Automap.picture_width) + "x" + std::to_string(Automap.picture_height));
    p.report("scroll_start", std::to_string(Automap.scroll_x) + "," + std::to_string(Automap.scroll_y));
    p.check("picture size", Automap.picture_width == ref.w && Automap.picture_height == ref.h &&
                                Automap.origin_x == ref.ox && Automap.origin_y == ref.oy);
    p.report("floor_textures", Floor_textures != 0);
    p.report("location_visited", Find_automap_location(10, 10));
    int explored = 0;
    for (int y = 1; y <= MapInfo.height; y++)
        for (int x = 1; x <= MapInfo.width; x++) explored += Reference::explored(x, y);
    p.report("explored", explored);
    p.report("explored_10_10", Reference::explored(10, 10));

    // Automap colours 152-191 from palette 21 (46 on maps without fatigue).
    const std::string pal = xld_subfile(Play::file("XLDLIBS/PALETTE0.XLD"),
                                        size_t(xld_writer::SubfileIndex(MapInfo.no_fatigue ? 46 : 21)));
    const std::vector<uint32_t> colours = p.palette();
    bool palette_ok = pal.size() >= 576;
    for (int c = 152; palette_ok && c < 192; c++)
        palette_ok = colours[size_t(c)] == (shown(uint8_t(pal[3 * c])) << 16 | shown(uint8_t(pal[3 * c + 1])) << 8 |
                                            shown(uint8_t(pal[3 * c + 2])));
    p.check("automap palette", palette_ok);

    // The head: with a direction only when the party owns special item 0.
    const uint32_t head = (GameState.special_items & 1)
                              ? 0xC000 + 256u * ((uint32_t(1024 - int32_t(Camera_3D_angle())) >> 11) & 7)
                              : 0xBE00;
    const uint16_t selector = uint16_t(ref.ox + 10 + (ref.oy + 9) * ref.w);  // the pass cell right of (10, 10)

    // Sixteen frames: each equals the reference with the marker frame the
    // shared phases gave at its drawing; every frame of the eight is shown.
    std::set<uint32_t> marker_frames;
    int bad_frames = 0, worst = 0;
    for (int i = 0; i < 16; i++) {
        const uint32_t f = Get_animation_frame(ANIMATION_PER_OBJECT, 8, selector);
        if (!p.frames(1)) return;
        const int d = differences(map_area(p.screen()),
                                  ref.frame(Automap.scroll_x, Automap.scroll_y, 10, 10, int(f), head));
        if (d) {
            bad_frames++;
            worst = std::max(worst, d);
        }
        marker_frames.insert(f);
    }
    p.report("bad_frames", bad_frames);
    p.report("worst_difference", worst);
    p.check("frames equal the reference", bad_frames == 0);
    p.check("marker through its 8 frames", marker_frames.size() == 8);
    p.check("presented", p.presented_matches_screen());

    // The pointer on the left band: scrolls to the picture's left edge.
    const uint16_t start_x = Automap.scroll_x;
    p.mouse_move(4, 96);
    if (!p.until("scrolled to the left edge", [] { return Automap.scroll_x == 0; }, 60)) return;
    p.report("scrolled_from", start_x);
    p.mouse_move(320, 170);
    if (!p.frames(3)) return;
    {
        const uint32_t f = Get_animation_frame(ANIMATION_PER_OBJECT, 8, selector);
        if (!p.frames(1)) return;
        p.report("scrolled_difference", differences(map_area(p.screen()), ref.frame(0, 0, 10, 10, int(f), head)));
    }

    // The pointer over the location's square: the centre zone, no scroll.
    p.mouse_move(8 * (ref.ox + 9) - Automap.scroll_x + 4, 8 * (ref.oy + 9) - Automap.scroll_y + 4);
    if (!p.frames(4)) return;
    p.report("hover_zone", Get_automap_mouse_zone(int16_t(mouse_pos.x), int16_t(mouse_pos.y)));
    p.report("hover_scroll", Automap.scroll_x);
    // The status line would show this name: the location record under the
    // pointer and its {BLOK n} in map text 0 (read from the game directory).
    // The status area has no text line yet (status_line=0).
    p.report("status_line", Status_line_object);
    const int32_t sx = (Automap.scroll_x + mouse_pos.x) / 8 - ref.ox + 1;
    const int32_t sy = (Automap.scroll_y + mouse_pos.y) / 8 - ref.oy + 1;
    const uint16_t record = Find_automap_location(uint16_t(sx), uint16_t(sy));
    p.report("hover_location", record);
    const std::string texts = xld_subfile(Play::file("XLDLIBS/ENGLISH/MAPTEXT3.XLD"),
                                          size_t(xld_writer::SubfileIndex(GameState.map)));
    std::string name;
    if (record < AUTOMAP_LOCATION_NAMES && texts.size() >= 4) {
        // Text 0 follows the count and the length table.
        const size_t count = uint8_t(texts[0]) | size_t(uint8_t(texts[1])) << 8;
        const size_t at = 2 + 2 * count + Automap.location_names[record];
        if (at < texts.size()) name = texts.substr(at, texts.find_first_of(std::string("{\0", 2), at) - at);
    }
    p.report("hover_name", name);

    p.mouse_move(320, 170);
    if (!p.frames(2) || !p.key(SDLK_TAB) || !p.until("the map after the automap", on_the_map, 120) || !p.frames(3))
        return;
    const std::vector<uint8_t> after = p.screen();
    int changed = 0;
    for (size_t i = 0; i < after.size(); i++) {
        const int x = int(i % kx_play::W), y = int(i / kx_play::W);
        const bool pointer = x >= mouse_pos.x - 16 && x < mouse_pos.x + 32 && y >= mouse_pos.y - 16 &&
                             y < mouse_pos.y + 32;
        // The status line keeps the hovered location's name for its 200 updates.
        const bool status_texts = x >= STATUS_LINE_X && y >= 192;
        changed += !pointer && !status_texts && after[i] != before[i];
    }
    p.report("closed_difference", changed);

    if (!p.alt_key(SDLK_F3)) return;
    p.until("the end of the game", [] { return false; }, 600);
}

}  // namespace

int main(int argc, char** argv) { return kx_play::main(argc, argv, {{"automap", automap}}); }
