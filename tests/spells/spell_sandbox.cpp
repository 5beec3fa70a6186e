// The spell sandbox's recorders, clock, fault seams, graphics and fixture;
// see spell_sandbox.h.
#include "tests/spells/spell_sandbox.h"

#include <algorithm>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/timer.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comshow.h"
#include "src/combat/effect_math.h"
#include "src/combat/tactical_window.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace spell_sandbox {

// These recorders grow while a test runs and are emptied in SetUp, not in TearDown. The fixture's
// hooks and the __wrap_ functions at the end of the file fill them.
DrawRecord Recorded_draws;
std::vector<SoundCall> Recorded_sounds;
std::vector<EffectCall> Recorded_effects;
std::vector<LoadCall> Recorded_loads;
// after_refresh appends to Frame_steps and Frame_hashes together, so the same index in both
// describes the same refresh.
std::vector<uint16_t> Frame_steps;
std::vector<uint64_t> Frame_hashes;

namespace {

// True from SetUp until TearDown. It gates note(), the load log and the refusal of sub-files; the
// ranged draws are logged whatever its value.
bool g_active = false;

// The wrappers call this before the real routine, so an effect set off inside another is listed
// after the one that caused it. The frame count stored with it tells in which frame it happened.
void note(const char* what, std::vector<uint32_t> args) {
    if (g_active) Recorded_effects.push_back({what, std::move(args), Frames_completed()});
}

// Hands the value back unchanged, so recording does not alter the random sequence. A null tag is
// stored as an empty one.
int32_t record_draw(const char* tag, int32_t value) {
    Recorded_draws.raw.push_back({tag ? tag : "", value});
    return value;
}

void record_sound(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t variation, uint16_t rate) {
    Recorded_sounds.push_back({sample, priority, volume, variation, rate, Frames_completed()});
}

// ---- The clock ----

struct TickScript {
    // Combat ticks wanted for the coming frames, the next frame's at the front.
    std::deque<uint16_t> ticks;
    uint32_t burst_at = 0;  // the Update_display count of the last burst
};
TickScript g_script;

// Lets n timer ticks fall due at once on the injected clock.
void produce_ticks(uint32_t n) {
    // The delay is exactly the time left until the next tick is due. It is worked out anew on each
    // pass because the due time moves on as ticks fall due.
    for (uint32_t i = 0; i < n; i++) ui_game::clock_delay(ui_game::state.schedule.due - ui_game::state.ms);
}

// Timer ticks that make the next frame run `steps` combat ticks: the clock
// gains the ticks passed since the frame before and runs a tick per 3; at
// least one timer tick passes, since the display's page flip waits for one.
uint32_t timer_ticks_for(uint16_t steps) {
    // With 2 ticks left over, 3 steps need 9 - 2 = 7 timer ticks. The arithmetic is signed because
    // 0 steps with 1 left over gives -1, which as an unsigned number would be a huge wait instead
    // of the minimum of 1.
    const int32_t needed = 3 * int32_t(steps) - int32_t(Combat_tick_accumulator);
    return uint32_t(std::max(needed, 1));
}

// The frames count their ticks from now. Last_frame_tick 0 stands for no
// frame yet, so the clock is first let run to its first tick.
void count_frame_ticks_from_now() {
    // The tick must first be made due and then taken by Game_RunTimer; producing it alone does not
    // bring timer_value up.
    if (timer_value == 0) {
        produce_ticks(1);
        Game_RunTimer();
    }
    Last_frame_tick = timer_value;
}

// Stands in for the timer clock's delay. While a script has entries, the first wait after a new
// Update_display call lets a whole frame's ticks pass at once; other waits just advance the clock
// by the time asked.
void sandbox_delay(uint32_t ms) {
    // The display's pause on a new error waits on the clock: the errors
    // are the tests' to read, and the pause would add ticks to the frame.
    Error_count_seen = ERROR_num_errors;
    // The count allows one burst per Update_display call. With burst_at 4 and the counter at 5,
    // this wait takes an entry and sets burst_at to 5; a second wait at 5 goes to the plain delay
    // and leaves the next entry for the next call.
    if (!g_script.ticks.empty() && UI_service_counters.update_display_calls != g_script.burst_at) {
        g_script.burst_at = UI_service_counters.update_display_calls;
        const uint16_t steps = g_script.ticks.front();
        g_script.ticks.pop_front();
        // The burst replaces the delay asked for. Adding ms on top could let a further tick fall
        // due and upset the scripted number of steps.
        produce_ticks(timer_ticks_for(steps));
        return;
    }
    ui_game::clock_delay(ms);
}

void after_refresh() {
    Frame_steps.push_back(Combat_steps_this_frame);
    Frame_hashes.push_back(Screen_hash());
}

// ---- Faults ----

struct PoolFaults {
    // One countdown for each kind of pool call, indexed by ComobPoolCall.
    int countdown[3] = {0, 0, 0};  // 0: none; else calls left until the failing one
};
PoolFaults g_pool_faults;
// A file type of 0 means that no sub-file is refused.
uint16_t g_fail_type = 0, g_fail_subfile = 0;

// Returns 1 to make the pool call fail. With a countdown of 2 the first call lowers it to 1 and
// passes, the second lowers it to 0 and fails, and later calls pass again: a countdown fails one
// call and is then spent.
uint16_t pool_fault(ComobPoolCall call) {
    int& left = g_pool_faults.countdown[call];
    if (left <= 0) return 0;
    return --left == 0 ? 1 : 0;
}

// Appends a six-byte frame header: width and height with the low byte first, a zero byte and the
// frame count. A width of 300 is written as 0x2C, 0x01.
void put_frame(data_test::Bytes& b, uint16_t w, uint16_t h, uint8_t count) {
    const uint8_t header[6] = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, count};
    b.insert(b.end(), header, header + 6);
}

