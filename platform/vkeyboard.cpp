// Virtual keyboard. See vkeyboard.h.
#include "platform/vkeyboard.h"

#include <cstring>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/main.h"

namespace {

// Cells of the key grid. Every row string in kLayout must hold exactly COLUMNS characters, as
// painting and key handling index it by cursor position alone.
constexpr int COLUMNS = 13, ROWS = 4;
// Two display lines of COLUMNS characters. Paint puts everything after the first 13 on the lower
// line, so a larger limit would run that line past the grid's width.
constexpr int MAX_TEXT = 26;
constexpr int DONE_COLUMN = 11;  // columns 11 and 12 of row 3 are one key
// Must match the position of 7Fh in row 3 of both pages. Return on this cell shortens the text
// instead of adding to it.
constexpr int DELETE_COLUMN = 10;

// Characters as typed; row 3 ends in backspace (08h), delete (7Fh) and the
// done key, whose two cells show the return and line-feed glyphs.
const char kLayout[2][ROWS][COLUMNS + 1] = {
    {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ", "!1234567890-=", ",./;'*() \b\x7f\r\n"},
    {"abcdefghijklm", "nopqrstuvwxyz", "!1234567890-+", "<>?:\"#%& \b\x7f\r\n"},
};

// True for characters that send_text must type with shift held. The c > 0 test matters because
// strchr would otherwise match the string's terminating NUL.
bool needs_shift(int c) {
    if (c >= 'A' && c <= 'Z') return true;
    return c > 0 && c < 128 && std::strchr("!\"#$%&()*+:<>?@^_{|}~", c) != nullptr;
}

// ---- Glyphs: 99 bitmaps of 40 by 56 one-bit pixels, 5 bytes a row ----------------------------

constexpr int GLYPHS = 99;
// The pitch is GLYPH_W / 8, so a row has no padding bits.
constexpr int GLYPH_W = 40, GLYPH_H = 56, GLYPH_PITCH = 5;
// A bit outside the valid numbers 0 to 98, so one mask test tells a missing glyph from a real one.
// This holds while GLYPHS is at most 128.
constexpr int NO_GLYPH = 0x80;

// Drawn as 5 by 7 cells (bit 4 leftmost), each cell 6 by 6 pixels with a
// margin, so the keys read from across a room.
const uint8_t kCells[GLYPHS][7] = {
    {0x04, 0x04, 0x04, 0x04, 0x00, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00},  // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // f
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},  // p
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // ~
    {0x00, 0x00, 0x04, 0x08, 0x1F, 0x08, 0x04},  // return (left half of the done key)
    {0x01, 0x01, 0x01, 0x01, 0x1F, 0x00, 0x00},  // line feed (right half)
    {0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00},  // backspace
    {0x00, 0x1F, 0x15, 0x1B, 0x15, 0x1F, 0x00},  // delete
    {0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x1F},  // space
};

// The scaled cells plus margins fill the bitmap exactly: 5 + 5 * 6 + 5 = 40 across and 7 + 7 * 6 +
// 7 = 56 down. Changing one value means changing the others, or pixels land outside the row or the
// glyph.
constexpr int CELL = 6, MARGIN_X = 5, MARGIN_Y = 7;

// Expands kCells into full-size bitmaps. The constructor only sets bits, so it relies on bits{}
// starting at zero.
struct GlyphBitmaps {
    uint8_t bits[GLYPHS][GLYPH_H][GLYPH_PITCH];
    GlyphBitmaps() : bits{} {
        for (int g = 0; g < GLYPHS; g++)
            for (int r = 0; r < 7; r++)
                for (int c = 0; c < 5; c++) {
                    if (!(kCells[g][r] & (0x10 >> c))) continue;
                    for (int y = 0; y < CELL; y++)
                        for (int x = 0; x < CELL; x++) {
                            // For cell c = 1, r = 2 and x = 3, y = 0 this gives px = 5 + 6 + 3 =
                            // 14 and py = 7 + 12 + 0 = 19, which is byte 1 of row 19 with mask 80h
                            // >> 6 = 02h.
                            const int px = MARGIN_X + c * CELL + x, py = MARGIN_Y + r * CELL + y;
                            bits[g][py][px >> 3] |= uint8_t(0x80 >> (px & 7));
                        }
                }
    }
};

// The bitmaps are built on the first call and kept until the process ends.
const GlyphBitmaps& glyphs() {
    static const GlyphBitmaps g;
    return g;
}

// The numbers follow the order of kCells: '!' to '~' take 0 to 93 ('A' is 65 - 33 = 32), then come
// the five special keys. Space is last because the printable range starts after it. A glyph
// inserted in the table shifts all later numbers here.
int glyph_number(int c) {
    if (c >= '!' && c <= '~') return c - '!';
    switch (c) {
        case '\r': return 94;
        case '\n': return 95;
        case '\b': return 96;
        case 0x7F: return 97;
        case ' ': return 98;
        default: return NO_GLYPH;
    }
}

// ---- State (main thread) ---------------------------------------------------------------------------

int cursor_col = 0, cursor_row = 0, page = 0;
// Not NUL-terminated; only the first text_len characters are valid.
char text[MAX_TEXT];
int text_len = 0;

// The one-bit picture that Paint draws into, kept between frames.
SDL_Surface* bits_surface = nullptr;
SDL_Texture* texture = nullptr;
// Describes the texture's pixels but owns none: its pixel pointer is set only while Draw holds the
// texture locked.
SDL_Surface* texture_surface = nullptr;
// The renderer that made the texture, kept only for comparison in Draw; it is not owned here.
SDL_Renderer* texture_renderer = nullptr;

// Either cell counts as the done key, so the cursor column can be 11 or 12 while the same key is
// highlighted.
bool on_done() { return cursor_row == 3 && cursor_col >= DONE_COLUMN; }

// Hides the keyboard and replays the text as key presses, sending a shift event only where the
// need for shift changes. "Ab1" gives left shift down, A, left shift up, b, 1. Empty text closes
// the keyboard without sending a key.
void send_text() {
    VK_Visible = 0;
    if (text_len == 0) return;
    // With right shift released, the left shift events below alone decide the shift state.
    EmulateKey(SDL_KEYUP, SDLK_RSHIFT);
    bool shifted = false;
    for (int i = 0; i < text_len; i++) {
        const bool need = needs_shift(uint8_t(text[i]));
        // The first character always sends a shift event, so the state does not depend on whether
        // left shift was held before.
        if (i == 0 || need != shifted) EmulateKey(need ? SDL_KEYDOWN : SDL_KEYUP, SDLK_LSHIFT);
        shifted = need;
        // The key code is the character itself, so 'A' goes out as 65 and not as the code of the
        // unshifted key.
        EmulateKey(SDL_KEYDOWN, SDL_Keycode(uint8_t(text[i])));
        EmulateKey(SDL_KEYUP, SDL_Keycode(uint8_t(text[i])));
    }
    // Without this, text ending in a shifted character would leave shift held down.
    if (shifted) EmulateKey(SDL_KEYUP, SDLK_LSHIFT);
}

// Flips a rectangle of one-bit pixels. It clips at the right and bottom edges only, so x0 and y0
// must not be negative.
void invert(SDL_Surface* s, int x0, int y0, int w, int h) {
    auto* p = static_cast<uint8_t*>(s->pixels);
    for (int y = y0; y < y0 + h && y < s->h; y++)
        for (int x = x0; x < x0 + w && x < s->w; x++) p[y * s->pitch + (x >> 3)] ^= uint8_t(0x80 >> (x & 7));
}

// Picks the first format the renderer lists that is one of four 32-bit layouts, since make_objects
// wraps the pixels as 32 bits each. If the query fails or none is listed, ABGR8888 is used.
SDL_PixelFormatEnum texture_format(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0)
        for (uint32_t i = 0; i < info.num_texture_formats; i++) {
            const uint32_t f = info.texture_formats[i];
            if (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_ABGR8888 || f == SDL_PIXELFORMAT_RGB888 ||
                f == SDL_PIXELFORMAT_BGR888)
                return SDL_PixelFormatEnum(f);
        }
    return SDL_PIXELFORMAT_ABGR8888;
}

