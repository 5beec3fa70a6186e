// Scenes of the 3D view for its tests, fuzzer and benchmark: a fixture lab
// built with the project's lab writer and loaded by Load_lab_data from a
// temporary game directory, a seeded map of squares, the engine set up for a
// 360 x 192 view drawing into an in-memory pixel map, and the per-frame
// filling of Engine3DMap as the 3D map module does it. Also an independent
// double-precision projection: what a ray through a view pixel meets.
//
// Fixture textures encode their coordinates: wall 1 and floor 1 hold 1 + u
// in every texel of column u, wall 2 and floor 2 hold 101 + v in row v, so
// with identity shading a drawn pixel names the texel drawn there.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "render3d/engine3d.h"
#include "render3d/scene.h"
#include "src/animphase.h"
#include "src/lab_writer.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/map.h"
#include "src/map/npc_3d.h"
#include "src/map/npc_slots.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace scene_fixture {

namespace lw = lab_writer;
using Bytes = std::vector<uint8_t>;

constexpr int kViewW = 360, kViewH = 192;
constexpr int kSquare = 512;        // 3D units (scale exponent 9)
constexpr uint16_t kWallHeight = 360;
constexpr uint8_t kWall = 101;      // byte 0 of wall 1

inline uint8_t u_code(int u) { return uint8_t(1 + u); }
inline uint8_t v_code(int v) { return uint8_t(101 + v); }

// ---- Graphics ---------------------------------------------------------------

template <typename Pixel>
Bytes by_columns(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) b.push_back(pixel(f, x, y));
    return b;
}
template <typename Pixel>
Bytes by_rows(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) b.push_back(pixel(f, x, y));
    return b;
}

// Walls: 1 solid u-coded, 2 solid v-coded, 3 see-through with holes,
// 4 translucent, 5 animated in 4 frames, 6 kept textured beyond the darkest
// shade, 7 not shaded by distance.
inline lw::Lab Lab() {
    lw::Lab lab;
    lab.header.wall_height = kWallHeight;
    lab.header.scale_exponent = 9;
    lab.header.view_depth = 12;
    lab.header.shading_start = 1024;
    lab.header.shading_step = 16;
    lab.header.upper_background_colour = 250;
    lab.header.lower_background_colour = 251;
    lw::Group g[6];
    g[0].entries[0] = {256, 256, 0, 1};                           // upright
    g[1].entries[0] = {256, 256, 0, 2};                           // flat
    g[2].entries[0] = {256, 256, 0, 3};                           // taller than the walls
    g[3].entries[0] = {128, 128, 0, 1};                           // two upright, one floating
    g[3].entries[1] = {384, 384, 120, 1};
    g[4].entries[0] = {256, 256, 0, 4};                           // the NPCs' figure
    g[5].entries[0] = {256, 256, 0, 9};                           // an object beyond the table
    lab.groups = {g[0], g[1], g[2], g[3], g[4], g[5]};
    lab.floors = {{0, 1, 1, 0}, {0, 1, 2, 0}, {0, 1, 3, 300}, {0x08, 4, 4, 0}, {0x02, 1, 3, 0}};
    lab.objects = {{0, 1, 1, 32, 64, 160, 300},
                   {0x04, 2, 1, 32, 32, 300, 60},
                   {0, 1, 1, 32, 64, 120, 560},
                   {0x08, 3, 4, 32, 64, 200, 320}};
    lab.walls = {{0, 1, 1, 0, 64, 64, {}},    {0, 2, 1, 0, 64, 64, {}},     {0x20, 3, 1, 0, 64, 64, {}},
                 {0x40, 3, 1, 9, 64, 64, {}}, {0x08, 4, 4, 0, 64, 64, {}},  {0x80, 1, 1, 0, 64, 64, {}},
                 {0x02, 2, 1, 0, 64, 64, {}}};
    return lab;
}

