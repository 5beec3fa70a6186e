// MIDI voices on an OPL3 chip in OPL3 mode: 18 two-operator voices shared by
// the 16 MIDI channels, instruments from a GENMIDI bank, channel 9 on the
// bank's fixed-note percussion instruments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "genmidi.h"
#include "opl_chip.h"

enum { OPL_VOICES = 18, MIDI_CHANNELS = 16, MIDI_PERCUSSION_CHANNEL = 9 };

class OplSynth {
public:
    // Binds the chip (not owned) and the 175 instruments (not owned, may change
    // under the synth only between notes: voices keep a copy of what they play).
    void Attach(OplChip* chip, const OplInstrument* bank);
    // Chip back to power-on and OPL3 mode, every voice free, every channel at
    // its defaults. The master volume stays.
    void Reset();
    // A channel message (status 0x80-0xEF).
    void ShortMessage(uint8_t status, uint8_t data1, uint8_t data2);
    // A whole system exclusive message, F0 included; only the universal
    // master volume acts.
    void SystemExclusive(const uint8_t* message, size_t size);
    uint8_t master_volume() const { return master_; }

private:
    enum VoiceState : uint8_t { VOICE_FREE, VOICE_SOUNDING, VOICE_SUSTAINED, VOICE_RELEASED };
    struct Voice {
        VoiceState state;
        uint8_t channel;
        uint8_t key;       // the MIDI key that started it
        uint8_t velocity;
        uint8_t part;      // which voice of a double-voice instrument
        double note;       // the pitch without bend, in semitones (fine tune included)
        uint64_t age;      // when it started or was released
        OplVoiceData data;
        uint8_t block_fnum_high;  // last 0xB0 value without key-on
    };
    struct Channel {
        uint8_t program, volume, expression, pan;
        bool sustain;
        uint16_t bend;
        uint8_t rpn_msb, rpn_lsb;
        uint8_t bend_range_semitones, bend_range_cents;
    };

    void NoteOn(uint8_t channel, uint8_t key, uint8_t velocity);
    void NoteOff(uint8_t channel, uint8_t key);
    void Controller(uint8_t channel, uint8_t number, uint8_t value);
    int AllocateVoice();
    void KeyOff(int v);
    void Silence(int v);
    void WritePitch(int v, bool key_on);
    void WriteLevels(int v);
    void WritePan(int v);
    void Write(int v, uint16_t reg, uint8_t value);
    void WriteOperator(int v, int op, const OplOperator& o, uint8_t level);

    OplChip* chip_ = nullptr;
    const OplInstrument* bank_ = nullptr;
    Voice voices_[OPL_VOICES]{};
    Channel channels_[MIDI_CHANNELS]{};
    uint64_t clock_ = 0;
    uint8_t master_ = 127;
};
