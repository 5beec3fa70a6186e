// Map 300's locked door and chest in the whole game, run by the play driver
// (prog_play_locks.cpp) on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Saved game 1 of a new game (prog_play_places' scenario save) with its
// hour made `hour`.
void write_saved_game_at(const kx_play_run::GameDir& dir, uint16_t hour) {
    const auto r = dir.run("prog_play_places", "save seed=1");
    ASSERT_TRUE(r.passed("saved")) << r.log();
    ASSERT_TRUE(kx_play_run::write_saved_game_word(dir, "SAVES/SAVE.001", 6, hour));
}

// What the player reads at Orla's Stall, by day (a new game at 8 o'clock)
// and at night (the game saved at midnight, continued): Tamsin's bars,
// with her life and spell points at half their maxima, show 10 pixels full
// and the full part lighter than the empty one (the spell bar by a
// contrast of 3 or more); the amounts over the pictures of her backpack
// (herbs, draughts, salves) and of the stall's torches read pixel for
// pixel, their digits standing out of each picture by a contrast of 3 or
// more; the merchant's gold heading reads beside its coin.
TEST(PlayLocks, BarsAmountsAndTheGoldHeadingReadByDayAndAtNight) {
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "at night" : "by day");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        if (night) write_saved_game_at(dir, 0);
        const auto r = dir.run(kProg, night ? "colours_continue seed=1 watchdog=6000" : "colours_day seed=1 watchdog=6000");
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("hour"), night ? "0" : "8");
        for (const char* bar : {"life", "spell"}) {
            EXPECT_EQ(r.value(std::string(bar) + "_bar_full"), "10") << bar;
            EXPECT_GT(std::atoi(r.value(std::string(bar) + "_bar_contrast_x10").c_str()), 10) << bar << "\n" << r.log();
        }
        EXPECT_GE(std::atoi(r.value("spell_bar_contrast_x10").c_str()), 30) << r.log();
        EXPECT_EQ(r.value("backpack_amounts"), "5,70,99,3,2") << r.log();
        EXPECT_EQ(r.value("stock_amounts"), std::to_string(demo_data::kMerchantTorches)) << r.log();
        for (const char* list : {"backpack", "stock"})
            EXPECT_GE(std::atoi(r.value(std::string(list) + "_amount_contrast_x10").c_str()), 30) << list << "\n" << r.log();
        EXPECT_EQ(r.value("gold_word"), "Gold");
        EXPECT_GE(std::atoi(r.value("gold_word_at").c_str()), 0) << r.log();
    }
}

// Every digit of an amount reads as itself, by day (a new game at 8
// o'clock) and at night (the game saved at midnight, continued): cut from
// the screen over the pictures of Tamsin's backpack in her inventory and
// at Orla's Stall and of the stall's stock, and drawn by the game over an
// empty slot of the inventory's backpack and of the stock for every item
// picture and the amounts 2 to 99, each digit matches its own glyph with
// no pixel of it missed, and by 7 mismatching pixels fewer than any other
// digit's, shifted by a pixel or not (the demo's font keeps every two
// digits 7 pixels apart, also shifted), reading as ink only the pixels that
// stand out of the ground around.
TEST(PlayLocks, EveryAmountsDigitsReadAsThemselvesByDayAndAtNight) {
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "at night" : "by day");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        if (night) write_saved_game_at(dir, 0);
        const auto r = dir.run(kProg, night ? "digits_continue seed=1 watchdog=6000" : "digits_day seed=1 watchdog=6000");
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("hour"), night ? "0" : "8");
        const struct {
            const char* name;
            int digits;  // at least: the amounts on show, or every item with 2 to 99
        } kReadings[] = {{"inventory", 6}, {"stall_backpack", 6}, {"stall_stock", 1},
                         {"inventory_every", demo_data::kDemoItemCount * 188}, {"stall_every", demo_data::kDemoItemCount * 188}};
        for (const auto& k : kReadings) {
            const std::string n = k.name;
            EXPECT_GE(std::atoi(r.value(n + "_digits").c_str()), k.digits) << n;
            EXPECT_EQ(r.value(n + "_misread"), "0") << n << ": " << r.value(n + "_worst");
            EXPECT_EQ(r.value(n + "_missed"), "0") << n << ": " << r.value(n + "_worst");
            EXPECT_GE(std::atoi(r.value(n + "_margin").c_str()), 7) << n << ": " << r.value(n + "_worst");
        }
    }
}

}  // namespace
