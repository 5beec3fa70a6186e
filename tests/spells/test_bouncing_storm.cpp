// The bouncing storm (class 3 spell 5) on the spell sandbox: its counts and
// damage by the strength, its events on the storm's ticks at 1, 3 and 15
// ticks a frame, the depth the first target's side gives, the draws in
// their order, the tint's blends, a frameless flash graphic, the balls held
// by reference, every early end, and golden frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "spells/spell_frame.h"
#include "src/combat/behaviours.h"
#include "src/combat/effect_builders.h"
#include "src/magic_targets.h"
#include "src/spell_handlers.h"
#include "tests/spells/watched_sandbox.h"
#include "zk/error.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

constexpr uint16_t kFlash = 43, kBall = 21, kCloud = 54;

// A storm object as a frame shows it.
struct Seen {
    uint32_t comob;
    int32_t x, y, z;
};

class Storm : public WatchedSandbox {
protected:
    // A fresh sandbox for the next case of a table.
    void restart() {
        if (started_) {
            TearDown();
            SetUp();
        }
        started_ = true;
    }

    // A monster the storm reaches unless its flags byte is 0; no resistance.
    static Record target(uint8_t flags = 0x01, uint16_t life = 200) {
        return monster(life).u8(kCharacterFlags, flags).u16(attribute_at(6), 0);
    }

    void cast_storm(uint16_t strength, uint32_t squares, uint16_t kind = TARGET_KIND_OTHER_SIDE) {
        frames_before_ = Frames_completed();
        cast(&Cast_spell_3_5, strength, *caster_, squares, 3, 5, kind);
    }

    // The handle of the last load of COMGFX0 n.
    static uint32_t loaded(uint16_t n) {
        uint32_t handle = 0;
        for (const LoadCall& l : Recorded_loads)
            if (l.file_type == EFFECT_GRAPHICS_FILE_TYPE && l.subfile == n) handle = l.handle;
        return handle;
    }
    // The objects in use that show COMGFX0 n of the storm's load.
    static std::vector<Seen> showing(uint16_t n) {
        std::vector<Seen> out;
        const uint32_t graphics = loaded(n);
        if (!graphics) return out;
        for (const COMOB& c : COMOB_pool)
            if ((c.Flags & COMOB_IN_USE) && c.Graphics == graphics) out.push_back({Game_ToGame(&c), c.X, c.Y, c.Z});
        return out;
    }

    // After every frame: how many objects of each kind it shows, and (in a
    // frame that ran no tick) where they stand as they were made.
    void watch() override {
        const uint32_t frame = Frames_completed() - frames_before_;
        for (uint16_t n : {kFlash, kBall, kCloud}) {
            const std::vector<Seen> now = showing(n);
            most_[n] = std::max(most_[n], now.size());
            if (now.empty() || first_seen_.count(n)) continue;
            first_seen_[n] = frame;
            if (Frame_steps.back() == 0) fresh_[n] = now;
        }
        if (on_frame_) on_frame_(frame);
    }

    // The Random_in_range calls, (low, high) only.
    static std::vector<std::pair<int32_t, int32_t>> range_bounds() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const RangeCall& c : Recorded_draws.ranges)
            if (c.kind == 1) out.emplace_back(c.a, c.b);
        return out;
    }
    static int count_sound(uint16_t sample) {
        return int(std::count_if(Recorded_sounds.begin(), Recorded_sounds.end(),
                                 [&](const SoundCall& s) { return s.sample == sample; }));
    }

    uint32_t frames_before_ = 0;
    std::map<uint16_t, size_t> most_;
    std::map<uint16_t, uint32_t> first_seen_;
    std::map<uint16_t, std::vector<Seen>> fresh_;
    std::function<void(uint32_t)> on_frame_;
    bool started_ = false;
};

