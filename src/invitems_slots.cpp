// The body-slot list and the backpack slots; see invitems.h.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/invitems.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/highlight.h"
#include "src/ui/inputnr.h"
#include "src/ui/itemlist.h"
#include "src/ui/layers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

// Characters 8, 11 and 12 (and any number outside the table) show the plain
// 3 x 3 grid from the list's top left corner.
constinit const BodySlotPosition BodySlotPositions[12][BODY_PLACES] = {
    {{220, 25}, {177, 16}, {205, 10}, {151, 67}, {200, 60}, {247, 67}, {151, 86}, {200, 155}, {247, 86}},
    {{220, 28}, {178, 15}, {205, 10}, {161, 77}, {201, 61}, {244, 77}, {161, 96}, {201, 149}, {244, 96}},
    {{191, 32}, {191, 13}, {153, 34}, {183, 63}, {211, 58}, {254, 63}, {183, 82}, {203, 158}, {254, 82}},
    {{233, 27}, {187, 12}, {247, 133}, {168, 45}, {207, 55}, {254, 65}, {168, 64}, {202, 159}, {254, 84}},
    {{238, 27}, {195, 13}, {205, 10}, {148, 33}, {215, 63}, {253, 82}, {148, 52}, {207, 158}, {253, 101}},
    {{228, 33}, {194, 13}, {205, 10}, {157, 39}, {206, 63}, {253, 54}, {157, 58}, {198, 159}, {253, 73}},
    {{220, 17}, {173, 13}, {205, 10}, {152, 57}, {197, 55}, {244, 57}, {152, 76}, {193, 157}, {244, 76}},
    {{145, 10}, {175, 10}, {205, 10}, {145, 40}, {175, 40}, {205, 40}, {145, 70}, {175, 70}, {205, 70}},
    {{227, 27}, {185, 15}, {205, 10}, {151, 77}, {207, 60}, {245, 77}, {151, 96}, {206, 154}, {245, 96}},
    {{243, 28}, {191, 13}, {205, 10}, {157, 87}, {218, 60}, {251, 76}, {157, 106}, {220, 157}, {251, 95}},
    {{145, 10}, {175, 10}, {205, 10}, {145, 40}, {175, 40}, {205, 40}, {145, 70}, {175, 70}, {205, 70}},
    {{145, 10}, {175, 10}, {205, 10}, {145, 40}, {175, 40}, {205, 40}, {145, 70}, {175, 70}, {205, 70}},
};

