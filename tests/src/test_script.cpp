// Scripts: the number reader, the line splitter, whole scripts from a
// SCRIPT0.XLD on the headless game (keywords, errors, every ending and what
// it must leave as it was) and the commands against the state they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/data_fixture.h"
#include "src/script_snapshot.h"
#include "src/flic_encoder.h"
#include "src/sound_fixture.h"
#include "support/ui_game.h"
#include "ui/ilbm_encoder.h"
#include "src/animation.h"
#include "src/bit_arrays.h"
#include "src/event_chains.h"
#include "src/events/media_events.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/map/2d_path.h"
#include "src/main_program.h"
#include "src/map/2d_view.h"
#include "src/map/map_display.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/script.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"

namespace {

using data_test::Bytes;
using data_test::bytes_of;
using data_test::error_lines;

std::string game_error(uint16_t line) {
    return "Velmor: File access error.\n(line " + std::to_string(line) + " of file src\\script)\n";
}

// ---- The number reader ---------------------------------------------------------------------

TEST(ScriptNumbers, ReadInTurn) {
    struct Case {
        const char* text;
        std::vector<int32_t> values;  // read one after the other
        const char* rest;
    };
    const Case cases[] = {
        {"5", {5, 0}, ""},
        {"  -1 0", {-1, 0}, ""},
        {"- 1", {0, 1}, ""},                     // a sign without digits is 0; the next read starts at the space
        {"\t5", {0, 0}, "\t5"},                  // a tab ends the arguments
        {"5 ;x 7", {5, 0}, ";x 7"},              // a comment after the arguments
        {"1234567890123456789012345", {int32_t(3944680146u), 12345}, ""},  // 20 digits, wrapping, then 5
        {"-12345678901234567890", {int32_t(350287150u)}, ""},
        {"3x4", {3, 0}, "x4"},
        {"", {0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        for (int32_t want : c.values) {
            int32_t v = 77;
            p = Read_script_number(p, &v);
            EXPECT_EQ(v, want);
        }
        EXPECT_STREQ(p, c.rest);
    }
}

TEST(ScriptCommandTable, KeywordsInMatchingOrder) {
    for (uint16_t i = 0; i < SCRIPT_COMMAND_COUNT; i++) EXPECT_STREQ(Script_keywords[i], Script_commands[i].keyword);
    EXPECT_STREQ(Script_keywords[0], "party_jump");
    EXPECT_STREQ(Script_keywords[18], "play_anim");
    EXPECT_STREQ(Script_keywords[26], "play");
    EXPECT_STREQ(Script_keywords[44], "sound");
}

// ---- The splitter --------------------------------------------------------------------------

class ScriptText : public data_test::DataDir {
protected:
    // A text block as Run_script leaves it: the text and its NUL.
    uint32_t text_block(const std::string& s) {
        const uint32_t h = MEM_AllocDefault(uint32_t(s.size() + 1));
        char* p = static_cast<char*>(Game_ToHost(MEM_ClaimPointer(h)));
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = 0;
        MEM_ReleasePointer(h);
        return h;
    }
    struct Split {
        uint16_t count;
        std::vector<int> kinds;
        std::vector<std::string> lines;
        uint32_t table_size;
    };
    Split split(const std::string& s) {
        const uint32_t text = text_block(s);
        const uint32_t table = MEM_AllocDefault(10000);
        MEM_ClearMemory(table);
        Split out{};
        out.count = Split_script_lines(text, table);
        out.table_size = MEM_GetBlockSize(table);
        const char* t = static_cast<const char*>(Game_ToHost(MEM_ClaimPointer(text)));
        const auto* lines = static_cast<const ScriptLine*>(Game_ToHost(MEM_ClaimPointer(table)));
        for (uint16_t i = 0; i < out.count; i++) {
            out.kinds.push_back(lines[i].kind);
            out.lines.push_back(t + lines[i].offset);  // each line ends in a NUL
        }
        MEM_ReleasePointer(table);
        MEM_ReleasePointer(text);
        MEM_FreeMemory(table);
        MEM_FreeMemory(text);
        return out;
    }
};

TEST_F(ScriptText, LinesKindsAndTerminators) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> kinds;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR, CR LF, blanks, comment, empty, last line without CR",
         "song 5\r\n \t; note\r\r  \tTEXT 3\rwipe",
         {1, 2, 0, 1, 1},
         {"song 5", "; note", "", "TEXT 3", "wipe"}},
        {"a lone LF is ordinary", "song 5\nsong 6\n", {1}, {"song 5\nsong 6\n"}},
        {"a last line of blanks only is not counted", "song 1\r  \t", {1}, {"song 1"}},
        {"comments and empty lines only", ";a\r\n\r\n;b", {2, 0, 2}, {";a", "", ";b"}},
        {"a control character makes a command line", std::string("\x01x\r", 3), {1}, {"\x01x"}},
        {"nothing", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Split s = split(c.text);
        EXPECT_EQ(s.count, c.kinds.size());
        EXPECT_EQ(s.kinds, c.kinds);
        EXPECT_EQ(s.lines, c.lines);
        if (s.count) {
            EXPECT_EQ(s.table_size, s.count * sizeof(ScriptLine));
        }
    }
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(ScriptText, At2000LinesNothingRuns) {
    std::string text;
    for (int i = 0; i < 1999; i++) text += "song 1\r";
    EXPECT_EQ(split(text).count, 1999);
    EXPECT_EQ(split(text + "song 1").count, 0);  // the 2000th line, even at the text's end
    ScriptState.script_number = 4;
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Script: Too many lines in script.\n"});
}

TEST(ScriptErrors, Messages) {
    struct Case {
        uint16_t code;
        const char* text;
    };
    for (const Case& c : {Case{0, "Illegal error code."}, Case{1, "Line 5 in script 12 could not be parsed."},
                          Case{2, "Tried to start script while executing script."},
                          Case{3, "Too many lines in script."}, Case{9, "Illegal error code."}}) {
        static ScriptErrorData data;
        static char out[64];
        data = ScriptErrorData{c.code, 5, 12};
        Print_script_error(Game_ToGame(out), Game_ToGame(&data), sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    static ScriptErrorData data{1, 5, 12};
    static char small[8];
    Print_script_error(Game_ToGame(small), Game_ToGame(&data), sizeof small);
    EXPECT_STREQ(small, "Line 5 ");
}

// ---- Whole scripts on the headless game ----------------------------------------------------

uint32_t g_refreshes = 0;
uint32_t g_quit_after = 0;  // refreshes after which Quit_flag is set, 0 never
void count_refresh() {
    g_refreshes++;
    if (g_quit_after && g_refreshes >= g_quit_after) Quit_flag = 1;
}

using script_test::snapshot;
using script_test::Snapshot;

class Scripts : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start(3000));
        DataDir::SetUp();
        Current_language = 1;
        Screen_width = 360;
        Screen_height = 240;
        Status_area_top = 192;
        std::memset(&GameState, 0, sizeof GameState);
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        GameState.map = 3;
        MapInfo = MapInfoRecord{};
        MapInfo.is_3d = 1;  // no 2D map to show under the scripts
        Animation = AnimationState{};
        ScriptState = ScriptStateRecord{};
        Status_area_off = 0;
        view_camera_locked = 0;
        view_scroll_x = view_scroll_y = 0;
        g_refreshes = g_quit_after = 0;
        UI_refresh_hook = &count_refresh;
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
        OPM_CreateVirtualOPM(DSA_Screen.map, Game_ToGame(&Status_area_OPM), 0, 192, 360, 48);
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        OPM_Del(Game_ToGame(&Back_buffer_OPM));
        Back_buffer_OPM = Status_area_OPM = OPM{};
        MapInfo = MapInfoRecord{};
        Event_context_depth = 0;
        ScriptState = ScriptStateRecord{};
        EXPECT_FALSE(game.watchdog_fired());
        expect_clean();
        game.stop();
        DataDir::TearDown();
    }
    // SCRIPT0 sub-files from 1 and a PICTURE0 with picture 1 (8 x 4, colour 9).
    void data(const std::vector<std::string>& scripts) {
        std::vector<Bytes> subs;
        for (const std::string& s : scripts) subs.push_back(bytes_of(s));
        put_library("XLDLIBS/SCRIPT0.XLD", subs);
        Bytes cmap(3 * 16, 0);
        put_library("XLDLIBS/PICTURE0.XLD", {ilbm::encode(8, 4, Bytes(32, 9), cmap, true)});
        // FLICS0 1: two frames of 8 x 4, one colour each.
        const std::vector<flic_enc::Image> images = {flic_enc::Image(32, 3), flic_enc::Image(32, 5)};
        put_library("XLDLIBS/ENGLISH/FLICS0.XLD",
                    {flic_enc::looping_animation(images, 8, 4, 10, {flic_enc::ColourRun{0, Bytes(3 * 256, 1)}})});
        mount();
    }
    ui_game::Game game;
};

// Keywords in any case, a tab that is no separator, a comment after the
// arguments, a keyword followed by letters, an unknown keyword on text line
// 5 (counted with the comment and empty lines), a last line without CR.
TEST_F(Scripts, KeywordsArgumentsAndLineNumbers) {
    data({"CAMERA_MOVE 1 0\r\n"
          "Camera_Move\t5\r\n"
          "; comment\r"
          "\r"
          "camera_mvoe 100\r"
          "camera_move 2 ;x 100\r"
          "camera_movexyz 4\r"
          "camera_move 8"});
    Run_script(1);
    EXPECT_EQ(view_scroll_x, 15);
    EXPECT_EQ(view_target_x, 15);
    EXPECT_EQ(ScriptState.script_line_count, 8);
    EXPECT_EQ(ScriptState.script_line, 8);
    EXPECT_EQ(ScriptState.script_running, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Script: Line 5 in script 1 could not be parsed.\n"});
}

// One physical line of LF-ends: its first keyword runs with the numbers of
// the first line only.
TEST_F(Scripts, LfOnlyTextIsOneLine) {
    data({"camera_move 3\ncamera_move 40\n"});
    Run_script(1);
    EXPECT_EQ(view_scroll_x, 3);
    EXPECT_EQ(ScriptState.script_line_count, 1);
}

TEST_F(Scripts, NestedMissingAndRefused) {
    data({"camera_move 1"});
    ScriptState.script_running = 1;
    ScriptState.script_number = 6;
    ScriptState.script_line = 2;
    Run_script(1);
    EXPECT_EQ(view_scroll_x, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Script: Tried to start script while executing script.\n"});
    ScriptState.script_running = 0;

    Run_script(8);  // no such sub-file: the game ends
    EXPECT_EQ(error_lines().back(), game_error(SCRIPT_LINE_LOAD_SCRIPT));
    EXPECT_EQ(Quit_flag, 1);
    Quit_flag = 0;
}

// Every ending takes back what the script set up and what its commands left
// behind (camera lock, NPC locks, the switched-off status area, a running
// animation) and gives back its memory, also with blocks moved at every
// allocation; lines after the ending do not run.
TEST_F(Scripts, EveryEndingRestores) {
    std::string many;
    for (int i = 0; i < 2000; i++) many += "camera_move 1\r";
    const std::string setup = "camera_lock\rnpc_lock 3\rnpc_lock 95\rshow_pic 1 10 20\r";
    data({setup + "camera_move 1", many, setup + "show_pic 5 0 0\rcamera_move 1", setup + "update 5\rcamera_move 1",
          setup + "start_anim 1 10 20 0\rplay 1\rcamera_move 1"});
    struct Case {
        const char* what;
        uint16_t script;
        uint32_t quit_after;
        int32_t moved;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"normal", 1, 0, 1, {}},
        {"too many lines", 2, 0, 0, {"Script: Too many lines in script.\n"}},
        {"a failing show_pic", 3, 0, 0, {"Xload: Subfile number is too high.\n     (Name : Picture, Subfile number : 5)\n", game_error(SCRIPT_LINE_LOAD_PICTURE)}},
        {"the quit flag", 4, 3, 0, {}},
        {"an animation left running", 5, 0, 1, {}},
    };
    Module_stack[0].kind = 9;
    const uint16_t stress = MEM_StressMode;
    for (uint16_t moving : {0, 1})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(moving ? ", blocks moving at every allocation" : ""));
        MEM_StressMode = moving;
        view_scroll_x = 0;
        g_refreshes = 0;
        g_quit_after = c.quit_after;
        Quit_flag = 0;
        const Snapshot before = snapshot();
        Run_script(c.script);
        EXPECT_EQ(view_scroll_x, c.moved);
        EXPECT_EQ(script_test::difference(before, snapshot()), "");
        EXPECT_EQ(error_lines(), c.errors);
        if (c.quit_after) {
            EXPECT_EQ(g_refreshes, c.quit_after);
        }
    }
    MEM_StressMode = stress;
    g_quit_after = 0;
    Quit_flag = 0;
    Module_stack[0].kind = 0;
}

