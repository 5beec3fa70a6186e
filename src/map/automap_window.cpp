// The automap screen; see automap_window.h.
#include "src/map/automap_window.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/animphase.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/map/automap_drawing.h"
#include "src/map/automap_travel.h"
#include "src/map/map.h"
#include "src/ui/control.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/pointers.h"
#include "src/ui/ui_services.h"
#include "zk/blev.h"
#include "zk/mem.h"

// Runs the automap as a module: the action removes the current screen and pushes the module, Init
// draws the whole picture once, and each display update scrolls that picture and redraws the
// markers. All steps share the Automap record, whose ready flag stays 0 unless Init completed;
// building and updating the screen do nothing without it. The picture, graphics and tile blocks
// are held by handle, and their addresses are valid between claim_blocks and release_blocks. Input
// arrives through one UI object whose handlers change the scroll position, which the next update
// applies, or close the module.
AutomapStateRecord Automap{};

ActionRecord AutomapAction = {0, 0, 0, AUTOMAP_ACTION, 0, 0, Game_RoutineId(&Open_automap_screen), 0, 0};

ModuleRecord AutomapModule = {0,
                              0,
                              0,
                              AUTOMAP_MODULE_KIND,
                              Game_RoutineId(&Run_automap_step),
                              Game_RoutineId(&Init_automap),
                              Game_RoutineId(&Exit_automap),
                              Game_RoutineId(&Build_automap_screen),
                              Game_RoutineId(&Remove_automap_screen),
                              Game_RoutineId(&Update_automap_display)};

//                                           0   1   2   3  4   5   6   7   8  9
const uint16_t AutomapZonePointers[10] = {13, 9, 14, 11, 0, 12, 16, 10, 15, 0};

namespace {

constexpr const char* kSourceFile = "src\\automap";
constexpr uint16_t kGraphicsLine = 441;
constexpr uint16_t kBackBufferWidth = 360;

UiMethodEntry g_methods[5];
UiClass g_class = {0, sizeof(UiObject), 0};

// Falls back to the live screen size while the record still holds 0, as it does before the first
// Init.
uint16_t area_width() { return Automap.area_width ? Automap.area_width : Screen_width; }
uint16_t area_height() { return Automap.area_height ? Automap.area_height : Status_area_top; }

void free_handle(uint32_t& handle) {
    // Zeroing the handle afterwards keeps a second give_back from freeing the same block twice.
    if (handle) MEM_FreeMemory(handle);
    handle = 0;
}

// Claims the three blocks for one frame's work (addresses 0 for missing ones).
void claim_blocks() {
    Automap.picture = Automap.picture_handle ? MEM_ClaimPointer(Automap.picture_handle) : 0;
    Automap.graphics = Automap.graphics_handle ? MEM_ClaimPointer(Automap.graphics_handle) : 0;
    Automap.floor_tiles = Automap.floor_tiles_handle ? MEM_ClaimPointer(Automap.floor_tiles_handle) : 0;
}

void release_blocks() {
    // Tests the claimed address, not the handle, so a block whose claim gave 0 is not released.
    if (Automap.picture) MEM_ReleasePointer(Automap.picture_handle);
    if (Automap.graphics) MEM_ReleasePointer(Automap.graphics_handle);
    if (Automap.floor_tiles) MEM_ReleasePointer(Automap.floor_tiles_handle);
    Automap.picture = Automap.graphics = Automap.floor_tiles = 0;
}

// Everything Init took, given back (also the half of a failed Init).
void give_back() {
    // Undoes only what the flags and handles say was taken. Both the early returns of Init and
    // Exit come here, and a second run finds everything at 0.
    if (Automap.scroll_made) SCROLL_Destroy(Game_ToGame(&Automap.scroll));
    Automap.scroll_made = 0;
    free_handle(Automap.floor_tiles_handle);
    free_handle(Automap.graphics_handle);
    free_handle(Automap.picture_handle);
    if (Automap.area_pushed) Pop_mouse_area();
    Automap.area_pushed = 0;
    Automap.ready = 0;
}

void read_location_names() {
    // Cleared first, so a map without texts does not keep the name offsets of the map before it.
    std::memset(Automap.location_names, 0, sizeof Automap.location_names);
    if (!MapInfo.text_handle) return;
    if (const uint32_t block = MEM_ClaimPointer(MapInfo.text_handle)) {
        if (const uint32_t text = Get_text_from_block(block, 0))
            Find_text_subblock(text, Game_ToGame(Automap.location_names), AUTOMAP_LOCATION_NAMES);
        MEM_ReleasePointer(MapInfo.text_handle);
    }
}

// Scroll start in squares: the party's column and row in the middle of the
// view, clamped to the picture.
uint16_t scroll_start(int32_t party, int32_t origin, int32_t area, int32_t picture) {
    // The party's picture cell is party + origin - 1, and area / 16 is half the view in 8-pixel
    // squares. With party 30, origin 2 and area 360 this gives 30 + 2 - 22 - 1 = 9, a scroll start
    // of 72 pixels.
    int32_t s = party + origin - area / 16 - 1;
    if (s < 0) s = 0;
    else if (s > picture - area / 8) s = picture - area / 8;
    // A picture smaller than the view makes picture - area / 8 negative, and the start is then 0.
    return uint16_t(s < 0 ? 0 : s * 8);
}

// The limit is the last valid position, picture size minus view size in pixels. A negative limit,
// from a picture smaller than the view, gives 0.
int16_t clamp_scroll(int32_t value, int32_t limit) {
    if (value < 0) return 0;
    if (value >= limit) return int16_t(limit < 0 ? 0 : limit);
    return int16_t(value);
}

void copy_back_buffer() {
    // The first opening gets here before Init has stored a height, so area_height then returns
    // Status_area_top.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, kBackBufferWidth, area_height(),
                   0, 0);
}

}  // namespace

