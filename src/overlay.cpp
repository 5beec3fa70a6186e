// Overlay objects: slots, drawing and restoring around the display refresh,
// animation and the two built-in movements.
#include "src/overlay.h"

#include <cmath>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/fpu.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/ui/ui_services.h"
#include "zk/basemem.h"
#include "zk/mem.h"
#include "zk/opm.h"

// Draws pictures from a fixed slot table over the current pixel map, first copying the pixels they
// will cover into a block the slot owns, and later puts those pixels back. A slot is live by its
// in-use flag alone. Movements are update callbacks: a start function fills the slot's motion
// record and stores a routine id, and the update pass then shifts the position before the next
// draw. Between a draw and its restore, nothing may move, resize, add or remove an object or
// change the hide count, or the wrong pixels are put back.
OverlayObject GFX_overlays[OVERLAY_SLOTS];
// Read as a throw or as a straight move depending on the callback installed; starting one movement
// overwrites the numbers of the other.
OverlayMotion GFX_overlay_motion[OVERLAY_SLOTS];
uint16_t GFX_overlay_hide_count = 0;

namespace {

// The object in a slot that is in use, or null (also for a bad slot number).
OverlayObject* in_use(uint32_t slot) {
    if (slot >= OVERLAY_SLOTS) return nullptr;
    OverlayObject* o = &GFX_overlays[slot];
    return (o->flags & OVERLAY_FLAG_IN_USE) ? o : nullptr;
}

// Zeroing the handle along with the free lets a second call find nothing, so the block is not
// freed twice.
void free_background(OverlayObject* o) {
    if (o->background) MEM_FreeMemory(o->background);
    o->background = 0;
}

// Where the object lies on the screen this frame (16-bit sums).
void position(const OverlayObject* o, uint32_t point, int16_t* x, int16_t* y) {
    *x = o->x;
    *y = o->y;
    // With the pointer at x 300 and an offset of -8, the object lies at 292. When the point cannot
    // be read, the offsets themselves serve as screen coordinates.
    if (!(o->flags & OVERLAY_FLAG_RELATIVE)) return;
    const uint8_t* p = static_cast<const uint8_t*>(Game_ToHostChecked(point, 4));
    if (!p) return;
    *x = int16_t(Game_ReadU16(p) + o->x);
    *y = int16_t(Game_ReadU16(p + 2) + o->y);
}

void save_background(const OverlayObject* o, int16_t x, int16_t y) {
    if (!o->background) return;
    const uint32_t buffer = MEM_ClaimPointer(o->background);
    // The block is the object's size unless a failed resize left it smaller.
    if (buffer && MEM_GetBlockSize(o->background) >= uint32_t(o->width) * o->height)
        GFX_GetBlock(Current_OPM, x, y, o->width, o->height, buffer);
    MEM_ReleasePointer(o->background);
}

void restore_background(const OverlayObject* o, int16_t x, int16_t y) {
    if (!o->background) return;
    const uint32_t buffer = MEM_ClaimPointer(o->background);
    if (buffer && MEM_GetBlockSize(o->background) >= uint32_t(o->width) * o->height)
        GFX_PutBlock(Current_OPM, x, y, o->width, o->height, buffer);
    MEM_ReleasePointer(o->background);
}

void draw(const OverlayObject* o, int16_t x, int16_t y) {
    const uint64_t frame_size = uint64_t(o->width) * o->height;
    uint32_t source = 0;
    // This claim is paired with the release after the switch, so a new draw type must leave by
    // break, not by return.
    if (o->graphics) {
        const uint32_t base = MEM_ClaimPointer(o->graphics);
        // A 16 x 16 object at offset 100 showing frame 2 starts at 100 + 2 * 256 = 612 and needs a
        // block of at least 868 bytes. The 64-bit sums keep a large offset from wrapping round and
        // passing the test.
        const uint64_t start = uint64_t(o->graphics_offset) + uint64_t(o->current_frame) * frame_size;
        // The current frame must lie inside the graphics block.
        if (base && start + frame_size <= MEM_GetBlockSize(o->graphics)) source = uint32_t(base + start);
    } else if (o->graphics_offset) {
        // Without a handle the offset is the game address of frame 0 (pictures
        // in the program's static data).
        const uint64_t start = uint64_t(o->graphics_offset) + uint64_t(o->current_frame) * frame_size;
        if (start + frame_size <= 0xFFFFFFFFu && Game_ToHostChecked(uint32_t(start), uint32_t(frame_size)))
            source = uint32_t(start);
    } else {
        // Box and recolour use no picture data, yet they too draw nothing unless a handle or a
        // nonzero offset is set.
        return;
    }
    const uint32_t map = Current_OPM;
    const int32_t w = o->width, h = o->height;
    switch (o->draw_type) {
        case OVERLAY_DRAW_MASKED:
            if (source) GFX_PutMaskedBlock(map, x, y, w, h, source);
            break;
        case OVERLAY_DRAW_OPAQUE:
            if (source) GFX_PutBlock(map, x, y, w, h, source);
            break;
        case OVERLAY_DRAW_SILHOUETTE:
            if (source) GFX_PutSilhouette(map, x, y, w, h, source, o->colour & 0xFF);
            break;
        case OVERLAY_DRAW_BOX: OPM_FillBox(map, x, y, w, h, o->colour & 0xFF); break;
        case OVERLAY_DRAW_SHADOW:
            if (source) GFX_PutShadowBlock(map, x, y, w, h, source, o->colour);
            break;
        case OVERLAY_DRAW_RECOLOUR: GFX_RecolourBox(map, x, y, w, h, o->colour); break;
        default: break;
    }
    if (o->graphics) MEM_ReleasePointer(o->graphics);
}

void animate(OverlayObject* o) {
    if (o->frames <= 1) return;
    // With two frames ping-pong and the plain loop give the same sequence, so fewer than three
    // frames take the loop.
    if (!(o->flags & OVERLAY_FLAG_PINGPONG) || o->frames < 3) {
        o->current_frame = uint16_t(o->current_frame + 1 >= o->frames ? 0 : o->current_frame + 1);
        return;
    }
    if (!(o->flags & OVERLAY_FLAG_BACKWARDS)) {
        // At either end the step goes straight to the neighbouring frame, so end frames are not
        // shown twice: four frames run 0 1 2 3 2 1 0 1.
        if (o->current_frame >= o->frames - 1) {
            o->current_frame = uint16_t(o->frames - 2);
            o->flags |= OVERLAY_FLAG_BACKWARDS;
        } else {
            o->current_frame++;
        }
    } else {
        if (o->current_frame == 0) {
            o->current_frame = 1;
            o->flags &= uint16_t(~OVERLAY_FLAG_BACKWARDS);
        } else {
            o->current_frame--;
        }
    }
}

void end_movement(OverlayObject* o) {
    o->flags &= uint16_t(~OVERLAY_FLAG_MOVING);
    o->update = 0;
}

}  // namespace

