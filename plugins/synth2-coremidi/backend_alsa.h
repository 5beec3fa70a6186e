// The ALSA sequencer backend: destinations are other clients' writable,
// subscribable ports; event lists become sequencer events on a queue with
// real-time stamps; announcements of ports become notifications.
#pragma once

#include <alsa/asoundlib.h>

#include <vector>

#include "backend.h"

// A SysEx message arrives as 7-bit packets (start, continue..., end), maybe
// spread over several lists; they are joined into one F0 ... F7 event.
struct AlsaSysexJoin {
    bool active = false;
    uint64_t stamp = 0;
    std::vector<uint8_t> bytes;
};

struct AlsaEvent {
    snd_seq_event_t ev;
    std::vector<uint8_t> sysex;  // the data of a SysEx event (ev's pointer is set when sent)
};

// Converts one event list (backend.h) into sequencer events without source
// or destination. A stamp of 0 goes out directly; any other is queued on
// `queue` at (stamp - now_ns) relative real time, at least 0. Words of types
// other than channel voice (2) and 7-bit SysEx (3) are skipped.
void alsa_convert_event_list(const uint8_t* list, size_t bytes, uint64_t now_ns, int queue, AlsaSysexJoin* join,
                             std::vector<AlsaEvent>* out);

// The unique id of a port: a stable positive hash of the client's and the port's names.
int32_t alsa_unique_id(const char* client_name, const char* port_name);
