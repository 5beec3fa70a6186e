// The battle formation window: twelve tiles in two rows of six, each showing
// the small portrait of the member standing there. A left click picks a
// member up; a drop on an empty tile puts it there, a drop on an occupied
// tile exchanges and carries the other member on; a right click returns the
// carried member to the tile it came from. Closing the window (every way of
// deleting it) stores the tiles into GameState.formation_positions.
//
// BattleFormationWindow (142 bytes): WindowObject, then u16[12] at 118: the
//   member (1-6) on tile 0-11, 0 empty.
// FormationTile (28 bytes): UiObject header, then u16 tile number 1-12 at 26.
// Geometry relative to the window (270 x 117, centred on the screen): tile
// of row r, column c at (23 + 38c, 11 + 41r), 34 x 37; exit button at
// (110, 95), 50 x 11, labelled with system text 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/buttons.h"
#include "src/ui/userface.h"

constexpr uint16_t FORMATION_TILES = 12;
constexpr uint16_t FORMATION_WINDOW_WIDTH = 270, FORMATION_WINDOW_HEIGHT = 117;
constexpr uint16_t FORMATION_TILE_WIDTH = 34, FORMATION_TILE_HEIGHT = 37;
constexpr uint16_t FORMATION_EXIT_LABEL = 64;
constexpr uint16_t FORMATION_TEXT_EXCHANGE = 69;  // "%s" the tile's member, "%s" the carried one
constexpr uint16_t FORMATION_TEXT_PUT = 674;      // "%s" the carried member

#pragma pack(push, 1)
struct BattleFormationWindow {
    WindowObject window;
    uint16_t tiles[FORMATION_TILES];
};
struct FormationTile {
    UiObject header;
    uint16_t number;
};
#pragma pack(pop)
static_assert(sizeof(BattleFormationWindow) == 142);
static_assert(offsetof(BattleFormationWindow, tiles) == 118);
static_assert(sizeof(FormationTile) == 28);

// The member carried while a tile drag runs.
extern uint16_t Carried_member;
extern uint32_t Formation_exit_label;
extern ButtonRecord FormationExitRecord;

// Click function of the inventory's formation button: returns once the
// window has been closed.
void Open_battle_formation(uint32_t button);
void Close_battle_formation(uint32_t button);

uint32_t Battle_formation_window_class();
uint32_t Formation_tile_class();

// The tiles as the window starts them: member m on its stored tile; a
// stored tile outside 0-11 or one already taken (a damaged saved game) puts
// the member on the highest free tile instead.
void Read_battle_formation(uint16_t tiles[FORMATION_TILES]);

void Pick_up_member(uint32_t tile, uint32_t window);
void Drop_member_on_tile(uint32_t tile, uint32_t record);
void End_member_drag(uint32_t record);
uint32_t Check_member_drop(uint32_t tile, uint32_t data, uint32_t entry);
