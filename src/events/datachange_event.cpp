// The Datachange event; see datachange_event.h.
#include "src/events/datachange_event.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/events/value_changes.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/item_icons.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/xftypes.h"
#include "src/combat/combat.h"
#include "zk/mem.h"

namespace {

// Applies one change, described by an event block, to the characters the block selects.
// Datachange_event resolves the target to a character-data handle and a member number, then
// Change_character_data switches on the kind and does the work. Stored characters are loaded,
// changed and saved around that same call. The result bit lives in the top event context: the
// event clears it, Change_character_data sets it, and refused purse or item changes clear it
// again.
const char kSource[] = "src\\quermod";

enum : uint8_t {
    TARGET_ACTIVE = 0, TARGET_PARTY, TARGET_CHARACTER, TARGET_ACTOR, TARGET_COMBAT_TARGET, TARGET_NPC,
    TARGET_INVENTORY, TARGET_TEXT_CHARACTER,
};
// Numbers without a name here, such as 4, 6 and 10, reach the default branch of
// Change_character_data and change nothing.
enum : uint8_t {
    KIND_ATTRIBUTE = 0, KIND_SKILL = 1, KIND_LIFE = 2, KIND_SPELL_POINTS = 3, KIND_CONDITION = 5,
    KIND_LANGUAGE = 7, KIND_EXPERIENCE = 8, KIND_TRAINING = 9, KIND_EVENT_SET_0 = 12, KIND_EVENT_SET_1 = 13,
    KIND_SPELL = 16, KIND_MAX_LIFE = 17, KIND_MAX_SPELL_POINTS = 18, KIND_ITEMS = 19, KIND_GOLD = 20,
    KIND_FOOD = 21,
};
enum : uint16_t { BIT_CLEAR = 0, BIT_SET = 1, BIT_TOGGLE = 2 };

constexpr uint16_t kCharacterLine = 444, kNpcLine = 539;
constexpr int32_t kWordMaximum = 0x7FFF, kExperienceMaximum = 0x7FFFFFFF;
constexpr uint16_t kLanguageBits = 8, kBitModulus = 32;
constexpr uint16_t kPartySide = 1;

// Without a running chain there is no context and the outcome is simply dropped, so the change
// itself does not depend on one.
void set_result(bool on) {
    if (EventContext* ctx = Top_event_context())
        ctx->flags = on ? uint16_t(ctx->flags | EVENT_FLAG_RESULT) : uint16_t(ctx->flags & ~EVENT_FLAG_RESULT);
}

// A flag kind's bit mode; other modes keep the word.
uint32_t change_bit(uint32_t word, uint32_t bit, uint16_t mode) {
    // The bit must be below 32, or the shift is undefined; callers reduce it modulo 32 or check it
    // first. Toggling bit 0 of 5 gives 4.
    const uint32_t mask = uint32_t(1) << bit;
    if (mode == BIT_CLEAR) return word & ~mask;
    if (mode == BIT_SET) return word | mask;
    if (mode == BIT_TOGGLE) return word ^ mask;
    return word;
}

uint16_t read_word(uint32_t character, uint16_t CharacterData::*field) {
    ClaimedCharacter c(character);
    return c ? (*c).*field : 0;
}

// Gold or food of the character itself, bounded by 0x7FFF.
void change_purse(uint32_t character, uint16_t CharacterData::*field, uint16_t mode, int32_t amount, bool gold) {
    // The word is read unsigned here, unlike the life and training values, which pass through
    // int16_t.
    const int32_t current = read_word(character, field);
    // The check comes before the animation and the write, so a refused change shows no picture and
    // leaves the purse as it was.
    if (!Check_value_change(current, kWordMaximum, mode, amount)) {
        set_result(false);
        return;
    }
    const uint16_t changed = uint16_t(Apply_value_change(current, kWordMaximum, mode, amount));
    if (Dialogue.active && !In_combat) {
        // Going from 100 to 130 flies the picture towards the party; a value that stays the same
        // counts as not growing and flies towards the partner.
        const bool grows = changed > uint16_t(current);
        const int16_t from = grows ? ITEM_FLIGHT_PARTNER_X : ITEM_FLIGHT_PARTY_X;
        const int16_t to = grows ? ITEM_FLIGHT_PARTY_X : ITEM_FLIGHT_PARTNER_X;
        if (gold) Draw_gold_icon(from, ITEM_FLIGHT_Y, to, ITEM_FLIGHT_Y);
        else Draw_food_icon(from, ITEM_FLIGHT_Y, to, ITEM_FLIGHT_Y);
    }
    // The data is claimed again only for the write, so this claim is not held while the icon is
    // drawn.
    ClaimedCharacter c(character);
    if (c) (*c).*field = changed;
}

void change_life(uint32_t character, uint16_t member, uint16_t mode, int32_t amount) {
    const int32_t old = int16_t(Get_life_points(character));
    const int32_t now =
        Apply_bounded_value_change(old, int16_t(Get_max_life_points(character)), mode, amount);
    // A character outside the party gets the new value written directly. For a member only the
    // difference is passed on: from 20 to 30 heals 10. Two signed words can lie up to 65535 apart,
    // hence the limit on each call.
    if (member == NO_MEMBER) {
        Set_life_points(character, int16_t(now));
        return;
    }
    // The difference, held to what one call can heal or take.
    if (now > old) Heal_party_member(member, int16_t(std::min<int32_t>(now - old, INT16_MAX)));
    else if (now < old) Damage_party_member(member, int16_t(std::min<int32_t>(old - now, INT16_MAX)));
}

// A record of CURRENT changed as a character outside the party.
void change_stored(uint16_t file_type, uint16_t number, uint16_t line, const EventBlock& block) {
    const uint32_t h = Load_subfile(file_type, number);
    if (!h) {
        Push_game_error(GAME_ERR_FILE_ACCESS, line, kSource);
        // Returning here leaves the result bit as Datachange_event cleared it, since no change was
        // tried.
        Request_game_exit();
        return;
    }
    Change_character_data(h, NO_MEMBER, block);
    // Saving must follow the change and precede the release, because the handle holds the only
    // changed copy of the record.
    Save_subfile(h, file_type, number);
    MEM_KillMemory(h);
}

// The combat message's participant (game address) during a battle.
void change_participant(uint32_t address, const EventBlock& block) {
    // Outside a battle the address is not looked at, and the result bit stays clear.
    if (!In_combat || !address) return;
    const auto* p = static_cast<const CombatParticipant*>(Game_ToHostChecked(address, sizeof(CombatParticipant)));
    if (!p || !p->character_data) return;
    // The member number is passed only for the party's side; others go as NO_MEMBER, so their life
    // points are set directly rather than through the party's healing and damage routines.
    Change_character_data(p->character_data, p->side == kPartySide ? p->member : NO_MEMBER, block);
}

}  // namespace

