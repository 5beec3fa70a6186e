/*
 * Keeps scripted endpoints in memory and unpacks each event list it is sent into packets that can
 * be inspected afterwards. An object's reference is its place in objects_ plus one, which leaves 0
 * free to mean no object. The destination list is kept apart in order_, so hiding an object shifts
 * the indices after it but changes no reference. Notifications run on the caller's stack through
 * the callback that client_create stored.
 */
#include "backend_loopback.h"

#include <cstring>

MidiObjectRef LoopbackBackend::add(const Object& object) {
    objects_.push_back(object);
    const MidiObjectRef ref = MidiObjectRef(objects_.size());
    if (object.type == MIDI_OBJECT_DESTINATION) order_.push_back(ref);
    return ref;
}

void LoopbackBackend::notify(const MidiNotification& n) {
    // Dropped without a client: client_dispose clears the callback and lowers the count.
    if (notify_ && clients_open > 0) notify_(&n);
}

void LoopbackBackend::notify_added(MidiObjectRef child) {
    notify({MIDI_NOTIFY_ADDED, 0, 0, child, object(child).type, 0});
}

void LoopbackBackend::notify_removed(MidiObjectRef child) {
    notify({MIDI_NOTIFY_REMOVED, 0, 0, child, object(child).type, 0});
}

void LoopbackBackend::notify_unique_id_changed(MidiObjectRef ref) {
    // A property change fills the object fields and leaves the child fields 0; added and removed
    // do the reverse.
    notify({MIDI_NOTIFY_PROPERTY_CHANGED, ref, object(ref).type, 0, 0, MIDI_PROPERTY_UNIQUE_ID});
}

MidiObjectRef LoopbackBackend::client_create(const char*, MidiNotifyProc notify) {
    if (fail_client) return 0;
    notify_ = notify;
    clients_open++;
    return 0x1000;
}

void LoopbackBackend::client_dispose(MidiObjectRef) {
    clients_open--;
    notify_ = nullptr;
}

MidiObjectRef LoopbackBackend::output_port_create(MidiObjectRef, const char*) {
    if (fail_port) return 0;
    ports_open++;
    return 0x2000;
}

void LoopbackBackend::port_dispose(MidiObjectRef) {
    ports_open--;
    if (clock) port_closed_at = clock();
}

int LoopbackBackend::number_of_destinations() {
    int n = 0;
    // The test for 0 must come first, as object(0) would index before the vector. An empty index
    // counts although it yields no endpoint.
    for (MidiObjectRef ref : order_)
        if (ref == 0 || object(ref).listed) n++;
    return n;
}

MidiObjectRef LoopbackBackend::destination(int index) {
    for (MidiObjectRef ref : order_) {
        if (ref != 0 && !object(ref).listed) continue;
        // Only indices that count use up `index`: with order_ holding 1 (unlisted), 0 and 2, index
        // 0 returns 0 and index 1 returns 2.
        if (index-- == 0) return ref;
    }
    return 0;
}

bool LoopbackBackend::string_property(MidiObjectRef ref, int property, std::string* out) {
    if (!known(ref)) return false;
    *out = property == MIDI_PROPERTY_NAME ? object(ref).name : object(ref).display_name;
    return true;
}

bool LoopbackBackend::device_name(MidiObjectRef ref, std::string* out) {
    if (!known(ref) || !object(ref).has_device) return false;
    *out = object(ref).device_name;
    return true;
}

bool LoopbackBackend::unique_id(MidiObjectRef ref, int32_t* out) {
    if (!known(ref) || !object(ref).has_unique_id) return false;
    *out = object(ref).unique_id;
    return true;
}

bool LoopbackBackend::find_by_unique_id(int32_t id, MidiObjectRef* out, int* type) {
    // Searches objects of every type, so the caller must check *type; with duplicate ids the
    // lowest reference wins.
    for (MidiObjectRef ref = 1; known(ref); ref++) {
        const Object& o = object(ref);
        if (o.listed && o.has_unique_id && o.unique_id == id) {
            *out = ref;
            *type = o.type;
            return true;
        }
    }
    return false;
}

void LoopbackBackend::send_event_list(MidiObjectRef port, MidiObjectRef destination, const uint8_t* list,
                                      size_t bytes) {
    SentList s{port, destination, {}, std::vector<uint8_t>(list, list + bytes)};
    uint32_t packets;
    // The packet count is read before any length test, so the list must hold at least these 8
    // bytes.
    std::memcpy(&packets, list + 4, 4);
    size_t at = MIDI_EVENT_LIST_HEADER;
    for (uint32_t i = 0; i < packets && at + MIDI_EVENT_PACKET_HEADER <= bytes; i++) {
        Packet p;
        uint32_t n;
        std::memcpy(&p.stamp, list + at, 8);
        std::memcpy(&n, list + at + 8, 4);
        at += MIDI_EVENT_PACKET_HEADER;
        // A packet whose words run past the end is left out along with all that follow; `raw`
        // still keeps every byte.
        if (at + size_t(n) * 4 > bytes) break;
        p.words.resize(n);
        if (n) std::memcpy(p.words.data(), list + at, size_t(n) * 4);
        at += size_t(n) * 4;
        s.packets.push_back(std::move(p));
    }
    sent.push_back(std::move(s));
}
