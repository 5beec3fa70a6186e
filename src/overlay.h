// Overlay objects: up to eight small pictures above everything on the screen
// (a dragged item, an item travelling across the screen, items thrown off
// it). At every display refresh they are drawn into the current pixel map
// after the UI objects, the screen is shown, and the pixels they covered are
// put back, so the map is clean again for the next frame.
//
// Per refresh (kept by Refresh_display): GFX_UpdateOverlays,
// GFX_DrawOverlays (pointer position), show, GFX_RestoreOverlayBackgrounds
// (same position). Backgrounds are restored in the reverse order of drawing,
// so overlapping objects leave the map exactly as it was.
//
// OverlayObject (38 bytes):
//   OFFSET SIZE MEANING
//   0      2    draw type (OVERLAY_DRAW_*)
//   2      2    flags (OVERLAY_FLAG_*)
//   4      2    x (s16): left edge, or offset from the pointer with the relative flag
//   6      2    y (s16)
//   8      2    width
//   10     2    height
//   12     2    frames (0 or 1: no animation)
//   14     4    colour (low byte; types 2, 3) or colour table address (types 4, 5)
//   18     4    graphics handle (claimed for every draw type); 0: none, and
//                the offset is a game address (pictures in static data)
//   22     4    graphics offset of frame 0; frame k at offset + k * width * height
//   26     4    update callback (routine id of an OverlayUpdate), 0 none
//   30     2    slot 0 .. 7
//   32     2    current frame
//   34     4    background handle: width * height bytes under the object
//
// OverlayMotion (20 bytes per slot): the random throw's x, y, x speed,
// y speed and gravity (s32 each, 16.16 pixels); or the straight move's target
// x, target y and speed (u16 each).
//
// Slot numbers other than 0 .. 7 are ignored everywhere (0xFFFF is what a
// full table hands out). A frame that would lie outside its graphics block is
// not drawn.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int OVERLAY_SLOTS = 8;
constexpr uint16_t OVERLAY_NO_SLOT = 0xFFFF;

constexpr uint16_t OVERLAY_FLAG_IN_USE = 1;
constexpr uint16_t OVERLAY_FLAG_RELATIVE = 2;   // position is relative to the pointer
constexpr uint16_t OVERLAY_FLAG_PINGPONG = 4;
constexpr uint16_t OVERLAY_FLAG_BACKWARDS = 8;  // ping-pong running backwards
constexpr uint16_t OVERLAY_FLAG_MOVING = 16;

constexpr uint16_t OVERLAY_DRAW_MASKED = 0;
constexpr uint16_t OVERLAY_DRAW_OPAQUE = 1;
constexpr uint16_t OVERLAY_DRAW_SILHOUETTE = 2;
constexpr uint16_t OVERLAY_DRAW_BOX = 3;
constexpr uint16_t OVERLAY_DRAW_SHADOW = 4;
constexpr uint16_t OVERLAY_DRAW_RECOLOUR = 5;

#pragma pack(push, 1)
struct OverlayObject {
    uint16_t draw_type;
    uint16_t flags;
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t frames;
    uint32_t colour;
    uint32_t graphics;
    uint32_t graphics_offset;
    uint32_t update;
    uint16_t slot;
    uint16_t current_frame;
    uint32_t background;
};

struct OverlayMotion {
    union {
        struct {
            int32_t x, y, x_speed, y_speed, gravity;
        } thrown;
        struct {
            uint16_t target_x, target_y, speed;
        } straight;
    };
};
#pragma pack(pop)
static_assert(sizeof(OverlayObject) == 38);
static_assert(offsetof(OverlayObject, frames) == 12);
static_assert(offsetof(OverlayObject, colour) == 14);
static_assert(offsetof(OverlayObject, graphics) == 18);
static_assert(offsetof(OverlayObject, update) == 26);
static_assert(offsetof(OverlayObject, slot) == 30);
static_assert(offsetof(OverlayObject, background) == 34);
static_assert(sizeof(OverlayMotion) == 20);

// Update callback: (slot, game address of the slot's record).
using OverlayUpdate = void(uint32_t slot, uint32_t object);

// Module state.
extern OverlayObject GFX_overlays[OVERLAY_SLOTS];
extern OverlayMotion GFX_overlay_motion[OVERLAY_SLOTS];
extern uint16_t GFX_overlay_hide_count;

void GFX_ResetOverlays();
void GFX_HideOverlays();
void GFX_ShowOverlays();
// Slot 0 .. 7, or 0xFFFF when every slot is in use or the background block
// cannot be had.
uint16_t GFX_AddOverlay(uint32_t description);
void GFX_ChangeOverlay(uint16_t slot, uint32_t description);
void GFX_RemoveOverlay(uint16_t slot);
void GFX_SetOverlayPosition(uint16_t slot, int16_t x, int16_t y);
void GFX_UpdateOverlays();
// point: game address of the pointer position (u16 x, u16 y).
void GFX_DrawOverlays(uint32_t point);
void GFX_RestoreOverlayBackgrounds(uint32_t point);
void GFX_StartOverlayMotion(uint16_t slot);
// 0 while the object is in use with a movement running, else 1.
int GFX_OverlayMotionDone(uint16_t slot);
// Moves the object in a straight line to the target, running display updates
// until it arrives. A speed of 0, or an object that leaves its slot on the
// way, ends the move where it is.
void GFX_MoveOverlay(uint16_t slot, int16_t target_x, int16_t target_y, uint16_t speed);

// The two built-in movements (update callbacks).
void GFX_OverlayMotionStep(uint32_t slot, uint32_t object);
void GFX_OverlayMoveStep(uint32_t slot, uint32_t object);
