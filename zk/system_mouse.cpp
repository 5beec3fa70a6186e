// The SYSTEM library's mouse routine and mouse pointer.
#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/ports.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/gfx_screen.h"
#include "zk/system.h"

// Mouse motion and buttons become a limited position, input events and a software pointer on the
// displayed page. SYSTEM_ShowMousePtr picks an image and makes the buffers; after that
// SYSTEM_MouseHandler, or SYSTEM_PollMouse in polling mode, updates mouse_pos, posts events and
// redraws. Drawing reads the page into mouseback, merges the image in and keeps a clean copy in
// mouseoldback, which a restore writes back, so an old pointer must be restored before the next
// draw. Both steps pick their buffer set by DSA_DrawPage. The two busy flags stop a mouse call
// from moving or redrawing in the middle of other drawing.
uint16_t MousePointerShown = 0;
uint16_t SYSTEM_ScreenBusy = 0;
OPM mouseback[2], mouseoldback[2];
OPM bmouseback, bmouseoldback;
uint16_t SYSTEM_DrawingBusy = 0;
int32_t SYSTEM_MouseBufferWidth = -1, SYSTEM_MouseBufferHeight = -1;
int16_t SYSTEM_SavedX[4] = {SYSTEM_NOTHING_SAVED, SYSTEM_NOTHING_SAVED, SYSTEM_NOTHING_SAVED,
                            SYSTEM_NOTHING_SAVED};
int16_t SYSTEM_SavedY[4];
uint16_t SYSTEM_MouseCondition = 0;

