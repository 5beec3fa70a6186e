// Fuzz program of the configuration readers: the configuration file, the
// command line and the platform's SOURCE_PATH reader of SETUP.INI. The
// command line and SOURCE_PATH are checked against small models of their
// rules (non-empty option values of any length; the first line that begins
// with SOURCE_PATH= with a non-empty value, lines read as "%8191[^\n]\n"
// reads them); the configuration file must be read without a fault and
// leave the scaled size a size a window can take (0 to 16384).
// See tests/support/fuzz_driver.h.
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "platform/config.h"
#include "platform/display.h"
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
    switch (action % 3) {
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
        std::fflush(stderr);
        const int saved = dup(2);
        dup2(g_null_fd, 2);
        Game_ReadConfig();
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(saved);
        fuzz::check(path == Game_ConfigFilename, "configuration path changed");
        fuzz::check(Display_ConfigWidth >= 0 && Display_ConfigWidth <= DISPLAY_MAX_SCALED_SIZE &&
                        Display_ConfigHeight >= 0 && Display_ConfigHeight <= DISPLAY_MAX_SCALED_SIZE,
                    "scaled size no window can take");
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
            "\x0E" "SOURCE_PATH=\nSOURCE_PATH=F:\\CD"s};
}

std::vector<std::string> fuzz_dictionary() {
    using namespace std::string_literals;
    return {"SOURCE_PATH=", "source_path=", "\r\n", "\n", " ", "\t", "\0"s, "[SYSTEM]", "\\", "=", "#",
            "--config-file=", "--game-dir=", "--config-file", "--game-dir", "Sound", "Music", "Display_Mode",
            "Audio_Sample_Rate", "Display_ScalerFactor", "Display_ScaledWidth", "Display_ScaledHeight", "16384", "16385",
            "Controller_Deadzone", "0x", "-2147483648", "99999999999",
            "yes", "no", "on", "off", "[", "]", std::string(100, 'L')};
}
