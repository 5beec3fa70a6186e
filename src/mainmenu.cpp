// The main menu and its load and save windows; see mainmenu.h.
#include "src/mainmenu.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clib_file.h"
#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/smk_player.h"
#include "src/game_errors.h"
#include "src/game.h"
#include "src/gametext.h"
#include "src/main_program.h"
#include "src/memory_setup.h"
#include "src/saveload.h"
#include "src/setup_ini.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/ui/boolreq.h"
#include "src/ui/colours.h"
#include "src/ui/layers.h"
#include "src/ui/pictures.h"
#include "src/ui/refresh.h"
#include "src/ui/selwin.h"
#include "src/ui/textinput.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/dos.h"
#include "zk/dsa.h"
#include "zk/error.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

const MainMenuRequesters Interface_requesters = {&Do_popup_menu_centred, &Ask_yes_no, &Select_from_list, &Input_text};
MainMenuRequesters Main_menu_requesters = Interface_requesters;

uint16_t MainMenuMode = 0;
ModuleRecord MainMenuModule{};
PopupMenuEntry MainMenuEntries[MAIN_MENU_ENTRIES];
PopupMenu MainMenuPopup{};
uint16_t MenuSavedFlag = 0;
uint16_t MenuPictureNumber = MAIN_MENU_FIRST_PICTURE;
uint32_t SavedGameNameList = 0;
uint16_t SavedGameCount = 0;

namespace {

const char kSource[] = "src\\mainmenu";
constexpr uint16_t kViewAreaHeight = 192;
constexpr uint16_t kVersionLineX = 5;
constexpr uint16_t kVersionLineY = kViewAreaHeight - 25;
constexpr uint16_t kVersionInk = 7;
constexpr uint16_t kNamedInk = 1, kFreeInk = 8;
constexpr uint16_t kListEntryWidth = 320, kListEntryHeight = 12;
const char kTemporaryName[] = "Temporary saved game";

// Entry indices of MainMenuEntries.
enum : int { kContinue = 0, kSave = 4, kIntro = 7, kCredits = 8 };

// System texts.
constexpr uint16_t kTitleText = 700, kNoSavedGamesText = 717, kLoadTitleText = 711, kSaveTitleText = 712,
                   kOverwriteText = 713, kNamePromptText = 714, kNewGameQuestion = 715, kFreeSlotText = 716,
                   kQuitQuestion = 710, kQuitUnsavedQuestion = 778;

uint32_t system_text(uint16_t n) {
    return SystemTextTable[n];
}

// The module record and the entry table, filled once (routine ids are
// fixed for the run).
void prepare_records() {
    static bool done = false;
    if (done) return;
    done = true;
    MainMenuModule.kind = MAIN_MENU_KIND;
    MainMenuModule.step = Game_RoutineId(&Run_main_menu_step);
    MainMenuModule.init = Game_RoutineId(&Init_main_menu);
    MainMenuModule.exit = Game_RoutineId(&Exit_main_menu);
    MainMenuModule.build_screen = Game_RoutineId(&Build_main_menu_screen);
    MainMenuModule.remove_screen = Game_RoutineId(&Remove_main_menu_screen);
    struct Row {
        uint16_t label;
        PopupEntryFunction* function;
    };
    static const Row kRows[MAIN_MENU_ENTRIES] = {
        {703, &Continue_from_menu},   {0, nullptr},
        {702, &Start_new_game_from_menu}, {704, &Load_game_from_menu},
        {705, &Save_game_from_menu},  {0, nullptr},
        {706, &Open_options_window},  {707, &Play_intro_from_menu},
        {708, &Play_credits_from_menu}, {0, nullptr},
        {709, &Quit_from_menu},
    };
    for (int i = 0; i < MAIN_MENU_ENTRIES; i++) {
        MainMenuEntries[i] = PopupMenuEntry{};
        if (!kRows[i].function) {
            MainMenuEntries[i].flags = POPUP_SEPARATOR;
            continue;
        }
        MainMenuEntries[i].flags = POPUP_CLOSES;
        MainMenuEntries[i].label = kRows[i].label;
        MainMenuEntries[i].function = Game_RoutineId(kRows[i].function);
    }
    MainMenuPopup.count = MAIN_MENU_ENTRIES;
    MainMenuPopup.prepare = Game_RoutineId(&Prepare_main_menu);
    MainMenuPopup.entries = Game_ToGame(MainMenuEntries);
}

void copy_back_buffer(uint16_t height) {
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), DSA_Screen.map, 0, 0, Screen_width, height, 0, 0);
}

