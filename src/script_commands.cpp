// The 45 script commands and their keyword table; see script.h. Each handler
// reads its arguments in order, one Read_script_number each (a missing one
// is 0), and returns 0 to go on or 1 to stop the script.
#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "platform/timer.h"
#include "src/animation.h"
#include "src/bit_arrays.h"
#include "src/data_loaders.h"
#include "src/event_chains.h"
#include "src/event_data.h"
#include "src/events/text_event.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/map/2d_path.h"
#include "src/map/2d_view.h"
#include "src/map/map.h"
#include "src/map/map_display.h"
#include "src/map/map_squares.h"
#include "src/map/modlist.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/script.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "src/transitions.h"
#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "src/ui/refresh.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/blev.h"
#include "zk/dsa.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

// Carries out script lines by turning their numbers into changes to GameState, the NPC slots,
// event bits, the 2D view, the screen and sound, mostly through the game's own routines. Each
// handler wraps its line in an Args cursor and then acts at once; update and pause also run the
// game's frames themselves until they are done. ScriptState.script_map_display records what the
// script last put on screen, and fill_screen reads it to undo what a picture or animation did to
// the status area. Failed loads are the one case that stops a script: load_failed queues the error
// and its 1 is passed on. Unknown party members and NPC slots are skipped silently.
constexpr uint16_t kNarrationInk = 1;
constexpr uint16_t kSpeakerInk = 2;
// What Find_party_member gives for a character who is not in the party; test for it before using
// the result as a member number.
constexpr uint16_t kNoMember = 0xFFFF;
constexpr uint32_t kMaxUpdateFrames = 65535;
constexpr uint16_t kNpcOffBits = 3;
constexpr uint16_t kQuestBits = 0;
constexpr uint16_t kScriptTrigger = 13;

// The arguments of one line, read in order.
struct Args {
    // Moves on with each read, so the order of the reads decides which argument is which. Handlers
    // therefore read into separate declarations, which run left to right, and not inside a call's
    // argument list, where C++ leaves the order open.
    const char* p;
    int32_t next() {
        int32_t v = 0;
        p = Read_script_number(p, &v);
        return v;
    }
    // Keeps the low 16 bits: -1 becomes 65535, which npc() and the party lookups then treat as an
    // ordinary number.
    uint16_t u16() { return uint16_t(next()); }
    // The signed reading of the same 16 bits, for offsets and positions that may be negative: both
    // -1 and 65535 give -1.
    int16_t s16() { return int16_t(next()); }
};

// The screen pixel map.
uint32_t screen() { return DSA_Screen.map; }

// Null for a number past the table, so callers must test the result. One comparison is enough
// because n is unsigned.
NpcSlot* npc(uint16_t n) { return n < NPC_SLOT_COUNT ? &NpcSlots[n] : nullptr; }

int sign(int v) { return (v > 0) - (v < 0); }

// ---- Party ------------------------------------------------------------------------------

uint16_t party_jump(const char* p) {
    Args a{p};
    const uint16_t x = a.u16(), y = a.u16();
    // Passing the current direction back in keeps the party facing the same way after the jump.
    Set_party_position(x, y, GameState.view_direction);
    return 0;
}

uint16_t party_move(const char* p) {
    // Indexed by the signs of dy and dx; a diagonal turns vertically.
    static const int8_t kDirections[3][3] = {{0, 0, 0}, {3, -1, 1}, {2, 2, 2}};
    Args a{p};
    const int16_t dx = a.s16(), dy = a.s16();
    // Adding 1 turns the signs -1, 0, 1 into indexes 0, 1, 2. A step of dx -2, dy 0 reads row 1,
    // column 0 and gives 3; dx 3, dy -1 reads row 0 and gives 0. No movement gives -1, which
    // leaves the direction alone.
    const int8_t d = kDirections[sign(dy) + 1][sign(dx) + 1];
    if (d >= 0) GameState.view_direction = uint16_t(d);
    // Called while GameState.x and y still hold the old square; the step is added to them only
    // afterwards. Keep this order, and the direction set before it.
    if (dx || dy) Move_party_2D(dx, dy);
    GameState.x = uint16_t(GameState.x + dx);
    GameState.y = uint16_t(GameState.y + dy);
    return 0;
}

uint16_t party_turn(const char* p) {
    Args a{p};
    // Has to be stored first, as Turn_party_2D takes no argument.
    GameState.view_direction = a.u16();
    Turn_party_2D();
    return 0;
}

