// The map palette, daylight and colour animation, read back from the
// screen's palette (what the display refresh outputs).
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "map_fixture.h"
#include "src/animphase.h"
#include "src/gfx_put.h"
#include "src/map/lab_data.h"
#include "src/map/map_palette.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"

namespace {

using namespace map_test;
using Rgb = std::array<uint8_t, 3>;

// The seed fixes the bytes, so a palette can be told from the others and is the same in each run.
// Values run from 3 to 252, so no file colour has a component of 0 that could pass for a fade to
// black.
Bytes triplets(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size_t(n) * 3);
    for (auto& v : b) v = uint8_t(rng() % 250 + 3);
    return b;
}

// The message and its source position must stand in the same log line; two lines that each hold
// one half do not count.
bool has_error(const std::vector<std::string>& lines, const std::string& text, int line, const char* file) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos &&
            l.find("(line " + std::to_string(line) + " of file " + file + ")") != std::string::npos)
            return true;
    return false;
}

// Fixture with 61 generated map palettes and one interface palette on disk. Tests load a palette
// through enter, advance time through frame and compare the screen's palette with the bytes kept
// in palettes_.
class MapPalette : public MapDir {
protected:
    // The palette files are written before mount, and the blend and animation state is reset
    // afterwards, so each test starts with no fade under way.
    void SetUp() override {
        MapDir::SetUp();
        interface_ = triplets(64, 99);
        put_bytes("XLDLIBS/PALETTE.000", interface_);
        // Sub-files 1-61; 49 is short (a night palette of palettes 14, 25,
        // 51), 55 empty (palette 3's night palette).
        for (int p = 1; p <= 61; p++) palettes_.push_back(p == 49 ? Bytes(100, 1) : p == 55 ? Bytes() : triplets(192, p));
        put_library("XLDLIBS/PALETTE0.XLD", palettes_);
        mount();
        Init_colours();
        Palette_blend = PaletteBlend{};
        Palette_changed = 0;
        MapInfo.loaded = 1;
        MapInfo.cycle_interval = 5;
        timer_value = 1000;
        // Equal to the timer, so the first frame measures just the ticks it adds itself.
        MapInfo.cycle_last_tick = 1000;
        AnimationPhaseTable.cyclic[6][0] = AnimationPhaseEntry{};  // counts the steps (n = 8)
        // A call hands over the lines logged since the last one, so this discards what the setup
        // logged.
        data_test::error_lines();
    }
    // Building the screen leaves a mouse pointer level pushed, so the levels are popped back to
    // zero before the base fixture is taken down.
    void TearDown() override {
        while (UI_service_counters.pointer_depth) Pop_mouse_pointer();
        MapDir::TearDown();
    }

    // Palettes count from 1 and the vector from 0. Colour i must lie within the sub-file, which
    // holds 0 to 191 for a full palette but far fewer for palettes 49 and 55.
    Rgb file_colour(uint16_t palette, int i) const {
        const Bytes& p = palettes_[palette - 1];
        return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    }
    // The screen's colour i after the refresh puts the palette out.
    static Rgb screen(int i) {
        // Screen_palette changes when the palette is put out, so the refresh has to run before the
        // colour is read.
        Output_palette();
        return {Screen_palette.colours[i][0], Screen_palette.colours[i][1], Screen_palette.colours[i][2]};
    }
    // Colours 1-191 of the screen against the mix of level `light` between
    // black, the night colours and the day colours; colour 0 is the day
    // palette's own, 192-255 the interface colours.
    void expect_light(uint16_t light, uint16_t day, uint16_t night, const char* what) {
        Output_palette();
        for (int i = 0; i < 256; i++) {
            Rgb want;
            for (int k = 0; k < 3; k++) {
                // A map palette has 192 colours. Higher indices read colour 0 as a stand-by to
                // stay inside the file bytes, and are overwritten with interface colours below.
                const int d = file_colour(day, i < 192 ? i : 0)[k];
                // Without a night palette the day colours take its place, so levels from 100 to
                // 200 all give the day colour.
                const int n = night ? file_colour(night, i < 192 ? i : 0)[k] : d;
                // Worked at level 50 with n = 101: 101 + 50 * -101 / 100 = 101 - 50 = 51, as the
                // division cuts toward zero. At level 150 with d = 100 and n = 40: 100 + 50 * -60
                // / 100 = 70. Multiplying before dividing is part of the expected rounding.
                want[k] = uint8_t(light < 100 ? n + (100 - light) * (0 - n) / 100
                                              : d + (100 - (light - 100)) * (n - d) / 100);
            }
            if (i == 0) want = file_colour(day, 0);
            if (i >= 192) want = {interface_[3 * (i - 192)], interface_[3 * (i - 192) + 1], interface_[3 * (i - 192) + 2]};
            const Rgb got{Screen_palette.colours[i][0], Screen_palette.colours[i][1], Screen_palette.colours[i][2]};
            ASSERT_EQ(got, want) << what << ": colour " << i;
        }
    }

