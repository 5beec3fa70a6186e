// The game's printf engine: see clib_printf.h.
#include "platform/clib_printf.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clib_file.h"

namespace {

// Formats printf-style text from a list of 32-bit argument slots: 4 bytes for integers,
// characters, strings and pointers, 8 bytes for "ll" integers and floating point. The engine walks
// the format once, reads any star width and precision and then the value of each conversion, and
// sends every character with its position to an output callback. The position advances even when
// nothing is stored, and it becomes the returned length. The entry points choose the callback and
// the limit, and the game-facing ones first turn game addresses into host pointers. Host values
// are laid out beforehand by a packer that uses the same format parser, so both sides must agree
// on slot order and size.
constexpr unsigned FLAG_ZERO = 1, FLAG_LEFT = 2, FLAG_PLUS = 4, FLAG_SPACE = 8, FLAG_HASH = 16;
constexpr size_t WORK = 32;  // digits of one integer, text of one floating-point number

// Sink shared by all formatters. idx counts characters produced, not characters kept, so it may
// run past maxlen. For stream output, buffer carries the stream pointer and not text.
struct Out {
    x86_out_fn fn;
    char* buffer;
    size_t maxlen;
    size_t idx;
    void put(char c) { fn(c, buffer, idx++, maxlen); }
    void repeat(char c, long n);
};

// Reads 4- and 8-byte slots of the argument list in order.
// With an end (the C++ helpers' slots), reads past it give zeros.
struct Args {
    // p moves only after a complete read. A null end means the list has no known length and reads
    // are not bounded.
    const uint8_t* p;
    const uint8_t* end;
    bool take(void* v, size_t n) {
        // p > end is tested first because a negative distance cast to size_t would look like a
        // huge remaining size.
        if (end && (p > end || size_t(end - p) < n)) {
            std::memset(v, 0, n);
            return false;
        }
        std::memcpy(v, p, n);
        p += n;
        return true;
    }
    uint32_t u32() {
        uint32_t v;
        take(&v, 4);
        return v;
    }
    uint64_t u64() {
        uint64_t v;
        take(&v, 8);
        return v;
    }
    double f64() {
        double v;
        take(&v, 8);
        return v;
    }
};

// Drops characters past the limit without an error. The caller still sees the full length through
// idx.
void out_buffer(char c, void* buffer, size_t idx, size_t maxlen) {
    if (idx < maxlen) static_cast<char*>(buffer)[idx] = c;
}
void out_null(char, void*, size_t, size_t) {}

// Padding that no buffer keeps is only counted, so a wide field costs nothing.
void Out::repeat(char c, long n) {
    // The pad is negative when the text is already wider than its field; nothing is added then.
    if (n <= 0) return;
    if (fn == out_null || (fn == out_buffer && idx >= maxlen)) {
        idx += size_t(n);
        return;
    }
    for (; n > 0; --n) put(c);
}

// One conversion as the format gives it. Engine and packer both read formats
// through parse_conversion and slot_of, so they always agree on the argument list.
enum Length { L_INT, L_CHAR, L_SHORT, L_LL };
// SLOT_NONE stands for "%%" and unknown letters, which take no argument.
enum Slot { SLOT_NONE, SLOT_4, SLOT_8, SLOT_DOUBLE };

// A star flag only records that the number comes from the argument list. Whoever walks the list
// must take the width first, then the precision, then the value.
struct Conversion {
    unsigned flags = 0;
    bool width_star = false;
    unsigned width = 0;
    bool has_prec = false;
    bool prec_star = false;
    unsigned prec = 0;
    Length len = L_INT;
    char letter = 0;
};

// Clamps to 0..CLIB_PRINTF_FIELD_MAX. It takes 64 bits so that callers can multiply or negate a
// 32-bit number before clamping without overflow.
unsigned bounded(int64_t v) {
    return v < 0 ? 0 : v > CLIB_PRINTF_FIELD_MAX ? CLIB_PRINTF_FIELD_MAX : unsigned(v);
}

unsigned read_digits(const char*& f) {
    unsigned v = 0;
    // Clamping after each digit keeps v small, so a very long digit run ends at the maximum and
    // cannot wrap. With no digits the result is 0, so "%.f" means precision 0.
    for (; *f >= '0' && *f <= '9'; ++f) v = bounded(int64_t(v) * 10 + (*f - '0'));
    return v;
}

// f points after the "%". Returns the position after the conversion
// character, or nullptr when the format ends inside the conversion.
const char* parse_conversion(const char* f, Conversion& s) {
    for (;; ++f) {
        // Flags are taken before the width, so in "%08x" the 0 becomes the zero-fill flag and the
        // width is 8.
        if (*f == '0') s.flags |= FLAG_ZERO;
        else if (*f == '-') s.flags |= FLAG_LEFT;
        else if (*f == '+') s.flags |= FLAG_PLUS;
        else if (*f == ' ') s.flags |= FLAG_SPACE;
        else if (*f == '#') s.flags |= FLAG_HASH;
        else break;
    }
    if (*f == '*') {
        s.width_star = true;
        ++f;
    } else {
        s.width = read_digits(f);
    }
    if (*f == '.') {
        s.has_prec = true;
        ++f;
        if (*f == '*') {
            s.prec_star = true;
            ++f;
        } else {
            s.prec = read_digits(f);
        }
    }
    if (*f == 'h') {
        ++f;
        s.len = L_SHORT;
        if (*f == 'h') {
            ++f;
            s.len = L_CHAR;
        }
    } else if (*f == 'l') {
        ++f;
        if (*f == 'l') {
            ++f;
            s.len = L_LL;
        }
    } else if (*f == 'j' || *f == 'z' || *f == 't') {
        // These prefixes leave len at L_INT, as a single "l" does, so the value still takes a
        // 4-byte slot.
        ++f;
    }
    s.letter = *f;
    return *f ? f + 1 : nullptr;
}

// The slot the conversion's value takes: only the integer conversions widen
// with "ll"; c, s and p always take one 4-byte slot, floating point 8 bytes.
Slot slot_of(const Conversion& s) {
    // Only pack_args calls this; the engine's own switch makes the matching reads. A conversion
    // added in one place needs its counterpart in the other, or all later arguments shift.
    switch (s.letter) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b':
        return s.len == L_LL ? SLOT_8 : SLOT_4;
    case 'c': case 's': case 'p':
        return SLOT_4;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        return SLOT_DOUBLE;
    default:
        return SLOT_NONE;
    }
}
// The cast to unsigned char keeps bytes from 0x80 up from reaching fputc as negative numbers.
// Position and limit play no part for a stream.
void out_stream(char c, void* stream, size_t, size_t) {
    std::fputc(static_cast<unsigned char>(c), stream ? static_cast<FILE*>(stream) : stdout);
}

