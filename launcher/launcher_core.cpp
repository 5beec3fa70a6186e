/*
 * Decides whether a chosen directory can be run as the game and hands it to KX-Main.
 * check_game_path is the gate: it finds the game files by listing the directory, takes the source
 * path out of the SETUP.INI text and follows that to a directory on disk, stopping at the first
 * step that fails. An accepted path can be stored and loaded again in a later run. start_game does
 * not repeat the checks, so its caller runs them first. No function keeps state between calls.
 */
#include "launcher_core.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <glib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Calls fn(name) for every entry of dir until it returns true. False when the
// directory cannot be listed.
template <typename Fn>
bool for_each_entry(const std::string& dir, Fn fn) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    // The listing includes "." and "..", and the name may be overwritten by the next readdir, so a
    // callback copies what it wants to keep.
    while (struct dirent* e = ::readdir(d)) {
        if (fn(e->d_name)) break;
    }
    ::closedir(d);
    return true;
}

// Keeps empty parts, so the result has at least one: "" gives one empty part and "a//b" gives "a",
// "", "b".
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

const char* check_message(PathCheck result) {
    switch (result) {
    case PathCheck::ok: return nullptr;
    case PathCheck::empty: return "Game path is empty";
    case PathCheck::missing: return "Game path doesn't exist";
    case PathCheck::no_game_files: return "Game path doesn't contain file VELMOR.EXE and/or file SETUP.INI";
    case PathCheck::no_source_path: return "Source path in file SETUP.INI doesn't exist";
    case PathCheck::too_long: return "Game path is longer than 79 characters";
    }
    return nullptr;
}

bool find_game_files(const std::string& dir, std::string* setup_ini) {
    bool program = false;
    std::string ini;
    // The callback returns false even after a match, so the whole directory is read: the two files
    // may come in any order, and a later spelling of SETUP.INI replaces an earlier one.
    bool listed = for_each_entry(dir, [&](const char* name) {
        std::string full = dir + "/" + name;
        if (g_ascii_strcasecmp(name, "VELMOR.EXE") == 0 && is_regular_file(full)) program = true;
        if (g_ascii_strcasecmp(name, "SETUP.INI") == 0 && is_regular_file(full)) ini = full;
        return false;
    });
    if (!listed || !program || ini.empty()) return false;
    *setup_ini = ini;
    return true;
}

bool source_path_value(const std::string& text, std::string* value) {
    static const std::string key = "SOURCE_PATH=";
    size_t start = 0;
    // A start equal to text.size() is still a legal position and stands for an empty last line.
    // The last pass sets start to size() + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, key.size(), key) == 0 && end - start >= key.size()) {
            std::string v = text.substr(start + key.size(), end - start - key.size());
            for (char& c : v) {
                if (c == '\\') c = '/';
            }
            while (!v.empty() && v.back() == '/') v.pop_back();
            *value = v;
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool resolve_source_path(const std::string& game_dir, const std::string& value) {
    std::vector<std::string> components = split(value, '/');
    // KX-Main refuses data paths that leave the game directory; so does the check.
    for (const std::string& c : components) {
        if (c == "." || c == "..") return false;
    }
    if (is_directory(game_dir + "/" + value)) return true;
    std::string current = game_dir;
    for (const std::string& c : components) {
        std::string next;
        // Each round swaps one component for its spelling on disk, so data/disk1 can reach
        // DATA/Disk1. The first match in listing order is kept, and a plain file of the same name
        // is passed over.
        bool listed = for_each_entry(current, [&](const char* name) {
            if (g_ascii_strcasecmp(name, c.c_str()) != 0 || !is_directory(current + "/" + name)) return false;
            next = current + "/" + name;
            return true;
        });
        if (!listed || next.empty()) return false;
        current = next;
    }
    return true;
}

PathCheck check_game_path(const std::string& path) {
    if (path.empty()) return PathCheck::empty;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathCheck::missing;
    std::string ini;
    if (!find_game_files(path, &ini)) return PathCheck::no_game_files;
    gchar* contents = nullptr;
    gsize length = 0;
    // An unreadable SETUP.INI, text that is not UTF-8 and a missing SOURCE_PATH line share one
    // result with a directory that does not resolve.
    if (!g_file_get_contents(ini.c_str(), &contents, &length, nullptr)) return PathCheck::no_source_path;
    std::string text(contents, length);
    g_free(contents);
    std::string value;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
        !source_path_value(text, &value) || !resolve_source_path(path, value)) {
        return PathCheck::no_source_path;
    }
    // Length is tested last, so a path with several problems is reported for its contents first.
    // size() counts bytes: 79 passes, 80 fails.
    if (path.size() > GAME_PATH_MAX) return PathCheck::too_long;
    return PathCheck::ok;
}

std::string executable_directory() {
    std::vector<char> buf(4096);
    for (;;) {
        // readlink adds no terminating nul and cuts a long target without an error. A count equal
        // to the buffer size may be a cut one, so the buffer doubles, 4096 to 8192, and the call
        // is repeated.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<size_t>(n));
            size_t slash = exe.rfind('/');
            return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string game_path_file() {
    gchar* file = g_build_filename(g_get_user_config_dir(), "kx-velmor", "gamepath.cfg", nullptr);
    std::string result = file;
    g_free(file);
    return result;
}

std::string load_game_path() {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(game_path_file().c_str(), &contents, &length, nullptr)) return "";
    std::string text(contents, length);
    g_free(contents);
    // With an explicit length g_utf8_validate also rejects nul bytes, so c_str() later shows the
    // whole text. Nothing is trimmed: a final newline would be part of the path.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return "";
    return text;
}

bool store_game_path(const std::string& path) {
    std::string file = game_path_file();
    gchar* dir = g_path_get_dirname(file.c_str());
    bool made = g_mkdir_with_parents(dir, 0700) == 0;
    g_free(dir);
    // Written to a temporary file and renamed over the old one.
    return made && g_file_set_contents(file.c_str(), path.data(), static_cast<gssize>(path.size()), nullptr);
}

std::vector<std::string> game_arguments(const std::string& install_dir, const std::string& game_path) {
    return {install_dir + "/" + GAME_PROGRAM, "--game-dir=" + game_path};
}

std::vector<std::string> game_environment(const char* const* environ_in, const std::string& install_dir) {
    static const char key[] = "LD_LIBRARY_PATH=";
    std::vector<std::string> env;
    for (const char* const* e = environ_in; e && *e; ++e) {
        // The minus one drops the terminating nul, so 16 characters are compared, up to and
        // including the equals sign. A longer name such as LD_LIBRARY_PATH_X is kept.
        if (std::strncmp(*e, key, sizeof key - 1) != 0) env.emplace_back(*e);
    }
    env.push_back(key + install_dir);
    return env;
}

int start_game(const std::string& install_dir, const std::string& game_path) {
    std::vector<std::string> args = game_arguments(install_dir, game_path);
    std::vector<std::string> env = game_environment(environ, install_dir);
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of args and env, which must stay alive and unchanged
    // until posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    int rc = posix_spawn_file_actions_addchdir_np(&actions, install_dir.c_str());
    // The game starts with no signal blocked and default handlers, whatever
    // the toolkit set up in the launcher.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these two flags posix_spawn ignores the mask and the default set given above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (rc == 0) rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace launcher
