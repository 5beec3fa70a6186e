// The 96 run-time NPC slots of the current map, and the map NPC records they
// are built from. The slot array is written whole into saved games and read
// back whole, so every field below is part of the saved-game format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/map/figure2d.h"
#include "src/map/movement.h"

constexpr uint16_t NPC_SLOT_COUNT = 96;
constexpr uint32_t NPC_SLOT_SIZE = 128;

// NpcSlot (128 bytes, packed, little-endian). Slot n of the current map is
// NPC n of its records, counted from 0.
#pragma pack(push, 1)
struct NpcSlot {
    uint16_t character;       // +0x00 character number; 0 = slot empty
    uint16_t graphics;        // +0x02 2D graphics sub-file / 3D object group (from 1)
    uint8_t kind;             // +0x04 NpcKind
    uint16_t movement_class;  // +0x05 which blocking bit of a square stops it
    uint16_t sound_set;       // +0x07 index into the NPC sound table
    uint16_t sound_slots[4];  // +0x09 sound-slot index of sound kinds 0-3, 0xFFFF none
    uint16_t trigger_mask;    // +0x11 trigger modes of the NPC's event chain
    uint16_t first_block;     // +0x13 first event block of its chain, 0xFFFF none
    uint16_t movement_type;   // +0x15 NpcMovementType
    uint16_t present;         // +0x17 1 present, 0 switched off
    uint8_t flags;            // +0x19 NPC_FLAG_*
    uint8_t reserved[3];      // +0x1A not read or written by the NPC code
    uint16_t walk_phase;      // +0x1D 0-11
    uint32_t route_offset;    // +0x1F offset of the route in the map data (types 0, 4)
    int16_t walk_counter;     // +0x23 squares left of a walk / updates to a new heading
    uint16_t walk_direction;  // +0x25 2D 0-7, 3D degrees
    uint16_t route_step;      // +0x27 own route step of a looping route, 0-1151
    uint8_t chaser_state;     // +0x29 0-5
    uint16_t x, y;            // +0x2A current square
    uint16_t contact_x;       // +0x2E square at the last contact check, 0xFFFF after placement
    uint16_t contact_y;       // +0x30
    int32_t pixel_x;          // +0x32 2D figure pixel x; 3D position X
    int32_t pixel_y;          // +0x36 2D figure pixel y (bottom row); 3D position Z
    int32_t vector_x;         // +0x3A 3D movement vector
    int32_t vector_z;         // +0x3E
    uint16_t speed_3d;        // +0x42 30 when a 3D map starts
    uint16_t previous_x;      // +0x44 start square of the current step's move
    uint16_t previous_y;      // +0x46
    uint16_t target_x;        // +0x48 end square of the current step's move
    uint16_t target_y;        // +0x4A
    uint16_t script_substeps; // +0x4C sub-step counter of a scripted move
    Figure2D figure;          // +0x4E the NPC's 2D figure
    MovementRecord movement;  // +0x68 the NPC's record for the 2D movement rule; its
                              // facing is +0x74 and its last word the pose (+0x7E)
};
#pragma pack(pop)
static_assert(sizeof(NpcSlot) == NPC_SLOT_SIZE);
static_assert(offsetof(NpcSlot, graphics) == 0x02);
static_assert(offsetof(NpcSlot, kind) == 0x04);
static_assert(offsetof(NpcSlot, movement_class) == 0x05);
static_assert(offsetof(NpcSlot, sound_set) == 0x07);
static_assert(offsetof(NpcSlot, sound_slots) == 0x09);
static_assert(offsetof(NpcSlot, trigger_mask) == 0x11);
static_assert(offsetof(NpcSlot, first_block) == 0x13);
static_assert(offsetof(NpcSlot, movement_type) == 0x15);
static_assert(offsetof(NpcSlot, present) == 0x17);
static_assert(offsetof(NpcSlot, flags) == 0x19);
static_assert(offsetof(NpcSlot, reserved) == 0x1A);
static_assert(offsetof(NpcSlot, walk_phase) == 0x1D);
static_assert(offsetof(NpcSlot, route_offset) == 0x1F);
static_assert(offsetof(NpcSlot, walk_counter) == 0x23);
static_assert(offsetof(NpcSlot, walk_direction) == 0x25);
static_assert(offsetof(NpcSlot, route_step) == 0x27);
static_assert(offsetof(NpcSlot, chaser_state) == 0x29);
static_assert(offsetof(NpcSlot, x) == 0x2A);
static_assert(offsetof(NpcSlot, y) == 0x2C);
static_assert(offsetof(NpcSlot, contact_x) == 0x2E);
static_assert(offsetof(NpcSlot, contact_y) == 0x30);
static_assert(offsetof(NpcSlot, pixel_x) == 0x32);
static_assert(offsetof(NpcSlot, pixel_y) == 0x36);
static_assert(offsetof(NpcSlot, vector_x) == 0x3A);
static_assert(offsetof(NpcSlot, vector_z) == 0x3E);
static_assert(offsetof(NpcSlot, speed_3d) == 0x42);
static_assert(offsetof(NpcSlot, previous_x) == 0x44);
static_assert(offsetof(NpcSlot, previous_y) == 0x46);
static_assert(offsetof(NpcSlot, target_x) == 0x48);
static_assert(offsetof(NpcSlot, target_y) == 0x4A);
static_assert(offsetof(NpcSlot, script_substeps) == 0x4C);
static_assert(offsetof(NpcSlot, figure) == 0x4E);
static_assert(offsetof(NpcSlot, figure) + offsetof(Figure2D, width) == 0x5A);
static_assert(offsetof(NpcSlot, figure) + offsetof(Figure2D, height) == 0x5C);
static_assert(offsetof(NpcSlot, figure) + offsetof(Figure2D, lift) == 0x5E);
static_assert(offsetof(NpcSlot, figure) + offsetof(Figure2D, graphics) == 0x60);
static_assert(offsetof(NpcSlot, figure) + offsetof(Figure2D, frame_offset) == 0x64);
static_assert(offsetof(NpcSlot, movement) == 0x68);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, facing) == 0x74);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, last_slide) == 0x76);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, reverse_slide) == 0x78);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, movement_class) == 0x7A);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, npc_slot) == 0x7C);
static_assert(offsetof(NpcSlot, movement) + offsetof(MovementRecord, pose) == 0x7E);