uint16_t party_on(const char*) {
    party_hidden = 0;
    return 0;
}

uint16_t party_off(const char*) {
    party_hidden = 1;
    return 0;
}

uint16_t party_awaken(const char* p) {
    Args a{p};
    const uint16_t member = Find_party_member(a.u16());
    // The member test must stay first, since it keeps kNoMember from reaching
    // Member_character_data. Only a member at exactly 0 life points gets the 1 point; anyone with
    // points left is unchanged.
    if (member != kNoMember && Get_life_points(Member_character_data(member)) == 0) Heal_party_member(member, 1);
    return 0;
}

uint16_t party_activate(const char* p) {
    Args a{p};
    const uint16_t member = Find_party_member(a.u16());
    if (member != kNoMember) Activate_party_member(member);
    return 0;
}

// ---- NPCs -------------------------------------------------------------------------------

uint16_t npc_jump(const char* p) {
    Args a{p};
    const uint16_t n = a.u16(), x = a.u16(), y = a.u16();
    Set_NPC_position(n, x, y);
    return 0;
}

uint16_t npc_move(const char* p) {
    Args a{p};
    NpcSlot* s = npc(a.u16());
    const int16_t dx = a.s16(), dy = a.s16();
    if (!s) return 0;
    // The old target becomes the previous position, while the new target is counted from where the
    // NPC is now. With x and target_x both 10 and dx 2, previous_x is 10 and target_x 12; x itself
    // is not changed here.
    s->previous_x = s->target_x;
    s->previous_y = s->target_y;
    s->target_x = uint16_t(s->x + dx);
    s->target_y = uint16_t(s->y + dy);
    s->script_substeps = 0;
    return 0;
}

uint16_t npc_turn(const char* p) {
    Args a{p};
    NpcSlot* s = npc(a.u16());
    const uint16_t d = a.u16();
    if (s) s->movement.facing = d;
    return 0;
}

void npc_off_bit(const char* p, uint16_t mode) {
    Args a{p};
    const uint32_t n = uint32_t(a.next());
    // Each map owns a run of NPC_SLOT_COUNT bits, and maps count from 1: NPC 5 on map 3 is bit 2 *
    // NPC_SLOT_COUNT + 5. A set bit means off, so npc_on passes 0 and npc_off passes 1.
    Modify_bit(kNpcOffBits, (uint32_t(GameState.map) - 1u) * NPC_SLOT_COUNT + n, mode);
}

uint16_t npc_on(const char* p) {
    npc_off_bit(p, 0);
    return 0;
}

uint16_t npc_off(const char* p) {
    npc_off_bit(p, 1);
    return 0;
}

uint16_t npc_lock(const char* p) {
    Args a{p};
    if (NpcSlot* s = npc(a.u16())) {
        // Or-ing the flag in keeps the slot's other flags.
        s->flags |= NPC_FLAG_LOCKED;
        s->script_substeps = 0;
    }
    return 0;
}

uint16_t npc_unlock(const char* p) {
    Args a{p};
    Unlock_NPC(a.u16());
    return 0;
}

// ---- Flags, squares, chains -------------------------------------------------------------

uint16_t set_quest_bit(const char* p) {
    Args a{p};
    Modify_bit(kQuestBits, uint32_t(a.next()), 1);
    return 0;
}

uint16_t clear_quest_bit(const char* p) {
    Args a{p};
    Modify_bit(kQuestBits, uint32_t(a.next()), 0);
    return 0;
}

uint16_t change_icon(const char* p) {
    Args a{p};
    const int16_t x = a.s16(), y = a.s16();
    const uint16_t kind = a.u16(), extra = a.u16(), value = a.u16();
    // Only the low 8 bits of extra are passed on, so 256 arrives as 0.
    Apply_map_modification(x, y, kind, uint8_t(extra), value);
    return 0;
}

uint16_t do_event_chain(const char* p) {
    Args a{p};
    const uint16_t chain = a.u16();
    const uint16_t first = Get_chain_first_block(chain);
    EventContext* c = Push_event_context();
    // Without a free context the chain is skipped and the script goes on.
    if (!c) return 0;
    // Run_event_chain takes no arguments, so the pushed context must be filled completely before
    // the call. Data, text and block table all come from the current map.
    c->source = EVENT_SOURCE_MAP;
    c->data_handle = MapInfo.data_handle;
    c->text_handle = MapInfo.text_handle;
    c->chain = chain;
    c->first_block = c->current_block = first;
    c->block_count = MapInfo.event_block_count;
    c->block_offset = MapInfo.event_blocks_offset;
    c->check = Game_RoutineId(&Check_map_context);
    c->map = {GameState.map, kScriptTrigger, 0, 0, 0};
    Run_event_chain();
    return 0;
}

