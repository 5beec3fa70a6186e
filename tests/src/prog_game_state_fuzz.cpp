// Fuzz program of the game-state readers (tests/support/fuzz_driver.h): the
// check of a saved game-state library against INITIAL's recorded header, the
// flag arrays with any type, bit number and mode, and the member keys with
// any party list, conditions and key code; magic's start over any
// SPELLDAT.DAT with every spell query and change, a cast's payment and the
// spell list window's list, and the timed spell effects over any records a
// saved game brings.
//
// Input: byte 0 the number of table entries (0-16), then per entry u16 type,
// u16 library, u16 count and 100 u32 lengths while the input lasts; then
// u16 type and u16 library asked for, then the saved library's bytes, which
// also serve as SPELLDAT.DAT (as they are, or padded with generator bytes to
// 770 bytes or more). The operations of the flag arrays, the keys, the
// spell queries and the timed effects are drawn from a generator seeded
// with the input.
//
// The saved block is followed by a spacer (poisoned under ASan). After each
// round: the result is 0 or 1, the block changed only inside its length
// table and there only to the recorded lengths, a flag operation changed at
// most the byte of its bit and only after a legal call, Read_bit gave 0 or a
// single bit, the keys returned 1 exactly for their twelve codes, and nothing
// is left claimed; Init_magic accepted exactly the spell data of 770 bytes
// or more, every query answered the file's byte or the neutral value, the
// spell list held each known spell with a handler once with its status and
// casts by the rules and nothing past its count, the target choice outside
// combat wrote the fields its target type calls for,
// strengths stayed within 0-10000, a timed-effect call wrote only inside the
// 37 records and Exit_magic gave every handle back.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "support/dialogue_setup.h"
#include "platform/gamemem.h"
#include "platform/clib_file.h"
#include "platform/vfs.h"
#include "src/debug.h"
#include "src/magic.h"
#include "src/spell_list_window.h"
#include "src/magic_targets.h"
#include "src/party.h"
#include "src/ui/membrsel.h"
#include "src/magic_casting.h"
#include "src/prtlogic.h"
#include "src/combat/combat.h"
#include "src/xld_writer.h"
#include "zk/dos.h"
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
uint64_t g_checks = 0, g_flag_calls = 0, g_keys = 0, g_spell_files = 0, g_spell_accepted = 0, g_spell_lists = 0, g_spell_entries = 0, g_target_choices = 0, g_effect_calls = 0;
std::string g_dir;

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
    Inventory_open = uint16_t(rnd(2));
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

