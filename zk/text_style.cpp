// Text library: font records, the text-style stack, the character printers and
// glyph renderers, and the library's error entries.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "zk/text_internal.h"

// ---- Tables --------------------------------------------------------------------

uint8_t TEXT_Font0Widths[TEXT_GLYPHS] = {
    0, 4, 4, 4, 4, 4, 2, 4, 4, 1, 2, 4, 2, 7, 4, 4, 4, 4, 3, 4, 2, 4, 4, 7, 4, 4, 3, 4,
    4, 4, 4, 4, 4, 4, 4, 1, 4, 5, 4, 5, 4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 5, 5, 2, 4, 4,
    5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 3, 4, 1, 4, 2, 2, 5, 4,
    5, 5, 3, 3, 3, 3, 3, 5, 5, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 4, 4, 4, 4, 4, 3, 4, 4, 0};
// Filled by TEXT_InitFonts with twice the single widths, for the BIG style whose pixels are
// doubled.
uint8_t TEXT_Font0DoubleWidths[TEXT_GLYPHS];
uint8_t TEXT_Font1Widths[TEXT_GLYPHS];
uint8_t TEXT_Font1DoubleWidths[TEXT_GLYPHS];
uint8_t TEXT_CharacterMap[224];
// Two marker bytes, the pairs, and two zero bytes that end the table. build_pairs writes 263 pairs
// (37 after F, 11 after L, 36 after P, 37 each after T and Y, 77 before j, 28 after l), so
// TEXT_KERNING_PAIRS must not be smaller.
uint8_t TEXT_Font0Pairs[2 + 2 * TEXT_KERNING_PAIRS + 2];

// Colour of shade s (1 to 7) in ink k at byte 7k + s.
uint8_t InkTable[64] = {
    0x00,
    0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0,  // ink 0
    0xC2, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,  // ink 1
    0xC2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xEC,  // ink 2
    0xC2, 0xC3, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC,  // ink 3
    0xDB, 0xDB, 0xDC, 0xD5, 0xD6, 0xD7, 0xD8,  // ink 4
    0xDB, 0xDC, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4,  // ink 5
    0xDB, 0xDC, 0xD0, 0xD0, 0xD1, 0xD2, 0xD3,  // ink 6
    0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0xC2,  // ink 7
    0xC4, 0xC5, 0xC6, 0xC7, 0xC7, 0xC7, 0xC7,  // ink 8
};

// Indexed by font, then by style in the order NORS, FAT, HIGH, FAHI, BIG; kRows and the printers
// list in TEXT_InitFonts depend on the same order.
FontStyle TEXT_FontStyles[2][5];
Font TEXT_Font0;
Font TEXT_Font1;

// The style at the bottom of the stack. Its font is 0 until TEXT_InitFonts enters the address of
// font 0.
TextStyle TEXT_DefaultStyle = {2, 0, TEXT_NO_PAPER, 0, TEXT_JUSTIFIED, TEXT_NORS};
// Holds addresses and not copies: a pushed style must stay in place until it is popped, and a
// change to it shows in the next text printed.
uint32_t TEXT_StyleStack[TEXT_STYLE_STACK_SIZE];
// Index of the top entry, so 0 means that just the default style is in force.
uint16_t TEXT_StyleDepth = 0;
// Set by TEXT_Print and TEXT_PrintLine before their loop; print_char moves glyphs vertically to
// meet it.
uint16_t TEXT_Baseline = 0;

