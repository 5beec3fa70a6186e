// The chest screens ("chest" in error entries). Open_chest turns a Chest
// event's values into the chest lock screen (ChestLockModule: picture 13,
// a LockObject at (50, 50)) or the chest screen (ChestModule: the chest's
// 24 slots, its gold and food, picture 11 empty, 12 filled, 14 open at
// once); both modal, kind 6, with the active member's inventory on the
// right and the exit button described by system text 514. The lock screen
// opened leads straight on to the chest screen, pushed from its step.
//
// Chest flags (event byte 3): bit 0 open at once (no lock test; icons only
// for gold or food not 0; nothing can be put in; taking is action 51; the
// screen closes by itself, result 4, once the chest is empty and nothing
// is carried), bit 1 not kept (the contents are not written back).
//
// Chest_state: 0 lock screen left, 1 trap set off, 2 lock opened now (the
// chest screen followed), 3 chest screen without a lock screen, 4 an
// open-at-once chest emptied.
//
// ChestData (file type 33, CHESTDT0, one sub-file per chest; 148 bytes):
//   OFFSET SIZE MEANING
//   0      144  24 ItemPackets; slot n (1-24) at 6 (n - 1)
//   144    2    gold in tenths of a coin
//   146    2    food rations
// A sub-file shorter than 148 bytes is extended with zeros when loaded;
// stacks above 99 are cut to 99 (error 28) and written back cut.
//
// ChestTransfer (12 bytes), the data of the chest actions 50/51 (take) and
// 52 (put):
//   OFFSET SIZE MEANING
//   0      4    memory handle of the ChestData
//   4      2    slot number 1-24
//   6      2    amount
//   8      4    address of the other packet: a take's destination, a put's source
//
// ChestSlot (30 bytes): the ItemSlot of src/ui/itemlist.h. A carry of chest
// items is drag kind 3 with End_chest_carry; the carry remembers the chest
// slot it came from (Chest_carry_slot), so a right click finds it after a
// member switch has rebuilt the slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/actions.h"
#include "src/itmlogic.h"
#include "src/ui/popup.h"
#include "src/ui/userface.h"

constexpr uint16_t CHEST_SLOTS = 24;
constexpr uint32_t CHEST_DATA_SIZE = 148;
constexpr uint16_t CHEST_FILE_TYPE = 33;
constexpr uint16_t CHEST_MODULE_KIND = 6;
constexpr uint16_t CHEST_BIT_ARRAY = 1;
constexpr uint8_t CHEST_OPEN_AT_ONCE = 1u << 0, CHEST_NOT_KEPT = 1u << 1;
constexpr uint16_t CHEST_PICTURE_EMPTY = 11, CHEST_PICTURE_FILLED = 12, CHEST_PICTURE_LOCK = 13,
                   CHEST_PICTURE_OPEN_AT_ONCE = 14;
constexpr int16_t CHEST_LOCK_X = 50, CHEST_LOCK_Y = 50;
constexpr uint16_t CHEST_COLUMNS = 6, CHEST_ROWS = 4;
constexpr uint16_t CHEST_LIST_WIDTH = 103, CHEST_LIST_HEIGHT = 86, CHEST_LIST_Y = 14;
constexpr uint16_t CHEST_ICON_WIDTH = 35, CHEST_ICON_HEIGHT = 20, CHEST_ICON_BOTTOM = 25;
constexpr uint16_t ACTION_TAKE_FROM_CHEST = 50, ACTION_TAKE_FROM_OPEN_CHEST = 51, ACTION_PUT_INTO_CHEST = 52;

enum ChestState : uint16_t {
    CHEST_LEFT = 0,
    CHEST_TRAP = 1,
    CHEST_OPENED = 2,
    CHEST_SHOWN = 3,
    CHEST_EMPTIED = 4,
};

// System texts.
enum : uint16_t {
    CHEST_TEXT_TITLE = 530,
    CHEST_TEXT_CANNOT_PUT = 516,
    CHEST_TEXT_THROW_AWAY = 15,
    CHEST_TEXT_EXAMINE = 17,
    CHEST_TEXT_HOW_MANY = 66,
    CHEST_TEXT_THROW_HOW_MANY = 192,
    CHEST_TEXT_CANNOT_THROW = 193,
    CHEST_TEXT_THROW_SURE = 62,
};

