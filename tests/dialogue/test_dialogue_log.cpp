// The dialogue log: recording and looking up records across blocks, the
// packed form both ways, the limit, refusals when memory runs out, and the
// blocks of a replaced log; the memory manager is checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogue/dialogue_log_fixture.h"
#include "src/dialogue/dialogue_log.h"
#include "platform/clib_file.h"
#include "src/dialogue_state.h"
#include "src/memory_report.h"
#include "src/map/map_fixture.h"
#include "src/map/modlist_fixture.h"

// Comparing raw bytes is sound only while the entry has no padding. packed() relies on the same
// layout when it copies six bytes per entry straight out of the vector.
inline bool operator==(const DialogueLogEntry& a, const DialogueLogEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace {

using modlist_test::FailingAllocations;
using modlist_test::GameBytes;
using dialogue_test::log_blocks_allocated;
using Log = std::vector<DialogueLogEntry>;

// The entries by walking the blocks, checking the chain on the way: count /
// 100 + 1 blocks of 604 bytes, user value = position, the log's file type,
// the last block's next 0, and no other log block anywhere.
Log walk_log() {
    Log out;
    // A full last block is followed by an empty one, so 99 entries give 1 block, 100 give 2 and
    // 200 give 3.
    const uint32_t blocks = Dialogue_log_entries / 100u + 1;
    uint32_t h = Dialogue_log;
    for (uint32_t k = 0; k < blocks; k++) {
        EXPECT_NE(h, 0u) << "block " << k << " of " << blocks;
        const MemoryHandle* r = h ? MEM_HandleRecord(h) : nullptr;
        EXPECT_TRUE(r);
        // Without a record there is nothing to claim, so the walk stops here and returns the
        // entries gathered so far.
        if (!r) return out;
        // The fields are copied to locals because EXPECT_EQ takes its arguments by reference, and
        // a reference can't bind to a packed field.
        const uint32_t user_value = r->user_value, file_type = r->file_type;  // packed fields
        EXPECT_EQ(user_value, k);
        EXPECT_EQ(file_type, Game_ToGame(&Dialogue_log_file_type));
        EXPECT_EQ(MEM_GetBlockSize(h), 604u);
        const auto* b = Game_ToHostAs<DialogueLogBlock>(MEM_ClaimPointer(h));
        // Every block but the last is full. The last holds the remainder, which is 0 right after a
        // multiple of 100, so nothing is appended for it.
        const uint32_t n = k + 1 < blocks ? 100u : Dialogue_log_entries % 100u;
        out.insert(out.end(), b->entries, b->entries + n);
        // The link is read while the block is still claimed; b must not be used after the release
        // below.
        const uint32_t next = b->next;
        MEM_ReleasePointer(h);
        if (k + 1 == blocks) {
            EXPECT_EQ(next, 0u) << "the last block ends the chain";
        }
        h = next;
    }
    EXPECT_EQ(log_blocks_allocated(), int(blocks)) << "no stray blocks";
    return out;
}

// Builds the expected bytes: a 16-bit count, then six bytes per entry, so 200 entries take 2 +
// 1200 = 1202 bytes. An empty log is just the two count bytes.
std::vector<uint8_t> packed(const Log& entries) {
    std::vector<uint8_t> b(2 + entries.size() * 6);
    const uint16_t n = uint16_t(entries.size());
    std::memcpy(b.data(), &n, 2);
    if (n) std::memcpy(b.data() + 2, entries.data(), entries.size() * 6);
    return b;
}

// Different i below 65536 give different entries, because i * 13 cut to 16 bits doesn't repeat in
// that range. Entry 99 is {0, 14, 9, 1287}. Tests can thus add a run of them without making
// duplicates by accident.
DialogueLogEntry entry(uint32_t i) {
    return DialogueLogEntry{uint8_t(i % 3), uint16_t(i / 7), uint8_t(i % 10), uint16_t(i * 13)};
}

class DialogueLog : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        // The handle and count start at zero, so the first install has no earlier log to replace.
        Dialogue_log = 0;
        Dialogue_log_entries = 0;
        install({});
        ASSERT_NE(Dialogue_log, 0u);
    }
    void TearDown() override {
        // The log blocks are freed before the base fixture is torn down.
        dialogue_test::free_dialogue_logs();
        Dialogue = DialogueState{};
        MapDir::TearDown();
    }
    // The packed bytes live only until this returns, so later checks see what the log itself
    // holds.
    static void install(const Log& entries) {
        const GameBytes bytes(packed(entries));
        Install_dialogue_log(bytes.address);
    }
    // The caller owns the handle that storing returns. It is freed here after its bytes are copied
    // out, so repeated checks don't pile up blocks.
    static std::vector<uint8_t> stored() {
        const uint32_t h = Store_dialogue_log();
        EXPECT_NE(h, 0u);
        if (!h) return {};
        std::vector<uint8_t> b = modlist_test::block_bytes(h);
        MEM_FreeMemory(h);
        return b;
    }
    // Recording takes the partner from the global Dialogue state and only kind and value as
    // arguments, whereas the lookup is passed all four. The partner set here stays in place
    // afterwards.
    static void add(const DialogueLogEntry& e) {
        Dialogue.partner_type = e.type;
        Dialogue.partner_number = e.number;
        Add_dialogue_log_entry(e.kind, e.value);
    }
    // The count is asserted first because walk_log() derives the number of blocks from it. A
    // mismatch leaves only this helper, and the calling test goes on.
    void expect_log(const Log& model, const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(Dialogue_log_entries, model.size());
        EXPECT_EQ(walk_log(), model);
        EXPECT_EQ(stored(), packed(model));
        EXPECT_EQ(MEM_CheckMemory(), 1);
        int claims = 0;
        for (const MemoryHandle& h : MEM_Handles) claims += h.block && h.claims;
        EXPECT_EQ(claims, 0) << "no claim left behind";
    }
};

