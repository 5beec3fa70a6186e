// STAND-IN of the 3D view's scene drawing; see view3d.h.
#include "src/standins/view3d.h"

#include "render3d/draw_list.h"
#include "render3d/engine3d.h"

Standin3DViewCalls Standin_3d_view_calls{};

void R3D_RenderScene() {
    Standin_3d_view_calls.render_scene++;
    R3D_ResetDrawList();
    R3D_DrawBackground();
}

void draw_3dscene() {
    Standin_3d_view_calls.enhanced_scene++;
    R3D_PrepareFrame();
}