void GFX_ResetOverlays() {
    for (OverlayObject& o : GFX_overlays) {
        if (!(o.flags & OVERLAY_FLAG_IN_USE)) continue;
        o.flags &= uint16_t(~OVERLAY_FLAG_IN_USE);
        free_background(&o);
    }
    GFX_overlay_hide_count = 0;
}

void GFX_HideOverlays() {
    // Hides nest, and the objects reappear when as many shows have followed. Stopping at 0xFFFF
    // keeps the count from wrapping to 0, which would show them.
    if (GFX_overlay_hide_count != 0xFFFF) GFX_overlay_hide_count++;
}

void GFX_ShowOverlays() {
    if (GFX_overlay_hide_count != 0) GFX_overlay_hide_count--;
}

uint16_t GFX_AddOverlay(uint32_t description) {
    if (!Game_ToHostChecked(description, sizeof(OverlayObject))) return OVERLAY_NO_SLOT;
    for (uint16_t i = 0; i < OVERLAY_SLOTS; i++) {
        OverlayObject* o = &GFX_overlays[i];
        if (o->flags & OVERLAY_FLAG_IN_USE) continue;
        // The copy replaces the whole record, so flags and update callback come from the
        // description, while slot, frame and background must be set after it.
        BASEMEM_CopyMem(description, Game_ToGame(o), sizeof(OverlayObject));
        o->slot = i;
        o->current_frame = 0;
        o->background = MEM_AllocDefault(uint32_t(o->width) * o->height);
        // Without its background block the object could not be taken off
        // the screen again: the slot stays free.
        if (!o->background) {
            o->flags &= uint16_t(~OVERLAY_FLAG_IN_USE);
            return OVERLAY_NO_SLOT;
        }
        o->flags |= OVERLAY_FLAG_IN_USE;
        return i;
    }
    return OVERLAY_NO_SLOT;
}