// ---- Map view and time ------------------------------------------------------------------

uint16_t show_map(const char*) {
    // The command does nothing on a 3D map.
    if (MapInfo.is_3d) return 0;
    Set_script_map_display(SCRIPT_DISPLAY_MAP);
    Run_module_frame();
    Refresh_display();
    return 0;
}

uint16_t camera_lock(const char*) {
    // A lock that is already nonzero keeps its value.
    if (!view_camera_locked) view_camera_locked = 1;
    return 0;
}

uint16_t camera_unlock(const char*) {
    view_camera_locked = 0;
    return 0;
}

uint16_t camera_jump(const char* p) {
    Args a{p};
    const int32_t x = a.next(), y = a.next();
    // Scroll position and target are set together, so no distance is left between them to scroll
    // over.
    view_scroll_x = view_target_x = x;
    view_scroll_y = view_target_y = y;
    return 0;
}

uint16_t camera_move(const char* p) {
    Args a{p};
    const int32_t dx = a.next(), dy = a.next();
    // Added as unsigned because signed overflow is undefined in C++. Negative steps still work by
    // wrapping: 100 plus -5 gives 95.
    view_scroll_x = int32_t(uint32_t(view_scroll_x) + uint32_t(dx));
    view_scroll_y = int32_t(uint32_t(view_scroll_y) + uint32_t(dy));
    // Follows the new scroll position, which drops any different target set earlier.
    view_target_x = view_scroll_x;
    view_target_y = view_scroll_y;
    return 0;
}

uint16_t update(const char* p) {
    Args a{p};
    const int32_t n = a.next();
    if (n <= 0) return 0;
    // The cast is sound only because values of 0 and below have returned already. A count of 70000
    // is cut to 65535.
    const uint32_t frames = std::min<uint32_t>(uint32_t(n), kMaxUpdateFrames);
    // The script holds the game up here, so each pass must take input, step the module and draw by
    // itself. Quit_flag ends the loop early.
    for (uint32_t i = 0; i < frames && !Quit_flag; i++) {
        Poll_input_events();
        Run_module_step();
        Refresh_display();
    }
    return 0;
}

uint16_t pause(const char* p) {
    Args a{p};
    const int32_t n = a.next();
    // A line without a number also lands here, as a missing argument reads as 0.
    if (n == 0) {
        Wait_for_key_or_click();
        return 0;
    }
    // A tick count below 0 has passed already. The wait also ends once as
    // many ticks were served, should the game's timer not be counting.
    const uint32_t ticks = n > 0 ? uint32_t(n) : 0;
    const uint32_t start = timer_value;
    const uint32_t served = Game_VSyncTick.load();
    // Unsigned differences stay right when a counter wraps: from 4294967290 to 4 is 10 ticks. With
    // 0 ticks the body never runs.
    while (uint32_t(timer_value - start) < ticks && uint32_t(Game_VSyncTick.load() - served) < ticks && !Quit_flag) {
        Run_module_frame();
        Game_WaitTimerTicks(1);
    }
    return 0;
}

// ---- Texts ------------------------------------------------------------------------------

void speak(uint16_t text, uint32_t portrait) {
    // The portrait is a memory handle that stays the caller's: npc_text frees its own after this
    // returns, while member_speaks lends the party's.
    Show_block_text_with_picture(Script_text_block(), text, SMALL_PORTRAIT_WIDTH, SMALL_PORTRAIT_HEIGHT, portrait,
                                 0);
}

void member_speaks(uint16_t member, uint16_t text) {
    // Member numbers start at 1 and the handle array at 0, hence the subtraction. A member who
    // cannot act says nothing, and the script goes on.
    if (Character_can_act(Member_character_data(member))) speak(text, PartyMemberHandles[member - 1].small_portrait);
}

uint16_t text(const char* p) {
    Args a{p};
    // Each text command sets its ink before showing anything, so it does not depend on the ink the
    // last one chose.
    TEXT_SetDefaultInk(kNarrationInk);
    Show_block_text(Script_text_block(), a.u16());
    return 0;
}

