// STAND-IN of the inventory state; see inventory.h.
#include "src/standins/inventory.h"

// Holds the inventory state as plain globals. Open_inventory only records the request and leaves
// Inventory_shown and Inventory_member as they were.
uint32_t Inventory_member_handle = 0;
uint32_t Inventory_slot_offsets[2] = {0, 0};
uint16_t Inventory_shown = 0;
uint16_t Inventory_member = 0;
StandinInventoryCalls Standin_inventory_calls{};

void Open_inventory(uint16_t member) {
    Standin_inventory_calls.opens++;
    Standin_inventory_calls.last_opened = member;
}

uint32_t Used_item_character = 0;
uint16_t Used_item_slot = 0;
