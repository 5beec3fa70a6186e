// Map 302, the Cold Steps: its lab, 3D graphics and map data.
#include "demo_parts.h"

namespace demo_data {

// ---- The dungeon's lab and its 3D graphics ------------------------------------
//
// Map colours used: green ramp 1-31, brown 33-63, blue 65-95, grey 97-127,
// red 129-159, yellow 161-191 (see MapPalette).
namespace dungeon3d {

constexpr uint8_t kStone = 100, kMoss = 6, kWoodC = 40, kRust = 132, kFlame = 165, kSky = 70;

uint8_t ramp(uint8_t base, int v) { return uint8_t(base + (v & 15)); }

// A wall frame of w x h stored by columns (column after column).
template <typename Pixel>
Bytes Columns(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) b.push_back(pixel(f, x, y));
    return b;
}
// An object frame of w x h stored by rows.
template <typename Pixel>
Bytes Rows(int w, int h, int frames, Pixel pixel) {
    Bytes b;
    for (int f = 0; f < frames; f++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) b.push_back(pixel(f, x, y));
    return b;
}

// Bricks: rows of 16, joints darker, every other row shifted.
uint8_t brick(int x, int y, uint8_t base) {
    const int row = y / 16, shift = row & 1 ? 16 : 0;
    if (y % 16 == 0 || (x + shift) % 32 == 0) return uint8_t(base + 2);
    return ramp(base, 6 + ((x * 7 + y * 3 + row) % 5));
}

Bytes Walls() {
    return NumberedLibrary(
        {{1, Columns(64, 64, 1, [](int, int x, int y) { return brick(x, y, kStone); })},
         // Bars: transparent between them.
         {2, Columns(64, 64, 1, [](int, int x, int y) -> uint8_t { return x % 16 < 4 || y < 4 ? ramp(kStone, 3) : 0; })},
         // Stained glass (drawn through its colour table).
         {3, Columns(64, 64, 1, [](int, int x, int y) { return ramp(kSky, (x / 8 + y / 8) * 3); })},
         // A rune wall glowing in two frames.
         {4, Columns(64, 64, 2, [](int f, int x, int y) -> uint8_t {
              return (x + y) % 16 == 0 ? uint8_t(kFlame + 4 + 8 * f) : brick(x, y, kStone);
          })}},
        0);
}

Bytes Overlays() {
    return NumberedLibrary(
        {// A brass sign 24 x 12.
         {1, Columns(24, 12, 1, [](int, int x, int y) -> uint8_t {
              return x == 0 || y == 0 || x == 23 || y == 11 ? uint8_t(kFlame + 2) : uint8_t(kWoodC + 8);
          })},
         // A torch flame in three frames, transparent around it.
         {2, Columns(8, 16, 3, [](int f, int x, int y) -> uint8_t {
              const int width = 1 + ((y + f * 3) % 4);
              return y > 10 ? uint8_t(kWoodC + 4) : (x >= 4 - width / 2 && x < 4 + width / 2 + 1 ? uint8_t(kFlame + y + f) : 0);
          })}},
        0);
}

Bytes Objects() {
    return NumberedLibrary(
        {// A tall statue 32 x 96.
         {1, Rows(32, 96, 1, [](int, int x, int y) -> uint8_t {
              const int half = y < 20 ? 6 : y < 80 ? 10 : 15;
              return x >= 16 - half && x < 16 + half ? ramp(kStone, 4 + (x + y) % 6) : 0;
          })},
         // A flat rug 64 x 64.
         {2, Rows(64, 64, 1, [](int, int x, int y) -> uint8_t {
              return (x / 8 + y / 8) % 2 ? ramp(kRust, 6) : ramp(kFlame, 2);
          })},
         // A cloaked figure 32 x 64 in four frames (its feet move).
         {3, Rows(32, 64, 4, [](int f, int x, int y) -> uint8_t {
              if (y < 14) return (x - 16) * (x - 16) + (y - 7) * (y - 7) < 36 ? ramp(kRust, 10) : 0;
              if (y < 56) return x >= 8 && x < 24 ? ramp(kMoss, 4 + y / 8) : 0;
              return (x >= 8 + f && x < 14 + f) || (x >= 18 - f && x < 24 - f) ? uint8_t(kWoodC + 2) : 0;
          })}},
        0);
}

Bytes Floors() {
    // 64 runs of 64 bytes a frame.
    auto frame = [](auto pixel) {
        Bytes b;
        for (int x = 0; x < 64; x++)
            for (int y = 0; y < 64; y++) b.push_back(pixel(x, y));
        return b;
    };
    return NumberedLibrary(
        {{1, frame([](int x, int y) { return x % 32 == 0 || y % 32 == 0 ? uint8_t(kStone + 1) : ramp(kStone, 8 + (x ^ y) % 4); })},
         {2, frame([](int x, int y) { return ramp(kMoss, 4 + ((x * 5 + y * 3) % 7)); })},
         {3, frame([](int x, int) { return x % 16 < 2 ? uint8_t(kWoodC + 1) : ramp(kWoodC, 6 + x % 5); })},
         // Steps: four treads across the square, each with a bright nosing and
         // its shadow.
         {4, frame([](int x, int) {
              const int t = x % 16;
              return t < 2 ? ramp(kStone, 14) : t < 4 ? uint8_t(kStone + 1) : ramp(kStone, 10 - t / 4);
          })}},
        0);
}

Bytes Backgrounds() {
    Bytes pixels;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++) pixels.push_back((x * 37 + y * 11) % 97 == 0 ? uint8_t(kFlame + 10) : ramp(kSky, y / 5));
    return NumberedLibrary({{1, lab_writer::Background(256, 64, pixels)}}, 0);
}

}  // namespace dungeon3d

