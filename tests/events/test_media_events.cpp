// The Sound, Wipe, Play animation, Do script, Create transport and Remove
// party member events through their rows of the handler table: sound calls
// recorded by the fake sound library, animations played from a FLICS0 of the
// test encoder on the headless game's screen, the script and the loot screen
// answered by recording stand-ins, characters leaving from CURRENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "src/flic_encoder.h"
#include "src/map/modlist_fixture.h"
#include "src/party_records_fixture.h"
#include "src/sound_fixture.h"
#include "src/animation.h"
#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/events/media_events.h"
#include "src/events/party_events.h"
#include "src/game_state.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/party.h"
#include "src/party_members.h"
#include "src/script.h"
#include "src/loot.h"
#include "src/ui/userface.h"
#include "src/ui/ui_services.h"
#include "support/ui_game.h"
#include "zk/blev.h"
#include "zk/dsa.h"

namespace {

using data_test::Bytes;
using data_test::error_lines;

constexpr uint8_t SOUND = 17, CREATE_TRANSPORT = 19, REMOVE_MEMBER = 21, WIPE = 23, PLAY_ANIMATION = 24,
                  DO_SCRIPT = 29;

EventBlock block(uint8_t type, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                 uint16_t w6 = 0, uint16_t w8 = 0) {
    return EventBlock{type, b1, b2, b3, b4, b5, w6, w8, 0x1234};
}

// Runs the handler of the block's type on a context of that source (a map
// chain at square x, y) and gives the context back as the handler left it.
EventContext run(const EventBlock& b, uint16_t source = EVENT_SOURCE_SET, uint16_t x = 0, uint16_t y = 0) {
    Event_context_depth = 0;
    EventContext* c = Push_event_context();
    c->source = source;
    c->block = b;
    if (source == EVENT_SOURCE_MAP) c->map = {GameState.map, 0, 0, x, y};
    Event_handlers[b.type]();
    const EventContext out = *c;
    Event_context_depth = 0;
    return out;
}

TEST(MediaEvents, TableRowsNameTheHandlers) {
    EXPECT_EQ(Event_handlers[SOUND], &Sound_event);
    EXPECT_EQ(Event_handlers[CREATE_TRANSPORT], &Create_transport_event);
    EXPECT_EQ(Event_handlers[REMOVE_MEMBER], &Remove_party_member_event);
    EXPECT_EQ(Event_handlers[WIPE], &Wipe_event);
    EXPECT_EQ(Event_handlers[PLAY_ANIMATION], &Play_animation_event);
    EXPECT_EQ(Event_handlers[DO_SCRIPT], &Do_script_event);
}

// ---- Sound ---------------------------------------------------------------------------------

class SoundEvents : public sound_test::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        std::memset(&GameState, 0, sizeof GameState);
        MapInfo = MapInfoRecord{};
        GameState.map = 7;
        start_all();
    }
    void TearDown() override {
        Exit_sound();
        Event_context_depth = 0;
        MapInfo = MapInfoRecord{};
        SoundTest::TearDown();
    }
};

// Kind 0 plays the music number and makes it the map's; kind 1 passes the
// sample, tag, volume, variation and rate on (0 volume and rate become the
// sound module's 100 and 11000); kinds 2, 5 and above do nothing.
TEST_F(SoundEvents, SongsEffectsAndNothingKinds) {
    MapInfo.song = 9;
    const EventContext c = run(block(SOUND, 0, 5));
    EXPECT_EQ(MapInfo.song, 5);
    EXPECT_EQ(sound_test::val(SoundState.main_track.song_number), SongTable[0][4]);
    EXPECT_EQ(c.block.next, 0x1234);
    EXPECT_EQ(c.flags, 0);
    take_calls();

    struct Effect {
        uint8_t volume, variation;
        uint16_t rate;
        uint16_t want_volume, want_rate;
    };
    for (const Effect& e : {Effect{0, 0, 0, 100, 11000}, Effect{60, 0, 22050, 60, 22050}}) {
        run(block(SOUND, 1, 3, 7, e.volume, e.variation, e.rate));
        const EffectChannel* ch = std::find_if(std::begin(SoundState.channels), std::end(SoundState.channels),
                                               [](const EffectChannel& x) { return x.head.state != SOUND_FREE; });
        ASSERT_NE(ch, std::end(SoundState.channels));
        EXPECT_EQ(sound_test::val(ch->head.sample_number), 3);
        EXPECT_EQ(sound_test::val(ch->head.priority), 7);
        EXPECT_EQ(sound_test::val(ch->head.volume), e.want_volume);
        EXPECT_EQ(sound_test::val(ch->head.rate), e.want_rate);
        for (EffectChannel& x : SoundState.channels) Release_sound_slot(sound_test::address(&x.head));
        take_calls();
    }

    const SoundStateRecord before = SoundState;
    for (uint8_t kind : {2, 5, 200}) {
        run(block(SOUND, kind, 4, 1, 1, 1, 1));
        EXPECT_TRUE(take_calls().empty()) << int(kind);
    }
    EXPECT_EQ(std::memcmp(&before, &SoundState, sizeof SoundState), 0);
}

