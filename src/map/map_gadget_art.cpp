#include "src/map/map_gadget_art.h"

namespace {

constexpr uint8_t kDark = 193, kFrame = 198, kFace = 203, kLight = 207, kRed = 220;

// Segments a-g of a seven-segment digit (bit 0 = a, the top, clockwise, g
// the middle).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Rows of 5 x 5 letters for north: N (languages 0 and 1), and a broader N
// for language 2.
constexpr const char* kNorth[3][5] = {
    {"X...X", "XX..X", "X.X.X", "X..XX", "X...X"},
    {"X...X", "XX..X", "X.X.X", "X..XX", "X...X"},
    {"XX..X", "XX..X", "X.X.X", "X..XX", "X..XX"},
};

constexpr bool in_ellipse(int x, int y, int cx2, int cy2, int rx2, int ry2) {
    // (2x - cx2)^2 / rx2^2 + (2y - cy2)^2 / ry2^2 <= 1, all doubled.
    const long dx = 2 * x - cx2, dy = 2 * y - cy2;
    return dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= long(rx2) * rx2 * ry2 * ry2;
}

constexpr SpecialItemArt make_art() {
    SpecialItemArt a{};
    // Sighting: a framed plate with an eye, shut (a line) or open (iris).
    for (int k = 0; k < 2; k++)
        for (int y = 0; y < SIGHTING_HEIGHT; y++)
            for (int x = 0; x < SIGHTING_WIDTH; x++) {
                uint8_t c = 0;
                if (in_ellipse(x, y, 31, 26, 30, 25)) c = kFrame;
                if (in_ellipse(x, y, 31, 26, 26, 21)) c = kFace;
                if (k == 0 && (y == 13 || y == 14) && x >= 7 && x <= 24) c = kDark;
                if (k == 1) {
                    if (in_ellipse(x, y, 31, 26, 20, 12)) c = kLight;
                    if (in_ellipse(x, y, 31, 26, 9, 9)) c = kRed;
                    if (in_ellipse(x, y, 31, 26, 4, 4)) c = kDark;
                }
                a.sighting[k][y][x] = c;
            }
    // Clock face: a frame round a dark display with a colon. The hour's
    // second digit ends with its empty column 13 and the minutes begin at
    // 16: the colon's two dots stand in column 14 alone, so that an empty
    // column parts it from the digits on either side.
    for (int y = 0; y < CLOCK_HEIGHT; y++)
        for (int x = 0; x < CLOCK_WIDTH; x++) {
            const bool edge = x == 0 || y == 0 || x == CLOCK_WIDTH - 1 || y == CLOCK_HEIGHT - 1;
            const bool display = x >= 1 && x <= 30 && y >= 8 && y <= 18;
            uint8_t c = edge ? kFrame : display ? kDark : kFace;
            if (x == 14 && (y == 11 || y == 15)) c = kLight;
            a.clock_face[y][x] = c;
        }
    // Digits: seven segments in a 5 x 7 cell, column 5 empty; but the 1, a
    // stem with a flag on a foot as wide as the cell: its two segments alone
    // would light column 4 only, and a 1 stood apart from the digit before
    // it ("2 1:32"). So every digit fills columns 0-4, and the four stand
    // one empty column apart, as the colon stands from them.
    for (int d = 0; d < 10; d++)
        for (int y = 0; y < DIGIT_HEIGHT; y++)
            for (int x = 0; x < DIGIT_WIDTH; x++) {
                const uint8_t s = kSegments[d];
                bool on = false;
                if (d == 1) {
                    on = (x == 2 && y < 6) || (x == 1 && y == 1) || (x < 5 && y == 6);
                } else if (x < 5) {
                    if (y == 0) on = s & 0x01;
                    if (y == 3) on = on || (s & 0x40);
                    if (y == 6) on = on || (s & 0x08);
                    if (x == 4 && y <= 3) on = on || (s & 0x02);
                    if (x == 4 && y >= 3) on = on || (s & 0x04);
                    if (x == 0 && y >= 3) on = on || (s & 0x10);
                    if (x == 0 && y <= 3) on = on || (s & 0x20);
                }
                a.digits[d][y][x] = on ? kLight : 0;
            }
    // Direction faces: a ring with the letter for north at the top.
    for (int l = 0; l < 3; l++)
        for (int y = 0; y < DIRECTION_HEIGHT; y++)
            for (int x = 0; x < DIRECTION_WIDTH; x++) {
                uint8_t c = 0;
                if (in_ellipse(x, y, 29, 28, 29, 28)) c = kFrame;
                if (in_ellipse(x, y, 29, 28, 25, 24)) c = kFace;
                const int lx = x - 13, ly = y - 8;
                if (lx >= 0 && lx < 5 && ly >= 0 && ly < 5 && kNorth[l][ly][lx] == 'X') c = kDark;
                a.direction_faces[l][y][x] = c;
            }
    // Marker: a dot that swells and shrinks over the eight frames.
    for (int f = 0; f < MARKER_FRAMES; f++) {
        const int r = f < 4 ? f + 1 : 8 - f;
        for (int y = 0; y < MARKER_SIZE; y++)
            for (int x = 0; x < MARKER_SIZE; x++)
                a.marker[f][y][x] = in_ellipse(x, y, 5, 5, 2 * r, 2 * r) ? (r > 2 ? kRed : kLight) : 0;
    }
    return a;
}

}  // namespace

constinit const SpecialItemArt Special_item_art = make_art();
