// Fuzz program of the 3D view's scene drawing (tests/support/fuzz_driver.h):
// the input describes a lab (walls, floors, objects and object groups with
// any flags, frame counts and sizes, degenerate ones included), a map of
// squares whose numbers may name walls, groups and floors beyond the lab's,
// NPC objects, the engine's view settings and a path of extreme cameras and
// looks. Each round writes the lab's libraries, loads it, and draws the
// frames through R3D_DrawView with a pick probe into a view pixel map framed
// by guard bytes. Rounds with enhanced rendering draw through draw_3dscene at
// the basic output or an advanced factor of 1 to 6, the view being a window
// anywhere on a 360 x 240 screen, into drawing and viewpart buffers framed by
// guard bytes too. After each frame the guards are intact; after the round
// the lab is freed and no 3D memory block remains.
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "map/lab_blocks.h"
#include "platform/clib_file.h"
#include "platform/display.h"
#include "platform/display_flip.h"
#include "render3d/scene_fixture.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"

#include "support/fuzz_driver.h"

// Turns a byte string into a lab, a map and a camera path, draws them with the 3D engine, and
// checks the bytes around the output buffers after each frame and the leftover 3D blocks at the
// end. fuzz_setup starts the engine, mounts one temporary folder and allocates the drawing buffer,
// all of which fuzz_one then reuses. fuzz_one takes its input strictly front to back through
// Reader, so adding, dropping or moving a read changes what the later bytes of existing inputs
// mean. The engine and the buffers are globals that outlive a round, so each round resets or
// refills what it uses and frees what it allocated.
const char kFuzzName[] = "scene";

namespace {

namespace sf = scene_fixture;
namespace lw = lab_writer;
using fuzz::check;
using Bytes = std::vector<uint8_t>;

std::string g_dir;
sf::World g_world;
constexpr int kGuard = 4096;
alignas(8) uint8_t g_frame[kGuard + sf::kViewW * sf::kViewH + kGuard];
alignas(4) PickProbe g_probe;
// Totals over the run, printed by fuzz_teardown. They show whether inputs get past the lab loader
// to the drawing code, and how many enhanced frames left an overlay record.
uint64_t g_labs_loaded = 0, g_frames_drawn = 0, g_enhanced_drawn = 0;

// The enhanced output: a screen the view is a window of, the drawing buffer
// (game heap, the largest the platform makes) and the viewpart buffer.
alignas(8) uint8_t g_screen[kGuard + 360 * 240 + kGuard];
alignas(8) OPM g_screen_opm;
// The largest factor is 6 and needs 6 * 6 = 36 halves, so the one allocation in fuzz_setup is big
// enough for every round.
constexpr uint32_t kOverlayMax = 36 * DISPLAY_ORIGINAL_HALF;
uint8_t* g_overlay = nullptr;  // guard, buffer, guard
uint32_t g_overlay_size = 0;   // bytes of the buffer this round
alignas(8) uint8_t g_viewpart[kGuard + DISPLAY_ORIGINAL_HALF + kGuard];

bool bytes_are(const uint8_t* p, size_t n, uint8_t value) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != value) return false;
    return true;
}

// The rear guard of g_overlay is looked for right after g_overlay_size, not at the end of the
// allocation. A write past the buffer of a small factor is therefore caught although the memory
// goes on up to kOverlayMax.
bool enhanced_guards_intact() {
    return bytes_are(g_screen, kGuard, 0xA5) && bytes_are(g_screen + kGuard + 360 * 240, kGuard, 0xA5) &&
           bytes_are(g_overlay, kGuard, 0xA5) && bytes_are(g_overlay + kGuard + g_overlay_size, kGuard, 0xA5) &&
           bytes_are(g_viewpart, kGuard, 0xA5) && bytes_are(g_viewpart + kGuard + DISPLAY_ORIGINAL_HALF, kGuard, 0xA5);
}

// Reads the input front to back; past its end every value is 0.
struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    // Stops advancing at the end instead of failing, so an input of any length describes a full
    // round. With no bytes at all the lab has no walls, the map is 4 by 1, the view is 50 by 40
    // without enhancement, and one frame is asked for.
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
};

// Flags with the bits the renderer reads, from one byte.
uint32_t flags_of(uint8_t b) { return uint32_t(b) | (b & 0x80 ? 0x100u : 0); }

