// Map music against the sound module's recording library, the display
// hooks, and the party's arrival against a recording event trigger.
#include <gtest/gtest.h>

#include "src/bit_arrays.h"

#include "map_fixture.h"
#include "support/event_trace.h"
#include "src/map/map_display.h"
#include "src/map/map_gadgets.h"
#include "src/party.h"
#include "src/party_fixture.h"
#include "src/sound_fixture.h"
#include "src/ui/ui_services.h"
#include "src/game.h"
#include "zk/error.h"

namespace {

using namespace map_test;

class MapMusic : public sound_test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        std::vector<Bytes> songs, waves;
        // Song 45 is the highest number the music cases ask for. Each entry has its own text, so
        // no two songs or wave sets are alike.
        for (int n = 1; n <= 45; n++) songs.push_back(data_test::bytes_of("song " + std::to_string(n)));
        for (int n = 1; n <= 36; n++) waves.push_back(data_test::bytes_of("waves " + std::to_string(n)));
        put_library("XLDLIBS/SONGS0.XLD", songs);
        put_library("XLDLIBS/WAVELIB0.XLD", waves);
        mount();
        start_all();
    }
    static uint16_t song() { return SoundState.main_track.song_number; }
    static uint16_t ambient() { return SoundState.ambient_track.song_number; }
};

TEST_F(MapMusic, MusicNumbersPickSongAndAmbientTrack) {
    struct Case {
        uint16_t n, song, ambient;
    };
    // Each row is music number, song, ambient song, where 0 means the track is silent. Number 56
    // has a song only, and 5 has neither.
    const Case cases[] = {{1, 1, 15}, {23, 4, 22}, {39, 18, 14}, {43, 3, 9}, {56, 43, 0}, {58, 45, 0}, {5, 0, 0}};
    for (const Case& c : cases) {
        Play_song(c.n);
        EXPECT_EQ(song(), c.song) << c.n;
        EXPECT_EQ(ambient(), c.ambient) << c.n;
    }
    // The whole table: the Part's rows and nothing else.
    int with_song = 0, with_ambient = 0;
    for (int n = 0; n < MUSIC_NUMBERS; n++) with_song += SongTable[0][n] != 0, with_ambient += SongTable[1][n] != 0;
    EXPECT_EQ(with_song, 35);
    EXPECT_EQ(with_ambient, 32);
    // The table is indexed by music number minus one: number 58 sits at index 57 and plays song
    // 45, so index 58 is number 59, which has no song.
    EXPECT_EQ(SongTable[0][58], 0);
}

TEST_F(MapMusic, ZeroAndSixtyChangeNothingAndAPlayingSongGoesOn) {
    Play_song(1);
    // Throws away the calls that starting number 1 recorded, so the empty check below sees only
    // the three numbers that must do nothing.
    take_calls();
    Play_song(0);
    Play_song(60);
    Play_song(0xFFFF);
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(song(), 1);
    EXPECT_EQ(ambient(), 15);
    // 50 maps to song 1 as well: the song runs on, only the ambient changes.
    Play_song(50);
    for (const std::string& c : take_calls()) EXPECT_EQ(c.find("Q1"), std::string::npos) << c;
    EXPECT_EQ(song(), 1);
    EXPECT_EQ(ambient(), 29);
    // 5 has neither: both stop.
    Play_song(5);
    EXPECT_EQ(song(), 0);
    EXPECT_EQ(ambient(), 0);
    expect_nothing_held();
}

class Arrival : public MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        GameState.map = 300;
        GameState.x = 3;
        GameState.y = 4;
        big_figures = 1;
        MapInfo.loaded = 1;
        lead(party_test::character_record());
    }
    void TearDown() override {
        // Cleared before the base class cleans up, so the global does not go on naming a handle of
        // this test.
        ActiveMemberHandle = 0;
        MapDir::TearDown();
    }
    void lead(party_test::Record r) {
        // The previous leader's handle stays in loaded_, so a test may call this again to change
        // leaders.
        ActiveMemberHandle = handle_with(std::string(r.bytes.begin(), r.bytes.end()));
        loaded_.push_back(ActiveMemberHandle);
    }
    static std::vector<std::array<uint16_t, 3>> events() {
        // Turns the recorded map triggers into triples that begin with x and y, in call order, so
        // one comparison checks squares, count and order.
        std::vector<std::array<uint16_t, 3>> out;
        for (uint32_t i = 0; i < Trigger_trace.map_count; i++) {
            const TriggerTraceCall c = Trigger_call(0, i);
            out.push_back({c.a, c.b, c.d});
        }
        return out;
    }
    using Events = std::vector<std::array<uint16_t, 3>>;
};

