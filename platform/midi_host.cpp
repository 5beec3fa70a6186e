// MIDI plug-in host of the first kind: a plug-in renders each sequence's MIDI
// file to PCM; slots 0 and 2 are plug-in slots, slot 1 the XMI slot.
#include "platform/midi_host.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/midi_slot.h"
#include "platform/xmi_convert.h"
#include "platform/xmi_player.h"
#include "plugins/midi_plugin.h"

namespace {

// Plays the game's music by letting a loaded plug-in render it to PCM ahead of time. Startup loads
// the plug-in, makes the slots, starts the feeder and then installs the music hook; Shutdown stops
// hook and feeder before it frees what they use. init_sequence converts the game's data to a MIDI
// file and opens it as the slot's song, the feeder fills the slot's buffers from it, and the hook
// mixes them. The other sequence calls mainly change the slot's state under its lock, and the
// feeder acts on that at its next visit.
MidiHostCore host{"midi"};
midi_plugin_functions functions;
// Last volume sent to the plug-in. One value serves both plug-in slots because set_master_volume
// takes no song; Startup resets it to -1 so that the first fill sends the volume to the new
// plug-in.
int32_t last_plugin_volume = -1;

// A plug-in may serve every song from one synthesizer (the OPL3 one does), so
// its calls for two slots must not overlap: the feeder renders one slot while
// the game thread opens, rewinds or closes another. Every call into the
// plug-in holds this lock, always taken after the slot's own lock and never
// held while waiting for one.
SDL_mutex* plugin_mutex = nullptr;

struct PluginLock {
    PluginLock() { SDL_LockMutex(plugin_mutex); }
    ~PluginLock() { SDL_UnlockMutex(plugin_mutex); }
    PluginLock(const PluginLock&) = delete;
    PluginLock& operator=(const PluginLock&) = delete;
};

// Whole frames, at most the request: the count is the plug-in's output and
// decides how much of the buffer the hook reads.
int rendered(int64_t n, int request) {
    // An error or an empty result counts as 0 bytes. A count of 1023 becomes 1020: the hook
    // consumes whole 4-byte frames, and MidiHost_MixFrames would never get past a rest of 1 to 3
    // bytes.
    if (n <= 0) return 0;
    if (n > request) n = request;
    return int(n) & ~3;
}

// Renders the next buffer of a plug-in slot and returns its bytes; the caller holds the slot's
// lock. With at_end false (the first buffer after a start) a short count is returned as it is, and
// the song's end is dealt with at the next visit.
int fill_plugin(MidiHostCore& h, _midi_slot_* s, bool at_end) {
    PluginLock lock;
    // Volume changes take effect here, once per buffer. When the two plug-in slots have different
    // volumes, each fill sends its own again before rendering.
    const int32_t volume = Game_PluginVolume(s->volume, Game_MusicMasterVolume);
    if (volume != last_plugin_volume) {
        functions.set_master_volume(unsigned(volume));
        last_plugin_volume = volume;
    }
    int16_t* buffer = MidiSlot_WriteBuffer(s);
    int n = rendered(functions.get_data(s->song, buffer, MIDI_BUFFER_BYTES), MIDI_BUFFER_BYTES);
    if (!at_end) return n;
    // A short count is the song's end: rewind, and while it loops go on
    // filling the same buffer from the start, so that no gap is heard.
    while (n < MIDI_BUFFER_BYTES) {
        functions.rewind_midi(s->song);
        // loop_count holds the passes still to play, this one included. From 3 it goes to 2 and 1
        // at the first two ends, and the third end sets ended; 0 is left alone and loops without
        // end.
        if (s->loop_count == 1) {
            s->ended = 1;
            break;
        }
        if (s->loop_count > 1) s->loop_count--;
        // n counts bytes and buffer counts 16-bit samples, hence n / 2. As n is a multiple of 4,
        // the new pass begins on a left sample.
        const int more = rendered(functions.get_data(s->song, buffer + n / 2, MIDI_BUFFER_BYTES - n),
                                  MIDI_BUFFER_BYTES - n);
        // A song that gives nothing from its start waits for the next visit.
        if (more == 0) break;
        n += more;
    }
    return n;
}

// The filler handed to MidiSlot_Serve; it picks the renderer by the kind of slot.
int fill(MidiHostCore& h, _midi_slot_* s, bool at_end) {
    return s->xmi ? MidiSlot_FillXmi(h, s, at_end) : fill_plugin(h, s, at_end);
}

// Closes the slot's song if it has one. The caller holds the slot's lock, or the feeder has
// already been joined as in Shutdown.
void close_song(_midi_slot_* s) {
    PluginLock lock;
    if (s->song) functions.close_midi(s->song);
    s->song = nullptr;
}

// Frees the converted MIDI file, which the sequence owns. Release and init close the song first,
// because it was opened from these bytes.
void free_midi(_AIL_sequence* S) {
    std::free(S->midi);
    S->midi = nullptr;
    S->midi_length = 0;
}

}  // namespace

