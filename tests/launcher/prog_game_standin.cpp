// Stands in for KX-Main (and for a text editor): records how it was started
// into the file that KX_STANDIN_RECORD names, as NUL-terminated fields:
//   argc, argv[0..argc-1], working directory, LD_LIBRARY_PATH ("<unset>" when unset)
// The record is written to a temporary file and renamed, so a reader never
// sees half of it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("KX_STANDIN_RECORD");
    if (!record) return 2;
    std::string out = std::to_string(argc) + '\0';
    for (int i = 0; i < argc; ++i) out += std::string(argv[i]) + '\0';
    char cwd[4096];
    out += std::string(getcwd(cwd, sizeof cwd) ? cwd : "<none>") + '\0';
    const char* ld = std::getenv("LD_LIBRARY_PATH");
    out += std::string(ld ? ld : "<unset>") + '\0';
    std::string tmp = std::string(record) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 3;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return std::rename(tmp.c_str(), record) == 0 ? 0 : 4;
}
