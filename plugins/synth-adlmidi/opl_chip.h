// The emulated OPL3 chip behind the OPL3 MIDI player: one interface over the
// emulators of libadplug, so that the player (and its tests, with a recording
// chip) never see which one runs.
#pragma once

#include <cstdint>
#include <memory>

// Emulator numbers as adl_switchEmulator takes them.
enum {
    OPL_EMULATOR_NUKED = 0,  // precise: cycle-exact core, resampled to the output rate
    OPL_EMULATOR_WOODY = 2,  // fast: floating-point core running at the output rate
};

// The chip's own sample rate (its clock 14318180 Hz / 288).
enum { OPL_NATIVE_RATE = 49716 };

class OplChip {
public:
    virtual ~OplChip() = default;
    // Power-on state: every register 0, no sound.
    virtual void Reset() = 0;
    // reg 0x000-0x0FF first register set, 0x100-0x1FF second.
    virtual void Write(uint16_t reg, uint8_t value) = 0;
    // Renders `frames` stereo frames (left, right) at the output rate.
    virtual void Generate(int16_t* out, int64_t frames) = 0;
};

// NULL for an unknown emulator number, a rate below 1 or no memory.
std::unique_ptr<OplChip> Opl_CreateChip(int emulator, int rate);
