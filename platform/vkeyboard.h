// Virtual keyboard: the on-screen keyboard opened with F15 (the controller's
// Start button), drawn over the picture at every present and operated with
// the arrow keys, Return, Backspace, Tab and F15. Its done key types the
// collected text into the game as ordinary key events (EmulateKey). Main
// thread only; VK_Visible is also read by the timer thread's stick handling.
#pragma once

#include <SDL.h>

constexpr int VK_WIDTH = 554, VK_HEIGHT = 368;

void VirtualKeyboard_Show();
void VirtualKeyboard_Event(const SDL_Event* event);  // key presses only
void VirtualKeyboard_Draw();                         // main thread, at every present
void VirtualKeyboard_Delete();                       // at window destruction
// ORs the character's 40 by 56 glyph into a one-bit surface (INDEX1MSB) at
// (x, y); characters without a glyph draw nothing.
void VirtualKeyboard_DrawGlyph(SDL_Surface* surface, int character, int x, int y);
// Paints the keyboard (keys of the current page, the text, the cursor) into a
// one-bit surface of VK_WIDTH by VK_HEIGHT.
void VirtualKeyboard_Paint(SDL_Surface* surface);
