// Routine ids: how a 32-bit field of a game record names a host function.
//
// Records that the game addresses hold routines (movers, hooks, method
// handlers, printers, callbacks) as 32-bit values. A routine id is a value
// inside the no-access block at the bottom of the game memory
// (GAME_ROUTINE_FIRST and up, in steps of 16), so it can never be mistaken for
// the address of data. Ids are handed out on first use and are fixed for the
// run; they are never written to files. 0 is the null routine.
//
// A lookup checks both the id and the routine's signature: a damaged field
// gives null rather than a jump to an arbitrary place.
#pragma once

#include <cstdint>

constexpr uint32_t GAME_ROUTINE_FIRST = 0x1000;
constexpr uint32_t GAME_ROUTINE_STEP = 16;
constexpr uint32_t GAME_ROUTINE_LIMIT = 0x110000;

namespace routine_detail {
template <class Sig>
struct SigTag {
    static inline const char tag = 0;
};
using AnyFn = void (*)();
uint32_t register_routine(AnyFn fn, const void* sig);
AnyFn lookup_routine(uint32_t id, const void* sig);
}  // namespace routine_detail

// The id of fn (registered on first use); 0 for a null fn.
template <class R, class... A>
uint32_t Game_RoutineId(R (*fn)(A...)) {
    if (!fn) return 0;
    return routine_detail::register_routine(reinterpret_cast<routine_detail::AnyFn>(fn),
                                            &routine_detail::SigTag<R(A...)>::tag);
}

// The function that id names, when it has exactly the signature Sig; else null
// (id 0, an unknown id, or another signature).
template <class Sig>
Sig* Game_RoutinePtr(uint32_t id) {
    return reinterpret_cast<Sig*>(
        routine_detail::lookup_routine(id, &routine_detail::SigTag<Sig>::tag));
}

// True when id is 0 or names a registered routine of any signature.
bool Game_RoutineIdValid(uint32_t id);
