// Filling event lists (backend.h) packet by packet. A message that does not
// fit the list any more continues in a fresh list with the same time stamp,
// so no caller has to size its data to the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend.h"

class EventListWriter {
public:
    // `flush` receives every finished list that holds at least one packet.
    typedef void (*Flush)(const uint8_t* list, size_t bytes);
    EventListWriter(uint8_t* buf, size_t capacity, Flush flush);

    // Starts a new packet stamped `stamp` (host ticks, 0 = now).
    void open_packet(uint64_t stamp);
    // Appends one Universal MIDI Packet message of 1 to 4 words to the open
    // packet; without room it goes into a new list, in a packet with the same stamp.
    void add(const uint32_t* words, unsigned count);
    void add_word(uint32_t word) { add(&word, 1); }
    // Sends what was built (when it holds a packet) and starts an empty list.
    void finish();
    // Whether a new packet of `words` words still fits the current list.
    bool fits(size_t words) const { return used_ + MIDI_EVENT_PACKET_HEADER + 4 * words <= capacity_; }

private:
    void reset();
    uint8_t* buf_;
    size_t capacity_;
    Flush flush_;
    size_t used_ = 0;
    uint32_t packets_ = 0;
    size_t packet_at_ = 0;  // offset of the open packet's header; 0 = none
    uint64_t stamp_ = 0;
};

// Raises every stamp of a finished list that lies below `floor` (0 = now
// counts as below) to `floor`.
void eventlist_raise_stamps(uint8_t* list, size_t bytes, uint64_t floor);

// A channel message as a MIDI 1.0 channel-voice packet word.
inline uint32_t ump_channel_word(unsigned status, unsigned data1, unsigned data2) {
    return 0x20000000u | (status & 0xFFu) << 16 | (data1 & 0xFFu) << 8 | (data2 & 0xFFu);
}
