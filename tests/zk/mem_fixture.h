// Test helpers for the memory manager: a fixture that starts BASEMEM and the
// manager with small areas, file types, and readers of the error entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/mem_internal.h"

namespace memtest {

struct MemError {
    uint16_t code;
    uint16_t line;
    std::string file;
    bool operator==(const MemError& o) const { return code == o.code && line == o.line && file == o.file; }
};

inline std::ostream& operator<<(std::ostream& os, const MemError& e) {
    return os << "{" << e.code << ", " << e.line << ", " << e.file << "}";
}

// The "Memory manager" entries on the error stack, oldest first.
inline std::vector<MemError> mem_errors() {
    std::vector<MemError> out;
    for (int i = 0; i < ERROR_num_errors; i++) {
        const ErrorStackEntry& e = ERROR_stack[i];
        const char* module = Game_ToHostAs<const char>(e.module_name);
        if (!module || std::strcmp(module, "Memory manager") != 0) continue;
        MemErrorData d;
        std::memcpy(&d, e.data, sizeof d);
        out.push_back({d.code, d.line, d.file_name ? Game_ToHostAs<const char>(d.file_name) : ""});
    }
    return out;
}

inline uint32_t ga(const void* p) { return Game_ToGame(p); }

// A field of a packed record by value: the assertion macros bind references,
// which a packed field must not get.
template <class T>
T v(T x) {
    return x;
}

// File types of the tests (static data, so they have game addresses).
inline FileType g_persistent_type;  // default mover, kept persistent at free
inline FileType g_kill_type;        // default mover, killed at free
inline FileType g_fixed_type;       // mover 0: never moved by tidying
inline FileType g_counting_type;    // counting mover

struct MoverCall {
    uint32_t handle, old_address, new_address, size;
};
inline std::vector<MoverCall>& mover_calls() {
    static std::vector<MoverCall> v;
    return v;
}
inline void counting_mover(uint32_t h, uint32_t from, uint32_t to, uint32_t size) {
    mover_calls().push_back({h, from, to, size});
    std::memmove(Game_ToHost(to), Game_ToHost(from), size);
}

inline void setup_types() {
    const uint32_t mover = Game_RoutineId(&MEM_DefaultMover);
    g_persistent_type = FileType{mover, 0xFF, 0, 0, 0};
    g_kill_type = FileType{mover, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
    g_fixed_type = FileType{0, 0xFF, 0, 0, 0};
    g_counting_type = FileType{Game_RoutineId(&counting_mover), 0xFF, 0, 0, 0};
    mover_calls().clear();
}

inline uint32_t persistent_type() { return ga(&g_persistent_type); }
inline uint32_t kill_type() { return ga(&g_kill_type); }
inline uint32_t fixed_type() { return ga(&g_fixed_type); }
inline uint32_t counting_type() { return ga(&g_counting_type); }

// Area requests of the tests: extended memory with a given maximum and no
// reserve give areas of exactly that size (a multiple of 8).
inline MemoryAreaRequest g_requests[MEM_MAX_AREAS];

inline MemoryHandle* rec(uint32_t h) { return Game_ToHostAs<MemoryHandle>(h); }
inline MemoryBlock* blk(uint32_t b) { return Game_ToHostAs<MemoryBlock>(b); }
inline MemoryBlock* block_of(uint32_t h) { return blk(rec(h)->block); }
inline uint32_t address_of(uint32_t h) { return block_of(h)->address; }
inline uint8_t* bytes_of(uint32_t h) { return Game_ToHostAs<uint8_t>(address_of(h)); }
inline uint32_t area(int i) { return MEM_AreaAddress(i); }
inline MemoryArea* area_rec(int i) { return Game_ToHostAs<MemoryArea>(area(i)); }

inline int used_block_entries() {
    int n = 0;
    for (const MemoryBlock& b : MEM_Blocks) n += b.size != 0;
    return n;
}
inline int used_handles() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0;
    return n;
}
inline int basemem_blocks() {
    int n = 0;
    for (const BasememEntry& e : BASEMEM_table) n += e.state != 0;
    return n;
}

// Addresses of the blocks of area i, in chain order, with their handles.
struct ChainEntry {
    uint32_t address, size, handle;
};
inline std::vector<ChainEntry> chain(int i) {
    std::vector<ChainEntry> v;
    for (uint32_t b = area_rec(i)->first_block; b; b = blk(b)->next)
        v.push_back({blk(b)->address, blk(b)->size, blk(b)->handle});
    return v;
}

inline void fill(uint32_t h, uint8_t seed) {
    const uint32_t a = MEM_ClaimPointer(h);
    uint8_t* p = Game_ToHostAs<uint8_t>(a);
    for (uint32_t i = 0; i < MEM_GetBlockSize(h); i++) p[i] = static_cast<uint8_t>(seed + i * 7);
    MEM_ReleasePointer(h);
}
inline bool holds(uint32_t h, uint8_t seed, uint32_t length) {
    const uint8_t* p = bytes_of(h);
    for (uint32_t i = 0; i < length; i++)
        if (p[i] != static_cast<uint8_t>(seed + i * 7)) return false;
    return true;
}

// These tests check exact layouts, so they run without the stress mode even
// when the environment asks for it (the tests that want it switch it on).
class StressEnvironmentOff {
public:
    StressEnvironmentOff() {
        const char* v = std::getenv("MEM_STRESS");
        had_ = v != nullptr;
        if (had_) value_ = v;
        unsetenv("MEM_STRESS");
    }
    ~StressEnvironmentOff() {
        if (had_) setenv("MEM_STRESS", value_.c_str(), 1);
    }

private:
    bool had_ = false;
    std::string value_;
};

class MemFixture : public ::testing::Test {
protected:
    StressEnvironmentOff stress_off_;
    void SetUp() override {
        MEM_Exit();
        BASEMEM_Exit();
        ASSERT_EQ(BASEMEM_Init(), 1);
        ERROR_Init(nullptr);
        MEM_StressMode = 0;
        setup_types();
    }
    void TearDown() override {
        MEM_Exit();
        BASEMEM_Exit();
        MEM_StressMode = 0;
        ERROR_Init(nullptr);
    }
    // Starts the manager with areas of the given sizes (multiples of 8).
    void start(std::initializer_list<uint32_t> sizes) {
        int n = 0;
        for (uint32_t s : sizes) g_requests[n++] = MemoryAreaRequest{0xFF, BASEMEM_KIND_EXTENDED, 0, s, 0};
        ASSERT_EQ(MEM_Init(static_cast<uint16_t>(n), ga(g_requests)), 1);
        ERROR_ClearStack();
    }
    MemoryWorkspace* ws() { return &MEM_Workspaces[0]; }
};

}  // namespace memtest
