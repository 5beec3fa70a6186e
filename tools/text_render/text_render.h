// Draws one text as the game draws it: the game's text library, the fonts
// of a game directory loaded by the interface start-up, a style of the
// given font, style, ink and shadow ink, printed at the left of a pixel map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace text_render {

struct Request {
    uint8_t font = 0;     // 0 or 1
    uint8_t style = 0;    // TEXT_NORS .. TEXT_BIG
    uint16_t ink = 0;     // InkTable row
    uint16_t shadow = 0xFFFF;  // InkTable row, 0xFFFF none
    std::string text;     // code page 850, at most 200 characters
};

// The drawn pixels: width x height, -1 where the print left the map alone,
// else the palette index drawn there. Cropped to what the print touched;
// empty when it touched nothing.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int16_t> pixels;
};

// Must run on a game thread with the game's fonts installed (Load_fonts).
// False (and an empty picture) for a request out of range.
bool Render(const Request& request, Picture* out);

// Loads FONTS0.XLD of the game directory as the interface start-up does.
// Runs on a game thread; false when the fonts cannot be loaded.
bool Load_fonts(const char* game_dir);

// The picture as a 16-bit PGM (maxval 256): 0 where nothing was drawn,
// palette index + 1 elsewhere.
std::string To_pgm(const Picture& picture);

}  // namespace text_render
