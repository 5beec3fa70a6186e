// What tests read of the status area's messages, and a status area made of
// its objects alone (no pixel maps, nothing drawn), for tests of the party
// logic that shows numbers over the portraits.
//
// Including this header installs the recorder as Status_message_trace.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gamemem.h"
#include "src/statarea.h"
#include "src/ui/layers.h"

// Show_system_message calls that show a text: their number and the last one.
struct RecordedSystemMessages {
    uint32_t count;
    uint16_t last;
};
// Show_message calls (a null text too) and a copy of the last text.
struct RecordedMessages {
    uint32_t messages;
    char last_message[300];
};
inline RecordedSystemMessages Recorded_system_messages{};
inline RecordedMessages Recorded_messages{};

inline void Record_status_message(uint16_t system_text, uint32_t text) {
    if (system_text) {
        Recorded_system_messages.count++;
        Recorded_system_messages.last = system_text;
        return;
    }
    Recorded_messages.messages++;
    const char* s = text ? static_cast<const char*>(Game_ToHostChecked(text, 1)) : nullptr;
    std::strncpy(Recorded_messages.last_message, s ? s : "", sizeof Recorded_messages.last_message - 1);
}
inline const bool Status_messages_recorded = (Status_message_trace = &Record_status_message, true);

// Empties the object pool and makes the status area's objects on the base
// layer: the area (with its line and message window) and the member row.
inline void Make_status_area_objects() {
    Reset_object_system();
    Status_area_handle = Add_object(0, Status_area_class(), 0, 0, 192, 360, STATUS_AREA_HEIGHT);
    Create_status_member_row();
}
