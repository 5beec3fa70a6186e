// Item selection.
#include "src/ui/itemsel.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gametext.h"
#include "src/gfx_put.h"
#include "src/itmlogic.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/layers.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {

// Lets the player pick one item from copies of a member's items and returns the slot it came from.
// Select_member_item fills three parallel arrays on its stack (packet copies, refusals, slot
// numbers), opens the window over them and waits. init_window adds an item list whose slots use
// the slot class built here. A click on a slot writes its entry number through the window's result
// address and closes the window. The packets, refusals and result are shared by address, so they
// must outlive the window.
constexpr const char* kSource = "src\\ui\\itemsel";
constexpr int kDarken = 3, kBrighten = 6, kRefused = 10;  // shading tables
constexpr uint16_t kNoChoice = 0xFFFF;

enum class Look { Normal, Pressed, Highlighted };

uint32_t shading(int k) { return Game_ToGame(ShadingTables[k]); }

// The window of a slot: the slot's list's parent.
uint16_t window_of_slot(const ItemSlot& slot, uint16_t line) {
    const UiObject* list = Game_ToHostAs<UiObject>(Get_object_data(slot.header.parent, line, kSource));
    return list ? list->parent : 0;
}

// Climbs from the slot to its list to the window and reads the refusal at number - 1, so slot 1
// reads refusals[0]. A missing window or a number outside 1-33 gives 0, the same answer as for an
// item that may be chosen.
uint16_t refusal_of(const ItemSlot& slot, uint16_t line) {
    const auto* w = Game_ToHostAs<ItemSelectWindow>(Get_object_data(window_of_slot(slot, line), line, kSource));
    if (!w || slot.number < 1 || slot.number > ITEM_SELECT_ENTRIES) return 0;
    return Game_ToHostAs<uint16_t>(w->init.refusals)[slot.number - 1];
}

// The background goes first and the item last, so the shading falls on the ground and not on the
// item's picture. A refused slot gets the refusal tint in place of the normal darkening; a pressed
// box or highlight is laid over that tint.
uint32_t draw_slot(uint32_t object, Look look) {
    const ItemSlot slot = *Game_ToHostAs<ItemSlot>(object);
    const uint16_t refusal = refusal_of(slot, 51);
    const uint32_t map = Current_OPM;
    const int16_t x = slot.header.window_x, y = slot.header.window_y;
    Draw_object_background(object);
    if (refusal) GFX_RecolourBox(map, x, y, 16, 20, shading(kRefused));
    if (look == Look::Normal && !refusal) GFX_RecolourBox(map, x, y, 16, 20, shading(kDarken));
    if (look == Look::Pressed) Draw_pressed_box(map, x, y, 16, 20);
    if (look == Look::Highlighted) GFX_RecolourBox(map, x, y, 16, 20, shading(kBrighten));
    Draw_slot_item(object);
    return 0;
}

uint32_t draw_slot_normal(uint32_t o, uint32_t, uint32_t) { return draw_slot(o, Look::Normal); }
uint32_t draw_slot_pressed(uint32_t o, uint32_t, uint32_t) { return draw_slot(o, Look::Pressed); }
uint32_t draw_slot_highlighted(uint32_t o, uint32_t, uint32_t) { return draw_slot(o, Look::Highlighted); }

uint32_t slot_left_click(uint32_t object, uint32_t, uint32_t) {
    const ItemSlot slot = *Game_ToHostAs<ItemSlot>(object);
    ItemPacket packet{};
    Get_slot_item(object, Game_ToGame(&packet));
    if (Item_packet_is_empty(Game_ToGame(&packet))) return 0;
    const uint16_t refusal = refusal_of(slot, 75);
    if (refusal)
        Execute_method(Status_line_object, UI_SET_VALUE,
                       refusal < SYSTEM_TEXT_COUNT ? SystemTextTable[refusal] : 0);
    // The tracking stands first in the condition so that a refused slot is tracked like the
    // others; the refusal then ends the click with the result unchanged.
    if (!Track_left_click(object) || refusal) return 0;
    const uint16_t window = window_of_slot(slot, 80);
    const auto* w = Game_ToHostAs<ItemSelectWindow>(Get_object_data(window, 81, kSource));
    if (!w) return 0;
    *Game_ToHostAs<uint16_t>(w->init.result) = slot.number;
    // Closing comes after the write because w points into the window object, which must not be
    // used once it is closed.
    Execute_method(window, UI_CLOSE, 0);
    return 0;
}

