// Music sequences: dispatch to the MIDI hosts, and the sdl_mixer path (MIDI
// files on SDL_mixer's music, the wave-synthesizer sequence on the XMI player
// in the post-mix).
#include "platform/ail_sequence.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "platform/ail.h"
#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/midi_host.h"
#include "platform/xmi_convert.h"
#include "platform/xmi_player.h"

namespace {

// ---- sdl_mixer path state ---------------------------------------------------------

_AIL_sequence* first_handle = nullptr;
// The three handle pointers are roles filled by sdl_allocate in order of allocation and tested by
// address. A role cleared by sdl_release goes to the next handle allocated, so the order in which
// the game allocates decides which sequence reaches the XMI player.
_AIL_sequence* second_handle = nullptr;  // the wave-synthesizer sequence
_AIL_sequence* third_handle = nullptr;
// It may stay set on a paused or ended sequence; may_take_over then decides by that sequence's
// status whether another can replace it.
_AIL_sequence* current = nullptr;        // the one whose MIDI file SDL_mixer plays
_xmi_player* player = nullptr;
// Compared with the scaled volume in the post-mix. A scaled volume of a 0-127 input is 0 to 128,
// so -1 forces the first mix after a reset to pass its volume on.
int32_t player_last_volume = -1;
// Guards the XMI player and the second handle between the game thread and
// the post-mix on the audio thread. It exists once a second handle does.
SDL_sem* player_sem = nullptr;

// One pass of the post-mix renders this many stereo frames: 512 samples or 1024 bytes on the audio
// thread's stack. A device buffer of 4096 frames takes 16 passes.
constexpr int RENDER_BLOCK_FRAMES = 256;

// The semaphore is never held while SDL_mixer's audio lock is taken
// (installing or removing the post-mix), since the post-mix waits for it
// while the audio thread holds that lock.
struct PlayerLock {
    // Both ends test for null because calls can come before a second handle exists. The semaphore
    // is not created inside any scope that holds this lock, so each wait is matched by a post.
    PlayerLock() {
        if (player_sem) SDL_SemWait(player_sem);
    }
    ~PlayerLock() {
        if (player_sem) SDL_SemPost(player_sem);
    }
};

// Game_OpenAudio clears both flags until the mixer has opened, and Game_CloseAudio clears them
// again. After start-up, a flag that is set therefore means SDL_mixer may be called.
bool device_open() { return Game_Sound || Game_Music; }

// The game may store any 32-bit volume, so the scaled value is clamped: 100 with master 127 gives
// 100, and 200 gives 201, cut to 128. A stored -1 scales to -1, which Mix_VolumeMusic would take
// as a query and not as a setting.
int music_volume(const _AIL_sequence* S) {
    const int v = Game_MixerVolume(int(S->volume), Game_MusicMasterVolume);
    return v < 0 ? 0 : v > MIX_MAX_VOLUME ? MIX_MAX_VOLUME : v;
}

void halt_music() {
    if (Game_Music) Mix_HaltMusic();
}

// The stream survives this call, since the music was loaded without handing the stream over;
// play_current can rewind it and load again.
void free_music(_AIL_sequence* S) {
    if (S->music) Mix_FreeMusic(S->music);
    S->music = nullptr;
}

// The order matters: the music reads from the stream, and the stream reads straight from the midi
// block, so each is released before what it depends on. Pointers are nulled on the way, which
// makes a second call do nothing.
void free_playback(_AIL_sequence* S) {
    free_music(S);
    if (S->stream) SDL_RWclose(S->stream);
    S->stream = nullptr;
    std::free(S->midi);
    S->midi = nullptr;
    S->midi_length = 0;
}

// May S take over SDL_mixer's music from the current sequence?
bool may_take_over(const _AIL_sequence* S) {
    // A paused current sequence still holds its place: if the third handle is current and paused,
    // starting a fourth only marks the fourth as playing, while starting the first handle replaces
    // the third.
    return !current || current == S || current->status == AIL_SEQ_STOPPED || S == first_handle;
}

// Plays S (which is current) from the start: steps 4 to 6 of a start.
void play_current(_AIL_sequence* S) {
    // The music being halted can be S's own from an earlier start, so it stops before free_music.
    // Status is set to stopped here and to playing only at the end, so each early return below
    // leaves S stopped and open to a takeover by another sequence.
    halt_music();
    S->status = AIL_SEQ_STOPPED;
    free_music(S);
    if (!S->midi || !Game_Music) return;
    Mix_VolumeMusic(music_volume(S));
    if (S->stream) {
        // The stream is kept from one start to the next, and the last load left its position
        // somewhere inside the file; loading must begin at byte 0.
        SDL_RWseek(S->stream, 0, RW_SEEK_SET);
    } else {
        S->stream = SDL_RWFromConstMem(S->midi, int(S->midi_length));
        if (!S->stream) return;
    }
    // The 0 tells SDL_mixer not to close the stream along with the music, so S remains its owner
    // and free_playback closes it.
    S->music = Mix_LoadMUS_RW(S->stream, 0);
    if (!S->music) return;
    // A count of -1 repeats without end, which is why S->loop_count is not consulted for MIDI
    // music.
    Mix_PlayMusic(S->music, -1);
    S->status = AIL_SEQ_PLAYING;
}

void take_over(_AIL_sequence* S) {
    current = S;
    play_current(S);
}

// ---- sdl_mixer path calls -----------------------------------------------------------

void sdl_allocate(_AIL_sequence* S) {
    // A handle allocated while all three roles are taken gets none, yet it can still be started
    // and become current through may_take_over.
    if (!first_handle) {
        first_handle = S;
    } else if (!second_handle) {
        second_handle = S;
        // The semaphore outlives the handle: releasing the second handle and allocating a new one
        // reuses it. Its count of 1 makes it work as a mutex.
        if (!player_sem) player_sem = SDL_CreateSemaphore(1);
    } else if (!third_handle) {
        third_handle = S;
    }
}

void sdl_release(_AIL_sequence* S) {
    if (S == first_handle) first_handle = nullptr;
    if (S == third_handle) third_handle = nullptr;
    // The role is cleared under the lock because the caller frees the record right afterwards;
    // once the lock is released, the post-mix can no longer find it.
    if (S == second_handle) {
        {
            PlayerLock lock;
            xmi_player_close(player);
            second_handle = nullptr;
        }
        if (device_open()) Mix_SetPostMix(nullptr, nullptr);
    }
    if (S == current) {
        halt_music();
        current = nullptr;
    }
    S->status = AIL_SEQ_STOPPED;
    free_playback(S);
}

// Binds new data and leaves S stopped; a start must follow. For the second handle the semaphore is
// held from the close to the open, so the audio thread cannot render from a half-prepared player.
// Other handles get a converted MIDI file, and music playing from the old file is halted before
// that file is freed.
int32_t sdl_init(_AIL_sequence* S, const uint8_t* file, uint64_t extent, int32_t number) {
    const bool second = S == second_handle;
    if (second && player_sem) SDL_SemWait(player_sem);
    if (second) xmi_player_close(player);
    if (S == current) halt_music();
    S->status = AIL_SEQ_STOPPED;
    free_playback(S);
    if (second) {
        xmi_player_open(player, file, extent, uint32_t(number));
        if (player_sem) SDL_SemPost(player_sem);
    } else {
        S->midi = xmi2mid(file, extent, uint32_t(number), &S->midi_length);
    }
    return 1;
}

void sdl_resume(_AIL_sequence* S);

// Only a paused current sequence continues where it was; starting one that already plays restarts
// it from the beginning. The second handle never becomes current: its playing status alone makes
// the post-mix render it. A sequence that may not take over is marked playing and waits for a
// later start or resume.
void sdl_start(_AIL_sequence* S) {
    if (S->status == AIL_SEQ_PAUSED && S == current) {
        sdl_resume(S);
        return;
    }
    if (S == second_handle) {
        S->status = AIL_SEQ_PLAYING;
        return;
    }
    if (S != current) {
        if (!may_take_over(S)) {
            S->status = AIL_SEQ_PLAYING;
            return;
        }
        current = S;
    }
    play_current(S);
}

void sdl_resume(_AIL_sequence* S) {
    switch (S->status) {
        case AIL_SEQ_STOPPED:
            // A stopped sequence has no position to return to, so resuming it amounts to a start.
            if (S == current) play_current(S);
            else if (S == second_handle || !may_take_over(S)) S->status = AIL_SEQ_PLAYING;
            else take_over(S);
            break;
        case AIL_SEQ_PLAYING:
            // This is the way out for a waiting sequence, marked playing but not current: resuming
            // it again takes over once the current one has stopped.
            if (S != current && S != second_handle && may_take_over(S)) take_over(S);
            break;
        case AIL_SEQ_PAUSED:
            if (S == current) {
                S->status = AIL_SEQ_PLAYING;
                if (Game_Music) Mix_ResumeMusic();
            } else if (S == second_handle || !may_take_over(S)) {
                S->status = AIL_SEQ_PLAYING;
            } else {
                // SDL_mixer's music now belongs to another sequence, so the paused position is
                // lost and S plays from its beginning.
                take_over(S);
            }
            break;
        default: break;
    }
}

// Stopped and already paused sequences are left alone. For the second handle the status change is
// enough, as the post-mix then stops fetching data from the player.
void sdl_stop(_AIL_sequence* S) {
    if (S->status != AIL_SEQ_PLAYING) return;
    S->status = AIL_SEQ_PAUSED;
    if (S == current && Game_Music) Mix_PauseMusic();
}

// S stays current, but its stopped status lets any other sequence take over.
void sdl_end(_AIL_sequence* S) {
    if (S == current) halt_music();
    S->status = AIL_SEQ_STOPPED;
}

// For the current sequence SDL_mixer's own state decides, so music that has ended reports done
// even while the field still says playing. A waiting sequence reports 4 although nothing of it is
// heard.
int32_t sdl_status(const _AIL_sequence* S) {
    if (S->status == AIL_SEQ_PLAYING && S == current)
        return Game_Music && Mix_PlayingMusic() ? AIL_SEQUENCE_PLAYING : AIL_SEQUENCE_DONE;
    return AIL_SequenceStatusCode(S->status);
}

// Adds 16-bit stereo frames to the device's stream with saturation, in the
// device's format.
void mix_into(uint8_t* out, const int16_t* in, int frames) {
    const int format = Game_AudioFormat;
    const bool mono = Game_AudioChannels == 1;
    for (int k = 0; k < frames; k++) {
        for (int side = 0; side < (mono ? 1 : 2); side++) {
            const int32_t l = in[2 * k], r = in[2 * k + 1];
            // Mono output averages both sides: 1000 and 3000 give 2000.
            const int32_t v16 = mono ? (l + r) / 2 : (side ? r : l);
            // The same sample scaled to 8 bits, a division by 256: left 1000 gives 3 in stereo,
            // and 1000 with 3000 gives 4000 / 512 = 7 in mono.
            const int32_t v8 = mono ? (l + r) / 512 : ((side ? r : l) >> 8);
            // Counts samples, not bytes; the 16-bit cases double it. In stereo, the right side of
            // frame 3 is sample 7, at bytes 14 and 15.
            const int i = mono ? k : 2 * k + side;
            switch (format) {
                case AUDIO_S16LSB: {
                    // The bytes are joined low byte first whatever the host's order, and the
                    // int16_t cast restores the sign. The sum is formed in 32 bits so that it can
                    // be clamped: 30000 + 5000 becomes 32767 instead of wrapping to a negative
                    // value.
                    const int32_t s = int16_t(uint16_t(out[2 * i] | out[2 * i + 1] << 8)) + v16;
                    const int16_t c = int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
                    out[2 * i] = uint8_t(c);
                    out[2 * i + 1] = uint8_t(uint16_t(c) >> 8);
                    break;
                }
                case AUDIO_U16LSB: {
                    // Silence is 32768 in this format, so the signed sample is added as it stands:
                    // -1000 on silence gives 31768.
                    const int32_t s = int32_t(out[2 * i] | out[2 * i + 1] << 8) + v16;
                    const uint16_t c = uint16_t(s < 0 ? 0 : s > 65535 ? 65535 : s);
                    out[2 * i] = uint8_t(c);
                    out[2 * i + 1] = uint8_t(c >> 8);
                    break;
                }
                case AUDIO_S8: {
                    const int32_t s = int8_t(out[i]) + v8;
                    out[i] = uint8_t(int8_t(s < -128 ? -128 : s > 127 ? 127 : s));
                    break;
                }
                case AUDIO_U8: {
                    const int32_t s = out[i] + v8;
                    out[i] = uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
                    break;
                }
                // Any other format leaves the stream as it was. acceptable_spec in audio.cpp
                // accepts the same four.
                default: return;
            }
        }
    }
}

// Records of the dispatch: which host answers.
enum class Path { SdlMixer, Host1, Host2 };
// A setting of 3 gives Host1 and 11 gives Host2. The setting is read again on every call, so it
// must not change while handles exist, or a handle would reach code that did not allocate it.
Path path() { return Game_MidiSubsystem == 0 ? Path::SdlMixer : Game_MidiSubsystem > 10 ? Path::Host2 : Path::Host1; }

}  // namespace

