// Music: the main song, ambient and song-once tracks of SoundState.
//
// An active track (playing or paused) holds its song, and the ambient track
// also its instrument library and wave synthesizer, claimed and locked for
// the library's mixing threads; an idle track holds nothing. A sequence the
// library refuses is given back at once, so a failed start leaves no claim.
#include <cstdint>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/sound.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

bool has(uint8_t bits) { return (SoundState.flags & bits) == bits; }

MusicTrack* track_of(uint32_t track) { return Game_ToHostAs<MusicTrack>(track); }

// Claims a loaded block and locks it for the library; its address.
uint32_t claim_and_lock(uint32_t handle) {
    const uint32_t address = MEM_ClaimPointer(handle);
    BASEMEM_LockRegion(address, MEM_GetBlockSize(handle));
    return address;
}

// Undoes claim_and_lock and gives the load back.
void unlock_and_free(uint32_t handle) {
    BASEMEM_UnlockRegion(MEM_GetPointer(handle), MEM_GetBlockSize(handle));
    MEM_ReleasePointer(handle);
    Free_sound_data(handle);
}

// Steps common to the starts: leaves the track idle, or returns false when it
// goes on as it is (keep_same and the same song active). Song 0 only records
// the silence.
bool clear_for(MusicTrack& t, uint16_t n, bool keep_same) {
    if (t.state != TRACK_IDLE) {
        if (keep_same && t.song_number == n) return false;
        Stop_song(Game_ToGame(&t));
    }
    if (n == 0) {
        t.song_number = 0;
        return false;
    }
    // A track whose sequence handle could not be allocated never plays.
    return t.sequence != 0;
}

// Loads song n; 0 after error 2.
uint32_t load_song(uint16_t n) {
    const uint32_t song = Load_subfile(SOUND_FILE_SONGS, n);
    if (!song) Push_sound_error(SOUND_ERR_FILE);
    return song;
}

// Binds sequence 0 of the claimed song to the track's sequence; on a refusal
// reports error 1 and gives the song back.
bool init_sequence(const MusicTrack& t, uint32_t song) {
    if (Sound_library->init_sequence(t.sequence, claim_and_lock(song), 0) > 0) return true;
    Push_sound_error(SOUND_ERR_AIL);
    unlock_and_free(song);
    return false;
}

// A plain song on the main or song-once track.
bool start_plain(MusicTrack& t, uint16_t n) {
    const uint32_t song = load_song(n);
    if (!song || !init_sequence(t, song)) return false;
    t.flags &= uint16_t(~TRACK_SYNTHESIZER_FLAG);
    t.song_number = n;
    t.song_handle = song;
    t.state = TRACK_PLAYING;
    Sound_library->start_sequence(t.sequence);
    Sound_library->set_sequence_volume(t.sequence, SoundState.music_volume, 0);
    return true;
}

}  // namespace

void Start_song(uint16_t n) {
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER)) return;
    MusicTrack& t = SoundState.main_track;
    if (!clear_for(t, n, true)) return;
    if (start_plain(t, n)) Sound_library->set_sequence_loop_count(t.sequence, 0);
}

void Play_song_once(uint16_t n) {
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER)) return;
    MusicTrack& t = SoundState.once_track;
    if (!clear_for(t, n, false)) return;
    // No loop count: the sequence plays as its initialisation left it, and
    // Update_sound frees the track once the library reports it done.
    start_plain(t, n);
}

void Play_ambient(uint16_t n) {
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER | SOUND_DIGITAL_DRIVER)) return;
    MusicTrack& t = SoundState.ambient_track;
    if (!clear_for(t, n, true)) return;
    const uint32_t song = load_song(n);
    if (!song) return;
    const uint32_t library = Load_subfile(SOUND_FILE_WAVE_LIBRARIES, n);
    if (!library) {
        // A song without its instruments is not played, and not reported.
        Free_sound_data(song);
        ERROR_PopError();
        return;
    }
    const SoundLibrary& ail = *Sound_library;
    const uint32_t synthesizer =
        ail.create_wave_synthesizer(SoundState.digital_driver, SoundState.music_driver, claim_and_lock(library), 4);
    if (!init_sequence(t, song)) {
        if (synthesizer) ail.destroy_wave_synthesizer(synthesizer);
        unlock_and_free(library);
        return;
    }
    t.flags |= TRACK_SYNTHESIZER_FLAG;
    t.song_number = n;
    t.song_handle = song;
    t.wave_library = library;
    t.synthesizer = synthesizer;
    t.state = TRACK_PLAYING;
    ail.start_sequence(t.sequence);
    ail.set_sequence_volume(t.sequence, SoundState.effects_volume, 0);
    ail.set_sequence_loop_count(t.sequence, 0);
}

void Stop_song(uint32_t track) {
    MusicTrack* t = track_of(track);
    if (!t || t->state == TRACK_IDLE) return;
    const SoundLibrary& ail = *Sound_library;
    ail.end_sequence(t->sequence);
    unlock_and_free(t->song_handle);
    t->song_handle = 0;
    if (t->flags & TRACK_SYNTHESIZER_FLAG) {
        if (t->synthesizer) ail.destroy_wave_synthesizer(t->synthesizer);
        t->synthesizer = 0;
        unlock_and_free(t->wave_library);
        t->wave_library = 0;
    }
    t->state = TRACK_IDLE;
}

void Pause_track(uint32_t track) {
    MusicTrack* t = track_of(track);
    if (!t || t->state != TRACK_PLAYING) return;
    Sound_library->stop_sequence(t->sequence);
    t->state = TRACK_PAUSED;
}

void Resume_track(uint32_t track) {
    MusicTrack* t = track_of(track);
    if (!t || t->state != TRACK_PAUSED) return;
    Sound_library->resume_sequence(t->sequence);
    t->state = TRACK_PLAYING;
}
