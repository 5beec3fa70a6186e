// DSA screen library.
#include "zk/dsa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "zk/basemem.h"
#include "zk/error.h"
#include "zk/gfx_screen.h"
#include "zk/opm.h"
#include "zk/system_mouse.h"

const ScreenModeEntry DSA_ScreenModes[11] = {
    {320, 200, 1, 0x013, DSA_KIND_LINEAR, 0},  // 0
    {320, 200, 1, 0x153, DSA_KIND_VESA, 1},    // 1
    {320, 200, 1, 0x013, DSA_KIND_PLANAR, 1},  // 2
    {360, 240, 1, 0x157, DSA_KIND_VESA, 1},    // 3
    {360, 240, 1, 0x013, DSA_KIND_PLANAR, 1},  // 4
    {640, 400, 1, 0x100, DSA_KIND_VESA, 1},    // 5
    {640, 480, 1, 0x101, DSA_KIND_VESA, 1},    // 6
    {800, 600, 1, 0x103, DSA_KIND_VESA, 1},    // 7
    {1024, 768, 1, 0x105, DSA_KIND_VESA, 1},   // 8
    {1280, 1024, 1, 0x107, DSA_KIND_VESA, 1},  // 9
    {0, 0, 0, 0, 0, 0},                        // 10: end
};

DsaScreen DSA_Screen;
DsaPalette DSA_Palette;
uint16_t DSA_Initialised = 0;
uint32_t DSA_CurrentScreen = 0;
uint16_t DSA_VideoMode = 0xFFFF;
uint16_t DSA_Kind = 0;
uint16_t DSA_PageCount = 0;
uint16_t DSA_DrawPage = 0;
uint32_t DSA_PageFirstLine[4];
uint32_t DSA_ScreenSize = 0;
uint32_t DSA_ScreenHeight = 0;
uint32_t DSA_VideoLineLength = 0;
uint16_t DSA_LineLengthDiffers = 0;
uint32_t DSA_WindowSize = 0;
uint32_t DSA_BankStep = 0;
uint32_t DSA_VideoMemory = 0;
uint16_t DSA_CurrentBank = 0xFFFF;
uint16_t DSA_SecondWindow = 0;
uint16_t DSA_PreviousMode = 3;
uint32_t DSA_ControllerBlock = 0;
uint32_t DSA_ModeBlock = 0;

namespace {

const char kModuleName[] = "ZKDSA Library";
const char kInitMessage[] = "DSA_Init: Cannot init BASEMEM";
const char kResolutionMessage[] = "DSA_OpenScreen: unknown resolution width,height:";

// Register records of the BIOS calls, static so that they have game addresses.
_Game_REGS_ regs;
_Game_DPMIREGS_ dpmi_regs;

void push_error(const char* message, int32_t v1, int32_t v2) {
    DsaErrorData data{Game_ToGame(message), v1, v2};
    ERROR_PushError(DSA_FormatError, kModuleName, sizeof(data), &data);
}

// Interrupt 10h through int386x; returns the output EAX.
uint32_t int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    regs = {};
    regs.eax = eax;
    regs.ebx = ebx;
    regs.ecx = ecx;
    regs.edx = edx;
    return Game_int386x(0x10, Game_ToGame(&regs), Game_ToGame(&regs));
}

// Interrupt 10h as a real-mode call (DPMI 0300h), for the calls whose buffer
// must lie in DOS memory; returns the output AX.
uint32_t int10_real_mode(uint32_t ax, uint32_t cx, uint32_t buffer) {
    dpmi_regs = {};
    dpmi_regs.eax = ax;
    dpmi_regs.ecx = cx;
    dpmi_regs.es = uint16_t(buffer >> 4);
    dpmi_regs.edi = 0;
    dpmi_regs.esi = buffer;
    regs = {};
    regs.eax = 0x0300;
    regs.ebx = 0x10;
    regs.edi = Game_ToGame(&dpmi_regs);
    Game_int386x(0x31, Game_ToGame(&regs), Game_ToGame(&regs));
    return dpmi_regs.eax & 0xFFFF;
}

void free_blocks() {
    if (DSA_ControllerBlock) BASEMEM_Free(DSA_ControllerBlock);
    if (DSA_ModeBlock) BASEMEM_Free(DSA_ModeBlock);
    DSA_ControllerBlock = DSA_ModeBlock = 0;
}

int vesa_fail(bool mode_set) {
    free_blocks();
    if (mode_set) int10(0x4F02, DSA_PreviousMode);
    DSA_Screen.open = 0;
    return 0;
}

