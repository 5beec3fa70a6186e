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

// Light level by hour of day 0-23; night palette sub-file by palette
// number 1-60 (index n - 1), 0 none. (Header data: the demo data's check
// reads them too.)
inline constexpr uint16_t DaylightTable[24] = {50,  50,  50,  50,  75,  100, 125, 150, 175, 200, 200, 200,
                                    200, 200, 200, 200, 200, 175, 150, 125, 100, 75,  50,  50};

inline constexpr uint16_t NightPaletteTable[60] = {
    /*  1 */ 47, 47, 55, 48, 0, 0, 0, 0, 0, 0,
    /* 11 */ 0,  0,  0,  49, 0, 0, 0, 0, 0, 0,
    /* 21 */ 0,  0,  0,  0,  49, 0, 0, 0, 0, 0,
    /* 31 */ 0,  0,  0,  0,  0, 0, 0, 0, 0, 0,
    /* 41 */ 0,  0,  0,  0,  0, 0, 0, 0, 0, 0,
    /* 51 */ 49, 0,  0,  0,  0, 0, 0, 0, 0, 0,
};

// The night palette of palette n; 0 for none and for numbers outside 1-60.
inline uint16_t Night_palette_of(uint16_t palette) {
    return palette >= 1 && palette <= 60 ? NightPaletteTable[palette - 1] : 0;
}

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
