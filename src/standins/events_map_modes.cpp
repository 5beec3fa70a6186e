// STAND-IN; see events_map_modes.h.
#include "src/standins/events_map_modes.h"

#include "platform/gamemem.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "platform/routines.h"
#include "src/mainmenu.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"
#include "zk/mem.h"

// Holds a bounded list of call names and looks up the trigger modes of a map square. The lookup
// walks the event rows in the map's data block, each a 16-bit count followed by that many 6-byte
// entries.
const char* Standin_2d_log[64];
uint16_t Standin_2d_log_count = 0;

namespace {
void note(const char* name) {
    if (Standin_2d_log_count < 64) Standin_2d_log[Standin_2d_log_count++] = name;
}
}  // namespace



void Standin_2d_reset() {
    Standin_2d_log_count = 0;
}




uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y) {
    // The data starts with a row 0, but squares count from 1, so y = 0 is refused here while the
    // walk below still has to step over that row.
    if (!MapInfo.loaded || y < 1 || y > MapInfo.height) return 0;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t base = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t result = 0;
    if (base) {
        const auto* data = Game_ToHostAs<const uint8_t>(base);
        auto u16 = [&](uint32_t at) { return uint16_t(data[at] | data[at + 1] << 8); };
        uint32_t at = MapInfo.event_rows_offset;
        // Skip the rows before y; every read stays inside the block.
        for (uint16_t row = 0; row <= y && at + 2 <= size; row++) {
            const uint16_t n = u16(at);
            at += 2;
            if (row == y) {
                // In an entry, x is at byte 0, the mode mask at byte 2 and a word at byte 4 that
                // is 0xFFFF when inactive; an inactive entry does not hide a later one for the
                // same x.
                for (uint16_t i = 0; i < n && at + 6 <= size; i++, at += 6)
                    if (u16(at) == x && u16(at + 4) != 0xFFFF) {
                        result = u16(at + 2);
                        break;
                    }
                break;
            }
            // A row of 3 entries is passed over as 18 bytes.
            at += 6u * n;
        }
    }
    MEM_ReleasePointer(MapInfo.data_handle);
    return result;
}
