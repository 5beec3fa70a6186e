// The game's printf engine: conversions, flags, limits, float rounding, the
// game-address entry points, and a random comparison with the host's printf
// on the integer, text and character conversions, where the two agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/clib_file.h"
#include "platform/clib_printf.h"

namespace {

using files_test::GameDirTest;
using files_test::GBuf;
using files_test::GStr;

// Formats with the C++ packing helper into a host string.
template <class... A>
std::string fmt(const char* format, A... a) {
    char buf[256];
    std::memset(buf, '#', sizeof buf);
    int n = Host_snprintf(buf, sizeof buf, format, a...);
    EXPECT_EQ(n, int(std::strlen(buf))) << format;
    return buf;
}

TEST(Printf, IntegerEdgeCases) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt("%-6d|", -42), "-42   |"},
        {fmt("%06d", -42), "-00042"},
        {fmt("%+.3d", 7), "+007"},
        {fmt("%#x", 255), "0xff"},
        {fmt("%#X", 255), "0XFF"},
        {fmt("%#o", 8), "010"},
        {fmt("%#o", 0), "0"},
        {fmt("%#x", 0), "0"},
        {fmt("%.0d|", 0), "|"},
        {fmt("%b %#b", 5, 5), "101 0b101"},
        {fmt("%hhd %hu %hd", 200, 70000, 40000), "-56 4464 -25536"},
        {fmt("%u", -1), "4294967295"},
        {fmt("%i", std::numeric_limits<int32_t>::min()), "-2147483648"},
        {fmt("%lld", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {fmt("%llx", uint64_t(0x123456789abcdefull)), "123456789abcdef"},
        {fmt("%*d|", -5, 3), "3    |"},
        {fmt("%*d|", 5, 3), "    3|"},
        {fmt("%.*d|", -1, 0), "|"},  // a negative precision counts as 0
        {fmt("%.*d", 4, 3), "0003"},
        {fmt("% d % d", 5, -5), " 5 -5"},
        {fmt("%+u", 5u), "5"},
        {fmt("%06.3d", 7), "   007"},  // a precision turns zero fill off
        {fmt("%lu %zd %jd %td", 1u, 2, 3, 4), "1 2 3 4"},
        {fmt("%.40d", 1), std::string(31, '0') + "1"},  // at most 32 digits
        {fmt("%p", uint32_t(0x1234)), "0x1234"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Printf, TextsCharactersAndOtherConversions) {
    GStr abc("abcdef");
    EXPECT_EQ(fmt("%5.2s|", uint32_t(abc)), "   ab|");
    EXPECT_EQ(fmt("%-8s|", uint32_t(abc)), "abcdef  |");
    EXPECT_EQ(fmt("%05s|", uint32_t(abc)), "abcdef|");
    EXPECT_EQ(fmt("%.0s|", uint32_t(abc)), "|");
    EXPECT_EQ(fmt("%s", uint32_t(0)), "(null)");
    EXPECT_EQ(fmt("%s", "literal"), "literal");  // a host text in the game memory
    EXPECT_EQ(fmt("%3c|%-3c|%03c", 'x', 'y', 'z'), "  x|y  |  z");
    EXPECT_EQ(fmt("100%% %y %k"), "100% y k");
    EXPECT_EQ(fmt("%"), "");
}

TEST(Printf, SizeLimits) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(Host_snprintf(buf, 5, "%s", "0123456789"), 10);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(buf[5], '#');
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(Host_snprintf(buf, 0, "%d", 12345), 5);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(Host_snprintf(nullptr, 10, "%d", 12345), 5);
    EXPECT_EQ(Host_snprintf(buf, 1, "abc"), 3);
    EXPECT_EQ(buf[0], 0);
}

TEST(Printf, ArgumentSlots) {
    // "ll" takes 8 bytes, "l" 4, a double 8.
    alignas(8) uint8_t slots[32] = {};
    int64_t big = -5000000000ll;
    std::memcpy(slots, &big, 8);
    int32_t small = 77;
    std::memcpy(slots + 8, &small, 4);
    double d = 2.5;
    std::memcpy(slots + 12, &d, 8);
    int32_t last = -1;
    std::memcpy(slots + 20, &last, 4);
    char buf[64];
    EXPECT_EQ(vsnprintf_x86(buf, sizeof buf, "%lld %ld %.1f %d", slots), 21);
    EXPECT_STREQ(buf, "-5000000000 77 2.5 -1");
}

// The C++ helpers pack each value as its conversion reads it, whatever the
// caller's integer type.
TEST(Printf, HelpersPackByTheFormat) {
    EXPECT_EQ(fmt("%lu|%d|%lld|%f|%d", size_t(7), int64_t(-2), 5, 3, 2.9), "7|-2|5|3.000000|2");
    EXPECT_EQ(fmt("%*.*f|%c", 8, 2, 1.005f, 'q'), "    1.00|q");
    EXPECT_EQ(fmt("%d %d %d", 1), "1 0 0");  // missing values read as zeros
    // ... however many a format asks for (formats also come from data).
    std::string many;
    for (int i = 0; i < 40; ++i) many += "%lld";
    EXPECT_EQ(fmt(many.c_str(), 1), "1" + std::string(39, '0'));
    EXPECT_EQ(fmt("%llu", uint32_t(0xFFFFFFFF)), "4294967295");
    // "ll" widens only the integer conversions: c, s and p keep one slot, so
    // the values after them stay in place.
    GStr text("txt");
    EXPECT_EQ(fmt("%llc|%d", 'A', 7), "A|7");
    EXPECT_EQ(fmt("%lls|%d|%s", uint32_t(text), 8, uint32_t(text)), "txt|8|txt");
    EXPECT_EQ(fmt("%llp|%d", uint32_t(0x1234), 9), "0x1234|9");
    EXPECT_EQ(fmt("%hhc|%lc|%jd|%d", 'B', 'C', 3, 4), "B|C|3|4");
}

// Platform code formats its own host texts (outside the game memory) as they
// are, with every form of the helpers.
TEST(Printf, HostCallOutsideTheGameMemory) {
    const std::string host_text = "host text outside the game memory";
    const std::vector<char> heap(host_text.begin(), host_text.end() + 1);
    const char* h = heap.data();
    uint32_t dummy = 0;
    ASSERT_FALSE(Game_TryToGame(h, &dummy));
    EXPECT_EQ(fmt("%s|%.4s|%d|%s", h, h, 5, "literal"), host_text + "|host|5|literal");
    EXPECT_EQ(fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    GBuf game(128);
    EXPECT_EQ(Game_snprintf(game, 64, "<%s>", h), int(host_text.size()) + 2);
    EXPECT_EQ(std::string(game.get()), "<" + host_text + ">");
    EXPECT_EQ(Game_sprintf(game, "%s%s", h, h), int(2 * host_text.size()));
    // The marker that carries a host text means nothing to the game's own calls.
    alignas(8) uint8_t slots[8] = {};
    const uint32_t mark = clib_detail::HOST_MARK;
    std::memcpy(slots, &mark, 4);
    char buf[16];
    vsnprintf_x86(buf, sizeof buf, "%s", slots);
    EXPECT_STREQ(buf, "(null)");
}

// Width and precision are bounded (formats also come from data files): huge
// values give defined output and a count that still fits an int.
TEST(Printf, HugeWidthsAndPrecisionsAreBounded) {
    char buf[64];
    // A number's text has at most 32 characters, its exponent aside.
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, "%.2147483647g", 0.001), 32);
    EXPECT_EQ(std::string(buf).substr(0, 12), "0.0010000000");
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, "%.99999999999999999999e|%.4294967296d", 1.5, 7),
              32 + 4 + 1 + 32);
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, "%*d", INT32_MIN, 1), int(CLIB_PRINTF_FIELD_MAX));
    EXPECT_EQ(buf[0], '1');
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, "%.*f", INT32_MAX, 0.5), 32);
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, "%99999999999d", 3), int(CLIB_PRINTF_FIELD_MAX));
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "%1048576d";
    EXPECT_EQ(Host_snprintf(buf, sizeof buf, many.c_str(), 1), INT32_MAX);
}

