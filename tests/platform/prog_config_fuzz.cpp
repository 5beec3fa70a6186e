// Fuzz program of the configuration readers: the configuration file, the
// command line and the platform's SOURCE_PATH reader of SETUP.INI. The
// command line and SOURCE_PATH are checked against small models of their
// rules (non-empty option values of any length; the first line that begins
// with SOURCE_PATH= with a non-empty value, lines read as "%8191[^\n]\n"
// reads them); the configuration file's numeric keys against a model that
// reads numbers of any length without wrapping (a number above what a key
// takes keeps its value), and the scaled size must be one a window can take
// (0 to 16384). The game directory of --game-dir=: a real folder whose full
// path is 900 to 1149 characters long, named by its full or a relative path;
// when start-up takes it, the game's longest path below it
// (XLDLIBS\INITIAL\ and an 8.3 name) must be found there, and when it is
// refused, with one line, that path must be too long for the cache.
// See tests/support/fuzz_driver.h.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/audio.h"
#include "platform/config.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/vfs.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "config";

namespace {

std::string g_dir;
int g_null_fd = -1;

void write_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fuzz::check(fd >= 0, "cannot write a fixture file");
    fuzz::check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    ::close(fd);
}

std::string option_model(const std::vector<std::string>& args, const char* name) {
    const size_t n = std::strlen(name);
    std::string value;
    for (const std::string& a : args) {
        const std::string text = a.c_str();
        if (text.compare(0, n, name) != 0 || text.size() <= n) continue;
        const std::string v = text.substr(n + 1);
        if (!v.empty()) value = v;
    }
    return value;
}

std::string source_model(const std::string& file, size_t out_size) {
    size_t pos = 0;
    bool after_line_end = false;
    while (pos < file.size()) {
        if (after_line_end) {
            pos = file.find_first_not_of(" \t\n\r\v\f", pos);
            if (pos == std::string::npos) break;
        }
        const size_t end = file.find('\n', pos);
        std::string chunk = file.substr(pos, (end == std::string::npos ? file.size() : end) - pos);
        if (chunk.size() > 8191) chunk.resize(8191);
        if (chunk.size() >= 12 && strncasecmp(chunk.c_str(), "SOURCE_PATH=", 12) == 0 && chunk.find('\0') >= 12) {
            if (chunk.back() == '\r') chunk.pop_back();
            std::string value = std::string(chunk.c_str() + 12);
            if (!value.empty()) {
                if (out_size < 2) return "";
                if (value.size() > out_size - 2) value.resize(out_size - 2);
                if (value.empty() || value.back() != '\\') value += '\\';
                return value;
            }
        }
        if (end == std::string::npos) break;
        pos = end + 1;
        after_line_end = true;
    }
    return "";
}

// ---- The numeric keys of the configuration file -----------------------------------

// The values of the keys that take numbers.
struct Numbers {
    long long width = 720, height = 480, rate = 44100, buffer = 4096, quality = 0, factor = 0, threads = -1,
              deadzone = 1000;
    bool operator==(const Numbers&) const = default;
};

constexpr long long kFar = 1LL << 40;  // beyond every key's range

// A number as "%i" reads one, of any length: blanks, a sign, 0x hexadecimal,
// 0-prefixed octal or decimal digits; held up to kFar either way. False
// when there are no digits.
bool model_number(const char* v, long long* out) {
    while (*v == ' ' || (*v >= '\t' && *v <= '\r')) v++;
    const bool negative = *v == '-';
    if (*v == '-' || *v == '+') v++;
    int base = 10;
    auto digit = [](char c, int b) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        return d < b ? d : -1;
    };
    if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X') && digit(v[2], 16) >= 0) {
        base = 16;
        v += 2;
    } else if (v[0] == '0') {
        base = 8;
    }
    if (digit(*v, base) < 0) return false;
    long long n = 0;
    for (; digit(*v, base) >= 0; v++) n = std::min(kFar, n * base + digit(*v, base));
    *out = negative ? -n : n;
    return true;
}

void model_pair(const std::string& key, const std::string& value, Numbers& m) {
    auto is = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };
    long long n = 0;
    const bool read = model_number(value.c_str(), &n);
    if (!read) n = 0;
    const long long int_max = INT_MAX;
    if (is(key, "Display_ScaledWidth") || is(key, "Display_ScaledHeight")) {
        long long& size = is(key, "Display_ScaledWidth") ? m.width : m.height;
        if (read && n <= 16384) size = n < 0 ? 0 : n;
    } else if (is(key, "Audio_Sample_Rate")) {
        if (n > 0 && n <= int_max) m.rate = n;
    } else if (is(key, "Audio_Buffer_Size")) {
        if (n > 0 && n <= int_max) m.buffer = n;
    } else if (is(key, "Audio_Resampling_Quality")) {
        if (n >= 0 && n <= int_max) m.quality = n;
    } else if (is(key, "Display_ScalerFactor")) {
        if (is(value, "max")) m.factor = 0;
        else if (n >= 2 && n <= 6) m.factor = n;
    } else if (is(key, "Display_ExtraScalerThreads")) {
        if (is(value, "auto")) m.threads = -1;
        else if (n >= 0 && n <= int_max) m.threads = n;
    } else if (is(key, "Controller_Deadzone")) {
        if (n >= 0 && n <= int_max) m.deadzone = n;
    }
}

