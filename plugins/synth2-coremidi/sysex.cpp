// SysEx lists, their conversion to Universal MIDI Packets, the paced sender
// and the controller reset.
#include <algorithm>
#include <cstring>

#include "event_list.h"
#include "state.h"

namespace {

// Room for the words of the largest message a list can hold.
uint32_t sysex_words[2 * ((MIDI_PLUGIN2_LIST_LIMIT + 5) / 6)];

void flush_to_destination(const uint8_t* list, size_t bytes) { send_event_list(list, bytes); }

}  // namespace

void send_event_list(const uint8_t* list, size_t bytes) {
    const MidiObjectRef dest = midi_endpoint;
    if (dest == 0) return;
    // Held behind paced data still on its way: a message stamped earlier
    // would overtake it at the destination.
    if (midi_paced_until > clock_now()) {
        if (list != midi_buf) std::memcpy(midi_buf, list, bytes);
        eventlist_raise_stamps(midi_buf, bytes, host_ticks(midi_paced_until));
        list = midi_buf;
    }
    synth2_backend()->send_event_list(midi_port, dest, list, bytes);
}

size_t sysex_list_size(const uint8_t* list) {
    const size_t limit = MIDI_PLUGIN2_LIST_LIMIT;
    if (list[0] != 0xF0) return 1;
    size_t at = 0;
    for (;;) {
        size_t end = at + 1;
        while (end < limit && list[end] != 0xF7) end++;
        if (end >= limit) return 0;
        at = end + 1;
        if (at < limit && list[at] < 0x80) {
            at++;
            if (at < limit && list[at] < 0x80) at++;
        }
        if (at >= limit) return 0;
        if (list[at] != 0xF0) return at + 1;
    }
}

SysexMessage sysex_message_at(const uint8_t* list, size_t at) {
    SysexMessage m{at, 0, 0, 0};
    size_t end = at + 1;
    while (list[end] != 0xF7) end++;
    m.length = end - at + 1;
    m.next = end + 1;
    if (list[m.next] < 0x80) {
        m.pause_ms = list[m.next++];
        if (list[m.next] < 0x80) m.pause_ms |= unsigned(list[m.next++] & 7) << 7;
    }
    return m;
}

size_t reset_list_end(const uint8_t* pairs) {
    for (size_t at = 0; at < MIDI_PLUGIN2_LIST_LIMIT - 1; at += 2)
        if (pairs[at] == 0xFF) return at;
    return SIZE_MAX;
}

unsigned convert_sysex_to_ump(uint32_t* words, unsigned status, const uint8_t* data, unsigned n) {
    const bool ends = n > 0 && data[n - 1] == 0xF7;
    const unsigned payload = ends ? n - 1 : n;
    const bool first_is_start = status == 0xF0;
    unsigned written = 0, at = 0;
    do {
        const unsigned count = std::min(6u, payload - at);
        const bool first = at == 0, last = at + count == payload;
        unsigned packet_status;
        if (first && last)
            packet_status = first_is_start ? (ends ? 0 : 1) : (ends ? 3 : 2);
        else if (first)
            packet_status = first_is_start ? 1 : 2;
        else if (last)
            packet_status = ends ? 3 : 2;
        else
            packet_status = 2;
        uint8_t b[6] = {0, 0, 0, 0, 0, 0};
        if (count) std::memcpy(b, data + at, count);
        words[written++] = 0x30000000u | packet_status << 20 | count << 16 | unsigned(b[0]) << 8 | b[1];
        words[written++] = uint32_t(b[2]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 8 | b[5];
        at += count;
    } while (at < payload);
    return written;
}

size_t send_initial_sysex_events(const uint8_t* list) {
    if (midi_client == 0) return 0;
    MidiLock lock;
    if (list[0] != 0xF0) return 1;
    // The list is checked whole before anything goes out: one without its
    // end inside the limit is refused, not sent half-way.
    const size_t size = sysex_list_size(list);
    if (size == 0) return 0;

    const bool paced = mt32_delay != 0;
    // A paced list follows the previous one as if the sender had waited for it.
    uint64_t deadline = paced ? std::max(clock_now(), midi_paced_until) + 60000000u : 0;
    EventListWriter writer(midi_buf, sizeof midi_buf, flush_to_destination);
    for (size_t at = 0; list[at] == 0xF0 && at + 1 < size;) {
        const SysexMessage m = sysex_message_at(list, at);
        writer.open_packet(paced ? host_ticks(deadline) : 0);
        const unsigned n = convert_sysex_to_ump(sysex_words, 0xF0, list + at + 1, unsigned(m.length - 1));
        for (unsigned i = 0; i < n; i += 2) writer.add(sysex_words + i, 2);
        writer.finish();
        if (paced) {
            // At least 40 ms a message, plus its time at 31250 baud with 10
            // bits a byte, plus 10 ms.
            const uint64_t ms = std::max<uint64_t>(m.pause_ms, 40) + (m.length * 10000 + 31249) / 31250 + 10;
            deadline += ms * 1000000u;
        }
        at = m.next;
    }
    // Instead of sleeping to the deadline with midi_mutex held, later sends
    // are held behind it (send_event_list) and shutdown waits for it.
    if (paced) midi_paced_until = deadline;
    return size;
}

void reset_playing() {
    if (midi_client == 0) return;
    MidiLock lock;
    const bool loaded = midi_loaded != 0;
    EventListWriter writer(midi_buf, sizeof midi_buf, flush_to_destination);
    writer.open_packet(loaded ? host_ticks(midi_last_time) : 0);
    size_t pairs_end = 0;
    if (reset_controller_events) pairs_end = reset_list_end(reset_controller_events);
    for (unsigned c = 0; c < 16; c++) {
        const unsigned cc = 0xB0 | c;
        writer.add_word(ump_channel_word(cc, midi_type == 0 ? 120 : 124, 0));
        writer.add_word(ump_channel_word(cc, 121, 0));
        writer.add_word(ump_channel_word(cc, 123, 0));
        writer.add_word(ump_channel_word(cc, 10, 64));
        for (size_t i = 0; i < pairs_end; i += 2)
            writer.add_word(ump_channel_word(cc, reset_controller_events[i], reset_controller_events[i + 1]));
    }
    writer.add_word(ump_channel_word(0xC9, 0, 0));
    for (unsigned c = 0; c < 16; c++) writer.add_word(ump_channel_word(0xE0 | c, 0, 64));
    writer.finish();
    if (loaded && midi_last_time > clock_now()) wait_until(midi_last_time);
}
