// Time of the plug-in: CLOCK_MONOTONIC nanoseconds, replaceable by tests.
#include <cerrno>
#include <ctime>

#include "state.h"

namespace {

uint64_t real_now(void*) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void real_sleep(void*, uint64_t ns) {
    timespec ts{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    // nanosleep writes the remaining time back into ts, so a sleep broken by a signal goes on
    // instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

const Synth2Clock real_clock{real_now, real_sleep, nullptr};
std::atomic<const Synth2Clock*> current_clock{&real_clock};

}  // namespace

// Only the pointer is stored, so the clock must outlive its use.
void synth2_use_clock(const Synth2Clock* clock) { current_clock = clock ? clock : &real_clock; }

uint64_t clock_now() {
    // Loaded once, so that the function and its context come from the same clock even if another
    // is set meanwhile.
    const Synth2Clock* c = current_clock;
    return c->now(c->context);
}

void clock_sleep(uint64_t ns) {
    const Synth2Clock* c = current_clock;
    c->sleep(c->context, ns);
}

// Host ticks are the monotonic clock's nanoseconds here.
void host_timebase(TimebaseInfo* info) { *info = {1, 1}; }

uint64_t host_ticks(uint64_t ns) {
    const uint64_t numer = tb_info.numer ? tb_info.numer : 1, denom = tb_info.denom;
    // Dividing first keeps ns * denom from overflowing. With 125/3, 1050 ns gives 8 * 3 + 50 * 3 /
    // 125 = 25 ticks.
    return (ns / numer) * denom + (ns % numer) * denom / numer;
}

void wait_until(uint64_t ns) {
    for (uint64_t now = clock_now(); now < ns; now = clock_now()) {
        const uint64_t step = 100000000u;  // stay responsive to a clock that jumps
        clock_sleep(ns - now < step ? ns - now : step);
    }
}
