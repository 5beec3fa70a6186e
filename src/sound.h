// The game's sound module: its one static record SoundState, the driver
// start-up and shut-down, the volumes, pausing, the switches for effects and
// ambient sounds, the three music tracks, one-shot effects on 8 channels,
// positional sounds in 64 slots and the hand-out of the 12 voices (the sound
// library's sample handles) to the most important of them.
//
// Every operation returns at once when sound is not up (callers never test
// it): nothing reaches the sound library unless SoundState flag bit 1 and the
// driver bit the call needs are set (bit 2 music, bit 3 samples). Bit 4
// (effects on) is only set while 1 and 3 are, bit 5 (ambient sounds on) only
// while 1, 3 and 4 are; Exit_sound leaves 4 and 5 as they were.
//
// Song, instrument and sample data stay claimed and region-locked while the
// library plays them (its mixing threads read them), and only then. A track
// or voice whose library handle could not be allocated (0) is never handed to
// the library. Game thread only.
//
// Records (little-endian, packed, inside SoundState):
//
// Sound record head (21 bytes), shared by EffectChannel and SoundSlot:
//   OFFSET SIZE MEANING
//   0      1    state: 0 free, 1 waiting for a voice, 2 playing, 3 finished
//   1      2    flags: bit 0 loop forever
//   3      2    priority (higher first)
//   5      2    sample number in SAMPLES0.XLD
//   7      2    volume 0-127
//   9      2    playback rate in Hz
//   11     2    pan 0 left, 64 centre, 127 right
//   13     4    memory handle of the sample data (0 after a restore until reloaded)
//   17     4    sample length in bytes (the handle's block size)
//
// SoundSlot (35 bytes; the 64 slots are stored whole, 2240 bytes, in saved games):
//   0      21   head (priority, volume and pan computed from the listener)
//   21     2    base priority (at distance 0)
//   23     2    base volume (at distance 0)
//   25     2    repeat chance: 0 once, 1-99 chance of a restart, 100 loop, above 100 always restart
//   27     4    x (s32)
//   31     4    y (s32)
//
// SoundVoice (9 bytes): u8 in use, u32 owner (game address of the record
// playing on it, 0 when free), u32 the library's sample handle.
//
// MusicTrack (21 bytes): u8 state (0 idle, 1 playing, 2 paused), u16 flags
// (bit 0 owns a wave synthesizer and instrument library), u16 song number,
// u32 song handle, u32 sequence handle, u32 instrument-library handle, u32
// wave synthesizer.
#pragma once

#include <cstddef>
#include <cstdint>

// SoundState flag bits.
constexpr uint8_t SOUND_WANTED = 0x01;
constexpr uint8_t SOUND_INITIALISED = 0x02;
constexpr uint8_t SOUND_MUSIC_DRIVER = 0x04;
constexpr uint8_t SOUND_DIGITAL_DRIVER = 0x08;
constexpr uint8_t SOUND_EFFECTS_ON = 0x10;
constexpr uint8_t SOUND_AMBIENT_ON = 0x20;

// Record states.
constexpr uint8_t SOUND_FREE = 0;
constexpr uint8_t SOUND_WAITING = 1;
constexpr uint8_t SOUND_PLAYING = 2;
constexpr uint8_t SOUND_FINISHED = 3;

// MusicTrack states.
constexpr uint8_t TRACK_IDLE = 0;
constexpr uint8_t TRACK_PLAYING = 1;
constexpr uint8_t TRACK_PAUSED = 2;

constexpr uint16_t SOUND_LOOP_FLAG = 0x0001;       // record flags: loop forever
constexpr uint16_t TRACK_SYNTHESIZER_FLAG = 0x0001;  // track flags

constexpr int SOUND_VOICES = 12;
constexpr int SOUND_EFFECT_CHANNELS = 8;
constexpr int SOUND_SLOTS = 64;
constexpr uint16_t SOUND_NO_SLOT = 0xFFFF;

// The data files.
constexpr uint16_t SOUND_FILE_SONGS = 29;
constexpr uint16_t SOUND_FILE_SAMPLES = 30;
constexpr uint16_t SOUND_FILE_WAVE_LIBRARIES = 31;

// "Sound" error codes.
constexpr uint16_t SOUND_ERR_ILLEGAL_CODE = 0;
constexpr uint16_t SOUND_ERR_AIL = 1;
constexpr uint16_t SOUND_ERR_FILE = 2;

// The loop count that makes the platform repeat a sample endlessly: its count
// is the number of extra repetitions (0 plays once), so the game's "loop
// forever" is passed as -1.
constexpr int32_t SOUND_SAMPLE_LOOP_FOREVER = -1;

