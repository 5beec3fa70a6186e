// The game run and its main loop.
#include "src/game.h"

#include <cmath>
#include <cstdlib>

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/experience_table.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/game_state_files.h"
#include "src/gametext.h"
#include "src/main_program.h"
#include "src/mainmenu.h"
#include "src/map/map.h"
#include "src/memory_setup.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/saveload.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/colours.h"
#include "src/ui/interface.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "zk/error.h"
#include "zk/mem.h"

uint16_t Quit_flag = 0;
uint16_t Restart_flag = 0;
uint16_t Saved_game_to_load = 0;
uint16_t First_pass_flag = 0;
uint16_t Window_3D_size = 100;
uint16_t Combat_detail_level = 3;
uint16_t Combat_message_speed = 10;
uint16_t Root_object_handle = 0;
CirclePoint CirclePointTable[CIRCLE_POINTS];

namespace {

const char kSection[] = "VELMOR";

// SETUP.INI [VELMOR] key as a signed number; the default when the key is
// missing. A hand-edited "-5" stays below every range (it is not taken as
// 65531), and a number too long for a long stays at the long's end.
long setup_number(const char* key, long fallback) {
    char value[10];
    if (!Read_setup_value(kSection, key, value, sizeof value)) return fallback;
    return std::strtol(value, nullptr, 10);
}

uint16_t clamp(long v, uint16_t low, uint16_t high) {
    return static_cast<uint16_t>(v < low ? low : v > high ? high : v);
}

void clear_palette_blend() { Set_palette_blend(0, 0, 0, 0, 0, 0); }

// The end of the run after the sound module started.
void end_run() {
    Exit_sound();
    Exit_screens();
}

// Step 8: the interface of one game played. 0 when the system texts failed.
bool set_up_interface() {
    Root_object_handle = Start_interface(Game_ToGame(&Screen_OPM));
    if (!Init_system_texts()) return false;
    Init_status_area();
    return true;
}

enum class GameStart { ready, failed, load_failed };

// Step 10 up to the map entry.
GameStart start_game() {
    Game_over_flag = 0;
    if (!Init_game_state()) return GameStart::failed;
    if (!Start_game(Saved_game_to_load, 0)) {
        if (Saved_game_to_load == 0) return GameStart::failed;
        // A saved game that cannot be read leaves no game to play; give back
        // what this game took and let the player choose again.
        Free_party_data();
        Exit_game_state();
        restoring_saved_game = 0;
        return GameStart::load_failed;
    }
    // The flag that brought the game here is cleared before the new-game
    // action: while it is set every chain stops after its first block, so
    // a chain answering the action could never show anything.
    Restart_flag = 0;
    if (Saved_game_to_load == 0) {
        ActionRecord new_game{};
        new_game.action_type = NEW_GAME_ACTION;
        Perform_action(Game_ToGame(&new_game));
    }
    return GameStart::ready;
}

void main_loop() {
    for (;;) {
        if (Quit_flag || Restart_flag) return;
        Run_module_step();
        if (Quit_flag || Restart_flag) return;
        Refresh_display();
        if (Quit_flag || Restart_flag) return;
        Handle_input();
    }
}

void leave_game() {
    Leave_map();
    Free_party_data();
    Exit_game_state();
    Exit_system_texts();
    Exit_interface();
    MEM_ClearPersistentMemory();
}

}  // namespace

uint16_t Start_sound() {
    if (!Init_sound()) return 0;
    // The options window's sliders reach 0-127 and show and write back what
    // they are given: a hand-edited volume above that is taken as 127, one
    // below 0 as 0.
    Set_music_volume(clamp(setup_number("MIDI_VOLUME", 127), 0, 127));
    Set_effects_volume(clamp(setup_number("DIGI_VOLUME", 127), 0, 127));
    Resume_sound();
    Enable_ambient_sounds();
    return 1;
}

void Read_game_options() {
    // The options window offers only these ranges; a hand-edited SETUP.INI
    // must not hand the 3D view or combat a value they never expect.
    Window_3D_size = clamp(setup_number("3D_WINDOW_SIZE", 100), 0, 100);
    Combat_detail_level = clamp(setup_number("COMBAT_DETAIL_LEVEL", 3), 1, 5);
    Combat_message_speed = clamp(setup_number("COMBAT_MESSAGE_SPEED", 10), 1, 50);
}

uint16_t Init_game_tables() {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < CIRCLE_POINTS; i++) {
        const double angle = 6.0 * i * pi / 180.0;
        CirclePointTable[i].x = static_cast<uint16_t>(std::trunc(std::sin(angle) * 11.0 + 12.0));
        CirclePointTable[i].y = static_cast<uint16_t>(std::trunc(std::cos(angle) * -11.0 + 12.0));
    }
    Build_experience_level_table();
    return 1;
}

bool Game_is_left() { return Quit_flag || Game_over_flag || Restart_flag; }

void Request_game_exit() {
    Exit_reason = 1;
    Quit_flag = 1;
}

__attribute__((weak)) void Run_game() {
    Reset_object_system();
    if (!Init_screens()) return;
    if (!Start_sound()) {
        Exit_screens();
        return;
    }
    Install_memory_hooks();
    Init_game_tables();
    First_pass_flag = 1;
    Restart_flag = 0;
    Quit_flag = 0;
    restoring_saved_game = 0;
    clear_palette_blend();

    for (;;) {
        if (!set_up_interface()) {
            Restart_flag = 0;
            end_run();
            return;
        }
        if (First_pass_flag) {
            First_pass_flag = 0;
            Read_game_options();
            Current_state_directory = STATE_DIRECTORY_INITIAL;
            Change_data_directory(0);
            const uint16_t errors = ERROR_num_errors;
            if (!Scan_initial_game_files()) {
                Show_error_window(errors);
                Restart_flag = 0;
                end_run();
                return;
            }
            Open_main_menu(0);
            if (Quit_flag) {
                end_run();
                return;
            }
        }
        GameStart started;
        uint16_t errors = ERROR_num_errors;
        while ((started = start_game()) == GameStart::load_failed) {
            // The saved game was checked when it was chosen; a file that
            // changed since is refused here, and the player reads why.
            Show_error_window(errors);
            Open_main_menu(0);
            errors = ERROR_num_errors;
            if (Quit_flag) {
                end_run();
                return;
            }
        }
        if (started == GameStart::failed) {
            Show_error_window(errors);
            Restart_flag = 0;
            end_run();
            return;
        }
        if (!Enter_map()) {
            Show_error_window(errors);
            end_run();
            return;
        }
        restoring_saved_game = 0;
        Handle_input();

        main_loop();
        leave_game();
        if (!Restart_flag) {
            end_run();
            return;
        }
        clear_palette_blend();
    }
}
