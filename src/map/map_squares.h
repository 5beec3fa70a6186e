// Square queries and the party's position on the current map: the flags of
// a square (2D from the icon data, 3D from the lab data), the 3D view
// blocking, the combat background, placing the party, remembering its
// position and the overload check before a step.
//
// Every read is bounded by its block: a square, icon record, graphic or lab
// record that lies outside its block reads as nothing (flags 0).
#pragma once

#include <cstdint>

#include "src/map/icon_data.h"

constexpr uint32_t SQUARE_FLAG_OVERLAY_IGNORED = 1u << 1;
constexpr uint32_t SQUARE_FLAG_BLOCKS_VIEW = 1u << 2;
constexpr uint16_t SYSTEM_TEXT_OVERLOADED = 699;

// The 32 flags of square (x, y); 0 outside the map (x as s16) or while no map
// is loaded. 2D: the overlay's flags unless its bit 1 drops it, else the
// underlay's (never combined). 3D: a wall's below the wall count, else the
// floor's, else 0.
uint32_t Get_square_flags(uint16_t x, uint16_t y);
// 4 when the 3D wall of (x, y) blocks the view, else 0; 1 with no map
// loaded, in a 2D map and outside the map.
uint32_t Get_3D_square_flags(uint16_t x, uint16_t y);
// Bits 27-31 of the flags, or the map's default (header +7) when they are 0.
uint16_t Get_square_combat_background(uint16_t x, uint16_t y);
// Puts the party on (x, y) facing d: no check and no events.
void Set_party_position(uint16_t x, uint16_t y, uint16_t d);
void Remember_party_position();
// 1 = the step may go on; 0 = a member is overloaded (the first in party
// order becomes the text character, system text 699 is shown).
uint16_t Check_party_overweight();

// Helpers of the map code: the three bytes of square (x, y) of the map data
// (false outside the map or its block), the two icon numbers of a 2D square,
// and the IconData record of icon n (false for 0, 1 and icons beyond the
// icon data).
bool Read_map_square(uint16_t x, uint16_t y, uint8_t square[3]);
inline uint16_t Square_overlay(const uint8_t s[3]) { return uint16_t(s[0] << 4 | s[1] >> 4); }
inline uint16_t Square_underlay(const uint8_t s[3]) { return uint16_t((s[1] & 0x0F) << 8 | s[2]); }
bool Read_icon_record(uint16_t icon, IconData* record);
