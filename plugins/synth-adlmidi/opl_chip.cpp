/*
 * Wraps two libadplug emulators as OplChip objects and picks one by number. Both keep the output
 * rate from construction, because Reset sets the emulator up anew and needs the rate each time.
 * The constructors call Reset, so a chip can take register writes as soon as Opl_CreateChip
 * returns it.
 */
#include "opl_chip.h"

#include <new>

extern "C" {
#include <adplug/nukedopl.h>
}
// The emulator header declares a file-level variable that only the library uses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#include <adplug/woodyopl.h>
#pragma GCC diagnostic pop

namespace {

class NukedChip final : public OplChip {
public:
    explicit NukedChip(int rate) : rate_(rate) { Reset(); }
    void Reset() override { OPL3_Reset(&chip_, (Bit32u)rate_); }
    void Write(uint16_t reg, uint8_t value) override { OPL3_WriteReg(&chip_, reg, value); }
    void Generate(int16_t* out, int64_t frames) override {
        // Stereo frames are interleaved: frame i goes to out[2i] and out[2i + 1].
        for (int64_t i = 0; i < frames; i++) OPL3_GenerateResampled(&chip_, out + 2 * i);
    }

private:
    opl3_chip chip_{};
    int rate_;
};

class WoodyChip final : public OplChip {
public:
    explicit WoodyChip(int rate) : rate_(rate) { Reset(); }
    void Reset() override { chip_.adlib_init((Bit32u)rate_, 2, 2); }
    void Write(uint16_t reg, uint8_t value) override { chip_.adlib_write(reg, value); }
    void Generate(int16_t* out, int64_t frames) override {
        // The core mixes through a block buffer of its own; stay inside it.
        while (frames > 0) {
            // A request for 600 frames is rendered as 256, 256 and 88.
            int64_t n = frames < 256 ? frames : 256;
            chip_.adlib_getsample(out, (Bits)n);
            out += 2 * n;
            frames -= n;
        }
    }

private:
    OPLChipClass chip_{};
    int rate_;
};

}  // namespace

std::unique_ptr<OplChip> Opl_CreateChip(int emulator, int rate) {
    if (rate < 1) return nullptr;
    switch (emulator) {
    // With nothrow, a failed allocation gives a null pointer instead of an exception.
    case OPL_EMULATOR_NUKED: return std::unique_ptr<OplChip>(new (std::nothrow) NukedChip(rate));
    case OPL_EMULATOR_WOODY: return std::unique_ptr<OplChip>(new (std::nothrow) WoodyChip(rate));
    default: return nullptr;
    }
}
