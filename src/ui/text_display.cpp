// Text display: a processed text shown in the current print area, paged
// and scrolled by the player, over a text area that keeps the background,
// with a cache of pre-rendered lines.
#include "src/ui/text_display.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/gfx_put.h"
#include "src/ui/ui_services.h"
#include "src/ui/pointers.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/debug.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"

// Shows processed text in the current print area and lets the player page, then scroll freely,
// through whatever doesn't fit. TEXT_DisplayProcessedText prepares the text and turns the line
// cache on; TEXT_DisplayTextBlock sets up the view and handles input; TEXT_DrawLines repaints the
// whole view at a pixel offset for each step. Lines go through the cache, which keeps them as
// masked bitmaps keyed only by line number. It must therefore be emptied between texts, and while
// its switch is still on.
TextLineCacheEntry TEXT_LineCache[TEXT_LINE_CACHE_SIZE];
// While 0, lines are printed directly and TEXT_FreeCachedLines does nothing.
uint16_t TEXT_LineCacheSwitch = 0;
// The name stays 0 until render_entry first needs the type and fills in name and mover.
FileType Cached_text_line_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

namespace {

const char kCachedLineName[] = "Cached text line";

// Marks the entries free at start-up. Line numbers begin at 0, so a zero-filled entry would pass
// for a cached first line.
const bool cache_cleared = [] {
    for (TextLineCacheEntry& e : TEXT_LineCache) e = TextLineCacheEntry{TEXT_CACHE_FREE, 0, 0, 0, 0};
    return true;
}();

// The pixel map a cached line is printed into (a game address is needed).
OPM g_cache_map;

uint32_t pointer(int entry) { return Mouse_pointer_address(entry); }

// Frees the bitmap only if the entry is in use, then resets it, so a second call on the same entry
// does no harm.
void free_entry(TextLineCacheEntry& e) {
    if (e.line != TEXT_CACHE_FREE && e.handle) MEM_FreeMemory(e.handle);
    e = TextLineCacheEntry{TEXT_CACHE_FREE, 0, 0, 0, 0};
}

// The first free entry, else the first unused one (freed), else none.
TextLineCacheEntry* take_entry() {
    for (TextLineCacheEntry& e : TEXT_LineCache)
        if (e.line == TEXT_CACHE_FREE) return &e;
    // uses is 0 only for lines that recent passes of TEXT_DrawLines didn't print, so a line on
    // view isn't evicted.
    for (TextLineCacheEntry& e : TEXT_LineCache)
        if (e.uses == 0) {
            free_entry(e);
            return &e;
        }
    return nullptr;
}

// Prints the line into a new block of the entry; false when there is no memory.
bool render_entry(TextLineCacheEntry& e, uint16_t number, uint32_t record) {
    const TextLineRecord* r = Game_ToHostAs<const TextLineRecord>(record);
    const uint16_t w = TEXT_CurrentPAWidth;
    const uint16_t h = uint16_t(r->text_height + 1);
    if (w == 0) return false;
    if (Cached_text_line_type.name == 0) {
        Cached_text_line_type.mover = Game_RoutineId(&MEM_DefaultMover);
        Cached_text_line_type.name = Game_ToGame(kCachedLineName);
    }
    const uint32_t handle = MEM_Allocate(uint32_t(w) * h, 0, Game_ToGame(&Cached_text_line_type));
    if (handle == 0) return false;
    // Cleared because put_entry copies the block with a mask; leftover bytes would show up around
    // the letters.
    MEM_ClearMemory(handle);
    const uint32_t data = MEM_ClaimPointer(handle);
    if (!OPM_New(w, h, 1, Game_ToGame(&g_cache_map), data)) {
        // The claim has to be given back before the block is freed.
        MEM_ReleasePointer(handle);
        MEM_FreeMemory(handle);
        return false;
    }
    TEXT_PrintLine(Game_ToGame(&g_cache_map), 0, 0, record);
    OPM_Del(Game_ToGame(&g_cache_map));
    MEM_ReleasePointer(handle);
    // Starts at 2. Each pass takes one off and printing adds one back, so a visible line stays at
    // 2, while one scrolled out drops to 1, then 0, and can be evicted.
    e = TextLineCacheEntry{number, 2, w, h, handle};
    return true;
}

void put_entry(uint32_t map, int32_t y, const TextLineCacheEntry& e) {
    const uint32_t data = MEM_ClaimPointer(e.handle);
    GFX_PutMaskedBlock(map, 0, y, e.width, e.height, data);
    MEM_ReleasePointer(e.handle);
}

// Uses the cached bitmap if there is one, else renders it. When no entry can be had or memory runs
// out, the line is printed directly, so a full cache costs only time.
void print_line(uint32_t map, int32_t y, uint16_t number, uint32_t record) {
    if (!TEXT_LineCacheSwitch) {
        TEXT_PrintLine(map, 0, int16_t(y), record);
        return;
    }
    for (TextLineCacheEntry& e : TEXT_LineCache)
        if (e.line == number) {
            put_entry(map, y, e);
            e.uses++;
            return;
        }
    TextLineCacheEntry* e = take_entry();
    if (e && render_entry(*e, number, record)) put_entry(map, y, *e);
    else TEXT_PrintLine(map, 0, int16_t(y), record);
}

TextLineBlockHeader header_of(const uint8_t* block) {
    TextLineBlockHeader h;
    std::memcpy(&h, block, sizeof h);
    return h;
}

// The print area's rectangle in the coordinates of `map` (which may be a
// virtual map over the root map the print area is given in).
PrintArea area_in(uint32_t map) {
    PrintArea a = *Game_ToHostAs<const PrintArea>(TEXT_PAStack[TEXT_PADepth]);
    const OPM* m = OPM_Record(map);
    // Each virtual map's base is subtracted in turn: an area at 30, 40 seen from a map based at
    // 10, 15 lies at 20, 25. The hop limit ends the walk even if the maps form a loop.
    for (int hops = 0; m && (m->flags & OPM_FLAG_VIRTUAL) && hops < 16; hops++) {
        a.x = int16_t(a.x - m->base_x);
        a.y = int16_t(a.y - m->base_y);
        m = OPM_Record(m->base);
    }
    return a;
}

}  // namespace

