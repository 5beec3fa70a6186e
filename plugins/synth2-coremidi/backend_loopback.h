// A backend with scripted destinations that records every event list it is
// given, for tests. Notifications go out when the test asks, on its thread.
#pragma once

#include <functional>
#include <vector>

#include "backend.h"

class LoopbackBackend : public MidiBackend {
public:
    struct Object {
        std::string name, display_name, device_name;
        bool has_device = true;
        bool has_unique_id = true;
        int32_t unique_id = 0;
        int type = MIDI_OBJECT_DESTINATION;
        bool listed = true;  // among the destinations (present)
    };
    struct Packet {
        uint64_t stamp;
        std::vector<uint32_t> words;
    };
    struct SentList {
        MidiObjectRef port, destination;
        std::vector<Packet> packets;
        std::vector<uint8_t> raw;  // the list as given
    };

    // Objects get references 1, 2, ... in the order they are added.
    MidiObjectRef add(const Object& object);
    Object& object(MidiObjectRef ref) { return objects_[ref - 1]; }
    // An index of the destination list that holds no endpoint.
    void add_empty_index() { order_.push_back(0); }

    // Notifications, delivered to the client's callback at once.
    void notify_added(MidiObjectRef child);
    void notify_removed(MidiObjectRef child);
    void notify_unique_id_changed(MidiObjectRef object);

    bool fail_client = false, fail_port = false;
    int clients_open = 0, ports_open = 0;
    std::function<uint64_t()> clock;  // when set, stamps port_closed_at
    uint64_t port_closed_at = 0;
    std::vector<SentList> sent;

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
    bool known(MidiObjectRef ref) const { return ref >= 1 && ref <= objects_.size(); }
    void notify(const MidiNotification& n);
    std::vector<Object> objects_;
    std::vector<MidiObjectRef> order_;  // destination list in index order
    MidiNotifyProc notify_ = nullptr;
};