// Kind 3: the song once, a playing one stopped first; nothing while music
// is off.
TEST_F(SoundEvents, SongOnceOnlyWithMusic) {
    run(block(SOUND, 3, 2));
    EXPECT_EQ(sound_test::val(SoundState.once_track.song_number), 2);
    EXPECT_EQ(SoundState.once_track.state, TRACK_PLAYING);
    take_calls();
    run(block(SOUND, 3, 3));
    const std::vector<std::string> calls = take_calls();
    const auto stop = std::find_if(calls.begin(), calls.end(), [](const std::string& s) {
        return s.rfind("end_sequence", 0) == 0 || s.rfind("stop_sequence", 0) == 0;
    });
    const auto init = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& s) { return s.rfind("init_sequence", 0) == 0; });
    ASSERT_NE(stop, calls.end());
    ASSERT_NE(init, calls.end());
    EXPECT_LT(stop - calls.begin(), init - calls.begin());
    EXPECT_EQ(sound_test::val(SoundState.once_track.song_number), 3);

    Exit_sound();
    std::memset(&SoundState, 0, sizeof SoundState);
    sound_test::fake().mdi_result = 1;  // no music driver there
    start_all();
    ASSERT_EQ(SoundState.flags & SOUND_MUSIC_DRIVER, 0);
    run(block(SOUND, 3, 2));
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(sound_test::val(SoundState.once_track.song_number), 0);
}

// Kind 4: a map chain's square in sound units (u x square + u / 2, in 32
// bits for 3D sizes); byte 2 = 0 stops every sound there; other chains
// nothing.
TEST_F(SoundEvents, SquareSoundsOfMapChains) {
    struct Case {
        uint16_t u, x, y;
        int32_t px, py;
    };
    for (const Case& c : {Case{16, 3, 4, 56, 72}, Case{512, 200, 3, 102656, 1792}}) {
        SCOPED_TRACE(c.u);
        MapInfo.sound_square_size = c.u;
        run(block(SOUND, 4, 6, 50, 90, 100, 8000), EVENT_SOURCE_MAP, c.x, c.y);
        const SoundSlot* s = std::find_if(std::begin(SoundState.slots), std::end(SoundState.slots),
                                          [](const SoundSlot& x) { return x.head.state != SOUND_FREE; });
        ASSERT_NE(s, std::end(SoundState.slots));
        EXPECT_EQ(sound_test::val(s->x), c.px);
        EXPECT_EQ(sound_test::val(s->y), c.py);
        EXPECT_EQ(sound_test::val(s->head.sample_number), 6);
        EXPECT_EQ(sound_test::val(s->repeat_chance), 100);
        // Another sound elsewhere stays when this square's stop.
        Start_ambient_sound(7, 1, 1, 100, 0, c.px + 1, c.py);
        run(block(SOUND, 4, 0), EVENT_SOURCE_MAP, c.x, c.y);
        int at_square = 0, elsewhere = 0;
        for (const SoundSlot& x : SoundState.slots) {
            if (x.head.state == SOUND_FREE || x.head.state == SOUND_FINISHED) continue;
            (x.x == c.px ? at_square : elsewhere)++;
        }
        EXPECT_EQ(at_square, 0);
        EXPECT_EQ(elsewhere, 1);
        for (int i = 0; i < SOUND_SLOTS; i++) Release_ambient_sound(uint16_t(i));
    }
    take_calls();
    run(block(SOUND, 4, 6, 50, 90, 100, 8000), EVENT_SOURCE_SET);
    EXPECT_TRUE(take_calls().empty());
    for (const SoundSlot& x : SoundState.slots) EXPECT_EQ(x.head.state, SOUND_FREE);
}

// ---- Create transport ---------------------------------------------------------------------

