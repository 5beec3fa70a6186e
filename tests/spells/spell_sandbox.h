// The spell sandbox: the real COMOBs, behaviours, effect library and combat
// frame (Run_combat_frame as the module's frame, drawn into a real screen
// map and timed by an injected clock), with recorders and fault seams around
// them, for the tests of the combat spell handlers.
//
// A test program in tests/spells/ gets spell_sandbox.cpp and the linker's
// wrapping of the recorded calls (tests/CMakeLists.txt does this for every
// test_*.cpp of the folder). Each test derives its fixture from
// spell_sandbox::Sandbox:
//
//   class Glow : public spell_sandbox::Sandbox {};
//   TEST_F(Glow, ...) {
//       // The battle: party members and monsters placed on squares.
//       auto& ann = party_at(1, caster(/*life*/ 40, /*spell points*/ 30), 2, 4);
//       auto& wolf = shown_monster(1, monster(30), 3, 1, /*MONGFX0 sub-file*/ 1);
//       seed(7);                              // the game's rand, every draw recorded
//       Script_ticks({1, 1, 3, 0, 15});       // combat ticks of the next frames
//       cast(&Cast_spell_0_1, 60, ann, square_bit(wolf), 0, 1);  // SpellRequest + handler
//       settle();                             // frames until the effects are over
//       EXPECT_EQ(Alive_comobs(), (std::vector<uint32_t>{...allowed...}));
//       EXPECT_EQ(End_battle(), "");          // loads, colour tables, memory
//   }
//
// Recorders (cleared by SetUp; `frame` is the number of combat frames
// completed when the call came):
// - Recorded_draws: every raw draw of the game's rand (tag, value) and every
//   Random_in_range / Random_in_two_ranges call (arguments, result);
// - Recorded_sounds: every Play_sound_effect (five arguments and the frame);
// - Recorded_effects: damage, kills, conditions set and cleared, temporary
//   effects set and ended, timed spell effects, square effects set and
//   cleared, life and spell point writes, palette blends, each with its
//   arguments and frame; combat_test::Combat_messages the status messages;
//   Character_bytes() / Show_monster_life_points the threshold byte (+15)
//   and the label flag, read directly;
// - Frame_steps / Frame_hashes: per frame, Combat_steps_this_frame and a
//   hash of the combat view read back from Screen_OPM (golden frames);
// - Game_errors(): the error stack (code, line), oldest first.
// Calls inside the file that defines the recorded routine are not seen
// (the linker wraps only calls between files).
//
// Time: Script_ticks({T1, T2, ...}) makes frame k of the coming frames run
// Tk combat ticks: the clock lets as many timer ticks pass before each
// frame as the combat clock needs (a T of 0 can follow only a frame that
// left no rest; a T above 15 runs them all and reads back as 15). Without
// a script each display frame is one timer tick, as in the game.
//
// Faults: Fail_pool_call(call, n) fails the n-th Add_COMOB (every COMOB
// taken, copies included), Duplicate_COMOB or Add_behaviour from now on as a
// full pool does (errors 12, 14); Fail_subfile(type, n) makes every load of
// that sub-file fail as a load of a missing one does; FailingAllocations
// (tests/support/failing_allocations.h) fails the n-th allocation.
//
// Graphics (written with src/xld_writer.h by SetUp): COMGFX0 (type 40) and
// MONGFX0 (type 38) sub-file n = Sandbox_graphic(n) (known frame count,
// sizes and opaque mask, Opaque_pixel), COMGFX0 sub-file EMPTY_FRAME_GRAPHIC
// one frame of 0 x 0, FRAMELESS_GRAPHIC a block without a frame; TACTICO0
// icons and TRANSTB0 sub-file 1 as the combat screen needs them.
//
// End check: settle() then Alive_comobs() names what outlives the spell;
// End_battle() ends the battle as Exit_combat does for the COMOB world and
// the monsters' graphics and returns "" when no type 38/40 load and no
// colour table is left and MEM_CheckMemory is clean, else what is wrong;
// TearDown runs it for a test that did not.
// Run a case with MEM_StressMode = 1 to check it under the memory stress.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_math.h"
#include "src/magic.h"
#include "tests/combat/combat_fixture.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/ui_game.h"

