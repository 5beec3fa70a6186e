// STAND-IN of the inventory state; see inventory_standin.h.
#include "inventory_standin.h"

uint32_t Inventory_member_handle = 0;
uint16_t Inventory_open = 0;
uint16_t Inventory_member = 0;
StandinSystemMessages Standin_system_messages{};

void Show_system_message(uint16_t n) {
    if (n == 0) return;
    Standin_system_messages.count++;
    Standin_system_messages.last = n;
}
