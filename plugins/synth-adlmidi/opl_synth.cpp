/*
 * Plays MIDI channel messages on 18 OPL3 voices by writing chip registers. NoteOn takes a voice
 * from AllocateVoice, copies the instrument's data into it and writes its registers; later
 * controller and bend messages rewrite the registers of the voices on that channel. A voice goes
 * from free to sounding, perhaps sustained by the pedal, then released, and `clock_` numbers these
 * starts and releases in order. Attach must come before Reset, and Reset before the first note:
 * until then channel volumes are 0 and the chip is not in OPL3 mode.
 */
#include "opl_synth.h"

#include <cmath>
#include <cstring>

namespace {

// First operator of each of the nine channels of a register set; the
// channel's second operator lies 3 further.
const uint8_t kOperatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

const uint8_t kRpnNull = 127;

// OPL3 total level steps are 0.75 dB.
uint8_t Attenuation(double gain) {
    if (gain <= 0) return 63;
    double steps = -20.0 * std::log10(gain) / 0.75;
    return steps >= 63 ? 63 : (uint8_t)std::lround(steps);
}

}  // namespace

void OplSynth::Attach(OplChip* chip, const OplInstrument* bank) {
    chip_ = chip;
    bank_ = bank;
}

void OplSynth::Reset() {
    std::memset(voices_, 0, sizeof(voices_));
    for (Channel& c : channels_) {
        c = Channel{};
        c.volume = 100;
        c.expression = 127;
        c.pan = 64;
        c.bend = 8192;
        c.rpn_msb = c.rpn_lsb = kRpnNull;
        c.bend_range_semitones = 2;
    }
    clock_ = 0;
    if (chip_ == nullptr) return;
    chip_->Reset();
    // Written first, because the second register set, which voices 9 to 17 use, needs OPL3 mode.
    chip_->Write(0x105, 0x01);  // OPL3 mode: both register sets, stereo
    chip_->Write(0x104, 0x00);  // every channel a two-operator voice
    chip_->Write(0x0BD, 0x00);  // no rhythm mode
}

void OplSynth::Write(int v, uint16_t reg, uint8_t value) {
    // Channel registers (0xA0, 0xB0, 0xC0) take the voice's channel in the set.
    const bool channel_reg = reg >= 0xA0 && reg < 0xD0;
    // Voice 10 with register 0xA0 goes to 0x1A1: second set, channel 1. Operator registers arrive
    // with their operator offset already added.
    chip_->Write(uint16_t((v >= 9 ? 0x100 : 0) + reg + (channel_reg ? v % 9 : 0)), value);
}

void OplSynth::WriteOperator(int v, int op, const OplOperator& o, uint8_t level) {
    const uint16_t off = uint16_t(kOperatorOffset[v % 9] + 3 * op);
    Write(v, uint16_t(0x20 + off), o.character);
    Write(v, uint16_t(0x40 + off), uint8_t((o.scale & 0xC0) | level));
    Write(v, uint16_t(0x60 + off), o.attack);
    Write(v, uint16_t(0x80 + off), o.sustain);
    Write(v, uint16_t(0xE0 + off), uint8_t(o.waveform & 7));
}

void OplSynth::WriteLevels(int v) {
    const Voice& voice = voices_[v];
    const Channel& c = channels_[voice.channel];
    // Velocity 100 and volume 100 with the other two at 127 give a gain of 0.62, which is 5.54
    // steps, so 6; a carrier level of 10 then becomes 16.
    const double gain = voice.velocity / 127.0 * c.volume / 127.0 * c.expression / 127.0 *
                        master_ / 127.0;
    const unsigned att = Attenuation(gain);
    auto level = [&](const OplOperator& o, bool scaled) {
        unsigned l = (o.level & 0x3F) + (scaled ? att : 0);
        return uint8_t((o.scale & 0xC0) | (l > 63 ? 63 : l));
    };
    // In additive connection both operators are heard, so both follow the volume.
    const bool additive = voice.data.feedback & 1;
    // In FM connection the modulator keeps its own level, since it shapes the timbre and not the
    // loudness.
    Write(v, uint16_t(0x40 + kOperatorOffset[v % 9]), level(voice.data.modulator, additive));
    Write(v, uint16_t(0x43 + kOperatorOffset[v % 9]), level(voice.data.carrier, true));
}

void OplSynth::WritePan(int v) {
    const uint8_t pan = channels_[voices_[v].channel].pan;
    const uint8_t bits = pan < 48 ? 0x10 : pan > 80 ? 0x20 : 0x30;  // 0x10 left, 0x20 right
    Write(v, 0xC0, uint8_t(bits | (voices_[v].data.feedback & 0x0F)));
}

