// Map palette, daylight and colour animation; see map_palette.h.
#include "src/map/map_palette.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"

PaletteRecord Map_day_palette = {256, {}};
PaletteRecord Map_night_palette = {256, {}};

namespace {

const char kSource[] = "src\\map\\map";
constexpr uint16_t kFileAccessError = 4;
constexpr uint32_t kMapColours = 192;

uint16_t hour_light() {
    return DaylightTable[GameState.hour % 24];
}

// Copies just the first 192 colours; the other entries of the target keep what they held.
void copy_map_colours(PaletteRecord& to) {
    for (uint32_t i = 0; i < kMapColours; i++) std::memcpy(to.colours[i], Current_palette.colours[i], 3);
}

// The lab data's three shading values (0, 0, 0 without lab data).
void lab_shade_values(uint16_t values[3]) {
    values[0] = values[1] = values[2] = 0;
    if (!Lab_data_handle) return;
    const uint32_t address = MEM_ClaimPointer(Lab_data_handle);
    if (!address) return;
    const uint32_t size = MEM_GetBlockSize(Lab_data_handle);
    // Blocks shorter than 18 bytes leave the three values at 0.
    if (const auto* lab = static_cast<const uint8_t*>(Game_ToHostChecked(address, size)); lab && size >= 18)
        for (int i = 0; i < 3; i++) values[i] = Game_ReadU16(lab + LAB_SHADE_VALUES_OFFSET + 2 * i);
    MEM_ReleasePointer(Lab_data_handle);
}

// The night colours: the first 576 bytes of sub-file n as 192 triplets.
// False (nothing changed) when it is missing or shorter.
bool load_night_palette(uint16_t n) {
    // The sub-file is only needed for the copy: its block is freed whether or not the data was
    // usable.
    const uint32_t handle = Load_subfile(PALETTE_FILE_TYPE, n);
    if (!handle) return false;
    bool ok = false;
    const uint32_t size = MEM_GetBlockSize(handle);
    if (const uint32_t address = MEM_ClaimPointer(handle)) {
        const auto* data = static_cast<const uint8_t*>(Game_ToHostChecked(address, size));
        if (data && size >= 3 * kMapColours) {
            for (uint32_t i = 0; i < kMapColours; i++) std::memcpy(Map_night_palette.colours[i], data + 3 * i, 3);
            ok = true;
        }
        MEM_ReleasePointer(handle);
    }
    MEM_FreeMemory(handle);
    return ok;
}

}  // namespace

void Load_map_palette() {
    Init_map_palettes();
    Push_mouse_pointer(0);
}

// Takes the loaded palette as the day colours. In daylight maps the night colours come from a
// second palette, or equal the day colours when there is none; in other maps both are the same. If
// the map palette fails to load, both records stay as they were, and if the night palette fails,
// no light is applied here.
void Init_map_palettes() {
    if (!Load_palette(MapInfo.palette)) return;
    Map_day_palette.count = 256;
    Map_night_palette.count = 256;
    if (MapInfo.light_mode == MAP_LIGHT_MODE_DAYLIGHT) {
        const uint16_t night = Night_palette_of(MapInfo.palette);
        copy_map_colours(Map_day_palette);
        if (night) {
            if (!load_night_palette(night)) {
                Push_game_error(kFileAccessError, 765, kSource);
                return;
            }
        } else {
            copy_map_colours(Map_night_palette);
        }
        Update_map_light();
        return;
    }
    copy_map_colours(Map_day_palette);
    copy_map_colours(Map_night_palette);
    if (MapInfo.is_3d) {
        uint16_t v[3];
        lab_shade_values(v);
        Update_3D_shade_after_light(v[0], v[1], v[2]);
    }
}

void Update_map_light() {
    if (MapInfo.light_mode != MAP_LIGHT_MODE_DAYLIGHT) return;
    MapInfo.light_level = hour_light();
    // Cleared before the palette is rebuilt, as Follow_daylight does for 3D maps.
    shading_valid = 0;
    Apply_map_light(1);
}

