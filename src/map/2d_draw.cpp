// Drawing of 2D map squares as they scroll into view, and the debug marks of
// icon flags and event squares.
#include <cstddef>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

// Paints one 16 x 16 map square into the scroll buffer: the underlay icon opaque, the overlay icon
// masked on top, then debug marks picked by DebugLevel. The mark routines decode the icon's flag
// word: bits 7-10 are walls, bit 21 keeps the icon from being drawn, bit 22 marks a front part,
// bits 23-26 hold a pose, and the party's travel mode picks a blocking bit from 11 upward. The map
// data stays claimed while the square is drawn.
constexpr uint32_t COLOUR_UNDERLAY_MARK = 194;
constexpr uint32_t COLOUR_OVERLAY_MARK = 208;
constexpr uint32_t COLOUR_INVERTED_MARK = 192;
constexpr uint32_t FLAG_OVERLAY_CLASSES_OFF = 1u << 1;
constexpr uint32_t FLAG_NOT_DRAWN = 1u << 21;
constexpr uint32_t FLAG_FRONT_PART = 1u << 22;

// The bit that blocks the party's movement class; 0 for a class past the flags.
uint32_t class_bit() {
    const uint32_t shift = 11u + GameState.travel_mode;
    // Travel mode 0 tests bit 11 and mode 3 bit 14. From mode 21 on the shift would reach 32,
    // which C++ leaves undefined for a 32-bit value, so such a mode counts as not blocked.
    return shift < 32 ? 1u << shift : 0;
}

uint32_t pose_kind(uint32_t flags) { return (flags >> 23) & 0x0F; }

const char* pose_label(uint32_t kind) {
    static const char* const labels[13] = {nullptr, "NL", "NR", "E", "SL", "SR", "W", "Z",
                                           nullptr, nullptr, nullptr, nullptr, "Z"};
    // The 4-bit field can hold 13-15, which lie past the table. Kinds 0 and 8-11 also give null,
    // so callers must test the label or limit the kind.
    return kind < 13 ? labels[kind] : nullptr;
}

// Lines along the sides whose wall bit equals `closed` (bits 7-10: north, east, south, west).
void inner_lines(uint32_t map, int32_t px, int32_t py, uint32_t flags, bool closed, uint32_t colour) {
    // With flags 0x80, closed = true draws just the north line and closed = false the other three.
    auto wall = [&](int side) { return ((flags >> (7 + side)) & 1) == uint32_t(closed); };
    if (wall(0)) OPM_HorLine(map, px + 1, py + 1, 14, colour);
    if (wall(1)) OPM_VerLine(map, px + 14, py + 1, 14, colour);
    if (wall(2)) OPM_HorLine(map, px + 1, py + 14, 14, colour);
    if (wall(3)) OPM_VerLine(map, px + 1, py + 1, 14, colour);
}

// Draws a still icon (frame count 1, drawable) of the claimed tile set.
void put_still_icon(uint32_t map, int32_t px, int32_t py, const IconData* e, bool masked) {
    if ((e->flags & FLAG_NOT_DRAWN) || e->frame_count != 1) return;
    // A zero address means there is no graphic to copy, and the square keeps what was drawn
    // before.
    const uint32_t graphic = View_icon_graphic(e->first_graphic);
    if (!graphic) return;
    if (masked)
        GFX_PutMaskedBlock(map, px, py, 16, 16, graphic);
    else
        GFX_PutBlock(map, px, py, 16, 16, graphic);
}

}  // namespace

