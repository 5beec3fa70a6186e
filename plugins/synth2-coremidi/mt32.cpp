// MT-32 messages of the plug-in: the display text, the display reset and the
// restore list. All are SysEx lists (midi_plugin2.h).
#include <cstring>

#include "state.h"

namespace {

// Roland's checksum over the address and data bytes.
uint8_t roland_checksum(const uint8_t* bytes, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++) sum += bytes[i];
    return uint8_t(-sum & 0x7F);
}

// The display reset, the all-parameters reset with its 290 ms pause, the
// melodic channels 1 to 8 and the rhythm channel 9.
const uint8_t mt32_restore_list[] = {
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x01, 0x00, 0x00, 0x5F, 0xF7,
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7, 0x22, 0x02,
    0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x36, 0xF7,
    0xFF};

}  // namespace

int32_t state_mt32_display;
uint8_t sysex_mt32_display[32] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20, 0x00, 0x00};
const uint8_t sysex_mt32_reset_display[12] = {0xF0, 0x41, 0x10, 0x16, 0x12, 0x20,
                                               0x01, 0x00, 0x00, 0x5F, 0xF7, 0xFF};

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

// Prepares the MT-32 for General MIDI songs: filled in with the MT-32 set-up
// (channels, reverb, rhythm keys and timbres); sends nothing yet.
size_t mt32_initialize_gm() { return 0; }

void mt32_send_restore() { send_initial_sysex_events(mt32_restore_list); }

// Filled in with the MT-32 set-up: uploads the timbres a song needs.
void mt32_prepare_song_timbres(const TrackCursor*, unsigned) {}
void mt32_upload_song_timbres_again() {}

// Filled in with the MT-32 set-up: maps the song's channels onto the MT-32's
// parts. Until then messages pass unchanged.
int mt32_add_short_event(SongParse* song, unsigned status, unsigned data1, unsigned data2) {
    return add_midi_event(song, status, data1, data2, nullptr, 0);
}