uint16_t party_member_text(const char* p) {
    Args a{p};
    const uint16_t character = a.u16(), n = a.u16();
    TEXT_SetDefaultInk(kSpeakerInk);
    const uint16_t member = Find_party_member(character);
    if (member != kNoMember) member_speaks(member, n);
    return 0;
}

uint16_t load_failed(uint16_t line) {
    // The line value tells which load failed, together with the script's name.
    Push_game_error(GAME_ERR_FILE_ACCESS, line, Script_source_name);
    return 1;
}

uint16_t npc_text(const char* p) {
    Args a{p};
    const uint16_t character = a.u16(), n = a.u16();
    TEXT_SetDefaultInk(kSpeakerInk);
    const uint32_t data = Load_subfile(FT_NPC_CHAR_DATA, character);
    if (!data) return load_failed(SCRIPT_LINE_LOAD_NPC);
    uint16_t picture = 0;
    {
        // The inner block ends this object's life before the memory behind it is freed. If it
        // tests false, picture stays 0 and portrait 0 is loaded.
        const ClaimedCharacter record(data);
        if (record) picture = record->small_portrait;
    }
    MEM_FreeMemory(data);
    const uint32_t portrait = Load_subfile(FT_SMALL_PORTRAIT, picture);
    if (!portrait) return load_failed(SCRIPT_LINE_LOAD_PORTRAIT);
    speak(n, portrait);
    // Freed only after speak has used it. The character data is already gone by then, so the
    // failed portrait load above has nothing to free.
    MEM_FreeMemory(portrait);
    return 0;
}

uint16_t active_member_text(const char* p) {
    // The first entry of PartyList is the active member's number; if nobody is there the line has
    // no effect.
    const uint16_t member = PartyList[0];
    if (!Party_member_present(member)) return 0;
    Args a{p};
    const uint16_t n = a.u16();
    TEXT_SetDefaultInk(kSpeakerInk);
    member_speaks(member, n);
    return 0;
}

// ---- Pictures and the screen ------------------------------------------------------------

uint16_t show_pic(const char* p) {
    Args a{p};
    const uint16_t n = a.u16(), x = a.u16(), y = a.u16();
    // Loaded before anything else is touched, so a failure leaves the screen and status area as
    // they were.
    const uint32_t picture = Load_subfile(FT_PICTURE, n);
    if (!picture) return load_failed(SCRIPT_LINE_LOAD_PICTURE);
    Status_area_off = 1;
    Restore_script_status_strip();
    Decode_ILBM_picture(screen(), int16_t(x), int16_t(y), picture);
    MEM_FreeMemory(picture);
    Set_script_map_display(SCRIPT_DISPLAY_PICTURE);
    Refresh_display();
    return 0;
}

uint16_t fill_screen(const char* p) {
    Args a{p};
    const uint8_t colour = uint8_t(a.next());
    // The fill stops at Status_area_top and leaves the rows below it alone.
    OPM_FillBox(screen(), 0, 0, Screen_width, Status_area_top, colour);
    // Must be read before the mode is set to SCRIPT_DISPLAY_NONE below, or the status area would
    // stay switched off after show_pic.
    const uint8_t shown = ScriptState.script_map_display;
    if (shown == SCRIPT_DISPLAY_PICTURE || shown == SCRIPT_DISPLAY_ANIMATION) {
        Restore_script_status_strip();
        Status_area_off = 0;
        Reset_status_member_row();
    }
    Set_script_map_display(SCRIPT_DISPLAY_NONE);
    Refresh_display();
    return 0;
}

uint16_t wipe(const char*) {
    Show_screen_transition(1);
    // Only wipe refreshes the display after its transition; the four fades do not.
    Refresh_display();
    return 0;
}

uint16_t fade_to_black(const char*) {
    Show_screen_transition(2);
    return 0;
}

uint16_t fade_to_white(const char*) {
    Show_screen_transition(3);
    return 0;
}

uint16_t fade_from_black(const char*) {
    Show_screen_transition(4);
    return 0;
}

uint16_t fade_from_white(const char*) {
    Show_screen_transition(5);
    return 0;
}

uint16_t load_pal(const char* p) {
    Args a{p};
    Load_palette(a.u16());
    return 0;
}

// ---- Animations and sound ---------------------------------------------------------------