void OplSynth::WritePitch(int v, bool key_on) {
    Voice& voice = voices_[v];
    const Channel& c = channels_[voice.channel];
    const double range = c.bend_range_semitones + c.bend_range_cents / 100.0;
    double note = voice.note + (int(c.bend) - 8192) / 8192.0 * range;
    if (note < -24) note = -24;
    if (note > 150) note = 150;
    const double freq = 440.0 * std::exp2((note - 69.0) / 12.0);
    // The lowest block that holds the F-number keeps the most precision.
    int block = 0;
    long fnum = 0;
    for (;; block++) {
        // Note 69 is 440 Hz: blocks 0 to 3 give 9280 down to 1160, too large for ten bits, and
        // block 4 gives 580. So 0xA0 gets 0x44, and 0xB0 gets 0x12, or 0x32 with key-on.
        fnum = std::lround(freq * double(1 << (20 - block)) / double(OPL_NATIVE_RATE));
        if (fnum < 1024 || block == 7) break;
    }
    // Needed only in block 7, where 1023 is about 6208 Hz; higher pitches stay there.
    if (fnum > 1023) fnum = 1023;
    voice.block_fnum_high = uint8_t(block << 2 | fnum >> 8);
    Write(v, 0xA0, uint8_t(fnum & 0xFF));
    Write(v, 0xB0, uint8_t(voice.block_fnum_high | (key_on ? 0x20 : 0)));
}

void OplSynth::KeyOff(int v) {
    // Block and F-number stay in place, so the release tail keeps its pitch.
    Write(v, 0xB0, voices_[v].block_fnum_high);
    voices_[v].state = VOICE_RELEASED;
    voices_[v].age = ++clock_;
}

void OplSynth::Silence(int v) {
    // Fastest release and no output, so nothing rings on.
    for (int op = 0; op < 2; op++) {
        const uint16_t off = uint16_t(kOperatorOffset[v % 9] + 3 * op);
        Write(v, uint16_t(0x40 + off), 0x3F);
        Write(v, uint16_t(0x80 + off), 0xFF);
    }
    // Key-off comes after the new release rate, so that the release runs at the fast rate.
    Write(v, 0xB0, voices_[v].block_fnum_high);
    voices_[v].state = VOICE_FREE;
}

// Prefers a free voice, then the one released longest ago, then the oldest held note. A released
// voice is not marked free when it fades; only Silence and Reset do that.
int OplSynth::AllocateVoice() {
    int best = -1;
    for (int v = 0; v < OPL_VOICES; v++)
        if (voices_[v].state == VOICE_FREE) return v;
    for (int v = 0; v < OPL_VOICES; v++)
        if (voices_[v].state == VOICE_RELEASED && (best < 0 || voices_[v].age < voices_[best].age))
            best = v;
    if (best >= 0) return best;
    for (int v = 0; v < OPL_VOICES; v++)
        if (best < 0 || voices_[v].age < voices_[best].age) best = v;
    return best;
}

void OplSynth::NoteOn(uint8_t channel, uint8_t key, uint8_t velocity) {
    // MIDI uses a note-on with velocity 0 as a note-off.
    if (velocity == 0) return NoteOff(channel, key);
    int instrument = channels_[channel].program;
    if (channel == MIDI_PERCUSSION_CHANNEL) {
        if (key < GENMIDI_PERCUSSION_FIRST_KEY || key > GENMIDI_PERCUSSION_LAST_KEY) return;
        // Key 35 gives instrument 128, and key 81 gives 174, the last of the bank.
        instrument = 128 + key - GENMIDI_PERCUSSION_FIRST_KEY;
    }
    // A key struck again ends its previous note.
    for (int v = 0; v < OPL_VOICES; v++) {
        const Voice& o = voices_[v];
        if (o.channel == channel && o.key == key &&
            (o.state == VOICE_SOUNDING || o.state == VOICE_SUSTAINED))
            KeyOff(v);
    }
    const OplInstrument& ins = bank_[instrument];
    const int parts = (ins.flags & GENMIDI_FLAG_DOUBLE) ? 2 : 1;
    // Only the pitch uses the fixed note; `voice.key` keeps the struck key, so the note-off still
    // finds the voice.
    const int base_key = (ins.flags & GENMIDI_FLAG_FIXED) ? ins.fixed_note : key;
    for (int part = 0; part < parts; part++) {
        const int v = AllocateVoice();
        if (voices_[v].state == VOICE_SOUNDING || voices_[v].state == VOICE_SUSTAINED) KeyOff(v);
        Voice& voice = voices_[v];
        voice.state = VOICE_SOUNDING;
        voice.channel = channel;
        voice.key = key;
        voice.velocity = velocity;
        voice.part = uint8_t(part);
        voice.data = ins.voice[part];
        voice.note = base_key + voice.data.note_offset;
        // The second voice is detuned by the fine tune, 128 steps to a semitone.
        if (part == 1) voice.note += (int(ins.fine_tune) - 128) / 128.0;
        // The new age also keeps the second part from stealing the voice that the first part just
        // took.
        voice.age = ++clock_;
        // Both operators start at full attenuation, and key-on is written last, once levels, pan
        // and pitch are set.
        WriteOperator(v, 0, voice.data.modulator, 0x3F);
        WriteOperator(v, 1, voice.data.carrier, 0x3F);
        WritePan(v);
        WriteLevels(v);
        WritePitch(v, true);
    }
}

