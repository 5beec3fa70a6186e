// STAND-IN bodies; see inventory_items.h.
#include "src/standins/inventory_items.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/gfx_put.h"
#include "src/invento.h"
#include "src/ui/highlight.h"
#include "src/ui/itemlist.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"
#include "zk/mem.h"

uint32_t Standin_battle_formation_opens = 0;

namespace {

UiMethodEntry g_methods[4];
UiClass g_class = {0, sizeof(ItemList), 0};

uint32_t draw_list(uint32_t object, uint32_t, uint32_t) {
    const UiObject o = *Game_ToHostAs<UiObject>(object);
    Draw_object_background(object);
    const uint32_t block = Full_body_picture_handle ? MEM_ClaimPointer(Full_body_picture_handle) : 0;
    if (block) {
        // Load_full_body_picture keeps only pictures whose pixels are all there.
        GFX_PutMaskedBlock(Current_OPM, o.window_x, o.window_y - 1, Game_ReadU16(Game_ToHost(block)),
                           Game_ReadU16(Game_ToHost(block + 2)), block + FULL_BODY_HEADER);
        MEM_ReleasePointer(Full_body_picture_handle);
    }
    return 0;
}

}  // namespace

uint32_t Body_slot_list_class() {
    if (!g_class.methods) {
        g_methods[0] = UiMethodEntry{UI_DRAW, Game_RoutineId(&draw_list)};
        g_methods[1] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_methods[2] = UiMethodEntry{0, 0};
        g_class.methods = Game_ToGame(g_methods);
    }
    return Game_ToGame(&g_class);
}

uint32_t Backpack_slot_class() { return Item_slot_class(); }

uint32_t Inventory_item_menu() { return 0; }

void Open_battle_formation(uint32_t) { Standin_battle_formation_opens++; }

uint32_t Used_item_character = 0;
uint16_t Used_item_slot = 0;
