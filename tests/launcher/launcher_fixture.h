// Temporary directories, game directories and the stand-in's record for the
// launcher's tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace launcher_test {

namespace fs = std::filesystem;

// A fresh directory under /tmp, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kxl_XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game directory that passes every check: VELMOR.EXE, SETUP.INI whose
// SOURCE_PATH is CD, and the directory CD.
inline void make_game_dir(const std::string& dir) {
    write_file(dir + "/VELMOR.EXE", "MZ");
    write_file(dir + "/SETUP.INI", "[SYSTEM]\r\nLANGUAGE=ENGLISH\r\nSOURCE_PATH=CD\\\r\n");
    fs::create_directories(dir + "/CD");
}

// The stand-in's record split into its fields; empty when none came within
// the time limit.
inline std::vector<std::string> wait_for_record(const std::string& path, double seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > until) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string bytes = read_file(path);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(bytes.substr(start, end - start));
    }
    return fields;
}

}  // namespace launcher_test
