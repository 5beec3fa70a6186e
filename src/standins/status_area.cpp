// STAND-IN of the status area's start-up; see status_area.h.
#include "src/standins/status_area.h"

#include "platform/gamemem.h"
#include "src/game_screens.h"
#include "src/ui/ui_services.h"

// Counts the call and makes Status_area_OPM a virtual map onto Screen_OPM, from row
// Status_area_top down to the bottom edge.
uint32_t Standin_status_area_inits = 0;

void Init_status_area() {
    Standin_status_area_inits++;
    OPM_CreateVirtualOPM(Game_ToGame(&Screen_OPM), Game_ToGame(&Status_area_OPM), 0, Status_area_top, Screen_width,
                         Screen_height - Status_area_top);
}