// The file as the reader splits it: line ends skipped, pieces of at most
// 8191 characters (a NUL ends a piece's text), spaces trimmed, # comments,
// key = value at the first "=".
Numbers numbers_model(const std::string& file) {
    Numbers m;
    size_t at = 0;
    for (;;) {
        while (at < file.size() && (file[at] == '\n' || file[at] == '\r')) at++;
        if (at >= file.size()) break;
        size_t end = at;
        while (end < file.size() && file[end] != '\n' && file[end] != '\r' && end - at < 8191) end++;
        std::string line = file.substr(at, end - at);
        at = end;
        line.resize(std::strlen(line.c_str()));
        auto trim = [](std::string t) {
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return t;
        };
        line = trim(line);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        model_pair(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), m);
    }
    return m;
}

Numbers numbers_read() {
    Numbers n;
    n.width = Display_ConfigWidth;
    n.height = Display_ConfigHeight;
    n.rate = Game_AudioRate;
    n.buffer = Game_AudioBufferSize;
    n.quality = Game_ResamplingQuality;
    n.factor = Game_ScaleFactor;
    n.threads = Game_ExtraScalerThreads;
    n.deadzone = Input_ControllerDeadzone;
    return n;
}

// ---- The game directory --------------------------------------------------------------

// Runs `run` with standard error going to fd.
template <class F>
void with_stderr(int fd, F run) {
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
}

// Standard error of `run` into a file, read back.
template <class F>
std::string error_output(F run) {
    const std::string path = g_dir + "/stderr.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fuzz::check(fd >= 0, "cannot capture standard error");
    with_stderr(fd, run);
    ::close(fd);
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The cache built on the fixture folder again, as the other cases use it.
void rebuild_cache() {
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
}

// A folder under g_dir whose full path has `length` characters (g_dir's
// own length at least), with XLDLIBS/INITIAL/ABCDEFGH.XLD in it, named by
// --game-dir= with its full path or, from g_dir, a relative one.
void game_directory(size_t length, bool relative) {
    std::string full = g_dir;
    while (full.size() < length) {
        const size_t rest = length - full.size();  // with the "/"
        size_t part = std::min<size_t>(200, rest - 1);
        if (rest - 1 - part == 1) part--;  // a single character left would be a "/" alone
        full += "/" + std::string(part, 'd');
        fuzz::check(mkdir(full.c_str(), 0755) == 0, "folder not made");
    }
    fuzz::check(full.size() == length, "folder length missed");
    const std::string longest = "/XLDLIBS/INITIAL/ABCDEFGH.XLD";
    fuzz::check(mkdir((full + "/XLDLIBS").c_str(), 0755) == 0 && mkdir((full + "/XLDLIBS/INITIAL").c_str(), 0755) == 0,
                "game folders not made");
    write_file(full + longest, "x");
    std::string arg = "--game-dir=" + (relative ? full.substr(g_dir.size() + 1) : full);
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_dir.c_str()) == 0, "fixture folder not entered");
    char* argv[] = {arg.data(), nullptr};
    Game_ParseArguments(1, argv);
    bool taken = false;
    const std::string err = error_output([&] { taken = Game_InitFileCache(); });
    fuzz::check(chdir(cwd) == 0, "start folder not entered again");
    if (taken) {
        static char host[VFS_PATH_BUFFER];
        fuzz::check(err.empty(), "a taken game directory reported");
        fuzz::check(vfs_get_real_name("C:\\XLDLIBS\\INITIAL\\ABCDEFGH.XLD", host, nullptr) == VFS_FOUND &&
                        host == full + longest,
                    "a taken game directory leaves the game's longest path out of reach");
    } else {
        fuzz::check(full.size() + longest.size() > VFS_PATH_MAX, "a game directory refused whose paths fit");
        fuzz::check(err.rfind("Error: Game directory path too long", 0) == 0 && err.find('\n') == err.size() - 1,
                    "a refused game directory without its one line");
    }
    const auto remove = [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); };
    fuzz::check(nftw((g_dir + "/" + full.substr(g_dir.size() + 1, full.find('/', g_dir.size() + 1) - g_dir.size() - 1))
                         .c_str(),
                     remove, 16, FTW_DEPTH | FTW_PHYS) == 0,
                "game folder not removed");
    rebuild_cache();
    Game_Directory.clear();
}

}  // namespace

void fuzz_setup() {
    char tmpl[] = "/tmp/kx_configfuzz_XXXXXX";
    fuzz::check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_dir = tmpl;
    write_file(g_dir + "/SETUP.INI", "");  // in the cache from the start
    char cwd[PATH_MAX];
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
    g_null_fd = ::open("/dev/null", O_WRONLY);
}

