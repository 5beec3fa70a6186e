// What KX-Main costs while the player does nothing: CPU seconds (all its
// threads, user and system) per wall second, read from /proc/<pid>/stat over
// a few seconds. At the main menu headless (SDL's dummy video driver), and,
// where Xvfb runs, at the main menu in an X window and standing still on map
// 300 (reached by xdotool: "New game", then Yes in the requester).
//
// The built KX-Main runs on a demo directory that demo_gen writes into a
// temporary directory; every process started here is ended by its PID.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kBuild = KX_BUILD_DIR;

// Starts argv with the environment changed by `env` ("NAME=value"); -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir = "",
            int keep_fd = -1) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; e++) {
        const std::string s = *e;
        bool replaced = false;
        for (const std::string& n : env) replaced |= s.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0;
        if (!replaced) env_text.push_back(s);
    }
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, null_fd, 2);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    (void)keep_fd;  // inherited: opened without O_CLOEXEC
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(null_fd);
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// utime + stime of the process (all threads), in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void wait_seconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/kx_bench_idle_XXXXXX";
        if (mkdtemp(t)) path = t;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// Xvfb on a free display; its display name, or empty when it cannot start.
struct Xvfb {
    pid_t pid = -1;
    std::string display;
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten",
                     "tcp"},
                    {});
        close(fds[1]);
        std::string number;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        for (int i = 0; i < 150 && number.find('\n') == std::string::npos && pid > 0 && alive(pid); i++) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) number.append(buf, size_t(n));
            else wait_seconds(0.1);
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) display = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() { end(pid); }
};

int xdotool(const std::string& display, const std::string& args) {
    return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
}

// Runs KX-Main on a fresh demo directory, lets `reach` bring it to the state
// to measure, then measures CPU seconds per wall second over five seconds.
void measure(benchmark::State& state, const std::string& display,
             void (*reach)(const std::string& display, pid_t pid)) {
    TempDir tmp;
    const std::string demo = tmp.path + "/demo";
    if (tmp.path.empty() || std::system((kBuild + "/tools/demo_gen/demo_gen '" + demo + "' >/dev/null").c_str()) != 0) {
        state.SkipWithError("demo_gen failed");
        return;
    }
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
    if (display.empty()) env.push_back("SDL_VIDEODRIVER=dummy");
    else env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display});
    const pid_t pid = spawn({kBuild + "/KX-Main", "--game-dir=" + demo}, env, demo);
    if (pid <= 0) {
        state.SkipWithError("KX-Main did not start");
        return;
    }
    wait_seconds(4);  // start-up and the menu's fade-in
    if (reach) reach(display, pid);
    double share = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_seconds(pid);
        wait_seconds(5);
        const double c1 = cpu_seconds(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        share = (c1 - c0) / wall;
        state.SetIterationTime(wall);
    }
    if (!alive(pid)) state.SkipWithError("KX-Main ended during the measurement");
    state.counters["cpu_per_wall"] = share;
    end(pid);
}

void to_map_300(const std::string& display, pid_t) {
    // The demo's start-up menu and requester, at the window's scale of 2.
    const std::string window = "$(DISPLAY=" + display + " xdotool search --onlyvisible --name Velmor | tail -1)";
    xdotool(display, "mousemove --window " + window + " 361 153 click 1");  // "New game"
    wait_seconds(2);
    xdotool(display, "mousemove --window " + window + " 249 229 click 1");  // Yes
    wait_seconds(4);  // the map loads and fades in
}

void BM_IdleMainMenuHeadless(benchmark::State& state) { measure(state, "", nullptr); }
BENCHMARK(BM_IdleMainMenuHeadless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleMainMenuX11(benchmark::State& state) {
    Xvfb x;
    if (x.display.empty()) return state.SkipWithError("Xvfb could not start");
    measure(state, x.display, nullptr);
}
BENCHMARK(BM_IdleMainMenuX11)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleMap300X11(benchmark::State& state) {
    Xvfb x;
    if (x.display.empty()) return state.SkipWithError("Xvfb could not start");
    measure(state, x.display, to_map_300);
}
BENCHMARK(BM_IdleMap300X11)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
