// Text library: text commands, printing, measuring, the field wrappers and
// the printing of laid-out lines.
#include <cstdlib>
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "zk/text.h"
#include "zk/text_internal.h"

// Turns zero-terminated text with {WORD} commands into glyphs on a map, or into a width and
// height. Printing and measuring walk the text alike: a character becomes a glyph number, a kerned
// pair moves one pixel closer, and TEXT_ReadCommand passes commands to handlers that change the
// working style, the position or the line values kept here. Both start by overwriting
// TEXT_WorkingStyle and TEXT_PrintPosition, so nothing stored there survives a call. Laid-out
// lines bring their own style in their record and need TEXT_CurrentPAWidth set beforehand.
TextStyle TEXT_WorkingStyle;
// Pen position while printing and running width sum while measuring. Because both share it, the
// jumps of HJMP and CAPI count in a measured width as well.
int16_t TEXT_PrintPosition = 0;
// CAPI and HJMP add to this during a plain print or measurement too, so a sum in progress may
// change when such text is handled in between.
uint16_t TEXT_WordsWidth = 0;
uint8_t TEXT_LineAdvance = 0;
// The width that centring, right alignment and justification work against; the code here reads it
// and leaves setting it to the caller.
uint16_t TEXT_CurrentPAWidth = 0;
// Entry i is the full width of the line's blank number i, not an addition to the normal blank. The
// next successful TEXT_PrepareJustification overwrites it, so a line must be printed right after
// its preparation.
uint16_t JustifyGapTable[TEXT_JUSTIFY_GAPS];
char TEXT_FormatBuffer[201];

// The extra row of each table has handler 0, which ends the search in TEXT_ReadCommand.
TextCommand TEXT_PrintCommands[TEXT_PRINT_COMMANDS + 1];
TextCommand TEXT_MeasureCommands[TEXT_MEASURE_COMMANDS + 1];
TextCommand TEXT_LayoutCommands[TEXT_LAYOUT_COMMANDS + 1];

