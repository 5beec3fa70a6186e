// An MT-32 playing General MIDI songs: its set-up (channels, reverb, rhythm
// keys), the upload of each song's timbres into its 64 timbre memory slots,
// and the rewriter that maps the song's sixteen channels onto the MT-32's
// melodic channels 1 to 8 and its rhythm channel 9. Also the display text
// and the restore list. All messages are SysEx lists (midi_plugin2.h).
#include <algorithm>
#include <cstring>

#include "state.h"

namespace {

// Roland's checksum over the address and data bytes.
uint8_t roland_checksum(const uint8_t* bytes, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++) sum += bytes[i];
    return uint8_t(-sum & 0x7F);
}

// Writes one data-set message (F0 41 10 16 12, address, data, checksum, F7)
// for the 7-bit address a, b, c; returns its length, n + 10.
size_t put_data_set(uint8_t* out, uint8_t a, uint8_t b, uint8_t c, const uint8_t* data, size_t n) {
    static const uint8_t header[5] = {0xF0, 0x41, 0x10, 0x16, 0x12};
    std::memcpy(out, header, 5);
    out[5] = a;
    out[6] = b;
    out[7] = c;
    std::memcpy(out + 8, data, n);
    out[8 + n] = roland_checksum(out + 5, 3 + n);
    out[9 + n] = 0xF7;
    return n + 10;
}

// The display reset, the all-parameters reset with its 290 ms pause, the
// melodic channels 1 to 8 and the rhythm channel 9.
const uint8_t mt32_restore_list[] = {
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x01, 0x00, 0x00, 0x5F, 0xF7,
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7, 0x22, 0x02,
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x36, 0xF7,
    0xFF};
const size_t restore_messages_bytes = sizeof mt32_restore_list - 1;
const size_t reset_display_bytes = 11;

// The partial reserve (3 partials for each of channels 1 to 8, 4 for the
// rhythm channel) with its 145 ms pause, and the reverb (mode 1, time 4, level 4) with
// its 30 ms pause.
const uint8_t mt32_part_rsv[] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x04, 0x03, 0x04, 0x03,
                                 0x04, 0x03, 0x04, 0x03, 0x04, 0x04, 0x4C, 0xF7, 0x11, 0x01};
const uint8_t mt32_init_reverb[] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x01, 0x04, 0x04, 0x66, 0xF7, 0x1E};

// Rhythm keys 27 to 87: timbre, output level, pan (0-14, 7 the centre).
struct RhythmKey {
    uint8_t timbre, level, pan;
};
const RhythmKey rhythm_keys[61] = {
    {127, 100, 7}, {75, 100, 11}, {127, 100, 7}, {127, 100, 7}, {74, 100, 6},  {88, 90, 10},  // 27-32
    {74, 100, 7},  {87, 100, 7},  {64, 100, 7},  {64, 100, 7},  {74, 100, 7},  {65, 100, 7},  // 33-38
    {75, 100, 8},  {69, 100, 6},  {68, 100, 11}, {70, 100, 6},  {68, 100, 9},  {93, 80, 6},   // 39-44
    {67, 100, 8},  {71, 100, 5},  {67, 100, 6},  {66, 100, 6},  {72, 100, 5},  {66, 100, 4},  // 45-50
    {73, 90, 9},   {72, 100, 10}, {73, 90, 10},  {86, 100, 6},  {93, 100, 9},  {76, 100, 5},  // 51-56
    {72, 100, 9},  {92, 80, 10},  {73, 80, 9},   {82, 100, 2},  {83, 100, 4},  {77, 90, 10},  // 57-62
    {78, 100, 10}, {79, 100, 9},  {80, 100, 5},  {81, 100, 5},  {84, 100, 10}, {85, 100, 10}, // 63-68
    {91, 100, 11}, {88, 100, 12}, {90, 80, 5},   {89, 80, 5},   {75, 80, 4},   {92, 70, 4},   // 69-74
    {87, 100, 5},  {82, 90, 5},   {77, 90, 5},   {118, 70, 9},  {118, 100, 9}, {85, 80, 10},  // 75-80
    {84, 90, 10},  {91, 100, 4},  {72, 75, 5},   {92, 60, 5},   {88, 100, 10}, {67, 100, 10}, // 81-86
    {68, 100, 10},                                                                            // 87
};

