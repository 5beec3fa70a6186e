// The demo game's 2D maps on the map code: the view over map 300 at the
// party's start and across the grove, the pond and the house, with figures
// standing among tree tops and under the arch, equals the reference
// rendering of the generated icon data; the movement rule walks the course
// around the start square and from the script square to the riddle, keeps
// the penned NPCs in their pens while the party passes the gates, and seats
// figures on the clearing's bench and stool.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "demo_data.h"
#include "map/map2d_fixture.h"
#include "src/map/2d_move.h"
#include "src/map/map_data.h"
#include "src/map/map_obstacles.h"

using namespace map2d_test;

namespace {

class DemoView : public Map2DTest {
protected:
    // Map n of the demo tree in memory on its tile set, its raw bytes in map_.
    void load_demo_map(uint16_t n) {
        demo_data::Build_demo_tree(&tree_);
        xld_writer::Library maps, icon_lib, gfx_lib;
        const Bytes& m = tree_.files[xld_writer::LibraryPath("XLDLIBS/MAPDATA0.XLD", xld_writer::SubfileLibrary(n))];
        const Bytes& i = tree_.files["XLDLIBS/ICONDAT0.XLD"];
        const Bytes& g = tree_.files["XLDLIBS/ICONGFX0.XLD"];
        ASSERT_TRUE(xld_writer::Parse(m.data(), m.size(), &maps));
        ASSERT_TRUE(xld_writer::Parse(i.data(), i.size(), &icon_lib));
        ASSERT_TRUE(xld_writer::Parse(g.data(), g.size(), &gfx_lib));
        map_ = maps.subfiles.at(size_t(xld_writer::SubfileIndex(n)));
        const uint8_t tile_set = map_[6];
        const Bytes& icon_bytes = icon_lib.subfiles.at(tile_set - 1u);
        std::vector<IconData> icons(icon_bytes.size() / 8);
        std::memcpy(icons.data(), icon_bytes.data(), icons.size() * 8);
        write_tile_set(tile_set, icons, gfx_lib.subfiles.at(tile_set - 1u));
        const uint16_t w = map_[4], h = map_[5];
        std::vector<Square> squares(size_t(w) * h);
        for (size_t s = 0; s < squares.size(); s++) {
            const uint8_t* b = &map_[10 + 320 + 3 * s];
            squares[s] = {uint16_t((b[1] & 15) << 8 | b[2]), uint16_t(b[0] << 4 | b[1] >> 4)};
        }
        make_map(w, h, tile_set, squares);
    }
    // A figure of movement class 0 at (x, y) that has not slid yet.
    static MovementRecord mover(uint16_t slot, uint16_t x, uint16_t y, uint16_t facing, uint16_t direction) {
        MovementRecord r{};
        r.x = x;
        r.y = y;
        r.facing = facing;
        r.direction = direction;
        r.last_slide = r.reverse_slide = 0xFFFF;
        r.npc_slot = slot;
        return r;
    }
    // The squares a figure reaches from (x, y) by single straight and
    // diagonal steps that Check_step_2D allows.
    std::set<std::pair<int, int>> reachable(int x, int y, uint16_t movement_class, uint16_t slot) {
        MovementRecord r{};
        r.movement_class = movement_class;
        r.npc_slot = slot;
        std::set<std::pair<int, int>> seen{{x, y}};
        std::deque<std::pair<int, int>> todo{{x, y}};
        while (!todo.empty()) {
            const auto [cx, cy] = todo.front();
            todo.pop_front();
            for (const auto& d : Direction_step_table) {
                if (!Check_step_2D(&r, uint16_t(cx), uint16_t(cy), d[0], d[1])) continue;
                if (seen.insert({cx + d[0], cy + d[1]}).second) todo.push_back({cx + d[0], cy + d[1]});
            }
        }
        return seen;
    }
    demo_data::Tree tree_;
    Bytes map_;
};

TEST_F(DemoView, MapThreeHundredMatchesTheReference) {
    load_demo_map(demo_data::kFirstMap);

    // Small figures by the arch (posing), in the grove and at the start.
    Figure2D* arch = figure(38 * 16, 73 * 16 - 1, 16, 32, 250, 0, FIGURE2D_POSE);
    Figure2D* grove1 = figure(23 * 16, 44 * 16 - 1, 16, 32, 251);
    Figure2D* grove2 = figure(24 * 16 + 5, 45 * 16 - 1, 16, 32, 252);
    Figure2D* start = figure(30 * 16, 76 * 16 - 1, 16, 32, 253);
    party_pixel_x = 30 * 16;
    party_pixel_y = 76 * 16 - 1;
    start_view();
    view_redraw_all = 1;
    struct Stop {
        int32_t x, y;
        std::vector<Figure2D*> figures;
    } stops[] = {{30 * 16, 76 * 16 - 1, {start, arch}}, {24 * 16, 45 * 16 - 1, {grove1, grove2}},
                 {14 * 16, 64 * 16 - 1, {}}, {39 * 16, 72 * 16 - 1, {arch, start}}};
    for (const Stop& s : stops) {
        party_pixel_x = s.x;
        party_pixel_y = s.y;
        for (int u = 0; u < 30; u++) {
            SCOPED_TRACE(testing::Message() << "party at " << s.x << "," << s.y << " update " << u);
            map2d_test::set_animation_phase(uint16_t(u));
            view_figure_count = 0;
            for (Figure2D* f : s.figures) Add_2D_figure(addr(f));
            Set_2D_scroll_position();
            if (u % 5 == 4) {
                ASSERT_EQ(view_pixels(), reference_view(s.figures));
            }
        }
    }
}

// The walk from the start square: east to the hedge, which refuses the
// step without a turn; north after a turn on the spot; north-east along the
// hedge comes out as north steps.
TEST_F(DemoView, TheCourseLeadsToTheHedge) {
    load_demo_map(demo_data::kFirstMap);
    start_view();
    struct Case {
        uint16_t x, y, facing, direction, result;
        int16_t dx, dy;
        uint16_t facing_after;
    } const cases[] = {
        {31, 76, 1, 2, 1, 1, 0, 1},  {32, 76, 1, 2, 1, 1, 0, 1},  {33, 76, 1, 2, 0, 0, 0, 1},
        {33, 76, 1, 0, 1, 0, 0, 0},  {33, 76, 0, 0, 1, 0, -1, 0}, {33, 75, 0, 0, 1, 0, -1, 0},
        {33, 74, 0, 1, 1, 0, -1, 0}, {33, 61, 0, 1, 1, 0, -1, 0}, {33, 59, 0, 1, 1, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ") facing " << c.facing << " toward " << c.direction);
        MovementRecord r = mover(MOVER_PARTY, c.x, c.y, c.facing, c.direction);
        EXPECT_EQ(Move_figure_2D(&r) != 0, c.result != 0);
        EXPECT_EQ(r.dx, c.dx);
        EXPECT_EQ(r.dy, c.dy);
        EXPECT_EQ(r.facing, c.facing_after);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
    }
    // Every square of the course is open to the party on foot, none of the
    // hedge is, and both pens are: their gates hold class 1 only.
    const auto party = reachable(demo_data::kFirstMapX, demo_data::kFirstMapY, 0, MOVER_PARTY);
    for (int y = demo_data::kCourseTop; y <= demo_data::kCourseBottom; y++)
        for (int x = demo_data::kCourseLeft; x <= demo_data::kCourseRight; x++) EXPECT_TRUE(party.count({x, y})) << x << "," << y;
    for (int y = demo_data::kHedgeTop; y <= demo_data::kHedgeBottom; y++) EXPECT_FALSE(party.count({demo_data::kHedgeX, y})) << y;
    EXPECT_TRUE(party.count({demo_data::kChaserStartX, demo_data::kChaserStartY}));
    EXPECT_TRUE(party.count({demo_data::kWolfStartX, demo_data::kWolfStartY}));
}

// The real-window check's way to the riddle: from the script square's
// neighbour north of it, held west, a turn on the spot and a walk along row
// 82 that the short hedge ends under the riddle's column without a slide;
// held north from there, a turn and three steps onto the riddle square.
TEST_F(DemoView, TheShortHedgeLeadsToTheRiddle) {
    load_demo_map(demo_data::kFirstMap);
    start_view();
    using Squares = std::vector<std::pair<int, int>>;
    const uint16_t row = uint16_t(demo_data::kScriptSquareY - 1);
    MovementRecord r = mover(MOVER_PARTY, uint16_t(demo_data::kScriptSquareX), row, 0, 0);
    // The squares of the steps taken while the direction is held, up to
    // `calls` calls of the rule or until it refuses one.
    const auto hold = [&r](uint16_t direction, int calls) {
        Squares visited;
        r.direction = direction;
        for (int i = 0; i < calls && Move_figure_2D(&r); i++) {
            r.x = uint16_t(r.x + r.dx);
            r.y = uint16_t(r.y + r.dy);
            if (r.dx || r.dy) visited.push_back({r.x, r.y});
        }
        return visited;
    };
    Squares west;
    for (int x = demo_data::kScriptSquareX - 1; x > demo_data::kRiddleHedgeX; x--) west.push_back({x, row});
    EXPECT_EQ(hold(6, 40), west);
    EXPECT_EQ(r.facing, 3);
    const Squares north = {{demo_data::kRiddleX, demo_data::kRiddleY + 2}, {demo_data::kRiddleX, demo_data::kRiddleY + 1},
                           {demo_data::kRiddleX, demo_data::kRiddleY}};
    EXPECT_EQ(hold(0, 4), north);
}

// The NPCs of movement class 1 roam their whole pen and never leave it; no
// NPC's start square or route entry, and no square a penned NPC can reach,
// comes within view of the course (24 x 13 squares around the party,
// figures two squares tall).
TEST_F(DemoView, NpcsStayAwayFromTheCourse) {
    load_demo_map(demo_data::kFirstMap);
    start_view();
    const auto near_course = [](int x, int y) {
        return x >= demo_data::kCourseLeft - 12 && x <= demo_data::kCourseRight + 12 && y >= demo_data::kCourseTop - 8 &&
               y <= demo_data::kCourseBottom + 8;
    };
    const struct {
        int x, y;
        uint16_t slot;
        demo_data::Pen pen;
    } penned[] = {{demo_data::kChaserStartX, demo_data::kChaserStartY, 3, demo_data::kPens[0]},
                  {demo_data::kWolfStartX, demo_data::kWolfStartY, 2, demo_data::kPens[1]}};
    for (const auto& p : penned) {
        std::set<std::pair<int, int>> inside;
        for (int y = p.pen.top + 1; y < p.pen.bottom; y++)
            for (int x = p.pen.left + 1; x < p.pen.right; x++) inside.insert({x, y});
        const auto roamed = reachable(p.x, p.y, 1, p.slot);
        EXPECT_EQ(roamed, inside) << "slot " << p.slot;
        for (const auto& [x, y] : roamed) EXPECT_FALSE(near_course(x, y)) << x << "," << y;
    }
    // The start squares and routes in the position section, in record order
    // (types 0 and 4 a day of 1152 entries, the others one).
    MapSections sections;
    ASSERT_TRUE(Walk_map_sections(map_.data(), uint32_t(map_.size()), &sections));
    size_t at = sections.npc_positions_offset;
    int npcs = 0, sets = 0;
    for (int i = 0; i < sections.npc_count; i++) {
        const uint8_t* record = &map_[10 + 10 * size_t(i)];
        if (!record[0]) continue;
        npcs++;
        sets |= 1 << record[1];
        const size_t entries = record[7] == 0 || record[7] == 4 ? 1152 : 1;
        for (size_t e = 0; e < entries; e++, at += 2)
            EXPECT_FALSE(near_course(map_[at], map_[at + 1])) << "record " << i << " entry " << e;
    }
    EXPECT_EQ(at, sections.location_count ? sections.locations_offset : sections.chain_table_offset);
    EXPECT_EQ(npcs, 6) << "five villagers and Corwen";
    EXPECT_EQ(sets, 1 << 0 | 1 << 1 | 1 << 2 | 1 << 4) << "sound sets";
}

// The clearing has big figures: the party walks from the jump square; an
// NPC stepping onto the bench or the stool is placed there and poses, the
// party is kept off them.
TEST_F(DemoView, ClearingSeatsPoseNpcsAndKeepThePartyOff) {
    load_demo_map(demo_data::kClearingMap);
    start_view();
    big_figures = 1;
    struct Case {
        uint16_t slot, x, y, facing, direction;
        uint16_t x_after, y_after, pose;
        int16_t dx, dy;
    } const cases[] = {
        {MOVER_PARTY, demo_data::kClearingJumpX, demo_data::kClearingJumpY, 3, 6, 10, 10, 0, -1, 0},
        {MOVER_PARTY, demo_data::kClearingJumpX, demo_data::kClearingJumpY, 3, 0, 10, 10, 0, 0, 0},
        {0, demo_data::kClearingBenchX, demo_data::kClearingBenchY + 1, 0, 0, demo_data::kClearingBenchX, demo_data::kClearingBenchY, 1, 0, 0},
        {0, demo_data::kClearingStoolX, demo_data::kClearingStoolY + 1, 0, 0, demo_data::kClearingStoolX, demo_data::kClearingStoolY, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " at (" << c.x << ", " << c.y << ") toward " << c.direction);
        MovementRecord r = mover(c.slot, c.x, c.y, c.facing, c.direction);
        EXPECT_NE(Move_figure_2D(&r), 0);
        EXPECT_EQ(r.x, c.x_after);
        EXPECT_EQ(r.y, c.y_after);
        EXPECT_EQ(r.dx, c.dx);
        EXPECT_EQ(r.dy, c.dy);
        EXPECT_EQ(r.pose, c.pose);
    }
    const auto party = reachable(demo_data::kClearingJumpX, demo_data::kClearingJumpY, 0, MOVER_PARTY);
    for (const auto& seat : {std::pair<int, int>{demo_data::kClearingBenchX, demo_data::kClearingBenchY},
                             {demo_data::kClearingBenchX + 1, demo_data::kClearingBenchY},
                             {demo_data::kClearingStoolX, demo_data::kClearingStoolY}})
        EXPECT_FALSE(party.count(seat)) << seat.first << "," << seat.second;
    EXPECT_TRUE(party.count({demo_data::kClearingX, demo_data::kClearingY}));
    big_figures = 0;
}

}  // namespace
