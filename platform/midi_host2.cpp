// MIDI plug-in host of the second kind: the plug-in plays the MIDI files of
// the device slots (0 and 2) on its own thread, one at a time; the XMI slot
// (slot 1) is rendered and mixed as in the first kind.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>

#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/midi_host.h"
#include "platform/midi_slot.h"
#include "platform/xmi_convert.h"
#include "platform/xmi_player.h"
#include "plugins/midi_plugin2.h"

namespace {

// Hands whole MIDI files to a plug-in that plays them itself, and renders only the XMI slot to
// PCM. The plug-in plays one file at a time, so slots 0 and 2 compete for it: current names the
// slot that has it, and may_take_over decides who may claim it. A slot that has to wait is marked
// playing but makes no sound until a later start or resume call finds the way free. The feeder and
// the music hook work as in the first host, but only the XMI slot ever has buffers.
MidiHostCore host{"midi2"};
midi_plugin2_functions functions;
// Keeps pointing at a slot after its end call; the stopped state is what lets another slot take
// over. The feeder does not use it.
_midi_slot_* current = nullptr;  // the device slot whose MIDI file the plug-in plays

const char* const DISPLAY_TEXT = "  V  E  L  M  O  R";

// Only the low 8 bits are passed on.
unsigned device_volume(const _midi_slot_* s) {
    return unsigned(Game_PluginVolume(s->volume, Game_MusicMasterVolume)) & 0xFF;
}

// Slot 0 has priority and interrupts slot 2 at any time. Slot 2 gets the plug-in only when nobody
// has it or its holder is stopped; a paused slot 0 still keeps it. Callers test for s == current
// themselves.
bool may_take_over(const _midi_slot_* s) {
    return !current || s == &host.slots[0] || current->state == AIL_SEQ_STOPPED;
}

// Makes s current and plays its MIDI file from the start.
void play(_midi_slot_* s) {
    // The slot that had the plug-in before keeps its state. If slot 0 interrupts a playing slot 2,
    // slot 2 still reads as playing and starts over when a later start or resume call may take
    // over.
    current = s;
    functions.halt();
    s->state = AIL_SEQ_STOPPED;
    const _AIL_sequence* S = s->sequence;
    // Without a converted file the slot is current but stopped, so it does not block the other
    // one.
    if (!S->midi) return;
    functions.set_volume(device_volume(s));
    // The plug-in gets the repeats after the first pass: a loop count of 3 gives 2, 1 gives 0, and
    // 0 (endless) gives -1.
    functions.play(S->midi, int64_t(S->midi_length), s->loop_count - 1);
    s->state = AIL_SEQ_PLAYING;
}

// Release and init halt the plug-in first when this slot is current, since it may be playing these
// very bytes.
void free_midi(_AIL_sequence* S) {
    std::free(S->midi);
    S->midi = nullptr;
    S->midi_length = 0;
}

bool is_xmi(const _midi_slot_* s) { return s == &host.slots[MIDI_XMI_SLOT]; }

}  // namespace

// Serves only the XMI slot, so it can simply wait for the lock; the device slots are driven
// directly by the game's calls. The post in MidiHost_StopThread ends the wait, and exit is tested
// again before rendering.
int MidiPlugin2_FeederThread(void* data) {
    MidiHostCore& h = *static_cast<MidiHostCore*>(data);
    _midi_slot_* s = &h.slots[MIDI_XMI_SLOT];
    while (!h.exit) {
        SDL_SemWait(s->semaphore);
        if (!h.exit) MidiSlot_Serve(h, s, MidiSlot_FillXmi);
        SDL_SemPost(s->semaphore);
        SDL_Delay(10);
    }
    return 0;
}

void MidiPlugin2_MixMusic(void*, uint8_t* stream, int len) { MidiHost_Mix(host, stream, len); }

const _midi_slot_* MidiPlugin2_Slot(int i) { return i >= 0 && i < MIDI_SLOTS ? &host.slots[i] : nullptr; }

