// STAND-IN of the main menu; see mainmenu_standin.h.
#include "mainmenu_standin.h"

#include "src/standin_calls.h"

uint16_t MainMenuMode = 0;
uint32_t Standin_main_menu_call = 0;

void Open_main_menu(uint16_t mode) {
    MainMenuMode = mode;
    Standin_main_menu_call = Standin_next_call();
}
