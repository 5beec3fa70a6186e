/*
 * Keeps three small windows over the map view: a ring with a moving marker, an eye picture and a
 * clock. Init_special_items makes pixel maps for the ring and the clock, and the drawing functions
 * repaint them, then hand them to the overlay list in 3D or the scroll buffer in 2D. The eye needs
 * no block, since its picture is read straight from the static art. Exit_special_items takes the
 * overlays down before it frees the blocks. A zero handle or a slot of OVERLAY_NO_SLOT marks what
 * is absent, and the functions test these instead of separate flags.
 */
#include "src/map/map_gadgets.h"

#include "platform/gamemem.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/map/2d_view.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/map_gadget_art.h"
#include "src/memory_setup.h"
#include "src/scroll.h"
#include "src/xftypes.h"
#include "zk/mem.h"

namespace {

constexpr char kSource[] = "src\\map\\specitem";

// Gives the address inside the static art, without a copy: picture 1, the open eye, while
// Monster_alert_flag is set, otherwise picture 0.
uint32_t sighting_picture() {
    return Game_ToGame(&Special_item_art.sighting[Monster_alert_flag ? 1 : 0][0][0]);
}

struct WindowBuffer {
    OPM* opm;
    uint32_t* handle;
    int16_t width, height;
    // Numbers passed on with the errors of create_buffer: the first when the allocation fails, the
    // second when OPM_New does.
    uint16_t alloc_line, opm_line;
};

// Leaves *w.handle either at a cleared block with a pixel map over it or at 0. Both failures push
// an error and end with 0, so callers need no result and test the handle instead.
void create_buffer(const WindowBuffer& w) {
    Init_game_file_types();
    *w.handle = MEM_Allocate(uint32_t(w.width * w.height), Game_ToGame(w.opm), Game_ToGame(&Relocatable_OPM_type));
    if (*w.handle == 0) {
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, w.alloc_line, kSource);
        return;
    }
    MEM_ClearMemory(*w.handle);
    const uint32_t pixels = MEM_ClaimPointer(*w.handle);
    const int made = OPM_New(w.width, w.height, 1, Game_ToGame(w.opm), pixels);
    MEM_ReleasePointer(*w.handle);
    if (!made) {
        MEM_FreeMemory(*w.handle);
        *w.handle = 0;
        Push_game_error(GAME_ERR_OPM, w.opm_line, kSource);
    }
}

// The pixel map goes before the block its pixels lie in. Zeroing the handle makes a second call
// harmless.
void free_buffer(OPM* opm, uint32_t* handle) {
    if (*handle == 0) return;
    OPM_Del(Game_ToGame(opm));
    MEM_FreeMemory(*handle);
    *handle = 0;
}

void remove_overlay(int window) {
    if (Special_item_slots[window] == OVERLAY_NO_SLOT) return;
    GFX_RemoveOverlay(Special_item_slots[window]);
    Special_item_slots[window] = OVERLAY_NO_SLOT;
}

void add_overlay(int window) {
    // A window that already has a slot is left alone, so this can run on every frame. If no slot
    // was given, the next frame tries again.
    if (Special_item_slots[window] == OVERLAY_NO_SLOT)
        Special_item_slots[window] = GFX_AddOverlay(Game_ToGame(&Special_item_windows[window]));
}

// Hour and minute of the game clock, two digits each.
void draw_clock_digits(uint32_t map) {
    // The remainder keeps the index within the ten digit pictures. Leading zeros are drawn: 7:05
    // gives 0, 7, 0, 5 at columns 2, 8, 16 and 22.
    const auto digit = [](uint16_t d) { return Game_ToGame(&Special_item_art.digits[d % 10][0][0]); };
    const uint16_t hour = GameState.hour, minute = GameState.minute;
    GFX_PutMaskedBlock(map, 2, 10, DIGIT_WIDTH, DIGIT_HEIGHT, digit(hour / 10));
    GFX_PutMaskedBlock(map, 8, 10, DIGIT_WIDTH, DIGIT_HEIGHT, digit(hour % 10));
    GFX_PutMaskedBlock(map, 16, 10, DIGIT_WIDTH, DIGIT_HEIGHT, digit(minute / 10));
    GFX_PutMaskedBlock(map, 22, 10, DIGIT_WIDTH, DIGIT_HEIGHT, digit(minute % 10));
}

}  // namespace