void fuzz_teardown() {
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    ::close(g_null_fd);
    const std::string cmd = "rm -rf '" + g_dir + "'";
    fuzz::check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t action = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (action % 4) {
    case 0: {  // the command line: arguments split at NUL bytes
        std::vector<std::string> args;
        size_t at = 0;
        while (at <= text.size() && args.size() < 16) {
            size_t end = text.find('\0', at);
            if (end == std::string::npos) end = text.size();
            args.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Game_ParseArguments(static_cast<int>(args.size()), argv.data());
        fuzz::check(option_model(args, "--config-file") == Game_ConfigFilename, "configuration path differs");
        fuzz::check(option_model(args, "--game-dir") == Game_Directory, "game directory differs");
        break;
    }
    case 1: {  // the configuration file (its report goes to standard error)
        const std::string path = g_dir + "/fuzz.cfg";
        write_file(path, text);
        Game_ConfigFilename = path;
        Init_Display();
        Init_Audio();
        Init_Input();
        with_stderr(g_null_fd, Game_ReadConfig);
        fuzz::check(path == Game_ConfigFilename, "configuration path changed");
        fuzz::check(Display_ConfigWidth >= 0 && Display_ConfigWidth <= DISPLAY_MAX_SCALED_SIZE &&
                        Display_ConfigHeight >= 0 && Display_ConfigHeight <= DISPLAY_MAX_SCALED_SIZE,
                    "scaled size no window can take");
        fuzz::check(numbers_read() == numbers_model(text), "a number read otherwise than its rule says");
        break;
    }
    case 3: {  // --game-dir= of a real folder: its full path's length, and the way it is named
        const size_t length = 900 + (text.size() >= 2 ? (uint8_t(text[0]) | uint8_t(text[1]) << 8) % 250 : 0);
        if (length > g_dir.size() + 2) game_directory(length, (action >> 2) & 1);
        break;
    }
    default: {  // SETUP.INI as the platform reads SOURCE_PATH from it
        write_file(g_dir + "/SETUP.INI", text);
        const size_t out_size = 1 + (action >> 2) % 300;
        std::vector<char> out(out_size + 8, '#');
        const size_t len = Game_ReadSourcePath(out.data(), out_size);
        for (size_t i = out_size; i < out.size(); ++i) fuzz::check(out[i] == '#', "written past the buffer");
        fuzz::check(len == std::strlen(out.data()), "length differs from the text");
        fuzz::check(source_model(text, out_size) == out.data(), "SOURCE_PATH differs from the line rules");
        break;
    }
    }
}

std::vector<std::string> fuzz_seeds() {
    using namespace std::string_literals;
    return {"\x00prog\0--config-file=my.cfg\0--game-dir=Game"s,
            "\x01" "Display_Mode = Fullscreen\nSound = off\nAudio_Sample_Rate = 44100\n[Main]\nIntro = no\n"s,
            "\x01" "Display_ScalerFactor = 0x7fffffff\nController_Deadzone = -5\nScreenshot_Format = PNG\n"s,
            "\x01" "Display_ScaledWidth = 99999\nDisplay_ScaledHeight = 16384\ndisplay_scaledheight=-0x4001\n"s,
            "\x00prog\0--game-dir=/"s + std::string(300, 'g') + "\0--config-file=c"s,
            "\x02[SYSTEM]\nLANGUAGE=1\nSOURCE_PATH=D:\\GAME\r\n"s,
            "\x06" "A\0\nSOURCE_PATH=D:\\X\n"s,
            "\x0A" "DEMO=0\n \t SOURCE_PATH=C:\\I\n"s,
            "\x0E" "SOURCE_PATH=\nSOURCE_PATH=F:\\CD"s,
            "\x01" "Display_ScaledWidth = 4294968096\nAudio_Sample_Rate = -4294923196\nController_Deadzone = 0x1p\n"s,
            "\x01" "Display_ScaledHeight = " + std::string(10000, '9') + "\nAudio_Buffer_Size=+0x100000400\n",
            "\x01" "Display_ScalerFactor = 4294967300\nDisplay_ExtraScalerThreads=\t-0\nAudio_Resampling_Quality=08\n"s,
            "\x03\xe2\x00"s,   // 900 + 226 = 1126 characters, by its full path
            "\x07\x5e\x00"s,   // 994, relatively
            "\x03\x5f\x00"s};  // 995
}

std::vector<std::string> fuzz_dictionary() {
    using namespace std::string_literals;
    return {"SOURCE_PATH=", "source_path=", "\r\n", "\n", " ", "\t", "\0"s, "[SYSTEM]", "\\", "=", "#",
            "--config-file=", "--game-dir=", "--config-file", "--game-dir", "Sound", "Music", "Display_Mode",
            "Audio_Sample_Rate", "Display_ScalerFactor", "Display_ScaledWidth", "Display_ScaledHeight", "16384", "16385",
            "Controller_Deadzone", "0x", "-2147483648", "99999999999", "4294967296", "18446744073709551617",
            "Audio_Buffer_Size", "Audio_Resampling_Quality", "Display_ExtraScalerThreads", "auto", "max", "+", "-",
            "yes", "no", "on", "off", "[", "]", std::string(100, 'L')};
}
