// Choosing the destination and the notifications about destinations.
#include <cstring>
#include <string>

#include "state.h"

namespace {

// The text object of a name must be valid UTF-8 (as a system string would
// need to be); anything else selects nothing.
bool valid_utf8(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        // `extra` is the number of continuation bytes, `min` the smallest code point that needs a
        // sequence of this length.
        unsigned c = *s++, extra, min;
        if (c < 0x80) continue;
        if ((c & 0xE0) == 0xC0) extra = 1, min = 0x80, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, min = 0x800, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, min = 0x10000, c &= 0x07;
        else return false;
        for (unsigned i = 0; i < extra; i++, s++) {
            // The terminating zero fails this test too, so a sequence cut short never reads past
            // the end of the text.
            if ((*s & 0xC0) != 0x80) return false;
            c = c << 6 | (*s & 0x3F);
        }
        // Refuses overlong forms, values past Unicode's end and surrogates: C0 80 decodes to 0,
        // below its minimum of 0x80.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

// A decimal number and nothing else (an optional minus sign), within int32.
bool parse_unique_id(const char* text, int32_t* out) {
    const char* s = text;
    const bool negative = *s == '-';
    if (negative) s++;
    if (*s == 0) return false;
    int64_t v = 0;
    for (; *s; s++) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + (*s - '0');
        // One more than INT32_MAX may pass, because -2147483648 is valid; the sign decides below.
        // Leaving here also keeps a long number from overflowing v.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *out = int32_t(v);
    return true;
}

// Compares whole strings byte for byte. The caller takes the first endpoint that matches, so one
// name shared by several selects the lowest index.
bool matches(MidiBackend* backend, MidiObjectRef endpoint, const std::string& text) {
    std::string value;
    if (backend->string_property(endpoint, MIDI_PROPERTY_NAME, &value) && value == text) return true;
    if (backend->string_property(endpoint, MIDI_PROPERTY_DISPLAY_NAME, &value) && value == text) return true;
    return backend->device_name(endpoint, &value) && value == text;
}

// The notification callback reads the id on its own thread.
void set_unique_id(int32_t id) {
    pthread_mutex_lock(&notification_mutex);
    midi_unique_id = id;
    pthread_mutex_unlock(&notification_mutex);
}

}  // namespace

// Returns 0 when nothing fits. A null or empty text takes the first index; any other is tried as a
// name on every destination and only then as a unique id, so a destination named "123" wins over
// one whose id is 123. The id of the chosen endpoint is stored for notify_procedure.
MidiObjectRef choose_destination(const char* midi_device) {
    MidiBackend* backend = synth2_backend();
    const int count = backend->number_of_destinations();
    if (count <= 0) return 0;
    MidiObjectRef found = 0;
    if (midi_device == nullptr || midi_device[0] == 0) {
        found = backend->destination(0);
    } else {
        if (!valid_utf8(midi_device)) return 0;
        const std::string text(midi_device);
        for (int i = 0; i < count && found == 0; i++) {
            const MidiObjectRef endpoint = backend->destination(i);
            if (endpoint != 0 && matches(backend, endpoint, text)) found = endpoint;
        }
        if (found == 0) {
            int32_t id;
            MidiObjectRef object;
            int type;
            // The id search can find objects that are not destinations, hence the test of the
            // type.
            if (parse_unique_id(midi_device, &id) && backend->find_by_unique_id(id, &object, &type) &&
                type == MIDI_OBJECT_DESTINATION && object != 0) {
                set_unique_id(id);
                return object;
            }
            return 0;
        }
    }
    int32_t id;
    // An endpoint without a unique id leaves the stored id as it was.
    if (found != 0 && backend->unique_id(found, &id)) set_unique_id(id);
    return found;
}

// Only collects bits, which add up until they are cleared: 1 for the chosen endpoint removed, 2
// for a destination that now carries the stored id, 4 for a changed id on the chosen endpoint
// itself.
void notify_procedure(const MidiNotification* n) {
    MidiBackend* backend = synth2_backend();
    // This mutex is not created as recursive, so nothing called while it is held may lock it
    // again, set_unique_id included.
    pthread_mutex_lock(&notification_mutex);
    int32_t id;
    switch (n->kind) {
    case MIDI_NOTIFY_ADDED:
        if (n->child_type == MIDI_OBJECT_DESTINATION && backend->unique_id(n->child, &id) && id == midi_unique_id)
            notification_events |= 2;
        break;
    case MIDI_NOTIFY_REMOVED:
        if (n->child_type == MIDI_OBJECT_DESTINATION && n->child == midi_endpoint) notification_events |= 1;
        break;
    case MIDI_NOTIFY_PROPERTY_CHANGED:
        if (n->object_type == MIDI_OBJECT_DESTINATION && n->property == MIDI_PROPERTY_UNIQUE_ID) {
            // The chosen endpoint is known by its reference here, since its new id need no longer
            // equal the stored one.
            if (n->object == midi_endpoint)
                notification_events |= 2 | 4;
            else if (backend->unique_id(n->object, &id) && id == midi_unique_id)
                notification_events |= 2;
        }
        break;
    default:
        break;
    }
    pthread_mutex_unlock(&notification_mutex);
}