void OplSynth::NoteOff(uint8_t channel, uint8_t key) {
    for (int v = 0; v < OPL_VOICES; v++) {
        Voice& o = voices_[v];
        // Both parts of a double voice match here. Voices already held by the pedal are passed
        // over and end when it is lifted.
        if (o.channel != channel || o.key != key || o.state != VOICE_SOUNDING) continue;
        if (channels_[channel].sustain)
            o.state = VOICE_SUSTAINED;
        else
            KeyOff(v);
    }
}

void OplSynth::Controller(uint8_t channel, uint8_t number, uint8_t value) {
    Channel& c = channels_[channel];
    auto each_voice = [&](auto&& fn) {
        for (int v = 0; v < OPL_VOICES; v++)
            if (voices_[v].state != VOICE_FREE && voices_[v].channel == channel) fn(v);
    };
    auto repitch = [&] {
        // Released voices are rewritten without the key-on bit; setting it would start them again.
        each_voice([&](int v) { WritePitch(v, voices_[v].state != VOICE_RELEASED); });
    };
    // Data entry acts only while RPN 0/0, the pitch bend range, is selected.
    const bool bend_rpn = c.rpn_msb == 0 && c.rpn_lsb == 0;
    switch (number) {
    case 6:
        if (bend_rpn) {
            c.bend_range_semitones = value;
            repitch();
        }
        break;
    case 38:
        if (bend_rpn) {
            c.bend_range_cents = value;
            repitch();
        }
        break;
    case 7:
    case 11:
        (number == 7 ? c.volume : c.expression) = value;
        each_voice([&](int v) { WriteLevels(v); });
        break;
    case 10:
        c.pan = value;
        each_voice([&](int v) { WritePan(v); });
        break;
    case 64:
        c.sustain = value >= 64;
        if (!c.sustain)
            each_voice([&](int v) {
                if (voices_[v].state == VOICE_SUSTAINED) KeyOff(v);
            });
        break;
    case 98:
    case 99:  // a non-registered parameter takes data entry away from the RPNs
        c.rpn_msb = c.rpn_lsb = kRpnNull;
        break;
    case 100: c.rpn_lsb = value; break;
    case 101: c.rpn_msb = value; break;
    case 120: each_voice([&](int v) { Silence(v); }); break;
    case 121:
        // The defaults are set before the voices are updated, because WriteLevels and WritePitch
        // read them from the channel. Volume, pan, program and bend range are kept.
        c.bend = 8192;
        c.expression = 127;
        c.rpn_msb = c.rpn_lsb = kRpnNull;
        c.sustain = false;
        each_voice([&](int v) {
            if (voices_[v].state == VOICE_SUSTAINED) KeyOff(v);
            WriteLevels(v);
        });
        repitch();
        break;
    case 123:
        each_voice([&](int v) {
            if (voices_[v].state == VOICE_SOUNDING) {
                if (c.sustain)
                    voices_[v].state = VOICE_SUSTAINED;
                else
                    KeyOff(v);
            }
        });
        break;
    default: break;
    }
}

void OplSynth::ShortMessage(uint8_t status, uint8_t data1, uint8_t data2) {
    // The handlers below rely on this check and do not test either pointer themselves.
    if (chip_ == nullptr || bank_ == nullptr) return;
    const uint8_t channel = status & 0x0F;
    data1 &= 0x7F;
    data2 &= 0x7F;
    switch (status & 0xF0) {
    case 0x80: NoteOff(channel, data1); break;
    case 0x90: NoteOn(channel, data1, data2); break;
    case 0xB0: Controller(channel, data1, data2); break;
    case 0xC0: channels_[channel].program = data1; break;
    case 0xE0:
        // Two 7-bit halves, low one first: 0 and 64 give 8192, the centre.
        channels_[channel].bend = uint16_t(data1 | data2 << 7);
        for (int v = 0; v < OPL_VOICES; v++)
            if (voices_[v].state != VOICE_FREE && voices_[v].channel == channel)
                WritePitch(v, voices_[v].state != VOICE_RELEASED);
        break;
    default: break;
    }
}

void OplSynth::SystemExclusive(const uint8_t* m, size_t size) {
    // F0 7F <device> 04 01 <lsb> <msb> F7: universal real-time master volume.
    if (m == nullptr || size < 8 || m[0] != 0xF0 || m[1] != 0x7F || m[3] != 0x04 || m[4] != 0x01 ||
        m[7] != 0xF7)
        return;
    // Only the high 7 bits of the volume are used. They are stored before the chip test, so a
    // volume that arrives before Attach still counts for later notes.
    master_ = m[6] & 0x7F;
    if (chip_ == nullptr) return;
    for (int v = 0; v < OPL_VOICES; v++)
        if (voices_[v].state != VOICE_FREE) WriteLevels(v);
}
