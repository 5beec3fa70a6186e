// The conversation's standard entries; see dialogue_entries.h.
#include "src/dialogue/dialogue_entries.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/bit_arrays.h"
#include "src/dialogue/dialogue.h"
#include "src/dialogue/dialogue_log.h"
#include "src/dialogue_state.h"
#include "src/dictionary_window.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/party_members.h"
#include "src/ui/itemsel.h"
#include "src/ui/text_display.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

constexpr uint16_t kWordFlagArrays[] = {5, 6, 8};
constexpr uint16_t kMaxWordNumbers = 8;

// The record every entry starts from: zeros, then the active member acting.
ActionRecord new_action(uint16_t type) {
    ActionRecord a{};
    a.actor_kind = ACTOR_MEMBER;
    a.actor_member = PartyList[0];
    a.action_type = type;
    return a;
}

// The partner's answer to the action, with the default routine and the
// no-default bit as given.
uint16_t offer(ActionRecord& a, ActionDefault* routine, bool no_default) {
    if (routine) a.default_callback = Game_RoutineId(routine);
    if (no_default) a.flags |= ACTION_FLAG_NO_DEFAULT;
    return Perform_dialogue_action(Game_ToGame(&a));
}

// Every text of the text area prints in ink 2.
constexpr uint16_t kTextAreaInk = 2;

// System text `first` while the partner is outside the party, else `first`
// + member_offset (1 for texts with a member variant), in the text area in
// its ink 2, set just before it prints: it comes after the chains the action
// ran and the texts and windows before it, which leave inks of their own
// (the member row's point changes 7, a refused entry 6).
void show_system_text(uint16_t first, uint16_t member_offset = 0) {
    const uint16_t n = uint16_t(first + (Dialogue.partner_in_party ? member_offset : 0));
    if (n >= SYSTEM_TEXT_COUNT || !SystemTextTable[n]) return;
    TEXT_SetDefaultInk(kTextAreaInk);
    TEXT_DisplayProcessedText(Game_ToGame(&Screen_OPM), SystemTextTable[n], TEXT_DISPLAY_WAIT | TEXT_DISPLAY_PAUSE);
}

// Each entry's first ink, before its action is offered: what the texts of
// kinds 7 and 8 in the chains that answer it keep.
void set_ink() { TEXT_SetDefaultInk(kTextAreaInk); }

// The dictionary word's word numbers were answered: the dictionary window
// lists the word from now on with both marks.
void mark_words(const uint16_t* numbers, uint16_t n) {
    for (uint16_t i = 0; i < n; i++)
        for (uint16_t type : kWordFlagArrays) Modify_bit(type, numbers[i], 1);
}

// The action's data word points at its OfferedItem; false when it does not.
bool offered_item(uint32_t record, OfferedItem* out) {
    const auto* r = static_cast<const ActionRecord*>(Game_ToHostChecked(record, sizeof(ActionRecord)));
    const auto* pair = r ? static_cast<const OfferedItem*>(Game_ToHostChecked(r->action_data, sizeof(OfferedItem)))
                         : nullptr;
    if (!pair) return false;
    *out = *pair;
    return true;
}

using EntryRoutine = void();
EntryRoutine* const kEntries[DIALOGUE_DEFAULT_ENTRIES] = {
    Ask_about_word, Offer_item_to_partner, Ask_partner_to_join, Ask_partner_to_leave, End_conversation_entry,
};

}  // namespace

void Run_default_entry(uint16_t index) {
    Clear_dialogue_text_area();
    if (index >= DIALOGUE_DEFAULT_ENTRIES) {
        Report_dialogue_error(DIALOGUE_ERR_DEFAULT_ENTRY);
        return;
    }
    kEntries[index]();
}

