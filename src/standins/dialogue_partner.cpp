// STAND-IN; see dialogue_standin_i40.h.
#include "src/dialogue_standin_i40.h"

uint16_t Dialogue_partner_type = 0;
uint16_t Dialogue_partner_number = 0;
uint16_t Dialogue_end_request = 0;
