// The combat scene view; see combat_view.h.
#include "src/combat/combat_view.h"

#include "platform/gamemem.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"
#include "zk/zoom.h"

// Projects scene points onto the 360 x 192 view and draws the combat COMOBs there.
// Draw_combat_scene compacts COMOB_list, puts the background, sorts the list by Z and hands the
// entries to Draw_COMOB, shadows before the rest. Draw_COMOB projects the position, claims the
// graphics, scales the frame and picks a routine by Draw_mode. The rectangle and centre functions
// answer in scene units from the same scaled size and hotspot. The clip rectangle of Screen_OPM is
// borrowed for the frame and put back afterwards.
uint32_t Combat_scene_frames = 0;

namespace {

// Half the distance between neighbouring columns: multiplied by 2 * column - 5 it puts column 0 at
// -16000, column 1 at -9600 and column 5 at 16000.
constexpr int32_t kSquareSpacingX = 3200;
constexpr int32_t kSquareSpacingZ = 6400;
// Divided by 100 this is -110, exactly COMBAT_NEAR_LIMIT, so the party's row is just near enough
// to project; at -11100 it would vanish.
constexpr int32_t kPartyRowZ = -11000;
// The puts and the pixel maps take 16-bit positions and sizes: what lies
// beyond them is far off the view and not drawn (it would wrap onto it).
constexpr int64_t kDrawLimit = 32767;

struct Size {
    uint32_t w, h;
};

// The frame's size scaled by the COMOB's percentages.
Size scaled_frame_size(uint32_t comob) {
    uint16_t w = 0, h = 0;
    // Looking up the size can change the COMOB: an illegal Frame is reported and reset to 0.
    Get_COMOB_frame_size(comob, &w, &h);
    const COMOB& c = *COMOB_at(comob);
    return Size{uint32_t(w) * c.Size_X / 100, uint32_t(h) * c.Size_Y / 100};
}

// Gives 1 when entry i is nearer than entry j, 0 for equal Z. The addresses are not checked here,
// which relies on Compact_COMOB_list having dropped illegal ones earlier in the frame.
int16_t compare_depths(int32_t i, int32_t j, uint32_t) {
    return COMOB_at(COMOB_list[i])->Z < COMOB_at(COMOB_list[j])->Z ? 1 : 0;
}

// Swaps inside COMOB_list itself, so the depth order carries over to the next frame, where an
// insertion sort has little left to move.
void swap_entries(int32_t i, int32_t j, uint32_t) {
    const uint32_t t = COMOB_list[i];
    COMOB_list[i] = COMOB_list[j];
    COMOB_list[j] = t;
}

bool nothing_to_draw(int32_t w, int32_t h, int32_t sw, int32_t sh) { return w <= 0 || h <= 0 || sw <= 0 || sh <= 0; }

// Through the zooming blitter, clipped to the map's clip rectangle.
void draw_zoomed(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh, uint32_t pixels,
                 uint32_t colour_or_table, int32_t mode) {
    OPM* o = static_cast<OPM*>(Game_ToHostChecked(map, sizeof(OPM)));
    if (!o || !(o->flags & OPM_FLAG_VALID)) return;
    GFX_SetZoomClipFromOPM(map);
    GFX_DrawZoomedSprite(x, y, o->data, pixels, w, w, h, o->bytes_per_line, sw, sh, colour_or_table, mode);
    o->flags |= OPM_FLAG_CHANGED;
}

uint32_t screen_map() { return Game_ToGame(&Screen_OPM); }

}  // namespace

int Project_scene_point(int32_t x, int32_t y, int32_t z, int32_t* screen_x, int32_t* screen_y, int32_t* depth) {
    // 64 bits, because x / 100 can reach 21,474,836, and 148 times that does not fit in 32. For x
    // = 16000, y = 0, z = 12800 the terms are 160, -83 and 128, the depth is 276 and the point
    // lands at 265, 140.
    const int64_t xp = x / 100, zp = z / 100;
    // Truncation lets z = -11099 count as -110 and pass, while -11100 is refused and leaves the
    // outputs unwritten. Past this test the depth is at least 148 - 110 = 38.
    if (zp < COMBAT_NEAR_LIMIT) return 0;
    const int64_t yp = y / 100 - COMBAT_EYE_HEIGHT;
    int64_t d = COMBAT_VIEW_SCALE + zp;
    if (d == 0) d = 1;
    *screen_x = int32_t(COMBAT_CENTRE_X + xp * COMBAT_VIEW_SCALE / d);
    *screen_y = int32_t(COMBAT_CENTRE_Y - yp * COMBAT_VIEW_SCALE / d);
    *depth = int32_t(d);
    return 1;
}

