// Fuzz program of the XLD reader and writer (tests/support/fuzz_driver.h).
//
// An input whose first byte is odd is itself the library file; any other
// input seeds a generator that builds a library of random sub-files and
// mutates it (bit flips, counts, lengths, types, truncation, growth). The
// input also seeds the choice of one XLD operation (or batch) on that file in
// a temporary game directory. After every round nothing may be left behind
// (no open file or library, no claimed block, every busy pointer popped, a
// sound memory manager), and every sub-file read must hold the bytes that the
// file has at the place its length table gives.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "support/fuzz_driver.h"
#include "support/fuzz_game_dir.h"

namespace {

using Bytes = xld_writer::Bytes;

std::string g_dir;
std::mt19937_64 g_rng;
Bytes g_current;
// Outcomes of the sub-file loads: [0] fresh reads, [1] found in memory,
// [2 + kind] failures by XLD_FailureKind.
uint64_t g_loads[7];

uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

void write_host(const std::string& rel, const Bytes& bytes) {
    fuzz::Write_game_file(g_dir, rel, bytes);
}

[[noreturn]] void violation(const char* what) {
    if (FILE* f = std::fopen("/tmp/xld_fuzz_failure.xld", "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), f);
        std::fclose(f);
    }
    fuzz::violation(what);
}

void check(bool ok, const char* what) {
    if (!ok) violation(what);
}

std::vector<Bytes> seed_subfiles() {
    std::vector<Bytes> subfiles;
    uint32_t count = rnd(5) == 0 ? rnd(101) : rnd(12);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = rnd(4) == 0 ? 0 : rnd(rnd(8) == 0 ? 4000 : 64);
        Bytes b(len);
        for (auto& c : b) c = static_cast<uint8_t>(g_rng());
        subfiles.push_back(std::move(b));
    }
    return subfiles;
}

void put_u32(Bytes& b, size_t at, uint32_t v) {
    if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
}

Bytes mutate(Bytes b) {
    int steps = 1 + static_cast<int>(rnd(4));
    for (int s = 0; s < steps; ++s) {
        switch (rnd(10)) {
        case 0:  // flip bits
            for (uint32_t k = rnd(8) + 1; k > 0 && !b.empty(); --k) b[rnd(static_cast<uint32_t>(b.size()))] ^= static_cast<uint8_t>(1u << rnd(8));
            break;
        case 1:  // count
            if (b.size() >= 8) {
                uint16_t c = rnd(3) == 0 ? static_cast<uint16_t>(g_rng()) : static_cast<uint16_t>(rnd(110));
                std::memcpy(b.data() + 6, &c, 2);
            }
            break;
        case 2:  // a length
            if (b.size() >= 12) {
                uint32_t table = (static_cast<uint32_t>(b.size()) - 8) / 4;
                uint32_t v = rnd(3) == 0 ? static_cast<uint32_t>(g_rng()) : rnd(200);
                put_u32(b, 8 + 4 * rnd(table ? table : 1), v);
            }
            break;
        case 3:  // type
            if (b.size() >= 6) b[5] = static_cast<uint8_t>(rnd(3) == 0 ? g_rng() : rnd(5));
            break;
        case 4:  // truncate
            if (!b.empty()) b.resize(rnd(static_cast<uint32_t>(b.size()) + 1));
            break;
        case 5:  // grow
            for (uint32_t k = rnd(64); k > 0; --k) b.push_back(static_cast<uint8_t>(g_rng()));
            break;
        case 6:  // magic
            if (b.size() >= 4) b[rnd(4)] = static_cast<uint8_t>(rnd(2) ? g_rng() : 'x');
            break;
        case 7:  // remove a range
            if (b.size() > 8) {
                uint32_t at = rnd(static_cast<uint32_t>(b.size()));
                uint32_t n = rnd(static_cast<uint32_t>(b.size() - at) + 1);
                b.erase(b.begin() + at, b.begin() + at + n);
            }
            break;
        default:  // leave it valid
            break;
        }
    }
    return b;
}

uint16_t pick_number() {
    static const uint16_t interesting[] = {0, 1, 2, 3, 98, 99, 100, 101, 199, 200, 305, 999, 1000, 1001, 65535};
    if (rnd(3) == 0) return interesting[rnd(sizeof interesting / sizeof interesting[0])];
    return static_cast<uint16_t>(1 + rnd(120));
}

// The library as the game reads it: header and length table whole, and each
// sub-file usable when its bytes lie inside the file (a table may promise
// more than the file holds; only the sub-files past the end fail).
struct Table {
    bool ok = false;
    uint8_t type = 0;
    std::vector<uint32_t> lengths;
    std::vector<uint64_t> offsets;
    size_t size = 0;
    bool has(uint16_t n) const { return ok && n >= 1 && n - 1u < lengths.size(); }
    bool whole(uint16_t n) const {
        return has(n) && (lengths[n - 1u] == 0 || offsets[n - 1u] + lengths[n - 1u] <= size);
    }
    Bytes bytes(const Bytes& img, uint16_t n) const {
        if (lengths[n - 1u] == 0) return {};
        return Bytes(img.begin() + static_cast<long>(offsets[n - 1u]),
                     img.begin() + static_cast<long>(offsets[n - 1u] + lengths[n - 1u]));
    }
};

Table read_table(const Bytes& b) {
    Table t;
    if (b.size() < 8 || std::memcmp(b.data(), "XLD0", 4) != 0) return t;
    const uint16_t count = static_cast<uint16_t>(b[6] | b[7] << 8);
    if (count > 100 || b.size() < 8u + 4u * count) return t;
    uint64_t at = 8u + 4u * count;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t len;
        std::memcpy(&len, b.data() + 8 + 4 * i, 4);
        t.lengths.push_back(len);
        t.offsets.push_back(at);
        at += len;
    }
    t.ok = true;
    t.type = b[5];
    t.size = b.size();
    return t;
}

