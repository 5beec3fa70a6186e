// xldtool: the project's XLD library tool.
//
//   xldtool create LIB [-t TYPE] FILE...   library of the files in index order
//                                          ("-" stands for an empty sub-file)
//   xldtool pack LIB0 N=FILE...            numbered sub-files across the library
//                                          files 0 to 9 (LIB0 names file 0,
//                                          e.g. XLDLIBS/MAPDATA0.XLD)
//   xldtool list LIB                       type, count and lengths
//   xldtool extract LIB INDEX OUT          one sub-file (index from 0)
//
// Libraries are written to a temporary file and renamed into place.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "xld_writer.h"

namespace {

// Returns the exit code 2 for a malformed command line, so that callers can simply return its
// result; fail does the same with 1 for a command that could not be carried out.
int usage() {
    std::fputs(
        "usage: xldtool create LIB [-t TYPE] FILE...\n"
        "       xldtool pack LIB0 N=FILE...\n"
        "       xldtool list LIB\n"
        "       xldtool extract LIB INDEX OUT\n",
        stderr);
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "xldtool: %s\n", what.c_str());
    return 1;
}

// A decimal number in [lo, hi]; false for anything else.
bool parse_number(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an older error
    // would otherwise reject a good number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // end == text catches an empty argument, and *end catches trailing characters as in 12x. *out
    // is left alone on failure.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The name - gives an empty sub-file without touching the disk, so a file of that name needs a
// path such as ./-.
bool load(const std::string& path, xld_writer::Bytes* out, std::string* error) {
    if (path == "-") {
        out->clear();
        return true;
    }
    return xld_writer::ReadFile(path, out, error);
}

// Reads all the inputs before it writes, so an unreadable file ends the command with LIB
// untouched. Without any files it writes a library of no sub-files.
int cmd_create(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string lib = argv[2];
    long type = 0;
    int i = 3;
    // The option counts only straight after LIB and with an argument behind it. Anywhere else, -t
    // is taken as a file name.
    if (i + 1 < argc && std::strcmp(argv[i], "-t") == 0) {
        if (!parse_number(argv[i + 1], 0, 255, &type)) return fail("bad type");
        i += 2;
    }
    std::vector<xld_writer::Bytes> subfiles;
    std::string error;
    for (; i < argc; ++i) {
        xld_writer::Bytes data;
        if (!load(argv[i], &data, &error)) return fail(error);
        subfiles.push_back(std::move(data));
    }
    if (!xld_writer::WriteLibrary(lib, subfiles, static_cast<uint8_t>(type), &error))
        return fail(error);
    return 0;
}

int cmd_pack(int argc, char** argv) {
    if (argc < 4) return usage();
    std::map<uint16_t, xld_writer::Bytes> subfiles;
    std::string error;
    for (int i = 3; i < argc; ++i) {
        // Splits at the first equals sign, so the path may contain further ones: 12=a=b.bin loads
        // a=b.bin as number 12.
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) return fail(std::string("expected N=FILE: ") + argv[i]);
        std::string number(argv[i], static_cast<size_t>(eq - argv[i]));
        long n = 0;
        if (!parse_number(number.c_str(), 1, xld_writer::kMaxSubfileNumber, &n))
            return fail("sub-file number must be 1 to 999: " + number);
        xld_writer::Bytes data;
        if (!load(eq + 1, &data, &error)) return fail(error);
        // A number given twice keeps the later file. The map also puts the sub-files in numeric
        // order, whatever the order of the arguments.
        subfiles[static_cast<uint16_t>(n)] = std::move(data);
    }
    if (!xld_writer::WriteNumbered(argv[2], subfiles, 0, &error)) return fail(error);
    return 0;
}

int cmd_list(int argc, char** argv) {
    if (argc != 3) return usage();
    xld_writer::Library lib;
    std::string error;
    if (!xld_writer::ReadLibrary(argv[2], &lib, &error)) return fail(error);
    std::printf("type %u, %zu sub-files\n", lib.type, lib.subfiles.size());
    for (size_t i = 0; i < lib.subfiles.size(); ++i)
        std::printf("%3zu %10zu\n", i, lib.subfiles[i].size());
    return 0;
}

// Reads the library and checks the index before OUT is written, so a wrong index leaves an
// existing OUT as it was.
int cmd_extract(int argc, char** argv) {
    if (argc != 5) return usage();
    xld_writer::Library lib;
    std::string error;
    if (!xld_writer::ReadLibrary(argv[2], &lib, &error)) return fail(error);
    long index = 0;
    // An empty library makes the upper bound -1, so every index is refused before it is used.
    if (!parse_number(argv[3], 0, static_cast<long>(lib.subfiles.size()) - 1, &index))
        return fail("no such index");
    if (!xld_writer::WriteFileAtomic(argv[4], lib.subfiles[static_cast<size_t>(index)], &error))
        return fail(error);
    return 0;
}

}  // namespace

// The result of the command becomes the exit code: 0 done, 1 failed, 2 wrong usage.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "create") return cmd_create(argc, argv);
    if (cmd == "pack") return cmd_pack(argc, argv);
    if (cmd == "list") return cmd_list(argc, argv);
    if (cmd == "extract") return cmd_extract(argc, argv);
    return usage();
}
