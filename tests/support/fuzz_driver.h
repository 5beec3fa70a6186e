// The driver shared by the fuzz programs (tests/<area>/prog_*_fuzz.cpp).
//
// A program defines, before including this header at its end:
//   const char kFuzzName[];                       short name ("printf", "path", ...)
//   void fuzz_setup();                            once, on the game thread
//   void fuzz_one(const uint8_t* data, size_t size);  one input, on the game thread
//   void fuzz_teardown();                         once at the end
//   std::vector<std::string> fuzz_seeds();        starting inputs
//   std::vector<std::string> fuzz_dictionary();   texts the mutator inserts
// and reports a fault with fuzz::check(condition, what).
//
// Seeded mode (the default): `prog [SECONDS [SEED]]` mutates the seeds for
// SECONDS (default 10) with the given seed (default: from the clock), prints
// rounds and findings, and on a fault prints the seed and round, keeps the
// input as /tmp/kx_<name>_fuzz_failure.bin and exits with 1. A crash (a
// sanitizer's report or a fatal signal) prints the seed and round too and
// keeps the input the same way.
// `prog --write-dict FILE` and `prog --write-seeds DIR` write the dictionary
// (libFuzzer format) and the seeds for a libFuzzer run.
//
// libFuzzer mode (KX_LIBFUZZER defined, built by KX_LIBFUZZER=ON with clang):
// LLVMFuzzerTestOneInput hands every input to one game thread, since the game
// services take game addresses of locals; a fault aborts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/gamemem.h"
#include "support/fuzz_crash_report.h"

extern const char kFuzzName[];
void fuzz_setup();
void fuzz_one(const uint8_t* data, size_t size);
void fuzz_teardown();
std::vector<std::string> fuzz_seeds();
std::vector<std::string> fuzz_dictionary();

namespace fuzz {

inline std::mt19937_64& rng() {
    static std::mt19937_64 r;
    return r;
}
inline uint32_t rnd(uint32_t n) { return n ? static_cast<uint32_t>(rng()() % n) : 0; }

struct State {
    uint64_t seed = 0;
    uint64_t round = 0;
    std::string input;
};
inline State& state() {
    static State s;
    return s;
}

[[noreturn]] inline void violation(const char* what) {
    State& s = state();
    std::fprintf(stderr, "%s fuzz: %s (seed %llu, round %llu)\n", kFuzzName, what,
                 static_cast<unsigned long long>(s.seed), static_cast<unsigned long long>(s.round));
#ifdef KX_LIBFUZZER
    std::abort();
#else
    const std::string path = std::string("/tmp/kx_") + kFuzzName + "_fuzz_failure.bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(s.input.data(), 1, s.input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
#endif
}

inline void check(bool ok, const char* what) {
    if (!ok) violation(what);
}

// One to four edits: bit flips, random bytes, a dictionary text inserted or
// written over, a range erased or repeated, a cut, a splice with another input.
inline std::string mutate(std::string s, const std::vector<std::string>& dict, const std::vector<std::string>& pool) {
    constexpr size_t kMax = 4096;
    for (int steps = 1 + static_cast<int>(rnd(4)); steps > 0; --steps) {
        const uint32_t at = rnd(static_cast<uint32_t>(s.size()) + 1);
        switch (rnd(8)) {
        case 0:
            if (!s.empty()) s[rnd(static_cast<uint32_t>(s.size()))] ^= static_cast<char>(1u << rnd(8));
            break;
        case 1:
            for (uint32_t k = 1 + rnd(4); k > 0; --k) s.insert(s.begin() + rnd(static_cast<uint32_t>(s.size()) + 1), static_cast<char>(rng()()));
            break;
        case 2:
        case 3:
            if (!dict.empty()) {
                const std::string& word = dict[rnd(static_cast<uint32_t>(dict.size()))];
                if (rnd(2)) s.insert(at, word);
                else s.replace(at, word.size(), word);
            }
            break;
        case 4:
            if (!s.empty()) s.erase(at, 1 + rnd(16));
            break;
        case 5:
            if (at < s.size()) s.insert(at, s.substr(at, 1 + rnd(32)));
            break;
        case 6:
            s.resize(rnd(static_cast<uint32_t>(s.size()) + 1));
            break;
        default:
            if (!pool.empty()) {
                const std::string& other = pool[rnd(static_cast<uint32_t>(pool.size()))];
                s = s.substr(0, at) + other.substr(rnd(static_cast<uint32_t>(other.size()) + 1));
            }
            break;
        }
        if (s.size() > kMax) s.resize(kMax);
    }
    return s;
}

}  // namespace fuzz

