// The checked formatter: texts of the data files (system texts, item names)
// that serve as formats are filled here, never by printf. Only conversions
// that match the next argument are replaced: "%s" by a name, and
// "%[-+ 0][width][l](d|i|u)" (width at most 40) by a number; every other
// '%' sequence, and a conversion whose argument is missing or of the other
// kind, is copied as written. So a text holding "%s", "%n" or more
// conversions than it is given prints them literally, and no text can make
// a number stand for an address or read past the arguments.
#pragma once

#include <cstddef>
#include <cstdint>

struct FormatArgument {
    const char* name;  // non-null: the argument is a name
    int64_t number;
};
inline FormatArgument Format_name(const char* name) { return FormatArgument{name ? name : "", 0}; }
inline FormatArgument Format_number(int64_t number) { return FormatArgument{nullptr, number}; }

// "%%" becomes one '%' as printf would make it; with this flag it stays "%%"
// (texts that a later step shows through another format).
constexpr uint16_t FORMAT_KEEP_DOUBLE_PERCENT = 1;

// Fills out (size bytes, at most size - 1 characters and a zero; nothing for
// size 0) and returns the characters written.
size_t Format_checked_text(char* out, size_t size, const char* text, const FormatArgument* args, size_t count,
                           uint16_t flags = 0);

// The same with numbers only, for the texts that take two values at most.
size_t Format_checked_numbers(char* out, size_t size, const char* text, int64_t first, int64_t second,
                              size_t count);
