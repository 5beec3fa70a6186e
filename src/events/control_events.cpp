// Control events; see control_events.h.
#include "src/events/control_events.h"

#include "platform/gamemem.h"
#include "platform/timer.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/event_triggers.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/map/map_squares.h"
#include "src/party_logic.h"
#include "src/combat/combat.h"
#include "src/dialogue/dialogue.h"
#include "src/places.h"
#include "src/ui/refresh.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/blev.h"

ActionRecord Signal_action_template = {0, 0, 0, ACTION_SIGNAL, 0, 0, 0, 0, 0};

namespace {

const char kSource[] = "src\\events";

// Combat background when word 8 gives none (0).
constexpr uint16_t kDefaultBackground = 1;
// The trigger mode an event-set chain passes on: none, which no mask answers.
constexpr uint16_t kNoTriggerMode = 0xFFFF;

}  // namespace

void Encounter_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    if (In_combat) {
        Push_game_error(GAME_ERR_COMBAT_RECURSION, 1322, kSource);
        return;
    }
    uint16_t background = ctx->block.word8;
    if (background == 0)
        background = ctx->source == EVENT_SOURCE_MAP ? Get_square_combat_background(GameState.x, GameState.y)
                                                     : kDefaultBackground;
    const uint16_t outcome = Start_combat(ctx->block.word6, background, 0xFFFF);
    if (Game_is_left()) {
        ctx->flags |= EVENT_FLAG_STOP;
        return;
    }
    if (outcome == 1 || outcome == 4) ctx->flags |= EVENT_FLAG_RESULT;
}

void Place_action_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    Do_place_action();
}

void Signal_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ActionRecord& action = Signal_action_template;
    action.actor_kind = 0;
    if (ctx->source == EVENT_SOURCE_SET) {
        const uint16_t index = ctx->set.character_index;
        if (ctx->set.character_type == 1) {
            action.actor_kind = 3;
        } else if (ctx->set.character_type == 0) {
            if (Dialogue.active && Dialogue.partner_type == 0 && Dialogue.partner_number == index) {
                action.actor_kind = 3;
            } else {
                const uint16_t member = Find_party_member(index);
                if (member != 0xFFFF) {
                    action.actor_kind = 1;
                    action.actor_member = member;
                }
            }
        }
    }
    action.value = ctx->block.byte1;
    Perform_action(Game_ToGame(&action));
}

void Start_dialogue_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    if (Dialogue.active) {
        Push_game_error(GAME_ERR_DIALOGUE_RECURSION, 1848, kSource);
        return;
    }
    Start_dialogue(ctx->block.byte2, ctx->block.byte1, ctx->block.word6, 0xFFFF);
}

void End_dialogue_event() {
    Dialogue.end_requested = 1;
}

void Offset_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const bool map_chain = ctx->source == EVENT_SOURCE_MAP;
    uint16_t x = ctx->block.byte1, y = ctx->block.byte2;
    if (ctx->block.byte3 & 1) {
        x = uint16_t((map_chain ? ctx->map.x : GameState.x) + int8_t(ctx->block.byte1));
        y = uint16_t((map_chain ? ctx->map.y : GameState.y) + int8_t(ctx->block.byte2));
    }
    // Only a map chain has a trigger to pass on; an event-set chain passes
    // none, so nothing answers (its character and set index lie where a map
    // chain keeps its mode and value).
    Trigger_map_event(x, y, 0xFFFF, map_chain ? ctx->map.trigger_mode : kNoTriggerMode, map_chain ? ctx->map.value : 0);
}

void Pause_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const uint32_t ticks = ctx->block.byte1;
    if (ticks == 0) {
        Wait_for_key_or_click();
        return;
    }
    const uint32_t start = timer_value;
    while (uint32_t(timer_value - start) < ticks && !Quit_flag) {
        const uint32_t before = timer_value;
        Run_module_frame();
        Refresh_display();
        // A refresh that did not wait for a tick (a one-page screen) leaves
        // the wait to the timer, so the pause never spins.
        if (timer_value == before) Game_RunTimerDelay();
    }
}
