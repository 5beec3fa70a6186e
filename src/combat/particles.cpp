// Looks into the pixels of a COMOB's graphics: a monster broken into
// coloured particles, pixel hit tests and the largest frame.
#include <cstring>

#include "platform/gamemem.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr int kParticleLook = 2;  // Particle_graphics index of every particle
constexpr uint16_t kMonsterSide = 2;

// GFX_GetGraphicSize writes through game addresses.
uint16_t Particle_width, Particle_height;

// Multiplying as unsigned makes an overflow wrap modulo 2^32, where a signed product would be
// undefined behaviour: 65536 * 65536 gives 0.
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// A signed division as the processor's, which a rectangle wider than the
// 32-bit range could otherwise turn into a division by 0 or an overflow.
int32_t wrap_div(int32_t a, int32_t b) { return b == 0 ? 0 : int32_t(int64_t(a) / b); }

}  // namespace

// Cuts the current frame into cells and turns a cell's average colour into one COMOB at the
// matching place of the participant's rectangle. The addresses go into `list` from index 0 and the
// return value tells how many to use; no more than max - 1 are written. A participant of another
// side, or one without frame pixels, gives 0.
uint16_t Split_sprite_into_particles(uint32_t participant, int32_t step_x, int32_t step_y, uint32_t* list,
                                     int32_t max) {
    const CombatParticipant& p = *Game_ToHostAs<CombatParticipant>(participant);
    if (p.side != kMonsterSide) return 0;
    const uint32_t comob = p.comob;
    // Steps below 1 would never grow into a cell; fewer than 2 allowed
    // particles leave none, since the walk stops one short of the maximum.
    if (step_x < 1) step_x = 1;
    if (step_y < 1) step_y = 1;
    if (max < 2) return 0;
    // Once this has returned pixels, each way out below releases `graphics` exactly once, so a new
    // early return has to do the same.
    const uint32_t pixels = Get_COMOB_frame_pixels(comob);
    if (!pixels) return 0;
    const uint32_t graphics = COMOB_at(comob)->Graphics;
    uint16_t fw, fh;
    Get_COMOB_frame_size(comob, &fw, &fh);
    const int32_t w = fw, h = fh;
    int32_t left, top, right, bottom, cx, cy, cz;
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Get_participant_centre(participant, &cx, &cy, &cz);

    // Cells grow by one pixel both ways until the grid holds fewer than `max` of them. A 64 x 64
    // frame with steps of 4 and a max of 100 goes through 256, 144, 100 and 81 cells and settles
    // on 7 x 7 pixels.
    int32_t sx = step_x, sy = step_y;
    while (int64_t(w / sx) * (h / sy) >= max) sx++, sy++;
    const int32_t columns = w / sx, rows = h / sy;
    if (columns == 0 || rows == 0) {  // a frame smaller than one cell
        MEM_ReleasePointer(graphics);
        return 0;
    }
    // Zeroed first, so a size that is not filled in reads as 0 and then counts as 1 in the
    // divisions below.
    Particle_width = Particle_height = 0;
    GFX_GetGraphicSize(Particle_graphics[kParticleLook], Game_ToGame(&Particle_width),
                       Game_ToGame(&Particle_height));
    const int32_t pw = Particle_width ? Particle_width : 1, ph = Particle_height ? Particle_height : 1;
    // Particles grow with the pixels added to the requested step. For a particle 8 pixels wide and
    // a step raised from 4 to 7 this is 75 * 11 / 8 = 103; an unchanged step gives 75.
    const uint16_t size_x = uint16_t(75 * (sx - step_x + pw) / pw);
    const uint16_t size_y = uint16_t(75 * (sy - step_y + ph) / ph);
    const int32_t across = Scene_sub(right, left) / columns;
    const int32_t down = Scene_sub(bottom, top) / rows;

    const uint8_t* frame = static_cast<const uint8_t*>(Game_ToHost(pixels));
    const int32_t cell = sx * sy;
    uint16_t count = 0;
    int32_t scene_y = top;
    // The strict bounds keep a cell's pixel reads inside the frame: with 64 rows and cells 8 high,
    // the last y is 48.
    for (int32_t y = 0; y < h - sy; y += sy, scene_y = Scene_add(scene_y, down)) {
        int32_t scene_x = left;
        for (int32_t x = 0; x < w - sx; x += sx, scene_x = Scene_add(scene_x, across)) {
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t j = 0; j < sy; j++)
                for (int32_t i = 0; i < sx; i++) {
                    const uint8_t* rgb = Current_palette.colours[frame[(y + j) * w + x + i]];
                    for (int c = 0; c < 3; c++) sum[c] += rgb[c];
                }
            const uint32_t red = sum[0] / cell, green = sum[1] / cell, blue = sum[2] / cell;
            // One channel averaging 0 is enough to skip the cell, so a pure red area leaves no
            // particle either. The scene position still advances, because `continue` runs the
            // loop's increments.
            if (!red || !green || !blue) continue;
            const uint32_t colour = GFX_FindClosestColour(red, green, blue);
            const uint16_t depth = ERROR_num_errors;
            const uint32_t particle = Add_COMOB();
            if (!particle) {
                Drop_errors_since(depth);
                MEM_ReleasePointer(graphics);
                return 0;
            }
            list[count] = particle;
            COMOB& c = *COMOB_at(particle);
            c.X = scene_x;
            c.Y = scene_y;
            c.Z = cz;
            c.Draw_mode = 1;
            c.Colour = uint16_t(colour);
            c.Hotspot_X = c.Hotspot_Y = 50;
            c.Size_X = size_x;
            c.Size_Y = size_y;
            c.Graphics = Particle_graphics[kParticleLook];
            // Ends the walk at max - 1 particles: with a max of 2, the first one already returns.
            if (++count + 1 >= max) {
                MEM_ReleasePointer(graphics);
                return count;
            }
        }
    }
    MEM_ReleasePointer(graphics);
    return count;
}

