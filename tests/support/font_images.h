// The glyph images of the project's own test font (tests/support/test_font.h)
// as FONTS0.XLD holds them: 111 images of 64 bytes, a shade 1 to 7 per ink pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "support/test_font.h"

namespace font_fixture {

// Shade of an ink pixel: every shade 1 to 7 appears in every glyph of some
// size, and the two fonts shade differently so that pictures tell them apart.
inline uint8_t shade(int font, int x, int y) {
    const int s = (x + 2 * y) % 7;
    return uint8_t(font == 0 ? 1 + s : 7 - s);
}

// The 111 glyph images (64 bytes each) of a font.
inline std::vector<uint8_t> images(int font) {
    std::vector<uint8_t> out(test_font::kGlyphs * 64, 0);
    for (int g = 0; g < test_font::kGlyphs; g++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (test_font::kTestFontGlyphs[g][y] & (0x80 >> x)) out[g * 64 + y * 8 + x] = shade(font, x, y);
    return out;
}

}  // namespace font_fixture
