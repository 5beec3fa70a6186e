// The emitters driven as the combat screen drives them (a flagged first
// update per frame, catch-up updates without the flag, a compaction after
// each frame): rain rates and fields, sparks and ground flashes, the last
// copy of a carrier, twinkling motes and their shades, squash and bounce,
// and a seeded run of all of them against a recorded draw log.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_fixture.h"
#include "platform/clib_rand.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "src/xld_writer.h"

namespace {

using namespace combat_test;
using namespace behaviour_test;
using namespace effect_test;
using comob_test::In_use;

// Fixture for behaviours that depend on the global First_step_of_frame. Here Particle_graphics[i]
// has i + 2 frames, so even entry 0 has two and a drawn frame number can differ from 0.
class Emitters : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        ERROR_ClearStack();
        std::vector<xld_writer::Bytes> gfx(54);
        // Only the two sub-files that the emitted objects load get contents, 4 frames for 37 and 2
        // for 54. The other places stay empty and merely keep the numbering right.
        for (const int n : {37, 54}) {
            const std::string b = graphics_block(std::vector<Frame>(n == 37 ? 4 : 2, Frame{6, 6}));
            gfx[size_t(n - 1)].assign(b.begin(), b.end());
        }
        put_library("XLDLIBS/COMGFX0.XLD", gfx);
        mount();
        for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
            Particle_graphics[i] = handle_with(graphics_block(std::vector<Frame>(i + 2, Frame{4, 4})));
        First_step_of_frame = 0;
    }
    void TearDown() override {
        Game_rand_seam = nullptr;
        First_step_of_frame = 0;
        // The built flag is global. Left set, it would make the next test's mote emitter keep the
        // shades of this test instead of building its own.
        Mote_shades_built = 0;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }

    // One update, flagged or a catch-up one.
    static void update(bool flagged) {
        // The flag is raised for this one pass and lowered again, so nothing the test does between
        // updates runs as the first step of a frame.
        First_step_of_frame = flagged;
        Update_COMOBs();
        First_step_of_frame = 0;
    }
    // A combat frame: a flagged update, `catch_up` more, then the compaction.
    static void frame(int catch_up = 0) {
        // The order matters: emitters that add once per frame do so in the flagged pass, and the
        // compaction comes after the last update of the frame.
        update(true);
        for (int i = 0; i < catch_up; i++) update(false);
        Compact_COMOB_list();
    }
};

