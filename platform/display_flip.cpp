// Conversion of the visible page into 32-bit pixels and the overlay
// bookkeeping. See display_flip.h for the layouts.
#include "platform/display_flip.h"

#include <cstring>

// Converts a page of palette indices into 32-bit pixels, mixes in the 3D overlay, and computes
// window, picture and scale sizes. Both converters first ask Display_OverlayFlags whether the
// overlay record is usable, and do a plain palette lookup when it answers 0.
// Display_DisplayStartChanged passes the record from Game_OverlayDraw to Game_OverlayDisplay,
// which the flip functions copy before converting. New palette colours and changes to the
// displayed record raise Display_ChangeCount. The geometry functions at the end work on their
// arguments alone.
uint32_t Display_Palette[256];
// Same colours as Display_Palette with the top byte 0xFF, so that black (0xFF000000) stays
// distinct from 0, which marks an empty pixel when an overlay layer is in use.
uint32_t Display_OpaquePalette[256];
// Raised with release order after the data is written, so an acquire load that sees the new count
// also sees that write.
std::atomic<uint32_t> Display_ChangeCount{0};

int Game_UseEnhanced3DEngine = 0;
int Game_UseEnhanced3DEngineNewValue = 0;
_overlay_info_ Game_OverlayDraw = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
_overlay_info_ Game_OverlayDisplay = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
uint8_t* Game_ScreenViewpartOverlay[2] = {};
uint8_t* Game_ScreenViewpartOriginal[2] = {};

namespace {

constexpr int W = DISPLAY_PAGE_WIDTH;
constexpr int H = DISPLAY_PAGE_HEIGHT;

// Looks for eight ascending bytes, such as 0x13 to 0x1A. The column test comes before any read
// because a narrow window can put a marker off the page: x = 0 and width = 4 start the right one
// at column -6.
bool marker_at(const uint8_t* row, int col, uint8_t first) {
    if (col < 0 || col + 8 > W) return false;
    for (int i = 0; i < 8; i++)
        if (row[col + i] != uint8_t(first + i)) return false;
    return true;
}

// A field added to the record must be compared here too, or a change in it alone would not raise
// Display_ChangeCount.
bool same_overlay(const _overlay_info_& a, const _overlay_info_& b) {
    return a.state == b.state && a.draw_buffer == b.draw_buffer && a.copy_buffer == b.copy_buffer && a.x == b.x &&
           a.y == b.y && a.width == b.width && a.height == b.height && a.out_x == b.out_x && a.out_y == b.out_y &&
           a.out_width == b.out_width && a.out_height == b.out_height;
}

inline void put2(uint32_t* p, uint32_t c) {
    const uint64_t cc = uint64_t(c) | (uint64_t(c) << 32);
    std::memcpy(p, &cc, 8);
}

// One page row into two 720-pixel output rows, columns [x0, x1).
inline void basic_span(const uint8_t* src, uint32_t* r0, uint32_t* r1, const uint32_t* pal,
                       int x0, int x1) {
    // An empty range writes nothing, so a window touching the left or right page edge needs no
    // special case.
    for (int x = x0; x < x1; x++) {
        const uint32_t c = pal[src[x]];
        put2(r0 + 2 * x, c);
        put2(r1 + 2 * x, c);
    }
}

// The 2 by 2 overlay block of game pixel (x, y) into the output.
inline void basic_overlay_block(const uint8_t* ov, uint32_t* out, const uint32_t* pal, int x,
                                int y) {
    // The overlay and the output have different row lengths. Game pixel (10, 5) is read from byte
    // 10 * 800 + 20 = 8020 but written from pixel 10 * 720 + 20 = 7220.
    const uint8_t* o0 = ov + size_t(2 * y) * DISPLAY_BASIC_OVERLAY_PITCH + 2 * x;
    const uint8_t* o1 = o0 + DISPLAY_BASIC_OVERLAY_PITCH;
    uint32_t* r0 = out + size_t(2 * y) * DISPLAY_BASIC_WIDTH + 2 * x;
    uint32_t* r1 = r0 + DISPLAY_BASIC_WIDTH;
    r0[0] = pal[o0[0]];
    r0[1] = pal[o0[1]];
    r1[0] = pal[o1[0]];
    r1[1] = pal[o1[1]];
}

// The f by f overlay block of game pixel (x, y) into the layer.
inline void advanced_overlay_block(const uint8_t* ov, uint32_t* layer, const uint32_t* opaque,
                                   int x, int y, int f) {
    // Here overlay and layer share one pitch. With f = 3 it is 1080, and pixel (10, 5) starts at
    // 15 * 1080 + 30 = 16230 in both.
    const size_t pitch = size_t(W) * f;
    for (int r = 0; r < f; r++) {
        const uint8_t* o = ov + (size_t(y) * f + r) * pitch + size_t(x) * f;
        uint32_t* l = layer + (size_t(y) * f + r) * pitch + size_t(x) * f;
        for (int c = 0; c < f; c++) l[c] = opaque[o[c]];
    }
}

}  // namespace

