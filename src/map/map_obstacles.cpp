// 2D obstacle tests; see map_obstacles.h.
#include "src/map/map_obstacles.h"

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

namespace {

// Both bits must be set to close the way in direction d (N, NE, ... NW).
constexpr uint32_t kWallPair[8][2] = {
    /* 0 N  */ {SQUARE_WALL_NORTH, SQUARE_WALL_NORTH},
    /* 1 NE */ {SQUARE_WALL_NORTH, SQUARE_WALL_EAST},
    /* 2 E  */ {SQUARE_WALL_EAST, SQUARE_WALL_EAST},
    /* 3 SE */ {SQUARE_WALL_SOUTH, SQUARE_WALL_EAST},
    /* 4 S  */ {SQUARE_WALL_SOUTH, SQUARE_WALL_SOUTH},
    /* 5 SW */ {SQUARE_WALL_SOUTH, SQUARE_WALL_WEST},
    /* 6 W  */ {SQUARE_WALL_WEST, SQUARE_WALL_WEST},
    /* 7 NW */ {SQUARE_WALL_NORTH, SQUARE_WALL_WEST},
};

// Straight directions list the same bit twice, so one closed side is enough. A square closed only
// to the north stops a step north but not one north-east. Direction 8, no movement, is never
// walled.
bool walled(uint32_t flags, uint16_t d) {
    return d < 8 && (flags & kWallPair[d][0]) && (flags & kWallPair[d][1]);
}

uint16_t pose_kind(uint32_t flags) {
    return uint16_t(flags >> 23 & 0x0F);
}

uint16_t depth_class(uint16_t icon, IconData* record) {
    return Read_icon_record(icon, record) ? uint16_t(record->flags >> 5 & 3) : 0;
}

bool outside(uint16_t x, uint16_t y) {
    return x == 0 || x > MapInfo.width || y == 0 || y > MapInfo.height;
}

}  // namespace

// The signs pick row and column, and y grows southwards: (3, -5) gives row 0, column 2, so 1 for
// north-east.
uint16_t Offset_direction(int16_t ox, int16_t oy) {
    static const uint16_t kDirections[3][3] = {{7, 0, 1}, {6, 8, 2}, {5, 4, 3}};
    return kDirections[(oy > 0) - (oy < 0) + 1][(ox > 0) - (ox < 0) + 1];
}

// The map edge is tested before the debug switch, so even then the party cannot leave the map.
// After that come the sides of the square being left, then pose, sides and class bit of the
// target.
uint16_t Check_step_2D(const MovementRecord* record, uint16_t x, uint16_t y, int16_t ox, int16_t oy) {
    if (ox == 0 && oy == 0) return 1;
    // A step below 0 wraps to a large unsigned value, which outside() refuses as beyond the width
    // or height.
    const uint16_t tx = uint16_t(x + ox), ty = uint16_t(y + oy);
    if (outside(tx, ty)) return 0;
    const bool party = record->npc_slot == MOVER_PARTY;
    if (party && DebugSwitch) return 1;
    const uint16_t d = Offset_direction(ox, oy);
    if (walled(Get_square_flags(x, y), d)) return 0;
    const uint32_t target = Get_square_flags(tx, ty);
    // The slot is checked against the table size before it is used as an index.
    const bool chaser = !party && record->npc_slot < NPC_SLOT_COUNT &&
                        NpcSlots[record->npc_slot].movement_type == NPC_MOVEMENT_CHASER;
    if (party || chaser) {
        const uint16_t k = pose_kind(target);
        if ((k >= 1 && k <= 7) || k == 12) return 0;
    }
    // The figure enters by the opposite side: a step east (2) tests the target's west side (6),
    // and 7 wraps to 3.
    if (walled(target, (d + 4) & 7)) return 0;
    // Classes 21 and up have no bit: nothing refuses them.
    const uint32_t bit = SQUARE_CLASS_BLOCK_FIRST_BIT + record->movement_class;
    if (bit < 32 && (target >> bit & 1)) return 0;
    return 1;
}

uint16_t Check_square_free_of_NPCs(uint16_t x, uint16_t y, uint16_t own_slot) {
    if (own_slot == MOVER_PARTY && DebugSwitch) return 1;
    for (uint32_t i = 0; i < NPC_SLOT_COUNT; i++) {
        // An NPC must not be blocked by itself, so its own slot is passed over.
        if (!NpcSlots[i].present || i == own_slot) continue;
        if (NpcSlots[i].x == x && NpcSlots[i].y == y) return 0;
    }
    return 1;
}

// The figure covers x and x + 1, so their shared edge must be open from both squares: the east
// side of the left one and the west side of the right one. Without big figures there is no seam to
// test.
uint16_t Check_big_figure_seam(uint16_t x, uint16_t y) {
    if (!big_figures) return 1;
    if (Get_square_flags(x, y) & SQUARE_WALL_EAST) return 0;
    return (Get_square_flags(uint16_t(x + 1), y) & SQUARE_WALL_WEST) ? 0 : 1;
}

uint16_t Check_square_depth_class(uint16_t x, uint16_t y) {
    uint8_t s[3];
    if (outside(x, y) || !Read_map_square(x, y, s)) return 0;
    IconData record;
    return depth_class(Square_underlay(s), &record) || depth_class(Square_overlay(s), &record) ? 1 : 0;
}

uint16_t Check_overlay_corner_open(uint16_t x, uint16_t y, int16_t dx, int16_t dy) {
    uint8_t s[3];
    if (outside(x, y) || !Read_map_square(x, y, s)) return 0;
    const uint16_t overlay = Square_overlay(s);
    IconData under, over;
    // Overlay numbers 0 and 1 count as no overlay and give closed, as does an underlay of depth
    // class 2 or 3.
    if (overlay <= 1 || depth_class(Square_underlay(s), &under) >= 2) return 0;
    // An overlay beyond the icon data has no graphic to look at: closed.
    if (!Read_icon_record(overlay, &over) || (over.flags >> 5 & 3) >= 2) return 0;
    // 240 starts the last row of a 16-pixel-wide graphic. A move of (1, 1) or (-1, -1) looks at
    // its left end, offset 240; (1, -1) or (-1, 1) looks at its right end, 255.
    const uint32_t column = (dx < 0) == (dy < 0) ? 0 : 15;
    const uint32_t at = uint32_t(over.first_graphic) * ICON_GRAPHIC_SIZE + 240 + column;
    const uint32_t address = Map2D_icon_graphics_handle ? MEM_ClaimPointer(Map2D_icon_graphics_handle) : 0;
    if (!address) return 0;
    const uint32_t size = MEM_GetBlockSize(Map2D_icon_graphics_handle);
    const auto* pixels = static_cast<const uint8_t*>(at < size ? Game_ToHostChecked(address + at, 1) : nullptr);
    // A pixel outside the block counts as solid, so the corner is closed.
    const uint8_t p = pixels ? *pixels : 1;
    MEM_ReleasePointer(Map2D_icon_graphics_handle);
    return p == 0 ? 1 : 0;
}
