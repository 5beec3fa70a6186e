// STAND-IN of the enhanced 3D renderer, until it lands: the draw dispatch
// calls it while enhanced rendering is on. The real work replaces the body
// and keeps the name.
#pragma once

#include <cstdint>

// What tests see of the dispatch.
struct Standin3DViewCalls {
    uint32_t enhanced_scene;
};
extern Standin3DViewCalls Standin_3d_view_calls;

// The enhanced frame: takes the per-frame values as the other renderer does.
void draw_3dscene();
