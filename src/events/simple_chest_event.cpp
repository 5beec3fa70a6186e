// The Simple chest event; see simple_chest_event.h.
#include "src/events/simple_chest_event.h"

#include <cstdint>

#include "platform/gamemem.h"
#include "src/event_chains.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/item_actions.h"
#include "src/item_icons.h"
#include "src/itmlogic.h"
#include "src/map/2d_map.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/refresh.h"
#include "zk/dsa.h"
#include "zk/opm.h"

namespace {

const char kSource[] = "src\\events";
constexpr uint8_t CHEST_ITEM = 0, CHEST_GOLD = 1, CHEST_FOOD = 2;
constexpr int16_t kIcon = 16;

// The centre of the member's status-area portrait, as the icon's top left;
// false when the member has no portrait object.
bool portrait_centre(uint16_t member, int16_t* x, int16_t* y) {
    const uint32_t object = Get_object_data(Status_member_handles[member - 1], 2411, kSource);
    const auto* o = object ? static_cast<const UiObject*>(Game_ToHostChecked(object, sizeof(UiObject))) : nullptr;
    if (!o) return false;
    *x = int16_t(o->x + (int16_t(o->width) - kIcon) / 2);
    *y = int16_t(o->y + (int16_t(o->height) - kIcon) / 2);
    return true;
}

}  // namespace

void Simple_chest_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const EventBlock b = ctx->block;
    int16_t sx = int16_t((int16_t(Screen_width) - kIcon) / 2), sy = int16_t((int16_t(Status_area_top) - kIcon) / 2);
    const bool buffered = ctx->source == EVENT_SOURCE_MAP && MapInfo.loaded && !MapInfo.is_3d;
    if (buffered) {
        // Buffered: the view is drawn into the screen, under the flight. The
        // view's own display maps, which the map's frame may have marked for
        // copying before this chain ran, would be copied over the screen at
        // the flight's first refresh and hide the icon: the screen holds
        // their picture now, so nothing of them is due.
        view_direct_opm = DSA_Screen.map;
        Refresh_2D_map_display();
        for (OPM& m : view_scroll_buffer.view_maps) m.flags &= ~(OPM_FLAG_CHANGED | OPM_FLAG_REPEAT);
        Convert_square_to_view_pixels(ctx->map.x, ctx->map.y, &sx, &sy);
    }
    const uint16_t active = PartyList[0];
    int16_t ex = sx, ey = sy;
    portrait_centre(Party_member_present(active) ? active : 1, &ex, &ey);
    switch (b.byte1) {
    case CHEST_ITEM: {
        ItemPacket packet{};
        const uint32_t p = Game_ToGame(&packet);
        Build_item_packet(p, b.word6, b.word8);
        Draw_item_icon(p, sx, sy, ex, ey);
        Put_item_into_slot(ActiveMemberHandle, 0, packet.quantity, p);
        break;
    }
    case CHEST_GOLD:
        Draw_gold_icon(sx, sy, ex, ey);
        Set_party_gold(Get_party_gold() + b.word8);
        break;
    case CHEST_FOOD:
        Draw_food_icon(sx, sy, ex, ey);
        Set_party_food(Get_party_food() + b.word8);
        break;
    default: break;
    }
    if (buffered) {
        view_direct_opm = 0;
        Refresh_2D_map_display();
        Refresh_display();
    }
    ctx->flags |= EVENT_FLAG_RESULT;
}
