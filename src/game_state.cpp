// The game-state block and the start of a game; see game_state.h.
#include "game_state.h"

#include <cstring>

#include "src/animphase.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/game_state_files.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/itmlogic.h"
#include "src/magic.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/saveload.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Holds the running game's state block and carries a game from start-up to shut-down. Start_game
// picks one of two ways in, a new game or a saved one; both prepare the state first and load the
// party last. Steps that can fail return 0 at the first failure, and Init_game_state leaves
// earlier loads in place for Exit_game_state to free.
GameStateBlock GameState;
// A reference into the block, not a copy: writes through it change GameState and are saved with
// it.
uint16_t (&PartyList)[1 + PARTY_SLOTS] = GameState.party_list;
uint32_t Default_event_set = 0;
uint32_t Default_event_texts = 0;

namespace {

const char kSource[] = "src\\prtlogic";

// Zeroing the handle makes a second call harmless.
void free_handle(uint32_t& handle) {
    if (handle) MEM_FreeMemory(handle);
    handle = 0;
}

}  // namespace

uint16_t Init_game_state() {
    Inventory_slot_offsets[0] = offsetof(CharacterData, body);
    Inventory_slot_offsets[1] = offsetof(CharacterData, backpack);
    Init_animation_phases();
    Init_game_texts();
    Default_event_set = Load_subfile(FT_EVENT_SET, 1);
    if (!Default_event_set) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 150, kSource);
        return 0;
    }
    Default_event_texts = Load_subfile(FT_EVENT_TEXTS, 1);
    if (!Default_event_texts) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 157, kSource);
        return 0;
    }
    if (!Init_items()) return 0;
    return Init_magic();
}

void Exit_game_state() {
    free_handle(Default_event_set);
    free_handle(Default_event_texts);
    Exit_items();
    Exit_magic();
    Exit_game_texts();
}

uint16_t Start_game(uint16_t number, uint16_t stop_flag) {
    return number ? Prepare_loaded_game(number, stop_flag) : Start_new_game();
}

uint16_t Start_new_game() {
    // This must come first, because it also wipes PartyList; fields not set below start at 0.
    std::memset(&GameState, 0, sizeof GameState);
    GameState.map = NEW_GAME_MAP;
    GameState.x = NEW_GAME_X;
    GameState.y = NEW_GAME_Y;
    GameState.view_direction = NEW_GAME_DIRECTION;
    GameState.travel_mode = 0;
    GameState.formation_positions[0] = 1;
    GameState.new_game_mark = 1;
    // Word 0 is the active slot and word 1 the character in slot 1.
    PartyList[0] = 1;
    PartyList[1] = 1;
    GameState.hour = NEW_GAME_HOUR;
    if (!Copy_initial_game_files()) return 0;
    return Load_party_data();
}

uint16_t Prepare_loaded_game(uint16_t number, uint16_t stop_flag) {
    if (!Load_saved_game(number, stop_flag)) return 0;
    return Load_party_data();
}