namespace {

// The argument of INK, SHAD, HJMP and VJMP: up to three characters over
// "000", read as a decimal number; the low 16 bits count.
uint16_t read_argument(uint32_t argument) {
    char buffer[4] = {'0', '0', '0', 0};
    const char* p = Game_ToHostAs<const char>(argument);
    // Copying stops at the text's zero and strtol at the closing brace, so "5}" gives 5. A blank
    // before the number uses up one of the three characters: " 120" is read as 12. "-16" becomes
    // 65520, which HJMP's 16-bit sum turns into 16 pixels to the left.
    std::strncpy(buffer, p, 3);
    return uint16_t(std::strtol(buffer, nullptr, 10));
}

const TextStyle& top() { return text_top_style(); }

void cmd_ink(uint32_t a, uint32_t) { TEXT_WorkingStyle.ink = read_argument(a); }
void cmd_shad(uint32_t a, uint32_t) { TEXT_WorkingStyle.shadow = read_argument(a); }
void cmd_nsha(uint32_t, uint32_t) { TEXT_WorkingStyle.shadow = TEXT_NO_SHADOW; }
// The style commands touch one field and keep font, ink and shadow. The change takes effect
// because the loops fetch the font record again after a command.
void cmd_nors(uint32_t, uint32_t) { TEXT_WorkingStyle.style = TEXT_NORS; }
void cmd_fat(uint32_t, uint32_t) { TEXT_WorkingStyle.style = TEXT_FAT; }
void cmd_high(uint32_t, uint32_t) { TEXT_WorkingStyle.style = TEXT_HIGH; }
void cmd_fahi(uint32_t, uint32_t) { TEXT_WorkingStyle.style = TEXT_FAHI; }
void cmd_big(uint32_t, uint32_t) { TEXT_WorkingStyle.style = TEXT_BIG; }
void cmd_norf(uint32_t, uint32_t) { TEXT_WorkingStyle.font = Game_ToGame(&TEXT_Font0); }
void cmd_tecf(uint32_t, uint32_t) { TEXT_WorkingStyle.font = Game_ToGame(&TEXT_Font1); }
// The indent goes into both sums: with the print position at 10, the next glyph starts at 26.
void cmd_capi(uint32_t, uint32_t) {
    TEXT_WorkingStyle.ink = 6;
    TEXT_WorkingStyle.style = TEXT_FAHI;
    TEXT_PrintPosition = int16_t(TEXT_PrintPosition + 16);
    TEXT_WordsWidth = uint16_t(TEXT_WordsWidth + 16);
}
// Goes back to NORS and the top style's ink, not to what was in force before CAPI; font and shadow
// stay as they are.
void cmd_unca(uint32_t, uint32_t) {
    TEXT_WorkingStyle.style = TEXT_NORS;
    TEXT_WorkingStyle.ink = top().ink;
}
// Ink and shadow come from the top style, but font, style and alignment are set to constants:
// under a top style with font 1 this still selects font 0.
void cmd_dfau(uint32_t, uint32_t) {
    const TextStyle& t = top();
    TEXT_WorkingStyle.font = Game_ToGame(&TEXT_Font0);
    TEXT_WorkingStyle.style = TEXT_NORS;
    TEXT_WorkingStyle.ink = t.ink;
    TEXT_WorkingStyle.shadow = t.shadow;
    TEXT_WorkingStyle.alignment = TEXT_JUSTIFIED;
}
void cmd_hjmp(uint32_t a, uint32_t) {
    const uint16_t n = read_argument(a);
    TEXT_PrintPosition = int16_t(TEXT_PrintPosition + n);
    TEXT_WordsWidth = uint16_t(TEXT_WordsWidth + n);
}
void cmd_vjmp(uint32_t a, uint32_t) {
    const uint16_t n = read_argument(a);
    // With several VJMPs in a line, the largest argument wins for values up to 255, whatever their
    // order.
    if (n > TEXT_LineAdvance) TEXT_LineAdvance = uint8_t(n);
}
void cmd_cntr(uint32_t, uint32_t) { TEXT_WorkingStyle.alignment = TEXT_CENTRED; }
void cmd_left(uint32_t, uint32_t) { TEXT_WorkingStyle.alignment = TEXT_LEFT; }
void cmd_righ(uint32_t, uint32_t) { TEXT_WorkingStyle.alignment = TEXT_RIGHT; }
void cmd_just(uint32_t, uint32_t) { TEXT_WorkingStyle.alignment = TEXT_JUSTIFIED; }

// Words are exactly four characters, filled up with a blank, so the text has to say {FAT } and not
// {FAT}.
struct CommandRow {
    const char* word;
    TextCommandHandler* handler;
};
// The layout table; the print table is its first 14 rows, the measuring
// table rows 3 to 13.
const CommandRow kLayoutRows[TEXT_LAYOUT_COMMANDS] = {
    /*  0 */ {"INK ", cmd_ink},  /*  1 */ {"SHAD", cmd_shad}, /*  2 */ {"NSHA", cmd_nsha},
    /*  3 */ {"NORS", cmd_nors}, /*  4 */ {"FAT ", cmd_fat},  /*  5 */ {"HIGH", cmd_high},
    /*  6 */ {"FAHI", cmd_fahi}, /*  7 */ {"BIG ", cmd_big},  /*  8 */ {"NORF", cmd_norf},
    /*  9 */ {"TECF", cmd_tecf}, /* 10 */ {"CAPI", cmd_capi}, /* 11 */ {"UNCA", cmd_unca},
    /* 12 */ {"DFAU", cmd_dfau}, /* 13 */ {"HJMP", cmd_hjmp}, /* 14 */ {"VJMP", cmd_vjmp},
    /* 15 */ {"CNTR", cmd_cntr}, /* 16 */ {"LEFT", cmd_left}, /* 17 */ {"RIGH", cmd_righ},
    /* 18 */ {"JUST", cmd_just},
};
// Catches a changed count, but not a changed order: the smaller tables are ranges of the layout
// table, so a row inserted near the top would shift them.
static_assert(TEXT_PRINT_COMMANDS == 14 && TEXT_MEASURE_COMMANDS == 11);

void fill_table(TextCommand* table, int first, int count) {
    for (int i = 0; i < count; i++) {
        // Four bytes leave out the literal's closing zero; the entries are therefore compared with
        // memcmp and not as strings.
        std::memcpy(table[i].word, kLayoutRows[first + i].word, 4);
        table[i].handler = Game_RoutineId(kLayoutRows[first + i].handler);
    }
    table[count] = TextCommand{{0, 0, 0, 0}, 0};
}

}  // namespace

