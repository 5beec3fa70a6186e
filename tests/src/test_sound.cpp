// The sound module against a recording sound library: start-up and
// shut-down, music tracks, pause and resume, effects and the voice
// assignment, positional sounds and the slots of a saved game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sound_fixture.h"
#include "platform/ail.h"
#include "src/data_loaders.h"
#include "zk/dos.h"
#include "platform/clib_file.h"
#include "platform/vfs.h"

namespace {

using namespace sound_test;
using Calls = std::vector<std::string>;

// Adds a byte offset to the game address of SoundState and turns the sum into the text that name()
// gives for it. An expected call can then say which field of the record the library was handed.
std::string field(size_t offset) { return name(address(&SoundState) + uint32_t(offset)); }

// The current DOS directory.
std::string current_dir() {
    // Static like the other local buffers that these tests pass through address(). The caller gets
    // a string copy, so the next call may overwrite the buffer.
    static char dir[128];
    Game_getcwd(address(dir), sizeof dir);
    return dir;
}

// ---- Start-up and shut-down -----------------------------------------------

TEST_F(SoundTest, InitSoundFollowsTheDriverResults) {
    // These two calls are expected in every case, because they come before the first driver result
    // is known.
    const Calls head = {"set_GTL_filename_prefix VELMSND",
                        "install_MDI_INI " + field(offsetof(SoundStateRecord, music_driver))};
    // The digital driver's install belongs to this list because it is reached only when the music
    // driver returned 0 or 1. With a music result of 2 the start-up ends first, and neither the
    // preferences nor the install appear.
    const Calls preferences = {"set_preference 3 30", "set_preference 7 1", "set_preference 8 1",
                               "set_preference 1 11000",
                               "install_DIG_INI " + field(offsetof(SoundStateRecord, digital_driver))};
    // A driver result of 0 means the driver is there, 1 that it is absent but the start-up still
    // succeeds, and the other values tried, 2 and -1, fail it with one error. In the flags bit 0
    // is set throughout, bit 1 after a successful start-up, bit 2 with a music driver and bit 3
    // with a digital one. So 0x05 is a working music driver followed by a digital failure, which
    // also leaves no handles allocated.
    const struct {
        int32_t mdi, dig;
        uint16_t result;
        uint8_t flags;
        bool preferences;
        int sequences, samples;
        int errors;
    } cases[] = {
        {0, 0, 1, 0x0F, true, 3, 12, 0},
        {1, 0, 1, 0x0B, true, 0, 12, 0},
        {0, 1, 1, 0x07, true, 3, 0, 0},
        {1, 1, 1, 0x03, true, 0, 0, 0},
        {2, 0, 0, 0x01, false, 0, 0, 1},
        {0, -1, 0, 0x05, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mdi " + std::to_string(c.mdi) + " dig " + std::to_string(c.dig));
        // The cases run Init_sound again and again without Exit_sound between them. A new fake
        // drops the calls and results of the case before, so that the handle names start from Q1
        // again.
        fake() = FakeLibrary{};
        fake().mdi_result = c.mdi;
        fake().dig_result = c.dig;
        // The library's error text is a global that the module quotes after "AIL error : ", so it
        // must be set before the start-up that may fail.
        std::strcpy(AIL_error, "no card");
        EXPECT_EQ(Init_sound(), c.result);
        EXPECT_EQ(val(SoundState.flags), c.flags);
        Calls expected = head;
        if (c.preferences) expected.insert(expected.end(), preferences.begin(), preferences.end());
        for (int i = 0; i < c.sequences; i++) expected.push_back("allocate_sequence_handle 0");
        for (int i = 0; i < c.samples; i++) expected.push_back("allocate_sample_handle 0");
        EXPECT_EQ(take_calls(), expected);
        // The start-up has to end in the directory it began in, also on the two paths where it
        // fails half way.
        EXPECT_EQ(current_dir(), "C:\\");
        const auto errors = data_test::error_lines();
        ASSERT_EQ(int(errors.size()), c.errors);
        if (c.errors) {
            EXPECT_EQ(errors[0], "Sound: AIL error : no card\n");
        }
        if (c.sequences) {
            // The second handle handed out plays through the wave synthesizer.
            EXPECT_EQ(name(SoundState.main_track.sequence), "Q1");
            EXPECT_EQ(name(SoundState.ambient_track.sequence), "Q2");
            EXPECT_EQ(name(SoundState.once_track.sequence), "Q3");
        }
        // The defaults are checked outside the condition on purpose: range 1 and both volumes at
        // 127 are set even when the start-up fails.
        EXPECT_EQ(val(SoundState.hearing_range), 1);
        EXPECT_EQ(val(SoundState.music_volume), 127);
        EXPECT_EQ(val(SoundState.effects_volume), 127);
    }
    // The text would outlive this test, and others expect the message with nothing after the
    // colon.
    AIL_error[0] = '\0';
}

// With Nosound_flag set Init_sound still reports success but leaves the flags at 0, and each later
// call has to return without reaching a driver that was never installed. The call list is looked
// at only once, after Exit_sound, so it covers the whole run.
TEST_F(SoundTest, WithoutSoundNothingReachesTheLibrary) {
    Nosound_flag = 1;
    SoundState.main_track.state = 1;  // records are cleared all the same
    EXPECT_EQ(Init_sound(), 1);
    EXPECT_EQ(val(SoundState.flags), 0);
    EXPECT_EQ(val(SoundState.main_track.state), 0);
    Set_music_volume(80);
    // The volume is stored even though no track can receive it.
    EXPECT_EQ(val(SoundState.music_volume), 80);
    Start_song(1);
    Play_ambient(1);
    Play_sound_effect(1, 1, 1, 0, 0);
    // A caller gets SOUND_NO_SLOT, not a slot number that it might later try to release.
    EXPECT_EQ(Start_ambient_sound(1, 1, 1, 1, 1, 0, 0), SOUND_NO_SLOT);
    Pause_sound();
    Resume_sound();
    Update_sound();
    Exit_sound();
    EXPECT_TRUE(fake().calls.empty());
    EXPECT_EQ(val(SoundState.flags), 0);
    EXPECT_TRUE(data_test::error_lines().empty());
}

TEST_F(SoundTest, MissingDriversFolderLeavesTheGameDirectoryCurrent) {
    // A game directory below the root, with and without DRIVERS: the start-up
    // ends where it began, never one level up.
    make_dir("GAME/DRIVERS");
    make_dir("OTHER");
    mount();
    for (const char* game : {"C:\\GAME", "C:\\OTHER"}) {
        ASSERT_TRUE(vfs_set_current_dir(game));
        Add_game_directory();
        EXPECT_EQ(Init_sound(), 1);
        EXPECT_EQ(current_dir(), game);
        Exit_sound();
    }
    // The test makes no claim about what the run without DRIVERS leaves on the error stack. It is
    // emptied here so that nothing stays behind.
    ERROR_ClearStack();
}

TEST_F(SoundTest, HandlesThatCouldNotBeAllocatedAreNeverUsed) {
    // The fake counts allocations from 0, so 1 is the second sequence handle and 0 the first
    // sample handle.
    fake().fail_sequence_allocation = 1;  // the ambient track's
    fake().fail_sample_allocation = 0;    // voice 0's
    ASSERT_EQ(Init_sound(), 1);
    // Each refused handle pushes its own error, yet Init_sound returns 1: a missing handle costs
    // one track or one voice, not the whole module.
    EXPECT_EQ(data_test::error_lines(), Calls(2, "Sound: AIL error : \n"));
    Enable_sound_effects();
    fake().calls.clear();

    Play_ambient(1);
    // The ambient track has no sequence handle, so the start gives up before any library call and
    // the track stays idle.
    EXPECT_TRUE(fake().calls.empty());
    EXPECT_EQ(val(SoundState.ambient_track.state), TRACK_IDLE);
    Play_sound_effect(1, 10, 0, 0, 0);
    Update_sound();
    // The effect takes voice 1: voice 0 has no sample handle.
    EXPECT_FALSE(val(SoundState.voices[0].in_use));
    EXPECT_EQ(val(SoundState.voices[1].owner), channel(0));
    Exit_sound();
    // Only the release calls are collected. The uninstall calls also end in " 0", for the driver,
    // and would trip the check for null handles below.
    Calls releases;
    for (const std::string& c : fake().calls)
        if (c.rfind("release_", 0) == 0) releases.push_back(c);
    // Twelve sample handles less the refused one make 11, and three sequence handles less the
    // refused one make 2.
    EXPECT_EQ(releases.size(), 11u + 2u);
    for (const std::string& c : releases) EXPECT_NE(c.substr(c.size() - 2), " 0") << c;
    expect_nothing_held();
}

TEST_F(SoundTest, ExitSoundWithOnlyTheMusicDriver) {
    fake().dig_result = 1;
    ASSERT_EQ(Init_sound(), 1);
    Start_song(1);
    Play_song_once(2);
    fake().calls.clear();
    Exit_sound();
    // Sequences that play are ended first, then the handles are released, and the driver goes last
    // because the handles belong to it. Q2 is released without an end_sequence, as the ambient
    // track never started.
    EXPECT_EQ(take_calls(), (Calls{"end_sequence Q1", "end_sequence Q3", "release_sequence_handle Q1",
                                   "release_sequence_handle Q2", "release_sequence_handle Q3",
                                   "uninstall_MDI_driver 0"}));
    // The bits for the started module and its music driver are cleared, which is what makes the
    // second Exit_sound below do nothing.
    EXPECT_EQ(val(SoundState.flags), SOUND_WANTED);
    expect_nothing_held();
    Exit_sound();  // a second time: nothing
    EXPECT_TRUE(fake().calls.empty());
}

TEST_F(SoundTest, ExitSoundFreesVoicesRecordsHandlesAndDrivers) {
    start_all();
    Play_sound_effect(1, 10, 0, 0, 0);
    Play_sound_effect(2, 10, 0, 0, 0);
    // The arguments are sample, priority, volume, chance to repeat, one more value, and the
    // position x and y. A volume of 0 asks for the default.
    Start_ambient_sound(3, 10, 0, 100, 0, 0, 0);
    Update_sound();
    Play_sound_effect(4, 10, 0, 0, 0);  // waiting
    fake().calls.clear();
    Exit_sound();
    // The two effects and the ambient sound play on voices 0 to 2, and each is asked for its
    // status before it is ended. The fourth effect never got a voice, so it costs no library call.
    // The digital side is taken down completely before the music side.
    Calls expected = {"sample_status S0", "end_sample S0", "sample_status S1", "end_sample S1",
                      "sample_status S2", "end_sample S2"};
    for (int i = 0; i < 12; i++) expected.push_back("release_sample_handle S" + std::to_string(i));
    expected.push_back("uninstall_DIG_driver 0");
    for (int i = 1; i <= 3; i++) expected.push_back("release_sequence_handle Q" + std::to_string(i));
    expected.push_back("uninstall_MDI_driver 0");
    EXPECT_EQ(take_calls(), expected);
    // Effects and ambient bits stay as they were.
    EXPECT_EQ(val(SoundState.flags), SOUND_WANTED | SOUND_EFFECTS_ON | SOUND_AMBIENT_ON);
    // This includes channel 2, whose effect was still waiting. Its data must be freed as well, or
    // the count of allocated handles below would not be 0.
    for (const EffectChannel& c : SoundState.channels) EXPECT_EQ(val(c.head.state), SOUND_FREE);
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_FREE);
    EXPECT_EQ(allocated_handles(), 0);
    expect_nothing_held();
}

TEST_F(SoundTest, PrintSoundErrorTexts) {
    std::strcpy(AIL_error, "driver failed");
    const struct {
        uint16_t code;
        const char* text;
    } cases[] = {{0, "Illegal error code."},
                 {1, "AIL error : driver failed"},
                 {2, "File could not be loaded."},
                 {3, "Illegal error code."},
                 {7, "Illegal error code."}};
    // Codes 1 and 2 are the only ones tried that have a text of their own. Others, 0 included,
    // give the fallback and do not read past the known texts.
    for (const auto& c : cases) {
        Push_sound_error(c.code);
        EXPECT_EQ(data_test::error_lines(), Calls{std::string("Sound: ") + c.text + "\n"});
    }
    // The library's text is cut at 200 characters with the terminator.
    std::memset(AIL_error, 'x', 250);
    AIL_error[250] = '\0';
    static char out[400];
    static uint16_t code = 1;
    // The caller offers room for 400 bytes, so the 199 characters come from the module's own limit
    // and not from the size passed in.
    Print_sound_error(address(out), address(&code), 400);
    EXPECT_EQ(std::strlen(out), 199u);
    AIL_error[0] = '\0';
}

// ---- Volumes, pause and resume ---------------------------------------------

TEST_F(SoundTest, VolumesAndTheAmbientTrack) {
    start_all();
    Set_effects_volume(90);
    Start_song(1);
    Play_ambient(1);
    Play_song_once(2);
    fake().calls.clear();
    // The music volume reaches the main and the song-once track but not Q2, because the ambient
    // track goes by the effects volume.
    Set_music_volume(50);
    EXPECT_EQ(take_calls(), (Calls{"set_sequence_volume Q1 50 0", "set_sequence_volume Q3 50 0"}));
    // Only the digital master volume changes. The ambient sequence that is already playing keeps
    // the volume it was started with, and a new effects volume reaches it at its next start.
    Set_effects_volume(70);
    EXPECT_EQ(take_calls(), (Calls{"set_digital_master_volume 0 70"}));
}

TEST_F(SoundTest, PauseAndResumeOrders) {
    start_all();
    Start_song(1);
    Play_ambient(1);
    Play_song_once(2);
    Play_sound_effect(1, 10, 0, 0, 0);
    Update_sound();
    fake().calls.clear();
    Pause_sound();
    // The tracks stop in the order main, song-once, ambient. The effect is not paused but ended,
    // and its channel is freed, so Resume_sound has nothing to bring back for it.
    EXPECT_EQ(take_calls(), (Calls{"stop_sequence Q1", "stop_sequence Q3", "stop_sequence Q2", "sample_status S0",
                                   "end_sample S0"}));
    EXPECT_EQ(SoundState.flags & SOUND_EFFECTS_ON, 0);
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_PAUSED);
    Pause_sound();  // paused tracks stay as they are
    EXPECT_TRUE(take_calls().empty());
    // Paused, the song-once track is not asked for its status.
    Update_sound();
    EXPECT_TRUE(take_calls().empty());
    Resume_sound();
    // Resuming keeps the order of the pause and sets the effects switch again. No sample call
    // appears, since the effect is gone for good.
    EXPECT_EQ(take_calls(), (Calls{"resume_sequence Q1", "resume_sequence Q3", "resume_sequence Q2"}));
    EXPECT_EQ(SoundState.flags & SOUND_EFFECTS_ON, SOUND_EFFECTS_ON);
    EXPECT_EQ(val(SoundState.once_track.state), TRACK_PLAYING);
    // Three songs and the instrument library; the main and ambient tracks
    // share the one load of song 1.
    EXPECT_EQ(claimed_handles(), 3);
    // Song 1 is locked once by each of its two tracks; song 2 and the instrument library add one
    // lock each.
    EXPECT_EQ(locks(), 4);
}