#ifdef KX_LIBFUZZER

namespace fuzz {
struct Worker {
    std::mutex m;
    std::condition_variable cv;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool pending = false;
    bool done = false;
};
// Never destroyed: the worker still waits on it when libFuzzer exits.
inline Worker& g_worker = *new Worker;

inline int worker_main(void*) {
    fuzz_setup();
    std::unique_lock<std::mutex> lock(g_worker.m);
    for (;;) {
        g_worker.cv.wait(lock, [] { return g_worker.pending; });
        state().input.assign(reinterpret_cast<const char*>(g_worker.data), g_worker.size);
        fuzz_one(g_worker.data, g_worker.size);
        ++state().round;
        g_worker.pending = false;
        g_worker.done = true;
        g_worker.cv.notify_all();
    }
}
}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) std::abort();
    fuzz::rng().seed(1);
    if (!Game_StartStackThread("fuzz", fuzz::worker_main, nullptr, GAME_THREAD_STACK_SIZE)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_lock<std::mutex> lock(fuzz::g_worker.m);
    fuzz::g_worker.data = data;
    fuzz::g_worker.size = size;
    fuzz::g_worker.pending = true;
    fuzz::g_worker.done = false;
    fuzz::g_worker.cv.notify_all();
    fuzz::g_worker.cv.wait(lock, [] { return fuzz::g_worker.done; });
    return 0;
}

#else

namespace fuzz {
struct Options {
    double seconds = 10;
};
inline Options g_options;

inline int run_seeded(void*) {
    fuzz_setup();
    const std::vector<std::string> dict = fuzz_dictionary();
    std::vector<std::string> pool = fuzz_seeds();
    State& s = state();
    rng().seed(s.seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_options.seconds);
    while (std::chrono::steady_clock::now() - start < limit) {
        for (int i = 0; i < 50; ++i, ++s.round) {
            const std::string& base = pool[rnd(static_cast<uint32_t>(pool.size()))];
            s.input = rnd(8) == 0 ? base : mutate(base, dict, pool);
            fuzz_one(reinterpret_cast<const uint8_t*>(s.input.data()), s.input.size());
            // Keep some mutants as starting points of later rounds.
            if (rnd(32) == 0) {
                if (pool.size() < 256) pool.push_back(s.input);
                else pool[rnd(256)] = s.input;
            }
        }
    }
    fuzz_teardown();
    std::printf("%s fuzz: %llu rounds in %.0f s, seed %llu, no violation\n", kFuzzName,
                static_cast<unsigned long long>(s.round), g_options.seconds, static_cast<unsigned long long>(s.seed));
    return 0;
}

// The failure file's name, made before the run: the crash report writes the
// round's input from inside a signal handler.
inline char g_failure_path[256];

inline void keep_input_on_crash() {
    const int fd = open(g_failure_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::string& in = state().input;
    ssize_t ignored = write(fd, in.data(), in.size());
    (void)ignored;
    close(fd);
}

inline int write_dict(const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return 2;
    for (const std::string& word : fuzz_dictionary()) {
        std::fputc('"', f);
        for (unsigned char c : word) {
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') std::fputc(c, f);
            else std::fprintf(f, "\\x%02X", c);
        }
        std::fputs("\"\n", f);
    }
    std::fclose(f);
    return 0;
}

inline int write_seeds(const char* dir) {
    mkdir(dir, 0755);
    int i = 0;
    for (const std::string& seed : fuzz_seeds()) {
        const std::string path = std::string(dir) + "/seed" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 2;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    return 0;
}
}  // namespace fuzz

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--write-dict") return fuzz::write_dict(argv[2]);
    if (argc > 2 && std::string(argv[1]) == "--write-seeds") return fuzz::write_seeds(argv[2]);
    if (argc > 1) fuzz::g_options.seconds = std::atof(argv[1]);
    fuzz::state().seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                  : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::snprintf(fuzz::g_failure_path, sizeof fuzz::g_failure_path, "/tmp/kx_%s_fuzz_failure.bin", kFuzzName);
    fuzz_report_crashes(kFuzzName, &fuzz::state().seed, &fuzz::state().round);
    fuzz_crash::g_after = fuzz::keep_input_on_crash;
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", fuzz::run_seeded, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}

#endif