void text_init_tables() {
    static bool done = false;
    if (done) return;
    done = true;
    TEXT_InitFonts();
    fill_table(TEXT_PrintCommands, 0, TEXT_PRINT_COMMANDS);
    // Starts at row 3 because INK, SHAD and NSHA do not alter a width; TEXT_ReadCommand skips a
    // word its table lacks.
    fill_table(TEXT_MeasureCommands, 3, TEXT_MEASURE_COMMANDS);
    fill_table(TEXT_LayoutCommands, 0, TEXT_LAYOUT_COMMANDS);
}

// Index of glyph g's kerning with the previous glyph: true when the pair
// (previous, g) is in the record's table.
bool text_kerned(const FontStyle* fs, uint8_t previous, uint8_t glyph) {
    // A previous glyph of 0 means there is no neighbour: the start of the text, or just after a
    // blank or a command.
    if (previous == 0 || fs->pair_table == 0) return false;
    // The comparison is between glyph numbers, so TEXT_PrepareFont must have converted the pairs
    // first. The leading two bytes are its marker and are stepped over.
    const uint8_t* p = static_cast<const uint8_t*>(Game_ToHostChecked(fs->pair_table, 4));
    if (!p) return false;
    // The tables are the program's own and end with a zero word; the bound
    // only keeps a damaged record from running on.
    for (p += 2; (p[0] != 0 || p[1] != 0) && p < Game_ToHostAs<const uint8_t>(fs->pair_table) + 4096;
         p += 2)
        if (p[0] == previous && p[1] == glyph) return true;
    return false;
}

uint8_t text_glyph_of(const FontStyle* fs, uint8_t c) {
    // The map starts at code 32, so c must not be lower; the loops drop such characters first. 'a'
    // is code 97, entry 65, glyph 1. An unmapped code gives 0, which is not drawn.
    const uint8_t* map = static_cast<const uint8_t*>(Game_ToHostChecked(fs->character_map, 224));
    return map ? map[c - 32] : 0;
}

uint8_t text_width_of(const FontStyle* fs, uint8_t glyph) {
    const uint8_t* widths =
        static_cast<const uint8_t*>(Game_ToHostChecked(fs->width_table, TEXT_GLYPHS));
    return widths && glyph < TEXT_GLYPHS ? widths[glyph] : 0;
}