// Writes sign, prefix and body with the width: blanks outside, or zeros
// between the prefix and the body when zero is set.
void emit_padded(Out& o, const char* prefix, const char* body, size_t body_len, unsigned width,
                 unsigned flags, bool zero) {
    size_t plen = std::strlen(prefix);
    // Signed, because the text may exceed the width. Example: width 5, prefix "-" and body "42"
    // leave a pad of 2, giving "  -42" with blanks or "-0042" with zeros.
    long pad = long(width) - long(plen + body_len);
    if (!(flags & FLAG_LEFT) && !zero) o.repeat(' ', pad);
    for (size_t i = 0; i < plen; ++i) o.put(prefix[i]);
    if (!(flags & FLAG_LEFT) && zero) o.repeat('0', pad);
    for (size_t i = 0; i < body_len; ++i) o.put(body[i]);
    if (flags & FLAG_LEFT) o.repeat(' ', pad);
}

// Collects the digits lowest first in rev, appends precision and octal zeros there, then reverses
// them into body. Sign and base marks go into a separate prefix so that zero fill can land between
// them and the digits. Example: 26 with "%#06x" gives body "1a", prefix "0x" and pad 2, so
// "0x001a".
void format_int(Out& o, uint64_t mag, bool neg, unsigned base, bool upper, bool is_signed, unsigned flags,
                unsigned width, unsigned prec, bool has_prec) {
    char rev[WORK];
    size_t len = 0;
    // Zero with an explicit precision of 0 has no digits at all; a field width still pads it.
    if (!(mag == 0 && has_prec && prec == 0)) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            rev[len++] = digits[mag % base];
            mag /= base;
        } while (mag && len < WORK);
    }
    // Must be worked out before the precision zeros are added: afterwards a zero printed with
    // "%#.3x" would be "000", look nonzero and wrongly gain "0x".
    bool nonzero = len && !(len == 1 && rev[0] == '0');
    if (has_prec)
        while (len < prec && len < WORK) rev[len++] = '0';
    // Adds the octal 0 only if the precision has not already put one in front: 8 gives "010" with
    // "%#o", but "0010" with "%#.4o". With "%#.0o" a zero value still prints "0".
    if (base == 8 && (flags & FLAG_HASH) && (len == 0 || rev[len - 1] != '0') && len < WORK) rev[len++] = '0';

    char body[WORK];
    for (size_t i = 0; i < len; ++i) body[i] = rev[len - 1 - i];

    // Room for one sign, a two-character base mark and the NUL.
    char prefix[4];
    size_t pl = 0;
    if (is_signed) {
        if (neg) prefix[pl++] = '-';
        else if (flags & FLAG_PLUS) prefix[pl++] = '+';
        else if (flags & FLAG_SPACE) prefix[pl++] = ' ';
    }
    if ((flags & FLAG_HASH) && nonzero) {
        if (base == 16) {
            prefix[pl++] = '0';
            prefix[pl++] = upper ? 'X' : 'x';
        } else if (base == 2) {
            prefix[pl++] = '0';
            prefix[pl++] = 'b';
        }
    }
    prefix[pl] = 0;
    // An explicit precision turns zero fill off: 7 with "%05.3d" gives "  007".
    bool zero = (flags & FLAG_ZERO) && !(flags & FLAG_LEFT) && !has_prec;
    emit_padded(o, prefix, body, len, width, flags, zero);
}

