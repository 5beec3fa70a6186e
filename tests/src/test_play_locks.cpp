// Map 300's locked door and chest in the whole game, run by the play driver
// (prog_play_locks.cpp) on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <string>

#include "support/kx_play_run.h"
#include "tools/demo_gen/demo_data.h"

namespace {

const char kProg[] = "prog_play_locks";

// Touch on the door opens its screen over PICTURE0 18; Tamsin's key dropped
// on the padlock opens it and sets the door's bit. Touch on the chest opens
// its lock screen (PICTURE0 13), the key opens it, the chest screen follows
// (PICTURE0 12, its items' pictures); the charm taken out is gone from
// CURRENT's CHESTDT0 once the screen is left and from the game saved then,
// and the chest's bit is set.
TEST(PlayLocks, TouchOpensTheDoorAndTheChestWithTheKeyAndTheChestIsWrittenBack) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "locks seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("at"), std::to_string(demo_data::kLockStandX) + "," + std::to_string(demo_data::kLockStandY));
    EXPECT_EQ(r.value("door_picture_mismatches"), "0");
    EXPECT_EQ(r.value("door_bit"), "1");
    EXPECT_EQ(r.value("key_kept"), "1");
    EXPECT_EQ(r.value("lock_picture_mismatches"), "0");
    EXPECT_EQ(r.value("chest_picture_mismatches"), "0") << r.log();
    for (const char* slot : {"pick slot", "charm slot"}) EXPECT_TRUE(r.passed(slot)) << slot;
    EXPECT_EQ(r.value("charm_in_backpack"), "1");
    EXPECT_EQ(r.value("chest_bit_before_leaving"), "0") << "the event sets it after the screens";
    EXPECT_EQ(r.value("chest_bit"), "1");
    EXPECT_EQ(r.value("stored_slot_1"), std::to_string(demo_data::kLockPickItem));
    EXPECT_EQ(r.value("stored_slot_2"), "0");
    EXPECT_EQ(r.value("saved_slot_1"), std::to_string(demo_data::kLockPickItem)) << "the game saved";
    EXPECT_EQ(r.value("saved_slot_2"), "0");
    EXPECT_EQ(r.value("new_errors"), "0") << r.value("errors");
}

// The locked door leads somewhere: left shut, its hedge square bars the
// party's way east; opened with the key, it is an archway the party walks
// through onto the grass beyond the hedge.
TEST(PlayLocks, TheOpenedDoorLetsThePartyThroughTheHedge) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "door_way seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    using namespace demo_data;
    EXPECT_EQ(r.value("at"), std::to_string(kLockStandX) + "," + std::to_string(kLockDoorY));
    EXPECT_EQ(r.value("shut_x"), std::to_string(kLockStandX)) << "the shut door lets nobody through";
    EXPECT_EQ(r.value("door_bit"), "1");
    EXPECT_EQ(r.value("through"), std::to_string(kLockDoorX + 1) + "," + std::to_string(kLockDoorY)) << r.log();
    EXPECT_EQ(r.value("new_errors"), "0");
}

// Touch on the kind-7 merchant's square opens the merchant screen over the
// generated stock; one torch bought flies to Tamsin's portrait, costs its
// price and lands in her backpack; the lowered stock is written back and saved.
TEST(PlayLocks, TheMerchantSellsATorchAndKeepsTheLoweredStock) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "merchant seed=1 watchdog=6000");
    ASSERT_TRUE(r.ok()) << r.log();
    for (const char* slot : {"herb slot", "torch slot"}) EXPECT_TRUE(r.passed(slot)) << slot;
    EXPECT_EQ(r.value("flight_to_portrait"), "1");
    EXPECT_EQ(r.value("gold_paid"), "5") << "the torch's price at 100 percent";
    EXPECT_EQ(r.value("torches_gained"), "1");
    EXPECT_EQ(r.value("stored_torches"), std::to_string(demo_data::kMerchantTorches - 1));
    EXPECT_EQ(r.value("stored_herbs"), "255");
    EXPECT_EQ(r.value("saved_torches"), std::to_string(demo_data::kMerchantTorches - 1)) << "the game saved";
    EXPECT_EQ(r.value("new_errors"), "0");
}

}  // namespace
