// The game's floating-point routines: exact integer results of the records.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fpu.h"
#include "platform/gamemem.h"

namespace {

// Runs the game's floating-point routines on small records and checks the numbers they leave
// behind. A test fills a record on its own stack, passes its 32-bit game address through ga and
// reads the results from the same record, so that stack has to lie in game memory. The expected
// values pin truncation toward zero, fields that must stay untouched, and the value stored when a
// result does not fit 32 bits.
template <class R>
uint32_t ga(R& r) {
    return Game_ToGame(&r);
}

int32_t sin_of(int32_t a) {
    FloatProcAngle r{a};
    Game_FloatProcSin(ga(r));
    return r.a;
}
int32_t cos_of(int32_t a) {
    FloatProcAngle r{a};
    Game_FloatProcCos(ga(r));
    return r.a;
}

TEST(Fpu, SineAndCosineScaledForTheGameShell) {
    // The sines fit 12 + 11 * sin a and the cosines below fit 12 - 11 * cos a, so cosine runs from
    // 1 at 0 degrees to 23 at 180.
    EXPECT_EQ(sin_of(90), 23);
    EXPECT_EQ(sin_of(270), 1);
    EXPECT_EQ(sin_of(0), 12);
    EXPECT_EQ(cos_of(0), 1);
    EXPECT_EQ(cos_of(180), 23);
    EXPECT_EQ(cos_of(90), 12);
}

TEST(Fpu, HundredfoldSineAndCosine) {
    struct Case {
        int32_t a, s, c;
    } cases[] = {{-30, -49, 86}, {30, 49, 86}, {90, 100, 0}, {180, 0, -100}, {45, 70, 70}, {0, 0, 100}};
    for (const auto& c : cases) {
        FloatProcSinCos r{};
        r.a = c.a;
        Game_FloatProcSin2(ga(r));
        EXPECT_EQ(r.s, c.s) << c.a;
        EXPECT_EQ(r.c, 0) << "Sin2 writes s only";
        Game_FloatProcCos2(ga(r));
        EXPECT_EQ(r.c, c.c) << c.a;
        FloatProcSinCos b{};
        b.a = c.a;
        Game_FloatProcSinCos(ga(b));
        EXPECT_EQ(b.s, c.s);
        EXPECT_EQ(b.c, c.c);
        EXPECT_DOUBLE_EQ(b.radians, c.a * 3.141592653589793 / 180);
    }
}

TEST(Fpu, WaveOfARecordsAmplitude) {
    alignas(4) uint8_t obj[32] = {};
    int32_t amp = 40;
    std::memcpy(obj + FLOATPROC_AMPLITUDE_OFFSET, &amp, 4);
    FloatProcWave w{};
    w.r = Game_ToGame(obj);
    // The angle is k / n of a full turn: 1/4 gives 40 * sin 90 = 40, and 3/4 gives -40.
    w.k = 1;
    w.n = 4;
    Game_FloatProcSin3(ga(w));
    EXPECT_EQ(w.v, 40);  // the full amplitude
    EXPECT_EQ(w.first_local, 4);
    EXPECT_EQ(w.amplitude, 40.0);
    w.k = 3;
    Game_FloatProcSin3(ga(w));
    EXPECT_EQ(w.v, -40);
    w.k = 1;
    w.n = 12;  // sin 30 degrees, just below one half: 19
    Game_FloatProcSin3(ga(w));
    EXPECT_EQ(w.v, 19);
    w.r = 0;
    Game_FloatProcSin3(ga(w));
    EXPECT_EQ(w.v, 0);
    w.r = Game_ToGame(obj);
    w.n = 0;  // no division by zero
    Game_FloatProcSin3(ga(w));
    EXPECT_EQ(w.v, 0);

    FloatProcWave2 w2{};
    w2.r = Game_ToGame(obj);
    w2.k = 1;
    w2.n = 4;
    Game_FloatProcSin4(ga(w2));
    EXPECT_EQ(w2.v, 40);
    EXPECT_EQ(w2.first_local, 4);
}

TEST(Fpu, Distances) {
    FloatProcDist2 d{3, 4, 0};
    for (auto fn : {Game_FloatProcSqrt, Game_FloatProcSqrt3, Game_FloatProcSqrt5, Game_FloatProcSqrt7}) {
        d = {3, 4, 0};
        fn(ga(d));
        EXPECT_EQ(d.d, 5);
        d = {1, 1, 0};
        fn(ga(d));
        EXPECT_EQ(d.d, 1);
        d = {-2147483647, -2147483647, 0};  // squares beyond 32 bits
        fn(ga(d));
        EXPECT_EQ(d.d, INT32_MIN);           // out of range, as the x87 stored it
    }
    FloatProcDist2s s{-6, 8, 0};
    Game_FloatProcSqrt2(ga(s));
    EXPECT_EQ(s.d, 10);
    // The second field is no coordinate: 5 and 12 give 13 as long as 0x7777 is ignored.
    FloatProcDist2m m{-5, 0x7777, 12, 0};
    Game_FloatProcSqrt4(ga(m));
    EXPECT_EQ(m.d, 13);
    for (auto fn : {Game_FloatProcSqrt6, Game_FloatProcSqrt8}) {
        // 46341 squared is 2147488281, already past the signed 32-bit range; the root, 80264.97,
        // is truncated.
        FloatProcDist3 t{46341, 46341, 46341, 0};
        fn(ga(t));
        EXPECT_EQ(t.d, 80264);
        t = {1, 2, 2, 0};
        fn(ga(t));
        EXPECT_EQ(t.d, 3);
    }
}

TEST(Fpu, RotationAndArctangent) {
    FloatProcCosSin r{};
    r.a = 90;
    r.x = 10;
    r.y = 5;
    Game_FloatProcCosSin(ga(r));
    EXPECT_EQ(r.v, -4);  // cos 90 * 10 is a tiny positive: -4.99.. truncates to -4
    EXPECT_NEAR(r.p, 0.0, 1e-12);
    r.a = 0;
    Game_FloatProcCosSin(ga(r));
    EXPECT_EQ(r.v, 10);
    EXPECT_EQ(r.p, 10.0);

    FloatProcAtan t{0, 1, 0, 0};
    Game_FloatProcAtan(ga(t));
    // Ninety degrees is 1.5708 * 16384 = 25735.9, stored as 25735; that divided by 2 pi is
    // 4095.86, stored as 4095 rather than 4096.
    EXPECT_EQ(t.t, 25735);
    EXPECT_EQ(t.v, 4095);
    t = {-1, 0, 0, 0};
    Game_FloatProcAtan(ga(t));
    EXPECT_EQ(t.t, 51471);
    EXPECT_EQ(t.v, 8191);
    t = {1, -1, 0, 0};
    Game_FloatProcAtan(ga(t));
    EXPECT_EQ(t.t, -12867);
    EXPECT_EQ(t.v, -2047);
}

TEST(Fpu, TruncationTowardZero) {
    EXPECT_EQ(Game_FloatToInt(-2.9), -2);
    EXPECT_EQ(Game_FloatToInt(2.9), 2);
    EXPECT_EQ(Game_FloatToInt(2147483647.5), 2147483647);
    EXPECT_EQ(Game_FloatToInt(2147483648.0), INT32_MIN);
    // This one truncates into range, to the same value that overflow and NaN store.
    EXPECT_EQ(Game_FloatToInt(-2147483648.9), INT32_MIN);
    EXPECT_EQ(Game_FloatToInt(__builtin_nan("")), INT32_MIN);
}

}  // namespace
