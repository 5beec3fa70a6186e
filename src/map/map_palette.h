// The map's palette, its daylight and its colour animation. Colours 0-191
// are the map's own; 192-255 (the interface colours) are never touched.
//
// Light level (MapInfo.light_level, light mode 2 only): 0 black, 100 the
// night palette, 200 the day palette, linear in between.
#pragma once

#include <cstdint>

#include "src/ui/colours.h"

constexpr uint16_t MAP_LIGHT_MODE_DAYLIGHT = 2;
constexpr uint16_t MAP_CYCLE_INTERVAL_OFF = 150;

// Light level by hour of day 0-23.
extern const uint16_t DaylightTable[24];
// Night palette sub-file by palette number 1-60 (index n - 1), 0 none.
extern const uint16_t NightPaletteTable[60];
// The night palette of palette n; 0 for none and for numbers outside 1-60.
uint16_t Night_palette_of(uint16_t palette);

// Colours 0-191 of the map palette at full daylight and at night.
extern PaletteRecord Map_day_palette;
extern PaletteRecord Map_night_palette;

// Init_map_palettes, then a pointer level of the map screen's own.
void Load_map_palette();
// Loads the map palette and fills the day and night palettes; in light
// mode 2 applies the hour's light. A missing or short night palette reports
// "File access error." (line 765) and applies no light.
void Init_map_palettes();
// Light mode 2: the light of the current hour (taken mod 24), at once.
void Update_map_light();
// Light mode 2: mixes colours 1-191 for the light level; the screen palette
// is updated when forced or when a colour changed.
void Apply_map_light(uint16_t force);
// Once per displayed frame: after cycle_interval ticks one animation step
// (the palette's cycled ranges, the daylight, the animation phases).
void Animate_map_colours();
// Once per clock step in light mode 2: 3D maps jump to the hour's light, 2D
// maps move at most 8 levels toward it.
void Follow_daylight();
// Cycles one colour range of the map's palettes (night, day and loaded in
// light mode 2, else the loaded one) and asks for a palette update.
void Set_map_palette_range(uint16_t first, uint16_t count);