// Rhythm set-up of key k (24 to 108): timbre, level, pan, reverb switch.
RhythmKey rhythm_key(unsigned k) {
    if (k < 27) return {127, 0, 7};
    if (k > 87) return {127, 100, 7};
    return rhythm_keys[k - 27];
}

// Linear offset of key k's set-up from the rhythm set-up base 03 00 00.
unsigned rhythm_offset(unsigned k) { return 4 * k + 48; }

// The three rhythm set-up messages (keys 24-55, 56-87, 88-108); returns their length.
size_t put_rhythm_setup(uint8_t* out) {
    size_t at = 0;
    for (unsigned first = 24; first <= 108; first += 32) {
        const unsigned last = std::min(first + 31, 108u);
        uint8_t data[128];
        size_t n = 0;
        for (unsigned k = first; k <= last; k++) {
            const RhythmKey r = rhythm_key(k);
            data[n++] = r.timbre;
            data[n++] = r.level;
            data[n++] = r.pan;
            data[n++] = k >= 27;  // reverb
        }
        const unsigned x = rhythm_offset(first);
        at += put_data_set(out + at, 0x03, uint8_t(x >> 7), uint8_t(x & 0x7F), data, n);
    }
    return at;
}

// The list under construction, for all of this file's lists (midi_mutex).
// The largest is a song's: 64 timbres of at most 256 + 15 bytes, a display
// reset and the end byte.
uint8_t mt32_list[MT32_SLOTS * (MT32_TIMBRE_MAX_BYTES + 10 + 15) + 16];
static_assert(sizeof mt32_list <= MIDI_PLUGIN2_LIST_LIMIT);

// Index of a program (kind 0) or a rhythm key (kind 127) in the timbre tables.
unsigned timbre_slot_index(unsigned kind, unsigned number) { return kind == 0 ? number : 128 + number; }

// A free slot (lowest first), else the least recently used one (lowest on ties).
unsigned choose_slot() {
    unsigned best = 0;
    for (unsigned s = 0; s < MT32_SLOTS; s++) {
        if (!(mt32_timb_data[s].loaded & 0x80)) return s;
        if (mt32_timb_data[s].stamp < mt32_timb_data[best].stamp) best = s;
    }
    return best;
}

// ---- the song's channels (state of the parse, on the caller's thread) ----

const int32_t unknown = -1;

// A song channel as the song set it.
struct GmChannel {
    int32_t mt32_channel;  // 0 = none
    int32_t rpn;           // bit 0: CC100 was 0; bit 1: CC101 was 0
    int32_t sounding_keys;
    int32_t modulation, volume, pan, expression, sustain;  // pan stored as 127 - value
    int32_t bend_range, program, pitch_bend;
    uint32_t sequence;
};
// What was last sent on an MT-32 channel; `unknown` sends in any case.
struct Mt32Channel {
    int32_t modulation, volume, pan, expression, sustain, program, pitch_bend;
};

GmChannel mt32_gm_channels[16];
Mt32Channel mt32_channels[16];
int32_t mt32_key_notes[16][128];     // sounding note-ons per song channel and key
int32_t mt32_drum_patch_pan[85];     // keys 24 to 108
int32_t mt32_drum_channel_pan;
uint32_t mt32_note_event;

void start_song_channels() {
    for (unsigned g = 0; g < 16; g++) {
        mt32_gm_channels[g] = GmChannel{g >= 1 && g <= 9 ? int32_t(g) : 0, 0, 0, 0, 100, 64, 127, 0, 2, 0, 8192, 0};
        mt32_channels[g] = Mt32Channel{unknown, unknown, unknown, unknown, unknown, unknown, unknown};
    }
    std::memset(mt32_key_notes, 0, sizeof mt32_key_notes);
    std::fill(std::begin(mt32_drum_patch_pan), std::end(mt32_drum_patch_pan), unknown);
    mt32_drum_channel_pan = 0;
    mt32_note_event = 0;
}

