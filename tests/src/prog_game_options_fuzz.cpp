// Fuzz program of the game options read from SETUP.INI: whatever the file
// holds, Read_game_options leaves the 3D window size in 0-100, the detail
// level in 1-5 and the message speed in 1-50, and Start_sound the music and
// effects volumes in 0-127, each the clamped number of its key's value (up
// to 9 characters) or its default when the key is missing.
// See tests/support/fuzz_driver.h.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/clib_file.h"
#include "platform/vfs.h"
#include "src/game.h"
#include "src/main_program.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "src/xftypes.h"
#include "support/fuzz_driver.h"
#include "zk/dos.h"
#include "zk/error.h"

const char kFuzzName[] = "game_options";

namespace {

std::string g_dir;

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fuzz::check(fd >= 0, "cannot write SETUP.INI");
    fuzz::check(::write(fd, data, size) == static_cast<ssize_t>(size), "short write");
    ::close(fd);
}

// The option a key gives: its value's leading signed number (blanks before
// it skipped, none at all read as 0) clamped to the range, or the default.
// A number below the range gives its lowest, one above it its highest.
uint16_t expected(const char* key, uint16_t fallback, uint16_t low, uint16_t high) {
    char value[10];
    if (!Read_setup_value("VELMOR", key, value, sizeof value)) return fallback;
    const char* c = value;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) c++;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') c++;
    long long v = 0;
    for (; *c >= '0' && *c <= '9'; c++) v = std::min(v * 10 + (*c - '0'), 1000000LL);
    if (negative) v = -v;
    return static_cast<uint16_t>(v < low ? low : v > high ? high : v);
}

}  // namespace

void fuzz_setup() {
    char tmpl[] = "/tmp/kx_optionsfuzz_XXXXXX";
    fuzz::check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_dir = tmpl;
    write_file(g_dir + "/SETUP.INI", nullptr, 0);
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    fuzz::check(DOS_Init() == 1, "DOS_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
    Add_game_directory();
    Nosound_flag = 1;
}

void fuzz_teardown() {
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    fuzz::check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    write_file(g_dir + "/SETUP.INI", data, size);
    Window_3D_size = Combat_detail_level = Combat_message_speed = 0xEEEE;
    Read_game_options();
    fuzz::check(Window_3D_size == expected("3D_WINDOW_SIZE", 100, 0, 100), "3D window size");
    fuzz::check(Combat_detail_level == expected("COMBAT_DETAIL_LEVEL", 3, 1, 5), "combat detail level");
    fuzz::check(Combat_message_speed == expected("COMBAT_MESSAGE_SPEED", 10, 1, 50), "combat message speed");
    // The sound module without drivers (nosound) stores the volumes only.
    fuzz::check(Start_sound() == 1, "sound module did not start");
    fuzz::check(SoundState.music_volume == expected("MIDI_VOLUME", 127, 0, 127), "music volume");
    fuzz::check(SoundState.effects_volume == expected("DIGI_VOLUME", 127, 0, 127), "effects volume");
    Exit_sound();
    ERROR_ClearStack();
}

std::vector<std::string> fuzz_seeds() {
    return {"[SYSTEM]\nLANGUAGE=2\n[VELMOR]\n3D_WINDOW_SIZE=100\nCOMBAT_DETAIL_LEVEL=3\nCOMBAT_MESSAGE_SPEED=10\n",
            "[VELMOR]\n3D_WINDOW_SIZE=-5\nCOMBAT_DETAIL_LEVEL=65539\nCOMBAT_MESSAGE_SPEED=999999999999\n",
            "[VELMOR]\nMIDI_VOLUME=999\nDIGI_VOLUME=65535\n", "[VELMOR]\nmidi_volume=127\ndigi_volume=-1\n",
            "[VELMOR]\r\n  3D_WINDOW_SIZE=  7x\r\nCOMBAT_DETAIL_LEVEL\r\n[OTHER]\r\nCOMBAT_MESSAGE_SPEED=20\r\n", ""};
}

std::vector<std::string> fuzz_dictionary() {
    return {"[VELMOR]", "[SYSTEM]", "3D_WINDOW_SIZE=", "COMBAT_DETAIL_LEVEL=", "COMBAT_MESSAGE_SPEED=", "MIDI_VOLUME=", "DIGI_VOLUME=", "127", "128", "=",
            "\n", "\r\n", " ", "-", "+", "0", "65536", "4294967295", "[", "]"};
}