namespace {

// ---- Built-in images ----------------------------------------------------------------------

template <int W, int H>
struct BuiltInImage {
    // The header is packed to 26 bytes and the pixels need no alignment, so they start at
    // MOUSE_IMAGE_PIXELS, where the drawing code looks for them.
    MousePointerImage head;
    uint8_t pixels[W * H];
    char ende[4];
};

// '#' colour 0, 'o' colour 255, '.' the key colour 235.
template <int W, int H>
constexpr BuiltInImage<W, H> make_image(const char* const (&rows)[H]) {
    BuiltInImage<W, H> img{};
    // The key colour must equal the 235 that the loop below stores for '.', or the pointer would
    // get a solid background. Both offsets are 0, so the top left pixel lies at the mouse
    // position.
    img.head = {{'I', 'N', 'F', 'O'}, 0, 122724, 235, 8, 0, 0, W, H, {'B', 'O', 'D', 'Y'}};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            img.pixels[y * W + x] = rows[y][x] == '#' ? 0 : rows[y][x] == 'o' ? 255 : 235;
    img.ende[0] = 'E', img.ende[1] = 'N', img.ende[2] = 'D', img.ende[3] = 'E';
    return img;
}

// Each string must be as long as the image is wide, because make_image indexes it without checking
// its length.
constexpr const char* kArrowRows[11] = {
    "##.........", "#o##.......", ".#oo##.....", ".#oooo##...", "..#ooooo##.", "..#oooooo##",
    "...#oooo#..", "...#oo#o#..", "....##.#o#.", "....#...#o#", ".........##",
};
constexpr const char* kWaitRows[16] = {
    ".....o####......", ".....#####......", "......#o#.......", ".....######.....",
    "...##ooooo###...", "..#oooooooo###..", ".#oooooooo#oo##.", ".#ooooooo#ooo##.",
    "#ooooooo#ooooo##", "#oooooo#oooooo##", "#ooooooooooooo##", ".#ooooooooooo##.",
    ".#ooooooooooo##.", "..#ooooooooo##..", "...##ooooo###...", ".....######.....",
};

#pragma pack(push, 1)
BuiltInImage<11, 11> arrow_image = make_image<11, 11>(kArrowRows);
BuiltInImage<16, 16> wait_image = make_image<16, 16>(kWaitRows);
#pragma pack(pop)

const char kOldMessage[] = "SYSTEM_ShowMousePtr: Parameter:SYSTEM_MousePointerOld - No MousePtr initialized ";
const char kBadImageMessage[] = "SYSTEM_ShowMousePtr: No MousePtr at address";
const char kMousebackMessage[] = "SYSTEM_ShowMousePtr: Couldn't allocate Mem for mouseback - width,height";
const char kMouseoldbackMessage[] = "SYSTEM_ShowMousePtr: Couldn't allocate Mem for mouseoldback - width,height";
const char kBmousebackMessage[] = "SYSTEM_ShowMousePtr: Couldn't allocate Mem for bmouseback - width,height";
const char kBmouseoldbackMessage[] = "SYSTEM_ShowMousePtr: Couldn't allocate Mem for bmouseoldback - width,height";

// ---- Helpers --------------------------------------------------------------------------------

uint32_t addr(OPM& m) { return Game_ToGame(&m); }

// The image at a game address when its header and all its pixels lie in the
// game memory; else null.
const MousePointerImage* image_at(uint32_t a) {
    // The header has to be checked first, since the pixel count is computed from its width and
    // height.
    const auto* img = static_cast<const MousePointerImage*>(Game_ToHostChecked(a, sizeof(MousePointerImage)));
    if (!img) return nullptr;
    // Widened before multiplying: two uint16_t values are promoted to int, which cannot hold 65535
    // * 65535 = 4294836225.
    const uint64_t n = uint64_t(img->width) * img->height;
    if (!Game_ToHostChecked(a + MOUSE_IMAGE_PIXELS, n == 0 ? 1 : n)) return nullptr;
    return img;
}

// The open screen's pixel map when the pointer can be drawn into its pages.
const OPM* open_screen() {
    if (!DSA_CurrentScreen || DSA_Screen.open != 1 || DSA_Kind != DSA_KIND_VESA) return nullptr;
    const OPM* map = OPM_Record(DSA_Screen.map);
    return map && (map->flags & OPM_FLAG_VALID) ? map : nullptr;
}

bool usable(const OPM& b) {
    // Deleted buffers fail on the valid bit. The size test ensures that a merge of the current
    // image fits, and the line length that rows do not overlap.
    return (b.flags & OPM_FLAG_VALID) && b.width == SYSTEM_MouseBufferWidth &&
           b.height == SYSTEM_MouseBufferHeight && b.bytes_per_line >= b.width;
}

// The area of a buffer placed at (x, y) that lies inside the screen's clip
// rectangle (and never outside the screen, whatever the clip fields say).
struct Area {
    uint32_t start;  // data address of the area's first pixel in the buffer
    int32_t x, y, w, h;
};

bool clip(const OPM& screen, const OPM& buffer, int32_t x, int32_t y, Area* a) {
    const int32_t cx = std::max<int32_t>(screen.clip_x, 0), cy = std::max<int32_t>(screen.clip_y, 0);
    const int32_t cr = std::min<int32_t>(screen.clip_x + screen.clip_width, screen.width);
    const int32_t cb = std::min<int32_t>(screen.clip_y + screen.clip_height, screen.height);
    int32_t w = buffer.width, h = buffer.height;
    uint32_t start = buffer.data;
    if (x < cx) {
        // Columns cut off at the left are skipped in the buffer as well. An 11 pixel wide buffer
        // at x = -3 with the clip edge at 0 gives d = 3: start moves on by 3, w becomes 8 and x
        // becomes 0.
        const int32_t d = cx - x;
        if (w < d) return false;
        start += uint32_t(d);
        w -= d;
        x = cx;
    }
    if (y < cy) {
        const int32_t d = cy - y;
        if (h < d) return false;
        // Skipping rows moves start by whole buffer lines: two hidden rows of an 11 byte line add
        // 22.
        start += uint32_t(d) * uint32_t(buffer.bytes_per_line);
        h -= d;
        y = cy;
    }
    // The right edge only shortens the area: x = 635 and w = 11 against cr = 640 leave w = 5.
    // Start stays, as the first visible pixel is unchanged.
    if (x + w > cr) {
        if (cr < x) return false;
        w = cr - x;
    }
    if (y + h > cb) {
        if (cb < y) return false;
        h = cb - y;
    }
    // The tests above let an exact touch through, such as w == d or cr == x, which leaves an area
    // of size 0. It is rejected here so that no empty rectangle reaches the copy routines.
    if (w <= 0 || h <= 0) return false;
    *a = {start, x, y, w, h};
    return true;
}

// The line of the displayed page (1 - draw page) in video memory.
int32_t displayed_line(int32_t y) { return int32_t(DSA_PageFirstLine[(1 - (DSA_DrawPage & 1)) & 3]) + y; }

void clamp_position() {
    if (mouse_pos.x < mouse_pos.x_min) mouse_pos.x = mouse_pos.x_min;
    else if (mouse_pos.x > mouse_pos.x_max) mouse_pos.x = mouse_pos.x_max;
    if (mouse_pos.y < mouse_pos.y_min) mouse_pos.y = mouse_pos.y_min;
    else if (mouse_pos.y > mouse_pos.y_max) mouse_pos.y = mouse_pos.y_max;
}

int16_t counter(int offset) {
    int16_t v;
    // mouse_old_pos is addressed by byte offset, hence the copy. Offsets 2 and 4 hold the latest
    // horizontal and vertical values, 6 and 8 the ones before.
    std::memcpy(&v, mouse_old_pos + offset, 2);
    return v;
}
void set_counter(int offset, int16_t v) { std::memcpy(mouse_old_pos + offset, &v, 2); }

bool busy() { return SYSTEM_DrawingBusy || SYSTEM_ScreenBusy; }

// Restores and redraws with the bank the interrupted code had selected put
// back afterwards.
void redraw() {
    GFX_RememberedBank = DSA_CurrentBank;
    // Restoring comes first because drawing saves whatever it finds on the page. An old pointer
    // still there would be saved as background and left behind as a trail.
    SYSTEM_RestoreMouseBackground();
    SYSTEM_DrawMousePointer();
    GFX_VesaRestoreBank();
}

void post(uint32_t code) {
    InputEvent e;
    BLEV_BuildEvent(&e, code, 0);
    BLEV_PutEvent(Game_ToGame(&e));
}

// The routine's button part: a press wins over a release of the same button
// in one call.
void buttons(uint32_t condition, uint32_t pressed, uint32_t released, uint32_t down, uint32_t up, int b) {
    // A condition of 6 holds both left bits, pressed (2) and released (4), and posts only the down
    // event.
    if (condition & pressed) {
        post(down);
        BLEV_ClickPress(b);
    } else if (condition & released) {
        post(up);
        BLEV_ClickRelease(b);
    }
}

bool allocate(OPM& b, const char* message) {
    // A data address of 0 makes OPM_New allocate the pixels, so the map owns them and OPM_Del
    // frees them. The entry pushed on failure names the buffer concerned.
    if (OPM_New(SYSTEM_MouseBufferWidth, SYSTEM_MouseBufferHeight, 1, addr(b), 0)) return true;
    SYSTEM_PushError(message, SYSTEM_MouseBufferWidth, SYSTEM_MouseBufferHeight);
    return false;
}

void redraw_in_place() {
    // A hidden pointer has already had its background put back, so only a shown one needs
    // restoring.
    if (MousePointerShown) SYSTEM_RestoreMouseBackground();
    SYSTEM_DrawMousePointer();
    MousePointerShown = 1;
}

}  // namespace

