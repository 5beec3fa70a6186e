// The KX-Main process as a whole: prog_process runs as a child process with a
// game main chosen by KX_PROG_MODE; the tests check its exit code and its
// standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "support/build_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child process with its standard output and error on pipes.
class Child {
public:
    Child(const std::string& dir, const std::vector<std::string>& args,
          const std::vector<std::string>& env_extra) {
        const std::string prog = std::string(kx_build::test_bin_dir()) + "/prog_process";
        // Settings of the child, later ones replacing earlier ones of the same name.
        std::vector<std::string> settings{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                          // The child's own exit code is under test: no leak report.
                                          "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=0:handle_sigill=1"};
        settings.insert(settings.end(), env_extra.begin(), env_extra.end());
        auto name_of = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
        std::vector<std::string> envs;
        for (char** e = environ; *e; e++) {
            const std::string entry = *e;
            bool replaced = std::strncmp(*e, "KX_PROG_", 8) == 0;
            for (const auto& s : settings) replaced = replaced || name_of(s) == name_of(entry);
            if (!replaced) envs.push_back(entry);
        }
        for (size_t i = 0; i < settings.size(); i++) {
            bool later = false;
            for (size_t j = i + 1; j < settings.size(); j++) later = later || name_of(settings[j]) == name_of(settings[i]);
            if (!later) envs.push_back(settings[i]);
        }
        std::vector<std::string> argv_s{prog};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : envs) envp.push_back(s.data());
        envp.push_back(nullptr);

        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(prog.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits until the child's standard output holds text.
    bool wait_for_output(const char* text, int timeout_ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out_text_.find(text) == std::string::npos) {
            if (Clock::now() >= end) return false;
            pump(20);
        }
        return true;
    }

    void signal(int sig) { kill(pid_, sig); }

    // The exit code (or -1000 - signal, or -2000 on timeout).
    int wait(int timeout_ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            pump(5);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                pump(0);
                while (pump(0)) {
                }
                if (err_text_.find("Sanitizer") != std::string::npos) ADD_FAILURE() << err_text_;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return -1000 - WTERMSIG(status);
            }
            if (Clock::now() >= end) return -2000;
        }
    }

    const std::string& err() const { return err_text_; }

