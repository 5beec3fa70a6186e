// Text layout: TEXT_ProcessText's expansion pass (game text commands replaced
// by their texts, into a chain of copy blocks) and layout pass (the copy read
// through a 180-character window, broken into lines for the print area's
// width, each stored as a TextLineRecord in a chain of line blocks).
//
// Every loop here ends whatever the text holds: the window carries a zero
// after its last place, so a command that runs past it is not read beyond;
// a window without a break point is cut at its end; a line always takes at
// least one character; and a game command without its '}' ends at the
// text's zero.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "zk/text_internal.h"

FileType Text_processing_block_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
const TextCommand* TEXT_InsertCommands = nullptr;

namespace {

const char kBlockName[] = "Text processing block";

// The working state of one TEXT_ProcessText call.
struct Layout {
    TextStyle line_start;     // style at the start of the line being laid out
    uint16_t used;            // characters the previous line took from the window
    uint16_t read_pos;        // in the current copy block
    uint32_t copy_block;      // current copy block (claimed), 0 when all are read
    uint8_t* copy;            // its bytes
    uint16_t write_pos;       // in the current line block
    uint32_t line_block;      // current line block (claimed), 0 none
    uint8_t* lines;           // its bytes
    uint16_t wrap;            // W
    bool failed;              // a line block could not be allocated
    // Metrics of the line being analysed.
    uint16_t width, words_width;
    uint8_t text_height, advance, baseline, spaces, count;
};
Layout L;
uint16_t g_measure_only = 0;

// The window, with a zero after its last place that no fill overwrites.
char g_window[TEXT_LINE_WINDOW + 1];

uint32_t window_address(int i) { return Game_ToGame(g_window) + uint32_t(i); }

uint32_t new_block() {
    if (Text_processing_block_type.name == 0) {
        Text_processing_block_type.mover = Game_RoutineId(&MEM_DefaultMover);
        Text_processing_block_type.name = Game_ToGame(kBlockName);
    }
    return MEM_Allocate(TEXT_BLOCK_SIZE, 0, Game_ToGame(&Text_processing_block_type));
}

void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Frees the copy blocks from the current one on.
void free_copy_chain() {
    while (L.copy_block) {
        const uint32_t next = get_u32(L.copy);
        MEM_ReleasePointer(L.copy_block);
        MEM_FreeMemory(L.copy_block);
        L.copy_block = next;
        L.copy = next ? Game_ToHostAs<uint8_t>(MEM_ClaimPointer(next)) : nullptr;
    }
}

// ---- Expansion pass -------------------------------------------------------------------

struct Copy {
    uint32_t first, current;
    uint8_t* bytes;
    uint16_t pos;
    bool full;  // a further block could not be had: the rest is dropped
};

void append(Copy& c, uint8_t ch) {
    if (c.full) return;
    c.bytes[c.pos++] = ch;
    if (c.pos < TEXT_BLOCK_SIZE) return;
    const uint32_t next = new_block();
    if (next == 0) {
        TEXT_Error(TEXT_ERR_NO_MEMORY);
        // The text's zero takes the last place.
        c.pos = TEXT_BLOCK_SIZE - 1;
        c.full = true;
        return;
    }
    put_u32(c.bytes, next);
    MEM_ReleasePointer(c.current);
    c.current = next;
    c.bytes = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(next));
    put_u32(c.bytes, 0);
    c.pos = TEXT_BLOCK_DATA;
}

