// The automap's named places; see automap_travel.h.
#include "src/map/automap_travel.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/map/automap_window.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"
#include "src/ui/control.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "src/statarea.h"

namespace {

bool inside_map(int16_t x, int16_t y) {
    return x >= 1 && y >= 1 && x <= int16_t(MapInfo.width) && y <= int16_t(MapInfo.height);
}

// First record on (x, y), 0xFFFF none.
uint16_t first_record_on(uint16_t x, uint16_t y, AutomapLocation* out) {
    // Each record read overwrites the output, so it holds the match only when an index is
    // returned.
    for (uint16_t i = 0; Read_automap_location(i, out); i++)
        if (out->x == x && out->y == y) return i;
    return 0xFFFF;
}

}  // namespace

// Copies record i out and ends the claim before returning, so callers hold no address into the map
// data. A false result also serves as the end of the list for loops that count up from 0.
bool Read_automap_location(uint16_t i, AutomapLocation* out) {
    if (!MapInfo.loaded || !MapInfo.is_3d || i >= MapInfo.location_count) return false;
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle);
    const uint32_t at = MapInfo.locations_offset + uint32_t(i) * sizeof(AutomapLocation);
    // The offset is compared with size first, so that size - at can't wrap below zero.
    const bool ok = data && at <= size && sizeof(AutomapLocation) <= size - at;
    if (ok) std::memcpy(out, Game_ToHostAs<const uint8_t>(data) + at, sizeof(AutomapLocation));
    MEM_ReleasePointer(MapInfo.data_handle);
    return ok;
}

void Check_automap_location_visit() {
    if (!MapInfo.loaded || !MapInfo.is_3d) return;
    AutomapLocation l;
    if (first_record_on(GameState.x, GameState.y, &l) == 0xFFFF) return;
    // The bit limits the message to the first visit: once set, it ends later checks here.
    if (Read_bit(AUTOMAP_LOCATION_BITS, l.visited_bit)) return;
    Modify_bit(AUTOMAP_LOCATION_BITS, l.visited_bit, 1);
    Show_system_message(SYSTEM_TEXT_LOCATION_FOUND);
}

uint16_t Find_automap_location(uint16_t x, uint16_t y) {
    AutomapLocation l;
    const uint16_t i = first_record_on(x, y, &l);
    if (i == 0xFFFF) return 0xFFFF;
    // In debug mode places not yet visited are found too.
    if (DebugSwitch) return i;
    return Read_bit(AUTOMAP_LOCATION_BITS, l.visited_bit) ? i : 0xFFFF;
}

void Show_automap_location_name(uint16_t i) {
    // The table holds the names of records 0-15 only.
    if (i >= AUTOMAP_LOCATION_NAMES || !Status_line_object || !MapInfo.text_handle) return;
    const uint32_t block = MEM_ClaimPointer(MapInfo.text_handle);
    if (!block) return;
    // Each name is stored as an offset from the start of text 0. The claim is held until the call
    // returns, because the address points into the block.
    if (const uint32_t text = Get_text_from_block(block, 0))
        Execute_method(Status_line_object, UI_SET_VALUE, text + Automap.location_names[i]);
    MEM_ReleasePointer(MapInfo.text_handle);
}

uint32_t Handle_automap_left_click(uint32_t, uint32_t, uint32_t) {
    // From pixel to cell to 1-based map square: scroll 80 and mouse 50 give 130 / 8 = 16, and with
    // origin 9 square 16 - 9 + 1 = 8.
    const auto x = int16_t((int32_t(Automap.scroll_x) + int16_t(Mouse_state.x)) / 8 - Automap.origin_x + 1);
    const auto y = int16_t((int32_t(Automap.scroll_y) + int16_t(Mouse_state.y)) / 8 - Automap.origin_y + 1);
    if (!inside_map(x, y)) return 0;
    const uint16_t i = Find_automap_location(uint16_t(x), uint16_t(y));
    AutomapLocation l;
    // A known place puts the party there facing the record's direction; on other squares
    // DebugSwitch allows the jump and keeps the view.
    if (i != 0xFFFF && Read_automap_location(i, &l)) {
        Set_party_position(uint16_t(x), uint16_t(y), l.direction & 3);
    } else if (DebugSwitch) {
        Set_party_position(uint16_t(x), uint16_t(y), GameState.view_direction);
    } else {
        return 0;
    }
    // Reached only after the party was moved; other clicks have returned above and leave the
    // automap open.
    Close_automap();
    return 0;
}