// LabData of the dungeon. Walls 1 and 2 are the map's ('#' blocks the view,
// automap kind 1; 'o' a barred pillar); walls 3 and 4 and object group 2
// complete the set. Group 1 (automap kind 3) is the NPCs' figure, group 3
// the watcher's.
Bytes DungeonLab() {
    lab_writer::Lab lab;
    lab.header.background = 1;
    lab.header.scale_exponent = 9;
    lab.header.view_depth = 12;
    lab.header.shading_start = 64;
    lab.header.shading_step = 24;
    lab.header.base_depth_scale = 96;
    lab.header.lower_background_colour = 97;
    lab.header.upper_background_colour = 65;
    lab_writer::Group figures;
    figures.entries[0] = {256, 256, 0, 3};
    lab_writer::Group hall;
    hall.entries[0] = {128, 384, 0, 1};
    hall.entries[1] = {256, 256, 0, 2};
    lab_writer::Group watcher;
    watcher.entries[0] = {256, kDungeonWatcherFigureZ, 0, 3};
    lab.groups = {figures, hall, watcher};
    lab.floors = {{0, 1, 1, 0}, {0, 1, 2, 0}, {0, 1, 3, 512}, {0, 1, 4, 0}};
    lab.objects = {{0, 1, 1, 32, 96, 96, 288}, {0x04, 2, 1, 64, 64, 256, 256}, {0x09, 3, 4, 32, 64, 128, 256}};
    // The map's walls and pillars stop the party and the NPCs on foot
    // (travel mode 0: bit 11).
    lab_writer::Wall plain{1u << 2 | 1u << 11, 1, 1, 0, 64, 64, {{1, 1, 0, 20, 26, 24, 12}}};
    lab_writer::Wall bars{0x20 | 1u << 11, 2, 1, 0, 64, 64, {}};
    lab_writer::Wall glass{0x40, 3, 1, 70, 64, 64, {}};
    lab_writer::Wall runes{0x01, 4, 2, 0, 64, 64, {{2, 3, 1, 28, 20, 8, 16}}};
    lab.walls = {plain, bars, glass, runes};
    Bytes b = lab_writer::Build(lab);
    // The automap's kinds in the bytes the game leaves unread.
    lab_writer::put16(b, 40, 3);
    const size_t walls = 40 + 66 * lab.groups.size() + 2 + 10 * lab.floors.size() + 2 + 16 * lab.objects.size() + 2;
    b[walls + 7] = 1;
    return b;
}

// MapData of the dungeon (new NPC variant, 32 records): NPCs of movement
// types 0-4, the squares, empty event rows and blocks, the NPC positions,
// one automap location, the 64 chain markers and the 64-entry chain table.
// The character (or monster group) of map 302's record i: Brannock, Ostra,
// Dell, two bandits (monster group 1, each a lone bandit) and the watcher
// Maren.
uint16_t DungeonCharacter(int i) {
    static const uint16_t kCharacters[6] = {1, 2, kDellCharacter, 1, 1, kMarenCharacter};
    static_assert(kDungeonWatcherSlot == 5);
    return kCharacters[i];
}