const uint8_t* AIL_GameBlock(uint32_t data, uint64_t* extent) {
    const auto* p = static_cast<const uint8_t*>(Game_ToHostChecked(data, 1));
    const uint64_t n = p ? x86_block_extent(p) : 0;
    if (extent) *extent = n;
    return n ? p : nullptr;
}

_xmi_player* AIL_SdlMixerPlayer() { return player; }
_AIL_sequence* AIL_SdlMixerCurrent() { return current; }
// The player, its semaphore and the last volume are kept.
void AIL_SdlMixerReset() { first_handle = second_handle = third_handle = current = nullptr; }

// ---- The post-mix ---------------------------------------------------------------------

void Game_AIL_WaveSynthesizerMix(void*, uint8_t* stream, int len) {
    // The post-mix can be installed before a second handle has been allocated; until then there is
    // no semaphore and nothing to render.
    if (!player_sem) return;
    SDL_SemWait(player_sem);
    if (second_handle && second_handle->status == AIL_SEQ_PLAYING && player) {
        // The wave synthesizer follows the sound master volume, unlike MIDI music, and is passed
        // on only when it changes. A new volume set by the game is thus picked up at the next mix.
        const int32_t volume = Game_MixerVolume(int(second_handle->volume), Game_SoundMasterVolume);
        if (volume != player_last_volume) {
            xmi_player_set_volume(player, volume);
            player_last_volume = volume;
        }
        // 16-bit stereo gives 2 * 2 = 4 bytes, so a stream of 16384 bytes holds 4096 frames.
        const int bytes_per_frame = Game_AudioChannels * int(SDL_AUDIO_BITSIZE(Game_AudioFormat) / 8);
        int frames = bytes_per_frame > 0 && len > 0 ? len / bytes_per_frame : 0;
        int16_t block[RENDER_BLOCK_FRAMES * 2];
        uint8_t* out = stream;
        while (frames > 0 && xmi_player_is_playing(player)) {
            xmi_player_get_data(player, block, sizeof block);
            const int n = frames < RENDER_BLOCK_FRAMES ? frames : RENDER_BLOCK_FRAMES;
            mix_into(out, block, n);
            out += n * bytes_per_frame;
            frames -= n;
        }
        // This is how the game learns of the end: sdl_status turns the stopped field into
        // AIL_SEQUENCE_DONE.
        if (!xmi_player_is_playing(player)) second_handle->status = AIL_SEQ_STOPPED;
    }
    SDL_SemPost(player_sem);
}

