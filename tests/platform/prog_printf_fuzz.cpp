// Fuzz program of the printf engine: formats from the input with argument
// lists that match them (built by the harness's own reading of the format:
// 8 bytes for "ll" integers and floating point, 4 for everything else). Each round checks that the size limit holds (no byte
// past it, the NUL at min(count, size - 1)), that the count does not depend on
// the sink, that a truncated text is the full text's start, and that the C++
// helpers stay inside their buffer for any format. UBSan checks the arithmetic.
// See tests/support/fuzz_driver.h for how to run it.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/clib_printf.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "printf";

namespace {

constexpr size_t kFormatMax = 1024;
constexpr size_t kArgsMax = 8 * 600 + 64;
constexpr size_t kOutMax = 320;
constexpr size_t kFullMax = 1 << 16;

char* g_format;
uint8_t* g_args;
char* g_out;
char* g_full;
char* g_texts[3];

// Reads argument values from the input's tail, cycling.
struct Source {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | (n ? p[at++ % n] : 0);
        return v;
    }
};

uint64_t int_value(Source& src) {
    static const uint64_t notable[] = {0, 1, uint64_t(-1), 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                       uint64_t(INT64_MIN), uint64_t(INT64_MAX), 255, 1000000000};
    const uint64_t v = src.u64();
    return v % 4 == 0 ? notable[(v >> 8) % 10] : v >> 2;
}

double double_value(Source& src) {
    static const double notable[] = {0.0, -0.0, 0.5, 2.5, 1e9, 1.0000000001e9, 0.0001, 999999.5, 1e-320, 1e308,
                                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(), 0.001, -123.456};
    const uint64_t v = src.u64();
    if (v % 3 == 0) return notable[(v >> 8) % 15];
    double d;
    const uint64_t bits = src.u64();
    std::memcpy(&d, &bits, 8);
    return d;
}

uint32_t text_value(Source& src) {
    const uint64_t v = src.u64();
    // Texts of the game, no text, and the reserved block (never a text; the
    // marker of a platform caller's host text means nothing here). An address
    // of unmapped memory is outside the contract, as for any game pointer.
    switch (v % 6) {
    case 0: return 0;
    case 1: return static_cast<uint32_t>((v >> 8) % 0x110000);
    case 2: return clib_detail::HOST_MARK + static_cast<uint32_t>((v >> 8) % 4);
    default: return Game_ToGame(g_texts[(v >> 8) % 3]);
    }
}

// Packs one value per slot the format reads, as the game's own calls would.
size_t build_args(const char* f, Source& src) {
    uint8_t* out = g_args;
    uint8_t* const end = g_args + kArgsMax - 8;
    auto put4 = [&](uint32_t v) {
        if (out + 4 <= end) std::memcpy(out, &v, 4), out += 4;
    };
    auto put8 = [&](const void* v) {
        if (out + 8 <= end) std::memcpy(out, v, 8), out += 8;
    };
    while (*f) {
        if (*f++ != '%') continue;
        while (*f && std::strchr("0-+ #", *f)) ++f;
        // Width and precision: "*" or digits, never both.
        if (*f == '*') put4(static_cast<uint32_t>(int_value(src))), ++f;
        else while (*f >= '0' && *f <= '9') ++f;
        if (*f == '.') {
            ++f;
            if (*f == '*') put4(static_cast<uint32_t>(int_value(src))), ++f;
            else while (*f >= '0' && *f <= '9') ++f;
        }
        bool ll = false;
        if (f[0] == 'h') f += f[1] == 'h' ? 2 : 1;
        else if (f[0] == 'l') ll = f[1] == 'l', f += ll ? 2 : 1;
        else if (*f && std::strchr("jzt", *f)) ++f;
        const char c = *f;
        if (!c) break;
        ++f;
        if (std::strchr("diuoxXb", c)) {
            const uint64_t v = int_value(src);
            if (ll) put8(&v);
            else put4(static_cast<uint32_t>(v));
        } else if (c == 'c' || c == 'p') {
            put4(static_cast<uint32_t>(int_value(src)));
        } else if (c == 's') {
            put4(text_value(src));
        } else if (std::strchr("fFeEgG", c)) {
            const double d = double_value(src);
            put8(&d);
        }
    }
    return static_cast<size_t>(out - g_args);
}

}  // namespace