// Rebuilds the colours from two light ranges that meet at 100: below it black and night are
// blended, from it on night and day. Level 40 blends black and night with weight 40; level 150
// blends night and day with weight 50. Colour 0 is left out of both blends.
void Apply_map_light(uint16_t force) {
    if (MapInfo.light_mode != MAP_LIGHT_MODE_DAYLIGHT) return;
    uint16_t v[3] = {0, 0, 0};
    // Below level 100 the shade values stay 0, so the lab data only counts from level 100 on.
    if (MapInfo.is_3d && MapInfo.light_level > 99) lab_shade_values(v);
    int changed;
    if (MapInfo.light_level < 100) {
        // On the game stack: Blend_palettes takes game addresses.
        PaletteRecord black;
        std::memset(&black, 0, sizeof black);
        black.count = 256;
        changed = Blend_palettes(1, kMapColours - 1, MapInfo.light_level, Game_ToGame(&black),
                                 Game_ToGame(&Map_night_palette));
    } else {
        changed = Blend_palettes(1, kMapColours - 1, uint16_t(MapInfo.light_level - 100),
                                 Game_ToGame(&Map_night_palette), Game_ToGame(&Map_day_palette));
    }
    // With force the palette and shading are refreshed even when the blend reports no change.
    if (!force && !changed) return;
    Update_palette();
    if (MapInfo.is_3d) Update_3D_shade_after_light(v[0], v[1], v[2]);
}

void Animate_map_colours() {
    const uint32_t now = timer_value;
    const uint32_t last = MapInfo.cycle_last_tick;
    // The distance is taken either way round, so a timer that has been set back does not give a
    // huge step.
    const uint16_t d = uint16_t(now >= last ? now - last : last - now);
    // The extra 1 moves the phase on even when no tick has passed since the last call.
    MapInfo.cycle_phase = uint16_t(MapInfo.cycle_phase + d + 1);
    MapInfo.cycle_last_tick = now;
    if (MapInfo.cycle_phase > 32000) MapInfo.cycle_phase -= 32000;
    // An interval of 0 stands for 5 as in the map header; it must never
    // reach the loop below.
    const uint16_t interval = MapInfo.cycle_interval ? MapInfo.cycle_interval : 5;
    // The daylight and animation calls below share this gate, so they too run only when the colour
    // cycle is due.
    if (interval >= MAP_CYCLE_INTERVAL_OFF || MapInfo.cycle_phase <= interval) return;
    Cycle_palette_ranges();
    Follow_daylight();
    Update_animation_phases();
    while (MapInfo.cycle_phase > interval) MapInfo.cycle_phase -= interval;
}

// Acts once per time step, remembered in daylight_step_seen. A 3D map jumps straight to the light
// of the hour, while a 2D map nears it by at most 8 levels a step: from 60 to 100 takes five
// steps.
void Follow_daylight() {
    if (MapInfo.light_mode != MAP_LIGHT_MODE_DAYLIGHT || Time_step_of_day == MapInfo.daylight_step_seen) return;
    MapInfo.daylight_step_seen = Time_step_of_day;
    const uint16_t target = hour_light();
    if (MapInfo.is_3d) {
        if (target == MapInfo.light_level) return;
        shading_valid = 0;
        MapInfo.light_level = target;
        Apply_map_light(0);
        return;
    }
    // The signed cast lets the light fall as well as rise: target 80 at level 100 gives -20, so a
    // step of -8.
    const int16_t diff = int16_t(target - MapInfo.light_level);
    if (diff == 0) return;
    const int16_t step = diff > -8 && diff < 8 ? diff : (diff < 0 ? -8 : 8);
    MapInfo.light_level = uint16_t(MapInfo.light_level + step);
    Apply_map_light(0);
}

// Turns the colours of the range in the current palette. In daylight maps the night and day
// records must turn with it, because Apply_map_light blends from them and would otherwise bring
// back the old order.
void Set_map_palette_range(uint16_t first, uint16_t count) {
    if (MapInfo.light_mode == MAP_LIGHT_MODE_DAYLIGHT) {
        Cycle_palette_colours(Game_ToGame(&Map_night_palette), first, count);
        Cycle_palette_colours(Game_ToGame(&Map_day_palette), first, count);
    }
    Cycle_palette_colours(Game_ToGame(&Current_palette), first, count);
    Palette_changed = 1;
}
