// XMIDI sequence search and conversion to a standard MIDI file.
#include "platform/xmi_convert.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

uint32_t read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool id_is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A chunk at data[off] inside a container ending at end: its body is
// [off + 8, off + 8 + size). False when the header or the body would run
// past the container.
struct Chunk {
    uint64_t off, body, size;
    uint64_t next() const { return body + size + (size & 1); }
};

bool chunk_at(const uint8_t* data, uint64_t off, uint64_t end, Chunk* c) {
    if (off > end || end - off < 8) return false;
    c->off = off;
    c->body = off + 8;
    c->size = read_be32(data + off + 4);
    return c->size <= end - c->body;
}

// One event of the output track: up to 8 bytes of its own, then optionally
// a run of bytes of the source (or of a joined system exclusive message). An
// event without bytes of its own is left out.
struct Event {
    uint64_t time;
    uint8_t head[8];
    uint32_t head_length;
    const uint8_t* tail;
    uint32_t tail_length;
};

struct PendingOff {
    uint64_t time;
    uint8_t status, key;
};

uint32_t varlen_size(uint32_t v) {
    uint32_t n = 1;
    while (v >>= 7) n++;
    return n;
}

uint8_t* put_varlen(uint8_t* out, uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1) *out++ = uint8_t(tmp[--n] | 0x80);
    *out++ = tmp[0];
    return out;
}

constexpr uint32_t MAX_VARLEN = 0x0FFFFFFF;

uint32_t delta(uint64_t now, uint64_t before) {
    const uint64_t d = now > before ? now - before : 0;
    return d > MAX_VARLEN ? MAX_VARLEN : uint32_t(d);
}

}  // namespace

bool xmi_read_varlen(const uint8_t* data, uint64_t end, uint64_t* pos, uint32_t* value) {
    uint64_t v = 0;
    while (*pos < end) {
        const uint8_t b = data[(*pos)++];
        v = (v << 7) | (b & 0x7F);
        if (v > MAX_VARLEN) v = MAX_VARLEN;
        if (!(b & 0x80)) {
            *value = uint32_t(v);
            return true;
        }
    }
    return false;
}

const uint8_t* xmi_find_sequence(const uint8_t* data, uint64_t size, uint32_t number, uint32_t* length) {
    if (!data) return nullptr;
    uint32_t count = 1;
    uint64_t off = 0;
    Chunk c;
    if (size >= 4 && id_is(data, "FORM")) {
        if (!chunk_at(data, 0, size, &c) || c.size < 14 || !id_is(data + c.body, "XDIR")) return nullptr;
        Chunk info;
        if (chunk_at(data, c.body + 4, c.body + c.size, &info) && id_is(data + info.off, "INFO") && info.size == 2)
            count = uint32_t(data[info.body] | data[info.body + 1] << 8);
        off = c.next();
    }
    Chunk cat;
    if (!chunk_at(data, off, size, &cat) || !id_is(data + cat.off, "CAT ") || cat.size < 4 ||
        !id_is(data + cat.body, "XMID") || number >= count)
        return nullptr;
    const uint64_t cat_end = cat.body + cat.size;
    uint64_t at = cat.body + 4;
    Chunk form;
    for (uint32_t i = 0;; i++) {
        if (!chunk_at(data, at, cat_end, &form) || !id_is(data + form.off, "FORM")) return nullptr;
        if (i == number) break;
        at = form.next();
    }
    if (form.size < 4 || !id_is(data + form.body, "XMID")) return nullptr;
    const uint64_t form_end = form.body + form.size;
    Chunk sub;
    for (at = form.body + 4; chunk_at(data, at, form_end, &sub); at = sub.next()) {
        if (id_is(data + sub.off, "EVNT")) {
            *length = uint32_t(sub.size);
            return data + sub.body;
        }
    }
    return nullptr;
}