#pragma pack(push, 1)
struct ChestData {
    ItemPacket slots[CHEST_SLOTS];
    uint16_t gold;
    uint16_t food;
};
struct ChestTransfer {
    uint32_t chest;
    uint16_t slot;
    uint16_t amount;
    uint32_t packet;
};
#pragma pack(pop)
static_assert(sizeof(ChestData) == CHEST_DATA_SIZE);
static_assert(offsetof(ChestData, gold) == 144);
static_assert(offsetof(ChestData, food) == 146);
static_assert(sizeof(ChestTransfer) == 12);
static_assert(offsetof(ChestTransfer, slot) == 4);
static_assert(offsetof(ChestTransfer, amount) == 6);
static_assert(offsetof(ChestTransfer, packet) == 8);

// The Chest event's values while the screens run.
struct ChestEventData {
    uint16_t lock_value;
    uint16_t key_item;
    uint16_t flags;
    uint16_t lock_text;
    uint16_t open_text;
    uint16_t chest;
    uint16_t trap;
};
extern ChestEventData Chest_event_data;
extern uint32_t Chest_data_handle;
extern uint16_t Chest_state;
extern uint16_t Chest_is_empty;
extern uint16_t Chest_lock_result;
extern uint16_t Chest_item_list;
// The chest slot 1-24 the running carry came from, 0 none.
extern uint16_t Chest_carry_slot;

extern ModuleRecord ChestLockModule;
extern ModuleRecord ChestModule;
extern ActionRecord Chest_take_action;
extern ActionRecord Chest_put_action;

// ---- The screens (chest.cpp) ------------------------------------------------------------------

// Arguments as the Chest event passes them: bytes 1-5, word 6 and the trap
// flag; returns Chest_state.
uint16_t Open_chest(uint16_t lock, uint16_t key, uint16_t flags, uint16_t lock_text, uint16_t open_text,
                    uint16_t chest, uint16_t trap);

void Init_chest_lock_screen(uint32_t module);
void Exit_chest_lock_screen(uint32_t module);
void Build_chest_lock_screen(uint32_t module);
void Remove_chest_lock_screen(uint32_t module);
void Chest_lock_step(uint32_t module);
void Init_chest_screen(uint32_t module);
void Exit_chest_screen(uint32_t module);
void Build_chest_screen(uint32_t module);
void Remove_chest_screen(uint32_t module);
void Chest_step(uint32_t module);
void Leave_chest_screen(uint32_t button);
// Makes a loaded chest's block ready: extended to 148 bytes with zeros when
// shorter, stacks above 99 cut to 99 (error 28 each). 0 when the block
// cannot be had or grown.
uint16_t Prepare_chest_data(uint32_t handle);
// 1 when the loaded chest holds no item, no gold and no food.
uint16_t Chest_holds_nothing();

uint32_t Chest_lock_window_class();
uint32_t Chest_window_class();
uint32_t Init_chest_lock_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_chest_lock_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_chest_lock_window_background(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Init_chest_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_chest_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_chest_window_background(uint32_t window, uint32_t data, uint32_t entry);

// ---- The slots and the transfer (chest_slots.cpp) ---------------------------------------------

uint32_t Chest_slot_class();
// The chest slot menu (PopupMenu, 2 entries).
uint32_t Chest_menu();

uint32_t Click_chest_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Double_click_chest_slot(uint32_t slot, uint32_t data, uint32_t entry);
uint32_t Drop_on_chest_slot(uint32_t slot, uint32_t data, uint32_t entry);

// 1 when the take (or put) happened, 0 when the slot (or source) is empty
// or an Action chain took the action over.
uint16_t Take_from_chest(uint16_t n, uint16_t amount, uint32_t destination);
uint16_t Put_into_chest(uint16_t n, uint16_t amount, uint32_t source);
// The default routines (game address of the action record): up to the
// amount out of the slot into the destination (a copy of all six bytes with
// the quantity taken); up to the amount of the source into the slot, into
// an empty slot or onto the same item up to 99, never over another item.
uint16_t Take_from_chest_routine(uint32_t record);
uint16_t Put_into_chest_routine(uint32_t record);

void Carry_chest_items(uint32_t slot, uint16_t amount);
void Put_carried_items_into_chest(uint32_t slot, uint32_t record);
// The same for chest slot n, whether a slot object shows it or not.
void Put_carried_items_into_chest_slot(uint16_t n);
void End_chest_carry(uint32_t record);
void Move_carried_image_to_chest_slot(uint16_t n);

void Prepare_chest_menu(uint32_t menu);
void Throw_away_chest_items(uint32_t reference, uint32_t entry);
void Examine_chest_item(uint32_t reference, uint32_t entry);
