// The Query event; see query_event.h.
#include "src/events/query_event.h"

#include <algorithm>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/bit_arrays.h"
#include "src/debug.h"
#include "src/dialogue/dialogue_log.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/gametext.h"
#include "src/game_state.h"
#include "src/invitems_menu.h"
#include "src/item_claims.h"
#include "src/itmlogic.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/party_gold.h"
#include "src/party_light.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/magic.h"
#include "src/statarea.h"
#include "src/ui/boolreq.h"
#include "src/ui/inputnr.h"
#include "zk/mem.h"

namespace {

// The enumerators count up from 0 and must match byte 1 of the event data, ending with Q_NUMBER at
// 43. A new name put in the middle would shift the meaning of all that follow.
enum : uint8_t {
    Q_QUEST = 0, Q_CHAIN_OFF, Q_DOOR, Q_CHEST, Q_NPC_OFF, Q_IN_PARTY, Q_ITEMS, Q_USED_ITEM, Q_WORD_FLAG, Q_RESULT,
    Q_RESTING, Q_LIGHT_MODE, Q_DIRECTION, Q_SPOKEN_WORD, Q_TRIGGER_VALUE, Q_GOLD, Q_FOOD, Q_RANDOM, Q_HOUR, Q_LEVEL,
    Q_TRIGGER_MODE, Q_CAN_ACT, Q_SEX, Q_CLASS, Q_RACE, Q_LANGUAGE, Q_ACTIVE, Q_DAY, Q_VARIABLE, Q_MAP, Q_STEP,
    Q_QUESTION, Q_ALWAYS_32, Q_CAN_SEE, Q_DIALOGUE_LOG, Q_NEVER, Q_ITEM_TYPE, Q_ALWAYS_37, Q_SKILL, Q_ATTRIBUTE,
    Q_MAP_2D, Q_X, Q_Y, Q_NUMBER,
};

enum : uint16_t { CMP_LESS = 1, CMP_AT_MOST, CMP_EQUAL, CMP_AT_LEAST, CMP_GREATER };

constexpr uint16_t kChainsPerMap = 250, kNpcsPerMap = 96;
constexpr uint8_t kThePartyArgument = 255;
constexpr uint16_t kSkills = 4, kAttributes = 9, kLanguageBits = 8, kLanguageModulus = 32;
constexpr uint16_t kSeeingLight = 25, kLightLimit = 100, kDarkLightMode = 1;
constexpr uint16_t kNoSpokenWord = 0xFFFE;
constexpr int32_t kNumberMaximum = 9999;

constexpr uint16_t SYSTEXT_ITEM_DOES_NOT_FIT = 431, SYSTEXT_WORD_DOES_NOT_FIT = 432, SYSTEXT_NUMBER_PROMPT = 201;

// Dialogue action types whose log key is not 0.
constexpr uint16_t kActionWord = 0, kActionItem = 1, kActionTopic = 8;

// Bit array types.
constexpr uint16_t kQuestBits = 0, kChestBits = 1, kDoorBits = 2, kNpcBits = 3, kChainBits = 4, kWordBits = 5;

uint32_t map_bit(uint16_t map_word, uint16_t per_map, uint8_t index) {
    const uint16_t map = map_word ? map_word : GameState.map;
    // Slot 5 of map 2 is bit (2 - 1) x 96 + 5 = 101. The Modify event computes the same bit, so
    // both must change together.
    return uint32_t(map - 1) * per_map + index;
}

// Sums that compare above 65535 count as 65535.
uint32_t saturated(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 0xFFFF)); }

uint32_t count_party_items(uint16_t item) {
    int64_t n = 0;
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        // Party slots count from 1 and may be empty, so a slot is tested before its character data
        // is asked for.
        if (!Party_member_present(m)) continue;
        const uint32_t c = Member_character_data(m);
        n += Count_equipped_item(c, item) + Count_backpack_item(c, item);
    }
    return saturated(n);
}

// The first present member whose attribute (sex, class, race) is word 6.
bool a_member_has(uint8_t (*get)(uint32_t), uint16_t wanted) {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m) && get(Member_character_data(m)) == wanted) return true;
    return false;
}