// The picture lands at (x, y) with the status area switched off while the
// script runs; fill_screen covers the map area and brings the status area
// back.
TEST_F(Scripts, PictureThenFill) {
    data({"show_pic 1 10 20\rfill_screen 4\r"});
    OPM_FillBox(Game_ToGame(&Back_buffer_OPM), 0, 0, 360, 240, 7);
    Run_script(1);
    EXPECT_EQ(Status_area_off, 0);
    const OPM* screen = OPM_Record(DSA_Screen.map);
    ASSERT_NE(screen, nullptr);
    const uint8_t* px = Game_ToHostAs<uint8_t>(screen->data);
    const uint32_t w = screen->width;
    EXPECT_EQ(px[22 * w + 12], 4);   // the picture is covered
    EXPECT_EQ(px[230 * w + 300], 7);  // the strip from the background
    EXPECT_EQ(ScriptState.script_map_display, SCRIPT_DISPLAY_NONE);
}

// The Do script event runs the script of word 6 to its end; its chain goes
// on while the map stayed the same.
TEST_F(Scripts, DoScriptEventRunsTheScript) {
    data({"camera_move 1", "camera_move 4 2"});
    Event_context_depth = 0;
    EventContext* c = Push_event_context();
    c->source = EVENT_SOURCE_MAP;
    c->block = EventBlock{29, 0, 0, 0, 0, 0, 2, 0, 0x1234};
    c->map = {GameState.map, 0, 0, 0, 0};
    Do_script_event();
    EXPECT_EQ(view_scroll_x, 4);
    EXPECT_EQ(view_scroll_y, 2);
    EXPECT_EQ(Event_context_depth, 1);
    EXPECT_EQ(Top_event_context()->flags, 0);
    EXPECT_EQ(ScriptState.script_number, 2);
    Event_context_depth = 0;
}

