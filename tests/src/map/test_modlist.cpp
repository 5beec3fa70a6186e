// Modification lists: recording, removal across blocks, packing and
// creating, refusals when memory runs out or the count is full, copying
// between maps; the memory manager is checked after every step.
#include <gtest/gtest.h>

#include "src/map/map_fixture.h"
#include "src/map/modlist_fixture.h"

namespace {

using namespace modlist_test;
using List = std::vector<ModificationEntry>;

// The fixture starts each test with a permanent list made from a lone zero count word. The tests
// keep a plain vector as a model beside it, change both, and let expect_list compare them.
// TearDown frees the lists while the map fixture underneath still stands.
class ModList : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        Permanent_modification_list = Visit_modification_list = 0;
        Permanent_modification_count = Visit_modification_count = 0;
        ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, empty_.address, 2), 1);
    }
    void TearDown() override {
        Free_modification_list(Permanent_modification_list);
        Free_modification_list(Visit_modification_list);
        Permanent_modification_list = Visit_modification_list = 0;
        Permanent_modification_count = Visit_modification_count = 0;
        MapDir::TearDown();
    }
    // The permanent list equals the model and memory is sound.
    void expect_list(const List& model, const char* step) {
        SCOPED_TRACE(step);
        // ASSERT leaves only this helper: on a wrong count the walk, which relies on that count,
        // is skipped, while the calling test runs on.
        ASSERT_EQ(Permanent_modification_count, model.size());
        EXPECT_EQ(walk(Permanent_modification_list, Permanent_modification_count), model);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        EXPECT_EQ(claimed_handles(), held_claims_) << "no claim left behind";
    }
    int held_claims_ = 0;  // claims of the GameBytes alive
    // Recording replaces: an earlier entry with the same x, y, kind, mode and map goes, and the
    // new one lands at the end. The value is not part of the key.
    void record(const ModificationEntry& e) {
        Record_map_modification(PERMANENT_MODIFICATIONS, e.x, e.y, e.kind, e.mode, e.value, e.map);
    }
    // Appending does not look for an equal key, so a second fill adds the same entries again
    // instead of moving them.
    void fill(List& model, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            const ModificationEntry e = entry(i);
            Append_modification_entry(PERMANENT_MODIFICATIONS, e.x, e.y, e.kind, e.mode, e.value, e.map);
            model.push_back(e);
        }
    }
    // The packed form is a 16-bit count followed by 8 bytes per entry, so 1000 entries take 8002
    // bytes. The bytes are copied out before the block is freed.
    List packed_list() {
        const uint32_t h = Pack_modification_list(Permanent_modification_list, Permanent_modification_count);
        EXPECT_NE(h, 0u);
        const std::vector<uint8_t> b = block_bytes(h);
        MEM_FreeMemory(h);
        EXPECT_EQ(b.size(), 2 + 8u * Permanent_modification_count);
        List out(b.size() > 2 ? (b.size() - 2) / 8 : 0);
        if (!out.empty()) std::memcpy(out.data(), b.data() + 2, out.size() * 8);
        return out;
    }

    // A packed list of no entries is just its zero count, two bytes long, hence the size 2 passed
    // along with this address.
    struct Empty {
        static inline const uint16_t word = 0;
        uint32_t address = Game_ToGame(&word);
    } empty_;
};

TEST_F(ModList, RecordingRemovalPackingAndCreatingKeepTheListAndItsBlocks) {
    List model;
    expect_list(model, "a new list: one empty block");
    EXPECT_EQ(block_bytes(Pack_modification_list(Permanent_modification_list, 0)).size(), 2u);

    const ModificationEntry a{3, 4, 0, 0, 100, 7}, b{5, 6, 1, 0, 200, 7};
    record(a);
    record(b);
    record(ModificationEntry{3, 4, 0, 0, 101, 7});
    model = {b, ModificationEntry{3, 4, 0, 0, 101, 7}};
    expect_list(model, "recording a key again moves it to the end with its new value");
    record(ModificationEntry{3, 4, 0, 2, 102, 7});
    model.push_back(ModificationEntry{3, 4, 0, 2, 102, 7});
    expect_list(model, "another mode is another key");
    record(ModificationEntry{3, 4, 0, 0, 103, 8});
    model.push_back(ModificationEntry{3, 4, 0, 0, 103, 8});
    expect_list(model, "another map is another key");

    model.clear();
    // The list must be emptied together with the model, or the entries recorded above would stay
    // in front of the filled ones.
    ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, empty_.address, 2), 1);
    fill(model, 1000);
    expect_list(model, "1000 entries: two blocks, the second empty");
    EXPECT_EQ(packed_list(), model) << "8002 bytes";
    Remove_duplicate_modification(PERMANENT_MODIFICATIONS, model[10].x, model[10].y, model[10].kind,
                                  model[10].mode, model[10].map);
    model.erase(model.begin() + 10);
    expect_list(model, "removal at 1000 kills the empty block");

    fill(model, 1501);  // 2500 entries: blocks of 1000, 1000, 500
    ASSERT_EQ(model.size(), 2500u);
    // The second fill repeated the first one's entries, so this key occurs twice: entry(999)
    // stands at 998, since one removal came before it, and again at 1998. The model drops one, so
    // removal must stop at the first match.
    const ModificationEntry gone = model[998];
    Remove_duplicate_modification(PERMANENT_MODIFICATIONS, gone.x, gone.y, gone.kind, gone.mode, gone.map);
    model.erase(model.begin() + 998);
    expect_list(model, "removal from the first of three blocks shifts across both");

    const List before = packed_list();
    {
        // The inner scope ends the claim of g before expect_list runs, which here expects no
        // claims at all.
        const std::vector<uint8_t> bytes = packed(before, 5);  // bytes behind the entries are ignored
        GameBytes g(bytes);
        ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, g.address, g.size), 1);
    }
    expect_list(before, "pack then create gives the same list (the replaced one freed)");
}