// The NPC of slot s on the current map, null for an empty or illegal slot.
const NpcSlot* npc(uint8_t s) {
    // The range test stands first, since it keeps a slot number from the block from indexing past
    // the table.
    if (s >= NPC_SLOT_COUNT || !NpcSlots[s].present) return nullptr;
    return &NpcSlots[s];
}

// Type 12, 41, 42: the party's value or the NPC's; false when there is none.
bool position_value(uint8_t type, uint8_t who, uint16_t* out) {
    if (who == kThePartyArgument) {
        *out = type == Q_DIRECTION ? GameState.view_direction : type == Q_X ? GameState.x : GameState.y;
        return true;
    }
    const NpcSlot* n = npc(who);
    // An NPC has no direction to compare on a 3D map, though its x and y can still be asked for
    // there.
    if (!n || (type == Q_DIRECTION && MapInfo.is_3d)) return false;
    *out = type == Q_DIRECTION ? n->movement.facing : type == Q_X ? n->x : n->y;
    return true;
}

bool spoken_word(const EventContext& ctx, uint16_t word) {
    if (ctx.source != EVENT_SOURCE_MAP || ctx.map.value == kNoSpokenWord) return false;
    uint16_t numbers[MAX_WORD_NUMBERS] = {};
    // The count is capped at the size of the array, so the search and the loop below stay inside
    // it.
    const uint16_t n = std::min<uint16_t>(Find_word_numbers(ctx.map.value, Game_ToGame(numbers)), MAX_WORD_NUMBERS);
    if (std::find(numbers, numbers + n, word) == numbers + n) return false;
    // A match changes the flag of every number the spoken word has, not just the wanted one;
    // without a match no flag is touched. Q_WORD_FLAG reads the same bit array.
    for (uint16_t i = 0; i < n; i++) Modify_bit(kWordBits, numbers[i], 1);
    return true;
}

bool used_item_type(const EventContext& ctx, uint16_t type) {
    if (ctx.source != EVENT_SOURCE_MAP) return false;
    ItemPacket p{};
    // The chain holds only the item's number, so a packet of one such item is built in a local
    // variable just to look up its type.
    Build_item_packet(Game_ToGame(&p), ctx.map.value, 1);
    item_claims::Item data(Game_ToGame(&p));
    return data && data->type == type;
}

// Text word 6 of the chain's texts asked with its sub-blocks 0 and 1 as the
// labels, or as a yes/no question when it has not both.
uint32_t question(uint32_t text_handle, uint16_t number) {
    const uint32_t block = text_handle ? MEM_ClaimPointer(text_handle) : 0;
    const uint32_t text = Get_text_from_block(block, number);
    uint32_t labels[2] = {};
    Find_text_subblock(text, Game_ToGame(labels), 2);
    // The labels are offsets from the start of the text, and 0 means that a sub-block was not
    // found. With one label missing, the plain yes/no question is asked.
    const uint32_t answer = labels[0] && labels[1] ? Ask_question(text, text + labels[0], text + labels[1])
                                                   : Ask_yes_no(text);
    // The text and its labels lie inside the claimed block, so it is released only after the
    // player has answered.
    if (block) MEM_ReleasePointer(text_handle);
    return answer;
}

bool party_can_see() {
    if (MapInfo.light_mode != kDarkLightMode) return true;
    // The stronger of the two lights counts, not their sum: 20 from the party and 24 from the
    // spell give 24, which is below 25 and too dark. Light matters only in light mode 1; in the
    // others the party can see.
    const uint16_t light = std::min<uint16_t>(std::max(Get_party_light(), Get_light_spell_strength()), kLightLimit);
    return light >= kSeeingLight;
}

bool in_dialogue_log(const EventContext& ctx) {
    if (ctx.source != EVENT_SOURCE_SET) return false;
    const ActionRecord* a = Current_action();
    if (!a) return false;
    uint16_t key = 0;
    if (a->action_type == kActionWord)
        key = a->value < DICTIONARY_WORDS ? WordNumberTable[a->value] : NO_DICTIONARY_WORD;
    else if (a->action_type == kActionItem)
        key = a->value;
    else if (a->action_type == kActionTopic)
        key = uint16_t(a->value * 256 + a->sub_value);
    return Is_in_dialogue_log(Dialogue.partner_type, Dialogue.partner_number, a->action_type, key) != 0;
}