#pragma pack(push, 1)
struct SoundRecordHead {
    uint8_t state;
    uint16_t flags;
    uint16_t priority;
    uint16_t sample_number;
    uint16_t volume;
    uint16_t rate;
    uint16_t pan;
    uint32_t sample_handle;
    uint32_t sample_length;
};

struct EffectChannel {
    SoundRecordHead head;
};

struct SoundSlot {
    SoundRecordHead head;
    uint16_t base_priority;
    uint16_t base_volume;
    uint16_t repeat_chance;
    int32_t x;
    int32_t y;
};

struct SoundVoice {
    uint8_t in_use;
    uint32_t owner;
    uint32_t sample;
};

struct MusicTrack {
    uint8_t state;
    uint16_t flags;
    uint16_t song_number;
    uint32_t song_handle;
    uint32_t sequence;
    uint32_t wave_library;
    uint32_t synthesizer;
};

struct SoundStateRecord {
    uint8_t flags;
    uint32_t digital_driver;
    uint32_t music_driver;
    uint16_t music_volume;
    uint16_t effects_volume;
    int32_t listener_x;
    int32_t listener_y;
    uint16_t listener_angle;
    int32_t hearing_range;
    uint16_t update_counter;
    SoundVoice voices[SOUND_VOICES];
    EffectChannel channels[SOUND_EFFECT_CHANNELS];
    SoundSlot slots[SOUND_SLOTS];
    MusicTrack ambient_track;
    MusicTrack once_track;
    MusicTrack main_track;
};
#pragma pack(pop)

static_assert(sizeof(SoundRecordHead) == 21);
static_assert(offsetof(SoundRecordHead, priority) == 3);
static_assert(offsetof(SoundRecordHead, sample_number) == 5);
static_assert(offsetof(SoundRecordHead, volume) == 7);
static_assert(offsetof(SoundRecordHead, rate) == 9);
static_assert(offsetof(SoundRecordHead, pan) == 11);
static_assert(offsetof(SoundRecordHead, sample_handle) == 13);
static_assert(offsetof(SoundRecordHead, sample_length) == 17);
static_assert(sizeof(EffectChannel) == 21);
static_assert(sizeof(SoundSlot) == 35);
static_assert(offsetof(SoundSlot, base_priority) == 21);
static_assert(offsetof(SoundSlot, base_volume) == 23);
static_assert(offsetof(SoundSlot, repeat_chance) == 25);
static_assert(offsetof(SoundSlot, x) == 27);
static_assert(offsetof(SoundSlot, y) == 31);
static_assert(sizeof(SoundVoice) == 9);
static_assert(sizeof(MusicTrack) == 21);
static_assert(offsetof(SoundStateRecord, music_driver) == 5);
static_assert(offsetof(SoundStateRecord, voices) == 29);
static_assert(offsetof(SoundStateRecord, slots) == 305);
static_assert(offsetof(SoundStateRecord, ambient_track) == 2545);
static_assert(sizeof(SoundStateRecord) == 2608);

// Size of the stored slot array in a saved game.
constexpr uint32_t SOUND_SLOTS_SIZE = SOUND_SLOTS * sizeof(SoundSlot);
static_assert(SOUND_SLOTS_SIZE == 2240);

extern SoundStateRecord SoundState;

// The sound-library calls the module makes, in one table. Sound_library
// points at the AIL_ calls of the platform (Sound_library_AIL); tests put a
// recording table in its place.
struct SoundLibrary {
    void (*set_GTL_filename_prefix)(uint32_t prefix);
    int32_t (*install_MDI_INI)(uint32_t driver_field);
    int32_t (*install_DIG_INI)(uint32_t driver_field);
    void (*uninstall_MDI_driver)(uint32_t driver);
    void (*uninstall_DIG_driver)(uint32_t driver);
    int32_t (*set_preference)(uint32_t number, int32_t value);
    void (*set_digital_master_volume)(uint32_t driver, int32_t volume);
    uint32_t (*allocate_sequence_handle)(uint32_t driver);
    void (*release_sequence_handle)(uint32_t sequence);
    int32_t (*init_sequence)(uint32_t sequence, uint32_t data, int32_t number);
    void (*start_sequence)(uint32_t sequence);
    void (*stop_sequence)(uint32_t sequence);
    void (*resume_sequence)(uint32_t sequence);
    void (*end_sequence)(uint32_t sequence);
    void (*set_sequence_volume)(uint32_t sequence, int32_t volume, int32_t ms);
    void (*set_sequence_loop_count)(uint32_t sequence, int32_t count);
    int32_t (*sequence_status)(uint32_t sequence);
    uint32_t (*create_wave_synthesizer)(uint32_t digital, uint32_t music, uint32_t library, int32_t polyphony);
    void (*destroy_wave_synthesizer)(uint32_t synthesizer);
    uint32_t (*allocate_sample_handle)(uint32_t driver);
    void (*release_sample_handle)(uint32_t sample);
    void (*init_sample)(uint32_t sample);
    void (*set_sample_address)(uint32_t sample, uint32_t data, uint32_t length);
    void (*set_sample_volume)(uint32_t sample, int32_t volume);
    void (*set_sample_playback_rate)(uint32_t sample, uint32_t rate);
    void (*set_sample_pan)(uint32_t sample, int32_t pan);
    void (*set_sample_loop_count)(uint32_t sample, int32_t count);
    void (*start_sample)(uint32_t sample);
    void (*end_sample)(uint32_t sample);
    int32_t (*sample_status)(uint32_t sample);
};
extern const SoundLibrary Sound_library_AIL;
extern const SoundLibrary* Sound_library;

