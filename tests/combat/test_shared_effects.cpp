// The effects that combat spells share: the target list, the flash and
// sparks of a resisted spell, the sparkles over a party member and the
// spell missile with its halos, each played through the combat frame to
// its end; their loads, their pools and the error stack afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "combat_frame_fixture.h"
#include "effect_fixture.h"
#include "src/combat/behaviours.h"
#include "src/combat/effect_builders.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/magic.h"
#include "zk/mem.h"

namespace {

using namespace combat_test;
using namespace frame_test;
using effect_test::error_stack;

// A COMOB as the first frame found it.
struct Look {
    int32_t x, y, z, dx, dy, dz;
    uint16_t mode, size_x, size_y, lifetime, owned;
    uint32_t graphics;
    bool operator==(const Look&) const = default;
};
Look look(const COMOB& c) {
    return Look{c.X, c.Y, c.Z, c.dX, c.dY, c.dZ, c.Draw_mode, c.Size_X, c.Size_Y, c.Lifetime, c.Owned, c.Graphics};
}

std::vector<const Behaviour*> behaviours_of(uint32_t comob) {
    std::vector<const Behaviour*> out;
    for (const Behaviour& b : Behaviour_pool)
        if (b.COMOB == comob) out.push_back(&b);
    return out;
}
bool runs(const Behaviour* b, BehaviourHandler* handler) { return b->Handler == Game_RoutineId(handler); }

class SharedEffects : public CombatFrames {
protected:
    void SetUp() override {
        CombatFrames::SetUp();
        std::memcpy(Spark_velocity_ranges, Default_spark_velocity_ranges, sizeof Spark_velocity_ranges);
        put_graphics(30);
        for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++)
            particles_[i] = handle_with(effect_test::graphics_block(std::vector<effect_test::Frame>(i + 1, {4, 4})));
        effect_ = handle_with(effect_test::graphics_block(std::vector<effect_test::Frame>(3, {4, 4})));
        share_graphics();
        // The first frame's COMOBs in pool order.
        Frame_watcher = [this] {
            if (Frames != 1) return;
            for (const COMOB& c : COMOB_pool)
                if ((c.Flags & COMOB_IN_USE) && Game_ToGame(&c) != kept_) first_.push_back(look(c));
        };
    }
    void TearDown() override {
        for (uint32_t h : particles_) MEM_FreeMemory(h);
        MEM_FreeMemory(effect_);
        SpellRequest = {};
        CombatFrames::TearDown();
    }

    // COMGFX0 with sub-files 1 to `count`, sub-file n a block of n x 2 frames.
    void put_graphics(int count) {
        std::vector<data_test::Bytes> gfx;
        for (int n = 1; n <= count; n++) {
            const std::string b = effect_test::graphics_block(std::vector<effect_test::Frame>(n % 5 + 1, {uint16_t(n), 2}));
            gfx.emplace_back(b.begin(), b.end());
        }
        put_library("XLDLIBS/COMGFX0.XLD", gfx);
        mount();
    }

    // A monster whose COMOB (a picture scaled to nothing, kept out of the
    // looks) puts its centre at (x, y, z).
    CombatParticipant& monster_with_centre(int32_t x, int32_t y, int32_t z) {
        CombatParticipant& m = monster_at(1, monster(), 2, 1);
        m.comob = kept_ = Add_COMOB();
        COMOB& c = *COMOB_at(m.comob);
        c.X = x, c.Y = y, c.Z = z + 1;
        c.Graphics = Effect_graphics[0];
        return m;
    }

    // The battle's shared graphics, which emptying the COMOB world forgets.
    void share_graphics() {
        std::memcpy(Particle_graphics, particles_, sizeof particles_);
        Effect_graphics[0] = effect_;
    }
    void empty_world() {
        comob_test::Reset_COMOB_world();
        share_graphics();
    }

    static uint8_t loads_of(uint32_t handle) { return Game_ToHostAs<MemoryHandle>(handle)->loads; }

