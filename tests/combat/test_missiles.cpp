// Missiles of long-range attacks: the projectile type from the weapon and
// its ammunition, the picture by the direction of flight, the course and
// the screen side, and the flight counted down over the display updates
// with the update steps that each one ran.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "combat_frame_fixture.h"
#include "effect_fixture.h"
#include "src/combat/combat_view.h"
#include "src/combat/comshow.h"
#include "src/itmlogic.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

namespace {

using namespace combat_test;
using namespace frame_test;

enum MissileItem : uint16_t { BOW = 1, ARROW, BOLT, STONE, SLING, WAND, ITEM_COUNT = WAND };

// The missile as each frame found it, before the frame's update steps.
struct Seen {
    int32_t x, y, z, dx, dy, dz;
    uint32_t picture;  // sub-file of its graphics
    uint16_t nr_frames, size_x, size_y, hotspot_x, hotspot_y, mode;
    bool operator==(const Seen&) const = default;
};

class Missiles : public CombatFrames {
protected:
    void SetUp() override {
        CombatFrames::SetUp();
        // COMGFX0: sub-file n holds n % 4 + 1 frames.
        std::vector<data_test::Bytes> gfx;
        for (int n = 1; n <= 85; n++) {
            const std::string b = effect_test::graphics_block(std::vector<effect_test::Frame>(n % 4 + 1, {4, 2}));
            gfx.emplace_back(b.begin(), b.end());
        }
        put_library("XLDLIBS/COMGFX0.XLD", gfx);
        mount();
        // type, ammunition class, projectile type
        const struct { uint8_t type, kind, projectile; } items[ITEM_COUNT] = {
            {ITEM_TYPE_LONG_WEAPON, 1, 3}, {ITEM_TYPE_MISSILE, 1, 4}, {ITEM_TYPE_MISSILE, 2, 5},
            {8, 1, 6},                     {ITEM_TYPE_LONG_WEAPON, 0, 8}, {ITEM_TYPE_LONG_WEAPON, 0, 10},
        };
        std::string list(ITEM_DATA_SIZE * ITEM_COUNT, '\0');
        for (size_t i = 0; i < ITEM_COUNT; i++) {
            ItemData d{};
            d.type = items[i].type;
            d.ammunition_kind = items[i].kind;
            d.projectile_type = items[i].projectile;
            std::memcpy(&list[i * ITEM_DATA_SIZE], &d, sizeof d);
        }
        kept_list_ = Item_list_handle;
        Item_list_handle = handle_with(list);
        picture_ = handle_with(effect_test::graphics_block({{2, 2}}));
        Frame_watcher = [this] {
            if (missile_ && comob_test::In_use(missile_)) seen_.push_back(look(missile_));
        };
    }
    void TearDown() override {
        MEM_FreeMemory(Item_list_handle);
        MEM_FreeMemory(picture_);
        Item_list_handle = kept_list_;
        CombatFrames::TearDown();
    }

    static Seen look(uint32_t comob) {
        const COMOB& c = *COMOB_at(comob);
        const uint32_t picture = c.Graphics ? Game_ToHostAs<MemoryHandle>(c.Graphics)->user_value : 0;
        return Seen{c.X, c.Y, c.Z, c.dX, c.dY, c.dZ, picture, c.Nr_frames, c.Size_X, c.Size_Y,
                    c.Hotspot_X, c.Hotspot_Y, c.Draw_mode};
    }

    // Packets (slot, item) of one unit each.
    static Record carrying(Record r, const std::vector<std::pair<uint16_t, uint16_t>>& packets) {
        for (const auto& [slot, item] : packets) {
            const size_t at = Character_slot_offset(slot);
            r.u8(at, 1).u16(at + 4, item);
        }
        return r;
    }

    // A monster on (column, row) whose COMOB (a picture scaled to nothing)
    // puts its centre at (x, y, z).
    CombatParticipant& monster_with_centre(uint16_t n, uint16_t column, uint16_t row, int32_t x, int32_t y,
                                           int32_t z) {
        CombatParticipant& m = monster_at(n, monster(), column, row);
        m.comob = Add_COMOB();
        COMOB& c = *COMOB_at(m.comob);
        c.X = x, c.Y = y, c.Z = z + 1;
        c.Graphics = picture_;
        return m;
    }