TEST_F(SoundTest, SwitchFlagRules) {
    fake().dig_result = 1;
    ASSERT_EQ(Init_sound(), 1);
    Enable_sound_effects();
    Enable_ambient_sounds();
    EXPECT_EQ(val(SoundState.flags), 0x07);  // no digital driver: neither switch
    // 0x0B is the state with a digital driver and no music driver. It is written directly, so the
    // switches can be tried without a second start-up.
    SoundState.flags = 0x0B;
    Enable_ambient_sounds();
    EXPECT_EQ(val(SoundState.flags), 0x0B);  // ambient needs effects on
    Enable_sound_effects();
    Enable_ambient_sounds();
    // Effects add 0x10 and ambient sounds 0x20, so 0x0B becomes 0x3B. The order matters: the
    // ambient switch is refused until the effects bit is set.
    EXPECT_EQ(val(SoundState.flags), 0x3B);
    Disable_sound_effects();
    EXPECT_EQ(val(SoundState.flags), 0x2B);  // bit 5 untouched
}

// ---- Music tracks ----------------------------------------------------------

class SoundMusic : public SoundTest {
protected:
    // Each music test begins with the module running and an empty call list, so its first
    // take_calls() shows only what the test itself caused.
    void SetUp() override {
        SoundTest::SetUp();
        start_all();
    }
    // The game address of sub-file data as the track's claim gives it.
    static std::string data_of(uint32_t handle) { return name(MEM_GetPointer(handle)); }
};

