// Configuration: the command line, the configuration file (Velmor.cfg unless
// --config-file= names another; read only) and SOURCE_PATH of SETUP.INI.
#pragma once

#include <cstddef>
#include <string>

// Host paths of any length (the game's own 80-byte buffers hold DOS names).
extern std::string Game_ConfigFilename;  // configuration file path
extern std::string Game_Directory;       // game directory; empty = current directory

// Settings of the configuration file that no other module holds.
extern int Game_PlayIntro;                     // Intro
extern int Game_ScreenshotFormat;              // 0 Original, 1 LBM, 2 LBM_pad16, 3 TGA, 4 BMP, 5 PNG
extern int Game_ScreenshotEnhancedResolution;  // Screenshot_Enhanced_Resolution
extern int Game_ScreenshotEnabled;             // Screenshot_Enabled
extern int Game_ScreenshotAutomaticFilename;   // Screenshot_Automatic_Filename

// Empties Game_ConfigFilename and Game_Directory, then takes --config-file=
// and --game-dir= from the arguments (the program path included): the value
// starts after the option name and one separator character and is taken when
// it is not empty; a later one replaces an earlier one.
void Game_ParseArguments(int argc, char** argv);

// Reads the configuration file named by Game_ConfigFilename. The module
// defaults (Init_Display, Init_Audio, Init_Input) come first.
void Game_ReadConfig();

// Reads SOURCE_PATH= of the game's SETUP.INI (the DOS name SETUP.INI through
// the game's file services, so after the file-name cache is built) into out:
// the value with a backslash appended, cut to fit out_size. Empty when there is
// no file or no non-empty such line. Returns the length written.
size_t Game_ReadSourcePath(char* out, size_t out_size);

// The game directory as the host names it, for messages: the folder the
// file-name cache was built on, or the current directory.
std::string Game_DirectoryHostPath();