// Row 3 breaks the even spacing of 6400: it lies at -2133 instead of -6400, and row 4 at -12800
// falls behind the near limit. The party's places are 1600 apart, from -4000 to 4000. Column and
// row are not checked, and the height is left to the caller.
void Get_square_position(int16_t column, int16_t row, int32_t* x, int32_t* z) {
    if (row == -1) {
        *x = 1600 * column - 4000;
        *z = kPartyRowZ;
        return;
    }
    *x = kSquareSpacingX * (2 * column - 5);
    *z = row == 3 ? -(kSquareSpacingZ / 3) : kSquareSpacingZ * (2 - row);
}

// One scaled pixel counts as 100 scene units, and the hotspot percentages say which point of the
// frame sits at X, Y. A 40 x 60 frame with hotspot 50, 100 at 0, 0 gives left -2000, right 2000,
// top 6000 and bottom 0.
void Get_COMOB_rect(uint32_t comob, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (!Check_COMOB(comob, 96, Comobs_source_name)) {
        *left = 0, *top = 0, *right = 100, *bottom = -100;
        return;
    }
    const Size s = scaled_frame_size(comob);
    const COMOB& c = *COMOB_at(comob);
    *left = Scene_sub(c.X, int32_t(100 * (s.w * c.Hotspot_X / 100)));
    *top = Scene_add(c.Y, int32_t(100 * (s.h * c.Hotspot_Y / 100)));
    *right = Scene_add(*left, int32_t(100 * s.w));
    *bottom = Scene_sub(*top, int32_t(100 * s.h));
}

void Get_participant_rect(uint32_t participant, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    const CombatParticipant& p = *Participant_at(participant);
    if (p.side != SIDE_PARTY) {
        Get_COMOB_rect(p.comob, left, top, right, bottom);
        return;
    }
    int32_t x = 0, z = 0;
    Get_square_position(int16_t(p.column), -1, &x, &z);
    *left = x - 2500, *top = 10500, *right = x + 2500, *bottom = 5500;
}

void Get_participant_centre(uint32_t participant, int32_t* x, int32_t* y, int32_t* z) {
    const CombatParticipant& p = *Participant_at(participant);
    if (p.side == SIDE_PARTY) {
        // 8000 is the middle of the party box in Get_participant_rect, 5500 to 10500. One unit
        // beyond the row, z / 100 truncates to -109, just inside the near limit.
        Get_square_position(int16_t(p.column), -1, x, z);
        *y = 8000;
        *z = kPartyRowZ + 1;
        return;
    }
    if (!p.comob) {
        // A monster without a display (fled, or its creation failed): its
        // square on the ground, or the origin off the field.
        *x = *y = *z = 0;
        if (On_field(p)) Get_square_position(int16_t(p.column), int16_t(p.row), x, z);
        return;
    }
    if (!Check_COMOB(p.comob, 129, Comobs_source_name)) {
        *x = *y = *z = 0;
        return;
    }
    // From the hotspot to the top left corner, then half the width right and a quarter of the
    // height down: a 40 x 60 frame with hotspot 50, 100 at 0, 0 gives x = 0 and y = 6000 - 1500 =
    // 4500.
    const Size s = scaled_frame_size(p.comob);
    const COMOB& c = *COMOB_at(p.comob);
    *x = Scene_add(Scene_sub(c.X, int32_t(100 * (s.w * c.Hotspot_X / 100))), int32_t(50 * s.w));
    *y = Scene_sub(Scene_add(c.Y, int32_t(100 * (s.h * c.Hotspot_Y / 100))), int32_t(25 * s.h));
    *z = Scene_sub(c.Z, 1);
}

