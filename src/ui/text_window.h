// Text windows: the game's message box, 320 pixels wide at the top of the
// screen, as high as the text (64 to 182 pixels), optionally with a picture
// (a portrait) in a sunken frame at the left. Drawn straight into the screen
// pixel map over a saved copy of the screen; WindowModule runs meanwhile and
// the pointer is confined to the window. Returns when the player has read
// the text and released the mouse button.
#pragma once

#include <cstdint>

// Screen geometry of a text window for a laid-out text of the given height
// (what Show_text_window uses).
struct TextWindowGeometry {
    uint16_t height;     // window height H
    int16_t text_top;    // top of the print area shown
    int16_t picture_y;   // p: top of the picture's pixels (picture height given)
};
TextWindowGeometry Text_window_geometry(uint32_t text_height, uint16_t picture_height);

// The window prints in the ink of the default text style in force, which
// every ink setter leaves as it set it (TEXT_SetDefaultInk): a caller sets
// the ink of its text first, or keeps the previous text's on purpose.
void Show_text_window(uint32_t text);
// Tests: when set, Show_text_window hands the text to it and shows nothing.
extern void (*Show_text_window_hook)(uint32_t text);
// The game's own messages and narration print in ink 1; these set it (it
// stays set) and show the text, or text n of a text block, in the window.
constexpr uint16_t NARRATION_INK = 1;
void Show_narration_window(uint32_t text);
// Picture of pw x ph pixels at offset in the memory block of picture_handle.
void Show_text_window_with_picture(uint32_t text, uint16_t pw, uint16_t ph, uint32_t picture_handle,
                                   uint32_t offset);
// Text number n of the text block in the memory block of block_handle.
void Show_block_text(uint32_t block_handle, uint16_t n);
void Show_narration_block_text(uint32_t block_handle, uint16_t n);
void Show_block_text_with_picture(uint32_t block_handle, uint16_t n, uint16_t pw, uint16_t ph,
                                  uint32_t picture_handle, uint32_t offset);