// ---- The calls ----------------------------------------------------------------------------

_AIL_sequence* Game_AIL_allocate_sequence_handle(uint32_t) {
    // The zeroed block already is a valid stopped sequence with null pointers, so it can be
    // released without ever being initialised.
    auto* S = static_cast<_AIL_sequence*>(x86_calloc(1, AIL_SEQUENCE_SIZE));
    if (!S) return nullptr;
    switch (path()) {
        case Path::SdlMixer: sdl_allocate(S); break;
        case Path::Host1: MidiPlugin_AIL_allocate_sequence_handle2(S); break;
        case Path::Host2: MidiPlugin2_AIL_allocate_sequence_handle2(S); break;
    }
    return S;
}

void Game_AIL_release_sequence_handle(_AIL_sequence* S) {
    if (!S) return;
    switch (path()) {
        case Path::SdlMixer: sdl_release(S); break;
        case Path::Host1: MidiPlugin_AIL_release_sequence_handle(S); break;
        case Path::Host2: MidiPlugin2_AIL_release_sequence_handle(S); break;
    }
    // Freed last, because the release calls above still work with the record.
    x86_free(S);
}

int32_t Game_AIL_init_sequence(_AIL_sequence* S, uint32_t data, int32_t number) {
    if (!S) return 1;
    switch (path()) {
        case Path::SdlMixer: {
            uint64_t extent = 0;
            const uint8_t* file = AIL_GameBlock(data, &extent);
            // A volume or loop count set before this call is overwritten here, so the game must
            // set them after binding the data.
            S->volume = uint32_t(AIL_preference[AIL_PREF_SEQUENCE_VOLUME]);
            S->loop_count = 0;
            S->data = data;
            S->sequence_number = uint32_t(number);
            // The field has 32 bits and is capped; sdl_init gets the full extent.
            S->data_extent = uint32_t(extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : extent);
            return sdl_init(S, file, extent, number);
        }
        case Path::Host1: return MidiPlugin_AIL_init_sequence(S, Game_ToHost(data), number);
        case Path::Host2: return MidiPlugin2_AIL_init_sequence(S, Game_ToHost(data), number);
    }
    return 1;
}