// ---- Opening --------------------------------------------------------------------------------

void Show_automap(uint16_t reveal_bits) {
    if (!MapInfo.loaded || !MapInfo.is_3d) return;
    // The action record does not carry the bits, so they must be in the shared record before the
    // action runs.
    Automap.reveal_bits = reveal_bits;
    Perform_action(Game_ToGame(&AutomapAction));
}

uint16_t Open_automap_screen(uint32_t) {
    // The old screen must go while its module is still on top; after the push this call would
    // concern the automap instead.
    Remove_module_screen();
    copy_back_buffer();
    Refresh_display();
    Push_module(Game_ToGame(&AutomapModule));
    // An Init that could not get its blocks gave them back: close again.
    if (!Automap.ready && Get_module_kind(0) == AUTOMAP_MODULE_KIND) Pop_module();
    // Builds the screen of whichever module is on top now: the automap, or after a failed Init the
    // one whose screen was removed above.
    Build_module_screen();
    return 1;
}

void Run_automap_step(uint32_t) { Run_module_frame(); }

void Init_automap(uint32_t) {
    // Cleared before the first step that can fail and set again as the very last one, so every
    // early return leaves the screen marked as not usable.
    Automap.ready = 0;
    Automap.area_width = Screen_width;
    Automap.area_height = Status_area_top;
    read_location_names();
    Compute_automap_marker_offsets();
    if (!Build_automap_floor_tiles()) return give_back();
    Automap.mouse_area = UiRect{0, 0, area_width(), area_height()};
    Push_mouse_area(Game_ToGame(&Automap.mouse_area));
    // Noted at once, so that give_back pops this area and not one pushed by someone else.
    Automap.area_pushed = 1;

    Automap_picture_size(MapInfo.width, MapInfo.height, area_width(), area_height(), &Automap.picture_width,
                         &Automap.picture_height, &Automap.origin_x, &Automap.origin_y);
    // Needs the origin and picture size computed just above.
    Automap.scroll_x = scroll_start(GameState.x, Automap.origin_x, area_width(), Automap.picture_width);
    Automap.scroll_y = scroll_start(GameState.y, Automap.origin_y, area_height(), Automap.picture_height);

    // Four bytes for each square of the picture: 80 x 50 squares take 16000 bytes.
    Automap.picture_handle = MEM_AllocDefault(uint32_t(Automap.picture_width) * Automap.picture_height * 4);
    if (!Automap.picture_handle) return give_back();
    MEM_ClearMemory(Automap.picture_handle);

    Automap.graphics_handle = Load_subfile(AUTOMAP_GRAPHICS_FILE_TYPE, MapInfo.no_fatigue ? 2 : 1);
    Automap.graphics_size = MEM_GetBlockSize(Automap.graphics_handle);
    // A block that is too short counts as missing. Unlike the other two failures, this one also
    // reports an error and asks the game to end.
    if (!Automap.graphics_handle || Automap.graphics_size < AUTOMAP_GRAPHICS_SIZE) {
        Push_game_error(GAME_ERR_FILE_ACCESS, kGraphicsLine, kSourceFile);
        Request_game_exit();
        return give_back();
    }

    // The drawing routines take no arguments and depend on the addresses in the shared record. The
    // claim lasts past SCROLL_Create too, because that call is handed Draw_automap_tile and may
    // run it.
    claim_blocks();
    Draw_automap_background();
    Draw_automap_squares();
    Draw_automap_events();
    Draw_automap_NPCs();
    Draw_automap_locations();

    ScrollBuffer& s = Automap.scroll;
    // The record outlives an opening, so leftovers of the previous scroll buffer are wiped before
    // the fields are set.
    std::memset(&s, 0, sizeof s);
    s.draw_tile = Game_RoutineId(&Draw_automap_tile);
    s.tile_width = s.tile_height = 8;
    s.view_width = area_width();
    s.view_height = area_height();
    // World sizes are in pixels: 80 squares make 640, matching the limits Scroll_automap clamps
    // to.
    s.world_width = uint32_t(Automap.picture_width) * 8;
    s.world_height = uint32_t(Automap.picture_height) * 8;
    SCROLL_Create(Game_ToGame(&s), Automap.scroll_x, Automap.scroll_y);
    Automap.scroll_made = 1;
    release_blocks();
    Automap.ready = 1;
}

