// Object layers, their display lists and the reset of the object system.
#include "src/ui/layers.h"

#include "platform/gamemem.h"
#include "src/ui/control.h"
#include "zk/basemem.h"

ObjectLayer Object_layers[UI_LAYER_LEVELS];
uint16_t Object_layer_depth = 0;
uint32_t Display_lists[UI_LAYER_LEVELS][UI_DISPLAY_SLOTS];
uint16_t Refused_layer_pushes = 0;
uint32_t Current_OPM = 0;

namespace {
// The screen pixel map is the base layer's map; display lists never hold it.
bool is_screen(uint32_t opm) { return opm == Object_layers[0].opm; }
}  // namespace

void Push_object_layer(uint32_t opm) {
    if (Object_layer_depth >= UI_LAYER_LEVELS - 1) {
        Refused_layer_pushes++;
        return;
    }
    ObjectLayer& l = Object_layers[++Object_layer_depth];
    l.root = 0;
    l.opm = opm;
    Current_OPM = opm;
    Add_display_OPM(opm);
}

void Pop_object_layer() {
    // The pop that matches a refused push must leave the layer below alone.
    if (Refused_layer_pushes > 0) {
        Refused_layer_pushes--;
        return;
    }
    if (Object_layer_depth == 0) return;
    const uint16_t level = Object_layer_depth;
    // Every top-level object goes, not only the root's tree: the others would
    // stay in the pool with no chain left to reach them.
    for (;;) {
        // An Exit that popped a module may have closed this layer already
        // (its module's Exit pops it): then this pop is done, and neither the
        // layer below nor its objects are touched.
        if (Object_layer_depth < level) return;
        const uint16_t root = Object_layers[level].root;
        if (root == 0) break;
        if (!Object_exists(root)) {
            Object_layers[level].root = 0;
            break;
        }
        Delete_object(root);
    }
    for (uint32_t& slot : Display_lists[Object_layer_depth]) slot = 0;
    Object_layer_depth--;
    Current_OPM = Object_layers[Object_layer_depth].opm;
}

void Change_layer_OPM(uint32_t opm) {
    ObjectLayer& l = Object_layers[Object_layer_depth];
    Remove_display_OPM(l.opm);
    l.opm = opm;
    Current_OPM = opm;
    Add_display_OPM(opm);
}

void Add_display_OPM(uint32_t opm) {
    if (is_screen(opm)) return;
    uint32_t* list = Display_lists[Object_layer_depth];
    for (int i = 0; i < UI_DISPLAY_SLOTS; i++)
        if (list[i] == opm) return;
    for (int i = 0; i < UI_DISPLAY_SLOTS; i++) {
        if (list[i] == 0) {
            list[i] = opm;
            return;
        }
    }
}

void Remove_display_OPM(uint32_t opm) {
    if (is_screen(opm)) return;
    uint32_t* list = Display_lists[Object_layer_depth];
    for (int i = 0; i < UI_DISPLAY_SLOTS; i++) {
        if (list[i] == opm) {
            list[i] = 0;
            return;
        }
    }
}

void Reset_object_system() {
    Highlighted_object = 0;
    Feedback_object = 0;
    Object_pool.count = 0;
    Object_pool.used = 0;
    Object_wait_counter = 0;
    BASEMEM_FillMemByte(Game_ToGame(Object_pool.bytes), UI_POOL_BYTES, 0);
    BASEMEM_FillMemByte(Game_ToGame(Object_pool.table), sizeof Object_pool.table, 0);
    BASEMEM_FillMemByte(Game_ToGame(Object_layers), sizeof Object_layers, 0);
    BASEMEM_FillMemByte(Game_ToGame(Display_lists), sizeof Display_lists, 0);
    Object_layer_depth = 0;
    Refused_layer_pushes = 0;
}
