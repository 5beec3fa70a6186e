// The debug keys. Read_input_event offers every key to Handle_debug_key
// before it is dispatched; Handle_input offers the keys it dispatches to
// Run_debug_function_key. Without the debug mode only F4 (a screenshot, when
// the configuration enables them) and F10 (map and position in the status
// line) act; with it, Alt with F1-F12 gives the developer's tools:
//   Alt+F1  memory check and the full memory report   Alt+F7  jump to map 199
//   Alt+F2  jump to a typed map                        Alt+F8  test combat
//   Alt+F3  quit at once (no temporary save)           Alt+F9  fast walking (2D)
//   Alt+F4  screenshot under a typed name              Alt+F10 the F10 message
//   Alt+F5  memory summary                             Alt+F11 next debug level
//   Alt+F6  information box about the party's square   Alt+F12 debug switch
//
// A typed screenshot name is used as a file name in the game directory:
// only a plain name (no path separator, drive letter or "..") is saved.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t KEY_F1 = 257, KEY_F2 = 258, KEY_F3 = 259, KEY_F4 = 260, KEY_F5 = 261, KEY_F6 = 262, KEY_F7 = 263,
                   KEY_F8 = 264, KEY_F9 = 265, KEY_F10 = 266, KEY_F11 = 267, KEY_F12 = 268;

constexpr int DEBUG_MARKER_WIDTH = 34, DEBUG_MARKER_HEIGHT = 48;
// The mark shown in the screen's bottom-right corner while the debug switch
// is on; colour 0 is transparent.
extern const std::array<uint8_t, DEBUG_MARKER_WIDTH * DEBUG_MARKER_HEIGHT> DebugMarkerPicture;

// Where Alt+F7 puts the party on map 199 (x, y); the map-exit event stores
// the party's position here when it leaves map 199.
extern uint16_t Map_199_position[2];
// The party's 2D speed kept while fast walking is on.
extern uint16_t Normal_2D_speed;
constexpr uint16_t FAST_2D_SPEED = 16;

// The actions of Alt+F2 to Alt+F11 by key code - 258; 0 = none here.
constexpr int DEBUG_FUNCTIONS = 10;
using DebugFunction = void();
extern DebugFunction* const DebugFunctionTable[DEBUG_FUNCTIONS];

// Address of a key InputEvent; 1 when the key was used.
int Handle_debug_key(uint32_t event);
int Run_debug_function_key(uint32_t event);
// Asks for a name unless the platform names screenshots itself; 1.
int Save_screenshot_as();
// 1 for a name the screenshot may be saved under: not empty, no path
// separator, no drive letter, no "..".
int Screenshot_name_is_plain(const char* name);

// Alt+F12.
void Toggle_debug_switch();
// The actions of the table.
void Jump_to_typed_map();
void Show_debug_information();
void Jump_to_map_199();
void Start_test_combat();
void Toggle_fast_walking();
void Show_position_only();
void Next_debug_level();
