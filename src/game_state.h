// The game-state block: everything of the running game that lives in no
// other file, one static record saved and loaded whole, byte for byte. Its
// start-up and shut-down around every game played, and the start of a new or
// a loaded game.
//
// GameState (23480 bytes, little-endian, no header; also the layout of the
// block inside the saved-game file). Bytes of "no role" are kept: cleared by
// a new game, saved and loaded with the block.
//   OFFSET SIZE    MEANING
//   0      2       year (0 at a new game)
//   2      2       month 0-11
//   4      2       day 0-29
//   6      2       hour 0-23 (8 at a new game)
//   8      2       minute 0-59
//   10     2       map number (300 at a new game)
//   12     2       X (31)
//   14     2       Y (76)
//   16     2       view direction (1)
//   18     2       party light: duration
//   20     2       party light: strength (counts while the duration is not 0)
//   22     12x12   timed spell effects: character c (1-12) at 22 + 12(c - 1),
//                  slot s (0-2) at + 4s: {u16 duration, u16 strength}
//   166    1       new-game mark (1 after a new game)
//   167    5       no role
//   172    20      3D view state: u16 x3 at 172, u16 x3 at 178, u32 at 184,
//                  u16 at 188, u16 at 190
//   192    2       NPC time-step word
//   194    2       no role
//   196    2       map light mode
//   198    2       map song
//   200    2       time step of the day
//   202    2       time sub-step accumulator (low 16 bits)
//   204    200     no role
//   404    14      PartyList: u16 active member (slot 1-6, 0 none), then the
//                  character numbers of slots 1-6 (0 empty); word m is slot m
//   418    2       year count
//   420    2       travel mode (0 on foot)
//   422    2       special-item bits
//   424    2       no role
//   426    2       hours without rest
//   428    6       FormationPositions: member m (1-6) at 427 + m, 0-11
//   434    32x6    TransportRecord t at 434 + 6t
//   626    128     bit array 0: quest flags (1024 bits)
//   754    16000   bit array 4: event-chain-off flags (128000 bits)
//   16754  6144    bit array 3: NPC-off flags (49152 bits)
//   22898  32      bit array 7: automap locations found (256 bits)
//   22930  125     bit array 1: chests unlocked (999 bits)
//   23055  125     bit array 2: doors unlocked (999 bits)
//   23180  300     event variables 0-299 (the last byte is variable 299)
//
// TransportRecord (6 bytes): u8 kind (0 free), u8 X, u8 Y, u8 no role,
// u16 map number.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t GAME_STATE_SIZE = 23480;
constexpr int PARTY_SLOTS = 6;
constexpr int PARTY_CHARACTERS = 12;
constexpr int TIMED_EFFECT_SLOTS = 3;
constexpr int TRANSPORT_COUNT = 32;
constexpr int EVENT_VARIABLE_COUNT = 300;

// A new game's start.
constexpr uint16_t NEW_GAME_MAP = 300;
constexpr uint16_t NEW_GAME_X = 31;
constexpr uint16_t NEW_GAME_Y = 76;
constexpr uint16_t NEW_GAME_DIRECTION = 1;
constexpr uint16_t NEW_GAME_HOUR = 8;

#pragma pack(push, 1)
struct TimedSpellEffect {
    uint16_t duration;
    uint16_t strength;
};

struct TransportRecord {
    uint8_t kind;
    uint8_t x;
    uint8_t y;
    uint8_t unused;
    uint16_t map;
};

