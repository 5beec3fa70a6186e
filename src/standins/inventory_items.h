// STAND-IN of the inventory's parts that land later: the examine window and
// the battle-formation window. The real work replaces the bodies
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
// Click function of the battle-formation button; the stand-in counts calls.
void Open_battle_formation(uint32_t button);
extern uint32_t Standin_battle_formation_opens;