void TEXT_FreeCachedLines() {
    (void)cache_cleared;
    if (!TEXT_LineCacheSwitch) return;
    for (TextLineCacheEntry& e : TEXT_LineCache) free_entry(e);
}

// Repaints the background, finds the first line that reaches into the view, and prints from there
// down. offset is the number of text pixels above the view's top. Without any text, only the
// background is drawn.
void TEXT_DrawLines(uint32_t map, uint16_t height, int32_t offset, uint32_t descriptor) {
    TEXT_DrawTextArea(map);
    const ProcessedText* d = static_cast<const ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText)));
    if (!d || d->first_block == 0) return;
    const int32_t top = offset < 0 ? 0 : offset;
    // Whole blocks above the view are passed by their height sums.
    uint32_t handle = d->first_block;
    const uint8_t* block = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handle));
    int32_t block_top = 0;
    uint16_t number = 0;
    for (;;) {
        const TextLineBlockHeader h = header_of(block);
        // With block heights 100 and 80 and top 120, the first block is passed and the second,
        // ending at 180, holds the first visible line.
        if (block_top + h.height_sum > top) break;
        block_top += h.height_sum;
        number = uint16_t(number + h.lines);
        const uint32_t next = h.next;
        MEM_ReleasePointer(handle);
        // The offset lies at or past the end of the text, so nothing but the background is shown.
        if (next == 0) return;
        handle = next;
        block = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handle));
    }
    // The first line whose bottom lies below the view's top.
    uint32_t pos = TEXT_BLOCK_DATA;
    uint16_t index = 0;
    int32_t line_top = block_top;
    // Records vary in size, so they have to be walked one by one. From line_top 100 with lines of
    // 9 and top 120, the walk stops at 118, the line that ends at 127.
    for (const uint16_t lines = header_of(block).lines; index < lines; index++) {
        const uint8_t advance = block[pos + 17];
        if (line_top + advance > top) break;
        line_top += advance;
        pos += TEXT_LineRecordSize(block[pos + 20]);
    }
    number = uint16_t(number + index);
    // Aged before printing, so that the lines drawn below win their use back in the same pass.
    if (TEXT_LineCacheSwitch)
        for (TextLineCacheEntry& e : TEXT_LineCache)
            if (e.line != TEXT_CACHE_FREE && e.uses != 0) e.uses--;
    // Zero or negative for a scrolled view: 118 - 120 = -2 puts the first line two pixels above
    // the top.
    int32_t y = line_top - offset;
    const int32_t limit = y + height + 1;
    for (;;) {
        // The block's line count ends it: a record's first byte (its ink)
        // may itself be a '~'.
        if (index >= header_of(block).lines) {
            const uint32_t next = header_of(block).next;
            if (next == 0) break;
            // The next block is claimed before the current one is released, and its data pointer
            // is taken afresh from that claim.
            const uint8_t* next_block = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(next));
            MEM_ReleasePointer(handle);
            handle = next;
            block = next_block;
            pos = TEXT_BLOCK_DATA;
            index = 0;
            continue;
        }
        const uint32_t record = Game_ToGame(block + pos);
        print_line(map, y, number, record);
        // Tested after printing, so one line that starts beyond the limit is still printed and,
        // with the cache on, is ready for the next scroll step.
        if (y > limit) break;
        y += block[pos + 17];
        pos += TEXT_LineRecordSize(block[pos + 20]);
        index++;
        number++;
    }
    MEM_ReleasePointer(handle);
}

