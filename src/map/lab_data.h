// Lab data of a 3D map and the graphics prepared from it (source name
// "3d_prep" in error reports).
//
// Every 3D map names one lab: a sub-file of LABDATA0 (file type 8) chosen by
// byte 6 of the map header. The lab gives the numbers of the map squares
// their walls, object groups and floors, and holds the view's settings.
// Load_lab_data loads it with the graphics it names (3DWALLS0 9, 3DOBJEC0 10,
// 3DOVERL0 11, 3DFLOOR0 12, 3DBCKGR0 14), packs the textures for the
// renderer and builds the depth shade table; Free_lab_data gives it all back.
//
// LabData, all values little-endian:
//   OFFSET          SIZE        MEANING
//   0               40          LabHeader (below)
//   40              66 G        G object groups (LabObjectGroup)
//   40 + 66G        2           floor count F (at most 50)
//   then            10 F        LabFloor records
//   then            2           object count O (at most 100)
//   then            16 O        LabObject records
//   then            2           wall count W (at most 60 here)
//   then                        W walls: a 16-byte LabWall head followed by
//                               its 12-byte LabOverlay records (count at +14)
//
// Flags of floors, objects and walls (first u32): bit 0 animated, bits 3
// and 4 the kind of animation phase (Get_animation_frame), 0x02 not shaded
// by distance, 0x04 flat object, 0x20 transparent wall, 0x40 translucent wall
// (with a wall colour table), 0x80 drawn beyond the darkest shade, bit
// (travel mode + 11) blocks movers of that travel mode.
//
// Graphics as the libraries hold them, frames one after another:
//   wall frame: W columns of H bytes; object frame: H rows of W bytes;
//   floor frame: 64 runs of 64 bytes (4096); overlay frame: W columns of H
//   bytes; background: u16 width, u16 height, u16 not read, then width x
//   height bytes by rows.
//
// Prepared textures are stored by columns, one column per 256-byte line of a
// "Texture buffer": texel (u, v) of a texture at address A is A + 256u + v.
// Floor textures (64 x 64) lie four to a "Floor buffer" at 0, 64, 128 and
// 192 of its first 256-byte boundary, whose 16384 bytes never cross a 64 KB
// boundary. The lookups hand the renderer addresses that are good until the
// next call that may move blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render3d/engine3d.h"
#include "render3d/lab_tables.h"
#include "zk/mem.h"

// ---- The lab data format -------------------------------------------------
// The records the renderer reads too (LabGroupEntry, LabObjectGroup,
// LabFloor, LabObject, LabWall) and the flags are in render3d/lab_tables.h.

#pragma pack(push, 1)
struct LabHeader {
    uint16_t wall_height;
    int16_t look_offset;
    uint16_t unused4;
    uint16_t background;          // 3DBCKGR0 sub-file, 0 none
    int16_t picture_horizon;
    int16_t base_depth_scale;
    uint16_t shade_colour[3];     // red, green, blue the shading fades to
    uint8_t lower_background_colour;
    uint8_t unused19;
    uint8_t upper_background_colour;
    uint8_t unused21;
    uint16_t shading_start;
    uint16_t shading_step;
    uint16_t scale_exponent;      // square size = 1 << value
    uint16_t repeats;
    uint16_t view_depth;
    uint16_t unused32;
    uint16_t side_shade_strength;
    uint16_t unused36;
    uint16_t object_group_count;
};

struct LabOverlay {
    uint16_t graphic;  // 3DOVERL0, 0 none
    uint8_t frame_count;
    uint8_t transparent;  // non-zero: colour 0 is not drawn
    uint16_t column, row;
    uint16_t width, height;
};

// A prepared wall or object texture.
struct TextureEntry {
    uint16_t offset;  // first byte of the texture in each 256-byte line
    uint16_t height;
    uint16_t width;   // lines used
    uint32_t handle;  // its Texture buffer; the slot's game address until placed
};

// A prepared floor texture (frame): offset 0, 64, 128 or 192 within each
// 256-byte line of the buffer's aligned part; handle 0 = none.
struct FloorTextureEntry {
    uint16_t offset;
    uint16_t unused[2];
    uint32_t handle;
};
#pragma pack(pop)
static_assert(sizeof(LabHeader) == 40);
static_assert(offsetof(LabHeader, background) == 6);
static_assert(offsetof(LabHeader, base_depth_scale) == 10);
static_assert(offsetof(LabHeader, shade_colour) == 12);
static_assert(offsetof(LabHeader, lower_background_colour) == 18);
static_assert(offsetof(LabHeader, upper_background_colour) == 20);
static_assert(offsetof(LabHeader, shading_start) == 22);
static_assert(offsetof(LabHeader, scale_exponent) == 26);
static_assert(offsetof(LabHeader, view_depth) == 30);
static_assert(offsetof(LabHeader, side_shade_strength) == 34);
static_assert(offsetof(LabHeader, object_group_count) == 38);
static_assert(sizeof(LabOverlay) == 12);
static_assert(offsetof(LabOverlay, frame_count) == 2);
static_assert(offsetof(LabOverlay, transparent) == 3);
static_assert(offsetof(LabOverlay, column) == 4);
static_assert(offsetof(LabOverlay, width) == 8);
static_assert(sizeof(TextureEntry) == 10);
static_assert(offsetof(TextureEntry, handle) == 6);
static_assert(sizeof(FloorTextureEntry) == 10);
static_assert(offsetof(FloorTextureEntry, handle) == 6);

