/*
 * Builds event lists in a buffer the caller owns. The packet count and the open packet's word
 * count are updated in the buffer at every step, so finish can hand it to flush_ as it stands and
 * start over in the same memory. A finished list can still have its stamps raised in place.
 */
#include "event_list.h"

#include <cstring>

#include "backend.h"

EventListWriter::EventListWriter(uint8_t* buf, size_t capacity, Flush flush)
    : buf_(buf), capacity_(capacity), flush_(flush) {
    reset();
}

void EventListWriter::reset() {
    const uint32_t protocol = 1, none = 0;
    std::memcpy(buf_, &protocol, 4);
    std::memcpy(buf_ + 4, &none, 4);
    used_ = MIDI_EVENT_LIST_HEADER;
    packets_ = 0;
    // 0 can mean no open packet because the first packet starts behind the list header.
    packet_at_ = 0;
}

void EventListWriter::open_packet(uint64_t stamp) {
    // Room for the header and the largest message, so add() never needs a
    // second list just because the packet was opened late.
    if (used_ + MIDI_EVENT_PACKET_HEADER + 16 > capacity_) finish();
    stamp_ = stamp;
    packet_at_ = used_;
    const uint32_t words = 0;
    std::memcpy(buf_ + used_, &stamp, 8);
    std::memcpy(buf_ + used_ + 8, &words, 4);
    used_ += MIDI_EVENT_PACKET_HEADER;
    packets_++;
    std::memcpy(buf_ + 4, &packets_, 4);
}

void EventListWriter::add(const uint32_t* words, unsigned count) {
    if (packet_at_ == 0) open_packet(stamp_);
    if (used_ + 4 * count > capacity_) {
        finish();
        // finish leaves stamp_ untouched, so the new packet takes the same time.
        open_packet(stamp_);
    }
    std::memcpy(buf_ + used_, words, 4 * count);
    used_ += 4 * count;
    uint32_t n;
    std::memcpy(&n, buf_ + packet_at_ + 8, 4);
    n += count;
    std::memcpy(buf_ + packet_at_ + 8, &n, 4);
}

void EventListWriter::finish() {
    if (packets_ > 0) flush_(buf_, used_);
    reset();
}

void eventlist_raise_stamps(uint8_t* list, size_t bytes, uint64_t floor) {
    if (bytes < MIDI_EVENT_LIST_HEADER) return;
    uint32_t packets;
    std::memcpy(&packets, list + 4, 4);
    size_t at = MIDI_EVENT_LIST_HEADER;
    for (uint32_t i = 0; i < packets && at + MIDI_EVENT_PACKET_HEADER <= bytes; i++) {
        uint64_t stamp;
        uint32_t words;
        std::memcpy(&stamp, list + at, 8);
        std::memcpy(&words, list + at + 8, 4);
        // Copied with memcpy because packets with odd word counts leave later stamps off 8-byte
        // boundaries.
        if (stamp < floor) std::memcpy(list + at, &floor, 8);
        at += MIDI_EVENT_PACKET_HEADER + size_t(words) * 4;
    }
}