// What the timbre pass gathers: the marked timbres, in the order of the tables.
struct TimbreScan {
    uint8_t marked[256];
    unsigned count;
    int32_t program[16];
};

int scan_for_timbres(void* context, unsigned status, unsigned data1, unsigned data2) {
    TimbreScan* scan = static_cast<TimbreScan*>(context);
    if (data1 >= 0x80 || data2 >= 0x80) return 0;  // no channel message (the rewriter drops it too)
    const unsigned channel = status & 0x0F;
    if ((status & 0xF0) == 0xC0) {
        if (channel != 9) scan->program[channel] = int32_t(data1);
        return 0;
    }
    if ((status & 0xF0) != 0x90 || data2 == 0) return 0;
    const int32_t index = channel == 9 ? int32_t(128 + data1) : scan->program[channel];
    if (index < 0 || scan->marked[index] || mt32_timbre(unsigned(index), nullptr) == nullptr) return 0;
    scan->marked[index] = 1;
    return ++scan->count == MT32_SLOTS;
}

void send_list(size_t at) {
    mt32_list[at] = 0xFF;
    send_initial_sysex_events(mt32_list);
}

// ---- the rewriter ----

int emit(SongParse* song, unsigned status, unsigned data1, unsigned data2) {
    return add_midi_event(song, status, data1, data2, nullptr, 0);
}

// Sends a controller on MT-32 channel m when its value differs from the one last sent.
int emit_changed(SongParse* song, unsigned m, int32_t* last, unsigned controller, int32_t value) {
    if (*last == value) return 0;
    *last = value;
    return emit(song, 0xB0 | m, controller, unsigned(value));
}

// Control changes 100 = 0, 101 = 0 and 6 = the bend range on MT-32 channel m.
int emit_bend_range(SongParse* song, unsigned m, int32_t range) {
    int r = emit(song, 0xB0 | m, 100, 0);
    if (r == 0) r = emit(song, 0xB0 | m, 101, 0);
    if (r == 0) r = emit(song, 0xB0 | m, 6, unsigned(range));
    return r;
}

int emit_pitch_bend(SongParse* song, unsigned m, int32_t value) {
    if (mt32_channels[m].pitch_bend == value) return 0;
    mt32_channels[m].pitch_bend = value;
    return emit(song, 0xE0 | m, unsigned(value) & 0x7F, unsigned(value) >> 7);
}

int rewrite_drum(SongParse* song, unsigned status, unsigned data1, unsigned data2) {
    switch (status & 0xF0) {
    case 0x80:
    case 0xE0: return emit(song, status, data1, data2);
    case 0x90: {
        if (data2 == 0) return emit(song, status, data1, data2);
        if (data1 < 24 || data1 > 108) return 0;
        const int32_t pan = std::clamp(int32_t(rhythm_key(data1).pan) + mt32_drum_channel_pan, 0, 14);
        if (pan != mt32_drum_patch_pan[data1 - 24]) {
            mt32_drum_patch_pan[data1 - 24] = pan;
            // The pan byte of the key's rhythm set-up, as the data after F0.
            uint8_t message[12];
            const unsigned x = rhythm_offset(data1) + 2;
            const uint8_t value = uint8_t(pan);
            const size_t n = put_data_set(message, 0x03, uint8_t(x >> 7), uint8_t(x & 0x7F), &value, 1);
            const int r = add_midi_event(song, 0xF0, 0, 0, message + 1, uint32_t(n - 1));
            if (r != 0) return r;
        }
        return emit(song, status, data1, data2);
    }
    case 0xB0:
        if (data1 == 10) {
            // 7 at value 0, 0 at 64, -7 at 127 (rounded towards zero).
            mt32_drum_channel_pan = (1016 - 8 * int32_t(data2)) * 30841 / (1 << 21) - 7;
            return 0;
        }
        if (data1 == 121) mt32_drum_channel_pan = 0;
        return emit(song, status, data1, data2);
    default: return 0;  // key and channel pressure, program change
    }
}

