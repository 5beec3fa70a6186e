// STAND-IN of the debug words; see debug_standin.h.
#include "debug_standin.h"

uint16_t DebugSwitch = 0;
