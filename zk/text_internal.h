// Shared inside the text library only.
#pragma once

#include <cstdint>

#include "zk/text.h"

// The FontStyle of a style's font and style (font 0 for an unknown font).
const FontStyle* text_style_record(const TextStyle& style);
// The style on top of the text-style stack.
const TextStyle& text_top_style();
// Colour of a shade in an ink; inks above 8 use ink 0's colours.
uint8_t text_ink_colour(uint16_t ink, unsigned shade);
