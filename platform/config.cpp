// Configuration: the command line, the configuration file and SOURCE_PATH.
#include "platform/config.h"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/clib_file.h"
#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/vfs.h"

std::string Game_ConfigFilename;
std::string Game_Directory;

int Game_PlayIntro = 1;
int Game_ScreenshotFormat = 0;
int Game_ScreenshotEnhancedResolution = 0;
int Game_ScreenshotEnabled = 0;
int Game_ScreenshotAutomaticFilename = 0;

// ---- Command line --------------------------------------------------------------

namespace {
// Takes the value of an option of the given name length: it starts after the
// name and one separator character, whatever that character is. An empty
// value is not taken.
void take_option(const char* arg, size_t name_len, std::string& dest) {
    if (std::strlen(arg) <= name_len + 1) return;
    dest = arg + name_len + 1;
}
}  // namespace

void Game_ParseArguments(int argc, char** argv) {
    Game_ConfigFilename.clear();
    Game_Directory.clear();
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (std::strncmp(arg, "--config-file", 13) == 0) take_option(arg, 13, Game_ConfigFilename);
        else if (std::strncmp(arg, "--game-dir", 10) == 0) take_option(arg, 10, Game_Directory);
    }
}

bool Game_InitFileCache() {
    if (Game_Directory.empty()) {
        vfs_init(1);  // the current directory, by relative paths
        return true;
    }
    // The cache holds the folder's full path as getcwd gives it inside;
    // getcwd of any length, so that a longer one is measured, not lost.
    char* cwd = getcwd(nullptr, 0);
    bool entered = false, built = false;
    std::string full;
    if (cwd && chdir(Game_Directory.c_str()) == 0) {
        entered = true;
        if (char* here = getcwd(nullptr, 0)) {
            full = here;
            std::free(here);
        }
        if (!full.empty() && full.size() <= GAME_DIRECTORY_PATH_MAX) built = vfs_init(0) == 0;
        if (chdir(cwd) != 0) std::perror(cwd);
    }
    const int reason = errno;
    std::free(cwd);
    if (built) return true;
    // A path too long for the host to enter is too long for the game too.
    if ((entered && full.size() > GAME_DIRECTORY_PATH_MAX) || (!entered && reason == ENAMETOOLONG)) {
        std::fprintf(stderr, "Error: Game directory path too long (%zu characters, at most %zu): %s\n",
                     entered ? full.size() : Game_Directory.size(), GAME_DIRECTORY_PATH_MAX,
                     entered ? full.c_str() : Game_Directory.c_str());
        return false;
    }
    // Without the cache every path of the game would be refused.
    std::fprintf(stderr, "Error: Couldn't enter game directory: %s\n", Game_Directory.c_str());
    return false;
}

// ---- Configuration file ------------------------------------------------------------

