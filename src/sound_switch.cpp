/*
 * Keeps the sound switch, initially on, and reports any nonzero value as 1.
 */
#include "src/sound_switch.h"

uint16_t Sound_switch = 1;

int Sound_is_on() { return Sound_switch ? 1 : 0; }
