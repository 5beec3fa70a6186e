// STAND-IN of the inventory state that the text commands read, until the
// inventory screens land. The real work keeps the name.
#pragma once

#include <cstdint>

// Character-data handle of the member whose inventory is open.
extern uint32_t Inventory_member_handle;
