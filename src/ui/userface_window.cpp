// Windows and boxes, the window module and the screen root class.
#include <algorithm>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/memory_setup.h"
#include "src/overlay.h"
#include "src/ui/highlight.h"
#include "src/map/2d_view.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/pictures.h"
#include "src/ui/pointers.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/text.h"

namespace {

// Opens, draws and closes windows over a saved copy of the screen, and supplies the boxes, ground
// and border they are drawn with. The window module's Init brings the screen up to date and pushes
// the text style, layer and pointer; Open_window then saves the screen and points the layer at the
// window's own map. Exit_window undoes this in reverse and pops the module, whose Exit refreshes
// the map below. That order matters, because the saved copy has to show the finished screen.
// g_window_layer_pushed and g_borrowed carry the layer's ownership between these steps.
constexpr const char* kSource = "src\\ui\\userface";

// ---- Built-in graphics ----------------------------------------------------------------------

constexpr WindowGraphics make_graphics() {
    WindowGraphics g{};
    // Ground: two stone textures in the ground colours 243 to 245: every ink
    // the interface prints on a window (the near whites of inks 1, 2 and 8,
    // ink 6's orange, ink 7's grey, the text cursor) reads on them, also
    // where a highlight lightens them by a fifth. The three lie close, so
    // that an item list's darkenings of them (its sunken inside, the gaps,
    // and each slot's field a fifth darker again) fall on two colours apart
    // and a gap line shows whole beside the slots; 242 and 240 are those
    // darkenings, the lighter ground colours up to 252 are left to the art.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // The remainder 0 to 10 times 3 / 11 gives 0 to 2, so the colours stay within 243 to
            // 245. At x 1, y 0: 7 + 1 = 8, 24 / 11 = 2, colour 245.
            g.patterns[0][y * 32 + x] = uint8_t(243 + (x * 7 + y * 13 + ((x ^ y) & 5)) % 11 * 3 / 11);
            g.patterns[1][y * 32 + x] = uint8_t(243 + (x * 3 + y * 5 + ((x * y) & 6)) % 11 * 3 / 11);
        }
    // Edge lines: light, mid, dark rows (columns for the vertical ones);
    // segments 1 to 3 carry a rivet, a crack or a seam.
    constexpr uint8_t line[3] = {220, 218, 222};
    for (int k = 0; k < 4; k++)
        for (int a = 0; a < 16; a++)
            for (int b = 0; b < 3; b++) {
                uint8_t c = line[b];
                if (k == 1 && (a == 7 || a == 8)) c = uint8_t(b == 1 ? 230 : 226);
                if (k == 2 && a == 4 + b) c = 210;
                if (k == 3 && (a == 0 || a == 15)) c = uint8_t(214 + b);
                // Both tables get the same pixel with the axes swapped: a runs along the line and
                // b across it, so a horizontal piece is 16 wide and a vertical one 3 wide.
                g.horizontal[k][b * 16 + a] = c;
                g.vertical[k][a * 3 + b] = c;
            }
    // Corners: a square knob whose arms meet the edge lines 4 pixels in;
    // outside the knob and the arms transparent. Drawn for the top left and
    // mirrored for the others.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t c = 0;
            if (x >= 1 && x <= 9 && y >= 1 && y <= 9) {
                const bool rim = x == 1 || y == 1 || x == 9 || y == 9;
                // The rim is one pixel wide; inside it the diagonals run through 232 to 238.
                c = rim ? 194 : uint8_t(232 + (x + y) % 7);
            } else if (y >= 4 && y <= 6 && x > 9) {
                c = line[y - 4];
            } else if (x >= 4 && x <= 6 && y > 9) {
                c = line[x - 4];
            }
            // Mirroring moves the arm from pixels 4 to 6 to 9 to 11. In a corner placed at w - 16
            // it therefore starts at w - 7, where Draw_window_border puts the right and bottom
            // lines.
            g.corners[0][y * 16 + x] = c;
            g.corners[1][y * 16 + (15 - x)] = c;
            g.corners[2][(15 - y) * 16 + x] = c;
            g.corners[3][(15 - y) * 16 + (15 - x)] = c;
        }
    return g;
}

