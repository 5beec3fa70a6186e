// The trap spells (0/14, 3/7-8, 3/9-10) and the removal of square effects
// (0/15, 3/15): laying, the triggers through the combat's square-effect
// step, their damage tables, pictures, sounds, draws, faults and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/routines.h"
#include "spells/square_effect_spells.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/data_loaders.h"
#include "src/magic_targets.h"
#include "src/spell_handlers.h"
#include "src/ui/control.h"
#include "src/xftypes.h"
#include "tests/spells/spell_sandbox.h"
#include "zk/error.h"

namespace {

using namespace spell_sandbox;

constexpr uint16_t STRIKER = 44;

// A graphics block of `count` frames, frame f (20 - f % 5) x (10 - f % 3)
// (the largest 20 x 10), or one frame of 0 x 0 for count 0.
data_test::Bytes striker_block(int count) {
    data_test::Bytes b;
    if (count == 0) return {0, 0, 0, 0, 0, 1};
    for (int f = 0; f < count; f++) {
        const uint16_t w = uint16_t(20 - f % 5), h = uint16_t(10 - f % 3);
        b.insert(b.end(), {uint8_t(w), 0, uint8_t(h), 0, 0, uint8_t(f ? 0 : count)});
        for (int i = 0; i < w * h; i++) b.push_back(uint8_t(i % 7 ? 20 + f : 0));
    }
    return b;
}

// One look at the strike's COMOBs (graphics 44), pool order: the striker,
// then its trail.
struct Pose {
    int32_t x, y, z;
    uint16_t frame;
    bool operator==(const Pose&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pose& p) {
    return o << "(" << p.x << ", " << p.y << ", " << p.z << " #" << p.frame << ")";
}
std::vector<std::vector<Pose>> Strike_looks;
uint32_t Strike_graphics = 0;
std::pair<uint16_t, uint16_t> Striker_size;  // of the first look

// A probe on a hidden COMOB: in each frame's first tick, what the frame
// before has drawn of the strike.
void Behave_probe(uint32_t) {
    if (!First_step_of_frame || !Strike_graphics) return;
    std::vector<Pose> look;
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Graphics == Strike_graphics) {
            if (look.empty() && Strike_looks.empty()) Striker_size = {c.Size_X, c.Size_Y};
            look.push_back({c.X, c.Y, c.Z, c.Frame});
        }
    if (!look.empty()) Strike_looks.push_back(look);
}

// The highest Y a watched COMOB reaches.
uint32_t Watched_comob = 0;
int32_t Highest_y = 0;
void Behave_watch_height(uint32_t) {
    if (Watched_comob) Highest_y = std::max(Highest_y, COMOB_at(Watched_comob)->Y);
}

class SquareEffects : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        Strike_looks.clear();
        Strike_graphics = 0;
    }

    // COMGFX0 sub-file 44 replaced by the striker of `count` frames.
    void striker_frames(int count) {
        std::vector<data_test::Bytes> graphics;
        for (uint16_t n = 1; n <= FRAMELESS_GRAPHIC; n++)
            graphics.push_back(n == STRIKER ? striker_block(count) : Graphic_block(n));
        put_library("XLDLIBS/COMGFX0.XLD", graphics);
    }

    void probe() {
        const uint32_t holder = Add_hidden_COMOB();
        ASSERT_NE(holder, 0u);
        ASSERT_NE(Add_behaviour(holder, 0, Game_RoutineId(&Behave_probe)), 0u);
    }

    // A trap as its laying leaves it, without the laying's frames.
    static void arm(uint16_t column, uint16_t row, SquareEffectRoutine trigger, uint16_t word) {
        const uint32_t graphics = Load_subfile(FT_COMBAT_GFX, TRAP_MARKER_GRAPHICS);
        int32_t x, z;
        Get_square_position(int16_t(column), int16_t(row), &x, &z);
        Set_square_effect(column, row, Game_RoutineId(trigger), word, Add_trap_marker(x, z, graphics));
    }

    // The combat round's square-effect step.
    static void square_effect_step() { Apply_square_effects(); }

    // A new battle in the same test: the COMOB world, the participants and
    // the squares as a battle starts them.
    void fresh_battle() {
        for (uint16_t n = 1; n <= Monster_count; n++)
            if (Monster_participants[n - 1].side == SIDE_MONSTER)
                Free_monster_graphics(Participant_address(Monster_participants[n - 1]), 0);
        Delete_all_COMOBs();
        reset_combat();
        ASSERT_EQ(Init_COMOBs(1), 1);
        In_combat = 1;
        Combat_scene_animated = 1;
        Recorded_effects.clear();
        Recorded_sounds.clear();
        // Each battle of a test gets the clock's full allowance.
        ui_game::state.watchdog = ui_game::state.ticks + 3000;
    }

    // A monster on (column, row) that every spell reaches (character flags
    // 1) with resistance (attribute 6) as given.
    CombatParticipant& wolf(uint16_t column, uint16_t row, uint16_t resistance = 0) {
        return shown_monster(1, monster(200).u8(combat_test::kCharacterFlags, 1).u16(combat_test::attribute_at(6), resistance),
                             column, row, 7);
    }

    std::vector<uint32_t> damage_of(const CombatParticipant& p) {
        std::vector<uint32_t> out;
        for (const EffectCall& e : Effects_of("damage"))
            if (e.args[0] == at(p)) out.push_back(e.args[1]);
        return out;
    }
    // The range draws as the routines asked for them: a two-range draw's
    // own pick in its chosen range (recorded just before it) left out.
    static std::vector<RangeCall> asked_ranges() {
        std::vector<RangeCall> out;
        for (const RangeCall& r : Recorded_draws.ranges) {
            if (r.kind == 2 && !out.empty()) out.pop_back();
            out.push_back(r);
        }
        return out;
    }
    static std::vector<uint16_t> samples() {
        std::vector<uint16_t> out;
        for (const SoundCall& s : Recorded_sounds) out.push_back(s.sample);
        return out;
    }
};