uint16_t play_anim(const char* p) {
    Args a{p};
    const uint16_t n = a.u16();
    const int16_t x = a.s16(), y = a.s16();
    const uint16_t repeats = a.u16(), mode = a.u16();
    Set_script_map_display(SCRIPT_DISPLAY_ANIMATION);
    Play_animation(n, x, y, repeats, mode);
    return 0;
}

// The split form of play_anim: it takes no repeat count, play then asks for a number of frames,
// and stop_anim ends it.
uint16_t start_anim(const char* p) {
    Args a{p};
    const uint16_t n = a.u16();
    const int16_t x = a.s16(), y = a.s16();
    const uint16_t mode = a.u16();
    Set_script_map_display(SCRIPT_DISPLAY_ANIMATION);
    Start_animation(n, x, y, mode);
    return 0;
}

uint16_t play(const char* p) {
    Args a{p};
    Play_animation_frames(a.u16());
    return 0;
}

uint16_t stop_anim(const char*) {
    Stop_animation();
    return 0;
}

uint16_t song(const char* p) {
    Args a{p};
    Play_song(a.u16());
    return 0;
}

uint16_t ambient(const char* p) {
    Args a{p};
    Play_ambient(a.u16());
    return 0;
}

uint16_t sound(const char* p) {
    Args a{p};
    // A line giving just sample 12 calls Play_sound_effect with 12, 0, 0, 0, 0.
    const uint16_t sample = a.u16(), tag = a.u16(), volume = a.u16(), variation = a.u16(), rate = a.u16();
    Play_sound_effect(sample, tag, volume, variation, rate);
    return 0;
}

uint16_t sound_fx_off(const char*) {
    Disable_sound_effects();
    return 0;
}

}  // namespace

// Longer keywords stand before shorter ones they begin with, play_anim before play and
// sound_fx_off before sound; keep this for the prefix match. SCRIPT_COMMAND_COUNT must grow with
// the table: an extra row does not compile, while a missing one leaves a null keyword and handler.
constexpr ScriptCommand Script_commands[SCRIPT_COMMAND_COUNT] = {
    {"party_jump", &party_jump},
    {"party_move", &party_move},
    {"npc_jump", &npc_jump},
    {"npc_move", &npc_move},
    {"show_map", &show_map},
    {"do_event_chain", &do_event_chain},
    {"show_pic", &show_pic},
    {"sound_fx_off", &sound_fx_off},
    {"song", &song},
    {"ambient", &ambient},
    {"set_quest_bit", &set_quest_bit},
    {"clear_quest_bit", &clear_quest_bit},
    {"npc_on", &npc_on},
    {"npc_off", &npc_off},
    {"npc_lock", &npc_lock},
    {"npc_unlock", &npc_unlock},
    {"change_icon", &change_icon},
    {"wipe", &wipe},
    {"play_anim", &play_anim},
    {"text", &text},
    {"party_member_text", &party_member_text},
    {"npc_text", &npc_text},
    {"active_member_text", &active_member_text},
    {"pause", &pause},
    {"fill_screen", &fill_screen},
    {"start_anim", &start_anim},
    {"play", &play},
    {"stop_anim", &stop_anim},
    {"load_pal", &load_pal},
    {"party_turn", &party_turn},
    {"npc_turn", &npc_turn},
    {"camera_lock", &camera_lock},
    {"camera_unlock", &camera_unlock},
    {"camera_jump", &camera_jump},
    {"camera_move", &camera_move},
    {"update", &update},
    {"fade_to_black", &fade_to_black},
    {"fade_to_white", &fade_to_white},
    {"fade_from_black", &fade_from_black},
    {"fade_from_white", &fade_from_white},
    {"party_on", &party_on},
    {"party_off", &party_off},
    {"party_awaken", &party_awaken},
    {"party_activate", &party_activate},
    {"sound", &sound},
};

// The keywords alone, in the same order, for the prefix match.
constexpr std::array<const char*, SCRIPT_COMMAND_COUNT> Script_keywords = [] {
    // Filled from Script_commands at compile time, so an index found here picks the matching
    // handler there and the two cannot drift apart.
    std::array<const char*, SCRIPT_COMMAND_COUNT> keywords{};
    for (uint16_t k = 0; k < SCRIPT_COMMAND_COUNT; k++) keywords[k] = Script_commands[k].keyword;
    return keywords;
}();