int open_vesa(uint32_t flags) {
    constexpr uint32_t kDosZeroed = BASEMEM_FLAG_ZERO | BASEMEM_KIND_DOS;
    DSA_ControllerBlock = BASEMEM_Alloc(256, kDosZeroed);
    if (!DSA_ControllerBlock || int10_real_mode(0x4F00, 0, DSA_ControllerBlock) != 0x4F)
        return vesa_fail(false);
    DSA_ModeBlock = BASEMEM_Alloc(256, kDosZeroed);
    if (!DSA_ModeBlock || int10_real_mode(0x4F01, DSA_VideoMode, DSA_ModeBlock) != 0x4F)
        return vesa_fail(false);
    const uint8_t* info = Game_ToHostAs<const uint8_t>(DSA_ModeBlock);
    const uint8_t window_a = info[2];
    DSA_SecondWindow = (window_a & 6) == 6 ? 0 : 0xFFFF;
    const uint32_t granularity = Game_ReadU16(info + 4), window_kb = Game_ReadU16(info + 6);
    const uint32_t mode_line = Game_ReadU16(info + 16);

    int10(0x4F03);
    DSA_PreviousMode = uint16_t(regs.ebx);
    if ((int10(0x4F02, DSA_VideoMode) >> 8) & 0xFF) return vesa_fail(false);
    DSA_CurrentBank = 0xFFFF;
    // A mode without a window would divide by zero below.
    if (granularity == 0 || window_kb == 0) return vesa_fail(true);
    DSA_WindowSize = window_kb * 1024;
    DSA_BankStep = window_kb / granularity;
    for (uint32_t& p : screen_window_ptr) p = Game_ScreenWindow;

    if (!(flags & DSA_FLAG_TWO_PAGES)) {
        DSA_PageCount = 1;
        DSA_DrawPage = 0;
        std::fill(std::begin(DSA_PageFirstLine), std::end(DSA_PageFirstLine), 0u);
    } else {
        if ((int10(0x4F06, 1) >> 8) & 0xFF) return vesa_fail(true);
        DSA_VideoMemory = (regs.ebx & 0xFFFF) * (regs.edx & 0xFFFF);
        if (DSA_VideoMemory < 2 * uint64_t(DSA_ScreenSize)) return vesa_fail(true);
        DSA_PageCount = 2;
        DSA_DrawPage = 1;
        for (uint32_t i = 0; i < 4; i++) DSA_PageFirstLine[i] = i * DSA_ScreenHeight;
        if ((int10(0x4F07, 0, 0, DSA_PageFirstLine[0]) >> 8) & 0xFF) return vesa_fail(true);
    }
    if (mode_line != DSA_VideoLineLength) {
        DSA_VideoLineLength = mode_line;
        DSA_LineLengthDiffers = 1;
    }
    return 1;
}

// The pointer rectangle in the coordinates of a map that lies at (ox, oy) on
// the screen.
struct PointerRect {
    int32_t x, y, w, h;
    uint8_t key;
    uint32_t pixels;
};

bool pointer_rect(int32_t ox, int32_t oy, PointerRect* r) {
    const auto* img = static_cast<const MousePointerImage*>(
        Game_ToHostChecked(mouse_pos.image, sizeof(MousePointerImage)));
    if (!img || img->width == 0 || img->height == 0) return false;
    const uint32_t n = uint32_t(img->width) * img->height;
    if (!Game_ToHostChecked(mouse_pos.image + MOUSE_IMAGE_PIXELS, n)) return false;
    // The merge buffers must hold the whole image.
    for (const OPM* b : {&bmouseback, &bmouseoldback})
        if (!(b->flags & OPM_FLAG_VALID) || b->size < n) return false;
    *r = {mouse_pos.x + img->x_offset - ox, mouse_pos.y + img->y_offset - oy, img->width,
          img->height, img->key_colour, mouse_pos.image + MOUSE_IMAGE_PIXELS};
    return true;
}

// Step one of the pointer hand-off of a one-page screen: the pointer is merged
// into the map that is about to be copied, so the copy carries it.
bool merge_pointer(uint32_t map, const PointerRect& r) {
    MousePointerShown = 0;
    const uint32_t back = Game_ToGame(&bmouseback);
    OPM_CopyOPMOPM(map, back, r.x, r.y, r.w, r.h, 0, 0);
    GFX_MergePointer(uint32_t(r.w * r.h), r.key, r.pixels, bmouseback.data, bmouseoldback.data);
    OPM_CopyOPMOPM(back, map, 0, 0, r.w, r.h, r.x, r.y);
    return true;
}