// The init record is copied into the window, so later methods read it there. The handle and the
// packet address are fetched before Open_window, and w is not used after that call.
uint32_t init_window(uint32_t window, uint32_t data, uint32_t) {
    ItemSelectWindow* w = Game_ToHostAs<ItemSelectWindow>(window);
    w->init = *Game_ToHostAs<ItemSelectInit>(data);
    const uint16_t handle = w->window.header.handle;
    const uint32_t packets = w->init.packets;
    Open_window(window);
    // 11 columns by 3 rows hold the 33 entries exactly. The handle is 0 and the offset field
    // carries the game address of the packet array itself.
    ItemListInit list{0, ITEM_SELECT_ENTRIES, 11, 3, 0, packets, 0, Item_select_slot_class()};
    Add_object(handle, Item_list_class(), Game_ToGame(&list), ITEM_SELECT_LIST_X, ITEM_SELECT_LIST_Y, 0, 0);
    return 0;
}

uint32_t draw_window(uint32_t window, uint32_t, uint32_t) {
    Draw_window(window);
    const ItemSelectWindow w = *Game_ToHostAs<ItemSelectWindow>(window);
    const int16_t h = int16_t(w.window.header.height);
    if (w.init.title) {
        const uint32_t map = window + offsetof(WindowObject, drawing_map);
        // At the window height of 120 the box starts at y 78. The print area is inset by 2 on each
        // side, which turns 189 x 32 into 185 x 28.
        Draw_pressed_box(map, 12, int16_t(h - 42), 189, 32);
        // Print areas are screen positions; the box lies inside the window.
        PrintArea area{int16_t(w.window.header.x + 14), int16_t(w.window.header.y + h - 40), 185, 28};
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_SetDefaultInk(1);
        TEXT_DisplayProcessedText(map, w.init.title, 0);
        TEXT_PopPA();
    }
    Execute_child_methods(w.window.header.handle, UI_DRAW, 0);
    return 0;
}

UiMethodEntry g_window_methods[9];
UiMethodEntry g_slot_methods[9];
UiClass g_window_class, g_slot_class;

}  // namespace

// The tables are filled on the first call, recognised by the class's zero methods field; later
// calls return the same address. The entry {0, 0} ends the method list.
uint32_t Item_select_window_class() {
    if (!g_window_class.methods) {
        g_window_methods[0] = {UI_INIT, Game_RoutineId(&init_window)};
        g_window_methods[1] = {UI_EXIT, Game_RoutineId(&Exit_window)};
        g_window_methods[2] = {UI_DRAW, Game_RoutineId(&draw_window)};
        g_window_methods[3] = {UI_UPDATE, Game_RoutineId(&Update_window)};
        // A right click closes without writing a result, so the caller still finds kNoChoice.
        g_window_methods[4] = {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)};
        g_window_methods[5] = {UI_CLOSE, Game_RoutineId(&Close_window)};
        g_window_methods[6] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_window_methods[7] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
        g_window_methods[8] = {0, 0};
        g_window_class = UiClass{UI_OBJECT_WINDOW, sizeof(ItemSelectWindow), Game_ToGame(g_window_methods)};
    }
    return Game_ToGame(&g_window_class);
}

