// The combat objects (COMOBs) and their behaviours: fixed pools in the game
// memory for one battle, the COMOB list through which they are moved and
// drawn, and the shared combat graphics and transparency tables.
//
// COMOB (58 bytes; COMOB_pool, other code names a COMOB by its game address):
//   OFFSET SIZE MEANING
//   0      2    Flags (COMOB_*): in use, running backwards, hidden, active, moved
//   2      2    Owned (OWNED_*): back and forth, shadow, owns Graphics, owns Colour_table
//   4      2    Draw_mode 0-8 (see combat_view.h)
//   6      2    Lifetime: update steps left, 0 lives until deleted
//   8      3x4  X, Y, Z: scene position of the hotspot (s32)
//   20     3x4  dX, dY, dZ: velocity per update step (s32)
//   32     2x2  Hotspot_X, Hotspot_Y: percent of the scaled frame
//   36     2x2  Size_X, Size_Y: scale in percent
//   40     2    Frame: current frame from 0
//   42     2    Nr_frames: frames the animation runs through, 0 none
//   44     4    Graphics: memory handle of a graphics block
//   48     2    Colour: palette index of draw modes 1, 5, 6 (low byte)
//   50     4    Colour_table: memory handle of colour tables (modes 2, 3)
//   54     4    Colour_table_offset: offset of the 256-byte table in it
//
// Behaviour (44 bytes; Behaviour_pool):
//   0      4    COMOB: the COMOB it belongs to, 0 = free entry
//   4      4    Second_COMOB: a COMOB it depends on, or 0
//   8      4    Handler: routine id of a BehaviourHandler
//   12     32   State: zeroed when added, laid out by the handler
//
// Graphics block (sub-files of COMGFX0 and MONGFX0): frames one after
// another, each u16 width, u16 height, one byte, one byte (the first
// frame's: the number of frames), then width x height palette indices (0
// transparent). Frames are walked only inside the block: a frame count or
// frame sizes that run past its end make the frame out of range.
//
// Errors go to the error stack with Push_game_error under src\combat\comobs:
// 4 a load of Init_COMOBs, 12 out of COMOBs, 13 an illegal COMOB (with the
// caller's line), 14 out of behaviours, 25 a frame out of range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gamemem.h"

constexpr int COMOB_COUNT = 1000;
constexpr int BEHAVIOUR_COUNT = 800;
constexpr int BEHAVIOUR_STATE_SIZE = 32;
constexpr int EFFECT_GRAPHICS_COUNT = 3;
constexpr int PARTICLE_GRAPHICS_COUNT = 8;

// COMOB Flags.
constexpr uint16_t COMOB_IN_USE = 1u << 0;
constexpr uint16_t COMOB_BACKWARDS = 1u << 1;
constexpr uint16_t COMOB_HIDDEN = 1u << 2;
constexpr uint16_t COMOB_ACTIVE = 1u << 3;
constexpr uint16_t COMOB_MOVED = 1u << 5;
// COMOB Owned.
constexpr uint16_t OWNED_BACK_AND_FORTH = 1u << 0;
constexpr uint16_t OWNED_SHADOW = 1u << 2;
constexpr uint16_t OWNED_GRAPHICS = 1u << 3;
constexpr uint16_t OWNED_COLOUR_TABLE = 1u << 4;

// Game errors of the COMOB world.
constexpr uint16_t GAME_ERR_OUT_OF_COMOBS = 12;
constexpr uint16_t GAME_ERR_ILLEGAL_COMOB = 13;
constexpr uint16_t GAME_ERR_OUT_OF_BEHAVIOURS = 14;
constexpr uint16_t GAME_ERR_ILLEGAL_FRAME = 25;
extern const char Comobs_source_name[];

#pragma pack(push, 1)
struct COMOB {
    uint16_t Flags;
    uint16_t Owned;
    uint16_t Draw_mode;
    uint16_t Lifetime;
    int32_t X, Y, Z;
    int32_t dX, dY, dZ;
    uint16_t Hotspot_X, Hotspot_Y;
    uint16_t Size_X, Size_Y;
    uint16_t Frame;
    uint16_t Nr_frames;
    uint32_t Graphics;
    uint16_t Colour;
    uint32_t Colour_table;
    uint32_t Colour_table_offset;
};

