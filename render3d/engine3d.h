// The 3D engine: integer maths, the parameter block, the map interface
// record the 3D map module fills, the set-up calls and the per-frame draw
// entry. Integers only: no floating point anywhere in the engine.
//
// Units: 3D units are those of the lab and the map positions; engine units
// are 3D units << map shift (always 1). Angles are 14-bit (16384 a turn,
// 0 faces north, growing to the left). Screen columns and rows of the
// renderer count from the centre column and the horizon row; clip bounds
// are inclusive.
//
// Every call returns a u16 status: 0 or one of the R3D_ERR_* codes. The
// engine reports nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Integer maths ---------------------------------------------------------

// a x b / c rounded half away from zero (for c > 0) from the 64-bit product;
// c = 0 gives 0, a quotient beyond 32 bits its low 32 bits.
int32_t R3D_MulDiv(int32_t a, int32_t b, int32_t c);
// Sine and cosine of a 14-bit angle (only the low 14 bits count), x 16384.
int32_t R3D_Sin(uint16_t angle);
int32_t R3D_Cos(uint16_t angle);
// Moves count 16-bit words between game addresses; overlapping areas keep
// the source's content. count <= 0 does nothing.
void R3D_MoveWords(uint32_t source, uint32_t destination, int32_t count);
// The quarter-wave table: entry i = 16384 x sin(i x pi / 4096), rounded.
extern const int16_t R3D_SineTable[2049];

// ---- Records at game addresses -------------------------------------------

// Camera3D, inside Engine3DMap and saved with the game:
//   OFFSET SIZE MEANING
//   0      2    x fraction (1/65536 3D units)
//   2      4    x, 3D units, growing with the map column
//   6      2    z fraction
//   8      4    z, 3D units, growing toward map row 1
//   12     4    angle word: bits 16-29 the angle, low 16 bits its fraction
//   16     2    camera height above the floor, 3D units
//   18     2    look offset: vertical shift of the horizon row (up > 0)
#pragma pack(push, 1)
struct Camera3D {
    uint16_t x_fraction;
    int32_t x;
    uint16_t z_fraction;
    int32_t z;
    uint32_t angle;
    uint16_t height;
    int16_t look_offset;
};

// PickProbe (10 bytes): what lies under one view pixel during one frame.
struct PickProbe {
    uint8_t marker_colour;
    uint8_t unused1;
    uint16_t x, y;       // probe pixel in the view (0 = left edge, top row)
    uint8_t hit_type;    // 0 nothing, 1 map object, 2 NPC object, 3 wall, 4 ceiling, 5 floor pass
    uint8_t entry;       // group entry, or NPC number
    uint8_t column, row; // 1-based map square of the hit
};

// Engine3DParams: the engine's parameter block (fields in the order the
// set-up calls document them).
struct Engine3DParams {
    uint8_t ready;
    uint8_t shade_tables_set;
    uint8_t map_shift;
    uint32_t target_pixels;
    uint32_t depth_shift;
    uint32_t texture_shift;
    uint32_t view_depth;        // squares, 5-40
    uint32_t view_half_width;   // squares at the view depth
    uint32_t map_width, map_height;
    uint32_t view_width, view_height;
    uint32_t square_size;       // engine units
    uint32_t square_shift;
    uint32_t near_plane;        // 80
    uint32_t proj_x;            // px: column = x * px / z
    uint32_t proj_y;            // py: row = y * py / z
    uint32_t ceiling_offset;    // wall height in engine units
    uint32_t pick_probe;        // PickProbe address for the next frame, 0 none
    uint8_t horizon_flag;
    uint32_t aspect_ratio;      // percent, 50-150
    int32_t field_of_view;      // 2011 angle units
    uint16_t cached_look_offset; // 0x7FFF none
    uint16_t cached_camera_height;
    uint32_t cached_camera_angle;
};

// Object3D (12 bytes): one entry of the NPC object table of Engine3DMap, an
// NPC in the view: s32 X - square size / 2, s32 Z - square size / 2 (3D
// units), u16 object group counted from 0, u16 NPC number (slot + 1). The
// 3D map module lists them (Add_NPCs_to_3D_objects, src/map/npc_3d.h).
struct Object3D {
    int32_t x;
    int32_t z;
    uint16_t group;
    uint16_t npc;
};

// Engine3DMap: the map interface record the 3D map module fills. The last
// two counts bound the engine's reads of the object-group and object tables.
struct Engine3DMap {
    uint32_t flags;             // bit 0: ceilings go into the draw list
    Camera3D camera;
    int16_t picture_horizon;
    uint16_t repeats;
    uint8_t upper_colour, lower_colour;
    uint16_t window_width, window_height;
    uint16_t wall_height;       // 3D units
    uint16_t square_size;       // 3D units, 128-1024
    uint32_t object_groups, floors, objects, walls;
    uint32_t npc_objects;       // Object3D table (12-byte records)
    uint16_t npc_object_count;
    uint32_t map_squares;
    uint32_t far_colour;
    uint32_t shade_tables;
    uint16_t depth_scale;
    int16_t side_shades[4];
    uint32_t picture;
    uint16_t picture_width, picture_height;
    uint32_t target;            // OPM the engine draws into
    uint8_t depth_shade_table[1024];
    uint16_t object_group_count;
    uint16_t object_count;
};
#pragma pack(pop)
static_assert(sizeof(Object3D) == 12);
static_assert(offsetof(Object3D, group) == 8);
static_assert(sizeof(Camera3D) == 20);
static_assert(offsetof(Camera3D, x) == 2 && offsetof(Camera3D, z) == 8);
static_assert(offsetof(Camera3D, angle) == 12 && offsetof(Camera3D, look_offset) == 18);
static_assert(sizeof(PickProbe) == 10);
static_assert(offsetof(PickProbe, hit_type) == 6);
static_assert(sizeof(Engine3DParams) == 84);
static_assert(offsetof(Engine3DParams, horizon_flag) == 67);
static_assert(offsetof(Engine3DMap, camera) == 4);
static_assert(offsetof(Engine3DMap, object_groups) == 38);
static_assert(offsetof(Engine3DMap, npc_object_count) == 58);
static_assert(offsetof(Engine3DMap, target) == 90);
static_assert(offsetof(Engine3DMap, depth_shade_table) == 94);
static_assert(sizeof(Engine3DMap) == 1122);

