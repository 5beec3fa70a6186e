// What tests and benchmarks reach of the OPL3 player beyond its adl_ calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "adlmidi.h"
#include "opl_chip.h"

// Loads a GENMIDI lump from memory as the current bank (0 or -1).
int Opl_SetBankLump(ADL_MIDIPlayer* player, const uint8_t* lump, size_t size);
// Puts `chip` in place of the emulator (the player owns it) and silences it.
void Opl_ReplaceChip(ADL_MIDIPlayer* player, std::unique_ptr<OplChip> chip);
