// The game-wide debug words.
#include "src/debug.h"

uint16_t DebugMode = 0;
uint16_t DebugSwitch = 0;
uint16_t DebugLevel = 0;
