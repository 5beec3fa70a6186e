// The module stack with frame timing, and the input reading and dispatch
// that turns events of the BLEV ring into methods of UI objects.
//
// Modules: a ModuleRecord is copied whole onto a stack of 8 (entry 0, the
// base, stays all zero); every hook gets the address of that copy. A modal
// module runs its own loop (step, input, refresh) inside Push_module until
// it is popped or Quit_flag is set. A push at depth 7 is refused. A refused
// plain module is counted, and each counted push makes the next pop a no-op,
// so a caller that pushed at full depth never pops the module below its own.
// A refused modal module is not counted: it never runs, so the pop that
// would end it (its own hooks') never comes.
//
// ModuleRecord (30 bytes):
//   OFFSET SIZE MEANING
//   0      1    flags: 1 modal, 4 input ignored (Handle_input only drains)
//   1      1    reserved (0)
//   2      2    message: 2 = popping leaves the status-area message standing
//   4      2    kind (0 none, 1 2D map, 2 3D map, 3 combat, ... 9 main menu)
//   6      4    Step hook (routine id of a UiModuleHook; 0 none)
//   10     4    Init hook
//   14     4    Exit hook
//   18     4    Build screen hook
//   22     4    Remove screen hook
//   26     4    Frame hook
//
// Input: one event per Handle_input. Mouse events go to the deepest object
// under the pointer in the current layer that takes the method (its
// ancestors in turn), keys to the highlighted object and up its parents.
//
// UiMouseState (6 bytes): u16 Y, u16 X, u16 Buttons (UI_BUTTON_*).
// DragRecord (14 bytes): u16 kind, u32 end-of-drag routine id (a
// UiDragEnd, called with the record's address), u32 value 1, u32 value 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ui/control.h"
#include "zk/blev.h"
#include "zk/opm.h"

#pragma pack(push, 1)
struct ModuleRecord {
    uint8_t flags;
    uint8_t reserved;
    uint16_t message;
    uint16_t kind;
    uint32_t step;
    uint32_t init;
    uint32_t exit;
    uint32_t build_screen;
    uint32_t remove_screen;
    uint32_t frame;
};

struct UiMouseState {
    uint16_t y;
    uint16_t x;
    uint16_t buttons;
};

struct DragRecord {
    uint16_t kind;
    uint32_t end_function;
    uint32_t value1;
    uint32_t value2;
};
#pragma pack(pop)
static_assert(sizeof(ModuleRecord) == 30);
static_assert(offsetof(ModuleRecord, kind) == 4);
static_assert(offsetof(ModuleRecord, step) == 6);
static_assert(offsetof(ModuleRecord, init) == 10);
static_assert(offsetof(ModuleRecord, exit) == 14);
static_assert(offsetof(ModuleRecord, frame) == 26);
static_assert(sizeof(UiMouseState) == 6);
static_assert(offsetof(UiMouseState, buttons) == 4);
static_assert(sizeof(DragRecord) == 14);
static_assert(offsetof(DragRecord, end_function) == 2);
static_assert(offsetof(DragRecord, value2) == 10);

// A module hook: the address of the module's copy on the stack.
using UiModuleHook = void(uint32_t module);
// An end-of-drag function: the address of DragRecord.
using UiDragEnd = void(uint32_t drag);

constexpr uint8_t MODULE_MODAL = 1;
constexpr uint8_t MODULE_INPUT_IGNORED = 4;
constexpr uint16_t MODULE_KEEP_MESSAGE = 2;
constexpr uint16_t UI_MODULE_LEVELS = 8;

extern ModuleRecord Module_stack[UI_MODULE_LEVELS];
extern uint16_t Module_depth;
extern uint16_t Modal_count;
extern uint16_t Refused_module_pushes;
extern ModuleRecord Saved_base_module;
extern uint32_t Last_frame_tick;
// Ticks since the previous frame plus one; 3 after every push and pop.
// Rates read it only through Ticks_since_last_frame.
extern uint32_t Frame_ticks;

// Pushes and starts a module; a modal one returns once popped or on quit.
void Push_module(uint32_t record);
void Pop_module();
void Reset_module_stack();
void Run_module_step();
void Build_module_screen();
void Remove_module_screen();
void Run_module_frame();
// The timer ticks passed since the previous frame: Frame_ticks less the one
// Run_module_frame adds (0 for a second frame within the same tick, 2 after
// a push or pop). Every rate per tick reads this, so that it holds at any
// frame rate.
uint32_t Ticks_since_last_frame();
// Kind of the module levels below the top; 0 beyond the depth.
uint16_t Get_module_kind(uint16_t levels);
// Level of the highest module entry of this kind; 0 when there is none.
uint16_t Find_module_level(uint16_t kind);
// Takes the modules above `level` off from the top down, each with its
// screen removed before its pop: what removes a module entry by identity
// (a conversation, a map) while others still lie above it. Pops owed to
// refused pushes above it are used up on the way.
void Remove_modules_above(uint16_t level);

