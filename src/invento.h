// The inventory screen ("invento" in error entries): the inventory state
// that the chest, door, loot and merchant screens share, the inventory
// module, the full-body picture, the left part's mode selector and the main
// window InventoryScreen, the right part of all these screens.
//
// Opening goes through the inventory action (type 66), so that an Action
// chain can take it over; its default routine Show_member_inventory pushes
// InventoryModule, or, when an inventory-type screen is already shown,
// rebuilds that screen for the new member in place.
//
// InventoryActionTemplate: an ActionRecord (src/actions.h) {flags 0, actor
// kind 1 (member), actor member (written before each use), type 66, value 0,
// sub-value 0, default Show_member_inventory, 0, 0}.
// InventoryModule: a ModuleRecord (src/ui/userface.h), not modal, kind 4,
// hooks step, Init_inventory, Exit_inventory_screen, Build_inventory_screen,
// Remove_inventory_screen, no frame hook.
// ExitButtonRecord: the ButtonRecord (src/ui/buttons.h) of the exit button,
// kind 2 (graphic) with ExitButtonPicture (56 x 16; the graphic button
// reads three looks, normal, pressed and highlighted, one after another); each screen
// that shows an InventoryScreen writes its status text and click function.
// ModeButtonRecords: three radio text buttons (kind 0, mode 2: the word 0x200)
// of values 1-3, status texts 54-56, labels 57-59 (stored at each build).
//
// InventoryScreen (26 bytes, the header only): children in this order, at
// positions relative to the window (which lies at screen x 135):
//   body-slot list (10, 10) 128 x 168, kind 1, offset 742
//   backpack (145, 11) 100 x 100, kind 2, 24 items in 4 x 6, offset 796
//   damage (7, 180) 29 x 10, protection (112, 180) 29 x 10, weight (40, 180) 68 x 10
//   merchant screen: party gold (145, 141) 70 x 20; else gold (145, 141) and
//   food (180, 141), 35 x 20 each
//   exit button (154, 171) 56 x 17
#pragma once

#include <cstdint>

#include "src/actions.h"
#include "src/ui/buttons.h"
#include "src/ui/userface.h"

// ---- The inventory state (kept for the game run, never saved) --------------------------------

// Party member 1-6 whose inventory (or chest, door, loot or merchant screen) is shown.
extern uint16_t Inventory_member;
// Character-data handle of that member.
extern uint32_t Inventory_data_handle;
// Memory handle of the member's full-body picture; 0 after a failed load.
extern uint32_t Full_body_picture_handle;
// 1 while the inventory, a chest or a merchant screen is shown.
extern uint16_t Inventory_open;
// Left-part display 1-3; starts at 1 and survives closing and reopening.
extern uint16_t Left_part_mode;
// Handles of the left-part object, the InventoryScreen and its two lists.
extern uint16_t Left_display_handle;
extern uint16_t Inventory_screen_handle;
extern uint16_t Body_list_handle;
extern uint16_t Backpack_list_handle;
// Offsets of the body places (742) and of the backpack (796) in
// CharacterData (set by Init_game_state).
extern uint32_t Inventory_slot_offsets[2];

constexpr uint16_t INVENTORY_MODULE_KIND = 4;
constexpr uint16_t LEFT_PART_WIDTH = 135;
// The backpack's item list in the InventoryScreen (at x LEFT_PART_WIDTH).
constexpr int16_t BACKPACK_LIST_X = 145, BACKPACK_LIST_Y = 11;
constexpr uint16_t EXIT_PICTURE_WIDTH = 56, EXIT_PICTURE_HEIGHT = 16;
constexpr uint16_t FULL_BODY_PALETTE = 19;
constexpr uint16_t INVENTORY_CONDITION_CLOSED = 5;

// System texts of the exit button's status line, by screen.
enum : uint16_t {
    EXIT_TEXT_INVENTORY = 21,
    EXIT_TEXT_MERCHANT = 420,
    EXIT_TEXT_LEAVING_MEMBER = 421,
    EXIT_TEXT_CHEST = 514,
    EXIT_TEXT_DOOR = 521,
    EXIT_TEXT_LOOT = 547,
};

// A full-body picture: u16 width, u16 height, 2 more header bytes, then
// width x height pixels (colour 0 transparent).
constexpr uint32_t FULL_BODY_HEADER = 6;

extern ActionRecord InventoryActionTemplate;
extern ModuleRecord InventoryModule;
extern ButtonRecord ExitButtonRecord;
extern ButtonGraphic ExitButtonPicture;
extern ButtonRecord ModeButtonRecords[3];

// ---- Opening and closing -------------------------------------------------------------------

// 0 for an absent member or one with condition bit 5 (no message here);
// otherwise the result of performing the inventory action: 1 when its
// default routine ran and succeeded, 0 when an Action chain took it.
uint16_t Open_inventory(uint16_t member);
// The action's default routine (record: game address of the ActionRecord); 1.
uint16_t Show_member_inventory(uint32_t record);
// Loads FBODPIX0 sub-file (character number of Inventory_member) and palette
// 19: 1; 0 after game error 4 at line 679 of invento, also for a picture
// whose block is shorter than its header says (nothing is kept then).
uint16_t Load_full_body_picture();
void Free_full_body_picture();
// Module hooks.
void Run_inventory_step(uint32_t module);
void Init_inventory(uint32_t module);
void Exit_inventory_screen(uint32_t module = 0);
void Build_inventory_screen(uint32_t module);
void Remove_inventory_screen(uint32_t module);
// The exit button's function on the inventory: back to the screen below (in
// combat the members' actions are checked and the tactical window redrawn).
void Close_inventory(uint32_t button);

// Adds the display of the mode under the screen root (0 for a mode outside 1-3).
uint16_t Add_left_part_display(uint16_t mode);
// The three mode buttons in a radio group at (85, h - 17) of the display.
void Create_mode_selector(uint32_t display);
void Select_left_part_mode(uint32_t button);

// ---- InventoryScreen ----------------------------------------------------------------------

uint32_t Inventory_screen_class();
uint32_t Init_inventory_screen(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_inventory_screen(uint32_t object, uint32_t data, uint32_t entry);
