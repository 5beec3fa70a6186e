// STAND-IN of the status area's Update method; see status_area_update.h.
#include "src/standins/status_area_update.h"

#include "platform/gamemem.h"
#include "src/ui/control.h"

// Counts an update unless the switch is set, and passes UI_UPDATE to the object's children either
// way.
uint16_t Status_area_off = 0;
uint32_t Standin_status_area_updates = 0;

uint32_t Update_status_area(uint32_t object, uint32_t data, uint32_t) {
    const auto* o = static_cast<const UiObject*>(Game_ToHostChecked(object, sizeof(UiObject)));
    // An address that does not resolve ends the update before the count.
    if (!o) return 0;
    if (!Status_area_off) Standin_status_area_updates++;
    Execute_child_methods(o->handle, UI_UPDATE, data);
    return 0;
}
