// Class 0 spells 1, 5, 6-8 and 10-12 on the spell sandbox: the covering
// sprites, the revealing wall, the glitter column with its tint, and the
// widening pillar.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

#include "platform/routines.h"
#include "spells/glitter_column.h"
#include "spells/spell_frame.h"
#include "spells/widening_pillar.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/tactical_window.h"
#include "src/game.h"
#include "src/magic_targets.h"
#include "src/spell_handlers.h"
#include "src/xftypes.h"
#include "tests/spells/spell_sandbox.h"

namespace {

using namespace spell_sandbox;

// Scripts of 200 frames repeating (a, b).
#define TICKS_10(a, b) a, b, a, b, a, b, a, b, a, b
#define TICKS_50(a, b) TICKS_10(a, b), TICKS_10(a, b), TICKS_10(a, b), TICKS_10(a, b), TICKS_10(a, b)
#define TICKS_200(a, b) TICKS_50(a, b), TICKS_50(a, b), TICKS_50(a, b), TICKS_50(a, b)

struct Pattern {
    uint16_t a, b;
};
void script(Pattern p) { Script_ticks({TICKS_200(p.a, p.b), TICKS_200(p.a, p.b)}); }

const std::vector<std::pair<uint16_t, uint16_t>> kNoErrors;

class ClassZeroSpells : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        // Whole spells at 15 ticks a frame take many timer ticks.
        ui_game::state.watchdog = ui_game::state.ticks + 200000;
        ilsa_ = &party_at(1, caster(40, 90, 0, 0), 2, 4);
    }

    // A monster that the spells may reach (flag bit 0, not 0x80), shown with
    // MONGFX0 sub-file `graphics`.
    CombatParticipant& beast(uint16_t n, uint16_t column, uint16_t row, uint8_t graphics, uint16_t resistance = 0,
                             uint16_t life = 200) {
        return shown_monster(n, monster(life).u8(14, 1).u16(combat_test::attribute_at(RESISTANCE_ATTRIBUTE), resistance),
                             column, row, graphics);
    }

    static void clear_records() {
        Recorded_draws = {};
        Recorded_sounds.clear();
        Recorded_effects.clear();
        Recorded_loads.clear();
        Frame_steps.clear();
        Frame_hashes.clear();
    }
    static std::vector<uint32_t> sound_frames(uint16_t sample) {
        std::vector<uint32_t> out;
        for (const SoundCall& s : Recorded_sounds)
            if (s.sample == sample) out.push_back(s.frame);
        return out;
    }
    // Combat ticks counted by frames first+1 .. last.
    static int32_t ticks_between(uint32_t first, uint32_t last) {
        int32_t sum = 0;
        for (uint32_t k = first; k < last && k < Frame_steps.size(); k++) sum += Frame_steps[k];
        return sum;
    }
    static uint32_t loaded(uint16_t subfile) {
        for (const LoadCall& l : Recorded_loads)
            if (l.file_type == FT_COMBAT_GFX && l.subfile == subfile) return l.handle;
        return 0;
    }
    static size_t load_count(uint16_t subfile) {
        return std::count_if(Recorded_loads.begin(), Recorded_loads.end(),
                             [&](const LoadCall& l) { return l.file_type == FT_COMBAT_GFX && l.subfile == subfile; });
    }
    // A COMOB in use showing the graphics (a sub-file loaded again shares its
    // handle), at depth z when one is given.
    static uint32_t alive_showing(uint32_t graphics, std::optional<int32_t> z = {},
                                  const std::vector<uint32_t>& old = {}) {
        for (uint32_t c : Alive_comobs())
            if (graphics && COMOB_at(c)->Graphics == graphics && (!z || COMOB_at(c)->Z == *z) &&
                std::find(old.begin(), old.end(), c) == old.end())
                return c;
        return 0;
    }
    static size_t ranges_of(int32_t a, int32_t b) {
        return std::count_if(Recorded_draws.ranges.begin(), Recorded_draws.ranges.end(),
                             [&](const RangeCall& r) { return r.kind == 1 && r.a == a && r.b == b; });
    }
    static uint64_t takings() { return std::accumulate(std::begin(COMOB_generations), std::end(COMOB_generations), 0ull); }

    CombatParticipant* ilsa_ = nullptr;
};