int Display_OverlayFlags(const uint8_t* page, const _overlay_info_& info) {
    if (info.state < 0 || info.width == 0) return 0;
    if (!info.draw_buffer || !info.copy_buffer) return 0;
    // Sizes are compared with the space left, so x + width is not formed before it is known to
    // fit. With y = 100 a height of 92 passes and 93 fails.
    if (info.x < 0 || info.y < 0 || info.width < 0 || info.height <= 0 || info.x > W ||
        info.width > W - info.x || info.y > DISPLAY_OVERLAY_ROWS ||
        info.height > DISPLAY_OVERLAY_ROWS - info.y)
        return 0;
    // State 0 does not rule the overlay out: a marker on the page still makes the result non-zero.
    // With neither marker the result is 0 and the page is shown plainly.
    int flags = info.state != 0 ? 4 : 0;
    // A height of 1 would put this row above the window, even at row -1, hence the test that
    // follows.
    const int marker_row = info.y + info.height - 2;
    if (marker_row >= info.y) {
        const uint8_t* row = page + size_t(marker_row) * W;
        if (marker_at(row, info.x + 1, 0x13)) flags |= 1;
        if (marker_at(row, info.x + info.width - 10, 0x1F)) flags |= 2;
    }
    return flags;
}

void Display_ConvertBasic(const uint8_t* page, uint32_t* out, const uint32_t* palette,
                          const _overlay_info_& info) {
    const int flags = Display_OverlayFlags(page, info);
    if (flags == 0) {
        for (int y = 0; y < H; y++) {
            uint32_t* r0 = out + size_t(2 * y) * DISPLAY_BASIC_WIDTH;
            basic_span(page + size_t(y) * W, r0, r0 + DISPLAY_BASIC_WIDTH, palette, 0, W);
        }
        return;
    }
    const int wx0 = info.x, wx1 = info.x + info.width;
    const int wy0 = info.y, wy1 = info.y + info.height;
    const uint8_t* ov = info.draw_buffer;
    for (int y = 0; y < H; y++) {
        const uint8_t* src = page + size_t(y) * W;
        uint32_t* r0 = out + size_t(2 * y) * DISPLAY_BASIC_WIDTH;
        uint32_t* r1 = r0 + DISPLAY_BASIC_WIDTH;
        if (y < wy0 || y >= wy1) {
            basic_span(src, r0, r1, palette, 0, W);
            continue;
        }
        basic_span(src, r0, r1, palette, 0, wx0);
        // Indexed by page row and column, not relative to the window; the flags check has already
        // kept y below 192 here.
        const uint8_t* copy = info.copy_buffer + size_t(y) * W;
        for (int x = wx0; x < wx1; x++) {
            // A byte that differs was drawn over the 3D view after the copy was taken, so the page
            // pixel stays in front.
            if (src[x] == copy[x]) {
                basic_overlay_block(ov, out, palette, x, y);
            } else {
                const uint32_t c = palette[src[x]];
                put2(r0 + 2 * x, c);
                put2(r1 + 2 * x, c);
            }
        }
        basic_span(src, r0, r1, palette, wx1, W);
    }
    // Runs after the window loop because marker bytes that differ from the copy buffer were
    // painted there as ordinary colours; this pass replaces them with overlay blocks.
    const int my = info.y + info.height - 2;
    if (flags & 1)
        for (int i = 0; i < 8; i++) basic_overlay_block(ov, out, palette, info.x + 1 + i, my);
    if (flags & 2)
        for (int i = 0; i < 8; i++)
            basic_overlay_block(ov, out, palette, info.x + info.width - 10 + i, my);
}

