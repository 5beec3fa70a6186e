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
// Fills the three command tables once (and the fonts).
void text_init_tables();
// Glyph of character c (32 to 255) in a FontStyle, 0 for none.
uint8_t text_glyph_of(const FontStyle* fs, uint8_t c);
// Width of a glyph from the FontStyle's width table.
uint8_t text_width_of(const FontStyle* fs, uint8_t glyph);
// True when (previous, glyph) is a kerning pair of the FontStyle; previous 0 is none.
bool text_kerned(const FontStyle* fs, uint8_t previous, uint8_t glyph);
