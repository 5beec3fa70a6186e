// Square queries and the party's position; see map_squares.h.
#include "src/map/map_squares.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/map/claimed_block.h"
#include "src/map/lab_data.h"
#include "src/map/map3d_move.h"
#include "src/map/map.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "zk/mem.h"
#include "src/statarea.h"

namespace {

using Claim = ClaimedBlock;

// Reads squares and their flags out of the map, icon and lab data blocks, and places, remembers
// and checks the party. Square reads go through Read_map_square, which rejects outside coordinates
// before an offset is computed; they are compared as signed numbers, so 0xFFFF counts as -1.
// Get_square_flags then picks the record that speaks for the square, and the combat background is
// taken from those flags. A range test on the claimed block precedes each record read, so a bad
// number yields 0 or false instead of a read past the block.
bool inside_map(uint16_t x, uint16_t y) {
    return MapInfo.loaded && int16_t(x) >= 1 && int16_t(x) <= int(MapInfo.width) && int16_t(y) >= 1 &&
           int16_t(y) <= int(MapInfo.height);
}

// Flags of 2D icon n from a claimed icon data block; 0 for no icon and for
// icons beyond the records.
uint32_t icon_flags(const Claim& icons, uint16_t icon) {
    // Records start at icon 2, so icon 5 is the fourth record. Smaller numbers must leave first,
    // or the subtraction would wrap to a huge offset.
    if (icon < 2) return 0;
    const uint32_t at = uint32_t(icon - 2) * sizeof(IconData);
    return icons.has(at, sizeof(IconData)) ? icons.u32(at) : 0;
}

// Flags of wall w of the lab data (walking the records of variable size),
// or of floor f (1-based); 0 when the record lies beyond the counts or the
// block.
uint32_t wall_flags(const Claim& lab, uint32_t w) {
    if (w >= Lab_wall_count) return 0;
    // Adds up the object groups, floors and objects that lie before the walls, with two bytes in
    // front of each section's records, including the walls' own.
    uint32_t at = LAB_OBJECT_GROUPS_OFFSET + 2 + LAB_OBJECT_GROUP_SIZE * Lab_object_group_count + 2 +
                  LAB_FLOOR_SIZE * Lab_floor_count + 2 + LAB_OBJECT_SIZE * Lab_object_count + 2;
    for (uint32_t i = 0; i < w; i++) {
        if (!lab.has(at, LAB_WALL_SIZE)) return 0;
        // A wall's length depends on its overlay count at +14, so wall w can only be found by
        // stepping over all the walls before it.
        at += LAB_WALL_SIZE + LAB_WALL_OVERLAY_SIZE * uint32_t(lab.u16(at + 14));
    }
    return lab.has(at, LAB_WALL_SIZE) ? lab.u32(at) : 0;
}

uint32_t floor_flags(const Claim& lab, uint32_t floor) {
    // Floor 0 means none and must not reach the floor - 1 below. The 4 in the offset covers the
    // two bytes before the groups and the two before the floors.
    if (floor == 0 || floor > Lab_floor_count) return 0;
    const uint32_t at =
        LAB_OBJECT_GROUPS_OFFSET + 4 + LAB_OBJECT_GROUP_SIZE * Lab_object_group_count + LAB_FLOOR_SIZE * (floor - 1);
    return lab.has(at, LAB_FLOOR_SIZE) ? lab.u32(at) : 0;
}

bool is_wall(uint8_t b0) {
    // Byte 101 is wall 0. With three walls, 101-103 are walls and 104 is not, so Get_square_flags
    // falls back to the floor byte for it.
    return b0 > 100 && uint32_t(b0 - 101) < Lab_wall_count;
}

}  // namespace

