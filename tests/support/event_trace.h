// Records the calls of the trigger entry points through their trace seam:
// Install_trigger_trace() empties the record and starts recording.
#pragma once

#include <cstdint>

#include "src/event_triggers.h"

struct TriggerTraceCall {
    uint16_t kind;  // 0 Trigger_map_event, 1 Trigger_NPC_event
    uint16_t a, b, c, d, e;
};
struct TriggerTrace {
    TriggerTraceCall calls[32];
    uint32_t count;         // both entry points
    uint32_t map_count;     // Trigger_map_event
    uint32_t npc_count;     // Trigger_NPC_event
    uint16_t last_map_value;  // value of the last Trigger_map_event
    // Called with the call's record before the entry point looks for a chain.
    void (*hook)(const TriggerTraceCall& call);
};
inline TriggerTrace Trigger_trace{};

inline void Record_trigger_call(uint16_t kind, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e) {
    TriggerTrace& t = Trigger_trace;
    const TriggerTraceCall call{kind, a, b, c, d, e};
    if (t.count < 32) t.calls[t.count] = call;
    t.count++;
    (kind == 0 ? t.map_count : t.npc_count)++;
    if (kind == 0) t.last_map_value = e;
    if (t.hook) t.hook(call);
}

inline void Install_trigger_trace() {
    Trigger_trace = TriggerTrace{};
    Event_trigger_trace = &Record_trigger_call;
}

// The i-th call of Trigger_map_event (kind 0) or Trigger_NPC_event (kind 1)
// among the recorded ones; a zero record past the end.
inline TriggerTraceCall Trigger_call(uint16_t kind, uint32_t i) {
    for (uint32_t k = 0; k < Trigger_trace.count && k < 32; k++)
        if (Trigger_trace.calls[k].kind == kind && i-- == 0) return Trigger_trace.calls[k];
    return TriggerTraceCall{};
}
