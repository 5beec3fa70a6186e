// The project's own xBRZ scaler: enlarges pixel art by 2 to 6 times.
//
// Each source pixel becomes an N by N block of its own colour; then every
// corner where four source pixels meet is judged once (a pre-pass over the
// corners of a row): when one diagonal of the 2x2 square is clearly the
// smoother one (a weighted sum of YCbCr distances along it and its
// neighbours), the pixels off that diagonal get that corner blended, normally
// or, when the ratio passes the dominant threshold, dominantly. A pixel's
// blended corner then draws an edge into its block: a line (shallow, steep,
// both, or a plain diagonal, chosen by comparing the distances along the two
// candidate lines) or, where the neighbourhood says the edge turns, only a
// rounded corner. One table per factor describes these shapes for the
// bottom-right corner; the other three corners use it rotated.
//
// Only the low 24 bits (red 16-23, green 8-15, blue 0-7) are compared and
// blended; every pixel of a block keeps the top byte of its source pixel.
//
// Speed: two rows of the same colours meet in plain corners only, eight
// corners between two rows that agree over nine pixels are plain, and four
// plain corners (two colours or fewer, in no diagonal arrangement) are
// recognised at a time; none needs a distance. Every colour distance is
// looked up where a corner or edge needs it, remembered by the pair's three
// channel differences, on each thread from one call to the next (a frame's
// bands and the next frame's share their colours, and the shades of a
// textured surface share their differences). Pixel art repeats its outlines,
// glyphs and tile joints, so a judged corner is remembered by the twelve
// pixels it is judged from and a pixel's edges by its 3x3 neighbourhood and
// the blends of its corners, in a table of each per thread, kept across calls
// while the tuning values they depend on stay. After a row where most
// corners were judged (noisy textures, which repeat nothing), the next row
// works out the distances of all its neighbouring pixels at once in vectors,
// judges its corners and works out its edges without branches, and draws its
// edges shape by shape. A source row's block rows are filled as whole
// destination rows straight from the source row (four source pixels make N
// vectors), one sequential stream of memory (the largest cost at 5x and 6x);
// only the pixels with a blended corner, found sixteen at a time and none
// between two rows of corners that do not blend, then draw their edges into
// them while they are in the cache; each shape is unrolled per factor. The
// block rows push the tables out of the caches from 3x on: the table
// entries of the next row's corners and of the row's drawing pixels are
// asked for before the block rows are written and looked up after.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xbrz {

// Layout of the pixels handed in: only the RGB form is needed (top byte unused).
enum class ColorFormat : int { RGB = 0 };

// Tuning of the edge detection; scale() reads it on every call.
struct ScalerCfg {
    float equal_colour_tolerance = 30.0f;      // YCbCr distance below which colours count as equal
    float centre_direction_bias = 4.0f;        // weight of the corner's own diagonal against its neighbours
    float dominant_direction_threshold = 3.6f; // ratio of the two diagonals that makes a blend dominant
    float steep_direction_threshold = 2.4f;    // ratio of distances that makes a line shallow or steep
};
static_assert(sizeof(ScalerCfg) == 16 && offsetof(ScalerCfg, steep_direction_threshold) == 12);

constexpr int SCALE_FACTOR_MAX = 6;

// Scales the source rows first_line .. last_line-1 (limited to 0 .. height)
// of a width by height picture into dst (width*factor by height*factor, rows
// without gaps), writing only those rows' destination rows. Corners next to
// the band are judged from the real rows beyond it, so any split of a picture
// into bands gives the bytes of one whole-picture call, and disjoint bands may
// run at once on several threads into one destination. Factor 1 copies the
// rows; factors other than 1 to 6, an empty band, a width below 1 or a null
// picture write nothing. Allocates only per call (a few rows of working
// data) besides three tables per calling thread (colour distances, judged
// corners and pixel edges; about 270 KB), and writes nothing shared.
void scale(size_t factor, const uint32_t* src, uint32_t* dst, int width, int height, ColorFormat format,
           const ScalerCfg& cfg, int first_line, int last_line);

// The colour distance of the edge tests (Euclidean in YCbCr, BT.2020 weights,
// on the 0-255 scale of the channels).
double colour_distance(uint32_t a, uint32_t b);

}  // namespace xbrz