TEST(Printf, FloatCases) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt("%f", 3.14159265), "3.141593"},
        {fmt("%.0f %.0f %.0f %.0f", 2.5, 3.5, 0.5, 1.5), "2 4 0 2"},
        {fmt("%.0f %.0f", 2.7, -2.5), "3 -2"},
        {fmt("%.12f", 0.5), "0.500000000000"},
        {fmt("%.12f", 0.1234567891234), "0.123456789000"},  // nine digits computed
        {fmt("%f", 2000000000.0), "2.000000e+09"},
        {fmt("%F", -2000000000.0), "-2.000000E+09"},
        {fmt("%f", 1000000000.0), "1000000000.000000"},
        {fmt("%e", 12345.678), "1.234568e+04"},
        {fmt("%E", 0.000123), "1.230000E-04"},
        {fmt("%e", 1e100), "1.000000e+100"},
        {fmt("%.2e", 9.999), "1.00e+01"},
        {fmt("%e", 0.0), "0.000000e+00"},
        {fmt("%e %e", 5e-324, 1.7e308), "4.940656e-324 1.700000e+308"},
        {fmt("%g", 1.5), "1.50000"},
        {fmt("%g", 1e-5), "1.00000e-05"},
        {fmt("%g", 1234567.0), "1.23457e+06"},
        {fmt("%G", 1e-5), "1.00000E-05"},
        {fmt("%.3g", 3.14159), "3.14"},
        {fmt("%g", 0.0001), "0.000100000"},
        {fmt("%8.3f|", -3.14159), "  -3.142|"},
        {fmt("%-8.2f|", 2.5), "2.50    |"},
        {fmt("%08.2f", -2.5), "-0002.50"},
        {fmt("%+.1f", 2.25), "+2.2"},   // exactly one half, even last digit
        {fmt("%.1f %.1f", 0.25, 0.75), "0.2 0.8"},
        {fmt("%.2f %.2f", 0.125, 0.375), "0.12 0.38"},
        // 0.105 * 100 comes out as exactly 10.5: the last digit 0 rounds up.
        {fmt("%.2f %.2f %.1f", 0.105, 0.605, 0.05), "0.11 0.61 0.1"},
        {fmt("%.1f", 0.96), "1.0"},
        {fmt("% f", 1.0), " 1.000000"},
        {fmt("%f", 0.0), "0.000000"},
        {fmt("%f|%5f|%-5f|", nan, nan, nan), "nan|  nan|nan  |"},
        {fmt("%f %+f %f %06f", inf, inf, -inf, inf), "inf +inf -inf    inf"},
        {fmt("%E %G", inf, nan), "inf nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Random comparison with the host's printf on d i u o x X b c s.
TEST(Printf, AgreesWithTheHostOnIntegersTextsAndCharacters) {
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* conv = "diuoxXbcs";
    const int32_t edge32[] = {0, 1, -1, 7, 255, -42, 1000000, std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()};
    GStr texts[] = {GStr(""), GStr("a"), GStr("hello"), GStr("A longer text, with blanks")};
    for (int iter = 0; iter < 20000; ++iter) {
        std::string flags;
        for (char f : std::string("-+ #0"))
            if (pick(4) == 0) flags += f;
        char c = conv[pick(9)];
        bool star_w = pick(6) == 0, star_p = pick(6) == 0;
        int w = pick(3) == 0 ? pick(40) : -1;
        int p = pick(3) == 0 ? pick(31) : -1;
        int sw = pick(50) - 20, sp = pick(38) - 5;  // at most 32 digits
        std::string len;
        if (c != 'c' && c != 's') {
            const char* lens[] = {"", "", "hh", "h", "l", "ll"};
            len = lens[pick(6)];
        }
        auto build = [&](bool host) {
            std::string s = "<%" + flags;
            if (star_w) s += "*";
            else if (w >= 0) s += std::to_string(w);
            if (star_p) s += ".*";
            else if (p >= 0) s += "." + std::to_string(p);
            // The engine's "l" is 4 bytes: the host gets an int.
            s += host && len == "l" ? std::string() : len;
            s += c;
            return s + ">";
        };
        std::string ours_fmt = build(false), host_fmt = build(true);

        alignas(8) uint8_t slots[32] = {};
        uint8_t* sp_ = slots;
        auto put32 = [&](int32_t v) {
            std::memcpy(sp_, &v, 4);
            sp_ += 4;
        };
        if (star_w) put32(sw);
        if (star_p) put32(sp);
        char ours[512], host[512];
        int n_host;
        int64_t v64 = 0;
        int32_t v32 = 0;
        uint32_t text = 0;
        if (c == 's') {
            text = texts[pick(4)];
            put32(int32_t(text));
        } else if (c == 'c') {
            v32 = 32 + pick(95);
            put32(v32);
        } else if (len == "ll") {
            v64 = pick(3) == 0 ? int64_t(edge32[pick(9)]) * 3 : int64_t((uint64_t(rng()) << 32) | rng());
            if (c == 'b') v64 &= 0xFFFFFFFF;  // base 2 has room for 32 digits
            std::memcpy(sp_, &v64, 8);
        } else {
            v32 = pick(2) ? edge32[pick(9)] : int32_t(rng());
            put32(v32);
        }
        int n_ours = vsnprintf_x86(ours, sizeof ours, ours_fmt.c_str(), slots);
        const char* hf = host_fmt.c_str();
        auto call = [&](auto value) {
            if (star_w && star_p) return std::snprintf(host, sizeof host, hf, sw, sp < 0 ? 0 : sp, value);
            if (star_w) return std::snprintf(host, sizeof host, hf, sw, value);
            if (star_p) return std::snprintf(host, sizeof host, hf, sp < 0 ? 0 : sp, value);
            return std::snprintf(host, sizeof host, hf, value);
        };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        if (c == 's') n_host = call(Game_ToHostAs<const char>(text));
        else if (len == "ll") n_host = call(static_cast<long long>(v64));
        else n_host = call(v32);
#pragma GCC diagnostic pop
        ASSERT_EQ(std::string(ours), std::string(host)) << ours_fmt << " value " << v32 << "/" << v64;
        ASSERT_EQ(n_ours, n_host) << ours_fmt;
    }
}

class PrintfEntryTest : public GameDirTest {
protected:
    void SetUp() override {
        GameDirTest::SetUp();
        ASSERT_EQ(vfs_init(1), 0);
    }
};

TEST_F(PrintfEntryTest, GameAddressEntryPoints) {
    // Arguments lie in 4-byte slots in game memory, as the game pushed them.
    GStr format("%s=%d;%c");
    GStr key("LANGUAGE");
    alignas(8) uint32_t slots[3] = {key, uint32_t(-3), 'E'};
    uint32_t args = Game_ToGame(slots);
    GBuf out(32);
    EXPECT_EQ(CLIB_vsprintf(out, format, args), 13);
    EXPECT_STREQ(out.get(), "LANGUAGE=-3;E");
    std::memset(out.get(), '#', 32);
    EXPECT_EQ(CLIB_vsnprintf(out, 6, format, args), 13);
    EXPECT_STREQ(out.get(), "LANGU");
    EXPECT_EQ(CLIB_vsnprintf(0, 0, format, args), 13);
    // The game's vsnprintf passes the address of its argument-list variable.
    uint32_t va = args;
    EXPECT_EQ(CLIB_vsnprintf_va(out, 32, format, Game_ToGame(&va)), 13);
    EXPECT_STREQ(out.get(), "LANGUAGE=-3;E");

    uint32_t f = Game_fopen(GStr("C:\\ERROR.LOG"), GStr("wt"));
    ASSERT_NE(f, 0u);
    EXPECT_EQ(CLIB_vfprintf(f, format, args), 13);
    EXPECT_EQ(Game_fprintf(f, "|%lld|%.2f|%s|", int64_t(1) << 40, 0.125, uint32_t(key)), 29);
    EXPECT_EQ(Game_fclose(f), 0);
    EXPECT_EQ(slurp(root_ / "ERROR.LOG"), "LANGUAGE=-3;E|1099511627776|0.12|LANGUAGE|");
    // A closed or unknown stream is refused.
    EXPECT_EQ(CLIB_vfprintf(f, format, args), -1);
    EXPECT_EQ(Game_fprintf(0x00ABCDEF, "x"), -1);

    GBuf small(8);
    EXPECT_EQ(Game_snprintf(small, 8, "%d-%d", 1234, 5678), 9);
    EXPECT_STREQ(small.get(), "1234-56");
    EXPECT_EQ(Game_sprintf(out, "%u%%", 99u), 3);
    EXPECT_STREQ(out.get(), "99%");
}

}  // namespace
