// The MapData section walk, and the NPC slots built from a map's records:
// placement by route and start square, both record variants, restoring a
// saved game, presence through bit array 3 and the NPC graphics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "map_data_builder.h"
#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/data_fixture.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/event_data.h"
#include "src/map/npc_slots.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "zk/mem.h"

using namespace map_data_test;

namespace {

// The position bytes become the NPC's entry in the position section, so r has to be a whole route:
// 1152 steps of two bytes, 2304 in all. The walk skips that much for types 0 and 4, and a shorter
// entry would shift every section behind it.
Npc routed(uint8_t character, uint8_t type, Bytes r) {
    Npc n{character};
    n.byte7 = type;
    n.position = std::move(r);
    return n;
}
// A standing NPC's entry is only its start square, two bytes, x then y. The type set here counts
// in the new record variant; for the old one the caller also has to set bits 2-3 of byte 6.
Npc standing(uint8_t character, uint8_t type, uint8_t x, uint8_t y) {
    Npc n{character};
    n.byte7 = type;
    n.position = {x, y};
    return n;
}

// ---- Section walk ---------------------------------------------------------------

TEST(MapSections, OffsetsOfEverySection) {
    MapLayout big;
    big.flags = 0x4000;
    MapLayout two;
    two.kind = 2;
    two.width = 4;
    two.height = 3;
    two.rows = {1, 0, 2, 0};
    two.blocks = 3;
    MapLayout npcs;  // new variant: route, start square, looping route, a gap
    npcs.flags = 0x2000;
    // Four records but three position entries: 2304 + 2 + 2304 = 4610 bytes. The record with
    // character 0 has no entry, so the last route follows directly on the start square.
    npcs.npcs = {routed(1, 0, route(1, 1)), standing(2, 2, 1, 1), Npc{0}, routed(3, 4, route(1, 1))};
    MapLayout old;  // old variant: bits 2-3 of byte 6 = 0 take a route
    old.npcs = {routed(1, 0, route(1, 1)), standing(2, 0, 1, 1)};
    // Type 2 in bits 2-3 gives this NPC a two-byte entry, for 2304 + 2 = 2306 bytes. Byte 7 = 0
    // would mean a route in the new variant, so a walk that mixed up the variants would miss the
    // expected offset.
    old.npcs[1].byte6 = 2 << 2;
    old.npcs[1].byte7 = 0;  // not read in the old variant
    MapLayout three_d;
    three_d.kind = 1;
    three_d.width = three_d.height = 2;
    // Each location record takes 19 bytes, so three take 57. In a 3D map they follow a two-byte
    // count, and 64 bytes of chain markers come between them and the chain table.
    three_d.locations = 3;
    struct Case {
        const char* name;
        MapLayout layout;
        // The offsets add up what lies in front: a 10-byte header and 32 records of 10 bytes give
        // 330, 96 records give 970. Then come 3 bytes per square, height + 1 event rows (a
        // two-byte count and 6 bytes per event), and a block count with 12 bytes per block. The
        // empty 1 x 1 map thus reaches 330 + 3 + 2 + 2 + 2 = 339.
        uint32_t squares, npc_positions, chain_table;
    } cases[] = {
        {"1 x 1, 32 records", MapLayout{}, 330, 339, 339},
        {"96 records", big, 970, 979, 979},
        {"kind 2 is a 2D map", two, 330, 330 + 36 + 2 + 6 + 2 + 2 + 12 + 2 + 2 + 36, 330 + 36 + 2 + 6 + 2 + 2 + 12 + 2 + 2 + 36},
        {"types 0, 2 and 4", npcs, 330, 339, 339 + 4610},
        {"old variant", old, 330, 339, 339 + 2306},
        {"3D map", three_d, 330, 330 + 12 + 6 + 2, 330 + 12 + 6 + 2 + 2 + 57 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes m = build(c.layout);
        MapSections s;
        ASSERT_TRUE(Walk_map_sections(m.data(), uint32_t(m.size()), &s));
        EXPECT_EQ(+s.squares_offset, c.squares);
        EXPECT_EQ(+s.npc_positions_offset, c.npc_positions);
        EXPECT_EQ(+s.chain_table_offset, c.chain_table);
        EXPECT_EQ(+s.end, m.size()) << "the chain table ends the sub-file";
        EXPECT_EQ(+s.is_3d, c.layout.kind == 1);
        // The automap section starts at the location count, two bytes before the first record,
        // which is why the pointer is compared with locations_offset - 2. A 2D map has no such
        // section and yields null.
        const uint8_t* automap = Get_map_automap_section(m.data(), uint32_t(m.size()));
        if (c.layout.kind == 1) {
            ASSERT_NE(automap, nullptr);
            EXPECT_EQ(automap - m.data(), long(s.locations_offset - 2));
            EXPECT_EQ(Game_ReadU16(automap), 3);
            EXPECT_EQ(+s.chain_markers_offset, s.locations_offset + 57);
        } else {
            EXPECT_EQ(automap, nullptr);
        }
    }
}

// A sub-file cut anywhere before the end of its chain table is refused; the
// walk reads nothing past the cut (the copy ends there, for ASan).
TEST(MapSections, EveryTruncationIsRefused) {
    // The layout fills the variable parts: events in each row, blocks, locations, and position
    // entries of both sizes. The cuts therefore fall inside counts as well as inside the data they
    // announce.
    MapLayout s;
    s.kind = 1;
    s.flags = 0x2000;
    s.width = 3;
    s.height = 2;
    s.rows = {1, 2, 1};
    s.blocks = 2;
    s.locations = 2;
    s.npcs = {routed(1, 4, route(1, 1)), standing(2, 1, 2, 2)};
    const Bytes m = build(s);
    for (size_t cut = 0; cut < m.size(); cut++) {
        std::vector<uint8_t> part(m.begin(), m.begin() + long(cut));
        MapSections out;
        EXPECT_FALSE(Walk_map_sections(part.data(), uint32_t(cut), &out)) << cut;
        EXPECT_EQ(Get_map_automap_section(part.data(), uint32_t(cut)), nullptr) << cut;
    }
    // Counts that run far past the end (an event row of 65535 entries).
    Bytes huge = m;
    // Header 10, records 320 and 3 x 2 squares of 3 bytes make 348, the count of the first event
    // row. Set to 65535 it announces 65535 x 6 = 393210 bytes of events.
    const uint32_t rows = 10 + 320 + 18;
    huge[rows] = huge[rows + 1] = 0xFF;
    MapSections out;
    EXPECT_FALSE(Walk_map_sections(huge.data(), uint32_t(huge.size()), &out));
}

// ---- NPC slots --------------------------------------------------------------------

class NpcSetup : public data_test::DataDir {
protected:
    // The slots, clock and map info are globals shared by all tests, so each test starts from
    // zeroed ones. Map 2 is chosen as current, which puts the presence bits of its NPCs at 96 and
    // up instead of at 0.
    void SetUp() override {
        DataDir::SetUp();
        std::memset(&GameState, 0, sizeof GameState);
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        MapInfo = MapInfoRecord{};
        GameClock = GameClockState{};
        restoring_saved_game = 0;
        Saved_game_version = GAME_VERSION;
        big_figures = 0;
        GameState.map = 2;
    }
    void TearDown() override {
        // The slots hold the graphics handles, so these are freed before the memset wipes them,
        // and before DataDir is torn down. A test that plants an invented handle has to see it
        // cleared before it ends, or it would be freed here.
        for (NpcSlot& s : NpcSlots)
            if (s.figure.graphics) MEM_FreeMemory(s.figure.graphics);
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        restoring_saved_game = 0;
        DataDir::TearDown();
    }
    // The map data in a handle and MapInfo as map entry leaves them.
    void load(const MapLayout& layout) {
        // Replaces any map loaded before but leaves the NPC slots alone, so a test can put changed
        // records under existing slots. Of MapInfo only the handle, the size and the position
        // offset are set. A failed ASSERT leaves just this helper, and the calling test goes on.
        const Bytes m = build(layout);
        if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = MEM_AllocDefault(uint32_t(m.size()));
        ASSERT_NE(MapInfo.data_handle, 0u);
        std::memcpy(Game_ToHostAs<uint8_t>(MEM_GetPointer(MapInfo.data_handle)), m.data(), m.size());
        MapSections s;
        ASSERT_TRUE(Walk_map_sections(m.data(), uint32_t(m.size()), &s));
        MapInfo.width = s.width;
        MapInfo.height = s.height;
        MapInfo.npc_positions_offset = s.npc_positions_offset;
    }
    // Fetch the pointer again after each load(), which kills the block of the previous map.
    uint8_t* data() { return Game_ToHostAs<uint8_t>(MEM_GetPointer(MapInfo.data_handle)); }
};

TEST_F(NpcSetup, NewMapPlacesEachNpcFromItsPositionEntry) {
    MapLayout s;
    s.flags = 0x2000;
    s.width = s.height = 100;
    Bytes r0 = route(3, 3);
    r0[2 * 600] = 7;  // 12:30 is step 600
    r0[2 * 600 + 1] = 8;
    r0[2 * 601] = 200;  // outside the 100 x 100 map
    r0[2 * 601 + 1] = 5;
    r0[2 * 602 + 1] = 255;
    // Every step is (9, 9) except step 0, which becomes (4, 9). Slot 3 starting at (4, 9) shows
    // that a type 4 NPC begins at step 0 of its route, whatever the time of day.
    Bytes r4 = route(9, 9);
    r4[0] = 4;
    s.npcs = {routed(1, 0, r0), standing(2, 2, 50, 60), Npc{0}, routed(4, 4, r4)};
    load(s);
    // There are 48 steps to the hour, so 12:30 is 12 x 48 + 24 = 600, and the type 0 NPC starts on
    // the square of that step.
    Time_step_of_day = 12 * 48 + 24;
    // Junk in a slot beyond the 32 records; the memcmp below passes only if Init_map_NPCs clears
    // it.
    std::memset(NPC_slots[40], 0x77, NPC_SLOT_SIZE);
    Init_map_NPCs();

    const uint32_t positions = MapInfo.npc_positions_offset;
    const struct {
        uint16_t slot, character, x, y, type;
        // Offset of the NPC's route in the map data, 0 for an NPC without one. Slot 3 skips the
        // 2304 bytes of the first route and the 2 of the standing NPC.
        uint32_t route;
        uint16_t facing;
        uint16_t target_x, target_y;
    } want[] = {// Type 0 heads for the square of step 601, stored back as (0, 0).
                {0, 1, 7, 8, 0, positions, 0, 0, 0},
                {1, 2, 50, 60, 2, 0, 2, 50, 60},
                {3, 4, 4, 9, 4, positions + 2304 + 2, 0, 4, 9}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        const NpcSlot& n = NpcSlots[w.slot];
        EXPECT_EQ(+n.character, w.character);
        EXPECT_EQ(+n.movement_type, w.type);
        EXPECT_EQ(+n.x, w.x);
        EXPECT_EQ(+n.y, w.y);
        EXPECT_EQ(+n.previous_x, w.x);
        EXPECT_EQ(+n.target_x, w.target_x);
        EXPECT_EQ(+n.target_y, w.target_y);
        EXPECT_EQ(+n.contact_x, 0xFFFF);
        EXPECT_EQ(+n.contact_y, 0xFFFF);
        EXPECT_EQ(+n.route_offset, w.route);
        EXPECT_EQ(+n.route_step, 0);
        EXPECT_EQ(+n.movement.facing, w.facing);
        for (int k = 0; k < 4; k++) EXPECT_EQ(+n.sound_slots[k], 0xFFFF);
        EXPECT_EQ(+n.present, 1) << "no NPC-off bit set";
    }
    EXPECT_EQ(+NpcSlots[2].character, 0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(+NpcSlots[2].sound_slots[k], 0xFFFF) << "an empty record owns no sound";
    // The correction is made in the map data itself. Both bytes of a bad square become 0 even if
    // one was in range: (200, 5) and (3, 255) both end as (0, 0), while the valid step 600 keeps
    // its 7.
    const uint8_t* r = data() + positions;
    EXPECT_EQ(r[2 * 601], 0) << "(200, 5) is stored back as (0, 0)";
    EXPECT_EQ(r[2 * 601 + 1], 0);
    EXPECT_EQ(r[2 * 602], 0) << "y = 255";
    EXPECT_EQ(r[2 * 600], 7);
    const std::vector<uint8_t> zero(NPC_SLOT_SIZE * 64, 0);
    EXPECT_EQ(std::memcmp(NPC_slots[32], zero.data(), zero.size()), 0) << "slots 32-95 are empty";
    EXPECT_EQ(Last_NPC_step, 600);
}

// Both record variants, field by field.
TEST_F(NpcSetup, RecordVariantsBitByBit) {
    struct Case {
        const char* name;
        uint16_t flags;
        // In the new variant byte 1 is the sound set and bits 0-2 of byte 6 the kind; 0x7F gives
        // kind 7, movement class 1 and flags 0x32. In the old variant byte 1 is the movement class
        // and the sound set is 0. There 0xFB splits into kind 3 (bits 0-1), type 2 (bits 2-3) and
        // flag 0x20 (bit 4).
        uint8_t byte1, byte6, byte7;
        uint8_t kind;
        uint16_t movement_class, sound_set, type;
        uint8_t flags_out;
    } cases[] = {
        {"new: every bit of byte 6", 0x2000, 9, 0x7F, 2, 7, 1, 9, 2, 0x32},
        {"new: kind only", 0x2000, 0, 0x02, 1, 2, 0, 0, 1, 0},
        {"old: kind, type and flag 0x20", 0, 5, 0xFB, 0xAA, 3, 5, 0, 2, 0x20},
        {"old: bits 5-7 and byte 7 unread", 0, 1, 0xE1, 0x55, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapLayout s;
        s.flags = c.flags;
        Npc n{5, c.byte1, 0x1234, 77, c.byte6, c.byte7, 0x0840};
        // The position entry has to be as long as the type read from the record demands, or the
        // walk in load() would go wrong. This repeats that choice: byte 7 in the new variant, bits
        // 2-3 of byte 6 in the old.
        const bool route_type = (c.flags & 0x2000) ? (c.byte7 == 0 || c.byte7 == 4) : ((c.byte6 >> 2 & 3) == 0);
        n.position = route_type ? route(1, 1) : Bytes{1, 1};
        s.npcs = {n};
        load(s);
        Init_map_NPCs();
        const NpcSlot& slot = NpcSlots[0];
        EXPECT_EQ(+slot.character, 5);
        EXPECT_EQ(+slot.graphics, 77);
        EXPECT_EQ(+slot.first_block, 0x1234);
        EXPECT_EQ(+slot.trigger_mask, 0x0840);
        EXPECT_EQ(+slot.kind, c.kind);
        EXPECT_EQ(+slot.movement_class, c.movement_class);
        EXPECT_EQ(+slot.sound_set, c.sound_set);
        EXPECT_EQ(+slot.movement_type, c.type);
        EXPECT_EQ(+slot.flags, c.flags_out);
    }
}

// A restored game keeps each NPC's place and route step, takes graphics
// and mask from the record, forgets handles and sounds, and empties the
// slots past the record count.
TEST_F(NpcSetup, RestoreKeepsTheSavedSlots) {
    MapLayout s;
    s.flags = 0x2000;
    s.width = s.height = 20;
    s.npcs = {routed(1, 4, route(2, 2)), standing(2, 1, 5, 5)};
    load(s);
    Init_map_NPCs();
    NpcSlot& a = NpcSlots[0];
    a.x = 12;
    a.y = 13;
    a.route_step = 321;
    a.flags = NPC_FLAG_LOCKED | NPC_FLAG_SQUARE_EVENTS | NPC_FLAG_KEEP_ANIMATING | NPC_FLAG_POPUP;
    // An invented number, not a live handle. Restoring has to set it to 0 without freeing it,
    // since a handle from the saved session means nothing in this one.
    a.figure.graphics = 0x1234;
    a.sound_slots[2] = 3;
    std::memset(NPC_slots[32], 0x5A, NPC_SLOT_SIZE * 64);
    GameState.npc_time_step = 4;

    s.npcs[0].graphics = 99;
    s.npcs[0].trigger_mask = 0x0008;
    load(s);
    restoring_saved_game = 1;
    // Saved slots older than version 79 do not supply the grace steps: 78 leaves them at 0, 79
    // takes the 4 from npc_time_step. The second pass runs on the slots the first one left, so the
    // kept values must survive both.
    for (uint16_t version : {uint16_t(78), uint16_t(79)}) {
        SCOPED_TRACE(version);
        Saved_game_version = version;
        Init_map_NPCs();
        EXPECT_EQ(+a.x, 12);
        EXPECT_EQ(+a.y, 13);
        EXPECT_EQ(+a.route_step, 321);
        EXPECT_EQ(+a.graphics, 99);
        EXPECT_EQ(+a.trigger_mask, 0x0008);
        EXPECT_EQ(+a.figure.graphics, 0u);
        EXPECT_EQ(+a.sound_slots[2], 0xFFFF);
        EXPECT_EQ(+a.flags, NPC_FLAG_LOCKED) << "flags 1, 4 and 5 come from the record";
        EXPECT_EQ(GameClock.npc_grace_steps, version > 78 ? 4 : 0);
        const std::vector<uint8_t> zero(NPC_SLOT_SIZE * 64, 0);
        EXPECT_EQ(std::memcmp(NPC_slots[32], zero.data(), zero.size()), 0);
    }
}

// A saved route offset that leaves no whole route inside the map data is
// not followed.
TEST_F(NpcSetup, RouteOffsetOutsideTheDataIsNotFollowed) {
    MapLayout s;
    s.flags = 0x2000;
    s.npcs = {routed(1, 4, route(1, 1))};
    load(s);
    Init_map_NPCs();
    EXPECT_EQ(NPC_route_offset(0), MapInfo.npc_positions_offset);
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    // 0 stands for no route. size - 2303 leaves one byte too few for 2304. 0xFFFFFFF0 + 2304 wraps
    // in 32 bits to 2288, which lies inside the block, so a check by plain addition would accept
    // it.
    for (uint32_t bad : {0u, size - 2303, 0xFFFFFFF0u}) {
        NpcSlots[0].route_offset = bad;
        EXPECT_EQ(NPC_route_offset(0), 0u) << bad;
        NpcSlots[0].present = 0;
        Update_NPC_presence();  // a looping route NPC becomes present at its route's start
        EXPECT_EQ(+NpcSlots[0].previous_x, 0);
    }
}

// Bit (map - 1) x 96 + n of bit array 3 switches NPC n off and on, per type.
TEST_F(NpcSetup, PresenceFollowsBitArrayThree) {
    MapLayout s;
    s.flags = 0x2000;
    s.width = s.height = 10;
    Bytes r4 = route(6, 6);
    r4[0] = 3;
    r4[1] = 4;
    Bytes r0 = route(1, 1);
    r0[2] = 2;  // step 1: (2, 3)
    r0[3] = 3;
    s.npcs = {routed(1, 0, r0), standing(2, 3, 5, 5), routed(3, 4, r4)};
    load(s);
    Init_map_NPCs();
    for (uint16_t n = 0; n < 3; n++) ASSERT_EQ(+NpcSlots[n].present, 1);
    // Values that show what switching changes: step 500 has to return to 0 when the looping NPC
    // comes back, and switching off drops the two movement flags but keeps the lock.
    NpcSlots[2].route_step = 500;
    NpcSlots[0].flags = NPC_FLAG_MOVING | NPC_FLAG_NEW_SQUARE | NPC_FLAG_LOCKED;
    // A sound of each NPC that switching off stops (Stop_sounds_of_NPC);
    // the numbers are of no running sound, so nothing else is released.
    for (uint16_t n = 0; n < 3; n++) NpcSlots[n].sound_slots[n] = uint16_t(SOUND_SLOTS + n);
    // A set bit means absent. Map 2 gives (2 - 1) x 96 + n, bits 96 to 98, and the slots follow
    // within Modify_bit, with no separate presence update.
    for (uint16_t n = 0; n < 3; n++) Modify_bit(3, 96 + n, 1);
    for (uint16_t n = 0; n < 3; n++) {
        EXPECT_EQ(+NpcSlots[n].present, 0) << n;
        EXPECT_EQ(+NpcSlots[n].sound_slots[n], NPC_SOUND_NONE) << "the sounds of NPC " << n << " stop";
    }
    EXPECT_EQ(+NpcSlots[0].flags, NPC_FLAG_LOCKED);
    // Bit 481 is NPC 1 of map 6. It stays set to the end, yet NPC 1 here returns once its own bit
    // is cleared.
    Modify_bit(3, 96 * 5 + 1, 1);  // another map's NPC
    // The nines lie on neither route, so a coordinate that still reads 9 afterwards was not
    // written.
    NpcSlots[0].previous_x = NpcSlots[0].previous_y = NpcSlots[0].target_x = NpcSlots[0].target_y = 9;
    NpcSlots[1].previous_x = NpcSlots[1].target_x = 9;
    for (uint16_t n = 0; n < 3; n++) Modify_bit(3, 96 + n, 0);
    for (uint16_t n = 0; n < 3; n++) EXPECT_EQ(+NpcSlots[n].present, 1) << n;
    // Type 0 is placed on its route by the time of day (Place_NPC_on_route):
    // from the square of step 0 towards that of step 1.
    EXPECT_EQ(+NpcSlots[0].previous_x, 1);
    EXPECT_EQ(+NpcSlots[0].previous_y, 1);
    EXPECT_EQ(+NpcSlots[0].target_x, 2);
    EXPECT_EQ(+NpcSlots[0].target_y, 3);
    EXPECT_EQ(+NpcSlots[1].previous_x, 9) << "a standing NPC is not placed";
    EXPECT_EQ(+NpcSlots[1].target_x, 9);
    EXPECT_EQ(+NpcSlots[2].route_step, 0);
    EXPECT_EQ(+NpcSlots[2].previous_x, 3);
    EXPECT_EQ(+NpcSlots[2].target_y, 4);
}

// Party graphics for kind 0, NPC graphics otherwise, big or small; a
// missing or empty sub-file empties the slot.
TEST_F(NpcSetup, GraphicsByKindAndFigureSize) {
    // Width 16 and height 32 as little-endian words, then a few more bytes. The other figures have
    // sizes of their own, so the width and height in the slot tell which library was read.
    const Bytes figure{16, 0, 32, 0, 1, 2, 3};
    put_library("XLDLIBS/PARTGR0.XLD", {Bytes{32, 0, 48, 0}});
    put_library("XLDLIBS/PARTKL0.XLD", {Bytes{16, 0, 24, 0}});
    put_library("XLDLIBS/NPCGR0.XLD", {Bytes{33, 0, 49, 0}, Bytes{}});
    put_library("XLDLIBS/NPCKL0.XLD", {figure});
    mount();
    // Graphics numbers count from 1. Number 2 is absent from the small NPC library and present but
    // empty in the big one, and both leave character 0 and no graphics.
    struct Case {
        uint8_t kind;
        uint16_t big, graphics;
        uint16_t character, width, height;
    } cases[] = {{0, 1, 1, 1, 32, 48}, {0, 0, 1, 1, 16, 24}, {2, 1, 1, 1, 33, 49},
                 {1, 0, 1, 1, 16, 32}, {1, 0, 2, 0, 0, 0}, {3, 1, 2, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.big << " " << c.graphics);
        NpcSlot& s = NpcSlots[7];
        // The graphics go first, because the assignment below overwrites the only copy of their
        // handle.
        Free_NPC_graphics(7);
        s = NpcSlot{};
        s.character = 1;
        s.kind = c.kind;
        s.graphics = c.graphics;
        s.figure.lift = 3;
        big_figures = c.big;
        Load_NPC_graphics(7);
        EXPECT_EQ(+s.character, c.character);
        EXPECT_EQ(+s.figure.width, c.width);
        EXPECT_EQ(+s.figure.height, c.height);
        EXPECT_EQ(+s.figure.graphics != 0, c.character != 0);
        if (c.character) {
            EXPECT_EQ(+s.figure.lift, 0);
        }
    }
}

// The last slot is 95, so 96 is the first number out of range, and both calls have to return
// without touching a slot. Set_NPC_position fills previous and target square alike and resets the
// contact square to 0xFFFF.
TEST_F(NpcSetup, UnlockAndPlacementIgnoreSlotsPastTheLast) {
    NpcSlots[4].flags = NPC_FLAG_LOCKED | NPC_FLAG_POPUP;
    Unlock_NPC(4);
    EXPECT_EQ(+NpcSlots[4].flags, NPC_FLAG_POPUP);
    Unlock_NPC(96);
    Set_NPC_position(96, 1, 1);
    Set_NPC_position(4, 9, 10);
    EXPECT_EQ(+NpcSlots[4].target_x, 9);
    EXPECT_EQ(+NpcSlots[4].previous_y, 10);
    EXPECT_EQ(+NpcSlots[4].contact_x, 0xFFFF);
}

}  // namespace