    std::vector<Look> first_;
    uint32_t kept_ = 0, particles_[PARTICLE_GRAPHICS_COUNT] = {}, effect_ = 0;
};

// A member's centre: (-4000, 8000, -10999) in column 0; the flash 1 deeper,
// a monster's 1 nearer.
TEST_F(SharedEffects, ResistanceFlashAndSparksBySide) {
    struct Case {
        const char* name;
        bool member;
        int32_t x, y, z;  // the flash
        VelocityRange dz;
    };
    const Case cases[] = {
        {"member", true, -4000, 8000, -10998, {50, 200}},
        {"monster", false, 3000, 9000, 4999, {-200, -50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        share_graphics();
        first_.clear();
        kept_ = 0;
        const uint32_t target = c.member ? at(party_at(1, fighter(), 0, 3)) : at(monster_with_centre(3000, 9000, 5000));
        const int handles = allocated_handles();
        Show_resistance_effect(target, 1);
        EXPECT_EQ(Steps, 64u);
        EXPECT_EQ(Frames, 64u);
        ASSERT_EQ(first_.size(), 76u) << "one flash and 5 x 15 sparks";
        const Look& flash = first_[0];
        EXPECT_EQ(std::make_tuple(flash.x, flash.y, flash.z, flash.mode, flash.size_x, flash.size_y, flash.owned),
                  std::make_tuple(c.x, c.y, c.z, 4, 200, 200, OWNED_GRAPHICS));
        EXPECT_EQ(Game_ToHostAs<MemoryHandle>(flash.graphics)->user_value, 30u);
        const int32_t points[5][3] = {{c.x + 1000, c.y, c.z}, {c.x, c.y + 1000, c.z}, {c.x, c.y, c.z},
                                      {c.x, c.y - 1000, c.z}, {c.x - 1000, c.y, c.z}};
        for (size_t i = 1; i < first_.size(); i++) {
            const Look& s = first_[i];
            SCOPED_TRACE(i);
            const int32_t* p = points[(i - 1) / 15];
            EXPECT_EQ(std::make_tuple(s.x, s.y, s.z, s.graphics), std::make_tuple(p[0], p[1], p[2], Particle_graphics[2]));
            EXPECT_TRUE(s.dx >= -200 && s.dx <= 200);
            EXPECT_TRUE(s.dy >= -100 && s.dy <= 100);
            EXPECT_TRUE(s.dz >= c.dz.min && s.dz <= c.dz.max);
        }
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(std::make_pair(Spark_velocity_ranges[a].min, Spark_velocity_ranges[a].max),
                      std::make_pair(Default_spark_velocity_ranges[a].min, Default_spark_velocity_ranges[a].max));
        EXPECT_EQ(Game_errors(), Errors{});
        // The flash's pulse: 320 x 210 % at most, gone well within 64 updates
        // together with its graphics.
        EXPECT_EQ(allocated_handles(), handles);
    }
}

TEST_F(SharedEffects, ResistanceFlashPulseAndFailures) {
    const uint32_t target = at(party_at(1, fighter(), 0, 3));
    // The flash's behaviour, as attached.
    Frame_watcher = [] {
        if (Frames != 1) return;
        const auto b = behaviours_of(Game_ToGame(&COMOB_pool[0]));
        ASSERT_EQ(b.size(), 1u);
        ASSERT_TRUE(runs(b[0], &Behave_pulse_size_then_delete));
        const auto& p = *reinterpret_cast<const PulseSizeThenDeleteState*>(b[0]->State);
        EXPECT_EQ(std::make_tuple(+p.Grow_X, +p.Grow_Y, +p.Max_X, +p.Max_Y, +p.Shrink_X, +p.Shrink_Y, +p.Min_X, +p.Min_Y),
                  std::make_tuple(2000, 250, 320, 210, 1000, 500, 2, 2));
    };
    Show_resistance_effect(target, 1);
    EXPECT_EQ(Frames, 64u);

    // Flag 0: nothing, no time.
    Frames = 0;
    Show_resistance_effect(target, 0);
    EXPECT_EQ(Frames, 0u);
    EXPECT_EQ(comobs_in_use(), 0);

    // Full pools: nothing reported, the graphics given back, and the wait
    // still taken once something was shown.
    Frame_watcher = nullptr;
    struct Case {
        const char* name;
        int comobs_left, behaviours_left;
        uint32_t frames;
    };
    const Case cases[] = {{"no COMOB", 0, 800, 0}, {"no behaviour", 800, 0, 0}, {"room for the flash only", 1, 800, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_world();
        const uint32_t holder = Add_COMOB();
        effect_test::fill_behaviours(c.behaviours_left, holder);
        effect_test::fill_comobs(c.comobs_left);
        const std::string errors = error_stack();
        const int handles = allocated_handles();
        Frames = 0;
        Show_resistance_effect(target, 1);
        EXPECT_EQ(error_stack(), errors);
        EXPECT_EQ(allocated_handles(), handles);
        EXPECT_EQ(Frames, c.frames);
        EXPECT_EQ(Spark_velocity_ranges[2].min, -200);
    }

    // Sub-file 30 missing: nothing shown, the loader's entry stays.
    put_graphics(20);
    MEM_ClearPersistentMemory();
    empty_world();
    Frames = 0;
    Show_resistance_effect(target, 1);
    EXPECT_EQ(Frames, 0u);
    EXPECT_EQ(comobs_in_use(), 0);
    EXPECT_FALSE(Game_errors().empty());
}

TEST_F(SharedEffects, SparklesFallOverAPartyMemberOnly) {
    const uint32_t member = at(party_at(1, fighter(), 2, 3));  // (-800, 8000, -10999)
    // Four updates a frame, so that the showers stay within the pools.
    Step_script.assign(32, 4);
    Show_target_sparkles(member, 50);
    EXPECT_EQ(Steps, 128u) << "96 updates, then 32";
    EXPECT_EQ(Frames, 32u);
    EXPECT_EQ(Game_errors(), Errors{});
    ASSERT_EQ(first_.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const int32_t x = -800 + (i == 1 ? 1000 : i == 2 ? -1000 : 0);
        EXPECT_EQ(first_[i], (Look{x, 16000, -10999, 0, 0, 0, 0, 25, 25, 0, 0, Effect_graphics[0]}));
    }
    // The emitters are gone and every falling sparkle left ends by itself.
    const auto count = [](BehaviourHandler* h) {
        return std::count_if(Behaviour_pool, Behaviour_pool + BEHAVIOUR_COUNT,
                             [&](const Behaviour& b) { return b.COMOB && runs(&b, h); });
    };
    EXPECT_EQ(count(&Behave_emit_falling_sparkles), 0);
    EXPECT_EQ(count(&Behave_falling_sparkle), int(Behaviour_count));
    for (const COMOB& c : COMOB_pool)
        if (c.Flags & COMOB_IN_USE) {
            EXPECT_NE(c.Lifetime, 0);
        }

    // A monster: nothing.
    empty_world();
    Frames = 0;
    Show_target_sparkles(at(monster_with_centre(0, 0, 0)), 50);
    EXPECT_EQ(Frames, 0u);
    EXPECT_EQ(comobs_in_use(), 1);

    // Full pools at each of the six allocations: nothing left, nothing reported.
    struct Case {
        int comobs_left, behaviours_left;
    };
    for (const Case c : {Case{0, 800}, Case{800, 0}, Case{1, 800}, Case{800, 1}, Case{2, 800}, Case{800, 2}}) {
        SCOPED_TRACE(testing::Message() << c.comobs_left << " COMOBs, " << c.behaviours_left << " entries");
        empty_world();
        const uint32_t holder = Add_COMOB();
        effect_test::fill_behaviours(c.behaviours_left, holder);
        effect_test::fill_comobs(c.comobs_left);
        const int comobs = comobs_in_use();
        const std::string errors = error_stack();
        Frames = 0;
        Show_target_sparkles(member, 50);
        EXPECT_EQ(error_stack(), errors);
        EXPECT_EQ(comobs_in_use(), comobs);
        EXPECT_EQ(Frames, 0u);
    }
}

// The caster in column 0 (-4000, 8000, -10999) aims at a point 10000 to its
// right: 20 updates of 500.
TEST_F(SharedEffects, SpellMissileWithHalosByStrength) {
    SpellRequest.Caster_participant = at(party_at(1, fighter(), 0, 3));
    // Graphics 18 already held once: every load the flight takes comes back.
    const uint32_t held = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, 18);
    ASSERT_NE(held, 0u);
    struct Case {
        uint16_t strength;
        uint16_t sizes[3];
    };
    // Outside the loop: the watcher still runs in the closer flight below.
    uint8_t loads_in_flight = 0;
    for (const Case& c : {Case{0, {106, 112, 118}}, Case{100, {126, 152, 178}}}) {
        SCOPED_TRACE(c.strength);
        first_.clear();
        Frames = 0;
        loads_in_flight = 0;
        Frame_watcher = [&] {
            if (Frames != 1) return;
            for (const COMOB& k : COMOB_pool)
                if (k.Flags & COMOB_IN_USE) first_.push_back(look(k));
            loads_in_flight = loads_of(held);
        };
        Launch_spell_missile(c.strength, 6000, 8000, -10999);
        EXPECT_EQ(Frames, 20u);
        ASSERT_EQ(first_.size(), 4u);
        EXPECT_EQ(first_[0], (Look{-4000, 8000, -10999, 500, 0, 0, 0, 100, 100, 20, OWNED_GRAPHICS, held}));
        for (int k = 1; k <= 3; k++) {
            SCOPED_TRACE(k);
            const Look& h = first_[k];
            EXPECT_EQ(std::make_tuple(h.dx, h.dy, h.dz, h.mode, h.size_x, h.size_y, h.lifetime, h.graphics),
                      std::make_tuple(500, 0, 0, 8, c.sizes[k - 1], c.sizes[k - 1], 20, held));
        }
        EXPECT_EQ(loads_in_flight, 5) << "the missile's load and one for each halo";
        EXPECT_EQ(comobs_in_use(), 0);
        EXPECT_EQ(loads_of(held), 1);
    }

    // Closer than one step: lifetime 1, gone after one update.
    first_.clear();
    Frames = 0;
    Launch_spell_missile(50, -3600, 8000, -10999);
    ASSERT_EQ(first_.size(), 4u);
    EXPECT_EQ(first_[0].lifetime, 1);
    EXPECT_EQ(first_[0].dx, 0);
    EXPECT_EQ(Frames, 1u);
    EXPECT_EQ(comobs_in_use(), 0);
    EXPECT_EQ(loads_of(held), 1);

    // Full pools: as far as the pools allow, nothing reported, every load back.
    Frame_watcher = nullptr;
    for (int left : {0, 1, 2}) {
        SCOPED_TRACE(left);
        empty_world();
        effect_test::fill_comobs(left);
        const int comobs = comobs_in_use();
        const std::string errors = error_stack();
        Launch_spell_missile(50, 6000, 8000, -10999);
        EXPECT_EQ(error_stack(), errors);
        EXPECT_EQ(comobs_in_use(), comobs) << "the missile and the halos made end with it";
        EXPECT_EQ(loads_of(held), 1);
    }
    MEM_FreeMemory(held);
}

TEST_F(SharedEffects, TargetListHoldsTwentyFour) {
    // Every square of the field: the occupied ones by address, the empty
    // ones as 0; the 25th and later are not stored.
    Spell_target_count = 0;
    for (uint32_t s = 0; s < COMBAT_SQUARES; s++) Collect_spell_target(s % 4 ? 0x1000 + s : 0, uint16_t(s % 6), uint16_t(s / 6), 50);
    EXPECT_EQ(Spell_target_count, SPELL_TARGET_LIST_SIZE);
    for (uint32_t s = 0; s < SPELL_TARGET_LIST_SIZE; s++) EXPECT_EQ(Spell_target_list[s], s % 4 ? 0x1000 + s : 0);
}

}  // namespace
