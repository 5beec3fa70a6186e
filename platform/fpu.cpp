// The game's floating-point routines: see fpu.h.
#include "platform/fpu.h"

#include <cmath>

#include "platform/gamemem.h"

namespace {

// Computes sines, cosines, square roots and arctangents on records in game memory. The routines
// turn a game address into a host pointer through rec_of, calculate in double and write back to
// the same record, with integer results passing through Game_FloatToInt. When the address is
// refused, they return without writing anything.
constexpr double kPi = 3.141592653589793;

double radians(int32_t deg) { return double(deg) * kPi / 180.0; }

template <class T>
T* rec_of(uint32_t a) {
    // Checks the full record size, so a record running past the end of game memory is refused as a
    // whole.
    return static_cast<T*>(Game_ToHostChecked(a, sizeof(T)));
}

double amplitude_at(uint32_t r) {
    if (!r) return 0.0;
    const void* p = Game_ToHostChecked(r + FLOATPROC_AMPLITUDE_OFFSET, 4);
    // The cast restores the sign: stored 0xFFFFFFFF means amplitude -1.
    return p ? double(int32_t(Game_ReadU32(p))) : 0.0;
}

// Takes k / n of a full turn: k = 1, n = 4 and amplitude 50 give 50. The amplitude is stored even
// when n is 0.
int32_t wave(uint32_t r, uint16_t k, uint16_t n, double& amp) {
    amp = amplitude_at(r);
    // A step count of 0 would divide by zero: no wave.
    if (n == 0) return 0;
    return Game_FloatToInt(std::sin(2.0 * double(k) * kPi / double(n)) * amp);
}

// Double parameters keep the squares from overflowing 32 bits, which integers would do from 46341
// on.
int32_t dist2(double x, double y) { return Game_FloatToInt(std::sqrt(x * x + y * y)); }

}  // namespace

int32_t Game_FloatToInt(double v) {
    // The negated test also catches NaN, whose comparisons are false. The lower bound lets
    // -2147483648.5 through, since it truncates to a valid value.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

void Game_FloatProcSin(uint32_t a) {
    // The result replaces the angle, so a second call would treat it as degrees. 90 becomes 23.
    if (auto* r = rec_of<FloatProcAngle>(a)) r->a = Game_FloatToInt(std::sin(radians(r->a)) * 11 + 12);
}

void Game_FloatProcCos(uint32_t a) {
    if (auto* r = rec_of<FloatProcAngle>(a)) r->a = Game_FloatToInt(12 - 11 * std::cos(radians(r->a)));
}

void Game_FloatProcSin2(uint32_t a) {
    if (auto* r = rec_of<FloatProcSinCos>(a)) r->s = Game_FloatToInt(100 * std::sin(radians(r->a)));
}

void Game_FloatProcCos2(uint32_t a) {
    if (auto* r = rec_of<FloatProcSinCos>(a)) r->c = Game_FloatToInt(100 * std::cos(radians(r->a)));
}

void Game_FloatProcSinCos(uint32_t a) {
    if (auto* r = rec_of<FloatProcSinCos>(a)) {
        r->radians = radians(r->a);
        r->s = Game_FloatToInt(100 * std::sin(r->radians));
        r->c = Game_FloatToInt(100 * std::cos(r->radians));
    }
}

void Game_FloatProcSin3(uint32_t a) {
    if (auto* r = rec_of<FloatProcWave>(a)) {
        r->first_local = r->n;
        r->v = wave(r->r, r->k, r->n, r->amplitude);
    }
}

void Game_FloatProcSin4(uint32_t a) {
    if (auto* r = rec_of<FloatProcWave2>(a)) {
        r->first_local = r->n;
        r->v = wave(r->r, r->k, r->n, r->amplitude);
    }
}

void Game_FloatProcSqrt(uint32_t a) {
    if (auto* r = rec_of<FloatProcDist2>(a)) r->d = dist2(r->x, r->y);
}
void Game_FloatProcSqrt3(uint32_t a) { Game_FloatProcSqrt(a); }
void Game_FloatProcSqrt5(uint32_t a) { Game_FloatProcSqrt(a); }
void Game_FloatProcSqrt7(uint32_t a) { Game_FloatProcSqrt(a); }

void Game_FloatProcSqrt2(uint32_t a) {
    if (auto* r = rec_of<FloatProcDist2s>(a)) r->d = dist2(r->x, r->y);
}

void Game_FloatProcSqrt4(uint32_t a) {
    if (auto* r = rec_of<FloatProcDist2m>(a)) r->d = dist2(r->x, r->y);
}

void Game_FloatProcSqrt6(uint32_t a) {
    if (auto* r = rec_of<FloatProcDist3>(a)) {
        double x = r->x, y = r->y, z = r->z;
        r->d = Game_FloatToInt(std::sqrt(x * x + y * y + z * z));
    }
}
void Game_FloatProcSqrt8(uint32_t a) { Game_FloatProcSqrt6(a); }

void Game_FloatProcCosSin(uint32_t a) {
    if (auto* r = rec_of<FloatProcCosSin>(a)) {
        r->radians = radians(r->a);
        r->p = std::cos(r->radians) * double(r->x);
        r->v = Game_FloatToInt(r->p - std::sin(r->radians) * double(r->y));
    }
}

void Game_FloatProcAtan(uint32_t a) {
    if (auto* r = rec_of<FloatProcAtan>(a)) {
        // Scales a full turn to 16384 in two truncating steps. For x = 0, y = 1, t is 25735 and v
        // is 4095, not 4096, so merging the steps would change results.
        r->t = Game_FloatToInt(std::atan2(double(r->y), double(r->x)) * 16384);
        r->v = Game_FloatToInt(double(r->t) / (2 * kPi));
    }
}
