// The options window, the debug keys, the debug text window and the memory
// reports, run in the headless test game with scripted input over a game
// directory built here (fonts, system texts, SETUP.INI, sound data under a
// recording sound library). TEXT_Print is wrapped by the linker so the
// memory reports' screen lines can be read with their colours.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/routines.h"
#include "platform/screenshot.h"
#include "src/combat/combat.h"
#include "src/data_fixture.h"
#include "src/debug.h"
#include "src/invento.h"
#include "src/debug_keys.h"
#include "src/debug_window.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/main_program.h"
#include "src/map/2d_path.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/map/map.h"
#include "src/map/map_data_builder.h"
#include "src/memory_report.h"
#include "src/memory_setup.h"
#include "src/options_window.h"
#include "support/leaked_inks.h"
#include "src/overlay.h"
#include "src/setup_ini.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/sound_fixture.h"
#include "src/ui/colours.h"
#include "src/ui/inputnr.h"
#include "src/ui/interface.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "src/ui/text_window.h"
#include "src/xftypes.h"
#include "support/font_images.h"
#include "support/ui_game.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/text.h"
#include "src/combat/combat.h"
#include "src/event_chains.h"
#include "src/event_inspector.h"

// ---- TEXT_Print, wrapped --------------------------------------------------------------------

struct Printed {
    int16_t x, y;
    uint8_t colour;  // shade 1 of ink 7 at the print
    std::string text;
    bool operator==(const Printed& o) const { return y == o.y && colour == o.colour && text == o.text; }
};
void PrintTo(const Printed& p, std::ostream* os) {
    *os << "{y " << p.y << ", colour " << int(p.colour) << ", \"" << p.text << "\"}";
}
std::vector<Printed> g_printed;
bool g_capture = false;

extern "C" void __real__Z10TEXT_Printjssj(uint32_t map, int16_t x, int16_t y, uint32_t text);
extern "C" void __wrap__Z10TEXT_Printjssj(uint32_t map, int16_t x, int16_t y, uint32_t text) {
    if (g_capture) {
        g_printed.push_back({x, y, InkTable[7 * DEBUG_INK + 1], Game_ToHostAs<const char>(text)});
        return;
    }
    __real__Z10TEXT_Printjssj(map, x, y, text);
}

namespace {

using data_test::Bytes;
using Pixels = std::vector<uint8_t>;
constexpr int SW = ui_game::W;
constexpr uint32_t PAGE = uint32_t(SW) * ui_game::H;

Pixels pixels_of(uint32_t map_address) {
    const OPM* m = Game_ToHostAs<OPM>(map_address);
    Pixels out;
    for (int y = 0; y < m->height; y++) {
        const uint8_t* row = Game_ToHostAs<uint8_t>(m->data + uint32_t(y) * m->bytes_per_line);
        out.insert(out.end(), row, row + m->width);
    }
    return out;
}
Pixels screen_pixels() { return pixels_of(DSA_Screen.map); }
// The page the last refresh put on show: the read-back of the display.
Pixels displayed() {
    const uint8_t* p = Game_FrameBuffer + (DSA_DrawPage ^ 1) * PAGE;
    return Pixels(p, p + PAGE);
}

std::function<void()> on_refresh;
void refresh_hook() {
    if (on_refresh) on_refresh();
}

// ---- Scripted input, shared by the fixtures ---------------------------------------------------

struct Script {
    ui_game::Game& game;
    // A key stroke (shifted for capitals); the next free tick.
    uint32_t key(uint32_t tick, SDL_Keycode sym, bool shift = false) {
        if (!shift) {
            game.key(tick, sym);
            return tick + 3;
        }
        game.key_event(tick, SDLK_LSHIFT, true, KMOD_LSHIFT);
        game.key_event(tick + 2, sym, true, KMOD_LSHIFT);
        game.key_event(tick + 3, sym, false, KMOD_LSHIFT);
        game.key_event(tick + 4, SDLK_LSHIFT, false);
        return tick + 7;
    }
    // sym with Alt held; the next free tick.
    uint32_t alt(uint32_t tick, SDL_Keycode sym) {
        game.alt_key(tick, sym);
        return tick + 7;
    }
    uint32_t type(uint32_t tick, const std::string& text) {
        for (char c : text) {
            const bool upper = std::isupper(uint8_t(c)) != 0;
            tick = key(tick, SDL_Keycode(std::tolower(uint8_t(c))), upper);
        }
        return tick;
    }
    // Typed into a text requester and confirmed with Enter.
    uint32_t enter(uint32_t tick, const std::string& text) { return key(type(tick, text), SDLK_RETURN); }
    uint32_t click(uint32_t tick, int x, int y, uint8_t which = SDL_BUTTON_LEFT) {
        game.move(tick, x, y);
        game.press(tick + 2, which);
        game.release(tick + 5, which);
        return tick + 40;
    }
    uint32_t drag(uint32_t tick, int x, int y, int to_x) {
        game.move(tick, x, y);
        game.press(tick + 2);
        game.move(tick + 6, to_x, y);
        game.release(tick + 10);
        return tick + 40;
    }
};

// Map entries and exits, counted through the map entry's trace: an entry
// starts by loading the map, an exit pops the map module.
struct MapEntryCalls {
    uint32_t enters = 0, leaves = 0;
};
MapEntryCalls g_map_entry_calls;
void count_map_steps(const char* step) {
    if (std::strcmp(step, "load") == 0) g_map_entry_calls.enters++;
    if (std::strcmp(step, "pop") == 0) g_map_entry_calls.leaves++;
}

// ---- The game: interface, texts, SETUP.INI and sound ------------------------------------------

class ShellTools : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        DataDir::SetUp();
        Current_language = LANGUAGE_ENGLISH;
        put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
        put("XLDLIBS/ENGLISH/SYSTEXTS",
            "[0064:Exit]\n[0415:Detail]\n[0416:Speed]\n[0695:Leave]\n[0741:Music]\n[0742:Effects]\n[0743:View]\n");
        put("SETUP.INI", "[VELMOR]\nMIDI_VOLUME=1\nDIGI_VOLUME=2\n3D_WINDOW_SIZE=3\nCOMBAT_DETAIL_LEVEL=4\n"
                         "COMBAT_MESSAGE_SPEED=5\n");
        make_dir("DRIVERS");
        put_library("XLDLIBS/SONGS0.XLD", {data_test::bytes_of("song one")});
        put_library("XLDLIBS/WAVELIB0.XLD", {data_test::bytes_of("wave library")});
        put_library("XLDLIBS/SAMPLES0.XLD", sound_test::sample_library(2));
        mount();
        ASSERT_EQ(Init_system_texts(), 1);
        ASSERT_NE(Start_interface(DSA_Screen.map), 0);
        sound_test::fake() = sound_test::FakeLibrary{};
        Sound_library = &sound_test::kRecordingLibrary;
        Nosound_flag = 0;
        std::memset(&SoundState, 0, sizeof SoundState);
        UI_refresh_hook = &refresh_hook;
        on_refresh = nullptr;
        DebugMode = DebugSwitch = DebugLevel = 0;
        HiddenWordPosition = 0;
        Recorded_messages = RecordedMessages{};
        g_map_entry_calls = MapEntryCalls{};
        Map_entry_trace = &count_map_steps;
        std::memset(&GameState, 0, sizeof GameState);
        GameState.map = 300;
        GameState.x = 31;
        GameState.y = 76;
        GameState.view_direction = 1;
        MapInfo.is_3d = 0;
        Exit_code = 0;
        ERROR_ClearStack();
    }
    void TearDown() override {
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        EXPECT_EQ(Module_depth, 0);
        Map_entry_trace = nullptr;
        UI_refresh_hook = nullptr;
        on_refresh = nullptr;
        if (SoundState.flags) Exit_sound();
        Sound_library = &Sound_library_AIL;
        std::memset(&SoundState, 0, sizeof SoundState);
        DebugMode = DebugSwitch = DebugLevel = 0;
        HiddenWordPosition = 0;
        Game_ScreenshotEnabled = Game_ScreenshotAutomaticFilename = 0;
        Exit_system_texts();
        Exit_interface();
        game.stop();
        DataDir::TearDown();
    }

    uint32_t now() const { return game.ticks(); }
    std::string setup(const char* key) {
        char value[16] = {};
        return Read_setup_value("VELMOR", key, value, sizeof value) ? value : "missing";
    }

    ui_game::Game game;
    Script script{game};
};

