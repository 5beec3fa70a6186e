// Exploration: the sight sector, the scan and the spread, checked against
// a model of what the party sees (free squares of the sector connected to
// the start square, diagonally only past no view-blocking side, plus the
// blocking squares beside them) on seeded mazes and on small maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <random>
#include <set>

#include "automap_fixture.h"
#include "support/automap_model.h"
#include "demo_data.h"
#include "src/xld_writer.h"
#include "src/map/automap_explore.h"

namespace {

using map_test::AutomapMap;
using map_test::Bytes;
using automap_model::model;
using automap_model::Square;

class Exploration : public AutomapMap {
protected:
    // Loads the map with an empty automap, looks and returns what was marked.
    std::set<Square> look(const std::vector<std::string>& rows, int px, int py, uint16_t angle, uint16_t radius) {
        // Killed, not freed: a freed block stays loaded and the next map
        // would find it again.
        if (Automap_handle) MEM_KillMemory(Automap_handle);
        Automap_handle = 0;
        for (uint32_t h : loaded_) MEM_KillMemory(h);
        loaded_.clear();
        const int w = int(rows[0].size()), h = int(rows.size());
        EXPECT_EQ(install_3d(map_of(rows), int(Automap_size(uint32_t(w), uint32_t(h)))), 1);
        GameState.x = uint16_t(px);
        GameState.y = uint16_t(py);
        camera_3d.angle = uint32_t(angle) << 16;
        Mark_automap_explored(radius);
        std::set<Square> out;
        for (int y = 1; y <= h; y++)
            for (int x = 1; x <= w; x++)
                if (Is_automap_square_explored(int16_t(x), int16_t(y))) out.insert({x, y});
        return out;
    }
};

std::vector<std::string> open_rows(int w, int h) {
    return std::vector<std::string>(size_t(h), std::string(size_t(w), '.'));
}

TEST(SightSector, AnglesGiveTheDirectionSectors) {
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 0},    {1024, 0}, {1025, 7},  {15360, 1}, {13311, 2},
                                                   {4096, 6}, {8192, 4}, {12288, 2}, {16383, 0}, {0xC000 | 1024, 0}};
    for (const auto& [angle, sector] : cases) EXPECT_EQ(Sight_sector(angle), sector) << angle;
}

TEST_F(Exploration, SeededMazesMatchTheModel) {
    std::mt19937 rng(5617);
    for (int round = 0; round < 120; round++) {
        const int w = 3 + int(rng() % 28), h = 3 + int(rng() % 28);
        const int density = int(rng() % 60);
        std::vector<std::string> rows = open_rows(w, h);
        for (auto& row : rows)
            for (char& c : row) c = int(rng() % 100) < density ? '#' : '.';
        const int px = 1 + int(rng() % uint32_t(w)), py = 1 + int(rng() % uint32_t(h));
        const uint16_t angle = uint16_t(rng() % 16384);
        const uint16_t radius = uint16_t(rng() % 14);
        ASSERT_EQ(look(rows, px, py, angle, radius), model(rows, px, py, angle, radius))
            << "round " << round << " " << w << "x" << h << " party " << px << "," << py << " angle " << angle
            << " radius " << radius;
    }
    expect_clean();
}

TEST_F(Exploration, RadiusIsClampedAndTheScanIsATriangleFromBehindTheParty) {
    // Facing north from (20, 20): the start is (20, 21), row 21 - i spans
    // x 20 - i to 20 + i.
    const auto rows = open_rows(40, 40);
    const auto triangle = [](int r) {
        std::set<Square> s;
        for (int i = 0; i <= r; i++)
            for (int x = 20 - i; x <= 20 + i; x++) s.insert({x, 21 - i});
        return s;
    };
    for (uint16_t radius : {0, 1, 2, 3}) EXPECT_EQ(look(rows, 20, 20, 0, radius), triangle(3)) << radius;
    EXPECT_EQ(look(rows, 20, 20, 0, 7), triangle(7));
    EXPECT_EQ(look(rows, 20, 20, 0, 200), triangle(10));
}

TEST_F(Exploration, ACorridorShowsItsWallsButNothingBeyond) {
    // A corridor at x 4 running north; the party at its south end faces north.
    std::vector<std::string> rows(16, ".##.##.");
    rows[15] = ".......";
    const auto seen = look(rows, 4, 15, 0, 10);
    std::set<Square> expected{{4, 16}};  // the start: alone in its row
    for (int y = 6; y <= 15; y++) expected.insert({{3, y}, {4, y}, {5, y}});
    EXPECT_EQ(seen, expected);
}