void close_menu() {
    Remove_module_screen();
    Pop_module();
}

// Saves `number`; the menu counts the game as saved only when the file is
// complete. A failure the saver reported is shown (a full disk has shown its
// own text already); either way the older game of that number stays.
bool save_from_menu(uint16_t number, uint32_t name) {
    const uint16_t errors = ERROR_num_errors;
    if (Save_game(number, name)) {
        MenuSavedFlag = 1;
        return true;
    }
    Show_error_window(errors);  // a full disk has shown its own text and stacked nothing
    return false;
}

bool save_temporary_game() {
    return save_from_menu(TEMPORARY_SAVED_GAME, Game_ToGame(kTemporaryName));
}

// What Quit asks after the game in progress could not be kept: that it will
// be lost. Texts without that question ask the first one again.
uint32_t unsaved_quit_question() {
    return system_text(System_text_defined(kQuitUnsavedQuestion) ? kQuitUnsavedQuestion : kQuitQuestion);
}

// Whether saved game `number` can be loaded; when not, the player reads why
// and the menu stays (a running game goes on).
bool saved_game_sound(uint16_t number) {
    const uint16_t errors = ERROR_num_errors;
    if (Check_saved_game(number)) return true;
    Show_error_window(errors);
    return false;
}

// The saved game named by SETUP.INI's SAVED_GAME_NR, or 0 (a new game) when
// the key is missing, not a number 1-100, or names no file.
uint16_t remembered_saved_game() {
    static char value[10];
    if (!Read_setup_value("VELMOR", "SAVED_GAME_NR", value, sizeof value)) return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (errno || n < 1 || n > TEMPORARY_SAVED_GAME) return 0;
    Change_data_directory(0);
    Make_saved_game_name(uint16_t(n));
    return DOS_exists(Game_ToGame(Saved_game_path)) ? uint16_t(n) : 0;
}

void free_saved_game_list() {
    if (SavedGameNameList) MEM_FreeMemory(SavedGameNameList);
    SavedGameNameList = 0;
}

// The name record of slot 0-98 in the claimed list.
char* slot_name(uint32_t list, uint16_t slot) {
    return Game_ToHostAs<char>(list + uint32_t(slot) * SAVED_GAME_NAME_SIZE);
}

}  // namespace

// ---- The module ----------------------------------------------------------------

void Open_main_menu(uint16_t mode) {
    prepare_records();
    MainMenuMode = mode;
    if (mode == MAIN_MENU_STARTUP) MainMenuModule.flags |= MODULE_MODAL;
    else MainMenuModule.flags &= uint8_t(~MODULE_MODAL);
    Remove_module_screen();
    Push_module(Game_ToGame(&MainMenuModule));
}

void Init_main_menu(uint32_t) {
    Push_object_layer(DSA_Screen.map);
    MenuSavedFlag = 0;
    Palette_blend = PaletteBlend{};
    Pause_sound();
    MenuPictureNumber = uint16_t(MAIN_MENU_FIRST_PICTURE + Game_rand("Main_menu_picture") % 8);
    Load_picture(MenuPictureNumber);
    copy_back_buffer(Screen_height);
    // No caller can build the menu's screen after the push (at start-up the
    // menu's loop runs inside it): the picture and the version line are put
    // on the screen here, before the first step shows the pop-up over them.
    Build_main_menu_screen(0);
}

void Build_main_menu_screen(uint32_t) {
    copy_back_buffer(Screen_height);
    Show_picture(DSA_Screen.map, 0, 0, Screen_width, kViewAreaHeight);
    static char version[100];
    format_short_text(version);
    TEXT_SetDefaultInk(kVersionInk);
    TEXT_PrintFormatted(DSA_Screen.map, kVersionLineX, kVersionLineY, (Demo_flag & 1) ? "Velmor DEMO %s" : "Velmor %s",
                        static_cast<const char*>(version));
}

void Run_main_menu_step(uint32_t) {
    prepare_records();
    SMK_ShowMenu();
    Popup_menu_object = 0;
    MainMenuPopup.title = system_text(kTitleText);
    Main_menu_requesters.popup_centred(0, 0, Screen_width, kViewAreaHeight, Game_ToGame(&MainMenuPopup));
}