private:
    // Reads what is there on both pipes; true when something was read.
    bool pump(int timeout_ms) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, timeout_ms) <= 0) return false;
        bool any = false;
        char buf[4096];
        for (int i = 0; i < 2; i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out_text_ : err_text_).append(buf, size_t(n));
                any = true;
            }
        }
        return any;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    std::string out_text_, err_text_;
};

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kx_process_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // silent.cfg: no sound and no music. Opening and closing the audio device
    // costs most of a child's run; tests that are not about audio use it.
    void write_silent_config() {
        FILE* f = std::fopen((dir_ + "/silent.cfg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("Sound = off\nMusic = off\n", f);
        std::fclose(f);
    }
    std::string dir_;
};

// Exit code of a process that returns code from main.
int exit_code(int code) { return code & 0xFF; }

// The limit of every wait for a child: only a child that hangs reaches it,
// not one on a loaded machine (a start there has taken 2.4 s, a sanitized
// child's leak scan at exit 3.7 s).
const int kHangMs = 60000;

TEST_F(ProcessTest, GameMainResultIsTheExitCode) {
    Child c(dir_, {}, {"KX_PROG_MODE=return7"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 7);
    EXPECT_NE(c.err().find("argv ok\n"), std::string::npos) << c.err();
    // Without a configuration file the defaults are used, and this is said.
    EXPECT_NE(c.err().find("Could not open config file: Velmor.cfg\n"), std::string::npos) << c.err();
    EXPECT_EQ(c.err().find("Error"), std::string::npos) << c.err();
}

TEST_F(ProcessTest, GameExitFromDeepInsideEndsWithItsCodeAndRunsNothingAfter) {
    Child c(dir_, {}, {"KX_PROG_MODE=exit5"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 5);
    EXPECT_EQ(c.err().find("after exit"), std::string::npos) << c.err();
    // Every frame between the exit and the return point was unwound.
    EXPECT_NE(c.err().find("unwound 21\n"), std::string::npos) << c.err();
}

TEST_F(ProcessTest, StopOfTheGameThreadEndsWithOne) {
    Child c(dir_, {}, {"KX_PROG_MODE=stop"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 1);
}

TEST_F(ProcessTest, FlipsAndPresentsWithAWindowThenEndsNormally) {
    Child c(dir_, {}, {"KX_PROG_MODE=flip"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 3) << c.err();
}

// The audio device opens on the dummy driver; music needs a MIDI path that
// starts (a plug-in subsystem without its plug-in leaves music off).
TEST_F(ProcessTest, AudioFollowsTheConfigurationAndTheDevice) {
    struct Row {
        const char* config;
        const char* state;
    };
    const Row rows[] = {
        {"", "sound 1 music 0 volumes 127 0\n"},
        {"Audio_MIDI_Subsystem = sdl_mixer\n", "sound 1 music 1 volumes 127 127\n"},
        {"Sound = off\nAudio_MIDI_Subsystem = sdl_mixer\n", "sound 0 music 1 volumes 0 127\n"},
        {"Sound = off\nMusic = off\n", "sound 0 music 0 volumes 0 0\n"},
    };
    for (const Row& r : rows) {
        FILE* f = std::fopen((dir_ + "/Velmor.cfg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(r.config, f);
        std::fclose(f);
        Child c(dir_, {}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 7);
        EXPECT_NE(c.err().find(r.state), std::string::npos) << r.config << c.err();
    }
}

TEST_F(ProcessTest, EventLoopQueuesOnlyWhatTheGameMayReceive) {
    Child c(dir_, {}, {"KX_PROG_MODE=events"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 0) << c.err();
}

// The configuration file is found relative to the current directory, SETUP.INI
// in the game directory; a game directory that cannot be entered ends start-up.
TEST_F(ProcessTest, ArgumentsNameTheConfigurationFileAndGameDirectory) {
    auto write = [](const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    write(dir_ + "/my.cfg", "Sound = off\n");
    write(dir_ + "/SETUP.INI", "SOURCE_PATH=D:\\CWD\n");
    ASSERT_EQ(mkdir((dir_ + "/Game").c_str(), 0755), 0);
    write(dir_ + "/Game/setup.ini", "source_path=D:\\GAME\n");
    {
        Child c(dir_, {"--config-file=my.cfg", "--game-dir=Game"}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 7);
        EXPECT_NE(c.err().find("Using config file: my.cfg\n"), std::string::npos) << c.err();
        EXPECT_NE(c.err().find("sound 0 "), std::string::npos) << c.err();
        EXPECT_NE(c.err().find("cdpath <D:\\GAME\\>\n"), std::string::npos) << c.err();
    }
    {
        Child c(dir_, {}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 7);
        EXPECT_NE(c.err().find("cdpath <D:\\CWD\\>\n"), std::string::npos) << c.err();
    }
    // Host paths of any length (the game's 80-byte buffers hold DOS names).
    const std::string deep = dir_ + "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    write(deep + "/long.cfg", "Sound = off\n");
    write(deep + "/setup.ini", "source_path=D:\\DEEP\n");
    {
        Child c(dir_, {"--config-file=" + deep + "/long.cfg", "--game-dir=" + deep}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 7);
        EXPECT_NE(c.err().find("Using config file: " + deep + "/long.cfg\n"), std::string::npos) << c.err();
        EXPECT_NE(c.err().find("sound 0 "), std::string::npos) << c.err();
        EXPECT_NE(c.err().find("cdpath <D:\\DEEP\\>\n"), std::string::npos) << c.err();
    }
    // A game directory that cannot be entered ends start-up with a message.
    for (const std::string& bad : {dir_ + "/missing", dir_ + "/SETUP.INI"}) {
        Child c(dir_, {"--game-dir=" + bad}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 1) << c.err();
        EXPECT_NE(c.err().find("Error: Couldn't enter game directory: " + bad + "\n"), std::string::npos)
            << c.err();
    }
}

// A game directory whose full path leaves the game's own paths no room is
// refused at start with one line that names the limit: the file-name
// cache's host paths hold 1023 characters, and the game forms paths of up
// to 29 below its directory ("/XLDLIBS/INITIAL/" and an 8.3 name). A path
// of 994 characters is taken; one more is refused, named by its full path
// or by a relative one, and so is one too long for the host to enter.
TEST_F(ProcessTest, AGameDirectoryTooLongForTheGamesOwnPathsIsRefused) {
    const size_t limit = 1023 - std::strlen("/XLDLIBS/INITIAL/NNNNNNNN.EEE");
    ASSERT_EQ(limit, 994u);
    // Folders of 200 characters below dir_, the last one making up the rest.
    std::string fits = dir_;
    while (fits.size() + 201 < limit) {
        fits += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(fits.c_str(), 0755), 0);
    }
    fits += "/" + std::string(limit - fits.size() - 1, 'e');
    ASSERT_EQ(fits.size(), limit);
    ASSERT_EQ(mkdir(fits.c_str(), 0755), 0);
    {
        Child c(dir_, {"--game-dir=" + fits}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 7) << c.err();
    }
    const std::string longer = fits + "e";
    ASSERT_EQ(rename(fits.c_str(), longer.c_str()), 0);
    const std::string refused = "Error: Game directory path too long (995 characters, at most 994): " + longer + "\n";
    for (const std::string& named : {longer, longer.substr(dir_.size() + 1)}) {
        Child c(dir_, {"--game-dir=" + named}, {"KX_PROG_MODE=return7"});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), 1);
        EXPECT_EQ(c.err(), refused);
    }
    const std::string beyond_the_host = dir_ + "/" + std::string(5000, 'x');
    Child c(dir_, {"--game-dir=" + beyond_the_host}, {"KX_PROG_MODE=return7"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 1);
    EXPECT_EQ(c.err(), "Error: Game directory path too long (" + std::to_string(beyond_the_host.size()) +
                           " characters, at most 994): " + beyond_the_host + "\n");
}

// Closing the window (SDL_QUIT, here by SIGTERM, which SDL turns into one) at
// any moment ends the process with 1: in waits, and while the game thread
// waits for window requests that flips hold back. A quit that is not served
// leaves a thread waiting for ever; the wait's limit, far beyond what a
// loaded machine and a sanitized child's leak scan at exit take, catches it.
TEST_F(ProcessTest, QuitAtRandomMomentsEndsWithOne) {
    write_silent_config();
    std::mt19937 rng(12345);
    for (const char* mode : {"wait", "windows"}) {
        for (int round = 0; round < 12; round++) {
            // The first round of each mode has sound and music, the others
            // go without.
            std::vector<std::string> args;
            if (round > 0) args.push_back("--config-file=silent.cfg");
            Child c(dir_, args, {std::string("KX_PROG_MODE=") + mode});
            ASSERT_TRUE(c.started());
            ASSERT_TRUE(c.wait_for_output("ready", kHangMs)) << mode << ": " << c.err();
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 150));
            c.signal(SIGTERM);
            ASSERT_EQ(c.wait(kHangMs), 1) << mode << " round " << round << ": " << c.err();
        }
    }
}

// The quit reaches the main thread before a window request of the game thread:
// the main thread still serves the request, so neither waits for the other
// (unserved, the game thread would wait for ever and the process never end).
TEST_F(ProcessTest, WindowRequestAfterAQuitIsServed) {
    write_silent_config();
    for (int round = 0; round < 5; round++) {
        Child c(dir_, {"--config-file=silent.cfg"}, {"KX_PROG_MODE=quitwin"});
        ASSERT_TRUE(c.started());
        ASSERT_EQ(c.wait(kHangMs), 1) << "round " << round << ": " << c.err();
    }
}

// The flip thread ends before the window (and what the conversion writes) goes.
TEST_F(ProcessTest, QuitDuringAConversionKeepsTheWindowUntilItEnds) {
    Child c(dir_, {}, {"KX_PROG_MODE=quitflip"});
    ASSERT_TRUE(c.started());
    EXPECT_EQ(c.wait(kHangMs), 1) << c.err();
    EXPECT_EQ(c.err().find("FAIL"), std::string::npos) << c.err();
}

TEST_F(ProcessTest, SecondQuitEndsAGameThatNeverStops) {
    Child c(dir_, {}, {"KX_PROG_MODE=stuck"});
    ASSERT_TRUE(c.started());
    ASSERT_TRUE(c.wait_for_output("ready", kHangMs)) << c.err();
    // SDL turns signals that come before its next look into one quit: the
    // quit is asked again until the process ends, which takes a second one
    // that came after the first.
    int code = -2000;
    for (int waited = 0; code == -2000 && waited < kHangMs; waited += 200) {
        c.signal(SIGTERM);
        code = c.wait(200);
    }
    EXPECT_EQ(code, 1);
}

struct FailureRow {
    const char* fault;       // start-up step made to fail (KX_PROG_FAULT)
    const char* video;       // SDL video driver (an unknown one makes SDL fail for real)
    const char* message;     // the exact line on standard error
    int code;                // exit code returned by main
};

const FailureRow FAILURE_ROWS[] = {
    {"pointer_offset", "dummy", "Error initializing pointer offset\n", 1},
    {"malloc_init", "dummy", "Error initializing memory allocator\n", 1},
    {"", "no_such_driver", "Error: Couldn't initialize SDL: ", -1},
    {"cursor1", "dummy", "Error: Couldn't create cursor: ", -2},
    {"cursor2", "dummy", "Error: Couldn't create cursor: ", -2},
    {"framebuffer", "dummy", "Error: Not enough memory\n", -3},
    {"stdstreams", "dummy", "Error: Not enough memory\n", -3},
    {"enhanced3d", "dummy", "Error: Not enough memory\n", -4},
    {"sem1", "dummy", "Error: Unable to create semaphore\n", -5},
    {"sem2", "dummy", "Error: Unable to create semaphore\n", -6},
    {"thread_timer", "dummy", "Error: Unable to start timer thread\n", 0},
    {"thread_flip", "dummy", "Error: Unable to start flip thread\n", 0},
    {"thread_main", "dummy", "Error: Unable to start main thread\n", 0},
    {"argblock", "dummy", "Error: Not enough memory\n", 1},
};

TEST_F(ProcessTest, EachStartUpFailurePrintsItsMessageAndExitCode) {
    for (const FailureRow& row : FAILURE_ROWS) {
        Child c(dir_, {},
                {"KX_PROG_MODE=return7", std::string("KX_PROG_FAULT=") + row.fault,
                 std::string("SDL_VIDEODRIVER=") + row.video});
        ASSERT_TRUE(c.started());
        EXPECT_EQ(c.wait(kHangMs), exit_code(row.code)) << row.fault << ": " << c.err();
        EXPECT_NE(c.err().find(row.message), std::string::npos) << row.fault << ": " << c.err();
        // The game's main program never ran.
        EXPECT_EQ(c.err().find("argv ok"), std::string::npos) << row.fault;
    }
}

}  // namespace