// This allows repeating conditions: hour 23 with divisor 12 compares as 11. Divisor 0 means no
// remainder is taken, which also avoids a division by zero.
uint16_t modulo(uint16_t value, uint8_t divisor) { return divisor ? uint16_t(value % divisor) : value; }

// The condition of the block; `compare` set for the types that compare.
uint32_t evaluate(const EventContext& ctx) {
    const EventBlock& b = ctx.block;
    const uint16_t mode = b.byte2, w6 = b.word6;
    const bool map_chain = ctx.source == EVENT_SOURCE_MAP;
    // The reference is word 6 for the types that use cmp. Items and variables need word 6 to name
    // what is counted, so they call Compare_query_value with byte 3 instead.
    auto cmp = [&](uint32_t value) -> uint32_t { return Compare_query_value(value, mode, w6); };
    const uint32_t active = ActiveMemberHandle;
    switch (b.byte1) {
    case Q_QUEST: return Read_bit(kQuestBits, w6);
    case Q_CHAIN_OFF: return Read_bit(kChainBits, map_bit(w6, kChainsPerMap, b.byte3));
    case Q_DOOR: return Read_bit(kDoorBits, w6);
    case Q_CHEST: return Read_bit(kChestBits, w6);
    case Q_NPC_OFF: return Read_bit(kNpcBits, map_bit(w6, kNpcsPerMap, b.byte3));
    case Q_IN_PARTY: return Find_party_member(w6) != NO_MEMBER;
    case Q_ITEMS: return Compare_query_value(count_party_items(w6), mode, b.byte3);
    case Q_USED_ITEM:
        if (!map_chain || ctx.map.trigger_mode != TRIGGER_USE_ITEM || ctx.map.value != w6) return 0;
        // The condition has an effect: a matching item is used up, so this case must be evaluated
        // once per block and only after all three tests have passed.
        Use_up_used_item(0);
        return 1;
    case Q_WORD_FLAG: return Read_bit(kWordBits, w6);
    // This gives the bare flag bit rather than 0 or 1, which is enough because callers only test
    // the result for 0.
    case Q_RESULT: return ctx.flags & EVENT_FLAG_RESULT;
    case Q_RESTING: return Resting_flag != 0;
    case Q_LIGHT_MODE: return cmp(MapInfo.light_mode);
    case Q_DIRECTION:
    case Q_X:
    case Q_Y: {
        uint16_t v = 0;
        return position_value(b.byte1, b.byte3, &v) ? cmp(v) : 0;
    }
    case Q_SPOKEN_WORD: return spoken_word(ctx, w6);
    case Q_TRIGGER_VALUE: return map_chain && ctx.map.value == w6;
    // Compare_query_value keeps only 16 bits, so 70000 gold would compare as 4464; saturated makes
    // it 65535 instead.
    case Q_GOLD: return cmp(saturated(Get_party_gold()));
    case Q_FOOD: return cmp(saturated(Get_party_food()));
    // The number lies below 100, so mode 1 with word 6 = 30 holds for 0 to 29, a chance of about
    // 30 in 100.
    case Q_RANDOM: return cmp(uint32_t(Game_rand("Query_random") % 100));
    case Q_HOUR: return cmp(modulo(GameState.hour, b.byte3));
    case Q_LEVEL: return cmp(Get_character_level(active));
    case Q_TRIGGER_MODE: return map_chain && ctx.map.trigger_mode == w6;
    case Q_CAN_ACT: {
        const uint16_t m = Find_party_member(w6);
        return m != NO_MEMBER && Character_can_act(Member_character_data(m));
    }
    case Q_SEX: return a_member_has(&Get_character_sex, w6);
    case Q_CLASS: return a_member_has(&Get_character_class, w6);
    case Q_RACE: return a_member_has(&Get_character_race, w6);
    case Q_LANGUAGE: {
        const uint16_t bit = w6 % kLanguageModulus;
        // Only the low 8 of the 32 possible bit numbers stand for languages: word 6 = 35 tests bit
        // 3, while 40 becomes 8 and is false.
        return bit < kLanguageBits && (Get_character_languages(active) & (1u << bit));
    }
    case Q_ACTIVE: {
        const uint16_t m = Find_party_member(w6);
        // The first entry of PartyList holds the active member's number.
        return m != NO_MEMBER && m == PartyList[0];
    }
    case Q_DAY: return cmp(modulo(GameState.day, b.byte3));
    case Q_VARIABLE:
        // A variable number out of range makes the condition true, so the chain goes on at the
        // next block and not at word 8.
        if (w6 >= EVENT_VARIABLE_COUNT) return 1;
        return Compare_query_value(GameState.event_variables[w6], mode, b.byte3);
    case Q_MAP: return cmp(GameState.map);
    case Q_STEP: {
        const GameCalendar& c = *Game_calendar;
        // The counter is brought into one day: with 48 steps an hour and 24 hours, step 1152
        // compares as 0.
        return cmp(Time_step_of_day % uint16_t(c.steps_an_hour * c.hours_a_day));
    }
    case Q_QUESTION: return question(ctx.text_handle, w6);
    case Q_CAN_SEE: return party_can_see();
    case Q_DIALOGUE_LOG: return in_dialogue_log(ctx);
    case Q_NEVER: return 0;
    case Q_ITEM_TYPE: return used_item_type(ctx, w6);
    // Byte 3 picks the skill and is checked before it is used; a number out of range makes the
    // condition false in every mode. Attributes follow the same rule.
    case Q_SKILL: return b.byte3 < kSkills ? cmp(Get_skill(active, b.byte3)) : 0;
    case Q_ATTRIBUTE: return b.byte3 < kAttributes ? cmp(Get_attribute(active, b.byte3)) : 0;
    case Q_MAP_2D: return !MapInfo.is_3d;
    case Q_NUMBER:
        // While the debug switch is on, the condition holds without the player being asked for a
        // number.
        if (DebugSwitch) return 1;
        return cmp(uint32_t(Input_number(0, 0, kNumberMaximum, SystemTextTable[SYSTEXT_NUMBER_PROMPT])));
    default: return 1;  // 32, 37 and 44-255
    }
}

}  // namespace