constexpr uint32_t LAB_HEADER_SIZE = 40;
constexpr uint32_t LAB_SHADE_VALUES_OFFSET = 12;
constexpr uint32_t LAB_SCALE_EXPONENT_OFFSET = 26;
constexpr uint32_t LAB_OBJECT_GROUPS_OFFSET = 38;
constexpr uint32_t LAB_OBJECT_GROUP_SIZE = 66;
constexpr uint32_t LAB_FLOOR_SIZE = 10;
constexpr uint32_t LAB_OBJECT_SIZE = 16;
constexpr uint32_t LAB_WALL_SIZE = 16;
constexpr uint32_t LAB_WALL_OVERLAY_SIZE = 12;

// Capacities of the tables below.
constexpr int LAB_MAX_WALLS = 60;
constexpr int LAB_MAX_OBJECTS = 100;
constexpr int LAB_MAX_FLOORS = 50;
constexpr int LAB_MAX_FRAMES = 8;
constexpr int LAB_MAX_OVERLAYS = 8;
constexpr int LAB_WALL_SLOTS = 9;  // frames 0-7 and the composite (8)
constexpr int LAB_COMPOSITE_SLOT = 8;
constexpr int LAB_MAX_TEXTURES = 300;
constexpr int LAB_MAX_FLOOR_BUFFERS = 100;
constexpr uint32_t LAB_MAX_TEXTURE_HEIGHT = 256;

constexpr uint32_t FLOOR_TEXTURE_FRAMES = 8;
constexpr uint32_t FLOOR_TEXTURE_ROW = 256;
constexpr uint32_t FLOOR_TEXTURE_SIZE = 64;
constexpr uint32_t LAB_FLOOR_BUFFER_SIZE = 16640;
constexpr uint32_t LAB_SHADE_TABLE_SIZE = 16640;
constexpr uint32_t LAB_WALL_SHADE_TABLE_SIZE = 512;

// Where the aligned part of a Floor buffer, a Shade table or a Wall shade
// table block starts: the first 256-byte boundary after its address (never
// the address itself, so each of them is allocated 256 bytes longer).
inline uint32_t aligned_256(uint32_t address) { return (address + 256) & ~255u; }

// Error lines of "3d_prep" (the Push_game_error lines).
constexpr uint16_t LAB_LINE_LAB_FILE = 241;        // LABDATA0 sub-file missing or short
// A count that cannot be read (the section before it cut) is error 4 at
// the line of that count.
constexpr uint16_t LAB_LINE_TOO_MANY_FLOORS = 256;
constexpr uint16_t LAB_LINE_TOO_MANY_OBJECTS = 262;
constexpr uint16_t LAB_LINE_TOO_MANY_WALLS = 268;   // also a cut wall
constexpr uint16_t LAB_LINE_FLOOR_FILES = 483;
constexpr uint16_t LAB_LINE_OBJECT_TEXTURES = 680;
constexpr uint16_t LAB_LINE_TEXTURE_HEIGHT = 690;
constexpr uint16_t LAB_LINE_COMPOSITE_TEXTURES = 733;
constexpr uint16_t LAB_LINE_FRAME_TEXTURES = 757;
constexpr uint16_t LAB_LINE_OBJECT_FILES = 846;
constexpr uint16_t LAB_LINE_WALL_FILES = 894;
constexpr uint16_t LAB_LINE_TEXTURE_BUFFER = 1078;
constexpr uint16_t LAB_LINE_OVERLAY_FILES = 1308;
constexpr uint16_t LAB_LINE_WALL_COLOUR_TABLE = 1365;
constexpr uint16_t LAB_LINE_CYCLING_2D = 2095;
constexpr uint16_t LAB_ERR_CYCLING_2D = 15;
constexpr uint16_t LAB_ERR_TOO_MANY_WALLS = 31;
constexpr uint16_t LAB_ERR_TOO_MANY_FLOORS = 32;
constexpr uint16_t LAB_ERR_TOO_MANY_OBJECTS = 33;
constexpr uint16_t LAB_ERR_TOO_MANY_TEXTURES = 34;
extern const char Lab_source_name[];  // "src\map\3d_prep"

// ---- State of the loaded lab ---------------------------------------------