// K1 flashes and balls and K2 clouds by the strength (8/6, 12/9, 16/12 at
// 1, 50, 100), and the damage by the strength that gets through:
// max(1, passed x 20 / 100). The sounds 261, 235 for the target, 241; at
// the end nothing of the storm is shown or loaded.
TEST_F(Storm, CountsAndDamageByStrength) {
    struct Case {
        uint16_t strength;
        size_t flashes, clouds;
        uint32_t damage;
    } cases[] = {{1, 8, 6, 1}, {9, 8, 6, 1}, {10, 8, 6, 2}, {50, 12, 9, 10}, {100, 16, 12, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        restart();
        most_.clear();
        auto& wolf = shown_monster(1, target(), 3, 1, 7);
        const std::vector<uint32_t> before = Alive_comobs();
        cast_storm(c.strength, square_bit(wolf));
        EXPECT_EQ(most_[kFlash], c.flashes);
        EXPECT_EQ(most_[kBall], c.flashes);
        EXPECT_EQ(most_[kCloud], c.clouds);
        ASSERT_EQ(Effects_of("damage").size(), 1u);
        EXPECT_EQ(Effects_of("damage")[0].args, (std::vector<uint32_t>{Participant_address(wolf), c.damage}));
        // The spell's own sounds (the hit's 268 comes with the damage).
        std::vector<uint16_t> sounds;
        for (const SoundCall& s : Recorded_sounds) {
            if (s.sample == 268) continue;
            sounds.push_back(s.sample);
            EXPECT_EQ(s.priority, 100);
            EXPECT_EQ(s.volume, 100);
        }
        EXPECT_EQ(sounds, (std::vector<uint16_t>{261, 235, 241}));
        for (uint16_t n : {kFlash, kBall, kCloud}) EXPECT_TRUE(showing(n).empty()) << n;
        EXPECT_TRUE(Game_errors().empty());
        settle();
        EXPECT_EQ(Alive_comobs(), before);
        EXPECT_EQ(End_battle(), "");
    }
}

// The storm's clock runs by ticks, whatever the frames: at 1, 3 and 15
// ticks a frame the flashes come with the frame of the storm's tick 1, the
// clouds with tick 11's, the balls with tick 21's, and the storm ends (the
// targets hit) with the frame of tick 101.
TEST_F(Storm, EventsFallOnTheStormsTicks) {
    struct Case {
        uint16_t ticks;
        uint32_t flashes, clouds, balls, end;
    } cases[] = {{1, 1, 11, 21, 101}, {3, 1, 4, 7, 34}, {15, 1, 1, 2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        restart();
        first_seen_.clear();
        auto& wolf = shown_monster(1, target(), 3, 1, 7);
        const uint16_t t = c.ticks;
        Script_ticks({SPELL_TICKS_100(t), SPELL_TICKS_10(t)});
        cast_storm(50, square_bit(wolf));
        // Made after the frame's ticks: first shown by the next frame.
        EXPECT_EQ(first_seen_[kFlash], c.flashes + 1);
        EXPECT_EQ(first_seen_[kCloud], c.clouds + 1);
        EXPECT_EQ(first_seen_[kBall], c.balls + 1);
        ASSERT_EQ(Effects_of("damage").size(), 1u);
        EXPECT_EQ(Effects_of("damage")[0].frame - frames_before_, c.end);
        EXPECT_TRUE(Game_errors().empty());
        settle();
        EXPECT_EQ(End_battle(), "");
    }
}

// Where the storm lies: around depth 0 when the first collected target is a
// monster, around -16000 (between -32000 and 0) when it is a party member.
// The flashes stand 16000 high, the clouds on the ground, and the balls
// start at the flash points. Seen in frames of no tick, right after each
// event.
TEST_F(Storm, TheFirstTargetsSideSetsTheDepth) {
    for (const bool party_first : {false, true}) {
        SCOPED_TRACE(party_first);
        restart();
        fresh_.clear();
        first_seen_.clear();
        auto& wolf = shown_monster(1, target(), 4, 4, 7);
        auto& ann = party_at(2, caster(60, 20, 0, 0), 1, 3);
        Script_ticks({1, 0, SPELL_TICKS_10(1), 0, SPELL_TICKS_10(1), 0});
        if (party_first) cast_storm(100, square_bit(ann) | square_bit(wolf), TARGET_KIND_OCCUPIED);
        else cast_storm(100, square_bit(wolf));
        const int32_t base = party_first ? -16000 : 0;
        ASSERT_EQ(fresh_[kFlash].size(), 16u);
        ASSERT_EQ(fresh_[kCloud].size(), 12u);
        ASSERT_EQ(fresh_[kBall].size(), 16u);
        bool beyond_other_side = false;
        for (uint16_t n : {kFlash, kCloud}) {
            for (const Seen& s : fresh_[n]) {
                EXPECT_GE(s.z, base - 16000) << n;
                EXPECT_LE(s.z, base + 16000) << n;
                EXPECT_GE(s.x, -19200);
                EXPECT_LE(s.x, 19200);
                EXPECT_EQ(s.y, n == kFlash ? 16000 : 0);
                beyond_other_side |= party_first ? s.z < -16000 : s.z > 0;
            }
        }
        EXPECT_TRUE(beyond_other_side);
        for (const Seen& b : fresh_[kBall]) {
            EXPECT_EQ(b.y, 16000);
            EXPECT_TRUE(std::any_of(fresh_[kFlash].begin(), fresh_[kFlash].end(),
                                    [&](const Seen& f) { return f.x == b.x && f.z == b.z; }));
        }
        // Both targets are hit after the one storm (the party member first).
        EXPECT_EQ(Effects_of("damage").size(), party_first ? 2u : 1u);
        settle();
        EXPECT_EQ(End_battle(), "");
    }
}

// The draws in their order: each flash's X and Z, each cloud's X and Z,
// the clouds' drift over ticks 12 to 21, then each ball's velocity X, Y,
// Z and its gravity, bounce and drag.
TEST_F(Storm, DrawsInTheirOrder) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    Script_ticks({SPELL_TICKS_10(1), SPELL_TICKS_10(1), 1});
    Recorded_draws = {};
    cast_storm(1, square_bit(wolf));
    std::vector<std::pair<int32_t, int32_t>> want;
    for (int i = 0; i < 8 + 6; i++) {
        want.emplace_back(-19200, 19200);
        want.emplace_back(-16000, 16000);
    }
    for (int i = 0; i < 10 * 6 * 2; i++) want.emplace_back(-250, 250);
    for (int i = 0; i < 8; i++)
        for (auto r : {std::pair{-150, 150}, {-250, -200}, {-150, 150}, {15, 20}, {50, 60}, {3, 4}})
            want.push_back(r);
    const auto got = range_bounds();
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector(got.begin(), got.begin() + std::ptrdiff_t(want.size())), want);
    settle();
}