void Change_character_data(uint32_t character, uint16_t member, const EventBlock& block) {
    // Set before the switch, so a kind has to clear it explicitly to report a refusal.
    set_result(true);
    const uint16_t mode = block.byte2, index = block.word6;
    int32_t amount = block.word8;
    if (block.byte4) {
        const int32_t r = Game_rand("Change_data_random");
        // With word 8 = 6 and a random value of 10 the amount is 10 mod 6 + 1 = 5, within 1 to 6.
        // The separate case for 0 avoids a division by zero.
        amount = block.word8 ? r % block.word8 + 1 : r + 1;
    }
    switch (block.byte1) {
    case KIND_ATTRIBUTE:
        // The index is checked before the getters and the setter see it. Current value and maximum
        // are sign-extended, so a stored 0xFFFF counts as -1 and not as 65535.
        if (index < ATTRIBUTE_COUNT)
            Set_attribute_base(character, index,
                               int16_t(Apply_bounded_value_change(int16_t(Get_attribute_base(character, index)),
                                                                  int16_t(Get_attribute_maximum(character, index)),
                                                                  mode, amount)));
        break;
    case KIND_SKILL:
        if (index < SKILL_COUNT)
            Set_skill_base(character, index,
                           int16_t(Apply_bounded_value_change(int16_t(Get_skill_base(character, index)),
                                                              int16_t(Get_skill_maximum(character, index)), mode,
                                                              amount)));
        break;
    case KIND_LIFE: change_life(character, member, mode, amount); break;
    case KIND_SPELL_POINTS:
        Set_spell_points(character, int16_t(Apply_bounded_value_change(int16_t(Get_spell_points(character)),
                                                                       int16_t(Get_max_spell_points(character)),
                                                                       mode, amount)));
        break;
    case KIND_CONDITION:
        if (index >= CONDITION_BIT_COUNT) break;
        // Toggle is resolved into a clear or a set by testing the present state, so every change
        // goes through the condition routines instead of writing the bits directly. Modes above 2
        // match neither branch.
        if (mode == BIT_CLEAR || (mode == BIT_TOGGLE && (Get_conditions(character) & (1u << index))))
            Clear_condition(character, index);
        else if (mode == BIT_SET || mode == BIT_TOGGLE)
            Set_condition(character, index);
        break;
    case KIND_LANGUAGE: {
        // Index 35 gives bit 3 and changes a language; index 40 gives bit 8, which the 8-bit field
        // cannot hold, so nothing happens.
        const uint16_t bit = index % kBitModulus;
        ClaimedCharacter c(character);
        if (c && bit < kLanguageBits) c->languages = uint8_t(change_bit(c->languages, bit, mode));
        break;
    }
    case KIND_EXPERIENCE:
        Set_experience(character, Apply_value_change(int32_t(Get_experience(character)), kExperienceMaximum, mode,
                                                     amount));
        break;
    case KIND_TRAINING:
        Set_training_points(character, int16_t(Apply_value_change(int16_t(Get_training_points(character)),
                                                                  kWordMaximum, mode, amount)));
        break;
    case KIND_EVENT_SET_0:
    case KIND_EVENT_SET_1:
        // Kind 12 gives set 0 and kind 13 set 1. The mode is ignored, and the amount replaces the
        // old number, cut to 16 bits.
        Set_character_event_set(character, block.byte1 - KIND_EVENT_SET_0, uint16_t(amount));
        break;
    case KIND_SPELL: {
        ClaimedCharacter c(character);
        // The amount names the spell here: 37 selects bit 5 of the class's word. The index check
        // keeps the access inside known_spells.
        if (c && index < SPELL_CLASS_COUNT)
            c->known_spells[index] = change_bit(c->known_spells[index], uint32_t(amount) % kBitModulus, mode);
        break;
    }
    case KIND_MAX_LIFE:
        Set_max_life_points_base(character,
                                 int16_t(Apply_value_change(int16_t(Get_max_life_points_base(character)),
                                                            kWordMaximum, mode, amount)));
        break;
    case KIND_MAX_SPELL_POINTS:
        Set_max_spell_points_base(character,
                                  int16_t(Apply_value_change(int16_t(Get_max_spell_points_base(character)),
                                                             kWordMaximum, mode, amount)));
        break;
    case KIND_ITEMS:
        if (!Change_item_count(character, index, amount, mode)) set_result(false);
        break;
    case KIND_GOLD: change_purse(character, &CharacterData::gold, mode, amount, true); break;
    case KIND_FOOD: change_purse(character, &CharacterData::food, mode, amount, false); break;
    default: break;
    }
}

