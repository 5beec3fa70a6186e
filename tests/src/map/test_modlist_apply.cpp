// Applying modifications to a loaded 2D or 3D map: every kind with its
// refusals, the event entries, NPC slots and block stamps with clipping.
#include <gtest/gtest.h>

#include <functional>

#include "src/event_triggers.h"
#include "src/trigger_lists.h"
#include "src/map/map_fixture.h"
#include "src/map/automap_window.h"
#include "src/map/game_clock.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/modlist_fixture.h"

namespace {

using namespace modlist_test;
using Bytes = std::vector<uint8_t>;

// The fixture map is 5 squares wide and 4 high, with 3 bytes per square. The event rows follow
// directly after the squares, at 330 + 60 = 390.
constexpr uint8_t W = 5, H = 4;
constexpr uint32_t kSquares = 330;
constexpr uint32_t kRows = kSquares + W * H * 3;

// Coordinates count from 1. Three bytes hold two 12-bit icons, the overlay first: square (2, 3)
// starts at 330 + 11 * 3 = 363 and holds 23 21 32 in hex, which is overlay 0x232 and underlay
// 0x132.
uint16_t underlay(const Bytes& m, int x, int y) {
    const uint8_t* s = &m[kSquares + ((y - 1) * W + x - 1) * 3];
    return uint16_t((s[1] & 0x0F) << 8 | s[2]);
}
uint16_t overlay(const Bytes& m, int x, int y) {
    const uint8_t* s = &m[kSquares + ((y - 1) * W + x - 1) * 3];
    return uint16_t(s[0] << 4 | s[1] >> 4);
}

// Squares: underlay 0x100 + 16 y + x, overlay 0x200 + 16 y + x. Event rows:
// row 2 holds two entries for x 3 (blocks 5 and 6, modes 2 and 4), row 3
// one for x 1.
Bytes map_bytes(bool three_d) {
    // Squares go in row by row, as the offset arithmetic above expects. Then come H + 1 event
    // rows, since row 0 exists too. Each is a 16-bit count and 6 bytes per entry: x, trigger modes
    // and event block, low byte first.
    std::vector<std::array<uint8_t, 3>> squares;
    for (int y = 1; y <= H; y++)
        for (int x = 1; x <= W; x++) squares.push_back(map_test::square_2d(uint16_t(0x200 + 16 * y + x), uint16_t(0x100 + 16 * y + x)));
    Bytes b = map_test::map_data(W, H, squares, three_d);
    const std::vector<std::vector<std::array<uint16_t, 3>>> rows = {{}, {}, {{3, 2, 5}, {3, 4, 6}}, {{1, 8, 9}}, {}};
    for (const auto& row : rows) {
        b.push_back(uint8_t(row.size()));
        b.push_back(0);
        for (const auto& e : row)
            for (uint16_t v : e) {
                b.push_back(uint8_t(v));
                b.push_back(uint8_t(v >> 8));
            }
    }
    return b;
}

// Block 0: 1 x 1; block 1: 2 x 2 with icons {0, 1, 0x345, 0x3FF} as both
// underlay and overlay; block 2: 3 x 3 of icon 0x77.
Bytes block_list() {
    // Each block is two size bytes and its squares, with no table of offsets, so a block is found
    // by stepping over those before it: block 1 starts at 5, block 2 at 19, and the list ends at
    // 48.
    Bytes b = {1, 1};
    const auto sq = [&](uint16_t o, uint16_t u) {
        const auto s = map_test::square_2d(o, u);
        b.insert(b.end(), s.begin(), s.end());
    };
    sq(0x11, 0x22);
    b.push_back(2);
    b.push_back(2);
    for (uint16_t v : {0, 1, 0x345, 0x3FF}) sq(v, v);
    b.push_back(3);
    b.push_back(3);
    for (int i = 0; i < 9; i++) sq(0x77, 0x77);
    return b;
}

class ApplyModification : public map_test::MapDir {
protected:
    // Both claims are released at once so that the tests can expect a claim count of 0 after each
    // call. TearDown takes them again before the GameBytes go, so the two must stay paired. Queue
    // and rebuild flag start empty, as they are compared afterwards.
    void load(bool three_d) {
        map_ = std::make_unique<GameBytes>(map_bytes(three_d));
        blocks_ = std::make_unique<GameBytes>(block_list());
        MEM_ReleasePointer(map_->handle);
        MEM_ReleasePointer(blocks_->handle);
        MapInfo.loaded = 1;
        MapInfo.is_3d = three_d;
        MapInfo.data_handle = map_->handle;
        MapInfo.width = W;
        MapInfo.height = H;
        MapInfo.squares_offset = kSquares;
        MapInfo.event_rows_offset = kRows;
        Map2D_block_list_handle = blocks_->handle;
        view_rectangle_count = 0;
        Event_squares_rebuild_flag = 0;
    }
    // The tests also call this themselves between cases, followed by SetUp, so it has to work when
    // nothing is loaded and the pointers are null.
    void TearDown() override {
        if (map_) MEM_ClaimPointer(map_->handle);
        if (blocks_) MEM_ClaimPointer(blocks_->handle);
        map_.reset();
        blocks_.reset();
        Map2D_block_list_handle = 0;
        MapDir::TearDown();
    }
    Bytes data() { return block_bytes(MapInfo.data_handle); }
    std::vector<std::array<uint16_t, 4>> queued() {
        std::vector<std::array<uint16_t, 4>> out;
        for (uint16_t i = 0; i < view_rectangle_count; i++) {
            const ViewRectangle& r = view_rectangles[i];
            out.push_back({r.left, r.top, r.right, r.bottom});
        }
        return out;
    }
    std::unique_ptr<GameBytes> map_, blocks_;
};

// One call with its whole expected effect. A refusal is a case whose change does nothing, whose
// queue is empty and whose rebuild flag stays 0.
struct Case {
    const char* what;
    bool three_d;
    int16_t x, y;
    uint16_t kind;
    uint8_t mode;
    uint16_t value;
    // Expected map data from the original; queued rectangles (0-based,
    // exclusive); the rebuild flag.
    std::function<void(Bytes&)> change;
    std::vector<std::array<uint16_t, 4>> queue;
    uint16_t rebuild = 0;
};

// A negative icon keeps the one already in the square, so a case can change one layer and prove
// that the other survives.
void set_square(Bytes& m, int x, int y, int16_t u, int16_t o) {
    uint8_t* s = &m[kSquares + ((y - 1) * W + x - 1) * 3];
    const uint16_t uu = u < 0 ? underlay(m, x, y) : uint16_t(u), oo = o < 0 ? overlay(m, x, y) : uint16_t(o);
    const auto n = map_test::square_2d(oo, uu);
    std::memcpy(s, n.data(), 3);
}
void set_word(Bytes& m, uint32_t at, uint16_t v) { std::memcpy(&m[at], &v, 2); }
constexpr uint32_t kRow2First = kRows + 2 + 2 + 2;  // rows 0 and 1 are empty, then row 2's count

TEST_F(ApplyModification, EveryKindWithItsRefusalsInTwoAndThreeDimensionalMaps) {
    const auto none = [](Bytes&) {};
    // Square (2, 3) queues {1, 2, 2, 3}: left and top are one less than the coordinates, right and
    // bottom lie just past the square. For kinds 8 and 9, mode 1 writes underlays, 2 overlays, 3
    // both and 0 neither. In a 3D map the three bytes of a square are wall, floor and ceiling, and
    // only the low byte of the value is stored, 0x1AB as 0xAB.
    const Case cases[] = {
        {"underlay, high bits dropped", false, 2, 3, 0, 0, 0xFABC, [](Bytes& m) { set_square(m, 2, 3, 0xABC, -1); }, {{1, 2, 2, 3}}},
        {"overlay", false, 2, 3, 1, 0, 0x1234, [](Bytes& m) { set_square(m, 2, 3, -1, 0x234); }, {{1, 2, 2, 3}}},
        {"underlay left of the map", false, 0, 1, 0, 0, 5, none, {}},
        {"overlay below the map", false, 1, 5, 1, 0, 5, none, {}},
        {"3D wall in a 2D map", false, 1, 1, 2, 0, 5, none, {}},
        {"kind 11", false, 1, 1, 11, 0, 5, none, {}},
        {"event block, first entry for x", false, 3, 2, 7, 0, 77, [](Bytes& m) { set_word(m, kRow2First + 4, 77); }, {}, 1},
        {"trigger modes", false, 3, 2, 10, 0, 0x1FFF, [](Bytes& m) { set_word(m, kRow2First + 2, 0x1FFF); }, {}, 1},
        {"event block, no entry for x", false, 4, 2, 7, 0, 77, none, {}, 0},
        {"trigger modes, row y 3", false, 1, 3, 10, 0, 3, [](Bytes& m) { set_word(m, kRow2First + 12 + 2 + 2, 3); }, {}, 1},
        {"block mode 0 only queues", false, 2, 2, 8, 0, 1, none, {{1, 1, 3, 3}}},
        {"block mode 3 copies icons 0 and 1",
         false, 2, 2, 8, 3, 1,
         [](Bytes& m) {
             // Block 1 lies over (2, 2) to (3, 3) row by row, and kind 8 writes the icons 0 and 1
             // like any others.
             set_square(m, 2, 2, 0, 0);
             set_square(m, 3, 2, 1, 1);
             set_square(m, 2, 3, 0x345, 0x345);
             set_square(m, 3, 3, 0x3FF, 0x3FF);
         },
         {{1, 1, 3, 3}}},
        {"keeping block mode 3 keeps the map's icons for 0 and 1",
         false, 2, 2, 9, 3, 1,
         [](Bytes& m) {
             // Kind 9 treats 0 and 1 as gaps, so (2, 2) keeps underlay 0x122 and overlay 0x222.
             set_square(m, 2, 3, 0x345, 0x345);
             set_square(m, 3, 3, 0x3FF, 0x3FF);
         },
         {{1, 1, 3, 3}}},
        {"block mode 1 underlays only", false, 1, 1, 8, 1, 0, [](Bytes& m) { set_square(m, 1, 1, 0x22, -1); }, {{0, 0, 1, 1}}},
        {"3 x 3 block at (w - 1, h - 1) clipped",
         false, W - 1, H - 1, 8, 2, 2,
         [](Bytes& m) {
             // Placed at (4, 3), four of the nine squares fall on the map. The writes are clipped
             // but the queued rectangle is not: it stays {3, 2, 6, 5}, past the right and bottom
             // edges.
             for (int y = H - 1; y <= H; y++)
                 for (int x = W - 1; x <= W; x++) set_square(m, x, y, -1, 0x77);
         },
         {{W - 2, H - 2, W + 1, H + 1}}},
        {"block number beyond the list", false, 1, 1, 8, 3, 3, none, {}},
        {"3D wall", true, 2, 1, 2, 0, 0x1AB, [](Bytes& m) { m[kSquares + 3] = 0xAB; }, {}},
        {"3D floor", true, 2, 1, 3, 0, 0x2CD, [](Bytes& m) { m[kSquares + 4] = 0xCD; }, {}},
        {"3D ceiling", true, 2, 1, 4, 0, 0x0EF, [](Bytes& m) { m[kSquares + 5] = 0xEF; }, {}},
        {"3D ceiling out of range", true, 6, 1, 4, 0, 1, none, {}},
        {"underlay in a 3D map", true, 1, 1, 0, 0, 5, none, {}},
        {"block in a 3D map", true, 1, 1, 8, 3, 0, none, {}},
        {"3D event block", true, 3, 2, 7, 0, 9, [](Bytes& m) { set_word(m, kRow2First + 4, 9); }, {}, 1},
    };
    // The expected bytes start as a copy of the loaded map, so comparing the whole block also
    // catches a write to a wrong square. Reloading through TearDown and SetUp keeps one case's
    // changes out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.three_d);
        Bytes expected = data();
        c.change(expected);
        Apply_map_modification(c.x, c.y, c.kind, c.mode, c.value);
        EXPECT_EQ(data(), expected);
        EXPECT_EQ(queued(), c.queue);
        EXPECT_EQ(Event_squares_rebuild_flag, c.rebuild);
        EXPECT_EQ(claimed_handles(), 0);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(ApplyModification, NpcSlotsAndTheUnloadedMap) {
    for (bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        load(three_d);
        uint8_t* slot = NPC_slots[4];
        // A really allocated block, so that its release can be seen later.
        const uint32_t graphics = MEM_AllocDefault(64);
        // The slot is a raw byte record and the offset 0x15 is odd, so fields are written by
        // copying bytes rather than through typed pointers.
        std::memcpy(slot + 0x60, &graphics, 4);
        { const uint16_t character = 7; std::memcpy(slot, &character, 2); }
        { const uint16_t two = 2; std::memcpy(slot + 0x15, &two, 2); }
        for (uint16_t v : {0, 4}) Apply_map_modification(4, 0, 5, 0, v);
        EXPECT_EQ(Game_ReadU16(slot + 0x15), 2) << "movement types 0 and 4 are ignored";
        Apply_map_modification(4, 0, 5, 0, 3);
        EXPECT_EQ(Game_ReadU16(slot + 0x15), 3);
        // For kinds 5 and 6, x is the slot number. 96 and -1 try both ends before slot 4 takes the
        // value 42.
        Apply_map_modification(96, 0, 5, 0, 3);
        Apply_map_modification(-1, 0, 6, 0, 3);
        Apply_map_modification(4, 0, 6, 0, 42);
        EXPECT_EQ(Game_ReadU16(slot + 0x02), 42);
        EXPECT_EQ(Game_ReadU16(slot), three_d ? 7 : 0) << "2D maps load the new graphics; a missing one empties the slot";
        EXPECT_EQ(MEM_HandleRecord(graphics) != nullptr && (MEM_HandleRecord(graphics)->flags & MEM_HANDLE_ALLOCATED),
                  three_d) << "2D maps free the old graphics";
        // In the 3D case the block is still allocated and belongs to the test; in the 2D case it
        // is already gone and must not be freed again.
        if (three_d) MEM_FreeMemory(graphics);
        // Clearing the slots drops the stale graphics handle and gives the check for 0 below its
        // starting point.
        std::memset(NPC_slots, 0, sizeof NPC_slots);

        // Only the flag changes. The data handle stays set, so data() can still read the map and
        // show that nothing was written.
        MapInfo.loaded = 0;
        const Bytes before = data();
        Apply_map_modification(1, 1, 0, 0, 9);
        Apply_map_modification(4, 0, 5, 0, 3);
        EXPECT_EQ(data(), before);
        EXPECT_EQ(Game_ReadU16(slot + 0x15), 0);
        EXPECT_EQ(MEM_CheckMemory(), 1);
        TearDown();
        SetUp();
    }
}

// Entries of other maps are skipped; the rest apply in list order.
TEST_F(ApplyModification, ListAppliesItsMapsEntriesInOrder) {
    load(false);
    static uint16_t empty = 0;
    ASSERT_EQ(Replace_modification_list(TEMPORARY_MODIFICATIONS, Game_ToGame(&empty), 2), 1);
    // The two underlay entries for map 5 differ in mode, which makes them separate keys; with
    // equal modes the second would replace the first and the order would go untested. Applied in
    // turn, the underlay becomes 0x10, the entry for map 6 is passed over, the overlay becomes
    // 0x30 and the underlay 0x40.
    Record_map_modification(TEMPORARY_MODIFICATIONS, 1, 1, 0, 0, 0x10, 5);
    Record_map_modification(TEMPORARY_MODIFICATIONS, 1, 1, 0, 1, 0x20, 6);
    Record_map_modification(TEMPORARY_MODIFICATIONS, 1, 1, 1, 0, 0x30, 5);
    Record_map_modification(TEMPORARY_MODIFICATIONS, 1, 1, 0, 2, 0x40, 5);
    Apply_map_modifications(5, Visit_modification_list, Visit_modification_count);
    const Bytes m = data();
    EXPECT_EQ(underlay(m, 1, 1), 0x40) << "the later entry wins";
    EXPECT_EQ(overlay(m, 1, 1), 0x30);
    // One rectangle per applied entry, even though all three name the same square.
    EXPECT_EQ(view_rectangle_count, 3);
    // This fixture's TearDown does not free modification lists, so the test gives back its own and
    // clears the handle and count.
    Free_modification_list(Visit_modification_list);
    Visit_modification_list = 0;
    Visit_modification_count = 0;
}

}  // namespace