// The song channel that gives up its MT-32 channel: the silent one with the
// oldest note, else the one with the oldest note; the lower channel on ties.
unsigned choose_part() {
    int best = -1;
    bool best_silent = false;
    for (int g = 15; g >= 0; g--) {
        const GmChannel& c = mt32_gm_channels[g];
        if (c.mt32_channel < 1 || c.mt32_channel > 8) continue;
        const bool silent = c.sounding_keys == 0;
        if (best < 0 || (silent && !best_silent) ||
            (silent == best_silent && c.sequence <= mt32_gm_channels[best].sequence)) {
            best = g;
            best_silent = silent;
        }
    }
    return unsigned(best);
}

// The note-on of song channel g: takes an MT-32 channel first when it has none.
int melodic_note_on(SongParse* song, unsigned g, unsigned status, unsigned key, unsigned velocity) {
    GmChannel& c = mt32_gm_channels[g];
    if (mt32_key_notes[g][key]++ == 0) c.sounding_keys++;
    c.sequence = mt32_note_event++;
    if (c.mt32_channel == 0) {
        GmChannel& loser = mt32_gm_channels[choose_part()];
        const unsigned m = unsigned(loser.mt32_channel);
        loser.mt32_channel = 0;
        c.mt32_channel = int32_t(m);
        Mt32Channel& out = mt32_channels[m];
        out.program = c.program;
        int r = emit(song, 0xC0 | m, unsigned(c.program), 0);
        if (r == 0) r = emit_bend_range(song, m, c.bend_range);
        if (r == 0) r = emit_pitch_bend(song, m, c.pitch_bend);
        if (r == 0) r = emit_changed(song, m, &out.modulation, 1, c.modulation);
        if (r == 0) r = emit_changed(song, m, &out.volume, 7, c.volume);
        if (r == 0) r = emit_changed(song, m, &out.pan, 10, c.pan);
        if (r == 0) r = emit_changed(song, m, &out.expression, 11, c.expression);
        if (r == 0) r = emit_changed(song, m, &out.sustain, 64, c.sustain);
        if (r != 0) return r;
    }
    return emit(song, (status & 0xF0) | unsigned(c.mt32_channel), key, velocity);
}

int melodic_controller(SongParse* song, unsigned g, unsigned controller, unsigned value) {
    GmChannel& c = mt32_gm_channels[g];
    const unsigned m = unsigned(c.mt32_channel);
    Mt32Channel& out = mt32_channels[m];
    const int32_t v = int32_t(value);
    switch (controller) {
    case 1: c.modulation = v; return m ? emit_changed(song, m, &out.modulation, 1, v) : 0;
    case 7: c.volume = v; return m ? emit_changed(song, m, &out.volume, 7, v) : 0;
    case 11: c.expression = v; return m ? emit_changed(song, m, &out.expression, 11, v) : 0;
    case 64: c.sustain = v; return m ? emit_changed(song, m, &out.sustain, 64, v) : 0;
    case 10:  // the MT-32's pan runs the other way
        c.pan = 127 - v;
        return m ? emit_changed(song, m, &out.pan, 10, c.pan) : 0;
    case 6:
        if (c.rpn != 3) return 0;
        c.bend_range = v;
        return m ? emit_bend_range(song, m, v) : 0;
    case 98:
    case 99: c.rpn = 0; return 0;
    case 100: c.rpn = (c.rpn & ~1) | (v == 0); return 0;
    case 101: c.rpn = (c.rpn & ~2) | (v == 0) << 1; return 0;
    case 120:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
        std::memset(mt32_key_notes[g], 0, sizeof mt32_key_notes[g]);
        c.sounding_keys = 0;
        // All sound off becomes omni off, which silences the channel as well.
        return m ? emit(song, 0xB0 | m, controller == 120 ? 124 : controller, value) : 0;
    case 121:
        c.modulation = 0;
        c.expression = 127;
        c.sustain = 0;
        c.pitch_bend = 8192;
        if (m == 0) return 0;
        out.modulation = 0;
        out.expression = 127;
        out.sustain = 0;
        out.pitch_bend = 8192;
        return emit(song, 0xB0 | m, controller, value);
    default: return 0;
    }
}

