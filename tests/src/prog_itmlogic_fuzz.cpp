// Fuzz program of the item and character readers (tests/support/fuzz_driver.h):
// item lookups over any item list and name file, and every character
// accessor over any record, whose item slots name any item number, and one
// use of a spell item's charge from any slot.
//
// Input: byte 0 x 4 bytes of item list, byte 1 x 4 bytes of item names,
// byte 2 the text language (bits 0-1), the debug switch (bit 2) and a record
// cut short (bit 3); the rest is the character record (padded with 0 to 940
// bytes unless cut short). The indexes and values the accessors get are
// drawn from a generator seeded with the input.
//
// Each block is followed by a spacer block filled with a pattern (and, under
// ASan, poisoned while the readers run). After each round: every record
// address handed out lies inside the item list, every name is a prefix of its
// field, results stay in their ranges, the record's bytes change only where a
// setter wrote, a charge's use changed only its slot's packet, never raising
// its quantity or charges, the spacers are intact and nothing is left claimed.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/invento.h"
#include "src/itmlogic.h"
#include "src/magic_casting.h"
#include "src/bit_arrays.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KX_POISON(a, n) ASAN_POISON_MEMORY_REGION(a, n)
#define KX_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION(a, n)
#else
// Without ASan both arguments are still evaluated and thrown away, so the callers compile
// unchanged and the pattern check in drop() is what finds stray writes.
#define KX_POISON(a, n) ((void)(a), (void)(n))
#define KX_UNPOISON(a, n) ((void)(a), (void)(n))
#endif

#include "support/fuzz_driver.h"

const char kFuzzName[] = "itmlogic";