// ---- Options window ---------------------------------------------------------------------------

// The window lies at (95, 9); its exit button at (155, 161), 50 x 11.
constexpr int kWinX = 95, kWinY = 9;
constexpr int kExitX = kWinX + 60 + 25, kExitY = kWinY + 152 + 5;
constexpr int kInsideX = kWinX + 85, kInsideY = kWinY + 5;  // over no child

// Screen x of the middle of slider k's knob for a value.
int knob_centre(int32_t value, int32_t minimum, int32_t maximum) {
    UiSlider s{};
    s.header.width = 140;
    s.minimum = minimum;
    s.maximum = maximum;
    int32_t cell = value;
    s.value_address = Game_ToGame(&cell);
    return kWinX + 15 + 12 + Slider_knob_position(s) + 14;
}
int slider_y(int k) { return kWinY + 22 + 27 * k + 6; }

void set_game_words(uint16_t music, uint16_t effects, uint16_t size, uint16_t detail, uint16_t speed) {
    Set_music_volume(music);
    Set_effects_volume(effects);
    Window_3D_size = size;
    Combat_detail_level = detail;
    Combat_message_speed = speed;
}

TEST_F(ShellTools, ClosingTheOptionsWindowWritesAndAppliesAllFiveValues) {
    struct Case {
        const char* how;
        std::function<void(Script&, uint32_t)> close;
    };
    const Case cases[] = {
        {"exit button", [](Script& s, uint32_t t) { s.click(t, kExitX, kExitY); }},
        {"right click", [](Script& s, uint32_t t) { s.click(t, kInsideX, kInsideY, SDL_BUTTON_RIGHT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        put("SETUP.INI", "[VELMOR]\nMIDI_VOLUME=1\nDIGI_VOLUME=2\n3D_WINDOW_SIZE=3\nCOMBAT_DETAIL_LEVEL=4\n"
                         "COMBAT_MESSAGE_SPEED=5\n");
        set_game_words(100, 90, 55, 2, 17);
        c.close(script, now() + 10);
        Open_options_window(0, 0);
        EXPECT_EQ(setup("MIDI_VOLUME"), "100");
        EXPECT_EQ(setup("DIGI_VOLUME"), "90");
        EXPECT_EQ(setup("3D_WINDOW_SIZE"), "55");
        EXPECT_EQ(setup("COMBAT_DETAIL_LEVEL"), "2");
        EXPECT_EQ(setup("COMBAT_MESSAGE_SPEED"), "17");
        EXPECT_EQ(uint16_t(SoundState.music_volume), 100);
        EXPECT_EQ(Window_3D_size, 55);
        EXPECT_EQ(Combat_message_speed, 17);
        EXPECT_EQ(Object_layer_depth, 0);
    }
}

std::vector<std::string> g_text_windows;
void record_text_window(uint32_t text) { g_text_windows.emplace_back(Game_ToHostAs<const char>(text)); }

// SETUP.INI that cannot be rewritten (a folder TMP.INI in the way of its
// copy, as in a game folder the game cannot write): closing the window puts
// the five values into effect and tells the player once, after the window
// has gone, that they were not written (text 780), or, with texts that lack
// it, the game's report of the failure. SETUP.INI stays as it was; once it
// can be written again, closing says nothing.
TEST_F(ShellTools, SettingsSetupIniDoesNotTakeAreToldOnce) {
    Exit_system_texts();
    put("XLDLIBS/ENGLISH/SYSTEXTS", "[0064:Exit]\n[0780:Not written.]\n");
    make_dir("TMP.INI");
    mount();
    ASSERT_EQ(Init_system_texts(), 1);
    const std::string before = read("SETUP.INI");
    Show_text_window_hook = &record_text_window;
    for (const bool worded : {true, false}) {
        SCOPED_TRACE(worded ? "worded" : "without text 780");
        if (!worded) SystemTextTable[OPTIONS_TEXT_NOT_WRITTEN] = Game_ToGame(Not_defined_text);
        g_text_windows.clear();
        set_game_words(100, 90, 55, 2, 17);
        on_refresh = [] { EXPECT_TRUE(g_text_windows.empty()) << "told while the window is open"; };
        script.click(now() + 10, kExitX, kExitY);
        Open_options_window(0, 0);
        on_refresh = nullptr;
        EXPECT_EQ(g_text_windows,
                  std::vector<std::string>{worded ? "Not written." : "Velmor: Could not access SETUP.INI."});
        EXPECT_EQ(read("SETUP.INI"), before);
        EXPECT_EQ(uint16_t(SoundState.music_volume), 100);
        EXPECT_EQ(Combat_message_speed, 17);
    }
    ASSERT_EQ(std::remove(host("TMP.INI").c_str()), 0);
    mount();
    g_text_windows.clear();
    script.click(now() + 10, kExitX, kExitY);
    Open_options_window(0, 0);
    EXPECT_TRUE(g_text_windows.empty());
    EXPECT_EQ(setup("COMBAT_MESSAGE_SPEED"), "17");
    Show_text_window_hook = nullptr;
}

TEST_F(ShellTools, MusicVolumeZeroSilencesTheMusicWhenTheWindowCloses) {
    make_dir("DRIVERS");
    ASSERT_EQ(Init_sound(), 1);
    Set_music_volume(127);
    Start_song(1);
    sound_test::fake().calls.clear();
    uint32_t t = script.drag(now() + 10, knob_centre(127, 0, 127), slider_y(0), 20);
    // Nothing reaches the music before the window closes.
    on_refresh = [] { EXPECT_EQ(uint16_t(SoundState.music_volume), 127); };
    script.click(t, kExitX, kExitY);
    Open_options_window(0, 0);
    on_refresh = nullptr;
    EXPECT_EQ(OptionsValues[0], 0u);
    EXPECT_EQ(uint16_t(SoundState.music_volume), 0);
    EXPECT_EQ(setup("MIDI_VOLUME"), "0");
    const auto& calls = sound_test::fake().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_sequence_volume Q1 0 0"), calls.end());
}

// Dragging a knob far past either end stops at the setting's limit.
TEST_F(ShellTools, SlidersStopAtTheirLimits) {
    struct Case {
        int32_t minimum, maximum;
    };
    const Case cases[5] = {{0, 127}, {0, 127}, {0, 100}, {1, 5}, {1, 50}};
    set_game_words(60, 60, 50, 3, 10);
    const int32_t start[5] = {60, 60, 50, 3, 10};
    uint32_t t = now() + 10;
    for (int k = 0; k < 5; k++)
        t = script.drag(t, knob_centre(start[k], cases[k].minimum, cases[k].maximum), slider_y(k), 0);
    script.click(t, kExitX, kExitY);
    Open_options_window(0, 0);
    EXPECT_EQ(std::vector<uint32_t>(OptionsValues, OptionsValues + 5), (std::vector<uint32_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(setup("COMBAT_DETAIL_LEVEL"), "1");

    t = now() + 10;
    for (int k = 0; k < 5; k++)
        t = script.drag(t, knob_centre(cases[k].minimum, cases[k].minimum, cases[k].maximum), slider_y(k), SW - 1);
    script.click(t, kExitX, kExitY);
    Open_options_window(0, 0);
    EXPECT_EQ(std::vector<uint32_t>(OptionsValues, OptionsValues + 5), (std::vector<uint32_t>{127, 127, 100, 5, 50}));
    EXPECT_EQ(Combat_detail_level, 5);
    EXPECT_EQ(setup("COMBAT_MESSAGE_SPEED"), "50");
}

// The settings' labels print in ink 1 whatever was drawn before the window
// opened: label k's rows, y 12 + 27k to 19 + 27k of the window across the
// 140 pixels it is centred in, against the same rows of the window opened
// with empty labels.
TEST_F(ShellTools, TheOptionsLabelsPrintInInk1AfterEveryDrawingThatLeavesAnother) {
    static std::vector<Pixels> rows;  // per label, as the last frame with the window showed them
    on_refresh = [] {
        if (Module_depth == 0) return;
        rows.clear();
        const Pixels screen = displayed();
        for (int k = 0; k < OPTIONS_SETTINGS; k++) {
            Pixels r;
            for (int y = 0; y < 8; y++) {
                const size_t at = size_t((kWinY + 12 + 27 * k + y) * SW + kWinX + 15);
                r.insert(r.end(), screen.begin() + long(at), screen.begin() + long(at + 140));
            }
            rows.push_back(r);
        }
    };
    auto open = [&] {
        rows.clear();
        script.click(now() + 10, kExitX, kExitY);
        Open_options_window(0, 0);
        return rows;
    };
    static char empty[] = "";
    const uint16_t label_texts[OPTIONS_SETTINGS] = {741, 742, 743, 415, 416};
    uint32_t labels[OPTIONS_SETTINGS];
    for (int k = 0; k < OPTIONS_SETTINGS; k++) {
        labels[k] = SystemTextTable[label_texts[k]];
        SystemTextTable[label_texts[k]] = Game_ToGame(empty);
    }
    const std::vector<Pixels> ground = open();
    for (int k = 0; k < OPTIONS_SETTINGS; k++) SystemTextTable[label_texts[k]] = labels[k];
    ASSERT_EQ(ground.size(), size_t(OPTIONS_SETTINGS));
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        const std::vector<Pixels> printed = open();
        ASSERT_EQ(printed.size(), size_t(OPTIONS_SETTINGS));
        for (int k = 0; k < OPTIONS_SETTINGS; k++)
            EXPECT_TRUE(leaked_inks::Printed_in_ink(printed[size_t(k)], ground[size_t(k)], 1)) << "label " << k;
    }
    on_refresh = nullptr;
}

// Flashes: the white blend reaching full strength.
struct FlashCounter {
    int flashes = 0;
    bool at_full = false;
    void operator()() {
        const bool full = Palette_blend.percentage == 100 && Palette_blend.red == 255;
        if (full && !at_full) flashes++;
        at_full = full;
    }
};

TEST_F(ShellTools, TheHiddenWordSwitchesTheDebugModeOn) {
    struct Case {
        const char* what;
        std::vector<std::string> openings;  // typed while the window is open, one entry per opening
        uint16_t debug_mode;
    };
    const Case cases[] = {
        {"small letters", {"quidnep"}, 1},
        {"capitals", {"QUIDNEP"}, 0},
        {"four letters, then three at the next opening", {"quid", "nep"}, 1},
        {"the first letter twice", {"qquidnep"}, 0},
        {"a wrong letter, then the word", {"quixquidnep"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugMode = 0;
        HiddenWordPosition = 0;
        FlashCounter flash;
        on_refresh = [&] { flash(); };
        for (const std::string& typed : c.openings) {
            uint32_t t = now() + 5;
            game.move(t, kInsideX, kInsideY);
            t = script.type(t + 3, typed);
            // Events arriving during the flash are dropped with the key that
            // caused it: the click comes after it.
            script.click(t + 100, kExitX, kExitY);
            Open_options_window(0, 0);
        }
        on_refresh = nullptr;
        EXPECT_EQ(DebugMode, c.debug_mode);
        EXPECT_EQ(flash.flashes, c.debug_mode);
    }
}

// While the debug mode is off the window uses up every key; then keys pass on.
TEST_F(ShellTools, OptionsKeysAreUsedUpUntilTheDebugModeIsOn) {
    InputEvent e{};
    e.code = BLEV_KEY;
    e.key = 'z';
    uint32_t cell = Game_ToGame(&e);
    EXPECT_EQ(Handle_options_key(0, Game_ToGame(&cell), 0), 1u);
    EXPECT_EQ(HiddenWordPosition, 0);
    DebugMode = 1;
    e.key = 'q';
    EXPECT_EQ(Handle_options_key(0, Game_ToGame(&cell), 0), 0u);
    EXPECT_EQ(HiddenWordPosition, 0);
}

// ---- Debug keys -------------------------------------------------------------------------------

// The back buffer holds a pattern (also on the screen), the corner copy its
// bottom-right corner, and the status area is the screen's bottom band.
class DebugKeys : public ShellTools {
protected:
    void SetUp() override {
        ShellTools::SetUp();
        ASSERT_EQ(OPM_New(SW, ui_game::H, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        uint8_t* p = Game_ToHostAs<uint8_t>(Back_buffer_OPM.data);
        for (uint32_t i = 0; i < PAGE; i++) p[i] = uint8_t((i * 7 + i / SW * 13) | 1);
        OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), DSA_Screen.map, 0, 0, SW, ui_game::H, 0, 0);
        ASSERT_EQ(OPM_New(34, 48, 1, Game_ToGame(&Corner_copy_OPM), 0), 1);
        OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Corner_copy_OPM), SW - 34, ui_game::H - 48, 34, 48,
                       0, 0);
        OPM_CreateVirtualOPM(DSA_Screen.map, Game_ToGame(&Status_area_OPM), 0, 192, SW, 48);
        Game_ScreenshotFormat = SCREENSHOT_BMP;
        game.frames(2);
    }
    void TearDown() override {
        Leave_map();  // nothing when no map was entered
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        OPM_Del(Game_ToGame(&Corner_copy_OPM));
        Back_buffer_OPM = Corner_copy_OPM = Status_area_OPM = OPM{};
        ShellTools::TearDown();
    }
    // Runs the main loop's input and refresh until the tick.
    void run_until(uint32_t tick) { game.frames_until(tick); }
    // A key alone or with Alt, scripted from the next ticks and handled.
    void press(SDL_Keycode k) { run_until(script.key(now() + 3, k) + 2); }
    void press_alt(SDL_Keycode k) { run_until(script.alt(now() + 3, k) + 2); }

    // 2D maps 10 (20 x 20), 199 (40 x 20) and 300 (40 x 80) with their texts,
    // one tile set (icon data, icon graphics, block list) and palette 1;
    // map 12 is missing. The party has no members: no figures are loaded.
    void install_maps() {
        namespace md = map_data_test;
        const auto map = [](uint8_t width, uint8_t height) {
            md::MapLayout s;
            s.width = width;
            s.height = height;
            return md::build(s);
        };
        const Bytes filler = map(1, 1);
        std::vector<Bytes> library0(10, filler), library1(100, filler);
        library0[9] = map(20, 20);     // sub-files 1-99 lie at 0-98
        library1[99] = map(40, 20);    // 100-199 at 0-99
        put_library("XLDLIBS/MAPDATA0.XLD", library0);
        put_library("XLDLIBS/MAPDATA1.XLD", library1);
        put_library("XLDLIBS/MAPDATA3.XLD", {map(40, 80)});
        put_library("XLDLIBS/ENGLISH/MAPTEXT0.XLD", std::vector<Bytes>(10, Bytes{0, 0}));
        put_library("XLDLIBS/ENGLISH/MAPTEXT1.XLD", std::vector<Bytes>(100, Bytes{0, 0}));
        put_library("XLDLIBS/ENGLISH/MAPTEXT3.XLD", {Bytes{0, 0}});
        put_library("XLDLIBS/ICONDAT0.XLD", {Bytes{0, 0, 0, 0, 0, 0, 1, 0}});
        put_library("XLDLIBS/ICONGFX0.XLD", {Bytes(256, 1)});
        put_library("XLDLIBS/BLKLIST0.XLD", {Bytes{0, 0}});
        put_library("XLDLIBS/PALETTE0.XLD", {Bytes(768, 9)});
        mount();
    }
    // The party on map 300 at (31, 76), entered for real.
    void enter_start_map() {
        GameState.map = 300;
        GameState.x = 31;
        GameState.y = 76;
        GameState.view_direction = 1;
        ASSERT_EQ(Enter_map(), 1);
        ASSERT_EQ(Get_module_kind(0), 1);
        ASSERT_EQ(MapInfo.height, 80);
        ASSERT_EQ(ERROR_num_errors, 0);
    }

    std::set<std::string> game_files() {
        std::set<std::string> out;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) out.insert(e->d_name);
            closedir(d);
        }
        return out;
    }
};

TEST_F(DebugKeys, WithoutTheDebugModeOnlyF10AndF4Act) {
    Game_ScreenshotEnabled = 1;
    const auto before = game_files();
    uint32_t t = now() + 5;
    for (SDL_Keycode k : {SDLK_F12, SDLK_F11, SDLK_F9, SDLK_F3, SDLK_F1}) t = script.alt(t, k);
    t = script.key(t, SDLK_F10);
    t = script.key(t, SDLK_F4);
    t = script.enter(t + 20, "plain");
    run_until(t + 30);
    EXPECT_EQ(DebugSwitch, 0);
    EXPECT_EQ(DebugLevel, 0);
    EXPECT_EQ(Quit_flag, 0);
    EXPECT_EQ(Recorded_messages.messages, 1u);
    EXPECT_STREQ(Recorded_messages.last_message, "Map: 300  X: 31  Y: 76");
    auto after = game_files();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.count("PLAIN.BMP") + after.count("plain.bmp"), 1u);
}

TEST_F(DebugKeys, AltF12TwiceRestoresTheCornerByteForByte) {
    DebugMode = 1;
    const Pixels screen_before = screen_pixels();
    ASSERT_EQ(displayed(), screen_before);
    press(SDLK_F12);  // no Alt: nothing
    EXPECT_EQ(DebugSwitch, 0);
    press_alt(SDLK_F12);
    EXPECT_EQ(DebugSwitch, 1);
    Pixels marked = screen_before;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 34; x++)
            if (uint8_t c = DebugMarkerPicture[size_t(y) * 34 + x]) marked[size_t(192 + y) * SW + 326 + x] = c;
    EXPECT_EQ(screen_pixels(), marked);
    EXPECT_EQ(displayed(), marked);
    press_alt(SDLK_F12);
    EXPECT_EQ(DebugSwitch, 0);
    EXPECT_EQ(screen_pixels(), screen_before);
    EXPECT_EQ(displayed(), screen_before);
    EXPECT_EQ(pixels_of(Game_ToGame(&Back_buffer_OPM)), screen_before);
}