int rewrite_melodic(SongParse* song, unsigned g, unsigned status, unsigned data1, unsigned data2) {
    GmChannel& c = mt32_gm_channels[g];
    const unsigned m = unsigned(c.mt32_channel);
    switch (status & 0xF0) {
    case 0x90:
        if (data2 > 0) return melodic_note_on(song, g, status, data1, data2);
        [[fallthrough]];
    case 0x80:
        if (mt32_key_notes[g][data1] > 0 && --mt32_key_notes[g][data1] == 0) c.sounding_keys--;
        return m ? emit(song, (status & 0xF0) | m, data1, data2) : 0;
    case 0xB0: return melodic_controller(song, g, data1, data2);
    case 0xC0:
        c.program = int32_t(data1);
        if (m == 0) return 0;
        mt32_channels[m].program = c.program;
        {
            const int r = emit(song, 0xC0 | m, data1, 0);
            if (r != 0) return r;
        }
        return emit_bend_range(song, m, c.bend_range);
    case 0xE0:
        c.pitch_bend = int32_t(data1 | data2 << 7);
        return m ? emit_pitch_bend(song, m, c.pitch_bend) : 0;
    default: return 0;  // key and channel pressure
    }
}

}  // namespace

int32_t state_mt32_display;
uint8_t sysex_mt32_display[32] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x00, 0x00};
const uint8_t sysex_mt32_reset_display[12] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20,
                                               0x01, 0x00, 0x00, 0x5F, 0xF7, 0xFF};
Mt32Slot mt32_timb_data[MT32_SLOTS];
int8_t mt32_timbre_index[256];
int8_t mt32_song_timbre_index[256];
uint32_t mt32_timbre_event;

void mt32_prepare_display(const char* text) {
    uint8_t* chars = sysex_mt32_display + 8;
    const size_t n = strnlen(text, 20);
    for (size_t i = 0; i < 20; i++) {
        const uint8_t c = i < n ? uint8_t(text[i]) : ' ';
        chars[i] = c <= 32 || c >= 128 ? ' ' : c;
    }
    sysex_mt32_display[28] = roland_checksum(sysex_mt32_display + 5, 23);
    sysex_mt32_display[29] = 0xF7;
    sysex_mt32_display[30] = 0xFF;
}

size_t mt32_initialize_gm() {
    MidiLock lock;
    size_t at = 0;
    auto append = [&](const uint8_t* bytes, size_t n) {
        std::memcpy(mt32_list + at, bytes, n);
        at += n;
    };
    append(sysex_mt32_reset_display, reset_display_bytes);
    if (state_mt32_display == 1) {
        append(sysex_mt32_display, 30);
        state_mt32_display = mt32_delay ? 4 : 5;
    } else if (state_mt32_display >= 2) {
        state_mt32_display = 2;
    }
    // The all-parameters reset and the channel assignment, as in the restore list.
    append(mt32_restore_list + reset_display_bytes, restore_messages_bytes - reset_display_bytes);
    append(mt32_part_rsv, sizeof mt32_part_rsv);
    append(mt32_init_reverb, sizeof mt32_init_reverb);
    at += put_rhythm_setup(mt32_list + at);
    mt32_list[at] = 0xFF;
    const size_t size = send_initial_sysex_events(mt32_list);
    mt32_timbre_event = 0;
    std::memset(mt32_timb_data, 0, sizeof mt32_timb_data);
    std::memset(mt32_timbre_index, -1, sizeof mt32_timbre_index);
    return size;
}

void mt32_send_restore() { send_initial_sysex_events(mt32_restore_list); }