// ---- Laying -------------------------------------------------------------------------

// Each laying on a free square (kind 4 passes an empty one with participant
// 0) fills it with its trigger, the strength as cast and the marker: combat
// graphics 29 on the ground, size 150, plain, owned. A square that holds any
// effect is passed over silently: no sound, no load, no frame.
TEST_F(SquareEffects, LayingFillsAFreeSquareAndPassesAnOccupiedOneSilently) {
    CombatParticipant& mage = party_at(1, caster(), 2, 4);
    struct Case {
        const char* what;
        SpellHandler* entry;
        uint16_t spell_class, spell, strength;
        SquareEffectRoutine trigger;
        std::vector<uint16_t> sounds;
    };
    const Case cases[] = {
        {"0/14", &Cast_spell_0_14, 0, 14, 60, &Trigger_spell_0_14_square_effect, {201, 216}},
        {"3/7 at 50: four glints", &Cast_spell_3_7, 3, 7, 50, &Trigger_spell_3_7_square_effect,
         {242, 243, 243, 243, 243}},
        {"3/8 at 100: six glints", &Cast_spell_3_8, 3, 8, 100, &Trigger_spell_3_7_square_effect,
         {242, 243, 243, 243, 243, 243, 243}},
        {"3/9", &Cast_spell_3_9, 3, 9, 1, &Trigger_spell_3_9_square_effect, {242}},
        {"3/10", &Cast_spell_3_10, 3, 10, 70, &Trigger_spell_3_9_square_effect, {242}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded_sounds.clear();
        Recorded_effects.clear();
        std::memset(Battlefield, 0, sizeof Battlefield);
        Battlefield[26].participant = at(mage);
        Set_square_effect(1, 2, 0x1234, 9, 0);  // someone else's effect
        cast(c.entry, c.strength, mage, 1u << (1 * 6 + 4) | 1u << (2 * 6 + 1), c.spell_class, c.spell,
             TARGET_KIND_EVERY_SQUARE);
        EXPECT_EQ(samples(), c.sounds);
        const std::vector<EffectCall> set = Effects_of("square");
        ASSERT_EQ(set.size(), 2u);  // the test's own, then the laying's
        const uint32_t marker = set[1].args[4];
        EXPECT_EQ(set[1].args, (std::vector<uint32_t>{4, 1, Game_RoutineId(c.trigger), c.strength, marker}));
        EXPECT_EQ(uint32_t(Battlefield[2 * 6 + 1].effect_routine), 0x1234u);
        EXPECT_EQ(int(Battlefield[2 * 6 + 1].effect_word), 9);
        int32_t x, z;
        Get_square_position(4, 1, &x, &z);
        const COMOB& m = *COMOB_at(marker);
        EXPECT_EQ(std::vector<int32_t>({m.X, m.Y, m.Z, m.Size_X, m.Size_Y, m.Draw_mode, m.Lifetime, m.Hotspot_X,
                                        m.Hotspot_Y}),
                  std::vector<int32_t>({x, 0, z, 150, 150, 0, 0, 50, 50}));
        EXPECT_TRUE(m.Owned & OWNED_GRAPHICS);
        EXPECT_EQ(size_t(m.Nr_frames), Sandbox_graphic(29).frames.size());
        EXPECT_TRUE(Game_errors().empty());
        Clear_square_effect(4, 1);
        Clear_square_effect(1, 2);
        settle();
        EXPECT_EQ(Alive_comobs().size(), 0u) << "the glints and sparks are over";
    }
    EXPECT_EQ(End_battle(), "");
}

// Laying that cannot load its marker's graphics: 3/7 has already played
// 242, 3/9 plays nothing; no trap, the load's entry dropped.
TEST_F(SquareEffects, LayingWithoutTheMarkersGraphicsSetsNoTrap) {
    CombatParticipant& mage = party_at(1, caster(), 2, 4);
    Fail_subfile(FT_COMBAT_GFX, TRAP_MARKER_GRAPHICS);
    const std::pair<SpellHandler*, std::vector<uint16_t>> cases[] = {
        {&Cast_spell_0_14, {}}, {&Cast_spell_3_7, {242}}, {&Cast_spell_3_9, {}}};
    for (const auto& [entry, sounds] : cases) {
        Recorded_sounds.clear();
        cast(entry, 50, mage, 1u << 3, 3, 7, TARGET_KIND_EVERY_SQUARE);
        EXPECT_EQ(samples(), sounds);
        EXPECT_FALSE(Has_square_effect(3, 0));
        EXPECT_TRUE(Game_errors().empty());
    }
    EXPECT_TRUE(Effects_of("square").empty());
    EXPECT_EQ(End_battle(), "");
}

// ---- The triggers through the square-effect step ------------------------------------------

struct Trap {
    const char* what;
    SquareEffectRoutine trigger;
    uint16_t words[3];       // strengths that pass unchanged (no resistance)
    uint32_t damage[3];
};
const Trap kTraps[] = {
    {"0/14", &Trigger_spell_0_14_square_effect, {8, 9, 100}, {1, 2, 24}},
    {"3/7", &Trigger_spell_3_7_square_effect, {6, 7, 100}, {1, 2, 30}},
    {"3/9", &Trigger_spell_3_9_square_effect, {4, 5, 100}, {1, 2, 42}},
};

// The step's message names the victim, the trap deals its table's damage
// at the strength that gets through, fires once (also on a victim that
// resists it all) and leaves nothing behind but what ends by itself.
TEST_F(SquareEffects, EachTrapFiresOnceWithItsDamageTable) {
    for (const Trap& t : kTraps) {
        for (int k = 0; k < 4; k++) {
            const bool resists = k == 3;
            SCOPED_TRACE(testing::Message() << t.what << " case " << k);
            fresh_battle();
            // Resistance 0 lets the word through whole; 100 stops all of it.
            CombatParticipant& wolf = this->wolf(2, 1, resists ? 100 : 0);
            arm(2, 1, t.trigger, resists ? 50 : t.words[k]);
            seed(3);
            square_effect_step();
            EXPECT_EQ(combat_test::Combat_messages.numbers.front(), TEXT_SQUARE_EFFECT);
            EXPECT_EQ(damage_of(wolf), resists ? std::vector<uint32_t>{} : std::vector<uint32_t>{t.damage[k]});
            EXPECT_FALSE(Has_square_effect(2, 1));
            EXPECT_EQ(Effects_of("clear_square").size(), 1u);
            square_effect_step();  // used up
            EXPECT_EQ(Effects_of("clear_square").size(), 1u);
            EXPECT_TRUE(Game_errors().empty());
            settle(300);
            EXPECT_EQ(Alive_comobs().size(), 2u) << "the wolf and its shadow";
            EXPECT_EQ(int32_t(COMOB_at(wolf.comob)->Y), 0) << "back where it stood";
            Delete_all_COMOBs();
        }
    }
    EXPECT_EQ(End_battle(), "");
}

// In a whole round (its actions left out) the square-effect step reaches
// the trap under a monster once: the damage, the square cleared, the
// tactical window back.
TEST_F(SquareEffects, AWholeRoundSpringsTheTrapOnce) {
    for (CombatActionRow& row : CombatActionTable) row.handler = nullptr;
    CombatParticipant& victim = wolf(2, 1);
    party_at(1, caster(), 2, 4);
    arm(2, 1, &Trigger_spell_0_14_square_effect, 9);
    Execute_combat_round();
    EXPECT_EQ(damage_of(victim), std::vector<uint32_t>{2});
    EXPECT_FALSE(Has_square_effect(2, 1));
    EXPECT_NE(Tactical_window, 0);
    Execute_combat_round();
    EXPECT_EQ(damage_of(victim), std::vector<uint32_t>{2});
    EXPECT_TRUE(Game_errors().empty());
    if (Tactical_window) Delete_object(Tactical_window);
}

// A trigger that cannot make its pictures gives up silently before the
// trap is used: its error entry dropped, no damage, nothing left of it, the
// trap armed; the next round it fires.
TEST_F(SquareEffects, ATriggerThatGivesUpLeavesTheTrapArmed) {
    struct Fault {
        const char* what;
        SquareEffectRoutine trigger;
        uint16_t subfile;  // missing graphics, or 0
        ComobPoolCall call;
        int n;
    };
    const Fault faults[] = {
        {"0/14 without 44", &Trigger_spell_0_14_square_effect, STRIKER, COMOB_CALL_ADD, 0},
        {"0/14 without a striker", &Trigger_spell_0_14_square_effect, 0, COMOB_CALL_ADD, 1},
        {"0/14 without its third trail copy", &Trigger_spell_0_14_square_effect, 0, COMOB_CALL_DUPLICATE, 3},
        {"3/7 without 36", &Trigger_spell_3_7_square_effect, 36, COMOB_CALL_ADD, 0},
        {"3/7 without 33", &Trigger_spell_3_7_square_effect, 33, COMOB_CALL_ADD, 0},
        {"3/7 without its inner ring", &Trigger_spell_3_7_square_effect, 0, COMOB_CALL_ADD, 2},
        {"3/7 without its fifth spark", &Trigger_spell_3_7_square_effect, 0, COMOB_CALL_ADD, 7},
        {"3/7 without a spark's bounce", &Trigger_spell_3_7_square_effect, 0, COMOB_CALL_ADD_BEHAVIOUR, 3},
        {"3/9 without its third spark", &Trigger_spell_3_9_square_effect, 0, COMOB_CALL_ADD, 6},
        {"3/9 without a spark's shrinking", &Trigger_spell_3_9_square_effect, 0, COMOB_CALL_ADD_BEHAVIOUR, 5},
        {"3/9 without the shimmer's copies", &Trigger_spell_3_9_square_effect, 0, COMOB_CALL_DUPLICATE, 2},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        fresh_battle();
        CombatParticipant& wolf = this->wolf(2, 1);
        arm(2, 1, f.trigger, 100);
        const std::vector<uint32_t> before = Alive_comobs();
        Fail_subfile(FT_COMBAT_GFX, f.subfile);
        if (f.n) Fail_pool_call(f.call, f.n);
        seed(5);
        square_effect_step();
        EXPECT_TRUE(Game_errors().empty());
        const bool shimmer_only = f.call == COMOB_CALL_DUPLICATE && f.trigger == &Trigger_spell_3_9_square_effect;
        if (shimmer_only) {
            // Without its copies the spark trap still fires, unshimmering.
            EXPECT_EQ(damage_of(wolf), std::vector<uint32_t>{42});
            EXPECT_FALSE(Has_square_effect(2, 1));
        } else {
            EXPECT_TRUE(damage_of(wolf).empty());
            EXPECT_TRUE(Has_square_effect(2, 1));
            settle(300);
            EXPECT_EQ(Alive_comobs(), before) << "the wolf, its shadow and the marker";
            Fail_subfile(0, 0);
            Fail_pool_call(f.call, 0);
            square_effect_step();
            EXPECT_FALSE(damage_of(wolf).empty());
            EXPECT_FALSE(Has_square_effect(2, 1));
        }
        Fail_subfile(0, 0);
        Fail_pool_call(f.call, 0);
        Delete_all_COMOBs();
    }
    EXPECT_EQ(End_battle(), "");
}

// ---- The square trap's strike ------------------------------------------------------------

// dx, dy of the striker's path by frame, as hand-written in the game data.
constexpr int32_t kDx[22] = {0, 0, 7, 16, 25, 26, 27, 29, 29, 29, 27, 13, -2, -10, -14, -7, 0, 3, 0, 0, 0, 0};
constexpr int32_t kDy[22] = {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 2, 2, 0, 0};

// The strike on a party member (W = H = 50) with a striker of 22 frames of
// at most 20 x 10: sizes 200 x 400, so frame k stands at centre X + 1000 dk
// and 4000 dk - 500 while it strikes, without the 500 while it sinks; trail
// copy i shows step f - i - 1 one unit further back. The steps each frame
// shows, by T, worked out by hand: a step every fourth tick, the strike
// complete at 18, the sink until 22.
TEST_F(SquareEffects, TheStrikersPathFrameByFrame) {
    struct Case {
        uint16_t ticks;
        std::vector<int> strike, sink;  // f at each placement
    };
    std::vector<int> each_tick_strike, each_tick_sink;
    for (int f = 0; f < 18; f++) each_tick_strike.insert(each_tick_strike.end(), 4, f);
    for (int f = 18; f < 22; f++) each_tick_sink.insert(each_tick_sink.end(), 4, f);
    const Case cases[] = {
        {1, each_tick_strike, each_tick_sink},
        {15, {0, 3, 7, 11, 15}, {18, 21}},
        {3, {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14, 15, 15, 16, 17}, {18, 18, 19, 20, 21, 21}},
    };
    striker_frames(22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        fresh_battle();
        CombatParticipant& ann = party_at(1, caster(50, 50, 0, 0), 3, 4);  // no resistance
        arm(3, 4, &Trigger_spell_0_14_square_effect, 100);
        probe();
        Strike_looks.clear();
        Striker_size = {};
        // The load is shared: known before the trigger asks for it.
        Strike_graphics = Load_subfile(FT_COMBAT_GFX, STRIKER);
#define TEN(t) t, t, t, t, t, t, t, t, t, t
        if (c.ticks == 1) Script_ticks({TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1), TEN(1)});
        if (c.ticks == 3) Script_ticks({TEN(3), TEN(3), TEN(3), TEN(3)});
        if (c.ticks == 15) Script_ticks({TEN(15)});
#undef TEN
        square_effect_step();
        int32_t cx, cy, cz;
        Get_participant_centre(at(ann), &cx, &cy, &cz);
        const auto look = [&](int f, int32_t depth) {
            std::vector<Pose> want;
            for (int i = -1; i < 3; i++) {
                const int k = std::clamp(f - i - 1, 0, 21);
                want.push_back({cx + 1000 * kDx[k], 4000 * kDy[k] - depth, cz + i + 1, uint16_t(k)});
            }
            return want;
        };
        std::vector<std::vector<Pose>> want = {std::vector<Pose>(4, Pose{cx, 0, cz, 0})};
        for (int f : c.strike) want.push_back(look(f, 500));
        for (int f : c.sink) want.push_back(look(f, 0));
        // The last pose stays through the closing wait of 10 ticks.
        for (int k = 1; k < (10 + c.ticks - 1) / c.ticks; k++) want.push_back(want.back());
        EXPECT_EQ(Strike_looks, want);
        EXPECT_EQ(Striker_size, (std::pair<uint16_t, uint16_t>{200, 400}));
        // A party member sizes the striker by 50 x 50.
        EXPECT_EQ(damage_of(ann), std::vector<uint32_t>{24});
        MEM_FreeMemory(Strike_graphics);
        Strike_graphics = 0;
        Delete_all_COMOBs();
    }
    EXPECT_EQ(End_battle(), "");
}