int Display_ConvertAdvanced(const uint8_t* page, uint32_t* out, uint32_t* layer,
                            const uint32_t* palette, const uint32_t* opaque,
                            const _overlay_info_& info, int factor) {
    const int flags = Display_OverlayFlags(page, info);
    if (flags == 0) {
        for (int i = 0; i < W * H; i++) out[i] = palette[page[i]];
        // The layer keeps its earlier contents here, so the caller has to go by the returned 0 and
        // not show it.
        return 0;
    }
    const int f = factor < 1 ? 1 : factor;
    const size_t lpitch = size_t(W) * f;
    // The loops below write only the blocks where the overlay shows; without clearing, blocks from
    // an earlier picture would remain.
    std::memset(layer, 0, lpitch * size_t(H) * f * sizeof(uint32_t));
    for (int i = 0; i < W * H; i++) out[i] = opaque[page[i]];
    const uint8_t* ov = info.draw_buffer;
    for (int y = info.y; y < info.y + info.height; y++) {
        const uint8_t* src = page + size_t(y) * W;
        const uint8_t* copy = info.copy_buffer + size_t(y) * W;
        for (int x = info.x; x < info.x + info.width; x++) {
            if (src[x] != copy[x]) continue;
            out[size_t(y) * W + x] = 0;
            advanced_overlay_block(ov, layer, opaque, x, y, f);
        }
    }
    const int my = info.y + info.height - 2;
    // Side 0 tests bit 0 and side 1 tests bit 1. For x = 20 and width = 200 the markers cover
    // columns 21 to 28 and 210 to 217.
    for (int side = 0; side < 2; side++) {
        if (!(flags & (1 << side))) continue;
        const int x0 = side == 0 ? info.x + 1 : info.x + info.width - 10;
        for (int i = 0; i < 8; i++) {
            out[size_t(my) * W + x0 + i] = 0;
            advanced_overlay_block(ov, layer, opaque, x0 + i, my, f);
        }
    }
    return flags;
}