TEST_F(DialogueLog, RecordsOnceAndChainsAnEmptyBlockAfterEachFullHundred) {
    Log model;
    expect_log(model, "a new log: one empty block");
    EXPECT_EQ(stored(), (std::vector<uint8_t>{0, 0}));

    for (uint32_t i = 0; i < 99; i++) {
        add(entry(i));
        model.push_back(entry(i));
    }
    expect_log(model, "99 records, one block");
    add(entry(99));
    model.push_back(entry(99));
    expect_log(model, "the 100th record chains an empty block 1");
    add(entry(100));
    model.push_back(entry(100));
    expect_log(model, "the 101st lands at entry 0 of block 1");

    // Present in either block: nothing changes; every record is found.
    add(entry(3));
    add(entry(100));
    expect_log(model, "duplicates");
    for (const DialogueLogEntry& e : model) EXPECT_EQ(Is_in_dialogue_log(e.type, e.number, e.kind, e.value), 1);
    // The partner numbers recorded so far go no higher than 100 / 7 = 14, so 500 can't match.
    EXPECT_EQ(Is_in_dialogue_log(2, 500, 1, 1), 0);

    // The same kind and value for a second partner is a second record.
    add(DialogueLogEntry{1, 40, 0, 6});
    add(DialogueLogEntry{1, 41, 0, 6});
    model.push_back({1, 40, 0, 6});
    model.push_back({1, 41, 0, 6});
    expect_log(model, "two partners");
}

TEST_F(DialogueLog, TypesAndKindsAreStoredAsBytes) {
    Dialogue.partner_type = 0x101;
    Dialogue.partner_number = 7;
    Add_dialogue_log_entry(0x203, 9);
    expect_log({{1, 7, 3, 9}}, "the low bytes are stored");
    // Partner type 0x101 is still set, so this call and the next both reduce to {1, 7, 3, 9}.
    // Recording has to compare the stored bytes, not the wide arguments, to see the duplicate.
    Add_dialogue_log_entry(3, 9);
    Add_dialogue_log_entry(0x303, 9);
    expect_log({{1, 7, 3, 9}}, "the same low bytes are the same record");
    EXPECT_EQ(Is_in_dialogue_log(1, 7, 3, 9), 1);
    // Unlike recording, the lookup doesn't cut its arguments to a byte: 0x101 is compared whole
    // with the stored 1.
    EXPECT_EQ(Is_in_dialogue_log(0x101, 7, 3, 9), 0) << "a type above 255 never matches";
    EXPECT_EQ(Is_in_dialogue_log(1, 7, 0x103, 9), 0) << "a kind above 255 never matches";
}

