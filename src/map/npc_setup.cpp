// NPC set-up at map entry, NPC graphics, presence and placement; see
// npc_slots.h.
#include <cstring>

#include "platform/gamemem.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/game_state.h"
#include "src/map/2d_map.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/map/map_data.h"
#include "src/event_data.h"
#include "src/map/npc_sounds.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/npc_3d.h"
#include "src/map/npc_slots.h"
#include "src/saveload.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t kBigPartyGraphics = 6;
constexpr uint16_t kSmallPartyGraphics = 7;
constexpr uint16_t kBigNpcGraphics = 13;
constexpr uint16_t kSmallNpcGraphics = 43;
constexpr uint16_t kNpcOffBits = 3;
constexpr uint16_t kSavedGraceVersion = 78;

// The claimed map data; null bytes when no map data is held.
struct MapClaim {
    uint32_t handle;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Ends in one of two states: bytes set and the claim held, or bytes null and size 0. If the
    // address can't be turned into a host pointer for the whole size, the claim is given back at
    // once.
    explicit MapClaim(uint32_t h) : handle(h) {
        if (!h) return;
        const uint32_t address = MEM_ClaimPointer(h);
        size = MEM_GetBlockSize(h);
        bytes = static_cast<uint8_t*>(Game_ToHostChecked(address, size));
        if (!bytes) {
            MEM_ReleasePointer(h);
            handle = 0;
            size = 0;
        }
    }
    ~MapClaim() {
        // Tests bytes and not the handle, so a claim that the constructor already gave back isn't
        // released twice.
        if (bytes) MEM_ReleasePointer(handle);
    }
    // A copy would release the same claim a second time.
    MapClaim(const MapClaim&) = delete;
    MapClaim& operator=(const MapClaim&) = delete;
    // The sum is taken in 64 bits, so a large 32-bit offset can't wrap and pass. Without data the
    // answer is false for any range.
    bool has(uint64_t at, uint64_t length) const { return bytes && at + length <= size; }
};

bool route_fits(const MapClaim& map, uint32_t offset) {
    return offset >= MAP_HEADER_SIZE && map.has(offset, NPC_ROUTE_SIZE);
}

bool has_route(uint16_t type) { return type == NPC_MOVE_ROUTE || type == NPC_MOVE_LOOP; }

// Movement type of record `r` and whether it takes a route in the position
// section.
uint16_t record_movement_type(const MapNpcRecord& r, bool new_variant) {
    // The older variant keeps the type in bits 2-3 of byte6: 0x0C gives 3.
    return new_variant ? r.byte7 : uint16_t((r.byte6 >> 2) & 3);
}

void clear_sound_slots(NpcSlot& s) {
    for (int k = 0; k < 4; k++) s.sound_slots[k] = NPC_SOUND_NONE;  // packed: no references
}

}  // namespace

// Adds up the entry sizes of the used records to find the end of the section. It gets no size to
// check against, so the caller must know that the header and all 32 or 96 records are there.
uint32_t Skip_NPC_position_section(const uint8_t* map_data, uint32_t offset) {
    const uint16_t flags = Game_ReadU16(map_data);
    const bool new_variant = flags & MAP_FLAG_NEW_NPC_VARIANT;
    const uint16_t count = (flags & MAP_FLAG_96_NPCS) ? 96 : 32;
    for (uint16_t i = 0; i < count; i++) {
        MapNpcRecord r;
        std::memcpy(&r, map_data + MAP_HEADER_SIZE + i * MAP_NPC_RECORD_SIZE, sizeof r);
        // An empty record has no entry in the section; Init_map_NPCs counts the same way, and both
        // must agree.
        if (!r.character) continue;
        offset += has_route(record_movement_type(r, new_variant)) ? NPC_ROUTE_SIZE : NPC_START_SQUARE_SIZE;
    }
    return offset;
}