// ---- Covering sprites ---------------------------------------------------------------------------

class CoveringSprites : public ClassZeroSpells {};

// MONGFX0 34 has the frame of COMGFX0 34 (24 x 10): the sprites' goal is
// 100 x 100. X grows 2 a tick, Y 4: the growth ends in the pass whose frames
// bring 49 ticks, whatever each frame runs (0-tick frames change nothing).
TEST_F(CoveringSprites, GrowToTheTargetsSizeThenCondition4) {
    const Pattern patterns[] = {{1, 1}, {3, 3}, {15, 15}, {3, 0}};
    uint16_t n = 1;
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(testing::Message() << p.a << "," << p.b);
        CombatParticipant& target = beast(n, n - 1, 1, 34);
        n++;
        settle();  // sparks of the last cast gone: no record of `old` is taken again
        clear_records();
        const std::vector<uint32_t> old = Alive_comobs();
        seed(5);
        script(p);
        cast(&Cast_spell_0_1, 60, *ilsa_, square_bit(target), 0, 1, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(Game_errors(), kNoErrors);

        const std::vector<uint32_t> grow = sound_frames(203);
        const std::vector<EffectCall> conditions = Effects_of("condition");
        ASSERT_EQ(grow.size(), 1u);
        ASSERT_EQ(conditions.size(), 1u);
        EXPECT_EQ(conditions[0].args, (std::vector<uint32_t>{target.character_data, 4}));
        const uint32_t done = conditions[0].frame;
        EXPECT_GE(ticks_between(grow[0], done), 49);
        EXPECT_LT(ticks_between(grow[0], done - 1), 49);
        EXPECT_GT(Frame_steps[done - 1], 0) << "a frame without ticks ends nothing";

        int32_t x, y, z, left, top, right, bottom;
        Get_participant_centre(at(target), &x, &y, &z);
        const uint32_t front = alive_showing(loaded(34), z - 5, old), back = alive_showing(loaded(35), z + 5, old);
        ASSERT_NE(front, 0u);
        ASSERT_NE(back, 0u);
        Get_participant_rect(at(target), &left, &top, &right, &bottom);
        for (const auto& [comob, depth] : {std::pair{front, z - 5}, std::pair{back, z + 5}}) {
            const COMOB& c = *COMOB_at(comob);
            EXPECT_EQ(+c.Size_X, 100);
            EXPECT_EQ(+c.Size_Y, 100);
            EXPECT_EQ(+c.Hotspot_Y, 100);
            EXPECT_EQ(+c.Draw_mode, 0);
            EXPECT_TRUE(c.Owned & OWNED_GRAPHICS);
            EXPECT_EQ(+c.X, left + (right - left) / 2);
            EXPECT_EQ(+c.Y, std::min(bottom, 0));
            EXPECT_EQ(+c.Z, depth);
        }
        // The burst's size, lifetime and speed, drawn in that order.
        const auto& r = Recorded_draws.ranges;
        const auto at50 = std::find_if(r.begin(), r.end(), [](const RangeCall& c) { return c.a == 50 && c.b == 75; });
        ASSERT_LT(at50 + 2, r.end());
        EXPECT_EQ(std::pair(at50[1].a, at50[1].b), std::pair(30, 40));
        EXPECT_EQ(std::pair(at50[2].a, at50[2].b), std::pair(150, 200));
    }
    EXPECT_EQ(End_battle(), "");
}