TEST_F(SoundMusic, StartSongCases) {
    Start_song(1);
    // The address can only be asked for after the start, because the handle does not exist before
    // the song is loaded.
    const std::string song = data_of(SoundState.main_track.song_handle);
    EXPECT_EQ(take_calls(), (Calls{"init_sequence Q1 " + song + " 0", "start_sequence Q1",
                                   "set_sequence_volume Q1 127 0", "set_sequence_loop_count Q1 0"}));
    EXPECT_EQ(claimed_handles(), 1);
    EXPECT_EQ(locks(), 1);

    // A track compares the song number first and leaves a match alone, so a caller may ask for the
    // same song repeatedly without making it start over.
    Start_song(1);  // the same song goes on
    EXPECT_TRUE(take_calls().empty());
    Pause_track(track(SoundState.main_track));
    take_calls();
    Start_song(1);  // also paused
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_PAUSED);

    Start_song(2);  // another song: the paused one is stopped first
    const std::string song2 = data_of(SoundState.main_track.song_handle);
    EXPECT_EQ(take_calls(), (Calls{"end_sequence Q1", "init_sequence Q1 " + song2 + " 0", "start_sequence Q1",
                                   "set_sequence_volume Q1 127 0", "set_sequence_loop_count Q1 0"}));
    // Song number 0 stands for silence. It ends the track, frees the song and clears number and
    // handle; on a track that is already idle it does nothing.
    Start_song(0);
    EXPECT_EQ(take_calls(), Calls{"end_sequence Q1"});
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_IDLE);
    EXPECT_EQ(val(SoundState.main_track.song_number), 0);
    EXPECT_EQ(val(SoundState.main_track.song_handle), 0u);
    Start_song(0);
    EXPECT_TRUE(take_calls().empty());
    Stop_song(track(SoundState.main_track));  // idle: nothing
    EXPECT_TRUE(take_calls().empty());
    expect_nothing_held();
    EXPECT_EQ(allocated_handles(), 0);
}