namespace {
constexpr int CONFIG_LINE_MAX = 8191;

bool is(const char* a, const char* b) { return SDL_strcasecmp(a, b) == 0; }

// The numbers of keys that take any size of int; 0 when nothing is read.
// A larger one keeps the key's value (CONFIG_NUMBER_TOO_LARGE).
ConfigNumber read_number(const char* key, const char* value, const char* what, int kept, int* out) {
    *out = 0;
    return Config_ReadNumber(key, value, INT_MAX, what, std::to_string(kept), out);
}

// A keyword value from a list; false (value ignored) when none matches.
struct Keyword {
    const char* word;
    int value;
};
template <size_t N>
bool keyword(const char* value, const Keyword (&words)[N], int* out) {
    for (const Keyword& k : words)
        if (is(value, k.word)) {
            *out = k.value;
            return true;
        }
    return false;
}

const Keyword ON_OFF[] = {{"on", 1}, {"off", 0}};
const Keyword YES_NO[] = {{"yes", 1}, {"no", 0}};

void set_string(char** dest, const char* value) {
    if (!*value) return;
    char* copy = SDL_strdup(value);
    if (!copy) return;
    SDL_free(*dest);
    *dest = copy;
}

void config_audio_key(const char* name, const char* value) {
    int v;
    if (is(name, "Channels")) {
        static const Keyword w[] = {{"stereo", 2}, {"mono", 1}};
        if (keyword(value, w, &v)) Game_AudioChannels = v;
    } else if (is(name, "Resolution")) {
        static const Keyword w[] = {{"16", AUDIO_S16LSB}, {"8", AUDIO_S8}};
        if (keyword(value, w, &v)) Game_AudioFormat = v;
    } else if (is(name, "Sample_Rate")) {
        if (read_number("Audio_Sample_Rate", value, "any sample rate", Game_AudioRate, &v) != CONFIG_NUMBER_TOO_LARGE &&
            v > 0)
            Game_AudioRate = v;
    } else if (is(name, "Buffer_Size")) {
        if (read_number("Audio_Buffer_Size", value, "any buffer size", Game_AudioBufferSize, &v) !=
                CONFIG_NUMBER_TOO_LARGE &&
            v > 0)
            Game_AudioBufferSize = v;
    } else if (is(name, "Resampling_Quality")) {
        if (read_number("Audio_Resampling_Quality", value, "any resampling quality", Game_ResamplingQuality, &v) !=
                CONFIG_NUMBER_TOO_LARGE &&
            v >= 0)
            Game_ResamplingQuality = v;
    } else if (is(name, "Swap_Channels")) {
        if (keyword(value, YES_NO, &v)) Game_SwapSoundChannels = v;
    } else if (is(name, "MIDI_Subsystem")) {
        static const Keyword w[] = {{"sdl_mixer", 0},     {"wildmidi", 1},  {"bassmidi", 2},
                                    {"adlmidi", 3},       {"nativewindows", 11},
                                    {"alsa", 12},         {"coremidi", 13}, {"mt32-nativewindows", 21},
                                    {"mt32-alsa", 22},    {"mt32-coremidi", 23}};
        if (keyword(value, w, &v)) Game_MidiSubsystem = v;
    } else if (is(name, "SoundFont_Path")) {
        set_string(&Game_SoundFontPath, value);
    } else if (is(name, "MIDI_Device")) {
        set_string(&Game_MidiDevice, value);
    } else if (is(name, "OPL3_Emulator")) {
        static const Keyword w[] = {{"fast", 0}, {"precise", 1}};
        if (keyword(value, w, &v)) Game_OPL3Emulator = v;
    } else if (is(name, "MT32_Delay_Sysex")) {
        if (keyword(value, YES_NO, &v)) Game_MT32DelaySysex = v;
    }
}

void config_display_key(const char* name, const char* value) {
    int v;
    if (is(name, "Enhanced_3D_Rendering")) {
        if (keyword(value, ON_OFF, &v)) Game_UseEnhanced3DEngineNewValue = v;
    } else if (is(name, "MouseCursor")) {
        static const Keyword w[] = {{"normal", 0}, {"minimal", 1}, {"none", 2}};
        if (keyword(value, w, &v)) Game_MouseCursor = v;
    } else if (is(name, "Scaling")) {
        // Advanced output and linear filtering in two bits.
        static const Keyword w[] = {{"basic", 1}, {"basicnb", 0}, {"advanced", 3}, {"advancednb", 2}};
        if (keyword(value, w, &v)) {
            Game_AdvancedScaling = v >> 1;
            Game_ScalingQuality = v & 1;
        }
    } else if (is(name, "AdvancedScaler")) {
        static const Keyword w[] = {{"normal", 1}, {"hqx", 2}, {"xbrz", 3}};
        if (keyword(value, w, &v)) Game_AdvancedScaler = v;
    } else if (is(name, "ScalerFactor")) {
        v = 0;
        const std::string kept = Game_ScaleFactor ? std::to_string(Game_ScaleFactor) : "max";
        if (is(value, "max")) Game_ScaleFactor = 0;
        else if (Config_ReadNumber("Display_ScalerFactor", value, 6, "any scaler factor", kept, &v) !=
                     CONFIG_NUMBER_TOO_LARGE &&
                 v >= 2)
            Game_ScaleFactor = v;
    } else if (is(name, "ExtraScalerThreads")) {
        v = 0;
        const std::string kept = Game_ExtraScalerThreads < 0 ? "auto" : std::to_string(Game_ExtraScalerThreads);
        if (is(value, "auto")) Game_ExtraScalerThreads = -1;
        else if (Config_ReadNumber("Display_ExtraScalerThreads", value, INT_MAX, "any number of threads", kept, &v) !=
                     CONFIG_NUMBER_TOO_LARGE &&
                 v >= 0)
            Game_ExtraScalerThreads = v;
    }
}

void config_screenshot_key(const char* name, const char* value) {
    int v;
    if (is(name, "Format")) {
        static const Keyword w[] = {{"Original", 0}, {"LBM", 1}, {"LBM_pad16", 2},
                                    {"TGA", 3},      {"BMP", 4}, {"PNG", 5}};
        if (keyword(value, w, &v)) Game_ScreenshotFormat = v;
    } else if (is(name, "Enhanced_Resolution")) {
        if (keyword(value, ON_OFF, &v)) Game_ScreenshotEnhancedResolution = v;
    } else if (is(name, "Enabled")) {
        if (keyword(value, YES_NO, &v)) Game_ScreenshotEnabled = v;
    } else if (is(name, "Automatic_Filename")) {
        if (keyword(value, YES_NO, &v)) Game_ScreenshotAutomaticFilename = v;
    }
}

void config_keys_key(const char* name, const char* value) {
    int v;
    if (is(name, "WSAD")) {
        static const Keyword w[] = {{"WSAD", 0}, {"ArrowKeys", 1}};
        if (keyword(value, w, &v)) Game_SwitchWSAD = v;
    } else if (is(name, "ArrowKeys")) {
        static const Keyword w[] = {{"ArrowKeys", 0}, {"WSAD", 1}};
        if (keyword(value, w, &v)) Game_SwitchArrowKeys = v;
    }
}

bool has_prefix(const char* key, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (SDL_strncasecmp(key, prefix, n) != 0) return false;
    *rest = key + n;
    return true;
}

void config_pair(const char* key, const char* value) {
    if (Config_Display(key, value) || Config_Audio(key, value) || Config_Input(key, value)) return;
    const char* rest;
    int v;
    if (is(key, "Sound")) {
        if (keyword(value, ON_OFF, &v)) Game_Sound = v;
    } else if (is(key, "Music")) {
        if (keyword(value, ON_OFF, &v)) Game_Music = v;
    } else if (is(key, "Intro")) {
        if (keyword(value, ON_OFF, &v)) Game_PlayIntro = v;
    } else if (has_prefix(key, "Audio_", &rest)) {
        config_audio_key(rest, value);
    } else if (has_prefix(key, "Display_", &rest)) {
        config_display_key(rest, value);
    } else if (has_prefix(key, "Screenshot_", &rest)) {
        config_screenshot_key(rest, value);
    } else if (has_prefix(key, "Keys_", &rest)) {
        config_keys_key(rest, value);
    }
}

char* trim_spaces(char* s) {
    while (*s == ' ') s++;
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
    return s;
}

void config_line(char* line) {
    char* text = trim_spaces(line);
    if (!*text || *text == '#') return;
    char* eq = std::strchr(text, '=');
    if (!eq) return;
    *eq = 0;
    config_pair(trim_spaces(text), trim_spaces(eq + 1));
}

// Reads the next line's text (up to a line feed or carriage return, at most
// CONFIG_LINE_MAX characters) after skipping line ends; false at end of file.
bool next_line(FILE* f, char* buf) {
    int c;
    do c = std::getc(f);
    while (c == '\n' || c == '\r');
    if (c == EOF) return false;
    size_t n = 0;
    while (c != EOF && c != '\n' && c != '\r') {
        buf[n++] = char(c);
        if (n == CONFIG_LINE_MAX) break;
        c = std::getc(f);
    }
    if (c == '\n' || c == '\r') std::ungetc(c, f);
    buf[n] = 0;
    return true;
}
}  // namespace

