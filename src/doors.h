// The door screen ("door" in error entries): Open_door lets the party
// through a door that is unlocked or was opened before, else runs the
// modal DoorModule (kind 5): the LockWindow with picture 18 and a
// LockObject at (50, 112) on the left, the active member's inventory on
// the right, the exit button described by system text 521. The step closes
// the screen once the lock object reports an outcome.
//
// DoorResult (Door_state): 0 left without opening, 1 trap set off, 2 opened
// now, 3 open already (lock value 0, or the door's bit in bit array 2 set).
// LockWindow (26 bytes, the header).
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

enum DoorResult : uint16_t {
    DOOR_LEFT = 0,
    DOOR_TRAP = 1,
    DOOR_OPENED = 2,
    DOOR_WAS_OPEN = 3,
};

constexpr uint16_t DOOR_MODULE_KIND = 5;
constexpr uint16_t DOOR_PICTURE = 18;
constexpr uint16_t DOOR_BIT_ARRAY = 2;
constexpr uint16_t DOOR_NO_NUMBER = 0xFFFF;
constexpr int16_t DOOR_LOCK_X = 50, DOOR_LOCK_Y = 112;

// The Door event's values while the screen runs.
struct DoorEventData {
    uint16_t lock_value;
    uint16_t key_item;
    uint16_t byte3;
    uint16_t lock_text;
    uint16_t open_text;
    uint16_t door;
    uint16_t trap;
};
extern DoorEventData Door_event_data;
extern uint16_t Door_state;
extern uint16_t Door_lock_result;
extern ModuleRecord DoorModule;

// Arguments as the Door event passes them: bytes 1-5, word 6 and the trap
// flag; returns the DoorResult.
uint16_t Open_door(uint16_t lock, uint16_t key, uint16_t byte3, uint16_t lock_text, uint16_t open_text,
                   uint16_t door, uint16_t trap);

void Init_door_module(uint32_t module);
void Exit_door_module(uint32_t module);
void Build_door_screen(uint32_t module);
void Remove_door_screen(uint32_t module);
void Door_module_step(uint32_t module);
void Leave_door_screen(uint32_t button);

uint32_t Lock_window_class();
uint32_t Init_lock_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_lock_window(uint32_t window, uint32_t data, uint32_t entry);
uint32_t Draw_lock_window_background(uint32_t window, uint32_t data, uint32_t entry);
