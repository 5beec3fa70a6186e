// Mouse pointers and mouse areas.
#include "pointers.h"

#include <cmath>
#include <cstring>

#include "platform/gamemem.h"
#include "src/ui/userface.h"
#include "zk/basemem.h"
#include "zk/system_mouse.h"

namespace {

// ---- The shapes -----------------------------------------------------------------------------
// Drawn once into static storage: arrows for the movement pointers, a disk
// for file access, an hourglass, a mouse for "click to go on", and so on.
// Colours: light ink inside a dark edge, in interface colours, which no
// map palette and no hour of the day changes, so that a pointer reads the
// same over every map, window and battle: 199 the lightest shade of ink 1,
// 192 ink 0 (the darkest) and 203 a light grey beside the ink (the
// hourglass's sand, the disk's shutter). Over a light ground the edge
// stands out, over a dark one the ink and the grey: every shape keeps a
// third of its pixels or more dark and as many light, so that a third
// stands out over any ground.

constexpr uint8_t kInk = 199, kEdge = 192, kMid = 203;

struct Shape {
    uint16_t hot_x, hot_y, width, height;
};
constexpr Shape kShapes[UI_POINTER_COUNT] = {
    {1, 1, 14, 14},   {7, 3, 16, 16},   {7, 10, 16, 16},  {2, 6, 16, 16},  {13, 6, 16, 16},
    {1, 7, 16, 16},   {14, 7, 16, 16},  {5, 13, 16, 16},  {10, 13, 16, 16}, {7, 7, 16, 16},
    {7, 7, 16, 16},   {7, 7, 16, 16},   {7, 7, 16, 16},   {7, 7, 16, 16},  {7, 7, 16, 16},
    {7, 7, 16, 16},   {7, 7, 16, 16},   {1, 1, 14, 12},   {12, 7, 24, 15}, {8, 9, 16, 19},
    {8, 12, 18, 25},  {1, 1, 8, 8},     {9, 9, 20, 19},   {10, 10, 22, 21}, {14, 10, 28, 20},
    {3, 3, 16, 16},   {13, 3, 16, 16},
};
// Directions of the 2D movement arrows 9 to 16 (up, down, left, right, up-left,
// up-right, down-right, down-left).
constexpr int kDir2D[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

uint8_t g_pixels[UI_POINTER_COUNT][28 * 25];

// An arrow whose tip lies at (tx, ty) and points along (dx, dy).
void draw_arrow(uint8_t* p, int w, int h, int tx, int ty, double dx, double dy, double length) {
    const double n = std::sqrt(dx * dx + dy * dy);
    dx /= n;
    dy /= n;
    const double head = length * 0.5;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double vx = x - tx, vy = y - ty;
            const double along = -(vx * dx + vy * dy);
            const double across = std::fabs(vx * dy - vy * dx);
            const bool in = along >= -0.5 && ((along <= head && across <= along * 0.9 + 0.5) ||
                                              (along > head && along <= length && across <= 1.3));
            if (in) p[y * w + x] = kInk;
        }
}

// Whether a pixel beside (x, y) (left, right, above, below; outside the
// shape counts as transparent) passes `test`.
template <typename Test>
bool beside(const uint8_t* p, int w, int h, int x, int y, Test test) {
    for (int k = 0; k < 4; k++) {
        const int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
        if (test(nx >= 0 && ny >= 0 && nx < w && ny < h ? p[ny * w + nx] : 0)) return true;
    }
    return false;
}

// A one-pixel outline around everything drawn.
void outline(uint8_t* p, int w, int h) {
    static uint8_t copy[28 * 25];
    std::memcpy(copy, p, size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (!copy[y * w + x] && beside(copy, w, h, x, y, [](uint8_t c) { return c && c != kEdge; }))
                p[y * w + x] = kEdge;
}

// The ink pixels beside anything not ink turn dark.
void rim(uint8_t* p, int w, int h) {
    static uint8_t copy[28 * 25];
    std::memcpy(copy, p, size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (copy[y * w + x] == kInk && beside(copy, w, h, x, y, [](uint8_t c) { return c != kInk; }))
                p[y * w + x] = kEdge;
}

void fill_rect(uint8_t* p, int w, int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) p[y * w + x] = c;
}

void draw_shape(int n, uint8_t* p) {
    const Shape& s = kShapes[n];
    const int w = s.width, h = s.height;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    if (n == 0 || n == 17) {
        // The standard pointer: an arrow toward the top-left; 17 has a notch
        // in its tail (the party's own field, "done" objects).
        draw_arrow(p, w, h, s.hot_x, s.hot_y, -1, -1, n == 0 ? 15 : 12);
        if (n == 17) fill_rect(p, w, w - 5, h - 4, w - 3, h - 2, kInk);
    } else if (n >= 9 && n <= 16) {
        const int* d = kDir2D[n - 9];
        draw_arrow(p, w, h, int(cx + d[0] * 6.5 + 0.5), int(cy + d[1] * 6.5 + 0.5), d[0], d[1], 12);
    } else if ((n >= 1 && n <= 8) || n == 25 || n == 26) {
        // 3D movement: the arrow points from the middle toward the hot spot.
        draw_arrow(p, w, h, s.hot_x, s.hot_y, s.hot_x - cx, s.hot_y - cy, 11);
    } else if (n == POINTER_BUSY) {
        // Longer work: an hourglass, two triangles meeting in the middle, sand below.
        for (int y = 1; y < h - 1; y++) {
            const int half = std::abs(y - h / 2) * (w / 2 - 2) / (h / 2) + 1;
            fill_rect(p, w, w / 2 - half, y, w / 2 + half - 1, y, y > h / 2 ? kMid : kInk);
        }
        fill_rect(p, w, 1, 0, w - 2, 0, kInk);
        fill_rect(p, w, 1, h - 1, w - 2, h - 1, kInk);
        rim(p, w, h);
    } else if (n == 20) {
        // A mouse: a rounded body with its two buttons and cable.
        for (int y = 3; y < h; y++)
            for (int x = 1; x < w - 1; x++) {
                const double ex = (x - cx) / (w / 2.0 - 1), ey = (y - 14.0) / 11.0;
                if (ex * ex + ey * ey <= 1.0) p[y * w + x] = kInk;
            }
        // A dark rim inside the outline: a shape this wide would otherwise
        // be nearly all ink, and vanish over a light ground.
        rim(p, w, h);
        fill_rect(p, w, int(cx), 0, int(cx), 3, kInk);
        fill_rect(p, w, 2, 10, w - 3, 11, kEdge);
        fill_rect(p, w, w / 2 - 1, 4, w / 2, 10, kEdge);
    } else if (n == 21) {
        // Dragging: a small filled square held at its corner.
        fill_rect(p, w, 1, 1, 6, 6, kInk);
    } else if (n == 22 || n == 23) {
        // 3D view: a ring with a cross in it.
        const double r = n == 22 ? 7.5 : 8.5;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const double d = std::hypot(x - s.hot_x, y - s.hot_y);
                if ((d <= r && d >= r - 1.6) || ((x == s.hot_x || y == s.hot_y) && d <= r - 3)) p[y * w + x] = kInk;
            }
    } else if (n == 24) {
        // Memory is being reorganised: a dark chip with a light label and its pins.
        fill_rect(p, w, 4, 4, w - 5, h - 5, kEdge);
        fill_rect(p, w, 7, 7, w - 8, h - 8, kInk);
        for (int x = 6; x < w - 6; x += 3) {
            fill_rect(p, w, x, 1, x, 3, kInk);
            fill_rect(p, w, x, h - 4, x, h - 2, kInk);
        }
    }
    outline(p, w, h);
}

// The file-access pointer (entry 18, Busy_mouse_pointer): a disk, dark body
// with a light label and a light grey shutter.
constexpr int kFileAccessWidth = 24;
constexpr int kFileAccessHeight = 15;
constexpr uint8_t O = 0, B = kEdge, L = kInk, S = kMid;
const uint8_t kFileAccessPixels[kFileAccessWidth * kFileAccessHeight] = {
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, S, S, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, B, B, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, S, S, B, B, S, S, S, S, S, S, B, O, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, B, B, B, B, B, B, B, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, B, B, B, B, B, B, B, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, L, L, L, L, L, L, L, L, L, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
    O, O, O, O, O, O, B, B, B, B, B, B, B, B, B, B, B, B, B, O, O, O, O, O,
};

MousePointer g_table[UI_POINTER_COUNT];
const uint8_t kInvisiblePixels[16] = {};

// The pixels' game addresses are known only once the game memory is placed,
// so the records are completed at first use.
void ensure_shapes() {
    static bool drawn = false;
    if (!drawn) {
        for (int n = 0; n < UI_POINTER_COUNT; n++)
            if (n != POINTER_FILE_ACCESS) draw_shape(n, g_pixels[n]);
        drawn = true;
    }
    if (g_table[0].pixels) return;
    for (int n = 0; n < UI_POINTER_COUNT; n++) {
        if (n == POINTER_FILE_ACCESS) continue;
        const Shape& s = kShapes[n];
        g_table[n] = MousePointer{s.hot_x, s.hot_y, s.width, s.height, Game_ToGame(g_pixels[n])};
    }
    Busy_mouse_pointer.pixels = Game_ToGame(kFileAccessPixels);
    Invisible_mouse_pointer.pixels = Game_ToGame(kInvisiblePixels);
}

template <typename T>
void put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

MousePointer Busy_mouse_pointer = {12, 7, kFileAccessWidth, kFileAccessHeight, 0};
MousePointer Invisible_mouse_pointer = {0, 0, 4, 4, 0};

MousePointer* const Mouse_pointers[UI_POINTER_COUNT] = {
    &g_table[0],  &g_table[1],  &g_table[2],  &g_table[3],  &g_table[4],  &g_table[5],  &g_table[6],
    &g_table[7],  &g_table[8],  &g_table[9],  &g_table[10], &g_table[11], &g_table[12], &g_table[13],
    &g_table[14], &g_table[15], &g_table[16], &g_table[17], &Busy_mouse_pointer, &g_table[19],
    &g_table[20], &g_table[21], &g_table[22], &g_table[23], &g_table[24], &g_table[25], &g_table[26],
};

uint32_t Pointer_stack[UI_POINTER_STACK_DEPTH + 1];
uint16_t Pointer_depth;
uint16_t Pointer_hide_count;
uint16_t Pointers_started;
uint16_t Refused_pointer_pushes;
alignas(4) uint8_t Pointer_image_buffers[2][UI_POINTER_BUFFER_SIZE];
uint16_t Pointer_image_toggle;

UiRect Mouse_area_stack[8];
uint16_t Mouse_area_depth;
uint16_t Refused_area_pushes;

uint32_t Mouse_pointer_address(int n) {
    if (n < 0 || n >= UI_POINTER_COUNT) return 0;
    ensure_shapes();
    return Game_ToGame(Mouse_pointers[n]);
}

void Set_mouse_pointer_image(uint32_t pointer) {
    ensure_shapes();
    if (!pointer || Pointer_hide_count) return;
    const auto* p = static_cast<const MousePointer*>(Game_ToHostChecked(pointer, sizeof(MousePointer)));
    if (!p) return;
    const uint32_t pixels = uint32_t(p->width) * p->height;
    if (pixels >= UI_POINTER_MAX_PIXELS) return;
    const auto* source = static_cast<const uint8_t*>(Game_ToHostChecked(p->pixels, pixels));
    if (!source && pixels) return;
    Pointer_image_toggle ^= 1;
    uint8_t* b = Pointer_image_buffers[Pointer_image_toggle];
    std::memcpy(b, "INFO", 4);
    b[4] = 0;
    b[12] = 0;
    b[13] = 255;
    put<int16_t>(b + 14, int16_t(-int16_t(p->hot_x)));
    put<int16_t>(b + 16, int16_t(-int16_t(p->hot_y)));
    put<uint16_t>(b + 18, p->width);
    put<uint16_t>(b + 20, p->height);
    std::memcpy(b + 22, "BODY", 4);
    if (pixels) std::memcpy(b + MOUSE_IMAGE_PIXELS, source, pixels);
    std::memcpy(b + MOUSE_IMAGE_PIXELS + pixels, "ENDE", 4);
    UI_service_counters.shown_pointer = pointer;
    // Before the start the SYSTEM library may not be up; the image waits in
    // its buffer and the stacks still change.
    if (!Pointers_started) return;
    SYSTEM_HideMousePointer();
    SYSTEM_ShowMousePtr(Game_ToGame(b));
}

void Init_mouse_pointers() {
    ensure_shapes();
    Pointer_hide_count = 0;
    Pointer_depth = 0;
    Refused_pointer_pushes = 0;
    UI_service_counters.pointer_depth = 0;
    if (Pointers_started) return;
    SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow);
    BASEMEM_LockRegion(Game_ToGame(Pointer_image_buffers), sizeof Pointer_image_buffers);
    Pointer_stack[0] = Game_ToGame(Mouse_pointers[POINTER_STANDARD]);
    Pointers_started = 1;
    Set_mouse_pointer_image(Pointer_stack[0]);
}

