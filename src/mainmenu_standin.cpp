// STAND-IN of the main menu; see mainmenu_standin.h.
#include "mainmenu_standin.h"

#include "src/game.h"
#include "src/standin_calls.h"

// Notes the requested mode and a call number first, then hands the choice to the hook if one is
// set; without a hook, modes 2 and 3 simply return.
uint16_t MainMenuMode = 0;
uint32_t Standin_main_menu_call = 0;
void (*Standin_main_menu_choice)(uint16_t mode) = nullptr;

void Open_main_menu(uint16_t mode) {
    MainMenuMode = mode;
    Standin_main_menu_call = Standin_next_call();
    if (Standin_main_menu_choice) Standin_main_menu_choice(mode);
    else if (mode <= 1) Quit_flag = 1;
}