void Datachange_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    // Working on a copy keeps the parameters steady through the party loop, whatever happens to
    // the context meanwhile.
    const EventBlock b = ctx->block;
    switch (b.byte3) {
    case TARGET_ACTIVE:
        if (Party_member_present(PartyList[0])) Change_character_data(Member_character_data(PartyList[0]), PartyList[0], b);
        break;
    case TARGET_PARTY:
        // Each call sets the result anew: if gold is refused for member 1 but accepted for member
        // 3, the last one present, the bit ends set.
        for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
            if (!Party_member_present(m)) continue;
            Change_character_data(Member_character_data(m), m, b);
            if (Game_over_flag) break;
        }
        break;
    case TARGET_CHARACTER: {
        // The party is searched first so that a travelling character is changed in the data in
        // play, not in the stored record.
        const uint16_t m = Find_party_member(b.byte5);
        if (m != NO_MEMBER) Change_character_data(Member_character_data(m), m, b);
        else change_stored(FT_PARTY_CHAR_DATA, b.byte5, kCharacterLine, b);
        break;
    }
    case TARGET_ACTOR: change_participant(Acting_participant, b); break;
    case TARGET_COMBAT_TARGET: change_participant(Combat_message_target, b); break;
    case TARGET_NPC: change_stored(FT_NPC_CHAR_DATA, b.byte5, kNpcLine, b); break;
    case TARGET_INVENTORY:
        // Both the flag and the handle are required; otherwise nothing changes and the result bit
        // stays clear.
        if (Inventory_open && Inventory_data_handle)
            Change_character_data(Inventory_data_handle, Inventory_member, b);
        break;
    case TARGET_TEXT_CHARACTER:
        if (Text_character) Change_character_data(Text_character, Find_member_by_handle(Text_character), b);
        break;
    default: break;
    }
}