    // The 3D shading tables as the lab loader allocates them, cleared.
    void give_shade_tables() {
        Init_lab_file_types();
        // A table block that already exists is reused, so a second call in the same test merely
        // clears it.
        if (!Lab_shade_tables_handle)
            Lab_shade_tables_handle = MEM_Allocate(LAB_SHADE_TABLE_SIZE, 0, Game_ToGame(&Shade_table_type));
        ASSERT_NE(Lab_shade_tables_handle, 0u);
        // Clearing all 64 tables of 256 entries keeps results of an earlier build from meeting the
        // next expectation.
        std::memset(Game_ToHostAs<uint8_t>(Get_3D_shade_tables_address()), 0, 64 * 256);
    }
    // Shading table 62 fades the current colours toward (r, g, b).
    static void expect_shaded_toward(int r, int g, int b) {
        // Table 62 keeps 2/64 of the distance from the target. A component of 130 fading toward 7
        // gives 7 + 123 * 2 / 64 = 10, and the table stores the index of the closest colour. The
        // expected value is taken from Current_palette, so a map palette must be loaded first.
        const uint8_t* tables = Game_ToHostAs<uint8_t>(Get_3D_shade_tables_address());
        for (int c : {1, 100, 191}) {
            const uint8_t* rgb = Current_palette.colours[c];
            const uint32_t want = GFX_FindClosestColour(uint32_t(r + ((rgb[0] - r) * 2) / 64),
                                                        uint32_t(g + ((rgb[1] - g) * 2) / 64),
                                                        uint32_t(b + ((rgb[2] - b) * 2) / 64));
            EXPECT_EQ(tables[62 * 256 + c], want) << c;
        }
    }

    // The map fields and the hour must be in place before the load, which picks the night palette
    // and the light level from them.
    void enter(uint16_t palette, uint16_t light_mode, uint16_t hour, bool three_d = false) {
        MapInfo.palette = palette;
        MapInfo.light_mode = light_mode;
        MapInfo.is_3d = three_d;
        GameState.hour = hour;
        Load_map_palette();
    }

    // One displayed frame `ticks` after the last.
    static void frame(uint32_t ticks = 1) {
        // The timer moves first, because the animation works from its distance to the tick it last
        // saw.
        timer_value += ticks;
        Animate_map_colours();
    }

    Bytes interface_;
    std::vector<Bytes> palettes_;
};