// Clearing the pointers makes the next make_objects build everything anew. Freeing texture_surface
// leaves the pixels alone, as it was created around outside memory.
void destroy_objects() {
    if (texture) SDL_DestroyTexture(texture);
    if (texture_surface) SDL_FreeSurface(texture_surface);
    if (bits_surface) SDL_FreeSurface(bits_surface);
    texture = nullptr;
    texture_surface = nullptr;
    bits_surface = nullptr;
    texture_renderer = nullptr;
}

bool make_objects() {
    if (!bits_surface) {
        // In this format the leftmost pixel is the top bit of a byte, which the 80h >> (x & 7)
        // masks in the drawing code depend on.
        bits_surface = SDL_CreateRGBSurfaceWithFormat(0, VK_WIDTH, VK_HEIGHT, 1, SDL_PIXELFORMAT_INDEX1MSB);
        if (!bits_surface) return false;
        // Index 0, the background, is half-transparent black; index 1, the glyphs, is opaque
        // white.
        const SDL_Color colours[2] = {{0, 0, 0, 0x80}, {255, 255, 255, 255}};
        SDL_SetPaletteColors(bits_surface->format->palette, colours, 0, 2);
        // The alpha of the palette goes into the texture as it is.
        SDL_SetSurfaceBlendMode(bits_surface, SDL_BLENDMODE_NONE);
    }
    if (!texture) {
        const SDL_PixelFormatEnum format = texture_format(Game_Renderer);
        // SDL reads this hint when a texture is created, so it has to be set first. A later change
        // of Game_ScalingQuality shows only once the texture is rebuilt.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, Game_ScalingQuality == 1 ? "linear" : "nearest");
        texture = SDL_CreateTexture(Game_Renderer, format, SDL_TEXTUREACCESS_STREAMING, VK_WIDTH, VK_HEIGHT);
        if (!texture) return false;
        texture_renderer = Game_Renderer;
        // The two formats without alpha get no blending, so there the background is drawn as solid
        // black.
        if (SDL_ISPIXELFORMAT_ALPHA(format)) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // Only a header with no pixels and no pitch; Draw fills in both for each frame.
        texture_surface = SDL_CreateRGBSurfaceWithFormatFrom(nullptr, VK_WIDTH, VK_HEIGHT, 32, 0, format);
        if (!texture_surface) return false;
    }
    return true;
}

}  // namespace