TEST_F(DebugKeys, AltF2JumpsToTheTypedMap) {
    struct Case {
        const char* typed;
        uint16_t map, x, y, direction;
        uint32_t enters;
        uint16_t quit;
        uint16_t height;  // of the map entered afterwards; 0: none
    };
    const Case cases[] = {
        {"0", 300, 31, 76, 1, 0, 0, 80},
        {"", 300, 31, 76, 1, 0, 0, 80},
        {"10", 10, 10, 10, 3, 1, 0, 20},
        {"12", 12, 10, 10, 3, 1, 1, 0},  // the map cannot be entered: the run ends
    };
    install_maps();
    DebugMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Leave_map();
        enter_start_map();
        GameState.travel_mode = 2;
        g_map_entry_calls = MapEntryCalls{};
        Quit_flag = 0;
        Exit_code = 0;
        uint32_t t = script.alt(now() + 5, SDLK_F2);
        t = script.enter(t + 20, c.typed);
        run_until(t + 20);
        EXPECT_EQ(GameState.map, c.map);
        EXPECT_EQ(GameState.x, c.x);
        EXPECT_EQ(GameState.y, c.y);
        EXPECT_EQ(GameState.view_direction, c.direction);
        EXPECT_EQ(GameState.travel_mode, c.enters ? 0 : 2);
        EXPECT_EQ(g_map_entry_calls.enters, c.enters);
        EXPECT_EQ(g_map_entry_calls.leaves, c.enters);
        EXPECT_EQ(Quit_flag, c.quit);
        EXPECT_EQ(Exit_code, c.quit);
        EXPECT_EQ(Get_module_kind(0) == 1 ? MapInfo.height : 0, c.height);
        EXPECT_EQ(ERROR_num_errors != 0, c.quit != 0) << "only the missing map is an error";
    }
    Leave_map();
    Quit_flag = 0;
    ERROR_ClearStack();
}

