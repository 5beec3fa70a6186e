// Wall overlays: loading, the static ones drawn into the textures once, and
// the composite textures of walls with animated overlays rebuilt per frame.
// Every overlay is clipped to its wall's texture, so no neighbour of the
// same buffer is touched.
#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "zk/mem.h"

namespace {

// Columns and rows of the overlay that lie on the texture.
void clipped_size(const LabOverlay& o, const LabWall& wall, uint32_t* columns, uint32_t* rows) {
    *columns = o.column >= wall.graphic_width ? 0 : std::min<uint32_t>(o.width, wall.graphic_width - o.column);
    *rows = o.row >= wall.graphic_height ? 0 : std::min<uint32_t>(o.height, wall.graphic_height - o.row);
}

// Textures are stored column by column, 256 bytes apart, so an overlay at column 3, row 10 starts
// at byte 3 * 256 + 10 = 778. An overlay wholly off the wall gets zero columns or rows and writes
// nothing.
void draw_clipped(const LabOverlay& o, const LabWall& wall, uint8_t* texture, const uint8_t* frame) {
    uint32_t columns, rows;
    clipped_size(o, wall, &columns, &rows);
    uint8_t* to = texture + uint32_t(o.column) * 256 + o.row;
    for (uint32_t i = 0; i < columns; i++)
        for (uint32_t k = 0; k < rows; k++) {
            // The source steps by the full o.height even when fewer rows are drawn; stepping by
            // the clipped count would skew every column after the first.
            const uint8_t b = frame[i * o.height + k];
            // Byte 0 is a hole in a transparent overlay and leaves the wall's pixel; in an opaque
            // one it is written like any other value.
            if (b || !o.transparent) to[i * 256 + k] = b;
        }
}

// Draws frame `frame` of overlay j of wall w into a texture.
void draw_overlay_frame(uint16_t w, uint8_t j, uint8_t* texture, uint32_t frame) {
    // Slots without a graphic have handle 0 and draw nothing.
    const uint32_t handle = Lab_overlay_handles[w][j];
    if (!handle) return;
    const LabOverlay& o = Lab_records.overlays[w][j];
    const auto* graphic = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handle));
    // Frames lie back to back at their unclipped size, so frame 2 of a 32 x 20 overlay begins at
    // byte 1280. Load_wall_overlays has checked the block's size against the frame count.
    draw_clipped(o, Lab_records.walls[w], texture, graphic + frame * o.width * o.height);
    MEM_ReleasePointer(handle);
}

}  // namespace

// All three arguments are game addresses; unlike in draw_overlay_frame, frame is the address of
// the pixels, not a frame number.
void Draw_wall_overlay(uint32_t overlay, uint32_t texture, uint32_t frame) {
    // Without a wall to clip to, the overlay may take a whole buffer line.
    LabWall whole{};
    whole.graphic_width = 0xFFFF;
    // Stops a column from running on into the next one: at row 250, an overlay 20 high draws only
    // 6 rows.
    whole.graphic_height = 256;
    LabOverlay o;
    std::memcpy(&o, Game_ToHostAs<const void>(overlay), sizeof o);
    draw_clipped(o, whole, Game_ToHostAs<uint8_t>(texture), Game_ToHostAs<const uint8_t>(frame));
}

// Returns 1 on success, or 0 after pushing a file access error. Lab_wall_count must not exceed
// LAB_MAX_WALLS, which sizes the number table.
uint16_t Load_wall_overlays() {
    // Laid out as walls times LAB_MAX_OVERLAYS so that each number lines up with its handle in
    // Lab_overlay_handles. Unused places stay zero, which the loader skips.
    uint16_t numbers[LAB_MAX_WALLS * LAB_MAX_OVERLAYS] = {};
    const uint16_t walls = Lab_wall_count;
    for (uint16_t w = 0; w < walls; w++)
        for (uint8_t j = 0; j < Lab_records.overlay_counts[w]; j++)
            numbers[w * LAB_MAX_OVERLAYS + j] = Lab_records.overlays[w][j].graphic;
    if (walls && !Load_subfiles_skipping_zero(11, uint16_t(walls * LAB_MAX_OVERLAYS), numbers, &Lab_overlay_handles[0][0])) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_OVERLAY_FILES, Lab_source_name);
        return 0;
    }
    // Every frame that will be drawn must lie in its graphic.
    for (uint16_t w = 0; w < walls; w++)
        for (uint8_t j = 0; j < Lab_records.overlay_counts[w]; j++) {
            const LabOverlay& o = Lab_records.overlays[w][j];
            const uint16_t frames = Lab_frames(o.frame_count);
            // A frame count of 0 still needs one frame, because static overlays are drawn from
            // frame 0. Three frames of 32 x 16 need 1536 bytes.
            const uint32_t need = uint32_t(frames ? frames : 1) * o.width * o.height;
            if (Lab_overlay_handles[w][j] && MEM_GetBlockSize(Lab_overlay_handles[w][j]) < need) {
                Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_OVERLAY_FILES, Lab_source_name);
                return 0;
            }
        }
    return 1;
}