uint32_t shading(int k) { return Game_ToGame(ShadingTables[k]); }

uint32_t pattern(int i) { return Game_ToGame(Window_graphics.patterns[i]); }
uint32_t hsegment(int k) { return Game_ToGame(Window_graphics.horizontal[k]); }
uint32_t vsegment(int k) { return Game_ToGame(Window_graphics.vertical[k]); }
uint32_t corner(int i) { return Game_ToGame(Window_graphics.corners[i]); }

WindowObject* window_of(uint32_t window) { return Game_ToHostAs<WindowObject>(window); }

// The method data is the address of a cell that holds the rectangle's address, the form
// Draw_object_background sends. A null cell gives null, which the callers test.
const UiRect* rect_in_cell(uint32_t data) {
    const uint32_t* cell = Game_ToHostAs<uint32_t>(data);
    return cell ? Game_ToHostAs<UiRect>(*cell) : nullptr;
}

uint32_t screen_map() { return DSA_Screen.map; }

// A window whose own layer was not pushed (its module push or the module's
// layer push refused at full depth) takes over the top layer's map, which its
// Exit gives back.
struct BorrowedLayer {
    // Handle of the borrowing window; 0 marks a free slot.
    uint16_t window;
    uint32_t map;
};
BorrowedLayer g_borrowed[UI_MODULE_LEVELS];
// Set by the window module's Init when it pushed the layer of the window about
// to open; Open_window takes it.
bool g_window_layer_pushed = false;

}  // namespace

// Built at compile time, so the tables are ready before any start-up code runs.
constinit const WindowGraphics Window_graphics = make_graphics();

// ---- Boxes --------------------------------------------------------------------------------

void Draw_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    // The edges recolour pixels through shading tables, so the ground has to be drawn before the
    // box. The top right and bottom left pixels belong to no edge and keep their colour.
    GFX_RecolourBox(map, x, y, w - 1, 1, shading(7));
    GFX_RecolourBox(map, x, y + 1, 1, h - 2, shading(7));
    GFX_RecolourBox(map, x + 1, y + h - 1, w - 1, 1, shading(1));
    GFX_RecolourBox(map, x + w - 1, y + 1, 1, h - 1, shading(1));
}

void Draw_deep_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    // The lengths are chosen so that no pixel is shaded twice. For 10 by 10 at 0, the top takes
    // columns 0 to 8, the left rows 1 to 8, the bottom columns 1 to 8 and the right rows 1 to 9.
    GFX_RecolourBox(map, x, y, w - 1, 1, shading(0));
    GFX_RecolourBox(map, x, y + 1, 1, h - 2, shading(0));
    GFX_RecolourBox(map, x + 1, y + h - 1, w - 2, 1, shading(6));
    GFX_RecolourBox(map, x + w - 1, y + 1, 1, h - 1, shading(6));
}

void Draw_pressed_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    Draw_deep_box(map, x, y, w, h);
    // The fill stays one pixel inside, so the edges do not go through a second table.
    GFX_RecolourBox(map, x + 1, y + 1, w - 2, h - 2, shading(2));
}

void Draw_highlighted_box(uint32_t map, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    GFX_RecolourBox(map, x, y, w - 1, 1, shading(8));
    GFX_RecolourBox(map, x, y + 1, 1, h - 2, shading(8));
    GFX_RecolourBox(map, x + 1, y + 1, w - 2, h - 2, shading(6));
    GFX_RecolourBox(map, x + 1, y + h - 1, w - 1, 1, shading(3));
    GFX_RecolourBox(map, x + w - 1, y + 1, 1, h - 2, shading(3));
}

// ---- Ground and border ---------------------------------------------------------------------

void Draw_window_background(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    Draw_window_background_part(map, x, y, width, height, UiRect{x, y, width, height});
}