// Serves every slot about each 10 ms. The first pass only tries the locks, so that a slot held by
// the game thread does not delay the others; the second pass waits for those that were busy.
int MidiPlugin_FeederThread(void* data) {
    MidiHostCore& h = *static_cast<MidiHostCore*>(data);
    while (!h.exit) {
        bool busy[MIDI_SLOTS] = {};
        for (int i = 0; i < MIDI_SLOTS; i++) {
            _midi_slot_* s = &h.slots[i];
            if (SDL_SemTryWait(s->semaphore) != 0) {
                busy[i] = true;
                continue;
            }
            if (!h.exit) MidiSlot_Serve(h, s, fill);
            SDL_SemPost(s->semaphore);
        }
        for (int i = 0; i < MIDI_SLOTS && !h.exit; i++) {
            if (!busy[i]) continue;
            _midi_slot_* s = &h.slots[i];
            SDL_SemWait(s->semaphore);
            // exit is tested again after the wait because MidiHost_StopThread posts the semaphores
            // to wake this thread, and nothing may be rendered then.
            if (!h.exit) MidiSlot_Serve(h, s, fill);
            SDL_SemPost(s->semaphore);
        }
        SDL_Delay(10);
    }
    return 0;
}

// The user pointer is ignored; the mix works from host alone.
void MidiPlugin_MixMusic(void*, uint8_t* stream, int len) { MidiHost_Mix(host, stream, len); }

const _midi_slot_* MidiPlugin_Slot(int i) { return i >= 0 && i < MIDI_SLOTS ? &host.slots[i] : nullptr; }

// Each failure undoes the steps before it. The hook comes last, when slots and feeder are ready.
int MidiPlugin_Startup() {
    last_plugin_volume = -1;
    host.last_xmi_volume = -1;
    static const char* const files[] = {"synth-wildmidi.so", "synth-bassmidi.so", "synth-adlmidi.so"};
    if (Game_MidiSubsystem < 1 || Game_MidiSubsystem > 3) {
        MidiHost_Print(host, "%s: error: %s\n", "unknown plugin");
        return 1;
    }
    void* entry = nullptr;
    const int loaded = MidiHost_Load(host, files[Game_MidiSubsystem - 1], "initialize_midi_plugin", &entry);
    if (loaded != 0) return loaded;

    // Made once and kept across Shutdown for the next start-up. It must exist before the feeder
    // runs, since each render locks it.
    if (!plugin_mutex) plugin_mutex = SDL_CreateMutex();
    if (!plugin_mutex) {
        MidiHost_Print(host, "%s: error: %s\n", "failed to create thread");
        MidiHost_CloseLibrary(host);
        return 5;
    }
    midi_plugin_parameters parameters{};
    parameters.soundfont_path = Game_SoundFontPath;
    parameters.opl3_emulator = Game_OPL3Emulator;
    parameters.resampling_quality = Game_ResamplingQuality;
    parameters.sampling_rate = Game_AudioRate;
    // Emptied first, so that an entry the plug-in does not fill in stays null and is caught below.
    functions = midi_plugin_functions{};
    const int r = reinterpret_cast<initialize_midi_plugin_type>(entry)(0, &parameters, &functions);
    // A table with a hole would be called through later: refuse it as well.
    if (r != 0 || !functions.set_master_volume || !functions.open_buffer || !functions.get_data ||
        !functions.rewind_midi || !functions.close_midi || !functions.shutdown_plugin) {
        MidiHost_Print(host, "%s: error: %s\n", "failed to initialize plugin");
        // A plug-in that reported success but left a hole is initialised, so it is shut down
        // before its code is unloaded.
        if (r == 0 && functions.shutdown_plugin) functions.shutdown_plugin();
        MidiHost_CloseLibrary(host);
        return 4;
    }
    if (!MidiHost_MakeSlots(host) || !MidiHost_StartThread(host, MidiPlugin_FeederThread)) {
        MidiHost_Print(host, "%s: error: %s\n", "failed to create thread");
        // Also right after a partial MidiHost_MakeSlots: semaphores not made are null and are
        // skipped.
        MidiHost_FreeSlots(host);
        functions.shutdown_plugin();
        MidiHost_CloseLibrary(host);
        return 5;
    }
    // From here on MidiHost_Allocate gives out slots and MidiXmi_Create makes a player.
    host.running = true;
    Mix_HookMusic(MidiPlugin_MixMusic, host.staging);
    MidiHost_Print(host, "%s: OK\n", "");
    return 0;
}

void MidiPlugin_Restore() {
    if (host.running) Mix_HookMusic(MidiPlugin_MixMusic, host.staging);
}

