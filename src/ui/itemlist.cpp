// Item lists and item slots.
#include "src/ui/itemlist.h"

#include <array>
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/invitems.h"
#include "src/itmlogic.h"
#include "src/ui/checked_format.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/scrollbar.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

// Runs a grid of slots over item packets that are read in place from a memory block.
// Init_item_list creates the slots and, if needed, a scroll bar; from then on work arrives through
// the handlers in the two class tables. A slot stores its number, not its item: list_of and
// item_index work out the item on each call, and item_in_list bounds it. Drawing, touch, menu and
// description use a packet copied by Get_slot_item, which claims the block just for the copy,
// while Claim_slot_item leaves it claimed for the caller.
constinit const uint16_t Crack_mark_rows[16] = {0x0000, 0x0008, 0x0210, 0x2270, 0x1240, 0x0CCC, 0x06D0, 0x3D60,
                                                0x4FAC, 0x07F8, 0x0530, 0x0F90, 0x0880, 0x1040, 0x0000, 0x0000};

namespace {

constexpr const char* kSource = "src\\ui\\itemlist";
constexpr uint16_t kSlotWidth = ITEM_SLOT_WIDTH, kSlotHeight = ITEM_SLOT_HEIGHT;

// Expands each row mask to one byte per pixel at compile time. Column c tests bit 0x8000 >> c, so
// a mask of 0x0008 sets column 12 alone, at byte r * 16 + 12.
constexpr std::array<uint8_t, 256> make_crack_mark() {
    std::array<uint8_t, 256> m{};
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            if (Crack_mark_rows[r] & (0x8000u >> c)) m[size_t(r * 16 + c)] = CRACK_MARK_COLOUR;
    return m;
}
constinit const std::array<uint8_t, 256> g_crack_mark = make_crack_mark();

ItemSlot* slot_at(uint32_t slot) { return Game_ToHostAs<ItemSlot>(slot); }

// The list (or the screen's container of the same layout) of a slot.
ItemList* list_of(const ItemSlot* s) {
    if (!s) return nullptr;
    // The parent's data is read as an ItemList without a check of its class, so a container of
    // slots must start with the same layout.
    return Game_ToHostAs<ItemList>(Get_object_data(s->header.parent, 98, kSource));
}

// The bar is asked on each call and its value is not cached, so a slot shows another item as soon
// as the bar's value changes.
uint16_t scroll_value(const ItemList* l) {
    return l && l->scroll_bar ? uint16_t(Execute_method(l->scroll_bar, UI_GET_VALUE, 0)) : 0;
}

// Item index k of the slot: its number plus the scroll bar's value.
uint16_t item_index(const ItemSlot* s) {
    // Slot 3 with the bar at 8 shows item 11.
    const ItemList* l = list_of(s);
    return uint16_t(s->number + scroll_value(l));
}

// k must be at least 1, as k - 1 is unsigned and would wrap for 0. Item 3 of a list with offset 10
// lies at block + 10 + 12 = block + 22.
uint32_t packet_address(uint32_t block, const ItemList& l, uint16_t k) {
    return block + l.offset + 6u * (uint32_t(k) - 1u);
}

// Item k lies in the list: 1 to count, and inside the handle's block when
// there is one. Slots past the count show nothing and hand out nothing.
bool item_in_list(const ItemList& l, uint16_t k) {
    if (k < 1 || k > l.count) return false;
    // Without a handle there is no block size to compare with, so the count alone bounds k.
    if (l.handle == 0) return true;
    // The sum is made in 64 bits so that a large offset cannot wrap and pass the test. With offset
    // 10, item 3 needs a block of at least 10 + 18 = 28 bytes.
    const uint64_t end = uint64_t(l.offset) + 6u * uint64_t(k);
    return end <= MEM_GetBlockSize(l.handle);
}

// For handle 0 this gives 0 as the block, so that packet_address yields the offset itself; release
// skips handle 0 to match.
uint32_t claim(uint32_t handle) { return handle ? MEM_ClaimPointer(handle) : 0; }
void release(uint32_t handle) {
    if (handle) MEM_ReleasePointer(handle);
}

// The result is a snapshot: callers can run other methods without holding the list's block, but do
// not see later changes to the packet.
ItemPacket copy_packet(uint32_t slot) {
    ItemPacket p{};
    Get_slot_item(slot, Game_ToGame(&p));
    return p;
}

void show_in_status_line(uint32_t text) { Execute_method(Status_line_object, UI_SET_VALUE, text); }

// Look 0 is the normal slot, 1 the pressed one, any other value the highlighted one. The order
// counts: the background wipes the old picture, the shading or box goes on it, and the item comes
// last so that it is not recoloured.
void draw_look(uint32_t slot, int look) {
    const ItemSlot* s = slot_at(slot);
    if (!s) return;
    const int16_t x = s->header.window_x, y = s->header.window_y;
    Draw_object_background(slot);
    if (look == 0) GFX_RecolourBox(Current_OPM, x, y, kSlotWidth, kSlotHeight, Game_ToGame(ShadingTables[3]));
    else if (look == 1) Draw_pressed_box(Current_OPM, x, y, kSlotWidth, kSlotHeight);
    else GFX_RecolourBox(Current_OPM, x, y, kSlotWidth, kSlotHeight, Game_ToGame(ShadingTables[6]));
    Draw_slot_item(slot);
}

// Both tables are static because the class records hold their game addresses. The sizes include
// the closing {0, 0} entry.
UiMethodEntry g_list_methods[5];
UiMethodEntry g_slot_methods[10];
UiClass g_list_class, g_slot_class;

}  // namespace

