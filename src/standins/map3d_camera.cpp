// STAND-IN of the saved map state; see map_standin_i37b.h.
#include "map_standin_i37b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

Camera3DWords Camera_3D{};

