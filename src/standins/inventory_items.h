// STAND-IN of the inventory's part that lands later: the examine window. The real work replaces the bodies
// and keeps the names.
#pragma once

#include <cstdint>

// Opens the examine window on the packet (game address) and waits until it
// is closed; the stand-in notes the packet's item.
void Open_examine_window(uint32_t packet);
struct StandinExamineWindows {
    uint32_t count;
    uint16_t item;
};
extern StandinExamineWindows Standin_examine_windows;
