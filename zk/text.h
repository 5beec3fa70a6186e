// The text library ("Text functions" in error entries): two bitmap fonts in
// five styles each, the text-style stack, the character printers and glyph
// renderers, the {CODE} text commands, printing and measuring, and the
// print-area stack with its text areas.
//
// Every record here is addressed by the game (styles are pushed by address,
// printers and command handlers are routine ids in record fields), so the
// layouts are fixed. Texts are zero-terminated code page 850 strings in game
// memory; pixel maps are OPM records (zk/opm.h) given by game address.
//
// The library state (working style, print position, baseline, stacks) is one
// set of process-wide variables: printing is not re-entrant and runs on the
// game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clib_printf.h"
#include "zk/mem.h"
#include "zk/opm.h"

// ---- Records -----------------------------------------------------------------

// TextStyle (12 bytes)
//   OFFSET SIZE MEANING
//   0      2    ink: row of the InkTable for glyph pixels
//   2      2    shadow ink, one pixel right of and below each glyph; 0xFFFF none
//   4      2    paper: colour (low byte) a print area is filled with; 0xFFFF none
//   6      4    font: game address of a Font
//   10     1    alignment: 0 left, 1 centred, 2 right, 3 justified
//   11     1    style: 0 NORS, 1 FAT, 2 HIGH, 3 FAHI, 4 BIG
#pragma pack(push, 1)
struct TextStyle {
    uint16_t ink;
    uint16_t shadow;
    uint16_t paper;
    uint32_t font;
    uint8_t alignment;
    uint8_t style;
};

// FontStyle (38 bytes): one style of one font.
//   OFFSET SIZE MEANING
//   0      2    cell width (8, 16 for BIG)
//   2      2    cell height (8, 16 for HIGH, FAHI, BIG)
//   4      2    glyph bytes (64)
//   6      2    spacing after every glyph
//   8      2    line gap below a line set in this style
//   10     2    baseline: rows from the cell's top
//   12     2    space width (' ' and '_')
//   14     4    kerning pair table address, 0 = none
//   18     4    character map address (224 bytes, codes 32 to 255)
//   22     4    width table address (one byte per glyph 0 to 111)
//   26     4    glyph handle: memory handle of the glyph images
//   30     4    glyph offset of glyph 1's image in that memory
//   34     4    character printer: routine id of a TextCharPrinter
struct FontStyle {
    uint16_t cell_width;
    uint16_t cell_height;
    uint16_t glyph_bytes;
    uint16_t spacing;
    uint16_t line_gap;
    uint16_t baseline;
    uint16_t space_width;
    uint32_t pair_table;
    uint32_t character_map;
    uint32_t width_table;
    uint32_t glyph_handle;
    uint32_t glyph_offset;
    uint32_t printer;
};

// Font (20 bytes): FontStyle addresses in style order NORS, FAT, HIGH, FAHI, BIG.
struct Font {
    uint32_t styles[5];
};

// TextCommand (8 bytes): command word, routine id of a TextCommandHandler.
// A table ends with an entry whose handler is 0.
struct TextCommand {
    char word[4];
    uint32_t handler;
};

// PrintArea (8 bytes), in the coordinates of the pixel map at the bottom of
// a chain of virtual maps.
struct PrintArea {
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};

// PrintAreaLevel (48 bytes): the text area of one print-area stack level.
//   0      4    background: memory handle of the saved background, 0 none
//   4      44   view: pixel map over that copy
struct PrintAreaLevel {
    uint32_t background;
    OPM view;
};

// TextLineRecord: one laid-out line (the layout stores them; printing reads them).
//   0      12   TextStyle in force at the line's start
//   12     2    width, breakable spaces included
//   14     2    words width, without them
//   16     1    text height
//   17     1    line advance
//   18     1    baseline
//   19     1    number of breakable spaces
//   20     1    number of characters
//   21     n+1  the characters and a zero; one padding byte when n is odd
struct TextLineRecord {
    TextStyle style;
    uint16_t width;
    uint16_t words_width;
    uint8_t text_height;
    uint8_t line_advance;
    uint8_t baseline;
    uint8_t spaces;
    uint8_t length;
    char text[1];
};
#pragma pack(pop)
static_assert(sizeof(TextStyle) == 12);
static_assert(offsetof(TextStyle, paper) == 4);
static_assert(offsetof(TextStyle, font) == 6);
static_assert(offsetof(TextStyle, alignment) == 10);
static_assert(offsetof(TextStyle, style) == 11);
static_assert(sizeof(FontStyle) == 38);
static_assert(offsetof(FontStyle, baseline) == 10);
static_assert(offsetof(FontStyle, pair_table) == 14);
static_assert(offsetof(FontStyle, character_map) == 18);
static_assert(offsetof(FontStyle, width_table) == 22);
static_assert(offsetof(FontStyle, glyph_handle) == 26);
static_assert(offsetof(FontStyle, glyph_offset) == 30);
static_assert(offsetof(FontStyle, printer) == 34);
static_assert(sizeof(Font) == 20);
static_assert(sizeof(TextCommand) == 8);
static_assert(sizeof(PrintArea) == 8);
static_assert(sizeof(PrintAreaLevel) == 48);
static_assert(offsetof(TextLineRecord, width) == 12);
static_assert(offsetof(TextLineRecord, words_width) == 14);
static_assert(offsetof(TextLineRecord, text_height) == 16);
static_assert(offsetof(TextLineRecord, baseline) == 18);
static_assert(offsetof(TextLineRecord, spaces) == 19);
static_assert(offsetof(TextLineRecord, length) == 20);
static_assert(offsetof(TextLineRecord, text) == 21);

