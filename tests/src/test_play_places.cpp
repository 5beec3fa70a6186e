// Resting and the places of map 300 in the whole game, run by the play
// driver (prog_play_places.cpp) on demo directories written by demo_gen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/kx_play_run.h"

namespace {

const char kProg[] = "prog_play_places";

// A new game saved in slot 1 (scenario save), given 6 hours without rest
// so that the pop-up menu offers Rest.
void write_awake_game(const kx_play_run::GameDir& dir) {
    const auto r = dir.run(kProg, "save seed=1");
    ASSERT_TRUE(r.passed("saved")) << r.log();
    ASSERT_TRUE(kx_play_run::write_saved_game_word(dir, "SAVES/SAVE.001", 426, 6));
}

// Rest from the map pop-up menu: the sleep picture of PICTURE0 whole, at
// the screen's centre below the text window, map 300 (kind 1) sleeps 8
// hours, the one member eats 2 rations, no hours without rest are left.
TEST(PlayPlaces, RestFromThePopupMenu) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    write_awake_game(dir);
    const auto r = dir.run(kProg, "rest seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_TRUE(r.passed("PICTURE0 31"));
    EXPECT_EQ(r.value("start_hour"), "8");
    EXPECT_EQ(r.value("awake_hours"), "6");
    EXPECT_EQ(r.value("rest_picture_mismatches"), "0") << r.log();
    EXPECT_EQ(r.value("end_hour"), "16");
    EXPECT_EQ(r.value("hours_slept"), "8");
    EXPECT_EQ(r.value("rations_eaten"), "2");
    EXPECT_EQ(r.value("hours_without_rest"), "0");
}

// The inn's door touched from the path, answered with its own first label:
// 2.0 gold for the one living member, its done text, then 8 hours' sleep
// without rations; touched again and answered "Walk on": no window for five
// time steps while the party stands there; the food seller's door beside
// the same square: 3 rations for 3 x 0.5.
TEST(PlayPlaces, TheInnAndTheFoodSeller) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "inn seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("inn_at"), "12,76");
    EXPECT_EQ(r.value("inn_paid"), "20");
    EXPECT_EQ(r.value("inn_picture_mismatches"), "0") << r.log();
    EXPECT_EQ(r.value("inn_hours"), "8");
    EXPECT_EQ(r.value("inn_rations"), "0");
    EXPECT_EQ(r.value("inn_without_rest"), "0");
    EXPECT_EQ(r.value("inn_back"), "0");
    EXPECT_EQ(r.value("food_at"), "12,76");
    EXPECT_EQ(r.value("food_bought"), "3");
    EXPECT_EQ(r.value("food_paid"), "15");
}

// The places name themselves and each refuses with a reason the player
// reads on a click: at Dunstan's Forge the requester is titled with the
// forge's name, only Tamsin's broken bow may be chosen, a click on her
// torch puts "This item is not broken." in the status line and keeps the
// requester; the bow is mended for half its price (60 x 50 / 100). At the
// Lantern School its sign comes first; Lesser heal and Light are offered
// to the level-1 caster, a click on a known spell says "Already known.";
// Lesser heal is learned for its level (1) x 1.0 gold. The refused names
// (ink 6) read on the window's brown ground (a contrast of 3 or more,
// where ink 6 first drew 1.8) and stand apart from the offered ones by
// their red.
TEST(PlayPlaces, TheShopsNameThemselvesAndSayWhyTheyRefuse) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "shops seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("repairer_at"), "20,76");
    EXPECT_EQ(r.value("repair_title"), "Dunstan's Forge: which item needs mending?");
    EXPECT_EQ(r.value("repair_offered"), "18") << "the bow alone";
    EXPECT_EQ(r.value("repair_refusal"), "This item is not broken.");
    EXPECT_EQ(r.value("repair_still_open"), "1");
    EXPECT_EQ(r.value("repair_texts"), "Dunstan's Forge: as good as new.");
    EXPECT_EQ(r.value("bow_flags"), "0");
    EXPECT_EQ(r.value("repair_paid"), "30");
    EXPECT_EQ(r.value("teacher_at"), "17,76");
    EXPECT_EQ(r.value("teacher_sign"), "The Lantern School teaches spells to those who can cast them.");
    EXPECT_EQ(r.value("teacher_title"), "Learn which spell?");
    EXPECT_EQ(r.value("teacher_offered"), "9,21");
    EXPECT_EQ(r.value("teacher_refusal"), "Already known.");
    EXPECT_GE(std::atoi(r.value("refused_contrast_x10").c_str()), 30) << r.log();
    EXPECT_GE(std::atoi(r.value("refused_redness").c_str()), 20) << r.log();
    EXPECT_LE(std::abs(std::atoi(r.value("offered_redness").c_str())), 5) << r.log();
    EXPECT_EQ(r.value("teacher_texts"), "The Lantern School: the spell is yours.");
    EXPECT_EQ(r.value("lesser_heal_known"), "1");
    EXPECT_EQ(r.value("teacher_paid"), "10");
}

