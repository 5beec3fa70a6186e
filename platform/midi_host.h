// MIDI plug-in hosts of the first kind (PCM-rendering plug-ins, MIDI
// subsystems 1 to 3) and the second kind (device plug-ins, above 10).
#pragma once

// 0 on success, 1 to 5 on failure (a failure turns Music off).
int MidiPlugin_Startup();
void MidiPlugin_Restore();
void MidiPlugin_Shutdown();

int MidiPlugin2_Startup();
void MidiPlugin2_Restore();
void MidiPlugin2_Shutdown();
