// Fuzz program of SETUP.INI: Read_setup_value against a model of its line
// rules (198-character reads, blanks dropped before the text and ending it,
// section headers matched over their own length, exact keys), the writer
// (a value written reads back; a refused write leaves the file's bytes, no
// TMP.INI and one report on the error stack, which the same refusal met
// again does not repeat), and Add_source_directory (at most two data directories, each a
// terminated path without a final backslash, the current directory in the
// tree). See tests/support/fuzz_driver.h.
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include "platform/clib_file.h"
#include "platform/vfs.h"
#include "src/game_errors.h"
#include "src/setup_ini.h"
#include "src/xftypes.h"
#include "support/fuzz_driver.h"
#include "zk/dos.h"
#include "zk/error.h"

// Each input becomes the whole of SETUP.INI in a temporary game directory, and its first five
// bytes pick one of three checks: a read compared with model_read, a write that is read back, or a
// call of Add_source_directory. fuzz_setup builds that directory and starts the DOS, error and
// file type modules once; fuzz_teardown takes them down. In between, fuzz_one rewrites the file
// and runs one check on it. The error stack and the current directory outlive an input, so
// fuzz_one sets the directory first and clears the stack last.
const char kFuzzName[] = "setup_ini";

namespace {

std::string g_dir;

// The names probe the header rule: a header [S] opens SYSTEM and [SYSTEM] opens SYSTEMX, but
// [SYSTEMX] does not open SYSTEM.
const char* const kSections[] = {"SYSTEM", "VELMOR", "OTHER", "", "S", "SYSTEMX", "velmor"};
const char* const kKeys[] = {"LANGUAGE", "SOURCE_PATH", "MIDI_VOLUME", "SAVED_GAME_NR", "", "X", "MIDI"};
const char* const kValues[] = {"1", "77", "", "ENGLISH", "C:\\SRC", "a=b",
                               "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"};

std::string host_of(const char* dos) {
    char host[VFS_PATH_BUFFER];
    vfs_get_real_name(dos, host, nullptr);
    return host;
}

std::string read_file(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    // A missing file must differ from an empty one, which gives "".
    if (fd < 0) return "<missing>";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    // O_TRUNC matters because the file is reused: a short input must not keep the tail of a longer
    // one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    fuzz::check(fd >= 0, "cannot write SETUP.INI");
    fuzz::check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write");
    ::close(fd);
}

// The SETUP.INI reports on the error stack (code 29), and whether two of
// them are the same (code and line).
int setup_reports(bool* repeated) {
    int n = 0;
    *repeated = false;
    std::vector<uint16_t> lines;
    for (uint16_t i = 0; i < ERROR_num_errors; ++i) {
        GameErrorRecord r;
        std::memcpy(&r, ERROR_stack[i].data, sizeof r);
        if (r.code != GAME_ERR_SETUP_INI) continue;
        n++;
        for (uint16_t l : lines) *repeated = *repeated || l == r.line;
        lines.push_back(r.line);
    }
    return n;
}

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Returns the first matching key's value, cut to fit size bytes with its terminator. The size must
// be at least 1, as size - 1 would wrap at 0.
bool model_read(const std::string& file, const std::string& section, const std::string& key, size_t size,
                std::string* value) {
    size_t pos = 0;
    // Set by the matching header, so that the next header ends the search. The key test below does
    // not consult it.
    bool inside = false;
    while (pos < file.size()) {
        std::string chunk;
        // A longer line is taken in pieces, each treated as a line of its own: 300 characters and
        // a newline become reads of 198 and 103.
        while (pos < file.size() && chunk.size() < 198) {
            const char c = file[pos++];
            chunk += c;
            if (c == '\n') break;
        }
        // Going through c_str cuts the piece at its first zero byte, while pos has already passed
        // the whole piece.
        const std::string text = chunk.c_str();
        size_t b = 0;
        while (b < text.size() && is_blank(text[b])) ++b;
        // The text stops at the first blank after its start: "DIGI_VOLUME=100 percent" gives the
        // value "100", and "MIDI = 5" is the key MIDI with an empty value.
        size_t e = b;
        while (e < text.size() && !is_blank(text[e])) ++e;
        const std::string line = text.substr(b, e - b);
        if (line.empty()) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // This holds for any second header, even "[]" or the same name again.
            if (inside) return false;
            const std::string name = line.substr(1, line.size() - 2);
            // An empty name would compare zero characters and so match every section, hence the
            // test before it.
            if (!name.empty() && strncasecmp(name.c_str(), section.c_str(), name.size()) == 0) inside = true;
            continue;
        }
        const size_t eq = line.find('=');
        // Without '=' eq is npos and the whole line is the key; it counts as found, with an empty
        // value.
        const std::string k = line.substr(0, eq);
        if (k.size() == key.size() && strncasecmp(k.c_str(), key.c_str(), k.size()) == 0) {
            *value = eq == std::string::npos ? "" : line.substr(eq + 1);
            // With size 4, "ENGLISH" becomes "ENG".
            if (value->size() > size - 1) value->resize(size - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

void fuzz_setup() {
    char tmpl[] = "/tmp/kx_setupfuzz_XXXXXX";
    fuzz::check(mkdtemp(tmpl) != nullptr, "no temporary directory");
    g_dir = tmpl;
    write_file(g_dir + "/SETUP.INI", "");
    mkdir((g_dir + "/SRC").c_str(), 0755);
    mkdir((g_dir + "/SRC/XLDLIBS").c_str(), 0755);
    mkdir((g_dir + "/EMPTY").c_str(), 0755);
    char cwd[PATH_MAX];
    // vfs_init runs with the game directory as the host's current directory, after the tree is
    // made; the old directory is then restored for the rest of the program.
    fuzz::check(getcwd(cwd, sizeof cwd) && chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0,
                "cache not built");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    fuzz::check(DOS_Init() == 1, "DOS_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
    Add_game_directory();
}

void fuzz_teardown() {
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    fuzz::check(std::system(cmd.c_str()) == 0, "temporary directory not removed");
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 5) return;
    // The divisor 7 is the length of all three tables and must change with them.
    const char* section = kSections[data[1] % 7];
    const char* key = kKeys[data[2] % 7];
    const uint16_t buf_size = data[3];
    const char* new_value = kValues[data[4] % 7];
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
    vfs_set_current_dir("C:\\");
    const std::string setup = host_of("C:\\SETUP.INI");
    write_file(setup, text);

    switch (data[0] % 3) {
    case 0: {
        // buf_size is at most 255, so at least 45 '#' bytes always remain behind it to show an
        // overrun.
        char value[300];
        std::memset(value, '#', sizeof value);
        const int found = Read_setup_value(section, key, value, buf_size);
        for (size_t i = buf_size; i < sizeof value; ++i) fuzz::check(value[i] == '#', "value written past its size");
        std::string want;
        // Size 0 is kept from the model; for it only the untouched '#' bytes are checked.
        const bool model = buf_size > 0 && model_read(text, section, key, buf_size, &want);
        if (buf_size > 0) {
            fuzz::check(found == (model ? 1 : 0), "found differs from the line rules");
            if (found) fuzz::check(want == value, "value differs from the line rules");
        }
        break;
    }
    case 1: {
        // Bit 7 of the fourth byte puts a folder where TMP.INI goes: the copy
        // cannot be made, as in a game folder that cannot be written.
        const bool blocked = data[3] & 0x80;
        const std::string temp = g_dir + "/TMP.INI";
        if (blocked) fuzz::check(mkdir(temp.c_str(), 0755) == 0, "no folder in TMP.INI's place");
        const int written = Write_setup_value(section, key, new_value);
        if (blocked) fuzz::check(!written, "written without its copy");
        else fuzz::check(read_file(host_of("C:\\TMP.INI")) == "<missing>", "TMP.INI left behind");
        // A write may also be refused when nothing blocks it, and the same rules then apply.
        if (!written) {
            fuzz::check(read_file(host_of("C:\\SETUP.INI")) == text, "a refused write changed SETUP.INI");
            bool repeated = false;
            const int reports = setup_reports(&repeated);
            fuzz::check(reports >= 1 && !repeated, "a refused write not reported once");
            for (int again = 0; again < 3; ++again)
                fuzz::check(!Write_setup_value(section, key, new_value), "the same write taken the second time");
            // The stack is compared with the count after the first refusal, so three more refusals
            // must add nothing.
            fuzz::check(setup_reports(&repeated) == reports && !repeated, "the same refusal reported again");
        } else {
            char value[256];
            fuzz::check(Read_setup_value(section, key, value, sizeof value) == 1, "a written key is not found");
            fuzz::check(std::strcmp(value, new_value) == 0, "a written value does not read back");
        }
        // rmdir fails on a folder that is not empty, so this also shows that nothing was put
        // inside. The next blocked input needs the name free for its own mkdir.
        if (blocked) fuzz::check(rmdir(temp.c_str()) == 0, "the folder in TMP.INI's place not removed");
        break;
    }
    default: {
        // Rebuilds the list with the game directory alone, so that a source directory of an
        // earlier input is not counted.
        Reset_file_types();
        Add_game_directory();
        const int r = Add_source_directory();
        fuzz::check(r == 0 || r == 1, "result out of range");
        fuzz::check(Data_directory_count >= 1 && Data_directory_count <= 2, "directory count out of range");
        for (uint16_t i = 0; i < Data_directory_count; ++i) {
            const char* d = Data_directories[i];
            // The bound turns a missing terminator into len == DATA_PATH_SIZE instead of a read
            // past the array.
            const size_t len = strnlen(d, DATA_PATH_SIZE);
            fuzz::check(len < DATA_PATH_SIZE, "directory not terminated");
            if (i == 1) fuzz::check(len > 0 && d[len - 1] != '\\', "source directory empty or ends in a backslash");
        }
        // Compares only the first g_dir.size() characters, so the game directory itself passes as
        // well as what lies below it.
        fuzz::check(std::string(vfs_get_current_dir()->host_path).compare(0, g_dir.size(), g_dir) == 0,
                    "current directory outside the game directory");
        break;
    }
    }
    // setup_reports counts the whole stack, so reports left here would be counted for the next
    // input.
    ERROR_ClearStack();
}

std::vector<std::string> fuzz_seeds() {
    using namespace std::string_literals;
    const std::string sample =
        "[SYSTEM]\nLANGUAGE=ENGLISH\n  demo=0   ; not a demo\nmidi_volume=77\n\n[VELMOR]\n\t3D_WINDOW_SIZE=2\n"
        "DIGI_VOLUME=100 percent\nMIDI=5\nSAVED_GAME_NRX=9\nSAVED_GAME_NR\n[OTHER]\r\nCOMBAT_DETAIL_LEVEL=3\r\n";
    // The long line appended in place: of a sum of temporaries GCC 12 takes
    // a copy for one past the first temporary's end (-Warray-bounds).
    std::string long_line = "\x01\x05\x04\x40\x06"s;
    long_line.append(300, 'x');
    long_line.append("\n[S]\nX=1\n");
    // The s suffix keeps the zero bytes among the five choice bytes. In the fourth seed 0xC0 has
    // bit 7 set and blocks TMP.INI, while the 0x40 of the second leaves it free.
    return {"\x00\x00\x00\x40\x00"s + sample, "\x01\x01\x02\x40\x01"s + sample, "\x02\x00\x01\x40\x04"s + sample,
            "\x01\x01\x03\xC0\x00"s + sample,
            "\x02\x00\x01\x40\x00[SYSTEM]\nSOURCE_PATH=C:\\SRC\\\n"s,
            "\x00\x00\x01\x02\x00[SYSTEM]\n  \tSOURCE_PATH=C:\\EMPTY\n"s, long_line};
}

std::vector<std::string> fuzz_dictionary() {
    using namespace std::string_literals;
    return {"[SYSTEM]", "[VELMOR]", "[OTHER]", "[]", "[S]", "SOURCE_PATH=", "LANGUAGE=", "MIDI_VOLUME=",
            "SAVED_GAME_NR", "=", "\n", "\r\n", " ", "\t", "\0"s, "C:\\SRC", "C:\\EMPTY", "..\\", "\\",
            std::string(198, 'k'), "[", "]"};
}