// Strikers of 30 frames (the path held at its last entry, the sink to
// frame 29), of one empty frame (sizes by 1 x 1) and of one frame (the sink
// at once) run to their end; a monster sizes the striker by its own
// largest frame (MONGFX0 7: 22 x 13). One graphic a test: a load stays in
// memory once made.
class StrikerFrames : public SquareEffects, public testing::WithParamInterface<int> {};

TEST_P(StrikerFrames, RunToTheirEnd) {
    const int count = GetParam();
    striker_frames(count);
    CombatParticipant& wolf = this->wolf(2, 1);
    arm(2, 1, &Trigger_spell_0_14_square_effect, 100);
    probe();
    Strike_graphics = Load_subfile(FT_COMBAT_GFX, STRIKER);
    square_effect_step();
    ASSERT_FALSE(Strike_looks.empty());
    const Pose last = Strike_looks.back()[0];
    EXPECT_EQ(last.frame, count == 30 ? 29 : 0);
    int32_t cx, cy, cz;
    Get_participant_centre(at(wolf), &cx, &cy, &cz);
    EXPECT_EQ(last.x, cx) << "the path's last entry";
    // 80 x 22 / w by 80 x 13 / h, w and h the striker's largest frame.
    const std::pair<uint16_t, uint16_t> size = count ? std::pair<uint16_t, uint16_t>{88, 104} : std::pair<uint16_t, uint16_t>{1760, 1040};
    EXPECT_EQ(Striker_size, size);
    EXPECT_EQ(damage_of(wolf), std::vector<uint32_t>{24});
    EXPECT_FALSE(Has_square_effect(2, 1));
    EXPECT_TRUE(Game_errors().empty());
    MEM_FreeMemory(Strike_graphics);
    Strike_graphics = 0;
    EXPECT_EQ(End_battle(), "");
}
INSTANTIATE_TEST_SUITE_P(Counts, StrikerFrames, testing::Values(30, 0, 1));