void SYSTEM_ResetMouseState() {
    mouse_pos.y = 239;
    mouse_pos.x = 319;
    mouse_pos.y_min = 0;
    mouse_pos.y_max = 479;
    mouse_pos.x_min = 0;
    mouse_pos.x_max = 639;
    // The marker makes the next handler call a starting point instead of a movement. Only the
    // horizontal counter carries it, since that is the one the handler tests.
    set_counter(2, SYSTEM_NO_COUNTER);
    MousePointerShown = 0;
    // This only marks the buffers as absent and frees nothing, so existing ones must have been
    // deleted before.
    SYSTEM_MouseBufferWidth = SYSTEM_MouseBufferHeight = -1;
    std::fill(std::begin(SYSTEM_SavedX), std::end(SYSTEM_SavedX), SYSTEM_NOTHING_SAVED);
}

void SYSTEM_DrawMousePointer() {
    const int p = DSA_DrawPage & 1;
    const OPM* screen = open_screen();
    const MousePointerImage* img = image_at(mouse_pos.image);
    OPM& back = mouseback[p];
    // Nothing is drawn without a screen, an image or buffers that fit it (the
    // state before the first image, or after a failed allocation).
    if (!screen || !img || img->width != SYSTEM_MouseBufferWidth || img->height != SYSTEM_MouseBufferHeight ||
        !usable(back) || !usable(mouseoldback[p]))
        return;
    const int32_t x = mouse_pos.x + img->x_offset, y = mouse_pos.y + img->y_offset;
    // The corner is stored unclipped, so the restore can repeat the same clipping and reach the
    // same part of the buffer.
    SYSTEM_SavedX[p] = int16_t(x);
    SYSTEM_SavedY[p] = int16_t(y);
    Area a;
    if (!clip(*screen, back, x, y, &a)) return;
    // The earlier value is put back at the end instead of 0, so a caller that had set the flag
    // itself stays protected.
    const uint16_t was_busy = SYSTEM_DrawingBusy;
    SYSTEM_DrawingBusy = 1;
    // The visible part goes to its own place inside the buffer, not to the buffer's start. With
    // three columns cut off at the left, screen column 0 lands in buffer column 3 and still meets
    // image column 3 in the merge.
    GFX_VesaGetRect(a.start, 0, back.bytes_per_line, a.x, displayed_line(a.y), a.w, a.h);
    // The merge covers the whole buffer, whatever the clipping left of it.
    GFX_MergePointer(uint32_t(img->width) * img->height, img->key_colour, mouse_pos.image + MOUSE_IMAGE_PIXELS,
                     back.data, mouseoldback[p].data);
    GFX_VesaPutRect(a.start, 0, back.bytes_per_line, a.x, displayed_line(a.y), a.w, a.h);
    SYSTEM_DrawingBusy = was_busy;
}

