// The game's floating-point routines: the seventeen places where the game
// needs a sine, cosine, square root or arctangent. Each routine takes the
// game address of a record of the caller's values, reads its inputs from it
// and writes its results (and, where the caller goes on using them,
// intermediate doubles) back.
//
// All computation is in double precision; degrees become radians as
// angle * pi / 180 with pi = 3.141592653589793. Every integer result is the
// double truncated toward zero; a value that is not a number or lies outside
// the 32-bit range gives 0x80000000, as the x87's integer store did.
//
// Records (little-endian, game memory):
//   FloatProcAngle  (Sin, Cos)               0 a (s32, in: degrees, out: result)
//   FloatProcSinCos (Sin2, Cos2, SinCos)     0 a (s32), 4 s (s32), 8 c (s32), 16 radians (f64)
//   FloatProcWave   (Sin3)                   0 r (u32 game address), 4 k (u16), 6 n (u16),
//                                            8 first local (s32, receives n), 12 v (s32),
//                                            16 amplitude (f64)
//   FloatProcWave2  (Sin4)                   0 r (u32), 4 unused (u32), 8 k (u16), 10 n (u16),
//                                            12 first local (s32), 16 v (s32), 24 amplitude (f64)
//   FloatProcDist2  (Sqrt, Sqrt3, Sqrt5, Sqrt7)  0 x, 4 y, 8 d (s32)
//   FloatProcDist2s (Sqrt2)                  0 x (s16), 2 y (s16), 4 d (s32)
//   FloatProcDist2m (Sqrt4)                  0 x (s16), 2 unused, 4 y (s32), 8 d (s32)
//   FloatProcDist3  (Sqrt6, Sqrt8)           0 x, 4 y, 8 z, 12 d (s32)
//   FloatProcCosSin (CosSin)                 0 a, 4 x, 8 y, 12 v (s32), 16 radians (f64), 24 p (f64)
//   FloatProcAtan   (Atan)                   0 x, 4 y, 8 t, 12 v (s32)
// The record at r that Sin3 and Sin4 read holds the amplitude as a s32 at
// offset 18 (0 when r is 0).
#pragma once

#include <cstddef>
#include <cstdint>

struct FloatProcAngle {
    int32_t a;
};
struct FloatProcSinCos {
    int32_t a, s, c, pad;
    double radians;
};
struct FloatProcWave {
    uint32_t r;
    uint16_t k, n;
    int32_t first_local;
    int32_t v;
    double amplitude;
};
struct FloatProcWave2 {
    uint32_t r;
    uint32_t unused;
    uint16_t k, n;
    int32_t first_local;
    int32_t v;
    int32_t pad;
    double amplitude;
};
struct FloatProcDist2 {
    int32_t x, y, d;
};
struct FloatProcDist2s {
    int16_t x, y;
    int32_t d;
};
struct FloatProcDist2m {
    int16_t x, unused;
    int32_t y, d;
};
struct FloatProcDist3 {
    int32_t x, y, z, d;
};
struct FloatProcCosSin {
    int32_t a, x, y, v;
    double radians;
    double p;
};
struct FloatProcAtan {
    int32_t x, y, t, v;
};

static_assert(sizeof(FloatProcSinCos) == 24 && offsetof(FloatProcSinCos, radians) == 16);
static_assert(sizeof(FloatProcWave) == 24 && offsetof(FloatProcWave, amplitude) == 16);
static_assert(offsetof(FloatProcWave, first_local) == 8 && offsetof(FloatProcWave, v) == 12);
static_assert(sizeof(FloatProcWave2) == 32 && offsetof(FloatProcWave2, k) == 8);
static_assert(offsetof(FloatProcWave2, v) == 16 && offsetof(FloatProcWave2, amplitude) == 24);
static_assert(sizeof(FloatProcDist2) == 12 && sizeof(FloatProcDist2s) == 8);
static_assert(sizeof(FloatProcDist2m) == 12 && offsetof(FloatProcDist2m, y) == 4);
static_assert(sizeof(FloatProcDist3) == 16);
static_assert(sizeof(FloatProcCosSin) == 32 && offsetof(FloatProcCosSin, p) == 24);
static_assert(sizeof(FloatProcAtan) == 16);

// The offset of the amplitude in the record that Sin3 and Sin4 read.
constexpr uint32_t FLOATPROC_AMPLITUDE_OFFSET = 18;

void Game_FloatProcSin(uint32_t rec);      // FloatProcAngle: a := (int)(sin a * 11 + 12)
void Game_FloatProcCos(uint32_t rec);      // FloatProcAngle: a := (int)(12 - 11 * cos a)
void Game_FloatProcSin2(uint32_t rec);     // FloatProcSinCos: s := (int)(100 * sin a)
void Game_FloatProcCos2(uint32_t rec);     // FloatProcSinCos: c := (int)(100 * cos a)
void Game_FloatProcSinCos(uint32_t rec);   // FloatProcSinCos: radians, s and c
void Game_FloatProcSin3(uint32_t rec);     // FloatProcWave: v := (int)(sin(2k*pi/n) * A)
void Game_FloatProcSin4(uint32_t rec);     // FloatProcWave2: as Sin3
void Game_FloatProcSqrt(uint32_t rec);     // FloatProcDist2
void Game_FloatProcSqrt2(uint32_t rec);    // FloatProcDist2s
void Game_FloatProcSqrt3(uint32_t rec);    // FloatProcDist2
void Game_FloatProcSqrt4(uint32_t rec);    // FloatProcDist2m
void Game_FloatProcSqrt5(uint32_t rec);    // FloatProcDist2
void Game_FloatProcSqrt7(uint32_t rec);    // FloatProcDist2
void Game_FloatProcSqrt6(uint32_t rec);    // FloatProcDist3
void Game_FloatProcSqrt8(uint32_t rec);    // FloatProcDist3
void Game_FloatProcCosSin(uint32_t rec);   // FloatProcCosSin: v := (int)(cos a * x - sin a * y)
void Game_FloatProcAtan(uint32_t rec);     // FloatProcAtan: t := (int)(atan2(y, x) * 16384), v := (int)(t / 2pi)

// The truncation all routines use (toward zero; 0x80000000 when out of range).
int32_t Game_FloatToInt(double v);