// During a battle, under a window or on a screen of its own (the
// inventory's) the map jumps (Alt+F2, Alt+F7) and the test battle (Alt+F8)
// leave the map alone: a map entered under the combat module or a window's
// object layer lost its objects when that closed, and the party could no
// longer move; a jump from the inventory left an item or gold carried from
// it in the hand, and ending that carry over the main menu later opened the
// inventory on top of the menu, which then answered no input (found by the
// random player, seed 433173).
TEST_F(DebugKeys, TheMapJumpsAndTheTestBattleWaitForTheMapInFront) {
    install_maps();
    DebugMode = 1;
    enter_start_map();
    static ModuleRecord screen{};
    screen.kind = INVENTORY_MODULE_KIND;
    for (const std::string over : {"battle", "window", "screen"}) {
        SCOPED_TRACE(over);
        g_map_entry_calls = MapEntryCalls{};
        Combat_monster_group = 0;
        if (over == "battle") In_combat = 1;
        else if (over == "window") Push_object_layer(Game_ToGame(&Screen_OPM));
        else Push_module(Game_ToGame(&screen));
        press_alt(SDLK_F7);
        press_alt(SDLK_F8);
        uint32_t t = script.alt(now() + 5, SDLK_F2);
        t = script.enter(t + 20, "10");
        run_until(t + 20);
        if (over == "battle") In_combat = 0;
        else if (over == "window") Pop_object_layer();
        else Pop_module();
        EXPECT_EQ(GameState.map, 300);
        EXPECT_EQ(GameState.x, 31);
        EXPECT_EQ(GameState.y, 76);
        EXPECT_EQ(g_map_entry_calls.enters, 0u);
        EXPECT_EQ(g_map_entry_calls.leaves, 0u);
        EXPECT_EQ(Combat_monster_group, 0u);
    }
    Leave_map();
}

