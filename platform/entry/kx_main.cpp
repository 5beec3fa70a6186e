// Process entry of KX-Main.
#include "platform/gamemem.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (initialize_pointer_offset() != 0) {
        std::fputs("Error initializing pointer offset\n", stderr);
        return 1;
    }
    if (x86_init_malloc() != 0) {
        std::fputs("Error initializing memory allocator\n", stderr);
        return 1;
    }
    x86_deinit_malloc();
    return 0;
}