void Exit_automap(uint32_t) {
    give_back();
}

void Build_automap_screen(uint32_t) {
    if (!Automap.ready) return;
    for (auto& m : Automap.scroll.view_maps) Add_display_OPM(Game_ToGame(&m));
    Automap.object = Add_object(Root_object_handle, Automap_class(), 0, 0, 0, area_width(), area_height());
}

void Remove_automap_screen(uint32_t) {
    // The handle is 0 when the screen was not built, and is zeroed here so that it is not deleted
    // twice.
    if (Automap.object) Delete_object(Automap.object);
    Automap.object = 0;
    for (auto& m : Automap.scroll.view_maps) Remove_display_OPM(Game_ToGame(&m));
    copy_back_buffer();
    Refresh_display();
}

void Update_automap_display(uint32_t) {
    if (!Automap.ready) return;
    claim_blocks();
    // Scrolling comes before the markers, so they are drawn for the position shown in this frame.
    SCROLL_ScrollTo(Game_ToGame(&Automap.scroll), Automap.scroll_x, Automap.scroll_y);
    // No mark may carry over from the last frame. The grid's 46 x 25 cells are the 360 / 8 = 45
    // columns and 192 / 8 = 24 rows of the view, plus one each for a position between two tiles.
    std::memset(Automap.redraw_grid, 0, sizeof Automap.redraw_grid);
    Redraw_automap_markers();
    release_blocks();
    SCROLL_SetViewOPMs(Game_ToGame(&Automap.scroll), 0, 0);
    Update_animation_phases();
}

void Close_automap() {
    // The reverse of opening, in a fixed order: the screen is removed while the automap is still
    // the top module, and the build then serves the module below.
    Remove_module_screen();
    Pop_module();
    Build_module_screen();
}