// FNV-1a: xor the byte in, then multiply. The running hash is passed in and returned, so that
// separate rows can be chained into one result.
uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

std::vector<EffectCall> Effects_of(const std::string& what) {
    std::vector<EffectCall> out;
    for (const EffectCall& e : Recorded_effects)
        if (e.what == what) out.push_back(e);
    return out;
}

// Lists the errors now on the stack as pairs of code and line, from entry 0 up. Reading them does
// not clear them.
std::vector<std::pair<uint16_t, uint16_t>> Game_errors() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (uint16_t i = 0; i < ERROR_num_errors; i++) {
        const auto* r = reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data);
        out.emplace_back(r->code, r->line);
    }
    return out;
}

// Replaces any earlier script; an empty list goes back to plain delays. For {2, 1}, 6 timer ticks
// pass here for the first frame, and the entry 1 waits for sandbox_delay to take it in a later
// Update_display call.
void Script_ticks(std::initializer_list<uint16_t> ticks) {
    g_script.ticks.assign(ticks.begin(), ticks.end());
    if (g_script.ticks.empty()) return;
    // The first frame comes before any page flip: its ticks pass now.
    count_frame_ticks_from_now();
    // Drops ticks left over from earlier frames, so the first entry costs exactly 3 timer ticks
    // per step, whatever ran before.
    Combat_tick_accumulator = 0;
    const uint16_t steps = g_script.ticks.front();
    g_script.ticks.pop_front();
    produce_ticks(timer_ticks_for(steps));
    Game_RunTimer();
    // Marks the present count as served. Without this, a wait before the next Update_display call
    // would already use up the second entry.
    g_script.burst_at = UI_service_counters.update_display_calls;
}

// Hashes just the combat view's part of the screen, so drawing outside it does not change the
// result. Rows are found by the screen's own width, which may exceed the view's. Returns 0 when
// there is no valid screen.
uint64_t Screen_hash() {
    const OPM& screen = Screen_OPM;
    if (!(screen.flags & OPM_FLAG_VALID) || !screen.data) return 0;
    const uint8_t* p = Game_ToHostAs<uint8_t>(screen.data);
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < COMBAT_VIEW_HEIGHT && y < screen.height; y++)
        h = fnv(h, p + size_t(y) * screen.width, std::min<size_t>(COMBAT_VIEW_WIDTH, screen.width));
    return h;
}

// n counts from 1: with 1 the very next call of this kind fails. 0 takes a pending failure back.
void Fail_pool_call(ComobPoolCall call, int n) { g_pool_faults.countdown[call] = n; }

// Unlike a pool failure this is not used up: each load of this sub-file is refused until another
// is named or the fixture resets it.
void Fail_subfile(uint16_t file_type, uint16_t n) {
    g_fail_type = file_type;
    g_fail_subfile = n;
}

// Derives the frame sizes from n alone, so tests can work out what was drawn. For n = 7 there are
// 7 % 4 + 1 = 4 frames; the first is 8 + 4 * 2 = 16 wide and 6 + 4 * 1 = 10 high, the last 22 by
// 13.
Graphic Sandbox_graphic(uint16_t n) {
    Graphic g;
    for (uint16_t f = 0; f < n % 4 + 1; f++)
        g.frames.push_back({uint16_t(8 + 4 * (n % 5) + 2 * f), uint16_t(6 + 4 * (n % 3) + f)});
    return g;
}