// The methods field doubles as the mark that the class is built: the first call fills the table,
// later calls return the same address.
uint32_t Item_list_class() {
    if (!g_list_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_item_list)},
            {UI_DRAW, Game_RoutineId(&Draw_item_list)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Draw_item_list_background)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        // A handler added above without a larger static table stops the build here instead of
        // overrunning the table in the memcpy.
        static_assert(sizeof methods == sizeof g_list_methods);
        std::memcpy(g_list_methods, methods, sizeof methods);
        g_list_class = UiClass{0, sizeof(ItemList), Game_ToGame(g_list_methods)};
    }
    return Game_ToGame(&g_list_class);
}

// Built once, like the list class. A right click uses two entries: UI_RIGHT_CLICK hands over to
// Track_right_click, and the menu opens on UI_RIGHT_CLICK_DONE.
uint32_t Item_slot_class() {
    if (!g_slot_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_item_slot)},
            {UI_DRAW, Game_RoutineId(&Draw_item_slot)},
            {UI_UPDATE, Game_RoutineId(&Update_item_slot)},
            {UI_PRESSED, Game_RoutineId(&Draw_item_slot_pressed)},
            {UI_HIGHLIGHT, Game_RoutineId(&Draw_item_slot_highlighted)},
            {UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_item_slot_menu)},
            {UI_DESCRIBE, Game_RoutineId(&Describe_item_slot)},
            {UI_RIGHT_CLICK, Game_RoutineId(&Item_slot_right_click)},
            {UI_TOUCHED, Game_RoutineId(&Touch_item_slot)},
            {0, 0},
        };
        static_assert(sizeof methods == sizeof g_slot_methods);
        std::memcpy(g_slot_methods, methods, sizeof methods);
        g_slot_class = UiClass{0, sizeof(ItemSlot), Game_ToGame(g_slot_methods)};
    }
    return Game_ToGame(&g_slot_class);
}

// ---- The list ----------------------------------------------------------------------------------