// Character printer: (map, x, y, FontStyle address, glyph, ink, shadow ink).
using TextCharPrinter = void(uint32_t map, int16_t x, int16_t y, uint32_t font_style,
                             uint16_t glyph, uint16_t ink, uint16_t shadow);
// Glyph renderer: (map, x, y, cell width, cell height, image address, ink).
using TextGlyphRenderer = void(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                               int16_t cell_height, uint32_t image, uint16_t ink);
// Command handler: (address after the four-character word, table entry address).
using TextCommandHandler = void(uint32_t argument, uint32_t entry);

// ---- Fonts and styles ----------------------------------------------------------

enum : uint8_t { TEXT_NORS = 0, TEXT_FAT = 1, TEXT_HIGH = 2, TEXT_FAHI = 3, TEXT_BIG = 4 };
enum : uint8_t { TEXT_LEFT = 0, TEXT_CENTRED = 1, TEXT_RIGHT = 2, TEXT_JUSTIFIED = 3 };
constexpr uint16_t TEXT_NO_SHADOW = 0xFFFF;
constexpr uint16_t TEXT_NO_PAPER = 0xFFFF;
constexpr int TEXT_GLYPHS = 112;            // glyph numbers 0 to 111
constexpr int TEXT_STYLE_STACK_SIZE = 8;    // entry 0 is the base
constexpr int TEXT_PA_STACK_SIZE = 4;       // entry 0 is the base

// The two fonts (font 0 is NORF, font 1 TECF) and their ten styles.
extern Font TEXT_Font0;
extern Font TEXT_Font1;
extern FontStyle TEXT_FontStyles[2][5];
extern uint8_t TEXT_CharacterMap[224];
extern uint8_t TEXT_Font0Widths[TEXT_GLYPHS];
extern uint8_t TEXT_Font0DoubleWidths[TEXT_GLYPHS];
extern uint8_t TEXT_Font1Widths[TEXT_GLYPHS];
extern uint8_t TEXT_Font1DoubleWidths[TEXT_GLYPHS];
// Font 0's kerning pairs: u16 flag word (0 character codes, 0xFFFF glyph
// numbers), 263 pairs of bytes, a zero u16.
constexpr int TEXT_KERNING_PAIRS = 263;
extern uint8_t TEXT_Font0Pairs[2 + 2 * TEXT_KERNING_PAIRS + 2];
// Not const: the debug tools recolour ink 7 (Set_debug_ink).
extern uint8_t InkTable[64];

// The library's default style; its ink changes with TEXT_SetDefaultInk.
extern TextStyle TEXT_DefaultStyle;
// Text-style stack: game addresses of TextStyle records, and the depth.
extern uint32_t TEXT_StyleStack[TEXT_STYLE_STACK_SIZE];
extern uint16_t TEXT_StyleDepth;

// Rows from the cell's top at which the current print's glyphs stand.
extern uint16_t TEXT_Baseline;

// Fills the font records (addresses, printers, derived width tables, the
// character map and font 0's pairs as character codes) once; every entry of
// the library calls it, so callers need it only before touching the records
// themselves. Glyph handles already stored are kept.
void TEXT_InitFonts();
// Puts the style stack into its base state: depth 0, the default style at
// the base, no refused pushes outstanding.
void TEXT_ResetStyleStack();
void TEXT_PushStyle(uint32_t style);
void TEXT_PopStyle();
void TEXT_SetDefaultInk(uint16_t ink);
// Converts a font's kerning pairs from character codes to glyph numbers once.
void TEXT_PrepareFont(uint32_t font);