void Draw_window_background_part(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height,
                                 const UiRect& part) {
    OPM* m = Game_ToHostAs<OPM>(map);
    if (!m) return;
    const int16_t saved[4] = {m->clip_x, m->clip_y, m->clip_width, m->clip_height};
    // The tiles are cut by the clip, set to the overlap of both rectangles. An empty overlap
    // returns before the clip is touched.
    const int left = std::max<int>(x, part.x), top = std::max<int>(y, part.y);
    const int right = std::min<int>(x + width, part.x + part.width), bottom = std::min<int>(y + height, part.y + part.height);
    if (right <= left || bottom <= top) return;
    m->clip_x = int16_t(left);
    m->clip_y = int16_t(top);
    m->clip_width = int16_t(right - left);
    m->clip_height = int16_t(bottom - top);
    // One column and row more than the size needs, because the first tile may start up to 31
    // pixels before the rectangle.
    const int columns = ((width + 31) >> 5) + 1, rows = ((height + 31) >> 5) + 1;
    // The step is 1 to 32, so the divisions below cannot meet 0. For width 100 and x 40: dx = 32 -
    // 4 = 28, x0 = 28, and 5 columns reach 188, past the right edge at 140.
    const int dx = 32 - (width % 32), dy = 32 - (height % 32);
    const int x0 = (x / dx) * dx, y0 = (y / dy) * dy;
    uint32_t v = uint32_t((x % dx) + (y % dy));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            GFX_PutBlock(map, x0 + 32 * c, y0 + 32 * r, 32, 32, pattern(v & 1));
            // This flips the lowest bit each time, so the two patterns alternate. Tiles outside
            // the clip have to take their turn as well, or a redrawn part would not match the
            // ground around it.
            v = v * 17 + 1479;
        }
    m = Game_ToHostAs<OPM>(map);
    m->clip_x = saved[0];
    m->clip_y = saved[1];
    m->clip_width = saved[2];
    m->clip_height = saved[3];
}

void Draw_window_border(uint32_t map, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    uint32_t v = uint32_t(x + y);
    auto next = [&v]() {
        // The low three bits fall by one per segment, and values above 3 become the plain piece.
        // From 0 the bits run 0, 7, 6, 5, 4, 3, 2, 1, which gives five plain segments and then 3,
        // 2 and 1. The count carries on from one side to the next.
        uint32_t k = v & 7;
        v = v * 17 + 1479;
        return k > 3 ? 0 : int(k);
    };
    const int w = width, h = height;
    const int nx = (w - 32) / 16, ny = (h - 32) / 16;
    GFX_PutMaskedBlock(map, x, y, 16, 16, corner(0));
    for (int i = 1; i <= nx; i++) GFX_PutBlock(map, x + 16 * i, y + 4, 16, 3, hsegment(next()));
    // Closes the remainder, overlapping the segment before it. At w 100, four segments cover 16 to
    // 79 and this one 68 to 83, right up to the corner at 84.
    GFX_PutBlock(map, x + w - 32, y + 4, 16, 3, hsegment(next()));
    GFX_PutMaskedBlock(map, x + w - 16, y, 16, 16, corner(1));
    for (int i = 1; i <= ny; i++) GFX_PutBlock(map, x + 4, y + 16 * i, 3, 16, vsegment(next()));
    GFX_PutBlock(map, x + 4, y + h - 32, 3, 16, vsegment(next()));
    GFX_PutMaskedBlock(map, x, y + h - 16, 16, 16, corner(2));
    for (int i = 1; i <= nx; i++) GFX_PutBlock(map, x + 16 * i, y + h - 7, 16, 3, hsegment(next()));
    GFX_PutBlock(map, x + w - 32, y + h - 7, 16, 3, hsegment(next()));
    GFX_PutMaskedBlock(map, x + w - 16, y + h - 16, 16, 16, corner(3));
    for (int i = 1; i <= ny; i++) GFX_PutBlock(map, x + w - 7, y + 16 * i, 3, 16, vsegment(next()));
    GFX_PutBlock(map, x + w - 7, y + h - 32, 3, 16, vsegment(next()));
}

// ---- Windows ------------------------------------------------------------------------------