// Indexed by the number of fractional digits, so callers of round_fixed must cap the precision at
// 9.
const double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Rounds a non-negative value below 1e9 (plus rounding) to prec (0..9)
// fractional digits: a remainder above one half rounds up; exactly one half
// rounds up when the last fractional digit is odd or 0; with no fractional
// digits the whole number is rounded half to even.
void round_fixed(double v, unsigned prec, uint64_t& whole, uint64_t& frac) {
    whole = uint64_t(v);
    if (prec == 0) {
        // Examples for whole numbers: 2.5 stays 2 because 2 is even, 3.5 becomes 4.
        double diff = v - double(whole);
        if (diff > 0.5 || (diff == 0.5 && (whole & 1))) ++whole;
        frac = 0;
        return;
    }
    double tmp = (v - double(whole)) * kPow10[prec];
    frac = uint64_t(tmp);
    double diff = tmp - double(frac);
    // Example with one digit: 0.25 gives tmp 2.5 and frac 2, which is even and not 0, so it stays
    // 2; 0.75 gives 7.5 and goes to 8.
    if (diff > 0.5 || (diff == 0.5 && (frac % 10 == 0 || (frac & 1)))) ++frac;
    // Rounding can fill the fraction completely. 0.96875 with one digit gives tmp 9.6875, frac
    // goes from 9 to 10, and the result is 1.0.
    if (frac >= uint64_t(kPow10[prec])) {
        frac = 0;
        ++whole;
    }
}