namespace {

constexpr uint32_t kSpacer = 64;
constexpr uint8_t kSpacerByte = 0xD5;
std::mt19937_64 g_rng;
uint64_t g_lookups = 0;
uint64_t g_records = 0;
uint64_t g_charges = 0;

// Draws from 0 to n - 1. An n of 0 gives 0 instead of a division by zero.
uint32_t rnd(uint32_t n) {
    return n ? static_cast<uint32_t>(g_rng() % n) : 0;
}

using fuzz::check;

// An input block and its guard. The handle stays 0 when size is 0, so the readers also meet a
// missing block; the spacer exists in either case.
struct Block {
    uint32_t handle = 0;
    uint32_t spacer = 0;
    uint32_t size = 0;
};

// A handle holding the bytes, then a spacer handle right after it.
Block block_of(const uint8_t* data, uint32_t size) {
    Block b;
    b.size = size;
    b.handle = size ? MEM_AllocDefault(size) : 0;
    check(size == 0 || b.handle != 0, "no memory for the input");
    if (b.handle) {
        std::memcpy(Game_ToHost(MEM_ClaimPointer(b.handle)), data, size);
        MEM_ReleasePointer(b.handle);
    }
    b.spacer = MEM_AllocDefault(kSpacer);
    check(b.spacer != 0, "no memory for a spacer");
    // This claim is kept on purpose: drop() releases it, and until then the spacers are the only
    // blocks that fuzz_one() accepts as claimed.
    std::memset(Game_ToHost(MEM_ClaimPointer(b.spacer)), kSpacerByte, kSpacer);
    return b;
}

// Poisons the spacer only. The pattern must have been written before this, since ASan reports each
// access to poisoned bytes.
void poison(const Block& b) {
    KX_POISON(Game_ToHost(MEM_GetPointer(b.spacer)), kSpacer);
}

void drop(Block& b) {
    uint8_t* s = Game_ToHostAs<uint8_t>(MEM_GetPointer(b.spacer));
    // Poison has to go first, because the loop below reads the spacer itself.
    KX_UNPOISON(s, kSpacer);
    for (uint32_t i = 0; i < kSpacer; i++) check(s[i] == kSpacerByte, "wrote into a spacer");
    MEM_ReleasePointer(b.spacer);
    MEM_KillMemory(b.spacer);
    if (b.handle) MEM_KillMemory(b.handle);
}

// Favours numbers around the end of the list. With 2 items, case 0 gives 0 to 3 and case 1 gives 2
// to 4, so the last valid number and the first invalid ones come up often; the other cases reach
// far outside.
uint16_t any_item(uint32_t count) {
    switch (rnd(4)) {
    case 0: return uint16_t(rnd(count + 2));
    case 1: return uint16_t(count + rnd(3));
    case 2: return 65535;
    default: return uint16_t(g_rng());
    }
}

void item_lookups(const Block& list, const Block& names) {
    static ItemPacket packet;
    static char name[24];
    const uint32_t p = Game_ToGame(&packet);
    // The division drops a cut-off last record, so an item that is only partly in the list counts
    // as not listed.
    const uint32_t count = list.size / ITEM_DATA_SIZE;
    // Read once for all rounds, so the address comparison below holds only while the list block
    // stays where it is.
    const uint32_t base = list.handle ? MEM_GetPointer(list.handle) : 0;
    for (int i = 0; i < 8; i++, g_lookups++) {
        const uint16_t item = any_item(count);
        const bool listed = item >= 1 && item <= count;
        // A quantity of 0 comes up in about a third of the rounds and makes an empty packet, which
        // may name a listed item and still have no record.
        packet = ItemPacket{uint8_t(rnd(3)), uint8_t(g_rng()), 0, 0, item};
        const uint32_t data = Get_item_data(p);
        // Item numbers start at 1, so item 1 must give the very start of the list.
        // Release_item_data() is paired with successful lookups only; a missing release would show
        // up in the claims check of fuzz_one().
        if (data) {
            check(listed && data == base + ITEM_DATA_SIZE * (item - 1u), "record outside the item list");
            Release_item_data();
        } else {
            check(!listed || Item_packet_is_empty(p), "listed item without a record");
        }
        // The fill pattern shows how far the name was written: byte 20 must be the terminator and
        // byte 21 must still hold 0x55.
        std::memset(name, 0x55, sizeof name);
        Get_item_name(p, Game_ToGame(name));
        check(name[20] == 0 && name[21] == 0x55, "name not ended in byte 20");
        const size_t length = std::strlen(name);
        // Each item has three name fields, one per language. With 20-byte fields, item 2 in
        // language 1 starts at 20 * (1 * 3 + 1) = 80 and needs 100 bytes of names. For item 0 the
        // subtraction wraps to a huge value, which does no harm because the check below tests
        // listed first.
        const uint64_t at = uint64_t(ITEM_NAME_SIZE) * ((item - 1u) * 3ull + Current_language);
        // An empty name passes for any item; only text that was handed out has to come from a
        // complete field.
        if (length) {
            check(listed && at + ITEM_NAME_SIZE <= names.size, "name of an item without a field");
            check(std::memcmp(name, Game_ToHostAs<const char>(MEM_GetPointer(names.handle) + uint32_t(at)),
                              length) == 0,
                  "name differs from its field");
        }
        const uint16_t refusal = Get_item_use_refusal(0, p);
        check(refusal == 0 || refusal == 93 || refusal == 94, "refusal out of range");
        // Amounts run to 300, beyond the 255 that a packet's quantity byte can hold.
        Build_item_packet(p, item, uint16_t(1 + rnd(300)));
        check(listed || Item_packet_is_empty(p), "packet built for no item");
    }
}

void character_accessors(const Block& record) {
    const uint32_t h = record.handle;
    const bool whole = record.size >= CHARACTER_DATA_SIZE;
    std::vector<uint8_t> before(record.size);
    if (h) std::memcpy(before.data(), Game_ToHost(MEM_GetPointer(h)), record.size);

    // The ranges overshoot on purpose: the setters below may write for attributes 0-8, skills 0-3,
    // classes 0-6 and spells 1-30 only, so the surplus values test the refusals.
    const uint16_t index = uint16_t(rnd(12));
    const uint16_t spell_class = uint16_t(rnd(9)), spell = uint16_t(rnd(33));
    // The sum lets one comparison with 0 cover all these getters for a short record. For a whole
    // record its value is not judged; the calls just have to stay inside the block.
    uint32_t total = Get_character_sex(h) + Get_character_race(h) + Get_character_class(h) +
                     Get_character_level(h) + Get_character_languages(h) + Get_character_flags(h) +
                     Get_training_points(h) + Get_life_points(h) + Get_spell_points(h) + Get_experience(h) +
                     Get_conditions(h) + Get_character_event_set(h, index) + Get_attribute_base(h, index) +
                     Get_skill_base(h, index) + Get_attribute_maximum(h, index) + Get_skill_maximum(h, index) +
                     Character_has_spell_class(h, spell_class) + Character_knows_spell(h, spell_class, spell);
    const uint16_t values[] = {Get_attribute(h, index), Get_skill(h, index), Get_damage(h), Get_protection(h),
                               Get_max_life_points(h), Get_max_spell_points(h), Get_max_life_points_base(h),
                               Get_max_spell_points_base(h)};
    for (uint16_t v : values) check(v <= 32767, "a value above 32767");
    // Entries 4 to 7 are the four maximums, so the order of the array matters here. They are at
    // least 1 for a whole record and 0 for a short one.
    for (int k = 4; k < 8; k++) check(whole ? values[k] >= 1 : values[k] == 0, "maximum points out of range");
    const int16_t strength = Get_spell_strength(h, spell_class, spell);
    check(whole || (total == 0 && strength == 0 && Get_carried_weight(h) == 0), "read a record that is too short");
    // The check above skips its own call when the record is whole, so this call is what runs the
    // weight sum over full records.
    Get_carried_weight(h);
    Get_carry_capacity(h);
    static char name[17];
    std::memset(name, 0x55, sizeof name);
    Get_character_name(h, Game_ToGame(name));
    check(name[16] == 0, "name not ended");

    // Setters: what each may change.
    std::vector<bool> may(record.size, false);
    auto allow = [&](uint32_t at, uint32_t n) {
        for (uint32_t i = at; i < at + n && i < may.size(); i++) may[i] = true;
    };
    const int16_t value = int16_t(g_rng());
    switch (rnd(8)) {
    case 0:
        Set_life_points(h, value);
        allow(202, 2);
        if (whole) check(Get_life_points(h) <= Get_max_life_points(h), "life points above the maximum");
        break;
    case 1:
        Set_spell_points(h, value);
        allow(208, 2);
        break;
    case 2:
        Set_attribute_base(h, index, value);
        Set_skill_maximum(h, index, value);
        // Entries are 8 bytes apart and only 2 bytes of each may change: index 3 allows bytes
        // 66-67 and 148-149, while index 9 or more allows none.
        if (index < 9) allow(42 + 8 * index, 2);
        if (index < 4) allow(124 + 8 * index, 2);
        break;
    case 3:
        Set_condition(h, index);
        Clear_condition(h, uint16_t(rnd(16)));
        allow(30, 2);
        break;
    case 4:
        Set_spell_strength(h, spell_class, spell, value);
        // Spells count from 1 and classes follow each other without a gap: class 0, spell 30 lies
        // at 380 and class 1, spell 1 at 382. The last one, class 6, spell 30, ends at byte 741,
        // just before the packet of slot 1 at 742.
        if (spell_class < 7 && spell >= 1 && spell <= 30) allow(320 + 60 * spell_class + 2 * spell, 2);
        break;
    case 5:
        Set_experience(h, int32_t(g_rng()));
        allow(238, 4);
        break;
    case 6:
        Set_character_event_set(h, index, uint16_t(value));
        if (index < 2) allow(18 + 2 * index, 2);
        break;
    default:
        Set_training_points(h, value);
        Set_max_life_points_base(h, value);
        allow(22, 2);
        allow(204, 2);
        break;
    }
    if (h) {
        const uint8_t* after = Game_ToHostAs<const uint8_t>(MEM_GetPointer(h));
        // A short record must stay as it was even where a flag is set, hence the test of whole.
        for (uint32_t i = 0; i < record.size; i++)
            check(after[i] == before[i] || (whole && may[i]), "a setter wrote outside its field");
    }
    g_records++;
}

// One use of the charge of any slot (0-34) of the record: only that slot's
// packet changes, its quantity and charges never rise, and an emptied packet
// is cleared.
void item_charge(const Block& record) {
    const uint32_t h = record.handle;
    if (!h) return;
    const uint16_t slot = uint16_t(rnd(35));
    // A fresh copy is needed, as the setters have already changed the record.
    std::vector<uint8_t> before(record.size);
    std::memcpy(before.data(), Game_ToHost(MEM_GetPointer(h)), record.size);
    Use_item_charge(h, slot);
    const uint8_t* after = Game_ToHostAs<const uint8_t>(MEM_GetPointer(h));
    const bool whole = record.size >= CHARACTER_DATA_SIZE;
    // Slot 33 gives 736 + 198 = 934, the last 6 of the 940 bytes. For slots 0 and 34 or a short
    // record, from is the record's size, which leaves no byte that may change and skips the packet
    // checks.
    const uint32_t from = slot >= 1 && slot <= 33 && whole ? 736 + 6u * slot : record.size;
    for (uint32_t i = 0; i < record.size; i++)
        check(after[i] == before[i] || (i >= from && i < from + 6), "a charge's use wrote outside its packet");
    if (from < record.size) {
        check(after[from] <= before[from], "a charge's use raised the quantity");
        // Only a quantity that fell to 0 in this call counts. A packet that was at 0 before may
        // keep its other bytes.
        const bool emptied = after[from] == 0 && before[from] != 0;
        check(emptied || after[from + 1] <= before[from + 1], "a charge's use raised the charges");
        if (emptied)
            for (uint32_t i = from; i < from + 6; i++) check(after[i] == 0, "an emptied packet kept bytes");
    }
    g_charges++;
}

}  // namespace

