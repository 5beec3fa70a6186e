// Steps that the travelling column (class 3 spell 4) and the whirling
// columns (class 3 spell 6) share: the light blue tables of the head halos,
// the strike that flashes on a target, the palette flash of a hit and the
// damage of a hit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "spells/spell_steps.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "zk/error.h"
#include "zk/mem.h"

// The halos' tint, the strike's look and the flash of a hit.
constexpr uint16_t COLUMN_TINT_RED = 180, COLUMN_TINT_GREEN = 180, COLUMN_TINT_BLUE = 255;
constexpr uint16_t COLUMN_STRIKE_LIFETIME = 40;
constexpr int32_t COLUMN_STRIKE_HEIGHT_DIVISOR = 16000, COLUMN_STRIKE_HEIGHT_FACTOR = 150;
constexpr int16_t COLUMN_STRIKE_STEP_X = -1600, COLUMN_STRIKE_STEP_Y = -200, COLUMN_STRIKE_END = 2;
constexpr int32_t COLUMN_FLASH_TICKS = 8, COLUMN_FLASH_PEAK = 50;
constexpr int32_t COLUMN_FLASH_RED = 160, COLUMN_FLASH_GREEN = 160, COLUMN_FLASH_BLUE = 255;
constexpr uint16_t COLUMN_START_SAMPLE = 239, COLUMN_STRIKE_SAMPLE = 235;
constexpr uint16_t COLUMN_GRAPHICS = 55, COLUMN_HEAD_GRAPHICS = 36, COLUMN_STRIKE_GRAPHICS = 33;

// A 256-byte table of the palette's colours mixed `percentage` towards the
// halos' light blue; 0 with the allocation's error entries dropped.
inline uint32_t Build_column_table(uint16_t percentage) {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t table = MEM_AllocDefault(256);
    if (!table) {
        Drop_errors_since(depth);
        return 0;
    }
    Build_blend_table(MEM_ClaimPointer(table), 0, 256, COLUMN_TINT_RED, COLUMN_TINT_GREEN, COLUMN_TINT_BLUE,
                      percentage);
    MEM_ReleasePointer(table);
    return table;
}

// A COMOB at (x, y, z) showing frame 0 of `graphics` and running through
// all its frames; 0 after error 12 (left on the stack).
inline uint32_t Add_column_object(int32_t x, int32_t y, int32_t z, uint16_t mode, uint16_t hotspot_y, uint16_t size_x,
                                 uint16_t size_y, uint32_t graphics) {
    const uint32_t comob = Add_COMOB();
    if (!comob) return 0;
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    c.Draw_mode = mode;
    c.Hotspot_X = 50;
    c.Hotspot_Y = hotspot_y;
    c.Size_X = size_x;
    c.Size_Y = size_y;
    c.Graphics = graphics;
    c.Frame = 0;
    c.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));
    return comob;
}

// A copy of the head, larger by `growth` points, drawn through the table;
// 0 when the pool refuses the copy (its entry dropped). The copy takes a
// load of its own of each handle the head owns.
inline uint32_t Add_column_halo(uint32_t head, uint16_t growth, uint32_t table) {
    const uint16_t depth = ERROR_num_errors;
    const uint32_t halo = Duplicate_COMOB(head);
    if (!halo) {
        Drop_errors_since(depth);
        return 0;
    }
    COMOB& h = *COMOB_at(halo);
    h.Size_X = uint16_t(h.Size_X + growth);
    h.Size_Y = uint16_t(h.Size_Y + growth);
    h.Draw_mode = 3;
    h.Colour_table = table;
    h.Colour_table_offset = 0;
    return halo;
}

// The strike on a target at (x, y, z): graphics 33 as tall as the target's
// rectangle x 150 / 16000 percent, narrowing fast and shortening slowly
// until it deletes itself. `owned`: the handle is the strike's from the
// call on, freed with it (or at once when no strike comes of it). 0 after
// error 12 or 14 (left on the stack; a strike without its behaviour is
// deleted again).
inline uint32_t Add_column_strike(uint32_t participant, int32_t x, int32_t y, int32_t z, uint32_t graphics,
                                  bool owned) {
    int32_t left, top, right, bottom;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    const uint16_t size =
        uint16_t(Scale_32(Scene_sub(top, bottom), COLUMN_STRIKE_HEIGHT_FACTOR, COLUMN_STRIKE_HEIGHT_DIVISOR));
    const uint32_t strike = Add_column_object(x, y, z, 8, 50, size, size, graphics);
    if (!strike) {
        if (owned) MEM_FreeMemory(graphics);
        return 0;
    }
    COMOB& c = *COMOB_at(strike);
    c.Lifetime = COLUMN_STRIKE_LIFETIME;
    if (owned) c.Owned |= OWNED_GRAPHICS;
    ScaleThenDeleteState* s = Attach_behaviour<ScaleThenDeleteState>(strike, 0, &Behave_scale_then_delete);
    if (!s) {
        Delete_COMOB(strike);
        return 0;
    }
    s->Step_X = COLUMN_STRIKE_STEP_X;
    s->Step_Y = COLUMN_STRIKE_STEP_Y;
    s->End_X = s->End_Y = COLUMN_STRIKE_END;
    return strike;
}

// The light blue flash of a hit on the COMOB that carries it; false after
// error 14 (left on the stack).
inline bool Flash_column_hit(uint32_t carrier) {
    PaletteFlashState* f = Attach_behaviour<PaletteFlashState>(carrier, 0, &Behave_palette_flash);
    if (!f) return false;
    f->Duration = COLUMN_FLASH_TICKS;
    f->Red = COLUMN_FLASH_RED;
    f->Green = COLUMN_FLASH_GREEN;
    f->Blue = COLUMN_FLASH_BLUE;
    f->Peak = COLUMN_FLASH_PEAK;
    return true;
}

// The damage of factor k at passed strength r: r x k / 100, at least 1.
inline uint16_t Column_damage(uint16_t passed, int32_t factor) {
    return uint16_t(std::max<int32_t>(1, int32_t(passed) * factor / 100));
}
