// The Map exit event (type 1): moves the party to a square of the current
// map or of another map, or opens the main menu.
//
// Block: byte 1 target x (0 = the party's x; a signed offset from it for
// kinds 8 and 10), byte 2 target y (0 = the party's y; a signed offset for
// kinds 9 and 10), byte 3 view direction (255 keeps the party's), byte 5
// the exit kind, word 6 the target map (0 = the current map, moved on
// without leaving it). Offsets are added in 16 bits without a range check.
//
// Kinds: 0, 2, 5, 6, 8, 9, 10 move after restoring the map area from the
// back buffer; 1 and 3 move directly; 4 opens the main menu in mode 3;
// 7 and above 10 do nothing. A map chain whose map number changed is
// stopped after this block; an event-set chain goes on.
#pragma once

#include <cstdint>

// 1 while the move being made skips the screen restore (kinds 1 and 3);
// Map_exit_event sets it before every Teleport_party.
extern uint16_t Teleport_direct;

void Map_exit_event();
// Map 0: the party is put on (x, y) facing `direction` and the square's
// chains run at once. Any other map (its own number too) is left and
// entered, a running conversation closed first; leaving map 199 keeps the
// party's remembered square as the debug map's return position. A map that
// cannot be entered ends the game (exit code 1, quit flag).
void Teleport_party(uint16_t x, uint16_t y, uint16_t direction, uint16_t map);
// Ends a running conversation as a map exit must: its module entry (kind 7)
// is taken off with every module above it, each with its screen removed.
// Without such an entry only the running flag is cleared.
void Close_dialogue_for_map_exit();