// Paints into the textures in place, so the wall pixels underneath are not kept. Overlays go on in
// index order, a later one covering an earlier one where they overlap.
void Bake_static_overlays() {
    for (uint16_t w = 0; w < Lab_wall_count; w++) {
        const uint8_t kind = Wall_animation_kind[w];
        if (kind != 2 && kind != 3) continue;
        const uint16_t frames = Lab_frames(Lab_records.walls[w].frame_count);
        // Kind 2 paints only the composite slot; kind 3 paints every frame of the wall, so with 4
        // frames slots 0 to 3 each get the overlays.
        const int first = kind == 2 ? LAB_COMPOSITE_SLOT : 0;
        const int end = kind == 2 ? LAB_COMPOSITE_SLOT + 1 : frames;
        for (int s = first; s < end; s++) {
            const uint32_t slot = Wall_graphic_slots[w][s];
            uint8_t* texture = Texture_entry_pixels(slot);
            if (!texture) continue;
            const uint32_t buffer = Game_ToHostAs<TextureEntry>(slot)->handle;
            MEM_ClaimPointer(buffer);
            for (uint8_t j = 0; j < Lab_records.overlay_counts[w]; j++) draw_overlay_frame(w, j, texture, 0);
            MEM_ReleasePointer(buffer);
        }
    }
}

// Rebuilds the composite slot from the wall's current plain frame, which is only read, and then
// draws the overlays' current frames on top.
void Update_animated_walls() {
    for (uint16_t w = 0; w < Lab_wall_count; w++) {
        const uint8_t kind = Wall_animation_kind[w];
        if (kind != 4 && kind != 5) continue;
        const LabWall& wall = Lab_records.walls[w];
        const uint32_t f = Get_animation_frame(wall.flags, wall.frame_count, w) & 7;
        const uint32_t from_slot = Wall_graphic_slots[w][f];
        const uint32_t to_slot = Wall_graphic_slots[w][LAB_COMPOSITE_SLOT];
        const uint8_t* from = Texture_entry_pixels(from_slot);
        uint8_t* to = Texture_entry_pixels(to_slot);
        if (!from || !to) continue;
        const uint32_t from_buffer = Game_ToHostAs<TextureEntry>(from_slot)->handle;
        const uint32_t to_buffer = Game_ToHostAs<TextureEntry>(to_slot)->handle;
        MEM_ClaimPointer(from_buffer);
        MEM_ClaimPointer(to_buffer);
        // Kind 5 copies the whole wall picture each time. Kind 4 relies on the composite already
        // holding it and refreshes only the rectangles under the overlays.
        if (kind == 5)
            for (uint32_t c = 0; c < wall.graphic_width; c++)
                std::memcpy(to + c * 256, from + c * 256, wall.graphic_height);
        const uint8_t overlays = Lab_records.overlay_counts[w];
        // Puts plain wall back under every overlay, since the holes of a transparent one would
        // otherwise show its previous frame. This loop must finish before any drawing starts, or
        // restoring one overlay could wipe out another that overlaps it.
        for (uint8_t j = 0; j < overlays; j++) {
            const LabOverlay& o = Lab_records.overlays[w][j];
            uint32_t columns, rows;
            clipped_size(o, wall, &columns, &rows);
            const uint32_t at = uint32_t(o.column) * 256 + o.row;
            for (uint32_t i = 0; i < columns; i++) std::memcpy(to + at + i * 256, from + at + i * 256, rows);
        }
        for (uint8_t j = 0; j < overlays; j++) {
            // The last argument differs between overlays, for example 3 + 2 * 8 = 19 for overlay 3
            // of wall 2. The mask keeps the frame number within 0 to 7.
            const uint32_t g = Get_animation_frame(0, Lab_records.overlays[w][j].frame_count, uint16_t(j + w * 8)) & 7;
            draw_overlay_frame(w, j, to, g);
        }
        MEM_ReleasePointer(to_buffer);
        MEM_ReleasePointer(from_buffer);
    }
}