void fuzz_setup() {
    // One area serves the whole run, so each input must free all it allocates. An input needs at
    // most 1020 + 1020 + 940 bytes of data plus three spacers.
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 256 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    // Only the first 64 bytes seed the generator, so inputs that differ later on run the same
    // draws over different data.
    std::seed_seq seq(data, data + (size < 64 ? size : 64));
    g_rng.seed(seq);
    const uint8_t* end = data + size;
    // Cuts the next n bytes off the input, or fewer if it ends first, and moves data on; the order
    // of the calls is therefore the input's layout.
    auto take = [&](size_t n) {
        const uint8_t* at = data;
        n = std::min<size_t>(n, size_t(end - data));
        data += n;
        return std::make_pair(at, uint32_t(n));
    };
    const size_t head = std::min<size_t>(size, 3);
    uint8_t h[3] = {0, 0, 0};
    std::memcpy(h, take(head).first, head);
    Current_language = h[2] & 3;
    // Names exist in three languages, so the value 3 becomes 0.
    if (Current_language > 2) Current_language = 0;
    DebugSwitch = (h[2] >> 2) & 1;
    const auto [list_bytes, list_size] = take(size_t(h[0]) * 4);
    const auto [name_bytes, name_size] = take(size_t(h[1]) * 4);
    std::vector<uint8_t> record(data, end);
    // A record stays short only if bit 3 is set and fewer than 940 bytes are left; otherwise it is
    // padded or cut to exactly 940.
    if (!(h[2] & 8) || record.size() > CHARACTER_DATA_SIZE) record.resize(CHARACTER_DATA_SIZE, 0);

    Block list = block_of(list_bytes, list_size);
    Block names = block_of(name_bytes, name_size);
    Block character = block_of(record.data(), uint32_t(record.size()));
    Item_list_handle = list.handle;
    Item_names_handle = names.handle;
    poison(list);
    poison(names);
    poison(character);
    item_lookups(list, names);
    character_accessors(character);
    item_charge(character);
    // Must run before the drops, while the three spacer claims can still be told apart from a
    // claim that a reader forgot.
    for (const MemoryHandle& m : MEM_Handles)
        check(m.block == 0 || m.claims == 0 || &m == MEM_HandleRecord(list.spacer) ||
                  &m == MEM_HandleRecord(names.spacer) || &m == MEM_HandleRecord(character.spacer),
              "a block was left claimed");
    drop(list);
    drop(names);
    drop(character);
    // The blocks are gone, so the globals must not keep their handles for the next input.
    Item_list_handle = Item_names_handle = 0;
    check(MEM_CheckMemory() == 1, "memory manager chains damaged");
    check(ERROR_IsStackEmpty() == 1, "an error was reported");
}