namespace {

// Pushes refused on a full stack: their matching pops change nothing, so a
// screen opened at full depth never pops the style of the screen below.
uint16_t refused_style_pushes = 0;

const char kModuleName[] = "Text functions";
// Indexed by error code. Entry 0 is a filler that TEXT_PrintError's range test keeps from being
// used.
const char* const kMessages[] = {
    nullptr,
    "Text-style stack overflow.",
    "Text-style stack underflow.",
    "PA stack overflow.",
    "PA stack underflow.",
    "Could not allocate memory",
    "Text command too short",
};
const char kIllegal[] = "Illegal error code.";

// Gives a to z the glyphs 1 to 26, A to Z 27 to 52, 1 to 9 53 to 61 and 0 the glyph 62. Codes left
// at 0 have no glyph and are passed over by the text loops.
void build_character_map() {
    uint8_t* m = TEXT_CharacterMap;
    std::memset(m, 0, sizeof TEXT_CharacterMap);
    auto set = [m](unsigned c, uint8_t g) { m[c - 32] = g; };
    for (unsigned c = 'a'; c <= 'z'; c++) set(c, uint8_t(1 + c - 'a'));
    for (unsigned c = 'A'; c <= 'Z'; c++) set(c, uint8_t(27 + c - 'A'));
    for (unsigned c = '1'; c <= '9'; c++) set(c, uint8_t(53 + c - '1'));
    set('0', 62);
    // Several codes may share a glyph, as '!' and '\\' do with 78. A glyph number must stay below
    // TEXT_GLYPHS, or text_width_of reports 0 for it.
    static const struct { uint8_t c, g; } others[] = {
        {'!', 78}, {'"', 76}, {'#', 82}, {'$', 92}, {'%', 83}, {'&', 85}, {'\'', 74},
        {'(', 80}, {')', 81}, {'*', 84}, {'+', 86}, {',', 72}, {'-', 87}, {'.', 70},
        {'/', 79}, {':', 71}, {';', 73}, {'<', 90}, {'=', 88}, {'>', 89}, {'?', 77},
        {'@', 93}, {'\\', 78},
        {0x80, 97}, {0x81, 67}, {0x82, 94}, {0x83, 95}, {0x84, 63}, {0x85, 96}, {0x87, 97},
        {0x88, 98}, {0x89, 99}, {0x8A, 100}, {0x8B, 101}, {0x8C, 102}, {0x8D, 103},
        {0x8E, 64}, {0x90, 94}, {0x93, 104}, {0x94, 65}, {0x95, 105}, {0x96, 106},
        {0x97, 107}, {0x99, 66}, {0x9A, 68}, {0x9E, 69}, {0xA0, 108}, {0xA2, 110},
        {0xA3, 111}, {0xB5, 108}, {0xB6, 95}, {0xB7, 96}, {0xD2, 98}, {0xD3, 94},
        {0xD4, 100}, {0xD6, 109}, {0xD7, 102}, {0xD8, 101}, {0xE0, 110}, {0xE1, 69},
        {0xE2, 104}, {0xE3, 105}, {0xE9, 111}, {0xEA, 106}, {0xEB, 107},
    };
    for (const auto& o : others) set(o.c, o.g);
}

// Font 0's kerning pairs as character codes, in their fixed order.
void build_pairs() {
    static const char kAfterF[] = "acdegmnopqrsuvwxyz.:,;'+-=<0123456789";
    static const char kAfterSmallL[] = "acdeloqtuvwy'\"?+-<0123456789";
    // Leaves the first two bytes free for the marker, which is cleared at the end to show that the
    // pairs are still character codes.
    uint8_t* p = TEXT_Font0Pairs + 2;
    auto pair = [&p](uint8_t a, uint8_t b) {
        *p++ = a;
        *p++ = b;
    };
    for (const char* s = kAfterF; *s; s++) pair('F', uint8_t(*s));
    for (const char* s = "acegjoqtuvy"; *s; s++) pair('L', uint8_t(*s));
    for (const char* s = kAfterF; *s; s++)
        if (*s != 'r') pair('P', uint8_t(*s));
    for (const char* s = kAfterF; *s; s++) pair('T', uint8_t(*s));
    for (const char* s = kAfterF; *s; s++) pair('Y', uint8_t(*s));
    for (unsigned c = 'a'; c <= 'z'; c++)
        if (c != 'q') pair(uint8_t(c), 'j');
    for (unsigned c = 'A'; c <= 'Z'; c++)
        if (c != 'J') pair(uint8_t(c), 'j');
    for (unsigned c = '0'; c <= '9'; c++) pair(uint8_t(c), 'j');
    for (uint8_t c : {0x84, 0x94, 0x81}) pair(c, 'j');  // a, o, u with umlaut
    for (const char* s = ".:'\"?!/()+-=><"; *s; s++) pair(uint8_t(*s), 'j');
    for (const char* s = kAfterSmallL; *s; s++) pair('l', uint8_t(*s));
    p[0] = p[1] = 0;
    TEXT_Font0Pairs[0] = TEXT_Font0Pairs[1] = 0;
}

// One style's measures in pixels. Font 0 BIG, for example, has a 16 x 16 cell, 2 pixels between
// glyphs and a blank of 6.
struct StyleRow {
    uint16_t cell_width, cell_height, spacing, line_gap, baseline, space_width;
};
// The bold styles FAT and FAHI have a spacing of 2 instead of 1, because their second copy takes
// up one more column.
const StyleRow kRows[2][5] = {
    {{8, 8, 1, 1, 6, 3}, {8, 8, 2, 1, 6, 4}, {8, 16, 1, 2, 13, 4}, {8, 16, 2, 2, 13, 4},
     {16, 16, 2, 2, 13, 6}},
    {{8, 8, 1, 1, 6, 8}, {8, 8, 2, 1, 6, 9}, {8, 16, 1, 2, 13, 8}, {8, 16, 2, 2, 13, 9},
     {16, 16, 2, 2, 13, 4}},
};

}  // namespace

