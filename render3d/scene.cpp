// The scene driver: the nine phases of a frame, the view bounds and the
// corner grid, the map walk, the floor pass, the element loop and the pick
// probe that records what ends up under one pixel.
#include "render3d/scene.h"

#include "platform/gamemem.h"
#include "render3d/engine3d.h"
#include "render3d/floor_square.h"
#include "render3d/lab_tables.h"
#include "render3d/output3d.h"

// Draws one frame of the 3D view, with R3D_RenderScene running the phases in a fixed order. The
// view bounds come first, because they size and fill CornerGrid, from which the map walk, the
// floor pass and sorted ceilings take their corners. The walk fills the shared work element
// R3D_work and inserts it into the draw list once per wall face or ceiling; object groups go
// through R3D_AddObjectGroup. Pixels follow: background, unsorted floors and ceilings, then the
// list's elements. Around both drawing passes a marker pixel tells the pick probe what was drawn
// last at its position.
SceneState3D R3D_scene{};
GridCorner CornerGrid[R3D_GRID_CORNERS];

namespace {

// Byte 0 of a square: 1-100 an object group, above 100 a wall.
constexpr uint8_t kFirstWall = 101;

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// A square takes three bytes: object group or wall, floor, ceiling. With a map 50 wide, column 4
// of row 2 starts at byte (2 * 50 + 4) * 3 = 312. Nothing is range-checked, so callers keep both
// indices inside the map.
const uint8_t* square_at(int32_t column, int32_t map_row) {
    const uint32_t width = Engine_3D_params.map_width;
    return Game_ToHostAs<const uint8_t>(Engine_3D_map.map_squares + (uint32_t(map_row) * width + uint32_t(column)) * 3);
}

// Valid for i up to and including columns and j up to and including rows, since the grid has one
// more corner than squares each way.
GridCorner& corner(int32_t i, int32_t j) { return CornerGrid[j * (R3D_frame.columns + 1) + i]; }

// The wall record of a wall number, null when it is missing: beyond the
// lab's walls (nothing is read) or an address below 1024.
const LabWall* wall_record(uint32_t wall) {
    // Here the number is 0-based and the table holds one game address per wall, unlike the floor
    // table, whose records lie one after another.
    if (wall >= Lab_wall_count || !Engine_3D_map.walls) return nullptr;
    const uint32_t address = Game_ToHostAs<const uint32_t>(Engine_3D_map.walls)[wall];
    return address < 1024 ? nullptr : Game_ToHostAs<const LabWall>(address);
}

// The floor-table record of a 1-based floor number, null beyond the lab's floors.
const LabFloor* floor_record(uint32_t number) {
    if (!number || number > Lab_floor_count || !Engine_3D_map.floors) return nullptr;
    return Game_ToHostAs<const LabFloor>(Engine_3D_map.floors) + (number - 1);
}

// Centre of square (i, j) in camera space: each half taken before the sum.
void square_centre(int32_t i, int32_t j, int32_t& cx, int32_t& cz) {
    // Two diagonal corners are enough for the centre. Halving first rounds each half down: -3 and
    // 5 give -2 + 2 = 0, not 1.
    const GridCorner& a = corner(i, j);
    const GridCorner& b = corner(i + 1, j + 1);
    cx = (a.x >> 1) + (b.x >> 1);
    cz = (a.z >> 1) + (b.z >> 1);
}

// True when the square's centre lies outside the view by more than `margin`
// (the right bound serves both sides).
bool outside_view(int32_t cx, int32_t cz, int64_t margin) {
    // This is |cx| * proj_x / cz > right without the division, so a cz of 0 or less needs no
    // special case. With right 180, proj_x 256, margin 512 and cz 1000, a square is outside from
    // |cx| = 1216 on: 704 * 256 = 180224 exceeds 180000.
    return int64_t(cz) * View_3D.right < (abs64(cx) - margin) * int64_t(int32_t(Engine_3D_params.proj_x));
}

// ---- The pick probe ----------------------------------------------------------

struct PickState {
    uint8_t* pixel;     // null: no probe this frame
    uint8_t marker;
    uint8_t remembered; // the colour the pixel gets back
    // Last element that changed the pixel; it points into the draw list, so it must be read before
    // the list is reset.
    const DrawListElement* element;
};
PickState g_pick;

PickProbe* pick_probe() {
    return Engine_3D_params.pick_probe ? Game_ToHostAs<PickProbe>(Engine_3D_params.pick_probe) : nullptr;
}

// Starts a probe by putting the marker colour into the probed pixel. It must follow whatever was
// painted before, whose colour it remembers, and pick_end must close it before another begins.
void pick_begin() {
    g_pick = PickState{};
    PickProbe* probe = pick_probe();
    // A probe set before the view shrank names no pixel of it.
    if (!probe || probe->x >= Engine_3D_params.view_width || probe->y >= uint32_t(View_3D.rows)) return;
    // The output pixel where the probe's game pixel lies.
    const Output3D& o = R3D_Output();
    // Scales game pixels to the output: with screen_w 1080, game column 100 becomes output column
    // 300.
    const int32_t x = int32_t(int64_t(o.screen_w) * probe->x / 360);
    const int32_t y = int32_t(int64_t(o.screen_h) * probe->y / 240);
    g_pick.pixel = Game_ToHostAs<uint8_t>(o.pixels) + int64_t(y) * o.stride + x;
    g_pick.marker = probe->marker_colour;
    g_pick.remembered = *g_pick.pixel;
    *g_pick.pixel = g_pick.marker;
}

// True when something was drawn over the marker since the last look.
bool pick_changed() {
    if (!g_pick.pixel || *g_pick.pixel == g_pick.marker) return false;
    // Keeps the new colour and sets the marker again, so the next draw over the pixel is noticed
    // too and the topmost one wins.
    g_pick.remembered = *g_pick.pixel;
    *g_pick.pixel = g_pick.marker;
    return true;
}

void pick_end() {
    // Puts back the colour last drawn there, so the marker does not stay in the picture.
    if (g_pick.pixel) *g_pick.pixel = g_pick.remembered;
}

// Called right after each square of the floor pass. A change implies that a probe exists, so its
// pointer is used unchecked. Column and row are reported 1-based, and a later hit overwrites an
// earlier one.
void pick_square_drawn(int32_t column, int32_t map_row) {
    if (!pick_changed()) return;
    PickProbe* probe = pick_probe();
    probe->hit_type = 5;
    probe->column = uint8_t(column + 1);
    probe->row = uint8_t(map_row + 1);
}

// ---- Floors and ceilings -------------------------------------------------------

// Draws the horizontal square with grid corner (i, j) at plane height h.
void draw_square(int32_t i, int32_t j, int32_t depth, int32_t h, uint32_t flags, uint32_t square) {
    FloorSquare3D& s = R3D_floor_square;
    // The corners go round the square, so consecutive entries are its edges.
    const GridCorner* c[4] = {&corner(i, j), &corner(i + 1, j), &corner(i + 1, j + 1), &corner(i, j + 1)};
    for (int k = 0; k < 4; k++) {
        s.x[k] = c[k]->x;
        s.z[k] = c[k]->z;
    }
    s.depth = depth;
    s.height = h;
    s.flags = flags;
    s.square = square;
    R3D_DrawFloorSquare();
}

void floor_pass() {
    const Frame3D& f = R3D_frame;
    const int32_t q = f.three_quarter_square;
    // The nearer of the two planes' limits, lowered by the margin q because the test below looks
    // at a square's centre, while part of the square may reach further forward.
    const int32_t near = (f.floor_near < f.ceiling_near ? f.floor_near : f.ceiling_near) - q;
    const int32_t eye = f.camera_height;
    // Camera height minus plane height, so a ceiling above the eye comes out negative: 300 - 512 =
    // -212.
    const int32_t ceiling_h = eye - int32_t(Engine_3D_params.ceiling_offset);
    const int32_t height = int32_t(Engine_3D_params.map_height);
    for (int32_t j = 0; j < f.rows; j++) {
        // Map rows are stored opposite to grid rows: in a map 50 high, grid row 0 is map row 49.
        const int32_t map_row = height - 1 - (f.first_row + j);
        bool passed = false;
        for (int32_t i = 0; i < f.columns; i++) {
            const int32_t column = f.first_column + i;
            const uint8_t* sq = square_at(column, map_row);
            if (!sq[1] && !sq[2]) continue;
            int32_t cx, cz;
            square_centre(i, j, cx, cz);
            // The visible area is convex, so a grid row crosses it in one unbroken run. Once a
            // square has passed, the first failure ends the row; before that, failures are just
            // skipped.
            if (cz < near || outside_view(cx, cz, q)) {
                if (passed) break;
                continue;
            }
            passed = true;
            const uint32_t address = Game_ToGame(sq);
            if (sq[1]) {
                const LabFloor* record = floor_record(sq[1]);
                // A floor number without a record is still passed on, with flags 0.
                draw_square(i, j, cz, eye, record ? record->flags : 0, address);
                pick_square_drawn(column, map_row);
            }
            // When ceilings are sorted, R3D_WalkMap has put them into the draw list and they are
            // drawn among the elements instead.
            if (!f.ceilings_sorted && sq[2]) {
                const LabFloor* record = floor_record(sq[2]);
                draw_square(i, j, cz, ceiling_h, record ? record->flags : 0, address);
                pick_square_drawn(column, map_row);
            }
        }
    }
}

// A ceiling element: its own height from the floor table; x2 and z2 hold
// the game addresses of grid corners (i, j) and (i, j + 1).
void draw_ceiling_element(const DrawListElement& e) {
    const LabFloor* record = floor_record(e.number);
    if (!record) return;
    // The record's height is scaled up to 3D units: camera 300, height 100 and map_shift 2 give
    // 300 - 400 = -100.
    const int32_t h = R3D_frame.camera_height - (int32_t(record->height) << Engine_3D_params.map_shift);
    const GridCorner* c0 = Game_ToHostAs<const GridCorner>(uint32_t(e.x2));
    const GridCorner* c3 = Game_ToHostAs<const GridCorner>(uint32_t(e.z2));
    FloorSquare3D& s = R3D_floor_square;
    // Corners with neighbouring i are adjacent in CornerGrid, so + 1 reaches the two right-hand
    // ones. The grid must therefore stay unchanged from the walk until this draw.
    const GridCorner* c[4] = {c0, c0 + 1, c3 + 1, c3};
    for (int k = 0; k < 4; k++) {
        s.x[k] = c[k]->x;
        s.z[k] = c[k]->z;
    }
    s.depth = e.depth;
    s.height = h;
    s.flags = record->flags;
    s.square = e.square;
    R3D_DrawFloorSquare();
}

// ---- Walls -----------------------------------------------------------------------

// True when the face toward the neighbour square may be tried: the
// neighbour is no wall, or this solid wall looks onto a see-through one.
bool face_open(const uint8_t* neighbour, bool solid) {
    if (neighbour[0] < kFirstWall) return true;
    // A see-through wall shows no face toward another wall. A neighbour without a record counts as
    // solid and closes the face.
    if (!solid) return false;
    const LabWall* other = wall_record(uint32_t(neighbour[0] - kFirstWall));
    return other && (other->flags & (LAB_FLAG_TRANSPARENT | LAB_FLAG_TRANSLUCENT));
}

// Tries one face from corner a to corner b; true when it was entered.
bool try_face(const GridCorner& a, const GridCorner& b, int side) {
    // Changes just the corners and the shade of R3D_work; walk_wall has already set the fields its
    // faces share. R3D_TestWall works on these corners, so they must be stored before the call.
    DrawListElement& E = R3D_work;
    E.x1 = a.x;
    E.z1 = a.z;
    E.x2 = b.x;
    E.z2 = b.z;
    if (R3D_TestWall() != 1) return false;
    E.shade = uint16_t(Engine_3D_map.side_shades[side]);
    R3D_InsertElement();
    return true;
}

void walk_wall(int32_t i, int32_t j, int32_t column, int32_t map_row, const uint8_t* sq) {
    DrawListElement& E = R3D_work;
    const uint32_t number = uint32_t(sq[0] - kFirstWall);
    const LabWall* record = wall_record(number);
    const uint32_t flags = record ? record->flags : 0;
    const bool solid = !(flags & (LAB_FLAG_TRANSPARENT | LAB_FLAG_TRANSLUCENT));
    // The low bits say wall, the others carry drawing flags. Lab flags 0x42 (translucent, not
    // shaded) give 3 + 0x08 + 0x10 = 0x1B.
    E.kind = uint8_t(3 | (flags & LAB_FLAG_NOT_SHADED ? 0x08 : 0) | (flags & LAB_FLAG_BEYOND_DARKEST ? 0x40 : 0) |
                     (flags & LAB_FLAG_TRANSLUCENT ? 0x10 : 0));
    E.solid = solid;
    E.number = uint16_t(number);
    E.column = uint8_t(column);
    E.row = uint8_t(map_row);
    // The low 16 bits of the square's address; neighbours in a map row differ by 3.
    E.phase = uint16_t(Game_ToGame(sq));
    E.square = Game_ToGame(sq);
    E.top = int32_t(Engine_3D_params.ceiling_offset);
    const int32_t width = int32_t(Engine_3D_params.map_width), height = int32_t(Engine_3D_params.map_height);
    const uint32_t row_bytes = uint32_t(width) * 3;
    bool entered = false;
    // Map row - 1 lies beyond grid row j + 1, hence these corners; each face runs left to right as
    // seen from its neighbour square. The row test keeps the neighbour read inside the map, so
    // faces on the map's border are not tried.
    if (map_row > 0 && face_open(sq - row_bytes, solid))
        entered = try_face(corner(i + 1, j + 1), corner(i, j + 1), 0);
    // Of two opposite faces of a solid wall at most one can face the camera, so an entered first
    // face settles the pair. A see-through wall gets both tried.
    if ((!entered || !solid) && map_row < height - 1 && face_open(sq + row_bytes, solid))
        try_face(corner(i, j), corner(i + 1, j), 2);
    entered = false;
    if (column > 0 && face_open(sq - 3, solid)) entered = try_face(corner(i, j + 1), corner(i, j), 1);
    if ((!entered || !solid) && column < width - 1 && face_open(sq + 3, solid))
        try_face(corner(i + 1, j), corner(i + 1, j + 1), 3);
}

}  // namespace

