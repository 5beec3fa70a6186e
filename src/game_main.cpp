// The game's entry for the platform. It stands alone in this file so that
// test programs, which bring their own c_main_, can still link the main
// program's other routines.
#include <cstdint>

#include "platform/main.h"
#include "src/main_program.h"

int c_main_(int argc, uint32_t argv) { main_(static_cast<uint16_t>(argc), argv); }
