// STAND-IN of the status area's start-up, until the status area lands. The
// real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Makes Status_area_OPM a window onto the screen below the map area
// (0, 192, 360, 48); the stand-in creates no status-area object and counts calls.
void Init_status_area();
extern uint32_t Standin_status_area_inits;
