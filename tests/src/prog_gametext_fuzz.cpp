// Seeded mutation fuzzer of the game-text readers: SYSTEXTS files, text
// blocks, sub-block marks and word lists (with the WORD command on them).
//
//   prog_gametext_fuzz [SECONDS [SEED]]   (defaults: 10 seconds, seed from the clock)
//
// Each round builds one input from a valid seed, mutates it and runs the
// reader on it inside a memory-manager block with guard bytes behind the
// bytes the reader is given. After every round it checks that the guards
// are intact, that every text handed out lies inside its block and ends
// there, that the dictionary's tables agree, and that nothing is left
// claimed. A violation prints the seed and round, keeps the input as
// /tmp/gametext_fuzz_failure.bin and exits with 1.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/dialogue_setup.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/vfs.h"
#include "src/dialogue_state.h"
#include "src/gametext.h"
#include "src/itmlogic.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "src/xld_writer.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "support/fuzz_crash_report.h"

namespace {

using Bytes = std::vector<uint8_t>;

double g_seconds = 10;
uint64_t g_seed = 0;
std::string g_dir;
std::mt19937_64 g_rng;
// Each round stores its input here before the reader runs, so violation can still save the bytes
// that caused the trouble.
Bytes g_current;
uint64_t g_round = 0;
// Indexed by the number one_round draws; entries 1 and 2 both count text block rounds.
uint64_t g_kinds[4];
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;

// Yields 0 to n - 1. For n == 0 it returns 0 without a division and without drawing from g_rng.
// The random choices of a run come from g_rng, so the same seed repeats the same sequence of
// rounds.
uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

// Ends the process with 1, while setup trouble ends it with 2, so a caller can tell a broken rule
// from a broken environment. Callers may rely on it not returning.
[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "gametext fuzz: %s (seed %llu, round %llu)\n", what, static_cast<unsigned long long>(g_seed),
                 static_cast<unsigned long long>(g_round));
    if (FILE* f = std::fopen("/tmp/gametext_fuzz_failure.bin", "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

void check(bool ok, const char* what) {
    if (!ok) violation(what);
}

// Replaces the file at rel below g_dir. Empty bytes skip the write but still leave an empty file,
// because opening with "wb" truncates it.
void write_host(const std::string& rel, const Bytes& bytes) {
    std::string path = g_dir + "/" + rel;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::fclose(f);
}

const char* const kPieces[] = {"[", "]", "{", "}", "BLOK", "{BLOK000}", "{BLOK001}", "{BLOK02", "[0042:", "[  7:",
                               "[-001:", "[0800:", "[0799", "{INK 003}", "{WORD", "dragon", "Dragon", "ring", "\n",
                               " ", "0", "9", "x"};

// The count is in pieces, not bytes. One piece in five is a single raw byte, which may be zero;
// the others are fragments copied without their terminating zero. Since several fragments lack
// their closing bracket, joining them gives both whole and torn marks.
void append_random(Bytes& b, uint32_t pieces) {
    for (uint32_t i = 0; i < pieces; i++) {
        if (rnd(5) == 0) {
            b.push_back(static_cast<uint8_t>(g_rng()));
        } else {
            const char* p = kPieces[rnd(sizeof kPieces / sizeof kPieces[0])];
            b.insert(b.end(), p, p + std::strlen(p));
        }
    }
}

// Applies one to three steps to its own copy. Draws 4 and 5 change nothing, so a third of the
// steps are idle and some inputs come back as they were. The result may be empty.
Bytes mutate(Bytes b) {
    for (int s = 1 + static_cast<int>(rnd(3)); s > 0; --s) {
        switch (rnd(6)) {
        case 0:
            for (uint32_t k = rnd(6) + 1; k > 0 && !b.empty(); --k) b[rnd(uint32_t(b.size()))] ^= uint8_t(1u << rnd(8));
            break;
        case 1:
            // The new size runs from 0 to the old size inclusive, so the cut can take everything
            // or nothing.
            if (!b.empty()) b.resize(rnd(uint32_t(b.size()) + 1));
            break;
        case 2:
            // Two times in three the byte becomes a bracket, a brace or the zero written out at
            // index 4; otherwise it becomes a random byte.
            if (!b.empty()) b[rnd(uint32_t(b.size()))] = static_cast<uint8_t>(rnd(3) ? "[]{}\0"[rnd(5)] : g_rng());
            break;
        case 3: {
            Bytes extra;
            append_random(extra, rnd(4));
            // The extra 1 lets the insertion point be the very end, which also makes this step
            // work on an empty input.
            b.insert(b.begin() + rnd(uint32_t(b.size()) + 1), extra.begin(), extra.end());
            break;
        }
        default:
            break;
        }
    }
    return b;
}

// A block holding the bytes and a guard behind them; claimed.
struct Guarded {
    // Owns the block; data is the address its claim gave, and size leaves out the guard.
    uint32_t handle = 0;
    uint32_t data = 0;
    size_t size = 0;
};

// Copies the input into a fresh block and leaves it claimed, so the address stays usable until
// release. Adding kGuard to the size also means an empty input still asks for a block that isn't
// empty.
Guarded guarded(const Bytes& bytes) {
    Guarded g;
    g.size = bytes.size();
    g.handle = MEM_AllocDefault(uint32_t(bytes.size() + kGuard));
    check(g.handle != 0, "no memory for the input");
    g.data = MEM_ClaimPointer(g.handle);
    uint8_t* p = Game_ToHostAs<uint8_t>(g.data);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    std::memset(p + bytes.size(), kGuardByte, kGuard);
    return g;
}

// Compares the guard first, while the claim still holds the address, and only then gives up the
// claim and the block. Don't use it on a block that was shrunk after guarded made it.
void release(Guarded& g) {
    const uint8_t* p = Game_ToHostAs<const uint8_t>(g.data);
    for (size_t i = 0; i < kGuard; i++) check(p[g.size + i] == kGuardByte, "wrote behind the input");
    MEM_ReleasePointer(g.handle);
    MEM_KillMemory(g.handle);
}

// A text address inside [data, data + size) whose zero lies there too.
bool text_inside(uint32_t text, uint32_t data, size_t size) {
    // With size 0 each address is refused.
    if (text < data || text >= data + size) return false;
    // Searches only what is left of the block: with data 1000, size 10 and text 1007, the zero
    // must be among the 3 bytes 1007 to 1009.
    return std::memchr(Game_ToHostAs<const char>(text), 0, data + size - text) != nullptr;
}

// Must run between rounds, when each claim should have been given back. Handles with block 0 are
// unused and are skipped.
void invariants() {
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a block was left claimed");
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
}

// ---- SYSTEXTS --------------------------------------------------------------------

void round_system_texts() {
    Bytes file;
    append_random(file, rnd(40));
    if (rnd(2)) file = mutate(file);
    g_current = file;
    if (rnd(2)) {
        // Through the loader, as the game does.
        write_host("XLDLIBS/ENGLISH/SYSTEXTS", file);
        // A refused file is an accepted outcome here; the table is checked only after a successful
        // load.
        if (Init_system_texts()) {
            const uint32_t data = MEM_ClaimPointer(System_texts_handle);
            const uint32_t size = MEM_GetBlockSize(System_texts_handle);
            for (uint32_t a : SystemTextTable)
                check(a == Game_ToGame(Not_defined_text) || text_inside(a, data, size), "system text outside its file");
            MEM_ReleasePointer(System_texts_handle);
            Exit_system_texts();
        }
        return;
    }
    static uint32_t table[SYSTEM_TEXT_COUNT + 8];
    // The fill makes untouched entries recognisable: table[count] must still read 0xEEEEEEEE after
    // the parser has run. The spare elements of the array keep that index valid when count is
    // SYSTEM_TEXT_COUNT.
    std::memset(table, 0xEE, sizeof table);
    const uint16_t count = rnd(4) ? SYSTEM_TEXT_COUNT : uint16_t(rnd(60));
    Guarded g = guarded(file);
    Parse_system_texts(g.data, uint32_t(file.size()), Game_ToGame(table), count);
    for (uint16_t i = 0; i < count; i++)
        check(table[i] == Game_ToGame(Not_defined_text) || text_inside(table[i], g.data, file.size()),
              "parsed text outside the bytes");
    check(table[count] == 0xEEEEEEEEu, "wrote behind the table");
    release(g);
}

// ---- Text blocks -------------------------------------------------------------------

void round_text_block() {
    // Builds a count, then one length per text, then the texts, with counts and lengths as two
    // bytes, low byte first. Two texts "x" and "ring" give 02 00, 02 00, 05 00, then 78 00 and 72
    // 69 6E 67 00.
    Bytes b;
    const uint16_t n = uint16_t(rnd(8));
    std::vector<Bytes> texts(n);
    b.push_back(uint8_t(n));
    b.push_back(0);
    for (Bytes& t : texts) {
        append_random(t, rnd(6));
        // The closing zero is counted in the length. A raw zero byte from append_random may also
        // end the text earlier than its length says.
        t.push_back(0);
        b.push_back(uint8_t(t.size()));
        b.push_back(uint8_t(t.size() >> 8));
    }
    for (const Bytes& t : texts) b.insert(b.end(), t.begin(), t.end());
    if (rnd(3)) b = mutate(b);
    // The reader gets at least one byte, though a single byte is still less than a whole count.
    if (b.empty()) b.push_back(0);
    g_current = b;
    Guarded g = guarded(b);
    // Only the bytes given count: the guard is not part of the block.
    MEM_ReallocMemory(g.handle, uint32_t(b.size()));
    for (int i = 0; i < 4; i++) {
        // Three times in four the number lies between 0 and n + 1, so it lands on the texts and
        // just past them; otherwise it is any 16-bit value.
        const uint16_t k = rnd(4) ? uint16_t(rnd(n + 2)) : uint16_t(g_rng());
        const uint32_t text = Get_text_from_block(g.data, k);
        check(text == Game_ToGame(Wrong_text_number_text) || text_inside(text, g.data, b.size()),
              "text outside its block");
        // Sub-blocks are looked up only for numbers the block had when built and for which a real
        // text came back.
        if (k < n && text != Game_ToGame(Wrong_text_number_text)) {
            static uint32_t table[40];
            const uint16_t count = uint16_t(rnd(41));
            std::memset(table, 0xEE, sizeof table);
            Find_text_subblock(text, Game_ToGame(table), count);
            const size_t length = std::strlen(Game_ToHostAs<const char>(text));
            // An offset equal to the length is allowed, as it points at the closing zero. An entry
            // left at 0xEEEEEEEE fails, so Find_text_subblock has to fill all count entries.
            for (uint16_t j = 0; j < count; j++) check(table[j] <= length, "sub-block beyond its text");
            // With count 40 the table is full and has no element left to test.
            if (count < 40) check(table[count] == 0xEEEEEEEEu, "wrote behind the sub-block table");
        }
    }
    // The guard was cut off when the block was shrunk to the input, so this frees the block
    // directly and does not call release.
    MEM_ReleasePointer(g.handle);
    MEM_KillMemory(g.handle);
}

// ---- Word lists --------------------------------------------------------------------

const char* const kWords[] = {"dragon", "Dragon", "DRAGON", "ring", "Ring", "abcdefghijklmnopqrst", "a{b", "A[B", "x"};

// Returns fixed-size entries that start as zeros. About two in three stay empty; of the others a
// quarter are random bytes that may lack a closing zero.
Bytes word_list(uint32_t entries) {
    Bytes b(size_t(entries) * DICTIONARY_ENTRY_SIZE, 0);
    for (uint32_t k = 0; k < entries; k++) {
        if (rnd(3)) continue;
        uint8_t* e = b.data() + size_t(k) * DICTIONARY_ENTRY_SIZE;
        if (rnd(4) == 0) {
            for (int i = 0; i < DICTIONARY_ENTRY_SIZE; i++) e[i] = static_cast<uint8_t>(g_rng());
        } else {
            const char* w = kWords[rnd(sizeof kWords / sizeof kWords[0])];
            // The closing zero is not copied but comes from the zeroed buffer, so each word in
            // kWords has to be shorter than DICTIONARY_ENTRY_SIZE.
            std::memcpy(e, w, std::strlen(w));
        }
    }
    return b;
}

// Folds only a to z. '{' and '[' also differ by 32, as a letter's two cases do, yet they stay
// distinct: "a{b" becomes "A{B", which does not match "A[B".
char fold(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

void round_word_lists() {
    std::vector<Bytes> lists;
    const uint32_t lists_count = rnd(8) ? 3 : rnd(4);
    for (uint32_t i = 0; i < lists_count; i++) {
        uint32_t entries = 500 * (i + 1);
        // The range goes up to two entries beyond the usual number: the first list, usually 500
        // entries, gets 0 to 502.
        if (rnd(3) == 0) entries = rnd(entries + 3);
        Bytes b = word_list(entries);
        // Drops at least one byte at any position, so the list may end in the middle of an entry.
        if (rnd(3) == 0 && !b.empty()) b.resize(rnd(uint32_t(b.size())));
        lists.push_back(std::move(b));
    }
    g_current = xld_writer::Build(lists);
    write_host("XLDLIBS/ENGLISH/WORDLIS0.XLD", g_current);
    MEM_ClearPersistentMemory();
    Init_game_texts();
    check(Dictionary_word_count <= DICTIONARY_WORDS, "too many words");
    if (Dictionary_handle) {
        check(MEM_GetBlockSize(Dictionary_handle) == Dictionary_word_count * uint32_t(DICTIONARY_ENTRY_SIZE),
              "dictionary not shrunk to its words");
        const uint32_t data = MEM_ClaimPointer(Dictionary_handle);
        const char* d = Game_ToHostAs<const char>(data);
        for (uint16_t j = 0; j < Dictionary_word_count; j++) {
            const char* e = d + j * DICTIONARY_ENTRY_SIZE;
            // This test has to come before the comparisons below: the zero in the last byte keeps
            // strcmp within the entry. Earlier entries have already passed it.
            check(e[DICTIONARY_ENTRY_SIZE - 1] == 0 && e[0] != 0, "dictionary entry not a word");
            for (uint16_t i = 0; i < j; i++)
                check(std::strcmp(e, d + i * DICTIONARY_ENTRY_SIZE) != 0, "a word stored twice");
        }
        MEM_ReleasePointer(Dictionary_handle);
        for (uint16_t m : WordNumberTable)
            check(m == NO_DICTIONARY_WORD || m < Dictionary_word_count, "word number maps nowhere");
    }

    // Lookups and WORD inside a conversation.
    Start_test_dialogue(0);
    // Room for the longest case: 4 bytes of WORD, 40 of the word, 5 of "}tail" and the closing
    // zero make 50.
    static char text[64];
    for (int i = 0; i < 4; i++) {
        Bytes t;
        const char* w = kWords[rnd(sizeof kWords / sizeof kWords[0])];
        t.insert(t.end(), w, w + std::strlen(w));
        if (rnd(3) == 0) t = mutate(t);
        if (t.size() > 40) t.resize(40);
        std::memset(text, 0, sizeof text);
        std::memcpy(text, t.data(), t.size());
        const uint16_t found = Find_dictionary_word(Game_ToGame(text));
        // Not finding the word is no violation, since it may be mutated or absent from the lists.
        // Only a hit is checked.
        if (found != NO_DICTIONARY_WORD) {
            check(found < Dictionary_word_count, "found word beyond the dictionary");
            static uint16_t numbers[MAX_WORD_NUMBERS + 2];
            // The element just past the permitted numbers acts as a sentinel and is set anew for
            // each lookup.
            numbers[MAX_WORD_NUMBERS] = 0xEEEE;
            const uint16_t n = Find_word_numbers(found, Game_ToGame(numbers));
            check(n <= MAX_WORD_NUMBERS && numbers[MAX_WORD_NUMBERS] == 0xEEEE, "too many word numbers");
            for (uint16_t j = 0; j < n; j++)
                check(WordNumberTable[numbers[j]] == found && (j == 0 || numbers[j] > numbers[j - 1]),
                      "word numbers wrong or out of order");
            const uint32_t data = MEM_ClaimPointer(Dictionary_handle);
            const char* e = Game_ToHostAs<const char>(data + found * DICTIONARY_ENTRY_SIZE);
            // Equal lengths are required first, so the loop, which stops at the end of text, can't
            // run past the end of e.
            bool same = std::strlen(e) == std::strlen(text);
            for (size_t c = 0; same && text[c]; c++) same = fold(e[c]) == fold(text[c]);
            MEM_ReleasePointer(Dictionary_handle);
            check(same, "found a different word");
        }
        // The same word through WORD, with or without its '}'.
        std::memmove(text + 4, text, 41);
        // The word has moved up by 4 bytes to make room, so "ring" becomes "WORDring" and, when
        // closed, "WORDring}tail". The handler is given the address just behind the command word.
        std::memcpy(text, "WORD", 4);
        if (rnd(4)) std::strcat(text, "}tail");
        const std::string before(text);
        // WORD is expected in the last row of the table. If commands are added behind it, this
        // index has to change.
        const TextCommand& entry = Game_command_table[GAME_TEXT_COMMANDS - 1];
        auto* handler = Game_RoutinePtr<GameTextCommandHandler>(entry.handler);
        // Runs before the call below, so a missing handler is reported instead of being called.
        check(handler && std::memcmp(entry.word, "WORD", 4) == 0, "WORD not in its row");
        check(handler(Game_ToGame(text + 4), Game_ToGame(&entry)) == 0, "WORD inserted a text");
        check(before == text, "WORD changed its text");
    }
    // Undoes the setup in reverse order: the conversation ends before the texts it uses go away.
    End_test_dialogue();
    Exit_game_texts();
}

void one_round() {
    const uint32_t kind = rnd(4);
    ++g_kinds[kind];
    switch (kind) {
    case 0:
        round_system_texts();
        break;
    case 1:
    case 2:
        round_text_block();
        break;
    default:
        round_word_lists();
        break;
    }
    invariants();
    // Errors raised by bad input must not carry over into the next round.
    ERROR_ClearStack();
}

// Sets up the directory, file system and memory, runs the rounds and takes it all down again. The
// result becomes the exit code: 0 for success, 2 for trouble in setup or in removing the
// directory.
int run(void*) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 2;
    // A writable array, because mkdtemp puts the generated name in place of the X characters.
    char tmpl[] = "/tmp/kx_gametextfuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    g_dir = tmpl;
    mkdir((g_dir + "/XLDLIBS").c_str(), 0755);
    mkdir((g_dir + "/XLDLIBS/ENGLISH").c_str(), 0755);
    write_host("XLDLIBS/ENGLISH/SYSTEXTS", {});
    write_host("XLDLIBS/ENGLISH/WORDLIS0.XLD", xld_writer::Build({}));
    // vfs_init runs with the temporary directory as the current one, then the process goes back to
    // where it started. Later host writes are unaffected, since g_dir is an absolute path.
    if (chdir(g_dir.c_str()) != 0 || vfs_init(0) != 0 || chdir(cwd) != 0) return 2;
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    if (DOS_Init() != 1) return 2;
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 512 * 1024, 0};
    if (MEM_Init(1, Game_ToGame(&request)) != 1) return 2;
    ERROR_Init(nullptr);
    UI_ResetServiceCounters();
    Reset_file_types();
    Add_game_directory();

    g_rng.seed(g_seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_seconds);
    // The clock is read only once per batch of 20 rounds, so a run may go somewhat over its limit.
    // To repeat a failure, the same seed needs enough seconds to reach the reported round.
    while (std::chrono::steady_clock::now() - start < limit)
        for (int i = 0; i < 20; ++i, ++g_round) one_round();
    invariants();
    std::printf("gametext fuzz: %llu rounds, seed %llu, no violation\n", static_cast<unsigned long long>(g_round),
                static_cast<unsigned long long>(g_seed));
    std::printf("rounds by kind (system texts, text blocks x2, word lists): %llu %llu %llu %llu\n",
                static_cast<unsigned long long>(g_kinds[0]), static_cast<unsigned long long>(g_kinds[1]),
                static_cast<unsigned long long>(g_kinds[2]), static_cast<unsigned long long>(g_kinds[3]));
    MEM_Exit();
    DOS_Exit();
    // The loop below keeps taking the first child, so it relies on vfs_delete_entry unlinking the
    // entry it is given.
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    return std::system(cmd.c_str()) != 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Takes addresses, not values, because g_round keeps changing during the run.
    fuzz_report_crashes("gametext", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    // run passes the address of a local variable through Game_ToGame, so it needs a stack that
    // game addresses can reach. The game memory must therefore be placed before this thread
    // starts.
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
