// The UI object pool ("Control" in error entries): every element of the
// interface is a UiObject in one static pool, named by a 16-bit handle and
// driven by the method list of its UiClass.
//
// Design: the pool is 12500 bytes in game memory, objects packed one after
// another in creation order with no gaps. A handle table of 251 game
// addresses (entry 0 unused) maps handles 1-250 to objects; a new object
// takes the lowest free handle. Deleting an object moves the whole tail of
// the pool down over it in one overlapping move and lowers every table entry
// behind it by its size, so handles stay valid while addresses of objects
// created later change. Code that may delete objects between two uses of an
// object therefore looks it up again by its handle; every walk here does so
// after each call it makes. Check_object_pool tests all of it.
//
// ObjectPool (13508 bytes, static):
//   OFFSET SIZE  MEANING
//   0      12500 the objects
//   12500  2     used bytes (sum of the live objects' sizes)
//   12502  2     number of live objects, at most 250
//   12504  1004  251 game addresses; entry h: object of handle h, 0 = free
//
// UiObject (26-byte header; the class's own fields follow):
//   OFFSET SIZE MEANING
//   0      2    X, left edge on the screen (s16)
//   2      2    Y, top edge (s16)
//   4      2    width
//   6      2    height
//   8      2    Window X: left edge inside the enclosing window (s16)
//   10     2    Window Y (s16)
//   12     2    own handle
//   14     2    next sibling (0 = last)
//   16     2    parent (0 = top-level object of its layer)
//   18     2    first child (0 = none)
//   20     2    flags (UI_OBJECT_*), copied from the class at creation
//   22     4    game address of the UiClass
//
// UiClass (8 bytes): u16 flags, u16 object size (header included, at least
// 26), u32 game address of the method list: 6-byte UiMethodEntry records
// {u16 method id, u32 handler routine id} ended by id 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/game_errors.h"

#pragma pack(push, 1)
struct UiObject {
    int16_t x, y;
    uint16_t width, height;
    int16_t window_x, window_y;
    uint16_t handle;
    uint16_t next;
    uint16_t parent;
    uint16_t child;
    uint16_t flags;
    uint32_t ui_class;
};

struct UiClass {
    uint16_t flags;
    uint16_t size;
    uint32_t methods;
};

struct UiMethodEntry {
    uint16_t id;
    uint32_t handler;
};
#pragma pack(pop)
static_assert(sizeof(UiObject) == 26);
static_assert(offsetof(UiObject, window_x) == 8);
static_assert(offsetof(UiObject, handle) == 12);
static_assert(offsetof(UiObject, next) == 14);
static_assert(offsetof(UiObject, parent) == 16);
static_assert(offsetof(UiObject, child) == 18);
static_assert(offsetof(UiObject, flags) == 20);
static_assert(offsetof(UiObject, ui_class) == 22);
static_assert(sizeof(UiClass) == 8);
static_assert(offsetof(UiClass, methods) == 4);
static_assert(sizeof(UiMethodEntry) == 6);

// A method handler: (object address, data, address of the matching entry).
using UiMethodHandler = uint32_t(uint32_t object, uint32_t data, uint32_t entry);

constexpr uint32_t UI_POOL_BYTES = 12500;
constexpr uint16_t UI_MAX_OBJECTS = 250;
constexpr uint16_t UI_HEADER_SIZE = 26;

#pragma pack(push, 1)
struct ObjectPool {
    uint8_t bytes[UI_POOL_BYTES];
    uint16_t used;
    uint16_t count;
    uint32_t table[UI_MAX_OBJECTS + 1];
};
#pragma pack(pop)
static_assert(sizeof(ObjectPool) == 13508);
static_assert(offsetof(ObjectPool, used) == 12500);
static_assert(offsetof(ObjectPool, table) == 12504);

extern ObjectPool Object_pool;

