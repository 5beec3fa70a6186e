// STAND-IN of the inventory's item parts that land later: the inventory item
// menu and the battle-formation window. The real work replaces the bodies
// and keeps the names.
#pragma once

#include <cstdint>

// Game address of the inventory item menu (a PopupMenu); the stand-in has none (0).
uint32_t Inventory_item_menu();
// Click function of the battle-formation button; the stand-in counts calls.
void Open_battle_formation(uint32_t button);
extern uint32_t Standin_battle_formation_opens;

// The item in use, set by the map's pop-up menu: its holder's
// character-data handle and slot (1-33).
extern uint32_t Used_item_character;
extern uint16_t Used_item_slot;