// A member the House of Mercy refuses (Tamsin, without a condition, in
// the "Wounded party" with Corwen poisoned and Ilsa at 0 life points)
// shows red around her portrait in its member requester: the slot's red
// tint is not covered by the portrait, whose ground is transparent. The
// offered members' slots (Corwen's and Ilsa's) show none, not one of them.
// So at the saved game's hour (day) and with the saved game's hour made
// midnight, when map 300 shows half its night palette and its colours hold
// no red.
TEST(PlayPlaces, ARefusedMemberShowsRedAroundItsPortraitByDayAndAtNight) {
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "at night" : "by day");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        if (night) {
            ASSERT_TRUE(kx_play_run::write_saved_game_word(dir, "SAVES/SAVE.098", 6, 0));
        }
        const auto r = dir.run(kProg, "mercy seed=1");
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("mercy_at"), "15,76");
        const int hour = std::atoi(r.value("mercy_hour").c_str());
        // The light of the hour: 50 by night (0-3), 175 or more by day (8-17).
        EXPECT_TRUE(night ? hour < 4 : hour >= 8 && hour <= 17) << "hour " << hour;
        EXPECT_EQ(r.value("mercy_refused"), "1");
        EXPECT_EQ(r.value("mercy_offered"), "2,3");
        EXPECT_GE(std::atoi(r.value("refused_slot_red").c_str()), 200) << r.log();
        EXPECT_EQ(r.value("offered_slot_red"), "0") << r.log();
        EXPECT_TRUE(r.passed("the requester closed")) << r.log();
    }
}

// The House of Mercy offers the "Wounded party"'s dead Ilsa (condition 0,
// which it does not cure) and, with her chosen, finds nothing to cure: no
// cure list and no text before the map stands alone again; she stays dead
// and the party pays nothing.
TEST(PlayPlaces, TheHouseOfMercyClosesWithoutAWordForTheDead) {
    kx_play_run::GameDir dir;
    ASSERT_TRUE(dir.ready());
    const auto r = dir.run(kProg, "mercy_dead seed=1");
    ASSERT_TRUE(r.ok()) << r.log();
    EXPECT_EQ(r.value("mercy_at"), "15,76");
    EXPECT_TRUE(r.passed("the map again")) << r.log();
    EXPECT_EQ(r.value("mercy_dead_lists"), "0");
    EXPECT_EQ(r.value("mercy_dead_texts"), "0");
    EXPECT_EQ(r.value("ilsa_conditions"), "1") << "Dead (bit 0) alone";
    EXPECT_EQ(r.value("gold_spent"), "0");
}

// The items of Dunstan's Forge's requester keep their colours at every
// hour: the game saved in slot 1 continued at its own hour (8) and with
// that hour made midnight, when map 300 shows half its night palette. Each
// slot draws its item's ITEMGFX picture pixel for pixel above the amount,
// and the screen shows each picture in the same colours at midnight as by
// day; the healing herb's stacks among them (once drawn in the map's
// greens, which midnight turned into black silhouettes).
TEST(PlayPlaces, TheForgesItemsKeepTheirColoursAtMidnight) {
    std::string by_day_items, by_day_herb;
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "at midnight" : "by day");
        kx_play_run::GameDir dir;
        ASSERT_TRUE(dir.ready());
        const auto saved = dir.run(kProg, "save seed=1");
        ASSERT_TRUE(saved.passed("saved")) << saved.log();
        if (night) {
            ASSERT_TRUE(kx_play_run::write_saved_game_word(dir, "SAVES/SAVE.001", 6, 0));
        }
        const auto r = dir.run(kProg, "forge seed=1");
        ASSERT_TRUE(r.ok()) << r.log();
        EXPECT_EQ(r.value("forge_hour"), night ? "0" : "8");
        EXPECT_EQ(r.value("forge_mismatches"), "0") << r.log();
        EXPECT_GE(std::atoi(r.value("forge_herbs").c_str()), 1) << r.value("forge_items");
        EXPECT_FALSE(r.value("forge_herb_colours").empty());
        if (!night) {
            by_day_items = r.value("forge_items"), by_day_herb = r.value("forge_herb_colours");
            continue;
        }
        EXPECT_EQ(r.value("forge_herb_colours"), by_day_herb);
        EXPECT_EQ(r.value("forge_items"), by_day_items);
    }
}

}  // namespace