ConfigNumber Config_ReadNumber(const char* key, const char* value, int maximum, const char* what,
                               const std::string& kept, int* out) {
    // strtoll with base 0 reads what "%i" reads; beyond its range it gives
    // the range's end (ERANGE) instead of wrapping.
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value, &end, 0);
    if (end == value) {
        *out = 0;
        return CONFIG_NO_NUMBER;
    }
    if (n <= maximum) {
        *out = n < INT_MIN ? INT_MIN : int(n);
        return CONFIG_NUMBER;
    }
    // The number in decimal; one beyond the range as written, its first
    // digits only when there are many.
    std::string number = std::to_string(n);
    if (errno == ERANGE) {
        const char* start = value;
        while (*start == ' ' || (*start >= '\t' && *start <= '\r')) start++;
        constexpr size_t kShown = 40;
        number.assign(start, size_t(end - start) > kShown ? kShown : size_t(end - start));
        if (size_t(end - start) > kShown) number += "...";
    }
    std::fprintf(stderr, "Warning: %s = %s is larger than %s (%d at most); using %s instead\n", key, number.c_str(),
                 what, maximum, kept.c_str());
    return CONFIG_NUMBER_TOO_LARGE;
}

void Game_ReadConfig() {
    FILE* f = std::fopen(Game_ConfigFilename.c_str(), "rt");
    if (!f) {
        std::fprintf(stderr, "Could not open config file: %s\n", Game_ConfigFilename.c_str());
        return;
    }
    std::fprintf(stderr, "Using config file: %s\n", Game_ConfigFilename.c_str());
    static char line[CONFIG_LINE_MAX + 1];
    while (next_line(f, line)) config_line(line);
    std::fclose(f);
}