void Game_AIL_start_sequence(_AIL_sequence* S) {
    if (!S) return;
    switch (path()) {
        case Path::SdlMixer: sdl_start(S); break;
        case Path::Host1: MidiPlugin_AIL_start_sequence(S); break;
        case Path::Host2: MidiPlugin2_AIL_start_sequence(S); break;
    }
}

void Game_AIL_stop_sequence(_AIL_sequence* S) {
    if (!S) return;
    switch (path()) {
        case Path::SdlMixer: sdl_stop(S); break;
        case Path::Host1: MidiPlugin_AIL_stop_sequence(S); break;
        case Path::Host2: MidiPlugin2_AIL_stop_sequence(S); break;
    }
}

void Game_AIL_resume_sequence(_AIL_sequence* S) {
    if (!S) return;
    switch (path()) {
        case Path::SdlMixer: sdl_resume(S); break;
        case Path::Host1: MidiPlugin_AIL_resume_sequence(S); break;
        case Path::Host2: MidiPlugin2_AIL_resume_sequence(S); break;
    }
}

void Game_AIL_end_sequence(_AIL_sequence* S) {
    if (!S) return;
    switch (path()) {
        case Path::SdlMixer: sdl_end(S); break;
        case Path::Host1: MidiPlugin_AIL_end_sequence(S); break;
        case Path::Host2: MidiPlugin2_AIL_end_sequence(S); break;
    }
}

