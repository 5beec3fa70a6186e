// The 3D engine's set-up calls, horizon, camera terms and draw dispatch.
#include "render3d/engine3d.h"

#include "platform/display.h"
#include "platform/gamemem.h"
#include "render3d/draw_list.h"
#include "render3d/enhanced3d.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"
#include "render3d/scene.h"
#include "zk/opm.h"

Engine3DParams Engine_3D_params{};
Engine3DMap Engine_3D_map{};
ViewGeometry3D View_3D{};
Frame3D R3D_frame{};
// While null, drawing goes to the game's own view; when set, R3D_Output hands out this description
// instead.
const Output3D* R3D_enhanced_output = nullptr;

namespace {

// The game view's wall columns: the widest view and the entries the
// enhanced output's table adds beyond its stride.
WallColumn g_game_columns[640 + 3];
// One shared description, rewritten by each R3D_Output call for the game view, so a reference kept
// from an earlier call sees the new values too.
Output3D g_game_output;

}  // namespace

// Copies the current geometry and projection at each call, so a changed horizon or view size
// reaches the drawing code without a separate update.
const Output3D& R3D_Output() {
    if (R3D_enhanced_output) return *R3D_enhanced_output;
    const ViewGeometry3D& g = View_3D;
    Output3D& o = g_game_output;
    o.pixels = Engine_3D_params.target_pixels;
    o.width = int32_t(Engine_3D_params.view_width);
    o.rows = g.rows;
    o.stride = g.row_length;
    o.centre_column = g.centre_column;
    o.horizon_row = g.horizon_row;
    o.left = g.left;
    o.right = g.right;
    o.top = g.top;
    o.bottom = g.bottom;
    o.col_mul = int32_t(Engine_3D_params.proj_x);
    o.row_mul = int32_t(Engine_3D_params.proj_y);
    // The game's projection factors are whole numbers, so their divisors are 1; the drawing code
    // handles both outputs with the same fractions.
    o.col_div = o.row_div = 1;
    o.screen_w = 360;
    o.screen_h = 240;
    // With wide at 0, polygon vertices are limited to 16 bits by the wall drawing.
    o.wide = 0;
    o.edge_rows = R3D_EDGE_ROWS;
    o.left_edges = R3D_left_edges;
    o.right_edges = R3D_right_edges;
    o.left_records = R3D_left_records;
    o.right_records = R3D_right_records;
    o.columns = g_game_columns;
    o.columns_capacity = int32_t(sizeof g_game_columns / sizeof g_game_columns[0]);
    return o;
}

namespace {

OPM* target_opm() { return Engine_3D_map.target ? Game_ToHostAs<OPM>(Engine_3D_map.target) : nullptr; }

// Factors grow in proportion to the view: 208 columns give proj_x 256 and 416 give 512. At ratio
// 100, 112 rows give proj_y 226 and 224 give 452. The aspect ratio affects the vertical factor
// alone.
void set_projection(int32_t width, int32_t height) {
    Engine3DParams& p = Engine_3D_params;
    const int32_t k = R3D_MulDiv(226, int32_t(p.aspect_ratio), 100);
    p.proj_x = uint32_t(R3D_MulDiv(256, width, 208));
    p.proj_y = uint32_t(R3D_MulDiv(k, height, 112));
}

// A projection factor of 0 (after a refused view size) gives a half-width of 0.
void set_half_width() {
    Engine3DParams& p = Engine_3D_params;
    const int64_t px = int64_t(int32_t(p.proj_x));
    // Half the width seen at the view depth, in the depth's own unit, with a quarter added to the
    // right bound. For right = 207, depth 20 and proj_x 512: 1035 >> 2 is 258, and 5160 / 512
    // gives 10.
    p.view_half_width = px ? uint32_t(int64_t(p.view_depth) * ((int64_t(View_3D.right) * 5) >> 2) / px) : 0;
}

bool lab_tables_missing() {
    const Engine3DMap& m = Engine_3D_map;
    return !m.object_groups || !m.floors || !m.objects || !m.walls;
}

}  // namespace