// Text that fits is drawn once and waits only if the flags ask for it. Longer text always waits:
// first page by page, then a glide to the end, then free scrolling until a key or click.
void TEXT_DisplayTextBlock(uint32_t target, uint32_t descriptor, uint16_t flags) {
    if (UI_text_display_probe) UI_text_display_probe(target, descriptor, flags);
    // Two versions of the same rectangle are needed: area for the mouse, whose position is
    // compared with it, and here for placing the view inside target.
    const PrintArea area = *Game_ToHostAs<const PrintArea>(TEXT_PAStack[TEXT_PADepth]);
    const PrintArea here = area_in(target);
    Push_mouse_pointer(pointer(0));
    OPM view;
    std::memset(&view, 0, sizeof view);
    const uint32_t v = Game_ToGame(&view);
    OPM_CreateVirtualOPM(target, v, here.x, here.y, area.width, area.height);
    // view lives on this stack frame, so it has to be removed from the display list before the
    // function returns.
    Add_display_OPM(v);
    TEXT_CreateTextArea(v);
    const int32_t h = area.height;
    // A page has at least one step, so an area under 9 pixels still advances.
    const int steps = h / TEXT_SCROLL_STEP > 0 ? h / TEXT_SCROLL_STEP : 1;
    const ProcessedText* d = static_cast<const ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText)));
    const uint32_t total = d ? d->height : 0;
    UiRect rect{area.x, area.y, area.width, area.height};
    const uint32_t r = Game_ToGame(&rect);

    if (uint32_t(area.height) >= total) {
        if (flags & TEXT_DISPLAY_WAIT) Push_mouse_area(r);
        TEXT_DrawLines(v, area.height, 0, descriptor);
        if (flags & TEXT_DISPLAY_WAIT) {
            Refresh_display();
            if ((flags & TEXT_DISPLAY_PAUSE) && DebugSwitch == 0) {
                Push_mouse_pointer(pointer(19));
                Game_WaitTimerTicks(40);
                Pop_mouse_pointer();
                // Drops keys and clicks made during the pause, which would otherwise end the wait
                // below at once.
                Flush_input_events();
            }
            Wait_for_key_or_click();
            Pop_mouse_area();
        }
    } else {
        Push_mouse_area(r);
        int32_t offset = 0;
        TEXT_DrawLines(v, area.height, offset, descriptor);
        Refresh_display();
        Wait_for_key_or_click();
        // Pages while more than two area heights remain below the view's top.
        while (int64_t(total) - offset > 2 * int64_t(h)) {
            for (int i = 0; i < steps; i++) {
                offset += TEXT_SCROLL_STEP;
                TEXT_DrawLines(v, area.height, offset, descriptor);
                Refresh_display();
            }
            Wait_for_key_or_click();
        }
        // The glide to the last line.
        const int32_t last = int32_t(total) - h - 1;
        for (bool done = false; !done;) {
            offset += TEXT_SCROLL_STEP;
            // Steps past the end are cut back to last. In the example above the glide goes 207,
            // 216 and on to 243, and then lands on 249 instead of 252.
            if (offset >= int32_t(total) - h) {
                offset = last;
                done = true;
            }
            TEXT_DrawLines(v, area.height, offset, descriptor);
            Refresh_display();
        }
        // A button still held from the last page would otherwise end the free scrolling on its
        // first check.
        Wait_for_button_release();
        // Free scrolling with the pointer in the top or bottom band.
        Push_mouse_pointer(pointer(20));
        for (;;) {
            const int32_t m = Mouse_state.y;
            const int32_t y = area.y;
            if (m < y + TEXT_SCROLL_STEP) {
                Change_mouse_pointer(pointer(9));
                if (offset > 0) {
                    // The deeper the pointer is in the band, the faster the text moves: with a
                    // step of 9, the area's top row scrolls 9 pixels a turn and the band's
                    // innermost row 1. The bottom band mirrors this.
                    offset -= TEXT_SCROLL_STEP - (m - y);
                    if (offset < 0) offset = 0;
                }
            } else if (m > y + h - TEXT_SCROLL_STEP) {
                Change_mouse_pointer(pointer(10));
                if (offset < int32_t(uint16_t(total - h))) {
                    offset += m - (y + h - TEXT_SCROLL_STEP);
                    if (offset >= int32_t(total) - h) offset = last;
                }
            } else {
                Change_mouse_pointer(pointer(20));
            }
            TEXT_DrawLines(v, area.height, offset, descriptor);
            Refresh_display();
            if (Check_for_key_or_click()) {
                // Waits for the release so that the click that ends the display isn't still down
                // when the caller goes on, then undoes the pointer and mouse area pushed for
                // scrolling.
                Wait_for_button_release();
                Pop_mouse_pointer();
                Pop_mouse_area();
                break;
            }
        }
    }

    if (flags & TEXT_DISPLAY_RESTORE) {
        // Puts the background back over the text while the view is still registered, so that the
        // refreshes can show it.
        TEXT_DrawTextArea(v);
        Refresh_display();
        Refresh_display();
    }
    Remove_display_OPM(v);
    TEXT_DeleteTextArea();
    TEXT_FreeCachedLines();
    // Matches the pointer pushed at the top; the waiting and scrolling branches have already
    // popped their own.
    Pop_mouse_pointer();
    OPM_Del(v);
}

void TEXT_DisplayProcessedText(uint32_t map, uint32_t text, uint16_t flags) {
    ProcessedText pt{0, 0, 0};
    const uint32_t d = Game_ToGame(&pt);
    TEXT_ProcessText(text, d);
    TEXT_LineCacheSwitch = 1;
    // Comes after the switch is set because freeing does nothing while it is 0. For the same
    // reason the later call comes before the switch is cleared, or the bitmaps would stay
    // allocated.
    TEXT_FreeCachedLines();
    TEXT_DisplayTextBlock(map, d, flags);
    TEXT_FreeCachedLines();
    TEXT_LineCacheSwitch = 0;
    TEXT_FreeProcessedText(d);
}
