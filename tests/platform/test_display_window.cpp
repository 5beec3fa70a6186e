// The display headless as the game meets it: prog_display runs the whole
// process as a child with a test game that selects the screen mode, writes
// the palette, draws, flips and reads the presented picture back; unserved
// requests end the process through the orderly stop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs prog_display in a fresh directory (holding cfg as Velmor.cfg when not
// empty) with KX_PROG_MODE = mode; kills it after 60 seconds.
Result run(const std::string& mode, const std::string& cfg = "") {
    char tmpl[] = "/tmp/kx_display_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    Result res;
    if (!dir) return res;
    if (!cfg.empty()) std::ofstream(std::string(dir) + "/Velmor.cfg") << cfg;
    const std::string prog = std::string(KX_TEST_BIN_DIR) + "/prog_display";
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return res;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(dir) != 0) _exit(126);
        setenv("KX_PROG_MODE", mode.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0", 1);
        execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? res.out : res.err).append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    if (open_fds > 0) kill(pid, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    res.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string cleanup = std::string("rm -rf ") + dir;
    if (std::system(cleanup.c_str()) != 0) res.err += "cleanup failed\n";
    return res;
}

TEST(DisplayWindow, ModeSelectionPaletteDrawingAndFlipGiveThePicture) {
    const Result r = run("picture");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "window\npicture\ndestroyed\n") << r.err;
}

TEST(DisplayWindow, AdvancedOutputWithGpuScalingGivesTheSamePicture) {
    const Result r = run("picture", "Display_Scaling = advancednb\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "window\npicture\ndestroyed\n") << r.err;
}

TEST(DisplayWindow, EnhancedOverlayIsComposedIntoThePicture) {
    for (const char* cfg : {"", "Display_Scaling = advancednb\n"}) {
        const Result r = run("overlay", cfg);
        EXPECT_EQ(r.code, 0) << cfg << r.err;
        EXPECT_EQ(r.out, "overlay\n") << cfg << r.err;
    }
}

// The dummy video driver's output is 1024 by 768.
TEST(DisplayWindow, Geometry) {
    struct Case {
        const char* cfg;
        const char* want;
    } cases[] = {
        {"", "geometry 720 480 0 0 720 480 1\n"},
        {"Display_ScaledWidth = 320\nDisplay_ScaledHeight = 200\n", "geometry 640 480 0 0 640 480 1\n"},
        {"Display_Scaling = advanced\n", "geometry 720 480 0 0 720 480 2\n"},
        {"Display_Scaling = advanced\nDisplay_ScalerFactor = 5\n", "geometry 720 480 0 0 720 480 5\n"},
        {"Display_Fullscreen = yes\n", "geometry 1024 768 0 43 1024 682 1\n"},
        {"Display_Fullscreen = yes\nDisplay_ScaledWidth = 0\n", "geometry 1024 768 0 0 1024 768 1\n"},
        {"Display_Fullscreen = yes\nDisplay_Scaling = advanced\n", "geometry 1024 768 0 43 1024 682 2\n"},
    };
    for (const Case& c : cases) {
        const Result r = run("geometry", c.cfg);
        EXPECT_EQ(r.code, 0) << c.cfg << r.err;
        EXPECT_EQ(r.out, c.want) << c.cfg;
    }
}

// CPU scaling without its plug-in: no window, and the mode selection stops the game.
TEST(DisplayWindow, MissingScalerPluginLeavesNoWindow) {
    const Result r = run("picture", "Display_Scaling = advanced\nDisplay_AdvancedScaler = hqx\n");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(DisplayWindow, UnservedRequestsStopTheGameWithExitCode1) {
    for (const char* mode : {"port61", "int13", "badmode", "port61win"}) {
        const Result r = run(mode);
        EXPECT_EQ(r.code, 1) << mode << "\n" << r.err;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << mode;
    }
}

}  // namespace