void Get_square_target_point(uint16_t column, uint16_t row, int32_t* x, int32_t* y, int32_t* z) {
    // The bounds come first because they index Battlefield. A row of -1 arrives as 65535, finds no
    // occupant and becomes -1 again in the cast below, which selects the party's places.
    const uint32_t occupant =
        column < COMBAT_COLUMNS && row < COMBAT_ROWS ? Battlefield[row * COMBAT_COLUMNS + column].participant : 0;
    if (occupant) {
        Get_participant_centre(occupant, x, y, z);
        return;
    }
    Get_square_position(int16_t(column), int16_t(row), x, z);
    *y = 0;
}

void Draw_COMOB_plain(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                      uint32_t pixels) {
    if (nothing_to_draw(w, h, sw, sh)) return;
    if (sw == w && sh == h)
        GFX_PutMaskedBlock(map, x, y, w, h, pixels);
    else
        draw_zoomed(map, x, y, w, h, sw, sh, pixels, 0, 0);
}

void Draw_COMOB_one_colour(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                           uint32_t pixels, uint32_t colour) {
    if (nothing_to_draw(w, h, sw, sh)) return;
    if (sw == w && sh == h)
        GFX_PutSilhouette(map, x, y, w, h, pixels, colour);
    else
        draw_zoomed(map, x, y, w, h, sw, sh, pixels, colour, 1);
}

void Draw_COMOB_through_table_2(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                                uint32_t pixels, uint32_t table) {
    if (nothing_to_draw(w, h, sw, sh)) return;
    // The blitter's mode numbers cross those of Draw_mode: 3 here serves Draw_mode 2, and 2 serves
    // Draw_mode 3. This routine zooms even at natural size.
    draw_zoomed(map, x, y, w, h, sw, sh, pixels, table, 3);
}

void Draw_COMOB_through_table(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                              uint32_t pixels, uint32_t table) {
    if (nothing_to_draw(w, h, sw, sh)) return;
    if (sw == w && sh == h)
        GFX_PutShadowBlock(map, x, y, w, h, pixels, table);
    else
        draw_zoomed(map, x, y, w, h, sw, sh, pixels, table, 2);
}

void Draw_COMOB_blended(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                        uint32_t pixels, uint32_t table) {
    if (nothing_to_draw(w, h, sw, sh)) return;
    draw_zoomed(map, x, y, w, h, sw, sh, pixels, table, 4);
}

void Draw_COMOB(uint32_t comob) {
    if (!Check_COMOB(comob, 203, Comobs_source_name)) return;
    COMOB& c = *COMOB_at(comob);
    if (c.Flags & COMOB_HIDDEN) return;
    int32_t px = 0, py = 0, depth = 1;
    if (!Project_scene_point(c.X, c.Y, c.Z, &px, &py, &depth)) return;
    if (px < -kDrawLimit || px > kDrawLimit || py < -kDrawLimit || py > kDrawLimit) return;
    const uint32_t map = screen_map();
    if (c.Draw_mode == 5) {
        OPM_SetPixel(map, px, py, c.Colour & 0xFF);
        return;
    }
    if (c.Draw_mode == 6) {
        OPM_FillBox(map, px, py, 2, 2, c.Colour & 0xFF);
        return;
    }
    // Keeps unknown modes from the default case below, which can then take 4, 7 and 8 as the
    // remaining values.
    if (c.Draw_mode > 8) return;

    const uint32_t graphics = c.Graphics;
    const COMOBFrame f = Find_COMOB_frame(c, MEM_ClaimPointer(graphics), 220);
    // Percentage first, then perspective, both rounding down: width 40 at 50 percent is 20, and at
    // depth 296 it becomes 20 * 148 / 296 = 10.
    const int64_t sw = int64_t(uint32_t(f.width) * c.Size_X / 100) * COMBAT_VIEW_SCALE / depth;
    const int64_t sh = int64_t(uint32_t(f.height) * c.Size_Y / 100) * COMBAT_VIEW_SCALE / depth;
    if (f.pixels && sw > 0 && sh > 0 && sw <= kDrawLimit && sh <= kDrawLimit) {
        const int32_t x = px - int32_t(sw * c.Hotspot_X / 100), y = py - int32_t(sh * c.Hotspot_Y / 100);
        const int32_t w = f.width, h = f.height, zw = int32_t(sw), zh = int32_t(sh);
        switch (c.Draw_mode) {
            case 0:
                Draw_COMOB_plain(map, x, y, w, h, zw, zh, f.pixels);
                break;
            case 1:
                Draw_COMOB_one_colour(map, x, y, w, h, zw, zh, f.pixels, c.Colour & 0xFF);
                break;
            case 2:
            case 3: {
                // Without a handle the offset is the table's own address.
                const uint32_t tables = c.Colour_table;
                const uint32_t base = tables ? MEM_ClaimPointer(tables) : 0;
                // The 256 bytes must lie inside the block; the 64-bit sum keeps a huge offset from
                // wrapping past the test. Without a handle there is no size to test against.
                const bool fits = !tables || (base && uint64_t(c.Colour_table_offset) + 256 <= MEM_GetBlockSize(tables));
                if (fits) {
                    const uint32_t table = base + c.Colour_table_offset;
                    if (c.Draw_mode == 2)
                        Draw_COMOB_through_table_2(map, x, y, w, h, zw, zh, f.pixels, table);
                    else
                        Draw_COMOB_through_table(map, x, y, w, h, zw, zh, f.pixels, table);
                }
                if (tables) MEM_ReleasePointer(tables);
                break;
            }
            default: {
                const uint32_t offset = c.Draw_mode == 4 ? 0 : c.Draw_mode == 7 ? BLEND_TABLE_SIZE : 2 * BLEND_TABLE_SIZE;
                const uint32_t tables = Transparency_tables;
                const uint32_t base = MEM_ClaimPointer(tables);
                // With a block of just 65,536 bytes mode 4 draws, while modes 7 and 8 draw
                // nothing.
                if (base && uint64_t(offset) + BLEND_TABLE_SIZE <= MEM_GetBlockSize(tables))
                    Draw_COMOB_blended(map, x, y, w, h, zw, zh, f.pixels, base + offset);
                MEM_ReleasePointer(tables);
                break;
            }
        }
    }
    // Reached after a failed frame lookup too, so the claim above is matched by one release.
    MEM_ReleasePointer(graphics);
}