TEST_F(SoundMusic, FailedStartsLeaveNothingHeld) {
    // The load fails before the library is involved. The loader puts entries of its own on the
    // stack, so only the last line, the module's, is compared.
    Start_song(9);  // no such song
    EXPECT_EQ(data_test::error_lines().back(), "Sound: File could not be loaded.\n");
    EXPECT_TRUE(take_calls().empty());

    // With a result of 0 the library refuses the song after its data was loaded and claimed. Each
    // of the three starts must then undo its own claim and load, push exactly one error and leave
    // its track idle.
    fake().init_sequence_result = 0;
    for (auto start : {&Start_song, &Play_song_once, &Play_ambient}) {
        start(1);
        EXPECT_EQ(data_test::error_lines(), Calls{"Sound: AIL error : \n"});
        expect_nothing_held();
        EXPECT_EQ(allocated_handles(), 0);
    }
    // The refused ambient start destroyed its synthesizer again.
    const Calls calls = take_calls();
    EXPECT_EQ(calls.back(), "destroy_wave_synthesizer W1");
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_IDLE);
    EXPECT_EQ(val(SoundState.ambient_track.state), TRACK_IDLE);
    EXPECT_EQ(val(SoundState.once_track.state), TRACK_IDLE);
}

TEST_F(SoundMusic, PlayAmbientUsesTheSynthesizerAndTheEffectsVolume) {
    Set_effects_volume(60);
    Set_music_volume(100);
    take_calls();
    Play_ambient(1);
    MusicTrack& t = SoundState.ambient_track;
    // The synthesizer has to exist before the sequence that plays through it is initialised. The
    // volume sent is 60, the effects volume, and not the music volume of 100.
    EXPECT_EQ(take_calls(),
              (Calls{"create_wave_synthesizer 0 0 " + data_of(t.wave_library) + " 4",
                     "init_sequence Q2 " + data_of(t.song_handle) + " 0", "start_sequence Q2",
                     "set_sequence_volume Q2 60 0", "set_sequence_loop_count Q2 0"}));
    EXPECT_EQ(t.flags & TRACK_SYNTHESIZER_FLAG, TRACK_SYNTHESIZER_FLAG);
    // The track holds two claims, one on the song and one on its instrument library, and the stop
    // below must give back both.
    EXPECT_EQ(claimed_handles(), 2);
    EXPECT_EQ(locks(), 2);
    Play_ambient(1);
    EXPECT_TRUE(take_calls().empty());
    Play_ambient(0);
    // The reverse of the start: the sequence ends before the synthesizer it plays through is
    // destroyed.
    EXPECT_EQ(take_calls(), (Calls{"end_sequence Q2", "destroy_wave_synthesizer W1"}));
    EXPECT_EQ(t.flags & TRACK_SYNTHESIZER_FLAG, TRACK_SYNTHESIZER_FLAG);  // kept by the stop
    expect_nothing_held();
    EXPECT_EQ(allocated_handles(), 0);
}

TEST_F(SoundMusic, AmbientWithoutInstrumentsIsDroppedSilently) {
    // Song 2 exists, instrument library 2 does not.
    ASSERT_EQ(Load_subfile(SOUND_FILE_WAVE_LIBRARIES, 2), 0u);
    // The failed load above is a rehearsal. It counts how many entries the loader pushes for this
    // library, so that the result of Play_ambient can be measured against it.
    const int loader_entries = ERROR_num_errors;
    ASSERT_GT(loader_entries, 0);
    ERROR_ClearStack();
    Play_ambient(2);
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(val(SoundState.ambient_track.state), TRACK_IDLE);
    // The loader's last entry is gone and the module added none.
    EXPECT_EQ(ERROR_num_errors, loader_entries - 1);
    expect_nothing_held();
    EXPECT_EQ(allocated_handles(), 0);
}

TEST_F(SoundMusic, SongOnceRestartsAndIsFreedWhenDone) {
    Play_song_once(1);
    take_calls();
    // Unlike Start_song, a request for the song that is already playing ends it and starts it from
    // the beginning.
    Play_song_once(1);
    const std::string song = data_of(SoundState.once_track.song_handle);
    // Restarted; no loop count is set.
    EXPECT_EQ(take_calls(), (Calls{"end_sequence Q3", "init_sequence Q3 " + song + " 0", "start_sequence Q3",
                                   "set_sequence_volume Q3 127 0"}));
    Update_sound();
    EXPECT_EQ(take_calls(), Calls{"sequence_status Q3"});
    EXPECT_EQ(val(SoundState.once_track.state), TRACK_PLAYING);
    // Status 2 is how the fake reports a sequence that has played out. The next update sees it,
    // ends the sequence and frees the song, so no caller has to stop a song played once.
    fake().sequence_status = 2;
    Update_sound();
    EXPECT_EQ(take_calls(), (Calls{"sequence_status Q3", "end_sequence Q3"}));
    EXPECT_EQ(val(SoundState.once_track.state), TRACK_IDLE);
    expect_nothing_held();
}