TEST_F(ModList, CreateRefusesACountBeyondItsDataAndTheCountNeverWraps) {
    static uint32_t word;
    // The data is 18 bytes long, while a count of 3 would need 2 + 3 * 8 = 26.
    const std::vector<uint8_t> short_data = [] {
        std::vector<uint8_t> b = packed({entry(1), entry(2)});
        b[0] = 3;  // three entries claimed, two present
        return b;
    }();
    GameBytes g(short_data);
    held_claims_ = 1;
    // A nonzero start value shows that a refused creation writes 0 to the result and does not just
    // leave it alone.
    word = 0xDEAD;
    EXPECT_EQ(Create_modification_list(g.address, g.size, Game_ToGame(&word)), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, g.address, g.size), 0);
    // One byte cannot even hold the count word.
    EXPECT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, g.address, 1), 0);
    expect_list({}, "the owner keeps its list");

    List model;
    // The packed count has 16 bits, so 65535 is the largest it can hold; one more would turn it
    // into 0.
    fill(model, 65535);
    Append_modification_entry(PERMANENT_MODIFICATIONS, 1, 2, 3, 0, 4, 5);
    expect_list(model, "the 65,536th entry is refused");
    Remove_duplicate_modification(PERMANENT_MODIFICATIONS, model[0].x, model[0].y, model[0].kind, model[0].mode,
                                  model[0].map);
    model.erase(model.begin());
    expect_list(model, "a full list still removes");
}

// Each allocation of each operation fails in turn: the operation is refused
// and the list is as it was.
TEST_F(ModList, EachFailingAllocationLeavesTheListConsistent) {
    List model;
    // One entry short of a full block: the append that brings the list to 1000 also has to
    // allocate the next, empty block. That is its only allocation, so with at = 1 the failure is
    // never reached and the entry goes in.
    fill(model, 999);
    for (int at = 0; at < 2; at++) {
        FailingAllocations fail(at);
        Append_modification_entry(PERMANENT_MODIFICATIONS, 9, 9, 0, 0, 1, 1);
        if (at == 0) {
            expect_list(model, "append that needs a block refused");
        } else {
            model.push_back(ModificationEntry{9, 9, 0, 0, 1, 1});
        }
    }
    expect_list(model, "append went through once memory was there");

    // 1000 entries need a full block and an empty one, so creating fails at either allocation.
    // With at = 1 the first block already exists when the second is refused, and the owner must
    // still keep its old list.
    const std::vector<uint8_t> bytes = packed(model);
    GameBytes g(bytes);
    held_claims_ = 1;
    for (int at = 0; at < 2; at++) {
        FailingAllocations fail(at);
        EXPECT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, g.address, g.size), 0) << at;
        expect_list(model, "create refused, nothing left over");
    }
    {
        FailingAllocations fail(0);
        EXPECT_EQ(Pack_modification_list(Permanent_modification_list, Permanent_modification_count), 0u);
    }
    expect_list(model, "pack refused");
    data_test::error_lines();
}

TEST_F(ModList, AddMapModificationCopiesEverySourceEntryOnce) {
    // The target's older entry with the first source key lies before the
    // source entries: recording its copy shifts the list under the walk.
    const ModificationEntry old_target{1, 1, 0, 0, 50, 20}, s1{1, 1, 0, 0, 60, 10}, s2{2, 2, 1, 0, 70, 10},
        other{3, 3, 0, 0, 80, 30};
    for (const auto& e : {old_target, s1, s2, other}) record(e);
    // Copying s1 removes old_target at index 0, which moves s2 from index 2 to 1. A walk that
    // simply went on to index 2 would miss s2. Four entries, less one, plus two copies make five.
    Add_map_modification(10, 20);
    expect_list({s1, s2, other, ModificationEntry{1, 1, 0, 0, 60, 20}, ModificationEntry{2, 2, 1, 0, 70, 20}},
                "both copies at the end, the older target entry gone");
    Add_map_modification(99, 20);
    EXPECT_EQ(Permanent_modification_count, 5) << "a source without entries changes nothing";
}

}  // namespace