// Loads the plug-in for subsystem 13 or 23, checks its function table, then makes slots and feeder
// and installs the hook. Each failure undoes the steps before it.
int MidiPlugin2_Startup() {
    host.last_xmi_volume = -1;
    if (Game_MidiSubsystem != 13 && Game_MidiSubsystem != 23) {
        MidiHost_Print(host, "%s: error: %s\n", "unknown plugin");
        return 1;
    }
    void* entry = nullptr;
    const int loaded = MidiHost_Load(host, "synth2-coremidi.so", "initialize_midi_plugin2", &entry);
    if (loaded != 0) return loaded;

    midi_plugin2_parameters parameters{};
    parameters.midi_device = Game_MidiDevice;
    // The same plug-in serves both subsystems; 23 passes type 2 and 13 passes type 0.
    parameters.midi_type = Game_MidiSubsystem == 23 ? 2 : 0;
    parameters.mt32_delay = Game_MT32DelaySysex;
    parameters.mt32_display_text = DISPLAY_TEXT;
    // Emptied first, so that a function the plug-in does not fill in is null and found by the
    // check below.
    functions = midi_plugin2_functions{};
    const int r = reinterpret_cast<initialize_midi_plugin2_type>(entry)(&parameters, &functions);
    if (r != 0 || !functions.play || !functions.pause_0 || !functions.resume || !functions.halt ||
        !functions.set_volume || !functions.set_loop_count || !functions.shutdown_plugin) {
        MidiHost_Print(host, "%s: error: %s\n", "failed to initialize plugin");
        // Initialised but incomplete: it is shut down before its library is closed.
        if (r == 0 && functions.shutdown_plugin) functions.shutdown_plugin();
        MidiHost_CloseLibrary(host);
        return 4;
    }
    current = nullptr;
    if (!MidiHost_MakeSlots(host) || !MidiHost_StartThread(host, MidiPlugin2_FeederThread)) {
        MidiHost_Print(host, "%s: error: %s\n", "failed to create thread");
        MidiHost_FreeSlots(host);
        functions.shutdown_plugin();
        MidiHost_CloseLibrary(host);
        return 5;
    }
    host.running = true;
    Mix_HookMusic(MidiPlugin2_MixMusic, host.staging);
    MidiHost_Print(host, "%s: OK\n", "");
    return 0;
}

void MidiPlugin2_Restore() {
    if (host.running) Mix_HookMusic(MidiPlugin2_MixMusic, host.staging);
}

// Silences the device first, then removes hook and feeder, and only then destroys the player that
// the feeder renders from.
void MidiPlugin2_Shutdown() {
    if (!host.running) return;
    functions.halt();
    MidiHost_StopThread(host);
    host.running = false;
    xmi_player_destroy(host.player);
    host.player = nullptr;
    for (_midi_slot_& s : host.slots) s.sequence = nullptr;
    // Has to be null before functions is emptied: a sequence released after the shutdown would
    // otherwise match current and call halt through a null pointer.
    current = nullptr;
    MidiHost_FreeSlots(host);
    functions.shutdown_plugin();
    functions = midi_plugin2_functions{};
    MidiHost_CloseLibrary(host);
}

// ---- Sequence calls -----------------------------------------------------------------------

void MidiPlugin2_AIL_allocate_sequence_handle2(_AIL_sequence* S) { MidiHost_Allocate(host, S); }

// If this slot holds the plug-in, it is halted before the MIDI file is freed, and current is
// cleared so that the other slot may play.
void MidiPlugin2_AIL_release_sequence_handle(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) {
        MidiSlotless_Stop(S);
        free_midi(S);
        return;
    }
    MidiSlotLock lock(s);
    MidiSlot_Stop(s);
    s->ended = 0;
    if (is_xmi(s)) {
        MidiXmi_Release(host, s);
    } else if (s == current) {
        functions.halt();
        current = nullptr;
    }
    free_midi(S);
    s->sequence = nullptr;
    S->slot = nullptr;
}

// Replaces the slot's music and leaves it stopped, with volume and loop count 0. The plug-in gets
// nothing yet; play hands over the new file on start.
int32_t MidiPlugin2_AIL_init_sequence(_AIL_sequence* S, const void* data, int32_t number) {
    _midi_slot_* s = S->slot;
    MidiHost_Bind(S, data, number);
    if (!s) {
        MidiSlotless_Stop(S);
        return 1;
    }
    MidiSlotLock lock(s);
    MidiSlot_Stop(s);
    s->ended = 0;
    if (is_xmi(s)) xmi_player_close(host.player);
    else if (s == current) functions.halt();
    free_midi(S);
    s->volume = 0;
    s->loop_count = 0;
    const auto* file = static_cast<const uint8_t*>(data);
    if (is_xmi(s)) MidiXmi_Init(host, s, file, S->data_extent, number);
    else if (file) S->midi = xmi2mid(file, S->data_extent, uint32_t(number), &S->midi_length);
    return 1;
}