// ---- Effects and voices ----------------------------------------------------

TEST_F(SoundTest, StartVoiceCallSequence) {
    start_all();
    SoundState.effects_volume = 127;
    // The arguments are sample, priority, volume, variation and playback rate. The ambient sound
    // below gives no rate and gets 11000.
    Play_sound_effect(3, 10, 90, 0, 22050);
    Start_ambient_sound(4, 5, 80, 100, 0, 0, 0);  // loops
    Update_sound();
    const SoundRecordHead& e = SoundState.channels[0].head;
    const SoundRecordHead& s = SoundState.slots[0].head;
    // The effect and the ambient sound are started the same way, one voice completely before the
    // next. Only the repeating one gets a loop count, set to -1 before its start. The last number
    // of set_sample_address is the length in bytes, 300 for sample 3 and 400 for sample 4.
    EXPECT_EQ(take_calls(),
              (Calls{"init_sample S0", "set_sample_address S0 " + name(MEM_GetPointer(e.sample_handle)) + " 300",
                     "set_sample_volume S0 90", "set_sample_playback_rate S0 22050", "set_sample_pan S0 64",
                     "start_sample S0", "init_sample S1",
                     "set_sample_address S1 " + name(MEM_GetPointer(s.sample_handle)) + " 400",
                     "set_sample_volume S1 80", "set_sample_playback_rate S1 11000", "set_sample_pan S1 64",
                     "set_sample_loop_count S1 -1", "start_sample S1"}));
    EXPECT_EQ(claimed_handles(), 2);
    EXPECT_EQ(locks(), 2);
    // Playing records get their values refreshed.
    Update_sound();
    // Both voices are asked for their status before either is refreshed, so a sound that has ended
    // is not given new values. Nothing is initialised or started again.
    EXPECT_EQ(take_calls(),
              (Calls{"sample_status S0", "sample_status S1", "set_sample_volume S0 90",
                     "set_sample_playback_rate S0 22050", "set_sample_pan S0 64", "set_sample_volume S1 80",
                     "set_sample_playback_rate S1 11000", "set_sample_pan S1 64"}));
    // The effect plays out: its voice and channel are given back.
    fake().sample_status[kSampleBase] = 2;
    Update_sound();
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_FALSE(val(SoundState.voices[0].in_use));
    // The looping ambient sound still holds its claim and lock; only the effect's were given back.
    EXPECT_EQ(claimed_handles(), 1);
    EXPECT_EQ(locks(), 1);
}

TEST_F(SoundTest, NineEffectsInOneFrame) {
    start_all(false);
    for (uint16_t n = 1; n <= 9; n++) Play_sound_effect(n, 10, 0, 0, 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(val(SoundState.channels[i].head.sample_number), i + 1);
    EXPECT_EQ(allocated_handles(), 8);  // the ninth was not even loaded
    Update_sound();
    for (int i = 0; i < 8; i++) EXPECT_EQ(val(SoundState.voices[i].owner), channel(i)) << i;
    // Each holds its channel until it has played out.
    for (int round = 0; round < 3; round++) Update_sound();
    for (const EffectChannel& c : SoundState.channels) EXPECT_EQ(val(c.head.state), SOUND_PLAYING);
    // Priority decides over voices, not over channels. With all eight channels taken even an
    // effect of priority 90 is dropped before it is loaded.
    Play_sound_effect(10, 90, 0, 0, 0);
    EXPECT_EQ(allocated_handles(), 8);
}

TEST_F(SoundTest, ThirteenEqualWaitingRecords) {
    start_all();
    for (uint16_t n = 1; n <= 8; n++) Play_sound_effect(n, 50, 0, 0, 0);
    // Eight effects and five ambient sounds make 13 records for 12 voices. All have priority 50,
    // and the last slot is the one left waiting.
    for (uint16_t n = 9; n <= 13; n++) Start_ambient_sound(n, 50, 0, 0, 0, 0, 0);
    Update_sound();
    for (int i = 0; i < 8; i++) EXPECT_EQ(val(SoundState.voices[i].owner), channel(i));
    for (int i = 0; i < 4; i++) EXPECT_EQ(val(SoundState.voices[8 + i].owner), slot(i));
    EXPECT_EQ(val(SoundState.slots[4].head.state), SOUND_WAITING);
    // Voice 3 plays out: the waiting slot gets it in the same update.
    fake().sample_status[kSampleBase + 3] = 2;
    // An update releases what has played out before it hands out voices. In the other order slot 4
    // would wait one update longer.
    Update_sound();
    EXPECT_EQ(val(SoundState.channels[3].head.state), SOUND_FREE);
    EXPECT_EQ(val(SoundState.voices[3].owner), slot(4));
    EXPECT_EQ(val(SoundState.slots[4].head.state), SOUND_PLAYING);
}

TEST_F(SoundTest, HigherPriorityNewcomerTakesTheLastPlayingVoice) {
    start_all();
    // Eight effects and four ambient sounds, all at priority 10, fill the 12 voices.
    for (uint16_t n = 1; n <= 8; n++) Play_sound_effect(n, 10, 0, 0, 0);
    for (uint16_t n = 9; n <= 12; n++) Start_ambient_sound(n, 10, 0, 100, 0, 0, 0);
    Update_sound();
    Start_ambient_sound(13, 90, 0, 100, 0, 0, 0);
    take_calls();
    Update_sound();
    // Among equal priorities the one listed last sorts foremost, so channel
    // 0 is the last playing record: it is stopped, and the newcomer starts on
    // its voice in the same update.
    const Calls calls = take_calls();
    const auto end = std::find(calls.begin(), calls.end(), "end_sample S0");
    ASSERT_NE(end, calls.end());
    EXPECT_EQ(end[-1], "sample_status S0");
    EXPECT_EQ(end[1], "init_sample S0");
    // Exactly one record gives way for one newcomer; the other eleven keep their voices.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("end_", 0) == 0; }), 1);
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FINISHED);
    EXPECT_EQ(val(SoundState.voices[0].owner), slot(4));
    EXPECT_EQ(val(SoundState.slots[4].head.state), SOUND_PLAYING);
    for (int i = 1; i < 12; i++) EXPECT_EQ(val(SoundState.voices[i].in_use), 1);
    // The finished channel is released at the next update.
    Update_sound();
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    // Thirteen records were started and channel 0 is released, which leaves 12 claims with one
    // lock each.
    EXPECT_EQ(claimed_handles(), 12);
    EXPECT_EQ(locks(), 12);
}