// A size out of range changes nothing. With a valid size but no target bitmap, the size is already
// stored when the error is returned, while projection and geometry keep their old values.
uint16_t R3D_SetViewSize(uint16_t width, uint16_t height) {
    if (width < 50 || width > 640 || height < 40 || height > 400) return R3D_ERR_WINDOW_SIZE;
    Engine3DParams& p = Engine_3D_params;
    p.view_width = width;
    p.view_height = height;
    const OPM* opm = target_opm();
    if (!opm) return R3D_ERR_INTERFACE;
    // px follows the asked width, the geometry the width the rows can hold.
    set_projection(width, height);
    int32_t w = width;
    const int32_t h = height;
    const int32_t row_length = uint16_t(opm->bytes_per_line);
    // A view wider than the bitmap's line would run into the next row, so the width is cut to the
    // line length.
    if (row_length < w) w = row_length;
    p.view_width = uint32_t(w);
    View_3D.row_length = row_length;
    View_3D.centre_column = w / 2;
    View_3D.horizon_row = h / 2;
    // Bounds are inclusive and relative to the centre: a width of 360 gives -180 to 179, a width
    // of 51 gives -25 to 25.
    View_3D.left = -(w / 2);
    View_3D.top = -(h / 2);
    View_3D.right = w - w / 2 - 1;
    View_3D.bottom = h - h / 2 - 1;
    View_3D.rows = h;
    // Forces the next R3D_DrawView through R3D_DrawSceneAtHorizon, which replaces the centred
    // horizon set here with one that follows the camera's look offset.
    p.horizon_flag = 1;
    p.cached_look_offset = 0x7FFF;
    R3D_BuildBackgroundColumnTable();
    return 0;
}

// The ratio is a percentage. The projection is worked out again from the stored view size, and the
// horizon terms after it.
uint16_t R3D_SetAspectRatio(uint16_t ratio) {
    if (ratio < 50 || ratio > 150) return R3D_ERR_ASPECT_RATIO;
    Engine_3D_params.aspect_ratio = ratio;
    set_projection(int32_t(Engine_3D_params.view_width), int32_t(Engine_3D_params.view_height));
    R3D_SetHorizonTerms();
    return 0;
}

// Engine lengths are map lengths doubled, which is what map_shift 1 stands for. Size 512 with n =
// 9 gives square_size 1024 and square_shift 10. The caller must pass a size equal to 1 << n, since
// that is not tested here.
uint16_t R3D_SetMapScale(uint16_t n, uint16_t size) {
    if (n > 14) return R3D_ERR_SQUARE_SIZE;
    Engine3DParams& p = Engine_3D_params;
    p.map_shift = 1;
    p.depth_shift = 11;
    p.square_shift = uint32_t(n) + 1;
    p.square_size = uint32_t(size) * 2;
    Engine_3D_map.square_size = size;
    p.near_plane = uint32_t(R3D_NEAR_PLANE);
    p.ceiling_offset = uint32_t(Engine_3D_map.wall_height) * 2;
    return 0;
}

uint16_t R3D_SetMap(uint16_t width, uint16_t height, uint16_t wall_height) {
    if (width < 4 || width > 100 || height > 100) return R3D_ERR_MAP_SIZE;
    if (wall_height < 50 || wall_height > 9999) return R3D_ERR_WALL_HEIGHT;
    Engine3DParams& p = Engine_3D_params;
    p.map_width = width;
    p.map_height = height;
    Engine_3D_map.wall_height = wall_height;
    // Needs the square size to be set beforehand. On this error the map size and wall height are
    // already stored, but the ceiling offset is not; R3D_SetMapScale also derives it when R3D_Init
    // runs.
    if (Engine_3D_map.square_size < 128) return R3D_ERR_SQUARE_SIZE;
    p.ceiling_offset = uint32_t(wall_height) << p.map_shift;
    R3D_BuildBackgroundColumnTable();
    return 0;
}

// Address 0 withdraws the tables: R3D_DrawView then refuses to draw until a valid address is
// given. Engine_3D_map.shade_tables is a separate field that R3D_Init and R3D_DrawScene test
// themselves, so both must be set.
uint16_t R3D_SetShadeTables(uint32_t address) {
    if (!address) {
        Engine_3D_params.shade_tables_set = 0;
        return R3D_ERR_INTERFACE;
    }
    Engine_3D_params.shade_tables_set = 1;
    R3D_frame.shade_tables = address;
    return 0;
}