namespace {

constexpr const char* kSource = "src\\invitems";
// Position values handed to Push_game_error when an exchange can be neither completed nor undone.
// They are constants and do not follow edits to this file.
constexpr uint16_t kBodySwapLine = 1289, kBackpackSwapLine = 1478;
// Character number whose row is the plain grid; it also stands in for numbers outside the table.
constexpr uint16_t kGridRow = 8;

// The marker: two hand outlines side by side in light grey, dark rim.
constexpr std::array<uint8_t, 256> make_marker() {
    // Starts all transparent and fills only hand pixels. Columns 1-7 and 8-14 both map to 0-6
    // within a hand: x = 10 gives 2, which lies between two fingers at y = 5 (stays 0) and in the
    // palm at y = 9 (204). The bottom row, y = 13, gets 196.
    std::array<uint8_t, 256> m{};
    for (int y = 2; y < 14; y++)
        for (int x = 1; x < 15; x++) {
            const int hx = x < 8 ? x - 1 : x - 8;  // 0..6 within one hand
            const bool palm = y >= 7 && hx >= 1 && hx <= 5;
            const bool finger = y >= 2 && y < 7 && (hx == 1 || hx == 3 || hx == 5);
            if (palm || finger) m[size_t(y * 16 + x)] = (y == 13 || hx == 0 || hx == 6) ? 196 : 204;
        }
    return m;
}

// The method tables are static because each class keeps the game address of its table. Six entries
// are five methods and the closing {0, 0}.
UiMethodEntry g_list_methods[6];
UiMethodEntry g_body_methods[ITEM_SLOT_CLASS_METHODS];
UiMethodEntry g_backpack_methods[ITEM_SLOT_CLASS_METHODS];
UiClass g_list_class, g_body_class, g_backpack_class;

ItemSlot* slot_at(uint32_t slot) { return Game_ToHostAs<ItemSlot>(slot); }

ItemPacket slot_packet(uint32_t slot) {
    ItemPacket p{};
    // The caller gets its own copy, which stays as it was when the slot is emptied afterwards.
    Get_slot_item(slot, Game_ToGame(&p));
    return p;
}

bool carried_nothing() { return Item_packet_is_empty(Game_ToGame(&DragSlot)) != 0; }

const DragRecord* record_of(uint32_t data) {
    // Two steps: data is the address of a cell, and the cell holds the record's address. Either
    // one being unreadable gives null, which Check_item_drop answers with 0.
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    return cell ? static_cast<const DragRecord*>(Game_ToHostChecked(*cell, sizeof(DragRecord))) : nullptr;
}

// The full-body picture into the current drawing map with its top left at (x, y).
void draw_full_body(int16_t x, int16_t y) {
    if (!Full_body_picture_handle) return;
    // The block starts with width and height as 16-bit words, and the pixels follow after
    // FULL_BODY_HEADER bytes. The claim lasts for the drawing, since the pixel address is only
    // good while the block is held.
    const uint32_t block = MEM_ClaimPointer(Full_body_picture_handle);
    if (block) {
        // Load_full_body_picture keeps only pictures whose pixels are all there.
        GFX_PutMaskedBlock(Current_OPM, x, y, Game_ReadU16(Game_ToHost(block)), Game_ReadU16(Game_ToHost(block + 2)),
                           block + FULL_BODY_HEADER);
        MEM_ReleasePointer(Full_body_picture_handle);
    }
}

// A packet that an exchange could neither complete nor undo goes straight
// back into the place it came from (empty, as the take left it), so nothing
// is lost; should the place be taken after all, into the backpack.
void write_back(uint16_t slot, const ItemPacket& packet) {
    // Uses a copy because the backpack call takes a writable address. The claim on the character
    // ends with the inner block, before that call works on the same character.
    ItemPacket copy = packet;
    {
        item_claims::Character c(Inventory_data_handle);
        if (!c) return;
        if (Item_packet_is_empty(c.slot(slot))) {
            *c.packet(slot) = copy;
            return;
        }
    }
    Add_items_to_backpack(Inventory_data_handle, Game_ToGame(&copy));
}

// The slot's look: the picture behind it, the box, the item.
void draw_body_look(uint32_t slot, void (*box)(uint32_t, int16_t, int16_t, uint16_t, uint16_t)) {
    const ItemSlot* s = slot_at(slot);
    if (!s) return;
    // The order builds the picture up from behind: the background wipes the old item, the box goes
    // over it, the item comes last. Only the box routine differs between the normal, pressed and
    // highlighted look.
    Draw_body_slot_background(slot);
    box(Current_OPM, s->header.window_x, s->header.window_y, BODY_SLOT_SIZE, BODY_SLOT_SIZE);
    Draw_body_slot_item(slot);
}

}  // namespace

const BodySlotPosition* Body_slot_position_row(uint16_t character) {
    // Character 3 takes index 2. Characters 0 and 13 both take index 7, the grid row.
    return BodySlotPositions[character >= 1 && character <= 12 ? character - 1 : kGridRow - 1];
}

constinit const std::array<uint8_t, 256> Two_handed_marker = make_marker();

// ---- Classes ----------------------------------------------------------------------------------------

uint32_t Body_slot_list_class() {
    // The methods address doubles as the sign that the class is built; it is 0 until the first
    // call.
    if (!g_list_class.methods) {
        const UiMethodEntry methods[] = {
            {UI_INIT, Game_RoutineId(&Init_body_slot_list)},
            {UI_DRAW, Game_RoutineId(&Draw_body_slot_list)},
            {UI_DROP, Game_RoutineId(&Drop_on_body)},
            {UI_DROP_CHECK, Game_RoutineId(&Check_item_drop)},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {0, 0},
        };
        // The copy below takes the local table's full size, so a method added there must be
        // matched by the size of g_list_methods.
        static_assert(sizeof methods == sizeof g_list_methods);
        std::memcpy(g_list_methods, methods, sizeof methods);
        g_list_class = UiClass{0, sizeof(ItemList), Game_ToGame(g_list_methods)};
    }
    return Game_ToGame(&g_list_class);
}