// Gives 0 on the frame's border and on a diagonal pattern inside, elsewhere a colour from 16 to
// 47. For n = 1, f = 0, the pixel (1, 1) is 0 as 3 % 3 is 0, while (2, 1) is 16 + 4 = 20. A frame
// number past the end throws from at().
uint8_t Graphic_pixel(uint16_t n, uint16_t f, uint16_t x, uint16_t y) {
    const GraphicFrame size = Sandbox_graphic(n).frames.at(f);
    if (x == 0 || y == 0 || x + 1 >= size.width || y + 1 >= size.height) return 0;
    if ((x + 2 * y + f) % 3 == 0) return 0;
    return uint8_t(16 + (x + y + n) % 32);
}

// Builds the sub-file's bytes: each frame's header followed by its pixels, row by row. Two numbers
// are set aside for edge cases: a single frame of size 0 by 0, and a block of two zero bytes,
// shorter than one header.
data_test::Bytes Graphic_block(uint16_t n) {
    data_test::Bytes b;
    if (n == EMPTY_FRAME_GRAPHIC) {
        put_frame(b, 0, 0, 1);
        return b;
    }
    if (n == FRAMELESS_GRAPHIC) return data_test::Bytes{0, 0};
    const Graphic g = Sandbox_graphic(n);
    for (uint16_t f = 0; f < g.frames.size(); f++) {
        // The first header carries the frame count; the later ones hold 0 there.
        put_frame(b, g.frames[f].width, g.frames[f].height, f ? 0 : uint8_t(g.frames.size()));
        for (uint16_t y = 0; y < g.frames[f].height; y++)
            for (uint16_t x = 0; x < g.frames[f].width; x++) b.push_back(Graphic_pixel(n, f, x, y));
    }
    return b;
}

// ---- The fixture ----

void Sandbox::SetUp() {
    CombatTest::SetUp();
    // Twice the default's ticks: unscripted, a combat update takes three
    // one-tick frames, and the longer spells need more than 3000 ticks.
    ASSERT_TRUE(game_.start(6000));
    Game_TimerClock.delay = &sandbox_delay;

    std::vector<data_test::Bytes> graphics, icons;
    for (uint16_t n = 1; n <= LAST_SANDBOX_GRAPHIC; n++) graphics.push_back(Graphic_block(n));
    // All icons share one picture. The list runs on by TACTICAL_ICON_OFFSET so that icon numbers
    // shifted by that offset still find a sub-file.
    for (uint16_t n = 1; n <= SANDBOX_GRAPHICS + TACTICAL_ICON_OFFSET; n++) icons.push_back(Graphic_block(1));
    put_library("XLDLIBS/COMGFX0.XLD", graphics);
    put_library("XLDLIBS/MONGFX0.XLD", graphics);
    put_library("XLDLIBS/TACTICO0.XLD", icons);
    // The three blend tables of draw modes 4, 7 and 8 (target, source).
    data_test::Bytes tables(3 * size_t(BLEND_TABLE_SIZE));
    // Target, half the source and the table's number are added up, wrapping at 256. Target 10 with
    // source 20 gives 20 in the first table and 21 in the second, so a mixed-up table shows in the
    // hashes.
    for (size_t i = 0; i < tables.size(); i++) tables[i] = uint8_t((i >> 8) + (i & 0xFF) / 2 + i / BLEND_TABLE_SIZE);
    put_library("XLDLIBS/TRANSTB0.XLD", {tables});
    mount();

    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
    // Clears the pixels so that the screen hashes start from a known picture.
    std::memset(Game_ToHost(Screen_OPM.data), 0, size_t(360) * 240);

    // Whatever an earlier test recorded or scripted is dropped before g_active is set, and that
    // comes before Init_COMOBs, so loads made from there on are logged.
    Recorded_draws = {};
    Recorded_sounds.clear();
    Recorded_effects.clear();
    Recorded_loads.clear();
    Frame_steps.clear();
    Frame_hashes.clear();
    g_script = {};
    g_pool_faults = {};
    g_fail_type = g_fail_subfile = 0;
    g_active = true;

    ASSERT_EQ(Init_COMOBs(1), 1);
    // A background, so that every frame is drawn whole.
    std::string background(size_t(COMBAT_VIEW_WIDTH) * COMBAT_VIEW_HEIGHT, 0);
    // Each row has a single colour, from 64 to 95, repeating every 32 rows: row 33 gets 65.
    for (size_t i = 0; i < background.size(); i++) background[i] = char(64 + (i / COMBAT_VIEW_WIDTH) % 32);
    Combat_background_data = handle_with(background);
    // Errors raised during the set-up are dropped, so Game_errors starts out empty for the test.
    // The seen count must go back to 0 along with the stack.
    ERROR_ClearStack();
    Error_count_seen = 0;
    // The current module's frame routine is swapped for the combat frame. TearDown writes the
    // saved one back at Module_depth, so a test has to return to the same depth.
    saved_frame_ = Module_stack[Module_depth].frame;
    Module_stack[Module_depth].frame = Game_RoutineId(&Run_combat_frame);
    In_combat = 1;
    Combat_scene_animated = 1;
    Combat_over = 0;
    Combat_step_phase = 0;
    Combat_tick_accumulator = 0;
    count_frame_ticks_from_now();
    Show_monster_life_points = 0;
    // The hooks go in last, so the set-up's own random draws, sounds and refreshes stay out of the
    // records.
    Game_rand_seam = &record_draw;
    Sound_effect_trace = &record_sound;
    COMOB_pool_fault = &pool_fault;
    UI_refresh_hook = &after_refresh;
}

