// Entry of every test program: places the game memory, starts its heap, and
// runs the tests on a thread whose stack lies in the game memory, as the game
// thread's does, so that tests can hand game addresses of their locals to the
// services.
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/gamemem.h"

namespace {
int run_all(void*) { return RUN_ALL_TESTS(); }
}  // namespace

int main(int argc, char** argv) {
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