std::vector<uint32_t> g_handles;

void free_handles() {
    for (uint32_t h : g_handles) MEM_FreeMemory(h);
    g_handles.clear();
    if (rnd(8) == 0) MEM_ClearPersistentMemory();
}

void invariants() {
    for (const DosFileEntry& e : DOS_file_table) check(e.mode == 0, "a DOS file was left open");
    check(XLD_Library.open_flag == 0, "a library was left open");
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    check(UI_service_counters.push_pointer_calls == UI_service_counters.pop_pointer_calls,
          "busy pointer pushes and pops differ");
    check(UI_service_counters.pointer_depth == 0, "a pointer was left pushed");
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
}

std::string handle_bytes(uint32_t h) {
    uint32_t size = MEM_GetBlockSize(h);
    uint32_t data = MEM_ClaimPointer(h);
    std::string s(Game_ToHostAs<const char>(data), size);
    MEM_ReleasePointer(h);
    return s;
}

// A post-load routine that loads again while the library is open.
// Not while sub-file 1 itself is adjusted: the load would find the block in
// hand, which is claimed, and a claimed block cannot be given back here.
void leave_as_read(uint32_t, uint32_t, uint32_t) {}

void reenter(uint32_t, uint32_t handle, uint32_t file_type) {
    if (MEM_HandleRecord(handle)->user_value == 1) return;
    uint32_t h = XLD_LoadSubfile(file_type, 1);
    if (h) MEM_FreeMemory(h);
}

