// The seed and round of a fuzz program when a crash ends it, so that the
// round can be replayed: a sanitizer's report ends with them (its death
// callback), and a fatal signal that no sanitizer handles (an abort, or any
// fatal signal in a build without sanitizers) prints them before the signal
// takes its default course.
//
//   fuzz_report_crashes("dsa", &g_seed, &g_round);   once, at the start of main
//
// prints "<name> fuzz: ended by a crash (seed S, round R)" on the standard
// error. The handler only reads the two counters and writes with write(2).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KX_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_FUZZ_SANITIZED 1
#endif
#endif

#ifdef KX_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace fuzz_crash {

inline const char* g_name = "";
inline const uint64_t* g_seed = nullptr;
inline const uint64_t* g_round = nullptr;
// Called after the line, still inside the handler (the shared driver keeps
// the round's input with it); must be async-signal-safe.
inline void (*g_after)() = nullptr;
inline volatile sig_atomic_t g_reported = 0;

inline void put(char* out, size_t* at, const char* text) {
    for (; *text && *at < 255; ++text) out[(*at)++] = *text;
}

inline void put_number(char* out, size_t* at, uint64_t v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n > 0 && *at < 255) out[(*at)++] = digits[--n];
}

inline void report() {
    if (g_reported) return;
    g_reported = 1;
    char line[256];
    size_t at = 0;
    put(line, &at, "\n");
    put(line, &at, g_name);
    put(line, &at, " fuzz: ended by a crash (seed ");
    put_number(line, &at, g_seed ? *g_seed : 0);
    put(line, &at, ", round ");
    put_number(line, &at, g_round ? *g_round : 0);
    put(line, &at, ")\n");
    ssize_t ignored = write(2, line, at);
    (void)ignored;
    if (g_after) g_after();
}

inline void on_signal(int sig) {
    report();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace fuzz_crash

inline void fuzz_report_crashes(const char* name, const uint64_t* seed, const uint64_t* round) {
    fuzz_crash::g_name = name;
    fuzz_crash::g_seed = seed;
    fuzz_crash::g_round = round;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = fuzz_crash::on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
#ifdef KX_FUZZ_SANITIZED
    // The sanitizer reports faults itself and then calls this; a handler of
    // ours for its signals would take its report away.
    __sanitizer_set_death_callback(fuzz_crash::report);
    static const int kSignals[] = {SIGABRT};
#else
    static const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}
