// Change icon and Clone automap on maps written as MAPDATA0.XLD and automaps
// in CURRENT's AUTOMAP0.XLD; the current map is loaded as map entry loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/events/change_icon_event.h"
#include "src/game_state.h"
#include "src/map/automap_data.h"
#include "src/map/map_data.h"
#include "src/map/map_data_builder.h"
#include "src/map/map_fixture.h"
#include "src/map/modlist.h"
#include "src/map/modlist_fixture.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

namespace {

using Bytes = std::vector<uint8_t>;
using List = std::vector<ModificationEntry>;

// Both values serve as the block's type, and run uses that type as the index into Event_handlers.
constexpr uint8_t CHANGE_ICON = 9, CLONE_AUTOMAP = 16;
// A non-zero pattern that run puts into every block, so a handler that overwrites or clears the
// next field is noticed.
constexpr uint16_t kNextField = 0x4321;

// The expected message includes the line number and the final newline, because the tests compare
// whole strings. A refusal reported from a different check therefore fails even if its wording is
// the same.
std::string velmor(const std::string& text, int line) {
    return "Velmor: " + text + "\n(line " + std::to_string(line) + " of file src\\events)\n";
}

struct Location {
    uint8_t x, y, bit;
};

// A map of `kind` (1 = 3D) with chain c starting at block 100 + c for the
// first `chains` chains, an event entry on (2, 2), and location records.
Bytes map_bytes(uint8_t kind, uint8_t width, uint8_t height, uint16_t chains = 0,
                const std::vector<Location>& locations = {}) {
    map_data_test::MapLayout s;
    s.kind = kind;
    s.width = width;
    s.height = height;
    // One list per row index from 0 to height, all empty but index 2. entry_first_block depends on
    // this, since it has to step over rows 0 and 1.
    s.entries.assign(size_t(height) + 1, {});
    // 7 is the entry's first block as built. The kind 7 cases look for it to show that a change
    // for another map left this one alone.
    s.entries[2] = {MapEventEntry{2, 1, 7}};
    // Values start at 100 so that a result shows which index was read: chain 2 gives 102, chain
    // 249 gives 349. A chain number recorded without the lookup would stand out.
    for (uint16_t c = 0; c < chains; c++) s.chains.push_back(uint16_t(100 + c));
    if (chains == 0) s.chains = {0xFFFF};
    s.locations = uint16_t(locations.size());
    Bytes b = map_data_test::build(s);
    MapSections sections;
    // The layout takes only the number of location records, so their place is found by walking the
    // finished bytes. This is EXPECT rather than ASSERT because a fatal assertion cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(Walk_map_sections(b.data(), uint32_t(b.size()), &sections));
    for (size_t i = 0; i < locations.size(); i++) {
        // Records are 19 bytes apart. Only the first four bytes are written here; the rest stay as
        // the builder left them.
        uint8_t* r = &b[sections.locations_offset + 19 * i];
        r[0] = locations[i].x;
        r[1] = locations[i].y;
        r[2] = 0;
        r[3] = locations[i].bit;
    }
    return b;
}

// Bytes of an automap of a 6 x 4 map (3 bytes) marked by `seed`.
Bytes automap(uint8_t seed) {
    // Seed 30 gives 30, 31, 32. Seeds ten or more apart share no byte, so a copy can be traced to
    // its source map.
    return {uint8_t(seed), uint8_t(seed + 1), uint8_t(seed + 2)};
}

// Maps 1-9 (sub-file = map number):
//   1, 2  2D 6 x 4        3, 4  3D 6 x 4 with locations    5  2D 7 x 4
//   6     3D 6 x 5        7     3D 6 x 4 without automap    8  2D 8 x 8, 250 chains
//   9     3 bytes of data (no header)
// Automaps of 3, 4 and 6 hold automap(30), automap(40) and automap(60).
class MapEvents : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        // These globals outlive a single test, so they are cleared before the lists are created.
        // Otherwise the calls below would start from a previous test's handles and counts.
        Event_context_depth = 0;
        Permanent_modification_list = Visit_modification_list = 0;
        Permanent_modification_count = Visit_modification_count = 0;
        // The list image is two bytes holding a zero word, which leaves a list that exists but has
        // no entries.
        ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, empty_.address, 2), 1);
        ASSERT_EQ(Replace_modification_list(TEMPORARY_MODIFICATIONS, empty_.address, 2), 1);
        Automap_handle = Automap_length = Automap_changed = 0;
        // Map n sits at index n - 1. enter walks these bytes instead of the loaded block, so a
        // test that changes a map must update this vector and the library together.
        maps_ = {
            map_bytes(0, 6, 4),
            map_bytes(0, 6, 4),
            map_bytes(1, 6, 4, 64, {{2, 3, 10}, {4, 1, 11}, {5, 4, 12}, {2, 3, 13}}),
            map_bytes(1, 6, 4, 64, {{4, 1, 22}, {2, 3, 20}, {2, 3, 21}, {1, 1, 23}}),
            map_bytes(0, 7, 4),
            map_bytes(1, 6, 5, 64),
            map_bytes(1, 6, 4, 64),
            map_bytes(0, 8, 8, 250),
            Bytes{1, 2, 3},
        };
        put_library("XLDLIBS/MAPDATA0.XLD", maps_);
        // Sub-file 7 is empty although map 7 is a valid 3D map; the refusal for a missing source
        // automap rests on that. The 2D maps get a single zero byte.
        automaps_ = {Bytes{0}, Bytes{0}, automap(30), automap(40), Bytes{0}, automap(60), Bytes{}, Bytes{0}};
        put_library("XLDLIBS/CURRENT/AUTOMAP0.XLD", automaps_);
        mount();
    }
    // The depth is reset here as well because a failed assertion in run returns before lowering
    // it. The map is left and the lists are freed before the base class tears down its own part.
    void TearDown() override {
        Event_context_depth = 0;
        leave();
        Free_modification_list(Permanent_modification_list);
        Free_modification_list(Visit_modification_list);
        Permanent_modification_list = Visit_modification_list = 0;
        Permanent_modification_count = Visit_modification_count = 0;
        MapDir::TearDown();
    }

    // Loads map n as the map entry does: its data by Load_subfile, MapInfo
    // from the section walk, a 3D map's automap.
    void enter(uint16_t n) {
        GameState.map = n;
        // Starts from a blank record so that no offset or size of the previous map survives, and
        // loaded stays unset until the load and the walk have both succeeded.
        MapInfo = MapInfoRecord{};
        MapInfo.data_handle = Load_subfile(0, n);
        ASSERT_NE(MapInfo.data_handle, 0u);
        const Bytes& b = maps_[n - 1];
        MapSections s;
        ASSERT_TRUE(Walk_map_sections(b.data(), uint32_t(b.size()), &s));
        MapInfo.loaded = 1;
        MapInfo.is_3d = s.is_3d;
        MapInfo.width = s.width;
        MapInfo.height = s.height;
        MapInfo.square_count = uint32_t(s.width) * s.height;
        MapInfo.squares_offset = s.squares_offset;
        MapInfo.event_rows_offset = s.event_rows_offset;
        MapInfo.event_block_count = s.event_block_count;
        MapInfo.event_blocks_offset = s.event_blocks_offset;
        MapInfo.chain_table_offset = s.chain_table_offset;
        // Only a 3D map gets an automap block; after entering a 2D map Automap_handle is whatever
        // it was before.
        if (s.is_3d) {
            ASSERT_EQ(Load_automap(), 1);
        }
    }
    void leave() {
        // Allows repeated calls: TearDown calls this after tests that have already left their map
        // or never entered one.
        if (!MapInfo.loaded) return;
        Close_automap_data();
        // Killed, not freed: a copy kept in memory would carry the changes
        // applied to it into the next entry.
        MEM_KillMemory(MapInfo.data_handle);
        // Drops the handle of the killed block and resets loaded, so a second call returns at
        // once.
        MapInfo = MapInfoRecord{};
    }

    // Runs the handler of the block's type from the table on a context of
    // `source` whose own square is (x, y); the block's next field and the
    // context's flags must come back as they were.
    void run(EventBlock block, uint16_t source = EVENT_SOURCE_MAP, uint16_t x = 0, uint16_t y = 0,
             uint16_t flags = 0) {
        // Replaces whatever the caller put in next, so a block that must lead on to another cannot
        // go through this helper; the chain test pushes its own context.
        block.next = kNextField;
        // Handlers take no arguments and work on the context on top of the stack, so everything
        // has to be filled in before the call.
        EventContext* c = Push_event_context();
        ASSERT_NE(c, nullptr);
        c->source = source;
        c->flags = flags;
        c->block = block;
        c->map.map = GameState.map;
        c->map.x = x;
        c->map.y = y;
        ASSERT_NE(Event_handlers[block.type], nullptr);
        Event_handlers[block.type]();
        // c may still be read here because the context is not popped until the depth is lowered
        // below.
        EXPECT_EQ(c->block.next, kNextField);
        EXPECT_EQ(c->flags, flags);
        // Pops by hand what Push_event_context added, so that repeated runs in a loop do not stack
        // up contexts.
        Event_context_depth--;
    }

    // The entries of a list (both lists exist, so the fixture's walk, which
    // counts every list block as its own, does not fit).
    static List entries(ModificationListId list) {
        const bool permanent = list == PERMANENT_MODIFICATIONS;
        uint32_t block = permanent ? Permanent_modification_list : Visit_modification_list;
        const uint16_t count = permanent ? Permanent_modification_count : Visit_modification_count;
        List out;
        // The count covers the whole list, not one block. With three entries more than
        // MODIFICATIONS_PER_BLOCK, the first pass copies a full block and the second copies three.
        // A list with too few blocks ends the loop early and yields a short result that fails the
        // comparison.
        for (uint32_t i = 0; i < count && block; i += MODIFICATIONS_PER_BLOCK) {
            const auto* b = Game_ToHostAs<const ModificationBlock>(MEM_ClaimPointer(block));
            const uint32_t n = std::min<uint32_t>(count - i, MODIFICATIONS_PER_BLOCK);
            out.insert(out.end(), b->entries, b->entries + n);
            // Read while the block is still claimed, because the pointer must not be used after
            // the release.
            const uint32_t next = b->next;
            MEM_ReleasePointer(block);
            block = next;
        }
        return out;
    }

    // Returns a copy of the map data in memory, where applied changes appear, not of the library
    // file.
    std::string current_bytes() { return handle_bytes(MapInfo.data_handle); }
    // Squares are three bytes each, row by row, with coordinates from 1. On the 8-wide map, (2, 3)
    // is index 2 * 8 + 1 = 17, so byte 51 of the squares. The low nibble of the second byte and
    // the whole third byte form the value: 1 and 0x23 give 0x123.
    uint16_t underlay(int x, int y) {
        const std::string m = current_bytes();
        const size_t at = MapInfo.squares_offset + ((y - 1) * MapInfo.width + x - 1) * 3u;
        return uint16_t((uint8_t(m[at + 1]) & 0x0F) << 8 | uint8_t(m[at + 2]));
    }
    // First block of the event entry on (2, 2) of the current map.
    uint16_t entry_first_block() {
        // Each row is a 16-bit little-endian count followed by 6-byte entries. Rows 0 and 1 are
        // empty, so the loop moves 4 bytes; from the start of row 2, two bytes of count and four
        // of the entry precede the block number, hence + 6.
        const std::string m = current_bytes();
        uint32_t at = MapInfo.event_rows_offset;
        for (int row = 0; row < 2; row++) at += 2 + 6u * uint16_t(uint8_t(m[at]) | uint8_t(m[at + 1]) << 8);
        return uint16_t(uint8_t(m[at + 6]) | uint8_t(m[at + 7]) << 8);
    }

    // Sub-file n of the automap library as the file holds it now (a load
    // might hand out a block still in memory).
    std::string automap_on_disk(uint16_t n) {
        // The count is the word at offset 6, the 32-bit lengths start at 8, and the data follows
        // the length table. With 8 sub-files the data begins at 8 + 32 = 40; if the first two hold
        // one byte each, sub-file 3 begins at 42. Reads go through at(), which throws on a file
        // that is too short.
        const std::string lib = read("XLDLIBS/CURRENT/AUTOMAP0.XLD");
        const auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(lib.at(at))) | uint32_t(uint8_t(lib.at(at + 1))) << 8 |
                   uint32_t(uint8_t(lib.at(at + 2))) << 16 | uint32_t(uint8_t(lib.at(at + 3))) << 24;
        };
        const uint16_t count = uint16_t(uint8_t(lib.at(6)) | uint8_t(lib.at(7)) << 8);
        size_t at = 8 + 4u * count;
        for (uint16_t i = 1; i < n; i++) at += u32(8 + 4u * (i - 1));
        return lib.substr(at, u32(8 + 4u * (n - 1)));
    }
    std::string automap_file(uint16_t n) {
        const uint32_t h = Load_subfile(27, n);
        EXPECT_NE(h, 0u) << "automap " << n;
        if (!h) return {};
        std::string out = handle_bytes(h);
        MEM_FreeMemory(h);
        return out;
    }
    static std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

    // Keeps only messages that begin with the game's prefix, so other logged lines do not disturb
    // the exact comparisons. Reading the log also uses it up, which is why tests call error_lines
    // alone to discard earlier messages.
    static std::vector<std::string> game_errors() {
        std::vector<std::string> out;
        for (const std::string& l : data_test::error_lines())
            if (l.rfind("Velmor: ", 0) == 0) out.push_back(l);
        return out;
    }

    // Backs the two-byte empty list image. The word is static, so its game address stays valid for
    // as long as the tests run.
    struct Empty {
        static inline const uint16_t word = 0;
        uint32_t address = Game_ToGame(&word);
    } empty_;
    std::vector<Bytes> maps_, automaps_;
};

