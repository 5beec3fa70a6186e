// Class 1 spell 9 on the sandbox: the share of the monsters taken, the
// opening at 10 ticks a frame, the batches of the reveal and the launch,
// the monster spared by its flag, the empty field, the missing graphics and
// golden frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "spells/spell_frame.h"
#include "src/spell_handlers.h"
#include "src/ui/colours.h"
#include "tests/spells/watched_sandbox.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

class Vortex : public WatchedSandbox {
protected:
    void SetUp() override {
        WatchedSandbox::SetUp();
        // Particles take their colours from the palette: no black in it.
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++) Current_palette.colours[i][c] = uint8_t(4 + (i * (c + 3)) % 250);
    }
    // Per frame: the range draws made before its end, and the vortex's X
    // size while its Y size is still the one it was made with.
    void watch() override {
        marks_.push_back(Recorded_draws.ranges.size());
        for (const COMOB& c : COMOB_pool)
            if ((c.Flags & COMOB_IN_USE) && c.Z == 32000 && c.Y == 8000 && c.X == 0 && c.Size_Y == 400 &&
                (c.Owned & OWNED_GRAPHICS) && (widths_.empty() || widths_.back() != c.Size_X))
                widths_.push_back(c.Size_X);
    }
    // Frames completed before the range draw at `index`.
    size_t frames_before(size_t index) const {
        return size_t(std::count_if(marks_.begin(), marks_.end(), [&](size_t m) { return m <= index; }));
    }
    void cast_vortex(uint16_t strength) { cast(&Cast_spell_1_9, strength, *caster_, 0, 1, 9); }
    // The index of the first (or last) range draw of (a, b).
    static std::ptrdiff_t draw_index(int32_t a, int32_t b, bool last) {
        const auto& r = Recorded_draws.ranges;
        auto match = [&](const RangeCall& c) { return c.kind == 1 && c.a == a && c.b == b; };
        if (!last) return std::find_if(r.begin(), r.end(), match) - r.begin();
        const auto it = std::find_if(r.rbegin(), r.rend(), match);
        return it == r.rend() ? -1 : std::ptrdiff_t(r.rend() - it) - 1;
    }
    std::vector<size_t> marks_;
    std::vector<uint16_t> widths_;
};

// 50 and 10 percent of 5 monsters take 2 and 1, 100 takes all; each taken
// one that does not resist is killed.
struct Share {
    uint16_t strength;
    size_t taken;
};
class VortexShare : public Vortex, public testing::WithParamInterface<Share> {};

TEST_P(VortexShare, TakesTheStrengthShareOfTheMonsters) {
    // Five monsters' flights take longer than the usual watch allows.
    ui_game::state.watchdog = 20000;
    for (uint16_t n = 1; n <= 5; n++) shown_monster(n, beast(30), uint16_t(n - 1), 1, 7);
    seed(GetParam().strength);
    Script_ticks({SPELL_TICKS_100(15), SPELL_TICKS_100(15), SPELL_TICKS_100(15)});
    cast_vortex(GetParam().strength);
    EXPECT_EQ(Effects_of("kill").size(), +GetParam().taken);
    EXPECT_TRUE(Game_errors().empty());
}
INSTANTIATE_TEST_SUITE_P(Strengths, VortexShare, testing::Values(Share{50, 2}, Share{10, 1}, Share{100, 5}));

// At 10 ticks a frame the vortex widens by 60 a frame from 1 and stops at
// exactly 500 (the frame after it runs no tick, so that the pulse that
// follows has not yet moved it).
TEST_F(Vortex, OpensToExactlyFiveHundred) {
    shown_monster(1, beast(30), 3, 1, 7);
    seed(2);
    Script_ticks({10, 10, 10, 10, 10, 10, 10, 10, 10, 0, SPELL_TICKS_100(10)});
    cast_vortex(100);
    const std::vector<uint16_t> opening = {1, 61, 121, 181, 241, 301, 361, 421, 481, 500};
    ASSERT_GE(widths_.size(), opening.size());
    EXPECT_EQ(std::vector<uint16_t>(widths_.begin(), widths_.begin() + opening.size()), opening);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
}