TEST_F(Emitters, RainOwesWhatItCannotAddYet) {
    // The rate counts hundredths of a drop per frame. At 250 the first frame adds 3 and owes 250 -
    // 300 = -50; the second has -50 + 250 = 200, adds 2 and owes 0. At 50 nothing falls until two
    // frames have added up to 100.
    struct Case {
        int32_t rate;
        std::vector<int> added;
        std::vector<int32_t> owed;
    };
    const Case cases[] = {
        {250, {3, 2, 3, 2}, {-50, 0, -50, 0}},
        {50, {0, 1, 0, 1}, {50, 0, 50, 0}},
        {100, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        comob_test::Reset_COMOB_world();
        Particle_graphics[0] = handle_with(graphics_block({{4, 4}, {4, 4}}));
        const uint32_t carrier = Active_COMOB();
        const uint32_t entry = Attach(carrier, 0, &Behave_rain_down, RainDownState{0, 16000, 0, c.rate, 0, {}, 0});
        for (size_t k = 0; k < c.added.size(); k++) {
            const int before = comobs_in_use();
            update(false);  // catch-up updates add nothing
            EXPECT_EQ(comobs_in_use(), before);
            update(true);
            EXPECT_EQ(comobs_in_use() - before, c.added[k]) << k;
            EXPECT_EQ(Behaviour_state<RainDownState>(entry)->Rate_accumulator, c.owed[k]) << k;
            Compact_COMOB_list();
        }
    }
}

TEST_F(Emitters, RainDropsFlyToTheGroundInsideTheField) {
    Game_srand(1993);
    Log_draws();
    const uint32_t carrier = Active_COMOB();
    Attach(carrier, 0, &Behave_rain_down, RainDownState{0, 0, 0, 300, 2, {}, 0});
    const uint32_t frames = GFX_GetFrameCount(Particle_graphics[0]);
    for (int f = 0; f < 40; f++) {
        const size_t seen = Seen_draws.log.size();
        update(true);
        // Mode 2: five draws for the points, the speed, the frame.
        EXPECT_EQ(Seen_draws.log.size() - seen, 3u * 7);
        // The seventh draw of each group, the frame number, must carry the tag of the behaviour
        // itself.
        for (size_t d = seen + 6; d < Seen_draws.log.size(); d += 7)
            EXPECT_EQ(Seen_draws.log[d].first, "Behave_rain_down");
        for (const COMOB& c : COMOB_pool) {
            // Picks the drops added by this update, which are in use but not yet flagged active.
            // Older drops have already moved and would no longer fit the start ranges below.
            if (!(c.Flags & COMOB_IN_USE) || (c.Flags & COMOB_ACTIVE) || &c == COMOB_at(carrier)) continue;
            ASSERT_TRUE(c.X >= -19200 && c.X <= 19200 && c.Z >= -16000 && c.Z <= 16000) << +c.X << " " << +c.Z;
            ASSERT_TRUE(c.Y >= 15950 && c.Y <= 16050);
            // The flight ends one step short of a target on the ground.
            const int64_t n = c.Lifetime;
            // Projects the drop to the end of its lifetime. The 64-bit n makes the products 64-bit
            // as well, so they cannot overflow.
            const int64_t x = c.X + c.dX * n, y = c.Y + c.dY * n, z = c.Z + c.dZ * n;
            // The 250 on either side leaves room for the one step by which the flight falls short.
            EXPECT_TRUE(x >= -19200 - 250 && x <= 19200 + 250 && z >= -16000 - 250 && z <= 16000 + 250);
            EXPECT_LE(std::abs(y), 250) << y;
            EXPECT_EQ(std::make_tuple(+c.Size_X, +c.Draw_mode, +c.Nr_frames, +c.Graphics),
                      std::make_tuple(75, 8, 0, Particle_graphics[0]));
            EXPECT_LT(+c.Frame, frames);
        }
        Compact_COMOB_list();
    }
}

TEST_F(Emitters, RainDropWithoutAFlightEndsAndAFullPoolKeepsTheDebt) {
    Log_draws();
    const uint32_t carrier = Active_COMOB();
    const uint32_t entry = Attach(carrier, 0, &Behave_rain_down, RainDownState{0, 0, 0, 100, 0, {}, 0});
    // Start and target on the centre: no step; speed 200; frame draw 5.
    Seen_draws.script = {10000, 1000, 100, 10000, 100, 0, 5};
    update(true);
    // The carrier took slot 0, so the first drop is in slot 1. Several tests below find the
    // emitted object this way.
    const COMOB& drop = COMOB_pool[1];
    ASSERT_TRUE(drop.Flags & COMOB_IN_USE);
    // With no distance to cover the lifetime is 1 rather than 0, and that is what lets the next
    // update remove the drop.
    EXPECT_EQ(std::make_tuple(+drop.X, +drop.Y, +drop.Z, +drop.Lifetime, +drop.dX, +drop.dY, +drop.dZ),
              std::make_tuple(0, 0, 0, 1, 0, 0, 0));
    EXPECT_EQ(+drop.Frame, 5 % GFX_GetFrameCount(Particle_graphics[0]));
    Compact_COMOB_list();
    update(false);
    EXPECT_FALSE(drop.Flags & COMOB_IN_USE);

    fill_comobs(0);
    ERROR_PushError(nullptr, "earlier", 0, nullptr);
    const std::string before = error_stack();
    Behaviour_state<RainDownState>(entry)->Rate = 250;
    update(true);
    // The earlier rate of 100 was paid off in full, so the balance was 0. With no free COMOB the
    // new 250 stays owed as a whole, and the failed attempt leaves no entry on the error stack.
    EXPECT_EQ(Behaviour_state<RainDownState>(entry)->Rate_accumulator, 250);
    EXPECT_EQ(error_stack(), before);
}

TEST_F(Emitters, SparksAtTheFlaggedUpdateGroundEffectsAtEvery) {
    const uint32_t carrier = Active_COMOB(1000, 2000, 3000);
    Attach(carrier, 0, &Behave_emit_sparks, EmitSparksState{5, 10, 20, 30, 3});
    update(false);
    EXPECT_EQ(comobs_in_use(), 1);
    update(true);
    ASSERT_EQ(comobs_in_use(), 4);
    for (int i = 1; i <= 3; i++) {
        const COMOB& s = COMOB_pool[i];
        // X and Z are the carrier's position plus the offset, 1000 + 10 and 3000 + 30. Y is the
        // given 20 alone; the carrier's height of 2000 is not added.
        EXPECT_EQ(std::make_tuple(+s.X, +s.Y, +s.Z, +s.Graphics), std::make_tuple(1010, 20, 3030, Particle_graphics[6]));
    }

    comob_test::Reset_COMOB_world();
    const uint32_t walker = Active_COMOB(1000, 2000, 3000);
    Attach(walker, 0, &Behave_emit_ground_effects, EmitGroundEffectsState{7, 10, 20, 30, 120, 15});
    update(false);
    update(false);
    update(true);
    // Three updates gave three effects, flagged or not, while the sparks above waited for the
    // flagged one.
    ASSERT_EQ(comobs_in_use(), 4);
    for (int i = 1; i <= 3; i++) {
        const COMOB& g = COMOB_pool[i];
        // Y is 0 whatever the carrier's height of 2000 and the given 20, as these effects stand on
        // the ground.
        EXPECT_EQ(std::make_tuple(+g.X, +g.Y, +g.Z, +g.Size_X, +g.Hotspot_Y), std::make_tuple(1010, 0, 3030, 120, 100));
    }
}

TEST_F(Emitters, AfterimageReplacesTheCarrierOnceItsLifetimeFallsBelowTheTrigger) {
    const uint32_t carrier = Active_COMOB(100, 200, 300);
    COMOB_at(carrier)->Lifetime = 20;
    const uint32_t look = Particle_graphics[3];
    const uint32_t entry = Attach(carrier, 0, &Behave_leave_afterimages,
                                  LeaveAfterimagesState{look, 5, 80, 60, -1000, -1500, 7, 0});
    // Seven frames of two updates each take the lifetime from 20 to 6, which shows that catch-up
    // updates count it down too.
    for (int f = 0; f < 7; f++) frame(1);  // down to 6, catch-up updates between
    update(true);
    // At 5 the lifetime equals the trigger and nothing happens yet. The copy is made only once it
    // is below.
    EXPECT_EQ(COMOB_at(carrier)->Lifetime, 5);
    EXPECT_EQ(comobs_in_use(), 1);
    update(true);  // 4: below the trigger
    ASSERT_EQ(comobs_in_use(), 2);
    // The carrier is not deleted inside its own behaviour. Its lifetime is cut to 1, and the next
    // update ends it.
    EXPECT_EQ(COMOB_at(carrier)->Lifetime, 1);
    EXPECT_EQ(Behaviour_state<LeaveAfterimagesState>(entry)->Done, -1);
    const COMOB& copy = COMOB_pool[1];
    // Nr_frames is 5 because Particle_graphics[3] has 3 + 2 frames here. Owned is 0: the look
    // belongs to the shared graphics and must survive the copy.
    EXPECT_EQ(std::make_tuple(+copy.X, +copy.Y, +copy.Z, +copy.Size_X, +copy.Size_Y, +copy.Draw_mode, +copy.Graphics,
                              +copy.Nr_frames, +copy.Lifetime, +copy.Owned),
              std::make_tuple(100, 200, 300, 80, 60, 7, look, 5, 0, 0));
    Compact_COMOB_list();
    update(false);
    EXPECT_FALSE(In_use(carrier));
    std::vector<int> sizes;
    // The limit of 200 ends the loop if the copy never goes. The update that frees the copy is
    // counted as well, since the size is noted after it.
    while (In_use(Game_ToGame(&COMOB_pool[1])) && sizes.size() < 200) {
        update(false);
        sizes.push_back(COMOB_pool[1].Size_X);
    }
    // 10 % less per update from 80 %, gone below 2 %.
    EXPECT_EQ(sizes.front(), 70);
    EXPECT_LE(sizes.size(), 9u);
    EXPECT_EQ(comobs_in_use(), 0);
}

TEST_F(Emitters, MoteShadesTravelUpAndDownTheGreys) {
    // Entry i holds colour 100 + i, so taking 100 from the mote's colour gives back the shade
    // index. Marking the table as built keeps it from being replaced.
    for (int i = 0; i < MOTE_SHADE_COUNT; i++) Mote_shades[i] = uint8_t(100 + i);
    Mote_shades_built = 1;
    const uint32_t mote = Active_COMOB(0, 50000, 0);
    // Marked as a child, so the flagged updates below shed no further motes and take no part in
    // the count of shades.
    Attach(mote, 0, &Behave_twinkling_mote, TwinklingMoteState{1, 5, 4});
    std::vector<int> shown;
    for (int i = 0; i < 9; i++) {
        update(true);
        shown.push_back(COMOB_at(mote)->Colour - 100);
    }
    // The shade is shown before it is stepped, so the first is 5. 13 + 4 would pass the last
    // shade, 16, so it stops there and the step turns round; at 0 it turns again.
    EXPECT_EQ(shown, (std::vector<int>{5, 9, 13, 16, 12, 8, 4, 0, 4}));
    // Out-of-range shades given by a caller read the nearest end.
    Attach(mote, 0, &Behave_twinkling_mote, TwinklingMoteState{1, 40, 0});
    update(false);
    EXPECT_LE(COMOB_at(mote)->Colour - 100, 16);
    // On the ground the mote goes.
    COMOB_at(mote)->Y = 0;
    update(false);
    EXPECT_FALSE(In_use(mote));
}

TEST_F(Emitters, MoteEmitterDrawsInOrderAndBuildsTheShadesEachBattle) {
    // A palette whose greys are 1 (dark) and 2 (light).
    const PaletteRecord saved = Current_palette;
    std::memset(Current_palette.colours, 0, sizeof Current_palette.colours);
    const uint8_t light[3] = {240, 240, 240}, dark[3] = {20, 20, 20}, red[3] = {250, 0, 0};
    std::memcpy(Current_palette.colours[1], dark, 3);
    std::memcpy(Current_palette.colours[2], light, 3);
    // Everything else is red, so that only entries 1 and 2 can match a grey.
    for (int i = 3; i < 256; i++) std::memcpy(Current_palette.colours[i], red, 3);
    std::memset(GFX_ColourExclusion, 0, sizeof GFX_ColourExclusion);
    // Entry 0 is still black after the clearing and would be a rival for the dark end, so it is
    // excluded from matching.
    GFX_ExcludeColours(0, 1);
    GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);

    const uint32_t carrier = Active_COMOB(1000, 2000, 3000);
    Attach(carrier, 0, &Behave_emit_drifting_motes);
    Log_draws();
    // Shade 7, r 2, sign down, X, Y, Z, dY, lifetime.
    Seen_draws.script = {2, 1, 20000, 1000, 100, 1000, 50, 7};
    // A catch-up update builds the shades but adds no mote and takes no draw, which is why the log
    // holds only eight entries after the flagged one.
    update(false);
    EXPECT_EQ(Mote_shades_built, 1);
    EXPECT_EQ(comobs_in_use(), 1);
    EXPECT_EQ(Mote_shades[0], 1);
    EXPECT_EQ(Mote_shades[16], 2);
    update(true);
    ASSERT_EQ(Seen_draws.log.size(), 8u);
    const COMOB& m = COMOB_pool[1];
    // Draws of 1000 for X and Z and 100 for Y are the middle of their ranges and leave the mote on
    // the carrier. dY is -200 + 50 = -150 and the lifetime 40 + 7 = 47.
    EXPECT_EQ(std::make_tuple(+m.X, +m.Y, +m.Z, +m.dY, +m.Lifetime, +m.Size_X, +m.Draw_mode, +m.Graphics, +m.Nr_frames),
              std::make_tuple(1000, 2000, 3000, -150, 47, 40, 8, Particle_graphics[0], 2));
    const Behaviour* twinkle = nullptr;
    for (const Behaviour& b : Behaviour_pool)
        if (b.COMOB == Game_ToGame(&COMOB_pool[1])) twinkle = &b;
    ASSERT_NE(twinkle, nullptr);
    const auto& t = *reinterpret_cast<const TwinklingMoteState*>(twinkle->State);
    EXPECT_EQ(std::make_tuple(+t.Is_child, +t.Shade, +t.Shade_step), std::make_tuple(0, 7, -4));

    // The next battle has its own palette: its first mote emitter rebuilds.
    std::swap(Current_palette.colours[1], Current_palette.colours[2]);
    GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);
    Init_COMOBs(1);  // no data: the loads fail after the battle's clearing
    ERROR_ClearStack();
    EXPECT_EQ(Mote_shades_built, 0);
    const uint32_t next = Active_COMOB();
    Attach(next, 0, &Behave_emit_drifting_motes);
    update(false);
    EXPECT_EQ(Mote_shades[0], 2);
    EXPECT_EQ(Mote_shades[16], 1);
    Current_palette = saved;
}

