// The options window.
#include "src/options_window.h"

#include <iterator>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/gametext.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "src/ui/buttons.h"
#include "src/ui/highlight.h"
#include "src/ui/inputnr.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/statarea.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "zk/blev.h"
#include "zk/text.h"

// Shows five game settings as sliders and, as the window closes, writes them to SETUP.INI and puts
// them into effect. OptionsValues is the working copy: it is filled from the live settings at
// opening, changed through the sliders and read back at exit. One index runs through this array,
// the settings table, the sliders and both switch functions, so their order must agree. The
// window's key method also follows a hidden word that turns on debug mode.
uint32_t OptionsValues[OPTIONS_SETTINGS];
uint16_t HiddenWordPosition = 0;

namespace {

constexpr char kHiddenWord[] = "QUIDNEP";  // compared in small letters
// The closing zero is not counted, so the length is 7.
constexpr uint16_t kHiddenWordLength = sizeof kHiddenWord - 1;
constexpr uint16_t kExitText = 64, kExitDescription = 695;
constexpr uint16_t kLabelInk = 1;  // the settings' labels, whatever the menu left

struct Setting {
    uint16_t label;
    int32_t minimum, maximum;
    const char* key;
};
// A row's place is its index k: row 2 belongs to case 2 of current_value and put_into_effect and
// to OptionsValues[2]. Moving a row means changing both switches as well.
constexpr Setting kSettings[OPTIONS_SETTINGS] = {
    {741, 0, 127, "MIDI_VOLUME"},
    {742, 0, 127, "DIGI_VOLUME"},
    {743, 0, 100, "3D_WINDOW_SIZE"},
    {415, 1, 5, "COMBAT_DETAIL_LEVEL"},
    {416, 1, 50, "COMBAT_MESSAGE_SPEED"},
};

uint32_t current_value(int k) {
    switch (k) {
    case 0: return SoundState.music_volume;
    case 1: return SoundState.effects_volume;
    case 2: return Window_3D_size;
    case 3: return Combat_detail_level;
    default: return Combat_message_speed;
    }
}

void put_into_effect(int k, uint32_t value) {
    // Narrowing to 16 bits loses nothing within the table's limits, the highest of which is 127.
    const uint16_t v = uint16_t(value);
    switch (k) {
    case 0: Set_music_volume(v); break;
    case 1: Set_effects_volume(v); break;
    case 2: Window_3D_size = v; break;
    case 3: Combat_detail_level = v; break;
    default: Combat_message_speed = v; break;
    }
}

UiClass g_class;
UiMethodEntry g_methods[10];
SliderInit g_sliders[OPTIONS_SETTINGS];
uint32_t g_exit_label;
ButtonRecord g_exit_button;
char g_value_text[10];
// Set when SETUP.INI did not take a setting as the window closed.
bool g_not_written = false;

}  // namespace

uint32_t Options_window_class() {
    // Class, sliders and button are set up once. The sliders hold the addresses of the
    // OptionsValues cells, so a later opening needs new values but no new records.
    if (!g_class.methods) {
        const uint32_t close = Game_RoutineId(&Close_window);
        const UiMethodEntry rows[] = {
            {UI_INIT, Game_RoutineId(&Init_options_window)},
            {UI_EXIT, Game_RoutineId(&Exit_options_window)},
            {UI_DRAW, Game_RoutineId(&Draw_options_window)},
            {UI_UPDATE, Game_RoutineId(&Update_window)},
            {UI_CLOSE, close},
            {UI_RIGHT_CLICK, close},
            {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)},
            {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)},
            {UI_KEY, Game_RoutineId(&Handle_options_key)},
            {0, 0},
        };
        static_assert(sizeof rows == sizeof g_methods);
        for (size_t i = 0; i < std::size(rows); i++) g_methods[i] = rows[i];
        g_class = UiClass{UI_OBJECT_WINDOW, sizeof(WindowObject), Game_ToGame(g_methods)};
        for (int k = 0; k < OPTIONS_SETTINGS; k++)
            g_sliders[k] = SliderInit{Game_ToGame(&OptionsValues[k]), kSettings[k].minimum, kSettings[k].maximum, 0, 0};
        g_exit_button = ButtonRecord{BUTTON_TEXT, BUTTON_PUSH, 0, kExitDescription, Game_ToGame(&g_exit_label),
                                     Game_RoutineId(&Close_options_window)};
    }
    return Game_ToGame(&g_class);
}

