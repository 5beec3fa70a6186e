// `play`: a standard MIDI file in memory becomes one list of events with
// absolute times, merged from all tracks, which the playing thread then only
// compares with the clock. All timing work (tempo changes, MT-32 pacing after
// SysEx data) is done here, once.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "event_list.h"
#include "state.h"

namespace {

typedef unsigned __int128 u128;

const uint32_t default_tempo = 500000;  // microseconds per quarter note

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Time of a tick at or after the last tempo change; held at SONG_TIME_LIMIT.
uint64_t tick_time(const SongParse* s, uint64_t tick) {
    const uint64_t d = tick - s->tempo_tick;
    const u128 q = d / s->division, r = d % s->division;
    const u128 t = s->tempo_time + q * s->tempo * 1000 + (r * 1000 * s->tempo) / s->division;
    return t > SONG_TIME_LIMIT ? SONG_TIME_LIMIT : uint64_t(t);
}

// The first tick whose time is `ns` or later (ns not before the last tempo
// change); held at the largest tick.
uint32_t tick_at(const SongParse* s, uint64_t ns) {
    if (ns <= s->tempo_time) return s->tempo_tick;
    const u128 per = u128(s->tempo) * 1000;
    const u128 ticks = (u128(ns - s->tempo_time) * s->division + per - 1) / per;
    const u128 tick = s->tempo_tick + ticks;
    return tick > UINT32_MAX ? UINT32_MAX : uint32_t(tick);
}

int append_event(SongParse* s, uint32_t words, uint32_t* packets, uint32_t message) {
    if (s->count + 1 >= s->capacity) {
        if (s->capacity > UINT32_MAX / 2) return SONG_ADD_LIST_FULL;
        const uint32_t grown = s->capacity * 2;
        void* p = std::realloc(s->events, size_t(grown) * sizeof(MidiEvent));
        if (p == nullptr) return SONG_ADD_LIST_FULL;
        s->events = static_cast<MidiEvent*>(p);
        s->capacity = grown;
    }
    s->count++;
    s->events[s->count] = MidiEvent{s->tick, words, packets, message, s->time};
    s->events[0].words = s->count;
    return 0;
}

void free_events(MidiEvent* events) {
    if (events == nullptr) return;
    for (uint32_t i = 1; i <= events[0].words; i++) std::free(events[i].packets);
    std::free(events);
}

// Variable-length quantity of at most 4 bytes (28 bits). A track that runs
// out inside it, or a fifth byte, ends the track; the value is then 0.
uint32_t read_vlq(TrackCursor* c) {
    uint32_t v = 0;
    for (int n = 0; n < 4; n++) {
        if (c->remaining == 0) break;
        const uint8_t b = *c->data++;
        c->remaining--;
        v = v << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0) return v;
    }
    c->ended = 1;
    return 0;
}

// The delta before the track's next event; a delta that takes the track's
// last byte leaves no event behind it.
void read_delta(TrackCursor* c) {
    c->delta = int32_t(read_vlq(c));
    if (c->remaining == 0) c->ended = 1;
}

void skip(TrackCursor* c, uint32_t n) {
    c->data += n;
    c->remaining -= n;
}

// One event of the chosen track at the current tick; a non-zero result fails the parse.
int parse_event(SongParse* s, TrackCursor* c) {
    uint8_t status = *c->data;
    if (status >= 0x80) {
        c->running_status = status;
        skip(c, 1);
    } else {
        status = c->running_status;
    }
    switch (status >> 4) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xE:
    case 0xC:
    case 0xD: {
        const uint32_t n = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        if (c->remaining < n) {
            c->ended = 1;
            return 0;
        }
        const unsigned d1 = c->data[0], d2 = n == 2 ? c->data[1] : 0;
        skip(c, n);
        if (s->visit) return s->visit(s->visit_context, status, d1, d2);
        return midi_type == 2 ? mt32_add_short_event(s, status, d1, d2)
                              : add_midi_event(s, status, d1, d2, nullptr, 0);
    }
    default:
        break;
    }
    if (status == 0xF0 || status == 0xF7) {
        const uint32_t length = read_vlq(c);
        if (c->ended) return 0;
        if (length > c->remaining) {
            c->ended = 1;
            return 0;
        }
        const uint8_t* data = c->data;
        skip(c, length);
        return s->visit ? 0 : add_midi_event(s, status, 0, 0, data, length);
    }
    if (status == 0xFF) {
        if (c->remaining < 2 || c->data[0] == 0x2F) {
            c->ended = 1;
            return 0;
        }
        if (c->data[0] == 0x51 && c->data[1] == 3 && c->remaining >= 5) {
            const uint32_t tempo = uint32_t(c->data[2]) << 16 | uint32_t(c->data[3]) << 8 | c->data[4];
            // A tempo of 0 would stop time (and divide by zero when pacing);
            // frame-based files are timed by their frames alone.
            if (tempo != 0 && !s->smpte) {
                s->tempo = tempo;
                s->tempo_tick = s->tick;
                s->tempo_time = s->time;
            }
            const int r = s->visit ? 0 : append_event(s, 0, nullptr, 0);
            if (r != 0) return r;
        }
        skip(c, 1);
        const uint32_t length = read_vlq(c);
        if (c->ended) return 0;
        if (length > c->remaining)
            c->ended = 1;
        else
            skip(c, length);
        return 0;
    }
    c->ended = 1;  // no running status yet, or F1 to FE
    return 0;
}

