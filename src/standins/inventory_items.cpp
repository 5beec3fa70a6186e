// STAND-IN bodies; see inventory_items.h.
#include "src/standins/inventory_items.h"

uint32_t Standin_battle_formation_opens = 0;

uint32_t Inventory_item_menu() { return 0; }

void Open_battle_formation(uint32_t) { Standin_battle_formation_opens++; }

uint32_t Used_item_character = 0;
uint16_t Used_item_slot = 0;
