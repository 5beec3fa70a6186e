// STAND-IN; see dialogue_partner.h.
#include "src/standins/dialogue_partner.h"

// The starting 0 also means party member, so it does not show that a partner is absent.
uint16_t Dialogue_partner_type = 0;
uint16_t Dialogue_partner_number = 0;
uint16_t Dialogue_end_request = 0;