// ---- The flash and spark traps' triggers ---------------------------------------------------

// The flash trap's sparks: each draws X velocity (two ranges), Y, Z (two
// ranges), lifetime, look, a raw frame draw and its bounce (gravity,
// bounce, drag), K = 16 + 80 r / 100 of them; the spark trap's bursts: M
// sparks each of start X over the marker, Y, Z, look, size, X velocity and
// one shrinking step.
TEST_F(SquareEffects, TheTriggersDrawTheirSparksInOrder) {
    struct Case {
        const char* what;
        SquareEffectRoutine trigger;
        uint16_t word;
        std::vector<std::pair<int32_t, int32_t>> spark;  // (a, b) of each range call of one spark
        size_t per_burst;
    };
    const Case cases[] = {
        {"3/7", &Trigger_spell_3_7_square_effect, 50,
         {{-200, -10}, {300, 600}, {-200, -10}, {100, 200}, {0, 2}, {15, 20}, {50, 60}, {3, 4}}, 56},
        {"3/9", &Trigger_spell_3_9_square_effect, 50,
         {{0, 0}, {0, 1500}, {-200, 200}, {0, 2}, {25, 75}, {-150, 150}, {-200, -100}}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_battle();
        wolf(2, 1);
        arm(2, 1, c.trigger, c.word);
        int32_t left, top, right, bottom;
        Get_COMOB_rect(Battlefield[8].effect_comob, &left, &top, &right, &bottom);
        seed(11);
        Recorded_draws = {};
        Script_ticks({15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15});
        square_effect_step();
        const std::vector<RangeCall> r = asked_ranges();
        ASSERT_GE(r.size(), c.spark.size() * c.per_burst);
        for (size_t s = 0; s < c.per_burst; s++)
            for (size_t k = 0; k < c.spark.size(); k++) {
                const RangeCall& call = r[s * c.spark.size() + k];
                std::pair<int32_t, int32_t> want = c.spark[k];
                if (want == std::pair<int32_t, int32_t>{0, 0}) want = {left, right};
                ASSERT_EQ(std::make_pair(call.a, call.b), want) << "spark " << s << " draw " << k;
            }
        if (c.trigger == &Trigger_spell_3_7_square_effect) {
            // One raw draw for the frame, between the look and the bounce.
            EXPECT_EQ(std::count_if(Recorded_draws.raw.begin(), Recorded_draws.raw.end(),
                                    [](const RawDraw& d) { return d.tag == "Trigger_spell_3_7_square_effect"; }),
                      56);
            EXPECT_EQ(r.size(), 56u * 8);
        } else {
            // 96 ticks in frames of 15: the first burst in the second pass,
            // then one a frame (B runs below 0 in each), six in all; the
            // shimmer's two jitters per copy after each.
            EXPECT_EQ(r.size(), 6u * (15 * 7 + 3 * 2));
        }
        Delete_all_COMOBs();
    }
    EXPECT_EQ(End_battle(), "");
}

// The flash trap throws a monster up and lets it fall back to its place
// before the damage; a party member stays. Sound 265 when the outer ring
// is grown.
TEST_F(SquareEffects, TheFlashTrapLiftsAMonsterAndLeavesAPartyMember) {
    CombatParticipant& wolf = this->wolf(2, 1);
    CombatParticipant& ann = party_at(1, caster(50, 50, 0, 0), 3, 4);  // no resistance
    arm(2, 1, &Trigger_spell_3_7_square_effect, 100);
    arm(3, 4, &Trigger_spell_3_7_square_effect, 100);
    probe();
    const int32_t ground = COMOB_at(wolf.comob)->Y;
    // Watch the wolf's height on its own: a behaviour follows it through
    // the frames.
    Watched_comob = wolf.comob;
    Highest_y = ground;
    Add_behaviour(Add_hidden_COMOB(), 0, Game_RoutineId(&Behave_watch_height));
    square_effect_step();
    Watched_comob = 0;
    EXPECT_GT(Highest_y, ground + 3000);
    EXPECT_EQ(int32_t(COMOB_at(wolf.comob)->Y), ground);
    EXPECT_EQ(damage_of(wolf), std::vector<uint32_t>{30});
    EXPECT_EQ(damage_of(ann), std::vector<uint32_t>{30});
    EXPECT_EQ(samples(), (std::vector<uint16_t>{265, 268, 265, 268}));  // 268: the hits
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// Golden frames: the pictures of a seeded flash trap on a monster, read
// back from the screen frame by frame in frames of 3 ticks, folded into one
// value, and the number of frames.
TEST_F(SquareEffects, AFlashTrapsFramesAreGolden) {
    CombatParticipant& victim = wolf(2, 1);
    arm(2, 1, &Trigger_spell_3_7_square_effect, 80);
    seed(21);
    Frame_hashes.clear();
    Script_ticks({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                  3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    square_effect_step();
    uint64_t folded = 14695981039346656037ull;
    for (const uint64_t h : Frame_hashes) folded = (folded ^ h) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 32u);
    EXPECT_EQ(folded, 7245515160111238706ull);
    EXPECT_EQ(damage_of(victim), std::vector<uint32_t>{24});
}

// ---- Removal -------------------------------------------------------------------------------

// 0/15 and 3/15 over a square trap: the shimmer lasts 96 ticks, a flash
// every 6 ticks and a spark every 5 at strength 50 (intervals 5 and 4, a
// countdown set back to its interval once below 0); only 0/15 sounds (221,
// then 206); the effect, its marker and graphics 29 are gone. A square
// without an effect shows nothing.
TEST_F(SquareEffects, RemovalShimmersNinetySixTicksThenClearsTheSquare) {
    CombatParticipant& mage = party_at(1, caster(), 2, 4);
    for (const bool loud : {true, false}) {
        SCOPED_TRACE(loud ? "0/15" : "3/15");
        Recorded_sounds.clear();
        Recorded_draws = {};
        Frame_steps.clear();
        arm(4, 1, &Trigger_spell_0_14_square_effect, 60);
        const uint32_t marker = Battlefield[10].effect_comob;
        cast(loud ? &Cast_spell_0_15 : &Cast_spell_3_15, 50, mage, 1u << 10 | 1u << 11, loud ? 0 : 3, 15,
             TARGET_KIND_EVERY_SQUARE);
        EXPECT_FALSE(Has_square_effect(4, 1));
        EXPECT_FALSE(comob_test::In_use(marker));
        const std::vector<RangeCall>& r = Recorded_draws.ranges;
        const auto count = [&](int32_t a, int32_t b) {
            return std::count_if(r.begin(), r.end(), [&](const RangeCall& c) { return c.a == a && c.b == b; });
        };
        EXPECT_EQ(count(0, 2), 19) << "sparks";
        EXPECT_EQ(count(-1600, 1600), 2 * (16 + 19)) << "flashes and sparks";
        if (loud) {
            ASSERT_EQ(samples(), (std::vector<uint16_t>{221, 206}));
            uint32_t ticks = 0;
            for (uint32_t f = Recorded_sounds[0].frame; f < Recorded_sounds[1].frame; f++) ticks += Frame_steps[f];
            EXPECT_EQ(ticks, 96u);
        } else {
            EXPECT_TRUE(Recorded_sounds.empty());
        }
        settle();
        EXPECT_TRUE(Alive_comobs().empty());
    }
    EXPECT_TRUE(Game_errors().empty());
    EXPECT_EQ(End_battle(), "");
}

// Frames of 15 ticks: one flash and one spark a frame from the second on
// (six each), then the clearing. A full pool for a flash or a spark ends the
// shimmer at once: the entry dropped, the square keeping its effect.
TEST_F(SquareEffects, RemovalInLongFramesAndWithAFullPool) {
    CombatParticipant& mage = party_at(1, caster(), 2, 4);
    arm(0, 0, &Trigger_spell_3_9_square_effect, 60);
    Script_ticks({15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15});
    cast(&Cast_spell_0_15, 50, mage, 1u, 0, 15, TARGET_KIND_EVERY_SQUARE);
    EXPECT_EQ(samples(), (std::vector<uint16_t>{221, 206}));
    EXPECT_EQ(Recorded_sounds[1].frame - Recorded_sounds[0].frame, 7u);
    const std::vector<RangeCall>& r = Recorded_draws.ranges;
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const RangeCall& c) { return c.a == 0 && c.b == 2; }), 6);
    EXPECT_FALSE(Has_square_effect(0, 0));

    struct Fault {
        ComobPoolCall call;
        int n;
    };
    for (const Fault f : {Fault{COMOB_CALL_ADD, 1}, Fault{COMOB_CALL_ADD, 2}, Fault{COMOB_CALL_ADD_BEHAVIOUR, 1},
                          Fault{COMOB_CALL_ADD_BEHAVIOUR, 4}}) {
        SCOPED_TRACE(testing::Message() << f.call << " " << f.n);
        arm(0, 0, &Trigger_spell_3_9_square_effect, 60);
        Recorded_sounds.clear();
        Fail_pool_call(f.call, f.n);
        cast(&Cast_spell_3_15, 50, mage, 1u, 3, 15, TARGET_KIND_EVERY_SQUARE);
        EXPECT_TRUE(Has_square_effect(0, 0));
        EXPECT_TRUE(Game_errors().empty());
        EXPECT_TRUE(Recorded_sounds.empty());
        Clear_square_effect(0, 0);
    }
    settle();
    EXPECT_TRUE(Alive_comobs().empty());
    EXPECT_EQ(End_battle(), "");
}