// Has to run before a font record is used, so the functions that hand out records or styles call
// it themselves; the flag makes later calls return at once.
void TEXT_InitFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    build_character_map();
    build_pairs();
    for (int g = 0; g < TEXT_GLYPHS; g++) {
        TEXT_Font0DoubleWidths[g] = uint8_t(2 * TEXT_Font0Widths[g]);
        // Font 1 gives glyphs 1 to 110 one common width, unlike font 0 with its table of single
        // widths.
        TEXT_Font1Widths[g] = (g >= 1 && g <= 110) ? 8 : 0;
        TEXT_Font1DoubleWidths[g] = (g >= 1 && g <= 110) ? 16 : (g == 111 ? 8 : 0);
    }
    const uint32_t printers[5] = {
        Game_RoutineId(&TEXT_PrintCharNORS), Game_RoutineId(&TEXT_PrintCharFAT),
        Game_RoutineId(&TEXT_PrintCharHIGH), Game_RoutineId(&TEXT_PrintCharFAHI),
        Game_RoutineId(&TEXT_PrintCharBIG)};
    for (int f = 0; f < 2; f++) {
        for (int s = 0; s < 5; s++) {
            FontStyle& fs = TEXT_FontStyles[f][s];
            const StyleRow& r = kRows[f][s];
            const uint32_t glyphs = fs.glyph_handle;  // a handle stored before stays
            // Clears the whole record, which is why the glyph handle is saved above and put back
            // below; otherwise a font loaded before this call would lose its images.
            fs = FontStyle{};
            fs.cell_width = r.cell_width;
            fs.cell_height = r.cell_height;
            // 8 x 8 bytes in all styles: the taller and wider cells are made by scaling the same
            // image, not by larger images.
            fs.glyph_bytes = 64;
            fs.spacing = r.spacing;
            fs.line_gap = r.line_gap;
            fs.baseline = r.baseline;
            fs.space_width = r.space_width;
            // Font 1 gets no pair table, so text_kerned returns false for it.
            fs.pair_table = f == 0 ? Game_ToGame(TEXT_Font0Pairs) : 0;
            fs.character_map = Game_ToGame(TEXT_CharacterMap);
            if (f == 0) fs.width_table = Game_ToGame(s == TEXT_BIG ? TEXT_Font0DoubleWidths : TEXT_Font0Widths);
            else fs.width_table = Game_ToGame(s == TEXT_BIG ? TEXT_Font1DoubleWidths : TEXT_Font1Widths);
            fs.glyph_handle = glyphs;
            fs.glyph_offset = 0;
            fs.printer = printers[s];
        }
    }
    for (int s = 0; s < 5; s++) {
        TEXT_Font0.styles[s] = Game_ToGame(&TEXT_FontStyles[0][s]);
        TEXT_Font1.styles[s] = Game_ToGame(&TEXT_FontStyles[1][s]);
    }
    // Filled in just when still empty, so a font chosen for the default style before this call is
    // kept.
    if (TEXT_DefaultStyle.font == 0) TEXT_DefaultStyle.font = Game_ToGame(&TEXT_Font0);
}

