// The background: a panorama picture fixed to the horizon that turns with
// the camera, with plain colours above and below it.
#include <cstring>

#include "platform/gamemem.h"
#include "render3d/engine3d.h"

uint16_t R3D_BackgroundColumns[640];

namespace {

// Screen column (from the centre) of the direction at angle a.
int64_t column_of(int32_t a) {
    const int64_t c = R3D_Cos(uint16_t(a));
    return c ? int64_t(int32_t(Engine_3D_params.proj_x)) * R3D_Sin(uint16_t(a)) / c : 0;
}

}  // namespace

void R3D_BuildBackgroundColumnTable() {
    const Engine3DMap& m = Engine_3D_map;
    if (!Engine_3D_params.view_width || !m.picture_width || !m.repeats) return;
    const int32_t L = View_3D.left, R = View_3D.right;
    if (R - L + 1 > 640 || R < L) return;
    const int32_t F = Engine_3D_params.field_of_view;
    // The walks stay inside the quarter turn on either side, where the
    // projected column grows with the angle (a projection of 0 never does).
    int32_t a_left = -(F >> 1) - 1500;
    while (column_of(a_left) < L && a_left < 4095) a_left++;
    int32_t a_right = (F >> 1) + 1500;
    while (column_of(a_right) > R + 1 && a_right > -4095) a_right--;
    const int64_t M = int64_t(F) * m.repeats * m.picture_width * 32;
    const int64_t D = int64_t(a_right - a_left) * 16384;
    R3D_BackgroundColumns[0] = 0;
    int32_t a = a_left, x = L;
    while (x < R) {
        if (column_of(a) > x) {
            x++;
            R3D_BackgroundColumns[x - L] = uint16_t(D ? M * (a - a_left) / D : 0);
        } else if (a < 4095) {
            a++;
        } else {
            // Past the quarter turn no column lies further right: the rest of
            // the columns keep the last direction.
            x++;
            R3D_BackgroundColumns[x - L] = R3D_BackgroundColumns[x - L - 1];
        }
    }
}

void R3D_FillViewRows(int32_t start, int32_t end, uint8_t colour) {
    uint8_t* pixels = Game_ToHostAs<uint8_t>(Engine_3D_params.target_pixels);
    const int32_t stride = View_3D.row_length;
    const int32_t width = int32_t(Engine_3D_params.view_width);
    if (stride <= 0) return;
    for (int32_t o = start; o < end; o += stride) std::memset(pixels + o, colour, size_t(width));
}

namespace {

void fill_rows(uint8_t* pixels, int32_t stride, int32_t n, int32_t from, int32_t to, uint8_t colour) {
    for (int32_t r = from; r < to; r++) std::memset(pixels + int64_t(r) * stride, colour, size_t(n));
}

}  // namespace

void R3D_PaintBackground(uint8_t* pixels, int32_t stride, int32_t n, int32_t ht, int32_t hz) {
    const Engine3DMap& m = Engine_3D_map;
    if (n <= 0 || ht <= 0) return;
    if (hz < 0) hz = 0;
    if (hz > ht) hz = ht;
    const int32_t pw = m.picture_width, ph = m.picture_height;
    if (!m.picture || !m.repeats || !pw) {
        fill_rows(pixels, stride, n, 0, hz, m.upper_colour);
        fill_rows(pixels, stride, n, hz, ht, m.lower_colour);
        return;
    }
    int32_t h = 1;
    if (ht > 200) {
        h = 2;
        while (200 * h < ht) h++;
    }
    const int32_t g = hz - h * m.picture_horizon;
    const int32_t e = g + h * ph;
    if (e < 1) {
        fill_rows(pixels, stride, n, 0, ht, m.upper_colour);
        return;
    }
    // Picture column of each output column.
    int64_t base = int64_t(m.repeats) * pw * int64_t(R3D_frame.angle) * -32 / 16384;
    while (base < 0) base += int64_t(pw) * 32;
    static int32_t columns[640 * 8];
    if (n > int32_t(sizeof columns / sizeof columns[0])) n = int32_t(sizeof columns / sizeof columns[0]);
    const int32_t width = int32_t(Engine_3D_params.view_width);
    const int64_t step = n > 1 ? (int64_t(width - 1) * 65536) / (n - 1) : 0;
    for (int32_t k = 0; k < n; k++) {
        const int64_t p = k * step;
        const int64_t i = p >> 16, f = p & 0xFFFF;
        int64_t entry = R3D_BackgroundColumns[i];
        if (f) entry = ((65536 - f) * entry + f * R3D_BackgroundColumns[i + 1]) >> 16;
        columns[k] = int32_t(((base + entry) >> 5) % pw);
    }
    int32_t row = 0, picture_row = 0, first_times = h;
    if (g > 0) {
        if (hz < g) {
            fill_rows(pixels, stride, n, 0, hz, m.upper_colour);
            if (g >= ht) {
                fill_rows(pixels, stride, n, hz, ht, m.lower_colour);
                return;
            }
            fill_rows(pixels, stride, n, hz, g, m.lower_colour);
        } else {
            fill_rows(pixels, stride, n, 0, g, m.upper_colour);
        }
        row = g;
    } else {
        const int32_t s = -g;
        if (h == 1) {
            picture_row = s;
        } else if (h == 2) {
            picture_row = (s + 1) / 2;
            if (s & 1) first_times = 1;
        } else {
            picture_row = s / h;
            if (s % h) first_times = 1;
        }
    }
    const uint8_t* picture = Game_ToHostAs<uint8_t>(m.picture);
    const int32_t end = e < ht ? e : ht;
    int32_t times = first_times;
    // Rows are read only while the picture has them; the rest of the band
    // takes the upper colour like the rows below the picture.
    while (row < end && picture_row < ph) {
        const uint8_t* src = picture + int64_t(picture_row) * pw;
        uint8_t* dst = pixels + int64_t(row) * stride;
        for (int32_t k = 0; k < n; k++) dst[k] = src[columns[k]];
        row++;
        if (--times == 0) {
            picture_row++;
            times = h;
        }
    }
    fill_rows(pixels, stride, n, row, ht, m.upper_colour);
}

void R3D_DrawBackground() {
    uint8_t* pixels = Game_ToHostAs<uint8_t>(Engine_3D_params.target_pixels);
    R3D_PaintBackground(pixels, View_3D.row_length, int32_t(Engine_3D_params.view_width), View_3D.rows,
                        View_3D.horizon_row);
}