// Unlike the rear guard of g_overlay, the one here has a fixed place, set by sf::kViewW and
// sf::kViewH and not by the view size of the round.
bool guards_intact() {
    for (int i = 0; i < kGuard; i++)
        if (g_frame[i] != 0xA5 || g_frame[kGuard + sf::kViewW * sf::kViewH + i] != 0xA5) return false;
    return true;
}

}  // namespace

// Must run before fuzz_one, which writes its libraries into g_dir and points the overlay record
// into g_overlay. The game directory is mounted once; later rounds write their libraries to the
// same folder.
void fuzz_setup() {
    // mkdtemp replaces the X's in place, so this has to be a writable array, and g_dir can take
    // the name only after the call.
    char tmpl[] = "/tmp/kx_scenefuzz_XXXXXX";
    check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_dir = tmpl;
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 24 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Init_animation_phases();
    check(sf::Install(g_dir, {}, {}, {}, {}), "cannot mount the game directory");
    g_overlay = static_cast<uint8_t*>(x86_malloc(kGuard + kOverlayMax + kGuard));
    check(g_overlay != nullptr, "no drawing buffer");
}

void fuzz_one(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // The lab.
    lw::Lab lab;
    // Values are folded into their range with a modulo instead of being rejected, so few bytes are
    // wasted: a value of 360 gives a wall height of 410, and the range is 50 to 2049.
    lab.header.wall_height = uint16_t(50 + in.u16() % 2000);
    lab.header.scale_exponent = 9;
    lab.header.shading_start = in.u16() % 1100;
    lab.header.shading_step = in.u8();
    std::map<uint16_t, Bytes> walls, objects, floors;
    const int wall_count = in.u8() % 9, floor_count = in.u8() % 7, object_count = in.u8() % 7, group_count = in.u8() % 7;
    for (int w = 0; w < wall_count; w++) {
        lw::Wall wall;
        wall.flags = flags_of(in.u8());
        wall.frames = uint8_t(in.u8() % 10);
        wall.graphic_width = uint16_t(in.u8() % 72);
        wall.graphic_height = uint16_t(in.u8() % 72);
        wall.colour = in.u8();
        // Numbers start at 1, and the same number is the key of the pixels in walls, which ties
        // the record to its graphic. Floors and objects do likewise.
        wall.graphic = uint16_t(w + 1);
        // A frame count of 0 stays in the lab record, but the graphic still gets the pixels of one
        // frame. A width or height of 0 makes the graphic empty.
        const size_t frames = wall.frames ? wall.frames : 1;
        // The | 1 keeps the fill from being 0, and the loop below then clears every seventh byte,
        // so that a graphic mixes zero and non-zero pixels. One frame of 64 by 64 has 4096 bytes,
        // of which 586 become 0.
        walls[wall.graphic] = Bytes(frames * wall.graphic_width * wall.graphic_height, uint8_t(in.u8() | 1));
        for (size_t i = 0; i < walls[wall.graphic].size(); i += 7) walls[wall.graphic][i] = 0;
        lab.walls.push_back(wall);
    }
    for (int f = 0; f < floor_count; f++) {
        lw::Floor floor;
        floor.flags = flags_of(in.u8());
        floor.frames = uint8_t(in.u8() % 10);
        floor.height = in.u16();
        floor.graphic = uint16_t(f + 1);
        floors[floor.graphic] = Bytes(size_t(floor.frames ? floor.frames : 1) * 4096, uint8_t(in.u8()));
        lab.floors.push_back(floor);
    }
    for (int o = 0; o < object_count; o++) {
        lw::Object object;
        object.flags = flags_of(in.u8());
        object.frames = uint8_t(in.u8() % 10);
        object.graphic_width = uint16_t(in.u8() % 72);
        object.graphic_height = uint16_t(in.u8() % 72);
        object.width = in.u16();
        object.height = in.u16();
        object.graphic = uint16_t(o + 1);
        const size_t frames = object.frames ? object.frames : 1;
        // The fill may be 0 here, so an object's graphic can consist of zero pixels alone.
        objects[object.graphic] = Bytes(frames * object.graphic_width * object.graphic_height, uint8_t(in.u8()));
        lab.objects.push_back(object);
    }
    for (int g = 0; g < group_count; g++) {
        lw::Group group;
        for (lw::GroupEntry& e : group.entries) {
            e.dx = int16_t(in.u16());
            e.dz = int16_t(in.u16());
            e.dy = int16_t(in.u16() % 2048);
            // Goes up to 9 while a lab has at most six objects, so an entry can name one that does
            // not exist.
            e.object = uint16_t(in.u8() % 10);
        }
        lab.groups.push_back(group);
    }
    const uint16_t map_w = uint16_t(4 + in.u8() % 40), map_h = uint16_t(1 + in.u8() % 40);
    check(sf::Write_libraries(g_dir, lw::Build(lab), walls, objects, floors), "cannot write the libraries");
    MEM_ClearPersistentMemory();
    if (!sf::Load_lab(map_w, map_h)) {
        // A refused lab is a valid outcome, not a failure. The loader may have stopped halfway, so
        // the free runs here too, and the next round must start with no 3D blocks.
        Free_lab_data();
        check(lab_test::blocks_of_3d_types() == 0, "a refused lab left 3D blocks");
        return;
    }
    g_labs_loaded++;
    // The map: any numbers.
    std::vector<uint8_t>& squares = g_world.squares;
    squares.assign(size_t(map_w) * map_h * 3, 0);
    for (uint8_t& b : squares) {
        const uint8_t r = in.u8();
        // Half of the byte values give 0, 128 to 199 give a small number from 0 to 7, and 200 and
        // above stay as they are. So 129 becomes 1, while 201 stays 201 and may lie far beyond the
        // lab's tables.
        b = r < 128 ? 0 : r < 200 ? uint8_t(r & 7) : r;
    }
    if (g_world.square_block) MEM_FreeMemory(g_world.square_block);
    g_world.square_block = MEM_AllocDefault(uint32_t(squares.size()));
    check(g_world.square_block != 0, "no block for the squares");
    std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), squares.data(), squares.size());
    // The engine, as the 3D map module sets it up.
    Engine_3D_params = {};
    Engine_3D_map = {};
    View_3D = {};
    R3D_frame = {};
    R3D_scene = {};
    std::memset(g_frame, 0xA5, sizeof g_frame);
    // Widths run from 50 to 360 and heights from 40 to 192, so the view fits the 360 by 240 screen
    // and the moduli for the window's place below cannot reach 0.
    const uint16_t view_w = uint16_t(50 + in.u16() % 311), view_h = uint16_t(40 + in.u16() % 153);
    // Enhanced rounds: the output and the window's place on the screen.
    const uint8_t mode = in.u8();
    const bool enhanced = mode & 0x80;
    Game_UseEnhanced3DEngine = enhanced ? 1 : 0;
    if (enhanced) {
        // The whole mode byte counts, including the top bit that turned enhancement on: 0x81 is
        // 129 and gives factor 3, 0x85 is 133 and gives 0.
        const int factor = mode % 7;  // 0 the basic output
        Game_AdvancedScaling = factor ? 1 : 0;
        Scaler_ScaleFactor = factor ? factor : 1;
        Render_Width = factor ? 360 : 720;
        Render_Height = factor ? 240 : 480;
        // Factors 0 to 2 share one buffer size; from 3 on it grows with the square of the factor,
        // up to kOverlayMax at 6.
        g_overlay_size = factor >= 3 ? uint32_t(factor * factor) * DISPLAY_ORIGINAL_HALF : DISPLAY_OVERLAY_HALF;
        std::memset(g_screen, 0xA5, sizeof g_screen);
        // Fills the whole allocation, not just this round's part, because the rear guard moves
        // with g_overlay_size and would otherwise land on pixels of an earlier round.
        std::memset(g_overlay, 0xA5, kGuard + kOverlayMax + kGuard);
        std::memset(g_viewpart, 0xA5, sizeof g_viewpart);
        Game_OverlayDraw = _overlay_info_{0, g_overlay + kGuard, g_viewpart + kGuard, 0, 0, 0, 0, 0, 0, 0, 0};
        // A view 360 wide leaves a modulus of 1, hence x = 0; one 192 high can start at rows 0 to
        // 48.
        const int x = in.u8() % (361 - view_w), y = in.u8() % (241 - view_h);
        check(OPM_New(360, 240, 1, Game_ToGame(&g_screen_opm), Game_ToGame(g_screen + kGuard)) == 1, "no screen");
        OPM_CreateVirtualOPM(Game_ToGame(&g_screen_opm), Game_ToGame(&g_world.opm), x, y, view_w, view_h);
    } else {
        check(OPM_New(view_w, view_h, 1, Game_ToGame(&g_world.opm), Game_ToGame(g_frame + kGuard)) == 1, "no pixel map");
    }
    sf::Fill_shade_tables(g_world);
    Engine3DMap& m = Engine_3D_map;
    m.flags = in.u8() & 1;
    m.square_size = sf::kSquare;
    m.wall_height = lab.header.wall_height;
    m.far_colour = in.u8();
    m.shade_tables = sf::Shade_tables(g_world);
    m.target = Game_ToGame(&g_world.opm);
    m.object_group_count = Lab_object_group_count;
    m.object_count = Lab_object_count;
    m.depth_scale = in.u16();
    for (int16_t& s : m.side_shades) s = int16_t(in.u16());
    // One input byte fills each run of 64 entries, so the table of 1024 costs 16 bytes of input.
    for (int i = 0; i < 1024; i += 64) std::memset(m.depth_shade_table + i, in.u8(), 64);
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    const uint16_t npcs = in.u8() % 9;
    for (uint16_t k = 0; k < npcs; k++)
        g_world.npcs[k] = Object3D{int32_t(in.u32() % 40000), int32_t(in.u32() % 40000), uint16_t(in.u8() % 9),
                                   uint16_t(in.u8() % 100)};
    m.npc_objects = Game_ToGame(g_world.npcs);
    m.npc_object_count = npcs;
    // Each step runs only if the ones before it returned 0. The values are all kept in range
    // (aspect 50 to 150, depth 5 to 40), so any refusal fails the check below.
    uint16_t status = R3D_SetViewSize(view_w, view_h);
    if (!status) status = R3D_SetAspectRatio(uint16_t(50 + in.u8() % 101));
    if (!status) status = R3D_SetMapScale(9, sf::kSquare);
    if (!status) status = R3D_SetMap(map_w, map_h, lab.header.wall_height);
    if (!status) status = R3D_SetShadeTables(m.shade_tables);
    if (!status) status = R3D_Init();
    if (!status) status = R3D_SetViewDepth(uint16_t(5 + in.u8() % 36));
    check(status == 0, "the engine refused a valid set-up");
    // A path of cameras: positions on and off the map, any angle and look.
    const int frames = 1 + in.u8() % 4;
    for (int k = 0; k < frames; k++) {
        Camera3D& c = m.camera;
        // Below 200 both coordinates are reduced to the map's extent; the other 56 values allow
        // any 32-bit position, negative ones included.
        const uint8_t where = in.u8();
        c.x = where < 200 ? int32_t(in.u32() % (uint32_t(map_w) * sf::kSquare)) : int32_t(in.u32());
        c.z = where < 200 ? int32_t(in.u32() % (uint32_t(map_h) * sf::kSquare)) : int32_t(in.u32());
        c.x_fraction = in.u16();
        c.z_fraction = in.u16();
        c.angle = in.u32();
        c.height = in.u16();
        c.look_offset = int16_t(in.u16());
        // An odd byte sets a fresh probe with a point inside the view. An even one reads no probe
        // bytes, so the frame's input is five bytes shorter.
        if (in.u8() & 1) {
            g_probe = PickProbe{in.u8(), 0, uint16_t(in.u16() % view_w), uint16_t(in.u16() % view_h), 0, 0, 0, 0};
            R3D_SetPickPoint(Game_ToGame(&g_probe));
        }
        check(sf::Draw(g_world) == 0, "a frame was refused");
        g_frames_drawn++;
        check(guards_intact(), "a frame wrote outside its pixel map");
        if (enhanced) {
            check(enhanced_guards_intact(), "an enhanced frame wrote outside its buffers");
            const _overlay_info_& o = Game_OverlayDraw;
            if (o.state == 1) {
                g_enhanced_drawn++;
                check(o.out_width > 0 && o.out_height > 0 && o.y + o.height <= DISPLAY_OVERLAY_ROWS,
                      "an overlay record outside the viewpart rows");
            }
            // Cleared so that a state of 1 after the next frame can only come from that frame.
            Game_OverlayDraw.state = 0;
        }
        check(g_probe.hit_type <= 5, "a pick result out of range");
        Update_animation_phases();
    }
    // Drops the engine's reference to g_probe and turns the enhanced view off, so neither carries
    // over into the next round.
    Engine_3D_params.pick_probe = 0;
    Game_UseEnhanced3DEngine = 0;
    MEM_FreeMemory(g_world.square_block);
    g_world.square_block = 0;
    Free_lab_data();
    if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
    MapInfo = MapInfoRecord{};
    // Has to follow the frees above, as it counts the 3D blocks still allocated.
    check(lab_test::blocks_of_3d_types() == 0, "3D blocks left after the free");
}

