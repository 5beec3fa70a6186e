// 2D tile sets: the icon data records and the 2D map module's handles of the
// tile set it loaded (icon data, icon graphics, block list).
//
// IconData (8 bytes, no header; the record count is the sub-file size / 8;
// icon number n >= 2 is record n - 2, 0 and 1 are no icon):
//   OFFSET SIZE MEANING
//   0      4    flags: bits 0, 3, 4 animation kind; 1 overlay flags do not
//                count; 5-6 depth class; 7-10 north, east, south, west side
//                closed; 11 + c blocks movement class c; 21 not drawn;
//                22 front part (icon n + 1); 23-26 pose kind;
//                27-31 combat background (0 the map's default)
//   4      2    first graphic in the icon graphics
//   6      1    frame count 1-8 (1 still)
//   7      1    not read
// Icon graphics: 16 x 16 palette indices row by row, graphic g at g x 256.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct IconData {
    uint32_t flags;
    uint16_t first_graphic;
    uint8_t frame_count;
    uint8_t unused;
};
#pragma pack(pop)
static_assert(sizeof(IconData) == 8);
static_assert(offsetof(IconData, first_graphic) == 4);
static_assert(offsetof(IconData, frame_count) == 6);

constexpr uint32_t ICON_GRAPHIC_SIZE = 256;

// The 2D map module's state: all zero at program start and while no 2D map
// is entered.
extern uint32_t Map2D_icon_data_handle;      // file type 1
extern uint32_t Map2D_icon_graphics_handle;  // file type 2
extern uint32_t Map2D_block_list_handle;     // file type 16
extern uint16_t big_figures;                 // 1: 32 x 48 figures, two squares wide
extern uint16_t Map2D_light_level;           // 0-100, last applied
