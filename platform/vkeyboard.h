// Virtual keyboard: the on-screen keyboard opened with F15, drawn over the
// picture at every present, that types its text into the game as key events.
#pragma once

#include <SDL.h>

void VirtualKeyboard_Show();
void VirtualKeyboard_Event(const SDL_Event* event);  // key presses only
void VirtualKeyboard_Draw();                         // main thread, at every present
void VirtualKeyboard_Delete();                       // at window destruction
void VirtualKeyboard_DrawGlyph(SDL_Surface* surface, int character, int x, int y);