// ---- SOURCE_PATH -----------------------------------------------------------------------

size_t Game_ReadSourcePath(char* out, size_t out_size) {
    if (!out || out_size == 0) return 0;
    out[0] = 0;
    // Game_fopen takes game addresses and matches the DOS name without regard
    // to case; the name and the mode live in a game-memory block.
    auto* block = static_cast<char*>(x86_malloc(32));
    if (!block) return 0;
    char* name = block;
    char* mode = block + 16;
    std::strcpy(name, "SETUP.INI");
    std::strcpy(mode, "rt");
    const uint32_t file = Game_fopen(Game_ToGame(name), Game_ToGame(mode));
    x86_free(block);
    if (!file) return 0;
    FILE* f = static_cast<FILE*>(Game_FileStream(file));

    // Lines as "%8191[^\n]\n" reads them: up to 8191 characters that are not
    // a line feed (a NUL byte among them); after a line end every blank, tab
    // and further line end is skipped, so a following line starts at its first
    // visible character (the file's first line is taken as it is). The rest of
    // a longer line comes as further chunks, which never name the key.
    constexpr size_t CHUNK = 8191;
    static char line[CHUNK + 1];
    size_t len = 0;
    bool at_line_start = true;
    bool skip_blanks = false;
    int c = f ? std::getc(f) : EOF;
    while (c != EOF && len == 0) {
        if (skip_blanks)
            while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = std::getc(f);
        size_t n = 0;
        while (c != EOF && c != '\n' && n < CHUNK) {
            line[n++] = static_cast<char>(c);
            c = std::getc(f);
        }
        const bool starts_line = at_line_start;
        at_line_start = c == '\n' || c == EOF;
        skip_blanks = c == '\n';
        if (c == '\n') c = std::getc(f);
        if (!starts_line || n < 12 || SDL_strncasecmp(line, "SOURCE_PATH=", 12) != 0) continue;
        if (line[n - 1] == '\r') --n;
        line[n] = 0;
        // The value is a C text: a NUL byte in it ends it.
        size_t vlen = std::strlen(line + 12);
        if (vlen == 0) continue;
        if (out_size < 2) break;
        // Cut so that the value, a backslash and the terminator fit.
        if (vlen > out_size - 2) vlen = out_size - 2;
        std::memcpy(out, line + 12, vlen);
        len = vlen;
        if (len == 0 || out[len - 1] != '\\') out[len++] = '\\';
        out[len] = 0;
    }
    Game_fclose(file);
    return len;
}

std::string Game_DirectoryHostPath() {
    // The cache holds the absolute folder it was built on, or "." for the
    // current directory, which is then the game directory.
    if (Game_CDir.host_path && std::strcmp(Game_CDir.host_path, ".") != 0) return Game_CDir.host_path;
    if (char* cwd = getcwd(nullptr, 0)) {
        std::string path = cwd;
        std::free(cwd);
        return path;
    }
    return Game_Directory.empty() ? "." : Game_Directory;
}