uint32_t Init_item_list(uint32_t list, uint32_t data, uint32_t) {
    ItemList* l = Game_ToHostAs<ItemList>(list);
    const auto* init = static_cast<const ItemListInit*>(Game_ToHostChecked(data, sizeof(ItemListInit)));
    if (!l || !init) return 0;
    l->owner_word = init->owner_word;
    l->count = init->count;
    l->columns = init->columns;
    l->rows = init->rows;
    l->handle = init->handle;
    l->offset = init->offset;
    l->menu = init->menu;
    l->slot_class = init->slot_class;
    // The values needed later are copied now, since l is not used again once child objects are
    // being added.
    const uint16_t handle = l->header.handle, cols = l->columns, rows = l->rows, count = l->count;
    const uint32_t slot_class = l->slot_class;
    // A grid of 4 columns and 3 rows holds 12 items: a count of 12 gets no bar, 13 gets one.
    const bool scrolls = uint32_t(rows) * cols < count;
    // With 4 columns the width is 68 + 12 = 80 with a bar and 69 without. The bar is 6 wide and
    // starts at width - 7 = 73, which leaves one free pixel at the right edge.
    const uint16_t width = uint16_t(cols * ITEM_SLOT_STEP_X + (scrolls ? 12 : 1));
    const uint16_t height = uint16_t(rows * ITEM_SLOT_STEP_Y + 2);
    Set_object_size(handle, width, height);
    uint16_t bar = 0;
    if (scrolls) {
        ScrollBarInit bar_init{count, cols, rows, Game_RoutineId(&Redraw_item_slots)};
        bar = Add_object(handle, Scroll_bar_class(), Game_ToGame(&bar_init), int16_t(width - 7), 0, 6,
                         uint16_t(height - 1));
    }
    // The list is looked up again by its handle because Add_object may have run since l was
    // fetched. Without a bar this stores 0, which scroll_value takes as position 0.
    if (ItemList* again = Game_ToHostAs<ItemList>(Get_object_data(handle, 190, kSource))) again->scroll_bar = bar;
    uint16_t number = 1;
    // Numbers start at 1 and run along each row, then down. With 4 columns the second row starts
    // with slot 5 at (1, 22).
    for (uint16_t r = 0; r < rows; r++)
        for (uint16_t c = 0; c < cols; c++) {
            // A fresh local for each slot; Init_item_slot copies the number out of it, so the slot
            // keeps no pointer to it.
            uint16_t cell = number++;
            Add_object(handle, slot_class, Game_ToGame(&cell), int16_t(c * ITEM_SLOT_STEP_X + 1),
                       int16_t(r * ITEM_SLOT_STEP_Y + 1), kSlotWidth, kSlotHeight);
        }
    return 0;
}

uint32_t Draw_item_list(uint32_t list, uint32_t, uint32_t) {
    const ItemList* l = Game_ToHostAs<ItemList>(list);
    if (!l) return 0;
    const uint16_t handle = l->header.handle;
    // The frame spans the slot columns and not the bar: 4 columns give 70 pixels, while a list
    // with a bar is 80 wide.
    UiRect r{l->header.window_x, l->header.window_y, uint16_t(l->columns * ITEM_SLOT_STEP_X + 2), l->header.height};
    // The background method expects the address of a cell that holds the rectangle's address,
    // hence the two steps. Draw_item_list_background unpacks its data in the same way.
    uint32_t cell = Game_ToGame(&r);
    Execute_parent_method(handle, UI_DRAW_BACKGROUND, Game_ToGame(&cell));
    Draw_pressed_box(Current_OPM, r.x, r.y, r.width, r.height);
    // The children come last, or the background and the frame would cover them.
    Execute_child_methods(handle, UI_DRAW, 0);
    return 0;
}

uint32_t Draw_item_list_background(uint32_t list, uint32_t data, uint32_t) {
    const ItemList* l = Game_ToHostAs<ItemList>(list);
    if (!l) return 0;
    const uint16_t handle = l->header.handle;
    // The request goes up unchanged, so the parent paints the same rectangle before the list's
    // frame is laid over it.
    Execute_parent_method(handle, UI_DRAW_BACKGROUND, data);
    const uint32_t* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    const UiRect* req = cell ? static_cast<const UiRect*>(Game_ToHostChecked(*cell, sizeof(UiRect))) : nullptr;
    OPM* m = Game_ToHostAs<OPM>(Current_OPM);
    // Looked up again by handle, since the parent's method has run in between.
    l = Game_ToHostAs<ItemList>(Get_object_data(handle, 214, kSource));
    // All tests come before the clip is touched, so no early return leaves the map with a narrowed
    // clip.
    if (!req || !m || !l) return 0;
    const int16_t saved[4] = {m->clip_x, m->clip_y, m->clip_width, m->clip_height};
    // The whole frame is drawn below, but the clip lets through just the part inside the requested
    // rectangle, so neighbouring slots keep their pixels.
    m->clip_x = req->x;
    m->clip_y = req->y;
    m->clip_width = int16_t(req->width);
    m->clip_height = int16_t(req->height);
    const uint16_t width = uint16_t(l->columns * ITEM_SLOT_STEP_X + 2);
    Draw_pressed_box(Current_OPM, l->header.window_x, l->header.window_y, width, l->header.height);
    // The clip is stored in the map itself; left as it is, it would confine later drawing into the
    // same map.
    m->clip_x = saved[0];
    m->clip_y = saved[1];
    m->clip_width = saved[2];
    m->clip_height = saved[3];
    return 0;
}

