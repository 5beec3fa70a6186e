// STAND-IN bodies (see inventory_window.h).
#include "src/standins/inventory_window.h"

#include "platform/gamemem.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"

__attribute__((weak)) uint32_t Update_window(uint32_t window, uint32_t, uint32_t) {
    Execute_method(Status_line_object, UI_UPDATE, 0);
    const UiObject* w = Game_ToHostAs<UiObject>(window);
    if (!w) return 0;
    // The sibling walk of Execute_method_in_tree over the window's children.
    uint16_t h = w->child;
    while (h != 0) {
        Execute_method_in_tree(h, UI_UPDATE, 0);
        const UiObject* c = UI_Object(h);
        if (!c) break;
        h = c->next;
    }
    return 0;
}