uint8_t* xmi_events_to_mid(const uint8_t* ev, uint32_t n, uint32_t* length) {
    std::vector<Event> events;
    std::vector<PendingOff> pending;  // sorted by time, equal times in insertion order
    size_t flushed = 0;              // pending entries before this index are written
    uint64_t time = 0, pos = 0;
    // A system exclusive message sent in parts (0xF0 without its closing F7,
    // then 0xF7 continuations) is joined into one 0xF0 event at the time of
    // its first part: the synthesisers' file readers take no 0xF7 events.
    std::deque<std::vector<uint8_t>> joined;  // bytes of joined messages (stable addresses)
    size_t divided = SIZE_MAX;                // events index of the message being joined
    auto drop_divided = [&] {
        if (divided != SIZE_MAX) events[divided].head_length = 0;
        divided = SIZE_MAX;
    };

    auto off_event = [&](uint64_t t, uint8_t status, uint8_t key) {
        events.push_back(Event{t, {uint8_t(0x80 | (status & 0x0F)), key, 0}, 3, nullptr, 0});
    };
    auto flush_due = [&](uint64_t t) {
        while (flushed < pending.size() && pending[flushed].time <= t) {
            off_event(pending[flushed].time, pending[flushed].status, pending[flushed].key);
            flushed++;
        }
    };

    while (pos < n) {
        bool had_interval = false;
        while (pos < n && ev[pos] < 0x80) {
            time += ev[pos++];
            had_interval = true;
        }
        if (pos >= n) break;
        flush_due(time);
        const uint8_t status = ev[pos];
        Event e{time, {}, 0, nullptr, 0};
        if (status >= 0x90 && status <= 0x9F) {
            if (n - pos < 3) break;
            const uint8_t key = ev[pos + 1];
            std::memcpy(e.head, ev + pos, 3);
            e.head_length = 3;
            pos += 3;
            uint32_t duration;
            if (!xmi_read_varlen(ev, n, &pos, &duration)) break;
            events.push_back(e);
            if (duration == 0) {
                off_event(time, status, key);
            } else {
                const uint64_t due = time + duration;
                size_t i = pending.size();
                while (i > flushed && pending[i - 1].time > due) i--;
                pending.insert(pending.begin() + long(i), PendingOff{due, status, key});
            }
            continue;
        }
        if (status < 0x90) {  // a note-off of the data: only its status byte goes
            pos++;
            continue;
        }
        if (status <= 0xEF) {
            const uint32_t bytes = (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
            if (n - pos < bytes) break;
            std::memcpy(e.head, ev + pos, bytes);
            e.head_length = bytes;
            pos += bytes;
            events.push_back(e);
            continue;
        }
        if (status == 0xFF) {
            if (n - pos < 2) break;
            const uint8_t type = ev[pos + 1];
            pos += 2;
            uint32_t len;
            if (!xmi_read_varlen(ev, n, &pos, &len) || n - pos < len) break;
            const uint8_t* body = ev + pos;
            pos += len;
            if (type == 0x51) {
                if (!had_interval && time != 0) continue;
                // One tick stays 1/120 s: 60 ticks per quarter note at 500000 us.
                const uint8_t tempo[] = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
                std::memcpy(e.head, tempo, sizeof tempo);
                e.head_length = sizeof tempo;
            } else {
                e.head[0] = 0xFF;
                e.head[1] = type;
                e.head_length = uint32_t(put_varlen(e.head + 2, len) - e.head);
                e.tail = body;
                e.tail_length = len;
            }
            // The track's one end-of-track is written last, below.
            if (type == 0x2F) break;
            events.push_back(e);
        } else {
            pos++;
            uint32_t len;
            if (!xmi_read_varlen(ev, n, &pos, &len) || n - pos < len) break;
            // System exclusive goes through (joined when sent in parts); a
            // 0xF7 packet that continues nothing (an escape of raw bytes)
            // and the other system messages have no place in a MIDI file and
            // are skipped like the player does.
            const uint8_t* body = ev + pos;
            pos += len;
            const bool closed = len > 0 && body[len - 1] == 0xF7;
            if (status == 0xF0) {
                drop_divided();
                if (closed) {
                    e.head[0] = 0xF0;
                    e.head_length = uint32_t(put_varlen(e.head + 1, len) - e.head);
                    e.tail = body;
                    e.tail_length = len;
                } else {
                    joined.emplace_back(body, body + len);
                    divided = events.size();
                }
                events.push_back(e);
            } else if (status == 0xF7 && divided != SIZE_MAX) {
                std::vector<uint8_t>& bytes = joined.back();
                if (len > MAX_VARLEN - bytes.size()) {
                    drop_divided();
                    continue;
                }
                bytes.insert(bytes.end(), body, body + len);
                if (closed) {
                    Event& first = events[divided];
                    first.head[0] = 0xF0;
                    first.head_length = uint32_t(put_varlen(first.head + 1, uint32_t(bytes.size())) - first.head);
                    first.tail = bytes.data();
                    first.tail_length = uint32_t(bytes.size());
                    divided = SIZE_MAX;
                }
            }
        }
    }
    drop_divided();  // a message whose last part never came
    for (size_t i = flushed; i < pending.size(); i++) off_event(pending[i].time, pending[i].status, pending[i].key);
    // Every track ends with an end-of-track event, after its last note-off
    // and not before the end of the sequence's time.
    uint64_t end = time;
    for (const Event& e : events) end = e.time > end ? e.time : end;
    events.push_back(Event{end, {0xFF, 0x2F, 0x00}, 3, nullptr, 0});

    // First pass: the track's length; second: the file.
    uint64_t track = 0, before = 0;
    for (const Event& e : events) {
        if (!e.head_length) continue;
        track += varlen_size(delta(e.time, before)) + e.head_length + e.tail_length;
        before = e.time;
    }
    if (track > 0xFFFFFFFFull - 22) return nullptr;
    const uint64_t total = track + 22;
    auto* out = static_cast<uint8_t*>(std::malloc(total));
    if (!out) return nullptr;
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 60, 'M', 'T', 'r', 'k',
                              uint8_t(track >> 24), uint8_t(track >> 16), uint8_t(track >> 8), uint8_t(track)};
    std::memcpy(out, header, sizeof header);
    uint8_t* w = out + sizeof header;
    before = 0;
    for (const Event& e : events) {
        if (!e.head_length) continue;
        w = put_varlen(w, delta(e.time, before));
        before = e.time;
        std::memcpy(w, e.head, e.head_length);
        w += e.head_length;
        if (e.tail_length) std::memcpy(w, e.tail, e.tail_length);
        w += e.tail_length;
    }
    *length = uint32_t(total);
    return out;
}

uint8_t* xmi2mid(const uint8_t* data, uint64_t size, uint32_t number, uint32_t* length) {
    uint32_t n = 0;
    const uint8_t* ev = xmi_find_sequence(data, size, number, &n);
    return ev ? xmi_events_to_mid(ev, n, length) : nullptr;
}