void Redraw_item_slots(uint32_t scroll_bar) {
    const UiObject* bar = Game_ToHostAs<UiObject>(scroll_bar);
    if (!bar) return;
    const uint16_t bar_handle = bar->handle;
    const UiObject* list = UI_Object(bar->parent);
    if (!list) return;
    const uint16_t list_handle = list->handle;
    uint16_t h = list->child;
    while (h != 0) {
        // The next handle is read after the draw, from a fresh lookup. If the child or the list is
        // gone by then, the walk ends.
        if (h != bar_handle) Execute_method(h, UI_DRAW, 0);
        const UiObject* c = UI_Object(h);
        if (!c || !UI_Object(list_handle)) return;
        h = c->next;
    }
}

// ---- Slot access ----------------------------------------------------------------------------------

void Get_slot_item(uint32_t slot, uint32_t buffer) {
    auto* out = static_cast<ItemPacket*>(Game_ToHostChecked(buffer, sizeof(ItemPacket)));
    if (!out) return;
    *out = ItemPacket{};
    const ItemSlot* s = slot_at(slot);
    const ItemList* l = list_of(s);
    if (!s || !l) return;
    const uint16_t k = item_index(s);
    // The fields are copied so that the bounds test, the claim, the address and the release all
    // use the same handle and offset.
    const ItemList list = *l;
    if (!item_in_list(list, k)) return;
    const uint32_t block = claim(list.handle);
    // A block of 0 means failure just for a real handle; with handle 0 it is the normal base.
    if (list.handle == 0 || block != 0)
        if (const auto* p = static_cast<const ItemPacket*>(
                Game_ToHostChecked(packet_address(block, list, k), sizeof(ItemPacket))))
            *out = *p;
    release(list.handle);
}

uint32_t Claim_slot_item(uint32_t slot) {
    const ItemSlot* s = slot_at(slot);
    const ItemList* l = list_of(s);
    if (!s || !l) return 0;
    const uint16_t k = item_index(s);
    const ItemList list = *l;
    if (!item_in_list(list, k)) return 0;
    const uint32_t block = claim(list.handle);
    if (list.handle != 0 && block == 0) return 0;
    // This is the one path that leaves the handle claimed, so each non-zero result needs a
    // matching Release_slot_item.
    return packet_address(block, list, k);
}

// The index is not checked against the count: in a list of 10 items, slot 12 at position 0 still
// gives 12.
uint16_t Get_slot_item_number(uint32_t slot) {
    const ItemSlot* s = slot_at(slot);
    return s && list_of(s) ? item_index(s) : 0;
}

// The handle is read from the list again and not remembered from the claim, so the list's handle
// must stay the same between the two calls.
void Release_slot_item(uint32_t slot) {
    if (const ItemList* l = list_of(slot_at(slot))) release(l->handle);
}

// Reverses item_index: with the bar at 8, item 11 is sought as slot 3. An item below the last
// visible slot matches no number and gives 0.
uint32_t Find_item_slot(uint16_t list, uint16_t k) {
    const ItemList* l = Game_ToHostAs<ItemList>(Get_object_data(list, 268, kSource));
    if (!l) return 0;
    const uint16_t value = scroll_value(l);
    l = Game_ToHostAs<ItemList>(Get_object_data(list, 271, kSource));
    // An item equal to the scroll value is hidden too, as it would need slot 0 and slots count
    // from 1.
    if (!l || k <= value) return 0;
    const uint16_t number = uint16_t(k - value);
    for (uint16_t h = l->header.child; h != 0;) {
        const UiObject* o = UI_Object(h);
        if (!o) return 0;
        // The bar is a child as well but no ItemSlot, so it must be ruled out before the cast
        // reads a number from it.
        if (h != l->scroll_bar && reinterpret_cast<const ItemSlot*>(o)->number == number)
            return Object_pool.table[h];
        h = o->next;
    }
    return 0;
}

// ---- Drawing ----------------------------------------------------------------------------------------

void Draw_slot_item(uint32_t slot) {
    const ItemSlot* s = slot_at(slot);
    if (!s) return;
    const int16_t x = s->header.window_x, y = s->header.window_y;
    const uint16_t frame = s->frame;
    ItemPacket p = copy_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return;
    Draw_item(Current_OPM, x, y, Game_ToGame(&p), frame);
}