void one_round(const uint8_t* raw, size_t raw_size) {
    uint32_t count = 0;
    if (raw) {
        g_current.assign(raw, raw + raw_size);
        if (g_current.size() >= 8) count = static_cast<uint32_t>(g_current[6] | g_current[7] << 8);
    } else {
        std::vector<Bytes> subfiles = seed_subfiles();
        count = static_cast<uint32_t>(subfiles.size());
        g_current = xld_writer::Build(subfiles, rnd(6) == 0 ? static_cast<uint8_t>(rnd(5)) : 0);
        if (rnd(3) != 0) g_current = mutate(g_current);
    }
    const bool lab = rnd(4) == 0;
    const char* rel = lab ? "XLDLIBS/LABDATA0.XLD" : "XLDLIBS/MAPDATA0.XLD";
    write_host(rel, g_current);
    const uint32_t ft = Get_file_type_record(lab ? FT_LAB_DATA : FT_MAP_DATA);
    // LABDATA0's post-load routine: one that loads again, or one that leaves
    // the bytes as read (the lab's own scaling changes them; prog_lab_fuzz
    // covers it).
    Data_file_types[FT_LAB_DATA].post_load = rnd(2) ? Game_RoutineId(&reenter) : Game_RoutineId(&leave_as_read);

    const Table table = read_table(g_current);
    uint16_t n = pick_number();
    // Mostly a sub-file of the file just written.
    if (rnd(4) != 0) n = static_cast<uint16_t>(rnd(count + 2) + 1);
    const bool in_file0 = n >= 1 && n <= 99;

    switch (rnd(9)) {
    case 0:
    case 1: {
        const uint32_t pushes = UI_service_counters.push_pointer_calls;
        uint32_t h = XLD_LoadSubfile(ft, n);
        // A handle found in memory (no busy pointer) may hold an earlier
        // round's bytes of the same number; a fresh read must be the file's.
        const bool read = UI_service_counters.push_pointer_calls != pushes;
        ++g_loads[h ? (read ? 0 : 1) : 2 + (XLD_FailureKind < 5 ? XLD_FailureKind : 0)];
        if (h) {
            g_handles.push_back(h);
            if (in_file0 && read) {
                check(table.whole(n) && table.type == 0, "loaded a sub-file the file does not hold");
                const Bytes want = table.bytes(g_current, n);
                check(handle_bytes(h) == std::string(want.begin(), want.end()), "loaded bytes differ from the file");
            }
        } else if (in_file0 && table.whole(n) && table.type == 0 && table.lengths[n - 1u] != 0) {
            check(XLD_FailureKind == XLD_FAIL_NO_MEMORY, "a good sub-file failed to load");
        }
        break;
    }
    case 2: {
        int32_t len = XLD_GetSubfileLength(ft, n);
        if (len >= 0 && in_file0)
            check(table.has(n) && table.lengths[n - 1u] == static_cast<uint32_t>(len), "length differs from the table");
        break;
    }
    case 3: {
        uint16_t fh = 0;
        uint32_t off = 0;
        if (XLD_OpenSubfile(ft, n, &fh, &off)) {
            int32_t len = static_cast<int32_t>(XLD_Library.current_length);
            // A sub-file past the file's end streams too: the caller's read comes back short.
            check(!in_file0 || !table.has(n) || off == table.offsets[n - 1u], "streamed sub-file at a wrong offset");
            static char buf[4096];
            if (len > 0 && len <= static_cast<int32_t>(sizeof buf) &&
                DOS_Seek(static_cast<int16_t>(fh), DOS_SEEK_START, static_cast<int32_t>(off)) == 1)
                DOS_Read(static_cast<int16_t>(fh), Game_ToGame(buf), static_cast<uint32_t>(len));
            check(XLD_CloseFile(static_cast<int16_t>(fh)) == 1, "handed-out file not open");
        }
        break;
    }
    case 4: {
        uint32_t size = rnd(300);
        uint32_t h = MEM_Allocate(size, 0, Game_ToGame(&MEM_DefaultFileType));
        if (h) {
            std::string before(g_current.begin(), g_current.end());
            int ok = XLD_SaveSubfile(h, ft, n);
            if (ok && in_file0) {
                check(table.whole(n) && (table.type == 0 || table.type == 2) && table.lengths[n - 1u] <= size,
                      "saved outside the file's sub-files or from a short block");
                // The whole block is the sub-file now (a longer one grows the
                // library); every other whole sub-file keeps its bytes.
                std::ifstream in(g_dir + "/" + rel, std::ios::binary);
                const Bytes after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const Table now = read_table(after);
                const std::string block = handle_bytes(h);
                check(now.whole(n) && now.lengths[n - 1u] == size &&
                          now.bytes(after, n) == Bytes(block.begin(), block.end()),
                      "the saved sub-file is not the whole block");
                for (uint16_t m = 1; m <= table.lengths.size(); ++m)
                    if (m != n && table.whole(m))
                        check(now.whole(m) && now.bytes(after, m) == table.bytes(g_current, m),
                              "a save changed another sub-file");
            }
            if (!ok) {
                // The file keeps its length; a failed save never grows or cuts it.
                struct stat st;
                check(stat((g_dir + "/" + rel).c_str(), &st) == 0 && static_cast<size_t>(st.st_size) == before.size(),
                      "failed save changed the file's length");
            }
            MEM_KillMemory(h);
        }
        break;
    }
    case 5: {
        uint32_t h = rnd(2) ? XLD_LoadFile(ft) : XLD_LoadLibraryFile(ft, static_cast<uint16_t>(rnd(12)));
        if (h) g_handles.push_back(h);
        break;
    }
    case 6: {
        uint32_t h = MEM_Allocate(rnd(2000), 0, Game_ToGame(&MEM_DefaultFileType));
        if (h) {
            // Library files 1 to 9 and beyond: never the file under test.
            XLD_SaveFile(h, ft, static_cast<uint16_t>(1 + rnd(11)));
            MEM_KillMemory(h);
        }
        break;
    }
    case 7: {
        // A batch of numbers around the file's count, some repeated, some
        // private copies, some 0. Memory is emptied first, so every handle
        // holds this round's bytes.
        free_handles();
        MEM_ClearPersistentMemory();
        uint16_t list[12];
        uint32_t handles[12];
        const uint16_t entries = static_cast<uint16_t>(rnd(13));
        for (uint16_t i = 0; i < entries; ++i) {
            uint16_t m = rnd(4) == 0 ? pick_number() : static_cast<uint16_t>(rnd(count + 2) + 1);
            if (rnd(5) == 0) m = static_cast<uint16_t>(m | XLD_PRIVATE_COPY);
            list[i] = m;
        }
        const int ok = rnd(2) ? XLD_LoadSubfiles(ft, entries, list, handles)
                              : XLD_LoadSubfilesSkipping(ft, entries, list, handles);
        if (!ok) break;
        for (uint16_t i = 0; i < entries; ++i) {
            const uint32_t h = handles[i];
            if (!h) continue;
            g_handles.push_back(h);
            const uint16_t m = static_cast<uint16_t>(list[i] & ~XLD_PRIVATE_COPY);
            if (m < 1 || m > 99) continue;
            check(table.whole(m) && table.type == 0, "batch loaded a sub-file the file does not hold");
            const Bytes want = table.bytes(g_current, m);
            check(handle_bytes(h) == std::string(want.begin(), want.end()), "batch bytes differ from the file");
        }
        break;
    }
    default: {
        XLD_Open(ft, n, static_cast<int>(rnd(2)));
        XLD_Close();
        break;
    }
    }
    invariants();
    if (g_handles.size() > 20 || rnd(4) == 0) free_handles();
    ERROR_ClearStack();
}

}  // namespace

