// STAND-IN bodies; see inventory_items.h.
#include "src/standins/inventory_items.h"

#include "platform/gamemem.h"
#include "src/itmlogic.h"

// Counts every examine request, but replaces the noted item only when the packet address converts;
// otherwise the previous item stays.
StandinExamineWindows Standin_examine_windows = {};

void Open_examine_window(uint32_t packet) {
    Standin_examine_windows.count++;
    if (const auto* p = static_cast<const ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket))))
        Standin_examine_windows.item = p->item;
}

