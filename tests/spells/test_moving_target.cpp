// Class 1 spell 4 on the sandbox: the sparkle attempts by strength, the
// refusals (721, 722, a square past the field), the shrink at 10 ticks a
// frame, the monster's move with its sequence and the party member's
// silent move.
#include <gtest/gtest.h>

#include <algorithm>

#include "spells/spell_frame.h"
#include "src/combat/combat_view.h"
#include "src/spell_handlers.h"
#include "tests/spells/watched_sandbox.h"

namespace {

using namespace spell_sandbox;
using namespace combat_test;

// The moved monster's sprite sizes after a frame.
struct SpriteSizes {
    uint16_t x, y;
    bool operator==(const SpriteSizes&) const = default;
};

class MovingTarget : public WatchedSandbox {
protected:
    void SetUp() override {
        WatchedSandbox::SetUp();
        Combat_messages = {};
    }
    void watch() override {
        if (arm_ && !armed_ && Played(226)) {
            arm_();
            armed_ = true;
        }
        if (sprite_ && (COMOB_at(sprite_)->Flags & COMOB_IN_USE))
            sizes_.push_back({COMOB_at(sprite_)->Size_X, COMOB_at(sprite_)->Size_Y});
    }
    void move(const CombatParticipant& target, uint16_t destination, uint16_t strength = 100) {
        SpellRequest = {};
        SpellRequest.Class = 1;
        SpellRequest.Number = 4;
        SpellRequest.Caster_member = 1;
        SpellRequest.Caster_handle = caster_->character_data;
        SpellRequest.Caster_participant = Participant_address(*caster_);
        SpellRequest.Target_squares = square_bit(target);
        SpellRequest.Destination_square = destination;
        Cast_spell_1_4(strength);
    }
    static size_t attempts_over(const CombatParticipant& target) {
        int32_t left, top, right, bottom;
        Get_participant_rect(Participant_address(target), &left, &top, &right, &bottom);
        return size_t(std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(), [&](const RangeCall& c) {
            return c.kind == 1 && c.a == left && c.b == right;
        }));
    }
    std::vector<SpriteSizes> sizes_;
    uint32_t sprite_ = 0;
    void (*arm_)() = nullptr;  // called at the first frame after sound 226
    bool armed_ = false;
};

// The countdown of 20 ticks at one tick a frame makes 20 rounds of A
// attempts; a target that cannot move (condition 4) is refused with 721
// right after them.
TEST_F(MovingTarget, AttemptsPerFrameFollowTheStrength) {
    struct Case {
        uint16_t strength;
        size_t per_frame;
    };
    auto unable = beast(30);
    unable.u16(kConditions, 1u << 4);
    CombatParticipant& target = shown_monster(1, unable, 3, 1, 7);
    for (const Case& c : {Case{49, 2}, Case{50, 3}, Case{100, 4}}) {
        SCOPED_TRACE(c.strength);
        seed(9);
        Script_ticks({SPELL_TICKS_100(1)});
        Recorded_draws = {};
        Combat_messages = {};
        move(target, 2 * 6 + 2, c.strength);
        EXPECT_EQ(attempts_over(target), 20 * c.per_frame);
        EXPECT_EQ(Combat_messages.numbers.back(), 721);
        EXPECT_EQ(+target.column, 3);
        settle(30);
    }
}

// A taken square, the target's own square and a square past the field are
// refused with 722; nothing moves.
TEST_F(MovingTarget, TakenOrMissingDestinationIsRefused) {
    CombatParticipant& target = shown_monster(1, beast(30), 3, 1, 7);
    shown_monster(2, beast(30), 4, 1, 7);
    const COMOB before = *COMOB_at(target.comob);
    for (uint16_t destination : {uint16_t(1 * 6 + 4), uint16_t(1 * 6 + 3), uint16_t(31)}) {
        SCOPED_TRACE(destination);
        seed(1);
        Combat_messages = {};
        move(target, destination);
        EXPECT_EQ(Combat_messages.numbers.back(), 722);
        EXPECT_EQ(+target.column, 3);
        EXPECT_EQ(+target.row, 1);
        EXPECT_EQ(+Battlefield[1 * 6 + 3].participant, Participant_address(target));
        EXPECT_EQ(+COMOB_at(target.comob)->Size_X, +before.Size_X);
        EXPECT_FALSE(Played(226));
        settle(30);
    }
    EXPECT_TRUE(Game_errors().empty());
}