void Open_window(uint32_t window) {
    WindowObject* win = window_of(window);
    if (!win) return;
    // The header is copied, and the pointer is taken again after the allocation rather than
    // carried across it.
    const UiObject hd = win->header;
    Init_game_file_types();
    // One byte per pixel.
    const uint32_t handle = MEM_Allocate(uint32_t(hd.width) * hd.height, 0, Game_ToGame(&Background_buffer_type));
    win = window_of(window);
    win->background = handle;
    // The handle stays 0 in the window, which tells Exit_window that there is no screen to
    // restore.
    if (!handle) {
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, 189, kSource);
        Exit_reason = 1;
        Quit_flag = 1;
        return;
    }
    // The claim is held until the screen is put back, so the block cannot
    // move under the background map.
    const uint32_t data = MEM_ClaimPointer(handle);
    OPM_New(hd.width, hd.height, 1, window + offsetof(WindowObject, background_map), data);
    // Has to come before anything is drawn in the window, since this copy is what closing puts
    // back.
    OPM_CopyOPMOPM(screen_map(), window + offsetof(WindowObject, background_map), hd.x, hd.y, hd.width, hd.height,
                   0, 0);
    OPM_CreateVirtualOPM(screen_map(), window + offsetof(WindowObject, drawing_map), hd.x, hd.y, hd.width,
                         hd.height);
    const bool own_layer = g_window_layer_pushed;
    // Used up at once, so that a later window whose layer push is refused does not take the layer
    // for its own.
    g_window_layer_pushed = false;
    if (!own_layer) {
        for (BorrowedLayer& b : g_borrowed)
            if (b.window == 0) {
                b = BorrowedLayer{hd.handle, Object_layers[Object_layer_depth].opm};
                break;
            }
    }
    // From here on the layer draws in window coordinates, clear of the screen position.
    Change_layer_OPM(window + offsetof(WindowObject, drawing_map));
    Push_mouse_area(window);
}

void Restore_window_screen(uint32_t window) {
    const WindowObject* win = window_of(window);
    if (!win || !win->background) return;
    const UiObject hd = win->header;
    const uint32_t handle = win->background;
    // Open_window's steps in reverse. The saved pixels are copied back before their map is
    // deleted, and the claim is released before the block is freed.
    Pop_mouse_area();
    OPM_Del(window + offsetof(WindowObject, drawing_map));
    OPM_CopyOPMOPM(window + offsetof(WindowObject, background_map), screen_map(), 0, 0, hd.width, hd.height, hd.x,
                   hd.y);
    OPM_Del(window + offsetof(WindowObject, background_map));
    MEM_ReleasePointer(handle);
    MEM_FreeMemory(handle);
}

uint32_t Exit_window(uint32_t window, uint32_t, uint32_t) {
    const WindowObject* win = window_of(window);
    if (win && win->background) Restore_window_screen(window);
    if (win)
        for (BorrowedLayer& b : g_borrowed)
            if (b.window == win->header.handle) {
                // Comes before Pop_module, as the map has to go back to the layer that is on top
                // now. A window with its own layer has no entry here; the module's Exit pops that
                // layer.
                Change_layer_OPM(b.map);
                b = BorrowedLayer{};
            }
    Execute_method(Status_line_object, UI_SET_VALUE, 0);
    // Comes after the restore, because the module's Exit may redraw the map over the same screen.
    Pop_module();
    return 0;
}

uint32_t Close_window(uint32_t window, uint32_t, uint32_t) {
    const WindowObject* win = window_of(window);
    if (!win) return 0;
    // The handle is kept because Delete_object needs it after the touch call. The highlight is
    // dropped first, while the window still exists.
    const uint16_t handle = win->header.handle;
    Touch_passive_object(window, 0, 0);
    Delete_object(handle);
    return 0;
}

uint32_t Draw_window(uint32_t window) {
    const WindowObject* win = window_of(window);
    if (!win) return 0;
    const uint16_t w = win->header.width, h = win->header.height;
    const uint32_t map = window + offsetof(WindowObject, drawing_map);
    GFX_RecolourBox(map, 10, 10, w - 10, h - 10, shading(1));
    Draw_window_background(map, 7, 7, w - 14, h - 14);
    Draw_window_border(map, 0, 0, w, h);
    return 0;
}

