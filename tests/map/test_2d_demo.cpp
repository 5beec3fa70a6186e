// The 2D view over the demo game's map 300 and tile set: at the party's
// start and across the grove, the pond and the house, with figures standing
// among tree tops and under the arch, the view equals the reference
// rendering of the generated icon data.
#include <gtest/gtest.h>

#include "demo_data.h"
#include "map/map2d_fixture.h"

using namespace map2d_test;

namespace {

class DemoView : public Map2DTest {};

TEST_F(DemoView, MapThreeHundredMatchesTheReference) {
    demo_data::Tree t;
    demo_data::Build_demo_tree(&t);
    xld_writer::Library maps, icon_lib, gfx_lib;
    const Bytes& m = t.files["XLDLIBS/MAPDATA3.XLD"];
    const Bytes& i = t.files["XLDLIBS/ICONDAT0.XLD"];
    const Bytes& g = t.files["XLDLIBS/ICONGFX0.XLD"];
    ASSERT_TRUE(xld_writer::Parse(m.data(), m.size(), &maps));
    ASSERT_TRUE(xld_writer::Parse(i.data(), i.size(), &icon_lib));
    ASSERT_TRUE(xld_writer::Parse(g.data(), g.size(), &gfx_lib));
    const Bytes& map = maps.subfiles[0];
    std::vector<IconData> icons(icon_lib.subfiles[0].size() / 8);
    std::memcpy(icons.data(), icon_lib.subfiles[0].data(), icons.size() * 8);
    write_tile_set(1, icons, gfx_lib.subfiles[0]);
    const uint16_t w = map[4], h = map[5];
    std::vector<Square> squares(size_t(w) * h);
    for (size_t s = 0; s < squares.size(); s++) {
        const uint8_t* b = &map[10 + 320 + 3 * s];
        squares[s] = {uint16_t((b[1] & 15) << 8 | b[2]), uint16_t(b[0] << 4 | b[1] >> 4)};
    }
    make_map(w, h, 1, squares);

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
            if (u % 5 == 4) ASSERT_EQ(view_pixels(), reference_view(s.figures));
        }
    }
}

}  // namespace
