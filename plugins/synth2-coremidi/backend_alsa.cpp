/*
 * Turns event lists of Universal MIDI Packet words into ALSA sequencer events and sends them to
 * other clients' ports, while a listener thread reports ports that come, go or change. The
 * conversion at the top opens no sequencer handle: it appends events to a vector and keeps a
 * half-received SysEx in a join state that outlives the call. The backend class holds two
 * sequencer handles, one for queries and output under a mutex, the other read by the listener. The
 * client must be created before its output port, and nothing is sent until both exist.
 * Destinations are named by numbers packed from ALSA client and port, and by ids hashed from their
 * names.
 */
#include "backend_alsa.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// UMP message sizes in words by message type.
const unsigned ump_words[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};

// A joined SysEx message larger than this is malformed input: dropped.
const size_t sysex_join_limit = 1u << 20;

// Stamp 0 bypasses the queue and is delivered at once. Other stamps must be nanoseconds on the
// same clock as now, because only their difference is used.
void put_time(snd_seq_event_t* ev, uint64_t stamp, uint64_t now, int queue) {
    if (stamp == 0) {
        snd_seq_ev_set_direct(ev);
        return;
    }
    // A stamp already past gets delay 0 instead of wrapping round to a huge unsigned delay. A
    // stamp 1500000000 ns ahead becomes 1 s and 500000000 ns.
    const uint64_t d = stamp > now ? stamp - now : 0;
    snd_seq_real_time_t rt{unsigned(d / 1000000000u), unsigned(d % 1000000000u)};
    // The 1 marks the time as relative, so the queue's own start time does not matter.
    snd_seq_ev_schedule_real(ev, queue, 1, &rt);
}

void add_channel_message(uint32_t w, uint64_t stamp, uint64_t now, int queue, std::vector<AlsaEvent>* out) {
    // For w = 0x20903C64 this gives status 0x90, channel 0, d1 = 0x3C and d2 = 0x64. The data
    // bytes are masked to 7 bits.
    const unsigned status = (w >> 16) & 0xFF, d1 = (w >> 8) & 0x7F, d2 = w & 0x7F, ch = status & 0x0F;
    if (status < 0x80 || status >= 0xF0) return;
    AlsaEvent e{};
    snd_seq_ev_clear(&e.ev);
    switch (status & 0xF0) {
    case 0x80: snd_seq_ev_set_noteoff(&e.ev, ch, d1, d2); break;
    case 0x90: snd_seq_ev_set_noteon(&e.ev, ch, d1, d2); break;
    case 0xA0: snd_seq_ev_set_keypress(&e.ev, ch, d1, d2); break;
    case 0xB0: snd_seq_ev_set_controller(&e.ev, ch, d1, d2); break;
    case 0xC0: snd_seq_ev_set_pgmchange(&e.ev, ch, d1); break;
    case 0xD0: snd_seq_ev_set_chanpress(&e.ev, ch, d1); break;
    // Only 0xE0 is left here. d1 holds the low 7 bits and d2 the high ones, and ALSA wants a
    // signed value: d1 = 0, d2 = 64 gives 8192 - 8192 = 0, the centre, and the range is -8192 to
    // 8191.
    default: snd_seq_ev_set_pitchbend(&e.ev, ch, int(d2 << 7 | d1) - 8192); break;
    }
    put_time(&e.ev, stamp, now, queue);
    out->push_back(std::move(e));
}

// Takes over a whole message, F0 and F7 included. The event gets its length here but a null data
// pointer; send_event_list sets the pointer once the vector of events has stopped growing and
// moving its elements.
void emit_sysex(std::vector<uint8_t>&& bytes, uint64_t stamp, uint64_t now, int queue,
                std::vector<AlsaEvent>* out) {
    AlsaEvent e{};
    snd_seq_ev_clear(&e.ev);
    e.sysex = std::move(bytes);
    snd_seq_ev_set_sysex(&e.ev, unsigned(e.sysex.size()), nullptr);
    put_time(&e.ev, stamp, now, queue);
    out->push_back(std::move(e));
}

