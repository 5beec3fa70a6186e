// Runs one of the whole-process test programs (tests/<area>/prog_*.cpp) as a
// child in a fresh temporary directory, headless, with KX_PROG_MODE = mode and
// the directory holding cfg as Velmor.cfg when cfg is not empty. The child is
// killed after `seconds` (60 by default); the directory is removed afterwards. Given a
// directory (dir), the child runs there instead and the directory stays;
// args are passed after the program path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace child_process {

struct Result {
    int code = -1;  // exit code, -1 when killed or not started
    std::string out, err;
};

inline Result run(const std::string& prog, const std::string& mode, const std::string& cfg = "",
                  const std::string& given_dir = "", int seconds = 60, const std::vector<std::string>& args = {}) {
    char tmpl[] = "/tmp/kx_prog_XXXXXX";
    const char* dir = given_dir.empty() ? mkdtemp(tmpl) : given_dir.c_str();
    Result res;
    if (!dir) return res;
    if (!cfg.empty()) std::ofstream(std::string(dir) + "/Velmor.cfg") << cfg;
    std::vector<char*> argv{const_cast<char*>(prog.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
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
        setenv("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0:handle_sigill=1", 1);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
    if (given_dir.empty()) {
        std::string cleanup = std::string("rm -rf ") + dir;
        if (std::system(cleanup.c_str()) != 0) res.err += "cleanup failed\n";
    }
    return res;
}

}  // namespace child_process