void SYSTEM_RestoreMouseBackground() {
    const int p = DSA_DrawPage & 1;
    if (SYSTEM_SavedX[p] == SYSTEM_NOTHING_SAVED) return;
    const int32_t x = SYSTEM_SavedX[p], y = SYSTEM_SavedY[p];
    // Cleared before the checks, so a saved area is used at most once. Even when the screen is
    // closed or the buffer gone, old pixels cannot be pasted onto a later picture.
    SYSTEM_SavedX[p] = SYSTEM_NOTHING_SAVED;
    const OPM* screen = open_screen();
    OPM& old = mouseoldback[p];
    Area a;
    if (!screen || !usable(old) || !clip(*screen, old, x, y, &a)) return;
    // A tick inside the copy must not draw the pointer into the half-restored area.
    const uint16_t was_busy = SYSTEM_DrawingBusy;
    SYSTEM_DrawingBusy = 1;
    GFX_VesaPutRect(a.start, 0, old.bytes_per_line, a.x, displayed_line(a.y), a.w, a.h);
    SYSTEM_DrawingBusy = was_busy;
}

void SYSTEM_HideMousePointer() {
    if (((SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) && !(SYSTEM_Flags & SYSTEM_FLAG_POLLMOUSE)) || !MousePointerShown)
        return;
    // Cleared before restoring, because the mouse handler redraws only while this is set and could
    // otherwise bring the pointer back.
    MousePointerShown = 0;
    SYSTEM_RestoreMouseBackground();
    if (DSA_PageCount == 2) {
        const uint16_t draw = DSA_DrawPage;
        // Each page can carry its own pointer, and the restore picks both buffer set and page by
        // DSA_DrawPage. With draw page 0, set 0 is put back on page 1 first; the switch to 1 then
        // puts set 1 back on page 0.
        DSA_DrawPage = uint16_t(draw ^ 1);
        SYSTEM_RestoreMouseBackground();
        DSA_DrawPage = draw;
    }
}

