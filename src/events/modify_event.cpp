// The Modify event; see modify_event.h.
#include "src/events/modify_event.h"

#include "src/bit_arrays.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/events/value_changes.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_palette.h"
#include "src/party_gold.h"
#include "src/party_logic.h"
#include "src/party_members.h"

namespace {

// The values are the numbers that byte 1 holds in the event data, so they must stay as they are;
// the numbers left out fall to the default case of Modify_event.
enum : uint8_t {
    KIND_QUEST = 0,
    KIND_CHAIN = 1,
    KIND_DOOR = 2,
    KIND_CHEST = 3,
    KIND_NPC = 4,
    KIND_JOIN = 5,
    KIND_ITEMS = 6,
    KIND_WORD = 8,
    KIND_LIGHT_MODE = 11,
    KIND_GOLD = 15,
    KIND_FOOD = 16,
    KIND_HOUR = 18,
    KIND_ACTIVE = 26,
    KIND_DAY = 27,
    KIND_VARIABLE = 28,
    KIND_STEPS = 30,
};

constexpr uint16_t CLOCK_SET = 3, CLOCK_PASS = 4;
constexpr uint16_t kChainsPerMap = 250, kNpcsPerMap = 96;
constexpr uint8_t kVariableMaximum = 255;

// Bit array types.
constexpr uint16_t kQuestBits = 0, kChestBits = 1, kDoorBits = 2, kNpcBits = 3, kChainBits = 4, kWordBits = 5,
                   kWordBits2 = 6;

// The map of kinds 1 and 4: word 6, 0 for the current one.
uint32_t map_bit(uint16_t map_word, uint16_t per_map, uint8_t index) {
    const uint16_t map = map_word ? map_word : GameState.map;
    // Maps count from 1 and each owns a run of per_map bits: chain 7 of map 3 is bit 2 x 250 + 7 =
    // 507. The product is made in 32 bits because higher maps pass 65535, as map 300 does with 299
    // x 250 = 74750.
    return uint32_t(map - 1) * per_map + index;
}

void clear_result(EventContext* ctx) { ctx->flags &= uint16_t(~EVENT_FLAG_RESULT); }

// Gold or food through the purse routines; refused changes keep the result
// bit clear and the purse as it was.
void change_purse(EventContext* ctx, int32_t (*get)(), void (*set)(int32_t), uint16_t mode, int32_t amount) {
    const int32_t current = get();
    // The change is checked before it is applied, so the purse is written either with the full
    // change or not at all. Gold and food differ only in the two routines passed in.
    if (!Check_value_change(current, PARTY_PURSE_MAXIMUM, mode, amount)) {
        clear_result(ctx);
        return;
    }
    set(Apply_value_change(current, PARTY_PURSE_MAXIMUM, mode, amount));
}

// Both step counters from the hour and minute, as a new day's clock starts.
void restart_steps(uint16_t step_in_hour) {
    const GameCalendar& c = *Game_calendar;
    Time_substep_accumulator = 0;
    // With 48 steps an hour, hour 10 and step 24 give 10 x 48 + 24 = 504. Callers must have set
    // the hour already.
    const uint16_t step = uint16_t(GameState.hour * c.steps_an_hour + step_in_hour);
    Time_step_of_day = step;
    // Both counters get the same step, so the jump of the clock leaves no gap between them.
    Last_NPC_step = step;
}

void set_clock(uint8_t kind, uint16_t value) {
    const GameCalendar& c = *Game_calendar;
    GameState.hours_without_rest = 0;
    // The remainder keeps the hour in range whatever the block holds: with 24 hours a day, 25
    // becomes hour 1. The day is treated the same way.
    if (kind == KIND_HOUR) GameState.hour = uint16_t(value % c.hours_a_day);
    if (kind == KIND_DAY) GameState.day = uint16_t(value % c.days_a_month);
    if (kind == KIND_STEPS) {
        const uint16_t s = uint16_t(value % c.steps_an_hour);
        GameState.minute = uint16_t(s * c.minutes_an_hour / c.steps_an_hour);
        // The step is handed on directly and not worked out again from the minute, as rounding
        // could lose it: with 48 steps and 60 minutes an hour, step 47 gives minute 58, and minute
        // 58 would give step 46.
        restart_steps(s);
    } else {
        // Hour and day leave the minute alone, so the step within the hour follows from it: minute
        // 30 of 60 is step 24 of 48.
        restart_steps(uint16_t(GameState.minute * c.steps_an_hour / c.minutes_an_hour));
    }
    Update_map_light();
}

void pass_time(EventContext* ctx, uint8_t kind, uint16_t count) {
    const GameCalendar& c = *Game_calendar;
    // Time that passes can take the party to another map, so the starting map is kept for the test
    // at the end.
    const uint16_t map = GameState.map;
    GameState.hours_without_rest = 0;
    if (kind == KIND_HOUR) {
        Resting_flag = 1;
        Pass_hours(count);
    } else if (kind == KIND_DAY) {
        for (uint16_t d = 0; d < count && !Game_is_left(); d++) {
            // The flag is set again before each day's Pass_hours, while single time steps pass
            // without setting it.
            Resting_flag = 1;
            Pass_hours(c.hours_a_day);
        }
    } else {
        for (uint16_t s = 0; s < count && !Game_is_left(); s++) Advance_time_step();
    }
    GameState.hours_without_rest = 0;
    if (GameState.map != map && ctx->source == EVENT_SOURCE_MAP) ctx->flags |= EVENT_FLAG_STOP;
    Update_map_light();
}

void change_clock(EventContext* ctx, uint8_t kind, uint16_t mode, uint16_t value) {
    if (mode == CLOCK_SET) set_clock(kind, value);
    else if (mode == CLOCK_PASS) pass_time(ctx, kind, value);
}

}  // namespace