// Step two: the map is clean again, its clean pointer area is what the
// SYSTEM library puts back, and the pointer counts as shown.
void unmerge_pointer(uint32_t map, const PointerRect& r, int32_t mx, int32_t my) {
    OPM_CopyOPMOPM(Game_ToGame(&bmouseoldback), map, 0, 0, r.w, r.h, r.x, r.y);
    OPM_CopyOPMOPM(map, Game_ToGame(&mouseoldback[DSA_DrawPage & 1]), r.x, r.y, r.w, r.h, 0, 0);
    if (mouse_pos.x != mx || mouse_pos.y != my) {
        SYSTEM_RestoreMouseBackground();
        SYSTEM_DrawMousePointer();
    }
    MousePointerShown = 1;
}

bool screen_open() {
    return DSA_CurrentScreen != 0 && DSA_Screen.open == 1;
}

// Copies a rectangle of pixel memory to the draw page at (x, y) by kind.
void put_rect(uint32_t source, int32_t line_length, int32_t x, int32_t y, int32_t w, int32_t h) {
    const uint32_t page = screen_window_ptr[DSA_DrawPage & 3];
    switch (DSA_Kind) {
    case DSA_KIND_VESA:
        GFX_VesaPutRect(source, page, line_length, x, int32_t(DSA_PageFirstLine[DSA_DrawPage & 3]) + y, w, h);
        break;
    case DSA_KIND_LINEAR:
        GFX_LinearPutRect(source, page, line_length, x, y, w, h);
        break;
    case DSA_KIND_PLANAR:
        GFX_PlanarPutRect(source, page, line_length, x, y, w, h);
        break;
    }
}

}  // namespace

void DSA_FormatError(char* out, const uint8_t* data, uint32_t space) {
    if (!out || space == 0) return;
    DsaErrorData d;
    std::memcpy(&d, data, sizeof(d));
    const char* message = static_cast<const char*>(Game_ToHostChecked(d.message, 1));
    std::snprintf(out, space, "ERROR!: %s  %ld, %ld", message ? message : "",
                  static_cast<long>(d.value1), static_cast<long>(d.value2));
}

int DSA_Init() {
    if (!BASEMEM_Init()) {
        push_error(kInitMessage, 0, 0);
        return 0;
    }
    DSA_Initialised = 1;
    return 1;
}

void DSA_Exit() {
    if (!DSA_Initialised) return;
    if (DSA_CurrentScreen) DSA_CloseScreen();
    DSA_Initialised = 0;
}

int DSA_OpenScreen(uint32_t map_addr, uint32_t flags) {
    if (DSA_VideoMode != 0xFFFF) DSA_CloseScreen();
    const OPM* map = OPM_Record(map_addr);
    if (!map) return 0;
    DSA_Screen.flags = flags;
    DSA_VideoMode = 0;

    // The row of zeros only ends the table: a map of no size has no mode.
    const ScreenModeEntry* row = nullptr;
    for (const ScreenModeEntry& e : DSA_ScreenModes) {
        if (e.width == 0) break;
        if (e.width != uint16_t(map->width) || e.height != uint16_t(map->height) ||
            e.depth != uint16_t(map->depth))
            continue;
        if ((flags & DSA_FLAG_VESA_ONLY) && e.kind != DSA_KIND_VESA) continue;
        if ((flags & DSA_FLAG_PLANAR_ONLY) && e.kind != DSA_KIND_PLANAR) continue;
        if ((flags & DSA_FLAG_TWO_PAGES) && e.two_pages != 1) continue;
        row = &e;
        break;
    }
    if (!row) {
        push_error(kResolutionMessage, map->width, map->height);
        DSA_Screen.open = 0;
        return 0;
    }
    DSA_VideoMode = row->mode;
    DSA_Kind = row->kind;

    DSA_LineLengthDiffers = 0;
    DSA_Screen.open = 1;
    DSA_Screen.map = map_addr;
    DSA_Screen.palette = Game_ToGame(&DSA_Palette);
    DSA_Palette.count = 256;
    DSA_Palette.first = 0;
    std::memset(DSA_Palette.colours, 0, sizeof DSA_Palette.colours);

    mouse_pos.x_min = 0;
    mouse_pos.x_max = map->width - 1;
    mouse_pos.y_min = 0;
    mouse_pos.y_max = map->height - 1;
    mouse_pos.x = (map->width - 1) / 2;
    mouse_pos.y = (map->height - 1) / 2;
    DSA_CurrentScreen = Game_ToGame(&DSA_Screen);

    DSA_ScreenSize = map->size;
    DSA_VideoLineLength = uint32_t(map->bytes_per_line);
    DSA_ScreenHeight = uint32_t(map->height);

    if (DSA_Kind == DSA_KIND_VESA) return open_vesa(flags);
    // The VGA kinds program ports and memory at A0000h that this platform does
    // not serve (a request there stops the game): refused before any of it.
    DSA_Screen.open = 0;
    return 0;
}