TEST_F(DialogueLog, InstallingAndStoringGiveTheSameBytes) {
    Log model;
    for (uint32_t i = 0; i < 200; i++) model.push_back(entry(i));
    install(model);
    expect_log(model, "200 entries: blocks of 100, 100 and 0");
    EXPECT_EQ(log_blocks_allocated(), 3);
    EXPECT_EQ(stored().size(), 1202u);

    model.resize(150);
    install(model);
    expect_log(model, "a smaller log replaces it: two blocks, the old three freed");
    // This lands at entry 50 of block 1, so it checks that an installed log is left ready for
    // appending.
    add(entry(1000));
    model.push_back(entry(1000));
    expect_log(model, "recording goes on in the installed log");
}

TEST_F(DialogueLog, AReplacedLogLeavesNoBlockInTheMemoryReport) {
    Log model;
    for (uint32_t i = 0; i < 250; i++) model.push_back(entry(i));
    install(model);
    mount();
    // How often the memory report names the log's file type.
    const auto report = [this] {
        const uint32_t f = Game_fopen(Game_ToGame("REPORT.TXT"), Game_ToGame("wt"));
        EXPECT_NE(f, 0u);
        if (!f) return size_t(0);
        Write_memory_report(f);
        Game_fclose(f);
        const std::string text = read("REPORT.TXT");
        size_t n = 0;
        // Each search resumes one character past the last hit, so the count is of every mention in
        // the text.
        for (size_t at = text.find("Dialogue log list"); at != std::string::npos;
             at = text.find("Dialogue log list", at + 1))
            n++;
        return n;
    };
    // 250 entries take 250 / 100 + 1 = 3 blocks, and the report names the file type once for each.
    EXPECT_EQ(report(), 3u);
    install({entry(1)});
    EXPECT_EQ(report(), 1u) << "only the new log's block";
    expect_log({entry(1)}, "the new log");
}

TEST_F(DialogueLog, ABlockThatCannotBeHadChangesNothing) {
    Log model;
    for (uint32_t i = 0; i < 99; i++) model.push_back(entry(i));
    install(model);
    {
        // The failure is confined to this scope, because expect_log() stores the log and needs
        // memory for that.
        const FailingAllocations no_memory(0);
        // There is room for this entry in block 0, but it would bring the count to 100, which
        // calls for a chained empty block. When that block is refused the entry must not be
        // recorded either, or the count and the chain would disagree.
        add(entry(99));
    }
    expect_log(model, "the 100th record needs block 1");
    add(entry(5));
    expect_log(model, "a duplicate needs no block");

    Log bigger = model;
    for (uint32_t i = 99; i < 320; i++) bigger.push_back(entry(i));
    // 320 entries need 320 / 100 + 1 = 4 blocks, so failing at 0 to 3 covers each of them. The old
    // log has to survive until the whole new chain exists, and the stray-block check in walk_log()
    // shows that a partly built chain is given back.
    for (int at = 0; at < 4; at++) {
        {
            // The input is set up before failures begin, so the allocations counted are those of
            // the install.
            const GameBytes bytes(packed(bigger));
            const FailingAllocations no_memory(at);
            Install_dialogue_log(bytes.address);
        }
        expect_log(model, ("an install whose block " + std::to_string(at) + " fails keeps the log").c_str());
    }
    // The record refused earlier is now accepted and chains block 1, so the failures left the log
    // usable.
    add(entry(99));
    model.push_back(entry(99));
    expect_log(model, "with memory again");
}

}  // namespace
