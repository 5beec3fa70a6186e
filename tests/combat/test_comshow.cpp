// The combat view's shows: the show-event table, the monsters' display
// (creation by kind, rise, corpse, dissolving, fall, freeing) and the shows
// of moves, attacks, hits and fleeing, played through display updates that
// each run one COMOB update step and one animation step, with every COMOB in
// use noted at each update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "effect_fixture.h"
#include "platform/clib_rand.h"
#include "src/combat/behaviours.h"
#include "src/combat/comshow.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "support/sha256.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace {

using namespace combat_test;
using Bytes = std::vector<uint8_t>;

// Every COMOB in use at each display update, as the show left it for that
// frame (before the update step moves it).
std::vector<std::vector<COMOB>> Frames;
// Runs as the top module's frame routine, so a show plays through completely inside
// Show_combat_event and the tests read Frames afterwards. Noting comes first: Frames[0] then holds
// what the show set before the first update step, which is why a walk's first entry is still the
// start square.
void show_frame(uint32_t) {
    std::vector<COMOB> seen;
    // The pool is walked in slot order. On a freshly reset pool the monster's own COMOB comes
    // first and a splash added later comes last, and the tests rely on this with front() and
    // back().
    for (const COMOB& c : COMOB_pool)
        if (c.Flags & COMOB_IN_USE) seen.push_back(c);
    Frames.push_back(seen);
    // The scene's drawing compacts the list: what was added becomes active.
    Compact_COMOB_list();
    First_step_of_frame = 1;
    Update_COMOBs();
    First_step_of_frame = 0;
    Animate_monsters();
    // One step is reported because Update_COMOBs ran exactly once above; the two must agree.
    Combat_steps_this_frame = 1;
    // Errors the test provokes make no pause: no timer runs here.
    Error_count_seen = ERROR_num_errors;
}

Bytes block(int frames) {
    const std::string b = effect_test::graphics_block(std::vector<effect_test::Frame>(size_t(frames), {4, 4}));
    return Bytes(b.begin(), b.end());
}

// The parts of a monster's data record that decide how it is displayed; monster_data writes them
// into the record.
struct Combat_data {
    uint8_t graphics = 1;
    // Height with the sign turned, in hundreds: -10 puts the display at Y 1000, -40 at Y 4000.
    int16_t y_level = 0;
    uint16_t size_x = 100, size_y = 100;
    // Display kind, which picks the row of the show table: a monster of kind 3 dies by falling,
    // for example, where kind 1 leaves a corpse or dissolves.
    uint8_t kind = 1;
    // Either 0x04 or 0x40 makes a body of kind 1 dissolve at death instead of leaving a corpse.
    uint8_t flags = 0;
};

// Fixture that installs show_frame as the frame routine, supplies small graphics libraries and
// builds monsters already on show. A test clears Frames, calls Show_combat_event and then checks
// both the noted updates and the state left behind.
class Shows : public CombatTest {
protected:
    // The base set-up goes first, and the frame routine it leaves is saved before show_frame
    // replaces it. The real show table is put back too, since a test may have swapped it for
    // recorders.
    void SetUp() override {
        CombatTest::SetUp();
        show_test::Restore();
        ERROR_ClearStack();
        Frames.clear();
        saved_frame_ = Module_stack[Module_depth].frame;
        Module_stack[Module_depth].frame = Game_RoutineId(&show_frame);
        // The frame stands for the animated combat screen, which the waits
        // for an animation need.
        Combat_scene_animated = 1;
        Quit_flag = 0;
        Exit_reason = 0;
        files();
    }
    // Undoes the fixture's own changes to the globals before the base class tears down, so the
    // next test finds the earlier frame routine and no pending quit or error.
    void TearDown() override {
        Combat_scene_animated = 0;
        Module_stack[Module_depth].frame = saved_frame_;
        Quit_flag = 0;
        Exit_reason = 0;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }

    // MONGFX0 1-2, TACTICO0 up to 14 and COMGFX0 43 and 46-48 with the
    // given frame counts (0: the sub-file is missing).
    void files(int dissolve_frames = 15, int splash_frames = 3, int icons = 14, int monster_graphics = 2) {
        // Sub-files are numbered from 1 and the vectors from 0, so sub-file 43 is combat[42].
        // Entries left empty between the filled ones only hold the numbering in place.
        std::vector<Bytes> monsters, icon_files, combat(48);
        for (int g = 0; g < monster_graphics; g++) monsters.push_back(block(8));
        for (int i = 0; i < icons; i++) icon_files.push_back(Bytes(12, uint8_t(i)));
        combat[42] = block(dissolve_frames);
        for (int n : {46, 47, 48}) combat[size_t(n - 1)] = block(splash_frames);
        put_library("XLDLIBS/MONGFX0.XLD", monsters);
        put_library("XLDLIBS/TACTICO0.XLD", icon_files);
        std::vector<Bytes> present;
        for (const Bytes& b : combat) present.push_back(b);
        put_library("XLDLIBS/COMGFX0.XLD", present);
        mount();
        // A test can call files() again with other contents. Clearing the memory makes the next
        // load read the newly mounted libraries rather than find data kept from the earlier ones.
        MEM_ClearPersistentMemory();
    }

