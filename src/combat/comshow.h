// The combat view's shows: what the view plays when something happens to a
// participant (show events), the monsters' display objects and how they live
// and die, and the missiles of long-range attacks.
//
// Every show runs display frames itself (Update_display) until it has played
// out; the combat frame keeps moving the COMOBs and animating the
// participants meanwhile, and the caller goes on when the show returns.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Show events and the monster display --------------------------------------
// (the show-event table, its handlers and the monster combat data)

constexpr int SHOW_EVENT_COUNT = 12;
constexpr int DISPLAY_KIND_COUNT = 5;

// A show handler: the participant's address and the address of the event's
// record (0 none).
using ShowEventHandler = void(uint32_t participant, uint32_t argument);
// By display kind 0-4 and event 0-11; null shows nothing. Filled when the
// program starts; tests may swap entries and put them back.
extern ShowEventHandler* CombatShowEventTable[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT];

// Shows event 0-11 for the participant and returns when it is over. An event
// of 12 or more does nothing; a display kind above 4 becomes 0 for a party
// member and 1 for anyone else, and is stored.
void Show_combat_event(uint32_t participant, uint16_t event, uint32_t argument);

// Plays combat graphics `number` once at the point, one frame per display
// update, then deletes it; nothing when it cannot be loaded or no COMOB is
// free.
void Play_combat_graphic(uint16_t number, int32_t x, int32_t y, int32_t z, uint16_t size);

// The handlers of the table.
void Show_party_close_attack(uint32_t participant, uint32_t argument);
void Show_party_long_range_attack(uint32_t participant, uint32_t argument);
void Show_party_member_hit(uint32_t participant, uint32_t argument);
void Show_party_member_resisted(uint32_t participant, uint32_t argument);
void Show_monster_move(uint32_t participant, uint32_t argument);
void Show_monster_close_attack(uint32_t participant, uint32_t argument);
void Show_monster_long_range_attack(uint32_t participant, uint32_t argument);
void Show_monster_flee(uint32_t participant, uint32_t argument);
void Show_monster_casting(uint32_t participant, uint32_t argument);
void Show_monster_hit(uint32_t participant, uint32_t argument);
void Show_monster_resisted(uint32_t participant, uint32_t argument);
void Create_monster_display(uint32_t participant, uint32_t argument);
void Create_hovering_display(uint32_t participant, uint32_t argument);
void Create_bobbing_display(uint32_t participant, uint32_t argument);
void Create_swaying_display(uint32_t participant, uint32_t argument);
void Free_monster_graphics(uint32_t participant, uint32_t argument);
// Deletes the participant's own display COMOB (its shadow and behaviours go
// with it) and sets CombatParticipant +30 to 0. Nothing for participant 0
// or a participant without one. The combat spell handlers use it too.
void Remove_monster_COMOB(uint32_t participant);
void Show_monster_rise(uint32_t participant, uint32_t argument);
void Show_monster_death(uint32_t participant, uint32_t argument);
void Show_monster_fall(uint32_t participant, uint32_t argument);

// The combat data that follows the 940 bytes of a monster's CharacterData
// (MONCHAR0 sub-files). Pictures count in pairs of the monster graphics:
// picture k is frame 2k, its shadow frame 2k + 1.
constexpr uint32_t MONSTER_COMBAT_DATA_OFFSET = 940;
constexpr uint16_t COMSHOW_LINE_MONSTER_GRAPHICS = 613;
constexpr uint16_t COMSHOW_LINE_TACTICAL_ICON = 628;
constexpr uint16_t TACTICAL_ICON_OFFSET = 12;
constexpr uint16_t DISSOLVE_GRAPHICS = 43;
constexpr int DISSOLVE_RISE_COUNT = 15;
constexpr int32_t FALLEN_Y = -4000;
constexpr int32_t DEAD_DEPTH = 2000;  // a dead body lies this much deeper
#pragma pack(push, 1)
struct MonsterCombatData {
    uint8_t Graphics_number;  // MONGFX0 sub-file; its TACTICO0 icon is this + 12
    uint8_t Ping_pong_mask;   // bit n: animation n runs forwards and back
    uint8_t Unused[2];
    uint8_t Frame_lists[8][32];  // pictures of animations 0-7
    uint8_t Animation_lengths[8];  // entries in use, 0 none (above 32 count as 32)
    int16_t Y_level;  // the display stands at Y = -100 x this
    uint16_t Size_X_percent, Size_Y_percent;
};
#pragma pack(pop)
static_assert(sizeof(MonsterCombatData) == 274);
static_assert(offsetof(MonsterCombatData, Frame_lists) == 944 - 940);
static_assert(offsetof(MonsterCombatData, Animation_lengths) == 1200 - 940);
static_assert(offsetof(MonsterCombatData, Y_level) == 1208 - 940);
static_assert(offsetof(MonsterCombatData, Size_Y_percent) == 1212 - 940);
static_assert(MONSTER_COMBAT_DATA_OFFSET + sizeof(MonsterCombatData) == 1214);
// How far the dissolving body has risen at each frame of combat graphics 43.
extern const uint16_t DissolveRise[DISSOLVE_RISE_COUNT];
// The participant's combat data, copied under a claim of its character data;
// all zero (and false) when the block is shorter than a monster's.
bool Read_monster_combat_data(uint32_t participant, MonsterCombatData* data);
// Entry `index` of animation list `animation`, kept inside the list.
uint8_t Monster_list_entry(const MonsterCombatData& data, uint16_t animation, int index);
// The last picture of animation list `animation`, or `otherwise` when the
// list is empty.
uint16_t Last_monster_picture(const MonsterCombatData& data, uint16_t animation, uint16_t otherwise);

// ---- Missiles -------------------------------------------------------------------

// Combat graphics pictures by the missile's travel (right/left of its start
// on the screen, away/towards in depth), sizes in percent and speed in
// hundreds of scene units per update step; one record per projectile type.
constexpr int PROJECTILE_TYPES = 10;
constexpr uint16_t GAME_ERR_ILLEGAL_PROJECTILE = 11;
constexpr uint16_t COMSHOW_LINE_PROJECTILE = 1608;
#pragma pack(push, 1)
struct ProjectileRecord {
    uint16_t Pictures[4];  // right away, left away, right towards, left towards
    uint16_t Size_X, Size_Y;
    uint16_t Speed;
};
#pragma pack(pop)
static_assert(sizeof(ProjectileRecord) == 14);
extern const ProjectileRecord ProjectileTable[PROJECTILE_TYPES];
extern const char Comshow_source_name[];

// Flies a missile from the attacker to the target square (column, row) and
// returns when it has arrived. weapon_slot: the attacker's body slot 1-9
// with the weapon, 0 none.
void Show_missile(uint32_t participant, uint16_t column, uint16_t row, uint16_t weapon_slot);
// Puts the COMOB at the participant's centre, aims it at the square's target
// point and answers the flight time in update steps.
uint32_t Aim_missile(uint32_t participant, uint32_t comob, uint16_t column, uint16_t row, uint16_t speed);
// Velocity towards the point at speed x 100 units per update step; the flight
// time in update steps (0 for the COMOB's own position, else at least 1).
uint32_t Set_COMOB_course(uint32_t comob, int32_t x, int32_t y, int32_t z, uint16_t speed);
// 1 when the point projects left of the COMOB's position, else 0.
uint16_t Is_left_on_screen(uint32_t comob, int32_t x, int32_t y, int32_t z);
