// The battle's start, the combat module with its hooks and the clock of the
// combat view, and the outcome of a battle.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/bit_arrays.h"
#include "src/combat/combat.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/loot.h"
#include "src/main_program.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/npc_sight.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/combat/comobs.h"
#include "src/combat/combat_view.h"
#include "src/combat/tactical_window.h"
#include "src/ui/colours.h"
#include "src/ui/control.h"
#include "src/ui/layers.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "zk/blev.h"
#include "src/memory_setup.h"
#include "zk/mem.h"
#include "zk/opm.h"

const uint16_t Night_background_table[COMBAT_BACKGROUNDS] = {0, 0, 0, 17, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 18, 0, 13, 19, 0, 0, 0, 0};
const uint16_t Combat_palette_table[COMBAT_BACKGROUNDS - 1] = {23, 24, 27, 32, 33, 34, 35, 36, 37, 38,
                                                               39, 40, 41, 42, 43, 44, 52, 53, 54};

ModuleRecord CombatModule;

namespace {

constexpr uint16_t FT_COMBAT_BACKGROUNDS = 39;
constexpr uint16_t NIGHT_BEFORE = 4, NIGHT_AFTER = 18;

// What this battle's Init made, so that its Exit gives back exactly that,
// whatever step failed.
struct CombatSetup {
    bool comobs;
    bool participants;
    bool tactical_map;
    bool layer;  // the combat screen's object layer
};
CombatSetup g_setup{};

ActionRecord g_combat_start_template{};

void run_combat_step(uint32_t) { Run_module_frame(); }

uint16_t palette_of_background() {
    const uint32_t b = Combat_background;
    return b >= 1 && b < COMBAT_BACKGROUNDS ? Combat_palette_table[b - 1] : Combat_palette_table[0];
}

// The combat screen's objects lie on a layer of their own, so the pointer
// reaches the tactical window past the status area's screen object. The
// layer's first object, of no size (the pointer never finds it), forwards
// each display update to the status area below, as the screen object does
// on the map: the messages count down, and during a round a new message
// waits until the last one has stood its updates. The status area's pixel
// map is on the layer's display list as on the map's: while the scene
// stands still only listed maps reach the display, and each reaches both
// pages, so a status line drawn brightened and then plain does not show
// brightened on every other frame.
void open_tactical_window() {
    if (!g_setup.layer) {
        Push_object_layer(Game_ToGame(&Screen_OPM));
        Add_display_OPM(Game_ToGame(&Status_area_OPM));
        Add_object(0, Status_area_screen_class(), 0, 0, 0, 0, 0);
    }
    g_setup.layer = true;
    Open_tactical_window();
}

// A set-up step that leaves no way on: the battle and the game run end.
void give_up_the_game() {
    Pop_module();
    Request_game_exit();
}

uint16_t valid_background(uint16_t background) {
    return background == 0 || background >= COMBAT_BACKGROUNDS ? 1 : background;
}

}  // namespace

uint16_t Combat_background_at(uint16_t background, uint16_t hour) {
    background = valid_background(background);
    if (hour < NIGHT_BEFORE || hour > NIGHT_AFTER) {
        const uint16_t night = Night_background_table[background];
        if (night) background = night;
    }
    return valid_background(background);
}

uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot) {
    if (!CombatModule.init) {
        CombatModule.flags = MODULE_MODAL;
        CombatModule.kind = COMBAT_MODULE_KIND;
        CombatModule.step = Game_RoutineId(&run_combat_step);
        CombatModule.init = Game_RoutineId(&Init_combat);
        CombatModule.exit = Game_RoutineId(&Exit_combat);
        CombatModule.build_screen = Game_RoutineId(&Build_combat_screen);
        CombatModule.remove_screen = Game_RoutineId(&Remove_combat_screen);
        CombatModule.frame = Game_RoutineId(&Run_combat_frame);
    }
    const uint16_t map = GameState.map;
    Combat_monster_group = monster_group;
    Combat_background = Combat_background_at(background, GameState.hour);
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    // A push that never runs (a full module stack) must not replay the last
    // battle's outcome either.
    Combat_result = COMBAT_RUNNING;
    Remove_module_screen();
    Push_module(Game_ToGame(&CombatModule));
    if (!Restart_flag) {
        switch (Combat_result) {
        case COMBAT_WON:
            if (npc_slot != 0xFFFF)
                Modify_bit(NPC_OFF_BIT_ARRAY, (uint32_t(map) - 1) * NPC_SLOTS_PER_MAP + npc_slot, 1);
            Show_combat_loot();
            break;
        case COMBAT_FLED:
        case COMBAT_BROKEN_OFF:
            Resume_map_after_combat();
            if (Combat_result == COMBAT_FLED) NPC_encounter_pause = COMBAT_FLEE_PAUSE;
            Build_module_screen();
            break;
        case COMBAT_DEFEATED: Show_game_over(); break;
        default:
            // A set-up that failed without ending the game gives the map
            // its screen back.
            if (!Quit_flag) Build_module_screen();
            break;
        }
    }
    Free_loot_list();
    return Combat_result;
}

