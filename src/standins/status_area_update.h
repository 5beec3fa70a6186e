// STAND-IN of the status area's Update method and its switch, until the
// status area lands. The real work replaces the body and keeps the names.
#pragma once

#include <cstdint>

// While non-zero the status area is not drawn.
extern uint16_t Status_area_off;
// The Update (19) method that full-screen objects share: unless the status
// area is switched off, updates the status area (the stand-in counts), then
// the object's children.
uint32_t Update_status_area(uint32_t object, uint32_t data, uint32_t entry);
extern uint32_t Standin_status_area_updates;