uint32_t Redraw_window_background(uint32_t, uint32_t data, uint32_t) {
    if (const UiRect* r = rect_in_cell(data)) {
        const UiRect rect = *r;
        Draw_window_background(Current_OPM, rect.x, rect.y, rect.width, rect.height);
    }
    return 0;
}

void Draw_object_background(uint32_t object) {
    const UiObject* o = Game_ToHostAs<UiObject>(object);
    if (!o) return;
    UiRect rect{o->window_x, o->window_y, o->width, o->height};
    // The rectangle and the cell are locals, so the method has to use them during the call and
    // must not keep their addresses.
    uint32_t cell = Game_ToGame(&rect);
    Execute_parent_method(o->handle, UI_DRAW_BACKGROUND, Game_ToGame(&cell));
}

uint32_t Redraw_screen_background(uint32_t root, uint32_t data, uint32_t) {
    const UiObject* o = Game_ToHostAs<UiObject>(root);
    const UiRect* r = rect_in_cell(data);
    if (!o || !r) return 0;
    const UiRect rect = *r;
    // The back buffer starts at the root's corner, while the target uses the rectangle's own
    // coordinates. With the root at y 20, a rectangle at y 50 is read from row 30.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Current_OPM, rect.x - o->x, rect.y - o->y, rect.width, rect.height,
                   rect.x, rect.y);
    return 0;
}

uint32_t Draw_screen_root(uint32_t root, uint32_t, uint32_t) {
    if (const UiObject* o = Game_ToHostAs<UiObject>(root)) Execute_child_methods(o->handle, UI_DRAW, 0);
    return 0;
}

// ---- The window module ----------------------------------------------------------------------

void Init_window_module(uint32_t) {
    // The window module is already on top here, so level 1 is the module it covers. The refresh
    // makes the screen current before Open_window saves it.
    const uint16_t kind = Get_module_kind(1);
    if (kind == 1) {
        // Set for this one refresh and cleared right after it.
        view_direct_opm = screen_map();
        Refresh_2D_map_display();
        view_direct_opm = 0;
        GFX_HideOverlays();
    } else {
        Refresh_display();
        if (kind == 2) GFX_HideOverlays();
    }
    TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
    const uint16_t layers = Object_layer_depth;
    Push_object_layer(screen_map());
    // The push reports no result, so an unchanged depth is the sign that it was refused.
    g_window_layer_pushed = Object_layer_depth != layers;
    Push_mouse_pointer(Mouse_pointer_address(POINTER_NORMAL));
    Add_display_OPM(Game_ToGame(&Status_area_OPM));
}

void Exit_window_module(uint32_t) {
    // Takes off in reverse what Init pushed, before the module below is redrawn.
    Remove_display_OPM(Game_ToGame(&Status_area_OPM));
    Pop_mouse_pointer();
    Pop_object_layer();
    TEXT_PopStyle();
    // Level 0 is now the module below, as this one has left the stack. Below another window the
    // kind is 0, so nothing is refreshed and the overlays stay hidden.
    const uint16_t kind = Get_module_kind(0);
    if (kind == 1) {
        GFX_ShowOverlays();
        Refresh_2D_map_display();
        Refresh_display();
    } else if (kind == 2) {
        GFX_ShowOverlays();
        Refresh_display();
    }
}

ModuleRecord WindowModule = {0, 0, 1, 0, 0, Game_RoutineId(&Init_window_module), Game_RoutineId(&Exit_window_module),
                             0, 0, 0};

namespace {
UiMethodEntry g_root_methods[4];
UiClass g_root_class;
}  // namespace

uint32_t Screen_root_class() {
    // The methods field doubles as the mark that the class is built, so later calls just return
    // its address.
    if (!g_root_class.methods) {
        // The method list's game address is known once the game memory is placed.
        g_root_methods[0] = {UI_DRAW, Game_RoutineId(&Draw_screen_root)};
        g_root_methods[1] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_root_methods[2] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_screen_background)};
        // The zero entry ends the method list.
        g_root_methods[3] = {0, 0};
        g_root_class = UiClass{0, UI_HEADER_SIZE, Game_ToGame(g_root_methods)};
    }
    return Game_ToGame(&g_root_class);
}
