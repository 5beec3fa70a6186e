// The game's formatted output: its own printf engine, which reads the
// arguments from the game's argument list (4-byte slots in game memory, as the
// game pushed them: int, unsigned, long, short, char and pointers take one
// slot, long long and double two) and writes into a game buffer or, character
// by character, to a host stream.
//
// Conversions: d i u o x X b c s f F e E g G %%, flags 0 - + blank #, width and
// precision (digits or *), lengths hh h l j z t (4 bytes) and ll (8 bytes).
// Any other character after % prints itself. %s of 0 prints "(null)"; %p
// prints the address as %#x would.
//
// Width and precision, from the format or from "*", are bounded to
// CLIB_PRINTF_FIELD_MAX characters, so any format (formats also come from
// data files) has a defined result; the count saturates at INT_MAX.
//
// C++ callers that hold their values rather than a game argument list use the
// Game_sprintf family below, which packs the values into slots as the format
// asks (8 bytes for "ll" integer and floating-point conversions, 4 for all
// others, converting each value to that kind). For %s, uint32_t game
// addresses and host char pointers serve: a pointer inside the game memory
// travels as its game address, any other host pointer is printed from where
// it lies (these calls only; the game's own calls see game addresses only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/gamemem.h"

constexpr unsigned CLIB_PRINTF_FIELD_MAX = 1u << 20;

namespace clib_detail {
// What the engine knows of one platform call: its host pointers that lie
// outside the game memory (their slots hold HOST_MARK + index: an address in
// the reserved block below the routine ids, where no game text can lie) and
// the end of its slots (a format that asks for more values reads zeros).
constexpr uint32_t HOST_MARK = 0x100;
struct HostCall {
    const void* const* items;
    uint32_t count;
    const uint8_t* args_end;
    const void* find(uint32_t slot) const {
        return slot >= HOST_MARK && slot - HOST_MARK < count ? items[slot - HOST_MARK] : nullptr;
    }
};
}  // namespace clib_detail

// Output sink: receives character c for position idx.
using x86_out_fn = void (*)(char c, void* buffer, size_t idx, size_t maxlen);

// The one engine: writes format with the arguments at args (host pointer of
// the first slot) through out; returns the number of characters the full
// text has, without the NUL. The final NUL goes to position min(count,
// maxlen - 1).
// host: the platform caller's host pointers and the end of its slots (null
// for the game's calls).
int x86_vprintf_engine(x86_out_fn out, char* buffer, size_t maxlen, const char* format,
                       const uint8_t* args, const clib_detail::HostCall* host = nullptr);

// Host-pointer forms of the three sinks.
int vsprintf_x86(char* buffer, const char* format, const uint8_t* args,
                 const clib_detail::HostCall* host = nullptr);
int vsnprintf_x86(char* buffer, size_t size, const char* format, const uint8_t* args,
                  const clib_detail::HostCall* host = nullptr);
int vfctprintf_x86(void* host_stream, const char* format, const uint8_t* args,
                   const clib_detail::HostCall* host = nullptr);

// The game's calls (game addresses; args is the address of the first slot).
int CLIB_vprintf(uint32_t format, uint32_t args);
int CLIB_vfprintf(uint32_t file, uint32_t format, uint32_t args);
int CLIB_vsprintf(uint32_t buffer, uint32_t format, uint32_t args);
int CLIB_vsnprintf(uint32_t buffer, uint32_t size, uint32_t format, uint32_t args);
// The game's vsnprintf: va_list_addr holds the address of the argument list.
int CLIB_vsnprintf_va(uint32_t buffer, uint32_t size, uint32_t format, uint32_t va_list_addr);

// ---- Packing C++ values into slots ------------------------------------------

namespace clib_detail {

// One C++ argument before packing: integer bits (sign- or zero-extended) or
// a double.
struct ArgValue {
    uint64_t bits;
    double d;
    bool is_float;
};

template <class T>
inline ArgValue make_arg(T v, const void** host, uint32_t* host_count) {
    using U = std::decay_t<T>;
    if constexpr (std::is_floating_point_v<U>) {
        return {0, static_cast<double>(v), true};
    } else if constexpr (std::is_pointer_v<U>) {
        uint32_t a = 0;
        if (v && !Game_TryToGame(static_cast<const void*>(v), &a)) {
            host[*host_count] = static_cast<const void*>(v);
            a = HOST_MARK + (*host_count)++;
        }
        return {a, 0.0, false};
    } else if constexpr (std::is_enum_v<U>) {
        return {static_cast<uint64_t>(static_cast<int64_t>(v)), 0.0, false};
    } else {
        static_assert(std::is_integral_v<U>, "unsupported printf argument");
        if constexpr (std::is_signed_v<U>) return {static_cast<uint64_t>(static_cast<int64_t>(v)), 0.0, false};
        else return {static_cast<uint64_t>(v), 0.0, false};
    }
}

// Packs the values into slots as the format's conversions ask: 8 bytes for
// "ll" and the floating-point conversions, 4 for everything else (so a C++
// caller's integer types need not match the game's 4-byte long).
void pack_args(const char* format, const ArgValue* values, size_t count, uint8_t* out);

template <class... A>
struct Slots {
    // Room for every value at 8 bytes; a format that asks for more than it
    // was given reads zeros.
    alignas(8) uint8_t bytes[8 * sizeof...(A) + 64] = {};
    const void* host_items[sizeof...(A) + 1] = {};
    HostCall host{host_items, 0, bytes + sizeof bytes};
    explicit Slots(const char* format, A... a) {
        const ArgValue values[sizeof...(A) + 1] = {make_arg(a, host_items, &host.count)...,
                                                   ArgValue{0, 0.0, false}};
        pack_args(format, values, sizeof...(A), bytes);
    }
};

}  // namespace clib_detail

// snprintf into a host buffer (platform code).
template <class... A>
int Host_snprintf(char* buffer, size_t size, const char* format, A... a) {
    clib_detail::Slots<A...> s(format, a...);
    return vsnprintf_x86(buffer, size, format, s.bytes, &s.host);
}

// sprintf into a game buffer (no size limit).
template <class... A>
int Game_sprintf(uint32_t buffer, const char* format, A... a) {
    clib_detail::Slots<A...> s(format, a...);
    return vsprintf_x86(Game_ToHostAs<char>(buffer), format, s.bytes, &s.host);
}

// snprintf into a game buffer.
template <class... A>
int Game_snprintf(uint32_t buffer, uint32_t size, const char* format, A... a) {
    clib_detail::Slots<A...> s(format, a...);
    char* host = buffer ? static_cast<char*>(Game_ToHostChecked(buffer, size ? size : 1)) : nullptr;
    return vsnprintf_x86(host, host ? size : 0, format, s.bytes, &s.host);
}

// fprintf to a game stream (a cell handed out by Game_fopen or a standard
// cell); -1 for any other address.
int Game_vfprintf_host(uint32_t file, const char* format, const uint8_t* args,
                       const clib_detail::HostCall* host = nullptr);
template <class... A>
int Game_fprintf(uint32_t file, const char* format, A... a) {
    clib_detail::Slots<A...> s(format, a...);
    return Game_vfprintf_host(file, format, s.bytes, &s.host);
}

// printf to the host's standard output.
template <class... A>
int Game_printf(const char* format, A... a) {
    clib_detail::Slots<A...> s(format, a...);
    return vfctprintf_x86(nullptr, format, s.bytes, &s.host);
}
