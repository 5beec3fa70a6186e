// Sound module: start-up, shut-down, volumes, pause and resume, the switches,
// the per-frame entry and the "Sound" error entries.
#include "src/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ail.h"
#include "platform/ail_sample.h"
#include "platform/ail_sequence.h"
#include "platform/gamemem.h"
#include "src/main_program.h"
#include "src/xftypes.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"

// Brings the sound library up and down and switches what may play, with all state in the one
// record SoundState. Init_sound clears the record, installs the music and digital drivers and
// allocates the sequence and sample handles; Exit_sound gives them back in reverse, handles before
// their driver. The flag bits link the functions: each switch, pause or library volume change
// first tests the bits it needs and does nothing without them. Calls into the library go through
// the Sound_library table. Failures are pushed on the error stack as a code, which
// Print_sound_error later turns into text.
SoundStateRecord SoundState;

// The entries are matched to SoundLibrary's members by position alone. Many share a signature, so
// two swapped lines, such as start and stop of a sequence, would still compile.
const SoundLibrary Sound_library_AIL = {
    &AIL_set_GTL_filename_prefix,
    &AIL_install_MDI_INI,
    &AIL_install_DIG_INI,
    &AIL_uninstall_MDI_driver,
    &AIL_uninstall_DIG_driver,
    &AIL_set_preference,
    &AIL_set_digital_master_volume,
    &AIL_allocate_sequence_handle,
    &AIL_release_sequence_handle,
    &AIL_init_sequence,
    &AIL_start_sequence,
    &AIL_stop_sequence,
    &AIL_resume_sequence,
    &AIL_end_sequence,
    &AIL_set_sequence_volume,
    &AIL_set_sequence_loop_count,
    &AIL_sequence_status,
    &AIL_create_wave_synthesizer,
    &AIL_destroy_wave_synthesizer,
    &AIL_allocate_sample_handle,
    &AIL_release_sample_handle,
    &AIL_init_sample,
    &AIL_set_sample_address,
    &AIL_set_sample_volume,
    &AIL_set_sample_playback_rate,
    &AIL_set_sample_pan,
    &AIL_set_sample_loop_count,
    &AIL_start_sample,
    &AIL_end_sample,
    &AIL_sample_status,
};
// Change this only while sound is down: handles obtained through one table are later released
// through whichever table is current.
const SoundLibrary* Sound_library = &Sound_library_AIL;

namespace {

const char kModuleName[] = "Sound";
const char kPrefix[] = "VELMSND";
const char kDriversFolder[] = "DRIVERS";
const char kParentFolder[] = "..";
// Indexed by the SOUND_ERR_ codes 0 to 2, so order and kMessageCount must follow those constants.
const char* const kMessages[] = {"Illegal error code.", "AIL error : ", "File could not be loaded."};
constexpr uint16_t kMessageCount = 3;
constexpr uint32_t kPrintLimit = 200;
constexpr int32_t kSequenceDone = 2;

// The error code handed to the stack (which copies it at once).
uint16_t g_error_code;

// Library preferences set between the two driver installations (index, value).
constexpr int32_t kPreferences[][2] = {{3, 30}, {7, 1}, {8, 1}, {1, 11000}};

// True only when all the given bits are set, so a caller can test several conditions in one call.
bool has(uint8_t bits) { return (SoundState.flags & bits) == bits; }

// Game address of a SoundState field, for library calls that store a driver handle there. Built
// from an offset because the packed fields may be unaligned, as music_driver at offset 5 is.
uint32_t state_field(size_t offset) { return Game_ToGame(&SoundState) + uint32_t(offset); }

uint32_t track_address(MusicTrack& t) { return Game_ToGame(&t); }

// A driver installation result: 0 installed (sets bit), 1 not there; any other
// is an error.
bool install_result(int32_t result, uint8_t bit) {
    // A result of 1 leaves the bit clear yet counts as success: start-up goes on, and later calls
    // that need this driver do nothing.
    if (result == 0) SoundState.flags |= bit;
    return result == 0 || result == 1;
}

}  // namespace