TEST_F(Exploration, AViewBlockingCornerStopsTheDiagonal) {
    // The corridor turns east at (4, 2); the pocket at (3, 1) touches that
    // square only diagonally, past walls on both sides.
    const std::vector<std::string> rows = {
        "##.###", "###...", "###.##", "###.##", "###.##",
    };
    const auto seen = look(rows, 4, 4, 0, 10);
    EXPECT_TRUE(seen.count({5, 2}) && seen.count({6, 2})) << "reached by the side";
    EXPECT_FALSE(seen.count({3, 1}));
    EXPECT_EQ(seen, model(rows, 4, 4, 0, 10));
}

TEST_F(Exploration, EdgesOfTheMapAndOfTheGrid) {
    // First row, facing north: everything above is outside.
    EXPECT_EQ(look(open_rows(9, 9), 5, 1, 0, 10), (std::set<Square>{{5, 2}, {4, 1}, {5, 1}, {6, 1}}));
    // The start outside the map (party on the last row facing north): the
    // spread runs from it without marking it.
    EXPECT_EQ(look(open_rows(3, 3), 2, 3, 0, 3).count({2, 4}), 0u);
    EXPECT_EQ(look(open_rows(3, 3), 2, 3, 0, 3).size(), 9u);
    // Facing north-west from (12, 12): the quarter reaches row 0 and column
    // 0 of the grid, squares (3, 3) to (13, 13).
    std::set<Square> quarter;
    for (int y = 3; y <= 13; y++)
        for (int x = 3; x <= 13; x++) quarter.insert({x, y});
    EXPECT_EQ(look(open_rows(25, 25), 12, 12, 2048, 10), quarter);
    // The start square is marked even when it is a wall.
    std::vector<std::string> rows = open_rows(5, 5);
    rows[4][2] = '#';
    EXPECT_EQ(look(rows, 3, 4, 0, 3).count({3, 5}), 1u);
}

// The demo's 3D map 302: its automap is one of the 16 INITIAL libraries,
// and a look from (10, 10) facing west sets exactly the model's bits in
// the file written back.
TEST_F(Exploration, DemoDungeonLookFromItsStartSquare) {
    demo_data::Tree t;
    demo_data::Build_demo_tree(&t);
    int state_libraries = 0;
    for (const auto& [path, bytes] : t.files)
        if (path.rfind("XLDLIBS/INITIAL/", 0) == 0) state_libraries++;
    EXPECT_EQ(state_libraries, 16);
    const auto subfile = [&](const std::string& path, int index) {
        xld_writer::Library lib;
        const Bytes& b = t.files.at(path);
        EXPECT_TRUE(xld_writer::Parse(b.data(), b.size(), &lib)) << path;
        return size_t(index) < lib.subfiles.size() ? lib.subfiles[size_t(index)] : Bytes{};
    };
    const int index = xld_writer::SubfileIndex(demo_data::kDungeonMap);
    const Bytes map = subfile("XLDLIBS/MAPDATA3.XLD", index);
    const Bytes automap = subfile("XLDLIBS/INITIAL/AUTOMAP3.XLD", index);
    ASSERT_EQ(map.size() > 10 ? map[2] : 0, 1) << "a 3D map";
    const int w = map[4], h = map[5];
    ASSERT_EQ(automap, Bytes((size_t(w) * h + 7) / 8, 0));

    // The rows as the model reads them: '#' where the lab data's wall blocks
    // the view.
    const Bytes lab = subfile("XLDLIBS/LABDATA0.XLD", 0);
    ASSERT_GE(lab.size(), 40u);
    install(map, {}, {}, lab);
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++)
            if (Get_3D_square_flags(uint16_t(x), uint16_t(y))) rows[size_t(y - 1)][size_t(x - 1)] = '#';
    EXPECT_GT(std::count(rows[0].begin(), rows[0].end(), '#'), 0);

    put_library("XLDLIBS/CURRENT/AUTOMAP0.XLD", {automap});
    mount();
    GameState.map = kMap;
    ASSERT_EQ(Load_automap(), 1);
    GameState.x = GameState.y = 10;
    camera_3d.angle = 4096u << 16;  // west
    Mark_automap_explored(10);
    Close_automap_data();
    const std::string file = automap_file();
    const std::string bits = file.substr(file.size() - automap.size());
    std::set<Square> marked;
    for (int y = 1; y <= h; y++)
        for (int x = 1; x <= w; x++) {
            const int b = (y - 1) * w + x - 1;
            if (uint8_t(bits[size_t(b / 8)]) >> (b % 8) & 1) marked.insert({x, y});
        }
    EXPECT_EQ(marked, model(rows, 10, 10, 4096, 10));
    EXPECT_FALSE(marked.empty());
}

}  // namespace