TEST_F(Emitters, ShedMoteDrawsInOrder) {
    for (int i = 0; i < MOTE_SHADE_COUNT; i++) Mote_shades[i] = uint8_t(100 + i);
    Mote_shades_built = 1;
    const uint32_t mote = Active_COMOB(0, 50000, 0);
    COMOB_at(mote)->dY = -300;
    Attach(mote, 0, &Behave_twinkling_mote, TwinklingMoteState{0, 5, 1});
    Log_draws();
    // Shed; X, Y, Z, k 10, lifetime, size, graphics 2, shade 9, sign up, 2.
    Seen_draws.script = {16384, 2000, 1000, 100, 3, 5, 20, 2, 4, 0, 1};
    update(true);
    ASSERT_EQ(Seen_draws.log.size(), 11u);
    const COMOB& s = COMOB_pool[1];
    // The shed mote starts where its parent is after moving, at 50000 - 300. Its fall is 10 %
    // slower, -270 instead of -300, and its colour is 100 plus shade 9.
    EXPECT_EQ(std::make_tuple(+s.X, +s.Y, +s.Z, +s.dY, +s.Lifetime, +s.Size_X, +s.Graphics, +s.Draw_mode, +s.Colour),
              std::make_tuple(0, 50000 - 300, 0, -270, 25, 40, Particle_graphics[2], 1, 109));
    // Catch-up updates and children shed nothing.
    Seen_draws.script = {};
    update(false);
    EXPECT_EQ(comobs_in_use(), 2);
}