// ---- The phases ------------------------------------------------------------------------

void R3D_FindViewBounds() {
    const Engine3DParams& p = Engine_3D_params;
    Frame3D& f = R3D_frame;
    const int64_t D = p.view_depth, W = p.view_half_width, sin = f.sin, cos = f.cos;
    // The view is a triangle of the camera and two far corners, (W, D) and (-W, D), turned into
    // map directions. Sine and cosine have 14 fraction bits; D and W count squares.
    const int64_t ax = ((-(D * sin)) >> 14) + ((W * cos) >> 14), az = ((D * cos) >> 14) + ((W * sin) >> 14);
    const int64_t bx = ((-(D * sin)) >> 14) - ((W * cos) >> 14), bz = ((D * cos) >> 14) - ((W * sin) >> 14);
    const int64_t shift = p.square_shift;
    const int64_t cx = f.camera_x >> shift, cz = f.camera_z >> shift;
    const int64_t xs[3] = {cx, cx + ax, cx + bx}, zs[3] = {cz, cz + az, cz + bz};
    int64_t x0 = xs[0], x1 = xs[0], z0 = zs[0], z1 = zs[0];
    for (int k = 1; k < 3; k++) {
        x0 = xs[k] < x0 ? xs[k] : x0;
        x1 = xs[k] > x1 ? xs[k] : x1;
        z0 = zs[k] < z0 ? zs[k] : z0;
        z1 = zs[k] > z1 ? zs[k] : z1;
    }
    const auto clamp = [](int64_t v, int64_t size) {
        v = v < 0 ? 0 : v;
        return v > size ? size : v;
    };
    const int64_t w = p.map_width, h = p.map_height;
    // One square of slack on each side; the upper ends are exclusive, so they may equal the map
    // size. With no rotation, camera column 10 and W 12, columns -2 to 22 widen to -3 to 23 and
    // clamp to 0 to 23, giving 23 columns.
    x0 = clamp(x0 - 1, w);
    x1 = clamp(x1 + 1, w);
    z0 = clamp(z0 - 1, h);
    z1 = clamp(z1 + 1, h);
    f.first_column = int32_t(x0);
    f.columns = int32_t(x1 - x0);
    f.first_row = int32_t(z0);
    f.rows = int32_t(z1 - z0);
    // The view misses the map: a count of 0 makes R3D_RenderScene skip both the walk and the floor
    // pass.
    if (!f.columns || !f.rows) {
        R3D_scene.corner_count = 0;
        return;
    }
    const int32_t corners = (f.columns + 1) * (f.rows + 1);
    // Beyond the limit the floor pass still runs, but the elements are not drawn.
    R3D_scene.too_many_corners = corners > R3D_CORNER_LIMIT;
    R3D_scene.corner_count = corners > R3D_CORNER_LIMIT ? R3D_CORNER_LIMIT : corners;
    R3D_BuildCornerGrid();
}