// Checks saved slots against the map data they will be used with: route offset and step for the
// types with a route, and three squares for each used record. One misfit refuses the whole set.
bool Saved_NPC_slots_fit(const uint8_t* map_data, uint32_t size, const NpcSlot* slots) {
    MapSections sections;
    if (!Walk_map_sections(map_data, size, &sections)) return false;
    const bool new_variant = Game_ReadU16(map_data) & MAP_FLAG_NEW_NPC_VARIANT;
    // Coordinate 0 passes, since (0,0) stands for no place.
    const auto on_map = [&](uint16_t x, uint16_t y) { return x <= sections.width && y <= sections.height; };
    for (uint16_t i = 0; i < sections.npc_count; i++) {
        MapNpcRecord r;
        std::memcpy(&r, map_data + MAP_HEADER_SIZE + i * MAP_NPC_RECORD_SIZE, sizeof r);
        if (!r.character) continue;
        const NpcSlot& s = slots[i];
        if (has_route(record_movement_type(r, new_variant)) &&
            (s.route_offset < sections.npc_positions_offset || uint64_t(s.route_offset) + NPC_ROUTE_SIZE > size ||
             s.route_step >= NPC_ROUTE_STEPS))
            return false;
        if (!on_map(s.x, s.y) || !on_map(s.previous_x, s.previous_y) || !on_map(s.target_x, s.target_y))
            return false;
    }
    return true;
}

// Changes the route in place. An entry with a coordinate beyond the map, or equal to 255, loses
// both: on a map 50 wide, (51,10) becomes (0,0). For a looping route such an entry is also the
// point where Place_NPC_on_route starts over.
void Validate_NPC_route(uint8_t* route) {
    for (uint32_t s = 0; s < NPC_ROUTE_STEPS; s++) {
        uint8_t* e = route + 2 * s;
        if (e[0] > MapInfo.width || e[0] == 255 || e[1] > MapInfo.height || e[1] == 255) e[0] = e[1] = 0;
    }
}

// Returns 0 for no usable route. That can't be mistaken for an offset, because a route never
// starts inside the map header.
uint32_t NPC_route_offset(uint16_t slot) {
    if (slot >= NPC_SLOT_COUNT || !has_route(NpcSlots[slot].movement_type)) return 0;
    const uint32_t offset = NpcSlots[slot].route_offset;
    const uint32_t size = MapInfo.data_handle ? MEM_GetBlockSize(MapInfo.data_handle) : 0;
    return offset >= MAP_HEADER_SIZE && uint64_t(offset) + NPC_ROUTE_SIZE <= size ? offset : 0;
}

