// STAND-IN of the player's action choice; see combat.h.
#include "src/standins/combat.h"

uint32_t Standin_validate_party_actions = 0;

void Validate_party_actions() { Standin_validate_party_actions++; }