const char kFuzzName[] = "xld";

void fuzz_setup() {
    g_dir = fuzz::Start_game_directory("kx_xldfuzz",
                                       {{"XLDLIBS/MAPDATA0.XLD", xld_writer::Build({})},
                                        {"XLDLIBS/LABDATA0.XLD", xld_writer::Build({})}},
                                       256 * 1024);
}

void fuzz_one(const uint8_t* data, size_t size) {
    // The whole input seeds the choices; an odd first byte makes the rest
    // the library file itself.
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    const bool raw = size > 0 && (data[0] & 1);
    one_round(raw ? data + 1 : nullptr, raw ? size - 1 : 0);
}

void fuzz_teardown() {
    free_handles();
    MEM_ClearPersistentMemory();
    invariants();
    std::printf("sub-file loads: %llu read, %llu found in memory; failures by kind 0-4: %llu %llu %llu %llu %llu\n",
                static_cast<unsigned long long>(g_loads[0]), static_cast<unsigned long long>(g_loads[1]),
                static_cast<unsigned long long>(g_loads[2]), static_cast<unsigned long long>(g_loads[3]),
                static_cast<unsigned long long>(g_loads[4]), static_cast<unsigned long long>(g_loads[5]),
                static_cast<unsigned long long>(g_loads[6]));
    fuzz::Stop_game_directory(g_dir);
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (uint8_t k = 0; k < 16; k += 2) seeds.push_back(std::string(8, static_cast<char>(k * 17)));
    const Bytes libraries[] = {xld_writer::Build({}), xld_writer::Build({{'a', 'b', 'c'}, {}, {'d', 'e'}}),
                               xld_writer::Build({{'x'}}, 2)};
    for (const Bytes& b : libraries) seeds.push_back("\x01" + std::string(b.begin(), b.end()));
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    return {"XLD0", std::string("\0\0", 2), std::string("\x64\0", 2), std::string("\xFF\xFF\xFF\x7F", 4),
            std::string("\x01\0\0\0", 4), std::string(1, '\0')};
}