namespace {

void init_tables() { text_init_tables(); }

// The printing loop shared by TEXT_Print and TEXT_PrintLine: the working
// style and the baseline are set; the print position is the start.
void print_loop(uint32_t map_address, int16_t y, uint32_t text, bool justified) {
    const OPM* map = OPM_Record(map_address);
    if (!map || text == 0) return;
    const uint32_t table = Game_ToGame(TEXT_PrintCommands);
    const FontStyle* fs = text_style_record(TEXT_WorkingStyle);
    uint8_t previous = 0;
    int gap = 0;
    uint32_t p = text;
    for (;;) {
        // Tested before each character, so once the map's right edge is reached the rest of the
        // text, its commands included, stays unread.
        if (TEXT_PrintPosition >= map->width) return;
        const uint8_t c = *Game_ToHostAs<const uint8_t>(p++);
        if (c == 0) return;
        if (c == '{') {
            p = TEXT_ReadCommand(p, table);
            previous = 0;
            fs = text_style_record(TEXT_WorkingStyle);
            continue;
        }
        // '_' is a blank that justification does not stretch; it uses up no gap entry, so the
        // entries stay in step with the real blanks.
        if (c == ' ' || c == '_') {
            if (justified && c == ' ' && gap < TEXT_JUSTIFY_GAPS)
                TEXT_PrintPosition = int16_t(TEXT_PrintPosition + JustifyGapTable[gap++]);
            else
                TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->space_width);
            previous = 0;
            continue;
        }
        // Control characters take no room and leave the previous glyph in place, so the glyphs
        // around them can still kern.
        if (c < 32) continue;
        const uint8_t glyph = text_glyph_of(fs, c);
        if (glyph == 0) continue;
        if (text_kerned(fs, previous, glyph)) TEXT_PrintPosition = int16_t(TEXT_PrintPosition - 1);
        if (auto* printer = Game_RoutinePtr<TextCharPrinter>(fs->printer))
            printer(map_address, TEXT_PrintPosition, y, Game_ToGame(fs), glyph, TEXT_WorkingStyle.ink,
                    TEXT_WorkingStyle.shadow);
        // The advance comes from the width table and not from what was drawn, so the positions
        // match the measured ones even if a glyph has no image.
        TEXT_PrintPosition = int16_t(TEXT_PrintPosition + text_width_of(fs, glyph) + fs->spacing);
        previous = glyph;
    }
}

// Measures the text from the top style: the width sum in TEXT_PrintPosition,
// and the largest cell height met.
uint16_t measure(uint32_t text, uint16_t* height) {
    init_tables();
    TEXT_WorkingStyle = top();
    const FontStyle* fs = text_style_record(TEXT_WorkingStyle);
    // Starting from the top style's cell gives an empty text a height too: 8 for NORS, 16 for
    // HIGH.
    uint16_t h = fs->cell_height;
    TEXT_PrintPosition = 0;
    const uint32_t table = Game_ToGame(TEXT_MeasureCommands);
    uint8_t previous = 0;
    uint32_t p = text;
    while (text != 0) {
        const uint8_t c = *Game_ToHostAs<const uint8_t>(p++);
        if (c == 0) break;
        if (c == '{') {
            p = TEXT_ReadCommand(p, table);
            previous = 0;
            fs = text_style_record(TEXT_WorkingStyle);
            if (fs->cell_height > h) h = fs->cell_height;
            continue;
        }
        if (c == ' ' || c == '_') {
            TEXT_PrintPosition = int16_t(TEXT_PrintPosition + fs->space_width);
            previous = 0;
            continue;
        }
        if (c < 32) continue;
        const uint8_t glyph = text_glyph_of(fs, c);
        if (glyph == 0) continue;
        if (text_kerned(fs, previous, glyph)) TEXT_PrintPosition = int16_t(TEXT_PrintPosition - 1);
        // "Fa" in font 0 NORS with prepared pairs: F brings the sum to 4 + 1 = 5, kerning takes it
        // to 4, a to 9, and dropping the last spacing leaves 8.
        TEXT_PrintPosition = int16_t(TEXT_PrintPosition + text_width_of(fs, glyph) + fs->spacing);
        previous = glyph;
    }
    // The spacing after the last glyph is not part of the width.
    if (TEXT_PrintPosition != 0) TEXT_PrintPosition = int16_t(TEXT_PrintPosition - fs->spacing);
    if (height) *height = h;
    return uint16_t(TEXT_PrintPosition);
}

}  // namespace

