// STAND-IN of the loot, merchant, chest and door services; see loot.h.
#include "src/standins/loot.h"

#include "src/event_chains.h"
#include "platform/gamemem.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

StandinPlaceActions Standin_place_actions{};

void Do_place_action() {
    Standin_place_actions.count++;
    if (const EventContext* ctx = Top_event_context()) {
        Standin_place_actions.block = ctx->block;
        Standin_place_actions.flags = ctx->flags;
    }
}

// ---- Gold and food icons, merchant flag ----

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/ui/control.h"
#include "src/ui/highlight.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"

uint16_t Merchant_active = 0;

namespace {

UiMethodEntry g_icon_methods[4];
UiClass g_icon_class = {0, UI_HEADER_SIZE + sizeof(GoldFoodIconRecord), 0};

uint32_t init_icon(uint32_t object, uint32_t data, uint32_t) {
    if (const void* r = Game_ToHostChecked(data, sizeof(GoldFoodIconRecord)))
        std::memcpy(Game_ToHostAs<uint8_t>(object) + UI_HEADER_SIZE, r, sizeof(GoldFoodIconRecord));
    return 0;
}

uint32_t draw_icon(uint32_t object, uint32_t, uint32_t) {
    const UiObject* o = Game_ToHostAs<UiObject>(object);
    Draw_object_background(object);
    Draw_pressed_box(Current_OPM, o->window_x, o->window_y, o->width, o->height);
    return 0;
}

}  // namespace

uint32_t Gold_food_icon_class() {
    if (!g_icon_class.methods) {
        g_icon_methods[0] = UiMethodEntry{UI_INIT, Game_RoutineId(&init_icon)};
        g_icon_methods[1] = UiMethodEntry{UI_DRAW, Game_RoutineId(&draw_icon)};
        g_icon_methods[2] = UiMethodEntry{UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        g_icon_methods[3] = UiMethodEntry{0, 0};
        g_icon_class.methods = Game_ToGame(g_icon_methods);
    }
    return Game_ToGame(&g_icon_class);
}

StandinLeavingGoods Standin_leaving_goods{};

void Collect_leaving_member_goods(uint32_t character) {
    Standin_leaving_goods.count++;
    Standin_leaving_goods.character = character;
    const uint32_t data = MEM_ClaimPointer(character);
    Standin_leaving_goods.gold = data ? Game_ToHostAs<const CharacterData>(data)->gold : 0;
    MEM_ReleasePointer(character);
}
