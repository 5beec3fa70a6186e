// Routine id registry: a table indexed by (id - first) / step, and a map back
// from function to id so that a routine keeps one id.
#include "routines.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace routine_detail {
namespace {
// Hands out 32-bit ids for host functions and turns them back into pointers. A vector position
// fixes the id and the map finds repeats; one mutex guards both wherever they are read or changed.
// Entries are added and never removed, so an id keeps its meaning.
struct Entry {
    AnyFn fn;
    const void* sig;
};
// Function-local statics are built on first use, so registration works even during another file's
// static initialisation.
std::mutex& table_lock() {
    static std::mutex m;
    return m;
}
std::vector<Entry>& table() {
    static std::vector<Entry> t;
    return t;
}
std::unordered_map<AnyFn, uint32_t>& ids() {
    static std::unordered_map<AnyFn, uint32_t> m;
    return m;
}
constexpr uint32_t kMaxRoutines = (GAME_ROUTINE_LIMIT - GAME_ROUTINE_FIRST) / GAME_ROUTINE_STEP;
}  // namespace

uint32_t register_routine(AnyFn fn, const void* sig) {
    std::lock_guard<std::mutex> g(table_lock());
    auto it = ids().find(fn);
    if (it != ids().end()) return it->second;
    if (table().size() >= kMaxRoutines) return 0;
    // The position gives the id: the third function gets 0x1000 + 2 * 16 = 0x1020.
    uint32_t id = GAME_ROUTINE_FIRST + static_cast<uint32_t>(table().size()) * GAME_ROUTINE_STEP;
    table().push_back({fn, sig});
    ids().emplace(fn, id);
    return id;
}

AnyFn lookup_routine(uint32_t id, const void* sig) {
    if (id < GAME_ROUTINE_FIRST || id >= GAME_ROUTINE_LIMIT || (id - GAME_ROUTINE_FIRST) % GAME_ROUTINE_STEP)
        return nullptr;
    std::lock_guard<std::mutex> g(table_lock());
    uint32_t index = (id - GAME_ROUTINE_FIRST) / GAME_ROUTINE_STEP;
    if (index >= table().size()) return nullptr;
    const Entry& e = table()[index];
    // Signatures match by the address of their tag, not by its content.
    return e.sig == sig ? e.fn : nullptr;
}
}  // namespace routine_detail

bool Game_RoutineIdValid(uint32_t id) {
    if (id == 0) return true;
    if (id < GAME_ROUTINE_FIRST || id >= GAME_ROUTINE_LIMIT || (id - GAME_ROUTINE_FIRST) % GAME_ROUTINE_STEP)
        return false;
    std::lock_guard<std::mutex> g(routine_detail::table_lock());
    return (id - GAME_ROUTINE_FIRST) / GAME_ROUTINE_STEP < routine_detail::table().size();
}
