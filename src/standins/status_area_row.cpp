// STAND-IN; see status_standin_i40.h.
#include "src/status_standin_i40.h"

uint32_t Standin_member_row_resets = 0;

void Reset_status_member_row() {
    Standin_member_row_resets++;
}
