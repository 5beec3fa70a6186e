// STAND-IN of the 3D view's scene drawing, until the scene driver and the
// enhanced renderer land: the draw dispatch calls these.
// The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// What tests see of the dispatch.
struct Standin3DViewCalls {
    uint32_t render_scene;
    uint32_t enhanced_scene;
};
extern Standin3DViewCalls Standin_3d_view_calls;

// The game-resolution frame: empties the draw list and paints the background.
void R3D_RenderScene();
// The enhanced frame: takes the per-frame values as the other renderer does.
void draw_3dscene();
