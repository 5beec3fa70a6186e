// Map display hook, map music and party arrival; see map_display.h.
#include "src/map/map_display.h"

#include "src/game_state.h"
#include "src/map/icon_data.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/map_standin_i51b.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/sound.h"
#include "src/ui/ui_services.h"

// Music numbers without a row below have song 0 and ambient 0.
const uint16_t SongTable[2][MUSIC_NUMBERS] = {
    // Songs.
    {/*  1 */ 1, 2, 3, 4, 0, 0, 0, 0, 0, 0,
     /* 11 */ 0, 0, 0, 0, 0, 0, 17, 18, 19, 20,
     /* 21 */ 0, 0, 4, 24, 25, 0, 27, 0, 0, 0,
     /* 31 */ 0, 0, 0, 0, 35, 0, 37, 38, 18, 40,
     /* 41 */ 41, 42, 3, 38, 41, 41, 20, 41, 37, 1,
     /* 51 */ 24, 19, 24, 39, 23, 43, 44, 45, 0},
    // Ambient tracks.
    {/*  1 */ 15, 6, 34, 5, 0, 0, 0, 0, 0, 0,
     /* 11 */ 0, 0, 0, 0, 0, 0, 7, 14, 31, 5,
     /* 21 */ 0, 0, 22, 31, 8, 0, 11, 0, 0, 0,
     /* 31 */ 0, 0, 0, 0, 21, 0, 15, 34, 14, 36,
     /* 41 */ 10, 12, 9, 9, 13, 16, 22, 28, 29, 29,
     /* 51 */ 32, 32, 33, 5, 12, 0, 0, 0, 0},
};

namespace {
constexpr uint16_t kTriggerNormal = 0;
constexpr uint16_t kNoNpc = 0xFFFF;
}  // namespace

void Update_map_display() {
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
    Trigger_map_event(x, y, kTriggerNormal, kNoNpc, 0);
    if (MapInfo.is_3d || !big_figures) return;
    // The big party figure covers the square to the right as well, unless
    // the first event moved the party on.
    if (GameState.x != x || GameState.y != y || GameState.map != map) return;
    if (!Character_can_act(ActiveMemberHandle)) return;
    Trigger_map_event(uint16_t(x + 1), y, kTriggerNormal, kNoNpc, 0);
}