// update n runs n steps and refreshes (none for 0 or below); pause n waits
// n ticks of the clock, pause 0 a key.
TEST_F(Scripts, UpdateAndPause) {
    data({"update 0\rupdate -3\r", "update 3", "pause 60", "pause 0", "update 99999999999"});
    Run_script(1);
    EXPECT_EQ(g_refreshes, 0u);
    Run_script(2);
    EXPECT_EQ(g_refreshes, 3u);
    uint32_t t = game.ticks();
    Run_script(3);
    EXPECT_GE(game.ticks() - t, 60u);
    EXPECT_LE(game.ticks() - t, 62u);
    t = game.ticks();
    game.key(t + 20, SDLK_SPACE);
    Run_script(4);
    EXPECT_GE(game.ticks() - t, 20u);
    EXPECT_LE(game.ticks() - t, 40u);
    // A count above 65535 still ends (capped); here the quit flag ends it.
    g_refreshes = 0;
    g_quit_after = 10;
    Run_script(5);
    EXPECT_EQ(g_refreshes, 10u);
    g_quit_after = 0;
    Quit_flag = 0;
}

// ---- Commands against the state they change ------------------------------------------------

uint16_t run(const char* line) {
    const uint16_t k = Find_keyword_by_prefix(line, SCRIPT_COMMAND_COUNT, Script_keywords.data());
    EXPECT_LT(k, SCRIPT_COMMAND_COUNT) << line;
    if (k >= SCRIPT_COMMAND_COUNT) return 0xFFFF;
    const char* p = line;
    while (*p && *p != ' ' && *p != ';') p++;
    return Script_commands[k].handler(p);
}

class ScriptCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&GameState, 0, sizeof GameState);
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        MapInfo = MapInfoRecord{};
        ScriptState = ScriptStateRecord{};
        view_camera_locked = 0;
        view_scroll_x = view_scroll_y = view_target_x = view_target_y = 0;
        party_hidden = 0;
    }
    void TearDown() override { MapInfo = MapInfoRecord{}; }
};

// The direction table: the vertical sign decides a diagonal; 0 0 keeps the
// direction and adds no trail step.
TEST_F(ScriptCommands, PartyMoveAndTurn) {
    struct Case {
        const char* line;
        uint16_t direction, x, y;
        uint16_t steps;
    };
    const Case cases[] = {
        {"party_move 1 1", 2, 11, 11, 16},  {"party_move -2 0", 3, 8, 10, 32}, {"party_move 0 -1", 0, 10, 9, 16},
        {"party_move 3 0", 1, 13, 10, 48},  {"party_move -1 -1", 0, 9, 9, 16}, {"party_move 0 0", 5, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GameState.x = GameState.y = 10;
        GameState.view_direction = 5;
        trail_head = 0;
        pending_trail_steps = 0;
        EXPECT_EQ(run(c.line), 0);
        EXPECT_EQ(GameState.view_direction, c.direction);
        EXPECT_EQ(GameState.x, c.x);
        EXPECT_EQ(GameState.y, c.y);
        EXPECT_EQ(pending_trail_steps != 0, c.steps != 0);
    }
    trail_head = 4;
    party_trail[4] = PartyTrailStep{40, 56, 0, 0};
    run("party_turn 3");
    EXPECT_EQ(GameState.view_direction, 3);
    EXPECT_EQ(trail_head, 5);
    EXPECT_EQ(party_trail[5].x, 40);
    EXPECT_EQ(party_trail[5].y, 56);
    run("party_off");
    EXPECT_EQ(party_hidden, 1);
    run("party_on");
    EXPECT_EQ(party_hidden, 0);
}

// NPC slots 0-95 only; 96 and above change nothing.
TEST_F(ScriptCommands, NpcSlots) {
    NpcSlot& s = NpcSlots[7];
    s.x = 20;
    s.y = 30;
    s.target_x = 21;
    s.target_y = 31;
    s.script_substeps = 5;
    run("npc_move 7 -2 3");
    EXPECT_EQ(s.previous_x, 21);
    EXPECT_EQ(s.previous_y, 31);
    EXPECT_EQ(s.target_x, 18);
    EXPECT_EQ(s.target_y, 33);
    EXPECT_EQ(s.script_substeps, 0);
    run("npc_turn 7 2");
    EXPECT_EQ(s.movement.facing, 2);
    s.script_substeps = 4;
    run("npc_lock 7");
    EXPECT_EQ(s.flags & NPC_FLAG_LOCKED, NPC_FLAG_LOCKED);
    EXPECT_EQ(s.script_substeps, 0);
    run("npc_unlock 7");
    EXPECT_EQ(s.flags & NPC_FLAG_LOCKED, 0);
    run("npc_jump 7 4 5");
    EXPECT_EQ(s.x, 4);
    EXPECT_EQ(s.y, 5);

    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(NpcSlots), reinterpret_cast<uint8_t*>(NpcSlots + 96));
    for (const char* line : {"npc_move 96 1 1", "npc_turn 96 3", "npc_lock 96", "npc_jump 200 1 1"})
        run(line);
    std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(NpcSlots), reinterpret_cast<uint8_t*>(NpcSlots + 96));
    EXPECT_TRUE(before == after);
}