// Fills the slots from the map's NPC records. For a new map the table starts at zero and every
// used record also gets a place; after a restore the saved positions and route steps stay, and
// only what the record defines is set again.
void Init_map_NPCs() {
    const bool restoring = restoring_saved_game != 0;
    // Saves up to version 78 start with no grace steps.
    GameClock.npc_grace_steps = restoring && Saved_game_version > kSavedGraceVersion ? GameState.npc_time_step : 0;
    GameClock.monster_alert = 0;
    GameClock.last_npc_step = GameClock.step_of_day;

    if (restoring) {
        for (NpcSlot& s : NpcSlots) {
            // The handle in a restored slot belongs to the game that was saved, so it is dropped
            // and not freed; Init_2D_NPCs loads the graphics anew.
            s.figure.graphics = 0;
            clear_sound_slots(s);
        }
    } else {
        std::memset(NpcSlots, 0, sizeof NpcSlots);
    }

    uint16_t count = 0;
    {
        // The claim ends with this block, before Update_NPC_presence makes its own claims on the
        // same data.
        MapClaim map(MapInfo.data_handle);
        if (map.has(0, MAP_HEADER_SIZE)) {
            const uint16_t flags = Game_ReadU16(map.bytes);
            const bool new_variant = flags & MAP_FLAG_NEW_NPC_VARIANT;
            count = (flags & MAP_FLAG_96_NPCS) ? 96 : 32;
            // The records must fit as a whole. With count 0 the memset below empties the entire
            // table.
            if (!map.has(0, MAP_HEADER_SIZE + count * MAP_NPC_RECORD_SIZE)) count = 0;
            uint32_t route = MapInfo.npc_positions_offset;
            for (uint16_t i = 0; i < count; i++) {
                MapNpcRecord r;
                std::memcpy(&r, map.bytes + MAP_HEADER_SIZE + i * MAP_NPC_RECORD_SIZE, sizeof r);
                NpcSlot& s = NpcSlots[i];
                s.character = 0;
                // These three flags come from the record and are set again below; the others keep
                // their saved state.
                if (restoring) s.flags &= uint8_t(~(NPC_FLAG_SQUARE_EVENTS | NPC_FLAG_KEEP_ANIMATING | NPC_FLAG_POPUP));
                if (!r.character) continue;
                s.character = r.character;
                s.graphics = r.graphics;
                s.trigger_mask = r.trigger_mask;
                s.first_block = r.first_block;
                // Example for byte6 = 0x5A: kind 2, square events and popup on, keep-animating
                // off, movement class 1.
                if (new_variant) {
                    s.kind = r.byte6 & 7;
                    s.sound_set = r.byte1;
                    s.movement_type = r.byte7;
                    if (r.byte6 & 0x08) s.flags |= NPC_FLAG_SQUARE_EVENTS;
                    if (r.byte6 & 0x10) s.flags |= NPC_FLAG_POPUP;
                    if (r.byte6 & 0x20) s.flags |= NPC_FLAG_KEEP_ANIMATING;
                    s.movement_class = (r.byte6 >> 6) & 1;
                } else {
                    // Example for byte6 = 0x1D: kind 1, movement type 3, popup on.
                    s.kind = r.byte6 & 3;
                    s.movement_class = r.byte1;
                    s.movement_type = (r.byte6 >> 2) & 3;
                    if (r.byte6 & 0x10) s.flags |= NPC_FLAG_POPUP;
                    s.sound_set = 0;
                }
                if (restoring) continue;

                // A new map: place the NPC from the position section, which
                // holds one entry per used record, in record order.
                uint16_t x = 0, y = 0;
                const bool routed = has_route(record_movement_type(r, new_variant));
                if (routed && route_fits(map, route)) {
                    uint8_t* steps = map.bytes + route;
                    // A daily route starts at the entry for the present time step, a looping one
                    // at entry 0.
                    const uint16_t step = s.movement_type == NPC_MOVE_ROUTE ? GameClock.step_of_day % NPC_ROUTE_STEPS : 0;
                    x = steps[2 * step];
                    y = steps[2 * step + 1];
                    s.route_offset = route;
                    Validate_NPC_route(steps);
                } else if (!routed && map.has(route, NPC_START_SQUARE_SIZE)) {
                    x = map.bytes[route];
                    y = map.bytes[route + 1];
                    s.movement.facing = 2;
                }
                // Moves on even when the entry didn't fit, so that later records stay matched with
                // their own entries.
                route += routed ? NPC_ROUTE_SIZE : NPC_START_SQUARE_SIZE;
                s.route_step = 0;
                Set_NPC_position(i, x, y);
                clear_sound_slots(s);
            }
        }
    }
    // An empty record's slot owns no sound slot, in a new map as after a
    // restore (which cleared every slot's): so a game saved right after a
    // load holds the same slots as the game that was saved.
    for (uint16_t i = 0; i < count; i++)
        if (NpcSlots[i].character == 0) clear_sound_slots(NpcSlots[i]);
    // Clears the slots behind the last record, on a 32-NPC map slots 32 to 95, also after a
    // restore.
    std::memset(NpcSlots + count, 0, (NPC_SLOT_COUNT - count) * sizeof(NpcSlot));
    Update_NPC_presence();
}

// On success the slot owns the loaded block until Free_NPC_graphics. The size comes from the
// block's first two 16-bit words; a block shorter than 4 bytes leaves both at 0 and counts as
// unreadable.
void Load_NPC_graphics(uint16_t slot) {
    if (slot >= NPC_SLOT_COUNT) return;
    NpcSlot& s = NpcSlots[slot];
    const uint16_t type = s.kind == NPC_KIND_PARTY ? (big_figures ? kBigPartyGraphics : kSmallPartyGraphics)
                                                   : (big_figures ? kBigNpcGraphics : kSmallNpcGraphics);
    const uint32_t handle = Load_subfile(type, s.graphics);
    uint16_t width = 0, height = 0;
    if (handle) {
        // Released at the end of this block, so the memory is no longer claimed when it is freed
        // below.
        MapClaim g(handle);
        if (g.has(0, 4)) {
            width = Game_ReadU16(g.bytes);
            height = Game_ReadU16(g.bytes + 2);
        }
    }
    if (!handle || !width || !height) {
        // An unreadable figure empties the slot: the NPC is simply not there.
        if (handle) MEM_FreeMemory(handle);
        s.character = 0;
        return;
    }
    s.figure.width = width;
    s.figure.height = height;
    s.figure.lift = 0;
    s.figure.graphics = handle;
}