TEST(CreateTransport, SquaresMapsAndAFullTable) {
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = 12;
    GameState.x = 40;
    GameState.y = 41;
    GameState.transports[0] = {3, 1, 1, 9, 5};
    GameState.transports[1].unused = 0xAB;  // free, with byte +3 of its own
    struct Case {
        uint8_t x, y, kind;
        uint16_t map;
        TransportRecord want;
    };
    const Case cases[] = {
        {0, 0, 2, 0, {2, 40, 41, 0xAB, 12}},  // the party's square, the current map
        {0, 9, 4, 0, {4, 0, 9, 0, 12}},       // only byte 1 = 0: x 0, y byte 2
        {7, 8, 1, 300, {1, 7, 8, 0, 300}},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const EventContext ctx = run(block(CREATE_TRANSPORT, c.x, c.y, c.kind, 99, 99, c.map, 77));
        EXPECT_EQ(std::memcmp(&GameState.transports[i + 1], &c.want, sizeof c.want), 0) << i;
        EXPECT_EQ(ctx.flags, 0);
    }
    EXPECT_EQ(GameState.transports[0].kind, 3);
    // Full: nothing stored, nothing changed.
    for (TransportRecord& t : GameState.transports)
        if (!t.kind) t = {5, 2, 2, 0, 1};
    const GameStateBlock before = GameState;
    run(block(CREATE_TRANSPORT, 1, 1, 6, 0, 0, 3));
    EXPECT_EQ(std::memcmp(&before, &GameState, sizeof GameState), 0);
}

// ---- Remove party member --------------------------------------------------------------------

using party_test::PartyRecords;
using party_test::Record;

class LeavingMembers : public PartyRecords {
protected:
    void SetUp() override {
        PartyRecords::SetUp();
        put_game_files();
        std::vector<Bytes> records;
        for (int n = 1; n <= 4; n++) records.push_back(person(n).bytes);
        put_library("XLDLIBS/CURRENT/PRTCHAR0.XLD", records);
        mount();
        GameState.map = 5;
        Event_context_depth = 0;
        // A full module stack refuses the loot screen's push, so the goods
        // go back to the character at once.
        Module_depth = UI_MODULE_LEVELS - 1;
    }
    void TearDown() override {
        Module_depth = 0;
        for (uint16_t m = 1; m <= 6; m++) Remove_party_member(m);
        Event_context_depth = 0;
        PartyRecords::TearDown();
    }
    // Character n: NPC-off bit number 300 + n, gold 100 + n, one of item 1
    // in body slot 1.
    static Record person(int n) {
        return member(30).u8(9, 1).u8(10, 1).u16(24, uint16_t(100 + n)).u16(28, uint16_t(300 + n)).u8(742, 1).u16(746, 1);
    }
    uint16_t stored_word(uint16_t n, size_t at) {
        const uint32_t h = Load_subfile(FT_PARTY_CHAR_DATA, n);
        EXPECT_NE(h, 0u);
        if (!h) return 0;
        const std::string b = handle_bytes(h);
        MEM_FreeMemory(h);
        return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
    }
};

// Leave modes 0-4 with word 6 a number and 0xFFFF: the record's NPC-off bit
// number as stored in CURRENT, the belongings handed over for 0 and 2 (the
// worn item taken off, the gold given back).
TEST_F(LeavingMembers, LeaveModes) {
    struct Case {
        uint8_t mode;
        uint16_t word6, number;
        bool goods;
    };
    const Case cases[] = {
        {0, 77, 77, true},      {0, 0xFFFF, 302, true}, {1, 77, 77, false},     {1, 0xFFFF, 302, false},
        {2, 77, 0xFFFF, true},  {3, 77, 0xFFFF, false}, {4, 77, 302, false},    {200, 77, 302, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.word6);
        ASSERT_EQ(Add_party_member(1, 0xFFFF), 1);
        ASSERT_EQ(Add_party_member(2, 0xFFFF), 1);
        // Put the original number back (an earlier case may have changed it).
        set_word(2, 28, 302);
        set_word(2, 742, 1);
        set_word(2, 746, 1);
        const int before = allocated_handles();
        const EventContext ctx = run(block(REMOVE_MEMBER, 2, c.mode, 0, 0, 0, c.word6));
        EXPECT_EQ(ctx.flags, 0);
        EXPECT_EQ(ctx.block.next, 0x1234);
        EXPECT_EQ(PartyList[2], 0);
        EXPECT_EQ(PartyList[1], 1);
        EXPECT_EQ(stored_word(2, 28), c.number);
        EXPECT_EQ(stored_word(2, 742) & 0xFF, c.goods ? 0 : 1);
        EXPECT_EQ(stored_word(2, 24), 102);
        EXPECT_EQ(Loot_list_handle, 0u);
        EXPECT_LE(allocated_handles(), before);
        EXPECT_EQ(claimed_handles(), 0);
        Remove_party_member(1);
    }
    // Not in the party: nothing.
    run(block(REMOVE_MEMBER, 3, 0, 0, 0, 0, 5));
    EXPECT_EQ(stored_word(3, 742) & 0xFF, 1);
    EXPECT_EQ(stored_word(3, 28), 303);
    EXPECT_TRUE(error_lines().empty());
}

