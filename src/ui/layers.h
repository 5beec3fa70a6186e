// Object layers: a layer is one tree of UI objects, the pixel map its
// objects draw into and a display list of further maps to show. Windows push
// a layer so that only their own objects get input and Update, and popping
// it deletes all its objects.
//
// ObjectLayer (6 bytes):
//   OFFSET SIZE MEANING
//   0      2    root: head of the layer's chain of top-level objects (0 = none)
//   2      4    game address of the OPM the layer draws into
//
// The stack holds 8 layers, entry 0 the base (set up by the interface
// start-up: its map is the screen pixel map, which display lists never hold).
// A push at depth 7 is refused and counted; each refused push makes the next
// pop a no-op, so the caller that opened a window at full depth never pops
// the layer below its own.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ObjectLayer {
    uint16_t root;
    uint32_t opm;
};
#pragma pack(pop)
static_assert(sizeof(ObjectLayer) == 6);
static_assert(offsetof(ObjectLayer, opm) == 2);

constexpr uint16_t UI_LAYER_LEVELS = 8;
constexpr uint16_t UI_DISPLAY_SLOTS = 8;

extern ObjectLayer Object_layers[UI_LAYER_LEVELS];
extern uint16_t Object_layer_depth;
extern uint32_t Display_lists[UI_LAYER_LEVELS][UI_DISPLAY_SLOTS];
extern uint16_t Refused_layer_pushes;
// The current layer's drawing map (always its OPM field); every widget draws into it.
extern uint32_t Current_OPM;

void Push_object_layer(uint32_t opm);
// Deletes every top-level object of the layer (with their trees), empties
// its display list and makes the layer below current.
void Pop_object_layer();
void Change_layer_OPM(uint32_t opm);
void Add_display_OPM(uint32_t opm);
void Remove_display_OPM(uint32_t opm);
// Empties the pool, the handle table, the interface state, the layer stack
// and all display lists.
void Reset_object_system();
