// Integer maths of the 3D engine.
#include "render3d/engine3d.h"

#include <cstring>

#include "platform/gamemem.h"

const int16_t R3D_SineTable[2049] = {
#include "render3d/r3d_sine_table.inc"
};

int32_t R3D_MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    int64_t p = int64_t(a) * int64_t(b);
    const int64_t h = int64_t(c >> 1);
    if ((p < 0) == (c < 0)) p += h;
    else p -= h;
    // The quotient keeps its low 32 bits (the one overflow that can reach
    // here is INT64_MIN / -1, which cannot come from two 32-bit factors).
    return int32_t(uint32_t(uint64_t(p / int64_t(c))));
}

namespace {
int32_t sine_even(uint32_t angle, bool* odd) {
    int32_t a = int32_t(angle & 0x3FFF);
    bool negative = false;
    if (a > 8192) {
        a -= 8192;
        negative = true;
    }
    if (a > 4096) a = 8192 - a;
    *odd = (a & 1) != 0;
    const int32_t v = R3D_SineTable[a >> 1];
    return negative ? -v : v;
}
}  // namespace

int32_t R3D_Sin(uint16_t angle) {
    bool odd;
    const int32_t v = sine_even(angle, &odd);
    if (!odd) return v;
    // Between two table entries: the mean of this one and the next angle's.
    bool unused;
    const int32_t w = sine_even(uint32_t(angle) + 1, &unused);
    return (v + w) >> 1;
}

int32_t R3D_Cos(uint16_t angle) { return R3D_Sin(uint16_t(angle + 4096)); }

void R3D_MoveWords(uint32_t source, uint32_t destination, int32_t count) {
    if (count <= 0) return;
    // memmove keeps the source's content for overlaps in either direction.
    std::memmove(Game_ToHost(destination), Game_ToHost(source), size_t(count) * 2);
}
