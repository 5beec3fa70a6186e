// Fuzz program of the game-state readers (tests/support/fuzz_driver.h): the
// check of a saved game-state library against INITIAL's recorded header, the
// flag arrays with any type, bit number and mode, and the member keys with
// any party list, conditions and key code.
//
// Input: byte 0 the number of table entries (0-16), then per entry u16 type,
// u16 library, u16 count and 100 u32 lengths while the input lasts; then
// u16 type and u16 library asked for, then the saved library's bytes. The
// operations of the flag arrays and the keys are drawn from a generator
// seeded with the input.
//
// The saved block is followed by a spacer (poisoned under ASan). After each
// round: the result is 0 or 1, the block changed only inside its length
// table and there only to the recorded lengths, a flag operation changed at
// most the byte of its bit and only after a legal call, Read_bit gave 0 or a
// single bit, the keys returned 1 exactly for their twelve codes, and nothing
// is left claimed.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/dialogue_setup.h"
#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/dialogue_state.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/invento.h"
#include "src/party.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/blev.h"
#include "zk/error.h"
#include "zk/mem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KX_POISON(a, n) ASAN_POISON_MEMORY_REGION(a, n)
#define KX_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION(a, n)
#else
#define KX_POISON(a, n) ((void)(a), (void)(n))
#define KX_UNPOISON(a, n) ((void)(a), (void)(n))
#endif

#include "support/fuzz_driver.h"

const char kFuzzName[] = "game_state";

namespace {

using fuzz::check;

constexpr uint32_t kSpacer = 64;
constexpr uint8_t kSpacerByte = 0xD5;
std::mt19937_64 g_rng;
uint64_t g_checks = 0, g_flag_calls = 0, g_keys = 0;

uint32_t rnd(uint32_t n) {
    return n ? uint32_t(g_rng() % n) : 0;
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return v;
    }
};

void saved_library(Reader& in) {
    const int entries = int(in.take(1) % (INITIAL_LIBRARY_COUNT + 1));
    std::memset(Initial_library_headers, 0, sizeof Initial_library_headers);
    Initial_library_count = uint16_t(entries);
    for (int i = 0; i < entries && in.at < in.size; i++) {
        InitialLibraryHeader& e = Initial_library_headers[i];
        e.file_type = uint16_t(in.take(1) % 2 ? 17 : in.take(2));
        e.library = uint16_t(in.take(1) % 10);
        e.subfile_count = uint16_t(in.take(1) % (XLD_MAX_SUBFILES + 1));
        for (int j = 0; j < e.subfile_count && in.at < in.size; j++) e.lengths[j] = in.take(4);
    }
    const uint16_t type = uint16_t(in.take(1) % 2 ? 17 : in.take(2));
    const uint16_t library = uint16_t(in.take(1) % 10);
    const uint32_t size = uint32_t(in.size - in.at);
    const uint32_t h = MEM_AllocDefault(size ? size : 1);
    const uint32_t spacer = MEM_AllocDefault(kSpacer);
    check(h && spacer, "no memory");
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), in.data + in.at, size);
    MEM_ReleasePointer(h);
    uint8_t* s = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(spacer));
    std::memset(s, kSpacerByte, kSpacer);
    KX_POISON(s, kSpacer);
    const std::vector<uint8_t> before(in.data + in.at, in.data + in.size);

    const uint16_t result = Check_saved_library(type, library, h);
    g_checks++;
    check(result <= 1, "result other than 0 or 1");
    const uint8_t* after = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(h));
    const InitialLibraryHeader* entry = nullptr;
    for (int i = 0; i < entries && !entry; i++)
        if (Initial_library_headers[i].file_type == type && Initial_library_headers[i].library == library)
            entry = &Initial_library_headers[i];
    check(entry || result == 1, "accepted a library without an entry");
    for (uint32_t i = 0; i < size; i++) {
        if (after[i] == before[i]) continue;
        check(entry && result == 0 && i >= 8 && (i - 8) / 4 < entry->subfile_count, "changed outside the lengths");
        const uint32_t j = (i - 8) / 4;
        check(Game_ReadU32(after + 8 + 4 * j) == entry->lengths[j], "length other than INITIAL's");
    }
    MEM_ReleasePointer(h);
    KX_UNPOISON(s, kSpacer);
    for (uint32_t i = 0; i < kSpacer; i++) check(s[i] == kSpacerByte, "wrote into a spacer");
    MEM_ReleasePointer(spacer);
    MEM_KillMemory(spacer);
    MEM_KillMemory(h);
}