// Does nothing when already ready; R3D_Exit must come first for a full new set-up. View size,
// square size, target bitmap and the map's shade tables have to be in place before the call.
uint16_t R3D_Init() {
    Engine3DParams& p = Engine_3D_params;
    if (p.ready) return 0;
    const uint16_t size = Engine_3D_map.square_size;
    if (size < 128 || size > 1024) return R3D_ERR_SQUARE_SIZE;
    if (p.view_width < 50 || p.view_width > 640 || p.view_height < 40 || p.view_height > 400)
        return R3D_ERR_WINDOW_SIZE;
    const OPM* opm = target_opm();
    if (!opm || !opm->data || !opm->bytes_per_line || !Engine_3D_map.shade_tables) return R3D_ERR_INTERFACE;
    p.map_shift = 1;
    p.depth_shift = 11;
    p.field_of_view = R3D_FIELD_OF_VIEW;
    set_projection(int32_t(p.view_width), int32_t(p.view_height));
    // A depth outside 5 to 40 leaves the half-width alone; R3D_SetViewDepth sets it once a valid
    // depth arrives.
    if (p.view_depth >= 5 && p.view_depth <= 40) set_half_width();
    p.texture_shift = 6;
    R3D_frame.texture_mask = 63;
    if (p.map_width > 100 || p.map_height > 100) return R3D_ERR_MAP_SIZE;
    // Finds the exponent of the square size, which must be a power of two: 256 gives n = 8, while
    // 300 matches nothing, runs to 15 and is refused.
    uint16_t n = 0;
    while (n <= 14 && (1u << n) != size) n++;
    if (n > 14) return R3D_ERR_SQUARE_SIZE;
    R3D_SetMapScale(n, size);
    const uint16_t status = R3D_SetViewSize(uint16_t(p.view_width), uint16_t(p.view_height));
    if (status) return status;
    p.target_pixels = opm->data;
    View_3D.row_length = uint16_t(opm->bytes_per_line);
    // The rotation terms always belong to the cached angle word, so that a
    // first frame at that very angle (north, with a cleared block) still
    // has them.
    const uint16_t angle = uint16_t((p.cached_camera_angle >> 16) & 0x3FFF);
    R3D_frame.angle = angle;
    R3D_frame.sin = R3D_Sin(angle);
    R3D_frame.cos = R3D_Cos(angle);
    // Set after all tests have passed, so a failed set-up leaves R3D_DrawView refusing to draw.
    p.ready = 1;
    p.horizon_flag = 1;
    return 0;
}

uint16_t R3D_SetViewDepth(uint16_t depth) {
    if (depth < 5 || depth > 40) return R3D_ERR_VIEW_DEPTH;
    Engine_3D_params.view_depth = depth;
    set_half_width();
    return 0;
}

uint16_t R3D_DrawView() {
    Engine3DParams& p = Engine_3D_params;
    if (!p.ready) return R3D_ERR_NOT_INITIALIZED;
    if (!p.shade_tables_set) return R3D_ERR_SHADE_TABLE;
    const int32_t h = int32_t(uint32_t(View_3D.rows) / 2);
    Camera3D& camera = Engine_3D_map.camera;
    // The horizon is worked out again just when asked for or when the look offset changed. The
    // cast lets a negative offset compare equal to its unsigned cached copy.
    if (p.horizon_flag || uint16_t(camera.look_offset) != p.cached_look_offset) {
        // Together with the upper limit in R3D_DrawSceneAtHorizon this keeps the horizon inside
        // the view: 200 rows give h = 100, offsets from -98 to 97 and horizon rows from 2 to 197.
        if (camera.look_offset < 2 - h) camera.look_offset = int16_t(2 - h);
        return R3D_DrawSceneAtHorizon(h);
    }
    return R3D_DrawScene();
}

uint16_t R3D_DrawSceneAtHorizon(int32_t h) {
    Engine3DParams& p = Engine_3D_params;
    Camera3D& camera = Engine_3D_map.camera;
    if (camera.look_offset > h - 3) camera.look_offset = int16_t(h - 3);
    View_3D.horizon_row = h + camera.look_offset;
    // Rows are counted from the horizon, so both bounds move with it. With 200 rows and offset 20
    // the horizon is row 120, top is -120 and bottom is 79.
    View_3D.top = -View_3D.horizon_row;
    View_3D.bottom = View_3D.rows - View_3D.horizon_row - 1;
    R3D_SetHorizonTerms();
    p.horizon_flag = 0;
    // The limited offset is cached, the same value now in the camera, so an unchanged camera takes
    // the short path next frame.
    p.cached_look_offset = uint16_t(camera.look_offset);
    return R3D_DrawScene();
}

