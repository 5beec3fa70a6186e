// The sound-library interface's start-up: driver installation per
// configuration, the device's own values, the timer slot, preferences.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/config.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace {

using namespace audio_fixture;

// Checks which sound and music drivers install for a given configuration, and how preferences and
// the timer slot then behave. start_with writes a configuration text into a temporary directory,
// has it read by the program's own reader and opens SDL's dummy device; the tests then call the
// AIL functions and look at the global state. Since that state outlives a test, SetUp saves the
// two volume preferences, and TearDown closes the device, restores them and clears the timer slot
// and callback.
class AilStartup : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kx_ail_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saved_prefs_[0] = AIL_preference[AIL_PREF_SAMPLE_VOLUME];
        saved_prefs_[1] = AIL_preference[AIL_PREF_SEQUENCE_VOLUME];
    }
    void TearDown() override {
        close_device();
        AIL_preference[AIL_PREF_SAMPLE_VOLUME] = saved_prefs_[0];
        AIL_preference[AIL_PREF_SEQUENCE_VOLUME] = saved_prefs_[1];
        Game_InterruptTable[8] = 0;
        Game_TimerCallback = nullptr;
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Start-up steps 16 and 18: Sound and Music on, the file read, the device opened.
    void start_with(const std::string& text) {
        const std::string path = dir_ + "/test.cfg";
        // Mode wb truncates, so a case in a loop reads only its own text and nothing of the one
        // before.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        Game_ConfigFilename = path;
        // Has to be set before the device is opened; the dummy driver lets the open succeed
        // without sound hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Init_Audio();
        // Set before the file is read, so that a line such as "Sound = off" still wins and a case
        // that names no switch runs with both on.
        Game_Sound = Game_Music = 1;
        Game_ReadConfig();
        Game_OpenAudio();
    }
    std::string dir_;
    int32_t saved_prefs_[2];
};

struct InstallCase {
    const char* config;
    // 0 is installed, 1 is refused. The same values predict the master volumes (127 or 0) and
    // whether a device is open at all.
    int32_t dig, mdi;  // install results
};

TEST_F(AilStartup, DriversInstallAsTheConfigurationAndTheDeviceAllow) {
    const InstallCase cases[] = {
        {"Audio_MIDI_Subsystem = sdl_mixer\n", 0, 0},
        {"Sound = off\nAudio_MIDI_Subsystem = sdl_mixer\n", 1, 0},
        {"Music = off\n", 0, 1},
        // No plug-in lies beside the test programs: music stays off.
        {"", 0, 1},
        {"Audio_MIDI_Subsystem = wildmidi\n", 0, 1},
        // The second-kind host serves only coremidi and mt32-coremidi.
        {"Audio_MIDI_Subsystem = alsa\n", 0, 1},
        {"Audio_MIDI_Subsystem = mt32-nativewindows\n", 0, 1},
        {"Sound = off\nMusic = off\n", 1, 1},
        // Odd device values: the mixer's own are taken.
        {"Audio_Sample_Rate = 22050\nAudio_Resolution = 8\nAudio_Channels = mono\n"
         "Audio_MIDI_Subsystem = sdl_mixer\n",
         0, 0},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.config);
        start_with(c.config);
        uint32_t driver = 0xABCD;
        EXPECT_EQ(AIL_install_DIG_INI(Game_ToGame(&driver)), c.dig);
        EXPECT_EQ(AIL_install_MDI_INI(Game_ToGame(&driver)), c.mdi);
        EXPECT_EQ(driver, 0xABCDu);  // the driver variable is never written
        EXPECT_EQ(Game_SoundMasterVolume, c.dig == 0 ? 127 : 0);
        EXPECT_EQ(Game_MusicMasterVolume, c.mdi == 0 ? 127 : 0);
        int rate = 0, channels = 0;
        Uint16 format = 0;
        const bool open = Mix_QuerySpec(&rate, &format, &channels) != 0;
        // One installed driver is enough to need the device: sound off with sdl_mixer music keeps
        // it open, both off leaves none.
        EXPECT_EQ(open, c.dig == 0 || c.mdi == 0);
        if (open) {
            EXPECT_EQ(Game_AudioRate, rate);
            EXPECT_EQ(Game_AudioFormat, format);
            EXPECT_EQ(Game_AudioChannels, channels);
            // An argument of -1 only asks for the number of channels and changes nothing.
            EXPECT_EQ(Mix_AllocateChannels(-1), 16);
        }
        close_device();
    }
}

