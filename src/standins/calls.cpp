/*
 * Defines the shared call number; the first call noted gets 1.
 */
#include "src/standins/calls.h"

uint32_t Standin_call_counter = 0;