void Draw_item(uint32_t map, int16_t x, int16_t y, uint32_t packet, uint16_t frame) {
    Draw_item_graphic(map, x, y, packet, frame);
    const auto* p = static_cast<const ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
    // Single items show no amount.
    if (!p || p->quantity < 2) return;
    const uint8_t quantity = p->quantity;
    // Room for three characters and the zero. 255 appears as two stars, so the largest number
    // printed is 254; 7 becomes two spaces and a 7.
    char amount[4];
    if (quantity == 255) std::memcpy(amount, "**", 3);
    else Game_snprintf(Game_ToGame(amount), sizeof amount, "%3u", unsigned(quantity));
    TEXT_SetDefaultInk(1);
    // The text starts at row 12 of the slot and so overlaps the last rows of the 16-pixel picture;
    // it has to be drawn after it.
    TEXT_PrintCentred(map, x, int16_t(y + 12), 16, Game_ToGame(amount));
}

void Draw_item_graphic(uint32_t map, int16_t x, int16_t y, uint32_t packet, uint16_t frame) {
    const uint32_t data = Get_item_data(packet);
    if (!data) return;
    // Copied so that the record is not needed after Release_item_data, which each path from here
    // on reaches.
    const ItemData item = *Game_ToHostAs<ItemData>(data);
    // The frame belongs to the slot, not to the item, so after a change of item it can exceed the
    // new picture count.
    if (frame >= item.picture_count) frame = 0;
    const uint16_t picture = uint16_t(item.first_picture + frame);
    const uint32_t block = MEM_ClaimPointer(Item_graphics_handle);
    if (block) {
        // Only pictures that lie wholly inside the item graphics are drawn.
        const uint32_t size = MEM_GetBlockSize(Item_graphics_handle);
        // Picture 2 needs a block of at least three picture sizes.
        if ((uint32_t(picture) + 1) * ITEM_PICTURE_SIZE <= size)
            GFX_PutMaskedBlock(map, x, y, 16, 16, block + uint32_t(picture) * ITEM_PICTURE_SIZE);
        MEM_ReleasePointer(Item_graphics_handle);
    }
    Release_item_data();
    const auto* p = static_cast<const ItemPacket*>(Game_ToHostChecked(packet, sizeof(ItemPacket)));
    // Drawn last to lie over the picture, and also when the picture itself was skipped.
    if (p && (p->flags & PACKET_FLAG_BROKEN)) GFX_PutMaskedBlock(map, x, y, 16, 16, Game_ToGame(g_crack_mark.data()));
}

// ---- Slot methods ----------------------------------------------------------------------------------

uint32_t Init_item_slot(uint32_t slot, uint32_t data, uint32_t) {
    ItemSlot* s = slot_at(slot);
    const auto* cell = static_cast<const uint16_t*>(Game_ToHostChecked(data, sizeof(uint16_t)));
    if (s && cell) s->number = *cell;
    return 0;
}

uint32_t Draw_item_slot(uint32_t slot, uint32_t, uint32_t) {
    draw_look(slot, 0);
    return 0;
}

uint32_t Draw_item_slot_pressed(uint32_t slot, uint32_t, uint32_t) {
    draw_look(slot, 1);
    return 0;
}

uint32_t Draw_item_slot_highlighted(uint32_t slot, uint32_t, uint32_t) {
    draw_look(slot, 2);
    return 0;
}

// Advances the animation by one picture: with 4 pictures the frames run 0, 1, 2, 3, 0. Items with
// one picture are not redrawn.
uint32_t Update_item_slot(uint32_t slot, uint32_t, uint32_t) {
    ItemPacket p = copy_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return 0;
    const uint32_t data = Get_item_data(Game_ToGame(&p));
    if (!data) return 0;
    const uint8_t frames = Game_ToHostAs<ItemData>(data)->picture_count;
    ItemSlot* s = slot_at(slot);
    if (frames > 1 && s) {
        // A frame left over from another item starts again at 0.
        s->frame = uint16_t(s->frame + 1 >= frames ? 0 : s->frame + 1);
        const uint16_t h = s->header.handle;
        // The redraw keeps the slot's present look, with pressed ahead of highlighted; a plain
        // draw would wipe that look at each step.
        Execute_method(h, h == Feedback_object ? UI_PRESSED : h == Highlighted_object ? UI_HIGHLIGHT : UI_DRAW, 0);
    }
    Release_item_data();
    return 0;
}

uint32_t Touch_item_slot(uint32_t slot, uint32_t, uint32_t entry) {
    ItemPacket p = copy_packet(slot);
    // An empty slot reacts as an active object just during a drag, when it can receive the item.
    if (!Item_packet_is_empty(Game_ToGame(&p)) || Drag_active) Touch_active_object(slot, 0, entry);
    else Touch_passive_object(slot, 0, entry);
    return 0;
}