TEST_F(AilStartup, CallsWithoutEffectAndPreferences) {
    std::snprintf(AIL_error, sizeof AIL_error, "stale");
    EXPECT_EQ(AIL_mem_use_malloc(0x1234), 0);
    EXPECT_EQ(AIL_mem_use_free(0x5678), 0);
    AIL_startup();
    EXPECT_STREQ(AIL_error, "");
    EXPECT_EQ(AIL_register_timer(0), AIL_TIMER_HANDLE);
    EXPECT_EQ(AIL_register_timer(0x4321), AIL_TIMER_HANDLE);

    // The call returns the value it replaces: first the table's initial 100, then the 80 just
    // written.
    EXPECT_EQ(AIL_set_preference(AIL_PREF_SAMPLE_VOLUME, 80), 100);
    EXPECT_EQ(AIL_set_preference(AIL_PREF_SAMPLE_VOLUME, 90), 80);
    EXPECT_EQ(AIL_set_preference(AIL_PREF_SEQUENCE_VOLUME, 1), 127);
    EXPECT_EQ(AIL_set_preference(3, 30), 0);
    EXPECT_EQ(AIL_preference[3], 30);
    // SetUp saves only the two volume entries, so this one is put back by hand.
    AIL_preference[3] = 0;
    // Outside the table: nothing is written.
    EXPECT_EQ(AIL_set_preference(AIL_PREFERENCE_COUNT, 7), 0);
    // Read as a signed number this index would be -1, so a check of the upper end alone would let
    // it through.
    EXPECT_EQ(AIL_set_preference(0xFFFFFFFFu, 7), 0);

    // A handle takes the default sample volume when it is made and reset.
    AIL_preference[AIL_PREF_SAMPLE_VOLUME] = 80;
    _AIL_sample* S = Game_AIL_allocate_sample_handle(0);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->volume, 80);
    EXPECT_EQ(S->rate, 22050u);
    EXPECT_EQ(S->pan, 64);
    AIL_preference[AIL_PREF_SAMPLE_VOLUME] = 70;
    // 5 differs from both defaults, so the 70 below can only come from the reset reading the
    // preference again.
    Game_AIL_set_sample_volume(S, 5);
    Game_AIL_init_sample(S);
    EXPECT_EQ(S->volume, 70);
    Game_AIL_release_sample_handle(S);
}

TEST_F(AilStartup, TimerSlotDecidesWhetherTheCallbackRuns) {
    // Static so that a lambda without captures can count in it; set to 0 separately because it
    // keeps its value if the test is repeated in one process.
    static int calls;
    calls = 0;
    Game_TimerCallback = [] { calls++; };
    X86_InterruptFlag = 1;
    Game_TimerRunning = 0;
    // Adds the pending ticks by hand and serves them in one call, so the counts do not depend on
    // real time.
    auto ticks = [](uint32_t n) {
        Game_TimerTick.fetch_add(n);
        Game_RunTimer();
    };
    const uint32_t timer = AIL_register_timer(0x999);
    AIL_set_timer_frequency(timer, 1000);  // the platform's 60 Hz stays
    ticks(3);
    EXPECT_EQ(calls, 0);
    AIL_start_timer(timer);
    EXPECT_NE(Game_InterruptTable[8], 0u);
    // The three ticks served before the start are gone, not saved up: the count becomes 4, not 7.
    ticks(4);
    EXPECT_EQ(calls, 4);  // once per pending tick
    AIL_stop_timer(77);   // any handle
    EXPECT_EQ(Game_InterruptTable[8], 0u);
    ticks(2);
    EXPECT_EQ(calls, 4);
    AIL_start_timer(0);
    // Releasing the handle does not empty the slot: the next tick still calls back and takes the
    // count from 4 to 5.
    AIL_release_timer_handle(timer);
    ticks(1);
    EXPECT_EQ(calls, 5);
    AIL_stop_timer(timer);
    AIL_shutdown();
}

}  // namespace