void fuzz_teardown() {
    std::printf("item lookups %llu, character records %llu, charges used %llu\n",
                static_cast<unsigned long long>(g_lookups), static_cast<unsigned long long>(g_records),
                static_cast<unsigned long long>(g_charges));
    DebugSwitch = 0;
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    // Two items (80 bytes), their names (120 bytes), a record with a few
    // packets and values.
    std::string list(80, '\0');
    list[8] = 0, list[9] = 3, list[22] = 1, list[23] = 5, list[30] = 100;
    list[40 + 10] = 1, list[40 + 11] = 4, list[40 + 15] = 2, list[40 + 17] = 5, list[40 + 6] = 10;
    std::string names = std::string("Schwert") + std::string(13, '\0') + std::string(20, 'S') +
                        std::string("Epee") + std::string(16, '\0') + std::string(60, 'r');
    std::string record(940, '\0');
    record[5] = 3, record[42] = 20, record[122] = 9, record[204] = 30, record[274] = 'H';
    // Fills slots 1, 5, 9 and so on to 33. Slot 5 gets quantity 0 and item 3, so the record holds
    // both empty packets and an item that the two-item list lacks.
    for (int s = 1; s <= 33; s += 4) {
        record[736 + 6 * s] = char(s % 5);
        record[736 + 6 * s + 3] = char(s & 4);
        record[736 + 6 * s + 4] = char(1 + s % 3);
    }
    // The last two values both select language 2: 0x06 adds the debug switch, 0x0A the cut-short
    // bit, which changes nothing here as the record has its full 940 bytes.
    for (char language : {'\0', '\1', '\x06', '\x0A'})
        seeds.push_back(std::string{char(20), char(30), language} + list + names + record);
    // No list, no names and an empty record, so every handle the readers get is 0.
    seeds.push_back(std::string{0, 0, 8});
    return seeds;
}

std::vector<std::string> fuzz_dictionary() {
    // Little-endian limits of 16-bit values (65535, 1, 0x8000, 32767), then an empty packet and
    // one with quantity 5 of item 1.
    return {std::string("\xFF\xFF", 2), std::string("\x01\0", 2), std::string("\0\x80", 2),
            std::string("\xFF\x7F", 2), std::string(6, '\0'),     std::string("\x05\x00\x00\x04\x01\x00", 6)};
}