// Arguments follow the block's byte order. In flags, bit 0 makes x and y offsets and bit 1 selects
// the permanent list; map 0 stands for the current map. The final 0 is next, which run overwrites.
EventBlock change_icon(uint8_t x, uint8_t y, uint8_t flags, uint8_t kind, uint8_t mode, uint16_t value, uint16_t map) {
    return EventBlock{CHANGE_ICON, x, y, flags, kind, mode, value, map, 0};
}
// The source map travels in the value field and the target in the map field; the position and flag
// bytes stay zero.
EventBlock clone_automap(uint16_t source, uint16_t target) {
    return EventBlock{CLONE_AUTOMAP, 0, 0, 0, 0, 0, source, target, 0};
}

// Each case enters map 8 afresh, runs one block and checks three things: the entry in the chosen
// list, the other list still empty, and the visible effect on the loaded map or the NPC slots.
TEST_F(MapEvents, ChangeIconRecordsAndAppliesByKindPositionListAndMap) {
    struct Case {
        const char* what;
        EventBlock block;
        uint16_t source, cx, cy;   // the chain's kind and own square
        bool permanent;
        ModificationEntry entry;   // what is recorded
        bool shown;                // underlay 0x123 on the entry's square now
    };
    // Offsets are signed bytes, so 255 means -1. The pair (255, 1) gives (5, 4) from the chain's
    // square (6, 3), but (3, 5) from the party on (4, 4). For kind 7 the chain number is swapped
    // for its first block before recording, and 0xFFFF stands for a chain that is not there.
    const uint16_t SET = EVENT_SOURCE_SET;
    // Current map 8 (2D, 8 x 8), the party on (4, 4).
    const Case cases[] = {
        {"absolute square, temporary list", change_icon(2, 3, 0, 0, 0, 0x123, 0), 0, 6, 3, false, {2, 3, 0, 0, 0x123, 8}, true},
        {"relative to a map chain's square", change_icon(255, 1, 1, 0, 0, 0x123, 0), 0, 6, 3, false, {5, 4, 0, 0, 0x123, 8}, true},
        {"relative to the party for an event-set chain", change_icon(255, 1, 1, 0, 0, 0x123, 0), SET, 6, 3, false, {3, 5, 0, 0, 0x123, 8}, true},
        {"offsets of -1 from square (1, 1): off the map, nothing shown", change_icon(255, 255, 1, 0, 0, 0x123, 0), 0, 1, 1, false, {0, 0, 0, 0, 0x123, 8}, false},
        {"offset -1 from a map-wide chain keeps the byte", change_icon(255, 2, 1, 0, 0, 0x123, 0), 0, 0, 0, false, {255, 2, 0, 0, 0x123, 8}, false},
        {"permanent list by byte 3 bit 1", change_icon(2, 3, 2, 0, 0, 0x123, 0), 0, 6, 3, true, {2, 3, 0, 0, 0x123, 8}, true},
        {"map given as the current one", change_icon(2, 3, 0, 0, 0, 0x123, 8), 0, 6, 3, false, {2, 3, 0, 0, 0x123, 8}, true},
        {"another map: recorded only", change_icon(2, 3, 0, 0, 0, 0x123, 1), 0, 6, 3, false, {2, 3, 0, 0, 0x123, 1}, false},
        {"kind 5 ignores the relative flag", change_icon(7, 0, 1, 5, 0, 3, 0), 0, 6, 3, false, {7, 0, 5, 0, 3, 8}, false},
        {"kind 6 ignores the relative flag", change_icon(7, 0, 3, 6, 1, 9, 0), 0, 6, 3, true, {7, 0, 6, 1, 9, 8}, false},
        {"kind above 10 is recorded", change_icon(2, 3, 0, 11, 0, 0x123, 0), 0, 6, 3, false, {2, 3, 11, 0, 0x123, 8}, false},
        {"kind 7: chain 2 of the current map", change_icon(2, 2, 0, 7, 0, 2, 0), 0, 6, 3, false, {2, 2, 7, 0, 102, 8}, false},
        {"kind 7: chain 249, the 2D limit less one", change_icon(2, 2, 0, 7, 0, 249, 0), 0, 6, 3, false, {2, 2, 7, 0, 349, 8}, false},
        {"kind 7: chain 250 is none", change_icon(2, 2, 0, 7, 0, 250, 0), 0, 6, 3, false, {2, 2, 7, 0, 0xFFFF, 8}, false},
        {"kind 7 for a 3D map: its own table", change_icon(2, 2, 0, 7, 0, 5, 3), 0, 6, 3, false, {2, 2, 7, 0, 105, 3}, false},
        {"kind 7 for a 3D map: chain 64 is beyond its limit", change_icon(2, 2, 0, 7, 0, 64, 3), 0, 6, 3, false, {2, 2, 7, 0, 0xFFFF, 3}, false},
        {"kind 7 for a map without chains", change_icon(2, 2, 0, 7, 0, 0, 1), 0, 6, 3, false, {2, 2, 7, 0, 0xFFFF, 1}, false},
        {"kind 7 for a map with no data", change_icon(2, 2, 0, 7, 0, 0, 9), 0, 6, 3, false, {2, 2, 7, 0, 0xFFFF, 9}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Loads a clean copy for each case; without it, a square or event entry changed by an
        // earlier case could pass for the result of this one.
        enter(8);
        // The party stands away from every chain square used in the table, so a relative result
        // shows which of the two bases was taken.
        GameState.x = GameState.y = 4;
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        // Passes a flag that is set, so that the check in run would notice a handler clearing it.
        run(k.block, k.source, k.cx, k.cy, EVENT_FLAG_RESULT);
        EXPECT_EQ(entries(k.permanent ? PERMANENT_MODIFICATIONS : TEMPORARY_MODIFICATIONS), List{k.entry});
        EXPECT_EQ(entries(k.permanent ? TEMPORARY_MODIFICATIONS : PERMANENT_MODIFICATIONS), List{});
        // Entries such as (0, 0) and (255, 2) name no square of the 8 x 8 map, so there is nothing
        // to read for them. On valid squares 0 is the value as built, expected when the change
        // belongs to another map.
        if (k.entry.kind == 0 && k.entry.x >= 1 && k.entry.x <= 8 && k.entry.y >= 1 && k.entry.y <= 8) {
            EXPECT_EQ(underlay(k.entry.x, k.entry.y), k.shown ? 0x123 : 0);
        }
        // For kinds 5 and 6 the x byte is the NPC slot, 7 in both cases, not a column. That is why
        // the relative flag must not shift it.
        if (k.entry.kind == 5) {
            const uint16_t movement = NpcSlots[7].movement_type;  // packed field: by value
            EXPECT_EQ(movement, 3);
        }
        if (k.entry.kind == 6) {
            const uint16_t graphics = NpcSlots[7].graphics;
            EXPECT_EQ(graphics, 9);
        }
        if (k.entry.kind == 7) {
            // A change for map 8 redirects the entry on (2, 2) to the recorded block, even when
            // that is 0xFFFF. For maps 1, 3 and 9 the entry must still read 7.
            EXPECT_EQ(entry_first_block(), k.entry.map == 8 ? k.entry.value : 7);
        }
        // Messages are thrown away unchecked; this test judges lists and effects only.
        data_test::error_lines();
        leave();
        // Empties both lists so that the next case can expect exactly one entry.
        ASSERT_EQ(Replace_modification_list(PERMANENT_MODIFICATIONS, empty_.address, 2), 1);
        ASSERT_EQ(Replace_modification_list(TEMPORARY_MODIFICATIONS, empty_.address, 2), 1);
        EXPECT_EQ(claimed_handles(), 0);
    }
}

TEST_F(MapEvents, ChangeIconReplacesAnOlderEntryOfTheSameKeyInItsList) {
    enter(8);
    for (ModificationListId list : {PERMANENT_MODIFICATIONS, TEMPORARY_MODIFICATIONS}) {
        // Both lists get the same two keys, so a replacement that reached into the wrong list
        // would show.
        Record_map_modification(list, 2, 3, 0, 0, 0x55, 8);
        Record_map_modification(list, 4, 4, 1, 0, 0x66, 8);
    }
    run(change_icon(2, 3, 2, 0, 0, 0x123, 0));
    // The old entry is removed and the new one appended, so the untouched entry moves to the
    // front. The order is part of the comparison.
    EXPECT_EQ(entries(PERMANENT_MODIFICATIONS), (List{{4, 4, 1, 0, 0x66, 8}, {2, 3, 0, 0, 0x123, 8}}));
    EXPECT_EQ(entries(TEMPORARY_MODIFICATIONS), (List{{2, 3, 0, 0, 0x55, 8}, {4, 4, 1, 0, 0x66, 8}}))
        << "the other list keeps its entry";
    EXPECT_EQ(underlay(2, 3), 0x123);
}

// What a refused clone must leave as it was.
struct CloneState {
    std::vector<uint8_t> chain_bits, npc_bits, location_bits;
    List permanent;
    std::vector<std::string> automaps;
    // Compares member by member, including the order of the permanent entries.
    bool operator==(const CloneState&) const = default;
};

class CloneAutomap : public MapEvents {
protected:
    void SetUp() override {
        MapEvents::SetUp();
        // Switches of map 1 and 3 (sources) and of 2 and 4 (targets).
        for (uint16_t map : {1, 3}) {
            // Switches are numbered in runs of 250 chains and 96 NPC slots per map: chain 249 of
            // map 3 is bit 749, slot 95 of map 3 is bit 287.
            for (uint16_t chain : {0, 63, 64, 200, 249}) Modify_bit(4, (map - 1) * 250u + chain, 1);
            for (uint16_t slot : {0, 5, 95}) Modify_bit(3, (map - 1) * 96u + slot, 1);
        }
        // The targets have switches that their sources lack, so the copy has to clear bits as well
        // as set them.
        for (uint16_t map : {2, 4}) {
            Modify_bit(4, (map - 1) * 250u + 1, 1);
            Modify_bit(4, (map - 1) * 250u + 248, 1);
            Modify_bit(3, (map - 1) * 96u + 6, 1);
        }
        // Source bits 10 and 13 are set and 11 and 12 clear; target bits 22 and 23 are set and 20
        // and 21 clear. A copy therefore has something to change in both directions.
        for (uint16_t bit : {10, 13, 22, 23}) Modify_bit(7, bit, 1);
        // Maps 1 and 2 share a key with different values, to show replacement; the second map 1
        // entry has no counterpart, and the map 5 entry must survive any clone.
        Record_map_modification(PERMANENT_MODIFICATIONS, 1, 1, 0, 0, 11, 1);
        Record_map_modification(PERMANENT_MODIFICATIONS, 1, 1, 0, 0, 22, 2);
        Record_map_modification(PERMANENT_MODIFICATIONS, 2, 2, 1, 0, 33, 1);
        Record_map_modification(PERMANENT_MODIFICATIONS, 3, 3, 0, 0, 44, 5);
        // Discards what the set-up logged, so that the tests see only the clone's own messages.
        data_test::error_lines();
    }

    static std::vector<uint8_t> bits(uint16_t type, uint32_t from, uint32_t count) {
        std::vector<uint8_t> out;
        // Any non-zero answer becomes 1, so the vectors compare by state and not by mask.
        for (uint32_t i = 0; i < count; i++) out.push_back(Read_bit(type, from + i) ? 1 : 0);
        return out;
    }
    static std::vector<uint8_t> chain_bits(uint16_t map) { return bits(4, (map - 1) * 250u, 250); }
    static std::vector<uint8_t> npc_bits(uint16_t map) { return bits(3, (map - 1) * 96u, 96); }

    CloneState state() {
        // Covers the switches of maps 1 to 10, not just the pair being cloned, so a write to a
        // wrong map shows up too.
        CloneState s{bits(4, 0, 10 * 250), bits(3, 0, 10 * 96), bits(7, 0, 256),
                     entries(PERMANENT_MODIFICATIONS), {}};
        for (uint16_t n : {3, 4, 6}) s.automaps.push_back(automap_on_disk(n));
        return s;
    }
};

TEST_F(CloneAutomap, RefusalsReportTheirLineAndChangeNothing) {
    struct Case {
        const char* what;
        uint16_t source, target;
        int code_line;
        const char* text;
    };
    const char* same = "Cloned maps have the same number.";
    const char* access = "File access error.";
    const char* size = "Cloned maps are not the same size.";
    const char* type = "Cloned maps are not of the same type.";
    // Each pair passes the checks before the one it is meant to hit: maps 1 and 3 are both 6 x 4
    // and so get as far as the type check, and maps 7 and 4 agree in size and type, leaving only
    // the empty automap to refuse.
    const Case cases[] = {
        {"the same map", 3, 3, 1547, same},
        {"no source map", 40, 4, 1555, access},
        {"source data without a header", 9, 4, 1555, access},
        {"no target map", 3, 40, 1567, access},
        {"target data without a header", 1, 9, 1567, access},
        {"other width", 1, 5, 1584, size},
        {"other height", 3, 6, 1584, size},
        {"2D and 3D of one size", 1, 3, 1596, type},
        {"3D and 2D of one size", 4, 2, 1596, type},
        {"no automap of the source", 7, 4, 1612, access},
    };
    // Taken once before the loop, so every refusal is measured against the same starting state.
    const CloneState before = state();
    const int handles = allocated_handles();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        run(clone_automap(k.source, k.target));
        EXPECT_EQ(game_errors(), std::vector<std::string>{velmor(k.text, k.code_line)});
        EXPECT_EQ(allocated_handles(), handles) << "what was loaded is given back";
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_TRUE(state() == before);
        data_test::error_lines();
    }
}

