// Port and interrupt services: the shared state; the request handlers come
// with the full module.
#include "platform/ports.h"

uint32_t Game_InterruptTable[256];
uint32_t Game_MouseTable[8];
uint8_t Game_Palette_Or[256][4];
uint32_t Game_ScreenWindow = 0;
uint32_t Game_ScreenWindowNum = 0;
std::atomic<uint32_t> Game_DisplayStart{0};
uint32_t Game_LastKeyStroke = 0;

uint32_t Game_dos_getvect(int n) { return Game_InterruptTable[n & 255]; }
void Game_dos_setvect(int n, uint32_t handler) { Game_InterruptTable[n & 255] = handler; }