void Game_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t ms) {
    if (!S) return;
    // Stored before the dispatch so that it holds for sequences not sounding now: play_current
    // applies it at the next start.
    S->volume = uint32_t(volume);
    switch (path()) {
        case Path::SdlMixer:
            if (S == current && S->status != AIL_SEQ_STOPPED && Game_Music) Mix_VolumeMusic(music_volume(S));
            break;
        case Path::Host1: MidiPlugin_AIL_set_sequence_volume(S, volume, ms); break;
        case Path::Host2: MidiPlugin2_AIL_set_sequence_volume(S, volume, ms); break;
    }
}

void Game_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count) {
    if (!S) return;
    S->loop_count = count;
    switch (path()) {
        case Path::SdlMixer:
            if (S == second_handle) {
                PlayerLock lock;
                // The player is given the repeats after the first pass: 1 becomes 0 (once), 3
                // becomes 2, and 0 becomes -1 (endless).
                xmi_player_set_loop_count(player, count - 1);
            }
            break;
        case Path::Host1: MidiPlugin_AIL_set_sequence_loop_count(S, count); break;
        case Path::Host2: MidiPlugin2_AIL_set_sequence_loop_count(S, count); break;
    }
}

int32_t Game_AIL_sequence_status(_AIL_sequence* S) {
    if (!S) return AIL_SEQUENCE_NO_HANDLE;
    switch (path()) {
        case Path::SdlMixer: return sdl_status(S);
        case Path::Host1: return MidiPlugin_AIL_sequence_status(S);
        case Path::Host2: return MidiPlugin2_AIL_sequence_status(S);
    }
    return AIL_SEQUENCE_DONE;
}

