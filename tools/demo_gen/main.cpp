// demo_gen: writes the demo game directory, or checks a game directory.
//   demo_gen DIR                      writes DIR (which must not exist yet)
//   demo_gen --check [--strict] DIR   checks DIR: one finding a line, "ERROR: "
//                                     or "WARNING: ", then the counts; exit code
//                                     1 when there is an error. --strict holds
//                                     DIR to the demo's own conventions too.
#include <cstdio>
#include <cstring>

#include "demo_data.h"

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 4 && !strcmp(argv[1], "--check")) {
        const bool strict = argc == 4 && !strcmp(argv[2], "--strict");
        if (argc == 4 && !strict) {
            fprintf(stderr, "usage: %s DIR | --check [--strict] DIR\n", argv[0]);
            return 2;
        }
        const char* dir = argv[argc - 1];
        std::vector<std::string> problems;
        const bool ok = demo_data::Check_directory(dir, &problems, strict);
        for (const std::string& p : problems) printf("%s\n", p.c_str());
        const demo_data::FindingCounts c = demo_data::Count_findings(problems);
        printf("%s: %zu error%s, %zu warning%s%s\n", dir, c.errors, c.errors == 1 ? "" : "s", c.warnings,
               c.warnings == 1 ? "" : "s", strict ? " (with the demo's conventions)" : "");
        return ok ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s DIR | --check [--strict] DIR\n", argv[0]);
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