int32_t R3D_CameraToEngine(int32_t whole, uint16_t fraction) {
    const uint32_t s = 16u - Engine_3D_params.map_shift;
    const uint32_t w = uint32_t(whole);
    // Joins whole and fraction as 16.16 and keeps map_shift fraction bits. With map_shift 1, whole
    // 100 and fraction 0x8000 give 201; the second term adds 0 for whole parts from 0 to 32767.
    const uint64_t first = ((uint64_t(w) << 16) | fraction) >> s;
    return int32_t(uint32_t(first) + (w >> s));
}

void R3D_PrepareFrame() {
    const Engine3DMap& m = Engine_3D_map;
    Frame3D& f = R3D_frame;
    f.depth_scale = m.depth_scale;
    f.depth_shade_table = Game_ToGame(m.depth_shade_table);
    f.ceilings_sorted = uint8_t(m.flags & 1);
    const int32_t size = int32_t(Engine_3D_params.square_size);
    // Subtracts a quarter of the square: 1024 gives 768.
    f.three_quarter_square = size - (size >> 2);
    f.camera_x = R3D_CameraToEngine(m.camera.x, m.camera.x_fraction);
    f.camera_z = R3D_CameraToEngine(m.camera.z, m.camera.z_fraction);
    f.camera_height = int32_t(m.camera.height) << Engine_3D_params.map_shift;
    if (Engine_3D_params.pick_probe) {
        PickProbe* probe = Game_ToHostAs<PickProbe>(Engine_3D_params.pick_probe);
        // Clears the result fields so that a hit from an earlier frame does not remain; the
        // probe's x and y are left as the caller set them.
        probe->hit_type = 0;
        probe->entry = 0;
        probe->column = 0;
        probe->row = 0;
    }
}

uint16_t R3D_DrawScene() {
    Engine3DParams& p = Engine_3D_params;
    Engine3DMap& m = Engine_3D_map;
    Camera3D& camera = m.camera;
    // The whole angle word is compared, but sine and cosine use just the 14 bits from bit 16 up,
    // so a change in the low half gives the same terms again.
    if (camera.angle != p.cached_camera_angle) {
        const uint16_t angle = uint16_t((camera.angle >> 16) & 0x3FFF);
        R3D_frame.angle = angle;
        R3D_frame.sin = R3D_Sin(angle);
        R3D_frame.cos = R3D_Cos(angle);
        p.cached_camera_angle = camera.angle;
    }
    if (camera.height > m.wall_height) camera.height = m.wall_height;
    if (camera.height != p.cached_camera_height) {
        // Keeps the eye a 32nd of the wall height away from floor and ceiling: a wall height of
        // 320 gives a margin of 10 and heights from 10 to 310. The result is written back to the
        // camera and cached.
        const uint16_t margin = uint16_t(m.wall_height >> 5);
        if (camera.height > m.wall_height - margin) camera.height = uint16_t(m.wall_height - margin);
        if (camera.height < margin) camera.height = margin;
        R3D_SetHorizonTerms();
        p.cached_camera_height = camera.height;
    }
    if (lab_tables_missing()) return R3D_ERR_INTERFACE;
    if (!m.map_squares) return R3D_ERR_MAP_POINTER;
    if (!m.shade_tables) return R3D_ERR_INTERFACE;
    OPM* opm = target_opm();
    if (!opm || !opm->data) return R3D_ERR_INTERFACE;
    // Read again each frame, so a bitmap whose pixel memory has moved is still drawn to in the
    // right place.
    p.target_pixels = opm->data;
    // The game path must prepare the frame before rendering, because camera position, height and
    // depth terms are copied there.
    if (Game_UseEnhanced3DEngine == 1) {
        draw_3dscene();
    } else {
        R3D_PrepareFrame();
        R3D_RenderScene();
    }
    opm->flags |= OPM_FLAG_CHANGED;
    return 0;
}

uint16_t R3D_SetPickPoint(uint32_t probe) {
    if (!Engine_3D_params.ready) return R3D_ERR_NOT_INITIALIZED;
    if (!probe) return R3D_ERR_INTERFACE;
    const PickProbe* pp = Game_ToHostAs<PickProbe>(probe);
    if (pp->x >= Engine_3D_params.view_width || pp->y >= Engine_3D_params.view_height) return R3D_ERR_WINDOW_SIZE;
    // The address is kept rather than the contents, and R3D_PrepareFrame writes through it, so the
    // probe must stay valid for as long as frames are drawn.
    Engine_3D_params.pick_probe = probe;
    return 0;
}

uint16_t R3D_Exit() {
    // Just the ready mark is cleared; sizes, map, target and pick probe stay, and a later R3D_Init
    // starts from them.
    Engine_3D_params.ready = 0;
    return 0;
}
