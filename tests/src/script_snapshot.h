// What a script must leave as it found it, whatever ends it: the module
// stack (depth and every entry's kind), object layers and the top layer's
// display list, mouse pointers, `script_running`, the camera lock, the
// switched-off status area, a running animation, the NPC slots' flags, and
// the memory report: every allocated block by type, sub-file, size, claims
// and loads (not by place or handle number, which moving blocks and a map
// change reorder).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "src/animation.h"
#include "src/map/2d_view.h"
#include "src/map/npc_slots.h"
#include "src/script.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "zk/mem.h"

namespace script_test {

struct Snapshot {
    uint16_t layers, pointers, running, camera, status_off, animation;
    std::vector<uint16_t> module_kinds;
    std::vector<uint32_t> display;
    std::vector<uint8_t> npc_flags;
    std::vector<std::string> memory;
    bool operator==(const Snapshot&) const = default;
};

inline std::vector<std::string> memory_report() {
    std::vector<std::string> blocks;
    for (const MemoryHandle& h : MEM_Handles) {
        if (!(h.flags & MEM_HANDLE_ALLOCATED) || !h.block) continue;
        const auto* b = Game_ToHostAs<MemoryBlock>(h.block);
        blocks.push_back("type " + std::to_string(h.file_type) + " sub " + std::to_string(h.user_value) + " size " +
                         std::to_string(b ? b->size : 0) + " claims " + std::to_string(h.claims) + " loads " +
                         std::to_string(h.loads));
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

inline Snapshot snapshot() {
    Snapshot s{Object_layer_depth,
               Pointer_depth,
               ScriptState.script_running,
               view_camera_locked,
               Status_area_off,
               Animation.running,
               {},
               {},
               {},
               memory_report()};
    for (uint16_t i = 0; i <= Module_depth; i++) s.module_kinds.push_back(Module_stack[i].kind);
    s.display.assign(std::begin(Display_lists[Object_layer_depth]), std::end(Display_lists[Object_layer_depth]));
    for (const NpcSlot& n : NpcSlots) s.npc_flags.push_back(n.flags);
    return s;
}

// The first difference, for a failure message.
inline std::string difference(const Snapshot& a, const Snapshot& b) {
    if (a.module_kinds != b.module_kinds) return "module stack";
    if (a.layers != b.layers) return "layers";
    if (a.display != b.display) return "display list";
    if (a.pointers != b.pointers) return "pointers";
    if (a.running != b.running) return "script_running";
    if (a.camera != b.camera) return "camera lock";
    if (a.status_off != b.status_off) return "status area switch";
    if (a.animation != b.animation) return "animation";
    if (a.npc_flags != b.npc_flags) return "NPC flags";
    if (a.memory != b.memory) {
        std::string d = "memory report:";
        for (const std::string& m : a.memory)
            if (std::find(b.memory.begin(), b.memory.end(), m) == b.memory.end()) d += " -[" + m + "]";
        for (const std::string& m : b.memory)
            if (std::find(a.memory.begin(), a.memory.end(), m) == a.memory.end()) d += " +[" + m + "]";
        return d;
    }
    return "";
}

}  // namespace script_test
