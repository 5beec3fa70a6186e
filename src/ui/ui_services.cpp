// What tests observe of the UI services.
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


// ---- Stand-ins of other subsystems until they land ------------------------------------------

void (*UI_refresh_hook)() = nullptr;
void (*UI_text_display_probe)(uint32_t, uint32_t, uint32_t) = nullptr;

__attribute__((weak)) uint16_t Exit_reason = 0;
