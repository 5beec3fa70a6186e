// Square queries on fixture maps: 2D flags from the icon records, 3D flags
// from the lab data, the combat background, placing and remembering the
// party, and the overload check before a step.
#include <gtest/gtest.h>

#include "support/event_trace.h"
#include "map_fixture.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/map/map_squares.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace map_test;

constexpr uint32_t kUnder = 0x00000180;           // icon 2: walls north and east
constexpr uint32_t kDropped = 0xF8000002 | 0x7C;  // icon 3: overlay bit 1 and more
constexpr uint32_t kOver = 0x48000400;            // icon 4: background 9, west wall

// Row 1: nothing; underlay 1; underlay 2 under a dropped overlay; both set.
// Row 2: an overlay beyond the records over underlay 2; underlay 2 alone;
//        underlay beyond the records; overlay 1 over underlay 4.
Bytes two_d_map(uint8_t default_background) {
    return map_data(4, 2,
                    {square_2d(0, 0), square_2d(0, 1), square_2d(3, 2), square_2d(4, 2),
                     square_2d(0x7FF, 2), square_2d(0, 2), square_2d(0, 0xFFF), square_2d(1, 4)},
                    false, default_background);
}

class Squares : public MapDir {};

TEST_F(Squares, TwoDFlagsComeFromOneIconNeverBoth) {
    install(two_d_map(6), icon_data({{kUnder}, {kDropped}, {kOver}}));
    struct Case {
        uint16_t x, y;
        uint32_t flags;
        const char* what;
    };
    const Case cases[] = {
        {1, 1, 0, "no icons"},
        {2, 1, 0, "underlay 1 is no icon"},
        {3, 1, kUnder, "overlay bit 1: exactly the underlay's flags"},
        {4, 1, kOver, "both icons: exactly the overlay's"},
        {1, 2, 0, "overlay beyond the records: flags 0, the underlay hidden"},
        {2, 2, kUnder, "underlay alone"},
        {3, 2, 0, "underlay beyond the records"},
        {4, 2, kOver, "overlay 1 is no icon"},
        {0, 1, 0, "x = 0"},
        {5, 1, 0, "x = width + 1"},
        {1, 0, 0, "y = 0"},
        {1, 3, 0, "y = height + 1"},
        {0xFFFF, 1, 0, "x = -1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get_square_flags(c.x, c.y), c.flags) << c.what;
        EXPECT_EQ(Get_3D_square_flags(c.x, c.y), 1u) << "2D map: " << c.what;
    }
    // Background: bits 27-31, else the header's default.
    EXPECT_EQ(Get_square_combat_background(4, 1), 9);
    EXPECT_EQ(Get_square_combat_background(3, 1), 6);
    EXPECT_EQ(Get_square_combat_background(1, 1), 6);
    EXPECT_EQ(claimed_handles(), 0);

    MapInfo.loaded = 0;
    EXPECT_EQ(Get_square_flags(4, 1), 0u);
    EXPECT_EQ(Get_3D_square_flags(4, 1), 1u);
    EXPECT_TRUE(data_test::error_lines().empty());
}

TEST_F(Squares, DefaultBackgroundMayItselfBeZero) {
    install(two_d_map(0), icon_data({{kUnder}, {kDropped}, {kOver}}));
    EXPECT_EQ(Get_square_combat_background(2, 2), 0);
    EXPECT_EQ(Get_square_combat_background(4, 2), 9);
}

TEST_F(Squares, SquaresBeyondAShortMapBlockReadAsEmpty) {
    Bytes map = two_d_map(0);
    map.resize(map.size() - 3 * 5);  // rows cut after square (3, 1)
    install(map, icon_data({{kUnder}, {kDropped}, {kOver}}));
    EXPECT_EQ(Get_square_flags(3, 1), kUnder);
    EXPECT_EQ(Get_square_flags(4, 1), 0u);
    EXPECT_EQ(Get_square_flags(2, 2), 0u);
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(Squares, ThreeDFlagsFromWallsAndFloors) {
    constexpr uint32_t kFloor1 = 0x10000010, kFloor2 = 0x20000020;
    constexpr uint32_t kWall0 = 0x00000008, kWall1 = 0x00000104, kWall2 = 0x18000004;
    // Wall 0 carries two 12-byte overlays, so wall 1 starts 40 bytes on.
    const Bytes lab = lab_data(2, {kFloor1, kFloor2}, 3, {{kWall0, 2}, {kWall1, 0}, {kWall2, 1}});
    const Bytes map = map_data(4, 2,
                               {{0, 1, 0}, {1, 2, 0}, {101, 1, 0}, {102, 1, 0},
                                {103, 2, 0}, {104, 1, 0}, {0, 0, 0}, {0, 3, 0}},
                               true, 4);
    install(map, {}, {}, lab);
    struct Case {
        uint16_t x, y;
        uint32_t flags, view;
        const char* what;
    };
    const Case cases[] = {
        {1, 1, kFloor1, 0, "floor 1"},
        {2, 1, kFloor2, 0, "object group on floor 2"},
        {3, 1, kWall0, 0, "wall 0"},
        {4, 1, kWall1, 4, "wall 1, past wall 0's overlays"},
        {1, 2, kWall2, 4, "wall 2"},
        {2, 2, kFloor1, 0, "wall index at the count: the floor"},
        {3, 2, 0, 0, "empty"},
        {4, 2, 0, 0, "floor beyond the count"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get_square_flags(c.x, c.y), c.flags) << c.what;
        EXPECT_EQ(Get_3D_square_flags(c.x, c.y), c.view) << c.what;
    }
    EXPECT_EQ(Get_square_combat_background(1, 2), 3);
    EXPECT_EQ(Get_square_combat_background(3, 1), 4);
    EXPECT_EQ(Get_3D_square_flags(5, 1), 1u);
    EXPECT_EQ(Get_3D_square_flags(1, 0), 1u);
    EXPECT_EQ(Get_square_flags(5, 1), 0u);
    // A wall count larger than the block holds: the walk stops at its end.
    Lab_wall_count = 200;
    EXPECT_EQ(Get_square_flags(2, 2), 0u);  // wall 3 is past the last record
    EXPECT_EQ(claimed_handles(), 0);
    EXPECT_TRUE(data_test::error_lines().empty());
}

TEST_F(Squares, PlacingAndRememberingThePartyByMapKind) {
    install(two_d_map(0), icon_data({{kUnder}}));
    Set_party_position(3, 2, 1);
    EXPECT_EQ(GameState.x, 3);
    EXPECT_EQ(GameState.y, 2);
    EXPECT_EQ(GameState.view_direction, 1);
    EXPECT_EQ(+camera_3d.angle, 0u);  // no camera in a 2D map
    EXPECT_EQ(Trigger_trace.map_count, 0u);  // no events
    // No range check either.
    Set_party_position(40, 0, 2);
    EXPECT_EQ(GameState.x, 40);

    view_scroll_x = 164;
    view_scroll_y = 72;
    Remember_party_position();
    EXPECT_EQ(MapInfo.previous_x, 40);
    EXPECT_EQ(MapInfo.previous_y, 0);
    EXPECT_EQ(MapInfo.previous_scroll_x, 164u);
    EXPECT_EQ(MapInfo.previous_scroll_y, 72u);

    MapInfo.is_3d = 1;
    square_size_3d = 512;
    Set_party_position(2, 2, 3);
    // The camera on the square's centre, facing west: a quarter turn left.
    EXPECT_EQ(+camera_3d.x, 512 + 256);
    EXPECT_EQ(+camera_3d.z, 256 + (MapInfo.height - 2) * 512);
    EXPECT_EQ(+camera_3d.angle, 1u << 28);
    camera_3d = Camera3D{7, 0x11234, 9, 0x5678, 4096u << 16, 165, 3};
    Remember_party_position();
    EXPECT_EQ(std::memcmp(MapInfo.previous_camera, &camera_3d, 16), 0);
    EXPECT_EQ(MapInfo.previous_x, 2);
    EXPECT_EQ(MapInfo.previous_scroll_x, 164u);  // the 2D fields untouched
}

class Overweight : public MapDir {
protected:
    void TearDown() override {
        for (int m = 1; m <= 6; m++) {
            PartyList[m] = 0;
            PartyMemberHandles[m - 1].character_data = 0;
        }
        Text_character = 0;
        Recorded_system_messages = {};
        MapDir::TearDown();
    }
    // Strength 0 carries nothing: such a member is overloaded.
    void join(uint16_t m, uint16_t strength) {
        party_test::Record r = party_test::character_record();
        r.u16(42, strength);
        const uint32_t h = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        loaded_.push_back(h);
        PartyList[m] = uint16_t(10 + m);
        PartyMemberHandles[m - 1].character_data = h;
    }
};

TEST_F(Overweight, FirstOverloadedMemberNamedOnceAndPositionRememberedAnyway) {
    install(two_d_map(0), icon_data({{kUnder}}));
    Recorded_system_messages = {};
    GameState.x = 2;
    GameState.y = 1;
    join(1, 5);
    join(3, 0);
    join(5, 0);
    EXPECT_EQ(Check_party_overweight(), 0);
    EXPECT_EQ(Text_character, PartyMemberHandles[2].character_data);
    EXPECT_EQ(Recorded_system_messages.count, 1u);
    EXPECT_EQ(Recorded_system_messages.last, 699);
    EXPECT_EQ(MapInfo.previous_x, 2);
    EXPECT_EQ(MapInfo.previous_y, 1);

    // Slot 3 empty again (its record stays): the next one in order counts.
    PartyList[3] = 0;
    EXPECT_EQ(Check_party_overweight(), 0);
    EXPECT_EQ(Text_character, PartyMemberHandles[4].character_data);
    PartyList[5] = 0;
    Recorded_system_messages = {};
    GameState.x = 4;
    EXPECT_EQ(Check_party_overweight(), 1);
    EXPECT_EQ(Recorded_system_messages.count, 0u);
    EXPECT_EQ(MapInfo.previous_x, 4);
}

}  // namespace
