// STAND-IN of the item list; see itemlist_standin_i30b.h.
#include "src/ui/itemlist_standin_i30b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/itmlogic.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

namespace {

// Supplies a reduced item list under the same function names as src/ui/itemlist.cpp: a fixed grid
// without scroll bar, animation or description. init_list creates the slots, draw_list and
// draw_list_background paint the frame, and drawing and touch both get their packet through
// Get_slot_item. Since both files define functions of the same names and signatures, a program can
// link just one of them.
constexpr int16_t kSlotWidth = 16, kSlotHeight = 20;

uint32_t init_list(uint32_t object, uint32_t data, uint32_t) {
    ItemList* l = Game_ToHostAs<ItemList>(object);
    const ItemListInit r = *Game_ToHostAs<ItemListInit>(data);
    l->owner_word = r.owner_word;
    l->count = r.count;
    l->columns = r.columns;
    l->rows = r.rows;
    l->handle = r.handle;
    l->offset = r.offset;
    l->menu = r.menu;
    l->slot_class = r.slot_class;
    // No bar is made, so the slot number is the item number, and items beyond columns * rows have
    // no slot.
    l->scroll_bar = 0;
    const uint16_t handle = l->header.handle;
    // With 4 columns and 3 rows the list is 69 wide and 65 high.
    Set_object_size(handle, uint16_t(r.columns * 17 + 1), uint16_t(r.rows * 21 + 2));
    uint16_t number = 1;
    for (uint16_t row = 0; row < r.rows; row++)
        for (uint16_t c = 0; c < r.columns; c++, number++) {
            uint16_t n = number;
            Add_object(handle, r.slot_class, Game_ToGame(&n), int16_t(c * 17 + 1), int16_t(row * 21 + 1), kSlotWidth,
                       kSlotHeight);
        }
    return 0;
}

// Shared by both drawing handlers, so that a partial repaint lays the same frame as a full one.
UiRect list_rect(const ItemList& l) {
    return UiRect{l.header.window_x, l.header.window_y, uint16_t(l.columns * 17 + 2), l.header.height};
}

uint32_t draw_list(uint32_t object, uint32_t, uint32_t) {
    // A copy, so that the handle and the rectangle stay usable after the parent's method has run.
    const ItemList l = *Game_ToHostAs<ItemList>(object);
    UiRect r = list_rect(l);
    uint32_t cell = Game_ToGame(&r);
    Execute_parent_method(l.header.handle, UI_DRAW_BACKGROUND, Game_ToGame(&cell));
    Draw_pressed_box(Current_OPM, r.x, r.y, r.width, r.height);
    Execute_child_methods(l.header.handle, UI_DRAW, 0);
    return 0;
}

uint32_t draw_list_background(uint32_t object, uint32_t data, uint32_t) {
    const ItemList l = *Game_ToHostAs<ItemList>(object);
    Execute_parent_method(l.header.handle, UI_DRAW_BACKGROUND, data);
    const UiRect* want = Game_ToHostAs<UiRect>(*Game_ToHostAs<uint32_t>(data));
    OPM* map = Game_ToHostAs<OPM>(Current_OPM);
    // The clip belongs to the shared map, so it is saved here and put back after the frame is
    // drawn.
    const int16_t saved[4] = {map->clip_x, map->clip_y, map->clip_width, map->clip_height};
    map->clip_x = want->x;
    map->clip_y = want->y;
    map->clip_width = int16_t(want->width);
    map->clip_height = int16_t(want->height);
    const UiRect r = list_rect(l);
    Draw_pressed_box(Current_OPM, r.x, r.y, r.width, r.height);
    map->clip_x = saved[0];
    map->clip_y = saved[1];
    map->clip_width = saved[2];
    map->clip_height = saved[3];
    return 0;
}

UiMethodEntry g_methods[5];
UiClass g_class;

}  // namespace

// Refills the static table on each call with the same entries; the returned address does not
// change.
uint32_t Item_list_class() {
    g_methods[0] = {UI_INIT, Game_RoutineId(&init_list)};
    g_methods[1] = {UI_DRAW, Game_RoutineId(&draw_list)};
    g_methods[2] = {UI_DRAW_BACKGROUND, Game_RoutineId(&draw_list_background)};
    g_methods[3] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
    g_methods[4] = {0, 0};
    g_class = UiClass{0, sizeof(ItemList), Game_ToGame(g_methods)};
    return Game_ToGame(&g_class);
}

uint32_t Init_item_slot(uint32_t slot, uint32_t data, uint32_t) {
    Game_ToHostAs<ItemSlot>(slot)->number = *Game_ToHostAs<uint16_t>(data);
    return 0;
}

uint32_t Update_item_slot(uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t Describe_item_slot(uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t Touch_item_slot(uint32_t slot, uint32_t, uint32_t) {
    ItemPacket packet{};
    Get_slot_item(slot, Game_ToGame(&packet));
    // Reached by an empty slot too while a drag is active, so that it can receive the item.
    if (!Item_packet_is_empty(Game_ToGame(&packet)) || Drag_active) return Touch_active_object(slot, 0, 0);
    return Touch_passive_object(slot, 0, 0);
}

void Get_slot_item(uint32_t slot, uint32_t buffer) {
    const ItemSlot s = *Game_ToHostAs<ItemSlot>(slot);
    const ItemList* l = Game_ToHostAs<ItemList>(Get_object_data(s.header.parent, 0, nullptr));
    // Cleared first, so that an early return leaves an all-zero packet.
    std::memset(Game_ToHost(buffer), 0, sizeof(ItemPacket));
    if (!l || s.number < 1 || s.number > l->count) return;
    const uint32_t handle = l->handle, offset = l->offset;
    const uint32_t block = MEM_ClaimPointer(handle);
    // Slot 3 reads the six bytes from offset + 12 to offset + 17 of the block.
    std::memcpy(Game_ToHost(buffer), Game_ToHost(block + offset + 6u * (s.number - 1)), sizeof(ItemPacket));
    MEM_ReleasePointer(handle);
}

void Draw_slot_item(uint32_t slot) {
    ItemPacket packet{};
    Get_slot_item(slot, Game_ToGame(&packet));
    if (Item_packet_is_empty(Game_ToGame(&packet)) || !Item_graphics_handle) return;
    const UiObject o = *Game_ToHostAs<UiObject>(slot);
    const uint32_t data = Get_item_data(Game_ToGame(&packet));
    if (!data) return;
    // Taken before Release_item_data, after which the record is no longer used.
    const uint16_t picture = Game_ToHostAs<ItemData>(data)->first_picture;
    Release_item_data();
    if (const uint32_t pictures = MEM_ClaimPointer(Item_graphics_handle)) {
        // A picture takes 16 * 16 = 256 bytes, so picture 2 is drawn just when the block holds at
        // least 768.
        if ((uint32_t(picture) + 1) * 256 <= MEM_GetBlockSize(Item_graphics_handle))
            GFX_PutMaskedBlock(Current_OPM, o.window_x, o.window_y, 16, 16, pictures + uint32_t(picture) * 256);
        MEM_ReleasePointer(Item_graphics_handle);
    }
}