// Overwrites flags and handles without releasing anything, so Exit_sound has to run before a
// second call. Volumes set earlier are lost too, as both go back to 127.
uint16_t Init_sound() {
    SoundState.flags = Sound_is_on() ? SOUND_WANTED : 0;
    SoundState.hearing_range = 1;
    SoundState.update_counter = 0;
    SoundState.music_volume = 127;
    SoundState.effects_volume = 127;
    // All zero is the resting state of each record: idle track, free voice, free slot, and no
    // library handle.
    std::memset(&SoundState.main_track, 0, sizeof SoundState.main_track);
    std::memset(&SoundState.ambient_track, 0, sizeof SoundState.ambient_track);
    std::memset(&SoundState.once_track, 0, sizeof SoundState.once_track);
    std::memset(SoundState.voices, 0, sizeof SoundState.voices);
    std::memset(SoundState.channels, 0, sizeof SoundState.channels);
    std::memset(SoundState.slots, 0, sizeof SoundState.slots);
    if (!has(SOUND_WANTED)) return 1;

    const SoundLibrary& ail = *Sound_library;
    ail.set_GTL_filename_prefix(Game_ToGame(kPrefix));
    Change_data_directory(0);
    // Without a DRIVERS folder the game directory stays current: going up
    // from there would leave it.
    const bool in_drivers = DOS_setcurrentdir(Game_ToGame(kDriversFolder)) == 1;
    // Each way out from here on has to call this, or the current directory would stay in DRIVERS
    // and later relative file names would miss.
    auto leave_drivers = [in_drivers] {
        if (in_drivers) DOS_setcurrentdir(Game_ToGame(kParentFolder));
    };

    if (!install_result(ail.install_MDI_INI(state_field(offsetof(SoundStateRecord, music_driver))),
                        SOUND_MUSIC_DRIVER)) {
        Push_sound_error(SOUND_ERR_AIL);
        leave_drivers();
        return 0;
    }
    for (const auto& p : kPreferences) ail.set_preference(uint32_t(p[0]), p[1]);
    if (!install_result(ail.install_DIG_INI(state_field(offsetof(SoundStateRecord, digital_driver))),
                        SOUND_DIGITAL_DRIVER)) {
        Push_sound_error(SOUND_ERR_AIL);
        leave_drivers();
        return 0;
    }
    leave_drivers();

    if (has(SOUND_MUSIC_DRIVER)) {
        // The platform gives the second handle it hands out to the wave
        // synthesizer, which the ambient track uses: main, ambient, once.
        for (MusicTrack* t : {&SoundState.main_track, &SoundState.ambient_track, &SoundState.once_track}) {
            // A failed allocation is reported but does not end start-up; the handle stays 0 and
            // only that track is silent.
            t->sequence = ail.allocate_sequence_handle(SoundState.music_driver);
            if (!t->sequence) Push_sound_error(SOUND_ERR_AIL);
        }
    }
    if (has(SOUND_DIGITAL_DRIVER)) {
        for (SoundVoice& v : SoundState.voices) {
            v.sample = ail.allocate_sample_handle(SoundState.digital_driver);
            if (!v.sample) Push_sound_error(SOUND_ERR_AIL);
        }
    }
    // Set last, once both installations have passed. It can be set with neither driver present, so
    // code that plays something has to test the driver bit as well.
    SoundState.flags |= SOUND_INITIALISED;
    return 1;
}

// Does nothing on a second call, because the first one clears SOUND_INITIALISED.
void Exit_sound() {
    if (!has(SOUND_INITIALISED)) return;
    const SoundLibrary& ail = *Sound_library;
    if (has(SOUND_DIGITAL_DRIVER)) {
        // Playback ends before any sample data is freed, since the library reads that data while a
        // voice plays. The sample handles follow, and the driver they belong to goes last.
        Stop_all_voices();
        for (EffectChannel& c : SoundState.channels)
            if (c.head.state != SOUND_FREE) Release_sound_slot(Game_ToGame(&c));
        for (SoundSlot& s : SoundState.slots)
            if (s.head.state != SOUND_FREE) Release_sound_slot(Game_ToGame(&s));
        for (SoundVoice& v : SoundState.voices) {
            if (v.sample) ail.release_sample_handle(v.sample);
            v.sample = 0;
        }
        ail.uninstall_DIG_driver(SoundState.digital_driver);
        SoundState.digital_driver = 0;
        SoundState.flags &= uint8_t(~SOUND_DIGITAL_DRIVER);
    }
    if (has(SOUND_MUSIC_DRIVER)) {
        MusicTrack* order[] = {&SoundState.main_track, &SoundState.ambient_track, &SoundState.once_track};
        // Runs while SOUND_INITIALISED and the music bit are still set, because the sound
        // operations do nothing once those are gone.
        for (MusicTrack* t : order)
            if (t->state != TRACK_IDLE) Stop_song(track_address(*t));
        for (MusicTrack* t : order) {
            if (t->sequence) ail.release_sequence_handle(t->sequence);
            t->sequence = 0;
        }
        ail.uninstall_MDI_driver(SoundState.music_driver);
        SoundState.music_driver = 0;
        SoundState.flags &= uint8_t(~(SOUND_INITIALISED | SOUND_MUSIC_DRIVER));
    } else {
        SoundState.flags &= uint8_t(~SOUND_INITIALISED);
    }
}

// The value is kept even when no music can play. Idle tracks are skipped.
void Set_music_volume(uint16_t volume) {
    SoundState.music_volume = volume;
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER)) return;
    // The ambient track is left alone: it plays at the effects volume.
    for (MusicTrack* t : {&SoundState.main_track, &SoundState.once_track})
        if (t->state != TRACK_IDLE) Sound_library->set_sequence_volume(t->sequence, volume, 0);
}

void Set_effects_volume(uint16_t volume) {
    SoundState.effects_volume = volume;
    if (has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER))
        Sound_library->set_digital_master_volume(SoundState.digital_driver, volume);
}

void Pause_music() {
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER)) return;
    Pause_track(track_address(SoundState.main_track));
    Pause_track(track_address(SoundState.once_track));
    // The ambient track plays through a wave synthesizer built on the digital driver, so without
    // that driver there is nothing to pause.
    if (has(SOUND_DIGITAL_DRIVER)) Pause_track(track_address(SoundState.ambient_track));
}