struct Behaviour {
    uint32_t COMOB;
    uint32_t Second_COMOB;
    uint32_t Handler;
    uint8_t State[BEHAVIOUR_STATE_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(COMOB) == 58);
static_assert(offsetof(COMOB, X) == 8);
static_assert(offsetof(COMOB, dX) == 20);
static_assert(offsetof(COMOB, Hotspot_X) == 32);
static_assert(offsetof(COMOB, Size_X) == 36);
static_assert(offsetof(COMOB, Frame) == 40);
static_assert(offsetof(COMOB, Nr_frames) == 42);
static_assert(offsetof(COMOB, Graphics) == 44);
static_assert(offsetof(COMOB, Colour) == 48);
static_assert(offsetof(COMOB, Colour_table) == 50);
static_assert(offsetof(COMOB, Colour_table_offset) == 54);
static_assert(sizeof(Behaviour) == 44);
static_assert(offsetof(Behaviour, Handler) == 8);
static_assert(offsetof(Behaviour, State) == 12);

// A behaviour handler, called with the game address of its entry.
using BehaviourHandler = void(uint32_t entry);

// ---- The world of one battle ----------------------------------------------

extern COMOB (&COMOB_pool)[COMOB_COUNT];
// COMOB addresses: the drawing order of the last frame, then those added
// since (deleted ones stay until the next compaction).
extern uint32_t COMOB_list[COMOB_COUNT];
extern uint16_t COMOB_list_count;
// Entries left by the last compaction: what updates and animation walk.
extern uint16_t COMOB_drawn_count;
extern Behaviour Behaviour_pool[BEHAVIOUR_COUNT];
extern uint16_t Behaviour_count;
// Beside the pool, outside the records: how often each record has been
// taken (Add_COMOB, Duplicate_COMOB). Never cleared, not even by
// Init_COMOBs, so an address kept from an earlier taking, or an earlier
// battle, can be told from the record's present user (spells/spell_frame.h).
extern uint32_t COMOB_generations[COMOB_COUNT];
// The pool index of a record's address; -1 for an address that is not the
// start of a record of the pool.
int COMOB_index(uint32_t comob);
// Combat graphics 1, 5, 8 and 2, 3, 4, 6, 7, 9, 10, 11 (COMGFX0), shared by
// every effect; the battle's transparency tables (TRANSTB0).
extern uint32_t Effect_graphics[EFFECT_GRAPHICS_COUNT];
extern uint32_t Particle_graphics[PARTICLE_GRAPHICS_COUNT];
extern uint32_t Transparency_tables;
extern const uint16_t Effect_graphics_numbers[EFFECT_GRAPHICS_COUNT];
extern const uint16_t Particle_graphics_numbers[PARTICLE_GRAPHICS_COUNT];

// Scene arithmetic wraps at 32 bits, as the game's registers do.
inline int32_t Scene_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Scene_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Test seam, null in the game: asked before Add_COMOB (every COMOB taken,
// a copy's included), Duplicate_COMOB and Add_behaviour take an entry; a
// non-zero answer fails that call as a full pool does (errors 12 and 14).
enum ComobPoolCall : uint16_t { COMOB_CALL_ADD = 0, COMOB_CALL_DUPLICATE = 1, COMOB_CALL_ADD_BEHAVIOUR = 2 };
extern uint16_t (*COMOB_pool_fault)(ComobPoolCall call);

// The record of a COMOB address (unchecked: Check_COMOB first).
inline COMOB* COMOB_at(uint32_t comob) { return Game_ToHostAs<COMOB>(comob); }

// Clears everything and loads the shared graphics, then the transparency
// sub-file: 1, or 0 after error 4 at the first load that failed.
uint16_t Init_COMOBs(uint16_t transparency_subfile);
// Frees the handles the COMOBs in use own (pool order), then the shared ones.
void Delete_all_COMOBs();
// A cleared COMOB in use, listed and not yet active; 0 after error 12.
uint32_t Add_COMOB();
void Delete_COMOB(uint32_t comob);
// A copy (not active, no behaviours) that owns its own load of each handle
// the source owns; 0 when the check fails or after error 12.
uint32_t Duplicate_COMOB(uint32_t comob);
void Hide_COMOB(uint32_t comob);
void Show_COMOB(uint32_t comob);
// 1 when the address lies in the pool; else error 13 with the caller's
// line and file, 0.
uint16_t Check_COMOB(uint32_t comob, uint32_t line, const char* file);
// The new entry (its state zeroed), or 0 (error 13, error 14, or no free
// entry without a report). handler: routine id of a BehaviourHandler.
uint32_t Add_behaviour(uint32_t comob, uint32_t second_comob, uint32_t handler);
void Remove_behaviour(uint32_t entry);
void Compact_COMOB_list();
void Update_COMOBs();
void Animate_COMOBs();
// The current frame's size (1 x 1 for an illegal COMOB, 0 x 0 without a
// block or a frame 0 that does not fit).
void Get_COMOB_frame_size(uint32_t comob, uint16_t* width, uint16_t* height);
// The address of the current frame's first pixel with Graphics left claimed
// (the caller releases it); 0 for an illegal COMOB, or with nothing claimed
// when the block holds no frame 0.
uint32_t Get_COMOB_frame_pixels(uint32_t comob);

// A frame found in a claimed graphics block: its header's sizes and its
// pixels' address. Frame numbers at or past the block's count, or frames
// that run past the block's end, report error 25 (at `line`) and fall back to
// frame 0; a frame 0 that does not fit gives 0 x 0 and no pixels.
struct COMOBFrame {
    uint16_t width, height;
    uint32_t pixels;
};
COMOBFrame Find_COMOB_frame(COMOB& c, uint32_t block, uint32_t line);