// Does nothing unless the host runs, so a second call is harmless.
void MidiPlugin_Shutdown() {
    if (!host.running) return;
    // After this neither hook nor feeder touches the slots, so the loop below needs no slot locks.
    MidiHost_StopThread(host);
    host.running = false;
    for (int i = 0; i < MIDI_SLOTS; i++) {
        _midi_slot_* s = &host.slots[i];
        if (s->xmi) xmi_player_close(host.player);
        else close_song(s);
        // The sequence's own slot pointer stays set. A later release still works through it: the
        // song is null, the missing semaphore makes the lock a no-op, and the MIDI file is freed
        // there.
        s->sequence = nullptr;
    }
    xmi_player_destroy(host.player);
    host.player = nullptr;
    MidiHost_FreeSlots(host);
    // Songs are closed before this call, and the library goes last because these functions live in
    // it.
    functions.shutdown_plugin();
    functions = midi_plugin_functions{};
    MidiHost_CloseLibrary(host);
}

// ---- Sequence calls -----------------------------------------------------------------------

void MidiPlugin_AIL_allocate_sequence_handle2(_AIL_sequence* S) { MidiHost_Allocate(host, S); }

// Gives the slot back: the song is closed, its MIDI file freed, and clearing s->sequence lets
// MidiHost_Allocate hand the slot out again.
void MidiPlugin_AIL_release_sequence_handle(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) {
        MidiSlotless_Stop(S);
        free_midi(S);
        return;
    }
    MidiSlotLock lock(s);
    MidiSlot_Stop(s);
    s->ended = 0;
    if (s->xmi) MidiXmi_Release(host, s);
    else close_song(s);
    free_midi(S);
    s->sequence = nullptr;
    S->slot = nullptr;
}

int32_t MidiPlugin_AIL_init_sequence(_AIL_sequence* S, const void* data, int32_t number) {
    _midi_slot_* s = S->slot;
    // Comes first because a handle without a slot needs its data recorded too, and because
    // data_extent, which bounds the conversion below, is set here.
    MidiHost_Bind(S, data, number);
    if (!s) {
        MidiSlotless_Stop(S);
        return 1;
    }
    MidiSlotLock lock(s);
    MidiSlot_Stop(s);
    s->ended = 0;
    if (s->xmi) xmi_player_close(host.player);
    else close_song(s);
    free_midi(S);
    // Volume and loop count start at 0, silent and endless, so the game has to set both after each
    // init.
    s->volume = 0;
    s->loop_count = 0;
    const auto* file = static_cast<const uint8_t*>(data);
    if (s->xmi) {
        MidiXmi_Init(host, s, file, S->data_extent, number);
    } else if (file) {
        S->midi = xmi2mid(file, S->data_extent, uint32_t(number), &S->midi_length);
        // If the conversion gave nothing, song stays null and MidiSlot_Serve skips the slot; the
        // result is still 1.
        if (S->midi) {
            PluginLock plugin;
            s->song = functions.open_buffer(S->midi, int64_t(S->midi_length));
        }
    }
    return 1;
}

// Does not rewind: end_sequence, and fill_plugin at the song's end, have already done so.
void MidiPlugin_AIL_start_sequence(_AIL_sequence* S) {
    if (!S->slot) return MidiSlotless_Play(S);
    MidiSlotLock lock(S->slot);
    MidiSlot_Start(S->slot);
}

// Pauses without a flush; the buffers already rendered stay for resume.
void MidiPlugin_AIL_stop_sequence(_AIL_sequence* S) {
    if (!S->slot) return MidiSlotless_Pause(S);
    MidiSlotLock lock(S->slot);
    MidiSlot_Pause(S->slot);
}

void MidiPlugin_AIL_resume_sequence(_AIL_sequence* S) {
    if (!S->slot) return MidiSlotless_Play(S);
    MidiSlotLock lock(S->slot);
    MidiSlot_Resume(S->slot);
}

// Drops the rendered buffers and rewinds, so that the next start begins at the song's start.
void MidiPlugin_AIL_end_sequence(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) return MidiSlotless_Stop(S);
    MidiSlotLock lock(s);
    MidiSlot_Stop(s);
    if (!s->xmi) {
        PluginLock plugin;
        functions.rewind_midi(s->song);
    }
}

// Only stored here; the next fill applies it, so buffers already rendered keep the old volume. The
// last argument is ignored.
void MidiPlugin_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t) {
    if (!S->slot) return;
    MidiSlotLock lock(S->slot);
    S->slot->volume = volume;
}

void MidiPlugin_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count) {
    _midi_slot_* s = S->slot;
    if (!s) return;
    MidiSlotLock lock(s);
    s->loop_count = count;
    // The XMI player counts its own loops and must be told; plug-in songs read s->loop_count when
    // they end.
    if (s->xmi) MidiXmi_SetLoopCount(host, s, count);
}

int32_t MidiPlugin_AIL_sequence_status(_AIL_sequence* S) { return MidiSequence_Status(S); }

_xmi_player* MidiPlugin_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer*, const void* wave_library) {
    return MidiXmi_Create(host, wave_library);
}

void MidiPlugin_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer*) { MidiXmi_Destroy(host); }