void fuzz_teardown() {
    std::fprintf(stderr, "scene fuzz: %llu labs loaded, %llu frames drawn, %llu of them enhanced\n",
                 static_cast<unsigned long long>(g_labs_loaded), static_cast<unsigned long long>(g_frames_drawn),
                 static_cast<unsigned long long>(g_enhanced_drawn));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

// The lab part is written in the order and widths in which fuzz_one reads it: header, counts,
// walls, floors, objects, groups. A change to those reads needs the same change here.
std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (int variant = 0; variant < 4; variant++) {
        std::string s;
        auto add = [&](uint32_t v, int bytes) {
            // Low byte first: add(360, 2) appends 0x68 and then 0x01.
            for (int i = 0; i < bytes; i++) s.push_back(char(v >> (8 * i)));
        };
        add(360, 2);                       // wall height
        add(1024, 2);                      // shading start
        add(16, 1);
        add(4, 1), add(3, 1), add(2, 1), add(3, 1);  // counts
        const uint8_t wall_flags[4] = {0, 0x20, 0x40, 0x81};
        // The variant rotates the flags over the walls, so variant 1 starts with 0x20 and ends
        // with 0. These are raw input values: a size of 64 passes the modulo unchanged, but a fill
        // of 50 becomes 51.
        for (int w = 0; w < 4; w++) add(wall_flags[(w + variant) & 3], 1), add(1 + w, 1), add(64, 1), add(64, 1), add(9, 1), add(50 + w, 1);
        for (int f = 0; f < 3; f++) add(f == 2 ? 0x02 : 0, 1), add(f + 1, 1), add(300, 2), add(60 + f, 1);
        for (int o = 0; o < 2; o++) add(o ? 0x04 : 0, 1), add(1, 1), add(32, 1), add(64, 1), add(160, 2), add(300, 2), add(90, 1);
        // Only the first entry of a group has offsets and an object number; the three groups name
        // 1, 2 and 1.
        for (int g = 0; g < 3; g++)
            for (int e = 0; e < 8; e++) add(e ? 0 : 256, 2), add(e ? 0 : 256, 2), add(0, 2), add(e ? 0 : 1 + g % 2, 1);
        add(12, 1), add(12, 1);            // map
        for (int i = 0; i < 12 * 12; i++) {
            const bool edge = i % 12 == 0 || i % 12 == 11 || i < 12 || i >= 132;
            add(edge ? 201 + (i & 1) : (i * 37 + variant) % 11 == 0 ? 129 : 0, 1);
            add(130 + (i & 1), 1);
            add(variant & 1 ? 131 : 0, 1);
        }
        add(310, 2), add(152, 2);          // view 360 x 192
        add(variant ? 0x80 + variant : 0, 1);  // game view; basic output; factors 2 and 3
        if (variant) add(0, 1), add(0, 1);     // the window at (0, 0)
        add(variant & 1, 1), add(7, 1), add(96, 2);
        for (int i = 0; i < 4; i++) add(0, 2);
        for (int i = 0; i < 16; i++) add(i < 8 ? 0 : 70, 1);
        add(2, 1);
        for (int k = 0; k < 2; k++) add(2560 + 512 * k, 4), add(2560, 4), add(2, 1), add(k + 1, 1);
        add(61, 1), add(7, 1);             // aspect 111, depth 12
        add(2, 1);                         // frames
        for (int k = 0; k < 3; k++) {
            add(0, 1), add(2816, 4), add(2816, 4), add(0, 2), add(0, 2), add(uint32_t(k * 3000 + variant * 500) << 16, 4);
            add(165, 2), add(uint32_t(k * 40 - 40), 2), add(1, 1), add(255, 1), add(180, 2), add(120, 2);
        }
        seeds.push_back(s);
    }
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    // The lengths are given explicitly because one entry begins with a zero byte, at which a plain
    // C string would end.
    return {std::string("\x65", 1), std::string("\xff\xff", 2), std::string("\x00\x80", 2), std::string("\x40", 1),
            std::string("\x20", 1), std::string("\x80", 1), std::string("\xff\x7f", 2)};
}
