// Resting; see resting.h.
#include "src/resting.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/party_light.h"
#include "src/party_logic.h"
#include "src/places.h"
#include "src/prtlogic.h"
#include "src/statarea.h"
#include "src/ui/control.h"
#include "src/ui/pictures.h"
#include "src/ui/popup.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "zk/opm.h"

uint16_t Rest_kind = REST_IN_OPEN;

ActionRecord RestAction = {0, ACTOR_NONE, 0, REST_ACTION, 0, 0, Game_RoutineId(&Start_sleep_module), 0, 0};

ModuleRecord SleepModule = {MODULE_MODAL, 0, 0, SLEEP_MODULE_KIND, 0, Game_RoutineId(&Init_sleep), 0, 0, 0, 0};

namespace {

constexpr uint16_t kScreenWidth = 360;
constexpr uint16_t kDayFrom = 4, kDayTo = 18, kWakingHour = 7, kDayHours = 8;
constexpr uint16_t kLifeAttribute = 4, kSpellAttribute = 7;

// Under the picture, the area above the status area: the status area keeps
// its member strips, which are drawn again only when they change.
void show_background() {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, kScreenWidth, Status_area_top, 0,
                   0);
}

// Once the party wakes, the whole screen: a picture taller than the map
// area reaches into the status band, where the back buffer holds the bare
// panel, so the status area is drawn again over it.
void show_whole_background() {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, kScreenWidth, Screen_height, 0, 0);
    if (Object_exists(Status_area_handle)) Execute_method(Status_area_handle, UI_DRAW, 0);
}

int32_t recovery(int32_t maximum, uint16_t percentage, uint16_t attribute) {
    const int32_t p = maximum * percentage;
    return (p < 100 ? 1 : p / 100) + int16_t(attribute) / 15;
}

bool sleeps_by_day(uint16_t hour, uint16_t map_kind) {
    return map_kind == 1 || (hour >= kDayFrom && hour <= kDayTo);
}

}  // namespace

uint16_t Rest_hours(uint16_t hour, uint16_t map_kind) {
    // A saved game may hold any hour; past the day it would wrap the count.
    hour %= 24;
    if (sleeps_by_day(hour, map_kind)) return kDayHours;
    return hour < kDayFrom ? uint16_t(kWakingHour - hour) : uint16_t(24 - hour + kWakingHour);
}

void Start_rest(uint16_t kind) {
    Rest_kind = kind;
    Perform_action(Game_ToGame(&RestAction));
}

uint16_t Start_sleep_module(uint32_t) {
    Remove_module_screen();
    Push_module(Game_ToGame(&SleepModule));
    Build_module_screen();
    return 1;
}

void Recover_party_points(uint16_t member, uint16_t percentage) {
    if (!Party_member_present(member)) return;
    const uint32_t c = Member_character_data(member);
    // A large maximum at a high inn percentage gains more than a 16-bit
    // amount holds; healing stops at the maximum anyway.
    const int32_t life = recovery(int16_t(Get_max_life_points(c)), percentage, Get_attribute(c, kLifeAttribute));
    Heal_party_member(member, int16_t(std::min<int32_t>(life, INT16_MAX)));
    if (Get_character_spell_classes(c) == 0) return;
    const int32_t s = Get_spell_points(c);
    const int32_t gain = recovery(Get_max_spell_points(c), percentage, Get_attribute(c, kSpellAttribute));
    Set_spell_points(c, int16_t(std::min<int32_t>(s + gain, INT16_MAX)));
}

void Init_sleep(uint32_t) {
    Load_picture(SLEEP_PICTURE);
    show_background();
    // Centred in the screen's height, below the one-line text window that
    // tells how the party sleeps.
    Show_picture(Game_ToGame(&Screen_OPM), 0, 0, kScreenWidth, Screen_height);
    Refresh_display();

    for (uint16_t m = 1; m <= 6; m++)
        if (Party_member_present(m)) Cure_exhaustion(m);

    const uint16_t hours = Rest_hours(GameState.hour, MapInfo.environment);
    const bool by_day = sleeps_by_day(uint16_t(GameState.hour % 24), MapInfo.environment);
    Show_narration_window(System_text_address(by_day ? REST_TEXT_DAY : REST_TEXT_NIGHT));
    Apply_disease();

    int32_t food = Get_party_food();
    for (uint16_t m = 1; m <= 6; m++) {
        if (!Party_member_present(m)) continue;
        if (Rest_kind != REST_IN_OPEN) {
            Recover_party_points(m, PlaceParameters.parameter);
        } else if (food < REST_RATIONS) {
            Text_subject = Member_character_data(m);
            Show_narration_window(System_text_address(REST_TEXT_HUNGRY));
        } else {
            food -= REST_RATIONS;
            Recover_party_points(m, REST_OPEN_RECOVERY);
        }
    }
    Set_party_food(food);

    // The passing hours count as rest: the clock does not add them up.
    GameState.hours_without_rest = 0;
    Resting_flag = 1;
    Pass_hours(hours);
    GameState.hours_without_rest = 0;

    show_whole_background();
    Refresh_display();
    Free_picture();
    Pop_module();
}