void R3D_BuildCornerGrid() {
    const Frame3D& f = R3D_frame;
    const int64_t shift = Engine_3D_params.square_shift, sq = int64_t(Engine_3D_params.square_size);
    const int64_t sin = f.sin, cos = f.cos;
    // Positions are taken relative to the camera before rotating. The origin uses square_shift and
    // the steps square_size, so the two must describe the same square.
    const int64_t dx0 = (int64_t(f.first_column) << shift) - f.camera_x;
    const int64_t dz0 = (int64_t(f.first_row) << shift) - f.camera_z;
    GridCorner* out = CornerGrid;
    for (int32_t j = 0; j <= f.rows; j++) {
        const int64_t dz = dz0 + j * sq;
        for (int32_t i = 0; i <= f.columns; i++) {
            const int64_t dx = dx0 + i * sq;
            *out++ = GridCorner{int32_t((dx * cos + dz * sin) >> 14), int32_t((dz * cos - dx * sin) >> 14)};
        }
    }
}

void R3D_WalkMap() {
    const Frame3D& f = R3D_frame;
    DrawListElement& E = R3D_work;
    const int64_t size = int64_t(Engine_3D_params.square_size);
    const int32_t height = int32_t(Engine_3D_params.map_height);
    for (int32_t j = 0; j < f.rows; j++) {
        const int32_t map_row = height - 1 - (f.first_row + j);
        for (int32_t i = 0; i < f.columns; i++) {
            const int32_t column = f.first_column + i;
            const uint8_t* sq = square_at(column, map_row);
            int32_t cx, cz;
            square_centre(i, j, cx, cz);
            const bool outside = outside_view(cx, cz, size);
            // Object groups go on even when their square is outside, since their entries have
            // offsets of their own; walls and ceilings are dropped further down.
            if (!sq[0] && outside) continue;
            if (f.ceilings_sorted && !outside && sq[2]) {
                E.kind = 4;
                E.visible = 1;
                E.solid = 0;
                E.number = sq[2];
                E.column = uint8_t(column);
                E.row = uint8_t(map_row);
                E.phase = uint16_t(Game_ToGame(sq));
                E.depth = cz;
                // A ceiling needs no wall end points, so these fields carry its map position and,
                // below, the addresses of two grid corners for draw_ceiling_element.
                E.x1 = column;
                E.z1 = map_row;
                E.x2 = int32_t(Game_ToGame(&corner(i, j)));
                E.z2 = int32_t(Game_ToGame(&corner(i, j + 1)));
                E.square = Game_ToGame(sq);
                R3D_InsertElement();
            }
            if (sq[0] && sq[0] < kFirstWall) {
                const GridCorner& origin = corner(i, j);
                E.column = uint8_t(column);
                E.row = uint8_t(map_row);
                E.phase = uint16_t(Game_ToGame(sq));
                // Group numbers become 0-based, and the entries are placed from the square's
                // corner (i, j), not its centre.
                R3D_AddObjectGroup(-1, uint16_t(sq[0] - 1), origin.x, origin.z, 1);
            } else if (sq[0] >= kFirstWall && !outside) {
                walk_wall(i, j, column, map_row, sq);
            }
        }
    }
}

