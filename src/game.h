// The game run: screens, sound, memory hooks and tables once per run; the
// interface, the game start, the main loop and the leaving of the game once
// per game played. The main menu steers it through the words below.
//
// CirclePoint (4 bytes): u16 x, u16 y.
#pragma once

#include <cstdint>

// ---- Words of the game shell (0 at start) ---------------------------------------

extern uint16_t Quit_flag;         // ends the main loop and the run
extern uint16_t Restart_flag;      // ends the main loop; the game part starts again
extern uint16_t Saved_game_to_load;  // 0: a new game; 1-100: that saved game
extern uint16_t First_pass_flag;   // 1 until the start-up menu has been shown
extern uint16_t Window_3D_size;        // 0-100, default 100
extern uint16_t Combat_detail_level;   // 1-5, default 3
extern uint16_t Combat_message_speed;  // 1-50, default 10
extern uint16_t Root_object_handle;    // the screen's root object

// ---- Tables ------------------------------------------------------------------------

#pragma pack(push, 1)
struct CirclePoint {
    uint16_t x, y;
};
#pragma pack(pop)
static_assert(sizeof(CirclePoint) == 4);
constexpr int CIRCLE_POINTS = 60;
// Points of a circle of radius 11 around (12, 12), 6 degrees apart, entry 0
// at the top, clockwise; the map display draws its needle with them.
extern CirclePoint CirclePointTable[CIRCLE_POINTS];

// The new-game action (type 55), performed once when a new game starts.
constexpr uint16_t NEW_GAME_ACTION = 55;

// ---- Operations ------------------------------------------------------------------

void Run_game();
// Ends the game after a fault that leaves no way on: sets the exit reason
// to 1 and the quit flag, which the main loop and every modal loop test.
void Request_game_exit();
// True while the quit, leave-game or game-over flag is set: running event
// chains, waits and walks stop at their next step.
bool Game_is_left();
// Init_sound, then the volumes from SETUP.INI (127 when missing, clamped to
// the options window's range 0-127), sound resumed and ambient sounds on.
// 0 when Init_sound failed.
uint16_t Start_sound();
// The three options from SETUP.INI [VELMOR], defaults 100, 3, 10; values
// outside the options window's ranges are clamped into them.
void Read_game_options();
// Builds CirclePointTable and ExperienceLevelTable; 1.
uint16_t Init_game_tables();