inline std::map<uint16_t, Bytes> Walls() {
    return {{1, by_columns(64, 64, 1, [](int, int x, int) { return u_code(x); })},
            {2, by_columns(64, 64, 1, [](int, int, int y) { return v_code(y); })},
            {3, by_columns(64, 64, 1, [](int, int x, int y) -> uint8_t {
                 return ((x >> 3) + (y >> 3)) & 1 ? 0 : uint8_t(200 + ((x + y) & 31));
             })},
            {4, by_columns(64, 64, 4, [](int f, int x, int y) { return uint8_t(170 + 4 * f + ((x ^ y) & 3)); })}};
}
inline std::map<uint16_t, Bytes> Objects() {
    const auto figure = [](int f, int x, int y) -> uint8_t {
        return (x - 16) * (x - 16) * 4 > (y + 8) * (64 - y) / 2 ? 0 : uint8_t(1 + ((x * 3 + y * 5 + f * 40) % 240));
    };
    return {{1, by_rows(32, 64, 1, figure)},
            {2, by_rows(32, 32, 1, [](int, int x, int y) -> uint8_t { return (x + y) % 9 ? uint8_t(60 + x) : 0; })},
            {3, by_rows(32, 64, 4, figure)}};
}
inline std::map<uint16_t, Bytes> Floors() {
    const auto runs = [](int frames, auto pixel) {
        Bytes b;
        for (int f = 0; f < frames; f++)
            for (int x = 0; x < 64; x++)
                for (int y = 0; y < 64; y++) b.push_back(pixel(f, x, y));
        return b;
    };
    // Texel (u, v) of a floor is byte u of run 63 - v.
    return {{1, runs(1, [](int, int, int y) { return u_code(y); })},
            {2, runs(1, [](int, int x, int) { return v_code(63 - x); })},
            {3, runs(1, [](int, int x, int y) { return uint8_t(180 + ((x / 8 + y / 8) & 7)); })},
            {4, runs(4, [](int f, int x, int y) { return uint8_t(220 + f * 4 + ((x + y) & 3)); })}};
}

// ---- The game directory -------------------------------------------------------

// Writes the libraries into dir/XLDLIBS: true on success.
inline bool Write_libraries(const std::string& dir, const Bytes& lab, const std::map<uint16_t, Bytes>& walls,
                            const std::map<uint16_t, Bytes>& objects, const std::map<uint16_t, Bytes>& floors) {
    mkdir((dir + "/XLDLIBS").c_str(), 0755);
    const std::map<uint16_t, Bytes> none = {{1, Bytes{}}}, lab_files = {{1, lab}};
    const std::pair<const char*, const std::map<uint16_t, Bytes>*> libs[] = {
        {"LABDATA0", &lab_files}, {"3DWALLS0", &walls}, {"3DOBJEC0", &objects},
        {"3DOVERL0", &none},      {"3DFLOOR0", &floors}, {"3DBCKGR0", &none}};
    for (const auto& [name, subfiles] : libs)
        if (!xld_writer::WriteNumbered(dir + "/XLDLIBS/" + name + ".XLD", subfiles->empty() ? none : *subfiles, 0,
                                       nullptr))
            return false;
    return true;
}

// Mounts dir as the game directory.
inline bool Mount(const std::string& dir) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return false;
    const bool cached = vfs_init(0) == 0;
    if (chdir(cwd) != 0 || !cached) return false;
    vfs_set_current_dir("C:\\");
    Reset_file_types();
    Add_game_directory();
    return true;
}

// Writes the libraries and mounts dir as the game directory.
inline bool Install(const std::string& dir, const Bytes& lab, const std::map<uint16_t, Bytes>& walls,
                    const std::map<uint16_t, Bytes>& objects, const std::map<uint16_t, Bytes>& floors) {
    return Write_libraries(dir, lab, walls, objects, floors) && Mount(dir);
}

// Loads lab 1 for a 3D map of the given size (the map header names lab 1).
inline bool Load_lab(uint16_t width, uint16_t height) {
    Free_lab_data();
    if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
    MapInfo = MapInfoRecord{};
    const uint8_t header[10] = {0, 0, 1, 0, uint8_t(width), uint8_t(height), 1, 0, 1, 5};
    MapInfo.data_handle = MEM_AllocDefault(sizeof header);
    if (!MapInfo.data_handle) return false;
    std::memcpy(Game_ToHost(MEM_GetPointer(MapInfo.data_handle)), header, sizeof header);
    MapInfo.is_3d = 1;
    return Load_lab_data() == 1;
}

// ---- Scenes ---------------------------------------------------------------------