// Handles one 64-bit SysEx packet with up to six data bytes. A message that spans packets collects
// in join, possibly over several event lists, and goes out only when its end packet arrives.
void add_sysex_packet(uint32_t w0, uint32_t w1, uint64_t stamp, uint64_t now, int queue, AlsaSysexJoin* join,
                      std::vector<AlsaEvent>* out) {
    const unsigned status = (w0 >> 20) & 0xF;
    unsigned count = (w0 >> 16) & 0xF;
    // The count field can hold up to 15 but b has six bytes, so the clamp keeps the inserts below
    // inside the array.
    if (count > 6) count = 6;
    const uint8_t b[6] = {uint8_t(w0 >> 8), uint8_t(w0), uint8_t(w1 >> 24),
                          uint8_t(w1 >> 16), uint8_t(w1 >> 8), uint8_t(w1)};
    switch (status) {
    case 0: {  // complete
        std::vector<uint8_t> bytes{0xF0};
        bytes.insert(bytes.end(), b, b + count);
        bytes.push_back(0xF7);
        // A complete message abandons one still being joined; its later continue and end packets
        // are then ignored.
        join->active = false;
        emit_sysex(std::move(bytes), stamp, now, queue, out);
        break;
    }
    case 1:  // start
        // A start while another message is open discards the earlier bytes, since assign replaces
        // them with a single F0.
        join->active = true;
        // The joined message is scheduled by the stamp of its first packet, not of its last.
        join->stamp = stamp;
        join->bytes.assign(1, 0xF0);
        join->bytes.insert(join->bytes.end(), b, b + count);
        break;
    case 2:  // continue
    case 3:  // end
        // Without a start there is nothing to extend. This also swallows the rest of a message
        // dropped for its size.
        if (!join->active) break;
        join->bytes.insert(join->bytes.end(), b, b + count);
        if (join->bytes.size() > sysex_join_limit) {
            join->active = false;
            join->bytes.clear();
        } else if (status == 3) {
            join->bytes.push_back(0xF7);
            join->active = false;
            emit_sysex(std::move(join->bytes), join->stamp, now, queue, out);
            // A moved-from vector has an unspecified content, so it is emptied explicitly.
            join->bytes.clear();
        }
        break;
    default:
        break;
    }
}

uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Appends to out without clearing it. Lengths in the list are checked against bytes before
// anything is read, and conversion stops at the first packet that does not fit, keeping the events
// already made.
void alsa_convert_event_list(const uint8_t* list, size_t bytes, uint64_t now_ns, int queue, AlsaSysexJoin* join,
                             std::vector<AlsaEvent>* out) {
    if (bytes < MIDI_EVENT_LIST_HEADER) return;
    const uint32_t packets = read_u32(list + 4);
    size_t at = MIDI_EVENT_LIST_HEADER;
    for (uint32_t i = 0; i < packets && at + MIDI_EVENT_PACKET_HEADER <= bytes; i++) {
        uint64_t stamp;
        std::memcpy(&stamp, list + at, 8);
        const uint32_t n = read_u32(list + at + 8);
        at += MIDI_EVENT_PACKET_HEADER;
        // The loop condition guarantees at <= bytes here, so the subtraction cannot wrap. Dividing
        // the rest by 4 avoids the overflow that multiplying a huge n could cause.
        if (n > (bytes - at) / 4) break;
        const size_t end = at + size_t(n) * 4;
        while (at < end) {
            const uint32_t w0 = read_u32(list + at);
            // The top four bits of a message's first word are its type, which alone decides its
            // length. Types not converted below are still stepped over correctly.
            const unsigned size = ump_words[w0 >> 28];
            // A message cut off by the end of its packet is skipped, so words of the next packet
            // are never read as its tail.
            if (at + size * 4 > end) break;
            if (w0 >> 28 == 2)
                add_channel_message(w0, stamp, now_ns, queue, out);
            else if (w0 >> 28 == 3)
                add_sysex_packet(w0, read_u32(list + at + 4), stamp, now_ns, queue, join, out);
            at += size * 4;
        }
        // Resumes at the next packet header even when the inner loop left early.
        at = end;
    }
}