OverlayObject Special_item_windows[SPECIAL_ITEM_WINDOWS] = {
    {OVERLAY_DRAW_MASKED, 0, 7, 5, DIRECTION_WIDTH, DIRECTION_HEIGHT, 1, 0, 0, 0, 0, 0, 0, 0},
    {OVERLAY_DRAW_MASKED, 0, 5, 40, SIGHTING_WIDTH, SIGHTING_HEIGHT, 1, 0, 0, 0, 0, 0, 0, 0},
    {OVERLAY_DRAW_MASKED, 0, 5, 74, CLOCK_WIDTH, CLOCK_HEIGHT, 1, 0, 0, 0, 0, 0, 0, 0},
};
OPM Direction_window_opm{};
uint32_t Direction_window_handle = 0;
OPM Clock_window_opm{};
uint32_t Clock_window_handle = 0;
uint16_t Special_item_slots[SPECIAL_ITEM_WINDOWS] = {OVERLAY_NO_SLOT, OVERLAY_NO_SLOT, OVERLAY_NO_SLOT};
uint16_t Direction_marker_frame = 0;

void Create_direction_window_buffer() {
    create_buffer({&Direction_window_opm, &Direction_window_handle, DIRECTION_WIDTH, DIRECTION_HEIGHT, 196, 225});
}

void Create_clock_window_buffer() {
    create_buffer({&Clock_window_opm, &Clock_window_handle, CLOCK_WIDTH, CLOCK_HEIGHT, 262, 291});
}

void Free_direction_window_buffer() {
    free_buffer(&Direction_window_opm, &Direction_window_handle);
}

void Free_clock_window_buffer() {
    free_buffer(&Clock_window_opm, &Clock_window_handle);
}

void Init_special_items() {
    Create_direction_window_buffer();
    Create_clock_window_buffer();
    if (MapInfo.is_3d) {
        Special_item_windows[0].graphics = Direction_window_handle;
        Special_item_windows[2].graphics = Clock_window_handle;
        // The slots are forgotten, not removed, so overlays of an earlier map must already be gone
        // when this runs.
        for (uint16_t& slot : Special_item_slots) slot = OVERLAY_NO_SLOT;
    }
}

void Exit_special_items() {
    // The overlays for windows 0 and 2 refer to the two handles, so they must leave the list
    // before the blocks are freed.
    if (MapInfo.is_3d) Free_special_item_graphics();
    Free_direction_window_buffer();
    Free_clock_window_buffer();
}

void Free_special_item_graphics() {
    if (!MapInfo.is_3d) return;
    for (int window = 0; window < SPECIAL_ITEM_WINDOWS; window++) remove_overlay(window);
}

uint16_t Direction_marker_position(uint16_t angle) {
    // The angle runs backwards through a circle of 16384, in steps of 273. Angle 0 gives 16248 /
    // 273 = 59, plus 1, which wraps to position 0; angle 4096 gives 12152 / 273 = 44, so position
    // 45. The last four values of c divide to 60 and wrap to position 1, the same as c = 0.
    const uint16_t c = uint16_t((16248 - int(angle)) & 0x3FFF);
    return uint16_t((c / 273 + 1) % CIRCLE_POINTS);
}