uint16_t Compare_query_value(uint32_t value, uint16_t mode, uint16_t reference) {
    // Just the low 16 bits are compared, so callers must limit larger values first. A mode outside
    // 1 to 5 gives 0, whatever the value.
    const uint16_t v = uint16_t(value);
    switch (mode) {
    case CMP_LESS: return v < reference;
    case CMP_AT_MOST: return v <= reference;
    case CMP_EQUAL: return v == reference;
    case CMP_AT_LEAST: return v >= reference;
    case CMP_GREATER: return v > reference;
    default: return 0;
    }
}

void Finish_query(uint32_t result) {
    EventContext* ctx = Top_event_context();
    // Only the low 16 bits decide, so a result of 0x10000 counts as false. When true, next is left
    // alone and the chain follows its normal course.
    if (ctx && uint16_t(result) == 0) ctx->block.next = ctx->block.word8;
}

void Query_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    const uint32_t result = evaluate(*ctx);
    const EventBlock& b = ctx->block;
    // The messages appear only when the condition failed and word 8 names no block to go on at;
    // with such a block the chain answers for itself.
    if (!result && b.word8 == EVENT_NONE) {
        if (b.byte1 == Q_USED_ITEM || b.byte1 == Q_ITEM_TYPE) Show_system_message(SYSTEXT_ITEM_DOES_NOT_FIT);
        if (b.byte1 == Q_SPOKEN_WORD) Show_system_message(SYSTEXT_WORD_DOES_NOT_FIT);
    }
    // This runs last and fetches the top context anew, so contexts pushed during evaluate must be
    // popped by now.
    Finish_query(result);
}
