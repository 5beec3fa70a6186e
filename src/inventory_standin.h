// STAND-IN of the inventory and status-area services that the text commands
// and the party logic use, until the inventory screens land. The real work
// replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Character-data handle of the member whose inventory is open.
extern uint32_t Inventory_member_handle;
// 1 while the inventory (or a chest or merchant screen) is shown, else 0.
extern uint16_t Inventory_open;
// Party member 1-6 whose inventory is shown.
extern uint16_t Inventory_member;

// Shows system text n in the status area's message window; 0 shows nothing.
// The stand-in only notes the calls for tests.
void Show_system_message(uint16_t n);
struct StandinSystemMessages {
    uint32_t count;  // calls with n other than 0
    uint16_t last;   // n of the last of them
};
extern StandinSystemMessages Standin_system_messages;
