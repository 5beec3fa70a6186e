// STAND-IN of the inventory state; see inventory.h.
#include "src/standins/inventory.h"

uint32_t Inventory_member_handle = 0;
StandinSystemMessages Standin_system_messages{};
uint32_t Inventory_slot_offsets[2] = {0, 0};
uint16_t Inventory_shown = 0;
uint16_t Inventory_member = 0;
StandinInventoryCalls Standin_inventory_calls{};

void Show_system_message(uint16_t n) {
    if (n == 0) return;
    Standin_system_messages.count++;
    Standin_system_messages.last = n;
}

void Open_inventory(uint16_t member) {
    Standin_inventory_calls.opens++;
    Standin_inventory_calls.last_opened = member;
}

void Create_status_member_row() {
    Standin_inventory_calls.member_rows++;
}
StatusMemberNumber Status_member_numbers[6] = {};