TEST_F(DebugKeys, FunctionKeysActOnlyWithAltInTheDebugMode) {
    DebugMode = 1;
    install_maps();
    enter_start_map();
    g_map_entry_calls = MapEntryCalls{};
    // Alt+F7 after the map exit kept the square where the party left map 199.
    Map_199_position[0] = 5;
    Map_199_position[1] = 7;
    press_alt(SDLK_F7);
    EXPECT_EQ(GameState.map, 199);
    EXPECT_EQ(GameState.x, 5);
    EXPECT_EQ(GameState.y, 7);
    EXPECT_EQ(GameState.view_direction, 1);
    EXPECT_EQ(g_map_entry_calls.enters, 1u);
    EXPECT_EQ(g_map_entry_calls.leaves, 1u);
    EXPECT_EQ(Get_module_kind(0), 1);
    EXPECT_EQ(MapInfo.width, 40);
    EXPECT_EQ(MapInfo.height, 20);
    EXPECT_EQ(Quit_flag, 0);
    EXPECT_EQ(ERROR_num_errors, 0);
    Leave_map();
    Map_199_position[0] = 36;
    Map_199_position[1] = 12;

    // Alt+F11 cycles the debug level; F11 alone does nothing.
    std::vector<uint16_t> levels;
    press(SDLK_F11);
    levels.push_back(DebugLevel);
    for (int i = 0; i < 3; i++) {
        press_alt(SDLK_F11);
        levels.push_back(DebugLevel);
    }
    EXPECT_EQ(levels, (std::vector<uint16_t>{0, 1, 2, 0}));

    // Alt+F9: nothing in a 3D map; twice in a 2D map gives the normal speed back.
    trail_speed = 4;
    MapInfo.is_3d = 1;
    press_alt(SDLK_F9);
    EXPECT_EQ(trail_speed, 4);
    MapInfo.is_3d = 0;
    std::vector<uint16_t> speeds;
    for (int i = 0; i < 2; i++) {
        press_alt(SDLK_F9);
        speeds.push_back(trail_speed);
    }
    EXPECT_EQ(speeds, (std::vector<uint16_t>{16, 4}));

    // Alt+F8 on the map: a test combat with monster group 2 on background 2
    // (this directory has no backgrounds, so the set-up gives up at once).
    enter_start_map();
    Combat_monster_group = Combat_background = 0;
    press_alt(SDLK_F8);
    EXPECT_EQ(Combat_monster_group, 2u);
    EXPECT_EQ(Combat_background, 2u);
    Leave_map();
    trail_speed = 0;
}