bool Read_map_square(uint16_t x, uint16_t y, uint8_t square[3]) {
    if (!inside_map(x, y)) return false;
    const Claim map(MapInfo.data_handle);
    // Squares are stored row by row, three bytes each, with coordinates from 1. At width 50,
    // square (3, 2) lies (50 + 2) * 3 = 156 bytes after squares_offset.
    const uint32_t at = MapInfo.squares_offset + (uint32_t(y - 1) * MapInfo.width + uint32_t(x - 1)) * 3;
    if (!map.has(at, 3)) return false;
    std::memcpy(square, map.bytes + at, 3);
    return true;
}

bool Read_icon_record(uint16_t icon, IconData* record) {
    if (icon < 2) return false;
    const Claim icons(Map2D_icon_data_handle);
    const uint32_t at = uint32_t(icon - 2) * sizeof(IconData);
    if (!icons.has(at, sizeof(IconData))) return false;
    std::memcpy(record, icons.bytes + at, sizeof(IconData));
    return true;
}

uint32_t Get_square_flags(uint16_t x, uint16_t y) {
    uint8_t s[3];
    if (!Read_map_square(x, y, s)) return 0;
    if (MapInfo.is_3d) {
        const Claim lab(Lab_data_handle);
        if (is_wall(s[0])) return wall_flags(lab, s[0] - 101u);
        return floor_flags(lab, s[1]);
    }
    const Claim icons(Map2D_icon_data_handle);
    const uint16_t overlay = Square_overlay(s);
    // Bytes 0x12 0x34 0x56 hold overlay 0x123 and underlay 0x456. An overlay beyond the icon data
    // gives flags 0, which lack the ignore bit, so the result is 0 and the underlay is not
    // consulted.
    if (overlay > 1) {
        const uint32_t flags = icon_flags(icons, overlay);
        if (!(flags & SQUARE_FLAG_OVERLAY_IGNORED)) return flags;
    }
    return icon_flags(icons, Square_underlay(s));
}

uint32_t Get_3D_square_flags(uint16_t x, uint16_t y) {
    uint8_t s[3];
    if (!MapInfo.is_3d || !Read_map_square(x, y, s)) return 1;
    if (!is_wall(s[0])) return 0;
    const Claim lab(Lab_data_handle);
    return wall_flags(lab, s[0] - 101u) & SQUARE_FLAG_BLOCKS_VIEW;
}

uint16_t Get_square_combat_background(uint16_t x, uint16_t y) {
    // The shift leaves the top five bits, so flags of 0x18000000 give background 3.
    const uint16_t n = uint16_t(Get_square_flags(x, y) >> 27);
    if (n) return n;
    const Claim map(MapInfo.data_handle);
    return map.has(7, 1) ? map.bytes[7] : 0;
}

void Set_party_position(uint16_t x, uint16_t y, uint16_t d) {
    GameState.x = x;
    GameState.y = y;
    GameState.view_direction = d;
    if (MapInfo.is_3d) Set_3D_camera_position(x, y);
    else Reset_2D_party_position();
}

void Remember_party_position() {
    MapInfo.previous_x = GameState.x;
    MapInfo.previous_y = GameState.y;
    if (MapInfo.is_3d) {
        // The position and angle: the first 16 bytes of the camera.
        static_assert(sizeof MapInfo.previous_camera == offsetof(Camera3D, height));
        std::memcpy(MapInfo.previous_camera, &camera_3d, sizeof MapInfo.previous_camera);
    } else {
        MapInfo.previous_scroll_x = view_scroll_x;
        MapInfo.previous_scroll_y = view_scroll_y;
    }
}

uint16_t Check_party_overweight() {
    // The position is stored before the check, so it is updated even when the step is then
    // refused.
    Remember_party_position();
    for (uint16_t m = 1; m <= 6; m++) {
        const uint32_t character = PartyMemberHandles[m - 1].character_data;
        // The loop ends at the first overloaded member, so only one message appears even if
        // several carry too much.
        if (!Party_member_present(m) || !Character_is_overloaded(character)) continue;
        Text_character = character;
        Show_system_message(SYSTEM_TEXT_OVERLOADED);
        return 0;
    }
    return 1;
}