// Starts with empty text and the cursor on 'A'. A call while the keyboard is already visible
// changes nothing, so text being entered is kept.
void VirtualKeyboard_Show() {
    if (VK_Visible) return;
    VK_Visible = 1;
    cursor_col = cursor_row = page = 0;
    text_len = 0;
}

void VirtualKeyboard_Event(const SDL_Event* event) {
    if (event->type != SDL_KEYDOWN) return;
    switch (event->key.keysym.sym) {
        case SDLK_TAB: page ^= 1; break;
        // From either cell of the done key, right wraps to column 0, so the wide key takes one
        // step and not two.
        case SDLK_RIGHT: cursor_col = (on_done() || cursor_col == COLUMNS - 1) ? 0 : cursor_col + 1; break;
        case SDLK_LEFT:
            // From either done cell, left goes to the delete key. From column 0 it goes to column
            // 12, which in row 3 is the done key again.
            cursor_col = on_done() ? DELETE_COLUMN : (cursor_col == 0 ? COLUMNS - 1 : cursor_col - 1);
            break;
        case SDLK_DOWN: cursor_row = (cursor_row + 1) % ROWS; break;
        // Adding ROWS - 1 steps back without a negative remainder: row 0 gives 3 % 4 = 3.
        case SDLK_UP: cursor_row = (cursor_row + ROWS - 1) % ROWS; break;
        case SDLK_BACKSPACE:
            if (text_len > 0) text_len--;
            break;
        case SDLK_RETURN:
            if (on_done()) {
                send_text();
            } else if (cursor_row == 3 && cursor_col == DELETE_COLUMN) {
                if (text_len > 0) text_len--;
            } else if (text_len < MAX_TEXT) {
                // The backspace cell in column 9 also lands here: 08h is stored as a character and
                // sent with the text, unlike delete, which edits the text at once. When the text
                // is full, the key press is ignored.
                text[text_len++] = kLayout[page][cursor_row][cursor_col];
            }
            break;
        // Closes without sending; the text is dropped when Show next resets text_len.
        case SDLK_F15: VK_Visible = 0; break;
        default: break;
    }
}