TEST_F(Arrival, BigFiguresTriggerTheSquareToTheRightToo) {
    Handle_party_arrival();
    EXPECT_EQ(events(), (Events{{3, 4, 0}, {4, 4, 0}}));
    // Starts an empty trace; otherwise the two arrival events would still be in front of the
    // single one expected with small figures.
    Install_trigger_trace();
    big_figures = 0;
    Trigger_party_square_events();
    EXPECT_EQ(events(), (Events{{3, 4, 0}}));
}

TEST_F(Arrival, SecondTriggerSuppressed) {
    struct Case {
        const char* what;
        void (*hook)(const TriggerTraceCall&);
    };
    // The hook runs inside the first trigger, as an event that moves the party would. The second
    // square belongs to the old position, so it must not be triggered once map or square has
    // changed.
    const Case cases[] = {
        {"moved to another square", [](const TriggerTraceCall&) { GameState.y = 5; }},
        {"moved to another map", [](const TriggerTraceCall&) { GameState.map = 301; }},
    };
    for (const Case& c : cases) {
        Install_trigger_trace();
        GameState.map = 300;
        GameState.y = 4;
        Trigger_trace.hook = c.hook;
        Trigger_party_square_events();
        EXPECT_EQ(events(), (Events{{3, 4, 0}})) << c.what;
    }
    // A leader who cannot act (condition bits at +30), and none at all.
    Install_trigger_trace();
    // The first square still gets its event with such a leader; only the one to the right is left
    // out. The trace is not reset between the two calls, hence two equal entries.
    party_test::Record stunned = party_test::character_record();
    stunned.u16(30, 0xFFFF);
    lead(stunned);
    Trigger_party_square_events();
    ActiveMemberHandle = 0;
    Trigger_party_square_events();
    EXPECT_EQ(events(), (Events{{3, 4, 0}, {3, 4, 0}}));
}

// The hook is a plain function pointer and its lambda can capture nothing, so it passes its result
// out through this global.
uint32_t g_visited_at_event = 0;

TEST_F(Arrival, ThreeDMapsVisitTheAutomapLocationFirst) {
    // One location record on the party's square, visited bit 9.
    std::string record(19, '\0');
    record[0] = 3;
    record[1] = 4;
    record[3] = 9;
    MapInfo.data_handle = handle_with(record);
    loaded_.push_back(MapInfo.data_handle);
    MapInfo.is_3d = 1;
    MapInfo.location_count = 1;
    MapInfo.locations_offset = 0;
    g_visited_at_event = 0;
    // Reads the bit at the moment the event fires. A check after the arrival could not tell which
    // of the two came first.
    Trigger_trace.hook = [](const TriggerTraceCall&) { g_visited_at_event = Read_bit(7, 9); };
    Handle_party_arrival();
    EXPECT_NE(g_visited_at_event, 0u) << "the visit runs before the square's events";
    EXPECT_EQ(events(), (Events{{3, 4, 0}}));  // big figures are a 2D matter
}

TEST_F(Arrival, DisplayHooksByMapKind) {
    MapInfo.is_3d = 1;
    camera_3d.angle = 2049u << 16;
    Update_map_display();
    EXPECT_EQ(GameState.view_direction, 3) << "the 3D display follows the camera";
    // No engine was set up here: the drawing reported it and ended the run.
    EXPECT_EQ(Quit_flag, 1);
    // Undoes what the failed drawing left behind, so that Finish_map_display starts without a
    // pending quit or a stacked error.
    Quit_flag = 0;
    Exit_reason = 0;
    ERROR_ClearStack();
    // Gives Finish_map_display a pointer to pop. The pop count is compared with its earlier value,
    // and a depth of 0 shows that push and pop balance.
    Push_mouse_pointer(0);
    const uint32_t pops = UI_service_counters.pop_pointer_calls;
    Special_item_slots[2] = 3;  // the clock window's overlay
    Finish_map_display();
    EXPECT_EQ(Special_item_slots[2], OVERLAY_NO_SLOT);
    EXPECT_EQ(UI_service_counters.pop_pointer_calls, pops + 1);
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
}

}  // namespace