// At 10 ticks a frame the sprite shrinks in X by 40 a frame down to 2, then
// in Y; it comes back whole on the destination square with its draw mode,
// the copies gone, its record moved and its action cleared.
TEST_F(MovingTarget, MonsterShrinksAwayAndAppearsOnTheDestination) {
    CombatParticipant& target = shown_monster(1, beast(30), 3, 1, 7);
    target.action = COMBAT_ACTION_CLOSE;
    sprite_ = target.comob;
    const uint16_t draw_mode = COMOB_at(sprite_)->Draw_mode;
    const std::vector<uint32_t> before = Alive_comobs();
    seed(2);
    Script_ticks({SPELL_TICKS_100(10)});
    move(target, 2 * 6 + 5);

    std::vector<uint16_t> widths;
    for (const SpriteSizes& s : sizes_)
        if (widths.empty() || widths.back() != s.x) widths.push_back(s.x);
    ASSERT_GE(widths.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(widths.begin(), widths.begin() + 4), (std::vector<uint16_t>{100, 60, 20, 2}));
    EXPECT_EQ(sizes_.back(), (SpriteSizes{100, 100}));

    EXPECT_EQ(+target.column, 5);
    EXPECT_EQ(+target.row, 2);
    EXPECT_EQ(+target.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(+Battlefield[2 * 6 + 5].participant, Participant_address(target));
    EXPECT_EQ(+Battlefield[1 * 6 + 3].participant, 0u);
    int32_t x, z;
    Get_square_position(5, 2, &x, &z);
    EXPECT_EQ(COMOB_at(sprite_)->X, x);
    EXPECT_EQ(COMOB_at(sprite_)->Z, z);
    EXPECT_EQ(COMOB_at(sprite_)->Draw_mode, draw_mode);
    for (uint16_t sample : {215, 226, 210}) EXPECT_TRUE(Played(sample)) << sample;
    EXPECT_TRUE(Game_errors().empty());
    settle();
    EXPECT_EQ(Alive_comobs(), before) << "the copies, flashes and glows are gone";
}

// A party member is moved in the battlefield and its record, with no
// sound and no combat object.
TEST_F(MovingTarget, PartyMemberMovesSilently) {
    CombatParticipant& member = party_at(2, caster(40, 30), 1, 4);
    member.action = COMBAT_ACTION_MOVE;
    seed(3);
    move(member, 3 * 6 + 4);
    EXPECT_EQ(+member.column, 4);
    EXPECT_EQ(+member.row, 3);
    EXPECT_EQ(+member.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(+Battlefield[3 * 6 + 4].participant, Participant_address(member));
    EXPECT_EQ(+Battlefield[4 * 6 + 1].participant, 0u);
    EXPECT_TRUE(Recorded_sounds.empty());
    EXPECT_TRUE(Alive_comobs().empty());
}

// No free COMOB for the third copy: the handler ends at once with the
// error stack as it was, the monster blended in place with its two copies,
// not moved. (Only the copies are duplicated: the sparkles' glows are not.)
TEST_F(MovingTarget, CopyShortageEndsWhereItStands) {
    CombatParticipant& target = shown_monster(1, beast(30), 3, 1, 7);
    const auto before = Game_errors();
    seed(4);
    Script_ticks({SPELL_TICKS_100(1)});
    arm_ = [] { Fail_pool_call(COMOB_CALL_DUPLICATE, 3); };
    move(target, 2 * 6 + 5);
    EXPECT_TRUE(armed_);
    EXPECT_EQ(+target.column, 3);
    EXPECT_EQ(+Battlefield[1 * 6 + 3].participant, Participant_address(target));
    EXPECT_EQ(+COMOB_at(target.comob)->Draw_mode, 4) << "left blended";
    EXPECT_FALSE(Played(210));
    EXPECT_EQ(Game_errors(), before) << "the error stack as it was";
    size_t copies = 0;
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 8 && c.Graphics == COMOB_at(target.comob)->Graphics) copies++;
    EXPECT_EQ(copies, 2u);
}

}  // namespace