// Copies the text into copy blocks; the first block's handle, 0 on failure.
uint32_t expand(uint32_t text) {
    Copy c{};
    c.first = c.current = new_block();
    if (c.first == 0) {
        TEXT_Error(TEXT_ERR_NO_MEMORY);
        return 0;
    }
    c.bytes = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(c.current));
    put_u32(c.bytes, 0);
    c.pos = TEXT_BLOCK_DATA;
    auto at = [](uint32_t a) { return *Game_ToHostAs<const uint8_t>(a); };
    uint32_t p = text;
    while (!c.full) {
        const uint8_t ch = at(p++);
        if (ch == 0) break;
        if (ch != '{') {
            append(c, ch);
            continue;
        }
        const uint32_t after_brace = p;
        char word[4];
        int n = 0;
        bool short_command = false;
        while (n < 4) {
            const uint8_t w = at(p);
            if (w == 0) break;
            p++;
            if (w == '}') {
                short_command = true;
                break;
            }
            word[n++] = char(w);
        }
        if (short_command) {
            TEXT_Error(TEXT_ERR_COMMAND_TOO_SHORT);
            continue;
        }
        if (n == 4 && std::memcmp(word, "BLOK", 4) == 0) break;
        const TextCommand* found = nullptr;
        uint32_t entry = TEXT_InsertCommands ? Game_ToGame(TEXT_InsertCommands) : 0;
        for (; n == 4 && entry; entry += sizeof(TextCommand)) {
            const TextCommand* e = Game_ToHostAs<const TextCommand>(entry);
            if (e->handler == 0) break;
            if (std::memcmp(e->word, word, 4) == 0) {
                found = e;
                break;
            }
        }
        if (!found) {
            // A library command (or a text that ends inside one): copied as it stands.
            append(c, '{');
            p = after_brace;
            continue;
        }
        uint32_t inserted = 0;
        if (auto* handler = Game_RoutinePtr<TextInsertHandler>(found->handler))
            inserted = handler(p, entry);
        if (inserted) {
            const uint16_t length = uint16_t(std::strlen(Game_ToHostAs<const char>(inserted)));
            for (uint16_t i = 0; i < length && !c.full; i++)
                append(c, at(inserted + i));
        }
        // The rest of the command, up to its '}' or the text's zero.
        while (at(p) != 0 && at(p) != '}') p++;
        if (at(p) == '}') p++;
    }
    c.bytes[c.pos] = 0;
    MEM_ReleasePointer(c.current);
    return c.first;
}

// ---- Layout pass ----------------------------------------------------------------------

void fill_window() {
    int start = 0;
    if (L.used > 0) {
        std::memmove(g_window, g_window + L.used, size_t(TEXT_LINE_WINDOW - L.used));
        start = TEXT_LINE_WINDOW - L.used;
    }
    for (int i = start; i < TEXT_LINE_WINDOW && L.copy_block; i++) {
        const uint8_t ch = L.copy[L.read_pos++];
        g_window[i] = char(ch);
        if (ch == 0) {
            free_copy_chain();
            break;
        }
        if (L.read_pos >= TEXT_BLOCK_SIZE) {
            const uint32_t next = get_u32(L.copy);
            MEM_ReleasePointer(L.copy_block);
            MEM_FreeMemory(L.copy_block);
            L.copy_block = next;
            L.copy = next ? Game_ToHostAs<uint8_t>(MEM_ClaimPointer(next)) : nullptr;
            L.read_pos = TEXT_BLOCK_DATA;
        }
    }
    L.used = 0;
}

// Set while a break candidate is checked: there a line may end on W itself.
bool g_edge_fits = false;

bool beyond(int16_t x) { return int32_t(x) >= int32_t(L.wrap) + (g_edge_fits ? 1 : 0); }

enum class Stop { Zero, Caret, Overflow };

// Measures from the window's start; the position after the stop.
int measure_line(Stop* how) {
    const uint32_t table = Game_ToGame(TEXT_MeasureCommands);
    const FontStyle* fs = text_style_record(TEXT_WorkingStyle);
    TEXT_PrintPosition = 0;
    uint8_t previous = 0;
    int i = 0;
    for (;;) {
        if (i >= TEXT_LINE_WINDOW) {
            // The window's end: no end of the text, no '^' and no overflow in it.
            *how = Stop::Overflow;
            return TEXT_LINE_WINDOW;
        }
        const uint8_t c = uint8_t(g_window[i++]);
        if (c == 0) {
            *how = Stop::Zero;
            return i;
        }
        if (c == '^') {
            *how = Stop::Caret;
            return i;
        }
        *how = Stop::Overflow;
        if (c == '{') {
            if (i > 1 && beyond(TEXT_PrintPosition)) return i - 1;
            i = int(TEXT_ReadCommand(window_address(i), table) - Game_ToGame(g_window));
            previous = 0;
            fs = text_style_record(TEXT_WorkingStyle);
            if (beyond(TEXT_PrintPosition)) return i;
            continue;
        }
        if (c == ' ' || c == '_') {
            TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->space_width);
            if (beyond(TEXT_PrintPosition)) return i;
            previous = 0;
            continue;
        }
        if (c < 32) continue;
        const uint8_t glyph = text_glyph_of(fs, c);
        if (glyph == 0) continue;
        if (text_kerned(fs, previous, glyph)) TEXT_PrintPosition = int16_t(TEXT_PrintPosition - 1);
        TEXT_PrintPosition = int16_t(TEXT_PrintPosition + text_width_of(fs, glyph));
        if (beyond(TEXT_PrintPosition)) return i;
        TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->spacing);
        previous = glyph;
    }
}