// The digits of a non-negative value in fixed form into text (at most WORK).
size_t fixed_text(char* text, double v, unsigned prec) {
    unsigned computed = prec > 9 ? 9 : prec;
    uint64_t whole, frac;
    round_fixed(v, computed, whole, frac);
    // A 64-bit number has at most 20 decimal digits, so this cannot overflow.
    char rev[24];
    size_t n = 0;
    do {
        rev[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    size_t len = 0;
    while (n && len < WORK) text[len++] = rev[--n];
    if (prec > 0 && len < WORK) {
        text[len++] = '.';
        char fd[9];
        // Filled from the back to keep leading zeros of the fraction: 2.0078125 with three digits
        // has frac 8 and prints "2.008".
        for (unsigned i = computed; i > 0; --i) {
            fd[i - 1] = char('0' + frac % 10);
            frac /= 10;
        }
        for (unsigned i = 0; i < computed && len < WORK; ++i) text[len++] = fd[i];
        // Digits beyond the ninth are not computed: zeros.
        for (unsigned i = computed; i < prec && len < WORK; ++i) text[len++] = '0';
    }
    return len;
}

// prefix needs two bytes: at most one sign and the NUL.
void float_sign(char* prefix, bool neg, unsigned flags) {
    size_t pl = 0;
    if (neg) prefix[pl++] = '-';
    else if (flags & FLAG_PLUS) prefix[pl++] = '+';
    else if (flags & FLAG_SPACE) prefix[pl++] = ' ';
    prefix[pl] = 0;
}

// Prints NaN or infinity and returns true, in which case the caller must stop. It has to run
// before the number formatters, whose integer casts and logarithm need a finite value.
bool special_float(Out& o, double v, unsigned width, unsigned flags) {
    const char* body;
    char prefix[2] = {0, 0};
    if (std::isnan(v)) {
        body = "nan";
    } else if (std::isinf(v)) {
        body = "inf";
        if (v < 0) prefix[0] = '-';
        else if (flags & FLAG_PLUS) prefix[0] = '+';
    } else {
        return false;
    }
    // Zero fill is refused here, so a wide field gets blanks even with the 0 flag.
    emit_padded(o, prefix, body, 3, width, flags, false);
    return true;
}

// Declared ahead because format_fixed hands large values to it.
void format_exp(Out& o, double v, unsigned prec, unsigned width, unsigned flags, bool upper);

void format_fixed(Out& o, double v, unsigned prec, unsigned width, unsigned flags, bool upper) {
    if (special_float(o, v, width, flags)) return;
    // fixed_text works only up to about 1e9, so larger magnitudes switch to exponent form: 2e9
    // with "%f" prints "2.000000e+09". Exactly 1e9 still prints in fixed form.
    if (std::fabs(v) > 1e9) {
        format_exp(o, v, prec, width, flags, upper);
        return;
    }
    // The sign comes from the value before rounding: -0.001 with two digits prints "-0.00", while
    // negative zero prints without a sign.
    bool neg = std::signbit(v) && v != 0;
    char text[WORK];
    size_t len = fixed_text(text, std::fabs(v), prec);
    char prefix[2];
    float_sign(prefix, neg, flags);
    emit_padded(o, prefix, text, len, width, flags, (flags & FLAG_ZERO) && !(flags & FLAG_LEFT));
}

void format_exp(Out& o, double v, unsigned prec, unsigned width, unsigned flags, bool upper) {
    if (special_float(o, v, width, flags)) return;
    bool neg = std::signbit(v) && v != 0;
    double a = std::fabs(v);
    int exp = 0;
    double mant = 0;
    // Zero has no logarithm; it keeps mantissa 0 and exponent 0.
    if (a != 0) {
        exp = int(std::floor(std::log10(a)));
        // Below 1e-300 the power of ten would itself underflow: scale first.
        mant = exp < -300 ? (a * 1e300) / std::pow(10.0, exp + 300) : a / std::pow(10.0, exp);
        // log10 and pow are inexact near powers of ten and may leave the mantissa just outside
        // 1..10; one step brings it back.
        if (mant >= 10) {
            mant /= 10;
            ++exp;
        } else if (mant < 1) {
            mant *= 10;
            --exp;
        }
        // Rounding the mantissa may carry it to 10.
        uint64_t whole, frac;
        round_fixed(mant, prec > 9 ? 9 : prec, whole, frac);
        // This trial rounding only detects the carry; fixed_text rounds again below. 9.9999 with
        // two digits would round to 10.00, so the mantissa becomes 0.99999 and the exponent rises
        // by one, giving "1.00e+01".
        if (whole >= 10) {
            mant /= 10;
            ++exp;
        }
    }
    // fixed_text fills at most WORK characters; the letter, the sign and up to three exponent
    // digits need five more.
    char text[WORK + 8];
    size_t len = fixed_text(text, mant, prec);
    text[len++] = upper ? 'E' : 'e';
    text[len++] = exp < 0 ? '-' : '+';
    unsigned ue = unsigned(exp < 0 ? -exp : exp);
    // The exponent has at least two digits; a third appears only from 100 on.
    if (ue >= 100) text[len++] = char('0' + ue / 100);
    text[len++] = char('0' + (ue / 10) % 10);
    text[len++] = char('0' + ue % 10);
    char prefix[2];
    float_sign(prefix, neg, flags);
    emit_padded(o, prefix, text, len, width, flags, (flags & FLAG_ZERO) && !(flags & FLAG_LEFT));
}

// Precision counts significant digits here. For 123.456 with precision 6 the exponent is 2, so 6 -
// 1 - 2 = 3 decimals give "123.456". Trailing zeros are kept: 0.5 prints "0.500000".
void format_general(Out& o, double v, unsigned prec, unsigned width, unsigned flags, bool upper) {
    if (special_float(o, v, width, flags)) return;
    unsigned sig = prec == 0 ? 1 : prec;
    double a = std::fabs(v);
    if (a >= 0.0001 && a < 1000000) {
        int exp = int(std::floor(std::log10(a)));
        int decimals = int(sig) - 1 - exp;
        format_fixed(o, v, decimals > 0 ? unsigned(decimals) : 0, width, flags, upper);
    } else {
        // One significant digit stands before the point, hence sig - 1. Zero also takes this path,
        // as it lies below 0.0001.
        format_exp(o, v, sig - 1, width, flags, upper);
    }
}

}  // namespace

int x86_vprintf_engine(x86_out_fn out, char* buffer, size_t maxlen, const char* format, const uint8_t* args,
                       const clib_detail::HostCall* host) {
    // A null buffer replaces the callback with out_null, so the call only measures the length.
    Out o{buffer ? out : out_null, buffer, maxlen, 0};
    Args ap{args, host ? host->args_end : nullptr};
    const char* f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            o.put(*f++);
            continue;
        }
        Conversion conv;
        const char* next = parse_conversion(f + 1, conv);
        // A format that ends inside a conversion stops the output there; the unfinished part
        // prints nothing.
        if (!next) break;
        f = next;
        unsigned flags = conv.flags;
        unsigned width = conv.width;
        if (conv.width_star) {
            int32_t w = int32_t(ap.u32());
            // A negative star width means left alignment with its magnitude as the width. The
            // negation is done in 64 bits so that the lowest 32-bit value survives it.
            if (w < 0) flags |= FLAG_LEFT;
            width = bounded(w < 0 ? -int64_t(w) : int64_t(w));
        }
        unsigned prec = conv.prec;
        const bool has_prec = conv.has_prec;
        if (conv.prec_star) prec = bounded(int32_t(ap.u32()));
        const Length len = conv.len;
        const char c = conv.letter;
        switch (c) {
        case 'd':
        case 'i': {
            int64_t v;
            if (len == L_LL) v = int64_t(ap.u64());
            else {
                int32_t w = int32_t(ap.u32());
                // Short and char values still occupy a full 4-byte slot and are cut down after
                // reading: 300 with "%hhd" prints 44.
                v = len == L_CHAR ? int8_t(w) : len == L_SHORT ? int16_t(w) : w;
            }
            // Negating in unsigned arithmetic gives the right magnitude even for the lowest 64-bit
            // value, which has no positive counterpart.
            uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            format_int(o, mag, v < 0, 10, false, true, flags, width, prec, has_prec);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'b': {
            uint64_t v;
            if (len == L_LL) v = ap.u64();
            else {
                uint32_t w = ap.u32();
                v = len == L_CHAR ? uint8_t(w) : len == L_SHORT ? uint16_t(w) : w;
            }
            unsigned base = c == 'u' ? 10 : c == 'o' ? 8 : c == 'b' ? 2 : 16;
            format_int(o, v, false, base, c == 'X', false, flags, width, prec, has_prec);
            break;
        }
        case 'p': {
            // Not used by the game's formats: the address as %#x gives it
            // (a platform caller's host pointer in full).
            const uint32_t a = ap.u32();
            const void* h = host ? host->find(a) : nullptr;
            format_int(o, h ? uint64_t(reinterpret_cast<uintptr_t>(h)) : a, false, 16, false, false,
                       flags | FLAG_HASH, width, prec, has_prec);
            break;
        }
        case 'c': {
            char ch = char(ap.u32());
            // The length is passed as 1, so a zero character is written and counted too.
            emit_padded(o, "", &ch, 1, width, flags, false);
            break;
        }
        case 's': {
            uint32_t a = ap.u32();
            // The host lookup comes first; only a nonzero value it does not resolve is tried as a
            // game address. If neither gives a pointer, "(null)" is printed.
            const char* s = host ? static_cast<const char*>(host->find(a)) : nullptr;
            if (!s && a) s = static_cast<const char*>(Game_ToHostChecked(a, 1));
            if (!s) s = "(null)";
            // With a precision at most that many bytes are read, so the text needs no NUL within
            // them.
            size_t n = has_prec ? strnlen(s, prec) : std::strlen(s);
            emit_padded(o, "", s, n, width, flags, false);
            break;
        }
        case 'f':
        case 'F':
            format_fixed(o, ap.f64(), has_prec ? prec : 6, width, flags, c == 'F');
            break;
        case 'e':
        case 'E':
            format_exp(o, ap.f64(), has_prec ? prec : 6, width, flags, c == 'E');
            break;
        case 'g':
        case 'G':
            format_general(o, ap.f64(), has_prec ? prec : 6, width, flags, c == 'G');
            break;
        default:
            // "%%" and any character that is no conversion print themselves.
            o.put(c);
            break;
        }
    }
    size_t count = o.idx;
    // Ends the text at its length or in the last cell, whichever comes first, without counting the
    // NUL. Example: 11 characters into size 8 put the NUL at index 7, and 11 is returned.
    if (maxlen > 0) o.fn(0, o.buffer, count < maxlen - 1 ? count : maxlen - 1, maxlen);
    // Many wide fields can add up beyond an int: the count saturates.
    return count > size_t(INT_MAX) ? INT_MAX : int(count);
}