uint32_t Item_select_slot_class() {
    if (!g_slot_class.methods) {
        g_slot_methods[0] = {UI_INIT, Game_RoutineId(&Init_item_slot)};
        g_slot_methods[1] = {UI_DRAW, Game_RoutineId(&draw_slot_normal)};
        g_slot_methods[2] = {UI_UPDATE, Game_RoutineId(&Update_item_slot)};
        g_slot_methods[3] = {UI_PRESSED, Game_RoutineId(&draw_slot_pressed)};
        g_slot_methods[4] = {UI_HIGHLIGHT, Game_RoutineId(&draw_slot_highlighted)};
        g_slot_methods[5] = {UI_DESCRIBE, Game_RoutineId(&Describe_item_slot)};
        g_slot_methods[6] = {UI_LEFT_CLICK, Game_RoutineId(&slot_left_click)};
        g_slot_methods[7] = {UI_TOUCHED, Game_RoutineId(&Touch_item_slot)};
        g_slot_methods[8] = {0, 0};
        g_slot_class = UiClass{0, sizeof(ItemSlot), Game_ToGame(g_slot_methods)};
    }
    return Game_ToGame(&g_slot_class);
}

uint16_t Select_member_item(uint16_t member, uint32_t title, uint32_t test) {
    if (!Party_member_present(member)) return kNoChoice;
    ItemPacket packets[ITEM_SELECT_ENTRIES];
    uint16_t refusals[ITEM_SELECT_ENTRIES];
    uint16_t slot_numbers[ITEM_SELECT_ENTRIES];
    uint16_t result = kNoChoice;
    // The grid has 33 slots however few items are found, so the entries past n need defined
    // contents.
    std::memset(packets, 0, sizeof packets);
    std::memset(refusals, 0, sizeof refusals);
    std::memset(slot_numbers, 0, sizeof slot_numbers);

    const uint32_t handle = PartyMemberHandles[member - 1].character_data;
    const bool race_one = Get_character_race(handle) == 1;
    ItemTest* fn = Game_RoutinePtr<ItemTest>(test);
    uint16_t n = 0;
    // If the claim fails or the block is too small, n stays 0: the window still opens, with an
    // empty grid, and no entry can be accepted.
    if (const uint32_t character = MEM_ClaimPointer(handle)) {
        if (MEM_GetBlockSize(handle) >= sizeof(CharacterData)) {
            for (uint16_t s = 1; s <= BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT; s++) {
                if (s == 3 && !race_one) continue;
                const uint32_t packet = character + Character_slot_offset(s);
                if (Item_packet_is_empty(packet)) continue;
                // The test gets the packet's address inside the claimed block, not the copy. A
                // refused item is listed all the same.
                refusals[n] = fn ? fn(character, packet) : 0;
                std::memcpy(&packets[n], Game_ToHost(packet), sizeof(ItemPacket));
                // Empty slots leave no gap in the grid, so the way back must be kept. With items
                // in slots 2 and 10 only, slot_numbers starts {2, 10}, and a click on entry 2
                // returns 10.
                slot_numbers[n] = s;
                n++;
            }
        }
        // The block is released before the window opens; from here on only the copies are used.
        MEM_ReleasePointer(handle);
    }

    ItemSelectInit init{title, Game_ToGame(&result), Game_ToGame(refusals), 0, Game_ToGame(packets)};
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t w = Add_object(0, Item_select_window_class(), Game_ToGame(&init),
                                  int16_t((int32_t(Screen_width) - ITEM_SELECT_WIDTH) / 2),
                                  int16_t((int32_t(Screen_height) - ITEM_SELECT_HEIGHT) / 2), ITEM_SELECT_WIDTH,
                                  ITEM_SELECT_HEIGHT);
    Execute_method(w, UI_DRAW, 0);
    Wait_for_object(w);
    // A click result beyond n would name an entry without an item, and 0 would index before the
    // array.
    if (result == kNoChoice || result < 1 || result > n) return kNoChoice;
    return slot_numbers[result - 1];
}