// NpcKind (+0x04).
constexpr uint8_t NPC_KIND_PARTY = 0;    // party graphics
constexpr uint8_t NPC_KIND_PERSON = 1;
constexpr uint8_t NPC_KIND_MONSTER = 2;  // monster group
constexpr uint8_t NPC_KIND_MONSTER_LIKE = 3;

// NpcMovementType (+0x15); others are not moved.
constexpr uint16_t NPC_MOVE_ROUTE = 0;  // route by time of day
constexpr uint16_t NPC_MOVE_RANDOM = 1;
constexpr uint16_t NPC_MOVE_STATIONARY = 2;
constexpr uint16_t NPC_MOVE_CHASER = 3;
constexpr uint16_t NPC_MOVE_LOOP = 4;   // looping route by its own step

// Flags (+0x19).
constexpr uint8_t NPC_FLAG_LOCKED = 1u << 0;         // moved by script only
constexpr uint8_t NPC_FLAG_SQUARE_EVENTS = 1u << 1;  // runs the NPC events of each square it enters
constexpr uint8_t NPC_FLAG_MOVING = 1u << 2;         // moving this update
constexpr uint8_t NPC_FLAG_KEEP_ANIMATING = 1u << 4;
constexpr uint8_t NPC_FLAG_POPUP = 1u << 5;          // tested by the map pop-up menu
constexpr uint8_t NPC_FLAG_NEW_SQUARE = 1u << 6;     // entered a new square this update

constexpr uint16_t NPC_SOUND_NONE = 0xFFFF;
constexpr uint16_t NPC_NO_CONTACT = 0xFFFF;

