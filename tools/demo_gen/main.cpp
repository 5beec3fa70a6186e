// demo_gen: writes the demo game directory, or checks a game directory.
//   demo_gen DIR           writes DIR (which must not exist yet)
//   demo_gen --check DIR   validates DIR; exit code 0 when it is usable
#include <cstdio>
#include <cstring>

#include "demo_data.h"

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "--check")) {
        std::vector<std::string> problems;
        const bool ok = demo_data::Check_directory(argv[2], &problems);
        for (const std::string& p : problems) fprintf(stderr, "%s\n", p.c_str());
        if (ok) printf("%s: the game directory is complete\n", argv[2]);
        return ok ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s DIR | --check DIR\n", argv[0]);
        return 2;
    }
    demo_data::Tree tree;
    demo_data::Build_demo_tree(&tree);
    std::string error;
    if (!demo_data::Write_tree_atomic(argv[1], tree, &error)) {
        fprintf(stderr, "demo_gen: %s\n", error.c_str());
        return 1;
    }
    printf("demo_gen: wrote the demo game directory %s\n", argv[1]);
    return 0;
}