TEST_F(MapPalette, DaylightByHourAndPalette) {
    struct Case {
        uint16_t palette, mode, hour, level, night;
        const char* what;
    };
    const Case cases[] = {
        {1, 2, 10, 200, 47, "10 o'clock: the day palette"},
        {1, 2, 2, 50, 47, "2 o'clock: half way from black to the night palette"},
        {1, 2, 7, 150, 47, "7 o'clock: half way from night to day"},
        {2, 2, 4, 75, 47, "palette 2 shares night palette 47"},
        {1, 2, 25, 50, 47, "hour 25 from a saved state: hour 1"},
        {5, 2, 10, 200, 0, "no night palette, 10 o'clock"},
        {5, 2, 7, 150, 0, "no night palette: 100-200 give the map colours"},
        {5, 2, 2, 50, 0, "no night palette: below 100 toward black"},
        {61, 2, 2, 50, 0, "palette 61 lies outside the night table"},
        {1, 0, 2, 200, 0, "light mode 0: the map colours as loaded"},
    };
    for (const Case& c : cases) {
        // A known level to start from, so the light mode 0 case can show that the load did not
        // write it.
        MapInfo.light_level = 200;  // light mode 0 leaves it alone
        enter(c.palette, c.mode, c.hour);
        EXPECT_EQ(MapInfo.light_level, c.level) << c.what;
        expect_light(c.level, c.palette, c.night, c.what);
        EXPECT_TRUE(data_test::error_lines().empty()) << c.what;
        // The screen build pushes a pointer level of its own.
        EXPECT_EQ(UI_service_counters.pointer_depth, 1u) << c.what;
        // Takes off the level this load pushed, so the next case again finds a depth of exactly 1.
        Pop_mouse_pointer();
    }
    // 0 means that a palette has no night palette. Palettes 0 and 60 both answer it, so callers
    // have to allow for it.
    EXPECT_EQ(Night_palette_of(0), 0);
    EXPECT_EQ(Night_palette_of(3), 55);
    EXPECT_EQ(Night_palette_of(4), 48);
    EXPECT_EQ(Night_palette_of(51), 49);
    EXPECT_EQ(Night_palette_of(60), 0);
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(MapPalette, UpdateMapLightOutsideDaylightModeChangesNothing) {
    enter(1, 1, 2);
    // Marker values that differ from what an update would leave: hour 2 would give level 50 in
    // light mode 2.
    MapInfo.light_level = 77;
    shading_valid = 1;
    Palette_changed = 0;
    Update_map_light();
    Apply_map_light(1);
    EXPECT_EQ(MapInfo.light_level, 77);
    EXPECT_EQ(shading_valid, 1);
    EXPECT_EQ(Palette_changed, 0);
    expect_light(200, 1, 0, "mode 1");
}

TEST_F(MapPalette, MissingOrShortNightPaletteAppliesNoLight) {
    // Sub-file 49 has 100 bytes where 192 colours need 576. An empty and a short sub-file must end
    // in the same error.
    for (uint16_t palette : {3, 14}) {  // night 55 empty, night 49 short
        // 123 is no level that hour 2 yields, so finding it again shows that the light was never
        // set.
        MapInfo.light_level = 123;
        enter(palette, 2, 2);
        const auto lines = data_test::error_lines();
        EXPECT_TRUE(has_error(lines, "File access error.", 765, "src\\map\\map")) << palette;
        EXPECT_EQ(MapInfo.light_level, 123) << palette;
        // The screen shows the day colour at full strength, not the half-dark one of 2 o'clock.
        EXPECT_EQ(screen(100), file_colour(palette, 100)) << palette;
        // The day palette holds the map colours all the same.
        EXPECT_EQ(0, std::memcmp(Map_day_palette.colours[100], &palettes_[palette - 1][300], 3));
    }
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(MapPalette, TwoDMapFadesEightLevelsAClockStep) {
    enter(1, 2, 2);
    ASSERT_EQ(MapInfo.light_level, 50);
    // Only the target changes here, from level 50 to 200. The fade has to get there through the
    // clock steps below.
    GameState.hour = 10;
    std::vector<uint16_t> levels;
    for (uint16_t step = 1; step <= 25; step++) {
        Time_step_of_day = step;
        Follow_daylight();
        // The step number is remembered, so a repeated call within one clock step must not add
        // another 8 levels.
        Follow_daylight();  // the same step again: nothing
        levels.push_back(MapInfo.light_level);
        if (step == 1) expect_light(58, 1, 47, "first step");
    }
    // After step k the level is 50 + 8k: 58 at step 1 and 194 at step 18. Step 19 would give 202
    // and stops at 200, where the level then stays.
    EXPECT_EQ(levels[0], 58);
    EXPECT_EQ(levels[1], 66);
    EXPECT_EQ(levels[17], 194);
    EXPECT_EQ(levels[18], 200);
    EXPECT_EQ(levels[24], 200);
    expect_light(200, 1, 47, "faded in");
    // And back down.
    GameState.hour = 0;
    // Any number other than the last one seen counts as a new step, so one call takes 200 down to
    // 192.
    Time_step_of_day = 100;
    Follow_daylight();
    EXPECT_EQ(MapInfo.light_level, 192);
}

TEST_F(MapPalette, ThreeDMapJumpsAndRebuildsItsShading) {
    // The lab data carries the colour (7, 8, 9), toward which the shading fades once the light is
    // at 100 or above.
    install(map_data(1, 1, {{0, 0, 0}}, true), {}, {}, lab_data(0, {}, 0, {}, {7, 8, 9}));
    MapInfo.cycle_interval = 5;
    give_shade_tables();
    enter(1, 2, 2, true);
    EXPECT_EQ(MapInfo.light_level, 50);
    expect_shaded_toward(0, 0, 0);  // below 100: 0, 0, 0
    EXPECT_EQ(shading_valid, 1);
    // A 2D map would be at 58 after this single step; the 3D map goes straight from 50 to 200.
    GameState.hour = 10;
    shading_valid = 1;
    Time_step_of_day = 1;
    Follow_daylight();
    EXPECT_EQ(MapInfo.light_level, 200);
    EXPECT_EQ(shading_valid, 1);  // cleared, then rebuilt
    expect_shaded_toward(7, 8, 9);
    expect_light(200, 1, 47, "3D jump");
    // Outside light mode 2 a 3D map hands the lab values over at once.
    give_shade_tables();
    // Set to 0 so that the 1 expected below has to come from the load itself.
    shading_valid = 0;
    enter(5, 0, 2, true);
    EXPECT_EQ(shading_valid, 1);
    expect_shaded_toward(7, 8, 9);
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(MapPalette, AnimationStepsByInterval) {
    enter(1, 2, 10);
    // Taken before any step, because one step carries the colour at 159 round to 153.
    const Rgb last_of_range = screen(159);
    // Equal step numbers keep the daylight still, so that colour changes below come from the
    // animation alone.
    Time_step_of_day = MapInfo.daylight_step_seen = 0;  // no daylight change
    frame();
    frame();
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 0u);
    // A frame adds its ticks plus one. Two frames of 1 tick make 4, still short of the interval of
    // 5; the third makes 6, which steps once and leaves 1.
    EXPECT_EQ(MapInfo.cycle_phase, 4);
    frame();  // phase 6: the first step, 1 left
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 1u);
    EXPECT_EQ(MapInfo.cycle_phase, 1);
    EXPECT_EQ(screen(153), last_of_range);
    // The day and night palettes rotate along with the screen, so a later change of light mixes
    // colours that are already in their rotated places.
    EXPECT_EQ(0, std::memcmp(Map_day_palette.colours[153], last_of_range.data(), 3));
    EXPECT_EQ(0, std::memcmp(Map_night_palette.colours[153], &palettes_[46][3 * 159], 3));
    // A long pause makes one step and keeps the remainder.
    frame(1000);
    // 1002 holds 200 whole intervals, yet the step counter rises by one and the phase keeps 1002 %
    // 5 = 2.
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 2u);
    EXPECT_EQ(MapInfo.cycle_phase, 2);  // 1 + 1000 + 1 = 1002
    // The phase wraps at 32000.
    frame(40000);
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 3u);
    EXPECT_EQ(MapInfo.cycle_phase, 3);  // 40003 - 32000 = 8003, less 1600 intervals
    // The timer counted back: the distance all the same.
    MapInfo.cycle_phase = 0;
    // The timer now lies 10 ticks behind the last one seen. The absolute distance plus one is 11.
    timer_value -= 10;
    Animate_map_colours();
    EXPECT_EQ(MapInfo.cycle_phase, 1);  // 11: one step, 1 left
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 4u);
    // An interval of 0 stands for 5.
    MapInfo.cycle_interval = 0;
    MapInfo.cycle_phase = 0;
    // 5 ticks plus one make 6, which with an interval of 5 steps once and leaves 1.
    frame(5);
    EXPECT_EQ(MapInfo.cycle_phase, 1);
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 5u);
}

