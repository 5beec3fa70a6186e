// A minimal game main program until the game shell provides the real one:
// it takes the argument block as the platform passes it and ends the run as
// a normal quit does. This file holds nothing else, so that the real main
// program replaces it without a change to the platform.
#include <cstdint>

#include "platform/main.h"

int c_main_(int argc, uint32_t argv) { return 1; }
