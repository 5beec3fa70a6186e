// STAND-IN of the map services; see map_standin.h.
#include "map_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/saveload.h"
#include "zk/mem.h"




uint16_t Current_map_3D = 0;
uint16_t Movement_module_flag = 0;