_AIL_wave_synthesizer* Game_AIL_create_wave_synthesizer(uint32_t, uint32_t, uint32_t wave_library, int32_t) {
    auto* W = static_cast<_AIL_wave_synthesizer*>(x86_calloc(1, AIL_WAVE_SYNTHESIZER_SIZE));
    if (!W) return nullptr;
    switch (path()) {
        case Path::SdlMixer: {
            uint64_t extent = 0;
            const uint8_t* lib = AIL_GameBlock(wave_library, &extent);
            bool install = false;
            {
                PlayerLock lock;
                player_last_volume = -1;
                // One player serves every wave synthesizer on this path. A second create keeps the
                // existing player with its first library, and the post-mix is installed only along
                // with a new player.
                if (!player) {
                    player = xmi_player_create(uint32_t(Game_AudioRate), lib, extent);
                    install = player != nullptr;
                }
            }
            if (install && device_open()) Mix_SetPostMix(Game_AIL_WaveSynthesizerMix, nullptr);
            break;
        }
        case Path::Host1: W->player = MidiPlugin_AIL_create_wave_synthesizer2(W, Game_ToHost(wave_library)); break;
        case Path::Host2: W->player = MidiPlugin2_AIL_create_wave_synthesizer2(W, Game_ToHost(wave_library)); break;
    }
    return W;
}

void Game_AIL_destroy_wave_synthesizer(_AIL_wave_synthesizer* W) {
    if (!W) return;
    switch (path()) {
        case Path::SdlMixer: {
            _xmi_player* gone;
            {
                PlayerLock lock;
                // The pointer is taken away under the lock, so a mix in progress finishes first
                // and later ones find no player. Only then is the post-mix removed and the player
                // destroyed, outside the lock.
                gone = player;
                player = nullptr;
            }
            if (device_open()) Mix_SetPostMix(nullptr, nullptr);
            xmi_player_destroy(gone);
            break;
        }
        case Path::Host1: MidiPlugin_AIL_destroy_wave_synthesizer2(W); break;
        case Path::Host2: MidiPlugin2_AIL_destroy_wave_synthesizer2(W); break;
    }
    x86_free(W);
}