void SYSTEM_DeleteMouseBuffers() {
    // Both pages, whatever the screen's page count is now: a buffer of a page
    // that a reopened screen no longer has is freed too.
    for (int p = 0; p < 2; p++) {
        // Deleting clears the flags, so usable() refuses the buffers and drawing does nothing
        // until new ones exist. The recorded size is left for SYSTEM_ShowMousePtr or
        // SYSTEM_ResetMouseState to replace.
        OPM_Del(addr(mouseback[p]));
        OPM_Del(addr(mouseoldback[p]));
    }
    OPM_Del(addr(bmouseback));
    OPM_Del(addr(bmouseoldback));
}

int SYSTEM_ShowMousePtr(uint32_t pointer) {
    // Without a mouse this counts as success, so callers need no special case.
    if ((SYSTEM_Flags & SYSTEM_FLAG_NOMOUSE) && !(SYSTEM_Flags & SYSTEM_FLAG_POLLMOUSE)) return 1;
    if (pointer == SYSTEM_MousePointerOld) {
        if (SYSTEM_MouseBufferWidth == -1 && SYSTEM_MouseBufferHeight == -1) {
            SYSTEM_PushError(kOldMessage, 0, 0);
            return 0;
        }
        redraw_in_place();
        return 1;
    }
    const uint32_t image = pointer == SYSTEM_MousePointerArrow  ? Game_ToGame(&arrow_image)
                           : pointer == SYSTEM_MousePointerWait ? Game_ToGame(&wait_image)
                                                                : pointer;
    const MousePointerImage* img = image_at(image);
    if (!img) {
        SYSTEM_PushError(kBadImageMessage, int32_t(pointer), 0);
        return 0;
    }
    // Stored only after the check, so a bad address leaves the current image in use. If the size
    // differs, drawing is refused until matching buffers exist.
    mouse_pos.image = image;
    // Buffers depend only on the size, so an image of equal size reuses them. Changing from the 11
    // x 11 arrow to the 16 x 16 wait image needs new ones.
    if (img->width == SYSTEM_MouseBufferWidth && img->height == SYSTEM_MouseBufferHeight) {
        redraw_in_place();
        return 1;
    }
    if (SYSTEM_MouseBufferWidth != -1) {
        // This must run before the new size is stored: usable() compares the buffers with the
        // recorded size and would reject the old ones, leaving the old pointer on the page.
        SYSTEM_HideMousePointer();
        SYSTEM_DeleteMouseBuffers();
    }
    SYSTEM_MouseBufferWidth = img->width;
    SYSTEM_MouseBufferHeight = img->height;
    mouse_pos.pixel_count = uint32_t(img->width) * img->height;
    const int pages = DSA_PageCount == 2 ? 2 : 1;
    for (int p = 0; p < pages; p++)
        if (!allocate(mouseback[p], kMousebackMessage) || !allocate(mouseoldback[p], kMouseoldbackMessage))
            return 0;
    if (!allocate(bmouseback, kBmousebackMessage) || !allocate(bmouseoldback, kBmouseoldbackMessage)) return 0;
    GFX_CurrentMapMask = 0;
    GFX_CurrentReadPlane = 0;
    set_counter(2, SYSTEM_NO_COUNTER);
    SYSTEM_DrawMousePointer();
    SYSTEM_DrawingBusy = 0;
    SYSTEM_ScreenBusy = 0;
    MousePointerShown = 1;
    return 1;
}

void SYSTEM_SetMouseArea(uint32_t rectangle) {
    const auto* r = static_cast<const int16_t*>(Game_ToHostChecked(rectangle, 8));
    if (!r) return;
    int16_t rect[4];
    std::memcpy(rect, r, sizeof rect);
    // The next draw overwrites the saved corner and buffers, so the area under the old pointer has
    // to be put back now.
    SYSTEM_RestoreMouseBackground();
    // Keeps the mouse handler from moving the position against half-changed limits.
    SYSTEM_DrawingBusy = 1;
    mouse_pos.x_min = rect[0];
    // The last column is included: x = 10 with width 100 gives the limits 10 and 109.
    mouse_pos.x_max = rect[0] + rect[2] - 1;
    mouse_pos.y_min = rect[1];
    mouse_pos.y_max = rect[1] + rect[3] - 1;
    clamp_position();
    SYSTEM_DrawingBusy = 0;
    // A pointer drawn while hidden would stay on the page: hiding again does
    // nothing while it is not shown.
    if (MousePointerShown) SYSTEM_DrawMousePointer();
}