void Draw_2D_map_square(uint32_t scroll, uint32_t px, uint32_t py, uint32_t column, uint32_t row) {
    // The target OPM is embedded in the scroll buffer, so its game address is the buffer's address
    // plus the member offset.
    const uint32_t map = scroll + offsetof(ScrollBuffer, buffer_map);
    const int32_t x = int32_t(px), y = int32_t(py);
    // Both values are unsigned, so a negative position that wrapped around ends up here too. The
    // return comes before the claim below, so there is nothing to release.
    if (column >= MapInfo.width || row >= MapInfo.height) {
        // Beyond a map smaller than the view: an empty square.
        OPM_FillBox(map, x, y, 16, 16, 0);
        return;
    }
    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t data = MEM_ClaimPointer(MapInfo.data_handle);
    uint16_t u, o;
    Read_2D_square(data, size, int32_t(column), int32_t(row), &u, &o);
    // The underlay must go first: it overwrites the whole square, while the overlay is masked over
    // it.
    if (const IconData* e = View_icon(u)) {
        put_still_icon(map, x, y, e, false);
        if (DebugLevel == 1) Draw_underlay_debug_marks(map, x, y, e->flags);
    }
    if (const IconData* e = View_icon(o)) {
        put_still_icon(map, x, y, e, true);
        if (DebugLevel == 1) Draw_overlay_debug_marks(map, x, y, e->flags);
    }
    // The event lookup counts squares from 1, column and row from 0.
    if (DebugLevel == 2) Draw_event_marker(map, x, y, uint16_t(column + 1), uint16_t(row + 1));
    MEM_ReleasePointer(MapInfo.data_handle);
}

void Draw_underlay_debug_marks(uint32_t map, int32_t px, int32_t py, uint32_t flags) {
    const uint32_t c = COLOUR_UNDERLAY_MARK;
    if (flags & class_bit()) OPM_FillBox(map, px + 2, py + 2, 12, 12, c);
    // Underlay walls run along the outer edge of the square, overlay walls one pixel further in,
    // so both stay readable on the same square.
    if (flags & (1u << 7)) OPM_HorLine(map, px, py, 16, c);
    if (flags & (1u << 8)) OPM_VerLine(map, px + 15, py, 16, c);
    if (flags & (1u << 9)) OPM_HorLine(map, px, py + 15, 16, c);
    if (flags & (1u << 10)) OPM_VerLine(map, px, py, 16, c);
    const uint32_t kind = pose_kind(flags);
    if (kind >= 1 && kind <= 6) TEXT_PrintFormatted(map, int16_t(px + 1), int16_t(py + 4), pose_label(kind));
    if (flags & FLAG_FRONT_PART) OPM_Box(map, px + 12, py + 12, 3, 3, c);
}

void Draw_overlay_debug_marks(uint32_t map, int32_t px, int32_t py, uint32_t flags) {
    const bool blocks = (flags & class_bit()) != 0;
    // With this flag set the overlay gets a small corner box and, if its class bit is set, an
    // outline instead of a filled box. Walls, pose and front part are left out.
    if (flags & FLAG_OVERLAY_CLASSES_OFF) {
        OPM_Box(map, px, py, 3, 3, COLOUR_OVERLAY_MARK);
        if (blocks) OPM_Box(map, px + 3, py + 3, 10, 10, COLOUR_OVERLAY_MARK);
        return;
    }
    if (flags & FLAG_NOT_DRAWN) {
        // Inverted: the open sides and a class the icon lets through.
        if (!blocks) OPM_FillBox(map, px + 3, py + 3, 10, 10, COLOUR_INVERTED_MARK);
        inner_lines(map, px, py, flags, false, COLOUR_INVERTED_MARK);
    } else {
        if (blocks) OPM_FillBox(map, px + 3, py + 3, 10, 10, COLOUR_OVERLAY_MARK);
        inner_lines(map, px, py, flags, true, COLOUR_OVERLAY_MARK);
    }
    const uint32_t kind = pose_kind(flags);
    // Kind 0 passes the range test but has a null label, so nothing is printed for it.
    if (const char* label = (kind <= 7 || kind == 12) ? pose_label(kind) : nullptr) {
        if (kind == 1)
            TEXT_PrintFormatted(map, int16_t(px + 9), int16_t(py + 4), label);
        else
            TEXT_PrintFormatted(map, int16_t(px + 7), int16_t(py + 7), label);
    }
    if (flags & FLAG_FRONT_PART) OPM_Box(map, px + 12, py + 12, 3, 3, COLOUR_OVERLAY_MARK);
}

void Draw_event_marker(uint32_t map, int32_t px, int32_t py, uint16_t x, uint16_t y) {
    // The 4 x 4 box at offset 6 sits in the middle of the square (6 + 4 + 6 = 16).
    if (Get_map_trigger_modes(x, y) != 0) OPM_Box(map, px + 6, py + 6, 4, 4, COLOUR_UNDERLAY_MARK);
}