// An interval of 150 switches the animation off instead of slowing it: each frame adds 201, more
// than the interval, and still no step follows. Daylight is followed at animation steps, so it
// stands still too.
TEST_F(MapPalette, IntervalOf150StandsStill) {
    enter(1, 2, 2);
    MapInfo.cycle_interval = 150;
    const Rgb before = screen(153);
    GameState.hour = 10;
    for (uint16_t f = 1; f <= 20; f++) {
        Time_step_of_day = f;
        frame(200);
    }
    EXPECT_EQ(AnimationPhaseTable.cyclic[6][0].phase, 0u);
    EXPECT_EQ(MapInfo.light_level, 50);
    EXPECT_EQ(screen(153), before);
}

// The frame adds 7 to a phase of 0, so an animation step is due and the daylight moves from 50 to
// 58. The second frame steps again, but the clock step is already recorded as seen.
TEST_F(MapPalette, FollowingDaylightAtAnAnimationStep) {
    enter(1, 2, 2);
    GameState.hour = 10;
    Time_step_of_day = 3;
    frame(6);
    EXPECT_EQ(MapInfo.light_level, 58);
    EXPECT_EQ(MapInfo.daylight_step_seen, 3);
    frame(6);  // the same clock step
    EXPECT_EQ(MapInfo.light_level, 58);
}

TEST_F(MapPalette, ThreeDPaletteInATwoDMapReportsEveryStep) {
    // Light mode 0 needs no night palette, so the empty sub-file 55 of palette 3 raises no error
    // at this point.
    enter(3, 0, 10);
    EXPECT_TRUE(data_test::error_lines().empty());
    // Two rounds show that the error is logged at each step and not just the first time.
    for (int step = 1; step <= 2; step++) {
        frame(6);
        const auto lines = data_test::error_lines();
        ASSERT_EQ(lines.size(), 2u) << step;  // one per range
        EXPECT_TRUE(has_error(lines, "3D colour cycling in a 2D map.", 2095, "src\\map\\3d_prep"));
    }
}

}  // namespace