struct Scene {
    const char* name;
    uint32_t seed;
    uint16_t map_w, map_h;
    uint8_t walls;        // highest wall number the generator places (1-7)
    uint8_t groups;       // highest object group it places (0 none)
    uint8_t ceilings;     // 0 none, 1 ceiling 3 at its own height, 2 floors 1/2 as ceilings
    uint8_t sorted;       // ceilings into the draw list
    int16_t look;
    uint16_t depth;       // view depth in squares
    uint8_t npcs;
    uint8_t far;          // depth shade table: 64 and up from index 40 on
    uint8_t frames;       // camera path: frames turning and walking
    uint8_t animate;      // animation steps between frames
    int32_t half_width;   // > 0: overrides the view half-width (bounds of many corners)
    int32_t camera_x, camera_z, angle;  // 3D units and angle; camera_x 0: the generator places it
};

// Frame storage and the state a scene needs between frames.
struct World {
    alignas(8) uint8_t pixels[kViewW * kViewH];
    alignas(8) uint8_t shade_tables[64 * 256 + 256];
    alignas(8) OPM opm;
    alignas(8) uint32_t wall_table[LAB_MAX_WALLS];
    alignas(8) Object3D npcs[8];
    std::vector<uint8_t> squares;  // host copy; the game copy lies in `square_block`
    uint32_t square_block = 0;
    uint16_t map_w = 0, map_h = 0;
};

inline uint32_t next(std::mt19937& r, uint32_t n) { return n ? uint32_t(r() % n) : 0; }

// The squares of a scene: walls around the border, walls, object groups and
// open squares inside, floors 1 and 2 everywhere.
inline std::vector<uint8_t> Generate(const Scene& s) {
    std::mt19937 r(s.seed);
    std::vector<uint8_t> m(size_t(s.map_w) * s.map_h * 3, 0);
    for (int y = 0; y < s.map_h; y++)
        for (int x = 0; x < s.map_w; x++) {
            uint8_t* q = &m[(size_t(y) * s.map_w + x) * 3];
            const bool border = x == 0 || y == 0 || x == s.map_w - 1 || y == s.map_h - 1;
            const uint32_t roll = next(r, 100);
            if (border) q[0] = uint8_t(kWall + next(r, 2));
            else if (roll < 14) q[0] = uint8_t(kWall + next(r, s.walls));
            else if (roll < 20 && s.groups) q[0] = uint8_t(1 + next(r, s.groups));
            q[1] = uint8_t(1 + next(r, 2));
            if (s.ceilings == 1) q[2] = next(r, 3) ? 3 : 0;
            else if (s.ceilings == 2) q[2] = uint8_t(1 + next(r, 2));
        }
    return m;
}

// Identity shading: every level passes texels through, except level 63,
// which shows them offset (beyond-the-darkest walls stand out).
inline void Fill_shade_tables(World& w) {
    uint8_t* rows = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(w.shade_tables) + 255) & ~uintptr_t(255));
    for (int level = 0; level < 64; level++)
        for (int c = 0; c < 256; c++) rows[level * 256 + c] = uint8_t(level == 63 ? c ^ 0x80 : c);
}
inline uint32_t Shade_tables(World& w) {
    return Game_ToGame(reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(w.shade_tables) + 255) & ~uintptr_t(255)));
}