// The monsters whose flags byte is 0 are spared (not affected); the others
// are hit in the order of the target list (rows, then columns), all after
// the same storm, each with its own sound 235.
TEST_F(Storm, FlagsByteZeroSparesAMonsterAndTheOthersAreHitInListOrder) {
    auto& a = shown_monster(1, target(0x01), 4, 0, 7);
    auto& spared = shown_monster(2, target(0x00), 0, 1, 7);
    auto& c = shown_monster(3, target(0x10), 2, 1, 7);
    cast_storm(60, square_bit(a) | square_bit(spared) | square_bit(c));
    const std::vector<EffectCall> hits = Effects_of("damage");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].args, (std::vector<uint32_t>{Participant_address(a), 12}));
    EXPECT_EQ(hits[1].args, (std::vector<uint32_t>{Participant_address(c), 12}));
    EXPECT_EQ(hits[0].frame, hits[1].frame);
    EXPECT_EQ(count_sound(235), 2);
    EXPECT_TRUE(Game_errors().empty());
    settle();
}

// The tint: blended every tick from 30 up to 40, down to 20 and up again
// by 1 (each bound shown twice, as the cycle turns there), 101 ticks of
// storm and 12 of the closing wait, then taken away with 0.
TEST_F(Storm, TheTintSwingsBetween20And40ThenGoes) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_10(1), 1, 1, 1});
    cast_storm(50, square_bit(wolf));
    std::vector<uint32_t> want;
    for (int32_t p = 30, step = 1; want.size() < 113;) {
        want.push_back(uint32_t(p));
        p += step;
        if (p > 40 || p < 20) {
            p -= step;
            step = -step;
        }
    }
    const std::vector<EffectCall> blends = Effects_of("palette");
    ASSERT_EQ(blends.size(), want.size() + 1);
    std::vector<uint32_t> got;
    for (size_t i = 0; i + 1 < blends.size(); i++) {
        const std::vector<uint32_t>& b = blends[i].args;
        EXPECT_EQ(std::vector(b.begin(), b.end() - 1), (std::vector<uint32_t>{0, 192, 160, 0, 0})) << i;
        got.push_back(b.back());
        // One blend per tick: with a tick a frame, one in each frame.
        if (i) {
            EXPECT_EQ(blends[i].frame, blends[i - 1].frame + 1) << i;
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(blends.back().args, (std::vector<uint32_t>{0, 192, 0, 0, 0, 0}));
    EXPECT_GT(blends.back().frame, Effects_of("damage").at(0).frame);
    settle();
}

// A flash graphic without frames runs one frame for its 20 ticks (with a
// count of 0 the frame run would delete the flashes at their first tick),
// and the storm goes on to its end.
TEST_F(Storm, AFramelessFlashGraphicRuns) {
    std::vector<data_test::Bytes> graphics;
    for (uint16_t n = 1; n <= LAST_SANDBOX_GRAPHIC; n++)
        graphics.push_back(Graphic_block(n == kFlash ? FRAMELESS_GRAPHIC : n));
    put_library("XLDLIBS/COMGFX0.XLD", graphics);
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    size_t flashes_at_tick_10 = 0;
    // The view reports each draw of a frame the graphic lacks ("Illegal
    // COMOB frame.", line 220); the storm itself reports nothing.
    int others = 0;
    const auto only_the_views = [&] {
        for (const auto& e : Game_errors()) others += e != std::pair<uint16_t, uint16_t>{25, 220};
        ERROR_ClearStack();
    };
    on_frame_ = [&](uint32_t frame) {
        if (frame == 10) flashes_at_tick_10 = showing(kFlash).size();
        only_the_views();
    };
    Script_ticks({SPELL_TICKS_10(1), SPELL_TICKS_10(1), 1});
    cast_storm(1, square_bit(wolf));
    EXPECT_EQ(flashes_at_tick_10, 8u);
    EXPECT_EQ(Effects_of("damage").size(), 1u);
    only_the_views();
    EXPECT_EQ(others, 0);
    settle();
    EXPECT_EQ(End_battle(), "");
}

// The storm holds its balls by reference: a ball that went before the end
// (here deleted and its record taken again by another COMOB) is not
// deleted a second time, and the newcomer stays.
TEST_F(Storm, ABallAlreadyGoneIsNotDeletedAgain) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    uint32_t taker = 0;
    on_frame_ = [&](uint32_t) {
        const std::vector<Seen> balls = showing(kBall);
        if (taker || balls.empty()) return;
        const uint32_t ball = balls.front().comob;
        Delete_COMOB(ball);
        std::vector<uint32_t> others;
        for (uint32_t c = Add_hidden_COMOB(); c; c = Add_hidden_COMOB()) {
            if (c == ball) {
                taker = c;
                break;
            }
            others.push_back(c);
        }
        for (uint32_t c : others) Delete_COMOB(c);
    };
    cast_storm(50, square_bit(wolf));
    ASSERT_NE(taker, 0u);
    EXPECT_TRUE(COMOB_at(taker)->Flags & COMOB_IN_USE);
    EXPECT_EQ(showing(kBall).size(), 0u);
    EXPECT_TRUE(Game_errors().empty());
    Delete_COMOB(taker);
    settle();
    EXPECT_EQ(End_battle(), "");
}

