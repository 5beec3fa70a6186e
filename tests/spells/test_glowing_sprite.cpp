// Class 0 spell 20 on the sandbox: the glow size from the frame, the rows
// of the covering, the kill at life equal to the damage through the
// frame's removal, the party member's bare damage and the failures while
// covering.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "spells/glowing_sprite.h"
#include "spells/spell_frame.h"
#include "src/combat/combat_view.h"
#include "src/spell_handlers.h"
#include "tests/spells/watched_sandbox.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

class GlowingSprite : public WatchedSandbox {
protected:
    // The core glows' heights, read in the first frame after sound 223 (the
    // covering is over, nothing released yet).
    void watch() override {
        if (arm_ && !armed_)
            for (const LoadCall& l : Recorded_loads)
                if (l.file_type == 40 && l.subfile >= 12 && l.subfile <= 15) {
                    Fail_pool_call(*arm_, 1);
                    armed_ = true;
                    break;
                }
        if (read_ || !Played(223)) return;
        read_ = true;
        for (const COMOB& c : COMOB_pool)
            if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 0 && (c.Owned & OWNED_GRAPHICS) && c.Lifetime == 0) {
                core_rows_.insert(c.Y);
                cores_++;
            }
    }
    void cast_on(const CombatParticipant& target, uint16_t strength) {
        cast(&Cast_spell_0_20, strength, *caster_, square_bit(target), 0, 20, TARGET_KIND_OCCUPIED);
    }
    std::set<int32_t> core_rows_;
    size_t cores_ = 0;
    bool read_ = false;
    const ComobPoolCall* arm_ = nullptr;  // failed once the first glow's graphics are loaded
    bool armed_ = false;
};

TEST(GlowSize, FollowsTheFrameAreaWithinItsBounds) {
    struct Case {
        uint16_t w, h;
        int32_t size;
    };
    for (const Case& c : {Case{5249, 1, 15}, Case{1, 1, 15}, Case{7000, 1, 20}, Case{52499, 1, 149},
                          Case{52500, 1, 150}, Case{1000, 1000, 150}})
        EXPECT_EQ(Glow_size_of_frame(c.w, c.h), +c.size) << c.w << " x " << c.h;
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
        core_rows_.clear();
        cores_ = 0;
        read_ = false;
        seed(c.life);
        Script_ticks({SPELL_TICKS_100(1), SPELL_TICKS_100(1), SPELL_TICKS_100(1)});
        cast_on(target, 30);

        ASSERT_FALSE(core_rows_.empty());
        EXPECT_LE(cores_, 200u);
        for (int32_t y : core_rows_) {
            EXPECT_GE(y, bottom);
            EXPECT_LT(y, top);
            EXPECT_EQ((y - bottom) % 37, 0) << y;
        }
        if (c.dies) {
            EXPECT_EQ(Effects_of("kill").size(), 1u);
            EXPECT_TRUE(Effects_of("damage").empty());
            EXPECT_EQ(+target.comob, 0u) << "+30 cleared at the removal";
            EXPECT_EQ(Get_live_COMOB(sprite), 0u);
        } else {
            ASSERT_EQ(Effects_of("damage").size(), 1u);
            EXPECT_EQ(Effects_of("damage")[0].args[1], 36u);
            EXPECT_TRUE(Effects_of("kill").empty());
            EXPECT_NE(Get_live_COMOB(sprite), 0u);
        }
        EXPECT_TRUE(Played(223));
        EXPECT_TRUE(Played(225));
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
    EXPECT_EQ(+damage[0].args[0], Participant_address(member));
    EXPECT_EQ(+damage[0].args[1], 60u);
    EXPECT_FALSE(Played(223));
    EXPECT_FALSE(Played(225));
    EXPECT_FALSE(read_);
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
        arm_ = &c.call;
        armed_ = false;
        Recorded_effects.clear();
        Recorded_loads.clear();
        seed(5);
        Script_ticks({SPELL_TICKS_100(1)});
        cast_on(target, 100);
        arm_ = nullptr;
        EXPECT_TRUE(armed_);
        EXPECT_TRUE(Effects_of("damage").empty());
        EXPECT_TRUE(Effects_of("kill").empty());
        EXPECT_TRUE(Game_errors().empty());
        EXPECT_NE(+target.comob, 0u);
        settle(30);
    }
}

}  // namespace