// ---- The object -----------------------------------------------------------------------------

uint32_t Automap_class() {
    // Filled on the first call, since game addresses and routine ids are made at run time; later
    // calls return the same class. The zero entry ends the method list.
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_KEY, Game_RoutineId(&Handle_automap_key)};
        g_methods[1] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Handle_automap_touch)};
        g_methods[2] = UiMethodEntry{UI_LEFT_CLICK, Game_RoutineId(&Handle_automap_left_click)};
        g_methods[3] = UiMethodEntry{UI_RIGHT_CLICK, Game_RoutineId(&Handle_automap_right_click)};
        g_methods[4] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

uint16_t Event_key_code(uint32_t data) {
    // Two hops, each checked: data leads to a cell, and the cell holds the event's address. The 0
    // given on failure differs from the Tab code, so such a key is ignored.
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    if (!cell) return 0;
    const auto* e = static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent)));
    return e ? uint16_t(e->key) : 0;
}

uint32_t Handle_automap_key(uint32_t, uint32_t data, uint32_t) {
    if (Event_key_code(data) != AUTOMAP_KEY_TAB) return 0;
    Close_automap();
    return 1;
}

uint32_t Handle_automap_right_click(uint32_t, uint32_t, uint32_t) {
    // Closing deletes the object this handler was called for, so nothing may use it afterwards.
    Close_automap();
    return 0;
}

uint32_t Handle_automap_touch(uint32_t object, uint32_t data, uint32_t entry) {
    Touch_active_object(object, data, entry);
    const auto x = int16_t(Mouse_state.x), y = int16_t(Mouse_state.y);
    const uint16_t zone = Get_automap_mouse_zone(x, y);
    Change_mouse_pointer(Mouse_pointer_address(AutomapZonePointers[zone]));
    // The distance into the edge strip is the scroll step, so the view moves faster nearer the
    // border: x = 3 gives -13 pixels, and x = 359 in a view 360 wide gives 359 - 360 + 16 = 15.
    const int16_t left = int16_t(x - 16), top = int16_t(y - 16);
    const int16_t right = int16_t(x - area_width() + 16), bottom = int16_t(y - area_height() + 16);
    switch (zone) {
        case 0: Scroll_automap(left, top); break;
        case 1: Scroll_automap(0, top); break;
        case 2: Scroll_automap(right, top); break;
        case 3: Scroll_automap(left, 0); break;
        case 4: Describe_automap_marker(x, y); break;
        case 5: Scroll_automap(right, 0); break;
        case 6: Scroll_automap(left, bottom); break;
        case 7: Scroll_automap(0, bottom); break;
        case 8: Scroll_automap(right, bottom); break;
        default: break;
    }
    return 0;
}

uint16_t Get_automap_mouse_zone(int16_t x, int16_t y) {
    const int16_t w = int16_t(area_width()), h = int16_t(area_height());
    // Outside is tested first, so the column and row below are 0 to 2 and the result always fits
    // the ten pointer entries. For x = 350, y = 100 it is 2 + 3 x 1 = 5.
    if (x < 0 || y < 0 || x >= w || y >= h) return 9;
    const uint16_t column = x < 16 ? 0 : x >= w - 16 ? 2 : 1;
    const uint16_t row = y < 16 ? 0 : y >= h - 16 ? 2 : 1;
    return uint16_t(column + 3 * row);
}

void Scroll_automap(int16_t dx, int16_t dy) {
    // Added in 32 bits, so that a step past the start shows as negative instead of wrapping: 5 -
    // 16 = -11 becomes 0. With 80 squares and a view of 360 the upper end is 640 - 360 = 280.
    Automap.scroll_x = uint16_t(clamp_scroll(int32_t(Automap.scroll_x) + dx,
                                             int32_t(Automap.picture_width) * 8 - area_width()));
    Automap.scroll_y = uint16_t(clamp_scroll(int32_t(Automap.scroll_y) + dy,
                                             int32_t(Automap.picture_height) * 8 - area_height()));
}