TEST_F(SoundTest, TheUpdateIsFrozenWhileRestoring) {
    start_all();
    Play_sound_effect(1, 10, 0, 0, 0);
    Update_sound();
    // The sample is over, but the update must not notice it while the flag is set, or it would
    // release records during the restore.
    fake().sample_status[kSampleBase] = 2;
    restoring_saved_game = 1;
    take_calls();
    Update_sound();
    Update_sound();
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_PLAYING);
    EXPECT_TRUE(val(SoundState.voices[0].in_use));
    restoring_saved_game = 0;
    Update_sound();
    // The update asks once and finds the voice played out, and the release asks again before it
    // would end the sample. As the status is 2, no end_sample follows.
    EXPECT_EQ(take_calls(), (Calls{"sample_status S0", "sample_status S0"}));
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_FALSE(val(SoundState.voices[0].in_use));
    expect_nothing_held();
}

TEST_F(SoundTest, ReleasingRecords) {
    start_all();
    Release_sound_slot(channel(0));  // free: nothing
    Play_sound_effect(1, 10, 0, 0, 0);
    take_calls();
    Release_sound_slot(channel(0));  // waiting: data freed, no library call
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_EQ(allocated_handles(), 0);
    Play_sound_effect(1, 10, 0, 0, 0);
    Stop_sound_slot(channel(0));  // waiting: finished without a voice
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FINISHED);
    // A finished effect keeps its channel until an update comes by and releases it.
    Update_sound();
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    Play_sound_effect(99, 10, 0, 0, 0);  // no such sample
    EXPECT_EQ(data_test::error_lines().back(), "Sound: File could not be loaded.\n");
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
}

TEST_F(SoundTest, SharedLoadsAreAllGivenBack) {
    // The two effects share one load of sample 5; each holds a claim while it
    // plays, and the manager ignores a free of a claimed block.
    start_all();
    Play_sound_effect(5, 10, 0, 0, 0);
    Play_sound_effect(5, 10, 0, 0, 0);
    EXPECT_EQ(val(SoundState.channels[0].head.sample_handle), val(SoundState.channels[1].head.sample_handle));
    Update_sound();
    fake().sample_status[kSampleBase] = 2;
    Update_sound();
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_EQ(claimed_handles(), 1);
    EXPECT_EQ(locks(), 1);
    fake().sample_status[kSampleBase + 1] = 2;
    // The last claim is gone and with it the shared load: the two effects together leave no handle
    // behind.
    Update_sound();
    EXPECT_EQ(allocated_handles(), 0);
    expect_nothing_held();

    // The main and ambient tracks on one song.
    Start_song(1);
    Play_ambient(1);
    EXPECT_EQ(val(SoundState.main_track.song_handle), val(SoundState.ambient_track.song_handle));
    Start_song(2);
    // The ambient track still holds song 1 and its instrument library, and the main track now
    // holds song 2. Leaving song 1 must not free it under the ambient track.
    EXPECT_EQ(claimed_handles(), 3);
    Exit_sound();
    EXPECT_EQ(allocated_handles(), 0);
    expect_nothing_held();
}

// The game's rand as an independent model.
struct Rand {
    uint32_t seed;
    int32_t next() {
        // The arithmetic is unsigned and wraps at 32 bits, which the sequence depends on. From
        // seed 7 the new seed is 3429651764.
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 30 give a number from 0 to 32767. The seed 3429651764 has the upper half
        // 52332, and the mask leaves 19564.
        return int32_t((seed >> 16) & 0x7FFF);
    }
};

TEST_F(SoundTest, VariationDrawsVolumeThenRate) {
    start_all();
    // The wanted values agree with an offset of (r % (variation x 100) - variation x 50) / 100,
    // cut toward zero. For variation 40 the first draw gives 19564 % 4000 - 2000 = 1564, so 15 is
    // added to volume 60. The second gives 9806 % 4000 - 2000 = -194, so 1 is taken from rate
    // 20000. A volume of 0 stands for 100 and a rate of 0 for 11000.
    const struct {
        uint32_t seed;
        uint16_t volume, variation, rate;
        uint16_t want_volume, want_rate;
    } cases[] = {
        {7, 0, 0, 0, 100, 11000},          // no draw at all
        {7, 60, 40, 20000, 75, 19999},     // r1 = 19564, r2 = 9806 (59 with the draws swapped)
        {7, 120, 50, 0, 127, 11023},       // clamped at 127
        {7, 2, 60, 1000, 0, 1008},         // clamped at 0
        {7, 100, 700, 44000, 127, 43749},  // v x 50 = 35000 taken as -30536 for the volume only
        {3, 60, 40, 20000, 58, 20011},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variation);
        // The game's rand and the model start from the same seed, so they stay in step as long as
        // both draw equally often.
        Game_srand(c.seed);
        Rand model{c.seed};
        const int32_t r1 = model.next(), r2 = model.next();
        Play_sound_effect(1, 10, c.volume, c.variation, c.rate);
        const SoundRecordHead& h = SoundState.channels[0].head;
        EXPECT_EQ(val(h.volume), c.want_volume);
        EXPECT_EQ(val(h.rate), c.want_rate);
        // The rand moved on by two draws, or by none without variation.
        Rand after{c.seed};
        if (c.variation) after.next(), after.next();
        // The next number of the game equals the model's next one only if exactly the expected
        // count of draws was made.
        EXPECT_EQ(Game_rand(), after.next());
        // Holds the model itself to two known numbers, so that an error in it would show here.
        if (c.seed == 7 && c.variation == 40) {
            EXPECT_EQ(r1, 19564);
            EXPECT_EQ(r2, 9806);
        }
        // Channel 0 must be free again, since the next case reads its result from there.
        Release_sound_slot(channel(0));
    }
}