// Takes the address just after '{' and returns where reading goes on: behind the closing brace, or
// at the text's zero, which then ends the caller's loop.
uint32_t TEXT_ReadCommand(uint32_t text, uint32_t table_address) {
    init_tables();
    uint32_t p = text;
    char word[4];
    for (int k = 0; k < 4; k++) {
        const char c = *Game_ToHostAs<const char>(p);
        // A text that ends inside a command ends here: nothing beyond its zero is read.
        if (c == 0) return p;
        p++;
        // A brace among the first four characters, as in {INK}, reports an error; printing goes on
        // behind it.
        if (c == '}') {
            TEXT_Error(TEXT_ERR_COMMAND_TOO_SHORT);
            return p;
        }
        word[k] = c;
    }
    // BLOK ends the text for the caller: the returned address is that of the closing zero.
    if (std::memcmp(word, "BLOK", 4) == 0) {
        while (*Game_ToHostAs<const char>(p) != 0) p++;
        return p;
    }
    for (uint32_t e = table_address;; e += sizeof(TextCommand)) {
        const TextCommand* entry =
            static_cast<const TextCommand*>(Game_ToHostChecked(e, sizeof(TextCommand)));
        if (!entry || entry->handler == 0) break;
        if (std::memcmp(entry->word, word, 4) == 0) {
            // The handler gets the address of its argument but cannot move the reading position;
            // the loop below skips the argument, and also a word that was not found.
            if (auto* handler = Game_RoutinePtr<TextCommandHandler>(entry->handler)) handler(p, e);
            break;
        }
    }
    for (;;) {
        const char c = *Game_ToHostAs<const char>(p);
        if (c == 0) return p;
        p++;
        if (c == '}') return p;
    }
}

void TEXT_Print(uint32_t map, int16_t x, int16_t y, uint32_t text) {
    init_tables();
    TEXT_PrintPosition = x;
    TEXT_WorkingStyle = top();
    // The starting style sets the baseline for the whole text, and glyphs of later styles are
    // shifted to meet it.
    TEXT_Baseline = text_style_record(TEXT_WorkingStyle)->baseline;
    print_loop(map, y, text, false);
}

uint16_t TEXT_GetTextWidth(uint32_t text) { return measure(text, nullptr); }

void TEXT_GetTextSize(uint32_t text, uint32_t width_out, uint32_t height_out) {
    uint16_t height = 0;
    const uint16_t width = measure(text, &height);
    if (void* w = Game_ToHostChecked(width_out, 2)) std::memcpy(w, &width, 2);
    if (void* h = Game_ToHostChecked(height_out, 2)) std::memcpy(h, &height, 2);
}

void TEXT_PrintRightAligned(uint32_t map, int16_t x, int16_t y, uint16_t field_width, uint32_t text) {
    const uint16_t tw = TEXT_GetTextWidth(text);
    // A text wider than the field keeps x and runs over on the right. With x 10, field 100 and
    // width 30 it starts at 80.
    if (tw < field_width) x = int16_t(x + (field_width - tw));
    TEXT_Print(map, x, y, text);
}

void TEXT_PrintCentred(uint32_t map, int16_t x, int16_t y, uint16_t field_width, uint32_t text) {
    const uint16_t tw = TEXT_GetTextWidth(text);
    if (tw < field_width) x = int16_t(x + (field_width - tw) / 2);
    TEXT_Print(map, x, y, text);
}

void TEXT_PrintCentredInField(uint32_t map, int16_t x, int16_t y, uint16_t field_width,
                              uint16_t field_height, uint32_t text) {
    uint16_t th = 0;
    const uint16_t tw = measure(text, &th);
    if (tw < field_width) x = int16_t(x + (field_width - tw) / 2);
    if (th < field_height) y = int16_t(y + (field_height - th) / 2);
    TEXT_Print(map, x, y, text);
}

void TEXT_PrintCentredWithRules(uint32_t map, int16_t x, int16_t y, uint16_t field_width,
                                uint32_t text) {
    uint16_t th = 0;
    const uint16_t tw = measure(text, &th);
    // Margin on the left; an odd remainder goes to the right. Field 100 and text 31 give m = 34,
    // left = 33 and right = 34. The 1 taken off both lengths makes room for the second line, which
    // is drawn one pixel further right and down.
    const int32_t m = tw < field_width ? (field_width - tw) / 2 : 0;
    const uint8_t a = text_ink_colour(top().ink, 2);
    const uint8_t b = InkTable[1];
    const int32_t left = m - 1;
    const int32_t right = int32_t(field_width) - m - tw - 1;
    const int32_t ry = y + th / 2;
    if (left >= 1) {
        OPM_HorLine(map, x, ry, left, a);
        OPM_HorLine(map, x + 1, ry + 1, left, b);
    }
    if (right >= 1) {
        OPM_HorLine(map, x + m + tw, ry, right, a);
        OPM_HorLine(map, x + m + tw + 1, ry + 1, right, b);
    }
    TEXT_Print(map, int16_t(x + m), y, text);
}