void DSA_CloseScreen() {
    if (!screen_open()) return;
    SYSTEM_HideMousePointer();
    DSA_Screen.open = 0;
    DSA_CurrentScreen = 0;
    free_blocks();
    int10(DSA_PreviousMode);
    DSA_VideoMode = 0xFFFF;
}

void DSA_CopyMainOPMToScreen(uint32_t force) {
    if (!screen_open()) return;
    OPM* map = OPM_Record(DSA_Screen.map);
    if (!map || !(map->flags & OPM_FLAG_VALID)) return;
    if (!(map->flags & OPM_FLAG_CHANGED) && (force & 0xFFFF) == 0) return;

    PointerRect pr{};
    const int32_t mx = mouse_pos.x, my = mouse_pos.y;
    const bool merged = MousePointerShown && !(DSA_Screen.flags & DSA_FLAG_TWO_PAGES) &&
                        pointer_rect(0, 0, &pr) && merge_pointer(DSA_Screen.map, pr);

    const bool whole = Game_ToHostChecked(map->data, DSA_ScreenSize) != nullptr;
    switch (DSA_Kind) {
    case DSA_KIND_VESA:
        if (!DSA_LineLengthDiffers && DSA_DrawPage == 0 && DSA_ScreenSize >= DSA_WindowSize && whole) {
            if (DSA_CurrentBank != 0) GFX_VesaSelectBank(0);
            GFX_VesaCopyScreen(map->data, DSA_ScreenSize);
        } else {
            put_rect(map->data, map->bytes_per_line, 0, 0, map->width, map->height);
        }
        break;
    case DSA_KIND_LINEAR:
        if (whole)
            GFX_LinearPutRect(map->data, screen_window_ptr[0], int32_t(DSA_ScreenSize), 0, 0,
                              int32_t(DSA_ScreenSize), 1);
        break;
    case DSA_KIND_PLANAR:
        GFX_PlanarWriting = 255;
        GFX_PlanarCopyScreen(map->data, screen_window_ptr[DSA_DrawPage & 3],
                             DSA_VideoLineLength == 320 ? 320 : 360);
        break;
    }

    if (merged) unmerge_pointer(DSA_Screen.map, pr, mx, my);
    map->flags &= ~OPM_FLAG_CHANGED;
}