// The current map's slots, one 12288-byte block of the saved game.
extern NpcSlot NpcSlots[NPC_SLOT_COUNT];
// The same slots as bytes, for code that reads fields by their offset.
extern uint8_t (&NPC_slots)[NPC_SLOT_COUNT][NPC_SLOT_SIZE];
static_assert(sizeof(NpcSlot[NPC_SLOT_COUNT]) == 12288);

// MapNpcRecord (10 bytes, little-endian), right after the map header; 32 or
// 96 of them (map flag bit 14). Byte 0 = 0 holds no NPC.
//   OFFSET SIZE NEW VARIANT (map flag bit 13)      OLD VARIANT
//   0      1    character number                   same
//   1      1    sound set                          movement class
//   2      2    first event block (0xFFFF none)    same
//   4      2    graphics sub-file number           same
//   6      1    bits 0-2 kind, 3 square events,    bits 0-1 kind, 2-3 movement
//               4 flag 0x20, 5 keep animating,     type, 4 flag 0x20
//               6 movement class
//   7      1    movement type                      not read
//   8      2    trigger-mode mask                  same
#pragma pack(push, 1)
struct MapNpcRecord {
    uint8_t character;
    uint8_t byte1;  // new: sound set; old: movement class
    uint16_t first_block;
    uint16_t graphics;
    uint8_t byte6;
    uint8_t byte7;  // new: movement type
    uint16_t trigger_mask;
};
#pragma pack(pop)
static_assert(sizeof(MapNpcRecord) == 10);
static_assert(offsetof(MapNpcRecord, first_block) == 2);
static_assert(offsetof(MapNpcRecord, graphics) == 4);
static_assert(offsetof(MapNpcRecord, byte6) == 6);
static_assert(offsetof(MapNpcRecord, trigger_mask) == 8);

// NpcRouteSection: for each record whose character is not 0, in record
// order, a route of 1152 {u8 x, u8 y} steps (movement types 0 and 4; in the
// old variant type 0 only) or one start square of 2 bytes. Route step s is
// the square at step s of the day; (0, 0) = not on the map at that step.
constexpr uint16_t NPC_ROUTE_STEPS = 1152;
constexpr uint32_t NPC_ROUTE_SIZE = 2 * NPC_ROUTE_STEPS;  // 2304
constexpr uint32_t NPC_START_SQUARE_SIZE = 2;

// The offset of slot `slot`'s route in the entered map's data, or 0 when it
// has none or its saved offset leaves no whole route inside the data (the
// NPC is then off its route).
uint32_t NPC_route_offset(uint16_t slot);
// Whether the 96 slots of a saved game fit the map they were saved on (the
// `size` bytes of its MapData, whose sections were walked): every used
// record's route NPC keeps a whole route inside the position section and a
// route step below 1152, and every used slot's squares lie on the map or are
// 0. A restore keeps these fields (Init_map_NPCs), so a saved game whose
// slots fail this is refused before anything is applied.
bool Saved_NPC_slots_fit(const uint8_t* map_data, uint32_t size, const NpcSlot* slots);
// Sets up all 96 slots from the entered map's records (map entry).
void Init_map_NPCs();
// Repairs one 2304-byte route in place: entries outside the map become (0, 0).
void Validate_NPC_route(uint8_t* route);
// The offset after the NPC position section that starts at `offset` of the
// map data at `map_data`.
uint32_t Skip_NPC_position_section(const uint8_t* map_data, uint32_t offset);
// The 2D map module's NPC set-up and tear-down.
void Init_2D_NPCs();
void Exit_2D_NPCs();
// Loads / frees the 2D graphics of slot `slot`.
void Load_NPC_graphics(uint16_t slot);
void Free_NPC_graphics(uint16_t slot);
// The 3D map module's NPC set-up.
void Init_3D_NPC_positions();
// Rereads the NPC-off flags (bit array 3) of the current map's NPCs.
void Update_NPC_presence();
// Clears the lock flag of slot `slot` / of every slot.
void Unlock_NPC(uint16_t slot);
void Unlock_all_NPCs();
// Places slot `slot` on (x, y) as its current, previous and target square.
void Set_NPC_position(uint16_t slot, uint16_t x, uint16_t y);