TEST_F(ScriptCommands, BitsOfNpcsAndQuests) {
    GameState.map = 3;
    run("npc_off 5");
    EXPECT_NE(Read_bit(3, 197), 0u);
    run("npc_on 5");
    EXPECT_EQ(Read_bit(3, 197), 0u);
    run("set_quest_bit 12");
    EXPECT_NE(Read_bit(0, 12), 0u);
    run("clear_quest_bit 12");
    EXPECT_EQ(Read_bit(0, 12), 0u);
}

// Without the lock a view update glides back; the commands set position
// and target alike.
TEST_F(ScriptCommands, Camera) {
    run("camera_lock");
    EXPECT_EQ(view_camera_locked, 1);
    view_camera_locked = 5;
    run("camera_lock");
    EXPECT_EQ(view_camera_locked, 5);
    run("camera_unlock");
    EXPECT_EQ(view_camera_locked, 0);
    run("camera_jump 100 -20");
    EXPECT_EQ(view_scroll_x, 100);
    EXPECT_EQ(view_scroll_y, -20);
    EXPECT_EQ(view_target_x, 100);
    EXPECT_EQ(view_target_y, -20);
    run("camera_move -30 5");
    EXPECT_EQ(view_scroll_x, 70);
    EXPECT_EQ(view_scroll_y, -15);
    EXPECT_EQ(view_target_x, 70);
    EXPECT_EQ(view_target_y, -15);
}