void R3D_DrawElements() {
    const Frame3D& f = R3D_frame;
    const uint8_t* depth_shades = Game_ToHostAs<const uint8_t>(f.depth_shade_table);
    // Runs from the last key to the first; each element paints over those before it, so the order
    // decides what stays visible.
    for (int32_t k = R3D_key_count - 1; k >= 0; k--) {
        const DrawListElement& e = *R3D_KeyElement(k);
        if (!e.visible) continue;
        const uint8_t kind = e.kind & R3D_KIND_MASK;
        int32_t shade = 0;
        if (!(e.kind & 0x08)) {
            // Depth becomes an index into 1024 shades: depth 2048, scale 256 and shift 10 give
            // 512. Clamping keeps negative or far depths inside the table.
            int64_t index = (int64_t(e.depth) * f.depth_scale) >> Engine_3D_params.depth_shift;
            index = index < 0 ? 0 : index > 1023 ? 1023 : index;
            uint8_t s = depth_shades[index];
            // The sum wraps in 8 bits, so a side shade can also lower the value: 2 + 0xFD gives
            // 0xFF, whose top bit then turns the shade into 0.
            if (kind == 3) s = uint8_t(s + uint8_t(e.shade));
            shade = s & 0x80 ? 0 : s;
        }
        if (kind == 1 || kind == 2) R3D_DrawObject(e, shade);
        else if (kind == 3) R3D_DrawWall(e, shade);
        else if (kind == 4) draw_ceiling_element(e);
        if (pick_changed()) g_pick.element = &e;
    }
}