uint32_t any_bit() {
    switch (rnd(4)) {
    case 0: return rnd(1600);
    case 1: return rnd(130000);
    case 2: return 0xFFFFFFFFu - rnd(4);
    default: return uint32_t(g_rng());
    }
}

void flag_arrays() {
    static uint8_t before[GAME_STATE_SIZE];
    for (int i = 0; i < 8; i++, g_flag_calls++) {
        const uint16_t type = uint16_t(rnd(4) ? rnd(10) : g_rng());
        const uint32_t bit = any_bit();
        const uint16_t mode = uint16_t(rnd(5));
        std::memcpy(before, &GameState, sizeof before);
        const bool exists = Bit_array_address(type) != 0;
        const bool legal = exists && bit < BitArray[type].bits;
        const uint32_t read = Read_bit(type, bit);
        check(read == 0 || (legal && read <= 128 && (read & (read - 1)) == 0), "read more than one bit");
        Modify_bit(type, bit, mode);
        const auto* now = reinterpret_cast<const uint8_t*>(&GameState);
        for (uint32_t at = 0; at < GAME_STATE_SIZE; at++) {
            if (now[at] == before[at]) continue;
            check(legal && mode <= 2 && !BitArray[type].in_dialogue && at == BitArray[type].offset + bit / 8,
                  "a flag call changed another byte");
        }
        if (legal && mode <= 2) check((Read_bit(type, bit) != 0) == (mode == 1 ? true : mode == 0 ? false : read == 0),
                                      "bit not as the mode says");
    }
}

void member_keys() {
    static InputEvent event;
    for (int m = 0; m <= PARTY_SLOTS; m++) PartyList[m] = uint16_t(rnd(3) ? rnd(8) : g_rng());
    for (int m = 0; m < PARTY_SLOTS; m++) {
        // A record with any conditions, a cut one, or none.
        const uint32_t size = rnd(4) == 0 ? rnd(40) : 940;
        const uint32_t h = rnd(5) && size ? MEM_AllocDefault(size) : 0;
        if (h) {
            uint8_t* record = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(h));
            std::memset(record, 0, size);
            if (size > 31) record[30] = uint8_t(g_rng()), record[31] = uint8_t(g_rng());
            MEM_ReleasePointer(h);
        }
        PartyMemberHandles[m].character_data = h;
    }
    Inventory_shown = uint16_t(rnd(2));
    Inventory_member = uint16_t(rnd(8));
    for (int i = 0; i < 6; i++, g_keys++) {
        const uint32_t key = rnd(2) ? 40 + rnd(240) : uint32_t(g_rng());
        event = InputEvent{BLEV_KEY, 0, 0, key, 0, 0};
        const uint16_t k = uint16_t(key);
        const bool ours = (k >= 49 && k <= 54) || (k >= 257 && k <= 262);
        check(Handle_party_member_keys(0, Game_ToGame(&event)) == (ours ? 1 : 0), "key result");
    }
    for (PartyMemberHandleSet& set : PartyMemberHandles) {
        if (set.character_data) MEM_KillMemory(set.character_data);
        set.character_data = 0;
    }
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 256 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
}

void fuzz_one(const uint8_t* data, size_t size) {
    g_rng.seed(std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(data), size)));
    Reader in{data, size};
    if (rnd(2)) Start_test_dialogue(0);
    else End_test_dialogue();
    saved_library(in);
    flag_arrays();
    member_keys();
    ERROR_ClearStack();
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
}

void fuzz_teardown() {
    std::printf("library checks %llu, flag calls %llu, keys %llu\n", static_cast<unsigned long long>(g_checks),
                static_cast<unsigned long long>(g_flag_calls), static_cast<unsigned long long>(g_keys));
    End_test_dialogue();
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    std::string entry = std::string(1, '\1') + std::string(1, '\0') + std::string(1, char(3));
    entry += u32(10) + u32(20) + u32(30);
    const std::string library = "XLD0" + std::string(2, '\0') + u16(3) + u32(11) + u32(20) + u32(29) + "abc";
    return {
        std::string(1, '\1') + entry + std::string(1, '\1') + std::string(1, '\0') + library,
        std::string(1, '\2') + entry + entry + std::string(1, '\1') + std::string(1, '\0') + "XLD0" +
            std::string(2, '\0') + u16(101),
        std::string(1, '\0') + "XLD0",
    };
}

std::vector<std::string> fuzz_dictionary() {
    return {"XLD0", std::string("\x64\x00", 2), std::string("\x65\x00", 2), std::string("\xFF\xFF", 2),
            std::string("\x11\x00", 2), std::string("\0\0\0\0", 4)};
}
