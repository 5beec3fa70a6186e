// The OPL3 MIDI player that synth-adlmidi drives: a MIDI file sequencer over
// OPL3 voices on one emulated chip, with the GENMIDI bank of the freedoom WAD
// files as bank 0. Results: 0 or a count on success, negative on failure.
#pragma once

#include <cstddef>
#include <cstdint>

struct ADL_MIDIPlayer;

// Version text of the player; it renders at the rate it was started with.
const char* adl_linkedLibraryVersion();

// A player rendering at `sample_rate` Hz (emulator 0, no bank, no song).
ADL_MIDIPlayer* adl_init(long sample_rate);
void adl_close(ADL_MIDIPlayer* player);

// Only one chip is emulated.
int adl_setNumChips(ADL_MIDIPlayer* player, int chips);
// Only the logarithmic model (1) and the default (0) exist; both act alike.
int adl_setVolumeRangeModel(ADL_MIDIPlayer* player, int model);
// 0: precise emulator, 2: fast emulator. Silences the chip.
int adl_switchEmulator(ADL_MIDIPlayer* player, int emulator);
// Bank 0 only: read from the freedoom WAD files; -1 for any other bank or
// when no lump can be read.
int adl_setBank(ADL_MIDIPlayer* player, int bank);
// Silences the chip and returns the song to its start.
void adl_reset(ADL_MIDIPlayer* player);
// Songs end after their last event; looping is not offered (0 only).
int adl_setLoopEnabled(ADL_MIDIPlayer* player, int enabled);

// A real-time system exclusive message (F0 ... F7).
int adl_rt_systemExclusive(ADL_MIDIPlayer* player, const uint8_t* message, size_t size);

// A new song replaces the loaded one only when it parsed.
int adl_openFile(ADL_MIDIPlayer* player, const char* path);
int adl_openData(ADL_MIDIPlayer* player, const void* data, unsigned long size);
void adl_positionRewind(ADL_MIDIPlayer* player);

// Renders up to `sample_count` 16-bit samples (whole stereo frames, left
// first) into `out`; returns the samples written: all of them while the
// song lasts, fewer at its end, 0 after it. -1 for bad arguments.
int adl_play(ADL_MIDIPlayer* player, int sample_count, short* out);