const FontStyle* text_style_record(const TextStyle& style) {
    TEXT_InitFonts();
    // A style names one of the two fonts; anything else (a damaged record)
    // falls back to font 0 rather than reading an arbitrary address.
    const Font* font = style.font == Game_ToGame(&TEXT_Font1) ? &TEXT_Font1 : &TEXT_Font0;
    // A style number beyond BIG uses the NORS record, as the array has five entries.
    const unsigned s = style.style <= TEXT_BIG ? unsigned(style.style) : 0u;
    return Game_ToHostAs<const FontStyle>(font->styles[s]);
}

const TextStyle& text_top_style() {
    TEXT_InitFonts();
    // The entry is 0 as long as the stack has not been reset; text printed that early gets the
    // default style.
    const uint32_t a = TEXT_StyleStack[TEXT_StyleDepth];
    const TextStyle* s = a ? static_cast<const TextStyle*>(Game_ToHostChecked(a, sizeof(TextStyle)))
                           : nullptr;
    return s ? *s : TEXT_DefaultStyle;
}

uint8_t text_ink_colour(uint16_t ink, unsigned shade) {
    // Inks above 8 have no row: they draw in ink 0's colours.
    if (ink > 8) ink = 0;
    // Ink 6, shade 2 is byte 44, 0xDC. The largest index is 7 * 8 + 7 = 63, the table's last byte,
    // so callers must keep the shade at 7 or below.
    return InkTable[7 * ink + shade];
}

// ---- Style stack -------------------------------------------------------------------

void TEXT_ResetStyleStack() {
    TEXT_InitFonts();
    TEXT_StyleDepth = 0;
    // Refused pushes are forgotten along with the stack; a count left over would swallow the first
    // pops after the reset.
    refused_style_pushes = 0;
    TEXT_StyleStack[0] = Game_ToGame(&TEXT_DefaultStyle);
}

void TEXT_PushStyle(uint32_t style) {
    // An empty entry 0 shows that the stack was not set up yet, so the first push does it.
    if (TEXT_StyleStack[0] == 0) TEXT_ResetStyleStack();
    if (TEXT_StyleDepth >= TEXT_STYLE_STACK_SIZE - 1) {
        TEXT_Error(TEXT_ERR_STYLE_OVERFLOW);
        refused_style_pushes++;
        return;
    }
    // The depth is raised first, so entry 0 keeps the default style.
    TEXT_StyleStack[++TEXT_StyleDepth] = style;
}

void TEXT_PopStyle() {
    // Refused pushes were the latest ones, so their pops come first: after two of them, two pops
    // just count down and the third lowers the depth.
    if (refused_style_pushes > 0) {
        refused_style_pushes--;
        return;
    }
    if (TEXT_StyleDepth == 0) {
        TEXT_Error(TEXT_ERR_STYLE_UNDERFLOW);
        return;
    }
    TEXT_StyleDepth--;
}

// Changes the shared default style in place, so it also affects text commands such as UNCA while
// that style is on top.
void TEXT_SetDefaultInk(uint16_t ink) { TEXT_DefaultStyle.ink = ink; }