// Analyses the window's text up to its zero; the first non-space position.
int analyse_line(uint32_t descriptor) {
    L.width = L.words_width = 0;
    L.text_height = L.advance = L.baseline = L.spaces = L.count = 0;
    int first = 0;
    while (g_window[first] == ' ') first++;
    if (g_window[first] == 0) return first;
    int end = first;
    while (g_window[end] != 0) end++;
    while (end > first && g_window[end - 1] == ' ') end--;
    L.count = uint8_t(end - first);

    const uint32_t table = Game_ToGame(TEXT_LayoutCommands);
    const FontStyle* fs = text_style_record(TEXT_WorkingStyle);
    int ascent = fs->cell_height - fs->baseline;
    int baseline = fs->baseline;
    int gap = fs->line_gap;
    TEXT_PrintPosition = 0;
    TEXT_WordsWidth = 0;
    TEXT_LineAdvance = 0;
    uint8_t previous = 0;
    for (int i = first; i < end;) {
        const uint8_t c = uint8_t(g_window[i++]);
        if (c == '{') {
            i = int(TEXT_ReadCommand(window_address(i), table) - Game_ToGame(g_window));
            previous = 0;
            fs = text_style_record(TEXT_WorkingStyle);
            if (fs->cell_height - fs->baseline > ascent) ascent = fs->cell_height - fs->baseline;
            if (fs->baseline > baseline) {
                baseline = fs->baseline;
                gap = fs->line_gap;
            }
            continue;
        }
        if (c == ' ') {
            TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->space_width);
            L.spaces++;
            previous = 0;
            continue;
        }
        if (c == '_') {
            TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->space_width);
            TEXT_WordsWidth = uint16_t(TEXT_WordsWidth + fs->space_width);
            previous = 0;
            continue;
        }
        if (c < 32) continue;
        const uint8_t glyph = text_glyph_of(fs, c);
        if (glyph == 0) continue;
        if (text_kerned(fs, previous, glyph)) {
            TEXT_PrintPosition = int16_t(TEXT_PrintPosition - 1);
            TEXT_WordsWidth = uint16_t(TEXT_WordsWidth - 1);
        }
        const int w = text_width_of(fs, glyph) + fs->spacing;
        TEXT_PrintPosition = int16_t(TEXT_PrintPosition + w);
        TEXT_WordsWidth = uint16_t(TEXT_WordsWidth + w);
        previous = glyph;
    }
    uint16_t width = uint16_t(TEXT_PrintPosition);
    uint16_t words = TEXT_WordsWidth;
    if (width != 0) width = uint16_t(width - fs->spacing);
    if (words != 0) words = uint16_t(words - fs->spacing);
    L.width = width;
    L.words_width = words;
    L.text_height = uint8_t(ascent + baseline);
    const int advance = L.text_height + gap;
    L.advance = uint8_t(advance > TEXT_LineAdvance ? advance : TEXT_LineAdvance);
    L.baseline = uint8_t(baseline);
    ProcessedText* d = Game_ToHostAs<ProcessedText>(descriptor);
    d->height += L.advance;
    return first;
}