// Each class needs a method table of its own, as the class refers to it by address and a second
// use would overwrite the first. Once cls.methods is set, later calls return the class unchanged
// and ignore the handlers given.
uint32_t Build_item_slot_class(UiClass& cls, UiMethodEntry (&methods)[ITEM_SLOT_CLASS_METHODS],
                               const ItemSlotHandlers& h) {
    if (cls.methods) return Game_ToGame(&cls);
    auto or_shared = [](uint32_t own, auto* shared) { return own ? own : Game_RoutineId(shared); };
    size_t n = 0;
    auto add = [&](uint16_t id, uint32_t routine) {
        // A 0 routine leaves no gap, since the next method takes its place. A zero entry in the
        // middle would look like the end of the list.
        if (routine) methods[n++] = UiMethodEntry{id, routine};
    };
    add(UI_INIT, Game_RoutineId(&Init_item_slot));
    add(UI_DRAW, or_shared(h.draw, &Draw_item_slot));
    add(UI_UPDATE, Game_RoutineId(&Update_item_slot));
    add(UI_PRESSED, or_shared(h.pressed, &Draw_item_slot_pressed));
    add(UI_HIGHLIGHT, or_shared(h.highlight, &Draw_item_slot_highlighted));
    add(UI_RIGHT_CLICK_DONE, Game_RoutineId(&Open_item_slot_menu));
    add(UI_DESCRIBE, or_shared(h.describe, &Describe_item_slot));
    add(UI_LEFT_CLICK, h.left_click);
    add(UI_LEFT_DOUBLE_CLICK, h.left_double_click);
    add(UI_RIGHT_CLICK, Game_RoutineId(&Item_slot_right_click));
    add(UI_TOUCHED, Game_RoutineId(&Touch_item_slot));
    add(UI_DROP, h.drop);
    if (h.drop) add(UI_DROP_CHECK, Game_RoutineId(&Check_item_drop));
    // The body slots, without a double click, have 12 methods and end at index 12. The backpack
    // slots use all 13 and end at index 13, the last of the 14 entries, so a further method needs
    // a larger ITEM_SLOT_CLASS_METHODS.
    methods[n] = UiMethodEntry{0, 0};
    cls = UiClass{0, sizeof(ItemSlot), Game_ToGame(methods)};
    return Game_ToGame(&cls);
}

uint32_t Body_slot_class() {
    return Build_item_slot_class(g_body_class, g_body_methods,
                                 {Game_RoutineId(&Draw_body_slot), Game_RoutineId(&Draw_body_slot_pressed),
                                  Game_RoutineId(&Draw_body_slot_highlighted), 0,
                                  Game_RoutineId(&Body_slot_left_click), 0, Game_RoutineId(&Drop_on_body)});
}

uint32_t Backpack_slot_class() {
    return Build_item_slot_class(g_backpack_class, g_backpack_methods,
                                 {0, 0, 0, 0, Game_RoutineId(&Backpack_slot_left_click),
                                  Game_RoutineId(&Backpack_slot_double_click), Game_RoutineId(&Drop_on_backpack_slot)});
}

// ---- Body slots ---------------------------------------------------------------------------------------