void GFX_ChangeOverlay(uint16_t slot, uint32_t description) {
    OverlayObject* o = in_use(slot);
    if (!o || !Game_ToHostChecked(description, sizeof(OverlayObject))) return;
    // The old record is kept because the copy overwrites the background handle, which would
    // otherwise be lost. A running movement does not survive by itself: its flag and callback are
    // replaced by the description's.
    const OverlayObject old = *o;
    BASEMEM_CopyMem(description, Game_ToGame(o), sizeof(OverlayObject));
    o->slot = old.slot;
    o->current_frame = old.current_frame;
    o->background = old.background;
    o->flags |= OVERLAY_FLAG_IN_USE;
    // The animation carries on where it was unless the new picture has too few frames; with a
    // frame count of 0 this also gives frame 0.
    if (o->current_frame >= o->frames) o->current_frame = 0;
    if ((o->width != old.width || o->height != old.height) && o->background)
        MEM_ReallocMemory(o->background, uint32_t(o->width) * o->height);
}

void GFX_RemoveOverlay(uint16_t slot) {
    OverlayObject* o = in_use(slot);
    if (!o) return;
    o->flags &= uint16_t(~OVERLAY_FLAG_IN_USE);
    free_background(o);
}

void GFX_SetOverlayPosition(uint16_t slot, int16_t x, int16_t y) {
    // Only the slot number is checked. Writing to a free slot has no lasting effect, since adding
    // an object overwrites the record.
    if (slot >= OVERLAY_SLOTS) return;
    GFX_overlays[slot].x = x;
    GFX_overlays[slot].y = y;
}

void GFX_UpdateOverlays() {
    for (uint32_t i = 0; i < OVERLAY_SLOTS; i++) {
        // The slot is tested when its turn comes, so a callback may remove its own object or a
        // later one during the pass.
        OverlayObject* o = in_use(i);
        if (!o || !o->update) continue;
        if (OverlayUpdate* fn = Game_RoutinePtr<OverlayUpdate>(o->update)) fn(i, Game_ToGame(o));
    }
}

void GFX_DrawOverlays(uint32_t point) {
    if (GFX_overlay_hide_count) return;
    for (uint32_t i = 0; i < OVERLAY_SLOTS; i++) {
        OverlayObject* o = in_use(i);
        if (!o) continue;
        int16_t x, y;
        position(o, point, &x, &y);
        // Saving must come before drawing, or the object's own pixels would be kept as background.
        // Lower slots are drawn first, so a later object saves, and lies above, the earlier ones.
        // Animating last lets a new object show frame 0 first.
        save_background(o, x, y);
        draw(o, x, y);
        animate(o);
    }
}

void GFX_RestoreOverlayBackgrounds(uint32_t point) {
    if (GFX_overlay_hide_count) return;
    for (int i = OVERLAY_SLOTS - 1; i >= 0; i--) {
        OverlayObject* o = in_use(uint32_t(i));
        if (!o) continue;
        int16_t x, y;
        position(o, point, &x, &y);
        restore_background(o, x, y);
    }
}

