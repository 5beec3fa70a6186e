// STAND-IN bodies; see inventory_items.h.
#include "src/standins/inventory_items.h"

uint32_t Standin_battle_formation_opens = 0;

uint32_t Inventory_item_menu() { return 0; }

void Open_battle_formation(uint32_t) { Standin_battle_formation_opens++; }
