// STAND-IN of the combat message variables; see combat_standin.h.
#include "combat_standin.h"

uint16_t In_combat = 0;
uint32_t Acting_participant = 0;
uint32_t Combat_message_target = 0;
uint16_t Combat_message_value = 0;
uint16_t Combat_message_item = 0;