// ---- The error stack ---------------------------------------------------------------------

// A square-effect spell that gives up drops the entries its failure pushed
// and no more: on an error stack that is already full, where the failure's
// entry only marks the stack full, none of the entries before it goes.
TEST_F(SquareEffects, GivingUpOnAFullErrorStackKeepsTheEntriesBeforeIt) {
    struct Fault {
        const char* what;
        SpellHandler* entry;          // a laying or a removal on square (3, 0), or
        SquareEffectRoutine trigger;  // a trap on (2, 1) under the wolf
        uint16_t subfile;             // missing graphics, or 0
        ComobPoolCall call;
        int n;
    };
    const Fault faults[] = {
        {"0/14 laid without 29", &Cast_spell_0_14, nullptr, TRAP_MARKER_GRAPHICS, COMOB_CALL_ADD, 0},
        {"3/7 laid without 29", &Cast_spell_3_7, nullptr, TRAP_MARKER_GRAPHICS, COMOB_CALL_ADD, 0},
        {"3/9 laid without 29", &Cast_spell_3_9, nullptr, TRAP_MARKER_GRAPHICS, COMOB_CALL_ADD, 0},
        {"3/7 laid without a glint's swing", &Cast_spell_3_7, nullptr, 0, COMOB_CALL_ADD_BEHAVIOUR, 1},
        {"3/7 laid without a glint's sparks", &Cast_spell_3_7, nullptr, 0, COMOB_CALL_ADD_BEHAVIOUR, 3},
        {"0/15 without a flash's pulse", &Cast_spell_0_15, nullptr, 0, COMOB_CALL_ADD_BEHAVIOUR, 1},
        {"0/14 fired without 44", nullptr, &Trigger_spell_0_14_square_effect, STRIKER, COMOB_CALL_ADD, 0},
        {"0/14 fired without a trail copy", nullptr, &Trigger_spell_0_14_square_effect, 0, COMOB_CALL_DUPLICATE, 2},
        {"3/7 fired without 36", nullptr, &Trigger_spell_3_7_square_effect, 36, COMOB_CALL_ADD, 0},
        {"3/7 fired without a spark's bounce", nullptr, &Trigger_spell_3_7_square_effect, 0,
         COMOB_CALL_ADD_BEHAVIOUR, 3},
        {"3/9 fired without a spark's shrinking", nullptr, &Trigger_spell_3_9_square_effect, 0,
         COMOB_CALL_ADD_BEHAVIOUR, 5},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        fresh_battle();
        CombatParticipant& mage = party_at(1, caster(), 2, 4);
        wolf(2, 1);
        if (f.trigger) arm(2, 1, f.trigger, 100);
        if (f.entry == &Cast_spell_0_15) arm(3, 0, &Trigger_spell_0_14_square_effect, 100);
        Fail_subfile(FT_COMBAT_GFX, f.subfile);
        if (f.n) Fail_pool_call(f.call, f.n);
        for (int i = 0; i < ERROR_MAX_ENTRIES; i++) ERROR_PushError(nullptr, "earlier", 0, nullptr);
        seed(5);
        if (f.trigger) square_effect_step();
        else cast(f.entry, 50, mage, 1u << 3, 3, 7, TARGET_KIND_EVERY_SQUARE);
        EXPECT_EQ(ERROR_num_errors, ERROR_MAX_ENTRIES);
        ERROR_ClearStack();
        Fail_subfile(0, 0);
        Fail_pool_call(f.call, 0);
        settle(300);
        Delete_all_COMOBs();
    }
    EXPECT_EQ(End_battle(), "");
}

}  // namespace