void Sandbox::TearDown() {
    // A test that did not end its battle itself gets the end check here.
    if (!ended_) {
        // Runs while the hooks and recorders are still in place, before anything below is taken
        // down.
        EXPECT_EQ(End_battle(), "") << "the end of the battle";
    }
    UI_refresh_hook = nullptr;
    COMOB_pool_fault = nullptr;
    Sound_effect_trace = nullptr;
    g_active = false;
    g_script = {};
    g_fail_type = g_fail_subfile = 0;
    // A test may have switched this on; it must not carry over into the next one.
    MEM_StressMode = 0;
    Module_stack[Module_depth].frame = saved_frame_;
    Combat_scene_animated = 0;
    Show_monster_life_points = 0;
    SpellRequest = {};
    OPM_Del(Game_ToGame(&Screen_OPM));
    // With the flags and data pointer zeroed, Screen_hash returns 0 instead of reading the deleted
    // screen.
    std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
    ERROR_ClearStack();
    EXPECT_FALSE(game_.watchdog_fired());
    game_.stop();
    CombatTest::TearDown();  // sets the rand seam back
}

void Sandbox::seed(uint32_t value) { Game_srand(value); }

// Takes a plain fighter's record and overwrites the fields that matter to spells. The spell points
// go into both words, at 208 and 210.
Record Sandbox::caster(uint16_t life, uint16_t spell_points, uint8_t flags, uint16_t attribute6, uint8_t threshold,
                       uint16_t defeat_value) {
    Record r = fighter(life);
    r.u16(208, spell_points).u16(210, spell_points);
    r.u8(14, flags).u8(15, threshold).u16(32, defeat_value);
    r.u16(combat_test::attribute_at(6), attribute6);
    return r;
}

// The record is passed by value, so the caller's copy stays as it was. Both size percentages are
// set to 100, and the display is created last because it needs the participant already placed.
CombatParticipant& Sandbox::shown_monster(uint16_t n, Record r, uint16_t column, uint16_t row, uint8_t graphics) {
    r.u8(MONSTER_COMBAT_DATA_OFFSET, graphics);
    r.u16(MONSTER_COMBAT_DATA_OFFSET + offsetof(MonsterCombatData, Size_X_percent), 100);
    r.u16(MONSTER_COMBAT_DATA_OFFSET + offsetof(MonsterCombatData, Size_Y_percent), 100);
    CombatParticipant& p = monster_at(n, r, column, row);
    Create_monster_display(at(p), 0);
    return p;
}

// Calls the handler directly. Strength is its sole argument; the rest travels through the global
// SpellRequest, which is cleared first so that nothing from an earlier cast remains. Casters
// outside the party get member number 0.
void Sandbox::cast(SpellHandler* handler, uint16_t strength, const CombatParticipant& caster, uint32_t target_squares,
                   uint16_t spell_class, uint16_t spell, uint16_t target_kind) {
    SpellRequest = {};
    SpellRequest.Class = spell_class;
    SpellRequest.Number = spell;
    SpellRequest.Caster_member = caster.side == SIDE_PARTY ? caster.member : 0;
    SpellRequest.Caster_handle = caster.character_data;
    SpellRequest.Caster_participant = Participant_address(caster);
    SpellRequest.Target_squares = target_squares;
    SpellRequest.Target_kind = target_kind;
    handler(strength);
}