// Merges the tracks in playing order; a non-zero result fails the parse.
int merge_tracks(SongParse* s, TrackCursor* tracks, unsigned n) {
    int previous = -1;
    for (;;) {
        int t = -1;
        if (previous >= 0 && !tracks[previous].ended && tracks[previous].delta == 0) {
            t = previous;
        } else {
            for (unsigned i = 0; i < n; i++)
                if (!tracks[i].ended && (t < 0 || tracks[i].delta < tracks[t].delta)) t = int(i);
        }
        if (t < 0) return 0;
        TrackCursor* c = &tracks[t];
        const uint32_t d = uint32_t(c->delta);
        if (d > 0) {
            // Ticks past the counter's range: the song ends here.
            if (uint64_t(s->tick) + d > UINT32_MAX) return 0;
            for (unsigned i = 0; i < n; i++)
                if (!tracks[i].ended) tracks[i].delta -= int32_t(d);
            s->tick += d;
            s->time = tick_time(s, s->tick);
        }
        previous = t;
        const int r = parse_event(s, c);
        if (r != 0) return r;
        if (!c->ended) read_delta(c);
    }
}

// Header and track chunks; false for a file that is refused.
bool read_chunks(const uint8_t* b, uint64_t size, SongParse* s, TrackCursor** tracks, unsigned* count) {
    if (size < 14 || std::memcmp(b, "MThd", 4) != 0 || be32(b + 4) != 6) return false;
    const uint32_t format = be16(b + 8), n = be16(b + 10), division = be16(b + 12);
    if (format > 1 || n == 0 || (format == 0 && n != 1)) return false;
    if (division & 0x8000) {
        const uint32_t fps = 128 - ((division >> 8) & 0x7F), per_frame = division & 0xFF;
        if (fps == 128 || per_frame == 0) return false;
        // Ticks per second as `division` ticks per `tempo` microseconds; 29
        // stands for the 29.97 frames of drop-frame timing.
        s->smpte = 1;
        s->division = fps == 29 ? 2997 * per_frame : fps * per_frame;
        s->tempo = fps == 29 ? 100000000 : 1000000;
    } else {
        if (division == 0) return false;
        s->division = division;
        s->tempo = default_tempo;
    }
    TrackCursor* t = static_cast<TrackCursor*>(std::calloc(n, sizeof(TrackCursor)));
    if (t == nullptr) return false;
    uint64_t at = 14;
    for (unsigned i = 0; i < n; i++) {
        if (size - at < 8 || std::memcmp(b + at, "MTrk", 4) != 0) break;
        const uint32_t length = be32(b + at + 4);
        if (size - at - 8 < length) break;
        t[i] = TrackCursor{b + at + 8, length, 0, 0, length == 0};
        at += 8 + uint64_t(length);
        if (i + 1 == n) {
            *tracks = t;
            *count = n;
            return true;
        }
    }
    std::free(t);
    return false;
}

}  // namespace

std::atomic<int32_t> midi_loaded{0};
std::atomic<int32_t> midi_playing{0};
int32_t midi_eof;
MidiEvent* midi_events;
uint32_t midi_current_event;
uint64_t midi_base_time;
uint64_t midi_pause_time;
int32_t midi_loop_count;
std::atomic<int32_t> midi_new_volume{127};
int32_t midi_current_volume = 127;
int32_t channel_volume[16];
int32_t channel_notes[16][128];

