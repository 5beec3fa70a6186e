// STAND-IN of the 3D map module; see map3d_standin_i56.h.
#include "src/map/map3d_standin_i56.h"

#include <cstdlib>

#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"

// Holds the camera position as pairs of 16-bit words, low word first, converts between map squares
// and 3D units, and answers whether a step or a view is blocked. A movement request is tested by
// converting its end position to a square and reading that square's wall byte. The line of sight
// instead walks from square to square and asks for their flags.
int32_t Camera_3D_x() {
    return int32_t(uint32_t(camera_3d.x[0]) | uint32_t(camera_3d.x[1]) << 16);
}

int32_t Camera_3D_z() {
    return int32_t(uint32_t(camera_3d.z[0]) | uint32_t(camera_3d.z[1]) << 16);
}

void Set_camera_3D_position(int32_t x, int32_t z) {
    camera_3d.x[0] = uint16_t(x);
    camera_3d.x[1] = uint16_t(uint32_t(x) >> 16);
    camera_3d.z[0] = uint16_t(z);
    camera_3d.z[1] = uint16_t(uint32_t(z) >> 16);
}

uint16_t Camera_3D_angle() {
    return uint16_t(camera_3d.angle >> 16 & 0x3FFF);
}

void Convert_square_to_3D(uint16_t x, uint16_t y, int32_t* out_x, int32_t* out_z) {
    // Gives the centre of the square. Rows count down from the north: with size 512 and height 10,
    // square (3, 10) becomes x = 1280, z = 256.
    const int32_t size = square_size_3d;
    *out_x = size * (int32_t(x) - 1) + size / 2;
    *out_z = size / 2 + (int32_t(MapInfo.height) - int32_t(y)) * size;
}

void Convert_3D_to_square(int32_t x, int32_t z, uint16_t* out_x, uint16_t* out_y) {
    const int32_t size = square_size_3d ? square_size_3d : 1;
    *out_x = uint16_t(x / size + 1);
    *out_y = uint16_t(int32_t(MapInfo.height) - z / size);
}

namespace {

bool blocks_movement(int32_t x, int32_t z) {
    // Must precede the conversion: its division truncates towards zero, so x = -1 would land in
    // column 1.
    if (x < 0 || z < 0) return true;
    uint16_t sx, sy;
    Convert_3D_to_square(x, z, &sx, &sy);
    uint8_t s[3];
    if (sx < 1 || sx > MapInfo.width || sy < 1 || sy > MapInfo.height || !Read_map_square(sx, sy, s)) return true;
    // Wall numbers start at 101, so 101 is wall 0; numbers past the lab's wall count don't block.
    return s[0] > 100 && uint32_t(s[0] - 101) < Lab_wall_count;
}

}  // namespace

uint16_t Check_3D_movement(MoveRequest3D* r) {
    // A blocked diagonal step falls back to x alone, then z alone, which lets the mover slide
    // along a wall.
    const int32_t steps[3][2] = {{r->dx, r->dz}, {r->dx, 0}, {0, r->dz}};
    for (const auto& s : steps) {
        if (s[0] == 0 && s[1] == 0) continue;
        if (blocks_movement(r->x + s[0], r->z + s[1])) continue;
        r->x += s[0];
        r->z += s[1];
        r->dx = s[0];
        r->dz = s[1];
        return 1;
    }
    r->dx = r->dz = 0;
    return 0;
}

uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t, uint16_t) {
    int x = x1, y = y1;
    const int dx = std::abs(int(x2) - x), dy = -std::abs(int(y2) - y);
    const int sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
    // Integer line stepping, where one pass may advance both axes. From (1, 1) to (3, 2) it goes
    // through (2, 2), the only square tested.
    int error = dx + dy;
    while (true) {
        if (x == x2 && y == y2) return 0;
        if (!(x == x1 && y == y1) && Get_3D_square_flags(uint16_t(x), uint16_t(y))) return 1;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}
