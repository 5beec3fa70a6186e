// OPM: off-screen pixel maps ("ZKOPM Library" in error entries).
//
// A pixel map is a rectangular 8-bit picture in game memory that every
// drawing routine of the game writes into and that the screen library copies
// to video memory. Game code passes the game addresses of OPM records and
// reads their fields directly, so the record layout is fixed.
//
// OPM record (44 bytes, little-endian):
//   OFFSET SIZE MEANING
//   0      4    flags (OPM_FLAG_*), written as one word
//   4      2    width in pixels (s16)
//   6      2    height in pixels (s16)
//   8      2    depth: bytes per pixel (s16; the game uses 1)
//   10     4    data address: game address that the addressing rule below starts from
//   14     4    size in bytes, width * height * depth (set by OPM_New only)
//   18     2    depth again (the base's depth for a virtual map)
//   20     2    bytes per line (s16; the base's for a virtual map)
//   22     2    x origin offset, added to every x given to a drawing function
//   24     2    y origin offset, added to every y
//   26     2    clip x
//   28     2    clip y
//   30     2    clip width
//   32     2    clip height
//   34     2    key colour of a transparent map (only its low byte is compared)
//   36     2    x of a virtual map in its base (as requested)
//   38     2    y of a virtual map in its base (as requested)
//   40     4    game address of the base map (virtual maps only)
//
// Addressing rule of every drawing function: a point (x, y) becomes
// (x + x offset, y + y offset) and is drawn only inside the clip rectangle,
// at the byte data address + x' + y' * bytes per line. The changed bit is set
// by every function that drew and never cleared here.
//
// Safety: a drawing function does nothing for a record at address 0, a record
// without the valid bit (never made, or deleted), a virtual map whose chain of
// bases does not end in a valid map, or an area that would reach outside the
// pixel memory of the map at the root of that chain (its data address and
// size). So a map whose pixels were freed, or whose clip fields disagree with
// its memory, is never written through.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t OPM_FLAG_OWNS_DATA = 1;    // data allocated by OPM_New, freed by OPM_Del
constexpr uint32_t OPM_FLAG_CHANGED = 2;      // a drawing function touched the map
constexpr uint32_t OPM_FLAG_VALID = 4;        // initialised
constexpr uint32_t OPM_FLAG_VIRTUAL = 8;      // window onto the base map; shares its pixels
constexpr uint32_t OPM_FLAG_TRANSPARENT = 16; // as a copy source, key-colour pixels are skipped

#pragma pack(push, 1)
struct OPM {
    uint32_t flags;
    int16_t width;
    int16_t height;
    int16_t depth;
    uint32_t data;
    uint32_t size;
    int16_t depth2;
    int16_t bytes_per_line;
    int16_t x_offset;
    int16_t y_offset;
    int16_t clip_x;
    int16_t clip_y;
    int16_t clip_width;
    int16_t clip_height;
    uint16_t key_colour;
    int16_t base_x;
    int16_t base_y;
    uint32_t base;
};
#pragma pack(pop)
static_assert(sizeof(OPM) == 44);
static_assert(offsetof(OPM, width) == 4);
static_assert(offsetof(OPM, height) == 6);
static_assert(offsetof(OPM, depth) == 8);
static_assert(offsetof(OPM, data) == 10);
static_assert(offsetof(OPM, size) == 14);
static_assert(offsetof(OPM, depth2) == 18);
static_assert(offsetof(OPM, bytes_per_line) == 20);
static_assert(offsetof(OPM, x_offset) == 22);
static_assert(offsetof(OPM, y_offset) == 24);
static_assert(offsetof(OPM, clip_x) == 26);
static_assert(offsetof(OPM, clip_y) == 28);
static_assert(offsetof(OPM, clip_width) == 30);
static_assert(offsetof(OPM, clip_height) == 32);
static_assert(offsetof(OPM, key_colour) == 34);
static_assert(offsetof(OPM, base_x) == 36);
static_assert(offsetof(OPM, base_y) == 38);
static_assert(offsetof(OPM, base) == 40);

// Data of the "ZKOPM Library" entry that OPM_New pushes when it cannot
// allocate (12 bytes): game address of the message text, width, height.
#pragma pack(push, 1)
struct OpmErrorData {
    uint32_t message;
    int32_t width;
    int32_t height;
};
#pragma pack(pop)
static_assert(sizeof(OpmErrorData) == 12);

// ---- The library's ten functions (all records are game addresses) ---------

// Initialises the record over data (0: allocate width * height * depth zeroed
// bytes from BASEMEM). 1 on success; 0 when the memory cannot be had, or the
// sizes do not fit the record's 16-bit fields, after pushing an error entry.
int OPM_New(int32_t width, int32_t height, int32_t depth, uint32_t map, uint32_t data);
// Frees owned data (never a virtual map's) and sets the flags to 0.
void OPM_Del(uint32_t map);
// Re-places the visible area of a virtual map onto the base area that starts
// at (max(x, 0), max(y, 0)): the data address points at that base pixel and
// the clip rectangle starts at (0, 0), so the map's point (0, 0) is that
// pixel. Clip width (height): the map's width + min(x, 0) while x + width
// stays inside the base's width, else the rest of the base's width. The
// origin offsets stay. Nothing for other maps.
void OPM_SetVirtualClipStart(uint32_t map, int32_t x, int32_t y);
// Makes the record a window onto the base at (x, y) of the base's clip
// coordinates, clipped to the base's clip rectangle.
void OPM_CreateVirtualOPM(uint32_t base, uint32_t map, int32_t x, int32_t y, int32_t width,
                          int32_t height);
void OPM_SetPixel(uint32_t map, int32_t x, int32_t y, uint32_t colour);
void OPM_HorLine(uint32_t map, int32_t x, int32_t y, int32_t length, uint32_t colour);
void OPM_VerLine(uint32_t map, int32_t x, int32_t y, int32_t length, uint32_t colour);
void OPM_Box(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
void OPM_FillBox(uint32_t map, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t colour);
// Clipped rectangle copy; a transparent source skips its key-colour pixels.
// Overlapping areas in the same pixel memory are not supported.
void OPM_CopyOPMOPM(uint32_t source, uint32_t target, int32_t sx, int32_t sy, int32_t width,
                    int32_t height, int32_t tx, int32_t ty);

// Printer of the library's error entries: "ERROR!: %s  %ld, %ld".
void OPM_FormatError(char* out, const uint8_t* data, uint32_t space);

// ---- Checked access for the other drawing modules --------------------------

// The record at a game address, or null for 0 or an address outside the game
// memory.
OPM* OPM_Record(uint32_t map);
// Host pointer to the pixel at (x, y) (already in clip coordinates: origin
// offsets added) when the map may be drawn into and the block of height rows
// of width bytes from there lies inside its pixel memory; else null.
uint8_t* OPM_PixelBlock(const OPM* map, int32_t x, int32_t y, int32_t width, int32_t height);