void fuzz_setup() {
    g_format = static_cast<char*>(x86_malloc(kFormatMax + 1));
    g_args = static_cast<uint8_t*>(x86_malloc(kArgsMax));
    g_out = static_cast<char*>(x86_malloc(kOutMax + 16));
    g_full = static_cast<char*>(x86_malloc(kFullMax + 1));
    const char* texts[3] = {"", "abc", "a longer text with blanks, 40 characters"};
    for (int i = 0; i < 3; ++i) {
        g_texts[i] = static_cast<char*>(x86_malloc(64));
        std::strcpy(g_texts[i], texts[i]);
    }
}

void fuzz_teardown() {
    for (char* t : g_texts) x86_free(t);
    x86_free(g_format);
    x86_free(g_args);
    x86_free(g_out);
    x86_free(g_full);
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t out_size = (data[0] | data[1] << 8) % (kOutMax + 1);
    data += 2, size -= 2;
    size_t flen = strnlen(reinterpret_cast<const char*>(data), size < kFormatMax ? size : kFormatMax);
    std::memcpy(g_format, data, flen);
    g_format[flen] = 0;
    Source src{data + flen, size - flen};
    std::memset(g_args, 0, kArgsMax);
    build_args(g_format, src);

    const int count = vsnprintf_x86(nullptr, 0, g_format, g_args);
    fuzz::check(count >= 0, "negative count");
    std::memset(g_out, 0xA5, kOutMax + 16);
    const int r = CLIB_vsnprintf(Game_ToGame(g_out), static_cast<uint32_t>(out_size), Game_ToGame(g_format),
                                 Game_ToGame(g_args));
    fuzz::check(r == count, "the count depends on the sink");
    for (size_t i = out_size; i < kOutMax + 16; ++i)
        fuzz::check(static_cast<uint8_t>(g_out[i]) == 0xA5, "a byte written past the size");
    if (out_size > 0) {
        const size_t end = static_cast<size_t>(count) < out_size - 1 ? static_cast<size_t>(count) : out_size - 1;
        fuzz::check(g_out[end] == 0, "no NUL at min(count, size - 1)");
        if (static_cast<size_t>(count) <= kFullMax) {
            fuzz::check(vsnprintf_x86(g_full, kFullMax + 1, g_format, g_args) == count, "full run counts differently");
            fuzz::check(std::memcmp(g_full, g_out, end) == 0, "truncated text is not the full text's start");
        }
    }
    // The C++ helpers with fixed values of every kind, any format.
    char host[64];
    std::memset(host, 0x5A, sizeof host);
    const char* outside = "a host text";
    const int h = Host_snprintf(host, 48, g_format, 42, outside, 2.5, int64_t(-7), 'x', g_texts[1]);
    fuzz::check(h >= 0, "negative count from the helper");
    for (size_t i = 48; i < sizeof host; ++i) fuzz::check(host[i] == 0x5A, "the helper wrote past its size");
}

std::vector<std::string> fuzz_seeds() {
    const char* formats[] = {"%d|%s|%c", "%-08.3f|%+d", "%llx %lld %llu", "%.*s|%*d", "%g %e %G %E", "%#o %#x %#b %p",
                             "100%% %y", "%5.2s|%-5c|", "%hhd %hd %ld %jd %zd %td", "%.0f %.12f %.3e", "%llc|%lls|%llp"};
    std::vector<std::string> seeds;
    for (const char* f : formats) {
        std::string s("\x40\x00", 2);
        s += f;
        s += '\0';
        s += "0123456789abcdef\xff\x80\x7f\x01";
        seeds.push_back(s);
    }
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {"%",  "%d", "%lld", "%llc", "%lls", "%llp", "%s", "%c", "%.*", "%*", "%.2147483647g", "%2147483647d",
            "%.99999999999f", "%-*.*e", "hh", "ll", "#", "-", "+", " ", "0", "*", ".", "e", "g", "f", "x", "b",
            "%n", "%%", "%lc", "%ls", "%j", "%z", "%t", "%p", "%G", "%#", "4294967295", "1048576"};
}
