// MIDI plug-in hosts of the first kind (PCM-rendering plug-ins, MIDI
// subsystems 1 to 3: synth-wildmidi.so, synth-bassmidi.so, synth-adlmidi.so)
// and the second kind (synth2-coremidi.so, subsystems 13 and 23). Plug-ins
// come from the program's own folder (MidiPlugin_Directory, midi_slot.h).
//
// Each host gives the game's first three sequence handles a slot (slot 1, the
// second handle, is the wave-synthesizer sequence rendered by the XMI
// player), keeps the slots' buffers filled on its thread "midi" and mixes
// them into SDL_mixer's music stream through its music hook. A slot plays its
// loop count of times (0 endlessly) and refills seamlessly across the song's
// end. Plug-in volume: volume * master * 517 / 65536.
#pragma once

#include <cstdint>

// Start-up after the audio device opened: 0 on success, 1 unknown subsystem,
// 2 plug-in not loaded, 3 no entry, 4 entry failed, 5 no thread (a failure
// turns Music off). Messages on the standard error stream, prefixed "midi"
// or "midi2".
int MidiPlugin_Startup();
// Installs the music hook again (after a video took it).
void MidiPlugin_Restore();
void MidiPlugin_Shutdown();

int MidiPlugin2_Startup();
void MidiPlugin2_Restore();
void MidiPlugin2_Shutdown();

// The music hooks (SDL_mixer's audio thread; no lock taken).
void MidiPlugin_MixMusic(void* udata, uint8_t* stream, int len);
void MidiPlugin2_MixMusic(void* udata, uint8_t* stream, int len);
// The feeder threads.
int MidiPlugin_FeederThread(void* host);
int MidiPlugin2_FeederThread(void* host);
// Slot i (0 to 2) of each host, for tests.
struct _midi_slot_;
const _midi_slot_* MidiPlugin_Slot(int i);
const _midi_slot_* MidiPlugin2_Slot(int i);

// ---- Sequence calls of the hosts ----------------------------------------------
// Music sequences dispatch here for MIDI subsystems 1 to 10 (MidiPlugin_) and
// above 10 (MidiPlugin2_); see ail_sequence.h. The record is allocated by the
// caller before allocate2 and create2 and freed after release and destroy2.
// A handle without a slot (Music off, or a fourth handle) keeps only its own
// status; without a running host no XMI player is made.
struct _AIL_sequence;
struct _AIL_wave_synthesizer;
struct _xmi_player;

void MidiPlugin_AIL_allocate_sequence_handle2(_AIL_sequence* S);
void MidiPlugin_AIL_release_sequence_handle(_AIL_sequence* S);
int32_t MidiPlugin_AIL_init_sequence(_AIL_sequence* S, const void* data, int32_t number);
void MidiPlugin_AIL_start_sequence(_AIL_sequence* S);
void MidiPlugin_AIL_stop_sequence(_AIL_sequence* S);
void MidiPlugin_AIL_resume_sequence(_AIL_sequence* S);
void MidiPlugin_AIL_end_sequence(_AIL_sequence* S);
void MidiPlugin_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t ms);
void MidiPlugin_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count);
int32_t MidiPlugin_AIL_sequence_status(_AIL_sequence* S);
_xmi_player* MidiPlugin_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer* W, const void* wave_library);
void MidiPlugin_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer* W);

void MidiPlugin2_AIL_allocate_sequence_handle2(_AIL_sequence* S);
void MidiPlugin2_AIL_release_sequence_handle(_AIL_sequence* S);
int32_t MidiPlugin2_AIL_init_sequence(_AIL_sequence* S, const void* data, int32_t number);
void MidiPlugin2_AIL_start_sequence(_AIL_sequence* S);
void MidiPlugin2_AIL_stop_sequence(_AIL_sequence* S);
void MidiPlugin2_AIL_resume_sequence(_AIL_sequence* S);
void MidiPlugin2_AIL_end_sequence(_AIL_sequence* S);
void MidiPlugin2_AIL_set_sequence_volume(_AIL_sequence* S, int32_t volume, int32_t ms);
void MidiPlugin2_AIL_set_sequence_loop_count(_AIL_sequence* S, int32_t count);
int32_t MidiPlugin2_AIL_sequence_status(_AIL_sequence* S);
_xmi_player* MidiPlugin2_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer* W, const void* wave_library);
void MidiPlugin2_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer* W);
