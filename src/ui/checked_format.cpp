// The checked formatter; see checked_format.h.
#include "src/ui/checked_format.h"

#include <cstdio>

namespace {

// Fills a text that serves as a format without handing that text to printf. Format_checked_text
// copies it character by character into an Output, and at each '%' tries a doubled percent, then a
// name, then a number read by parse_number. A conversion is replaced only if the next argument is
// of its kind, and only then is that argument used up. Format_checked_numbers is a short way in
// for two numbers.
constexpr int kMaxWidth = 40;

struct Output {
    char* out;
    size_t size;
    size_t used;
    void put(char c) {
        // One byte stays free for the closing zero: with size 4, three characters are stored and
        // later ones dropped.
        if (used + 1 < size) out[used++] = c;
    }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n; i++) put(s[i]);
    }
};

// A number conversion at t ("%..."), or 0 characters when t holds none.
struct NumberDirective {
    size_t length;  // characters of the conversion, '%' included
    char flags[5];
    int width;
    char conversion;  // 'd', 'i' or 'u'
};

NumberDirective parse_number(const char* t) {
    NumberDirective s{};
    size_t i = 1, f = 0;
    while (t[i] == '-' || t[i] == '+' || t[i] == ' ' || t[i] == '0') {
        // The array holds four flags and their closing zero, so a fifth flag rejects the
        // conversion.
        if (f + 1 >= sizeof s.flags) return NumberDirective{};
        s.flags[f++] = t[i++];
    }
    while (t[i] >= '0' && t[i] <= '9') {
        s.width = s.width * 10 + (t[i++] - '0');
        // Tested after each digit, so a long run of digits cannot overflow width: "412" is refused
        // at 41.
        if (s.width > kMaxWidth) return NumberDirective{};
    }
    if (t[i] == 'l') i++;
    if (t[i] != 'd' && t[i] != 'i' && t[i] != 'u') return NumberDirective{};
    s.conversion = t[i];
    // For "%-5ld" i stands at 4 on the 'd', which gives length 5.
    s.length = i + 1;
    return s;
}

// The number as the game's 32-bit int or unsigned, by the program's own
// format built from the checked pieces.
size_t format_number(char* buffer, size_t size, const NumberDirective& s, int64_t value) {
    char format[16];
    // The longest format is '%', four flags, two digits and a letter, which fits. The 'l' is left
    // out because the value is cut to 32 bits: 4294967295 prints as -1 with 'd'.
    std::snprintf(format, sizeof format, "%%%s%d%s", s.flags, s.width, s.conversion == 'u' ? "u" : "d");
    const int n = s.conversion == 'u' ? std::snprintf(buffer, size, format, unsigned(uint32_t(value)))
                                      : std::snprintf(buffer, size, format, int(int32_t(value)));
    return n < 0 ? 0 : size_t(n) < size ? size_t(n) : size - 1;
}

}  // namespace

size_t Format_checked_text(char* out, size_t size, const char* text, const FormatArgument* args, size_t count,
                           uint16_t flags) {
    if (!out || size == 0) return 0;
    Output o{out, size, 0};
    size_t next = 0;
    for (const char* t = text ? text : ""; *t; t++) {
        if (t[0] != '%') {
            o.put(*t);
            continue;
        }
        if (t[1] == '%') {
            o.put('%');
            if (flags & FORMAT_KEEP_DOUBLE_PERCENT) o.put('%');
            t++;
            continue;
        }
        if (t[1] == 's' && next < count && args[next].name) {
            for (const char* n = args[next].name; *n; n++) o.put(*n);
            next++;
            t++;
            continue;
        }
        const NumberDirective s = parse_number(t);
        if (s.length && next < count && !args[next].name) {
            char number[kMaxWidth + 24];
            o.put(number, format_number(number, sizeof number, s, args[next].number));
            next++;
            // The loop's own t++ steps over the last character.
            t += s.length - 1;
            continue;
        }
        // Only the '%' is written; the characters after it follow as plain text.
        o.put('%');
    }
    out[o.used] = 0;
    return o.used;
}

size_t Format_checked_numbers(char* out, size_t size, const char* text, int64_t first, int64_t second,
                              size_t count) {
    const FormatArgument args[2] = {Format_number(first), Format_number(second)};
    return Format_checked_text(out, size, text, args, count < 2 ? count : 2);
}
