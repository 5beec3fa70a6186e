// Class 0 spell 20 on the sandbox: the glow size from the frame, the rows
// of the covering, the kill at life equal to the damage through the
// frame's removal, the party member's bare damage and the failures while
// covering.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "spells/glowing_sprite.h"
#include "spells/spell_frame.h"
#include "spells/spell_handlers.h"
#include "src/combat/combat_view.h"
#include "src/ui/ui_services.h"
#include "tests/spells/spell_sandbox.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

#define TICKS_10(t) t, t, t, t, t, t, t, t, t, t
#define TICKS_100(t) TICKS_10(t), TICKS_10(t), TICKS_10(t), TICKS_10(t), TICKS_10(t), TICKS_10(t), TICKS_10(t), \
                     TICKS_10(t), TICKS_10(t), TICKS_10(t)

// The core glows' heights, read in the first frame after sound 223 (the
// covering is over, nothing released yet).
std::set<int32_t> g_core_rows;
size_t g_cores = 0;
bool g_read = false;
void (*g_sandbox_hook)() = nullptr;

bool played(uint16_t sample) {
    return std::any_of(Recorded_sounds.begin(), Recorded_sounds.end(),
                       [&](const SoundCall& s) { return s.sample == sample; });
}

void read_cores() {
    g_sandbox_hook();
    if (g_read || !played(223)) return;
    g_read = true;
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 0 && (c.Owned & OWNED_GRAPHICS) && c.Lifetime == 0) {
            g_core_rows.insert(c.Y);
            g_cores++;
        }
}

class GlowingSprite : public Sandbox {
protected:
    // A monster the spells reach: the resistance test wants one of its
    // character flag bits set.
    static Record beast(uint16_t life) {
        Record r = monster(life);
        r.u8(kCharacterFlags, 0x01);
        return r;
    }
    void SetUp() override {
        Sandbox::SetUp();
        g_core_rows.clear();
        g_cores = 0;
        g_read = false;
        g_sandbox_hook = UI_refresh_hook;
        UI_refresh_hook = &read_cores;
        caster_ = &party_at(1, caster(40, 30), 2, 4);
    }
    void TearDown() override {
        UI_refresh_hook = g_sandbox_hook;
        Sandbox::TearDown();
    }
    void cast_on(const CombatParticipant& target, uint16_t strength) {
        cast(&Cast_spell_0_20, strength, *caster_, square_bit(target), 0, 20, TARGET_KIND_OCCUPIED);
    }
    CombatParticipant* caster_ = nullptr;
};

TEST(GlowSize, FollowsTheFrameAreaWithinItsBounds) {
    struct Case {
        uint16_t w, h;
        int32_t size;
    };
    for (const Case& c : {Case{5249, 1, 15}, Case{1, 1, 15}, Case{7000, 1, 20}, Case{52499, 1, 149},
                          Case{52500, 1, 150}, Case{1000, 1000, 150}})
        EXPECT_EQ(Glow_size_of_frame(c.w, c.h), c.size) << c.w << " x " << c.h;
}

// A strength of 30 that passes whole deals 36: a monster of 36 life points
// dies, one of 37 takes the damage. The covered rows of a small sprite (glow
// size 15) lie 37 units apart from its bottom.
TEST_F(GlowingSprite, LifeEqualToTheDamageDies) {
    struct Case {
        uint16_t life;
        bool dies;
    };
    uint16_t n = 0;
    for (const Case& c : {Case{36, true}, Case{37, false}}) {
        SCOPED_TRACE(c.life);
        n++;
        CombatParticipant& target = shown_monster(n, beast(c.life), uint16_t(2 * n), 1, 7);
        int32_t left, top, right, bottom;
        Get_participant_rect(Participant_address(target), &left, &top, &right, &bottom);
        const COMOBRef sprite = Make_COMOB_ref(target.comob);
        Recorded_effects.clear();
        Recorded_sounds.clear();
        g_core_rows.clear();
        g_cores = 0;
        g_read = false;
        seed(c.life);
        Script_ticks({TICKS_100(1), TICKS_100(1), TICKS_100(1)});
        cast_on(target, 30);

        ASSERT_FALSE(g_core_rows.empty());
        EXPECT_LE(g_cores, 200u);
        for (int32_t y : g_core_rows) {
            EXPECT_GE(y, bottom);
            EXPECT_LT(y, top);
            EXPECT_EQ((y - bottom) % 37, 0) << y;
        }
        if (c.dies) {
            EXPECT_EQ(Effects_of("kill").size(), 1u);
            EXPECT_TRUE(Effects_of("damage").empty());
            EXPECT_EQ(target.comob, 0u) << "+30 cleared at the removal";
            EXPECT_EQ(Get_live_COMOB(sprite), 0u);
        } else {
            ASSERT_EQ(Effects_of("damage").size(), 1u);
            EXPECT_EQ(Effects_of("damage")[0].args[1], 36u);
            EXPECT_TRUE(Effects_of("kill").empty());
            EXPECT_NE(Get_live_COMOB(sprite), 0u);
        }
        EXPECT_TRUE(played(223));
        EXPECT_TRUE(played(225));
        EXPECT_TRUE(Game_errors().empty()) << "no frame touched the removed sprite";
        settle();
    }
}

// A party member takes the damage after the missile and the burst, with
// no glows and neither sound 223 nor 225.
TEST_F(GlowingSprite, PartyMemberTakesTheDamageOnly) {
    CombatParticipant& member = party_at(2, caster(60, 30, 0, 0), 3, 4);
    seed(8);
    cast_on(member, 50);
    const auto damage = Effects_of("damage");
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].args[0], Participant_address(member));
    EXPECT_EQ(damage[0].args[1], 60u);
    EXPECT_FALSE(played(223));
    EXPECT_FALSE(played(225));
    EXPECT_FALSE(g_read);
    settle();
    EXPECT_TRUE(Alive_comobs().empty());
}

// A pool failure while the glows are made ends the routine with the error
// entry popped once: no damage, no kill, the glows made stay until the
// battle ends.
TEST_F(GlowingSprite, FailureWhileCoveringLeavesTheMonsterUnhurt) {
    struct Case {
        const char* name;
        ComobPoolCall call;
    };
    CombatParticipant& target = shown_monster(1, beast(20), 3, 1, 7);
    for (const Case& c : {Case{"glow", COMOB_CALL_ADD}, Case{"pulse", COMOB_CALL_ADD_BEHAVIOUR}}) {
        SCOPED_TRACE(c.name);
        static ComobPoolCall call;
        static bool armed;
        call = c.call;
        armed = false;
        static void (*inner)() = nullptr;
        inner = UI_refresh_hook;
        // Armed once the first glow's graphics were loaded.
        UI_refresh_hook = [] {
            inner();
            if (armed) return;
            for (const LoadCall& l : Recorded_loads)
                if (l.file_type == 40 && l.subfile >= 12 && l.subfile <= 15) {
                    Fail_pool_call(call, 1);
                    armed = true;
                    return;
                }
        };
        Recorded_effects.clear();
        Recorded_loads.clear();
        seed(5);
        Script_ticks({TICKS_100(1)});
        cast_on(target, 100);
        UI_refresh_hook = inner;
        EXPECT_TRUE(armed);
        EXPECT_TRUE(Effects_of("damage").empty());
        EXPECT_TRUE(Effects_of("kill").empty());
        EXPECT_TRUE(Game_errors().empty());
        EXPECT_NE(target.comob, 0u);
        settle(30);
    }
}

}  // namespace