// Rewrites the kerning pairs in place from character codes to glyph numbers, since text_kerned
// compares glyphs: the pair F, a goes from 70, 97 to 32, 1. Needed once per pair table before its
// kerning works.
void TEXT_PrepareFont(uint32_t font_address) {
    TEXT_InitFonts();
    const Font* font = static_cast<const Font*>(Game_ToHostChecked(font_address, sizeof(Font)));
    if (!font) return;
    for (int s = 0; s < 5; s++) {
        const FontStyle* fs =
            static_cast<const FontStyle*>(Game_ToHostChecked(font->styles[s], sizeof(FontStyle)));
        if (!fs || fs->pair_table == 0) continue;
        uint8_t* table = static_cast<uint8_t*>(Game_ToHostChecked(fs->pair_table, 2));
        const uint8_t* map = static_cast<const uint8_t*>(Game_ToHostChecked(fs->character_map, 224));
        if (!table || !map) continue;
        // The five styles of font 0 share one table, so the marker stops a second conversion. That
        // would look up 32 and 1 as characters and turn the pair into 0, 0, which ends the table.
        if (table[0] == 0xFF && table[1] == 0xFF) continue;
        table[0] = table[1] = 0xFF;
        for (uint8_t* p = table + 2; p[0] != 0 || p[1] != 0; p += 2) {
            for (int k = 0; k < 2; k++) p[k] = p[k] >= 32 ? map[p[k] - 32] : 0;
        }
    }
}

// ---- Errors --------------------------------------------------------------------------

void TEXT_Error(uint16_t code) {
    // Static, so that the address handed on still holds after the return; the next error
    // overwrites the value behind it.
    static uint16_t data;
    data = code;
    ERROR_PushErrorDOS(&TEXT_PrintError, Game_ToGame(kModuleName), sizeof data, Game_ToGame(&data));
}

void TEXT_PrintError(uint32_t out, uint32_t data, uint32_t space) {
    uint16_t code = 0;
    std::memcpy(&code, Game_ToHost(data), sizeof code);
    // Codes outside 1 to 6 get the general text instead of reading beyond the table.
    const char* text = (code >= 1 && code <= 6) ? kMessages[code] : kIllegal;
    // Writes at most 200 bytes including the closing zero, fewer if the caller offers less space;
    // longer text is cut off.
    const uint32_t limit = space < 200 ? space : 200;
    if (limit == 0) return;
    std::snprintf(Game_ToHostAs<char>(out), limit, "%s", text);
}

// ---- Glyph renderers -------------------------------------------------------------------