// Hashes both names with 32-bit FNV-1a. The id depends on nothing but the names, so it stays the
// same when a port returns under another client number; ports with equal names share one id.
int32_t alsa_unique_id(const char* client_name, const char* port_name) {
    uint32_t h = 2166136261u;
    auto mix = [&h](const char* s) {
        for (; *s; s++) h = (h ^ uint8_t(*s)) * 16777619u;
        h = (h ^ 0u) * 16777619u;  // the separator keeps "ab"+"c" apart from "a"+"bc"
    };
    mix(client_name);
    mix(port_name);
    // Dropping the top bit keeps the id positive, and a hash of 0 becomes 1, so the result lies
    // between 1 and 0x7FFFFFFF.
    const int32_t id = int32_t(h & 0x7FFFFFFFu);
    return id ? id : 1;
}

// alsa-lib's header declares this one without C linkage; bind the C symbol.
extern snd_local_error_handler_t set_local_error_handler(snd_local_error_handler_t handler) __asm__(
    "snd_lib_error_set_local");

namespace {

void quiet(const char*, int, const char*, int, const char*, va_list) {}


// alsa-lib reports some failures on stderr; the plug-in prints nothing.
struct Quiet {
    // The handler that was active before, put back by the destructor so that nested or
    // neighbouring uses restore in order.
    snd_local_error_handler_t previous;
    Quiet() : previous(set_local_error_handler(quiet)) {}
    ~Quiet() { set_local_error_handler(previous); }
};

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// Packs client and port into one number, plus 1 so that client 0, port 0 does not become the
// "none" value. Client 128, port 3 gives 128 * 256 + 3 + 1 = 32772.
MidiObjectRef ref_of(int client, int port) { return (uint32_t(client) << 8 | uint32_t(port & 0xFF)) + 1; }
// Subtracts the 1 again: 32771 >> 8 = 128, and the low byte is port 3. Callers must rule out ref 0
// first, as it would wrap.
int client_of(MidiObjectRef ref) { return int((ref - 1) >> 8); }
int port_of(MidiObjectRef ref) { return int((ref - 1) & 0xFF); }

// Both capabilities are required: the port must accept events and let others subscribe for
// writing. Ports marked as not for export are left out.
bool is_destination_caps(unsigned caps) {
    const unsigned need = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    return (caps & need) == need && !(caps & SND_SEQ_PORT_CAP_NO_EXPORT);
}

// Serves a single client with a single output port, so the client and port references passed in
// are not used to pick one. Methods called from outside take lock_ themselves; the private helpers
// that query out_ expect it to be held, and it is not recursive.
class AlsaBackend : public MidiBackend {
public:
    MidiObjectRef client_create(const char* name, MidiNotifyProc notify) override;
    void client_dispose(MidiObjectRef client) override;
    MidiObjectRef output_port_create(MidiObjectRef client, const char* name) override;
    void port_dispose(MidiObjectRef port) override;
    int number_of_destinations() override;
    MidiObjectRef destination(int index) override;
    bool string_property(MidiObjectRef object, int property, std::string* out) override;
    bool device_name(MidiObjectRef endpoint, std::string* out) override;
    bool unique_id(MidiObjectRef object, int32_t* out) override;
    bool find_by_unique_id(int32_t id, MidiObjectRef* object, int* type) override;
    void send_event_list(MidiObjectRef port, MidiObjectRef destination, const uint8_t* list,
                         size_t bytes) override;

private:
    static void* listen_entry(void* self) {
        static_cast<AlsaBackend*>(self)->listen();
        return nullptr;
    }
    void listen();
    void announce(const snd_seq_event_t* ev);
    bool names(MidiObjectRef ref, std::string* client, std::string* port);
    bool destination_port(int client, int port);
    void list_destinations();
    void close_handles();

