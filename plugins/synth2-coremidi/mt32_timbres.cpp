// The plug-in's own MT-32 timbres: one for every General MIDI program and
// one for each rhythm key 27 to 87 (189 in all), made once by a generator
// from a template per instrument family. Each timbre is in the MT-32's
// timbre format: a 14-byte common block, then 58 bytes for each partial up to
// the highest one switched on by the partial-mute bits. Every value lies
// inside the MT-32's documented parameter range.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "state.h"

namespace {

// Largest value of each of the 58 partial parameters (all start at 0).
const uint8_t partial_max[MT32_PARTIAL_BYTES] = {
    96, 100, 16, 1, 3, 127, 100, 14,                                          // wave generator
    10, 3, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,                     // pitch envelope
    100, 100, 100,                                                             // pitch LFO
    100, 30, 16, 127, 14, 100, 100, 4, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // filter
    100, 100, 127, 12, 127, 12, 4, 4, 100, 100, 100, 100, 100, 100, 100, 100, 100,      // amplifier
};
static_assert(sizeof partial_max == 58);

// One partial of a template: wave, pitch, filter and amplifier envelope.
struct Voice {
    uint8_t bank;    // waveform / PCM bank 0-3
    uint8_t wave;    // PCM wave number
    uint8_t coarse;  // 36 = unison
    uint8_t cutoff, resonance;
    uint8_t attack, decay, sustain, release, level;
};

struct Family {
    const char* name;  // at most 7 characters: a number follows
    uint8_t structure12, structure34;
    uint8_t mutes[2];  // partial-mute bits for even and odd variants
    uint8_t envelope_mode;  // 1: the sound decays without sustain (percussion)
    uint8_t lfo_rate, lfo_depth;
    Voice voice[4];
};

// The sixteen families of General MIDI programs, eight programs each.
const Family melodic[16] = {
    {"Piano", 4, 4, {0xF, 0x3}, 0, 40, 0,
     {{2, 2, 36, 70, 2, 0, 60, 0, 30, 100}, {2, 4, 48, 60, 0, 0, 50, 0, 30, 80},
      {0, 0, 36, 50, 4, 1, 40, 10, 30, 70}, {1, 0, 24, 40, 0, 2, 40, 0, 30, 60}}},
    {"Mallet", 5, 5, {0x3, 0x5}, 0, 50, 0,
     {{2, 36, 48, 80, 0, 0, 40, 0, 40, 100}, {0, 0, 60, 70, 6, 0, 30, 0, 40, 70},
      {2, 38, 36, 60, 0, 0, 45, 0, 40, 80}, {1, 0, 48, 50, 0, 0, 30, 0, 40, 60}}},
    {"Organ", 0, 0, {0xF, 0x3}, 0, 60, 10,
     {{0, 0, 36, 60, 0, 4, 10, 100, 10, 100}, {0, 0, 48, 55, 0, 4, 10, 100, 10, 85},
      {1, 0, 60, 50, 0, 4, 10, 100, 10, 70}, {0, 0, 24, 45, 0, 4, 10, 100, 10, 70}}},
    {"Guitar", 6, 1, {0x3, 0x5}, 0, 50, 0,
     {{2, 10, 36, 65, 3, 0, 55, 20, 30, 100}, {1, 0, 36, 55, 8, 1, 45, 10, 30, 80},
      {0, 0, 48, 50, 5, 1, 40, 10, 30, 70}, {1, 0, 36, 45, 0, 1, 40, 0, 30, 60}}},
    {"Bass", 2, 2, {0x1, 0x3}, 0, 40, 0,
     {{2, 20, 24, 55, 6, 0, 50, 40, 20, 100}, {1, 0, 24, 40, 12, 1, 45, 30, 20, 85},
      {0, 0, 12, 35, 0, 1, 40, 30, 20, 70}, {0, 0, 24, 30, 0, 1, 40, 30, 20, 60}}},
    {"String", 0, 0, {0x3, 0xF}, 0, 55, 15,
     {{1, 0, 36, 55, 2, 30, 20, 90, 50, 95}, {1, 0, 36, 50, 2, 35, 20, 90, 50, 90},
      {3, 0, 48, 45, 0, 40, 20, 85, 55, 70}, {3, 0, 24, 40, 0, 40, 20, 85, 55, 70}}},
    {"Ensembl", 1, 1, {0x3, 0xA}, 0, 50, 10,
     {{1, 0, 36, 50, 0, 40, 20, 95, 60, 95}, {2, 56, 36, 60, 0, 35, 20, 90, 60, 85},
      {1, 0, 48, 45, 0, 45, 25, 90, 60, 75}, {2, 58, 36, 55, 0, 45, 25, 90, 60, 75}}},
    {"Brass", 0, 0, {0x3, 0x7}, 0, 45, 5,
     {{1, 0, 36, 60, 6, 12, 30, 85, 30, 100}, {1, 0, 36, 55, 4, 14, 30, 85, 30, 90},
      {0, 0, 48, 50, 2, 16, 30, 80, 30, 70}, {0, 0, 36, 45, 0, 16, 30, 80, 30, 70}}},
    {"Reed", 2, 0, {0x3, 0x1}, 0, 50, 10,
     {{2, 70, 36, 60, 8, 8, 25, 90, 25, 100}, {0, 0, 36, 50, 10, 10, 25, 85, 25, 80},
      {0, 0, 48, 45, 5, 10, 25, 85, 25, 70}, {1, 0, 36, 40, 0, 10, 25, 85, 25, 60}}},
    {"Pipe", 3, 3, {0x1, 0x5}, 0, 55, 20,
     {{2, 80, 48, 70, 0, 10, 20, 95, 30, 100}, {0, 0, 48, 40, 0, 15, 20, 90, 30, 60},
      {2, 82, 60, 60, 0, 12, 20, 90, 30, 80}, {0, 0, 36, 40, 0, 15, 20, 90, 30, 60}}},
    {"Lead", 0, 0, {0x3, 0x1}, 0, 60, 10,
     {{0, 0, 36, 75, 20, 2, 20, 100, 20, 100}, {1, 0, 36, 70, 15, 2, 20, 100, 20, 90},
      {0, 0, 48, 60, 10, 2, 20, 100, 20, 70}, {1, 0, 24, 55, 10, 2, 20, 100, 20, 70}}},
    {"Pad", 12, 12, {0xF, 0x3}, 0, 30, 20,
     {{1, 0, 36, 45, 5, 60, 30, 95, 80, 90}, {3, 0, 36, 40, 5, 65, 30, 95, 80, 85},
      {2, 100, 48, 50, 0, 70, 30, 90, 80, 70}, {0, 0, 24, 40, 0, 70, 30, 90, 80, 70}}},
    {"SynthFX", 8, 8, {0x5, 0x3}, 0, 70, 40,
     {{0, 0, 36, 60, 25, 30, 50, 60, 70, 90}, {2, 110, 48, 65, 0, 20, 50, 60, 70, 80},
      {1, 0, 60, 55, 20, 30, 50, 60, 70, 80}, {2, 112, 36, 50, 0, 30, 50, 60, 70, 70}}},
    {"Ethnic", 6, 2, {0x3, 0x1}, 0, 50, 0,
     {{2, 14, 36, 70, 4, 0, 50, 15, 35, 100}, {1, 0, 48, 60, 8, 1, 45, 10, 35, 75},
      {2, 16, 36, 60, 0, 0, 45, 10, 35, 80}, {0, 0, 36, 50, 0, 1, 40, 10, 35, 60}}},
    {"Percuss", 5, 6, {0x1, 0x3}, 1, 50, 0,
     {{2, 40, 36, 80, 0, 0, 35, 0, 20, 100}, {2, 42, 36, 70, 0, 0, 30, 0, 20, 85},
      {1, 0, 48, 60, 10, 0, 25, 0, 20, 70}, {0, 0, 36, 50, 0, 0, 25, 0, 20, 60}}},
    {"SoundFX", 10, 10, {0x1, 0x9}, 0, 80, 50,
     {{2, 120, 36, 70, 10, 5, 60, 50, 50, 100}, {0, 0, 60, 60, 25, 10, 60, 40, 50, 70},
      {2, 122, 24, 60, 0, 10, 60, 40, 50, 70}, {2, 124, 36, 55, 0, 10, 60, 40, 50, 80}}},
};

// Rhythm keys in groups of one family each, from the first key of a group
// up to the first key of the next.
struct DrumGroup {
    uint8_t first_key;
    Family family;
};
const DrumGroup drums[] = {
    {27, {"Effect", 10, 10, {0x1, 0x1}, 1, 0, 0, {{2, 90, 36, 70, 10, 0, 30, 0, 20, 100}}}},
    {35, {"Kick", 2, 0, {0x1, 0x3}, 1, 0, 0,
          {{2, 0, 36, 50, 0, 0, 30, 0, 15, 100}, {0, 0, 12, 30, 0, 0, 20, 0, 15, 80}}}},
    {37, {"Snare", 2, 0, {0x3, 0x1}, 1, 0, 0,
          {{2, 4, 36, 70, 0, 0, 30, 0, 20, 100}, {2, 96, 48, 80, 0, 0, 25, 0, 20, 70}}}},
    {41, {"Tom", 2, 0, {0x1, 0x3}, 1, 0, 0,
          {{2, 8, 36, 60, 0, 0, 40, 0, 25, 100}, {0, 0, 24, 40, 0, 0, 30, 0, 25, 60}}}},
    {42, {"HiHat", 2, 2, {0x1, 0x5}, 1, 0, 0,
          {{2, 12, 36, 90, 0, 0, 20, 0, 10, 90}, {2, 14, 48, 95, 0, 0, 15, 0, 10, 60},
           {2, 16, 36, 85, 0, 0, 25, 0, 10, 70}}}},
    {43, {"Tom", 2, 0, {0x1, 0x3}, 1, 0, 0,
          {{2, 8, 36, 60, 0, 0, 40, 0, 25, 100}, {0, 0, 24, 40, 0, 0, 30, 0, 25, 60}}}},
    {49, {"Cymbal", 2, 2, {0x3, 0xF}, 1, 0, 0,
          {{2, 30, 36, 95, 0, 0, 80, 0, 60, 90}, {2, 32, 48, 90, 0, 0, 70, 0, 60, 70},
           {2, 34, 36, 85, 0, 0, 75, 0, 60, 70}, {2, 28, 60, 95, 0, 0, 60, 0, 60, 60}}}},
    {60, {"Perc", 5, 0, {0x1, 0x3}, 1, 0, 0,
          {{2, 44, 36, 80, 0, 0, 30, 0, 20, 100}, {2, 46, 48, 70, 0, 0, 25, 0, 20, 70}}}},
    {71, {"Whistle", 0, 0, {0x1, 0x3}, 0, 60, 20,
          {{0, 0, 60, 80, 0, 2, 40, 60, 20, 90}, {1, 0, 60, 70, 5, 2, 40, 60, 20, 70}}}},
    {73, {"Perc", 5, 0, {0x1, 0x3}, 1, 0, 0,
          {{2, 48, 36, 80, 0, 0, 30, 0, 20, 100}, {2, 50, 48, 70, 0, 0, 25, 0, 20, 70}}}},
    {82, {"Shaker", 2, 2, {0x1, 0x5}, 1, 0, 0,
          {{2, 52, 36, 90, 0, 2, 25, 0, 15, 90}, {2, 54, 48, 85, 0, 2, 20, 0, 15, 60},
           {2, 56, 36, 80, 0, 2, 25, 0, 15, 70}}}},
};

uint8_t clamp(int value, uint8_t max) { return uint8_t(value < 0 ? 0 : value > max ? max : value); }

// The 58 bytes of partial k of a timbre made from family f, variant v (the
// program within its family, or the key). Drums keep their pitch.
void make_partial(uint8_t* p, const Family& f, int v, int k, bool drum) {
    const Voice& vo = f.voice[k];
    const int spread = k % 2 ? v % 4 : -(v % 4);  // partials detuned against each other
    const int value[MT32_PARTIAL_BYTES] = {
        // wave generator: coarse, fine, key follow, bender, bank, wave, pulse width, its velocity
        vo.coarse + (drum ? (v % 5) - 2 : 0), 50 + spread, drum ? 0 : 11, drum ? 0 : 1, vo.bank,
        vo.wave + (vo.bank >= 2 ? v % 3 : 0), 50 + 4 * (v % 8) - 14, 7,
        // pitch envelope: depth, velocity, time key follow, 4 times, 3 levels, sustain, end
        drum ? 3 : 1, 0, 1, 0, 20 + v % 10, 30, 40, 50, 50 + spread, 50, 50, 50,
        // pitch LFO: rate, depth, modulation sensitivity
        f.lfo_rate + 2 * (v % 8), f.lfo_depth, 50,
        // filter: cutoff, resonance, key follow, bias point and level, envelope depth,
        // velocity, depth and time key follow, 5 times, 3 levels, sustain
        vo.cutoff + 4 * (v % 8) - 14, vo.resonance, 10, 64, 7, 40 + 5 * (v % 8), 50, 1, 1,
        vo.attack, vo.decay, 40, 50, vo.release, 100, 80, 60, vo.sustain,
        // amplifier: level, velocity, 2 bias points and levels, time key follow,
        // velocity follow, 5 times, 3 levels, sustain
        vo.level - 5 * k, 50, 64, 12, 64, 12, 1, 1,
        vo.attack + v % 8, vo.decay + 2 * (v % 8), vo.decay + 10, vo.decay + 20, vo.release,
        100, 90, vo.sustain + 5, vo.sustain,
    };
    for (int i = 0; i < MT32_PARTIAL_BYTES; i++) p[i] = clamp(value[i], partial_max[i]);
}

// Writes a timbre of family f into out; returns its length.
uint16_t make_timbre(uint8_t* out, const Family& f, int v, int number, bool drum) {
    char name[16];
    std::snprintf(name, sizeof name, "%s %d", f.name, number);
    std::memset(out, ' ', 10);
    std::memcpy(out, name, std::min<size_t>(std::strlen(name), 10));
    const uint8_t mute = f.mutes[v & 1];
    out[10] = f.structure12;
    out[11] = f.structure34;
    out[12] = mute;
    out[13] = f.envelope_mode;
    int partials = 0;
    for (int k = 0; k < 4; k++)
        if (mute & (1 << k)) partials = k + 1;
    for (int k = 0; k < partials; k++) make_partial(out + MT32_COMMON_BYTES + MT32_PARTIAL_BYTES * k, f, v, k, drum);
    return uint16_t(MT32_COMMON_BYTES + MT32_PARTIAL_BYTES * partials);
}

struct Table {
    uint8_t data[256][MT32_TIMBRE_MAX_BYTES];
    uint16_t length[256];  // 0 = no timbre
};
Table table;
std::once_flag made;

void make_table() {
    for (int program = 0; program < 128; program++)
        table.length[program] = make_timbre(table.data[program], melodic[program / 8], program % 8, program % 8 + 1,
                                            false);
    size_t group = 0;
    for (int key = 27; key <= 87; key++) {
        while (group + 1 < sizeof drums / sizeof drums[0] && drums[group + 1].first_key <= key) group++;
        table.length[128 + key] = make_timbre(table.data[128 + key], drums[group].family, key, key, true);
    }
}

}  // namespace

const uint8_t* mt32_timbre(unsigned index, size_t* length) {
    std::call_once(made, make_table);
    if (index >= 256 || table.length[index] == 0) return nullptr;
    if (length) *length = table.length[index];
    return table.data[index];
}