// The five character printers and renderers, by style.
void TEXT_PrintCharNORS(uint32_t map, int16_t x, int16_t y, uint32_t font_style, uint16_t glyph,
                        uint16_t ink, uint16_t shadow);
void TEXT_PrintCharFAT(uint32_t map, int16_t x, int16_t y, uint32_t font_style, uint16_t glyph,
                       uint16_t ink, uint16_t shadow);
void TEXT_PrintCharHIGH(uint32_t map, int16_t x, int16_t y, uint32_t font_style, uint16_t glyph,
                        uint16_t ink, uint16_t shadow);
void TEXT_PrintCharFAHI(uint32_t map, int16_t x, int16_t y, uint32_t font_style, uint16_t glyph,
                        uint16_t ink, uint16_t shadow);
void TEXT_PrintCharBIG(uint32_t map, int16_t x, int16_t y, uint32_t font_style, uint16_t glyph,
                       uint16_t ink, uint16_t shadow);
void TEXT_DrawGlyphNORS(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                        int16_t cell_height, uint32_t image, uint16_t ink);
void TEXT_DrawGlyphFAT(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                       int16_t cell_height, uint32_t image, uint16_t ink);
void TEXT_DrawGlyphHIGH(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                        int16_t cell_height, uint32_t image, uint16_t ink);
void TEXT_DrawGlyphFAHI(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                        int16_t cell_height, uint32_t image, uint16_t ink);
void TEXT_DrawGlyphBIG(uint32_t map, int16_t x, int16_t y, int16_t cell_width,
                       int16_t cell_height, uint32_t image, uint16_t ink);

// ---- Errors --------------------------------------------------------------------

enum : uint16_t {
    TEXT_ERR_STYLE_OVERFLOW = 1,
    TEXT_ERR_STYLE_UNDERFLOW = 2,
    TEXT_ERR_PA_OVERFLOW = 3,
    TEXT_ERR_PA_UNDERFLOW = 4,
    TEXT_ERR_NO_MEMORY = 5,
    TEXT_ERR_COMMAND_TOO_SHORT = 6,
};
// Pushes a "Text functions" entry holding the code; the caller carries on.
void TEXT_Error(uint16_t code);
// Printer of those entries (game addresses of the output and the data).
void TEXT_PrintError(uint32_t out, uint32_t data, uint32_t space);

// ---- Commands and printing -------------------------------------------------------

// The working style of the print or measurement in progress.
extern TextStyle TEXT_WorkingStyle;
// x of the next glyph while printing; the width so far while measuring.
extern int16_t TEXT_PrintPosition;
// Layout variables that CAPI, HJMP and VJMP change (the layout owns them).
extern uint16_t TEXT_WordsWidth;
extern uint8_t TEXT_LineAdvance;
// Width of the current print area, renewed by every push, pop and reset.
extern uint16_t TEXT_CurrentPAWidth;
// Width of each blank of the line being printed justified.
constexpr int TEXT_JUSTIFY_GAPS = 180;
extern uint16_t JustifyGapTable[TEXT_JUSTIFY_GAPS];

constexpr int TEXT_PRINT_COMMANDS = 14;
constexpr int TEXT_MEASURE_COMMANDS = 11;
constexpr int TEXT_LAYOUT_COMMANDS = 19;
extern TextCommand TEXT_PrintCommands[TEXT_PRINT_COMMANDS + 1];
extern TextCommand TEXT_MeasureCommands[TEXT_MEASURE_COMMANDS + 1];
extern TextCommand TEXT_LayoutCommands[TEXT_LAYOUT_COMMANDS + 1];

// Runs the command that starts after a '{'; returns the address after its
// '}' (for BLOK, of the text's terminating zero). Never reads past the
// text's zero.
uint32_t TEXT_ReadCommand(uint32_t text, uint32_t table);

void TEXT_Print(uint32_t map, int16_t x, int16_t y, uint32_t text);
uint16_t TEXT_GetTextWidth(uint32_t text);
void TEXT_GetTextSize(uint32_t text, uint32_t width_out, uint32_t height_out);
void TEXT_PrintRightAligned(uint32_t map, int16_t x, int16_t y, uint16_t field_width,
                            uint32_t text);
void TEXT_PrintCentred(uint32_t map, int16_t x, int16_t y, uint16_t field_width, uint32_t text);
void TEXT_PrintCentredWithRules(uint32_t map, int16_t x, int16_t y, uint16_t field_width,
                                uint32_t text);
void TEXT_PrintCentredInField(uint32_t map, int16_t x, int16_t y, uint16_t field_width,
                              uint16_t field_height, uint32_t text);