// Display modes: 0, 2 and 3 take the module's kind to 0, 1 to the 2D
// map's; other values only the word.
TEST_F(ScriptCommands, ShowMapIn3DDoesNothing) {
    MapInfo.is_3d = 1;
    run("show_map");
    EXPECT_EQ(ScriptState.script_map_display, 0);
    Set_script_map_display(7);
    EXPECT_EQ(ScriptState.script_map_display, 7);
}

// The sound commands pass their values on to the sound module.
class ScriptSound : public sound_test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        std::memset(&GameState, 0, sizeof GameState);
        start_all();
    }
    void TearDown() override {
        Exit_sound();
        SoundTest::TearDown();
    }
};

TEST_F(ScriptSound, SongSoundAndEffectsOff) {
    run("song 5");
    EXPECT_EQ(sound_test::val(SoundState.main_track.song_number), SongTable[0][4]);
    take_calls();
    run("sound 3 7 0 0 0");
    const EffectChannel* ch = std::find_if(std::begin(SoundState.channels), std::end(SoundState.channels),
                                           [](const EffectChannel& x) { return x.head.state != SOUND_FREE; });
    ASSERT_NE(ch, std::end(SoundState.channels));
    EXPECT_EQ(sound_test::val(ch->head.sample_number), 3);
    EXPECT_EQ(sound_test::val(ch->head.priority), 7);
    EXPECT_EQ(sound_test::val(ch->head.volume), 100);
    EXPECT_EQ(sound_test::val(ch->head.rate), 11000);
    run("sound_fx_off");
    EXPECT_EQ(SoundState.flags & SOUND_EFFECTS_ON, 0);
}

}  // namespace