void write_host(const std::string& rel, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((g_dir + "/" + rel).c_str(), "wb");
    check(f != nullptr, "cannot write the spell data");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int allocated_handles() {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && (h.flags & MEM_HANDLE_ALLOCATED);
    return n;
}

// A character with any life points, spell points, attributes 4 and 7, type
// and spell strengths.
uint32_t any_caster() {
    const uint32_t h = MEM_AllocDefault(CHARACTER_DATA_SIZE);
    check(h != 0, "no memory");
    auto* c = Game_ToHostAs<CharacterData>(MEM_ClaimPointer(h));
    std::memset(c, 0, sizeof *c);
    c->type = uint8_t(rnd(3));
    c->life_points = uint16_t(g_rng());
    c->max_life_points = uint16_t(g_rng());
    c->spell_points = uint16_t(rnd(2) ? rnd(40) : g_rng());
    c->spell_classes = uint8_t(g_rng());
    c->attributes[4].value = uint16_t(rnd(2) ? rnd(200) : g_rng());
    c->attributes[7].value = uint16_t(rnd(2) ? rnd(200) : g_rng());
    for (int i = 0; i < SPELL_CLASS_COUNT; i++) c->known_spells[i] = uint32_t(g_rng());  // packed: no references
    for (int i = 0; i < SPELL_CLASS_COUNT * SPELLS_PER_CLASS; i++)
        c->spell_strengths[i] = uint16_t(rnd(2) ? rnd(10001) : g_rng());
    MEM_ReleasePointer(h);
    return h;
}

// The spell list of the caster as the spell list window shows it: only
// known spells of his classes that have a handler, each at most once, with
// a status and casts by the rules, whatever the data and the character hold.
void spell_list(uint32_t caster, const std::vector<uint8_t>& file) {
    static SpellListEntry entries[SPELL_LIST_MOST_ENTRIES + 1];
    std::memset(entries, 0xA5, sizeof entries);
    const uint16_t count = Build_spell_list(caster, entries);
    g_spell_lists++;
    g_spell_entries += count;
    check(count <= SPELL_LIST_MOST_ENTRIES, "more entries than spells");
    const uint8_t* past = reinterpret_cast<const uint8_t*>(entries + count);
    for (size_t i = 0; i < sizeof entries - count * sizeof *entries; i++) check(past[i] == 0xA5, "written past the list");
    const uint16_t points = Get_spell_points(caster), location = Get_cast_location();
    uint32_t seen[SPELL_CLASSES] = {};
    for (uint16_t i = 0; i < count; i++) {
        const SpellListEntry& e = entries[i];
        check(e.spell_class < SPELL_CLASSES && Is_spell_implemented(e.spell_class, e.number), "a spell without handler");
        check(Character_has_spell_class(caster, e.spell_class) && Character_knows_spell(caster, e.spell_class, e.number),
              "a spell the caster does not know");
        check(!(seen[e.spell_class] >> e.number & 1), "a spell listed twice");
        seen[e.spell_class] |= 1u << e.number;
        check(e.strength_percent >= 1 && e.strength_percent <= 327, "strength percent");
        const uint8_t locations = file[(e.spell_class * MAX_SPELL_NUMBER + e.number - 1u) * SPELL_RECORD_SIZE];
        check((e.status == SPELL_LIST_NOT_HERE) == !(locations >> location & 1), "not here by another rule");
        const uint16_t cost = Get_spell_cost(e.spell_class, e.number);
        switch (e.status) {
        case SPELL_LIST_CASTABLE: check(e.casts == (cost ? points / cost : 1), "casts"); break;
        case SPELL_LIST_LIFE_POINTS: check(e.casts == 1, "casts with life points"); break;
        case SPELL_LIST_NOT_HERE:
        case SPELL_LIST_CANNOT_PAY: check(e.casts == 0, "casts of a spell that cannot be cast"); break;
        default: check(false, "status");
        }
    }
}

// The member requester's answers in the target choice: a member 1-6, 0 or
// 0xFFFF (none), as the requester gives them.
uint16_t g_member_answer = 0;
uint16_t answer_member(uint32_t, uint32_t, uint16_t) { return g_member_answer; }

// The target choice outside combat of every spell, by whatever target type
// the data give: the member requester answers at random; with no member in
// the party the item requester finds nobody. The fields follow the type.
void target_choice() {
    uint16_t party[PARTY_SLOTS + 1];
    std::memcpy(party, PartyList, sizeof party);
    std::memset(PartyList, 0, sizeof party);
    auto* const saved_hook = Select_party_member_hook;
    Select_party_member_hook = &answer_member;
    for (uint16_t c = 0; c < SPELL_CLASSES; c++)
        for (uint16_t n = 1; n <= SpellClassCounts[c]; n++) {
            const uint16_t answers[] = {0, 0xFFFF, uint16_t(1 + rnd(6))};
            g_member_answer = answers[rnd(3)];
            const bool member = g_member_answer >= 1 && g_member_answer <= 6;
            SpellRequest = SpellRequestRecord{};
            SpellRequest.Class = c;
            SpellRequest.Number = n;
            const uint16_t type = Get_spell_targets(c, n);
            const uint16_t result = Select_spell_target();
            g_target_choices++;
            check(SpellRequest.Target_slot == 0xFFFF && SpellRequest.Target_squares == 0, "targets outside combat");
            uint16_t members = 0, expected = 1;
            if (type == 1) {
                expected = member;
                members = member ? uint16_t(1u << g_member_answer) : 0;
            } else if (type == 4) {
                members = 0x7E;
            } else if (type == 64 || type == 128) {
                expected = 0;
            }
            check(result == expected, "target choice result");
            check(SpellRequest.Target_members == members, "target members");
        }
    Select_party_member_hook = saved_hook;
    std::memcpy(PartyList, party, sizeof party);
    SpellRequest = SpellRequestRecord{};
}

// Magic's start on the rest of the input as SPELLDAT.DAT, the queries on
// every class and number around the table, and the changes of a character.
void spell_data(const Reader& in) {
    std::vector<uint8_t> file(in.data + std::min(in.at, in.size), in.data + in.size);
    if (rnd(2)) {
        const size_t size = SPELL_DATA_MIN_SIZE - 2 + rnd(400);
        while (file.size() < size) file.push_back(uint8_t(g_rng()));
    }
    write_host("XLDLIBS/SPELLDAT.DAT", file);
    const int handles = allocated_handles();
    const uint16_t started = Init_magic();
    g_spell_files++;
    ERROR_ClearStack();
    check(started == (file.size() >= SPELL_DATA_MIN_SIZE ? 1 : 0), "spell data accepted by another rule");
    if (started) {
        g_spell_accepted++;
        DebugSwitch = uint16_t(rnd(4) == 0);
        In_combat = uint16_t(rnd(2));
        const uint32_t caster = any_caster();
        for (uint16_t c = 0; c <= SPELL_CLASSES + 1; c++)
            for (uint16_t n = 0; n <= MAX_SPELL_NUMBER + 2; n++) {
                const bool exists = Is_spell_implemented(c, n);
                const size_t r = exists ? (c * MAX_SPELL_NUMBER + n - 1u) * SPELL_RECORD_SIZE : 0;
                check(!exists || r + SPELL_RECORD_SIZE <= SPELL_DATA_MIN_SIZE, "a record past the last one read");
                check(Get_spell_locations(c, n) == (exists ? file[r] : 0), "locations");
                check(Get_spell_cost(c, n) == (exists && !DebugSwitch ? file[r + 1] : 1), "cost");
                check(Get_spell_learn_requirement(c, n) == (exists ? file[r + 2] : 0), "learn level");
                check(Get_spell_targets(c, n) == (exists ? file[r + 3] : 0), "target type");
                const uint16_t lp = Can_cast_spell(caster, c, n);
                check(lp == CANNOT_CAST || lp <= Get_life_points(caster), "more life points than the caster has");
                const bool change = !exists || !rnd(4);
                if (change) {
                    Learn_spell(caster, c, n);
                    Improve_spell_strength(caster, c, n);
                }
                // A stored strength may be anything; a changed one is 0-10000.
                const int16_t strength = Get_spell_strength(caster, c, n);
                check(exists || strength == 0, "strength of a spell that does not exist");
                check(!change || (strength >= 0 && strength <= MAX_SPELL_STRENGTH), "strength range");
            }
        // A cast paid from the caster's own points: never more life or
        // spell points than before, a strength of at least 1.
        SpellRequest = SpellRequestRecord{};
        SpellRequest.Class = uint16_t(rnd(9));
        SpellRequest.Number = uint16_t(rnd(33));
        SpellRequest.Source_slot = 0xFFFF;
        SpellRequest.Caster_handle = caster;
        const uint16_t life = Get_life_points(caster), points = Get_spell_points(caster);
        check(Pay_for_spell() >= 1, "a cast of strength 0");
        check(Get_life_points(caster) <= life && Get_spell_points(caster) <= points, "a payment raised the points");
        SpellRequest = SpellRequestRecord{};
        spell_list(caster, file);
        if (!In_combat) target_choice();
        MEM_KillMemory(caster);
        DebugSwitch = In_combat = 0;
    }
    Exit_magic();
    check(allocated_handles() == handles, "Exit_magic left a handle");
}

// The timed effects over any records and any party list: calls write only
// the 37 records, a count-down never raises a duration.
void timed_effects() {
    static uint8_t before[GAME_STATE_SIZE];
    const size_t from = offsetof(GameStateBlock, light_duration), to = offsetof(GameStateBlock, new_game_mark);
    auto* bytes = reinterpret_cast<uint8_t*>(&GameState);
    for (size_t i = from; i < to; i++) bytes[i] = uint8_t(rnd(3) ? 0 : g_rng());
    for (int m = 0; m <= PARTY_SLOTS; m++) PartyList[m] = uint16_t(rnd(3) ? rnd(14) : g_rng());
    for (int i = 0; i < 12; i++, g_effect_calls++) {
        std::memcpy(before, &GameState, sizeof before);
        const uint16_t member = uint16_t(rnd(4) ? rnd(8) : g_rng());
        const uint8_t slot = uint8_t(rnd(4) ? rnd(4) : g_rng());
        const uint16_t duration = uint16_t(rnd(2) ? rnd(10) : g_rng()), strength = uint16_t(g_rng());
        switch (rnd(5)) {
        case 0: Start_timed_spell_effect(member, slot, duration, strength); break;
        case 1: Start_party_light(duration, strength); break;
        case 2: {
            Update_active_spells();
            const auto* was = reinterpret_cast<const TimedSpellEffect*>(before + from);
            const auto* now = reinterpret_cast<const TimedSpellEffect*>(bytes + from);
            for (size_t e = 0; e < (to - from) / 4; e++) {
                check(now[e].duration == (was[e].duration ? was[e].duration - 1 : 0), "count-down");
                check(now[e].strength == (was[e].duration == 1 ? 0 : was[e].strength), "count-down strength");
            }
            break;
        }
        default: {
            const uint16_t d = Get_active_spell_duration(member, slot), s = Get_active_spell_strength(member, slot);
            check(d || !s, "strength of an inactive slot");
            check(Get_light_spell_strength() == (GameState.light_duration ? GameState.light_strength : 0), "light");
            break;
        }
        }
        for (size_t at = 0; at < GAME_STATE_SIZE; at++)
            check(bytes[at] == before[at] || (at >= from && at < to), "a timed effect wrote outside its records");
    }
    std::memset(bytes + from, 0, to - from);
}

}  // namespace

