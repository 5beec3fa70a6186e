// The lock object ("door" in error entries): the padlock button of the door
// and chest lock screens. A key or a lock-opening tool (item type 21) is
// dropped on it, or its pop-up menu picks the lock with the active member's
// skill 3; a failed pick may set off the lock's trap. The object reports the
// outcome in a result word its creator owns, which the creator's module
// step polls; it never closes a window itself.
//
// LockObjectInit (10 bytes, packed): u16 lock value, u16 key item number,
// u16 trap flag, u32 game address of the owner's result word (u16).
// LockObject (36 bytes):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     2    lock value: 1-99 pickable, 100 and above only the key opens it
//   28     2    key item number
//   30     2    trap flag, non-zero while armed
//   32     4    address of the result word (LockResult)
//
// Drops: the key (recognised by item number before any type test) opens
// with text 526 and result 2, used up one unit only with item flag 0x10;
// type 16 gets 528, other types below 16 or between 17 and 20 or above 21
// 529; a tool (type 21) opens a lock of at most 99 with 527 and result 1
// and is used up one unit, and breaks (one unit, 523) on a lock above 99.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"
#include "src/itmlogic.h"
#include "src/ui/popup.h"

#pragma pack(push, 1)
struct LockObjectInit {
    uint16_t lock_value;
    uint16_t key_item;
    uint16_t trap;
    uint32_t result;
};
struct LockObject {
    UiObject header;
    uint16_t lock_value;
    uint16_t key_item;
    uint16_t trap;
    uint32_t result;
};
#pragma pack(pop)
static_assert(sizeof(LockObjectInit) == 10);
static_assert(offsetof(LockObjectInit, result) == 6);
static_assert(sizeof(LockObject) == 36);
static_assert(offsetof(LockObject, lock_value) == 26);
static_assert(offsetof(LockObject, key_item) == 28);
static_assert(offsetof(LockObject, trap) == 30);
static_assert(offsetof(LockObject, result) == 32);

enum LockResult : uint16_t {
    LOCK_LOCKED = 0,
    LOCK_PICKED = 1,
    LOCK_KEY = 2,
    LOCK_TRAP_SPRUNG = 3,
};

constexpr uint16_t LOCK_WIDTH = 32, LOCK_HEIGHT = 32;
constexpr uint16_t PADLOCK_SIZE = 22;
constexpr int16_t PADLOCK_X = 6, PADLOCK_Y = 5;
constexpr uint16_t LOCK_MAX_PICKABLE = 99;
constexpr uint16_t LOCK_SKILL = 3, LOCK_TRAP_ATTRIBUTE = 2;
constexpr uint8_t ITEM_TYPE_LOCK_ITEM = 16, ITEM_TYPE_LOCK_TOOL = 21;
constexpr uint16_t LOCK_SAMPLE_DROP = 104, LOCK_SAMPLE_TRAP = 108;

// System texts.
enum : uint16_t {
    LOCK_TEXT_MENU_TITLE = 71,
    LOCK_TEXT_PICK = 72,
    LOCK_TEXT_DESCRIBE = 73,
    LOCK_TEXT_PICKED = 522,
    LOCK_TEXT_CANNOT_PICK = 523,
    LOCK_TEXT_TRAP_NOTICED = 524,
    LOCK_TEXT_TRAP_SPRUNG = 525,
    LOCK_TEXT_KEY = 526,
    LOCK_TEXT_TOOL = 527,
    LOCK_TEXT_WRONG_ITEM = 528,
    LOCK_TEXT_USELESS = 529,
    LOCK_TEXT_PICK_FAILED = 538,
};

// The padlock, colour 0 transparent (palette 0xC2-0xC9, 0xDA-0xDF, 0xED, 0xF0-0xF3).
extern const std::array<uint8_t, PADLOCK_SIZE * PADLOCK_SIZE> Padlock_graphic;
// The pop-up menu of the padlock (one entry: Pick_lock).
extern PopupMenu LockMenu;

uint32_t Lock_object_class();

uint32_t Init_lock_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_lock_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Draw_lock_object_pressed(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Describe_lock_object(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Check_lock_drop(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Drop_on_lock(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Open_lock_menu(uint32_t object, uint32_t data, uint32_t entry);
// The menu entry's function: the pop-up's value word is the object's handle.
void Pick_lock(uint32_t handle, uint32_t entry);