void scan_song_channel_messages(const TrackCursor* tracks, unsigned count, SongVisit visit, void* context) {
    TrackCursor* copies = static_cast<TrackCursor*>(std::malloc(size_t(count) * sizeof(TrackCursor)));
    if (copies == nullptr) return;
    std::memcpy(copies, tracks, size_t(count) * sizeof(TrackCursor));
    for (unsigned i = 0; i < count; i++)
        if (!copies[i].ended) read_delta(&copies[i]);
    SongParse s{};
    s.division = 1;  // times are not needed, only the order
    s.tempo = default_tempo;
    s.visit = visit;
    s.visit_context = context;
    merge_tracks(&s, copies, count);
    std::free(copies);
}

void free_song() {
    free_events(midi_events);
    midi_events = nullptr;
    midi_loaded = 0;
}

int add_midi_event(SongParse* s, unsigned status, unsigned data1, unsigned data2, const uint8_t* data,
                   uint32_t length) {
    if (status < 0xF0) return append_event(s, 1, nullptr, ump_channel_word(status, data1, data2));
    if (status != 0xF0 && status != 0xF7) return 0;
    if (status == 0xF7 && length == 0) return 0;
    const bool ends = length > 0 && data[length - 1] == 0xF7;
    const uint32_t payload = ends ? length - 1 : length;
    if (payload > SONG_SYSEX_PAYLOAD_LIMIT) return 0;
    const uint32_t words = payload ? 2 * ((payload + 5) / 6) : 2;
    uint32_t* packets = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
    if (packets == nullptr) return SONG_ADD_NO_MEMORY;
    convert_sysex_to_ump(packets, status, data, length);
    if (mt32_delay) {
        // An MT-32 needs time to take SysEx data in: this event, and with it
        // every later one, moves on until the previous message has gone in.
        if (s->time < s->busy_until) {
            s->tick = std::max(s->tick, tick_at(s, s->busy_until));
            s->time = tick_time(s, s->tick);
        }
        const uint64_t ms = (uint64_t(words) * 10000 + 31249) / 31250 + 50;
        s->busy_until = std::min(s->time + ms * 1000000, SONG_TIME_LIMIT);
    }
    const int r = append_event(s, words, packets, 0);
    if (r != 0) std::free(packets);
    return r;
}

int play(const void* midi, int64_t size, int loop_count) {
    if (midi == nullptr) return -1;
    if (size < 1) return -2;
    if (midi_client == 0) return -3;
    {
        MidiLock lock;
        if (midi_loaded) {
            reset_playing();
            free_song();
        }
    }
    const int32_t loops = loop_count < 0 ? -1 : loop_count;

    SongParse s{};
    TrackCursor* tracks = nullptr;
    unsigned n = 0;
    if (!read_chunks(static_cast<const uint8_t*>(midi), uint64_t(size), &s, &tracks, &n)) return -4;

    if (midi_type == 2) {
        mt32_prepare_song_timbres(tracks, n);
    } else if (midi_type != 0) {
        MidiLock lock;  // the thread reads the display state too
        if (state_mt32_display == 4) {
            state_mt32_display = 2;
            send_initial_sysex_events(sysex_mt32_reset_display);
        }
    }
    for (unsigned i = 0; i < n; i++)
        if (!tracks[i].ended) read_delta(&tracks[i]);

    const uint64_t wanted = uint64_t(size) / 4 + 2;
    s.capacity = uint32_t(wanted < (1u << 20) ? wanted : (1u << 20));
    s.events = static_cast<MidiEvent*>(std::calloc(s.capacity, sizeof(MidiEvent)));
    int r = s.events ? merge_tracks(&s, tracks, n) : SONG_ADD_LIST_FULL;
    std::free(tracks);
    if (r == 0 && mt32_delay && s.count > 0 && s.events[s.count].time < s.busy_until) {
        // The song ends (and a loop restarts) no earlier than its last SysEx
        // message has gone in; without room the marker is left out.
        s.tick = std::max(s.events[s.count].tick, tick_at(&s, s.busy_until));
        s.time = tick_time(&s, s.tick);
        append_event(&s, 0, nullptr, 0);
    }
    if (r != 0 || s.count == 0) {
        free_events(s.events);
        return -4;
    }

    MidiLock lock;
    std::memset(channel_notes, 0, sizeof channel_notes);
    for (int32_t& v : channel_volume) v = 100;
    midi_current_volume = -1;  // sends the volume before the first events
    midi_events = s.events;
    midi_current_event = 1;
    midi_loop_count = loops;
    midi_eof = 0;
    midi_playing = 1;
    // Timbres and other paced data sent for this song go in first: the song
    // starts once they are out, which the game thread need not wait for.
    midi_base_time = std::max(clock_now(), midi_paced_until);
    midi_loaded = 1;
    return 0;
}
