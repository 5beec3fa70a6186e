// Fuzz program of the 2D NPC runtime over restored NPC slots and map data of
// any content (tests/support/fuzz_driver.h): the slots come whole from a
// saved game, so routes, directions, poses, phases and counters are taken as
// they are.
//
// Input: byte 0 flags (bit 0 big figures, bits 1-2 elapsed steps, bit 3 a
// script runs), bytes 1-2 width and height (1-64), bytes 3-4 the step of day,
// bytes 5-6 the sub-step accumulator, then the route area of the map data
// (u16 length, bytes), then the slot array (missing bytes are 0). After each
// round: every moved figure stands on the map or nowhere, at most 120
// figures were added, no claim is left and the memory manager is sound.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "src/map/2d_path.h"
#include "src/debug.h"
#include "src/game_state.h"
#include "src/event_triggers.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/event_data.h"
#include "src/map/npc_sounds.h"
#include "src/script.h"
#include "src/map/npc_2d.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_sounds.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/mem.h"

#include "support/fuzz_driver.h"

const char kFuzzName[] = "npc_2d";

namespace {

using fuzz::check;
constexpr uint32_t kMapHead = 10 + 320;

}  // namespace

void fuzz_setup() {
    MemoryAreaRequest request{0xFF, BASEMEM_KIND_EXTENDED, 0, 1024 * 1024, 0};
    check(MEM_Init(1, Game_ToGame(&request)) == 1, "MEM_Init failed");
    ERROR_Init(nullptr);
}

void fuzz_one(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto take = [&](int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++) v |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return v;
    };
    const uint8_t flags = uint8_t(take(1));
    const uint16_t width = uint16_t(take(1) % 64 + 1), height = uint16_t(take(1) % 64 + 1);
    const uint16_t step = uint16_t(take(2) % 1152);
    const uint32_t accumulator = take(2) % 1600;
    const size_t asked = take(2);
    const size_t route_length = std::min(asked, size - std::min(at, size));
    std::vector<uint8_t> map(kMapHead + 3u * width * height, 0);
    map[4] = uint8_t(width);
    map[5] = uint8_t(height);
    map.insert(map.end(), data + at, data + at + route_length);
    at += route_length;
    std::memset(NpcSlots, 0, sizeof NpcSlots);
    if (at < size) std::memcpy(NpcSlots, data + at, std::min(size - at, sizeof NpcSlots));
    for (NpcSlot& s : NpcSlots) s.figure.graphics = 0;  // only valid in the running game

    const uint32_t h = MEM_Allocate(uint32_t(map.size()), 0, Game_ToGame(&MEM_DefaultFileType));
    check(h != 0, "no memory for the map");
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), map.data(), map.size());
    MEM_ReleasePointer(h);
    MapInfo = MapInfoRecord{};
    MapInfo.loaded = 1;
    MapInfo.data_handle = h;
    MapInfo.width = width;
    MapInfo.height = height;
    MapInfo.square_count = uint32_t(width) * height;
    MapInfo.squares_offset = kMapHead;
    MapInfo.environment = 1;
    big_figures = flags & 1;
    follower_spacing_unit = big_figures ? 4 : 2;
    ScriptState.script_running = (flags >> 3) & 1;
    DebugSwitch = 1;  // no encounters: they would run frames
    std::memset(&GameState, 0, sizeof GameState);
    GameState.x = uint16_t(width / 2 + 1);
    GameState.y = uint16_t(height / 2 + 1);
    GameClock = GameClockState{};
    Time_steps_per_day = 1152;
    Time_step_of_day = step;
    Time_substep_accumulator = accumulator;
    view_figure_count = 0;

    Move_NPCs_2D(uint16_t((flags >> 1) & 3));
    Draw_NPCs_2D();
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
        const NpcSlot& s = NpcSlots[n];
        if (!s.present) continue;
        check((s.x == 0 && s.y == 0) || (s.x >= 1 && s.x <= width && s.y >= 1 && s.y <= height),
              "a figure off the map");
    }
    check(view_figure_count <= VIEW_MAX_FIGURES, "too many figures");
    const uint16_t found = Find_NPC_at_2D_position(GameState.x, GameState.y, 0xFFFF);
    check(found == 0xFFFF || found < NPC_SLOT_COUNT, "bad slot found");
    Stop_NPC_sounds();
    check(MEM_CheckMemory() == 1, "memory manager damaged");
    MEM_FreeMemory(h);
    MapInfo = MapInfoRecord{};
}

void fuzz_teardown() {}

std::vector<std::string> fuzz_seeds() {
    std::string a(5000, '\0');
    a[0] = 2;
    a[1] = 19;
    a[2] = 19;
    // A route NPC of type 0 and a random walker.
    const size_t slots = 9;
    a[7] = 8;  // route length 8
    for (int i = 0; i < 8; i++) a[9 + i] = char(i % 2 ? 3 : 4);
    a[slots + 8 + 0x00] = 1;
    a[slots + 8 + 0x17] = 1;
    a[slots + 8 + 0x1F] = char(kMapHead + 3 * 400 - 4);
    a[slots + 8 + 0x20] = char((kMapHead + 3 * 400) >> 8);
    const size_t s1 = slots + 8 + 128;
    a[s1] = 1;
    a[s1 + 0x15] = 1;
    a[s1 + 0x17] = 1;
    a[s1 + 0x25] = char(0xF3);
    a[s1 + 0x2A] = 5, a[s1 + 0x2C] = 5, a[s1 + 0x44] = 5, a[s1 + 0x46] = 5, a[s1 + 0x48] = 5, a[s1 + 0x4A] = 5;
    return {a, std::string(300, '\x01'), std::string(13000, '\xFF')};
}

std::vector<std::string> fuzz_dictionary() { return {std::string("\x01\x00", 2), std::string("\xFF\xFF", 2)}; }