namespace {

// Draws an 8 x 8 glyph image scaled by (sx, sy) into the cell at (x, y), with
// a bold copy one column to the right when asked; per-pixel clipping.
void draw_glyph(uint32_t map_address, int16_t x, int16_t y, int16_t cell_width,
                int16_t cell_height, uint32_t image_address, uint16_t ink, int sx, int sy,
                bool bold) {
    OPM* map = OPM_Record(map_address);
    if (!map || !(map->flags & OPM_FLAG_VALID)) return;
    // From here on the coordinates include the map's offset, so they can be compared with the clip
    // rectangle.
    const int16_t X = int16_t(x + map->x_offset);
    const int16_t Y = int16_t(y + map->y_offset);
    const int16_t clip_left = map->clip_x, clip_top = map->clip_y;
    // Right and bottom edges are inclusive, hence the - 1 here and in the cell's edges: a clip at
    // 10 with width 20 ends at 29.
    const int16_t clip_right = int16_t(map->clip_x + map->clip_width - 1);
    const int16_t clip_bottom = int16_t(map->clip_y + map->clip_height - 1);
    const int16_t cell_right = int16_t(X + cell_width - 1);
    const int16_t cell_bottom = int16_t(Y + cell_height - 1);
    if (cell_right < clip_left || X > clip_right || cell_bottom < clip_top || Y > clip_bottom) return;

    // The image size follows from the cell: HIGH has 8 / 1 by 16 / 2 and BIG 16 / 2 by 16 / 2,
    // both 8 x 8.
    const int columns = cell_width / sx, rows = cell_height / sy;
    const uint8_t* image =
        static_cast<const uint8_t*>(Game_ToHostChecked(image_address, uint32_t(columns * rows)));
    if (image && columns > 0 && rows > 0) {
        // The part of the map that the cell (and its bold column) may touch.
        const int32_t left = X > clip_left ? X : clip_left;
        const int32_t top = Y > clip_top ? Y : clip_top;
        int32_t right = cell_right + (bold ? 1 : 0);
        if (right > clip_right) right = clip_right;
        const int32_t bottom = cell_bottom < clip_bottom ? cell_bottom : clip_bottom;
        // The block is requested for the clipped area alone, so origin stands for the pixel (left,
        // top), and plot subtracts these two before it writes.
        uint8_t* origin = (right >= left && bottom >= top)
                              ? OPM_PixelBlock(map, left, top, right - left + 1, bottom - top + 1)
                              : nullptr;
        if (origin) {
            const int32_t line = map->bytes_per_line;
            auto plot = [&](int32_t px, int32_t py, uint8_t colour) {
                if (px < left || px > right || py < top || py > bottom) return;
                origin[(px - left) + (py - top) * line] = colour;
            };
            for (int j = 0; j < rows; j++) {
                for (int i = 0; i < columns; i++) {
                    const uint8_t shade = image[j * columns + i];
                    // Shade 0 is transparent: the map keeps what lies behind the glyph.
                    if (shade == 0) continue;
                    // Image bytes above 7 are not shades: they take the darkest one.
                    const uint8_t colour = text_ink_colour(ink, shade > 7 ? 7 : shade);
                    // One image byte fills sx by sy pixels. In BIG, column 3 of row 2 covers X + 6
                    // to X + 7 and Y + 4 to Y + 5.
                    for (int dy = 0; dy < sy; dy++) {
                        for (int dx = 0; dx < sx; dx++) {
                            const int32_t px = X + sx * i + dx, py = Y + sy * j + dy;
                            plot(px, py, colour);
                            // Columns run from left to right, so the next column, where it is not
                            // transparent, draws over this bold copy.
                            if (bold) plot(px + 1, py, colour);
                        }
                    }
                }
            }
        }
    }
    // Set whenever the cell overlaps the clip rectangle, even if no pixel was written.
    map->flags |= OPM_FLAG_CHANGED;
}

// The character printer shared by the five styles.
void print_char(TextGlyphRenderer* renderer, uint32_t map, int16_t x, int16_t y,
                uint32_t font_style, uint16_t glyph, uint16_t ink, uint16_t shadow) {
    const FontStyle* fs =
        static_cast<const FontStyle*>(Game_ToHostChecked(font_style, sizeof(FontStyle)));
    // Without a loaded font there is no handle and nothing is drawn, though the text loops still
    // advance. Glyph 0 has no image, since the images are counted from 1.
    if (!fs || fs->glyph_handle == 0 || glyph == 0) return;
    const uint32_t handle = fs->glyph_handle;
    // A successful claim must be matched by the release at the end, so do not return in between.
    const uint32_t base = MEM_ClaimPointer(handle);
    if (base == 0) return;
    // A glyph beyond the loaded images (a short font file) draws nothing.
    const uint64_t start = uint64_t(fs->glyph_offset) + uint64_t(glyph - 1) * fs->glyph_bytes;
    // Glyph 27, 'A', starts at 26 * 64 = 1664 and must end within the block. The 64-bit sum cannot
    // wrap around and slip through this test.
    if (start + fs->glyph_bytes <= MEM_GetBlockSize(handle)) {
        const uint32_t image = base + uint32_t(start);
        // Lines up mixed styles: with a text baseline of 13, a NORS glyph with baseline 6 moves
        // down 7 pixels; the other way round, a HIGH glyph moves up 7.
        const int16_t shifted = int16_t(y + int16_t(TEXT_Baseline - fs->baseline));
        // The shadow is drawn first, one pixel right and down, so that the glyph itself covers it
        // where they overlap.
        if (shadow != TEXT_NO_SHADOW)
            renderer(map, int16_t(x + 1), int16_t(shifted + 1), int16_t(fs->cell_width),
                     int16_t(fs->cell_height), image, shadow);
        renderer(map, x, shifted, int16_t(fs->cell_width), int16_t(fs->cell_height), image, ink);
    }
    MEM_ReleasePointer(handle);
}

}  // namespace

