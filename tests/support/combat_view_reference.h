// The combat view's first frame as the game files alone describe it, for
// the play scenarios of a battle and for headless view tests: before any
// COMOB is drawn, rows 0-191 of the shown page are the battle's COMBACK0
// sub-file (360 x 192 palette indices) and colours 1-191 of the shown
// palette are its combat palette (PALETTE0, 8-bit components) as the DAC
// shows them. Independent of the view's code: only the files are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace combat_view_reference {

constexpr int kWidth = 360, kHeight = 192;

// A palette component as the platform shows it: 6 bits widened to 8.
inline uint32_t dac_shown(uint8_t c8) {
    const uint32_t dac = c8 >> 2;
    return ((dac * 4) | (dac / 16)) & 0xFF;
}

// Pixels of rows 0-191 of the shown page (360 x 240 indices) that differ
// from the background sub-file; -1 when the page or the sub-file is short.
inline int background_mismatches(const std::vector<uint8_t>& screen, const std::string& background) {
    if (screen.size() < size_t(kWidth * kHeight) || background.size() < size_t(kWidth * kHeight)) return -1;
    int n = 0;
    for (size_t i = 0; i < size_t(kWidth * kHeight); i++) n += screen[i] != uint8_t(background[i]);
    return n;
}

// Colours 1-191 of the shown palette (0xRRGGBB) that differ from the combat
// palette (576 bytes); -1 when either is short.
inline int palette_mismatches(const std::vector<uint32_t>& shown, const std::string& palette) {
    if (shown.size() < 192 || palette.size() < 576) return -1;
    int n = 0;
    for (size_t c = 1; c < 192; c++) {
        const uint32_t want = dac_shown(uint8_t(palette[3 * c])) << 16 | dac_shown(uint8_t(palette[3 * c + 1])) << 8 |
                              dac_shown(uint8_t(palette[3 * c + 2]));
        n += shown[c] != want;
    }
    return n;
}

}  // namespace combat_view_reference