uint32_t Init_body_slot_list(uint32_t list, uint32_t data, uint32_t) {
    // Copies the list's settings and then creates one slot object per body place. Without a
    // readable list or init record no slots are made.
    ItemList* l = Game_ToHostAs<ItemList>(list);
    const auto* init = static_cast<const ItemListInit*>(Game_ToHostChecked(data, sizeof(ItemListInit)));
    if (!l || !init) return 0;
    l->owner_word = init->owner_word;
    l->handle = init->handle;
    l->offset = init->offset;
    l->menu = init->menu;
    // The item slots' handlers read only packets inside the list's count.
    l->count = BODY_PLACES;
    const uint16_t handle = l->header.handle;
    const int16_t list_x = l->header.x, list_y = l->header.y;
    // A member number outside 1-6 gives character 0, for which the grid row is used.
    const uint16_t character = Inventory_member >= 1 && Inventory_member <= 6 ? PartyList[Inventory_member] : 0;
    const BodySlotPosition* row = Body_slot_position_row(character);
    const bool third_hand = Get_character_race(Inventory_data_handle) == 1;
    for (uint16_t place = 1; place <= BODY_PLACES; place++) {
        // Only race 1 gets a slot object for place 3. Equip_dragged_item refuses items for that
        // place under the same condition, and the two must agree or an item could be worn where no
        // slot shows it.
        if (place == 3 && !third_hand) continue;
        uint16_t cell = place;
        const BodySlotPosition at = row[place - 1];
        // The table holds screen positions while children are placed relative to the list. With
        // the list at (145, 10), place 1 of character 1 at (220, 25) is added at (75, 15).
        Add_object(handle, Body_slot_class(), Game_ToGame(&cell), int16_t(at.x - list_x), int16_t(at.y - list_y),
                   BODY_SLOT_SIZE, BODY_SLOT_SIZE);
    }
    return 0;
}

uint32_t Draw_body_slot_list(uint32_t list, uint32_t, uint32_t) {
    const UiObject* o = Game_ToHostAs<UiObject>(list);
    if (!o) return 0;
    const UiObject header = *o;
    Draw_object_background(list);
    // The picture starts one row above the list's top. Draw_body_slot_background uses the same
    // shift, so the piece behind a slot lines up with the whole.
    draw_full_body(header.window_x, int16_t(header.window_y - 1));
    Execute_child_methods(header.handle, UI_DRAW, 0);
    // The frame is drawn last, so the picture and the slots cannot cover it.
    Draw_deep_box(Current_OPM, header.window_x, header.window_y, header.width, header.height);
    return 0;
}

uint32_t Draw_body_slot(uint32_t slot, uint32_t, uint32_t) {
    draw_body_look(slot, &Draw_box);
    return 0;
}

uint32_t Draw_body_slot_pressed(uint32_t slot, uint32_t, uint32_t) {
    draw_body_look(slot, &Draw_pressed_box);
    return 0;
}

uint32_t Draw_body_slot_highlighted(uint32_t slot, uint32_t, uint32_t) {
    draw_body_look(slot, &Draw_highlighted_box);
    return 0;
}

// Restores what lies behind a single slot: the plain background first, then the full-body picture
// drawn at its usual place but clipped to the slot's 18 x 18 pixels. When the list or the map is
// missing, only the plain background is drawn.
void Draw_body_slot_background(uint32_t slot) {
    const ItemSlot* s = slot_at(slot);
    if (!s) return;
    const UiObject header = s->header;
    const UiObject* list = UI_Object(header.parent);
    Draw_object_background(slot);
    OPM* map = Game_ToHostAs<OPM>(Current_OPM);
    if (!list || !map) return;
    const int16_t saved[4] = {map->clip_x, map->clip_y, map->clip_width, map->clip_height};
    map->clip_x = header.window_x;
    map->clip_y = header.window_y;
    map->clip_width = BODY_SLOT_SIZE;
    map->clip_height = BODY_SLOT_SIZE;
    draw_full_body(list->window_x, int16_t(list->window_y - 1));
    map = Game_ToHostAs<OPM>(Current_OPM);
    // The old clip area must come back, or later drawing into this map would be cut to the slot.
    map->clip_x = saved[0];
    map->clip_y = saved[1];
    map->clip_width = saved[2];
    map->clip_height = saved[3];
}

