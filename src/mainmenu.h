// The main menu and its load and save windows.
//
// The menu is a screen module (kind 9): the background picture 20-27 of
// PICTURE0.XLD centred in the view area, the version line, and over them
// the pop-up menu MainMenuPopup, shown anew at every step of the module
// while it lies on top. Its choices steer the game run through the restart
// flag, the saved-game number to load, the quit flag and the exit code.
//
// SavedGameNameList (4100 bytes, a memory block that lives only while a
// load or save window is prepared and shown): the name of saved game n (1-99)
// at (n - 1) x 41, at most 40 characters and a zero; an empty name is a free
// slot; the 100th record stays empty.
#pragma once

#include <cstdint>

#include "src/ui/popup.h"
#include "src/ui/userface.h"
#include "src/options_window.h"

// The requesters through which the menu and its windows ask the player: the
// interface's own by default; tests put scripted ones in their place.
struct MainMenuRequesters {
    void (*popup_centred)(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t menu);
    uint16_t (*ask_yes_no)(uint32_t question);
    uint16_t (*select_from_list)(uint32_t title, uint32_t test, uint32_t draw, uint16_t count, uint16_t text_width,
                                 uint16_t height, uint32_t user_value);
    void (*input_text)(uint16_t max_length, uint32_t prompt, uint32_t buffer);
};
extern MainMenuRequesters Main_menu_requesters;
// The interface's own requesters.
extern const MainMenuRequesters Interface_requesters;

// 0 start-up, 1 in a game, 2 from the combat pop-up menu, 3 after the game
// is lost or ended by a map exit.
constexpr uint16_t MAIN_MENU_STARTUP = 0;
constexpr uint16_t MAIN_MENU_IN_GAME = 1;
constexpr uint16_t MAIN_MENU_COMBAT = 2;
constexpr uint16_t MAIN_MENU_GAME_ENDED = 3;
extern uint16_t MainMenuMode;

constexpr uint16_t MAIN_MENU_KIND = 9;
constexpr int MAIN_MENU_ENTRIES = 11;
constexpr uint16_t MAIN_MENU_FIRST_PICTURE = 20;
extern ModuleRecord MainMenuModule;
extern PopupMenuEntry MainMenuEntries[MAIN_MENU_ENTRIES];
extern PopupMenu MainMenuPopup;
// 1 once the game was saved (save window or temporary save) since the menu opened.
extern uint16_t MenuSavedFlag;
extern uint16_t MenuPictureNumber;

constexpr uint16_t SAVED_GAME_SLOTS = 99;
constexpr uint32_t SAVED_GAME_NAME_SIZE = 41;
constexpr uint32_t SAVED_GAME_NAME_LENGTH = 40;
extern uint32_t SavedGameNameList;  // memory handle, 0 none
extern uint16_t SavedGameCount;

// Opens the menu; in mode 0 it returns only once the menu has closed.
void Open_main_menu(uint16_t mode);
void Init_main_menu(uint32_t module);
void Exit_main_menu(uint32_t module);
void Build_main_menu_screen(uint32_t module);
void Remove_main_menu_screen(uint32_t module);
void Run_main_menu_step(uint32_t module);
void Prepare_main_menu(uint32_t menu);

void Continue_from_menu(uint32_t user_value, uint32_t entry);
void Start_new_game_from_menu(uint32_t user_value, uint32_t entry);
void Load_game_from_menu(uint32_t user_value, uint32_t entry);
void Save_game_from_menu(uint32_t user_value, uint32_t entry);
void Play_intro_from_menu(uint32_t user_value, uint32_t entry);
void Play_credits_from_menu(uint32_t user_value, uint32_t entry);
void Quit_from_menu(uint32_t user_value, uint32_t entry);

// The saved-game list of SAVES\SAVE.001-099 (game error 1 or 4 of
// src\mainmenu on failures; the scan goes on).
void Build_saved_game_list();
// 0 for a slot (0-98) with a name, 0xFFFF for a free one.
uint16_t Skip_free_saved_game(uint16_t slot, uint32_t user_value);
void Draw_saved_game_entry(uint32_t map, uint32_t entry, uint16_t slot, uint32_t user_value, uint16_t unavailable);
