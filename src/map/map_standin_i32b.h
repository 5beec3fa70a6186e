// STAND-IN of the map entry and exit (declared in src/map/map.h), until the
// maps land: Enter_map pushes a kind-1 module whose screen object opens the
// main menu in mode 1 on Escape, so the whole game run works before the maps
// exist. The calls are noted for tests.
#pragma once

#include <cstdint>

struct StandinMapEntryCalls {
    uint32_t enters;
    uint32_t leaves;
    uint32_t steps;       // steps of the stand-in map module
    uint16_t enter_result;  // what Enter_map answers (1 unless a test sets it)
};
extern StandinMapEntryCalls Standin_map_entry_calls;