// The five renderers share one signature, so print_char can call the one it is given for both
// shadow and glyph; they differ in scale and boldness alone.
void TEXT_DrawGlyphNORS(uint32_t map, int16_t x, int16_t y, int16_t cw, int16_t ch, uint32_t image,
                        uint16_t ink) {
    draw_glyph(map, x, y, cw, ch, image, ink, 1, 1, false);
}
void TEXT_DrawGlyphFAT(uint32_t map, int16_t x, int16_t y, int16_t cw, int16_t ch, uint32_t image,
                       uint16_t ink) {
    draw_glyph(map, x, y, cw, ch, image, ink, 1, 1, true);
}
// Draws each image row twice, which fills the 16-pixel cell from 8 rows while the width stays the
// same.
void TEXT_DrawGlyphHIGH(uint32_t map, int16_t x, int16_t y, int16_t cw, int16_t ch, uint32_t image,
                        uint16_t ink) {
    draw_glyph(map, x, y, cw, ch, image, ink, 1, 2, false);
}
void TEXT_DrawGlyphFAHI(uint32_t map, int16_t x, int16_t y, int16_t cw, int16_t ch, uint32_t image,
                        uint16_t ink) {
    draw_glyph(map, x, y, cw, ch, image, ink, 1, 2, true);
}
// Doubles both directions without a bold copy, matching the doubled width tables.
void TEXT_DrawGlyphBIG(uint32_t map, int16_t x, int16_t y, int16_t cw, int16_t ch, uint32_t image,
                       uint16_t ink) {
    draw_glyph(map, x, y, cw, ch, image, ink, 2, 2, false);
}

// The character printers are stored in the font records as routine ids and called from the print
// loop; each binds print_char to the renderer of its style.
void TEXT_PrintCharNORS(uint32_t map, int16_t x, int16_t y, uint32_t fs, uint16_t glyph, uint16_t ink,
                        uint16_t shadow) {
    print_char(&TEXT_DrawGlyphNORS, map, x, y, fs, glyph, ink, shadow);
}
void TEXT_PrintCharFAT(uint32_t map, int16_t x, int16_t y, uint32_t fs, uint16_t glyph, uint16_t ink,
                       uint16_t shadow) {
    print_char(&TEXT_DrawGlyphFAT, map, x, y, fs, glyph, ink, shadow);
}
void TEXT_PrintCharHIGH(uint32_t map, int16_t x, int16_t y, uint32_t fs, uint16_t glyph, uint16_t ink,
                        uint16_t shadow) {
    print_char(&TEXT_DrawGlyphHIGH, map, x, y, fs, glyph, ink, shadow);
}
void TEXT_PrintCharFAHI(uint32_t map, int16_t x, int16_t y, uint32_t fs, uint16_t glyph, uint16_t ink,
                        uint16_t shadow) {
    print_char(&TEXT_DrawGlyphFAHI, map, x, y, fs, glyph, ink, shadow);
}
void TEXT_PrintCharBIG(uint32_t map, int16_t x, int16_t y, uint32_t fs, uint16_t glyph, uint16_t ink,
                       uint16_t shadow) {
    print_char(&TEXT_DrawGlyphBIG, map, x, y, fs, glyph, ink, shadow);
}