void fuzz_setup() {
    // A game directory with event set 3 and its texts; the spell data is
    // written anew each round.
    char cwd[PATH_MAX];
    char tmpl[] = "/tmp/kx_game_state_fuzz_XXXXXX";
    check(getcwd(cwd, sizeof cwd) && mkdtemp(tmpl), "no temporary directory");
    g_dir = tmpl;
    mkdir((g_dir + "/XLDLIBS").c_str(), 0755);
    mkdir((g_dir + "/XLDLIBS/ENGLISH").c_str(), 0755);
    const std::vector<xld_writer::Bytes> three = {{1}, {2}, {3, 3}};
    check(xld_writer::WriteLibrary(g_dir + "/XLDLIBS/EVNTSET0.XLD", three) &&
              xld_writer::WriteLibrary(g_dir + "/XLDLIBS/ENGLISH/EVNTTXT0.XLD", three),
          "cannot write the event set");
    write_host("XLDLIBS/SPELLDAT.DAT", {});
    check(chdir(g_dir.c_str()) == 0 && vfs_init(0) == 0 && chdir(cwd) == 0, "no file-name cache");
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    check(DOS_Init() == 1, "DOS_Init failed");
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 256 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
    Add_game_directory();
}

void fuzz_one(const uint8_t* data, size_t size) {
    g_rng.seed(std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(data), size)));
    Reader in{data, size};
    if (rnd(2)) Start_test_dialogue(0);
    else End_test_dialogue();
    saved_library(in);
    flag_arrays();
    member_keys();
    spell_data(in);
    timed_effects();
    ERROR_ClearStack();
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
}