// ---- Start-up, volumes, switches -----------------------------------------

// 1 when ready (also without sound), 0 after a driver error (error 1; the
// current directory is back at the game directory).
uint16_t Init_sound();
// Safe when the module never started.
void Exit_sound();
void Set_music_volume(uint16_t volume);    // main and song-once tracks
void Set_effects_volume(uint16_t volume);  // digital master volume (the ambient track plays at it)
void Pause_sound();   // Pause_music, Disable_sound_effects
void Resume_sound();  // Resume_music, Enable_sound_effects
void Pause_music();
void Resume_music();
void Enable_sound_effects();
void Disable_sound_effects();
void Enable_ambient_sounds();
void Disable_ambient_sounds();
// Once per display refresh: frees the song-once track when it has played
// through, then Update_sound_effects.
void Update_sound();
void Push_sound_error(uint16_t code);
// Gives one load of sound data back. Samples and songs are shared loads
// (Load_subfile), and the memory manager ignores a free while the block is
// claimed: when another record or track still plays the same load, its
// claims are set aside for the free, so that every load is given back.
void Free_sound_data(uint32_t handle);
// The error stack's printer of "Sound" entries: a code above 2 prints code 0.
void Print_sound_error(uint32_t out, uint32_t data, uint32_t space);

// ---- Music ----------------------------------------------------------------

// Song n on the main track, looping; the song it already plays (also
// paused) goes on undisturbed; 0 silences.
void Start_song(uint16_t n);
// Song n with instrument library n on the ambient track's wave synthesizer,
// looping, at the effects volume; 0 silences.
void Play_ambient(uint16_t n);
// Song n on the song-once track, restarted even when it plays already.
void Play_song_once(uint16_t n);
// The game address of a MusicTrack in SoundState.
void Stop_song(uint32_t track);
void Pause_track(uint32_t track);
void Resume_track(uint32_t track);

// ---- Effects and voices ---------------------------------------------------

// Volume 0 means 100, rate 0 means 11000 Hz; variation v moves volume and
// rate by up to v / 2 either way (two draws of the game's rand).
void Play_sound_effect(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t variation, uint16_t rate);
// Test hook, null in the game: told of every Play_sound_effect call with its
// five arguments before anything else, whether sound is up or not.
extern void (*Sound_effect_trace)(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t variation,
                                  uint16_t rate);
// Frozen while a loaded game is being restored (restoring_saved_game).
void Update_sound_effects();
// Records are named by the game address of their head.
void Stop_sound_slot(uint32_t record);     // takes the voice away; state 3
void Release_sound_slot(uint32_t record);  // stops it and frees its data; state 0
void Release_voice(uint16_t voice);
void Stop_all_voices();
void Assign_voices();
void Start_voice(uint32_t record);
void Update_voice(uint32_t record);
// Sort callbacks over the list of record addresses at `list`: a pair is out
// of order when a's priority is lower than b's, or equal while b plays.
int16_t Compare_voice_priority(int32_t a, int32_t b, uint32_t list);
void Swap_voice_entries(int32_t a, int32_t b, uint32_t list);

// ---- Positional sounds ----------------------------------------------------

// The slot number, or SOUND_NO_SLOT. Needs the drivers, not ambient sounds on.
uint16_t Start_ambient_sound(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t repeat_chance,
                             uint16_t rate, int32_t x, int32_t y);
void Stop_ambient_sound_at(int32_t x, int32_t y);  // every slot at exactly (x, y)
void Release_ambient_sound(uint16_t slot);
void Set_listener_position(int32_t x, int32_t y, uint16_t angle);
void Update_positional_sounds();
// The game address of 2240 stored bytes (64 slots) of a saved game.
void Restore_sound_slots(uint32_t stored);
// At every map start: reloads the restored slots' samples while a loaded game
// is being restored, else ends the previous map's sounds; range 0 becomes 1.
void Restore_ambient_sounds(int32_t hearing_range);