void Prepare_main_menu(uint32_t menu) {
    auto* entries = Game_ToHostAs<PopupMenuEntry>(Game_ToHostAs<PopupMenu>(menu)->entries);
    if (MainMenuMode == MAIN_MENU_GAME_ENDED) entries[kContinue].flags |= POPUP_HIDDEN;
    if (MainMenuMode != MAIN_MENU_IN_GAME) entries[kSave].flags |= POPUP_HIDDEN;
    if ((Demo_flag & 1) || MainMenuMode == MAIN_MENU_COMBAT || Novideo_flag) {
        entries[kIntro].flags |= POPUP_HIDDEN;
        entries[kCredits].flags |= POPUP_HIDDEN;
    }
}

void Remove_main_menu_screen(uint32_t) {
    copy_back_buffer(kViewAreaHeight);
    if (!Restart_flag && !Quit_flag && Status_member_row_object && Object_exists(Status_member_row_object))
        Execute_method(Status_member_row_object, UI_DRAW, 0);
    Refresh_display();
}

void Exit_main_menu(uint32_t) {
    Free_picture();
    Pop_object_layer();
    Resume_sound();
    if (Restart_flag || Quit_flag) {
        Reset_module_stack();
        Start_song(0);
        Play_ambient(0);
        Disable_sound_effects();
    }
}

// ---- Entries ---------------------------------------------------------------------

void Continue_from_menu(uint32_t, uint32_t) {
    if (MainMenuMode != MAIN_MENU_STARTUP) {
        close_menu();
        Build_module_screen();
        return;
    }
    const uint16_t number = remembered_saved_game();
    if (number && !saved_game_sound(number)) return;
    Saved_game_to_load = number;
    Restart_flag = 1;
    close_menu();
}

void Start_new_game_from_menu(uint32_t, uint32_t) {
    if (!Main_menu_requesters.ask_yes_no(system_text(kNewGameQuestion))) return;
    Restart_flag = 1;
    Saved_game_to_load = 0;
    close_menu();
}

void Play_intro_from_menu(uint32_t, uint32_t) {
    if (MainMenuMode == MAIN_MENU_IN_GAME) save_temporary_game();
    SMK_PlayIntro();
}

void Play_credits_from_menu(uint32_t, uint32_t) {
    if (MainMenuMode == MAIN_MENU_IN_GAME) save_temporary_game();
    SMK_PlayCredits();
}

void Quit_from_menu(uint32_t, uint32_t) {
    if (!Main_menu_requesters.ask_yes_no(system_text(kQuitQuestion))) return;
    // The game in progress is not given up unseen: when it could not be
    // kept, the player has read why and is told that it will be lost. No
    // goes back to the menu, where Continue returns to the game and another
    // Quit tries the save again (the menu counts only a complete one).
    if (MainMenuMode == MAIN_MENU_IN_GAME && !MenuSavedFlag && !save_temporary_game() &&
        !Main_menu_requesters.ask_yes_no(unsaved_quit_question()))
        return;
    Exit_code = 1;
    Quit_flag = 1;
    close_menu();
}

// ---- The saved-game list and the load and save windows --------------------------

void Build_saved_game_list() {
    SavedGameCount = 0;
    SavedGameNameList = MEM_AllocDefault(SAVED_GAME_NAME_SIZE * TEMPORARY_SAVED_GAME);
    if (!SavedGameNameList) {
        Push_game_error(GAME_ERR_OUT_OF_MEMORY, 1338, kSource);
        return;
    }
    MEM_ClearMemory(SavedGameNameList);
    Change_data_directory(0);
    static const char kPattern[] = "SAVES\\SAVE.???";
    static _Game_FINDDATA_ found;
    static uint32_t length;
    const uint32_t find = Game_ToGame(&found);
    for (int more = Game_dos_findfirst(Game_ToGame(kPattern), 0, find) == 0; more;
         more = Game_dos_findnext(find) == 0) {
        const char* dot = std::strchr(found.name, '.');
        char extension[4] = {};
        if (dot) std::strncpy(extension, dot + 1, 3);
        const int n = std::atoi(extension);
        if (n < 1 || n > SAVED_GAME_SLOTS) continue;
        Make_saved_game_name(uint16_t(n));
        const int file = DOS_Open(Game_ToGame(Saved_game_path), DOS_MODE_READ);
        if (file < 0) {
            Push_game_error(GAME_ERR_FILE_ACCESS, 1351, kSource);
            continue;
        }
        if (DOS_Read(int16_t(file), Game_ToGame(&length), 4) != 4) {
            Push_game_error(GAME_ERR_FILE_ACCESS, 1352, kSource);
            DOS_Close(int16_t(file));
            continue;
        }
        const uint32_t wanted = length < SAVED_GAME_NAME_LENGTH ? length : SAVED_GAME_NAME_LENGTH;
        const uint32_t list = MEM_ClaimPointer(SavedGameNameList);
        const bool read = wanted == 0 ||
                          DOS_Read(int16_t(file), list + uint32_t(n - 1) * SAVED_GAME_NAME_SIZE, wanted) == int32_t(wanted);
        MEM_ReleasePointer(SavedGameNameList);
        if (read) SavedGameCount++;
        else Push_game_error(GAME_ERR_FILE_ACCESS, 1353, kSource);
        DOS_Close(int16_t(file));
    }
    Game_dos_findclose(find);
}

