// Reading printed digits back from the screen as a player reads them, for
// the play drivers' scenarios (kx_play.h): the amounts over item pictures
// (prog_play_locks) and the slot numbers of the load window's list
// (prog_play_saveload).
//
// A player reads a digit from the pixels that stand out of the ground
// around them: a pixel is ink when it is lighter than the lightest ground
// pixel in its 3 x 3 neighbourhood within the text's rows (from the
// text's top down) by a contrast of kInkContrast or more, over a picture
// as over the windows' ground, the interface's fixed browns (242-252) (a
// middle grey over a textured ground is not; it nears the browns' lightest
// tone within 1.1); the caller says which pixels are ink. Each
// digit's cell, with two columns on either side (less the other digits'
// cells) and the 8 rows from the text's top, is compared with the ink of
// every digit's glyph of FONTS0's font 0, those of the other digits also
// shifted by a pixel in any direction; a glyph pixel outside the compared
// pixels counts as a mismatch. The digit reads as itself when no pixel of
// its own glyph in place is missed (each one ink) and that glyph has at
// least kReadMargin fewer mismatches than any other digit's, shifted or
// not: the rule the demo's font keeps, every two digits 7 pixels apart,
// also with one of them shifted by a pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "support/kx_play.h"
#include "support/kx_play_steps.h"
#include "zk/text.h"

namespace digit_reading {

constexpr double kInkContrast = 3.0;
constexpr int kReadMargin = 7;

// misread: the digits that do not read as themselves; missed: the pixels
// of their own glyphs not read as ink, over all digits.
struct DigitReading {
    int digits = 0, misread = 0, margin = 1000, missed = 0;
    std::string worst;
    int worst_badness = -100000;
};

// The glyph images of FONTS0's font 0 in the game directory (64 bytes a
// glyph); shorter than 111 glyphs when the file is missing or cut.
inline std::vector<uint8_t> font0_glyphs() {
    const std::string f = kx_play::xld_subfile(kx_play::Play::file("XLDLIBS/FONTS0.XLD"), 0);
    return std::vector<uint8_t>(f.begin(), f.end());
}

inline bool stands_out(uint32_t colour, double ground, double contrast = kInkContrast) {
    const double l = kx_play::luminance(colour);
    return l > ground && (l + 0.05) / (ground + 0.05) >= contrast;
}

// Width of a text as the game measures it in the text style in effect.
inline int text_width(const std::string& text) {
    static char* buffer = static_cast<char*>(x86_malloc(16));
    std::snprintf(buffer, 16, "%s", text.c_str());
    return TEXT_GetTextWidth(Game_ToGame(buffer));
}

struct DigitCell {
    char c;
    int x, w;
};

// The digits' cells of `number` printed from x: each digit's left column
// and width, by the game's measuring (advances without the spacing of 1).
inline std::vector<DigitCell> digit_cells(const std::string& number, int x) {
    std::vector<DigitCell> cells;
    const int one = text_width("1");
    for (size_t i = 0; i < number.size(); i++) {
        if (number[i] < '0' || number[i] > '9') continue;
        const int at = text_width(number.substr(0, i) + "1") - one;
        cells.push_back({number[i], x + at, text_width(number.substr(0, i + 1) + "1") - one - at - 1});
    }
    return cells;
}

// The digits of `number` printed from (x, y), read from `ink`; `what` names
// the place in the worst reading.
inline void read_digits(const std::string& number, int x, int y, const std::function<bool(int, int)>& ink,
                        const std::vector<uint8_t>& font0, const std::string& what, DigitReading& r) {
    const std::vector<DigitCell> cells = digit_cells(number, x);
    const auto glyph = [&](char c, int gx, int gy) {
        if (gx < 0 || gy < 0 || gx > 7 || gy > 7) return false;
        const size_t g = c == '0' ? 62 : size_t(53 + (c - '1'));
        return font0[(g - 1) * 64 + size_t(gy * 8 + gx)] != 0;
    };
    for (const DigitCell& cell : cells) {
        const auto compared = [&](int gx, int gy) {
            if (gy < 0 || gy > 7 || gx < -2 || gx >= cell.w + 2) return false;
            for (const DigitCell& o : cells)
                if (&o != &cell && cell.x + gx >= o.x && cell.x + gx < o.x + o.w) return false;
            return true;
        };
        int missed = 0;  // of the glyph's pixels: not ink, or not compared
        const auto mismatches = [&](char d, int dx, int dy) {
            int n = 0;
            missed = 0;
            for (int gy = -2; gy < 10; gy++)
                for (int gx = -3; gx < 10; gx++) {
                    const bool t = glyph(d, gx - dx, gy - dy);
                    const bool miss = t && (!compared(gx, gy) || !ink(cell.x + gx, y + gy));
                    n += miss || (!t && compared(gx, gy) && ink(cell.x + gx, y + gy));
                    missed += miss;
                }
            return n;
        };
        const int own = mismatches(cell.c, 0, 0), own_missed = missed;
        int other = 1000;
        char as = '?';
        for (const char d : std::string("0123456789"))
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (d != cell.c) {
                        const int m = mismatches(d, dx, dy);
                        if (m < other) other = m, as = d;
                    }
        r.digits++;
        r.missed += own_missed;
        if (other - own < kReadMargin || own_missed) r.misread++;
        // The worst: a digit with pixels missed before any without, then
        // the least margin.
        const int badness = own_missed ? 1000 + own_missed : -(other - own);
        r.margin = std::min(r.margin, other - own);
        if (badness > r.worst_badness) {
            r.worst_badness = badness;
            r.worst = what + " \"" + number + "\": its " + cell.c + " mismatches " + std::to_string(own) +
                      " pixels of its glyph (" + std::to_string(own_missed) + " of them missed), " + as + "'s " +
                      std::to_string(other);
        }
    }
}

// NAME_digits, NAME_misread, NAME_margin and NAME_worst.
inline void report_reading(kx_play::Play& p, const std::string& name, const DigitReading& r) {
    p.report(name + "_digits", r.digits);
    p.report(name + "_misread", r.misread);
    p.report(name + "_margin", r.margin);
    p.report(name + "_missed", r.missed);
    p.report(name + "_worst", r.worst);
}

}  // namespace digit_reading
