// Text display: a processed text shown in the current print area, paged
// and scrolled by the player, over a text area that keeps the background,
// with a cache of pre-rendered lines. It waits for the player through the
// UI (pointers, mouse areas, display refresh), so it lives above the text
// library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/mem.h"
#include "zk/text.h"

// ---- Text display ------------------------------------------------------------------
//
// TextLineCacheEntry (12 bytes): one pre-rendered line.
//   0      2    line number within the processed text, 0xFFFF free
//   2      2    use counter
//   4      2    width in pixels
//   6      2    height in pixels
//   8      4    memory handle of the "Cached text line" block (width x height)
#pragma pack(push, 1)
struct TextLineCacheEntry {
    uint16_t line;
    uint16_t uses;
    uint16_t width;
    uint16_t height;
    uint32_t handle;
};
#pragma pack(pop)
static_assert(sizeof(TextLineCacheEntry) == 12);
static_assert(offsetof(TextLineCacheEntry, handle) == 8);

constexpr int TEXT_LINE_CACHE_SIZE = 30;
constexpr uint16_t TEXT_CACHE_FREE = 0xFFFF;
extern TextLineCacheEntry TEXT_LineCache[TEXT_LINE_CACHE_SIZE];
extern uint16_t TEXT_LineCacheSwitch;
extern FileType Cached_text_line_type;

// Flags of TEXT_DisplayTextBlock.
enum : uint16_t {
    TEXT_DISPLAY_WAIT = 1,     // wait for the player when the text fits
    TEXT_DISPLAY_RESTORE = 2,  // put the area's background back at the end
    TEXT_DISPLAY_PAUSE = 4,    // a 40-tick pause before waiting
};
constexpr int TEXT_SCROLL_STEP = 9;

// Shows a processed text in the current print area of the pixel map and lets
// the player page and scroll; returns when the player is done.
void TEXT_DisplayTextBlock(uint32_t map, uint32_t descriptor, uint16_t flags);
// Lays the text out and shows it with the line cache on.
void TEXT_DisplayProcessedText(uint32_t map, uint32_t text, uint16_t flags);
// Draws the lines that reach into a view of height h scrolled by offset.
void TEXT_DrawLines(uint32_t map, uint16_t height, int32_t offset, uint32_t descriptor);
// Frees every cached line when the cache is on.
void TEXT_FreeCachedLines();