TEST_F(DebugKeys, AltF3QuitsWithoutTheTemporarySave) {
    DebugMode = 1;
    const uint32_t t = script.alt(now() + 5, SDLK_F3);
    run_until(t + 5);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_code, 1);
    EXPECT_FALSE(exists("SAVES/SAVE.100"));
    Quit_flag = 0;
}

// Only a plain name is saved; a path typed as the name saves nothing.
TEST_F(DebugKeys, TypedScreenshotNamesMustBePlain) {
    Game_ScreenshotEnabled = 1;
    struct Case {
        const char* typed;
        bool saved;
    };
    const Case cases[] = {{"shot", true}, {"..\\x", false}, {"sub\\x", false}, {"a/b", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto before = game_files();
        uint32_t t = script.key(now() + 5, SDLK_F4);
        t = script.enter(t + 20, c.typed);
        run_until(t + 20);
        const auto after = game_files();
        EXPECT_EQ(after.size(), before.size() + (c.saved ? 1 : 0));
    }
    EXPECT_FALSE(exists("../x.bmp") || exists("../X.BMP"));
    for (const char* name : {"..", "a..b", "c:x", "C:\\x", "/x", "\\x"}) EXPECT_EQ(Screenshot_name_is_plain(name), 0) << name;
    EXPECT_EQ(Screenshot_name_is_plain("SHOT.BMP"), 1);
}

// ---- Debug text window ------------------------------------------------------------------------

class DebugWindow : public ShellTools {
protected:
    uint32_t waits() const { return UI_service_counters.push_pointer_calls - pushes_; }
    void SetUp() override {
        ShellTools::SetUp();
        pushes_ = UI_service_counters.push_pointer_calls;
    }
    uint32_t pushes_ = 0;
};

TEST_F(DebugWindow, PagesWaitWhenFullAndStartClean) {
    struct Case {
        uint16_t width, height;
        int lines;
    };
    for (const Case& c : {Case{360, 240, 24}, Case{150, 200, 20}}) {
        SCOPED_TRACE(c.height);
        pushes_ = UI_service_counters.push_pointer_calls;
        Open_debug_text_window(0, 0, c.width, c.height);
        ASSERT_TRUE(Debug_text_window_open());
        for (int i = 1; i < c.lines; i++) {
            Debug_print("line %d", i);
            Debug_text_new_line();
        }
        EXPECT_EQ(waits(), 0u);
        EXPECT_EQ(DebugTextWindow.print_y, 10 * (c.lines - 1));
        Debug_print("line %d", c.lines);
        script.key(now() + 5, SDLK_SPACE);
        Debug_text_new_line();
        EXPECT_EQ(waits(), 1u);
        EXPECT_EQ(DebugTextWindow.print_x, 0);
        EXPECT_EQ(DebugTextWindow.print_y, 0);
        EXPECT_EQ(pixels_of(Game_ToGame(&DebugTextWindow.map)), Pixels(size_t(c.width) * c.height, 192));
        // Cleared by paging: closing does not wait again.
        Close_debug_text_window();
        EXPECT_EQ(waits(), 1u);
    }
}

TEST_F(DebugWindow, ClosingGivesTheScreenAndTheOverlaysBack) {
    OPM_FillBox(DSA_Screen.map, 0, 0, SW, ui_game::H, 77);
    game.frames(2);
    const Pixels before = displayed();
    const uint16_t hidden = GFX_overlay_hide_count, modules = Module_depth, layers = Object_layer_depth;
    Open_debug_text_window(0, 0, SW, ui_game::H);
    EXPECT_EQ(Module_depth, modules + 1);
    EXPECT_EQ(GFX_overlay_hide_count, hidden + 1);
    Debug_print("Hello");
    Refresh_display();
    EXPECT_NE(displayed(), before);
    EXPECT_EQ(displayed()[size_t(200) * SW + 300], 192);
    script.key(now() + 5, SDLK_SPACE);
    Close_debug_text_window();  // something printed: waits for the key
    EXPECT_EQ(waits(), 1u);
    game.frames(2);
    EXPECT_EQ(displayed(), before);
    EXPECT_EQ(GFX_overlay_hide_count, hidden);
    EXPECT_EQ(Module_depth, modules);
    EXPECT_EQ(Object_layer_depth, layers);
    EXPECT_EQ(claimed_handles(), 0);
    // Opening and closing with nothing printed does not wait.
    Open_debug_text_window(0, 0, SW, ui_game::H);
    Close_debug_text_window();
    EXPECT_EQ(waits(), 1u);
}

// Without memory for its pixels the window does not open, and what the
// callers do with it then does nothing.
TEST_F(DebugWindow, NoMemoryNoWindow) {
    const uint16_t hidden = GFX_overlay_hide_count, modules = Module_depth, layers = Object_layer_depth;
    Open_debug_text_window(0, 0, 2000, 1000);  // larger than the memory area
    EXPECT_FALSE(Debug_text_window_open());
    Debug_print("nothing");
    Debug_text_new_line();
    Close_debug_text_window();
    EXPECT_EQ(waits(), 0u);
    EXPECT_EQ(GFX_overlay_hide_count, hidden);
    EXPECT_EQ(Module_depth, modules);
    EXPECT_EQ(Object_layer_depth, layers);
    ERROR_ClearStack();
}

// A window opened while one is open (a debug key read in a window's wait)
// is refused; its close leaves the outer window standing.
TEST_F(DebugWindow, AnOpenWhileOpenLeavesTheOuterWindow) {
    const uint16_t modules = Module_depth;
    Open_debug_text_window(0, 0, SW, ui_game::H);
    Open_debug_text_window(0, 0, 150, 200);
    EXPECT_EQ(Module_depth, modules + 1);
    EXPECT_EQ(DebugTextWindow.width, SW);
    Debug_print("inner");
    Close_debug_text_window();
    EXPECT_TRUE(Debug_text_window_open());
    EXPECT_EQ(waits(), 0u);
    script.key(now() + 5, SDLK_SPACE);
    Close_debug_text_window();
    EXPECT_FALSE(Debug_text_window_open());
    EXPECT_EQ(waits(), 1u);
    EXPECT_EQ(Module_depth, modules);
}

// ---- Event inspector --------------------------------------------------------------------------

using Placed = std::tuple<int16_t, int16_t, std::string>;
std::vector<Placed> placed() {
    std::vector<Placed> out;
    for (const Printed& p : g_printed) out.emplace_back(p.x, p.y, p.text);
    return out;
}
// The common lines of a block at y0.
std::vector<Placed> block_lines(int16_t y0, const char* chain, const char* block, const char* type,
                                const std::vector<std::string>& values) {
    std::vector<Placed> out = {{0, y0, std::string("Chain number : ") + chain},
                               {0, int16_t(y0 + 10), std::string("Block number : ") + block},
                               {0, int16_t(y0 + 20), std::string("Type : ") + type}};
    const char* names[] = {"Byte 1", "Byte 2", "Byte 3", "Byte 4", "Byte 5", "Word 6", "Word 8", "Next"};
    for (int i = 0; i < 8; i++) out.emplace_back(0, int16_t(y0 + 30 + 10 * i), std::string(names[i]) + " : " + values[i]);
    return out;
}

// A map chain's window is read back from the screen by the whole-game
// scenario (tests/map/prog_play_map.cpp, "events"); here the lines of the
// other sources, the character types, an illegal type and the every-step
// trigger, read through the wrapped TEXT_Print.
TEST_F(DebugWindow, EventInspectorListsTheSourceAndTheBlock) {
    EventContext set{};
    set.source = EVENT_SOURCE_SET;
    set.set = {3, 12, 1, 40, 0};  // character type 3: no type line
    set.chain = 2;
    set.current_block = 0;
    set.block = EventBlock{25, 255, 0, 0, 0, 200, 6000, 0, 65535};
    EventContext inline_chain{};
    inline_chain.source = EVENT_SOURCE_INLINE;
    inline_chain.block = EventBlock{0, 0, 0, 0, 0, 0, 0, 0, 0};

    std::vector<Placed> want_set = {{0, 0, "Source : Event set"},
                                    {10, 20, "Character index : 12"},
                                    {10, 30, "Character set index : 1"},
                                    {10, 40, "Event set index : 40"}};
    for (const Placed& p : block_lines(50, "2", "0", "Offset", {"255", "0", "0", "0", "200", "6000", "0", "65535"}))
        want_set.push_back(p);
    std::vector<Placed> want_inline = {{0, 0, "Source : Inline"}};
    for (const Placed& p : block_lines(10, "0", "0", "?", {"0", "0", "0", "0", "0", "0", "0", "0"}))
        want_inline.push_back(p);

    const auto show = [&](const EventContext* context) {
        pushes_ = UI_service_counters.push_pointer_calls;
        const uint16_t modules = Module_depth;
        g_printed.clear();
        g_capture = true;
        script.key(now() + 5, SDLK_SPACE);
        Show_event_inspector(context);
        g_capture = false;
        EXPECT_EQ(waits(), 1u) << "one wait for the key";
        EXPECT_FALSE(Debug_text_window_open());
        EXPECT_EQ(Module_depth, modules);
        return placed();
    };
    EXPECT_EQ(show(&set), want_set);
    EXPECT_EQ(show(&inline_chain), want_inline) << "an illegal type shows \"?\"";
    inline_chain.block.type = 30;
    EXPECT_EQ(std::get<2>(show(&inline_chain)[3]), "Type : ?");

    // The character types' line at (10, 10), before the index lines.
    const std::pair<uint16_t, const char*> types[] = {{0, "Character type : party member"},
                                                      {1, "Character type : NPC"},
                                                      {2, "Character type : monster"},
                                                      {0xFFFF, "Character type : none"}};
    for (const auto& [type, line] : types) {
        set.set.character_type = type;
        const std::vector<Placed> lines = show(&set);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(lines[1], Placed(10, 10, line)) << type;
        EXPECT_EQ(lines[2], Placed(10, 20, "Character index : 12")) << type;
    }

    // Chains of the every-step trigger show nothing.
    EventContext map{};
    map.source = EVENT_SOURCE_MAP;
    map.map = {300, TRIGGER_EVERY_STEP, 7, 31, 27};
    map.block = EventBlock{4, 1, 2, 3, 4, 200, 6000, 65535, 9};
    pushes_ = UI_service_counters.push_pointer_calls;
    g_printed.clear();
    g_capture = true;
    Show_event_inspector(&map);
    g_capture = false;
    EXPECT_TRUE(g_printed.empty());
    EXPECT_EQ(waits(), 0u);
}

// At debug level 2 the inspector comes before every block, also before one
// of an illegal type, which is then reported.
TEST_F(DebugWindow, TheInterpreterInspectsEveryBlockAtLevelTwo) {
    const EventBlock blocks[2] = {{14, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF}};
    const uint32_t data = MEM_AllocDefault(sizeof blocks);
    ASSERT_NE(data, 0u);
    std::memcpy(Game_ToHost(MEM_GetPointer(data)), blocks, sizeof blocks);
    data_test::error_lines();
    DebugLevel = 2;
    EventContext* c = Push_event_context();
    ASSERT_NE(c, nullptr);
    c->source = EVENT_SOURCE_INLINE;
    c->data_handle = data;
    c->block_count = 2;
    pushes_ = UI_service_counters.push_pointer_calls;
    script.key(now() + 5, SDLK_SPACE);
    script.key(now() + 40, SDLK_SPACE);
    Run_event_chain();
    DebugLevel = 0;
    EXPECT_EQ(waits(), 2u) << "the Action block and the illegal one";
    const std::vector<std::string> lines = data_test::error_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Illegal event type."), std::string::npos) << lines[0];
    EXPECT_EQ(Event_context_depth, 0);
    MEM_FreeMemory(data);
}

// ---- Memory reports ---------------------------------------------------------------------------

const char kTypeName[] = "Test type";
FileType g_named;  // not killed at free: a freed block stays persistent
FileType g_nameless;

// A fresh memory manager of two areas holding: the debug text window's
// pixels, an invalid block loaded twice, a claimed one, a nameless one, a
// persistent one, then free space; the second area stays free.
class MemoryReport : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        DataDir::SetUp();
        mount();
        MEM_Exit();
        MemoryAreaRequest requests[2] = {{0xFF, BASEMEM_KIND_EXTENDED, 0, 200000, 0},
                                         {0xFF, BASEMEM_KIND_EXTENDED, 0, 5120, 0}};
        ASSERT_EQ(MEM_Init(2, Game_ToGame(requests)), 1);
        stress_ = MEM_StressMode;
        MEM_StressMode = 0;  // the report lists blocks where they lie; stress mode moves them
        g_named = FileType{Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, 0, Game_ToGame(kTypeName)};
        g_nameless = FileType{Game_RoutineId(&MEM_DefaultMover), 0xFF, 0, 0, 0};
        g_printed.clear();
    }
    void TearDown() override {
        g_capture = false;
        MEM_StressMode = stress_;
        EXPECT_FALSE(game.watchdog_fired());
        game.stop();
        DataDir::TearDown();
    }
    void make_blocks() {
        const uint32_t a = MEM_Allocate(1000, 3, Game_ToGame(&g_named));
        const uint32_t b = MEM_Allocate(20, 0, Game_ToGame(&g_named));
        const uint32_t c = MEM_Allocate(16, 4, Game_ToGame(&g_nameless));
        ASSERT_TRUE(a && b && c);
        MEM_ClaimPointer(b);
        MEM_FindLoadedHandle(3, Game_ToGame(&g_named));
        MEM_ClaimPointer(a);
        MEM_KillMemory(a);  // loaded twice: only marked invalid
        MEM_FreeMemory(MEM_Allocate(40, 6, Game_ToGame(&g_named)));
    }
    ui_game::Game game;
    uint16_t stress_ = 0;
};