void Init_combat(uint32_t) {
    // Cleared before any step can fail, so a failed set-up never replays
    // the outcome of the battle before.
    Combat_result = COMBAT_RUNNING;
    g_setup = CombatSetup{};
    std::memset(Battlefield, 0, sizeof Battlefield);
    Clear_combat_participants();
    Combat_experience = 0;
    Combat_tick_accumulator = 0;
    Combat_step_phase = 0;
    Combat_over = 0;
    Advance_used = 0;
    Show_monster_life_points = 0;
    // The look of a square the last battle left (pressed or lit when its
    // window closed) is not this battle's: its window opens with none.
    Icon_look = ICON_LOOK_NORMAL;
    Icon_look_square = 0;
    Disable_ambient_sounds();
    Start_song(0);
    Play_ambient(0);

    Get_file_type_record(FT_COMBAT_BACKGROUNDS);
    Combat_background_data = Load_subfile(FT_COMBAT_BACKGROUNDS, uint16_t(Combat_background));
    if (!Combat_background_data) {
        Push_game_error(GAME_ERR_FILE_ACCESS, COMBAT_LINE_BACKGROUND, Combat_source_name);
        Pop_module();
        return;
    }
    const uint16_t palette = palette_of_background();

    const uint16_t b = uint16_t(Combat_background);
    if (!Init_COMOBs(Combat_transparency_table[b < COMBAT_BACKGROUNDS ? b : 1])) {
        give_up_the_game();
        return;
    }
    g_setup.comobs = true;
    g_setup.participants = true;
    if (!Init_party_participants() || !Init_monster_group(uint16_t(Combat_monster_group))) {
        give_up_the_game();
        return;
    }
    Create_loot_list();
    Combat_result = COMBAT_RUNNING;
    In_combat = 1;
    Update_participant_states();
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (Battlefield[s].participant) Participant_at(Battlefield[s].participant)->action = COMBAT_ACTION_NONE;
    // A pixel map's block: never moved, killed when freed (a block without
    // a file type is what the memory check reports as damage).
    const uint32_t background_block = MEM_Allocate(TACTICAL_BACKGROUND_BYTES, 0, Game_ToGame(&OPM_file_type));
    if (!background_block) {
        give_up_the_game();
        return;
    }
    Create_tactical_window_background(background_block);
    g_setup.tactical_map = true;
    Start_song(COMBAT_SONG);
    Load_palette(palette);
    Draw_combat_scene();
    std::memset(&g_combat_start_template, 0, sizeof g_combat_start_template);
    g_combat_start_template.action_type = COMBAT_START_ACTION;
    Perform_action(Game_ToGame(&g_combat_start_template));
    Combat_scene_animated = 1;
    Show_monsters_appearing();
    open_tactical_window();
    Update_display();
}

void Exit_combat(uint32_t) {
    if (g_setup.participants)
        for (uint16_t m = 1; m <= PARTY_PARTICIPANTS; m++)
            if (Party_member_present(m) && Party_participants[m - 1].side == SIDE_PARTY)
                End_all_temporary_effects(Participant_address(Party_participants[m - 1]));
    if (g_setup.comobs) Delete_all_COMOBs();
    if (g_setup.participants) {
        Free_party_tactical_icons();
        Exit_monster_participants();
    }
    if (g_setup.tactical_map) {
        OPM_Del(Game_ToGame(&Tactical_window_background));
        Free_tactical_window_background();
    }
    if (Combat_background_data) MEM_FreeMemory(Combat_background_data);
    Combat_background_data = 0;
    if (g_setup.layer) {
        g_setup.layer = false;
        if (Tactical_window) Delete_object(Tactical_window);
        Tactical_window = 0;
        Pop_object_layer();
    }
    g_setup = CombatSetup{};
    In_combat = 0;
    Enable_ambient_sounds();
    Play_song(MapInfo.song);
}

void Build_combat_screen(uint32_t) {
    Load_palette(palette_of_background());
    Draw_combat_scene();
    open_tactical_window();
}

void Remove_combat_screen(uint32_t) {
    if (Tactical_window) Delete_object(Tactical_window);
    Tactical_window = 0;
    // Cleared before the pop: an object of the layer whose Exit pops the
    // combat module (a text input left open by a quit during the set-up)
    // runs Exit_combat inside it, which must not pop a second layer.
    const bool layer = g_setup.layer;
    g_setup.layer = false;
    if (layer) Pop_object_layer();
    // The status area stays: a member strip that has not changed is not
    // drawn again, so the back buffer's must not cover it.
    OPM_CopyOPMOPM(Game_ToGame(&Back_buffer_OPM), Game_ToGame(&Screen_OPM), 0, 0, 360, Status_area_top, 0, 0);
    Refresh_display();
}

void Run_combat_frame(uint32_t) {
    Combat_steps_this_frame = 0;
    First_step_of_frame = 1;
    if (!Combat_scene_animated) {
        Combat_tick_accumulator = 0;
    } else {
        Draw_combat_scene();
        // The ticks passed since the frame before, as every rate reads them
        // (one tick more would run the view at twice its speed at one frame
        // a tick), taken modulo 65536.
        Combat_tick_accumulator = uint16_t(Combat_tick_accumulator + uint16_t(Ticks_since_last_frame()));
        if (Combat_tick_accumulator > COMBAT_ACCUMULATOR_LIMIT)
            Combat_tick_accumulator = uint16_t(Combat_tick_accumulator - COMBAT_ACCUMULATOR_LIMIT);
        while (Combat_tick_accumulator >= COMBAT_TICKS_PER_STEP) {
            Update_COMOBs();
            First_step_of_frame = 0;
            if (Combat_step_phase++ == 2) {
                Combat_step_phase = 0;
                Animate_monsters();
                Animate_COMOBs();
            }
            if (Combat_steps_this_frame < COMBAT_MAX_STEPS_COUNTED) Combat_steps_this_frame++;
            Combat_tick_accumulator = uint16_t(Combat_tick_accumulator - COMBAT_TICKS_PER_STEP);
        }
    }
    if (Combat_over) {
        Combat_over = 0;
        Remove_module_screen();
        Pop_module();
    }
}
