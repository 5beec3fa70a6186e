// STAND-IN; see inventory_handles.h.
#include "src/standins/inventory_handles.h"

uint32_t Item_list_slot_handle = 0;