// P particles show up 7 a frame and start 5 a frame, a frame before each
// batch: ceil(P / 7) and ceil(P / 5) frames (599 would take 86 and 120).
TEST_F(Vortex, RevealsInSevensAndLaunchesInFives) {
    shown_monster(1, beast(30), 3, 1, 14);
    seed(3);
    cast_vortex(100);
    const auto shuffle = std::find_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                                      [](const RangeCall& c) { return c.kind == 1 && c.a == 0 && c.b > 7; });
    ASSERT_NE(shuffle, Recorded_draws.ranges.end());
    const size_t particles = size_t(shuffle->b) + 1;
    EXPECT_GT(particles, 20u);
    const size_t reveal =
        frames_before(size_t(draw_index(1, 3, false))) - frames_before(size_t(draw_index(0, shuffle->b, true)));
    const size_t launch = frames_before(size_t(draw_index(-2500, 2500, true))) -
                          frames_before(size_t(draw_index(-25, 25, true)));
    EXPECT_EQ(reveal, (particles + 6) / 7);
    EXPECT_EQ(launch, (particles + 4) / 5);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
}

// A sprite of 1798 x 5 opaque pixels splits into 599 cells of 3 x 3 (one
// short of the 600 the list holds): 86 frames of reveals, 120 of launches.
TEST_F(Vortex, FiveHundredNinetyNineParticles) {
    data_test::Bytes wide = {uint8_t(1798 & 0xFF), uint8_t(1798 >> 8), 5, 0, 0, 1};
    wide.resize(wide.size() + 1798 * 5, 20);
    put_library("XLDLIBS/MONGFX0.XLD", {wide});
    mount();
    shown_monster(1, beast(30), 3, 1, 1);
    seed(8);
    cast_vortex(100);
    const std::ptrdiff_t last_shuffle = draw_index(0, 598, true);
    ASSERT_GE(last_shuffle, 0) << "599 particles";
    EXPECT_EQ(frames_before(size_t(draw_index(1, 3, false))) - frames_before(size_t(last_shuffle)), 86u);
    EXPECT_EQ(frames_before(size_t(draw_index(-2500, 2500, true))) - frames_before(size_t(draw_index(-25, 25, true))),
              120u);
    EXPECT_EQ(Effects_of("kill").size(), 1u);
}

// A monster whose character flags have bit 7 is not affected at all.
TEST_F(Vortex, FlagBitSevenSparesAMonster) {
    auto spared = beast(30);
    spared.u8(kCharacterFlags, 0x80 | spared.bytes[kCharacterFlags]);
    CombatParticipant& kept = shown_monster(1, spared, 1, 1, 7);
    CombatParticipant& taken = shown_monster(2, beast(30), 4, 1, 7);
    seed(4);
    Script_ticks({SPELL_TICKS_100(15), SPELL_TICKS_100(15)});
    cast_vortex(100);
    const auto kills = Effects_of("kill");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(+kills[0].args[0], Participant_address(taken));
    EXPECT_NE(+kept.comob, 0u);
    EXPECT_EQ(+taken.comob, 0u);
    EXPECT_TRUE(Game_errors().empty());
}

// No monster on the field, or no vortex graphics: nothing is shown or
// harmed, and the error stack is as it was.
TEST_F(Vortex, EndsBeforeAnythingShows) {
    seed(5);
    cast_vortex(100);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_EQ(Frames_completed(), 0u);

    CombatParticipant& wolf = shown_monster(1, beast(30), 3, 1, 7);
    Fail_subfile(40, 57);
    cast_vortex(100);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_TRUE(Effects_of("kill").empty());
    EXPECT_NE(+wolf.comob, 0u);
    EXPECT_TRUE(Game_errors().empty());
}

// The whole cast, seeded and scripted, draws the frames pinned here: any
// change of order, position, size or draw mode shows in the read-back.
TEST_F(Vortex, GoldenFrames) {
    shown_monster(1, beast(30), 2, 1, 7);
    shown_monster(2, beast(30), 4, 2, 9);
    seed(6);
    Script_ticks({1, 1, 3, 0, 15, SPELL_TICKS_100(3), SPELL_TICKS_100(3)});
    cast_vortex(100);
    uint64_t h = 14695981039346656037ull;
    for (uint64_t f : Frame_hashes) h = (h ^ f) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 138u);
    EXPECT_EQ(h, 9121146754720371683ull);
}

}  // namespace
