// MIDI plug-in hosts: a plain first version without plug-ins (music stays
// off when a plug-in subsystem is chosen).
#include "platform/midi_host.h"

#include "platform/ail_sequence_record.h"

int MidiPlugin_Startup() { return 2; }
void MidiPlugin_Restore() {}
void MidiPlugin_Shutdown() {}

int MidiPlugin2_Startup() { return 2; }
void MidiPlugin2_Restore() {}
void MidiPlugin2_Shutdown() {}

// ---- Sequence calls: handles without a slot --------------------------------------

namespace {

void slotless_init(_AIL_sequence* S) { S->status = AIL_SEQ_STOPPED; }
void slotless_start(_AIL_sequence* S) { S->status = AIL_SEQ_PLAYING; }
void slotless_stop(_AIL_sequence* S) {
    if (S->status == AIL_SEQ_PLAYING) S->status = AIL_SEQ_PAUSED;
}

}  // namespace

void MidiPlugin_AIL_allocate_sequence_handle2(_AIL_sequence*) {}
void MidiPlugin_AIL_release_sequence_handle(_AIL_sequence* S) { slotless_init(S); }
int32_t MidiPlugin_AIL_init_sequence(_AIL_sequence* S, const void*, int32_t) {
    slotless_init(S);
    return 1;
}
void MidiPlugin_AIL_start_sequence(_AIL_sequence* S) { slotless_start(S); }
void MidiPlugin_AIL_stop_sequence(_AIL_sequence* S) { slotless_stop(S); }
void MidiPlugin_AIL_resume_sequence(_AIL_sequence* S) { slotless_start(S); }
void MidiPlugin_AIL_end_sequence(_AIL_sequence* S) { slotless_init(S); }
void MidiPlugin_AIL_set_sequence_volume(_AIL_sequence*, int32_t, int32_t) {}
void MidiPlugin_AIL_set_sequence_loop_count(_AIL_sequence*, int32_t) {}
int32_t MidiPlugin_AIL_sequence_status(_AIL_sequence* S) { return AIL_SequenceStatusCode(S->status); }
_xmi_player* MidiPlugin_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer*, const void*) { return nullptr; }
void MidiPlugin_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer*) {}

void MidiPlugin2_AIL_allocate_sequence_handle2(_AIL_sequence*) {}
void MidiPlugin2_AIL_release_sequence_handle(_AIL_sequence* S) { slotless_init(S); }
int32_t MidiPlugin2_AIL_init_sequence(_AIL_sequence* S, const void*, int32_t) {
    slotless_init(S);
    return 1;
}
void MidiPlugin2_AIL_start_sequence(_AIL_sequence* S) { slotless_start(S); }
void MidiPlugin2_AIL_stop_sequence(_AIL_sequence* S) { slotless_stop(S); }
void MidiPlugin2_AIL_resume_sequence(_AIL_sequence* S) { slotless_start(S); }
void MidiPlugin2_AIL_end_sequence(_AIL_sequence* S) { slotless_init(S); }
void MidiPlugin2_AIL_set_sequence_volume(_AIL_sequence*, int32_t, int32_t) {}
void MidiPlugin2_AIL_set_sequence_loop_count(_AIL_sequence*, int32_t) {}
int32_t MidiPlugin2_AIL_sequence_status(_AIL_sequence* S) { return AIL_SequenceStatusCode(S->status); }
_xmi_player* MidiPlugin2_AIL_create_wave_synthesizer2(_AIL_wave_synthesizer*, const void*) { return nullptr; }
void MidiPlugin2_AIL_destroy_wave_synthesizer2(_AIL_wave_synthesizer*) {}