// A squash-and-bounce state with its gravity, bounce and drag; what the
// behaviour keeps for itself starts cleared.
SquashAndBounceState squash_and_bounce(int16_t gravity, uint16_t bounce, uint16_t drag) {
    SquashAndBounceState s{};
    s.Gravity = gravity;
    s.Bounce = bounce;
    s.Drag = drag;
    return s;
}

TEST_F(Emitters, SquashAndBounce) {
    const uint32_t ball = Active_COMOB(0, 100, 0);
    COMOB_at(ball)->dY = -440;
    Attach(ball, 0, &Behave_squash_and_bounce, squash_and_bounce(10, 50, 0));
    Log_draws();
    update(false);  // Y 100 - 440, then dY -450 and the landing
    const auto& s = *Behaviour_state<SquashAndBounceState>(Game_ToGame(&Behaviour_pool[0]));
    // The landing happens in the very first update: Y goes to 100 - 440 = -340, and gravity makes
    // dY -450, which is kept for the rebound. The squash will go from 100 down to 70 in steps of
    // 10.
    EXPECT_EQ(std::make_tuple(+s.Phase, +s.Squash_step, +s.Squashed_size, +s.Rest_size, +s.Saved_dY),
              std::make_tuple(1, 10, 70, 100, -450));
    EXPECT_EQ(comobs_in_use(), 1 + 2 + 1);  // two sparks and a ground effect
    std::vector<int> sizes;
    // Set only after the landing, whose sparks take draws of their own. 30 % 51 - 25 gives the 5.
    Seen_draws.script = {30};  // the rebound's dX factor R(-25, 25) = 5
    for (int i = 0; i < 7; i++) {
        update(false);
        sizes.push_back(COMOB_at(ball)->Size_Y);
    }
    // The update that would show 90 reaches the rest size and rebounds.
    EXPECT_EQ(sizes, (std::vector<int>{100, 90, 80, 70, 80, 96, 96}));
    // The squash goes down by 10 per update to 70 and back up, but to a rest size of 96: each
    // bounce costs the ball 4 %.
    const COMOB& b = *COMOB_at(ball);
    // Bounce 50 returns half of 450, so dY is 225, less the gravity of 10 in the seventh update.
    // dX is 225 * 5 / 50 = 22 in integers.
    EXPECT_EQ(std::make_tuple(+s.Phase, +b.dY, +b.dX, +b.Size_X), std::make_tuple(0, 225 - 10, 225 * 5 / 50, 96));

    // Below 10 % the squash has no step: it springs back at once.
    comob_test::Reset_COMOB_world();
    const uint32_t small = Active_COMOB(0, 5, 0);
    COMOB_at(small)->Size_X = COMOB_at(small)->Size_Y = 20;
    COMOB_at(small)->dY = -100;
    Attach(small, 0, &Behave_squash_and_bounce, squash_and_bounce(10, 50, 0));
    for (int i = 0; i < 4 && In_use(small); i++) update(false);
    EXPECT_EQ(Behaviour_state<SquashAndBounceState>(Game_ToGame(&Behaviour_pool[0]))->Phase, 0);
    // The bounce took 4 from the size of 20. The remaining 16 is still above the limit of 14, but
    // another loss of 4 gives 12, and the ball goes.
    EXPECT_EQ(COMOB_at(small)->Size_Y, 16);
    // At 14 % or less it is gone.
    for (int i = 0; i < 100 && In_use(small); i++) update(false);
    EXPECT_FALSE(In_use(small));
}