    // Shows the missile and answers what the frames saw of it; the missile
    // is the next COMOB Add_COMOB hands out.
    std::vector<Seen> fly(uint32_t attacker, uint16_t column, uint16_t row, uint16_t slot) {
        seen_.clear();
        missile_ = 0;
        for (const COMOB& c : COMOB_pool)
            if (!(c.Flags & COMOB_IN_USE)) {
                missile_ = Game_ToGame(&c);
                break;
            }
        const int comobs = comobs_in_use();
        const int handles = allocated_handles();
        Show_missile(attacker, column, row, slot);
        EXPECT_EQ(comobs_in_use(), comobs) << "the missile outlived its flight";
        EXPECT_EQ(allocated_handles(), handles) << "the picture outlived the flight";
        EXPECT_EQ(claimed_handles(), 0);
        return seen_;
    }

    uint32_t kept_list_ = 0, missile_ = 0, picture_ = 0;
    std::vector<Seen> seen_;
};

// A party member in column 0 (centre -4000, 8000, -10999) shoots at the
// empty square (5, 0) (16000, 0, 12800): right and away, 32099 units.
TEST_F(Missiles, WhatIsShotFromWeaponAndAmmunition) {
    struct Case {
        const char* name;
        uint16_t slot;
        std::vector<std::pair<uint16_t, uint16_t>> packets;
        uint32_t picture;  // the type's first, right and away
        size_t frames;     // 32099 / (speed x 100)
    };
    const Case cases[] = {
        {"weapon slot 0: type 0", 0, {{4, BOW}, {6, ARROW}}, 51, 32},
        {"arrows of the bow's class: their type 4", 4, {{4, BOW}, {6, ARROW}}, 60, 21},
        {"bolts of another class: type 0", 4, {{4, BOW}, {6, BOLT}}, 51, 32},
        {"a stone of the class but no ammunition: type 0", 4, {{4, BOW}, {6, STONE}}, 51, 32},
        {"slot 6 empty: the bow's own type 3", 4, {{4, BOW}}, 58, 32},
        {"a sling needs nothing: its own type 8", 4, {{4, SLING}, {6, ARROW}}, 69, 26},
        {"an empty weapon slot: type 0", 4, {{6, ARROW}}, 51, 32},
        {"a weapon slot past the body: type 0", 12, {{12, SLING}}, 51, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        CombatParticipant& a = party_at(1, carrying(fighter(), c.packets), 0, 3);
        const std::vector<Seen> seen = fly(at(a), 5, 0, c.slot);
        ASSERT_EQ(seen.size(), c.frames);
        EXPECT_EQ(seen[0].picture, c.picture);
        EXPECT_EQ(Game_errors(), Errors{});
    }
}

TEST_F(Missiles, ProjectileTypeAboveNineIsReportedAndNothingFlies) {
    CombatParticipant& a = party_at(1, carrying(fighter(), {{4, WAND}}), 0, 3);
    EXPECT_TRUE(fly(at(a), 5, 0, 4).empty());
    EXPECT_EQ(Game_errors(), (Errors{{GAME_ERR_ILLEGAL_PROJECTILE, 1608}}));
    EXPECT_STREQ(Game_ToHostAs<const char>(reinterpret_cast<const GameErrorRecord*>(ERROR_stack[0].data)->file_name),
                 "src\\combat\\comshow");
    EXPECT_EQ(Frames, 0u);
}

// Type 0 by the missile's travel on the screen and in depth; monsters'
// centres from COMOBs scaled to nothing (their Z less 1).
TEST_F(Missiles, PictureByScreenSideAndDepth) {
    struct Case {
        const char* name;
        bool member;
        uint16_t column;  // the attacker's
        uint16_t target_column, target_row;
        Seen first;
        size_t frames;
    };
    const Case cases[] = {
        // d = sqrt(20000^2 + 8000^2 + 23799^2) = 32099
        {"member, right and away", true, 0, 5, 0, {-4000, 8000, -10999, 623, -249, 741, 51, 4, 150, 150, 50, 50, 0}, 32},
        {"member, left and away", true, 5, 0, 0, {4000, 8000, -10999, -623, -249, 741, 76, 1, 150, 150, 50, 50, 0}, 32},
        // d = sqrt(32000^2 + 14933^2) = 35312
        {"monster, right and towards", false, 0, 5, 3, {-16000, 0, 12800, 906, 0, -422, 75, 4, 150, 150, 50, 50, 0}, 35},
        {"monster, left and towards", false, 5, 0, 3, {16000, 0, 12800, -906, 0, -422, 52, 1, 150, 150, 50, 50, 0}, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const uint32_t attacker =
            c.member ? at(party_at(1, fighter(), c.column, 3))
                     : at(monster_with_centre(1, c.column, 0, c.column ? 16000 : -16000, 0, 12800));
        const std::vector<Seen> seen = fly(attacker, c.target_column, c.target_row, 0);
        ASSERT_EQ(seen.size(), c.frames);
        EXPECT_EQ(seen[0], c.first);
        // Moved by its velocity at every step; the last frame finds it one
        // step short of the flight's end.
        const Seen& last = seen.back();
        EXPECT_EQ(last.x, c.first.x + int32_t(c.frames - 1) * c.first.dx);
        EXPECT_EQ(last.z, c.first.z + int32_t(c.frames - 1) * c.first.dz);
    }
}

// At an occupied square the missile flies to the occupant's centre; a
// target at the start is no flight, a distance short of two steps one.
TEST_F(Missiles, FlightsToOccupantsAndShortFlights) {
    CombatParticipant& a = party_at(1, fighter(), 2, 3);  // (-800, 8000, -10999)
    CombatParticipant& m = monster_with_centre(1, 2, 1, -800, 9500, -10999 + 1500);
    monster_with_centre(2, 3, 1, -800, 9000, -10999 + 600);
    std::vector<Seen> seen = fly(at(a), 2, 1, 0);
    ASSERT_EQ(seen.size(), 2u) << "2121 units at 1000 a step";
    EXPECT_EQ(std::make_tuple(seen[0].dx, seen[0].dy, seen[0].dz), std::make_tuple(0, 707, 707));
    seen = fly(at(a), 3, 1, 0);
    ASSERT_EQ(seen.size(), 1u) << "1166 units: one step";
    EXPECT_EQ(std::make_tuple(seen[0].dx, seen[0].dy, seen[0].dz), std::make_tuple(0, 857, 514));
    // The monster shoots at its own square: velocity 0, no display update.
    Frames = 0;
    EXPECT_TRUE(fly(at(m), 2, 1, 0).empty());
    EXPECT_EQ(Frames, 0u);
}

// The flight is counted down by the steps each display update ran, in a
// signed word: 65541 steps fly 5, 32768 none.
TEST_F(Missiles, FlightCountsDownTheStepsOfEachUpdateInASignedWord) {
    struct Case {
        const char* name;
        int32_t distance;  // in X, at 1000 a step
        std::vector<uint16_t> steps;
        uint32_t frames;
    };
    const Case cases[] = {
        {"5 steps over frames of 2, 0, 2, 3", 5000, {2, 0, 2, 3}, 4},
        {"7 steps in one frame of 15", 7000, {15}, 1},
        {"65541 steps: 5", 65541000, {}, 5},
        {"32768 steps: none", 32768000, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The target square (5, 0): (16000, 0, 12800).
        CombatParticipant& m = monster_with_centre(1, 0, 0, 16000 - c.distance, 0, 12800);
        Step_script.assign(c.steps.begin(), c.steps.end());
        fly(at(m), 5, 0, 0);
        EXPECT_EQ(Frames, c.frames);
    }
}

// The view not animated, or another module on top: the flight ends after
// the first display update.
TEST_F(Missiles, FlightEndsWhenTheCombatFrameDoesNotRun) {
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    Combat_scene_animated = 0;
    const uint32_t before = UI_service_counters.update_display_calls;
    fly(at(a), 5, 0, 0);
    EXPECT_EQ(UI_service_counters.update_display_calls - before, 1u);
}

TEST_F(Missiles, MissileWithoutPictureIsNotFlown) {
    put_library("XLDLIBS/COMGFX0.XLD", std::vector<data_test::Bytes>(50, data_test::Bytes{1}));
    mount();
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    EXPECT_TRUE(fly(at(a), 5, 0, 0).empty());
    EXPECT_EQ(Frames, 0u);
    EXPECT_FALSE(Game_errors().empty()) << "the loader's entry stays";
}

TEST_F(Missiles, CourseVelocityAndFlightTime) {
    struct Case {
        int32_t to[3];
        uint16_t speed;
        int32_t velocity[3];
        uint32_t steps;
    };
    const Case cases[] = {
        {{3000, 4000, 0}, 10, {600, 800, 0}, 5},
        {{1500, 0, 0}, 10, {1000, 0, 0}, 1},
        {{500, 0, 0}, 10, {1000, 0, 0}, 1},
        {{0, 0, 0}, 10, {0, 0, 0}, 0},
        // 1414: the product first, truncated toward zero
        {{-1000, 1000, 0}, 10, {-707, 707, 0}, 1},
        // 700 x 100 taken as 16 bits: 4464
        {{0, 0, 100000}, 700, {0, 0, 4464}, 22},
        {{0, 0, 100000}, 0, {0, 0, 0}, 0},
        // Differences wrap at 32 bits: INT_MAX - (-2) is -2^31 + 1.
        {{INT_MAX, 0, 0}, 10, {-1000, 0, 0}, 2147483},
    };
    const uint32_t c = Add_COMOB();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to[0]);
        COMOB& m = *COMOB_at(c);
        m.X = k.to[0] == INT_MAX ? -2 : 0, m.Y = 0, m.Z = 0;
        m.dX = m.dY = m.dZ = 9;
        EXPECT_EQ(Set_COMOB_course(c, k.to[0], k.to[1], k.to[2], k.speed), k.steps);
        EXPECT_EQ(std::make_tuple(m.dX, m.dY, m.dZ), std::make_tuple(k.velocity[0], k.velocity[1], k.velocity[2]));
    }
    // An address outside the pool: error 13 at each operation's line.
    const uint32_t bad = Game_ToGame(&COMOB_pool[0]) - 1;
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    EXPECT_EQ(Aim_missile(at(a), bad, 5, 0, 10), 0u);
    EXPECT_EQ(Set_COMOB_course(bad, 0, 0, 0, 10), 0u);
    EXPECT_EQ(Is_left_on_screen(bad, 0, 0, 0), 0);
    EXPECT_EQ(Game_errors(), (Errors{{GAME_ERR_ILLEGAL_COMOB, 1652}, {GAME_ERR_ILLEGAL_COMOB, 1680},
                                     {GAME_ERR_ILLEGAL_COMOB, 1716}}));
}

TEST_F(Missiles, LeftOnScreenByProjectedColumn) {
    struct Case {
        const char* name;
        int32_t from[2], to[2];  // X, Z
        uint16_t left;
    };
    const Case cases[] = {
        {"one pixel left", {0, 0}, {-100, 0}, 1},
        {"inside the same pixel (truncated toward zero)", {0, 0}, {-99, 0}, 0},
        {"to the right", {0, 0}, {100, 0}, 0},
        {"deeper and further right, the same column", {1000, 0}, {2000, 14800}, 0},
        {"deeper and further right, one column less", {1000, 0}, {1999, 14800}, 1},
        {"at the eye's depth the divisor is 1", {1000, 0}, {-100, -14800}, 1},
    };
    const uint32_t c = Add_COMOB();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        COMOB_at(c)->X = k.from[0];
        COMOB_at(c)->Z = k.from[1];
        EXPECT_EQ(Is_left_on_screen(c, k.to[0], 123456, k.to[1]), k.left);
    }
}

}  // namespace