size_t mt32_prepare_timbre_in_slot(uint8_t* out, unsigned kind, unsigned number, unsigned slot) {
    mt32_timbre_index[timbre_slot_index(kind, number)] = int8_t(slot);
    mt32_timb_data[slot] = Mt32Slot{mt32_timbre_event, uint8_t(kind), uint8_t(number), 0x80};
    size_t length = 0;
    const uint8_t* timbre = mt32_timbre(timbre_slot_index(kind, number), &length);
    size_t at = put_data_set(out, 0x08, uint8_t(2 * slot), 0x00, timbre, length);  // 256 bytes a slot
    if (kind == 0) {
        // Patch: timbre group memory, this slot, no key shift, no fine tune, bender range 2.
        const uint8_t patch[5] = {0x02, uint8_t(slot), 24, 50, 2};
        at += put_data_set(out + at, 0x05, uint8_t(number >> 4), uint8_t((number & 0x0F) << 3), patch, 5);
    } else {
        const uint8_t key[2] = {uint8_t(slot), 100};  // timbre, output level
        const unsigned x = rhythm_offset(number);
        at += put_data_set(out + at, 0x03, uint8_t(x >> 7), uint8_t(x & 0x7F), key, 2);
    }
    return at;
}

void mt32_prepare_song_timbres(const TrackCursor* tracks, unsigned count) {
    start_song_channels();
    TimbreScan scan{};
    std::fill(std::begin(scan.program), std::end(scan.program), unknown);
    scan.program[9] = 0;
    scan_song_channel_messages(tracks, count, scan_for_timbres, &scan);

    MidiLock lock;
    std::memset(mt32_song_timbre_index, -1, sizeof mt32_song_timbre_index);
    if (scan.count == 0) return;
    mt32_timbre_event++;
    size_t at = 0;
    for (unsigned i = 0; i < 128; i++)
        for (unsigned kind : {0u, 127u}) {
            const unsigned index = timbre_slot_index(kind, i);
            if (!scan.marked[index]) continue;
            if (mt32_timbre_index[index] >= 0) {
                mt32_timb_data[mt32_timbre_index[index]].stamp = mt32_timbre_event;
                continue;
            }
            const unsigned slot = choose_slot();
            const Mt32Slot& previous = mt32_timb_data[slot];
            const unsigned owner = timbre_slot_index(previous.owner_kind, previous.owner_number);
            if (mt32_timbre_index[owner] == int8_t(slot)) mt32_timbre_index[owner] = -1;
            at += mt32_prepare_timbre_in_slot(mt32_list + at, kind, i, slot);
        }
    if (state_mt32_display == 4) {
        std::memcpy(mt32_list + at, sysex_mt32_reset_display, reset_display_bytes);
        at += reset_display_bytes;
        state_mt32_display = 2;
    }
    if (at > 0) send_list(at);
    // Every timbre of the song, also those loaded already, so that all of
    // them go up again when the destination comes back.
    for (unsigned index = 0; index < 256; index++)
        if (scan.marked[index]) mt32_song_timbre_index[index] = mt32_timbre_index[index];
}

void mt32_upload_song_timbres_again() {
    MidiLock lock;
    size_t at = 0;
    for (unsigned i = 0; i < 128; i++)
        for (unsigned kind : {0u, 127u}) {
            const int8_t slot = mt32_song_timbre_index[timbre_slot_index(kind, i)];
            if (slot >= 0) at += mt32_prepare_timbre_in_slot(mt32_list + at, kind, i, unsigned(slot));
        }
    if (at > 0) send_list(at);
}

int mt32_add_short_event(SongParse* song, unsigned status, unsigned data1, unsigned data2) {
    // A data byte of 80 or above would read as a status on the MT-32's
    // input: such a message is dropped.
    if (data1 >= 0x80 || data2 >= 0x80) return 0;
    const unsigned g = status & 0x0F;
    return g == 9 ? rewrite_drum(song, status, data1, data2) : rewrite_melodic(song, g, status, data1, data2);
}