void Resume_music() {
    if (!has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER)) return;
    Resume_track(track_address(SoundState.main_track));
    Resume_track(track_address(SoundState.once_track));
    if (has(SOUND_DIGITAL_DRIVER)) Resume_track(track_address(SoundState.ambient_track));
}

void Pause_sound() {
    Pause_music();
    Disable_sound_effects();
}

// One-shot effects cut off by Pause_sound do not return, as their channels were released; music
// goes on from where it stopped.
void Resume_sound() {
    Resume_music();
    Enable_sound_effects();
}

void Enable_sound_effects() {
    if (has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER) && !has(SOUND_EFFECTS_ON)) SoundState.flags |= SOUND_EFFECTS_ON;
}

// Leaves SOUND_AMBIENT_ON as it is, so ambient sounds that were on are still switched on after
// Enable_sound_effects.
void Disable_sound_effects() {
    if (!has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER | SOUND_EFFECTS_ON)) return;
    Stop_all_voices();
    for (EffectChannel& c : SoundState.channels)
        if (c.head.state != SOUND_FREE) Release_sound_slot(Game_ToGame(&c));
    // Slots are only stopped, so that a looping sound can come back.
    for (SoundSlot& s : SoundState.slots)
        if (s.head.state != SOUND_FREE) Stop_sound_slot(Game_ToGame(&s));
    SoundState.flags &= uint8_t(~SOUND_EFFECTS_ON);
}

void Enable_ambient_sounds() {
    if (has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER | SOUND_EFFECTS_ON) && !has(SOUND_AMBIENT_ON))
        SoundState.flags |= SOUND_AMBIENT_ON;
}

// Affects the positional slots only: one-shot effects and the ambient music track keep playing.
void Disable_ambient_sounds() {
    if (!has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER | SOUND_EFFECTS_ON | SOUND_AMBIENT_ON)) return;
    for (SoundSlot& s : SoundState.slots)
        if (s.head.state != SOUND_FREE) Stop_sound_slot(Game_ToGame(&s));
    SoundState.flags &= uint8_t(~SOUND_AMBIENT_ON);
}

void Update_sound() {
    MusicTrack& once = SoundState.once_track;
    // Only a playing track is asked for its status, so a paused song keeps its data and can be
    // resumed. The main and ambient tracks loop and need no such check.
    if (has(SOUND_INITIALISED | SOUND_MUSIC_DRIVER) && once.state == TRACK_PLAYING &&
        Sound_library->sequence_status(once.sequence) == kSequenceDone)
        Stop_song(track_address(once));
    Update_sound_effects();
}

void Free_sound_data(uint32_t handle) {
    // With loads 2 and claims 1, the claim is released, the free takes loads to 1, and the claim
    // is put back for the remaining player. With loads 1 nothing is set aside, so a claim still
    // held makes the manager ignore the free; callers drop their own claim first. The count is
    // copied beforehand because releasing changes the record.
    const MemoryHandle* h = MEM_HandleRecord(handle);
    // A last load claimed by someone else stays, as the manager wants it.
    const uint8_t claims = h && h->loads > 1 ? h->claims : 0;
    // Nothing is allocated in between, so the block stays where it is.
    for (uint8_t i = 0; i < claims; i++) MEM_ReleasePointer(handle);
    MEM_FreeMemory(handle);
    for (uint8_t i = 0; i < claims; i++) MEM_ClaimPointer(handle);
}

// Formats nothing itself: the stack gets the printer, the module name and the two bytes of the
// code, which Print_sound_error reads back as a 16-bit value.
void Push_sound_error(uint16_t code) {
    g_error_code = code;
    ERROR_PushErrorDOS(&Print_sound_error, Game_ToGame(kModuleName), sizeof g_error_code, Game_ToGame(&g_error_code));
}

void Print_sound_error(uint32_t out, uint32_t data, uint32_t space) {
    char* text = static_cast<char*>(Game_ToHost(out));
    if (!text || space == 0) return;
    // Data that cannot be read as two bytes is shown as code 0, like a code of 3 or more.
    const uint8_t* entry = static_cast<const uint8_t*>(Game_ToHostChecked(data, 2));
    uint16_t code = entry ? Game_ReadU16(entry) : SOUND_ERR_ILLEGAL_CODE;
    if (code >= kMessageCount) code = SOUND_ERR_ILLEGAL_CODE;
    // The size includes the ending zero, so at most 199 characters are written. With a space of
    // 20, "AIL error : " takes 12 and leaves 7 for the library's text.
    const uint32_t size = std::min(space, kPrintLimit);
    // The library's text is cut to fit.
    int written = code == SOUND_ERR_AIL ? std::snprintf(text, size, "AIL error : %s", AIL_error)
                                        : std::snprintf(text, size, "%s", kMessages[code]);
    // After a formatting failure the buffer's content is not dependable, so the entry becomes an
    // empty string.
    if (written < 0) text[0] = '\0';
}
