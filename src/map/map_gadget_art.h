// Pictures of the special-item windows, in the program's own data: one byte
// per pixel, row by row, colour 0 transparent where drawn masked. Made from
// simple shapes when the program starts (constant initialisation).
#pragma once

#include <cstdint>

constexpr int SIGHTING_WIDTH = 32, SIGHTING_HEIGHT = 27;
constexpr int CLOCK_WIDTH = 32, CLOCK_HEIGHT = 25;
constexpr int DIGIT_WIDTH = 6, DIGIT_HEIGHT = 7;
constexpr int DIRECTION_WIDTH = 30, DIRECTION_HEIGHT = 29;
constexpr int MARKER_SIZE = 6, MARKER_FRAMES = 8;

struct SpecialItemArt {
    // First: no hostile creature sees the party (a closed eye); second: one
    // does (an open eye).
    uint8_t sighting[2][SIGHTING_HEIGHT][SIGHTING_WIDTH];
    uint8_t clock_face[CLOCK_HEIGHT][CLOCK_WIDTH];
    uint8_t digits[10][DIGIT_HEIGHT][DIGIT_WIDTH];
    // One face per language 0-2 (its letter for north at the top).
    uint8_t direction_faces[3][DIRECTION_HEIGHT][DIRECTION_WIDTH];
    uint8_t marker[MARKER_FRAMES][MARKER_SIZE][MARKER_SIZE];
};
static_assert(sizeof(SpecialItemArt) == 2 * 864 + 800 + 420 + 3 * 870 + 288);

// Static data, so its pictures have game addresses.
extern const SpecialItemArt Special_item_art;
