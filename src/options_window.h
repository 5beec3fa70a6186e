// The options window of the main menu: five sliders (music volume, effects
// volume, 3D window size, combat detail level, combat message speed) and an
// exit button in a 170 x 174 requester window. The sliders edit working
// copies; however the window closes (button, Close, right click) all five
// values are written to SETUP.INI [VELMOR] and put into effect. When
// SETUP.INI does not take them, the player reads so once, after the window
// has closed (system text 780: they hold until the game ends).
//
// The window's key handler also watches for the hidden word that switches
// the debug mode on. Its position lasts the program run, across openings;
// a wrong key starts the word again and is not itself tried as its first
// letter. While the debug mode is off every key is used up here.
//
// OptionsWindow: flags 16 (window), 118 bytes (the WindowObject alone).
#pragma once

#include <cstdint>

constexpr uint16_t OPTIONS_WIDTH = 170, OPTIONS_HEIGHT = 174;
constexpr int OPTIONS_SETTINGS = 5;
constexpr uint16_t OPTIONS_TEXT_NOT_WRITTEN = 780;

// Working copies the sliders edit, in the order of the settings.
extern uint32_t OptionsValues[OPTIONS_SETTINGS];
// Letters of the hidden word matched so far.
extern uint16_t HiddenWordPosition;

uint32_t Options_window_class();

// The main menu's entry function (user value and entry are not used).
void Open_options_window(uint32_t user_value, uint32_t entry);

uint32_t Init_options_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Exit_options_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_options_window(uint32_t window, uint32_t data, uint32_t entry);
// 1 when it used the key, 0 when the key goes on to the parents.
uint32_t Handle_options_key(uint32_t window, uint32_t data, uint32_t entry);
// The exit button's function: deletes the window.
void Close_options_window(uint32_t button);
