// The combat spell handler frame: the slots of the handler table, the entry
// shapes over the target traversal, the COMOB reference and the removal of
// a monster's own COMOB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/routines.h"
#include "spells/spell_frame.h"
#include "src/combat/shared_effects.h"
#include "src/gametext.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/magic_targets.h"
#include "src/party_spells.h"
#include "src/prtlogic.h"
#include "src/spell_handlers.h"
#include "tests/combat/combat_frame_fixture.h"

namespace {

using namespace frame_test;
using namespace combat_test;

constexpr uint32_t bit(int column, int row) { return 1u << (row * 6 + column); }

// A noted call as the tests compare it.
struct Call {
    std::string routine;
    uint32_t participant;
    uint16_t column, row, strength, collected;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << c.routine << "(" << c.participant << ", " << c.column << ", " << c.row << ", " << c.strength
             << ") collected " << c.collected;
}

class SpellFrame : public CombatFrames {
protected:
    void SetUp() override {
        CombatFrames::SetUp();
        In_combat = 1;
        fresh();
    }
    void TearDown() override {
        SpellRequest = SpellRequestRecord{};
        Spell_target_count = 0;
        Text_subject = 0;
        CombatFrames::TearDown();
    }
    // Nothing noted, no request, no messages.
    void fresh() {
        SpellRequest = SpellRequestRecord{};
        Spell_target_count = 0;
        Combat_messages = {};
        Text_subject = 0;
        ERROR_ClearStack();
    }
    void aim(const CombatParticipant& caster, uint32_t mask, uint16_t kind) {
        SpellRequest.Caster_participant = at(caster);
        SpellRequest.Target_squares = mask;
        SpellRequest.Target_kind = kind;
    }
    static void cast(uint16_t spell_class, uint16_t spell, uint16_t strength) {
        SpellHandler* entry = Game_RoutinePtr<SpellHandler>(Get_spell_handler(spell_class, spell));
        ASSERT_NE(entry, nullptr) << spell_class << ":" << spell;
        entry(strength);
    }
};

// ---- The slots --------------------------------------------------------------------

enum class Shape { on_target, collecting, caster, own };
struct Slot {
    uint16_t spell_class, spell;
    SpellHandler* entry;
    Shape shape;
};
// Every combat slot with its entry's shape.
const Slot kCombatSlots[] = {
    {0, 1, &Cast_spell_0_1, Shape::on_target},
    {0, 4, &Cast_spell_0_4, Shape::on_target},
    {0, 5, &Cast_spell_0_5, Shape::collecting},
    {0, 6, &Cast_spell_0_6, Shape::on_target},
    {0, 7, &Cast_spell_0_7, Shape::collecting},
    {0, 8, &Cast_spell_0_8, Shape::collecting},
    {0, 10, &Cast_spell_0_10, Shape::on_target},
    {0, 11, &Cast_spell_0_11, Shape::collecting},
    {0, 12, &Cast_spell_0_12, Shape::collecting},
    {0, 13, &Cast_spell_0_13, Shape::on_target},
    {0, 14, &Cast_spell_0_14, Shape::on_target},
    {0, 15, &Cast_spell_0_15, Shape::on_target},
    {0, 20, &Cast_spell_0_20, Shape::on_target},
    {1, 4, &Cast_spell_1_4, Shape::own},
    {1, 6, &Cast_spell_1_6, Shape::own},
    {1, 9, &Cast_spell_1_9, Shape::own},
    {1, 10, &Cast_spell_1_10, Shape::on_target},
    {2, 1, &Cast_spell_2_1, Shape::on_target},
    {2, 2, &Cast_spell_2_2, Shape::on_target},
    {2, 3, &Cast_spell_2_3, Shape::on_target},
    {2, 4, &Cast_spell_2_4, Shape::on_target},
    {2, 5, &Cast_spell_2_5, Shape::on_target},
    {2, 6, &Cast_spell_2_6, Shape::on_target},
    {2, 8, &Cast_spell_2_8, Shape::on_target},
    {2, 9, &Cast_spell_2_9, Shape::on_target},
    {2, 10, &Cast_spell_2_10, Shape::on_target},
    {3, 1, &Cast_spell_3_1, Shape::on_target},
    {3, 2, &Cast_spell_3_2, Shape::on_target},
    {3, 3, &Cast_spell_3_3, Shape::collecting},
    {3, 4, &Cast_spell_3_4, Shape::collecting},
    {3, 5, &Cast_spell_3_5, Shape::collecting},
    {3, 6, &Cast_spell_3_6, Shape::collecting},
    {3, 7, &Cast_spell_3_7, Shape::on_target},
    {3, 8, &Cast_spell_3_8, Shape::on_target},
    {3, 9, &Cast_spell_3_9, Shape::on_target},
    {3, 10, &Cast_spell_3_10, Shape::on_target},
    {3, 11, &Cast_spell_3_11, Shape::on_target},
    {3, 12, &Cast_spell_3_12, Shape::on_target},
    {3, 13, &Cast_spell_3_13, Shape::caster},
    {3, 14, &Cast_spell_3_14, Shape::on_target},
    {3, 15, &Cast_spell_3_15, Shape::on_target},
    {5, 1, &Cast_spell_5_1, Shape::on_target},
    {5, 2, &Cast_spell_5_2, Shape::on_target},
    {5, 3, &Cast_spell_5_3, Shape::on_target},
    {5, 4, &Cast_spell_5_4, Shape::on_target},
};
const Slot kPartySlots[] = {
    {0, 9, &Spell_heal_small, Shape::own},         {0, 17, &Spell_cure_condition_6, Shape::own},
    {0, 18, &Spell_cure_condition_7, Shape::own},  {0, 19, &Spell_cure_condition_1, Shape::own},
    {0, 21, &Spell_light, Shape::own},             {1, 1, &Spell_restore, Shape::own},
    {1, 2, &Spell_reveal_map, Shape::own},         {1, 3, &Spell_restore, Shape::own},
    {1, 5, &Spell_heal_large, Shape::own},         {1, 11, &Spell_rest, Shape::own},
    {2, 7, &Spell_heal_medium, Shape::own},
};

TEST_F(SpellFrame, EverySlotHoldsItsEntryOrNothing) {
    for (uint16_t c = 0; c < 7; c++) {
        for (uint16_t n = 0; n < 32; n++) {
            SpellHandler* want = nullptr;
            for (const Slot& s : kCombatSlots) want = s.spell_class == c && s.spell == n ? s.entry : want;
            for (const Slot& s : kPartySlots) want = s.spell_class == c && s.spell == n ? s.entry : want;
            EXPECT_EQ(Get_spell_handler(c, n), want ? Game_RoutineId(want) : 0u) << c << ":" << n;
            EXPECT_EQ(Is_spell_implemented(c, n), want != nullptr) << c << ":" << n;
        }
    }
    EXPECT_EQ(std::size(kCombatSlots), 45u);
}

// A slot without a handler (inside a row, past its end, or of a class
// without a row) is neither paid for nor shown.
TEST_F(SpellFrame, ANullSlotCostsAndShowsNothing) {
    CombatParticipant& caster = party_at(1, fighter().u16(208, 20).u16(210, 99), 0, 3);
    monster_at(1, monster(), 2, 1);
    const std::pair<uint16_t, uint16_t> none[] = {{0, 2}, {0, 3}, {0, 16}, {1, 7}, {1, 8}, {4, 1},
                                                   {6, 1}, {0, 22}, {5, 5}, {3, 0}, {7, 1}};
    auto execute = [&](uint16_t c, uint16_t n) {
        fresh();
        aim(caster, bit(2, 1), TARGET_KIND_OTHER_SIDE);
        SpellRequest.Class = c;
        SpellRequest.Number = n;
        SpellRequest.Source_slot = 0xFFFF;
        SpellRequest.Caster_member = 1;
        SpellRequest.Caster_handle = caster.character_data;
        return Execute_spell(Fill_combat_cast_template(SIDE_PARTY, 0, c, n, at(caster)));
    };
    for (const auto& [c, n] : none) {
        SCOPED_TRACE(testing::Message() << c << ":" << n);
        EXPECT_EQ(execute(c, n), 0);
        EXPECT_EQ(Get_spell_points(caster.character_data), 20);
        EXPECT_TRUE(Combat_messages.numbers.empty());
        EXPECT_TRUE(Game_errors().empty());
    }
    // A slot with a handler is paid for.
    EXPECT_EQ(execute(3, 14), 1);
    EXPECT_LT(Get_spell_points(caster.character_data), 20);
}

// ---- The target traversal through the entries ---------------------------------------

TEST_F(SpellFrame, TargetKindsInRowAndColumnOrderWithTheSubjectSet) {
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    CombatParticipant& b = party_at(2, fighter(), 5, 4);
    CombatParticipant& m = monster_at(1, monster(), 4, 0);
    CombatParticipant& k = monster_at(2, monster(), 1, 2);
    // (2, 0) is marked and empty; the caster's own square is not marked.
    const uint32_t mask = bit(5, 4) | bit(1, 2) | bit(2, 0) | bit(4, 0);
    auto on = [](const CombatParticipant& p, uint16_t column, uint16_t row) {
        return Call{"on_target", at(p), column, row, 33, 0};
    };
    const Call empty{"on_target", 0, 2, 0, 33, 0};
    // Each call, and the text subject it saw.
    static std::vector<Call> seen;
    static std::vector<uint32_t> subjects;
    struct Case {
        uint16_t kind;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {TARGET_KIND_OCCUPIED, {on(m, 4, 0), on(k, 1, 2), on(b, 5, 4)}},
        {TARGET_KIND_CASTER_SIDE, {on(b, 5, 4)}},
        {TARGET_KIND_OTHER_SIDE, {on(m, 4, 0), on(k, 1, 2)}},
        {TARGET_KIND_EVERY_SQUARE, {empty, on(m, 4, 0), on(k, 1, 2), on(b, 5, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fresh();
        aim(a, mask, c.kind);
        a.action = COMBAT_ACTION_SPELL;
        seen.clear();
        subjects.clear();
        Cast_on_targets(33, [](uint32_t p, uint16_t column, uint16_t row, uint16_t strength) {
            seen.push_back({"on_target", p, column, row, strength, 0});
            subjects.push_back(Text_subject);
        });
        EXPECT_EQ(seen, c.calls);
        // Every occupied call saw its target as the text subject.
        for (size_t i = 0; i < seen.size(); i++)
            if (seen[i].participant) {
                EXPECT_EQ(subjects[i], uint32_t(Participant_at(seen[i].participant)->character_data));
            }
        EXPECT_TRUE(Combat_messages.numbers.empty());
        EXPECT_EQ(uint16_t(a.action), COMBAT_ACTION_SPELL);
    }
}

// Nobody passes: text 698 for the caster, its action dropped; the standard
// entry returns, the collecting one runs no sequence, each once.
TEST_F(SpellFrame, NobodyReachedShows698AndDropsTheCastersAction) {
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    party_at(2, fighter(), 1, 3);
    monster_at(1, monster(), 4, 0);
    struct Case {
        const char* what;
        uint32_t mask;
        uint16_t kind;
    };
    const Case cases[] = {
        {"only party squares for the other side", bit(0, 3) | bit(1, 3), TARGET_KIND_OTHER_SIDE},
        {"only a monster for the caster's side", bit(4, 0), TARGET_KIND_CASTER_SIDE},
        {"empty squares", bit(3, 1) | bit(5, 2), TARGET_KIND_OCCUPIED},
        {"no target kind", bit(4, 0), TARGET_KIND_NONE},
    };
    for (const Case& c : cases) {
        for (uint16_t spell : {1, 3}) {  // 3/1 standard, 3/3 collecting
            SCOPED_TRACE(testing::Message() << c.what << ", 3:" << spell);
            fresh();
            aim(a, c.mask, c.kind);
            a.action = COMBAT_ACTION_SPELL;
            cast(3, spell, 40);
                EXPECT_EQ(Combat_messages.numbers, std::vector<uint16_t>{TEXT_NO_TARGET});
            EXPECT_EQ(Acting_participant, at(a));
            EXPECT_EQ(uint16_t(a.action), COMBAT_ACTION_NONE);
        }
    }
}

// Kind 4 over the whole field: one call per square, participant 0 on the
// empty ones; a collecting entry keeps the first 24 and writes nothing past
// the list (the count is the word after it); its sequence walks the
// participants alone.
TEST_F(SpellFrame, EverySquareOfTheFieldAndTheCollectingCap) {
    CombatParticipant& a = party_at(1, fighter(), 2, 4);
    CombatParticipant& m = monster_at(1, monster(), 3, 0);
    CombatParticipant& k = monster_at(2, monster(), 0, 2);
    std::vector<uint32_t> on_square(30, 0);
    on_square[3] = at(m);
    on_square[12] = at(k);
    on_square[26] = at(a);
    aim(a, WHOLE_FIELD_MASK, TARGET_KIND_EVERY_SQUARE);
    static std::vector<Call> seen;
    seen.clear();
    Cast_on_targets(60, [](uint32_t p, uint16_t column, uint16_t row, uint16_t strength) {
        seen.push_back({"on_target", p, column, row, strength, 0});
    });
    std::vector<Call> want;
    for (uint16_t s = 0; s < 30; s++) want.push_back({"on_target", on_square[s], uint16_t(s % 6), uint16_t(s / 6), 60, 0});
    EXPECT_EQ(seen, want);

    fresh();
    aim(a, WHOLE_FIELD_MASK, TARGET_KIND_EVERY_SQUARE);
    std::fill(std::begin(Spell_target_list), std::end(Spell_target_list), 0xDEADBEEFu);
    static std::vector<Call> sequences;
    sequences.clear();
    Cast_on_collected_targets(60, [](uint16_t strength) {
        sequences.push_back({"sequence", 0, 0, 0, strength, Spell_target_count});
    });
    EXPECT_EQ(sequences, (std::vector<Call>{{"sequence", 0, 0, 0, 60, 24}}));
    EXPECT_EQ(Spell_targets.count, 24);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(Spell_target_list), std::end(Spell_target_list)),
              std::vector<uint32_t>(on_square.begin(), on_square.begin() + 24));
    EXPECT_TRUE(Combat_messages.numbers.empty());

    // A sequence's walk passes over the empty squares' 0 entries, and never
    // past the list, whatever its count says.
    auto walk = [] {
        std::vector<std::pair<uint16_t, uint32_t>> seen;
        for (uint16_t i = 0; uint32_t p = Next_collected_target(i); i++) seen.push_back({i, p});
        return seen;
    };
    const std::vector<std::pair<uint16_t, uint32_t>> collected = {{3, at(m)}, {12, at(k)}};
    EXPECT_EQ(walk(), collected);
    Spell_target_count = 0xFFFF;
    EXPECT_EQ(walk(), collected);
    Spell_target_count = 0;
    EXPECT_TRUE(walk().empty());
}

// The caster-only shape: the caster when it is a party member, nobody else,
// and never the traversal's 698.
TEST_F(SpellFrame, CasterOnlyReachesAPartyCasterAlone) {
    CombatParticipant& a = party_at(1, fighter(), 4, 4);
    CombatParticipant& m = monster_at(1, monster(), 4, 0);
    struct Case {
        const char* what;
        uint32_t caster;
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"party member", at(a), {{"on_caster", at(a), 4, 4, 70, 0}}},
        {"monster", at(m), {}},
        {"no caster", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        SpellRequest.Caster_participant = c.caster;
        SpellRequest.Target_squares = bit(4, 0);
        SpellRequest.Target_kind = TARGET_KIND_OTHER_SIDE;
        static std::vector<Call> seen;
        seen.clear();
        Cast_on_caster(70, [](uint32_t p, uint16_t column, uint16_t row, uint16_t strength) {
            seen.push_back({"on_caster", p, column, row, strength, 0});
        });
        EXPECT_EQ(seen, c.calls);
        EXPECT_TRUE(Combat_messages.numbers.empty());
    }
}

// ---- The COMOB reference -------------------------------------------------------------

TEST_F(SpellFrame, AReferenceKnowsItsRecordWasDeletedAndTakenAgain) {
    const uint32_t a = Add_COMOB();
    COMOBRef ref = Make_COMOB_ref(a);
    EXPECT_EQ(Get_live_COMOB(ref), a);

    // Deleted: gone. Taken again by another: the same address passes the
    // pool check and is in use, but it is not the one referred to.
    Delete_COMOB(a);
    EXPECT_EQ(Get_live_COMOB(ref), 0u);
    const uint32_t again = Add_COMOB();
    ASSERT_EQ(again, a);
    EXPECT_EQ(Check_COMOB(again, 1, "test"), 1);
    EXPECT_EQ(Get_live_COMOB(ref), 0u);
    Delete_live_COMOB(ref);
    EXPECT_TRUE(comob_test::In_use(again));
    EXPECT_EQ(ref.comob, 0u);

    // Ended by its lifetime in an update step.
    COMOB_at(again)->Lifetime = 1;
    COMOBRef aged = Make_COMOB_ref(again);
    Compact_COMOB_list();
    Update_COMOBs();
    EXPECT_FALSE(comob_test::In_use(again));
    EXPECT_EQ(Get_live_COMOB(aged), 0u);

    // A copy is a taking of its own; deleting through a live reference
    // deletes it.
    const uint32_t b = Add_COMOB();
    const uint32_t copy = Duplicate_COMOB(b);
    COMOBRef copied = Make_COMOB_ref(copy);
    EXPECT_EQ(Get_live_COMOB(copied), copy);
    Delete_live_COMOB(copied);
    EXPECT_FALSE(comob_test::In_use(copy));
    EXPECT_TRUE(comob_test::In_use(b));

    // A battle's reference never matches the next battle's record.
    COMOBRef old = Make_COMOB_ref(b);
    comob_test::Reset_COMOB_world();
    ASSERT_EQ(Add_COMOB(), b);
    EXPECT_EQ(Get_live_COMOB(old), 0u);

    // No reference of what is no COMOB in use, and no error for asking.
    for (uint32_t bad : {0u, b + 2, Game_ToGame(&COMOB_pool[COMOB_COUNT - 1]), Game_ToGame(&Spell_targets)}) {
        SCOPED_TRACE(bad);
        const COMOBRef r = Make_COMOB_ref(bad);
        EXPECT_EQ(r.comob, 0u);
        EXPECT_EQ(Get_live_COMOB({bad, 1}), 0u);
    }
    EXPECT_TRUE(Game_errors().empty());
}

// ---- A monster's own COMOB --------------------------------------------------------------

TEST_F(SpellFrame, RemovingAMonstersCOMOBTakesItsFollowersAndClearsTheField) {
    CombatParticipant& m = monster_at(1, monster(), 2, 1);
    m.comob = Add_COMOB();
    const uint32_t display = m.comob;
    const uint32_t follower = Add_COMOB();
    ASSERT_NE(Add_behaviour(follower, display, 0), 0u);
    Remove_monster_COMOB(at(m));
    EXPECT_EQ(uint32_t(m.comob), 0u);
    EXPECT_FALSE(comob_test::In_use(display));
    EXPECT_FALSE(comob_test::In_use(follower));
    EXPECT_EQ(Behaviour_count, 0);

    // Again, and for participant 0: nothing, and no error.
    Remove_monster_COMOB(at(m));
    Remove_monster_COMOB(0);
    EXPECT_TRUE(Game_errors().empty());
}

}  // namespace