// The view geometry; clip bounds relative to the centre column and the
// horizon row.
struct ViewGeometry3D {
    int32_t centre_column;
    int32_t horizon_row;
    int32_t left, right, top, bottom;
    int32_t rows;
    int32_t row_length;         // bytes per row of the target (the span filler's stride)
};

// Values the renderers read each frame (filled by the set-up calls, the
// camera terms and R3D_PrepareFrame).
struct Frame3D {
    uint32_t shade_tables;
    uint32_t texture_mask;
    int32_t camera_x, camera_z;   // engine units
    int32_t camera_height;        // engine units
    int32_t angle;                // 0-16383
    int32_t sin, cos;             // 14 fraction bits
    uint16_t depth_scale;
    uint32_t depth_shade_table;   // game address
    uint8_t ceilings_sorted;
    int32_t three_quarter_square;
    // Horizon terms.
    int32_t eye_height;           // camera height in engine units
    int32_t floor_near, ceiling_near;
    // Covered-rows limits left by the span pass.
    int32_t ceiling_limit, floor_limit;
    // Squares the map walk visits this frame (first column/row and counts).
    int32_t first_column, columns, first_row, rows;
};

extern Engine3DParams Engine_3D_params;
extern Engine3DMap Engine_3D_map;
extern ViewGeometry3D View_3D;
extern Frame3D R3D_frame;

// ---- Status codes ----------------------------------------------------------

constexpr uint16_t R3D_ERR_NOT_INITIALIZED = 0xF001;
constexpr uint16_t R3D_ERR_SQUARE_SIZE = 0xF002;
constexpr uint16_t R3D_ERR_WINDOW_SIZE = 0xF004;
constexpr uint16_t R3D_ERR_CAMERA_HEIGHT = 0xF008;  // never returned: the height is clamped
constexpr uint16_t R3D_ERR_MAP_POINTER = 0xF009;
constexpr uint16_t R3D_ERR_MAP_SIZE = 0xF00A;
constexpr uint16_t R3D_ERR_WALL_HEIGHT = 0xF00B;
constexpr uint16_t R3D_ERR_INTERFACE = 0xF00C;
constexpr uint16_t R3D_ERR_SHADE_TABLE = 0xF00D;
constexpr uint16_t R3D_ERR_ASPECT_RATIO = 0xF00F;
constexpr uint16_t R3D_ERR_VIEW_DEPTH = 0xF010;

constexpr int32_t R3D_NEAR_PLANE = 80;
constexpr int32_t R3D_FIELD_OF_VIEW = 2011;  // 442 x 16384 / 3600

// ---- Set-up and drawing ------------------------------------------------------

uint16_t R3D_SetViewSize(uint16_t width, uint16_t height);
uint16_t R3D_SetAspectRatio(uint16_t ratio);
uint16_t R3D_SetMapScale(uint16_t n, uint16_t size);
uint16_t R3D_SetMap(uint16_t width, uint16_t height, uint16_t wall_height);
uint16_t R3D_SetShadeTables(uint32_t address);
uint16_t R3D_Init();
uint16_t R3D_SetViewDepth(uint16_t depth);
uint16_t R3D_DrawView();
uint16_t R3D_DrawSceneAtHorizon(int32_t h);
uint16_t R3D_DrawScene();
uint16_t R3D_SetPickPoint(uint32_t probe);
uint16_t R3D_Exit();

// One camera coordinate in engine units from its 3D-unit whole part and
// fraction. The whole part is widened before it is shifted, so positions
// from 65,536 3D units on keep their high bits.
int32_t R3D_CameraToEngine(int32_t whole, uint16_t fraction);
// The per-frame values both renderers take before drawing: depth scale and
// table, ceilings-sorted flag, three quarters of a square, the camera in
// engine units, and the pick probe's result bytes cleared.
void R3D_PrepareFrame();

// ---- The background (sky and ground behind everything) -----------------------

// Per view column, the picture position of its direction (1/32 columns).
extern uint16_t R3D_BackgroundColumns[640];
void R3D_BuildBackgroundColumnTable();
void R3D_DrawBackground();
// Fills the view width of each row from byte offset start (a row start)
// while the row start is below end.
void R3D_FillViewRows(int32_t start, int32_t end, uint8_t colour);
// The background into any pixel rows: n columns and ht rows from pixels with
// the given stride and horizon row hz. n other than the view width reads the
// column table interpolated (the enhanced renderer's wider output).
void R3D_PaintBackground(uint8_t* pixels, int32_t stride, int32_t n, int32_t ht, int32_t hz);