void TEXT_PrintFormattedArgs(uint32_t map, int16_t x, int16_t y, uint32_t format, uint32_t args) {
    // The result goes through TEXT_Print, so commands in the format or in inserted strings are
    // carried out.
    CLIB_vsnprintf(Game_ToGame(TEXT_FormatBuffer), sizeof TEXT_FormatBuffer, format, args);
    TEXT_Print(map, x, y, Game_ToGame(TEXT_FormatBuffer));
}

int TEXT_PrepareJustification(uint32_t line_address) {
    const TextLineRecord* line = static_cast<const TextLineRecord*>(
        Game_ToHostChecked(line_address, offsetof(TextLineRecord, text)));
    if (!line) return 0;
    const unsigned gaps = line->spaces;
    // Without this test a line with no blanks would divide by zero below, and one with too many
    // would overrun the gap table.
    if (gaps == 0 || gaps > TEXT_JUSTIFY_GAPS) return 0;
    const int16_t extra = int16_t(TEXT_CurrentPAWidth - line->words_width - 1);
    if (extra <= 0) return 0;
    // With a PA width of 200, a words width of 170 and 9 gaps, extra is 29, k is 3 and r is 2. The
    // sequence gives 87 and 1566, so gaps 6 and 0 become 4 wide: 7 * 3 + 2 * 4 = 29.
    const unsigned k = unsigned(extra) / gaps;
    unsigned r = unsigned(extra) - k * gaps;
    if (k < 2) return 0;
    for (unsigned i = 0; i < gaps; i++) JustifyGapTable[i] = uint16_t(k);
    // The remaining pixels go one by one to gaps picked by a fixed sequence,
    // so a line always looks the same. The sequence's low 16 bits run through
    // all 65536 values, so every gap still at k is found.
    uint32_t seed = 0;
    while (r-- > 0) {
        unsigned i;
        do {
            seed = seed * 17 + 87;
            i = (seed & 0xFFFF) % gaps;
        } while (JustifyGapTable[i] != k);
        JustifyGapTable[i]++;
    }
    return 1;
}

void TEXT_PrintLine(uint32_t map, int16_t x, int16_t y, uint32_t line_address) {
    init_tables();
    TextLineRecord* line = static_cast<TextLineRecord*>(
        Game_ToHostChecked(line_address, offsetof(TextLineRecord, text)));
    if (!line) return;
    TEXT_Baseline = line->baseline;
    // A copy, so commands in the text do not alter the record's style and every print of the line
    // starts alike.
    std::memcpy(&TEXT_WorkingStyle, &line->style, sizeof(TextStyle));
    const uint32_t text = line_address + offsetof(TextLineRecord, text);
    bool justified = false;
    switch (TEXT_WorkingStyle.alignment) {
        case TEXT_LEFT:
            break;
        case TEXT_CENTRED: {
            const int16_t d = int16_t(TEXT_CurrentPAWidth - line->width);
            if (d > 0) x = int16_t(x + d / 2);
            else line->style.alignment = TEXT_LEFT;
            break;
        }
        case TEXT_RIGHT:
            x = int16_t(x + TEXT_CurrentPAWidth - line->width);
            break;
        case TEXT_JUSTIFIED:
            if (TEXT_PrepareJustification(line_address)) justified = true;
            else line->style.alignment = TEXT_LEFT;
            break;
        default:
            return;
    }
    TEXT_PrintPosition = x;
    print_loop(map, y, text, justified);
}