void R3D_RenderScene() {
    R3D_FindViewBounds();
    R3D_ResetDrawList();
    if (R3D_scene.corner_count >= 1) R3D_WalkMap();
    if (Engine_3D_map.npc_objects) R3D_AddNPCObjects();
    R3D_RunSpanPass();
    const Output3D& o = R3D_Output();
    R3D_PaintBackground(Game_ToHostAs<uint8_t>(o.pixels), o.stride, o.width, o.rows, o.horizon_row);
    if (R3D_scene.corner_count > 0) {
        // The background is already painted, so the probe remembers its colour rather than last
        // frame's pixel.
        pick_begin();
        floor_pass();
        pick_end();
    }
    if (!R3D_scene.too_many_corners) {
        pick_begin();
        R3D_DrawElements();
        pick_end();
        PickProbe* probe = pick_probe();
        // An element hit replaces what the floor pass reported; without one, the floor's result
        // stands.
        if (probe && g_pick.element) {
            const DrawListElement& e = *g_pick.element;
            probe->hit_type = uint8_t(e.kind & R3D_KIND_MASK);
            probe->entry = uint8_t(e.index);
            probe->column = uint8_t(e.column + 1);
            probe->row = uint8_t(e.row + 1);
        }
        // Clearing the address makes a probe answer once; the caller sets it again for another
        // look.
        Engine_3D_params.pick_probe = 0;
    }
}