// Gives the game addresses of the pool entries in use, in pool order, which need not be the order
// of creation.
std::vector<uint32_t> Sandbox::Alive_comobs() {
    std::vector<uint32_t> out;
    for (const COMOB& c : COMOB_pool)
        if (c.Flags & COMOB_IN_USE) out.push_back(Game_ToGame(&c));
    return out;
}

// Releases what the battle holds, then reports what is left over as text, one problem per line; an
// empty string means none was found. Effects are ended first, while the COMOBs still exist.
// Setting ended_ keeps TearDown from running this a second time.
std::string Sandbox::End_battle() {
    ended_ = true;
    for (uint16_t m = 1; m <= PARTY_PARTICIPANTS; m++)
        if (Party_participants[m - 1].side == SIDE_PARTY)
            End_all_temporary_effects(Participant_address(Party_participants[m - 1]));
    Delete_all_COMOBs();
    if (Combat_background_data) MEM_FreeMemory(Combat_background_data);
    // Zeroed after the release, so that a second call does not free the same handle again.
    Combat_background_data = 0;
    for (uint16_t n = 1; n <= Monster_count; n++) {
        CombatParticipant& p = Monster_participants[n - 1];
        if (p.side == SIDE_MONSTER) Free_monster_graphics(Participant_address(p), 0);
    }
    std::string problems;
    // Each of these file types should have no allocated handle left by now. A handle refers to its
    // type by the address of the Data_file_types entry, hence the comparison of addresses.
    const uint32_t watched[] = {FT_MONSTER_GFX, FT_COMBAT_GFX, FT_TACTICAL_ICON, FT_TRANSPARENCY_TABLES};
    for (const MemoryHandle& h : MEM_Handles) {
        if (!h.block || !(h.flags & MEM_HANDLE_ALLOCATED)) continue;
        for (uint32_t type : watched)
            if (h.file_type == Game_ToGame(&Data_file_types[type]))
                problems += "a load of file type " + std::to_string(type) + " is left (loads " +
                            std::to_string(int(h.loads)) + ")\n";
    }
    if (MEM_CheckMemory() != 1) problems += "MEM_CheckMemory fails\n";
    return problems;
}

}  // namespace spell_sandbox

// ---- The recorded calls (tests/CMakeLists.txt wraps them for tests/spells) ----

using spell_sandbox::note;

