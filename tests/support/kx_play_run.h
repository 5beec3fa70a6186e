// Test side of the play driver (kx_play.h): a demo game directory written by
// demo_gen in a temporary directory, scenario programs run there as child
// processes, and their "play ..." lines. Tests that use it need demo_gen and
// KX-Main built first (tests/CMakeLists.txt does that for the test_play_* files).
//
//   kx_play_run::GameDir dir;                        // demo_gen into /tmp/kx_play_XXXXXX/game
//   auto r = dir.run("prog_play_saveload", "new_game seed=3");
//   EXPECT_TRUE(r.ok()) << r.log();                  // exit code 1, no failed check, no "fail"
//   EXPECT_EQ(r.value("map"), "300");
//   std::string save = dir.read("SAVES/SAVE.001");  // names in any case
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/case_path.h"
#include "support/child_process.h"

namespace kx_play_run {

struct Result {
    child_process::Result process;
    std::map<std::string, std::string> values;  // "play key=value"
    std::vector<std::string> checks;            // "name ok" / "name FAILED", in order
    std::vector<std::string> fails;             // "play fail ..."
    bool ended = false;                         // "play end ..." seen
    int game_code = -1;                         // the game's exit code from "play end"

    std::string value(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? "" : it->second;
    }
    bool passed(const std::string& check) const {
        for (const std::string& c : checks)
            if (c == check + " ok") return true;
        return false;
    }
    // The run ended on its own with the game's normal exit code, every check
    // passed and no wait failed.
    bool ok(int expected_code = 1) const {
        if (!ended || game_code != expected_code || !fails.empty()) return false;
        for (const std::string& c : checks)
            if (c.size() < 3 || c.compare(c.size() - 3, 3, " ok") != 0) return false;
        return true;
    }
    // The run's output for a failed check's message: whole the first time,
    // so that a run failing several checks prints it once.
    std::string log() const {
        if (log_shown) return "(the run's output is printed above)";
        log_shown = true;
        return "stdout:\n" + process.out + "stderr:\n" + process.err;
    }
    mutable bool log_shown = false;
};

// MEM_STRESS set to `value` while it lives (the stress pass sets it for
// the whole suite), the caller's setting back afterwards.
class StressSetting {
public:
    explicit StressSetting(const char* value) {
        const char* v = std::getenv("MEM_STRESS");
        had_ = v != nullptr;
        if (had_) old_ = v;
        setenv("MEM_STRESS", value, 1);
    }
    ~StressSetting() {
        if (had_) setenv("MEM_STRESS", old_.c_str(), 1);
        else unsetenv("MEM_STRESS");
    }
    StressSetting(const StressSetting&) = delete;
    StressSetting& operator=(const StressSetting&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

class GameDir {
public:
    GameDir() {
        char tmpl[] = "/tmp/kx_play_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        root_ = tmpl;
        dir_ = root_ + "/game";
        const std::string cmd = std::string(kx_build::demo_gen()) + " " + dir_ + " >/dev/null 2>&1";
        ready_ = std::system(cmd.c_str()) == 0;
    }
    ~GameDir() {
        if (!root_.empty() && std::system(("rm -rf '" + root_ + "'").c_str()) != 0) {
        }
    }
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    bool ready() const { return ready_; }
    const std::string& path() const { return dir_; }

    // Runs tests' program prog (a prog_play_* in kx_build::test_bin_dir()) with the words
    // "scenario [seed=N] [watchdog=T] [game words]" in the game directory.
    Result run(const std::string& prog, const std::string& words, int seconds = 60) const {
        Result r;
        r.process = child_process::run(std::string(kx_build::test_bin_dir()) + "/" + prog, words, "", dir_, seconds);
        std::istringstream lines(r.process.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("play ", 0) != 0) continue;
            line = line.substr(5);
            if (line.rfind("check ", 0) == 0) r.checks.push_back(line.substr(6));
            else if (line.rfind("fail ", 0) == 0) r.fails.push_back(line.substr(5));
            else if (line.rfind("end ", 0) == 0) {
                r.ended = true;
                r.game_code = std::atoi(line.c_str() + 4);
            } else if (const size_t eq = line.find('='); eq != std::string::npos)
                r.values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return r;
    }

    // Files of the game directory, their names in any case ("SAVES/SAVE.001").
    std::string read(const std::string& name) const {
        std::ifstream f(case_path::find(dir_, name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return !case_path::find(dir_, name).empty(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }

private:
    std::string root_, dir_;
    bool ready_ = false;
};

// Word `offset` of the game-state block of the saved game `name` (the block
// after the file's 4-byte size, the saved game's name and 8 bytes; the hour
// at 6, the hours without rest at 426) made `value`; false when the file is
// too short to hold it.
inline bool write_saved_game_word(const GameDir& dir, const std::string& name, size_t offset, uint16_t value) {
    std::string save = dir.read(name);
    if (save.size() < 4) return false;
    const size_t at = 4 + size_t(uint8_t(save[0])) + 8 + offset;
    if (save.size() < at + 2) return false;
    save[at] = char(value & 0xFF);
    save[at + 1] = char(value >> 8);
    dir.write(name, save);
    return true;
}

}  // namespace kx_play_run
