// Fuzz program of the 2D movement rule and the party trail over any map
// squares, icon flags and movement records (an NPC's record comes from its
// saved slot), with figure graphics of any size (tests/support/fuzz_driver.h).
//
// The input is read as: width, height (taken mod 40 + 1), flags (bit 0 big
// figures, bit 1 debug switch), the icon data size (u16), the icon data,
// the map squares (3 bytes each), then 24-byte movement records until the
// input ends; what it lacks is zero. Each record is moved; the party then
// walks the trail with figures whose graphics the input also gives. After
// every round: a refused move has no step, a step is one square, no block is
// left claimed and the memory manager is sound.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/xftypes.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "map/fuzz_blocks.h"
#include "support/fuzz_driver.h"

const char kFuzzName[] = "2d_move";

namespace {

using fuzz::check;

uint64_t g_moves = 0, g_steps = 0;

using map_fuzz::Reader;
using map_fuzz::block_with;

void check_step(const MovementRecord& r, uint16_t result) {
    check(r.dx >= -1 && r.dx <= 1 && r.dy >= -1 && r.dy <= 1, "a step longer than one square");
    if (!result) check(r.dx == 0 && r.dy == 0, "a refused move with a step");
}

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 2 * 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
    Reset_file_types();
}

void fuzz_one(const uint8_t* data, size_t size) {
    std::mt19937 rng(uint32_t(std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(data), size))));
    Reader in{data, size};
    const uint16_t width = uint16_t(in.u8() % 40 + 1), height = uint16_t(in.u8() % 40 + 1);
    const uint8_t flags = in.u8();
    const std::string icons = in.bytes(in.u16() % 2048);
    std::string map(10, '\0');
    map += in.bytes(size_t(width) * height * 3);
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.width = width;
    MapInfo.height = height;
    MapInfo.square_count = uint32_t(width) * height;
    MapInfo.squares_offset = 10;
    MapInfo.data_handle = block_with(map);
    Map2D_icon_data_handle = block_with(icons);
    big_figures = flags & 1;
    DebugSwitch = (flags >> 1) & 1;
    for (uint32_t i = 0; i < 4; i++) {
        Game_WriteU16(&NPC_slots[i][0x17], uint16_t(rng() & 1));
        Game_WriteU16(&NPC_slots[i][0x2A], uint16_t(rng() % (width + 2)));
        Game_WriteU16(&NPC_slots[i][0x2C], uint16_t(rng() % (height + 2)));
    }

    // NPC records as their slots hold them.
    while (!in.done()) {
        MovementRecord r;
        const std::string b = in.bytes(sizeof r);
        std::memcpy(&r, b.data(), sizeof r);
        r.flags &= uint16_t(~MOVEMENT_FLAG_INNER);
        for (int i = 0; i < 3; i++, g_moves++) {
            const uint16_t result = Move_figure_2D(&r);
            check_step(r, result);
            r.x = uint16_t(r.x + r.dx);
            r.y = uint16_t(r.y + r.dy);
            r.direction = uint16_t(rng());
        }
    }

    // The party walks with two members whose figures have any size.
    std::memset(&GameState, 0, sizeof GameState);
    GameState.x = uint16_t(rng() % (width + 1));
    GameState.y = uint16_t(rng() % (height + 1));
    GameState.view_direction = uint16_t(rng() % 6);
    PartyList[0] = 1;
    follower_count = 2;
    party_followers[0] = PartyFollower{1, 0, 0, 0};
    party_followers[1] = PartyFollower{2, 7, 3, 246};
    for (int m = 0; m < 2; m++) {
        PartyMemberFigure& pf = party_member_figures[m];
        pf.figure = Figure2D{};
        pf.figure.width = uint16_t(rng() % 64);
        pf.figure.height = uint16_t(rng() % 64);
        pf.walk_phase = uint16_t(rng() % 12);
        pf.graphics = pf.figure.graphics = block_with(std::string(rng() % 4000, char(m + 1)));
    }
    Reset_party_trail();
    follower_count = 2;
    party_followers[0] = PartyFollower{1, 0, 0, 0};
    party_followers[1] = PartyFollower{2, 7, 3, 246};
    trail_speed = uint16_t(rng() % 3 ? 2 : 16);
    for (int u = 0; u < 20; u++, g_steps++) {
        party_pose = uint16_t(rng() % 8);
        Step_party_2D(uint16_t(rng() % 8));
        Update_party_trail();
        pending_trail_steps = uint16_t(pending_trail_steps > trail_speed ? pending_trail_steps - trail_speed : 0);
        view_figure_count = 0;
        Draw_party_2D();
        check(GameState.x <= width + 1 && GameState.y <= height + 1, "the party left the map");
    }
    for (int m = 0; m < 2; m++) {
        if (party_member_figures[m].graphics) MEM_KillMemory(party_member_figures[m].graphics);
        party_member_figures[m].graphics = 0;
    }
    follower_count = 0;
    PartyList[0] = 0;
    DebugSwitch = 0;
    for (uint32_t* h : {&MapInfo.data_handle, &Map2D_icon_data_handle}) {
        if (*h) MEM_KillMemory(*h);
        *h = 0;
    }
    MapInfo = MapInfoRecord{};
    ERROR_ClearStack();
    for (const MemoryHandle& h : MEM_Handles) check(h.block == 0 || h.claims == 0, "a handle left claimed");
    check(MEM_CheckMemory() == 1, "memory manager damaged");
}

void fuzz_teardown() {
    std::printf("moves %llu, party steps %llu\n", static_cast<unsigned long long>(g_moves),
                static_cast<unsigned long long>(g_steps));
    MEM_Exit();
}

std::vector<std::string> fuzz_seeds() {
    // A 12 x 10 map over four icons: open, blocked, walled east, pose 3.
    std::string s = {char(11), char(9), char(1), char(32), 0};
    const uint32_t flags[4] = {0, 1u << 11, 1u << 8, 3u << 23};
    for (int i = 0; i < 4; i++) {
        for (int b = 0; b < 4; b++) s.push_back(char(flags[i] >> (8 * b)));
        s += std::string{0, 0, 1, 0};
    }
    for (int i = 0; i < 120; i++) s += std::string{0, 0, char(2 + (i * 7) % 4)};
    for (int i = 0; i < 4; i++) {
        const uint16_t rec[12] = {0, uint16_t(3 + i), 4, uint16_t(i * 3), 0, 0, uint16_t(i & 3), 0xFFFF, 0xFFFF, 0, 0xFFFF, uint16_t(i)};
        s += std::string(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    return {s, std::string(5, '\0')};
}

std::vector<std::string> fuzz_dictionary() {
    return {std::string("\xFF\xFF", 2), std::string("\x00\x08", 2), std::string("\x00\x00\x80\x01", 4),
            std::string("\x00\x01\x00\x00", 4), std::string("\x00\x00\x00\x06", 4)};
}

#include "support/fuzz_driver.h"