TEST_F(MemoryReport, ScreenLinesAndColours) {
    Open_debug_text_window(0, 0, SW, ui_game::H);
    ASSERT_TRUE(Debug_text_window_open());
    make_blocks();
    g_capture = true;
    Show_memory_report();
    g_capture = false;
    const std::string window = std::to_string(Game_ToGame(&DebugTextWindow.map));
    // (line, colour, pieces)
    struct Line {
        int line;
        uint8_t colour;
        std::vector<std::string> pieces;
    };
    const std::vector<Line> expected = {
        {0, 194, {"*** WORKSPACE 0 (2 area", "s", ") ***"}},
        {1, 194, {"--- AREA 0 (200000 bytes) ---"}},
        {2, 194, {"In use : 87440, free : 112520, potential : 112560, LFB : 112520."}},
        {3, 194, {"------------------------"}},
        {4, 194, {"Allocated : 86400 bytes. Handle 1,  C:0,  L:1", "."}},
        {5, 194, {"  Relocatable OPM (" + window + ")"}},
        {6, 208, {"Allocated : 1000 bytes. Handle 2,  C:1,  L:2", " (invalid)", "."}},
        {7, 208, {"  Test type (3)"}},
        {8, 228, {"Allocated : 24 bytes. Handle 3,  C:1,  L:1", "."}},
        {9, 228, {"  Test type (0)"}},
        {10, 194, {"Allocated : 16 bytes. Handle 4,  C:0,  L:1", "."}},
        {11, 199, {"Persistent : 40 bytes. Handle 5,  C:0,  L:0", "."}},
        {12, 199, {"  Test type (6)"}},
        {13, 197, {"Free : 112520 bytes."}},
        // The next area's heading keeps the colour of the free block before it.
        {14, 197, {"--- AREA 1 (5120 bytes) ---"}},
        {15, 197, {"In use : 0, free : 5120, potential : 5120, LFB : 5120."}},
        {16, 197, {"------------------------"}},
        {17, 197, {"Free : 5120 bytes."}},
    };
    std::vector<Printed> want;
    for (const Line& l : expected)
        for (const std::string& p : l.pieces) want.push_back({0, int16_t(10 * l.line), l.colour, p});
    EXPECT_EQ(g_printed, want);
    // Pieces of a line follow each other by their width + 1.
    ASSERT_GE(g_printed.size(), 3u);
    EXPECT_EQ(g_printed[1].x, TEXT_GetTextWidth(Game_ToGame("*** WORKSPACE 0 (2 area")) + 1);
    // The report ends with a blank line, in colour 194.
    EXPECT_EQ(DebugTextWindow.print_y, 10 * 19);
    EXPECT_EQ(InkTable[7 * DEBUG_INK + 7], 194);

    // The summary: heading and figures only, all in 194.
    g_printed.clear();
    Clear_debug_text_window();
    Set_debug_ink(228);
    g_capture = true;
    Show_memory_summary();
    g_capture = false;
    ASSERT_EQ(g_printed.size(), 9u);
    for (const Printed& p : g_printed) EXPECT_EQ(p.colour, 194) << p.text;
    EXPECT_EQ(g_printed[7].text, "In use : 0, free : 5120, potential : 5120, LFB : 5120.");

    // One area: no "s".
    MEM_Workspaces[0].area_count = 1;
    g_printed.clear();
    Clear_debug_text_window();
    g_capture = true;
    Show_memory_summary();
    g_capture = false;
    MEM_Workspaces[0].area_count = 2;
    ASSERT_GE(g_printed.size(), 2u);
    EXPECT_EQ(g_printed[0].text + g_printed[1].text, "*** WORKSPACE 0 (1 area) ***");

    // A formatted text longer than 200 characters is cut to 200.
    g_printed.clear();
    Clear_debug_text_window();
    g_capture = true;
    Debug_print("%s", std::string(300, 'x').c_str());
    g_capture = false;
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0].text, std::string(200, 'x'));

    Clear_debug_text_window();
    Close_debug_text_window();
}