// Formats with the game's printf (a 200-character buffer) and prints it.
// `args` is the game address of the argument list, as CLIB_vsnprintf takes it.
void TEXT_PrintFormattedArgs(uint32_t map, int16_t x, int16_t y, uint32_t format, uint32_t args);
// The buffer both formatted prints format into (200 characters and a zero).
extern char TEXT_FormatBuffer[201];
// The same for callers that hold their arguments as C++ values.
template <class... A>
void TEXT_PrintFormatted(uint32_t map, int16_t x, int16_t y, const char* format, A... a) {
    Game_snprintf(Game_ToGame(TEXT_FormatBuffer), sizeof TEXT_FormatBuffer, format, a...);
    TEXT_Print(map, x, y, Game_ToGame(TEXT_FormatBuffer));
}
void TEXT_PrintLine(uint32_t map, int16_t x, int16_t y, uint32_t line);
int TEXT_PrepareJustification(uint32_t line);

// ---- Print areas and text areas ----------------------------------------------------

extern PrintArea ScreenPrintArea;
extern uint32_t TEXT_PAStack[TEXT_PA_STACK_SIZE];
extern uint16_t TEXT_PADepth;
extern PrintAreaLevel TEXT_PALevels[TEXT_PA_STACK_SIZE];

void TEXT_ResetPA();
void TEXT_PushPA(uint32_t area);
void TEXT_PopPA();
// "Background buffer": the file type of the text areas' saved backgrounds
// (MEM_DefaultMover, mask 255, kill at free); the game's windows save the
// screen under them in such blocks too. TEXT_InitBackgroundBufferType stores
// its mover and name; safe to call more than once.
extern FileType Background_buffer_type;
void TEXT_InitBackgroundBufferType();
void TEXT_CreateTextArea(uint32_t map);
void TEXT_DrawTextArea(uint32_t map);
void TEXT_DeleteTextArea();

// ---- Text layout -------------------------------------------------------------------
//
// ProcessedText (10 bytes, packed): a laid-out text, owned by the caller.
//   0      2    number of lines
//   2      4    total height: the sum of the lines' advances
//   6      4    memory handle of the first line block, 0 none
//
// Text processing block (1024 bytes, file type "Text processing block"):
//   copy block: u32 next handle, 4 unused bytes, 1016 bytes of text;
//   line block: u32 next handle, u16 sum of its lines' advances, u16 its
//   line count, then TextLineRecords from byte 8 (each n + 22 bytes, + 1
//   when n is odd) and one '~' after the last; never filled beyond byte 1022.
#pragma pack(push, 1)
struct ProcessedText {
    uint16_t lines;
    uint32_t height;
    uint32_t first_block;
};
struct TextLineBlockHeader {
    uint32_t next;
    uint16_t height_sum;
    uint16_t lines;
};
#pragma pack(pop)
static_assert(sizeof(ProcessedText) == 10);
static_assert(offsetof(ProcessedText, height) == 2);
static_assert(offsetof(ProcessedText, first_block) == 6);
static_assert(sizeof(TextLineBlockHeader) == 8);

constexpr uint32_t TEXT_BLOCK_SIZE = 1024;
constexpr uint32_t TEXT_BLOCK_DATA = 8;       // first text byte or record
constexpr uint32_t TEXT_LINE_BLOCK_LIMIT = 1022;
constexpr int TEXT_LINE_WINDOW = 180;
constexpr char TEXT_LINES_END = '~';

// Size of a TextLineRecord of n characters.
constexpr uint32_t TEXT_LineRecordSize(uint32_t n) { return n + 22 + (n & 1); }

// The memory-manager file type of both block chains.
extern FileType Text_processing_block_type;

// Handler of a command that the expansion pass replaces by a text: (address
// after the four-character command word, address of its table entry) ->
// address of a zero-terminated text to insert, or 0 for nothing.
using TextInsertHandler = uint32_t(uint32_t argument, uint32_t entry);
// The table of those commands (TextCommand entries with TextInsertHandler
// ids, ended by handler 0), installed by the game's texts; null: none, and
// every command is copied as it stands.
extern const TextCommand* TEXT_InsertCommands;

// Lays the text out for the current print area's width in the style on top
// of the style stack, filling the descriptor (game addresses of both).
void TEXT_ProcessText(uint32_t text, uint32_t descriptor);
// Frees the descriptor's line blocks; its handle becomes 0.
void TEXT_FreeProcessedText(uint32_t descriptor);
// Line count and total height of the text's layout (through the addresses
// that are not 0); leaves nothing allocated.
void TEXT_MeasureProcessedText(uint32_t text, uint32_t lines_out, uint32_t height_out);