void fuzz_teardown() {
    std::printf("library checks %llu, flag calls %llu, keys %llu\n", static_cast<unsigned long long>(g_checks),
                static_cast<unsigned long long>(g_flag_calls), static_cast<unsigned long long>(g_keys));
    std::printf("spell data files %llu (accepted %llu), spell lists %llu (%llu entries), target choices %llu, timed-effect calls %llu\n",
                static_cast<unsigned long long>(g_spell_files), static_cast<unsigned long long>(g_spell_accepted),
                static_cast<unsigned long long>(g_spell_lists),
                static_cast<unsigned long long>(g_spell_entries),
                static_cast<unsigned long long>(g_target_choices), static_cast<unsigned long long>(g_effect_calls));
    End_test_dialogue();
    MEM_Exit();
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    check(std::system(cmd.c_str()) == 0, "temporary directory left");
}

std::vector<std::string> fuzz_seeds() {
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    std::string entry = std::string(1, '\1') + std::string(1, '\0') + std::string(1, char(3));
    entry += u32(10) + u32(20) + u32(30);
    const std::string library = "XLD0" + std::string(2, '\0') + u16(3) + u32(11) + u32(20) + u32(29) + "abc";
    // Spell data of 1050 bytes: records {locations, cost, level, target, 0}.
    std::string spells;
    for (int r = 0; r < 210; r++) spells += std::string{char(1 << (r % 6)), char(r % 30 + 1), char(r / 30 + 1), char(8), 0};
    return {
        std::string(1, '\0') + std::string(1, '\1') + std::string(1, '\0') + spells,
        std::string(1, '\0') + std::string(1, '\1') + std::string(1, '\0') + spells.substr(0, 769),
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
