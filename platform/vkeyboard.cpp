// Virtual keyboard: a plain first version that only keeps the shown flag.
#include "platform/vkeyboard.h"

#include "platform/main.h"

void VirtualKeyboard_Show() { VK_Visible.store(1); }

void VirtualKeyboard_Event(const SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F15) VK_Visible.store(0);
}

void VirtualKeyboard_Draw() {}
void VirtualKeyboard_Delete() { VK_Visible.store(0); }
void VirtualKeyboard_DrawGlyph(SDL_Surface*, int, int, int) {}
