// Map display hook, map music and party arrival; see map_display.h.
#include "src/map/map_display.h"

#include "src/game_state.h"
#include "src/map/icon_data.h"
#include "src/map/lab_data.h"
#include "src/map/map3d.h"
#include "src/map/map.h"
#include "src/map/2d_map.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/map/npc_slots.h"
#include "src/map/map_gadgets.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"

namespace {
constexpr uint16_t kTriggerNormal = 0;
constexpr uint16_t kNoNpc = 0xFFFF;
}  // namespace

void Update_map_display(uint32_t) {
    if (MapInfo.is_3d) Update_3D_map_display();
    else Update_2D_map_view();
}

void Finish_map_display() {
    Free_special_item_graphics();
    Pop_mouse_pointer();
}

void Play_song(uint16_t n) {
    if (n == 0 || n > MUSIC_NUMBERS) return;
    Start_song(SongTable[0][n - 1]);
    Play_ambient(SongTable[1][n - 1]);
}

void Handle_party_arrival() {
    if (MapInfo.is_3d) Check_automap_location_visit();
    Trigger_party_square_events();
}

void Trigger_party_square_events() {
    const uint16_t x = GameState.x, y = GameState.y, map = GameState.map;
    Trigger_map_event(x, y, kNoNpc, kTriggerNormal, 0);
    if (MapInfo.is_3d || !big_figures) return;
    // The big party figure covers the square to the right as well, unless
    // the first event moved the party on.
    if (GameState.x != x || GameState.y != y || GameState.map != map) return;
    if (!Character_can_act(ActiveMemberHandle)) return;
    Trigger_map_event(uint16_t(x + 1), y, kNoNpc, kTriggerNormal, 0);
}