struct GameStateBlock {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t map;
    uint16_t x;
    uint16_t y;
    uint16_t view_direction;
    uint16_t light_duration;
    uint16_t light_strength;
    TimedSpellEffect spell_effects[PARTY_CHARACTERS][TIMED_EFFECT_SLOTS];
    uint8_t new_game_mark;
    uint8_t unused_167[5];
    uint16_t view_3d_position[3];
    uint16_t view_3d_second[3];
    uint32_t view_3d_angle;
    uint16_t view_3d_word_188;
    uint16_t view_3d_word_190;
    uint16_t npc_time_step;
    uint8_t unused_194[2];
    uint16_t light_mode;
    uint16_t song;
    uint16_t time_step;
    uint16_t time_substep;
    uint8_t unused_204[200];
    uint16_t party_list[1 + PARTY_SLOTS];
    uint16_t year_count;
    uint16_t travel_mode;
    uint16_t special_items;
    uint8_t unused_424[2];
    uint16_t hours_without_rest;
    uint8_t formation_positions[PARTY_SLOTS];
    TransportRecord transports[TRANSPORT_COUNT];
    uint8_t quest_flags[128];
    uint8_t chain_off_flags[16000];
    uint8_t npc_off_flags[6144];
    uint8_t automap_flags[32];
    uint8_t chest_flags[125];
    uint8_t door_flags[125];
    uint8_t event_variables[EVENT_VARIABLE_COUNT];
};
#pragma pack(pop)
static_assert(sizeof(TimedSpellEffect) == 4);
static_assert(sizeof(TransportRecord) == 6);
static_assert(offsetof(TransportRecord, map) == 4);
static_assert(sizeof(GameStateBlock) == GAME_STATE_SIZE);
static_assert(offsetof(GameStateBlock, year) == 0);
static_assert(offsetof(GameStateBlock, month) == 2);
static_assert(offsetof(GameStateBlock, day) == 4);
static_assert(offsetof(GameStateBlock, hour) == 6);
static_assert(offsetof(GameStateBlock, minute) == 8);
static_assert(offsetof(GameStateBlock, map) == 10);
static_assert(offsetof(GameStateBlock, x) == 12);
static_assert(offsetof(GameStateBlock, y) == 14);
static_assert(offsetof(GameStateBlock, view_direction) == 16);
static_assert(offsetof(GameStateBlock, light_duration) == 18);
static_assert(offsetof(GameStateBlock, light_strength) == 20);
static_assert(offsetof(GameStateBlock, spell_effects) == 22);
static_assert(offsetof(GameStateBlock, spell_effects[11][2].strength) == 22 + 12 * 11 + 4 * 2 + 2);
static_assert(offsetof(GameStateBlock, new_game_mark) == 166);
static_assert(offsetof(GameStateBlock, unused_167) == 167);
static_assert(offsetof(GameStateBlock, view_3d_position) == 172);
static_assert(offsetof(GameStateBlock, view_3d_second) == 178);
static_assert(offsetof(GameStateBlock, view_3d_angle) == 184);
static_assert(offsetof(GameStateBlock, view_3d_word_188) == 188);
static_assert(offsetof(GameStateBlock, view_3d_word_190) == 190);
static_assert(offsetof(GameStateBlock, npc_time_step) == 192);
static_assert(offsetof(GameStateBlock, unused_194) == 194);
static_assert(offsetof(GameStateBlock, light_mode) == 196);
static_assert(offsetof(GameStateBlock, song) == 198);
static_assert(offsetof(GameStateBlock, time_step) == 200);
static_assert(offsetof(GameStateBlock, time_substep) == 202);
static_assert(offsetof(GameStateBlock, unused_204) == 204);
static_assert(offsetof(GameStateBlock, party_list) == 404);
static_assert(offsetof(GameStateBlock, year_count) == 418);
static_assert(offsetof(GameStateBlock, travel_mode) == 420);
static_assert(offsetof(GameStateBlock, special_items) == 422);
static_assert(offsetof(GameStateBlock, unused_424) == 424);
static_assert(offsetof(GameStateBlock, hours_without_rest) == 426);
static_assert(offsetof(GameStateBlock, formation_positions) == 428);
static_assert(offsetof(GameStateBlock, transports) == 434);
static_assert(offsetof(GameStateBlock, transports[31]) == 434 + 6 * 31);
static_assert(offsetof(GameStateBlock, quest_flags) == 626);
static_assert(offsetof(GameStateBlock, chain_off_flags) == 754);
static_assert(offsetof(GameStateBlock, npc_off_flags) == 16754);
static_assert(offsetof(GameStateBlock, automap_flags) == 22898);
static_assert(offsetof(GameStateBlock, chest_flags) == 22930);
static_assert(offsetof(GameStateBlock, door_flags) == 23055);
static_assert(offsetof(GameStateBlock, event_variables) == 23180);

// The block (static data, so it has a game address: Game_ToGame(&GameState)).
extern GameStateBlock GameState;
// PartyList[0] is the active member, PartyList[m] the character in slot m.
extern uint16_t (&PartyList)[1 + PARTY_SLOTS];

// Handles of the default event set and its texts (sub-file 1 of EVNTSET0.XLD
// and EVNTTXT0.XLD), the events' global set 1; 0 while not loaded.
extern uint32_t Default_event_set;
extern uint32_t Default_event_texts;

// Per-game start-up: the inventory's slot-offset words, the animation phases,
// the game texts (not checked), the default event set and texts (error 4 at
// line 150 or 157 of src\prtlogic), the items and the magic. 1, or 0 after the
// first failure of the last four (what was loaded stays).
uint16_t Init_game_state();
// Frees the default event set and texts, then the items, the magic and the
// game texts.
void Exit_game_state();
// Number 0 starts a new game, any other loads that saved game (stop flag
// passed on). 1 when the game and its party are ready, else 0.
uint16_t Start_game(uint16_t number, uint16_t stop_flag);
// Clears the block, sets a new game's start, copies INITIAL into CURRENT and
// loads the party. 0 when the copy failed part way or the party did not load:
// a game on a mix of this game's and the last game's libraries never starts.
uint16_t Start_new_game();
uint16_t Prepare_loaded_game(uint16_t number, uint16_t stop_flag);
