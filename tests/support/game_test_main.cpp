// Entry of every test program: places the game memory, starts its heap, and
// runs the tests on a thread whose stack lies in the game memory, as the game
// thread's does, so that tests can hand game addresses of their locals to the
// services.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/gamemem.h"

namespace {
int run_all(void*) { return RUN_ALL_TESTS(); }
}  // namespace

// The sanitizers' settings of the suite (tests/CMakeLists.txt, KX_TEST_ENV),
// also when a test program is started by hand; the environment still wins.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0:detect_leaks=1:handle_sigill=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

int main(int argc, char** argv) {
    // Headless unless told otherwise; child processes inherit it.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (initialize_pointer_offset() != 0) {
        std::fputs("Error initializing pointer offset\n", stderr);
        return 1;
    }
    if (x86_init_malloc() != 0) {
        std::fputs("Error initializing memory allocator\n", stderr);
        return 1;
    }
    GameStackThread* t = Game_StartStackThread("tests", run_all, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) {
        std::fputs("cannot start the test thread\n", stderr);
        return 1;
    }
    return Game_JoinStackThread(t);
}
