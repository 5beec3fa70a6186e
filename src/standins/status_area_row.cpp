// STAND-IN; see status_area_row.h.
#include "src/standins/status_area_row.h"

// Counts the reset requests and defines the row's handle, initially none.
uint32_t Standin_member_row_resets = 0;

void Reset_status_member_row() {
    Standin_member_row_resets++;
}

uint16_t Status_member_row_object = 0;