// Moves on to a fresh line block; false when none can be had.
bool next_line_block() {
    const uint32_t next = new_block();
    if (next == 0) {
        TEXT_Error(TEXT_ERR_NO_MEMORY);
        return false;
    }
    L.lines[L.write_pos] = uint8_t(TEXT_LINES_END);
    put_u32(L.lines, next);
    MEM_ReleasePointer(L.line_block);
    L.line_block = next;
    L.lines = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(next));
    const TextLineBlockHeader empty{0, 0, 0};
    std::memcpy(L.lines, &empty, sizeof empty);
    L.write_pos = TEXT_BLOCK_DATA;
    return true;
}

// Stores the line that ends at window position e.
void store_line(int e, uint32_t descriptor) {
    L.used = uint16_t(e);
    const char kept = g_window[e];
    g_window[e] = 0;
    // The metrics are taken in the style the line is printed in.
    TEXT_WorkingStyle = L.line_start;
    const int first = analyse_line(descriptor);
    TextStyle stored = L.line_start;
    if (stored.alignment == TEXT_JUSTIFIED && e > 0 && (g_window[e - 1] == 0 || g_window[e - 1] == '^'))
        stored.alignment = TEXT_LEFT;
    char characters[TEXT_LINE_WINDOW];
    std::memcpy(characters, g_window + first, L.count);
    g_window[e] = kept;

    const uint32_t size = TEXT_LineRecordSize(L.count);
    if (L.write_pos + size > TEXT_LINE_BLOCK_LIMIT) {
        if (g_measure_only) L.write_pos = TEXT_BLOCK_DATA;
        else if (!next_line_block()) {
            // The lines stored so far stay a valid text; this one is not counted.
            ProcessedText* d = Game_ToHostAs<ProcessedText>(descriptor);
            d->lines--;
            d->height -= L.advance;
            L.failed = true;
            return;
        }
    }
    if (!g_measure_only) {
        uint8_t* r = L.lines + L.write_pos;
        std::memcpy(r, &stored, sizeof stored);
        std::memcpy(r + 12, &L.width, 2);
        std::memcpy(r + 14, &L.words_width, 2);
        r[16] = L.text_height;
        r[17] = L.advance;
        r[18] = L.baseline;
        r[19] = L.spaces;
        r[20] = L.count;
        std::memcpy(r + 21, characters, L.count);
        r[21 + L.count] = 0;
        if (L.count & 1) r[22 + L.count] = 0;
        L.write_pos = uint16_t(L.write_pos + size);
        TextLineBlockHeader h;
        std::memcpy(&h, L.lines, sizeof h);
        h.height_sum = uint16_t(h.height_sum + L.advance);
        h.lines++;
        std::memcpy(L.lines, &h, sizeof h);
    }
    L.line_start = TEXT_WorkingStyle;
}

// True when the window's first `end` characters are at most W wide.
bool fits(int end) {
    const char kept = g_window[end];
    g_window[end] = 0;
    TEXT_WorkingStyle = L.line_start;
    g_edge_fits = true;  // a right edge on W is still inside
    Stop how;
    measure_line(&how);
    g_edge_fits = false;
    g_window[end] = kept;
    TEXT_WorkingStyle = L.line_start;
    return how == Stop::Zero;
}

// Where the line that overflowed at p ends (window positions).
int break_position(int p, int* skip_to) {
    *skip_to = -1;
    int q = p - 1;
    // Where a hard cut falls: before the character that overflowed, or at
    // the window's end, or before a command that the window's end cuts.
    int cut = p >= TEXT_LINE_WINDOW ? TEXT_LINE_WINDOW : p - 1;
    if (p >= TEXT_LINE_WINDOW) {
        for (int i = TEXT_LINE_WINDOW - 1; i >= 0 && g_window[i] != '}'; i--)
            if (g_window[i] == '{') {
                if (i == 0) return TEXT_LINE_WINDOW;
                q = i - 1;
                cut = i;
                break;
            }
    }
    // Never an empty line, never a cut inside a command.
    if (cut <= 0 || (cut == p - 1 && g_window[cut] == '}')) cut = p;
    for (;;) {
        const char c = g_window[q];
        if (c == ' ') {
            while (q > 1 && g_window[q - 1] == ' ') q--;
            int next = q;
            while (next < p && g_window[next] == ' ') next++;
            *skip_to = next;
            return q;
        }
        // A hyphen or slash that itself overflowed, or a soft hyphen shown as
        // '-', breaks the line only when the line ends on W at the latest:
        // the line never runs past the area.
        if ((c == '-' || c == '/') && (q < p - 1 || fits(q + 1))) return q + 1;
        if (c == '|') {
            g_window[q] = '-';
            if (fits(q + 1)) return q + 1;
            g_window[q] = '|';
        }
        if (c == '}') {
            while (q > 0 && g_window[q] != '{') q--;
        }
        if (q <= 0) {
            return cut;
        }
        q--;
    }
}

