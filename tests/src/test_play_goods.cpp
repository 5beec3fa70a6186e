// Map 300's squares of the party's goods in the whole game, run by the play
// driver (prog_play_goods.cpp) on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <string>

#include "support/kx_play_run.h"
#include "tools/demo_gen/demo_data.h"

namespace {

const char kProg[] = "prog_play_goods";

// The trap bites (attribute 5 made 0 for it, then given back), the spring
// fills the life points again, the stump's text names its gold, which then
// flies to Tamsin's portrait (its picture read back in every frame) and is
// counted, the unlocked gate (a door event) lets the party through at once
// (result 3: no door bit set), the empty open-at-once box (a chest event)
// that is not kept closes its screen on the
// first frame (result 4: no chest bit, its chain kept), both branch to their
// "open" texts (none of the three shows a window again while the party
// stands on it), and the torch used on the square west of them becomes a healing
// herb; each text read back against FONTS0.
TEST(PlayGoods, TrapSpringSimpleChestDoorChestAndUsedItem) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "goods seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("row"), std::to_string(demo_data::kGoodsY));
    EXPECT_EQ(r.value("trap_at"), std::to_string(demo_data::kTrapX));
    for (const char* step : {"trap", "spring", "stump", "door", "chest"})
        EXPECT_TRUE(r.passed(std::string(step) + " text")) << step << "\n" << r.log();
    // Told once a visit: nothing comes back while the party stands there.
    for (const char* step : {"spring", "door", "chest"}) EXPECT_EQ(r.value(std::string(step) + "_back"), "0") << step;
    const int life = std::stoi(r.value("life_before"));
    const int hurt = life - std::stoi(r.value("life_after_trap"));
    EXPECT_GE(hurt, demo_data::kTrapDamage / 2);
    EXPECT_LE(hurt, int(demo_data::kTrapDamage));
    EXPECT_EQ(r.value("attribute_5"), std::to_string(demo_data::kTrapAttribute));
    EXPECT_EQ(r.value("trap_again"), "0");
    EXPECT_EQ(r.value("life_later"), r.value("life_after_trap"));
    EXPECT_EQ(r.value("life_after_spring"), std::to_string(life));
    EXPECT_EQ(r.value("chest_at"), std::to_string(demo_data::kSimpleChestX));
    const int gained = std::stoi(r.value("gold_after")) - std::stoi(r.value("gold_before"));
    EXPECT_EQ(gained, demo_data::kSimpleChestGold);
    // The stump's words, read on the screen above, name the gold gained in
    // whole coins (the game counts tenths of a coin).
    const std::string stump = demo_data::kStumpWords;
    const size_t unit = stump.rfind(" gold");
    ASSERT_NE(unit, std::string::npos) << stump;
    const size_t number = stump.rfind(' ', unit - 1) + 1;
    EXPECT_EQ(gained, 10 * std::stoi(stump.substr(number, unit - number))) << stump;
    EXPECT_GE(std::stoi(r.value("flight_frames")), 5);
    EXPECT_EQ(r.value("flight_to"), r.value("portrait_centre")) << "to the leader's portrait";
    // Every refresh of the flight shows the gold picture at the overlay's
    // place, the first one too (no copy of the map's view over it).
    EXPECT_EQ(r.value("flight_matched"), r.value("flight_frames")) << r.value("flight_missed");
    EXPECT_EQ(r.value("door_state"), "3");
    EXPECT_EQ(r.value("door_number"), std::to_string(demo_data::kDoorNumber));
    EXPECT_EQ(r.value("door_flag"), "0");
    EXPECT_EQ(r.value("chest_state"), "4");
    EXPECT_EQ(r.value("chest_number"), std::to_string(demo_data::kChestNumber));
    EXPECT_EQ(r.value("chest_flag"), "0");
    // The torch used on the square west: gone from body slot 4, a herb more.
    EXPECT_EQ(r.value("use_from"), std::to_string(demo_data::kUseSquareX + 1));
    EXPECT_TRUE(r.passed("herb text")) << r.log();
    EXPECT_EQ(r.value("body_4"), "0");
    EXPECT_EQ(r.value("herbs_gained"), "1");
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace
