// The module stack and frame timing.
#include "src/ui/userface.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/memory_setup.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"

// Keeps a stack of modules, with the base module at level 0, and times their frames. Push_module
// copies the record and starts it; a modal module then runs its own loop inside that call until it
// is popped or Quit_flag is set, so nested modal modules are nested calls. Module_depth picks the
// module whose hooks run, while Modal_count tells each loop whether its module is still there.
ModuleRecord Module_stack[UI_MODULE_LEVELS];
uint16_t Module_depth = 0;
uint16_t Modal_count = 0;
uint16_t Refused_module_pushes = 0;
ModuleRecord Saved_base_module;
uint32_t Last_frame_tick = 0;
uint32_t Frame_ticks = 0;

namespace {

void call_hook(uint32_t hook, uint16_t level) {
    if (UiModuleHook* fn = Game_RoutinePtr<UiModuleHook>(hook)) fn(Game_ToGame(&Module_stack[level]));
}

void start_module(uint16_t level) {
    Clear_message();
    call_hook(Module_stack[level].init, level);
}

// When the second modal module is popped, Modal_count falls to 1: the loop of level 2 ends and
// that of level 1 goes on.
bool loop_ends(uint16_t level) { return level > Modal_count || Quit_flag != 0; }

}  // namespace

void Push_module(uint32_t record) {
    if (Module_depth >= UI_MODULE_LEVELS - 1) {
        const auto* r = static_cast<const ModuleRecord*>(Game_ToHostChecked(record, sizeof(ModuleRecord)));
        // Counted so that the matching pop is swallowed. A refused modal module is not counted;
        // its loop never starts.
        if (r && !(r->flags & MODULE_MODAL)) Refused_module_pushes++;
        return;
    }
    const uint16_t top = ++Module_depth;
    BASEMEM_CopyMem(record, Game_ToGame(&Module_stack[top]), sizeof(ModuleRecord));
    Flush_input_events();
    Last_frame_tick = 0;
    Frame_ticks = 3;
    const bool modal = (Module_stack[top].flags & MODULE_MODAL) != 0;
    uint16_t level = 0;
    if (modal) level = ++Modal_count;
    start_module(top);
    if (!modal) return;
    for (;;) {
        // Tested before each step, since the one before may have popped the module or set
        // Quit_flag.
        if (loop_ends(level)) return;
        Run_module_step();
        if (loop_ends(level)) return;
        Handle_input();
        if (loop_ends(level)) return;
        Refresh_display();
    }
}

void Pop_module() {
    // The pop that matches a refused push must leave the module below alone.
    if (Refused_module_pushes > 0) {
        Refused_module_pushes--;
        return;
    }
    if (Module_depth == 0) return;
    const uint16_t top = Module_depth;
    Flush_input_events();
    if (Module_stack[top].flags & MODULE_MODAL) Modal_count--;
    // Lowered before the exit hook, which thus sees the module below as the top; the popped record
    // is still in its slot.
    Module_depth--;
    call_hook(Module_stack[top].exit, top);
    if (Module_stack[top].message != MODULE_KEEP_MESSAGE) Clear_message();
    Frame_ticks = 3;
}

void Reset_module_stack() {
    // Cleared first, or the pops below would be spent on refused pushes.
    Refused_module_pushes = 0;
    for (uint16_t n = Module_depth; n > 0; n--) Pop_module();
    Last_frame_tick = 0;
    Module_depth = 0;
    Modal_count = 0;
    BASEMEM_CopyMem(Game_ToGame(&Module_stack[0]), Game_ToGame(&Saved_base_module), sizeof(ModuleRecord));
    start_module(0);
}

uint16_t Find_module_level(uint16_t kind) {
    for (uint16_t level = Module_depth; level > 0; level--)
        if (Module_stack[level].kind == kind) return level;
    return 0;
}

void Remove_modules_above(uint16_t level) {
    while (Module_depth > level) {
        const uint16_t depth = Module_depth;
        Remove_module_screen();
        // A pop may merely settle a refused push. At depth 5 with two refused, it takes three pops
        // to reach 4.
        do Pop_module();
        while (Module_depth == depth);
    }
}

void Run_module_step() { call_hook(Module_stack[Module_depth].step, Module_depth); }
void Build_module_screen() { call_hook(Module_stack[Module_depth].build_screen, Module_depth); }
void Remove_module_screen() { call_hook(Module_stack[Module_depth].remove_screen, Module_depth); }

void Run_module_frame() {
    const uint32_t now = timer_value;
    if (Last_frame_tick == 0) Last_frame_tick = now;
    // One more than the ticks passed: from 100 to 104 gives 5, and Ticks_since_last_frame returns
    // 4. The first frame gives 1, so 0 ticks.
    Frame_ticks = now >= Last_frame_tick ? now - Last_frame_tick + 1 : Last_frame_tick - now + 1;
    Last_frame_tick = now;
    call_hook(Module_stack[Module_depth].frame, Module_depth);
}

uint32_t Ticks_since_last_frame() { return Frame_ticks > 0 ? Frame_ticks - 1 : 0; }

uint16_t Get_module_kind(uint16_t levels) {
    // Compared unsigned: a large count must not wrap into a valid index.
    if (levels > Module_depth) return 0;
    return Module_stack[Module_depth - levels].kind;
}
