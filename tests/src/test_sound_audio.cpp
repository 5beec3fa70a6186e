// The sound module on the platform's own sound library, through SDL's disk
// audio driver: an effect and a song start and stop, a looping positional
// sound keeps playing, and after Exit_sound no sound block is claimed,
// locked or loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ail_sample.h"
#include "platform/ail_sequence.h"
#include "platform/ail_sequence_record.h"
#include "platform/audio_fixture.h"
#include "platform/xmi_fixture.h"
#include "sound_fixture.h"

namespace {

using namespace sound_test;

class SoundOnDevice : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        using namespace xmi_fixture;
        const Bytes song = xmidi({Events().program(0, 0).controller(0, 7, 127).note(0, 60, 127, 60).wait(60).end().bytes});
        put_library("XLDLIBS/SONGS0.XLD", {song});
        Patch patch;
        patch.data = s16_constant(1000, 4000);
        put_library("XLDLIBS/WAVELIB0.XLD", {wave_library({patch})});
        // Sample 1: 2205 bytes of 8-bit unsigned PCM well above the middle.
        put_library("XLDLIBS/SAMPLES0.XLD", {data_test::Bytes(2205, 0xC0), data_test::Bytes(64, 0x90)});
        mount();
        Sound_library = &Sound_library_AIL;
        ASSERT_TRUE(audio_fixture::open_device("disk", {}, dir_ + "/out.raw"));
        AIL_SdlMixerReset();
    }

    void TearDown() override {
        Exit_sound();
        AIL_SdlMixerReset();
        audio_fixture::close_device();
        SoundTest::TearDown();
    }

    size_t sounding_frames() {
        std::ifstream in(dir_ + "/out.raw", std::ios::binary);
        const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t i = 0; i + 3 < raw.size(); i += 4) n += raw[i] != 0 || raw[i + 1] != 0;
        return n;
    }
};

TEST_F(SoundOnDevice, EffectSongAndLoopStartAndStop) {
    ASSERT_EQ(Init_sound(), 1);
    ASSERT_EQ(val(SoundState.flags), 0x0F);
    Resume_sound();
    Enable_ambient_sounds();
    Restore_ambient_sounds(320);

    Play_sound_effect(1, 10, 127, 0, 22050);
    Update_sound();
    const uint32_t voice = SoundState.voices[0].sample;
    EXPECT_EQ(AIL_sample_status(voice), AIL_SAMPLE_PLAYING);
    // 0.1 s of sound: it plays out and the channel is given back.
    for (int i = 0; i < 400 && SoundState.channels[0].head.state != SOUND_FREE; i++) {
        SDL_Delay(5);
        Update_sound();
    }
    EXPECT_EQ(val(SoundState.channels[0].head.state), SOUND_FREE);
    EXPECT_EQ(claimed_handles(), 0);
    EXPECT_GT(sounding_frames(), 0u);

    // A looping positional sound of 64 bytes (3 ms) still plays long after.
    Set_listener_position(0, 0, 0);
    ASSERT_EQ(Start_ambient_sound(2, 10, 100, 100, 22050, 0, 0), 0);
    Update_sound();
    for (int i = 0; i < 20; i++) {
        SDL_Delay(5);
        Update_sound();
    }
    EXPECT_EQ(val(SoundState.slots[0].head.state), SOUND_PLAYING);
    EXPECT_EQ(AIL_sample_status(SoundState.voices[0].sample), AIL_SAMPLE_PLAYING);

    Start_song(1);
    const uint32_t sequence = SoundState.main_track.sequence;
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_PLAYING);
    EXPECT_EQ(AIL_sequence_status(sequence), AIL_SEQUENCE_PLAYING);
    Start_song(0);
    EXPECT_EQ(val(SoundState.main_track.state), TRACK_IDLE);
    EXPECT_EQ(AIL_sequence_status(sequence), AIL_SEQUENCE_DONE);
    Play_ambient(1);  // through the wave synthesizer
    EXPECT_EQ(val(SoundState.ambient_track.state), TRACK_PLAYING);
    EXPECT_EQ(AIL_sequence_status(SoundState.ambient_track.sequence), AIL_SEQUENCE_PLAYING);
    Play_ambient(0);
    EXPECT_EQ(val(SoundState.ambient_track.state), TRACK_IDLE);
    Play_ambient(1);

    Start_song(1);
    Exit_sound();
    EXPECT_EQ(SoundState.flags & 0x0F, SOUND_WANTED);
    EXPECT_EQ(allocated_handles(), 0);
    for (const MemoryHandle& h : MEM_Handles) if (h.block && (h.flags & 1)) printf("DBG user %u loads %u claims %u size %u\n", h.user_value, h.loads, h.claims, 0u);
    expect_nothing_held();
}

}  // namespace