// SIZE_MAX means no cut-off: the buffer must hold the whole text and its NUL.
int vsprintf_x86(char* buffer, const char* format, const uint8_t* args, const clib_detail::HostCall* host) {
    return x86_vprintf_engine(out_buffer, buffer, SIZE_MAX, format, args, host);
}

// A null buffer is given size 0, so the call just returns the length the text would have.
int vsnprintf_x86(char* buffer, size_t size, const char* format, const uint8_t* args,
                  const clib_detail::HostCall* host) {
    return x86_vprintf_engine(out_buffer, buffer, buffer ? size : 0, format, args, host);
}

// Null is replaced by stdout before the call, because the engine would take a null buffer as a
// request only to count.
int vfctprintf_x86(void* host_stream, const char* format, const uint8_t* args, const clib_detail::HostCall* host) {
    // maxlen 0: the stream gets no final NUL.
    return x86_vprintf_engine(out_stream, static_cast<char*>(host_stream ? host_stream : stdout), 0, format,
                              args, host);
}

// Lays host values out as the slots the engine will read. out must arrive zeroed and large enough,
// since only consumed values are written. Example: "%*d %f" with 5, 7 and 1.5 fills 4 + 4 + 8 = 16
// bytes.
void clib_detail::pack_args(const char* format, const ArgValue* values, size_t count, uint8_t* out) {
    size_t next = 0;
    auto put4 = [&](uint32_t v) {
        std::memcpy(out, &v, 4);
        out += 4;
    };
    // Each value goes out as the conversion reads it; once the values run
    // out the rest stays zero.
    auto take_int = [&](bool eight) {
        if (next >= count) return false;
        const ArgValue& v = values[next++];
        uint64_t bits = v.bits;
        // A floating-point value given to an integer conversion is truncated toward zero. NaN and
        // values near or beyond the 64-bit range become 0, because casting them would be
        // undefined.
        if (v.is_float) bits = (v.d > -9.2e18 && v.d < 9.2e18) ? uint64_t(int64_t(v.d)) : 0;
        if (eight) {
            std::memcpy(out, &bits, 8);
            out += 8;
        } else {
            put4(uint32_t(bits));
        }
        return true;
    };
    for (const char* f = format ? format : ""; *f;) {
        if (*f++ != '%') continue;
        Conversion conv;
        f = parse_conversion(f, conv);
        if (!f) return;
        // Width before precision before value, the order in which the engine reads them.
        if (conv.width_star && !take_int(false)) return;
        if (conv.prec_star && !take_int(false)) return;
        switch (slot_of(conv)) {
        case SLOT_4:
            if (!take_int(false)) return;
            break;
        case SLOT_8:
            if (!take_int(true)) return;
            break;
        case SLOT_DOUBLE: {
            if (next >= count) return;
            const ArgValue& v = values[next++];
            // An integer given to a floating-point conversion is taken as signed and converted by
            // value, not by its bit pattern.
            double d = v.is_float ? v.d : double(int64_t(v.bits));
            std::memcpy(out, &d, 8);
            out += 8;
            break;
        }
        case SLOT_NONE:
            break;
        }
    }
}