// Buttons bits of UiMouseState.
constexpr uint16_t UI_BUTTON_LEFT_HELD = 1;
constexpr uint16_t UI_BUTTON_LEFT_PRESSED = 2;
constexpr uint16_t UI_BUTTON_LEFT_RELEASED = 4;
constexpr uint16_t UI_BUTTON_RIGHT_HELD = 16;
constexpr uint16_t UI_BUTTON_RIGHT_PRESSED = 32;
constexpr uint16_t UI_BUTTON_RIGHT_RELEASED = 64;

extern UiMouseState Mouse_state;
extern DragRecord Drag_record;
extern uint16_t Drag_active;
extern uint16_t Swallow_left_click, Swallow_right_click;
extern uint16_t Flush_after_input;
extern uint16_t Key_focus_stale;
extern uint16_t Key_focus_position[2];  // x, y
extern uint16_t Debug_key_busy;

// Fills the 24-byte InputEvent at the game address with the next event
// (code 0 if none) and updates Mouse_state.
void Read_input_event(uint32_t event);
void Poll_input_events();
void Flush_input_events();
// 1 when a pending key or button press was among the events (all dropped).
int Check_for_key_or_click();
void Handle_input();
void Start_drag(uint16_t kind, uint32_t end_function, uint32_t value1, uint32_t value2);
void Finish_drag();
void Stop_drag();
uint16_t Find_object_at(int16_t x, int16_t y);
int Is_mouse_over_object(uint16_t handle);

// ---- Windows and boxes ----------------------------------------------------------------------
//
// A window is an object of a window class (flag UI_OBJECT_WINDOW) that saves
// the screen under itself, draws into a virtual pixel map of its own
// rectangle, confines the pointer to it while open and puts the screen back
// when deleted. Its background block stays claimed (so unmoved) while open.
// Every window runs under WindowModule, pushed just before the window object
// is made; the window's Exit pops it (a push refused at full depth makes that
// pop a no-op, so the module below stays).
//
// UiRect (8 bytes): s16 x, s16 y, u16 width, u16 height.
//
// WindowObject (118 bytes; window classes append their own fields):
//   OFFSET SIZE MEANING
//   0      26   UiObject header
//   26     4    MemoryHandle of the saved screen under the window (0 = none)
//   30     44   OPM over that memory: the screen as it was under the window
//   74     44   virtual OPM onto the screen pixel map over the window's rectangle
#pragma pack(push, 1)
struct UiRect {
    int16_t x, y;
    uint16_t width, height;
};

struct WindowObject {
    UiObject header;
    uint32_t background;
    OPM background_map;
    OPM drawing_map;
};
#pragma pack(pop)
static_assert(sizeof(UiRect) == 8);
static_assert(sizeof(WindowObject) == 118);
static_assert(offsetof(WindowObject, background) == 26);
static_assert(offsetof(WindowObject, background_map) == 30);
static_assert(offsetof(WindowObject, drawing_map) == 74);

// Not modal, Message 1 (popping it clears the status-area message), kind 0.
extern ModuleRecord WindowModule;
// Game address of the screen root's class: size 26, Draw, Touched (passive)
// and Draw background.
uint32_t Screen_root_class();

// First step of a window class's Init; the header's position and size are set.
void Open_window(uint32_t window);
// Undoes Open_window when its background handle is not 0.
void Restore_window_screen(uint32_t window);
// Default Exit (2): restore, empty the status line, pop the module.
uint32_t Exit_window(uint32_t window, uint32_t data, uint32_t entry);
// Default Close (3) and Right click (6): drop the highlight, delete the window.
uint32_t Close_window(uint32_t window, uint32_t data, uint32_t entry);
// The frame into the window's drawing map: shadow, tiled ground, border.
uint32_t Draw_window(uint32_t window);
// Draw background (25): data holds the address of a UiRect in window coordinates.
uint32_t Redraw_window_background(uint32_t window, uint32_t data, uint32_t entry);
void Draw_window_background(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
// The same ground (the tiles laid out for the whole rectangle) drawn only
// where it meets `part`: a redrawn child gets back the ground it stood on.
void Draw_window_background_part(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height,
                                 const UiRect& part);
// Made for rectangles of at least 32 by 32.
void Draw_window_border(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_deep_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_pressed_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
void Draw_highlighted_box(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height);
// Repaints the ground under the object through its nearest ancestor with Draw background.
void Draw_object_background(uint32_t object);
uint32_t Draw_screen_root(uint32_t root, uint32_t data, uint32_t entry);
uint32_t Redraw_screen_background(uint32_t root, uint32_t data, uint32_t entry);
void Init_window_module(uint32_t module);
void Exit_window_module(uint32_t module);

// Built-in frame graphics (colour indices, rows top to bottom).
struct WindowGraphics {
    uint8_t patterns[2][32 * 32];
    uint8_t horizontal[4][16 * 3];
    uint8_t vertical[4][3 * 16];
    uint8_t corners[4][16 * 16];  // top left, top right, bottom left, bottom right; 0 transparent
};
extern const WindowGraphics Window_graphics;