void layout(uint32_t first_copy, uint32_t descriptor) {
    ProcessedText* d = Game_ToHostAs<ProcessedText>(descriptor);
    L.copy_block = first_copy;
    L.copy = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(first_copy));
    L.read_pos = TEXT_BLOCK_DATA;
    L.used = 0;
    L.write_pos = TEXT_BLOCK_DATA;
    L.line_block = 0;
    L.lines = nullptr;
    L.failed = false;
    if (!g_measure_only) {
        L.line_block = new_block();
        if (L.line_block == 0) {
            TEXT_Error(TEXT_ERR_NO_MEMORY);
            free_copy_chain();
            return;
        }
        L.lines = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(L.line_block));
        const TextLineBlockHeader empty{0, 0, 0};
        std::memcpy(L.lines, &empty, sizeof empty);
        // The descriptor is claimed by the caller's stack or data; refetch after allocations.
        d = Game_ToHostAs<ProcessedText>(descriptor);
        d->first_block = L.line_block;
    }
    for (;;) {
        fill_window();
        d->lines++;
        TEXT_WorkingStyle = L.line_start;
        Stop how;
        const int p = measure_line(&how);
        if (how == Stop::Zero) {
            store_line(p, descriptor);
            break;
        }
        if (how == Stop::Caret) {
            store_line(p, descriptor);
        } else {
            int skip_to;
            const int e = break_position(p, &skip_to);
            store_line(e, descriptor);
            if (!L.failed && skip_to > e) L.used = uint16_t(skip_to);
        }
        if (L.failed) break;
    }
    free_copy_chain();
    if (L.line_block) {
        L.lines[L.write_pos] = uint8_t(TEXT_LINES_END);
        MEM_ReleasePointer(L.line_block);
        L.line_block = 0;
    }
}

}  // namespace

void TEXT_ProcessText(uint32_t text, uint32_t descriptor) {
    text_init_tables();
    ProcessedText* d = static_cast<ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText)));
    if (!d) return;
    TEXT_WorkingStyle = text_top_style();
    L.line_start = TEXT_WorkingStyle;
    L.wrap = TEXT_CurrentPAWidth;
    *d = ProcessedText{0, 0, 0};
    if (text == 0) return;
    const uint32_t copy = expand(text);
    if (copy == 0) return;
    layout(copy, descriptor);
}

void TEXT_FreeProcessedText(uint32_t descriptor) {
    ProcessedText* d = static_cast<ProcessedText*>(Game_ToHostChecked(descriptor, sizeof(ProcessedText)));
    if (!d) return;
    uint32_t h = d->first_block;
    while (h) {
        const uint8_t* b = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(h));
        const uint32_t next = get_u32(b);
        MEM_ReleasePointer(h);
        MEM_FreeMemory(h);
        h = next;
    }
    d->first_block = 0;
}

void TEXT_MeasureProcessedText(uint32_t text, uint32_t lines_out, uint32_t height_out) {
    static ProcessedText own;
    g_measure_only = 1;
    TEXT_ProcessText(text, Game_ToGame(&own));
    g_measure_only = 0;
    if (void* n = Game_ToHostChecked(lines_out, 2)) std::memcpy(n, &own.lines, 2);
    if (void* h = Game_ToHostChecked(height_out, 4)) std::memcpy(h, &own.height, 4);
}