void GFX_StartOverlayMotion(uint16_t slot) {
    OverlayObject* o = in_use(slot);
    if (!o) return;
    int32_t vx, vy;
    do {
        // Speeds are 16.16 pixels per update once multiplied by 128: sideways -1664 to 2431
        // becomes about -3.25 to 4.75 pixels, vertically -3584 to 511 becomes -7 to just under 1,
        // negative being upwards.
        vx = (Game_rand("GFX_StartOverlayMotion") & 4095) - 1664;
        vy = (Game_rand("GFX_StartOverlayMotion") & 4095) - 3584;
    } while (vx == 0 && vy == 0);
    auto& m = GFX_overlay_motion[slot].thrown;
    // The shift is done unsigned so that a negative coordinate keeps its bit pattern.
    m.x = int32_t(uint32_t(int32_t(o->x)) << 16);
    m.y = int32_t(uint32_t(int32_t(o->y)) << 16);
    m.x_speed = vx * 128;
    m.y_speed = vy * 128;
    // Gives about 0.46 to 0.52 pixels of extra downward speed per update.
    m.gravity = (Game_rand("GFX_StartOverlayMotion") & 4095) + 29952;
    o->update = Game_RoutineId(&GFX_OverlayMotionStep);
    o->flags |= OVERLAY_FLAG_MOVING;
}

int GFX_OverlayMotionDone(uint16_t slot) {
    const OverlayObject* o = in_use(slot);
    // An object that has left its slot counts as done, which is how a throw ends.
    return (o && (o->flags & OVERLAY_FLAG_MOVING)) ? 0 : 1;
}

void GFX_OverlayMotionStep(uint32_t slot, uint32_t) {
    OverlayObject* o = in_use(slot);
    if (!o) return;
    auto& m = GFX_overlay_motion[slot].thrown;
    m.x = int32_t(uint32_t(m.x) + uint32_t(m.x_speed));
    m.y = int32_t(uint32_t(m.y) + uint32_t(m.y_speed));
    const int32_t px = m.x / 65536, py = m.y / 65536;
    const OPM* screen = OPM_Record(Current_OPM);
    const int32_t screen_w = screen ? screen->width : 0, screen_h = screen ? screen->height : 0;
    // The top edge is not tested: an object thrown above the screen stays alive and gravity brings
    // it back. Leaving at the left, right or bottom removes it.
    if (px > -int32_t(o->width) && px < screen_w && py < screen_h) {
        GFX_SetOverlayPosition(uint16_t(slot), int16_t(px), int16_t(py));
        m.y_speed = int32_t(uint32_t(m.y_speed) + uint32_t(m.gravity));
        return;
    }
    end_movement(o);
    GFX_RemoveOverlay(uint16_t(slot));
}

void GFX_MoveOverlay(uint16_t slot, int16_t target_x, int16_t target_y, uint16_t speed) {
    OverlayObject* o = in_use(slot);
    if (!o) return;
    auto& m = GFX_overlay_motion[slot].straight;
    m.target_x = uint16_t(target_x);
    m.target_y = uint16_t(target_y);
    m.speed = speed;
    o->update = Game_RoutineId(&GFX_OverlayMoveStep);
    o->flags |= OVERLAY_FLAG_MOVING;
    // Blocks the caller while display updates run the step callback. The pointer stays valid
    // because the table is static, but the slot is tested again since the object may be removed
    // meanwhile.
    do {
        Update_display();
    } while (in_use(slot) && (o->flags & OVERLAY_FLAG_MOVING));
}

void GFX_OverlayMoveStep(uint32_t slot, uint32_t) {
    OverlayObject* o = in_use(slot);
    if (!o) return;
    const auto& m = GFX_overlay_motion[slot].straight;
    // The cast restores the sign of the unsigned target: -5 is stored as 65531, and from x 10 the
    // difference 65521 becomes -15.
    int16_t dx = int16_t(m.target_x - o->x), dy = int16_t(m.target_y - o->y);
    // Arrived, or a speed that would never arrive: the move ends here.
    if ((dx == 0 && dy == 0) || m.speed == 0) {
        end_movement(o);
        return;
    }
    FloatProcDist2 d{dx, dy, 0};
    Game_FloatProcSqrt(Game_ToGame(&d));
    // Scales the step to the speed: 30 across and 40 down is a distance of 50, so speed 5 moves 3
    // and 4. Once the rest is within the speed it is covered whole, landing exactly on the target.
    if (int32_t(m.speed) < d.d) {
        dx = int16_t(dx * int32_t(m.speed) / d.d);
        dy = int16_t(dy * int32_t(m.speed) / d.d);
    }
    GFX_SetOverlayPosition(uint16_t(slot), int16_t(o->x + dx), int16_t(o->y + dy));
}
