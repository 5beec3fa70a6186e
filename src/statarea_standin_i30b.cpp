// STAND-IN of the shared window Update method; see statarea_standin_i30b.h.
#include "src/statarea_standin_i30b.h"

#include "platform/gamemem.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"

// Sends Update to the status line object, then into the tree of each child of the window, looking
// every child up again after its call, so a failed lookup ends the walk.
uint32_t Update_window(uint32_t window, uint32_t, uint32_t) {
    const uint16_t handle = Game_ToHostAs<UiObject>(window)->handle;
    Execute_method(Status_line_object, UI_UPDATE, 0);
    const UiObject* w = UI_Object(handle);
    for (uint16_t c = w ? w->child : 0; c;) {
        Execute_method_in_tree(c, UI_UPDATE, 0);
        const UiObject* o = UI_Object(c);
        c = o ? o->next : 0;
    }
    return 0;
}
