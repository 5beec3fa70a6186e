// STAND-IN; see widgets_standin_i37b.h.
#include "src/ui/widgets_standin_i37b.h"

uint32_t Item_list_slot_handle = 0;
uint16_t Status_member_row_object = 0;