void Draw_body_slot_item(uint32_t slot) {
    const ItemSlot* s = slot_at(slot);
    if (!s) return;
    // One pixel in from the 18-pixel box leaves 16 x 16 for the picture.
    const int16_t x = int16_t(s->header.window_x + 1), y = int16_t(s->header.window_y + 1);
    const uint16_t place = s->number, frame = s->frame;
    ItemPacket p = slot_packet(slot);
    if (!Item_packet_is_empty(Game_ToGame(&p))) {
        Draw_item_graphic(Current_OPM, x, y, Game_ToGame(&p), frame);
        return;
    }
    // Only an empty place 6 goes further: it shows the marker when place 4 holds an item that
    // needs two hands.
    if (place != 6) return;
    // Place 4's packet, read through the list's handle.
    const ItemList* l = Game_ToHostAs<ItemList>(Get_object_data(s->header.parent, 214, kSource));
    // Place 4 is the fourth packet: 742 + 3 x 6 = 760. The block must therefore have at least 766
    // bytes before the packet is read.
    if (!l || !l->handle || MEM_GetBlockSize(l->handle) < PLACE_4_OFFSET + sizeof(ItemPacket)) return;
    const uint32_t handle = l->handle;
    ItemPacket hand{};
    if (const uint32_t block = MEM_ClaimPointer(handle)) {
        std::memcpy(&hand, Game_ToHost(block + PLACE_4_OFFSET), sizeof hand);
        MEM_ReleasePointer(handle);
    }
    bool two_handed = false;
    {
        item_claims::Item item(Game_ToGame(&hand));
        two_handed = item && item->hands == 2;
    }
    if (two_handed) GFX_PutMaskedBlock(Current_OPM, x, y, 16, 16, Game_ToGame(Two_handed_marker.data()));
}

uint32_t Body_slot_left_click(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return 0;
    // The item is taken only when the tracking reports a completed click; otherwise it stays in
    // its place.
    if (!Track_left_click(slot)) return 0;
    const ItemSlot* s = slot_at(slot);
    if (!s) return 0;
    const uint16_t place = s->number;
    if (!Take_item_from_slot(Inventory_data_handle, place, 1, Game_ToGame(&DragSlot))) return 0;
    // The whole list is drawn, not just this slot, because place 6 depends on place 4: lifting a
    // two-handed item must also clear the marker there.
    Execute_method(Body_list_handle, UI_DRAW, 0);
    Start_item_drag(DRAG_BODY_ITEM, slot, place);
    return 0;
}

// Serves the list and its slots alike. The place follows from the item, not from the object hit,
// so a drop anywhere on the picture equips it.
uint32_t Drop_on_body(uint32_t object, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    if (Track_left_click(object)) Equip_dragged_item(object, cell ? *cell : 0);
    return 0;
}

uint32_t Check_item_drop(uint32_t, uint32_t data, uint32_t) {
    const DragRecord* r = record_of(data);
    // Relies on the item kinds being consecutive, 1 to 4; gold, food and formation tiles lie above
    // and are refused.
    return r && r->kind >= DRAG_BODY_ITEM && r->kind <= DRAG_LOOT_ITEM ? 1 : 0;
}