uint32_t Item_slot_right_click(uint32_t slot, uint32_t, uint32_t entry) {
    ItemPacket p = copy_packet(slot);
    if (!Item_packet_is_empty(Game_ToGame(&p))) Track_right_click(slot, 0, entry);
    return 0;
}

uint32_t Open_item_slot_menu(uint32_t slot, uint32_t, uint32_t) {
    const ItemSlot* s = slot_at(slot);
    const ItemList* l = list_of(s);
    if (!s || !l || !l->menu) return 0;
    // The list and the header are copied because the code below still needs them after further
    // calls.
    const ItemList list = *l;
    const UiObject header = s->header;
    const uint16_t k = item_index(s);
    ItemPacket p = copy_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return 0;
    char name[21] = {};
    Get_item_name(Game_ToGame(&p), Game_ToGame(name));
    auto* menu = static_cast<PopupMenu*>(Game_ToHostChecked(list.menu, sizeof(PopupMenu)));
    if (!menu) return 0;
    // The title is a local buffer, valid just until this function returns.
    menu->title = Game_ToGame(name);
    // The menu's context gets the item index as it is now, so a later change of the scroll
    // position does not alter which item is meant.
    if (auto* context = static_cast<ItemMenuContext*>(Game_ToHostChecked(menu->user_value, sizeof(ItemMenuContext))))
        *context = ItemMenuContext{list.handle, list.offset, k};
    Popup_menu_object = header.handle;
    // The menu opens beside the slot on the screen.
    Do_popup_menu(int16_t(header.x + 16), int16_t(header.y + 8), list.menu);
    return 0;
}

void Format_item_text(char* out, size_t size, const char* text, const char* name1, const char* name2) {
    FormatArgument names[2];
    size_t count = 0;
    if (name1) names[count++] = Format_name(name1);
    // Names fill the placeholders in order, so name2 counts just when name1 is given too.
    if (name1 && name2) names[count++] = Format_name(name2);
    Format_checked_text(out, size, text, names, count, FORMAT_KEEP_DOUBLE_PERCENT);
}

uint32_t Describe_item_slot(uint32_t slot, uint32_t, uint32_t) {
    ItemPacket p = copy_packet(slot);
    const uint32_t packet = Game_ToGame(&p);
    const bool empty = Item_packet_is_empty(packet);
    char slot_name[21] = {}, dragged_name[21] = {};
    char text[100];
    // A drag of any other kind is ignored here, and the slot's own item is named as if nothing
    // were dragged.
    if (Drag_active && Drag_record.kind >= 1 && Drag_record.kind <= 4) {
        ItemPacket dragged = DragSlot;
        Get_item_name(Game_ToGame(&dragged), Game_ToGame(dragged_name));
        if (empty) {
            Format_item_text(text, sizeof text, Game_ToHostAs<const char>(System_text_address(ITEM_TEXT_DROP_EMPTY)),
                             dragged_name, nullptr);
            show_in_status_line(Game_ToGame(text));
            return 0;
        }
        bool stacks = false;
        // The stackable flag is looked up just when both items have the same number; different
        // items go on to the swap text.
        if (p.item == dragged.item)
            if (const uint32_t data = Get_item_data(packet)) {
                stacks = Game_ToHostAs<ItemData>(data)->flags & ITEM_FLAG_STACKABLE;
                Release_item_data();
            }
        if (stacks) {
            // From 99 up the stack counts as full; 98 still gets the merge text.
            show_in_status_line(System_text_address(p.quantity > 98 ? ITEM_TEXT_STACK_FULL : ITEM_TEXT_STACK_MERGE));
            return 0;
        }
        Get_item_name(packet, Game_ToGame(slot_name));
        Format_item_text(text, sizeof text, Game_ToHostAs<const char>(System_text_address(ITEM_TEXT_DROP_SWAP)),
                         dragged_name, slot_name);
        show_in_status_line(Game_ToGame(text));
        return 0;
    }
    // An empty slot without a drag leaves the status line as it was.
    if (empty) return 0;
    Get_item_name(packet, Game_ToGame(slot_name));
    Format_item_text(text, sizeof text, Game_ToHostAs<const char>(System_text_address(ITEM_TEXT_NAME)), slot_name,
                     nullptr);
    show_in_status_line(Game_ToGame(text));
    return 0;
}
