// Event sets built in memory for the action searches, and a watch that
// answers one action type through a real Action chain of global event set 1:
// the chain runs a watching block (a Text event whose handler the watch
// replaces) and may end with an Execute event that refuses the action's
// ordinary effect (mode 1) or lets it take place at once (mode 0).
#pragma once

#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "zk/mem.h"

namespace action_test {

inline EventBlock Action_event(uint8_t type, uint16_t value = 32000, uint8_t sub_value = 255, uint8_t roles = 0xFF) {
    return EventBlock{EVENT_ACTION, type, roles, sub_value, 0, 0, value, 0xFFFF, 0xFFFF};
}
// word 8 counts from the chain's first block.
inline EventBlock Execute_block(uint8_t mode, uint16_t word8 = 0xFFFF) {
    return EventBlock{20, mode, 0, 0, 0, 0, 0, word8, 0xFFFF};
}
// A watching block: a Text event with its tag in byte 1.
inline EventBlock Watch_block(uint8_t tag = 0) {
    return EventBlock{4, tag, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF};
}

// Sub-file bytes of an event set: each chain's blocks follow one another,
// each leading to the next and the last ending the chain; word 8 (other
// than 0xFFFF) counts from the chain's first block. An empty chain gets the
// chain-table entry 0xFFFF.
inline std::vector<uint8_t> Event_set_bytes(const std::vector<std::vector<EventBlock>>& chains) {
    std::vector<uint8_t> b;
    auto put16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    put16(uint16_t(chains.size()));
    put16(0);
    uint16_t first = 0;
    for (const auto& c : chains) {
        put16(c.empty() ? 0xFFFF : first);
        first = uint16_t(first + c.size());
    }
    first = 0;
    for (const auto& c : chains) {
        for (size_t i = 0; i < c.size(); i++) {
            EventBlock e = c[i];
            e.next = i + 1 < c.size() ? uint16_t(first + i + 1) : 0xFFFF;
            if (e.word8 != 0xFFFF) e.word8 = uint16_t(first + e.word8);
            const auto* raw = reinterpret_cast<const uint8_t*>(&e);
            b.insert(b.end(), raw, raw + sizeof e);
        }
        first = uint16_t(first + c.size());
    }
    return b;
}

// A memory handle holding the bytes, 0 when there is no memory.
inline uint32_t Memory_with(const std::vector<uint8_t>& bytes) {
    const uint32_t h = MEM_Allocate(uint32_t(bytes.size()), 0, Game_ToGame(&MEM_DefaultFileType));
    if (!h) return 0;
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), bytes.data(), bytes.size());
    MEM_ReleasePointer(h);
    return h;
}

inline uint32_t Event_set(const std::vector<std::vector<EventBlock>>& chains) {
    return Memory_with(Event_set_bytes(chains));
}

}  // namespace action_test

enum class ActionAnswer { watch, refuse, carry_out };

struct ActionWatch {
    uint32_t count;     // watching blocks run
    ActionRecord last;  // the current action when the last one ran
    uint16_t depth;     // the action stack's depth then
    // Called from the watching block with the record's game address.
    void (*hook)(uint32_t record);
    uint32_t set;        // the watch's set, 0 while no watch is on
    uint32_t saved_set;  // global set 1 before the watch
};
inline ActionWatch Action_watch{};

inline void Watch_action_block() {
    ActionWatch& w = Action_watch;
    w.count++;
    w.depth = Action_stack_depth;
    if (const ActionRecord* a = Current_action()) {
        w.last = *a;
        if (w.hook) w.hook(Game_ToGame(a));
    }
}

// Ends the watch: global set 1 and the Text handler as they were.
inline void Stop_action_watch() {
    ActionWatch& w = Action_watch;
    if (w.set) {
        if (Default_event_set == w.set) Default_event_set = w.saved_set;
        MEM_FreeMemory(w.set);
    }
    Set_event_handler_override(4, nullptr);
    w = ActionWatch{};
}

// Global set 1 answers each of the action types (any value and sub-value)
// as told.
inline void Start_action_watch(std::vector<uint16_t> types, ActionAnswer answer = ActionAnswer::watch) {
    Stop_action_watch();
    std::vector<std::vector<EventBlock>> chains;
    for (uint16_t type : types) {
        chains.push_back({action_test::Action_event(uint8_t(type)), action_test::Watch_block()});
        if (answer != ActionAnswer::watch)
            chains.back().push_back(action_test::Execute_block(answer == ActionAnswer::refuse ? 1 : 0));
    }
    ActionWatch& w = Action_watch;
    w.saved_set = Default_event_set;
    w.set = action_test::Event_set(chains);
    Default_event_set = w.set;
    Set_event_handler_override(4, &Watch_action_block);
}
inline void Start_action_watch(uint16_t type, ActionAnswer answer = ActionAnswer::watch) {
    Start_action_watch(std::vector<uint16_t>{type}, answer);
}