void Draw_combat_scene() {
    Combat_scene_frames++;
    // Comes first: it activates COMOBs added since the last frame and sets the COMOB_drawn_count
    // read below.
    Compact_COMOB_list();
    OPM& screen = Screen_OPM;
    const int16_t clip[4] = {screen.clip_x, screen.clip_y, screen.clip_width, screen.clip_height};
    screen.clip_x = 0;
    screen.clip_y = 0;
    screen.clip_width = int16_t(COMBAT_VIEW_WIDTH);
    screen.clip_height = int16_t(COMBAT_VIEW_HEIGHT);

    // A background shorter than the view is not drawn.
    const uint32_t background = Combat_background_data;
    const uint32_t pixels = MEM_ClaimPointer(background);
    if (pixels && MEM_GetBlockSize(background) >= uint32_t(COMBAT_VIEW_WIDTH * COMBAT_VIEW_HEIGHT))
        GFX_PutBlock(screen_map(), 0, 0, COMBAT_VIEW_WIDTH, COMBAT_VIEW_HEIGHT, pixels);
    MEM_ReleasePointer(background);

    const uint16_t n = COMOB_drawn_count;
    if (n) GFX_InsertionSort(&swap_entries, &compare_depths, n, 0);
    // Two passes over the sorted list: shadows go first whatever their depth, so that a near
    // shadow is not drawn over a figure behind it.
    for (uint16_t i = 0; i < n; i++)
        if (Check_COMOB(COMOB_list[i], 282, Comobs_source_name) && (COMOB_at(COMOB_list[i])->Owned & OWNED_SHADOW))
            Draw_COMOB(COMOB_list[i]);
    for (uint16_t i = 0; i < n; i++)
        if (Check_COMOB(COMOB_list[i], 285, Comobs_source_name) && !(COMOB_at(COMOB_list[i])->Owned & OWNED_SHADOW))
            Draw_COMOB(COMOB_list[i]);

    screen.clip_x = clip[0];
    screen.clip_y = clip[1];
    screen.clip_width = clip[2];
    screen.clip_height = clip[3];

    if (int16_t(DebugLevel) > 0) {
        const uint32_t status = Game_ToGame(&Status_area_OPM);
        OPM_FillBox(status, 181, 3, 100, 44, 192);
        TEXT_PrintFormatted(status, 182, 4, "COMOBs : %u", unsigned(COMOB_drawn_count));
        TEXT_PrintFormatted(status, 182, 14, "Behaviours : %u", unsigned(Behaviour_count));
    }
}