Bytes DungeonMap() {
    Bytes m(10 + 32 * 10, 0);
    Put16(m, 0, 0x2000);
    m[2] = 1;  // 3D map
    m[4] = kDungeonW;
    m[5] = kDungeonH;
    m[6] = 1;  // lab data 1
    m[7] = kDungeonCombatBackground;  // the squares' own is 0: this one
    m[8] = kFirstMapPalette;
    m[9] = 5;
    // Brannock, Ostra, Dell, the two bandits (kind 2, a monster group) and
    // the watcher; graphics = 3D object group 1, the watcher's 3.
    const uint8_t types[6] = {0, 4, 2, 1, 3, 2};
    const uint8_t kinds[6] = {1, 1, 1, 2, 2, 1};
    static_assert(kDungeonWatcherSlot == 5);
    for (int i = 0; i < 6; i++) {
        const size_t r = 10 + 10 * size_t(i);
        m[r] = uint8_t(DungeonCharacter(i));
        Put16(m, r + 2, 0xFFFF);
        Put16(m, r + 4, i == kDungeonWatcherSlot ? 3 : 1);
        m[r + 6] = kinds[i];
        m[r + 7] = types[i];
    }
    for (int y = 0; y < kDungeonH; y++)
        for (int x = 0; x < kDungeonW; x++) {
            const char c = kDungeonRows[y][x];
            m.push_back(c == '#' ? 101 : c == 'o' ? 102 : 0);
            m.push_back(x + 1 == kDungeonStepsX && y + 1 == kDungeonStepsY ? 4 : c == ',' ? 2 : 1);
            m.push_back(0);
        }
    // Events: the wall west of the arrival row's hall (kDungeonSign*) is a
    // sign to examine (chain 0, map text 2), the wall north of the arrival
    // square a barred door to touch (kDungeonDoor*, chain 1, map text 3);
    // the steps (kDungeonSteps*, chain 2) lead up to map 300.
    static_assert(kDungeonStepsY != kDungeonSignY && kDungeonStepsY != kDungeonDoorY);
    for (int y = 0; y <= kDungeonH; y++) {
        if (y == kDungeonStepsY) {
            Add16(m, 1);
            Add16(m, kDungeonStepsX), Add16(m, 1u << 0), Add16(m, 2);
        } else if (y == kDungeonSignY) {
            static_assert(kDungeonSignY != kDungeonDoorY);
            Add16(m, 1);
            Add16(m, kDungeonSignX), Add16(m, 1u << 1), Add16(m, 0);
        } else if (y == kDungeonDoorY) {
            Add16(m, 1);
            Add16(m, kDungeonDoorX), Add16(m, 1u << 2), Add16(m, 1);
        } else {
            Add16(m, 0);
        }
    }
    Bytes up = EventBlock(kMapExitEvent, uint8_t(kDungeonReturnX), 0, 0xFFFF);
    up[2] = uint8_t(kDungeonReturnY), up[3] = 1;  // facing east
    Put16(up, 6, kFirstMap);
    Put16(up, 8, 0);
    Add16(m, 3);
    for (const Bytes& b : {EventBlock(kTextEvent, 1, 2, 0xFFFF), EventBlock(kTextEvent, 1, 3, 0xFFFF), up})
        m.insert(m.end(), b.begin(), b.end());
    // Positions in record order: type 0 walks the western corridor by the
    // hour, type 4 loops round the hall's pillars, the others start squares.
    for (int s = 0; s < 1152; s++) {
        const int k = (s / 48) % 8;
        m.insert(m.end(), {2, uint8_t(2 + (k < 4 ? k : 7 - k))});
    }
    static const uint8_t kLoop[][2] = {{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {9, 5}, {9, 6}, {9, 7},
                                       {9, 8}, {8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}, {4, 7}, {4, 6}, {4, 5}};
    for (int s = 0; s < 1152; s++) {
        if (s < int(std::size(kLoop))) m.insert(m.end(), {kLoop[s][0], kLoop[s][1]});
        else m.insert(m.end(), {0, 0});
    }
    // The chaser waits at the foot of the western corridor (2, 11), where the
    // corridor south of the arrival row meets it: a party that stands at
    // that corridor's eastern end (8, 11) is in his sight all along it, so he
    // comes straight for it, while the wall west of the arrival row keeps
    // the arrival square and the squares west of it out of his sight (the
    // square behind the arrival square, on the way to the steps, is in it).
    m.insert(m.end(), {6, 5});
    m.insert(m.end(), {10, 2});
    m.insert(m.end(), {2, 11});
    m.insert(m.end(), {uint8_t(kDungeonWatcherX), uint8_t(kDungeonWatcherY)});
    // Two automap locations: the party's arrival square (10, 10) and the
    // western hall (6, 10), visited bits 1 and 2; their names are map text 0.
    Add16(m, 2);
    for (const auto& [x, bit] : {std::pair<uint8_t, uint8_t>{10, 1}, {6, 2}}) {
        Bytes location(19, 0);
        location[0] = x, location[1] = 10, location[2] = 3, location[3] = bit;
        m.insert(m.end(), location.begin(), location.end());
    }
    for (int c = 0; c < 64; c++) m.push_back(0);
    for (int c = 0; c < 64; c++) Add16(m, c < 3 ? uint16_t(c) : 0xFFFF);
    return m;
}

}  // namespace demo_data