// Sets the engine up for the scene as the 3D map module does at map entry.
// Returns 0 or the first engine status.
inline uint16_t Set_up(World& w, const Scene& s) {
    w.squares = Generate(s);
    w.map_w = s.map_w;
    w.map_h = s.map_h;
    if (w.square_block) MEM_FreeMemory(w.square_block);
    w.square_block = MEM_AllocDefault(uint32_t(w.squares.size()));
    if (!w.square_block) return 0xFFFF;
    std::memcpy(Game_ToHost(MEM_GetPointer(w.square_block)), w.squares.data(), w.squares.size());
    Engine_3D_params = {};
    Engine_3D_map = {};
    View_3D = {};
    R3D_frame = {};
    R3D_scene = {};
    if (OPM_New(kViewW, kViewH, 1, Game_ToGame(&w.opm), Game_ToGame(w.pixels)) != 1) return 0xFFFF;
    Fill_shade_tables(w);
    Engine3DMap& m = Engine_3D_map;
    m.flags = s.sorted ? 1 : 0;
    m.camera.height = 165;
    m.camera.look_offset = s.look;
    m.upper_colour = 250;
    m.lower_colour = 251;
    m.square_size = kSquare;
    const uint16_t wall_height = Lab_records.header.wall_height;
    m.wall_height = wall_height;
    m.far_colour = 7;
    m.shade_tables = Shade_tables(w);
    m.target = Game_ToGame(&w.opm);
    m.npc_objects = Game_ToGame(w.npcs);
    m.object_group_count = Lab_object_group_count;
    m.object_count = Lab_object_count;
    m.depth_scale = 96;
    // The record was cleared above: the depth shade table as the lab load builds it.
    Build_depth_shade_table(Lab_records.header.shading_start, Lab_records.header.shading_step);
    if (s.far)
        for (int i = 300; i < 1024; i++) m.depth_shade_table[i] = uint8_t(i < 400 ? 30 : 64 + (i & 15));
    // Translucent walls recolour through a table of their own.
    for (uint16_t n = 1; n <= Lab_wall_count; n++)
        if (const uint32_t table = Get_3D_wall_colour_table(n))
            for (int c = 0; c < 256; c++) Game_ToHostAs<uint8_t>(table)[c] = uint8_t(c + 64);
    uint16_t status = R3D_SetViewSize(kViewW, kViewH);
    if (!status) status = R3D_SetAspectRatio(111);
    if (!status) status = R3D_SetMapScale(9, kSquare);
    if (!status) status = R3D_SetMap(s.map_w, s.map_h, wall_height);
    if (!status) status = R3D_SetShadeTables(m.shade_tables);
    if (!status) status = R3D_Init();
    if (!status) status = R3D_SetViewDepth(s.depth);
    if (!status && s.half_width > 0) Engine_3D_params.view_half_width = uint32_t(s.half_width);
    // NPCs stand on open squares of the generated map.
    std::memset(w.npcs, 0, sizeof w.npcs);
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    std::mt19937 r(s.seed ^ 0x5A5A);
    uint16_t count = 0;
    for (int k = 0; k < 40 && count < s.npcs; k++) {
        const int x = 1 + int(next(r, s.map_w - 2)), y = 1 + int(next(r, s.map_h - 2));
        if (w.squares[(size_t(y) * s.map_w + x) * 3]) continue;
        w.npcs[count] = Object3D{x * kSquare, (s.map_h - 1 - y) * kSquare, 4, uint16_t(count + 1)};
        count++;
    }
    m.npc_object_count = count;
    return status;
}

// Camera of frame k of the scene's path.
inline void Place_camera(const World& w, const Scene& s, int k) {
    Camera3D& c = Engine_3D_map.camera;
    int32_t x = s.camera_x, z = s.camera_z;
    if (!x) {
        // The first open square from the middle of the map.
        std::mt19937 r(s.seed + 7);
        for (int tries = 0; tries < 400; tries++) {
            const int cx = 1 + int(next(r, w.map_w - 2)), cy = 1 + int(next(r, w.map_h - 2));
            if (w.squares[(size_t(cy) * w.map_w + cx) * 3]) continue;
            x = cx * kSquare + kSquare / 2;
            z = (w.map_h - 1 - cy) * kSquare + kSquare / 2;
            break;
        }
    }
    const int32_t angle = (s.angle + k * 2731) & 0x3FFF;
    c.x = x + k * 37;
    c.z = z - k * 23;
    c.x_fraction = uint16_t(k * 0x3000);
    c.z_fraction = 0;
    c.angle = uint32_t(angle) << 16;
}

// The per-frame part of the 3D map module's drawing: the lab's and the
// map's addresses into Engine3DMap, then one frame. Returns the status.
inline uint16_t Draw(World& w) {
    Engine3DMap& m = Engine_3D_map;
    const uint32_t lab = MEM_ClaimPointer(Lab_data_handle);
    m.object_groups = lab + LAB_HEADER_SIZE;
    m.floors = m.object_groups + LAB_OBJECT_GROUP_SIZE * Lab_object_group_count + 2;
    m.objects = m.floors + LAB_FLOOR_SIZE * Lab_floor_count + 2;
    for (uint16_t k = 0; k < Lab_wall_count; k++) w.wall_table[k] = lab + Lab_wall_offset_table[k];
    m.walls = Game_ToGame(w.wall_table);
    m.map_squares = MEM_ClaimPointer(w.square_block);
    const uint16_t status = R3D_DrawView();
    MEM_ReleasePointer(w.square_block);
    MEM_ReleasePointer(Lab_data_handle);
    return status;
}