void Set_Palette_Value(int index, int r, int g, int b) {
    // Values wrap rather than clamp: a channel of 256 becomes 0, and index 256 addresses entry 0.
    const uint32_t rgb = (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
    uint32_t& plain = Display_Palette[index & 0xFF];
    uint32_t& opaque = Display_OpaquePalette[index & 0xFF];
    // The game writes its whole palette again at every refresh: only a new
    // colour counts as a change.
    if (plain == rgb && opaque == (0xFF000000u | rgb)) return;
    // Black on a never-written entry also gets here: the plain value already matches, but the
    // opaque one is still 0 instead of 0xFF000000.
    plain = rgb;
    opaque = 0xFF000000u | rgb;
    Display_ChangeCount.fetch_add(1, std::memory_order_release);
}

int Display_OverlayVisible(const uint8_t* page, const _overlay_info_* info) {
    return info ? Display_OverlayFlags(page, *info) : 0;
}

// The flip thread's conversions work on a copy of the visible page's overlay
// record, so that a display-start change meanwhile cannot tear it.
void Display_BasicFlip(const uint8_t* page, void* out) {
    const _overlay_info_ info = Game_OverlayDisplay;
    Display_ConvertBasic(page, static_cast<uint32_t*>(out), Display_Palette, info);
}

void Display_AdvancedFlip(const uint8_t* page, void* out, void* layer, int* use_layer) {
    _overlay_info_ info = Game_OverlayDisplay;
    if (!layer) info.state = -1;  // no layer to compose into: the plain picture
    const int flags = Display_ConvertAdvanced(page, static_cast<uint32_t*>(out), static_cast<uint32_t*>(layer),
                                              Display_Palette, Display_OpaquePalette, info, Scaler_ScaleFactor);
    if (use_layer) *use_layer = flags;
}

void Display_DisplayStartChanged() {
    const _overlay_info_ before = Game_OverlayDisplay;
    if (Game_UseEnhanced3DEngine) {
        // Only the state is handed over, so the display record keeps its previous window and
        // buffers, and the draw record stays on its current buffer half.
        if (Game_OverlayDraw.state == 0 || Game_OverlayDraw.state == -1) {
            Game_OverlayDisplay.state = Game_OverlayDraw.state;
        } else {
            Game_OverlayDisplay = Game_OverlayDraw;
            // Picks the half not just handed over, so new drawing does not overwrite what is being
            // displayed. An address other than half 0 selects half 0.
            const int next = Game_OverlayDraw.copy_buffer == Game_ScreenViewpartOriginal[0] ? 1 : 0;
            Game_OverlayDraw.draw_buffer = Game_ScreenViewpartOverlay[next];
            Game_OverlayDraw.copy_buffer = Game_ScreenViewpartOriginal[next];
        }
        Game_OverlayDraw.state = 0;
    } else {
        Game_OverlayDisplay.state = -1;
    }
    // Taken last, so the handover above still follows the old setting and the new one counts from
    // the next change.
    Game_UseEnhanced3DEngine = Game_UseEnhanced3DEngineNewValue;
    if (!same_overlay(before, Game_OverlayDisplay)) Display_ChangeCount.fetch_add(1, std::memory_order_release);
}

// ---- Picture geometry ------------------------------------------------------------

void Display_ChooseSize(int config_w, int config_h, int fullscreen, int* fstype, int* w, int* h) {
    // Fullscreen with one size 0 discards both: 800 by 0 gives 640 by 480. In the other branch
    // each side is raised separately, so 800 by 300 gives 800 by 480.
    if (fullscreen && *fstype != 0) {
        if (config_w == 0 || config_h == 0) {
            *fstype = 2;
            *w = 640;
            *h = 480;
        } else {
            *w = config_w;
            *h = config_h;
        }
        return;
    }
    *w = config_w < 640 ? 640 : config_w;
    *h = config_h < 480 ? 480 : config_h;
}

DisplayRect Display_FullscreenPicture(int out_w, int out_h, int disp_w, int disp_h, int fstype) {
    int pw = out_w, ph = out_h;
    // A 640:480 picture on 1920 by 1080 gets width 1080 * 640 / 480 = 1440 and starts at x = 240.
    // Sizes of 0 or less skip the division and fill the output.
    if (fstype == 1 && disp_w > 0 && disp_h > 0 && out_w > 0 && out_h > 0) {
        if (double(out_w) / double(out_h) > double(disp_w) / double(disp_h)) {
            ph = out_h;
            pw = int(int64_t(out_h) * disp_w / disp_h);
        } else {
            pw = out_w;
            ph = int(int64_t(out_w) * disp_h / disp_w);
        }
    }
    return DisplayRect{(out_w - pw) / 2, (out_h - ph) / 2, pw, ph};
}

int Display_AutomaticFactor(int render_w, int render_h, int picture_w, int picture_h,
                            int plugin_max, int max_tex_w, int max_tex_h) {
    int k = 2;
    // Growth stops only when both directions would exceed the picture. Rendering 360 by 240 for
    // 1920 by 1080 gives 5: a factor of 5 already exceeds the height, but only 6 exceeds the width
    // too.
    while (k < DISPLAY_MAX_FACTOR &&
           !((k + 1) * render_w > picture_w && (k + 1) * render_h > picture_h))
        k++;
    if (plugin_max > 0 && plugin_max < k) k = plugin_max;
    // A limit no larger than the picture is ignored, not applied.
    if (max_tex_w > picture_w)
        while (k > 1 && k * render_w > max_tex_w) k--;
    if (max_tex_h > picture_h)
        while (k > 1 && k * render_h > max_tex_h) k--;
    return k < 1 ? 1 : k;
}