void Exit_mouse_pointers() {
    if (!Pointers_started) return;
    SYSTEM_ShowMousePtr(SYSTEM_MousePointerArrow);
    BASEMEM_UnlockRegion(Game_ToGame(Pointer_image_buffers), sizeof Pointer_image_buffers);
    Pointers_started = 0;
}

void Push_mouse_pointer(uint32_t pointer) {
    UI_service_counters.push_pointer_calls++;
    if (Pointer_depth >= UI_POINTER_STACK_DEPTH) {
        Refused_pointer_pushes++;
        return;
    }
    Pointer_stack[++Pointer_depth] = pointer;
    UI_service_counters.pointer_depth = Pointer_depth;
    Set_mouse_pointer_image(pointer);
}

void Pop_mouse_pointer() {
    UI_service_counters.pop_pointer_calls++;
    if (Refused_pointer_pushes) {
        Refused_pointer_pushes--;
        return;
    }
    if (Pointer_depth == 0) return;
    UI_service_counters.pointer_depth = --Pointer_depth;
    Set_mouse_pointer_image(Pointer_stack[Pointer_depth]);
}

void Change_mouse_pointer(uint32_t pointer) {
    UI_service_counters.change_pointer_calls++;
    if (Pointer_stack[Pointer_depth] == pointer) return;
    Pointer_stack[Pointer_depth] = pointer;
    Set_mouse_pointer_image(pointer);
}