    // Starts from the general monster record and overwrites the display fields at their offsets.
    // The cast of y_level keeps its bit pattern, so -10 is stored as 65526 and reads back as -10
    // in a signed field.
    Record monster_data(const Combat_data& d, std::vector<Animation> animations = {}) {
        Record r = monster(40, 40, animations);
        r.u8(940, d.graphics).u16(1208, uint16_t(d.y_level)).u16(1210, d.size_x).u16(1212, d.size_y);
        r.u8(13, d.kind).u8(kCharacterFlags, d.flags);
        return r;
    }

    // Monster 1 on (column, row) with its display made as the battle's set-up
    // makes it.
    CombatParticipant& shown_monster(const Combat_data& d, std::vector<Animation> animations = {},
                                     uint16_t column = 2, uint16_t row = 1) {
        // The kind has to be set before SHOW_CREATE, because the event is routed by the
        // participant's display_kind and not by the data record.
        CombatParticipant& p = monster_at(1, monster_data(d, animations), column, row);
        p.display_kind = d.kind;
        Show_combat_event(at(p), SHOW_CREATE, 0);
        // Creation plays no display update, so nothing else has compacted the list yet; doing it
        // here makes the new COMOBs active before the test's first frame.
        Compact_COMOB_list();
        return p;
    }

    // Finds the oscillations of one COMOB by comparing both owner and handler. They come back as
    // game addresses in pool order, which on a fresh pool is the order they were made in.
    static std::vector<uint32_t> oscillations(uint32_t comob) {
        std::vector<uint32_t> out;
        for (const Behaviour& b : Behaviour_pool)
            if (b.COMOB == comob && b.Handler == Game_RoutineId(&Behave_oscillate))
                out.push_back(Game_ToGame(&b));
        return out;
    }

    // The frames' COMOBs shown with `graphics`, one per update.
    static std::vector<COMOB> shown_with(uint32_t graphics) {
        std::vector<COMOB> out;
        for (const auto& f : Frames)
            for (const COMOB& c : f)
                if (c.Graphics == graphics && graphics) out.push_back(c);
        return out;
    }

    // A monster on show counts as two, its picture and its shadow.
    static int in_use() { return effect_test::comobs_in_use(); }

    uint32_t saved_frame_ = 0;
};

// ---- The table ---------------------------------------------------------------

TEST_F(Shows, TableRoutesByKindAndEvent) {
    // Events 5 and 10 reach the missile and the resisted spell's effect.
    for (int k = 0; k < DISPLAY_KIND_COUNT; k++) {
        // Row 0 is the party's; the rows from 1 on are the monsters' kinds and share these two
        // handlers.
        EXPECT_EQ(CombatShowEventTable[k][5], k ? &Show_monster_long_range_attack : &Show_party_long_range_attack);
        EXPECT_EQ(CombatShowEventTable[k][10], k ? &Show_monster_resisted : &Show_party_member_resisted);
        EXPECT_EQ(CombatShowEventTable[k][2], nullptr);
    }
    for (int e : {0, 1, 3, 6, 7, 9, 11}) EXPECT_EQ(CombatShowEventTable[0][e], nullptr) << e;
    // Event 9 is death, and here the kind decides the handler: kind 2 dies in the common way, kind
    // 3 falls.
    EXPECT_EQ(CombatShowEventTable[2][9], &Show_monster_death);
    EXPECT_EQ(CombatShowEventTable[3][9], &Show_monster_fall);

    // What Show_combat_event calls: the table swapped for recorders.
    show_test::Record();
    struct Case {
        const char* name;
        uint16_t side, kind, event;
        uint32_t calls;
        uint16_t kind_after;
    };
    // A row ends at event 11, so 12 is the first one refused. The event is checked before the kind
    // is corrected: with event 0xFFFF the invalid kind 9 stays 9, while with event 4 it is
    // replaced by 1 and written back to the participant.
    const Case cases[] = {
        {"event 12", SIDE_MONSTER, 1, 12, 0, 1},
        {"event 0xFFFF", SIDE_MONSTER, 9, 0xFFFF, 0, 9},
        {"a party member of kind 7 becomes 0", SIDE_PARTY, 7, 4, 1, 0},
        {"a monster of kind 9 becomes 1", SIDE_MONSTER, 9, 4, 1, 1},
        {"kind 4 kept", SIDE_MONSTER, 4, 11, 1, 4},
    };
    CombatParticipant& p = Monster_participants[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_test::Recorded_shows = {};
        p.side = c.side;
        p.display_kind = c.kind;
        Show_combat_event(at(p), c.event, 0);
        EXPECT_EQ(show_test::Recorded_shows.count, +c.calls);
        EXPECT_EQ(+p.display_kind, +c.kind_after);
        // Without a call there is no recorded event to look at.
        if (c.calls) {
            EXPECT_EQ(show_test::Recorded_shows.events[0].event, +c.event);
        }
    }
    // A null entry shows nothing.
    CombatShowEventTable[0][4] = nullptr;
    p.side = SIDE_PARTY, p.display_kind = 0;
    show_test::Recorded_shows = {};
    Show_combat_event(at(p), 4, 0);
    EXPECT_EQ(show_test::Recorded_shows.count, 0u);
    // Brings the real handlers back, including the entry set to null above.
    show_test::Restore();
}