void Draw_direction_window() {
    if (Direction_window_handle == 0) return;
    const uint32_t map = Game_ToGame(&Direction_window_opm);
    MEM_ClaimPointer(Direction_window_handle);
    const uint16_t language = Current_language < 3 ? Current_language : 0;
    // The whole face is put unmasked first, which wipes the marker of the frame before.
    GFX_PutBlock(map, 0, 0, DIRECTION_WIDTH, DIRECTION_HEIGHT,
                 Game_ToGame(&Special_item_art.direction_faces[language][0][0]));
    const CirclePoint& p = CirclePointTable[Direction_marker_position(uint16_t(camera_3d.angle >> 16 & 0x3FFF))];
    GFX_PutMaskedBlock(map, p.x, p.y, MARKER_SIZE, MARKER_SIZE,
                       Game_ToGame(&Special_item_art.marker[Direction_marker_frame][0][0]));
    MEM_ReleasePointer(Direction_window_handle);
    // The marker moves on one picture per drawing, not per clock tick, and wraps from 7 to 0.
    Direction_marker_frame = (Direction_marker_frame + 1) & 7;
}

void Draw_clock_window() {
    if (Clock_window_handle == 0) return;
    const uint32_t map = Game_ToGame(&Clock_window_opm);
    MEM_ClaimPointer(Clock_window_handle);
    GFX_PutBlock(map, 0, 0, CLOCK_WIDTH, CLOCK_HEIGHT, Game_ToGame(&Special_item_art.clock_face[0][0]));
    draw_clock_digits(map);
    MEM_ReleasePointer(Clock_window_handle);
}

void Draw_special_items_3D(uint16_t bits) {
    if ((bits & SPECIAL_ITEM_DIRECTION) && Direction_window_handle) {
        Draw_direction_window();
        add_overlay(0);
    } else {
        remove_overlay(0);
    }
    if (bits & SPECIAL_ITEM_SIGHTING) {
        add_overlay(1);
        // Chosen anew on each frame, so the eye opens and shuts while the overlay stays.
        // GFX_ChangeOverlay then passes the altered object on, and is skipped when no slot was
        // given.
        Special_item_windows[1].graphics_offset = sighting_picture();
        if (Special_item_slots[1] != OVERLAY_NO_SLOT)
            GFX_ChangeOverlay(Special_item_slots[1], Game_ToGame(&Special_item_windows[1]));
    } else {
        remove_overlay(1);
    }
    if ((bits & SPECIAL_ITEM_CLOCK) && Clock_window_handle) {
        Draw_clock_window();
        add_overlay(2);
    } else {
        remove_overlay(2);
    }
}

void Draw_special_items_2D(uint16_t bits) {
    const uint32_t scroll = Game_ToGame(&view_scroll_buffer);
    // Adding the view's origin keeps the windows at a fixed place in the view while the map
    // scrolls beneath them.
    const int32_t vx = view_scroll_buffer.view_x, vy = view_scroll_buffer.view_y;
    if (bits & SPECIAL_ITEM_SIGHTING)
        SCROLL_PutMaskedBlock(scroll, vx + 5, vy + 40, SIGHTING_WIDTH, SIGHTING_HEIGHT, sighting_picture());
    if ((bits & SPECIAL_ITEM_CLOCK) && Clock_window_handle) {
        Draw_clock_window();
        // Draw_clock_window has released its own claim by now, so the pixels are claimed again for
        // the copy.
        const uint32_t pixels = MEM_ClaimPointer(Clock_window_handle);
        SCROLL_PutMaskedBlock(scroll, vx + 5, vy + 74, CLOCK_WIDTH, CLOCK_HEIGHT, pixels);
        MEM_ReleasePointer(Clock_window_handle);
    }
}

void Mark_special_items_2D() {
    // These rectangles are relative to the view and must match the offsets and sizes used in
    // Draw_special_items_2D, or parts of a window would not be redrawn.
    const uint16_t bits = DebugSwitch ? 0xFFFF : GameState.special_items;
    if (bits & SPECIAL_ITEM_SIGHTING) Queue_2D_view_redraw_pixels(5, 40, SIGHTING_WIDTH, SIGHTING_HEIGHT);
    if ((bits & SPECIAL_ITEM_CLOCK) && Clock_window_handle)
        Queue_2D_view_redraw_pixels(5, 74, CLOCK_WIDTH, CLOCK_HEIGHT);
}