// Tries a free place first and turns to an exchange only when there is none. Both parameters are
// ignored: the item comes from DragSlot and the wearer is the member shown, which lets
// Return_dragged_item use the same path.
void Equip_dragged_item(uint32_t, uint32_t) {
    ItemData item{};
    {
        item_claims::Item data(Game_ToGame(&DragSlot));
        if (!data) return;
        // The item data is copied so that the claim ends before the flight, the slot changes and
        // the redraws.
        item = *data.operator->();
    }
    const uint32_t character = Inventory_data_handle;
    // Place 3 exists only for race 1: elsewhere no slot would show the item.
    // A place past the hands (11-33) would name a backpack slot.
    if (item.body_place == 0 || item.body_place > BODY_PLACE_EITHER_HAND ||
        (item.body_place == 3 && Get_character_race(character) != 1)) {
        Show_system_message(TEXT_CANNOT_BE_WORN);
        return;
    }
    const uint16_t free_place = Find_body_slot_for_item(Game_ToGame(&item));
    if (free_place != NO_BODY_SLOT) {
        // The sprite flies before the put, while DragSlot still holds the item; the redraw then
        // shows it in its place.
        Move_drag_image_to_inventory_slot(free_place);
        if (!Put_item_into_slot(character, free_place, 1, Game_ToGame(&DragSlot))) return;
        Execute_method(Body_list_handle, UI_DRAW, 0);
        // Only one unit is worn. A single item ends the drag; of three carried, two remain and the
        // image is built again for them.
        if (carried_nothing()) End_item_drag();
        else Rebuild_drag_sprite();
        return;
    }
    // After an exchange DragSlot has to hold the worn item. With two units carried one would be
    // left over, and DragSlot has room for one packet only, so the drop does nothing.
    if (DragSlot.quantity != 1) return;
    // An item for either hand trades with place 4 when no hand is free; others trade with their
    // own place.
    const uint16_t target = item.body_place == BODY_PLACE_EITHER_HAND ? 4 : item.body_place;
    ItemPacket worn{};
    // The worn item leaves first because the place has to be empty for the carried one. If it
    // cannot be taken, nothing has changed yet.
    if (!Take_item_from_slot(character, target, 1, Game_ToGame(&worn))) return;
    Move_drag_image_to_inventory_slot(target);
    if (Put_item_into_slot(character, target, 1, Game_ToGame(&DragSlot))) {
        Execute_method(Body_list_handle, UI_DRAW, 0);
        // The put has just emptied DragSlot, so overwriting it here loses nothing.
        DragSlot = worn;
        Rebuild_drag_sprite();
        const uint32_t source = Body_list_handle ? Find_item_slot(Body_list_handle, target) : 0;
        // The drag's origin now becomes this place and member, as the item on the mouse came from
        // here. The old origin belonged to the item just put on.
        Drag_source_member = Inventory_member;
        Drag_source_index = target;
        // Start_drag alone is enough: the sprite and the pointer of the running drag stay, and
        // only the record is renewed. The kind becomes a body item even if the first one came from
        // a chest or the backpack.
        Start_drag(DRAG_BODY_ITEM, Game_RoutineId(&Return_dragged_item), source, 0);
        return;
    }
    // The carried item could not be put on, so the worn one goes back; the other is still in
    // DragSlot and the drag goes on. Only when this fails too are the error and write_back needed.
    if (!Put_item_into_slot(character, target, 1, Game_ToGame(&worn))) {
        Push_game_error(GAME_ERR_SWAP_BACK, kBodySwapLine, kSource);
        write_back(target, worn);
    }
}

// ---- Backpack -------------------------------------------------------------------------------------

uint32_t Backpack_slot_left_click(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return 0;
    if (!Track_left_click(slot)) return 0;
    int32_t amount = 1;
    // A single item is picked up without a question. For a stack the requester runs from 0 to its
    // quantity, and 0 or a negative answer cancels with nothing taken.
    if (p.quantity > 1) {
        uint16_t first_picture = 0;
        {
            item_claims::Item item(Game_ToGame(&p));
            if (item) first_picture = item->first_picture;
        }
        amount = Input_amount(1, 0, p.quantity, System_text_address(TEXT_HOW_MANY), 16, 16, Item_graphics_handle,
                              uint32_t(first_picture) * ITEM_PICTURE_SIZE);
    }
    if (amount <= 0) return 0;
    const ItemSlot* s = slot_at(slot);
    if (!s) return 0;
    // Slot objects count from 1 within the backpack, while the inventory counts the nine body
    // places first: slot 2 here is 11 there.
    if (Take_item_from_slot(Inventory_data_handle, uint16_t(s->number + BODY_PLACES), uint16_t(amount),
                            Game_ToGame(&DragSlot)))
        Start_backpack_item_drag(slot, uint16_t(amount));
    return 0;
}

uint32_t Backpack_slot_double_click(uint32_t slot, uint32_t, uint32_t) {
    const ItemPacket p = slot_packet(slot);
    if (Item_packet_is_empty(Game_ToGame(&p))) return 0;
    if (!Track_left_click(slot)) return 0;
    const ItemSlot* s = slot_at(slot);
    // Takes the full quantity without asking, unlike the single click.
    if (s && Take_item_from_slot(Inventory_data_handle, uint16_t(s->number + BODY_PLACES), p.quantity,
                                 Game_ToGame(&DragSlot)))
        Start_backpack_item_drag(slot, p.quantity);
    return 0;
}