TEST_F(MemoryReport, FileForm) {
    Open_debug_text_window(0, 0, SW, ui_game::H);
    make_blocks();
    const uint32_t f = Game_fopen(Game_ToGame("REPORT.TXT"), Game_ToGame("wt"));
    ASSERT_NE(f, 0u);
    Write_memory_report(f);
    Game_fclose(f);
    const std::string window = std::to_string(Game_ToGame(&DebugTextWindow.map));
    Close_debug_text_window();
    EXPECT_EQ(read("REPORT.TXT"), "\nMemory manager report\n"
                                  "\n--- AREA 0 (200000 bytes) ---\n"
                                  "In use : 87440, free : 112520, potential : 112560, LFB : 112520.\n"
                                  "Allocated : 86400 bytes. Handle 1, C:0, L:1 Relocatable OPM " +
                                      window +
                                      "\n"
                                      "Allocated : 1000 bytes. Handle 2, C:1, L:2 (invalid) Test type 3\n"
                                      "Allocated : 24 bytes. Handle 3, C:1, L:1 Test type 0\n"
                                      "Allocated : 16 bytes. Handle 4, C:0, L:1\n"
                                      "Persistent : 40 bytes. Handle 5, C:0, L:0 Test type 6\n"
                                      "Free : 112520 bytes.\n"
                                      "\n--- AREA 1 (5120 bytes) ---\n"
                                      "In use : 0, free : 5120, potential : 5120, LFB : 5120.\n"
                                      "Free : 5120 bytes.\n"
                                      "\n");
}

}  // namespace
