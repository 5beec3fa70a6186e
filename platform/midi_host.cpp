// MIDI plug-in hosts: a plain first version without plug-ins (music stays
// off when a plug-in subsystem is chosen).
#include "platform/midi_host.h"

int MidiPlugin_Startup() { return 2; }
void MidiPlugin_Restore() {}
void MidiPlugin_Shutdown() {}

int MidiPlugin2_Startup() { return 2; }
void MidiPlugin2_Restore() {}
void MidiPlugin2_Shutdown() {}