    std::mutex lock_;  // guards out_ (queries and output) and the destination list
    snd_seq_t* out_ = nullptr;
    snd_seq_t* in_ = nullptr;  // announcements, read only by the listener
    // -1 means none. The two client ids serve to keep the backend's own ports out of listings and
    // notifications.
    int out_id_ = -1, in_id_ = -1, port_ = -1, queue_ = -1;
    // An eventfd that tells the listener to finish.
    int wake_ = -1;
    pthread_t listener_{};
    // True only while there is a thread that client_dispose has to join.
    bool listening_ = false;
    MidiNotifyProc notify_ = nullptr;
    // The result of the latest listing, which destination() indexes.
    std::vector<MidiObjectRef> dests_;
    // Kept between sends, because a SysEx message may be split over several event lists.
    AlsaSysexJoin join_;
    std::vector<AlsaEvent> events_;
};

// Resets each handle to its "none" value, so a second call does nothing. No listener may be
// running, since it reads in_ and wake_ without the lock.
void AlsaBackend::close_handles() {
    if (in_) snd_seq_close(in_);
    if (out_) snd_seq_close(out_);
    if (wake_ >= 0) close(wake_);
    in_ = out_ = nullptr;
    wake_ = -1;
    out_id_ = in_id_ = -1;
}

MidiObjectRef AlsaBackend::client_create(const char* name, MidiNotifyProc notify) {
    std::lock_guard<std::mutex> guard(lock_);
    Quiet quiet;
    // An open output handle means a client exists already; a second one is refused.
    if (out_) return 0;
    if (snd_seq_open(&out_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        out_ = nullptr;
        return 0;
    }
    // Non-blocking, so that the listener can read until the input is empty and then go back to
    // poll.
    if (snd_seq_open(&in_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        in_ = nullptr;
        close_handles();
        return 0;
    }
    snd_seq_set_client_name(out_, name);
    snd_seq_set_client_name(in_, (std::string(name) + " announcements").c_str());
    out_id_ = snd_seq_client_id(out_);
    in_id_ = snd_seq_client_id(in_);
    const int p = snd_seq_create_simple_port(
        in_, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
        SND_SEQ_PORT_TYPE_APPLICATION);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Set before the thread starts, because the listener calls it without a null check.
    notify_ = notify;
    // The thread is created last in this chain: if any earlier step fails it never starts, and the
    // handles can be closed at once.
    if (out_id_ < 0 || in_id_ < 0 || p < 0 || wake_ < 0 ||
        snd_seq_connect_from(in_, p, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0 ||
        pthread_create(&listener_, nullptr, listen_entry, this) != 0) {
        close_handles();
        return 0;
    }
    listening_ = true;
    return MidiObjectRef(out_id_) + 1;
}

void AlsaBackend::client_dispose(MidiObjectRef) {
    // Not under lock_: the listener may be waiting for it inside a notification.
    if (listening_) {
        const uint64_t one = 1;
        if (write(wake_, &one, sizeof one) < 0) {
        }
        // Waits for a notification in progress to return, after which notify_ is not called again
        // and the handles can be closed.
        pthread_join(listener_, nullptr);
        listening_ = false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    close_handles();
    notify_ = nullptr;
    dests_.clear();
}

MidiObjectRef AlsaBackend::output_port_create(MidiObjectRef, const char* name) {
    std::lock_guard<std::mutex> guard(lock_);
    Quiet quiet;
    if (!out_) return 0;
    port_ = snd_seq_create_simple_port(out_, name, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0) return 0;
    queue_ = snd_seq_alloc_named_queue(out_, name);
    // Starting a queue only places an event in the output buffer; the drain hands it to the
    // sequencer. Without a running queue, time-stamped events would never fall due.
    if (queue_ < 0 || snd_seq_start_queue(out_, queue_, nullptr) < 0 || snd_seq_drain_output(out_) < 0) {
        if (queue_ >= 0) snd_seq_free_queue(out_, queue_);
        snd_seq_delete_simple_port(out_, port_);
        port_ = queue_ = -1;
        return 0;
    }
    return MidiObjectRef(port_) + 1;
}

void AlsaBackend::port_dispose(MidiObjectRef) {
    std::lock_guard<std::mutex> guard(lock_);
    Quiet quiet;
    if (!out_) return;
    // Freeing the queue discards the events still scheduled on it.
    if (queue_ >= 0) snd_seq_free_queue(out_, queue_);
    if (port_ >= 0) snd_seq_delete_simple_port(out_, port_);
    port_ = queue_ = -1;
    // Forgets a half-joined SysEx, so that packets sent through a later port cannot complete it.
    join_ = AlsaSysexJoin{};
}

// Needs lock_. Asks the sequencer afresh, so a port that has vanished meanwhile counts as no
// destination.
bool AlsaBackend::destination_port(int client, int port) {
    if (client == SND_SEQ_CLIENT_SYSTEM || client == out_id_ || client == in_id_) return false;
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    return snd_seq_get_any_port_info(out_, client, port, info) >= 0 &&
           is_destination_caps(snd_seq_port_info_get_capability(info));
}

void AlsaBackend::list_destinations() {
    dests_.clear();
    if (!out_) return;
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    // The queries return the next number above the one set, so -1 starts with client 0, and
    // likewise for the ports below.
    snd_seq_client_info_set_client(cinfo, -1);
    while (snd_seq_query_next_client(out_, cinfo) >= 0) {
        const int client = snd_seq_client_info_get_client(cinfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == out_id_ || client == in_id_) continue;
        snd_seq_port_info_set_client(pinfo, client);
        snd_seq_port_info_set_port(pinfo, -1);
        while (snd_seq_query_next_port(out_, pinfo) >= 0)
            if (is_destination_caps(snd_seq_port_info_get_capability(pinfo)))
                dests_.push_back(ref_of(client, snd_seq_port_info_get_port(pinfo)));
    }
}

// Takes a new listing on each call. Call it before destination(), whose indices refer to that
// listing and shift when it is refreshed.
int AlsaBackend::number_of_destinations() {
    std::lock_guard<std::mutex> guard(lock_);
    list_destinations();
    return int(dests_.size());
}

MidiObjectRef AlsaBackend::destination(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && size_t(index) < dests_.size() ? dests_[size_t(index)] : 0;
}

// Needs lock_.
bool AlsaBackend::names(MidiObjectRef ref, std::string* client, std::string* port) {
    if (!out_ || ref == 0) return false;
    snd_seq_client_info_t* cinfo;
    snd_seq_port_info_t* pinfo;
    snd_seq_client_info_alloca(&cinfo);
    snd_seq_port_info_alloca(&pinfo);
    if (snd_seq_get_any_client_info(out_, client_of(ref), cinfo) < 0 ||
        snd_seq_get_any_port_info(out_, client_of(ref), port_of(ref), pinfo) < 0)
        return false;
    *client = snd_seq_client_info_get_name(cinfo);
    *port = snd_seq_port_info_get_name(pinfo);
    return true;
}

bool AlsaBackend::string_property(MidiObjectRef ref, int property, std::string* out) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string client, port;
    if (!names(ref, &client, &port)) return false;
    *out = property == MIDI_PROPERTY_NAME ? port : client + ": " + port;
    return true;
}

// The ALSA client's name stands for the device; the port name is fetched but dropped.
bool AlsaBackend::device_name(MidiObjectRef ref, std::string* out) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string port;
    return names(ref, out, &port);
}

bool AlsaBackend::unique_id(MidiObjectRef ref, int32_t* out) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string client, port;
    if (!names(ref, &client, &port)) return false;
    *out = alsa_unique_id(client.c_str(), port.c_str());
    return true;
}

// Ids are not stored: the destinations are listed again and each one's id is computed from its
// current names. If several share the id, the first listed wins. The new listing also replaces the
// one destination() indexes.
bool AlsaBackend::find_by_unique_id(int32_t id, MidiObjectRef* object, int* type) {
    std::lock_guard<std::mutex> guard(lock_);
    list_destinations();
    for (MidiObjectRef ref : dests_) {
        std::string client, port;
        if (names(ref, &client, &port) && alsa_unique_id(client.c_str(), port.c_str()) == id) {
            *object = ref;
            *type = MIDI_OBJECT_DESTINATION;
            return true;
        }
    }
    return false;
}

void AlsaBackend::send_event_list(MidiObjectRef, MidiObjectRef destination, const uint8_t* list, size_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!out_ || port_ < 0 || destination == 0) return;
    events_.clear();
    // Stamps are compared with a single reading of the clock, so events of one list keep their
    // spacing.
    alsa_convert_event_list(list, bytes, monotonic_ns(), queue_, &join_, &events_);
    Quiet quiet;
    for (AlsaEvent& e : events_) {
        snd_seq_ev_set_source(&e.ev, port_);
        snd_seq_ev_set_dest(&e.ev, client_of(destination), port_of(destination));
        // The event refers to bytes owned by its AlsaEvent, so events_ must stay unchanged until
        // the loop is done.
        if (e.ev.type == SND_SEQ_EVENT_SYSEX) e.ev.data.ext.ptr = e.sysex.data();
        // Sends without the output buffer, so no drain is needed. The result is not looked at: a
        // refused event does not hold back the rest.
        snd_seq_event_output_direct(out_, &e.ev);
    }
    events_.clear();
}

// Runs on the listener thread. What to report is gathered under lock_ and delivered after its
// release, because the callback may query the backend, which would deadlock on a lock still held.
void AlsaBackend::announce(const snd_seq_event_t* ev) {
    const int client = ev->data.addr.client, port = ev->data.addr.port;
    if (client == SND_SEQ_CLIENT_SYSTEM || client == out_id_ || client == in_id_) return;
    MidiNotification n{};
    std::vector<MidiObjectRef> changed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        switch (ev->type) {
        case SND_SEQ_EVENT_PORT_START:
            n = {MIDI_NOTIFY_ADDED, 0, 0, ref_of(client, port),
                 destination_port(client, port) ? MIDI_OBJECT_DESTINATION : MIDI_OBJECT_OTHER, 0};
            break;
        case SND_SEQ_EVENT_PORT_EXIT:
            // The port can no longer be asked what it was; the plug-in
            // compares it with its own destination.
            n = {MIDI_NOTIFY_REMOVED, 0, 0, ref_of(client, port), MIDI_OBJECT_DESTINATION, 0};
            break;
        case SND_SEQ_EVENT_PORT_CHANGE:
            // A changed port is reported as a possible id change, since its name is part of the
            // hash.
            if (destination_port(client, port)) changed.push_back(ref_of(client, port));
            break;
        case SND_SEQ_EVENT_CLIENT_CHANGE: {  // a new client name changes its ports' ids
            snd_seq_port_info_t* pinfo;
            snd_seq_port_info_alloca(&pinfo);
            snd_seq_port_info_set_client(pinfo, client);
            snd_seq_port_info_set_port(pinfo, -1);
            while (snd_seq_query_next_port(out_, pinfo) >= 0)
                if (is_destination_caps(snd_seq_port_info_get_capability(pinfo)))
                    changed.push_back(ref_of(client, snd_seq_port_info_get_port(pinfo)));
            break;
        }
        default:
            return;
        }
    }
    // kind stays 0 for the change events, which fill the vector instead.
    if (n.kind) notify_(&n);
    for (MidiObjectRef ref : changed) {
        MidiNotification c{MIDI_NOTIFY_PROPERTY_CHANGED, ref, MIDI_OBJECT_DESTINATION, 0, 0, MIDI_PROPERTY_UNIQUE_ID};
        notify_(&c);
    }
}

void AlsaBackend::listen() {
    // The error handler is set per thread, so the listener needs its own.
    Quiet quiet;
    // Room for eight sequencer descriptors and, behind them, wake_. If ALSA reports an error, only
    // wake_ is polled.
    pollfd fds[9];
    int n = snd_seq_poll_descriptors(in_, fds, 8, POLLIN);
    if (n < 0) n = 0;
    fds[n] = {wake_, POLLIN, 0};
    for (;;) {
        if (poll(fds, nfds_t(n + 1), -1) < 0 && errno != EINTR) return;
        // Checked before any input is read, so a disposal is not delayed by waiting announcements.
        if (fds[n].revents) return;
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            const int r = snd_seq_event_input(in_, &ev);
            // The input buffer overflowed and announcements were lost; reading goes on with what
            // follows.
            if (r == -ENOSPC) continue;
            // Normally -EAGAIN: everything waiting has been read, so back to poll.
            if (r < 0 || ev == nullptr) break;
            announce(ev);
        }
    }
}

}  // namespace

// Built on the first call and shared by all callers, who must not delete it.
MidiBackend* synth2_alsa_backend() {
    static AlsaBackend backend;
    return &backend;
}