void Modify_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    // Success is assumed first, so a case needs to act only when its change is refused; kinds
    // without a refusal simply leave the bit set.
    ctx->flags |= EVENT_FLAG_RESULT;
    // The block is copied, so the cases go on reading the same bytes whatever the routines they
    // call do to the context.
    const EventBlock b = ctx->block;
    const uint16_t mode = b.byte2;
    switch (b.byte1) {
    case KIND_QUEST: Modify_bit(kQuestBits, b.word6, mode); break;
    case KIND_CHAIN: Modify_bit(kChainBits, map_bit(b.word6, kChainsPerMap, b.byte3), mode); break;
    case KIND_DOOR: Modify_bit(kDoorBits, b.word6, mode); break;
    case KIND_CHEST: Modify_bit(kChestBits, b.word6, mode); break;
    case KIND_NPC: Modify_bit(kNpcBits, map_bit(b.word6, kNpcsPerMap, b.byte3), mode); break;
    case KIND_JOIN:
        if (!Add_party_member(b.word6, NO_MEMBER)) clear_result(ctx);
        break;
    case KIND_ITEMS:
        if (!Change_party_item_count(b.word6, b.byte3, mode)) clear_result(ctx);
        break;
    case KIND_WORD:
        Modify_bit(kWordBits, b.word6, mode);
        if (Dialogue.active) Modify_bit(kWordBits2, b.word6, mode);
        break;
    case KIND_LIGHT_MODE: MapInfo.light_mode = b.word6; break;
    case KIND_GOLD: change_purse(ctx, &Get_party_gold, &Set_party_gold, mode, b.word6); break;
    case KIND_FOOD: change_purse(ctx, &Get_party_food, &Set_party_food, mode, b.word6); break;
    case KIND_ACTIVE: {
        // This kind works the other way round: the bit is cleared first and set again only when
        // the character is in the party and could be made active.
        clear_result(ctx);
        const uint16_t member = Find_party_member(b.word6);
        if (member != NO_MEMBER && Activate_party_member(member)) ctx->flags |= EVENT_FLAG_RESULT;
        break;
    }
    case KIND_VARIABLE:
        // A variable number out of range is passed over with the result bit still set. A valid one
        // is changed without Check_value_change, so unlike gold and food it is never refused.
        if (b.word6 < EVENT_VARIABLE_COUNT) {
            uint8_t& v = GameState.event_variables[b.word6];
            v = uint8_t(Apply_value_change(v, kVariableMaximum, mode, b.byte3));
        }
        break;
    case KIND_HOUR:
    case KIND_DAY:
    case KIND_STEPS: change_clock(ctx, b.byte1, mode, b.word6); break;
    default: break;
    }
}
