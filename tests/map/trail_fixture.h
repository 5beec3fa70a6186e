// Party members for the trail and movement tests: character data with a
// figure number, figure graphics in PARTKL0.XLD / PARTGR0.XLD (6-byte
// header, then frames), and a small map.
#pragma once

#include <vector>

#include "map/map2d_fixture.h"
#include "platform/clib_rand.h"
#include "src/map/2d_path.h"
#include "src/party.h"
#include "src/prtlogic.h"

namespace trail_test {

using data_test::Bytes;

// Figure graphics: width, height, then 16 frames whose pixels are the
// frame number + 1.
inline Bytes figure_graphics(uint16_t w, uint16_t h) {
    Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0};
    for (int f = 0; f < 16; f++) b.insert(b.end(), size_t(w) * h, uint8_t(f + 1));
    return b;
}

class PartyTest : public map2d_test::Map2DTest {
protected:
    void SetUp() override {
        Map2DTest::SetUp();
        follower_count = 0;
        trail_head = 0;
        party_pose = 0;
        party_hidden = 0;
        big_figures = 0;
        // Sub-files count from 1: figures 1 and 2 small (16 x 32), 3 a header cut
        // short; figure 1 big (32 x 48).
        put_library("XLDLIBS/PARTKL0.XLD", {figure_graphics(16, 32), figure_graphics(16, 32), Bytes{16, 0, 32, 0}});
        put_library("XLDLIBS/PARTGR0.XLD", {figure_graphics(32, 48)});
        mount();
    }
    void TearDown() override {
        Exit_party_figures();
        for (uint16_t m = 1; m <= 6; m++) {
            PartyMemberHandles[m - 1].character_data = 0;
            PartyList[m] = 0;
        }
        PartyList[0] = 0;
        for (uint32_t h : characters_) MEM_FreeMemory(h);
        characters_.clear();
        follower_count = 0;
        big_figures = 0;
        Map2DTest::TearDown();
    }
    // Member m (slot and character m) with figure `figure`; dead when !alive.
    void member(uint16_t m, uint8_t figure = 1, bool alive = true) {
        std::string c(CHARACTER_DATA_SIZE, '\0');
        c[9] = char(figure);
        c[42] = 30;  // strength: the member can carry what it has
        if (!alive) c[30] = 1;
        const uint32_t h = handle_with(c);
        characters_.push_back(h);
        PartyMemberHandles[m - 1].character_data = h;
        PartyList[m] = m;
    }
    void party_at(uint16_t x, uint16_t y, uint16_t view_direction, uint16_t active = 1) {
        GameState.x = x;
        GameState.y = y;
        GameState.view_direction = view_direction;
        PartyList[0] = active;
    }
    // An open map of w x h squares, small figures unless tile set 3.
    void open_map(uint16_t w, uint16_t h, uint8_t tile_set = 1) {
        make_map(w, h, tile_set, std::vector<map2d_test::Square>(size_t(w) * h, map2d_test::Square{0, 0}));
        big_figures = tile_set == 3;
    }
    std::vector<uint16_t> positions() const {
        std::vector<uint16_t> p;
        for (uint16_t i = 0; i < follower_count; i++) p.push_back(party_followers[i].position);
        return p;
    }
    std::vector<uint16_t> members() const {
        std::vector<uint16_t> p;
        for (uint16_t i = 0; i < follower_count; i++) p.push_back(party_followers[i].member);
        return p;
    }

private:
    std::vector<uint32_t> characters_;
};

}  // namespace trail_test