void Ask_about_word() {
    ActionRecord a = new_action(DIALOGUE_ACTION_WORD);
    const uint16_t word = Open_dictionary_window();
    set_ink();
    if (word == DICTIONARY_NO_CHOICE) return;
    if (word == DICTIONARY_TYPED_UNKNOWN) {
        a.action_type = DIALOGUE_ACTION_UNKNOWN_WORD;
        if (offer(a, nullptr, false))
            Add_dialogue_log_entry(DIALOGUE_ACTION_UNKNOWN_WORD, 0);
        else
            show_system_text(SYSTEXT_UNKNOWN_WORD_UNANSWERED, 1);
        return;
    }
    uint16_t numbers[kMaxWordNumbers] = {};
    uint16_t n = Find_word_numbers(word, Game_ToGame(numbers));
    if (n > kMaxWordNumbers) n = kMaxWordNumbers;
    for (uint16_t i = 0; i < n; i++) {
        a.value = numbers[i];
        if (offer(a, nullptr, false)) {
            mark_words(numbers, n);
            Add_dialogue_log_entry(DIALOGUE_ACTION_WORD, word);
            return;
        }
    }
    a.action_type = DIALOGUE_ACTION_WORD_UNANSWERED;
    if (offer(a, nullptr, false))
        Add_dialogue_log_entry(DIALOGUE_ACTION_WORD_UNANSWERED, 0);
    else
        show_system_text(SYSTEXT_WORD_UNANSWERED, 1);
}

void Offer_item_to_partner() {
    const uint16_t member = PartyList[0];
    const uint16_t slot = Select_member_item(member, SystemTextTable[SYSTEXT_OFFER_ITEM_TITLE], 0);
    set_ink();
    if (slot == 0xFFFF || member < 1 || member > PARTY_SLOTS) return;
    OfferedItem pair{PartyMemberHandles[member - 1].character_data, slot};
    ActionRecord a = new_action(DIALOGUE_ACTION_ITEM);
    {
        item_claims::Character c(pair.character);
        if (!c || slot < 1 || slot > 33) return;
        a.value = c.packet(slot)->item;
        item_claims::Item data(c.slot(slot));
        if (data) a.sub_value = data->type;
    }
    a.action_data = Game_ToGame(&pair);
    const uint16_t item = a.value;
    if (offer(a, Take_offered_item, true))
        Add_dialogue_log_entry(DIALOGUE_ACTION_ITEM, item);
    else
        show_system_text(SYSTEXT_ITEM_UNANSWERED);
}

void Ask_partner_to_join() {
    set_ink();
    if (Party_is_full()) show_system_text(SYSTEXT_PARTY_FULL);
    ActionRecord a = new_action(DIALOGUE_ACTION_JOIN);
    if (offer(a, Join_partner_to_party, true))
        Add_dialogue_log_entry(DIALOGUE_ACTION_JOIN, 0);
    else
        show_system_text(SYSTEXT_JOIN_UNANSWERED);
}

void Ask_partner_to_leave() {
    set_ink();
    ActionRecord a = new_action(DIALOGUE_ACTION_LEAVE);
    if (offer(a, Remove_partner_from_party, true)) {
        Add_dialogue_log_entry(DIALOGUE_ACTION_LEAVE, 0);
        return;
    }
    show_system_text(SYSTEXT_LEAVE_UNANSWERED);
    Remove_partner_from_party(0);
}

void End_conversation_entry() {
    set_ink();
    ActionRecord a = new_action(DIALOGUE_ACTION_END);
    if (offer(a, Request_end_of_conversation, false))
        Add_dialogue_log_entry(DIALOGUE_ACTION_END, 0);
    else
        show_system_text(SYSTEXT_END_UNANSWERED, 1);
}

uint16_t Take_offered_item(uint32_t record) {
    OfferedItem pair{};
    if (offered_item(record, &pair)) Remove_items_from_slot(pair.character, pair.slot, 1);
    return 1;
}

uint16_t Join_partner_to_party(uint32_t) {
    if (!Add_party_member(Dialogue.partner_number, Dialogue.partner_npc_slot)) return 0;
    Dialogue.partner_in_party = 1;
    // A leave chosen later in this conversation must find the new member.
    Dialogue.partner_member = Find_party_member(Dialogue.partner_number);
    return 1;
}

uint16_t Remove_partner_from_party(uint32_t) {
    // A partner outside the party (0xFFFF) is nobody to remove.
    if (Dialogue.partner_member >= 1 && Dialogue.partner_member <= PARTY_SLOTS)
        Remove_party_member(Dialogue.partner_member);
    return 1;
}

uint16_t Request_end_of_conversation(uint32_t) {
    Dialogue.end_requested = 1;
    return 1;
}

uint16_t Party_is_full() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (!PartyList[m]) return 0;
    return 1;
}