namespace spell_sandbox {

using failing_alloc::FailingAllocations;
using party_test::Record;

// ---- Recorders ---------------------------------------------------------------------------------

struct RawDraw {
    std::string tag;
    int32_t value;
    bool operator==(const RawDraw&) const = default;
};
// kind 1: Random_in_range(a, b); kind 2: Random_in_two_ranges(a, b, c, d).
struct RangeCall {
    int kind;
    int32_t a, b, c, d, result;
    bool operator==(const RangeCall&) const = default;
};
struct DrawRecord {
    std::vector<RawDraw> raw;
    std::vector<RangeCall> ranges;
};
extern DrawRecord Recorded_draws;

struct SoundCall {
    uint16_t sample, priority, volume, variation, rate;
    uint32_t frame;
    bool operator==(const SoundCall&) const = default;
};
extern std::vector<SoundCall> Recorded_sounds;

// What: "damage" (participant, damage), "kill_monster" (participant),
// "kill" (participant), "condition" / "clear_condition" (character, bit),
// "temporary" (participant, slot, strength, percent, comob), "end_temporary"
// (participant, slot), "timed" (member, slot, duration, strength),
// "add_timed" (effect, duration, strength), "square" (column, row, routine,
// word, comob), "clear_square" (column, row), "life" / "spell_points"
// (character, value), "palette" (first, count, red, green, blue, percent).
struct EffectCall {
    std::string what;
    std::vector<uint32_t> args;
    uint32_t frame;
    bool operator==(const EffectCall&) const = default;
};
extern std::vector<EffectCall> Recorded_effects;
// The calls of one kind, in order.
std::vector<EffectCall> Effects_of(const std::string& what);

struct LoadCall {
    uint16_t file_type, subfile;
    uint32_t handle;
};
extern std::vector<LoadCall> Recorded_loads;

// Per frame completed: its combat ticks as the frame counted them and the
// hash of the combat view after it.
extern std::vector<uint16_t> Frame_steps;
extern std::vector<uint64_t> Frame_hashes;
inline uint32_t Frames_completed() { return uint32_t(Frame_steps.size()); }

// The error stack (code, line), oldest first.
std::vector<std::pair<uint16_t, uint16_t>> Game_errors();

// ---- Time ---------------------------------------------------------------------------------------

// The next frames run these combat ticks, one entry a frame.
void Script_ticks(std::initializer_list<uint16_t> ticks);
// Frames (one timer tick each unless scripted) until `ticks` combat ticks ran.
inline void settle(int32_t ticks = 200) { Wait_combat_ticks(ticks); }

// FNV-1a of the combat view's rows of Screen_OPM.
uint64_t Screen_hash();

// ---- Faults -------------------------------------------------------------------------------------

// The n-th (1 = the next) call of that kind from now on fails once.
void Fail_pool_call(ComobPoolCall call, int n);
// Every load of sub-file n of the type fails (type 0: none).
void Fail_subfile(uint16_t file_type, uint16_t n);

// ---- Graphics -----------------------------------------------------------------------------------

constexpr uint16_t SANDBOX_GRAPHICS = 60;  // sub-files 1-60 of COMGFX0 and MONGFX0
constexpr uint16_t EMPTY_FRAME_GRAPHIC = 61, FRAMELESS_GRAPHIC = 62;
// Sub-files 63 up to this one are Sandbox_graphic(n) too (spells whose own
// graphics lie past 60).
constexpr uint16_t LAST_SANDBOX_GRAPHIC = 80;

struct GraphicFrame {
    uint16_t width, height;
};
struct Graphic {
    std::vector<GraphicFrame> frames;
};
// Sub-file n (1-60, 63-80): n % 4 + 1 frames; frame f is (8 + 4 (n % 5) + 2 f) x
// (6 + 4 (n % 3) + f).
Graphic Sandbox_graphic(uint16_t n);
// The colour of pixel (x, y) of frame f of graphic n: 0 (transparent) on the
// border and where (x + 2 y + f) % 3 == 0, else 16 + (x + y + n) % 32.
uint8_t Graphic_pixel(uint16_t n, uint16_t f, uint16_t x, uint16_t y);
inline bool Opaque_pixel(uint16_t n, uint16_t f, uint16_t x, uint16_t y) { return Graphic_pixel(n, f, x, y) != 0; }
// The graphics block of graphic n (also EMPTY_FRAME_GRAPHIC, FRAMELESS_GRAPHIC).
data_test::Bytes Graphic_block(uint16_t n);

// ---- The fixture --------------------------------------------------------------------------------

class Sandbox : public combat_test::CombatTest {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override;
    void TearDown() override;

    // Seeds the game's rand (every draw is recorded from SetUp on).
    static void seed(uint32_t value);

    // A party member's record: life and spell points (as many maximum),
    // flags (+14), attribute 6, threshold (+15, combat_value) and defeat
    // value (+32, experience).
    static Record caster(uint16_t life = 50, uint16_t spell_points = 50, uint8_t flags = 0, uint16_t attribute6 = 50,
                         uint8_t threshold = 0, uint16_t defeat_value = 0);
    // Monster n on (column, row) shown as the combat screen shows it: its
    // MONGFX0 graphic `graphics`, a COMOB on its square and its shadow.
    CombatParticipant& shown_monster(uint16_t n, Record r, uint16_t column, uint16_t row, uint8_t graphics);
    static uint32_t square_bit(const CombatParticipant& p) { return 1u << (p.row * COMBAT_COLUMNS + p.column); }

    // Fills SpellRequest for the caster and the target squares, then runs
    // the handler with the strength.
    static void cast(SpellHandler* handler, uint16_t strength, const CombatParticipant& caster, uint32_t target_squares,
                     uint16_t spell_class, uint16_t spell, uint16_t target_kind = 0);

    // The COMOBs in use, in pool order.
    static std::vector<uint32_t> Alive_comobs();
    // A character record's bytes (the threshold byte, flags, points).
    std::string Character_bytes(uint32_t handle) { return handle_bytes(handle); }

    // Ends the battle's COMOB world and the monsters' graphics, then checks
    // what must be gone: "" or what is left.
    std::string End_battle();

    ui_game::Game game_;

private:
    uint32_t saved_frame_ = 0;
    bool ended_ = false;
};

}  // namespace spell_sandbox