// Every early end: a graphic that cannot be loaded, the palette's COMOB or
// its cycle, a flash, cloud or ball or its behaviour refused by the pool
// (strength 1: COMOB 1 the palette's, 2-9 flashes, 10-15 clouds, 16-23
// balls; behaviours the same). No target is hit, the error stack is as
// before, nothing the storm made is left, a tint that ran is taken away,
// and nothing of it stays loaded.
TEST_F(Storm, AnEarlyEndLeavesNothingBehind) {
    struct Case {
        const char* what;
        uint16_t subfile;
        ComobPoolCall call;
        int n;
        bool tinted;
    } cases[] = {
        {"flash graphics", kFlash, COMOB_CALL_ADD, 0, false},
        {"ball graphics", kBall, COMOB_CALL_ADD, 0, false},
        {"cloud graphics", kCloud, COMOB_CALL_ADD, 0, false},
        {"palette's COMOB", 0, COMOB_CALL_ADD, 1, false},
        {"palette's cycle", 0, COMOB_CALL_ADD_BEHAVIOUR, 1, false},
        {"first flash", 0, COMOB_CALL_ADD, 2, true},
        {"last flash", 0, COMOB_CALL_ADD, 9, true},
        {"first flash's run", 0, COMOB_CALL_ADD_BEHAVIOUR, 2, true},
        {"first cloud", 0, COMOB_CALL_ADD, 10, true},
        {"last cloud's drift", 0, COMOB_CALL_ADD_BEHAVIOUR, 15, true},
        {"first ball", 0, COMOB_CALL_ADD, 16, true},
        {"first ball's bounce", 0, COMOB_CALL_ADD_BEHAVIOUR, 16, true},
        {"last ball's bounce", 0, COMOB_CALL_ADD_BEHAVIOUR, 23, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        auto& wolf = shown_monster(1, target(), 3, 1, 7);
        const std::vector<uint32_t> before = Alive_comobs();
        if (c.subfile) Fail_subfile(EFFECT_GRAPHICS_FILE_TYPE, c.subfile);
        else Fail_pool_call(c.call, c.n);
        cast_storm(1, square_bit(wolf));
        EXPECT_TRUE(Effects_of("damage").empty());
        EXPECT_EQ(count_sound(235) + count_sound(241), 0);
        EXPECT_TRUE(Game_errors().empty());
        // Right at the end, before any frame could end an object.
        EXPECT_EQ(Alive_comobs(), before);
        const std::vector<EffectCall> blends = Effects_of("palette");
        EXPECT_EQ(!blends.empty(), c.tinted);
        if (!blends.empty()) {
            EXPECT_EQ(blends.back().args, (std::vector<uint32_t>{0, 192, 0, 0, 0, 0}));
        }
        EXPECT_EQ(End_battle(), "");
    }
}

// Golden frames: a seeded storm at 1, 3, 0 and 15 ticks a frame draws the
// same pictures frame by frame (read back from the screen).
TEST_F(Storm, GoldenFrames) {
    auto& wolf = shown_monster(1, target(), 3, 1, 7);
    seed(5);
    Script_ticks({1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15, 1, 1, 3, 0, 15});
    cast_storm(70, square_bit(wolf));
    uint64_t folded = 1469598103934665603ull;
    for (uint64_t h : Frame_hashes) folded = (folded ^ h) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 66u);
    EXPECT_EQ(folded, 10738934060031276605ull);
    EXPECT_GT(std::set<uint64_t>(Frame_hashes.begin(), Frame_hashes.end()).size(), 10u);
    settle();
}

}  // namespace
