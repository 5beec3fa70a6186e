// What tests observe of the UI services, and the stand-ins of the game
// shell's debug keys and the status area's message window.
#include "ui_services.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/ui/pointers.h"
#include "src/ui/userface.h"

UiServiceCounters UI_service_counters;

void UI_ResetServiceCounters() {
    std::memset(&UI_service_counters, 0, sizeof UI_service_counters);
    std::memset(Pointer_stack, 0, sizeof Pointer_stack);
    Pointer_depth = 0;
    Pointer_hide_count = 0;
    Refused_pointer_pushes = 0;
}

namespace {
int take_key(uint32_t event, uint32_t taken) {
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(event, sizeof(InputEvent)));
    return e && taken != 0 && (e->key & 0xFFFF) == taken ? 1 : 0;
}
}  // namespace

__attribute__((weak)) int Handle_debug_key(uint32_t event) {
    UI_service_counters.debug_key_calls++;
    return take_key(event, UI_service_counters.taken_debug_key);
}

__attribute__((weak)) int Run_debug_function_key(uint32_t event) {
    UI_service_counters.debug_function_key_calls++;
    return take_key(event, UI_service_counters.taken_function_key);
}

__attribute__((weak)) void Clear_message() { UI_service_counters.clear_message_calls++; }


// ---- Stand-ins of other subsystems until they land ------------------------------------------

void (*UI_refresh_hook)() = nullptr;
void (*UI_text_display_probe)(uint32_t, uint32_t, uint32_t) = nullptr;

__attribute__((weak)) uint16_t Exit_reason = 0;
__attribute__((weak)) uint16_t Status_line_object = 0;
__attribute__((weak)) OPM Status_area_OPM;
