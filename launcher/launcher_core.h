// The launcher's core: checks the game directory, remembers it and starts
// KX-Main on it. No GTK here, so that tests drive it without a display.
//
// The launcher shares no code with KX-Main; it talks to it only through the
// command line (--game-dir=), the environment (LD_LIBRARY_PATH) and its
// working directory.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Files that lie beside the launcher in its install directory.
inline constexpr const char* GAME_PROGRAM = "KX-Main";
inline constexpr const char* README_FILE = "readme-MacOS.txt";
inline constexpr const char* CONFIG_FILE = "Velmor.cfg";

// KX-Main takes a --game-dir= value of 1 to 79 bytes and silently runs on its
// own directory otherwise.
inline constexpr size_t GAME_PATH_MAX = 79;

enum class PathCheck {
    ok,
    empty,           // "Game path is empty"
    missing,         // "Game path doesn't exist"
    no_game_files,   // "Game path doesn't contain file VELMOR.EXE and/or file SETUP.INI"
    no_source_path,  // "Source path in file SETUP.INI doesn't exist"
    too_long,        // longer than KX-Main accepts
};

// The text of the Error dialog for a failed check; null for ok.
const char* check_message(PathCheck result);

// The launch checks, in order, stopping at the first failure.
PathCheck check_game_path(const std::string& path);

// Lists dir and looks for the regular files VELMOR.EXE and SETUP.INI (names
// compared without regard to ASCII case). On success *setup_ini is the full
// path of the last matching SETUP.INI entry. False when the listing fails or
// either file is missing.
bool find_game_files(const std::string& dir, std::string* setup_ini);

// The SOURCE_PATH value of a SETUP.INI text: the rest of the first line
// (lines split at CR and at LF) that starts with "SOURCE_PATH=" in exact
// case, backslashes turned into slashes and trailing slashes removed.
// False when there is no such line.
bool source_path_value(const std::string& text, std::string* value);

// True when value names a directory below game_dir: game_dir/value is a
// directory, or each component matches a subdirectory without regard to ASCII
// case. A value with a "." or ".." component never resolves.
bool resolve_source_path(const std::string& game_dir, const std::string& value);

// Directory of the running executable (no trailing slash); empty on error.
std::string executable_directory();

// Where the remembered game path lives: <user config dir>/kx-velmor/gamepath.cfg.
std::string game_path_file();

// The remembered game path: the whole file when it is UTF-8; else empty.
std::string load_game_path();

// Replaces the remembered game path atomically; false on error.
bool store_game_path(const std::string& path);

// argv and environment of KX-Main as the launcher starts it.
std::vector<std::string> game_arguments(const std::string& install_dir, const std::string& game_path);
std::vector<std::string> game_environment(const char* const* environ_in, const std::string& install_dir);

// Starts install_dir/KX-Main with posix_spawn (no shell, no PATH search) in
// install_dir. Returns 0, or the errno of the failed start.
int start_game(const std::string& install_dir, const std::string& game_path);

}  // namespace launcher