// The record cannot be loaded again: game error 4 at line 2063, after the
// character has left, and no loot screen.
TEST_F(LeavingMembers, FailedReloadReportsLine2063) {
    ASSERT_EQ(Add_party_member(2, 0xFFFF), 1);
    error_lines();
    {
        modlist_test::FailingAllocations fail(0);
        run(block(REMOVE_MEMBER, 2, 0, 0, 0, 0, 0xFFFF));
    }
    EXPECT_EQ(PartyList[1], 0);
    EXPECT_EQ(Loot_list_handle, 0u);
    const std::vector<std::string> lines = error_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Velmor: File access error.\n(line 2063 of file src\\events)\n");
}

// ---- Play animation and Wipe, on the headless game's screen --------------------------------

constexpr int kW = 40, kH = 30;
uint32_t g_refreshes = 0;
void count_refresh() { g_refreshes++; }

class PictureEvents : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start(3000));
        DataDir::SetUp();
        Current_language = 1;
        Screen_width = 360;
        Screen_height = 240;
        std::memset(&GameState, 0, sizeof GameState);
        MapInfo = MapInfoRecord{};
        Animation = AnimationState{};
        std::vector<flic_enc::Image> frames;
        for (int k = 0; k < 3; k++) frames.push_back(flic_enc::Image(size_t(kW) * kH, uint8_t(10 + k)));
        put_library("XLDLIBS/ENGLISH/FLICS0.XLD",
                    {flic_enc::looping_animation(frames, kW, kH, 20, {{0, {1, 2, 3}}})});
        mount();
        view_scroll_buffer.view_x = 32;
        view_scroll_buffer.view_y = 16;
        g_refreshes = 0;
        UI_refresh_hook = &count_refresh;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        view_scroll_buffer.view_x = view_scroll_buffer.view_y = 0;
        MapInfo = MapInfoRecord{};
        Event_context_depth = 0;
        EXPECT_FALSE(game.watchdog_fired());
        expect_clean();
        game.stop();
        DataDir::TearDown();
    }
    ui_game::Game game;
};

// Word 6 and 8 signed; byte 3 bit 1 adds the square's view pixels on a 2D
// map (the chain's square for a map chain, else the party's); byte 2 the
// repeats, byte 4 the mode.
TEST_F(PictureEvents, PlayAnimationPositions) {
    GameState.x = 10;
    GameState.y = 12;
    struct Case {
        const char* what;
        uint16_t source, is_3d;
        uint8_t flags;
        int16_t x, y;
    };
    const Case cases[] = {
        {"screen position", EVENT_SOURCE_SET, 0, 0, -5, 7},
        {"the chain's square", EVENT_SOURCE_MAP, 0, 2, int16_t(-5 + 4 * 16 - 16 - 32), int16_t(7 + 6 * 16 - 16 - 16)},
        {"the party's square", EVENT_SOURCE_SET, 0, 2 | 1, int16_t(-5 + 10 * 16 - 16 - 32), int16_t(7 + 12 * 16 - 16 - 16)},
        {"3D: screen position", EVENT_SOURCE_MAP, 1, 2, -5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapInfo.is_3d = c.is_3d;
        g_refreshes = 0;
        run(block(PLAY_ANIMATION, 1, 2, c.flags, 3, 0, uint16_t(-5), 7), c.source, 4, 6);
        EXPECT_EQ(sound_test::val(Animation.number), 1);
        EXPECT_EQ(sound_test::val(Animation.player.x), c.x);
        EXPECT_EQ(sound_test::val(Animation.player.y), c.y);
        EXPECT_EQ(sound_test::val(Animation.mode), 3);
        EXPECT_EQ(g_refreshes, 6u);  // 3 frames, 2 repeats
        EXPECT_EQ(sound_test::val(Animation.running), 0);
    }
    // 0 repeats: nothing at all.
    Animation.number = 0;
    run(block(PLAY_ANIMATION, 1, 0, 0, 3));
    EXPECT_EQ(sound_test::val(Animation.number), 0);
    EXPECT_EQ(g_refreshes, 6u);
}

// Byte 1 is the transition: 0 one frame, 200 nothing.
TEST_F(PictureEvents, WipeKinds) {
    const uint32_t t = game.ticks();
    run(block(WIPE, 200));
    EXPECT_EQ(g_refreshes, 0u);
    EXPECT_EQ(game.ticks(), t);
    run(block(WIPE, 0));
    EXPECT_EQ(g_refreshes, 1u);
}

}  // namespace