// ---- Positional sounds -----------------------------------------------------

class SoundPositional : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        start_all();
        // The start-up leaves a hearing range of 1, in which nearly every position used here would
        // be out of earshot.
        Restore_ambient_sounds(320);
        take_calls();
    }
};

TEST_F(SoundPositional, VolumePriorityAndPan) {
    // The values agree with g = distance x 100 / range, cut to a whole number. At distance 100 of
    // 320 g is 31, so volume 100 becomes 69 and priority 50 becomes 34. The pan is 64 + x' x 128 /
    // range, here 64 + 40 = 104, held within 0 to 127, where x' is the sideways distance after
    // turning by the listener's angle. The zeros in the rows out of range are not compared.
    const struct {
        int32_t range, x, y;
        uint16_t angle, base_volume, base_priority;
        uint8_t state;
        uint16_t volume, priority, pan;
    } cases[] = {
        {320, 0, 0, 0, 100, 50, SOUND_PLAYING, 100, 50, 64},       // at the listener
        {320, 100, 0, 0, 100, 50, SOUND_PLAYING, 69, 34, 104},     // g = 31
        {320, 100, 0, 90, 100, 50, SOUND_PLAYING, 69, 34, 64},     // x' = 0
        {320, -100, 0, 0, 100, 50, SOUND_PLAYING, 69, 34, 24},
        {320, 319, 0, 0, 100, 50, SOUND_PLAYING, 1, 0, 127},       // g = 99
        {320, 319, 0, 0, 127, 127, SOUND_PLAYING, 1, 1, 127},
        {320, 0, 319, 90, 100, 50, SOUND_PLAYING, 1, 0, 0},        // x' = -319
        {320, 226, 226, 0, 100, 50, SOUND_PLAYING, 1, 0, 127},     // 102152 below 320²
        {320, 320, 0, 0, 100, 50, SOUND_FINISHED, 0, 0, 0},        // out of range
        {6144, 65536, 0, 0, 100, 50, SOUND_FINISHED, 0, 0, 0},     // dx² = 2^32 (0 in 32 bits)
        {6144, 46341, 46341, 0, 100, 50, SOUND_FINISHED, 0, 0, 0}, // dx² + dy² = 9266 in 32 bits
        {60000, 46341, 0, 0, 100, 50, SOUND_PLAYING, 23, 11, 127}, // 32 bits suffice
        {100000, 50000, 0, 0, 100, 50, SOUND_PLAYING, 50, 25, 127},  // range² above 2^32
        {100000, 70000, 0, 90, 100, 50, SOUND_PLAYING, 30, 15, 64},  // dx² above 2^32, heard
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.range) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        // Sets the range of this case and also ends the sound of the case before, which is why
        // slot 0 is free again below.
        Restore_ambient_sounds(c.range);
        // The listener stands away from the origin, so the result is right only if the distance is
        // taken from the listener and not from the map's zero point.
        Set_listener_position(1000, -1000, c.angle);
        const uint16_t n = Start_ambient_sound(1, c.base_priority, c.base_volume, 100, 0, 1000 + c.x, -1000 + c.y);
        ASSERT_EQ(n, 0);
        Update_sound();
        const SoundSlot& s = SoundState.slots[0];
        EXPECT_EQ(val(s.head.state), c.state);
        if (c.state == SOUND_PLAYING) {
            EXPECT_EQ(val(s.head.volume), c.volume);
            EXPECT_EQ(val(s.head.priority), c.priority);
            EXPECT_EQ(val(s.head.pan), c.pan);
        }
    }
}

TEST_F(SoundPositional, LoopingSoundLeavesAndComesBack) {
    Set_listener_position(0, 0, 0);
    Start_ambient_sound(1, 10, 0, 100, 0, 100, 0);
    Update_sound();
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_PLAYING);
    // The sound is now 500 away with a range of 320.
    Set_listener_position(-400, 0, 0);
    take_calls();
    Update_sound();
    // Still playing when the update looks, then ended by the stop.
    EXPECT_EQ(take_calls(), (Calls{"sample_status S0", "sample_status S0", "end_sample S0"}));
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_FINISHED);
    // Out of earshot the slot gives up its lock and its voice but stays taken, so the sound can
    // return without a new call to Start_ambient_sound.
    EXPECT_EQ(locks(), 0);
    Set_listener_position(0, 0, 0);
    Update_sound();
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_PLAYING);
    const Calls calls = take_calls();
    EXPECT_EQ(calls.front(), "init_sample S0");  // from the beginning
    EXPECT_EQ(calls.back(), "start_sample S0");
}

