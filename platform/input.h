// Keyboard, mouse and controller input: the two event rings that the main
// thread fills and the game thread empties on each handled tick, the BIOS
// keyboard buffer, the mouse scale values and the module hooks.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// Rings of 256 whole SDL events. Empty when write == read, full when
// write + 1 == read (modulo 256). The main thread writes the write indices,
// the game thread the read indices.
extern SDL_Event Game_EventKQueue[256];
extern SDL_Event Game_EventMQueue[256];
extern std::atomic<uint32_t> Game_KQueueWrite, Game_KQueueRead;
extern std::atomic<uint32_t> Game_MQueueWrite, Game_MQueueRead;

// The BIOS keyboard buffer of 256 key words (same full and empty rule).
extern uint32_t Game_KBuffer[256];
extern std::atomic<uint32_t> Game_KBufferWrite, Game_KBufferRead;

extern uint8_t keyboard_keys[128];

// Settings (configuration keys Keys_WSAD, Keys_ArrowKeys, Input_GameController,
// Controller_Deadzone).
extern int Game_SwitchWSAD, Game_SwitchArrowKeys;
extern int Input_ControllerEnabled, Input_ControllerDeadzone;

// Mouse scale values (16.16): game units per picture pixel and back.
extern uint32_t Game_VideoAspectX, Game_VideoAspectY, Game_VideoAspectXR, Game_VideoAspectYR;

void Init_Input();
void Init_Input2();
void Cleanup_Input();
int Config_Input(const char* key, const char* value);

// Asked first about every event of the main loop; non-zero = consumed.
int Handle_Input_Event(const SDL_Event* event);
// Every event the main loop does not handle itself; 1 when handled.
int Handle_Input_Event2(const SDL_Event* event);
// Timer thread, once per tick.
void Handle_Timer_Input_Event();

// Game thread: empty the key ring; empty the mouse ring (0 when it stopped
// because the ring was empty, 1 when a new tick arrived first).
void Game_ProcessKEvents();
int Game_ProcessMEvents();

int Game_MouseMove(int buttons, int x, int y);
int Game_MouseButton(int buttons, int condition);
void Game_RepositionMouse();
void Input_OpenController(int index);
void EmulateKey(uint32_t type, SDL_Keycode key);
