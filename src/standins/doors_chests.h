// STAND-IN of the door and chest screens (locks, doors and chests), until
// they land. The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Both take the block's bytes 1-5 and word 6 and the failure flag (1 when
// the block has a failure branch): lock value (0 not locked), byte 2, byte 3
// (chests: bit 0 open at once), the lock screen's text (255 none), byte 5,
// the door or chest number. The real screens run until the player leaves
// them and answer their lock result: doors 0-3, chests 0-4 (see
// src/events/door_chest_events.h). The stand-ins note the call and answer
// the settable result without showing anything.
uint16_t Open_door(uint16_t lock, uint16_t byte2, uint16_t byte3, uint16_t text, uint16_t byte5, uint16_t door,
                   uint16_t failure);
uint16_t Open_chest(uint16_t lock, uint16_t byte2, uint16_t flags, uint16_t text, uint16_t byte5, uint16_t chest,
                    uint16_t failure);

struct StandinLockScreens {
    uint32_t count;
    uint16_t arguments[7];  // of the last call
};
extern StandinLockScreens Standin_door_calls;
extern StandinLockScreens Standin_chest_calls;
// The lock result word the screens answer (2 at the start: opened).
extern uint16_t Standin_door_result;
extern uint16_t Standin_chest_result;
