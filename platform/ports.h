// Port and interrupt services: the state that the game's port writes and
// software interrupts act on (interrupt vectors, mouse routines, the DAC
// palette, the screen window and the display start).
#pragma once

#include <atomic>
#include <cstdint>

// The game's 256 interrupt vectors (0 = none). Entry 8 set: the game's timer
// callback runs on each tick; entry 9 set: each tick delivers input and asks
// for a flip.
extern uint32_t Game_InterruptTable[256];
// The game's mouse routines by condition bit.
extern uint32_t Game_MouseTable[8];
// The DAC palette as written: red, green, blue and an unused byte.
extern uint8_t Game_Palette_Or[256][4];

extern uint32_t Game_ScreenWindow;      // game address of the selected 64 KB window
extern uint32_t Game_ScreenWindowNum;   // its number
// First line of the visible page; written by the game thread, read by the flip thread.
extern std::atomic<uint32_t> Game_DisplayStart;
extern uint32_t Game_LastKeyStroke;     // SDL tick of the last key taken

uint32_t Game_dos_getvect(int n);
void Game_dos_setvect(int n, uint32_t handler);
