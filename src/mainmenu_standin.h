// STAND-IN of the main menu, until it lands. The real work replaces the
// bodies and keeps the names.
#pragma once

#include <cstdint>

// 0 start-up, 1 in a game, 2 from the combat pop-up menu, 3 after the game
// is lost or ended by a map exit.
extern uint16_t MainMenuMode;
// Opens the main menu in the mode; the stand-in notes the mode and the call,
// then lets Standin_main_menu_choice choose. Without one, the start-up menu
// (mode 0) and the in-game menu (mode 1) choose Quit, so an unattended run ends.
void Open_main_menu(uint16_t mode);
extern void (*Standin_main_menu_choice)(uint16_t mode);
extern uint32_t Standin_main_menu_call;  // Standin_next_call() at the last call
