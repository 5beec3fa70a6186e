// Game memory: the one flat 32-bit address space of the game logic.
//
// A game address a is the host address pointer_offset + a; game address 0 and
// the null pointer stand for each other in both directions. Game addresses run
// from 0 to 2^31 - 1. The lowest 0x110000 bytes are mapped with no access, and
// the program image lies directly above them, so the game's static data (and
// its routines) have game addresses. Every block the game allocates comes from
// the heap below (x86_malloc and friends), whose regions are mapped inside the
// same 2 GB window.
//
// Conversions between the two kinds of address go through the functions of
// this header only; a host pointer outside the window is refused, never
// truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Base of the game memory (0 when the program image lies so low that game
// addresses are host addresses).
extern uint8_t* pointer_offset;
// Length of the no-access block at the base, 0 when it could not be made.
extern uint64_t pointer_reserved_length;
// Called once with the base right after it is chosen, when set.
extern void (*ptr_initialize_pointers)(uint8_t* base);

constexpr uint64_t GAME_MEMORY_SIZE = 0x80000000ull;      // 2 GB of game addresses
constexpr uint32_t GAME_RESERVED_LOW = 0x110000;            // no-access block at the base
constexpr uint32_t GAME_MAX_ALLOC = 0x7FEFFFF0;             // largest block x86_malloc hands out

// 0 on success, 1 when the program image's address cannot be found, 2 when its
// base address is 0, 4 when no place for the base is found or the address space
// cannot be walked.
int initialize_pointer_offset();

// Maps length bytes of read/write memory inside the game memory (kind 0) and
// returns the host address, or null.
void* map_memory_32bit(uint64_t length, int kind);

// The heap lock: 0 on success, 1..3 when the attribute, the recursive type or
// the mutex cannot be made.
int x86_init_malloc();
void x86_deinit_malloc();

// Heap blocks: 8-byte aligned, addressable by the game. errno is ENOMEM on
// failure and 0 on success.
void* x86_malloc(size_t n);
void x86_free(void* p);
void* x86_calloc(size_t count, size_t size);
void* x86_realloc(void* p, size_t n);

// Heap diagnostics: the number of regions in the list, whether a spare
// region is kept, and a full consistency walk (every block of every region in
// address order against the free list and the three hints) that returns 0 when
// all is sound, else a non-zero code naming the first fault.
int x86_heap_region_count();
bool x86_heap_has_spare();
int x86_heap_check();
// Bytes from p to the end of the allocated heap block that holds p (p may lie
// anywhere inside the block's data), or 0 when p lies in no allocated block.
// Bounds readers of data that the game hands over by address alone.
uint64_t x86_block_extent(const void* p);

// Sorted key lists (unique 64-bit keys in ascending order, nodes on the host
// heap). They have no lock; their users serialise access.
struct Game_list_node {
    Game_list_node* next;
    uint64_t key;
};
static_assert(sizeof(Game_list_node) == 16);

int Game_list_insert(Game_list_node** list, uint64_t key);
int Game_list_remove(Game_list_node** list, uint64_t key);
void Game_list_clear(Game_list_node** list, void (*callback)(uint64_t key));

// ---- Address conversions -------------------------------------------------

// Host pointer for a game address; 0 gives null. Does not check the address.
inline void* Game_ToHost(uint32_t a) {
    return a ? static_cast<void*>(pointer_offset + a) : nullptr;
}
template <class T>
inline T* Game_ToHostAs(uint32_t a) {
    return static_cast<T*>(Game_ToHost(a));
}

// Host pointer for len bytes at game address a, or null when a is 0, lies in
// the reserved block or the bytes would run past the 2 GB window. For
// addresses that come from data rather than from code.
void* Game_ToHostChecked(uint32_t a, uint64_t len);

// True and the game address in *out when p (null included) lies inside the
// game memory window; false when it lies outside.
bool Game_TryToGame(const void* p, uint32_t* out);

// Game address of a host pointer; a pointer outside the window ends the
// process with a message (a programming error: such a value must never reach
// a game record).
uint32_t Game_ToGame(const void* p);

// A 32-bit game pointer to a T, as records hold it.
template <class T>
struct GamePtr {
    uint32_t addr;

    T* get() const { return static_cast<T*>(Game_ToHost(addr)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return addr != 0; }
    static GamePtr from(const T* p) { return GamePtr{Game_ToGame(p)}; }
    friend bool operator==(GamePtr a, GamePtr b) { return a.addr == b.addr; }
};
static_assert(sizeof(GamePtr<int>) == 4);
static_assert(std::is_trivially_copyable_v<GamePtr<int>>);

// Unaligned little-endian accessors for bytes in game records and files.
inline uint16_t Game_ReadU16(const void* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t Game_ReadU32(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void Game_WriteU16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Game_WriteU32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- Threads whose stack lies in the game memory -------------------------

// The game thread (and every test thread that runs game code) needs a stack
// inside the game memory, since game code hands the addresses of its locals
// to services that take game addresses.
struct GameStackThread;

// Starts fn(arg) on a new thread named name with a stack of stack_size bytes
// mapped inside the game memory (a guard page below it). Null when it cannot be started.
GameStackThread* Game_StartStackThread(const char* name, int (*fn)(void*), void* arg,
                                       size_t stack_size);
// Waits for the thread, releases its stack and returns fn's result.
int Game_JoinStackThread(GameStackThread* t);

constexpr size_t GAME_THREAD_STACK_SIZE = 8u << 20;
