// STAND-IN of the saved map state; see map3d_camera.h.
#include "src/standins/map3d_camera.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

Camera3DWords Camera_3D{};