uint16_t Skip_free_saved_game(uint16_t slot, uint32_t) {
    if (!SavedGameNameList || slot >= SAVED_GAME_SLOTS) return 0xFFFF;
    const bool named = slot_name(MEM_ClaimPointer(SavedGameNameList), slot)[0] != 0;
    MEM_ReleasePointer(SavedGameNameList);
    return named ? 0 : 0xFFFF;
}

void Draw_saved_game_entry(uint32_t map, uint32_t entry, uint16_t slot, uint32_t, uint16_t) {
    if (!SavedGameNameList || slot >= SAVED_GAME_SLOTS) return;
    const auto* object = Game_ToHostAs<const UiObject>(entry);
    const int16_t x = object->window_x, y = object->window_y;
    const uint32_t name = Game_ToGame(slot_name(MEM_ClaimPointer(SavedGameNameList), slot));
    const bool named = *Game_ToHostAs<const char>(name) != 0;
    TEXT_SetDefaultInk(named ? kNamedInk : kFreeInk);
    TEXT_PrintFormatted(map, int16_t(x + 2), int16_t(y + 1), "%2u", unsigned(slot + 1));
    TEXT_Print(map, int16_t(x + 22), int16_t(y + 1), named ? name : system_text(kFreeSlotText));
    MEM_ReleasePointer(SavedGameNameList);
}

void Load_game_from_menu(uint32_t, uint32_t) {
    Build_saved_game_list();
    if (SavedGameCount == 0) {
        Show_narration_window(system_text(kNoSavedGamesText));
        free_saved_game_list();
        return;
    }
    const uint16_t slot = Main_menu_requesters.select_from_list(system_text(kLoadTitleText), Game_RoutineId(&Skip_free_saved_game),
                                           Game_RoutineId(&Draw_saved_game_entry), SAVED_GAME_SLOTS, kListEntryWidth,
                                           kListEntryHeight, 0);
    if (slot != 0xFFFF && saved_game_sound(uint16_t(slot + 1))) {
        Restart_flag = 1;
        Saved_game_to_load = uint16_t(slot + 1);
        close_menu();
    }
    free_saved_game_list();
}

void Save_game_from_menu(uint32_t, uint32_t) {
    Build_saved_game_list();
    // Without the list there is nothing to choose from and nothing to save.
    if (!SavedGameNameList) return;
    const uint16_t slot = Main_menu_requesters.select_from_list(system_text(kSaveTitleText), 0, Game_RoutineId(&Draw_saved_game_entry),
                                           SAVED_GAME_SLOTS, kListEntryWidth, kListEntryHeight, 0);
    if (slot >= SAVED_GAME_SLOTS) {
        free_saved_game_list();
        return;
    }
    static char name[SAVED_GAME_NAME_SIZE];
    std::memset(name, 0, sizeof name);
    std::strncpy(name, slot_name(MEM_ClaimPointer(SavedGameNameList), slot), SAVED_GAME_NAME_LENGTH);
    MEM_ReleasePointer(SavedGameNameList);
    if (name[0] && !Main_menu_requesters.ask_yes_no(system_text(kOverwriteText))) {
        free_saved_game_list();
        return;
    }
    Main_menu_requesters.input_text(uint16_t(SAVED_GAME_NAME_LENGTH), system_text(kNamePromptText), Game_ToGame(name));
    if (name[0]) save_from_menu(uint16_t(slot + 1), Game_ToGame(name));
    free_saved_game_list();
}