// ---- The display ---------------------------------------------------------------

TEST_F(Shows, CreationByKind) {
    struct Case {
        uint8_t kind;
        std::vector<uint16_t> properties;  // of the oscillations, in order
        uint16_t draw_mode;
    };
    // Property 1 is the height and 0 the sideways position. Kind 3 only bobs, kinds 2 and 4 also
    // sway, and kind 2 alone is drawn in mode 8.
    const Case cases[] = {{1, {}, 0}, {2, {1, 0}, 8}, {3, {1}, 0}, {4, {1, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Each case needs an empty pool, as the counts of COMOBs and oscillations below take in
        // the whole pool.
        comob_test::Reset_COMOB_world();
        Logged_draws = {};
        // Starting picture: the rise's first (3) before the walk's (5).
        CombatParticipant& p = shown_monster({1, -40, 120, 80, c.kind}, {{0, {5, 6}}, {6, {3, 4}}}, 5, 0);
        ASSERT_NE(+p.comob, 0u);
        const COMOB& m = *COMOB_at(p.comob);
        int32_t x, z;
        Get_square_position(5, 0, &x, &z);
        EXPECT_EQ(+m.X, x);
        EXPECT_EQ(+m.Z, z);
        EXPECT_EQ(+m.Y, 4000);
        EXPECT_EQ(+m.Size_X, 120);
        EXPECT_EQ(+m.Size_Y, 80);
        // Pictures and shadows alternate in the graphics: picture n is frame 2n and its shadow 2n
        // + 1. The rise starts with picture 3, hence frame 6.
        EXPECT_EQ(+m.Frame, 6);
        EXPECT_EQ(+p.first_frame, 3);
        // The hotspot is in percent of the picture: halfway across and at the bottom edge, so the
        // position is that of the feet.
        EXPECT_EQ(+m.Hotspot_X, 50);
        EXPECT_EQ(+m.Hotspot_Y, 100);
        EXPECT_EQ(+m.Draw_mode, +c.draw_mode);
        // The graphics belong to the participant, which frees them on SHOW_REMOVE. If the COMOB
        // owned them as well, they would be released twice.
        EXPECT_EQ(m.Owned & OWNED_GRAPHICS, 0);
        EXPECT_EQ(+m.Graphics, +p.monster_graphics);
        EXPECT_NE(+p.tactical_icon, 0u);
        // The shadow beneath, on the ground.
        ASSERT_EQ(in_use(), 2);
        for (const COMOB& s : COMOB_pool)
            if ((s.Flags & COMOB_IN_USE) && &s != &m) {
                EXPECT_EQ(+s.Y, 0);
            }
        const std::vector<uint32_t> waves = oscillations(p.comob);
        ASSERT_EQ(waves.size(), c.properties.size());
        // Each oscillation takes three random draws, in the order period, step, amplitude.
        EXPECT_EQ(Logged_draws.log.size(), 3 * c.properties.size());
        for (size_t i = 0; i < waves.size(); i++) {
            const OscillateState& s = *Behaviour_state<OscillateState>(waves[i]);
            EXPECT_EQ(+s.Property, c.properties[i]);
            // The ranges follow from remainders: the period is 60 plus a draw modulo 40, the step
            // a draw modulo the period, the amplitude 400 plus a draw modulo 200.
            EXPECT_GE(+s.Period, 60);
            EXPECT_LE(+s.Period, 99);
            EXPECT_LT(+s.Step, +s.Period);
            EXPECT_GE(+s.Amplitude, 400);
            EXPECT_LE(+s.Amplitude, 599);
        }
        Show_combat_event(at(p), SHOW_REMOVE, 0);
        EXPECT_EQ(+p.monster_graphics, 0u);
        EXPECT_EQ(+p.tactical_icon, 0u);
    }
}

// The seeded kind-4 display, and the picture of its set-up frame.
TEST_F(Shows, SeededSwayingDisplayAndItsFrame) {
    // Monster graphics 2: pictures 0 and 1 of 16 x 24 in colours 2 and 4,
    // their 16 x 6 shadows in 3 and 5.
    std::vector<effect_test::Frame> pictures;
    // Even k gives a picture 24 high, odd k a shadow 6 high, each in its own colour 2 + k. The
    // monster below shows picture 1, so its frame is 2 (colour 4) with shadow frame 3.
    for (uint8_t k = 0; k < 4; k++) pictures.push_back({16, uint16_t(k % 2 ? 6 : 24), {}, uint8_t(2 + k)});
    const std::string g = effect_test::graphics_block(pictures);
    put_library("XLDLIBS/MONGFX0.XLD", {block(2), Bytes(g.begin(), g.end())});
    mount();
    MEM_ClearPersistentMemory();
    // The seed is set right before creation so that the six draws checked below are the first ones
    // of the sequence.
    Game_srand(1);
    CombatParticipant& p = shown_monster({2, -10, 150, 200, 4}, {{0, {1}}});
    std::vector<int32_t> draws;
    for (const Draw& d : Logged_draws.log) draws.push_back(d.value);
    EXPECT_EQ(draws, (std::vector<int32_t>{16838, 5758, 10113, 17515, 31051, 5627}));
    const std::vector<uint32_t> waves = oscillations(p.comob);
    ASSERT_EQ(waves.size(), 2u);
    const OscillateState& y = *Behaviour_state<OscillateState>(waves[0]);
    const OscillateState& x = *Behaviour_state<OscillateState>(waves[1]);
    // Traced from the draws: 16838 % 40 = 38 gives period 98, 5758 % 98 = 74 the step, 10113 % 200
    // = 113 the amplitude 513. The second wave does the same with 17515, 31051 and 5627.
    EXPECT_EQ(std::vector<int32_t>({y.Property, y.Period, y.Step, y.Amplitude}), std::vector<int32_t>({1, 98, 74, 513}));
    EXPECT_EQ(std::vector<int32_t>({x.Property, x.Period, x.Step, x.Amplitude}), std::vector<int32_t>({0, 95, 81, 427}));

    // The set-up frame on a plain background, the shading table marked.
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
    uint8_t* screen = Game_ToHostAs<uint8_t>(Screen_OPM.data);
    std::memset(screen, 0, 360 * 240);
    // The background fills 192 of the screen's 240 rows; the rows below start out as 0 from the
    // memset.
    const std::string back(360 * 192, '\x07');
    Combat_background_data = handle_with(back);
    uint8_t saved_shading[256];
    std::memcpy(saved_shading, ShadingTables[0], sizeof saved_shading);
    // Every entry differs from its index, so a pixel drawn through this table stands out:
    // background colour 7 turns into 0x47 under the shadow.
    for (int t = 0; t < 256; t++) ShadingTables[0][t] = uint8_t(t ^ 0x40);
    Draw_combat_scene();
    // The table is shared by the whole program, so it is put back before the checks.
    std::memcpy(ShadingTables[0], saved_shading, sizeof saved_shading);
    const std::string hash = sha256::Of(std::vector<uint8_t>(screen, screen + 360 * 240));
    OPM_Del(Game_ToGame(&Screen_OPM));
    std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
    Combat_background_data = 0;
    // Checked by eye against the projection: square (2, 1) at depth 212, the
    // picture (colour 4) 16 x 33 pixels at x 150-165, y 113-146 (its feet at
    // Y 1000), its shadow (colour 7 ^ 0x40) 16 x 8 at y 149-156 around the
    // ground's 153.
    EXPECT_EQ(hash, "d72b3f062f4cf3853eae687f7632d5c29617d631ffad390d2d01f0e2d21d7083");
}

// A failed load sets Quit_flag and reports the source line, but creation carries on as far as it
// can. Missing monster graphics leave no display; a missing tactical icon still leaves the monster
// and its shadow.
TEST_F(Shows, CreationFailures) {
    struct Case {
        const char* name;
        uint8_t graphics;
        int icons;
        bool displayed;
        uint16_t line;
    };
    const Case cases[] = {
        {"no monster graphics", 5, 14, false, 613},
        {"no tactical icon", 2, 13, true, 628},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        files(15, 3, c.icons);
        data_test::error_lines();
        // Both cases expect creation to set this to 1, so a value left from the case before would
        // hide a failure.
        Quit_flag = 0;
        CombatParticipant& p = shown_monster({c.graphics, 0, 100, 100, 4});
        EXPECT_EQ(p.comob != 0, +c.displayed);
        EXPECT_EQ(in_use(), c.displayed ? 2 : 0);
        EXPECT_EQ(Quit_flag, 1);
        const std::vector<std::string> errors = data_test::error_lines();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(),
                  "Velmor: File access error.\n(line " + std::to_string(c.line) + " of file src\\combat\\comshow)\n");
        // The swaying draws are made all the same.
        EXPECT_EQ(Logged_draws.log.size(), 6u);
        Logged_draws = {};
        Free_monster_graphics(at(p), 0);
    }
    // A full behaviour pool leaves the oscillations out, not the draws.
    comob_test::Reset_COMOB_world();
    files();
    // The behaviours that fill the pool hang on this other COMOB, so they are not counted as the
    // monster's own oscillations.
    const uint32_t holder = Add_COMOB();
    effect_test::fill_behaviours(0, holder);
    CombatParticipant& p = shown_monster({1, 0, 100, 100, 2});
    ASSERT_NE(+p.comob, 0u);
    EXPECT_TRUE(oscillations(p.comob).empty());
    EXPECT_EQ(Logged_draws.log.size(), 6u);
}

// The rise takes one update per entry of its list and ends on the walk's first picture. Death
// leaves the last picture of the death list, up to entry 31, and moves the body 2000 farther from
// the viewer.
TEST_F(Shows, RiseAndCorpse) {
    struct Case {
        const char* name;
        std::vector<Animation> animations;
        uint16_t frame_after_rise, corpse_frame;
        uint32_t rise_updates;
    };
    // Entries run from 10 to 49, so entry 31 is picture 41, shown as frame 82.
    std::vector<uint8_t> long_death(40);
    for (size_t i = 0; i < long_death.size(); i++) long_death[i] = uint8_t(10 + i);
    const Case cases[] = {
        {"rise and death", {{0, {5, 6}}, {5, {7, 8, 9}}, {6, {3, 4}}}, 10, 18, 2},
        {"no rise: nothing at event 11", {{0, {5, 6}}, {5, {7, 8, 9}}}, 10, 18, 0},
        {"a death list of length 0 leaves the rest picture", {{0, {5, 6}}, {6, {3, 4}}}, 10, 10, 2},
        {"a death list longer than 32 ends on entry 31", {{0, {5}}, {5, long_death}}, 10, 2 * 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        CombatParticipant& p = shown_monster({1, 0, 100, 100, 1}, c.animations);
        const int32_t z = COMOB_at(p.comob)->Z;
        Frames.clear();
        Show_combat_event(at(p), SHOW_APPEARANCE, 0);
        EXPECT_EQ(Frames.size(), c.rise_updates);
        EXPECT_EQ(COMOB_at(p.comob)->Frame, c.frame_after_rise);
        // Once risen, the monster rests on the walk's first picture; one without a rise started
        // there already.
        EXPECT_EQ(+p.first_frame, 5);
        Show_combat_event(at(p), SHOW_DEATH, 0);
        EXPECT_EQ(COMOB_at(p.comob)->Frame, c.corpse_frame);
        EXPECT_EQ(COMOB_at(p.comob)->Z, z + 2000);
        EXPECT_EQ(+p.animation, NO_ANIMATION);
    }
}

TEST_F(Shows, DissolvingBody) {
    struct Case {
        const char* name;
        int frames;
        uint8_t flags;
    };
    const Case cases[] = {{"15 frames, flag 0x04", 15, 0x04}, {"17 frames, flag 0x40", 17, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        files(c.frames);
        CombatParticipant& p = shown_monster({1, -10, 100, 60, 1, c.flags}, {{0, {2}}});
        // Taken by value, because the display is freed by the time the frames are compared with
        // it.
        const COMOB m = *COMOB_at(p.comob);
        Frames.clear();
        Show_combat_event(at(p), SHOW_DEATH, 0);
        EXPECT_EQ(+p.comob, 0u);
        EXPECT_EQ(in_use(), 0);
        // Each picture of the dissolving stays for two updates, hence i / 2 below.
        ASSERT_EQ(Frames.size(), size_t(2 * c.frames));
        // Body size 2 x 60 = 120: rise x 120 x 100 / 86.
        for (int i = 0; i < 2 * c.frames; i++) {
            // A single COMOB is left: the dissolving cloud has replaced the monster and its
            // shadow.
            ASSERT_EQ(Frames[size_t(i)].size(), 1u) << i;
            const COMOB& d = Frames[size_t(i)][0];
            // Pictures past the end of the rise table keep using its last entry.
            const int32_t rise = DissolveRise[std::min(i / 2, DISSOLVE_RISE_COUNT - 1)];
            EXPECT_EQ(+d.Frame, i / 2);
            EXPECT_EQ(+d.Y, 1000 + rise * 120 * 100 / 86) << i;
            EXPECT_EQ(+d.Z, m.Z + 2000);
            EXPECT_EQ(+d.Size_X, 200);
            EXPECT_EQ(+d.Size_Y, 120);
            EXPECT_EQ(+d.Draw_mode, 7);
        }
        // The first rise is 32: 32 x 120 x 100 = 384000, divided by 86 gives 4465, so Y is 5465.
        // Dividing earlier would round differently.
        EXPECT_EQ(Frames[1][0].Y, 1000 + 32 * 120 * 100 / 86);
        EXPECT_EQ(Frames[7][0].Y, 1000);  // DissolveRise[3] is 0
    }
    // Graphics 43 missing: the body vanishes without frames.
    comob_test::Reset_COMOB_world();
    files(0);
    CombatParticipant& p = shown_monster({1, 0, 100, 100, 1, 0x04});
    Frames.clear();
    Show_combat_event(at(p), SHOW_DEATH, 0);
    EXPECT_EQ(+p.comob, 0u);
    EXPECT_TRUE(Frames.empty());
}

// A falling body is a fresh copy of the display with a shadow of its own. The old COMOB is freed
// and its oscillations go with it, so nothing sways the body while it drops.
TEST_F(Shows, FallLandsAtMinus4000) {
    CombatParticipant& p = shown_monster({1, -20, 100, 100, 3}, {{0, {2}}, {5, {6, 7, 8}}});
    const uint32_t old = p.comob;
    const int32_t z = COMOB_at(old)->Z;
    Frames.clear();
    Show_combat_event(at(p), SHOW_DEATH, 0);
    ASSERT_NE(+p.comob, 0u);
    EXPECT_NE(+p.comob, old);
    EXPECT_FALSE(comob_test::In_use(old));
    EXPECT_TRUE(oscillations(p.comob).empty());
    EXPECT_EQ(in_use(), 2);  // the copy and its new shadow
    const COMOB& c = *COMOB_at(p.comob);
    // The last step can overshoot, so the height is set to exactly -4000 and the speed cleared.
    EXPECT_EQ(+c.Y, -4000);
    EXPECT_EQ(+c.dY, 0);
    EXPECT_EQ(+c.Z, z + 2000);
    EXPECT_EQ(+c.Frame, 16);
    // Each pass pulls 16 more, and the update step moves it once more: from
    // 2000 the body is at 1984, 1936, 1856, ... until it passes -4000.
    std::vector<int32_t> heights;
    for (const auto& f : Frames)
        for (const COMOB& k : f)
            if (k.Graphics && k.Draw_mode == 0) heights.push_back(k.Y);
    ASSERT_GE(heights.size(), 3u);
    // The speed grows by 16 a pass and is applied twice, once by the show and once by the update
    // step after noting: 2000 - 16 = 1984, then 1968 - 32 = 1936, then 1904 - 48 = 1856.
    EXPECT_EQ(heights[0], 1984);
    EXPECT_EQ(heights[1], 1936);
    EXPECT_EQ(heights[2], 1856);
    // The last noted height is left out, as only that one may already have reached the ground
    // level.
    for (size_t i = 0; i + 1 < heights.size(); i++) EXPECT_GT(heights[i], -4000);

    // A copy that cannot be made keeps the old display where it is.
    comob_test::Reset_COMOB_world();
    CombatParticipant& q = shown_monster({1, -20, 100, 100, 4}, {{0, {2}}, {5, {6}}});
    effect_test::fill_comobs(0);
    const uint32_t kept = q.comob;
    Show_combat_event(at(q), SHOW_DEATH, 0);
    EXPECT_EQ(+q.comob, kept);
    EXPECT_GT(COMOB_at(kept)->Y, 1000);  // swaying about its height
    // The death list's last picture, 6, is shown even though the fall itself did not take place.
    EXPECT_EQ(COMOB_at(kept)->Frame, 12);
}

// ---- Moves, attacks, hits and fleeing -------------------------------------------

TEST_F(Shows, WalkAlongAPath) {
    struct Case {
        const char* name;
        std::vector<Animation> animations;
        int32_t n;
    };
    // The updates per square equal the walk's cycle. A ping-pong list of 3 runs 1, 2, 3, 2 before
    // it repeats, which makes 4.
    const Case cases[] = {
        {"walk length 4", {{0, {1, 2, 3, 4}}}, 4},
        {"no walk: one update a square", {}, 1},
        {"ping-pong walk of 3 takes 4", {{0, {1, 2, 3}, true}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        CombatParticipant& p = shown_monster({1, -10, 100, 100, 1}, c.animations, 2, 1);
        const COMOB start = *COMOB_at(p.comob);
        MoveSteps path{2, {{3, 2}, {3, 3}, {0, 0}}};
        Frames.clear();
        Show_combat_event(at(p), SHOW_WALK, Game_ToGame(&path));
        ASSERT_EQ(Frames.size(), size_t(2 * c.n));
        int32_t sx = start.X, sz = start.Z;
        for (int k = 0; k < 2; k++) {
            int32_t tx, tz;
            Get_square_position(int16_t(path.squares[k][0]), int16_t(path.squares[k][1]), &tx, &tz);
            for (int32_t j = 0; j < c.n; j++) {
                const COMOB& m = Frames[size_t(k * c.n + j)].front();
                // The offset is worked out from the square's start each time, multiplying before
                // dividing, so rounding does not add up from update to update.
                EXPECT_EQ(m.X, sx + (tx - sx) * j / c.n) << k << " " << j;
                EXPECT_EQ(m.Z, sz + (tz - sz) * j / c.n) << k << " " << j;
                EXPECT_EQ(+m.Y, 1000);
            }
            // The next square starts from the exact target, not from the last interpolated point.
            sx = tx, sz = tz;
        }
        EXPECT_EQ(COMOB_at(p.comob)->X, sx);
        EXPECT_EQ(COMOB_at(p.comob)->Z, sz);
        EXPECT_EQ(+p.animation, NO_ANIMATION);
        EXPECT_EQ(p.flags & PARTICIPANT_VIEW_ANIMATES, 0);
    }
    // The hand-computed walk: from (2, 2) at (-3200, 0) to (3, 3) at
    // (3200, -2133), then (3, 4) at (3200, -12800); -10667 x 2 / 4 is -5333,
    // where dividing first would give -5332.
    comob_test::Reset_COMOB_world();
    CombatParticipant& p = shown_monster({1, 0, 100, 100, 1}, {{0, {1, 2, 3, 4}}}, 2, 2);
    MoveSteps path{2, {{3, 3}, {3, 4}, {0, 0}}};
    Frames.clear();
    Show_combat_event(at(p), SHOW_WALK, Game_ToGame(&path));
    std::vector<std::pair<int32_t, int32_t>> xz;
    for (const auto& f : Frames) xz.emplace_back(f.front().X, f.front().Z);
    // Z in the first square: -2133 x 1 / 4 = -533, x 2 / 4 = -1066, x 3 / 4 = -1599, each cut
    // towards zero. The final place (3200, -12800) is missing because it is set after the last
    // update.
    EXPECT_EQ(xz, (std::vector<std::pair<int32_t, int32_t>>{{-3200, 0}, {-1600, -533}, {0, -1066}, {1600, -1599},
                                                           {3200, -2133}, {3200, -4799}, {3200, -7466},
                                                           {3200, -10133}}));
    // A count of 0 moves nothing.
    MoveSteps none{0, {}};
    Frames.clear();
    Show_combat_event(at(p), SHOW_WALK, Game_ToGame(&none));
    EXPECT_TRUE(Frames.empty());
    EXPECT_EQ(+p.animation, NO_ANIMATION);
}

// A hit's splash plays one picture per update and is then freed. A struck monster stands 2000
// farther back while it plays and returns to its old place afterwards.
TEST_F(Shows, Splashes) {
    struct Case {
        const char* name;
        uint16_t damage, size;
    };
    // The size is 200 + 4 x damage in 16 bits: 50 gives 400, and 16400 gives 65800, which wraps to
    // 264.
    const Case cases[] = {{"damage 0", 0, 200}, {"damage 50", 50, 400}, {"damage 16400 wraps in 16 bits", 16400, 264}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        CombatParticipant& m = shown_monster({1, 0, 100, 100, 1}, {{0, {1}}, {4, {2, 3}}});
        const int32_t z = COMOB_at(m.comob)->Z;
        Frames.clear();
        uint16_t damage = c.damage;
        Show_combat_event(at(m), SHOW_HIT, Game_ToGame(&damage));
        ASSERT_EQ(Frames.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            ASSERT_EQ(Frames[i].size(), 3u);  // the monster, its shadow, the splash
            const COMOB& splash = Frames[i].back();
            EXPECT_EQ(+splash.Frame, i);
            EXPECT_EQ(+splash.Size_X, c.size);
            EXPECT_EQ(+splash.Size_Y, c.size);
            EXPECT_EQ(+splash.Z, z + 2000);
            EXPECT_EQ(Frames[i].front().Z, z + 2000);
        }
        EXPECT_EQ(COMOB_at(m.comob)->Z, z);
        EXPECT_EQ(in_use(), 2);

        // The party member's splash in front of the field.
        CombatParticipant& member = Party_participants[0];
        member.side = SIDE_PARTY;
        member.column = 2, member.row = 4;
        Frames.clear();
        Show_combat_event(at(member), SHOW_HIT, Game_ToGame(&damage));
        ASSERT_EQ(Frames.size(), 3u);
        int32_t x, y, cz;
        Get_participant_centre(at(member), &x, &y, &cz);
        EXPECT_EQ(Frames[0].back().X, x);
        EXPECT_EQ(Frames[0].back().Z, cz);
        EXPECT_EQ(Frames[0].back().Size_X, c.size);
    }
}

// A party member's blow is a splash at the struck square, placed by whoever stands there. A
// monster's blow is its own attack animation, during which only its depth changes.
TEST_F(Shows, PartyCloseAttackAndMonsterAttacks) {
    CombatParticipant& m = shown_monster({1, -10, 100, 100, 1}, {{0, {1}}, {1, {2, 3, 4}}});
    CombatParticipant& member = Party_participants[0];
    member.side = SIDE_PARTY;
    const int32_t z = COMOB_at(m.comob)->Z;
    // On the monster's square: its centre, at 150 %.
    AttackTarget on{2, 1, 4};
    Show_combat_event(at(member), SHOW_CLOSE_ATTACK, Game_ToGame(&on));
    ASSERT_EQ(Frames.size(), 3u);
    int32_t x, y, cz;
    Get_participant_centre(at(m), &x, &y, &cz);
    EXPECT_EQ(Frames[0].back().Y, y);
    EXPECT_EQ(Frames[0].back().Z, cz);
    EXPECT_EQ(Frames[0].back().Size_X, 150);
    // On an empty square: its place on the ground.
    AttackTarget empty{4, 0, 4};
    // Frames collects across shows, so it has to be emptied before each show that is counted.
    Frames.clear();
    Show_combat_event(at(member), SHOW_CLOSE_ATTACK, Game_ToGame(&empty));
    ASSERT_EQ(Frames.size(), 3u);
    Get_square_position(4, 0, &x, &cz);
    EXPECT_EQ(Frames[0].back().X, x);
    EXPECT_EQ(Frames[0].back().Y, 0);
    EXPECT_EQ(Frames[0].back().Z, cz);

    // The monster strikes one unit nearer and is put back.
    Frames.clear();
    Show_combat_event(at(m), SHOW_CLOSE_ATTACK, Game_ToGame(&on));
    ASSERT_FALSE(Frames.empty());
    for (const auto& f : Frames) EXPECT_EQ(f.front().Z, z - 1);
    EXPECT_EQ(COMOB_at(m.comob)->Z, z);
    EXPECT_EQ(+m.animation, NO_ANIMATION);
}

TEST_F(Shows, FleeingAndMonstersWithoutDisplay) {
    CombatParticipant& m = shown_monster({1, 0, 100, 100, 3}, {{0, {1, 2}}, {5, {3}}});
    const int32_t z = COMOB_at(m.comob)->Z;
    Show_combat_event(at(m), SHOW_FLEE, 0);
    ASSERT_EQ(Frames.size(), 20u);
    // The monster is moved before each update, 5000 at a time, so the first frame is already 5000
    // away and the twentieth 100000.
    EXPECT_EQ(Frames[0].front().Z, z + 5000);
    EXPECT_EQ(Frames[19].front().Z, z + 100000);
    EXPECT_EQ(+m.comob, 0u);
    EXPECT_EQ(in_use(), 0);

    // Without its display a monster's shows leave it alone; the splash of a
    // hit stands on its square. (Its missile still flies from its square:
    // the missiles' own tests show that.)
    ERROR_ClearStack();
    Frames.clear();
    MoveSteps path{1, {{3, 2}}};
    uint16_t damage = 0;
    AttackTarget target{0, 3, 0};
    for (uint16_t event : {SHOW_WALK, SHOW_CLOSE_ATTACK, SHOW_FLEE, SHOW_CAST, SHOW_DEATH, SHOW_APPEARANCE}) {
        // Only the walk reads a MoveSteps; the other events get the target's address, whether or
        // not they use it.
        const uint32_t argument = event == SHOW_WALK ? Game_ToGame(&path) : Game_ToGame(&target);
        Show_combat_event(at(m), event, argument);
    }
    EXPECT_TRUE(Frames.empty());
    Show_combat_event(at(m), SHOW_HIT, Game_ToGame(&damage));
    ASSERT_EQ(Frames.size(), 3u);
    int32_t x, cz;
    // Fleeing freed the display but left the participant's column and row, and these place the
    // splash.
    Get_square_position(int16_t(m.column), int16_t(m.row), &x, &cz);
    EXPECT_EQ(Frames[0].back().X, x);
    EXPECT_EQ(Frames[0].back().Y, 0);
    EXPECT_EQ(+m.comob, 0u);
    // A monster without a display is an ordinary case for the shows and puts nothing on the error
    // stack.
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(Shows, GraphicsThatCannotBeLoaded) {
    files(15, 3, 14, 2);
    CombatParticipant& m = shown_monster({1, 0, 100, 100, 1}, {{0, {1}}});
    const int32_t z = COMOB_at(m.comob)->Z;
    // COMGFX0 without 46: the hit's splash is left out, the rest happens.
    std::vector<Bytes> only_43(43);
    only_43[42] = block(15);
    put_library("XLDLIBS/COMGFX0.XLD", only_43);
    mount();
    // Emptied here so that the count checked below comes from this hit alone.
    ERROR_ClearStack();
    uint16_t damage = 5;
    Show_combat_event(at(m), SHOW_HIT, Game_ToGame(&damage));
    // The hit's updates come from its splash; without one there is nothing to wait for.
    EXPECT_TRUE(Frames.empty());
    EXPECT_EQ(COMOB_at(m.comob)->Z, z);
    EXPECT_GE(ERROR_num_errors, 1);  // the loader's report stays
    EXPECT_EQ(in_use(), 2);
}

}  // namespace