void Open_options_window(uint32_t, uint32_t) {
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t h = Add_object(0, Options_window_class(), 0, int16_t((Screen_width - OPTIONS_WIDTH) / 2),
                                  int16_t((Status_area_top - OPTIONS_HEIGHT) / 2), OPTIONS_WIDTH, OPTIONS_HEIGHT);
    Execute_method(h, UI_DRAW, 0);
    // Cleared before the wait, because the exit method sets it while the window closes; it is read
    // once the wait is over.
    g_not_written = false;
    Wait_for_object(h);
    // Once for all five settings, over the menu again.
    if (g_not_written) Show_setup_ini_failure(OPTIONS_TEXT_NOT_WRITTEN);
    g_not_written = false;
}

uint32_t Init_options_window(uint32_t window, uint32_t, uint32_t) {
    // The handle is saved before the window is opened and children are added, since it stays valid
    // when the object moves in the pool and the pointer may not.
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Open_window(window);
    // The cells are filled before the sliders over them exist, so that the sliders start from the
    // current settings.
    for (int k = 0; k < OPTIONS_SETTINGS; k++) OptionsValues[k] = current_value(k);
    for (int k = 0; k < OPTIONS_SETTINGS; k++)
        Add_object(h, Slider_class(), Game_ToGame(&g_sliders[k]), 15, int16_t(22 + 27 * k), 140, 12);
    // The button record holds the address of this variable, not the text itself, so it is filled
    // before the button is added.
    g_exit_label = SystemTextTable[kExitText];
    // The window may have moved in the pool while its children were made.
    const UiObject* w = UI_Object(h);
    const uint16_t width = w ? w->width : OPTIONS_WIDTH;
    Add_object(h, Button_class(), Game_ToGame(&g_exit_button), int16_t((width - 50) / 2), 152, 50, 11);
    return 0;
}

uint32_t Draw_options_window(uint32_t window, uint32_t, uint32_t) {
    const uint16_t h = Game_ToHostAs<UiObject>(window)->handle;
    Draw_window(window);
    const uint32_t map = Game_ToGame(&Game_ToHostAs<WindowObject>(window)->drawing_map);
    TEXT_SetDefaultInk(kLabelInk);
    for (int k = 0; k < OPTIONS_SETTINGS; k++)
        TEXT_PrintCentred(map, 15, int16_t(12 + 27 * k), 140, SystemTextTable[kSettings[k].label]);
    Execute_child_methods(h, UI_DRAW, 0);
    return 0;
}

// A failed write is only noted, and the loop goes on, so one bad key does not keep the others from
// being stored. Exit_window comes last, after the values have been dealt with.
uint32_t Exit_options_window(uint32_t window, uint32_t data, uint32_t entry) {
    for (int k = 0; k < OPTIONS_SETTINGS; k++) {
        Game_snprintf(Game_ToGame(g_value_text), sizeof g_value_text, "%u", unsigned(OptionsValues[k]));
        Change_data_directory(0);
        if (!Write_setup_value("VELMOR", kSettings[k].key, g_value_text)) g_not_written = true;
        // In effect whether or not SETUP.INI took it.
        put_into_effect(k, OptionsValues[k]);
    }
    return Exit_window(window, data, entry);
}

void Close_options_window(uint32_t button) {
    // The button's parent is the options window. Nothing is stored here; that is left to the
    // window's exit method.
    Delete_object(Game_ToHostAs<UiObject>(button)->parent);
}

uint32_t Handle_options_key(uint32_t, uint32_t data, uint32_t) {
    // With debug mode already on there is no word to follow, and 0 is returned instead of 1.
    if (DebugMode) return 0;
    // The data reaches the event in two steps: it is the address of a cell that holds the event's
    // address. Both are checked, and a missing event counts as a wrong key.
    const auto* cell = static_cast<const uint32_t*>(Game_ToHostChecked(data, 4));
    const auto* event = cell ? static_cast<const InputEvent*>(Game_ToHostChecked(*cell, sizeof(InputEvent))) : nullptr;
    // Takes the letter expected next; after four correct keys the position is 4 and N is due. The
    // test keeps the index inside the word.
    char c = kHiddenWord[HiddenWordPosition < kHiddenWordLength ? HiddenWordPosition : 0];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (event && (event->key & 0xFFFF) == uint32_t(uint8_t(c))) {
        if (++HiddenWordPosition == kHiddenWordLength) {
            DebugMode = 1;
            Fade_to_white();
            Fade_from_white();
        }
        return 1;
    }
    // A wrong key starts the word over and is not itself tried as the first letter.
    HiddenWordPosition = 0;
    return 1;
}