void DSA_CopyOPMToScreen(uint32_t map_addr, int32_t x, int32_t y, uint32_t force) {
    if (!screen_open()) return;
    OPM* p = OPM_Record(map_addr);
    const OPM* screen = OPM_Record(DSA_Screen.map);
    if (!p || !screen || !(p->flags & OPM_FLAG_VALID)) return;
    if (!(p->flags & OPM_FLAG_CHANGED) && (force & 0xFFFF) == 0) return;

    int64_t source = p->data, w = p->width, h = p->height, X = x, Y = y;
    const int64_t line = p->bytes_per_line;
    int64_t left, top, right, bottom;
    // The pointer's coordinates in P are taken from P's unclipped screen position.
    int64_t ux = X, uy = Y;
    // The map whose pixels P shows: its base when P is virtual.
    const OPM* owner = p;
    if (p->flags & OPM_FLAG_VIRTUAL) {
        const OPM* b = OPM_Record(p->base);
        if (!b) return;
        owner = b;
        left = int64_t(b->clip_x) + b->base_x;
        top = int64_t(b->clip_y) + b->base_y;
        right = left + b->clip_width;
        bottom = top + b->clip_height;
        X += p->base_x;
        Y += p->base_y;
        ux = X;
        uy = Y;
        if (p->x_offset < 0) {
            X -= p->x_offset;
            w += p->x_offset;
        }
        if (p->y_offset < 0) {
            Y -= p->y_offset;
            h += p->y_offset;
        }
        if (w < 1 || h < 1) return;
    } else {
        left = screen->clip_x;
        top = screen->clip_y;
        right = left + screen->clip_width;
        bottom = top + screen->clip_height;
    }
    // Never past the screen, whatever the base's clip fields say: the page
    // below or the memory after the frame buffer would be written.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, screen->width);
    bottom = std::min<int64_t>(bottom, screen->height);
    if (X < left) {
        source += left - X;
        w -= left - X;
        X = left;
    }
    if (Y < top) {
        source += (top - Y) * line;
        h -= top - Y;
        Y = top;
    }
    w = std::min(w, right - X);
    h = std::min(h, bottom - Y);
    if (w < 1 || h < 1) return;
    // Only rows inside the owner's pixels are read. P's position fields and
    // its data address can disagree: a window made at a coordinate beyond
    // 16 bits keeps it wrapped (y 61894 as -3642) while its data address
    // follows the whole value, and a clip start moved later moves only the
    // data address. Rows by the position alone would lie anywhere.
    const int64_t first = owner->data;
    const int64_t end = first + int64_t(owner->height) * owner->bytes_per_line;
    if (line < 1 || source < first || end - w - source < 0) return;
    h = std::min(h, (end - w - source) / line + 1);

    PointerRect pr{};
    const int32_t mx = mouse_pos.x, my = mouse_pos.y;
    bool merged = false;
    if (MousePointerShown && !(DSA_Screen.flags & DSA_FLAG_TWO_PAGES) &&
        pointer_rect(int32_t(ux), int32_t(uy), &pr)) {
        const int64_t px = pr.x + ux, py = pr.y + uy;
        if (px < X + w && px + pr.w > X && py < Y + h && py + pr.h > Y)
            merged = merge_pointer(map_addr, pr);
        else
            MousePointerShown = 1;
    }
    put_rect(uint32_t(source), int32_t(line), int32_t(X), int32_t(Y), int32_t(w), int32_t(h));
    if (merged) unmerge_pointer(map_addr, pr, mx, my);
    p->flags &= ~OPM_FLAG_CHANGED;
}

void DSA_FlipPage() {
    if (!screen_open()) return;
    const uint16_t draw = DSA_DrawPage;
    const uint16_t other = DSA_PageCount == 2 ? uint16_t(draw ^ 1) : draw;
    // On a one-page screen the pointer already lies on the page that stays
    // shown: drawing it again would save the pointer as its own background.
    const bool shown = MousePointerShown != 0 && DSA_PageCount == 2;
    if (shown) {
        MousePointerShown = 0;
        DSA_DrawPage = other;
        SYSTEM_DrawMousePointer();
        DSA_DrawPage = draw;
    }
    if (DSA_Kind == DSA_KIND_VESA) {
        int10(0x4F07, 0, 0, DSA_PageFirstLine[draw & 3]);
    } else if (DSA_Kind == DSA_KIND_PLANAR) {
        const GFX_InterruptsOff interrupts_off;
        const uint32_t start = screen_window_ptr[draw & 3];
        X86_OutPortProcedure(0x3D4, 0x0C);
        X86_OutPortProcedure(0x3D5, (start >> 8) & 0xFF);
        X86_OutPortProcedure(0x3D4, 0x0D);
        X86_OutPortProcedure(0x3D5, start & 0xFF);
        }
    Game_WaitForVerticalRetrace();
    DSA_DrawPage = other;
    if (shown) {
        DSA_DrawPage = draw;
        SYSTEM_RestoreMouseBackground();
        DSA_DrawPage = other;
        MousePointerShown = 1;
    }
}

void DSA_ActivatePalette() {
    if (!DSA_CurrentScreen) return;
    const auto* head = static_cast<const uint8_t*>(Game_ToHostChecked(DSA_Screen.palette, 4));
    if (!head) return;
    // The DAC has 256 entries: a larger count would read past any palette record.
    const uint32_t count = std::min<uint32_t>(Game_ReadU16(head), 256);
    const auto* entries = static_cast<const uint8_t*>(Game_ToHostChecked(DSA_Screen.palette + 4, count * 4));
    if (!entries) return;
    const GFX_InterruptsOff interrupts_off;
    X86_OutPortProcedure(0x3C8, 0);
    for (uint32_t i = 0; i < count; i++)
        for (int c = 0; c < 3; c++) X86_OutPortProcedure(0x3C9, entries[i * 4 + c] >> 2);
}