void Start_backpack_item_drag(uint32_t slot, uint16_t amount) {
    const ItemSlot* s = slot_at(slot);
    if (amount == 0 || !s) return;
    const uint16_t handle = s->header.handle, number = s->number;
    // The slot is drawn after the take, so it shows the remainder before the drag image appears.
    // Backpack slots do not depend on each other, so this one is enough.
    Execute_method(handle, UI_DRAW, 0);
    Start_item_drag(DRAG_BACKPACK_ITEM, slot, uint16_t(number + BODY_PLACES));
}

uint32_t Drop_on_backpack_slot(uint32_t slot, uint32_t data, uint32_t) {
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, sizeof(uint32_t)));
    if (Track_left_click(slot)) Put_dragged_item_into_backpack(slot, cell ? *cell : 0);
    return 0;
}

// Three outcomes: an empty slot takes everything, the same stackable item is filled up, and
// anything else is exchanged. An item that does not stack is exchanged even with its own kind.
void Put_dragged_item_into_backpack(uint32_t slot, uint32_t) {
    const ItemSlot* s = slot_at(slot);
    if (!s || carried_nothing()) return;
    const uint16_t handle = s->header.handle, k = s->number;
    const uint16_t target = uint16_t(k + BODY_PLACES);
    const uint32_t character = Inventory_data_handle;
    const ItemPacket there = slot_packet(slot);
    bool stacks = false;
    if (!Item_packet_is_empty(Game_ToGame(&there)) && there.item == DragSlot.item) {
        item_claims::Item item(Game_ToGame(&there));
        stacks = item && (item->flags & ITEM_FLAG_STACKABLE);
    }
    if (Item_packet_is_empty(Game_ToGame(&there)) || stacks) {
        // A full stack takes nothing, and the carried items stay on the mouse.
        if (stacks && there.quantity >= MAX_STACK) return;
        // With 95 in the slot and 10 carried, min(10, 99 - 95) = 4 units go in and 6 stay in
        // DragSlot, so the drag goes on.
        const uint16_t amount = stacks ? uint16_t(std::min<int>(DragSlot.quantity, MAX_STACK - there.quantity))
                                       : DragSlot.quantity;
        Move_drag_image_to_inventory_slot(target);
        // A refused put leaves before any redraw, and the drag continues with what DragSlot holds.
        if (!Put_item_into_slot(character, target, amount, Game_ToGame(&DragSlot))) return;
        Execute_method(handle, UI_DRAW, 0);
        if (carried_nothing()) End_item_drag();
        else Rebuild_drag_sprite();
        return;
    }
    // An exchange: the packet's whole stack is carried on from this slot. A
    // slot takes 99: more carried would not fit, and the rest would be lost.
    if (DragSlot.quantity > MAX_STACK) return;
    ItemPacket old{};
    // The whole stack has to leave, since a different item can only go into an empty slot.
    if (!Take_item_from_slot(character, target, there.quantity, Game_ToGame(&old))) return;
    Move_drag_image_to_inventory_slot(target);
    if (Put_item_into_slot(character, target, DragSlot.quantity, Game_ToGame(&DragSlot))) {
        Execute_method(handle, UI_DRAW, 0);
        DragSlot = old;
        Rebuild_drag_sprite();
        // The list is searched by its own number k, whereas Drag_source_index takes the inventory
        // slot: k = 2 goes with target 11.
        const uint32_t source = Backpack_list_handle ? Find_item_slot(Backpack_list_handle, k) : 0;
        Drag_source_member = Inventory_member;
        Drag_source_index = target;
        // The kind becomes a backpack item whatever was carried before, so a right click sends the
        // exchanged stack through this function and not to the body.
        Start_drag(DRAG_BACKPACK_ITEM, Game_RoutineId(&Return_dragged_item), source, 0);
        return;
    }
    // Undoes the take when the carried packet was refused, so that the slot holds its old stack
    // again and DragSlot keeps the drag's items. write_back is the last resort for a stack that
    // has no place at this point.
    if (!Put_item_into_slot(character, target, old.quantity, Game_ToGame(&old))) {
        Push_game_error(GAME_ERR_SWAP_BACK, kBackpackSwapLine, kSource);
        write_back(target, old);
    }
}