void Hide_mouse_pointer() {
    if (Pointer_hide_count) {
        Pointer_hide_count++;
        return;
    }
    ensure_shapes();
    Push_mouse_pointer(Game_ToGame(&Invisible_mouse_pointer));
    Pointer_hide_count = 1;
}

void Show_mouse_pointer() {
    if (!Pointer_hide_count) return;
    if (--Pointer_hide_count == 0) Pop_mouse_pointer();
}

void Apply_mouse_area(uint32_t rect) {
    SYSTEM_SetMouseArea(rect);
    Mouse_state.x = uint16_t(mouse_pos.x);
    Mouse_state.y = uint16_t(mouse_pos.y);
}

void Push_mouse_area(uint32_t rect) {
    if (Mouse_area_depth >= 7) {
        Refused_area_pushes++;
        return;
    }
    const auto* r = static_cast<const UiRect*>(Game_ToHostChecked(rect, sizeof(UiRect)));
    if (!r) return;
    Mouse_area_stack[++Mouse_area_depth] = *r;
    Apply_mouse_area(Game_ToGame(&Mouse_area_stack[Mouse_area_depth]));
}

void Pop_mouse_area() {
    if (Refused_area_pushes) {
        Refused_area_pushes--;
        return;
    }
    if (Mouse_area_depth == 0) return;
    Mouse_area_depth--;
    Apply_mouse_area(Game_ToGame(&Mouse_area_stack[Mouse_area_depth]));
}

void Reset_mouse_areas() {
    Mouse_area_stack[0] = UiRect{0, 0, Screen_width, Screen_height};
    Mouse_area_depth = 0;
    Refused_area_pushes = 0;
    Apply_mouse_area(Game_ToGame(&Mouse_area_stack[0]));
}
