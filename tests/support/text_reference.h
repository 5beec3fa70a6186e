// A plain reference renderer of the text library's pictures for tests: the
// project's test font (support/font_images.h), or the glyph images of a game
// directory's FONTS0, drawn pixel by pixel from the rules of the fonts'
// styles, independent of the library's own code. It knows letters, digits,
// '!', ':', '.', '+', '-', '/', parentheses and blanks, and of font 0's
// kerning pairs only those the tests' texts hold (kPairs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/font_images.h"

namespace text_reference {

enum { NORS = 0, FAT = 1, HIGH = 2, FAHI = 3, BIG = 4 };


// Font 0's normal widths, glyphs 0 to 111, as the font tables give them.
const uint8_t kFont0Widths[112] = {
    0, 4, 4, 4, 4, 4, 2, 4, 4, 1, 2, 4, 2, 7, 4, 4, 4, 4, 3, 4, 2, 4, 4, 7, 4, 4, 3, 4,
    4, 4, 4, 4, 4, 4, 4, 1, 4, 5, 4, 5, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 2, 4, 4,
    5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 3, 4, 1, 4, 2, 2, 5, 4,
    5, 5, 3, 3, 3, 3, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 4, 4, 4, 4, 4, 3, 4, 4, 0};
const uint8_t kInks[9][7] = {
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}, {0xC2, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7},
    {0xC2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xEC}, {0xC2, 0xC3, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC},
    {0xDB, 0xDB, 0xDC, 0xD5, 0xD6, 0xD7, 0xD8}, {0xDB, 0xDC, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4},
    {0xDB, 0xDC, 0xD0, 0xD0, 0xD1, 0xD2, 0xD3}, {0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2},
    {0xC4, 0xC5, 0xC6, 0xC7, 0xC7, 0xC7, 0xC7}};

struct RefStyle {
    int cell_w, cell_h, spacing, baseline, space, sx, sy;
    bool bold;
};
const RefStyle kRef[2][5] = {
    {{8, 8, 1, 6, 3, 1, 1, false}, {8, 8, 2, 6, 4, 1, 1, true}, {8, 16, 1, 13, 4, 1, 2, false},
     {8, 16, 2, 13, 4, 1, 2, true}, {16, 16, 2, 13, 6, 2, 2, false}},
    {{8, 8, 1, 6, 8, 1, 1, false}, {8, 8, 2, 6, 9, 1, 1, true}, {8, 16, 1, 13, 8, 1, 2, false},
     {8, 16, 2, 13, 9, 1, 2, true}, {16, 16, 2, 13, 4, 2, 2, false}}};

int ref_glyph(char c) {
    if (c >= 'a' && c <= 'z') return 1 + c - 'a';
    if (c >= 'A' && c <= 'Z') return 27 + c - 'A';
    if (c >= '1' && c <= '9') return 53 + c - '1';
    if (c == '0') return 62;
    if (c == ':') return 71;
    if (c == '!') return 78;
    static const struct { char c; int g; } kSigns[] = {{'.', 70}, {'/', 79}, {'(', 80}, {')', 81}, {'+', 86}, {'-', 87}};
    for (const auto& s : kSigns)
        if (s.c == c) return s.g;
    return 0;
}

// Font 0's kerning pairs that the tests' texts hold: the second character
// moves one pixel left when it follows the first.
const char* const kPairs[] = {"Fa", "Ta", "Te", "To", "Tr", "Tw", "Ty", "Lo", "Pe", "la", "ld", "le", "ll", "lo", "lt", "lu"};
bool ref_kerned(char previous, char c) {
    for (const char* p : kPairs)
        if (p[0] == previous && p[1] == c) return true;
    return false;
}

int ref_width(int font, int style, int glyph) {
    const int w = font == 0 ? kFont0Widths[glyph] : (glyph >= 1 && glyph <= 110 ? 8 : 0);
    return style == BIG ? 2 * w : w;
}

struct Picture {
    int w, h;
    int cl, ct, cr, cb;  // clip rectangle, inclusive
    std::vector<uint8_t> px;
    Picture(int w_, int h_, int cl_, int ct_, int cw, int ch)
        : w(w_), h(h_), cl(cl_), ct(ct_), cr(cl_ + cw - 1), cb(ct_ + ch - 1), px(size_t(w_ * h_), 0) {}
    void put(int x, int y, uint8_t c) {
        if (x >= cl && x <= cr && y >= ct && y <= cb) px[size_t(y * w + x)] = c;
    }
};

// images: the font's glyph images (64 bytes each, glyph 1 first), or null
// for the project's test font.
void ref_draw_glyph(Picture& p, int font, int style, int x, int y, int glyph, int ink,
                    const std::vector<uint8_t>* font_images = nullptr) {
    const RefStyle& r = kRef[font][style];
    static const std::vector<uint8_t> all[2] = {font_fixture::images(0), font_fixture::images(1)};
    const std::vector<uint8_t>& images = font_images ? *font_images : all[font];
    if (glyph < 1 || images.size() < size_t(glyph) * 64) return;  // a character the reference does not know
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            const uint8_t s = images[size_t((glyph - 1) * 64 + j * 8 + i)];
            if (!s) continue;
            const uint8_t c = kInks[ink][s - 1];
            for (int dy = 0; dy < r.sy; dy++)
                for (int dx = 0; dx < r.sx; dx++) {
                    p.put(x + r.sx * i + dx, y + r.sy * j + dy, c);
                    if (r.bold) p.put(x + r.sx * i + dx + 1, y + r.sy * j + dy, c);
                }
        }
}

// Prints a text of the characters ref_glyph knows in one style, kerned by
// kPairs in font 0; images as for ref_draw_glyph.
void ref_print(Picture& p, int font, int style, int x, int y, const std::string& text, int ink,
               int shadow, int line_baseline, const std::vector<uint8_t>* images = nullptr) {
    const RefStyle& r = kRef[font][style];
    int pos = x;
    char previous = 0;
    const int yy = y + (line_baseline - r.baseline);
    for (char c : text) {
        if (c == ' ') {
            pos += r.space;
            previous = 0;
            continue;
        }
        const int g = ref_glyph(c);
        if (font == 0 && ref_kerned(previous, c)) pos -= 1;
        if (shadow >= 0) ref_draw_glyph(p, font, style, pos + 1, yy + 1, g, shadow, images);
        ref_draw_glyph(p, font, style, pos, yy, g, ink, images);
        pos += ref_width(font, style, g) + r.spacing;
        previous = c;
    }
}

}  // namespace text_reference