int SYSTEM_MouseRoutineBusy() { return busy() ? 1 : 0; }

void SYSTEM_MouseHandler(uint32_t condition, uint32_t, int32_t h, int32_t v) {
    SYSTEM_MouseCondition = uint16_t(condition);
    // Motion that arrives while busy is not lost, because the counters stay as they were. After
    // 100, a skipped 110 and then a move to 115 gives a step of 15.
    if (!busy()) {
        const int16_t h16 = int16_t(h), v16 = int16_t(v);
        int16_t prev_h = counter(2), prev_v = counter(4);
        // A call for a button change alone moves nothing: the platform passes
        // the pointer's own position then, which differs from the last
        // counters whenever the limits held the pointer back.
        if (prev_h == SYSTEM_NO_COUNTER || !(condition & SYSTEM_MOUSE_MOVED)) {
            prev_h = h16;
            prev_v = v16;
        }
        set_counter(6, prev_h);
        set_counter(8, prev_v);
        set_counter(2, h16);
        set_counter(4, v16);
        // The cast to 16 bits keeps the step right when a counter wraps: from 32767 to -32768 the
        // difference is -65535, which becomes 1.
        mouse_pos.x += int16_t(h16 - prev_h);
        mouse_pos.y += int16_t(v16 - prev_v);
        clamp_position();
    }
    // Buttons are handled even while busy, so clicks are posted although the pointer stands still.
    buttons(condition, SYSTEM_MOUSE_LEFT_PRESSED, SYSTEM_MOUSE_LEFT_RELEASED, BLEV_LEFT_DOWN, BLEV_LEFT_UP, 0);
    buttons(condition, SYSTEM_MOUSE_RIGHT_PRESSED, SYSTEM_MOUSE_RIGHT_RELEASED, BLEV_RIGHT_DOWN, BLEV_RIGHT_UP, 1);
    if (MousePointerShown && !busy()) redraw();
}

void SYSTEM_PollMouse() {
    if (!(SYSTEM_Flags & SYSTEM_FLAG_POLLMOUSE)) return;
    static _Game_REGS_ regs;
    regs = {};
    regs.eax = 3;
    Game_int386x(0x33, Game_ToGame(&regs), Game_ToGame(&regs));
    const uint32_t status = regs.ebx;
    SYSTEM_MouseCondition = uint16_t(status);
    if (!busy()) {
        // Function 0Bh reports the motion since its last call, so what is not read while busy is
        // included in the next answer.
        regs = {};
        regs.eax = 0x0B;
        Game_int386x(0x33, Game_ToGame(&regs), Game_ToGame(&regs));
        set_counter(6, counter(2));
        set_counter(8, counter(4));
        set_counter(2, int16_t(regs.ecx));
        set_counter(4, int16_t(regs.edx));
        // These values are already steps, not positions, so they are added directly without
        // subtracting the earlier counter as the handler does.
        mouse_pos.x += int16_t(regs.ecx);
        mouse_pos.y += int16_t(regs.edx);
        clamp_position();
    }
    // An event goes out for each button at every poll, pressed or not, and the held flags are set
    // directly instead of through the click machine.
    post(status & 1 ? BLEV_LEFT_CLICK : BLEV_LEFT_CLICK_UP);
    BLEV_LeftHeld = status & 1 ? 1 : 0;
    post(status & 2 ? BLEV_RIGHT_CLICK : BLEV_RIGHT_CLICK_UP);
    BLEV_RightHeld = status & 2 ? 1 : 0;
    if (MousePointerShown && !busy()) redraw();
}
