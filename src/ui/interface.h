// Interface start-up and exit. After the screen is open (screen and back
// buffer pixel maps made, pointers started), the main program calls
// Start_interface; at the end of the run Exit_interface.
#pragma once

#include <cstdint>

// Handles of the two fonts' glyph memory (0: the font failed to load and
// prints nothing), kept from start-up to exit.
extern uint32_t Font_handles[2];

// Object system, base layer over the screen pixel map (game address of its
// OPM), module stack, mouse areas, overlays, the screen root, then
// Init_interface. Returns the screen root's handle.
uint16_t Start_interface(uint32_t screen_opm);
// Loads the fonts from FONTS0 and puts the text library into its base state.
void Init_interface();
// Frees the two font handles.
void Exit_interface();