TEST_F(CloneAutomap, TwoDMapsCopySwitchesAndChangesButNoAutomap) {
    const CloneState before = state();
    run(clone_automap(1, 2));
    EXPECT_EQ(game_errors(), std::vector<std::string>{});
    EXPECT_EQ(chain_bits(2), chain_bits(1)) << "chains 0-249, also beyond 64, set and cleared";
    EXPECT_EQ(npc_bits(2), npc_bits(1));
    // Map 1 owns the first 250 chain bits of the snapshot; the source must come out unchanged.
    EXPECT_EQ(chain_bits(1), std::vector<uint8_t>(before.chain_bits.begin(), before.chain_bits.begin() + 250));
    EXPECT_EQ(bits(7, 0, 256), before.location_bits);
    EXPECT_EQ(state().automaps, before.automaps);
    // The target's entry with value 22 is gone, and both map 1 entries are appended in their order
    // with the map number changed to 2.
    EXPECT_EQ(entries(PERMANENT_MODIFICATIONS),
              (List{{1, 1, 0, 0, 11, 1}, {2, 2, 1, 0, 33, 1}, {3, 3, 0, 0, 44, 5}, {1, 1, 0, 0, 11, 2}, {2, 2, 1, 0, 33, 2}}))
        << "the source's changes recorded for the target, the target's own of the same key replaced";
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(CloneAutomap, ThreeDMapsCopyTheAutomapAndTheLocationFlagsByFirstSquare) {
    run(clone_automap(3, 4));
    EXPECT_EQ(game_errors(), std::vector<std::string>{});
    EXPECT_EQ(automap_on_disk(4), str(automap(30)));
    EXPECT_EQ(automap_on_disk(3), str(automap(30)));
    // Source (2,3) bit 10 set -> first target on (2,3), bit 20; (4,1) bit 11
    // clear -> bit 22; (5,4) has no target record; the second source record
    // on (2,3) (bit 13, set) lands on bit 20 again. Bits 21 and 23 stay.
    std::vector<uint8_t> expected(256, 0);
    // Bits 10, 13, 22 and 23 were set beforehand. The copy sets 20 and clears 22, which leaves
    // these four.
    for (int b : {10, 13, 20, 23}) expected[b] = 1;
    EXPECT_EQ(bits(7, 0, 256), expected);
    EXPECT_EQ(chain_bits(4), chain_bits(3));
    EXPECT_EQ(npc_bits(4), npc_bits(3));
}

TEST_F(CloneAutomap, TheCurrentThreeDMapAsSourceGivesItsUnsavedSquares) {
    enter(3);
    // On a map 6 wide, (6, 4) is 3 * 6 + 5 = 23.
    Set_automap_square_explored(6, 4);  // bit 23: byte 2, mask 0x80
    // Confirms that the mark exists only in memory so far; otherwise the file checks below would
    // prove nothing about unsaved squares.
    ASSERT_EQ(Automap_changed, 1);
    run(clone_automap(3, 4));
    EXPECT_EQ(game_errors(), std::vector<std::string>{});
    Bytes seen = automap(30);
    seen[2] |= 0x80;
    EXPECT_EQ(automap_on_disk(4), str(seen));
    EXPECT_EQ(automap_on_disk(3), str(seen)) << "written out first";
    EXPECT_EQ(Automap_changed, 0);
    EXPECT_EQ(handle_bytes(Automap_handle), str(seen));
}

TEST_F(CloneAutomap, TheCurrentThreeDMapAsTargetTakesTheCopyInItsBlock) {
    enter(4);
    // Makes the target's block differ from its file and marks it as changed, so a later write of
    // the old block would damage the copy.
    Set_automap_square_explored(6, 4);
    run(clone_automap(3, 4));
    EXPECT_EQ(game_errors(), std::vector<std::string>{});
    ASSERT_NE(Automap_handle, 0u);
    EXPECT_EQ(handle_bytes(Automap_handle), str(automap(30))) << "the unsaved block was dropped and loaded again";
    EXPECT_EQ(Automap_changed, 0);
    leave();
    EXPECT_EQ(automap_on_disk(4), str(automap(30))) << "the map exit writes nothing over the copy";
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(CloneAutomap, AnAutomapKeptFromAnEarlierVisitGivesWayToTheCopy) {
    enter(4);
    leave();  // its automap block stays in memory as a persistent copy
    run(clone_automap(3, 4));
    EXPECT_EQ(game_errors(), std::vector<std::string>{});
    enter(4);
    // Map 4's own bytes would be 40, 41, 42; finding them here would mean that the kept block had
    // been reused.
    EXPECT_EQ(handle_bytes(Automap_handle), str(automap(30)));
}

TEST_F(CloneAutomap, AnNpcSwitchCopiedOntoTheCurrentMapTakesTheNpcAway) {
    enter(2);
    // Slot 5 is chosen because map 1 has its NPC switch 5 set and map 2 does not, so only the copy
    // can remove this NPC.
    NpcSlots[5].character = 1;
    NpcSlots[5].present = 1;
    run(clone_automap(1, 2));
    const uint16_t present = NpcSlots[5].present;
    EXPECT_EQ(present, 0);
    // Map 1's change with value 11 on (1, 1) is now recorded for map 2, yet the loaded square
    // keeps its built value.
    EXPECT_EQ(underlay(1, 1), 0) << "no change is applied to the map on screen";
}

TEST_F(CloneAutomap, RunsFromAChainAndTheChainGoesOnAfterARefusal) {
    map_data_test::MapLayout layout;
    layout.width = layout.height = 2;
    // Block 0 asks for a clone that is refused and leads to block 1, a valid clone; 0xFFFF ends
    // the chain there.
    layout.block_list = {clone_automap(3, 3), clone_automap(1, 2)};
    layout.block_list[0].next = 1;
    layout.block_list[1].next = 0xFFFF;
    layout.chains = {0};
    // Index 7 is map 8. The vector and the library are both renewed because enter uses the two
    // together.
    maps_[7] = map_data_test::build(layout);
    put_library("XLDLIBS/MAPDATA0.XLD", maps_);
    mount();
    enter(8);
    // The context is built by hand since run calls a single handler and would overwrite the link
    // between the blocks.
    EventContext* c = Push_event_context();
    ASSERT_NE(c, nullptr);
    c->source = EVENT_SOURCE_MAP;
    c->first_block = c->current_block = 0;
    c->block_count = MapInfo.event_block_count;
    c->map.map = 8;
    Run_event_chain();
    // Exactly one message means that the first block was refused and the second raised no error;
    // the switches below show that it also ran.
    EXPECT_EQ(game_errors(), std::vector<std::string>{velmor("Cloned maps have the same number.", 1547)});
    EXPECT_EQ(chain_bits(2), chain_bits(1));
}

}  // namespace
