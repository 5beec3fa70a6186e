// STAND-IN of the enhanced 3D renderer; see view3d.h.
#include "src/standins/view3d.h"

#include "render3d/engine3d.h"

Standin3DViewCalls Standin_3d_view_calls{};

void draw_3dscene() {
    Standin_3d_view_calls.enhanced_scene++;
    R3D_PrepareFrame();
}
