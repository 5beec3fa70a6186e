// The OPL2/OPL3 instrument bank lump "GENMIDI" of the freedoom WAD files.
//
// Lump layout (11908 bytes, little-endian):
// OFFSET SIZE  MEANING
//     0     8  "#OPL_II#"
//     8  6300  175 instruments of 36 bytes: 128 melodic programs, then the
//              47 percussion instruments of keys 35 to 81
//  6308  5600  175 names of 32 bytes (not used)
//
// Instrument (36 bytes):
// OFFSET SIZE  MEANING
//     0     2  flags: 1 fixed note, 4 double voice
//     2     1  fine tune of the second voice, 128 = none
//     3     1  fixed note (with flag 1)
//     4    16  first voice
//    20    16  second voice (with flag 4)
//
// Voice (16 bytes): modulator (6 bytes: 0x20, 0x60, 0x80, 0xE0 values, key
// scale bits 6-7 of 0x40, output level 0-63), feedback/connection (0xC0),
// carrier (6 bytes, as the modulator), unused byte, int16 note offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
    GENMIDI_INSTRUMENTS = 175,
    GENMIDI_PERCUSSION_FIRST_KEY = 35,
    GENMIDI_PERCUSSION_LAST_KEY = 81,
    GENMIDI_LUMP_SIZE = 8 + 175 * 36 + 175 * 32,
    GENMIDI_FLAG_FIXED = 1,
    GENMIDI_FLAG_DOUBLE = 4,
};
static_assert(GENMIDI_LUMP_SIZE == 11908);

struct OplOperator {
    uint8_t character;  // 0x20: tremolo, vibrato, sustain, key scale rate, multiplier
    uint8_t attack;     // 0x60: attack and decay rates
    uint8_t sustain;    // 0x80: sustain level and release rate
    uint8_t waveform;   // 0xE0
    uint8_t scale;      // 0x40 bits 6-7: key scale level
    uint8_t level;      // 0x40 bits 0-5: output level (attenuation)
};

struct OplVoiceData {
    OplOperator modulator;
    uint8_t feedback;  // 0xC0 bits 0-3: connection and feedback
    OplOperator carrier;
    int16_t note_offset;
};

struct OplInstrument {
    uint16_t flags;
    uint8_t fine_tune;
    uint8_t fixed_note;
    OplVoiceData voice[2];
};

// Decodes a lump; false unless it has the exact size and the signature.
bool Genmidi_Parse(const uint8_t* data, size_t size, OplInstrument* instruments);

// Reads the lump "GENMIDI" of a WAD file (directory and lump checked to lie
// inside the file); false when the file or the lump is missing or broken.
bool Genmidi_ReadWad(const char* path, std::vector<uint8_t>* lump);
