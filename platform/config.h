// Configuration: the command line, the configuration file (Velmor.cfg unless
// --config-file= names another; read only) and SOURCE_PATH of SETUP.INI.
#pragma once

#include <cstddef>
#include <string>

#include "platform/vfs.h"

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

// The longest game directory: the file-name cache's host paths hold at most
// VFS_PATH_MAX characters, and the longest path the game forms below its
// directory is a game-state or language folder of XLDLIBS and an 8.3 name
// ("/XLDLIBS/INITIAL/NNNNNNNN.EEE", 29 characters; SAVES\SAVE.NNN and the
// other folders are shorter). A longer full path would leave some of the
// game's files out of reach, and which ones would depend on the length.
constexpr size_t GAME_LONGEST_OWN_PATH = sizeof "/XLDLIBS/INITIAL/NNNNNNNN.EEE" - 1;
constexpr size_t GAME_DIRECTORY_PATH_MAX = VFS_PATH_MAX - GAME_LONGEST_OWN_PATH;

// Builds the file-name cache (vfs_init) on the game directory: the current
// directory, or the folder that --game-dir= names, entered for the build and
// left again. A folder that cannot be entered, or whose full path (as the
// cache holds it) is longer than GAME_DIRECTORY_PATH_MAX, is refused with
// one "Error:" line on standard error; false then, and start-up ends.
bool Game_InitFileCache();

// Reads the configuration file named by Game_ConfigFilename. The module
// defaults (Init_Display, Init_Audio, Init_Input) come first.
void Game_ReadConfig();

// The number of a configuration value, read as "%i" reads one (blanks, a
// sign, then 0x hexadecimal, 0-prefixed octal or decimal digits; what
// follows is not looked at), but with any number of digits and without
// wrapping. Results: CONFIG_NO_NUMBER (*out 0), CONFIG_NUMBER (*out the
// number; one below INT_MIN as INT_MIN, which no key takes), or
// CONFIG_NUMBER_TOO_LARGE for a number above `maximum`: *out is left alone
// and one line on standard error names the key, the number, what it is
// larger than ("any window") with the maximum, and the value kept:
//   Warning: <key> = <number> is larger than <what> (<maximum> at most); using <kept> instead
enum ConfigNumber { CONFIG_NO_NUMBER, CONFIG_NUMBER, CONFIG_NUMBER_TOO_LARGE };
ConfigNumber Config_ReadNumber(const char* key, const char* value, int maximum, const char* what,
                               const std::string& kept, int* out);

// Reads SOURCE_PATH= of the game's SETUP.INI (the DOS name SETUP.INI through
// the game's file services, so after the file-name cache is built) into out:
// the value with a backslash appended, cut to fit out_size. Empty when there is
// no file or no non-empty such line. Returns the length written.
size_t Game_ReadSourcePath(char* out, size_t out_size);

// The game directory as the host names it, for messages: the folder the
// file-name cache was built on, or the current directory.
std::string Game_DirectoryHostPath();