TEST_F(SoundPositional, RepeatChances) {
    Set_listener_position(0, 0, 0);
    // A chance of 0 plays once and then gives the slot back; a chance of 150 is above 100 and
    // repeats without a draw.
    const uint16_t once = Start_ambient_sound(1, 10, 0, 0, 0, 0, 0);
    const uint16_t often = Start_ambient_sound(2, 10, 0, 150, 0, 0, 0);
    Update_sound();
    fake().sample_status[kSampleBase] = 2;
    fake().sample_status[kSampleBase + 1] = 2;
    take_calls();
    Update_sound();  // both play out; in the same pass the positional rules act
    EXPECT_EQ(val(SoundState.slots[once].head.state), SOUND_FREE);      // released
    EXPECT_EQ(val(SoundState.slots[often].head.state), SOUND_PLAYING);  // started again at once
    const Calls calls = take_calls();
    // The repeated sound starts on voice 0, which the sound played once has just given back in the
    // same pass.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "init_sample S0"), calls.end());
    Release_ambient_sound(often);
    Release_ambient_sound(64);  // ignored

    // A chance of 1-99 draws only when the counter comes round to 0.
    const uint16_t some = Start_ambient_sound(3, 10, 0, 99, 0, 0, 0);
    Update_sound();
    // The first three voices are all set to played out, so the test does not depend on which of
    // them has the sound.
    fake().sample_status[kSampleBase + 0] = 2;
    fake().sample_status[kSampleBase + 1] = 2;
    fake().sample_status[kSampleBase + 2] = 2;
    Update_sound();
    ASSERT_EQ(val(SoundState.slots[some].head.state), SOUND_FINISHED);
    // The counter runs from 0 to 20. Setting it to 5 puts 15 updates without a draw in front of
    // the one that wraps.
    SoundState.update_counter = 5;
    Game_srand(11);
    for (int i = 0; i < 15; i++) Update_sound();  // counter 6 .. 20
    Rand model{11};
    EXPECT_EQ(val(SoundState.slots[some].head.state), SOUND_FINISHED);
    Update_sound();  // counter 0: one draw; 99 >= r % 100 always
    EXPECT_EQ(val(SoundState.update_counter), 0);
    EXPECT_EQ(val(SoundState.slots[some].head.state), SOUND_PLAYING);
    // One model draw is skipped for the one the game should have made. If the 15 updates before
    // had drawn as well, the next numbers would differ.
    model.next();
    EXPECT_EQ(Game_rand(), model.next());
}

TEST_F(SoundPositional, StopAtPositionReleasesEverySlotThere) {
    Start_ambient_sound(1, 10, 0, 100, 0, 5, 5);
    Start_ambient_sound(2, 10, 0, 100, 0, 6, 5);
    Start_ambient_sound(3, 10, 0, 100, 0, 5, 5);
    Update_sound();
    // Both coordinates must match, so the sound at 6,5 plays on while the two at 5,5 are released
    // together.
    Stop_ambient_sound_at(5, 5);
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_FREE);
    EXPECT_EQ(val(SoundState.slots[1].head.state), SOUND_PLAYING);
    EXPECT_EQ(val(SoundState.slots[2].head.state), SOUND_FREE);
    EXPECT_EQ(allocated_handles(), 1);
}

TEST_F(SoundPositional, SavedSlotsComeBackAtTheMapStart) {
    Set_listener_position(0, 0, 0);
    Start_ambient_sound(1, 10, 0, 100, 0, 0, 0);
    Start_ambient_sound(2, 10, 0, 100, 0, 0, 0);
    Start_ambient_sound(3, 10, 0, 0, 0, 0, 0);
    Update_sound();
    // The stored block as a saved game holds it; slot 1 names a sample that
    // is gone by the time the game is loaded.
    static uint8_t stored[SOUND_SLOTS_SIZE];
    // The copy is taken while the sounds play, so it carries the states, handles and lengths of a
    // session that is over when the block is restored.
    std::memcpy(stored, SoundState.slots, sizeof stored);
    reinterpret_cast<SoundSlot*>(stored)[1].head.sample_number = 77;

    // The flag must be set before the map start below, as it decides whether the slots are loaded
    // again or ended.
    restoring_saved_game = 1;
    // The sounds that are playing are released first, then the stored slots take their place.
    // Their old handles and lengths mean nothing now, so both are cleared and each record goes
    // back to waiting.
    Restore_sound_slots(address(stored));
    EXPECT_EQ(allocated_handles(), 0);
    expect_nothing_held();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(val(SoundState.slots[i].head.state), SOUND_WAITING);
        EXPECT_EQ(val(SoundState.slots[i].head.sample_handle), 0u);
        EXPECT_EQ(val(SoundState.slots[i].head.sample_length), 0u);
    }
    // The samples are loaded again by number. Slot 1 fails with an error and is freed, while slot
    // 2 gets sample 3 with its 300 bytes. A range of 0 is raised to 1.
    Restore_ambient_sounds(0);
    EXPECT_EQ(val(SoundState.hearing_range), 1);
    EXPECT_EQ(data_test::error_lines().back(), "Sound: File could not be loaded.\n");
    EXPECT_EQ(val(SoundState.slots[1].head.state), SOUND_FREE);
    EXPECT_EQ(val(SoundState.slots[2].head.sample_length), 300u);
    restoring_saved_game = 0;
    // Without the flag the same call ends every sound, because the slots belong to the map being
    // left.
    Restore_ambient_sounds(320);  // the next map: the sounds end
    for (const SoundSlot& s : SoundState.slots) EXPECT_EQ(val(s.head.state), SOUND_FREE);
    EXPECT_EQ(allocated_handles(), 0);

    // A slot that has its data when a restoring map start comes keeps its
    // one load.
    restoring_saved_game = 1;
    const uint16_t n = Start_ambient_sound(4, 10, 0, 100, 0, 0, 0);
    Restore_ambient_sounds(320);
    restoring_saved_game = 0;
    // One release has to be enough to bring the count of allocated handles back to 0.
    Release_ambient_sound(n);
    EXPECT_EQ(allocated_handles(), 0);
}

}  // namespace