void Free_NPC_graphics(uint16_t slot) {
    if (slot >= NPC_SLOT_COUNT) return;
    NpcSlot& s = NpcSlots[slot];
    if (s.figure.graphics) MEM_FreeMemory(s.figure.graphics);
    // Makes a second call harmless: it finds no handle to free.
    s.figure.graphics = 0;
}

// Needs the squares set by Init_map_NPCs. Pixel positions and movement state are only computed for
// a new map, while graphics are loaded in both cases, because a restore has cleared the handles.
void Init_2D_NPCs() {
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
        NpcSlot& s = NpcSlots[n];
        if (!s.character) continue;
        if (!restoring_saved_game) {
            int32_t px, py;
            Convert_square_to_2D_pixels(int16_t(s.x), int16_t(s.y), &px, &py);
            s.pixel_x = px;
            s.pixel_y = py;
            s.movement.flags = 0;
            s.movement.last_slide = 0xFFFF;
            s.movement.reverse_slide = 0xFFFF;
            s.movement.movement_class = s.movement_class;
            s.movement.npc_slot = n;
        }
        Load_NPC_graphics(n);
    }
    Update_NPC_presence();
}

void Exit_2D_NPCs() {
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++)
        if (NpcSlots[n].character) Free_NPC_graphics(n);
    Stop_NPC_sounds();
}

// The 3D counterpart: pixel_x and pixel_y take 3D X and Z. A restored game keeps its saved
// position and speed.
void Init_3D_NPC_positions() {
    if (!restoring_saved_game) {
        for (NpcSlot& s : NpcSlots) {
            if (!s.character) continue;
            int32_t X, Z;
            Convert_square_to_3D(int16_t(s.x), int16_t(s.y), &X, &Z);
            s.pixel_x = X;
            s.pixel_y = Z;
            s.speed_3d = 30;
        }
    }
    Update_NPC_presence();
}

// Compares each used slot with its bit and acts only on a change, so repeated calls don't disturb
// an NPC that is under way.
void Update_NPC_presence() {
    // Without this test, map 0 would make the bit index wrap.
    if (!GameState.map) return;
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
        NpcSlot& s = NpcSlots[n];
        if (!s.character) continue;
        // A set bit means absent. Map 3, slot 5 has bit 2 * 96 + 5 = 197.
        const uint16_t present = Read_bit(kNpcOffBits, uint32_t(GameState.map - 1) * NPC_SLOT_COUNT + n) ? 0 : 1;
        if (present == s.present) continue;
        if (!present) {
            Stop_sounds_of_NPC(n);
            s.flags &= uint8_t(~(NPC_FLAG_MOVING | NPC_FLAG_NEW_SQUARE));
            s.present = 0;
            continue;
        }
        // A looping NPC that appears starts its route over; without a usable route it gets (0,0),
        // no place. Previous and target are equal, so it doesn't glide in from an old square.
        if (s.movement_type == NPC_MOVE_LOOP) {
            s.route_step = 0;
            uint16_t x = 0, y = 0;
            if (const uint32_t route = NPC_route_offset(n)) {
                MapClaim map(MapInfo.data_handle);
                if (map.has(route, 2)) {
                    x = map.bytes[route];
                    y = map.bytes[route + 1];
                }
            }
            s.previous_x = s.target_x = x;
            s.previous_y = s.target_y = y;
        } else if (s.movement_type == NPC_MOVE_ROUTE) {
            // A daily route depends on the clock, so the NPC appears where it would be at this
            // time.
            Place_NPC_on_route(n);
        }
        s.present = 1;
    }
}

void Unlock_NPC(uint16_t slot) {
    if (slot < NPC_SLOT_COUNT) NpcSlots[slot].flags &= uint8_t(~NPC_FLAG_LOCKED);
}

void Unlock_all_NPCs() {
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) Unlock_NPC(n);
}

// Sets all three squares alike so that no glide starts from the old place. The pixel position is
// not touched; the 2D or 3D set-up derives it afterwards.
void Set_NPC_position(uint16_t slot, uint16_t x, uint16_t y) {
    if (slot >= NPC_SLOT_COUNT) return;
    NpcSlot& s = NpcSlots[slot];
    s.x = s.previous_x = s.target_x = x;
    s.y = s.previous_y = s.target_y = y;
    // Forgets the last contact square, so the next contact check treats this one as newly entered.
    s.contact_x = s.contact_y = NPC_NO_CONTACT;
}