namespace {
const char* game_text(uint32_t a) { return static_cast<const char*>(Game_ToHostChecked(a, 1)); }
const uint8_t* game_args(uint32_t a) {
    // A format without conversions reads no slot; an empty list is still valid.
    static const uint8_t none[16] = {};
    const uint8_t* p = static_cast<const uint8_t*>(Game_ToHostChecked(a, 4));
    return p ? p : none;
}
}  // namespace

// Writes straight to the host's stdout, not through the game's Game_stdout cell.
int CLIB_vprintf(uint32_t format, uint32_t args) {
    return vfctprintf_x86(stdout, game_text(format), game_args(args));
}

// Resolves the stream cell before formatting, so an unknown cell sets the game's errno and returns
// -1 with no output.
int Game_vfprintf_host(uint32_t file, const char* format, const uint8_t* args, const clib_detail::HostCall* host) {
    void* stream = Game_FileStream(file);
    if (!stream) {
        errno_val = GAME_EBADF;
        return -1;
    }
    return vfctprintf_x86(stream, format, args, host);
}

int CLIB_vfprintf(uint32_t file, uint32_t format, uint32_t args) {
    return Game_vfprintf_host(file, game_text(format), game_args(args));
}

int CLIB_vsprintf(uint32_t buffer, uint32_t format, uint32_t args) {
    return vsprintf_x86(Game_ToHostAs<char>(buffer), game_text(format), game_args(args));
}

int CLIB_vsnprintf(uint32_t buffer, uint32_t size, uint32_t format, uint32_t args) {
    char* host = nullptr;
    // The whole size is checked at once. If no host pointer results, size 0 is passed on and the
    // call only measures.
    if (buffer && size) host = static_cast<char*>(Game_ToHostChecked(buffer, size));
    return vsnprintf_x86(host, host ? size : 0, game_text(format), game_args(args));
}

// Takes the address of a variable that holds the list address, hence one extra read compared with
// CLIB_vsnprintf.
int CLIB_vsnprintf_va(uint32_t buffer, uint32_t size, uint32_t format, uint32_t va_list_addr) {
    const void* p = Game_ToHostChecked(va_list_addr, 4);
    return CLIB_vsnprintf(buffer, size, format, p ? Game_ReadU32(p) : 0);
}