// Draws into a one-bit surface, clipped at all four edges. It only sets pixels, so what lies under
// the glyph's empty parts stays.
void VirtualKeyboard_DrawGlyph(SDL_Surface* surface, int character, int x, int y) {
    if (!surface || character < 0 || character >= 128) return;
    const int g = glyph_number(character);
    if (g & NO_GLYPH) return;
    auto* p = static_cast<uint8_t*>(surface->pixels);
    for (int r = 0; r < GLYPH_H; r++) {
        const int sy = y + r;
        if (sy < 0 || sy >= surface->h) continue;
        for (int c = 0; c < GLYPH_W; c++) {
            const int sx = x + c;
            if (sx < 0 || sx >= surface->w) continue;
            if (glyphs().bits[g][r][c >> 3] & (0x80 >> (c & 7))) p[sy * surface->pitch + (sx >> 3)] |= uint8_t(0x80 >> (sx & 7));
        }
    }
}

// Redraws the whole picture from the current state. Keys sit on a 42 by 60 pixel grid, which
// leaves gaps of 2 and 4 pixels between the 40 by 56 glyphs.
void VirtualKeyboard_Paint(SDL_Surface* s) {
    std::memset(s->pixels, 0, size_t(s->pitch) * size_t(s->h));
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLUMNS; c++)
            VirtualKeyboard_DrawGlyph(s, uint8_t(kLayout[page][r][c]), c * 42 + 6, r * 60 + 6);
    // The text: one line at the bottom; past 13 characters the first 13 move
    // up a line.
    const int upper = text_len > COLUMNS ? COLUMNS : 0;
    // The text lines continue the key grid as rows 4 and 5 (4 * 60 + 6 = 246, 5 * 60 + 6 = 306).
    // With 15 characters, 0 to 12 go here and the last two to the lower line at x = 6 and 48; with
    // 13 or fewer, this line stays empty.
    for (int i = 0; i < upper; i++) VirtualKeyboard_DrawGlyph(s, uint8_t(text[i]), i * 42 + 6, 246);
    for (int i = upper; i < text_len; i++) VirtualKeyboard_DrawGlyph(s, uint8_t(text[i]), (i - upper) * 42 + 6, 306);
    // The highlight must come after the glyphs: drawing only sets bits, so a glyph drawn onto an
    // inverted cell would not show. The done key is two grid steps wide, 2 * 42 = 84.
    if (on_done()) invert(s, DONE_COLUMN * 42 + 4, 3 * 60 + 4, 84, 60);
    else invert(s, cursor_col * 42 + 4, cursor_row * 60 + 4, 42, 60);
}

void VirtualKeyboard_Draw() {
    if (!VK_Visible || !Game_Renderer) return;
    // A texture can be used only with the renderer that made it, so a new renderer needs new
    // objects.
    if (texture && texture_renderer != Game_Renderer) destroy_objects();
    if (!make_objects()) return;
    VirtualKeyboard_Paint(bits_surface);
    void* pixels = nullptr;
    int pitch = 0;
    // When the lock fails, this frame goes without the keyboard.
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    texture_surface->pixels = pixels;
    // The pitch comes from the lock and may be larger than VK_WIDTH * 4.
    texture_surface->pitch = pitch;
    // Expands the one-bit picture to the texture's format through the palette and overwrites every
    // pixel, as a locked streaming texture need not hold its old contents.
    SDL_BlitSurface(bits_surface, nullptr, texture_surface, nullptr);
    // The pointer is valid only until the unlock, so it must not stay in the surface.
    texture_surface->pixels = nullptr;
    SDL_UnlockTexture(texture);
    // Sizes are given for a 640 by 480 picture and scale with the real one: at 1280 by 960 the
    // keyboard is twice VK_WIDTH by twice VK_HEIGHT. Multiplying before dividing keeps the integer
    // result from being cut to zero.
    const int w = Picture_Width * VK_WIDTH / 640, h = Picture_Height * VK_HEIGHT / 480;
    const SDL_Rect dst = {(Picture_Width - w) / 2, (Picture_Height - h) / 2, w, h};
    SDL_RenderCopy(Game_Renderer, texture, nullptr, &dst);
}

// Can be called again, as destroy_objects skips null pointers. A later Show and Draw create the
// objects again.
void VirtualKeyboard_Delete() {
    VK_Visible = 0;
    destroy_objects();
}