// ---- The independent projection ---------------------------------------------------

// What the ray through view pixel (c, r) (view-centred) meets first.
struct Hit {
    int kind = 0;  // 0 nothing, 1 wall face, 2 floor, 3 ceiling
    int square = -1, face = -1;
    uint8_t number = 0;  // wall number (byte 0 - 100) or floor number
    double u = 0, v = 0; // texel coordinates (64 texels a square for floors)
    double depth = 0;    // camera-space z of the point met
};

inline Hit Cast(const std::vector<uint8_t>& squares, int map_w, int map_h, int c, int r) {
    Hit hit;
    const double size = 2.0 * kSquare;
    const double px = Engine_3D_params.proj_x, py = Engine_3D_params.proj_y;
    const double sin = R3D_frame.sin / 16384.0, cos = R3D_frame.cos / 16384.0;
    const double cam_x = R3D_frame.camera_x, cam_z = R3D_frame.camera_z;
    const double eye = R3D_frame.camera_height, wall = Engine_3D_params.ceiling_offset;
    // World direction of camera-space (c / px, 1).
    const double cx = c / px;
    const double dx = cx * cos - sin, dz = cx * sin + cos;
    int col = int(std::floor(cam_x / size)), zi = int(std::floor(cam_z / size));
    const int step_x = dx > 0 ? 1 : -1, step_z = dz > 0 ? 1 : -1;
    double t_x = dx != 0 ? ((dx > 0 ? (col + 1) * size : col * size) - cam_x) / dx : 1e30;
    double t_z = dz != 0 ? ((dz > 0 ? (zi + 1) * size : zi * size) - cam_z) / dz : 1e30;
    const double dt_x = dx != 0 ? size / std::fabs(dx) : 1e30, dt_z = dz != 0 ? size / std::fabs(dz) : 1e30;
    double t = 0;
    int face = -1;
    for (int steps = 0; steps < 400; steps++) {
        if (t_x < t_z) {
            t = t_x;
            t_x += dt_x;
            col += step_x;
            face = step_x > 0 ? 1 : 3;  // entered from the west: face W (1), from the east: face E (3)
        } else {
            t = t_z;
            t_z += dt_z;
            zi += step_z;
            face = step_z > 0 ? 2 : 0;  // from lower z: face S (2), from higher z: face N (0)
        }
        if (col < 0 || zi < 0 || col >= map_w || zi >= map_h) return hit;
        const uint8_t* q = &squares[(size_t(map_h - 1 - zi) * map_w + col) * 3];
        if (q[0] < kWall) continue;
        // t is the camera-space depth of the hit (the direction has z 1).
        const double y = r * t / py;  // below the eye
        if (y >= eye - wall && y <= eye) {
            const double X = cam_x + t * dx, Z = cam_z + t * dz;
            double along = 0;
            if (face == 0) along = (col + 1) * size - X;
            else if (face == 2) along = X - col * size;
            else if (face == 1) along = (zi + 1) * size - Z;
            else along = Z - zi * size;
            hit.kind = 1;
            hit.depth = t;
            hit.square = (map_h - 1 - zi) * map_w + col;
            hit.face = face;
            hit.number = uint8_t(q[0] - 100);
            hit.u = 64.0 * along / size;
            hit.v = 64.0 * (y - (eye - wall)) / wall;
            return hit;
        }
        break;
    }
    if (r == 0) return hit;
    // Floor below the eye, ceiling above it.
    const bool floor = r > 0;
    const double depth = (floor ? eye : eye - wall) * py / r;
    if (depth <= 0) return hit;
    const double X = cam_x + depth * dx, Z = cam_z + depth * dz;
    const int fc = int(std::floor(X / size)), fz = int(std::floor(Z / size));
    if (fc < 0 || fz < 0 || fc >= map_w || fz >= map_h) return hit;
    const uint8_t* q = &squares[(size_t(map_h - 1 - fz) * map_w + fc) * 3];
    hit.kind = floor ? 2 : 3;
    hit.depth = depth;
    hit.square = (map_h - 1 - fz) * map_w + fc;
    hit.number = floor ? q[1] : q[2];
    hit.u = 64.0 * (X - fc * size) / size;
    hit.v = 64.0 * (Z - fz * size) / size;
    return hit;
}

}  // namespace scene_fixture