// Goals from the target's box: a party member's 5000 x 5000 box reaching
// down to the ground gives 208 x 1050; a monster shrunk to nothing gives
// goals below 2, reached in the first pass.
TEST_F(CoveringSprites, GoalsComeFromTheTargetsBox) {
    CombatParticipant& ann = party_at(2, caster(50, 50, 0, 0), 4, 4);
    CombatParticipant& tiny = beast(1, 3, 1, 34);
    COMOB_at(tiny.comob)->Size_X = COMOB_at(tiny.comob)->Size_Y = 1;
    struct Case {
        CombatParticipant* target;
        uint16_t goal_x, goal_y;
        uint32_t passes;
    };
    const Case cases[] = {{&ann, 208, 1050, 0}, {&tiny, 0, 0, 1}};
    for (const Case& c : cases) {
        clear_records();
        script({15, 15});
        cast(&Cast_spell_0_1, 50, *ilsa_, square_bit(*c.target), 0, 1, TARGET_KIND_OCCUPIED);
        int32_t x, y, z;
        Get_participant_centre(at(*c.target), &x, &y, &z);
        const uint32_t front_comob = alive_showing(loaded(34), z - 5), back_comob = alive_showing(loaded(35), z + 5);
        ASSERT_NE(front_comob, 0u);
        ASSERT_NE(back_comob, 0u);
        const COMOB& front = *COMOB_at(front_comob);
        const COMOB& back = *COMOB_at(back_comob);
        EXPECT_EQ(std::pair(front.Size_X, front.Size_Y), std::pair(c.goal_x, c.goal_y));
        EXPECT_EQ(std::pair(back.Size_X, back.Size_Y), std::pair(c.goal_x, c.goal_y));
        ASSERT_EQ(Effects_of("condition").size(), 1u);
        if (c.passes) {
            EXPECT_EQ(Effects_of("condition")[0].frame - sound_frames(203).at(0), +c.passes);
        }
    }
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// A target that resists fully gets no sprites and no condition, waits 12
// ticks after the burst, and graphics 34 and 35 go back; a graphic that
// cannot be loaded ends the target at once, the other one released.
TEST_F(CoveringSprites, ResistanceAndMissingGraphicsLeaveNothing) {
    CombatParticipant& warded = beast(1, 1, 1, 34, 100);
    const std::vector<uint32_t> before = Alive_comobs();
    script({1, 1});
    cast(&Cast_spell_0_1, 60, *ilsa_, square_bit(warded), 0, 1, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(load_count(34), 1u);
    EXPECT_EQ(load_count(35), 1u);
    EXPECT_EQ(alive_showing(loaded(34)), 0u);
    EXPECT_TRUE(Effects_of("condition").empty());
    EXPECT_TRUE(sound_frames(203).empty());

    for (uint16_t missing : {34, 35}) {
        clear_records();
        Fail_subfile(FT_COMBAT_GFX, missing);
        settle();
        const size_t alive = Alive_comobs().size();
        cast(&Cast_spell_0_1, 60, *ilsa_, square_bit(warded), 0, 1, TARGET_KIND_OCCUPIED);
        EXPECT_TRUE(Recorded_sounds.empty()) << "no missile";
        EXPECT_EQ(Alive_comobs().size(), alive);
        Fail_subfile(0, 0);
    }
    settle();
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// The pool running out at any COMOB of the spell: the target is left with no
// sprite, the front one alone, or both and condition 4; never an error on
// the stack, and graphics 34 and 35 are all given back at the end.
TEST_F(CoveringSprites, APoolRunningOutAnywhereLeavesAConsistentTarget) {
    CombatParticipant& target = beast(1, 2, 1, 34);
    int32_t x, y, z;
    Get_participant_centre(at(target), &x, &y, &z);
    bool front_alone = false;
    for (int n = 1; n <= 120; n += 1) {
        SCOPED_TRACE(n);
        settle();  // sparks of the last cast gone: no record of `old` is taken again
        clear_records();
        const std::vector<uint32_t> old = Alive_comobs();
        seed(3);
        Fail_pool_call(COMOB_CALL_ADD, n);
        script({15, 15});
        cast(&Cast_spell_0_1, 60, *ilsa_, square_bit(target), 0, 1, TARGET_KIND_OCCUPIED);
        Fail_pool_call(COMOB_CALL_ADD, 0);
        const uint32_t front = alive_showing(loaded(34), z - 5, old), back = alive_showing(loaded(35), z + 5, old);
        EXPECT_EQ(Effects_of("condition").size(), front && back ? 1u : 0u);
        EXPECT_FALSE(back && !front);
        front_alone |= front && !back;
        EXPECT_EQ(Game_errors(), kNoErrors);
        if (front) Delete_COMOB(front);
        if (back) Delete_COMOB(back);
    }
    EXPECT_TRUE(front_alone) << "some n fails the back sprite alone";
    EXPECT_EQ(End_battle(), "");
}

// ---- Revealing wall -----------------------------------------------------------------------------

class RevealingWall : public ClassZeroSpells {
protected:
    // The wall's record after the spell: deleted, its last position kept.
    static const COMOB* wall_record() {
        for (const COMOB& c : COMOB_pool)
            if (c.dZ == 200 && c.Draw_mode == 8 && c.Hotspot_Y == 100 && !(c.Flags & COMOB_IN_USE)) return &c;
        return nullptr;
    }
};

// The sweep counts the ticks of its frames (15 at most a frame) until 185
// have passed; the wall moves 200 a tick it really ran. A target is outlined
// (three copies) once, in the first frame that ends with the wall strictly
// within 500 of it; the outlines are gone after the spell; the monsters'
// life points are shown from then on.
TEST_F(RevealingWall, SweepsTheFieldAndOutlinesWhatItPasses) {
    CombatParticipant& near = beast(1, 1, 3, 7);
    CombatParticipant& mid = beast(2, 4, 1, 9);
    CombatParticipant& far = beast(3, 2, 0, 11, TARGET_KIND_OCCUPIED);
    // 5 ticks a frame move the wall 1000: at Z 10500 it is never within 500.
    COMOB_at(mid.comob)->Z = 10500;
    struct Case {
        Pattern ticks;
        int32_t real;  // ticks a frame really runs
    };
    const Case cases[] = {{{1, 1}, 1}, {{3, 3}, 3}, {{5, 5}, 5}, {{20, 20}, 20}};
    const uint32_t mask = square_bit(near) | square_bit(mid) | square_bit(far) | square_bit(*ilsa_);
    const std::vector<uint32_t> before = Alive_comobs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        clear_records();
        Show_monster_life_points = 0;
        const uint64_t taken = takings();
        script(c.ticks);
        cast(&Cast_spell_0_5, 40, *ilsa_, mask, 0, 5, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(Game_errors(), kNoErrors);
        ASSERT_EQ(sound_frames(208).size(), 1u);
        const uint32_t start = sound_frames(208)[0];

        // The model: frames until 185 counted ticks, the wall where it is
        // after each, the targets it reaches.
        int32_t counted = 0, wall_z = -5000;
        std::vector<int32_t> ends;
        for (uint32_t k = start; counted < 185; k++) {
            counted += Frame_steps.at(k);
            wall_z += 200 * c.real;
            ends.push_back(wall_z);
        }
        int outlined = 0;
        for (const CombatParticipant* p : {&near, &mid, &far}) {
            const int32_t z = COMOB_at(p->comob)->Z;
            outlined += std::any_of(ends.begin(), ends.end(), [&](int32_t w) { return w - 500 < z && z < w + 500; });
        }
        if (c.real == 1) {
            EXPECT_EQ(wall_z, 32000);
        }
        if (c.real == 20) {
            EXPECT_GT(wall_z, 32000);
        }
        if (c.real == 5) {
            EXPECT_EQ(outlined, 2) << "the target between two frames' walls";
        }
        const COMOB* wall = wall_record();
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(+wall->Z, wall_z);
        EXPECT_EQ(takings() - taken, 1u + 3u * uint64_t(outlined));
        EXPECT_EQ(Show_monster_life_points, 1);
        EXPECT_EQ(Alive_comobs(), before);
    }
    EXPECT_EQ(End_battle(), "");
}

// No graphics or no wall: the flag stays as it was, nothing is left.
TEST_F(RevealingWall, WithoutItsWallNothingIsRevealed) {
    CombatParticipant& target = beast(1, 1, 1, 7);
    const std::vector<uint32_t> before = Alive_comobs();
    Fail_subfile(FT_COMBAT_GFX, 56);
    cast(&Cast_spell_0_5, 40, *ilsa_, square_bit(target), 0, 5, TARGET_KIND_OCCUPIED);
    Fail_subfile(0, 0);
    Fail_pool_call(COMOB_CALL_ADD, 1);
    cast(&Cast_spell_0_5, 40, *ilsa_, square_bit(target), 0, 5, TARGET_KIND_OCCUPIED);
    EXPECT_EQ(Show_monster_life_points, 0);
    EXPECT_EQ(Alive_comobs(), before);
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// ---- Glitter column and tint -------------------------------------------------------------------

class GlitterColumn : public ClassZeroSpells {};

struct GlitterSpell {
    SpellHandler* entry;
    uint16_t number;
};
const GlitterSpell kGlitter[] = {{&Cast_spell_0_6, 6}, {&Cast_spell_0_7, 7}, {&Cast_spell_0_8, 8}};

// A party member's box is 5000 high: 50 steps of 100. Number 6 makes 2
// steps a tick of the frame (none in a frame without ticks) and plays 209
// after every frame of the build-up; 7 and 8 make 3 and 8 steps a frame and
// play 209 once. Each step is 3 attempts, each drawing an X in the box.
TEST_F(GlitterColumn, StepsPerFrame) {
    CombatParticipant& ann = party_at(2, caster(50, 50, 0, 0), 4, 4);
    int32_t left, top, right, bottom;
    Get_participant_rect(at(ann), &left, &top, &right, &bottom);
    struct Case {
        GlitterSpell spell;
        Pattern ticks;
        int32_t steps;  // the steps the whole build-up makes
    };
    const Case cases[] = {{kGlitter[0], {3, 3}, 54}, {kGlitter[0], {3, 0}, 54},
                          {kGlitter[1], {1, 1}, 51}, {kGlitter[2], {3, 3}, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spell.number << " " << c.ticks.a << "," << c.ticks.b);
        clear_records();
        script(c.ticks);
        cast(c.spell.entry, 60, *ilsa_, square_bit(ann), 0, c.spell.number, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(ranges_of(left, right), size_t(3 * c.steps));
        const std::vector<uint32_t> builds = sound_frames(209);
        if (c.spell.number == 6) {
            int32_t steps = 0;
            for (uint32_t f : builds) steps += 2 * Frame_steps.at(f - 1);
            EXPECT_EQ(steps, +c.steps);
            if (c.ticks.b == 0) {
                EXPECT_TRUE(std::any_of(builds.begin(), builds.end(), [](uint32_t f) { return Frame_steps[f - 1] == 0; }));
            }
        } else {
            EXPECT_EQ(builds.size(), 1u);
        }
        EXPECT_EQ(Effects_of("temporary").at(0).args.at(4), 0u) << "no tinted copy for a party member";
    }
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// On a monster a particle is placed where the drawn X at the step's height
// lies on an opaque pixel of its frame; a tall monster stops at 400.
TEST_F(GlitterColumn, ParticlesTraceTheMonstersMask) {
    CombatParticipant& wolf = beast(1, 2, 1, 7);
    const COMOB& w = *COMOB_at(wolf.comob);
    int32_t left, top, right, bottom;
    Get_COMOB_rect(wolf.comob, &left, &top, &right, &bottom);
    const GraphicFrame frame = Sandbox_graphic(7).frames.at(w.Frame);
    script({3, 3});
    cast(&Cast_spell_0_8, 60, *ilsa_, square_bit(wolf), 0, 8, TARGET_KIND_OCCUPIED);
    uint32_t attempt = 0, expected = 0;
    for (const RangeCall& r : Recorded_draws.ranges) {
        if (r.kind != 1 || r.a != left || r.b != right) continue;
        const int32_t h = bottom + 100 * int32_t(attempt++ / 3);
        if (!(left < r.result && r.result < right && bottom < h && h < top)) continue;
        const int32_t column = (r.result - left) * frame.width / (right - left);
        const int32_t row = (h - top) * frame.height / (bottom - top);
        expected += Opaque_pixel(7, w.Frame, uint16_t(column), uint16_t(row));
    }
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(Glitter_particle_count, expected);
    EXPECT_EQ(Game_errors(), kNoErrors);

    CombatParticipant& giant = beast(2, 4, 1, 11);
    COMOB_at(giant.comob)->Size_Y = 6000;
    clear_records();
    script({15, 15});
    cast(&Cast_spell_0_8, 60, *ilsa_, square_bit(giant), 0, 8, TARGET_KIND_OCCUPIED);
    int32_t gl, gt, gr, gb;
    Get_COMOB_rect(giant.comob, &gl, &gt, &gr, &gb);
    EXPECT_EQ(Glitter_particle_count, GLITTER_PARTICLES_MAX);
    EXPECT_LT(int32_t(ranges_of(gl, gr) / 3) * 100, gt - gb) << "ended below the top";
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// Damage max(1, s x F / 100), temporary effect slot 1 for 1 + s x 3 / 100
// rounds (at least 2) with the monster's tinted copy as its COMOB.
TEST_F(GlitterColumn, DamageRoundsAndTheTintedCopy) {
    struct Case {
        GlitterSpell spell;
        uint16_t strength;
        uint32_t damage;
        uint16_t rounds;
    };
    const Case cases[] = {{kGlitter[0], 1, 1, 2},    {kGlitter[1], 1, 1, 2},   {kGlitter[2], 1, 1, 2},
                          {kGlitter[0], 100, 27, 4}, {kGlitter[1], 100, 18, 4}, {kGlitter[2], 100, 27, 4},
                          {kGlitter[0], 50, 13, 2}};
    uint16_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spell.number << " at " << c.strength);
        CombatParticipant& target = beast(n, (n - 1) % 6, (n - 1) / 6, 7);
        n++;
        clear_records();
        script({15, 15});
        cast(c.spell.entry, c.strength, *ilsa_, square_bit(target), 0, c.spell.number, TARGET_KIND_OCCUPIED);
        const std::vector<EffectCall> damage = Effects_of("damage"), temporary = Effects_of("temporary");
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].args, (std::vector<uint32_t>{at(target), c.damage}));
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_EQ(+target.effects[1].rounds, +c.rounds);
        const uint32_t copy = temporary[0].args.at(4);
        ASSERT_NE(Get_live_COMOB(Make_COMOB_ref(copy)), 0u);
        const COMOB& t = *COMOB_at(copy);
        EXPECT_EQ(+t.Draw_mode, 3);
        EXPECT_TRUE(t.Owned & OWNED_COLOUR_TABLE);
        EXPECT_EQ(+t.Z, COMOB_at(target.comob)->Z - 1);
        EXPECT_EQ(sound_frames(210).size(), 1u);
    }
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(End_battle(), "");
}

// Every failure on the way ends 7 and 8 with their rain carrier deleted,
// the error stack as it was and nothing leaked.
TEST_F(GlitterColumn, TheRainEndsWithEveryFailure) {
    CombatParticipant& wolf = beast(1, 2, 1, 7);
    CombatParticipant& ann = party_at(2, caster(50, 50, 0, 0), 4, 4);
    const uint32_t rain = Game_RoutineId(&Behave_rain_down);
    struct Fault {
        int kind;  // 0 sub-file, 1 pool call
        uint16_t which;
        int n;
    };
    const Fault faults[] = {{0, 33, 0},
                            {0, 26, 0},
                            {1, COMOB_CALL_ADD, 1},
                            {1, COMOB_CALL_ADD, 60},
                            {1, COMOB_CALL_ADD, 200},
                            {1, COMOB_CALL_ADD_BEHAVIOUR, 1},
                            {1, COMOB_CALL_ADD_BEHAVIOUR, 30},
                            {1, COMOB_CALL_DUPLICATE, 1}};
    for (const GlitterSpell& spell : {kGlitter[1], kGlitter[2]}) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(testing::Message() << spell.number << " fault " << f.kind << "/" << f.which << "/" << f.n);
            clear_records();
            if (f.kind == 0) Fail_subfile(FT_COMBAT_GFX, f.which);
            else Fail_pool_call(ComobPoolCall(f.which), f.n);
            script({15, 15});
            cast(spell.entry, 80, *ilsa_, square_bit(wolf) | square_bit(ann), 0, spell.number, TARGET_KIND_OCCUPIED);
            Fail_subfile(0, 0);
            Fail_pool_call(COMOB_CALL_ADD, 0);
            Fail_pool_call(COMOB_CALL_DUPLICATE, 0);
            Fail_pool_call(COMOB_CALL_ADD_BEHAVIOUR, 0);
            EXPECT_FALSE(std::any_of(std::begin(Behaviour_pool), std::end(Behaviour_pool),
                                     [&](const Behaviour& b) { return b.COMOB && b.Handler == rain; }));
            EXPECT_EQ(Game_errors(), kNoErrors);
            if (wolf.effects[1].rounds) End_temporary_effect(at(wolf), 1);
            if (ann.effects[1].rounds) End_temporary_effect(at(ann), 1);
        }
    }
    EXPECT_EQ(End_battle(), "");
}

// ---- Widening pillar ----------------------------------------------------------------------------

// The widest each pillar (draw mode 8, 30000 high) has been, tick by tick.
std::map<uint32_t, uint16_t> g_pillar_widest;
void watch_pillars(uint32_t) {
    for (const COMOB& c : COMOB_pool)
        if ((c.Flags & COMOB_IN_USE) && c.Draw_mode == 8 && c.Size_Y == 30000) {
            uint16_t& widest = g_pillar_widest[Game_ToGame(&c)];
            widest = std::max(widest, c.Size_X);
        }
}

class WideningPillar : public ClassZeroSpells {
protected:
    void SetUp() override {
        ClassZeroSpells::SetUp();
        g_pillar_widest.clear();
        watcher_ = Add_hidden_COMOB();
        Add_behaviour(watcher_, 0, Game_RoutineId(&watch_pillars));
    }
    std::string end() {
        Delete_COMOB(watcher_);
        return End_battle();
    }
    static int32_t width_of(const CombatParticipant& p) {
        int32_t left, top, right, bottom;
        Get_participant_rect(Participant_address(p), &left, &top, &right, &bottom);
        return Pillar_width(left, right);
    }
    uint32_t watcher_ = 0;
};

// Spell 10 on a party member (W 156): the tint rises by 3 a tick of each
// frame to at most 100 while the pillar widens, the hold ends in the frame
// that brings its ticks past 74, the tint falls by 2 a tick and ends at 0;
// the target gets slot 2 for the strength that got through.
TEST_F(WideningPillar, WidensHoldsAndNarrowsAtEveryFrameLength) {
    CombatParticipant& ann = party_at(2, caster(50, 50, 0, 0), 4, 4);
    EXPECT_EQ(width_of(ann), 156);
    for (const Pattern& p : {Pattern{1, 1}, Pattern{3, 3}, Pattern{15, 15}}) {
        SCOPED_TRACE(p.a);
        clear_records();
        g_pillar_widest.clear();
        script(p);
        cast(&Cast_spell_0_10, 70, *ilsa_, square_bit(ann), 0, 10, TARGET_KIND_OCCUPIED);
        ASSERT_EQ(g_pillar_widest.size(), 1u);
        EXPECT_EQ(g_pillar_widest.begin()->second, 156);

        const std::vector<EffectCall> blends = Effects_of("palette");
        const uint32_t fade = sound_frames(214).at(0);
        ASSERT_GE(blends.size(), 3u);
        int32_t tint = 0;
        uint32_t last_widening = 0;
        bool narrowing = false;
        for (const EffectCall& b : blends) {
            EXPECT_EQ(std::vector<uint32_t>(b.args.begin(), b.args.end() - 1),
                      (std::vector<uint32_t>{0, 192, 220, 180, 180}));
            const int32_t ticks = Frame_steps.at(b.frame - 1);
            if (&b == &blends.back()) {
                EXPECT_EQ(b.args.back(), 0u);
            } else if (b.frame <= fade) {
                EXPECT_EQ(int32_t(b.args.back()), tint);
                tint = std::min(100, tint + 3 * ticks);
                last_widening = b.frame;
            } else {
                narrowing = true;
                EXPECT_EQ(int32_t(b.args.back()), tint);
                tint = std::max(0, tint - 2 * ticks);
            }
        }
        EXPECT_TRUE(narrowing);
        EXPECT_GT(ticks_between(last_widening, fade), 74);
        EXPECT_LE(ticks_between(last_widening, fade - 1), 74);
        const std::vector<EffectCall> temporary = Effects_of("temporary");
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_EQ(temporary[0].args, (std::vector<uint32_t>{at(ann), 2, 70, 10, 0}));
        EXPECT_GT(+temporary[0].frame, fade);
        End_temporary_effect(at(ann), 2);
    }
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(end(), "");
}

// Spells 11 and 12 raise one pillar per affected target; each stops at its
// own W while wider ones go on. The effect comes first, at the strength as
// cast; a target that resists gets neither.
TEST_F(WideningPillar, GroupPillarsStopAtTheirOwnWidth) {
    CombatParticipant& ann = party_at(2, caster(50, 50, 0, 0), 4, 4);
    CombatParticipant& wolf = beast(1, 1, 1, 7);
    CombatParticipant& bear = beast(2, 3, 1, 14);
    CombatParticipant& warded = beast(3, 5, 1, 14, 100);
    COMOB_at(bear.comob)->Size_X = 400;
    script({3, 3});
    cast(&Cast_spell_0_11, 40, *ilsa_, square_bit(ann) | square_bit(wolf) | square_bit(bear) | square_bit(warded), 0,
         11, TARGET_KIND_OCCUPIED);
    std::vector<uint16_t> widest;
    for (const auto& [comob, w] : g_pillar_widest) widest.push_back(w);
    std::sort(widest.begin(), widest.end());
    std::vector<uint16_t> want = {uint16_t(width_of(ann)), uint16_t(width_of(wolf)), uint16_t(width_of(bear))};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(widest, want);
    const std::vector<EffectCall> temporary = Effects_of("temporary");
    ASSERT_EQ(temporary.size(), 3u);
    for (const EffectCall& t : temporary) {
        EXPECT_EQ(std::vector<uint32_t>(t.args.begin() + 1, t.args.end()), (std::vector<uint32_t>{2, 40, 10, 0}));
        EXPECT_NE(+t.args[0], at(warded));
    }
    EXPECT_LE(+temporary.back().frame, sound_frames(213).at(0)) << "the effects come before the pillars";
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(end(), "");
}

// Recurring bursts by the combat detail level: spell 10 above 2, spells 11
// and 12 at 5 only. Every target resisting: 11 and 12 load nothing.
TEST_F(WideningPillar, DetailLevelsAndResistance) {
    CombatParticipant& wolf = beast(1, 1, 1, 7);
    int32_t left, top, right, bottom;
    Get_participant_rect(at(wolf), &left, &top, &right, &bottom);
    const uint16_t saved = Combat_detail_level;
    for (uint16_t level : {2, 3, 4, 5}) {
        SCOPED_TRACE(level);
        Combat_detail_level = level;
        clear_records();
        script({3, 3});
        cast(&Cast_spell_0_10, 60, *ilsa_, square_bit(wolf), 0, 10, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(ranges_of(left, right) > 0, level > 2);
        clear_records();
        script({3, 3});
        cast(&Cast_spell_0_12, 60, *ilsa_, square_bit(wolf), 0, 12, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(ranges_of(1000, 2000) > 0, level == 5);
        End_all_temporary_effects(at(wolf));
    }
    Combat_detail_level = saved;

    CombatParticipant& warded = beast(2, 3, 1, 9, 100);
    for (SpellHandler* entry : {&Cast_spell_0_11, &Cast_spell_0_12}) {
        clear_records();
        script({3, 3});
        entry == &Cast_spell_0_11 ? cast(entry, 60, *ilsa_, square_bit(warded), 0, 11, TARGET_KIND_OCCUPIED)
                                  : cast(entry, 60, *ilsa_, square_bit(warded), 0, 12, TARGET_KIND_OCCUPIED);
        EXPECT_EQ(load_count(40), 0u);
        EXPECT_TRUE(Effects_of("temporary").empty());
        EXPECT_TRUE(sound_frames(213).empty());
    }
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(end(), "");
}

// The pictures of one seeded spell 10 on a monster, frame by frame.
TEST_F(WideningPillar, GoldenFrames) {
    CombatParticipant& wolf = beast(1, 2, 1, 7);
    clear_records();
    seed(21);
    script({3, 3});
    cast(&Cast_spell_0_10, 60, *ilsa_, square_bit(wolf), 0, 10, TARGET_KIND_OCCUPIED);
    uint64_t all = 14695981039346656037ull;
    for (uint64_t h : Frame_hashes) all = (all ^ h) * 1099511628211ull;
    EXPECT_EQ(Frame_hashes.size(), 45u);
    EXPECT_EQ(all, 0xdd8bebeb14902b84ull);
    EXPECT_EQ(Game_errors(), kNoErrors);
    EXPECT_EQ(end(), "");
}

}  // namespace