extern "C" {
// The linker's wrap option sends calls of a symbol to __wrap_ plus its name and keeps the original
// as __real_ plus its name. The names are mangled by hand, so changing a parameter type of a
// wrapped routine means changing its name here too. Calls inside the source file that defines the
// routine are not caught.
int32_t __real__Z15Random_in_rangeii(int32_t, int32_t);
int32_t __real__Z20Random_in_two_rangesiiii(int32_t, int32_t, int32_t, int32_t);
void __real__Z18Damage_participantjt(uint32_t, uint16_t);
void __real__Z12Kill_monsterj(uint32_t);
void __real__Z16Kill_participantj(uint32_t);
void __real__Z13Set_conditionjt(uint32_t, uint16_t);
void __real__Z15Clear_conditionjt(uint32_t, uint16_t);
void __real__Z20Set_temporary_effectjtttj(uint32_t, uint16_t, uint16_t, uint16_t, uint32_t);
void __real__Z20End_temporary_effectjt(uint32_t, uint16_t);
void __real__Z24Start_timed_spell_effectthtt(uint16_t, uint8_t, uint16_t, uint16_t);
void __real__Z22Add_timed_spell_effectjtt(uint32_t, uint16_t, uint16_t);
void __real__Z17Set_square_effectttjtj(uint16_t, uint16_t, uint32_t, uint16_t, uint32_t);
void __real__Z19Clear_square_effecttt(uint16_t, uint16_t);
void __real__Z15Set_life_pointsjs(uint32_t, int16_t);
void __real__Z16Set_spell_pointsjs(uint32_t, int16_t);
void __real__Z17Set_palette_blendtttttt(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);
uint32_t __real__Z12Load_subfilett(uint16_t, uint16_t);

int32_t __wrap__Z15Random_in_rangeii(int32_t min, int32_t max) {
    const int32_t r = __real__Z15Random_in_rangeii(min, max);
    // Logged after the real call because the result is part of the entry. The leading 1 or 2 tells
    // how many ranges were given; unused bounds are 0.
    spell_sandbox::Recorded_draws.ranges.push_back({1, min, max, 0, 0, r});
    return r;
}
int32_t __wrap__Z20Random_in_two_rangesiiii(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t r = __real__Z20Random_in_two_rangesiiii(a, b, c, d);
    spell_sandbox::Recorded_draws.ranges.push_back({2, a, b, c, d, r});
    return r;
}
void __wrap__Z18Damage_participantjt(uint32_t participant, uint16_t damage) {
    note("damage", {participant, damage});
    __real__Z18Damage_participantjt(participant, damage);
}
void __wrap__Z12Kill_monsterj(uint32_t participant) {
    note("kill_monster", {participant});
    __real__Z12Kill_monsterj(participant);
}
void __wrap__Z16Kill_participantj(uint32_t participant) {
    note("kill", {participant});
    __real__Z16Kill_participantj(participant);
}
void __wrap__Z13Set_conditionjt(uint32_t character, uint16_t bit) {
    note("condition", {character, bit});
    __real__Z13Set_conditionjt(character, bit);
}
void __wrap__Z15Clear_conditionjt(uint32_t character, uint16_t bit) {
    note("clear_condition", {character, bit});
    __real__Z15Clear_conditionjt(character, bit);
}
void __wrap__Z20Set_temporary_effectjtttj(uint32_t participant, uint16_t slot, uint16_t strength, uint16_t percent,
                                           uint32_t comob) {
    note("temporary", {participant, slot, strength, percent, comob});
    __real__Z20Set_temporary_effectjtttj(participant, slot, strength, percent, comob);
}
void __wrap__Z20End_temporary_effectjt(uint32_t participant, uint16_t slot) {
    note("end_temporary", {participant, slot});
    __real__Z20End_temporary_effectjt(participant, slot);
}
void __wrap__Z24Start_timed_spell_effectthtt(uint16_t member, uint8_t slot, uint16_t duration, uint16_t strength) {
    note("timed", {member, slot, duration, strength});
    __real__Z24Start_timed_spell_effectthtt(member, slot, duration, strength);
}
void __wrap__Z22Add_timed_spell_effectjtt(uint32_t effect, uint16_t duration, uint16_t strength) {
    note("add_timed", {effect, duration, strength});
    __real__Z22Add_timed_spell_effectjtt(effect, duration, strength);
}
void __wrap__Z17Set_square_effectttjtj(uint16_t column, uint16_t row, uint32_t routine, uint16_t word,
                                       uint32_t comob) {
    note("square", {column, row, routine, word, comob});
    __real__Z17Set_square_effectttjtj(column, row, routine, word, comob);
}
void __wrap__Z19Clear_square_effecttt(uint16_t column, uint16_t row) {
    note("clear_square", {column, row});
    __real__Z19Clear_square_effecttt(column, row);
}
void __wrap__Z15Set_life_pointsjs(uint32_t character, int16_t value) {
    // Widened with its sign, so -5 is recorded as 0xFFFFFFFB and reads as -5 again when cast to
    // int32_t.
    note("life", {character, uint32_t(int32_t(value))});
    __real__Z15Set_life_pointsjs(character, value);
}
void __wrap__Z16Set_spell_pointsjs(uint32_t character, int16_t value) {
    note("spell_points", {character, uint32_t(int32_t(value))});
    __real__Z16Set_spell_pointsjs(character, value);
}
void __wrap__Z17Set_palette_blendtttttt(uint16_t first, uint16_t count, uint16_t red, uint16_t green, uint16_t blue,
                                        uint16_t percent) {
    note("palette", {first, count, red, green, blue, percent});
    __real__Z17Set_palette_blendtttttt(first, count, red, green, blue, percent);
}
// A refused sub-file is asked for as number 0, which the loader refuses as
// it refuses any sub-file it cannot give, with its own error entry.
uint32_t __wrap__Z12Load_subfilett(uint16_t file_type, uint16_t n) {
    const bool refused = spell_sandbox::g_active && spell_sandbox::g_fail_type && file_type == spell_sandbox::g_fail_type &&
                         n == spell_sandbox::g_fail_subfile;
    const uint32_t handle = __real__Z12Load_subfilett(file_type, refused ? 0 : n);
    // Logs the number that was asked for, even when 0 was passed on in its place, together with
    // the handle the loader returned.
    if (spell_sandbox::g_active) spell_sandbox::Recorded_loads.push_back({file_type, n, handle});
    return handle;
}
}