// FNV-1a over the tags and values of the draws.
uint64_t fingerprint(const std::vector<std::pair<std::string, int32_t>>& log) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (const auto& [tag, value] : log) {
        // The tag is part of the hash, so a renamed tag changes the result even when all the
        // values stay the same.
        for (const char ch : tag) mix(uint8_t(ch));
        // The value goes in low byte first by shifting, so the result does not depend on the byte
        // order of the machine.
        for (int i = 0; i < 4; i++) mix(uint8_t(uint32_t(value) >> (8 * i)));
    }
    return h;
}

TEST_F(Emitters, SeededRunOfAllEmittersMatchesItsRecord) {
    // A fixed table marked as built keeps the run independent of the palette.
    for (int i = 0; i < MOTE_SHADE_COUNT; i++) Mote_shades[i] = uint8_t(i);
    Mote_shades_built = 1;
    Game_srand(116);
    Log_draws();
    const uint32_t rain = Active_COMOB();
    Attach(rain, 0, &Behave_rain_down, RainDownState{0, 16000, 0, 150, 1, {}, 0});
    const uint32_t sparks = Active_COMOB(0, 3000, 0);
    COMOB_at(sparks)->dX = 30;
    Attach(sparks, 0, &Behave_emit_sparks, EmitSparksState{7, 0, 0, 0, 1});
    const uint32_t ground = Active_COMOB(-5000, 0, 2000);
    Attach(ground, 0, &Behave_emit_ground_effects, EmitGroundEffectsState{5, 0, 0, 0, 80, 10});
    const uint32_t fading = Active_COMOB(100, 100, 100);
    COMOB_at(fading)->Lifetime = 150;
    Attach(fading, 0, &Behave_leave_afterimages, LeaveAfterimagesState{Particle_graphics[1], 30, 100, 100, -500, -500, 8, 0});
    const uint32_t motes = Active_COMOB(0, 20000, 0);
    Attach(motes, 0, &Behave_emit_drifting_motes);
    const uint32_t ball = Active_COMOB(0, 3000, 500);
    COMOB_at(ball)->dX = 20;
    Attach(ball, 0, &Behave_squash_and_bounce, squash_and_bounce(12, 80, 5));
    // Cycles through 0, 1 and 2 catch-up updates, 399 updates in all over the 200 frames, so
    // flagged and unflagged passes mix as they do at uneven frame rates.
    for (int f = 0; f < 200; f++) frame(f % 3);
    EXPECT_EQ(Seen_draws.log.size(), 32141u);
    // The hash depends on order, so it catches two swapped draws that leave the count the same.
    // The record holds only for this seed, this set-up and this pattern of updates; a deliberate
    // change to any draw needs new figures here and in the counts.
    EXPECT_EQ(fingerprint(Seen_draws.log), 15906054431246216951ull);
    EXPECT_EQ(comobs_in_use(), 270);
    EXPECT_EQ(behaviours_in_use(), 218);
    // With 270 COMOBs and 218 entries in use at the end, the run must still have left nothing on
    // the error stack.
    EXPECT_EQ(ERROR_num_errors, 0);
}

}  // namespace