uint16_t Test_COMOB_pixel_at_point(uint32_t comob, int32_t x, int32_t y) {
    if (!Check_COMOB(comob, 120, "src\\combat\\particles")) return 0;
    const uint32_t graphics = COMOB_at(comob)->Graphics;
    const uint32_t pixels = Get_COMOB_frame_pixels(comob);
    if (!pixels) return 0;
    uint16_t w, h;
    Get_COMOB_frame_size(comob, &w, &h);
    int32_t left, top, right, bottom;
    Get_COMOB_rect(comob, &left, &top, &right, &bottom);
    uint16_t hit = 0;
    // Scene Y grows upward, so `top` is the larger value. Points exactly on an edge do not hit.
    if (left < x && x < right && bottom < y && y < top) {
        // Scales the distance from the left edge to frame pixels: 500 into a rectangle 1000 wide,
        // with 50 columns, is column 25.
        const int32_t column = wrap_div(wrap_mul(Scene_sub(x, left), w), Scene_sub(right, left));
        // Both differences are negative here, so the row comes out positive: 200 below the top of
        // a rectangle 800 high, with 40 rows, gives -8000 / -800 = 10.
        const int32_t row = wrap_div(wrap_mul(Scene_sub(y, top), h), Scene_sub(bottom, top));
        // Wrapped products of huge rectangles could leave the frame.
        if (column >= 0 && column < w && row >= 0 && row < h)
            hit = static_cast<const uint8_t*>(Game_ToHost(pixels))[row * w + column] != 0;
    }
    MEM_ReleasePointer(graphics);
    return hit;
}

// The two maxima are kept apart, so the width may come from one frame and the height from another.
// When no frame could be read, the starting -1 is stored as 0xFFFF in both.
void Get_COMOB_max_frame_size(uint32_t comob, uint16_t* width, uint16_t* height) {
    int32_t widest = -1, highest = -1;
    if (Check_COMOB(comob, 140, "src\\combat\\particles")) {
        const uint32_t graphics = COMOB_at(comob)->Graphics;
        const uint32_t n = GFX_GetFrameCount(graphics);
        const uint32_t block = graphics ? MEM_ClaimPointer(graphics) : 0;
        if (block) {
            // Frames are walked only inside the block.
            const uint32_t size = MEM_GetBlockSize(graphics);
            const uint8_t* b = static_cast<const uint8_t*>(Game_ToHost(block));
            uint32_t at = 0;
            for (uint32_t k = 0; k < n && at + 6 <= size; k++) {
                const int32_t fw = Game_ReadU16(b + at), fh = Game_ReadU16(b + at + 2);
                if (fw > widest) widest = fw;
                if (fh > highest) highest = fh;
                // A frame is a 6-byte header, which starts with width and height, followed by one
                // byte per pixel: a 10 x 20 frame moves on by 206.
                at += 6 + uint32_t(fw) * uint32_t(fh);
            }
            MEM_ReleasePointer(graphics);
        }
    }
    *width = uint16_t(widest);
    *height = uint16_t(highest);
}