// Object flags.
constexpr uint16_t UI_OBJECT_WAITING = 1;    // a Wait_for_object runs on it
constexpr uint16_t UI_OBJECT_CONTAINER = 2;  // hit walks take it as under the pointer
constexpr uint16_t UI_OBJECT_NO_MOUSE = 8;   // skipped by the mouse dispatch
constexpr uint16_t UI_OBJECT_WINDOW = 16;    // children's Window X/Y are offsets inside it

// Method ids (UiMethod).
enum : uint16_t {
    UI_INIT = 1,
    UI_EXIT = 2,
    UI_CLOSE = 3,
    UI_TOUCHED = 4,
    UI_LEFT_CLICK = 5,
    UI_RIGHT_CLICK = 6,
    UI_LEFT_DOUBLE_CLICK = 7,
    UI_RIGHT_DOUBLE_CLICK = 8,
    UI_MOUSE_FILTER = 9,
    UI_KEY = 10,
    UI_HIGHLIGHT = 11,
    UI_DESCRIBE = 12,
    UI_PRESSED = 13,
    UI_RIGHT_CLICK_DONE = 14,
    UI_DRAW = 18,
    UI_UPDATE = 19,
    UI_GET_VALUE = 21,
    UI_SET_VALUE = 22,
    UI_DROP = 24,
    UI_DRAW_BACKGROUND = 25,
    UI_DROP_CHECK = 26,
    UI_DOUBLE_CLICK_DROP = 27,
};

// Interface state beside the pool (0 = none).
extern uint16_t Highlighted_object;
extern uint16_t Feedback_object;
extern uint16_t Object_wait_counter;

// "Control" error codes.
constexpr uint16_t CONTROL_ERR_TOO_SMALL = 1;
constexpr uint16_t CONTROL_ERR_TOO_MANY = 2;
constexpr uint16_t CONTROL_ERR_POOL_FULL = 3;
constexpr uint16_t CONTROL_ERR_HANDLE_ZERO = 4;
constexpr uint16_t CONTROL_ERR_NO_OBJECT = 5;
constexpr uint16_t CONTROL_ERR_ILLEGAL_HANDLE = 6;
extern const GameErrorTableEntry Control_error_table[7];

// New object under parent (0: top-level object of the current layer) at
// (x, y) relative to the parent; Init gets init. 0 on failure: pool errors
// (reported), or a parent that names no live object (Init is not sent).
uint16_t Add_object(uint16_t parent, uint32_t ui_class, uint32_t init, int16_t x, int16_t y, uint16_t width,
                    uint16_t height);
// Deletes the object and its subtree: children first, then unlink, Exit, free.
void Delete_object(uint16_t handle);
// The class's handler result; 0 without object or method.
uint32_t Execute_method(uint16_t handle, uint16_t method, uint32_t data);
int Has_method(uint16_t handle, uint16_t method);
void Execute_child_methods(uint16_t handle, uint16_t method, uint32_t data);
// Every object of the tree that has the method gets it once, unless an
// ancestor took it; handle 0 is the current layer's top-level chain.
void Execute_method_in_tree(uint16_t handle, uint16_t method, uint32_t data);
void Execute_parent_method(uint16_t handle, uint16_t method, uint32_t data);
// Game address of the object; 0 for 0 or a free handle; error 6 with the
// caller's line and file for a handle above 250.
uint32_t Get_object_data(uint16_t handle, uint16_t line, const char* file);
int Object_exists(uint16_t handle);
void Set_object_position(uint16_t handle, int16_t x, int16_t y);
void Set_object_size(uint16_t handle, uint16_t width, uint16_t height);

// Host view of a live object (null for 0, a free or an illegal handle; no report).
UiObject* UI_Object(uint16_t handle);

// Consistency check of the pool, for tests: 0 when the objects lie packed in
// creation order, the counts and the table agree, every link names a live
// object, parents and children agree and every object hangs in exactly one
// chain of the layers up to the current one; else a code of the first fault.
int Check_object_pool();