// The lab data handle and its object-group count (the other three counts
// are in render3d/lab_tables.h); the wall table (game address of
// one u32 offset per wall from the start of the lab data, 0 none).
extern uint32_t Lab_data_handle;
extern uint16_t Lab_object_group_count;
extern uint32_t Lab_wall_offsets;
extern uint32_t Lab_wall_offset_table[LAB_MAX_WALLS];
extern uint32_t Lab_shade_tables_handle;  // "Shade table" block, 0 none
extern uint32_t Lab_background_handle;    // 0 none
extern uint32_t Lab_overlay_handles[LAB_MAX_WALLS][LAB_MAX_OVERLAYS];
// Square size of the loaded lab in 3D units (1 << the scale exponent).
extern uint16_t square_size_3d;

// The texture list and the slot tables (each slot the game address of its
// TextureEntry, 0 none).
extern TextureEntry Texture_list[LAB_MAX_TEXTURES];
extern uint16_t Texture_count;
extern uint32_t Wall_graphic_slots[LAB_MAX_WALLS][LAB_WALL_SLOTS];
extern uint32_t Object_graphic_slots[LAB_MAX_OBJECTS][LAB_MAX_FRAMES];
extern uint8_t Wall_animation_kind[LAB_MAX_WALLS];
extern uint32_t Texture_buffer_handles[LAB_MAX_TEXTURES];
extern uint16_t Texture_buffer_count;
// Floor buffers numbered from 1; the number of the last one allocated.
extern uint32_t Floor_buffer_handles[LAB_MAX_FLOOR_BUFFERS + 1];
extern uint16_t Floor_buffer_count;
extern uint32_t Wall_colour_table_handles[LAB_MAX_WALLS];
// The floor graphic table: 50 floors x 8 frames.
extern FloorTextureEntry Floor_graphic_table[LAB_MAX_FLOORS][FLOOR_TEXTURE_FRAMES];
// What the automap reads of it: the table's game address (0 while no lab is
// loaded) and the number of floors in it.
extern uint32_t Floor_textures;
extern uint16_t Floor_texture_count;

// The depth shade table: shade level 0-63 per depth index. It has one home,
// the engine's map record, which Build_depth_shade_table fills at each lab
// load.
constexpr int DEPTH_SHADE_ENTRIES = 1024;
inline uint8_t (&Depth_shade_table)[DEPTH_SHADE_ENTRIES] = Engine_3D_map.depth_shade_table;

// The memory types of the 3D graphics (named by Init_lab_file_types).
extern FileType Floor_buffer_type;
extern FileType Texture_buffer_type;
extern FileType Shade_table_type;
extern FileType Wall_shade_table_type;
void Init_lab_file_types();

// ---- Loading -------------------------------------------------------------

// Loads the current map's lab and prepares its graphics: 1, or 0 after an
// error entry; the lab is never left claimed, and what was loaded stays
// until Free_lab_data.
uint16_t Load_lab_data();
// Gives back everything Load_lab_data allocated (safe to call twice).
void Free_lab_data();
// The post-load routine of LABDATA0 (also called Scale_lab_object_groups):
// scales the object-group offsets from exponent 9 to the lab's own.
void Adjust_lab_data(uint32_t data, uint32_t handle, uint32_t file_type);
inline constexpr void (&Scale_lab_object_groups)(uint32_t, uint32_t, uint32_t) = Adjust_lab_data;

// ---- Graphics preparation ------------------------------------------------
//
// These work from the lab's records as Load_lab_data checked and kept them;
// the address arguments name where the lab holds the same records.

uint16_t Prepare_3D_floor_graphics(uint32_t lab, uint32_t floors);
uint32_t Allocate_floor_buffer();
uint16_t Prepare_3D_textures(uint32_t objects, uint32_t walls);
void Pack_texture_group(int first, int last, uint16_t lines);
void Copy_wall_frame(uint32_t entry, uint32_t source);
void Copy_object_frame(uint32_t entry, uint32_t source);
void Allocate_wall_colour_tables();
void Free_wall_colour_tables();
// The texture lookups for the renderer are in render3d/lab_tables.h.

// ---- Shading -------------------------------------------------------------

// 1 while the 3D view's shading tables match the palette and light.
extern uint16_t shading_valid;
uint32_t Get_3D_shade_tables_address();
void Build_3D_shade_tables(uint32_t palette, int32_t red, int32_t green, int32_t blue, uint16_t count);
// Rebuilds the shading and wall colour tables unless they are current.
void Update_3D_shade_after_light(uint16_t red, uint16_t green, uint16_t blue);
void Build_wall_colour_tables(uint32_t lab);
// Cycles a colour range in tables 0-62; in a 2D map it reports error 15.
void Update_3D_shade_tables(uint16_t first, uint16_t count);
void Build_depth_shade_table(uint16_t start, uint16_t step);
void Move_aligned_block(uint32_t handle, uint32_t old_address, uint32_t new_address, uint32_t size);

// ---- Overlays ------------------------------------------------------------

uint16_t Load_wall_overlays();
void Bake_static_overlays();
void Update_animated_walls();
void Draw_wall_overlay(uint32_t overlay, uint32_t texture, uint32_t frame);

// ---- The party camera (owned by the 3D map module) ------------------------

// The party's 3D camera is the camera of the engine's map record.
inline Camera3D& camera_3d = Engine_3D_map.camera;