void MidiPlugin2_AIL_resume_sequence(_AIL_sequence* S);

void MidiPlugin2_AIL_start_sequence(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) return MidiSlotless_Play(S);
    if (is_xmi(s)) {
        MidiSlotLock lock(s);
        return MidiSlot_Start(s);
    }
    // Must come before the lock: resume takes the same semaphore, which is not recursive, and
    // would wait for ever. A paused slot that still holds the plug-in goes on where it was.
    if (s->state == AIL_SEQ_PAUSED && s == current) return MidiPlugin2_AIL_resume_sequence(S);
    MidiSlotLock lock(s);
    // The current slot starts again from the beginning.
    if (s != current && !may_take_over(s)) s->state = AIL_SEQ_PLAYING;  // waits
    else play(s);
}

// Continues in place only if the slot was paused and still holds the plug-in. Otherwise its
// position is lost, and it plays from the start or is marked playing to wait.
void MidiPlugin2_AIL_resume_sequence(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) return MidiSlotless_Play(S);
    MidiSlotLock lock(s);
    if (is_xmi(s)) return MidiSlot_Resume(s);
    switch (s->state) {
        case AIL_SEQ_PAUSED:
            if (s == current) {
                s->state = AIL_SEQ_PLAYING;
                functions.resume();
            } else if (may_take_over(s)) {
                play(s);
            } else {
                s->state = AIL_SEQ_PLAYING;
            }
            break;
        case AIL_SEQ_STOPPED:
            if (s == current || may_take_over(s)) play(s);
            else s->state = AIL_SEQ_PLAYING;
            break;
        case AIL_SEQ_PLAYING:
            // A waiting or interrupted slot gets its turn here once the other has stopped.
            if (s != current && may_take_over(s)) play(s);
            break;
        default: break;
    }
}

// A waiting slot is marked paused without touching the plug-in, which is playing the other slot's
// file.
void MidiPlugin2_AIL_stop_sequence(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) return MidiSlotless_Pause(S);
    MidiSlotLock lock(s);
    if (is_xmi(s)) return MidiSlot_Pause(s);
    if (s->state != AIL_SEQ_PLAYING) return;
    s->state = AIL_SEQ_PAUSED;
    if (s == current) functions.pause_0();
}

// Halts only if this slot holds the plug-in; ending a waiting slot leaves the other's music
// running.
void MidiPlugin2_AIL_end_sequence(_AIL_sequence* S) {
    _midi_slot_* s = S->slot;
    if (!s) return MidiSlotless_Stop(S);
    MidiSlotLock lock(s);
    if (s == current) functions.halt();
    MidiSlot_Stop(s);
}

void MidiPlugin2_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t) {
    _midi_slot_* s = S->slot;
    if (!s) return;
    MidiSlotLock lock(s);
    s->volume = volume;
    // Sent at once, as no buffers lie between. For a waiting or stopped slot the value is stored
    // and play sends it; the XMI slot is never current and takes it at its next fill.
    if (s == current && s->state != AIL_SEQ_STOPPED) functions.set_volume(device_volume(s));
}

void MidiPlugin2_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count) {
    _midi_slot_* s = S->slot;
    if (!s) return;
    MidiSlotLock lock(s);
    s->loop_count = count;
    if (is_xmi(s)) MidiXmi_SetLoopCount(host, s, count);
    else if (s == current && s->state != AIL_SEQ_STOPPED) functions.set_loop_count(count - 1);
}

int32_t MidiPlugin2_AIL_sequence_status(_AIL_sequence* S) { return MidiSequence_Status(S); }

_xmi_player* MidiPlugin2_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer*, const void* wave_library) {
    return MidiXmi_Create(host, wave_library);
}

void MidiPlugin2_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer*) { MidiXmi_Destroy(host); }
