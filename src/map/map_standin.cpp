// STAND-IN of the map services; see map_standin.h.
#include "map_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/saveload.h"
#include "zk/mem.h"

uint32_t Standin_npc_presence_updates = 0;

void Update_NPC_presence() {
    Standin_npc_presence_updates++;
}

void Init_time_steps() {
    Time_steps_per_day = 24 * TIME_STEPS_PER_HOUR;
    if (restoring_saved_game && Saved_game_version > 75) {
        Time_step_of_day = GameState.time_step;
        Time_substep_accumulator = GameState.time_substep;
    } else {
        Time_step_of_day = uint16_t(GameState.hour * TIME_STEPS_PER_HOUR + GameState.minute * TIME_STEPS_PER_HOUR / 60);
        Time_substep_accumulator = 0;
    }
}

uint16_t Current_map_3D = 0;
uint16_t Movement_module_flag = 0;
