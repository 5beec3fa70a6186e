// STAND-IN of the inventory state; see inventory_standin.h.
#include "inventory_standin.h"

uint32_t Inventory_member_handle = 0;
