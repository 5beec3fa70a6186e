// MIDI plug-in hosts of the first kind (PCM-rendering plug-ins, MIDI
// subsystems 1 to 3) and the second kind (device plug-ins, above 10).
#pragma once

#include <cstdint>

// 0 on success, 1 to 5 on failure (a failure turns Music off).
int MidiPlugin_Startup();
void MidiPlugin_Restore();
void MidiPlugin_Shutdown();

int MidiPlugin2_Startup();
void MidiPlugin2_Restore();
void MidiPlugin2_Shutdown();

// ---- Sequence calls of the hosts ----------------------------------------------
// Music sequences dispatch here for MIDI subsystems 1 to 10 (MidiPlugin_) and
// above 10 (MidiPlugin2_); see ail_sequence.h. The record is allocated by the
// caller before allocate2 and create2 and freed after release and destroy2.
// Until the hosts serve slots, every handle behaves as one without a slot: it
// keeps only its own status, and no XMI player is made.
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
