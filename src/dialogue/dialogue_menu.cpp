// The conversation's exchange, its entry builders, the topic and the FAQ
// entries; see dialogue_menu.h.
#include "src/dialogue/dialogue_menu.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/dialogue/dialogue.h"
#include "src/dialogue/dialogue_log.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/dialogue/dialogue_entries.h"
#include "src/ui/text_display.h"
#include "zk/mem.h"

namespace {

// The sub-block offsets of text `number` of a text block (handle), `count`
// slots; all 0 when the block cannot be had.
struct Subblocks {
    // The index is the sub-block number, and an offset of 0 means the text has no such sub-block;
    // the builders leave out an entry on that test alone.
    uint32_t offsets[DIALOGUE_SUBBLOCKS];
};
// The table is static and so shared between calls, but it is returned by value, so a caller's copy
// outlives the next lookup. `count` must not exceed 30, the room in the table; slots from `count`
// on stay 0.
Subblocks find_subblocks(uint32_t block, uint16_t number, uint16_t count) {
    static Subblocks table;
    // Clears what the previous call left behind; otherwise a block that cannot be claimed would
    // yield another text's offsets.
    std::memset(&table, 0, sizeof table);
    if (const uint32_t texts = MEM_ClaimPointer(block)) {
        Find_text_subblock(Get_text_from_block(texts, number), Game_ToGame(&table), count);
        MEM_ReleasePointer(block);
    }
    return table;
}

// An address that cannot be resolved gives a zeroed reference, whose block 0
// Build_dialogue_entries takes as no text.
DialogueTextRef ref_at(uint32_t ref) {
    DialogueTextRef r{};
    if (const void* p = Game_ToHostChecked(ref, sizeof r)) std::memcpy(&r, p, sizeof r);
    return r;
}

// A full list drops the entry and returns the count unchanged, so callers can chain the result
// without checking for room.
uint16_t append(DialogueEntry* list, uint16_t count, const DialogueEntry& e) {
    if (count >= DIALOGUE_MAX_ENTRIES) return count;
    list[count] = e;
    return uint16_t(count + 1);
}

// Entries of `kind` for the sub-blocks first..last that the reference's
// text has.
uint16_t add_subblock_entries(DialogueEntry* list, uint16_t count, uint32_t ref, uint16_t kind, uint16_t first,
                              uint16_t last) {
    const DialogueTextRef r = ref_at(ref);
    const Subblocks s = find_subblocks(r.block, r.number, DIALOGUE_SUBBLOCKS);
    // Both ends are included, so `last` must stay below 30. Entries come out in sub-block order,
    // and gaps in the text close up: sub-blocks 10 and 13 become neighbours in the list but keep
    // 10 and 13 as their index.
    for (uint16_t i = first; i <= last; i++)
        if (s.offsets[i]) count = append(list, count, DialogueEntry{kind, i, r.block, r.number, s.offsets[i]});
    return count;
}

// Shows the text from `offset` on in the text area (ink 2).
void show_text(uint32_t text, uint16_t options) {
    // The area is cleared even when `text` is 0. Both callers keep the text's block claimed until
    // this returns.
    Clear_dialogue_text_area();
    TEXT_SetDefaultInk(2);
    if (text) TEXT_DisplayProcessedText(Game_ToGame(&Screen_OPM), text, options);
}

}  // namespace

// ---- Builders ------------------------------------------------------------------------------------

uint16_t Add_topic_entries(DialogueEntry* list, uint16_t count, uint32_t ref) {
    count = add_subblock_entries(list, count, ref, DIALOGUE_ENTRY_TOPIC, DIALOGUE_FIRST_TOPIC,
                                 DIALOGUE_SUBBLOCKS - 1);
    // Build_dialogue_entries calls this with an empty list, so a count other than 0 means at least
    // one topic was added and needs dividing from what follows.
    if (count) {
        DialogueEntry separator{};
        separator.kind = DIALOGUE_ENTRY_SEPARATOR;
        count = append(list, count, separator);
    }
    return count;
}

uint16_t Add_partner_default_entries(DialogueEntry* list, uint16_t count, uint32_t ref) {
    return add_subblock_entries(list, count, ref, DIALOGUE_ENTRY_DEFAULT, 0, 4);
}

uint16_t Add_FAQ_entry(DialogueEntry* list, uint16_t count) {
    // Without the partner's first texts there is no FAQ.
    const uint32_t texts = Dialogue.partner_event_texts[0];
    // The test for 0 comes first, so no lookup is made without a handle. Only sub-block 0 is asked
    // for, the one Show_FAQ_entry displays.
    if (!texts || !find_subblocks(texts, 0, 1).offsets[0]) return count;
    if (Dialogue.label_text_block) {
        // A partner with its own labels but no sub-block 5 among them gets no FAQ entry; the
        // system label is not used in its place.
        const Subblocks labels = find_subblocks(Dialogue.label_text_block, Dialogue.label_text_number,
                                                DIALOGUE_SUBBLOCKS);
        if (!labels.offsets[DIALOGUE_FAQ_LABEL]) return count;
        return append(list, count,
                      DialogueEntry{DIALOGUE_ENTRY_FAQ, 0, Dialogue.label_text_block, Dialogue.label_text_number,
                                    labels.offsets[DIALOGUE_FAQ_LABEL]});
    }
    return append(list, count, DialogueEntry{DIALOGUE_ENTRY_FAQ, 0, 0, SYSTEXT_FAQ_LABEL, 0});
}

uint16_t Add_default_entries(DialogueEntry* list, uint16_t count) {
    const bool custom = Dialogue.label_text_block != 0;
    const Subblocks labels =
        custom ? find_subblocks(Dialogue.label_text_block, Dialogue.label_text_number, DIALOGUE_SUBBLOCKS)
               : Subblocks{};
    for (uint16_t i = 0; i <= 4; i++) {
        // Asking to join is offered only by the partner's own labels, asking
        // to leave only to a party member.
        if (i == 2 || (i == 3 && Dialogue.partner_in_party != 1)) continue;
        // With system labels, entry i takes text 491 + i, so asking to leave (i = 3) shows text
        // 494. With the partner's own labels, a missing sub-block leaves that entry out.
        if (!custom)
            count = append(list, count,
                           DialogueEntry{DIALOGUE_ENTRY_DEFAULT, i, 0, uint16_t(SYSTEXT_DEFAULT_ENTRY_LABEL + i), 0});
        else if (labels.offsets[i])
            count = append(list, count,
                           DialogueEntry{DIALOGUE_ENTRY_DEFAULT, i, Dialogue.label_text_block,
                                         Dialogue.label_text_number, labels.offsets[i]});
    }
    return count;
}

uint16_t Build_dialogue_entries(DialogueEntry* list, uint32_t ref) {
    const DialogueTextRef r = ref_at(ref);
    uint16_t count = 0;
    if (r.block) {
        count = Add_topic_entries(list, count, ref);
        // With this flag set, the text's own sub-blocks 0-4 replace both the FAQ and the usual
        // standard entries.
        if (r.flags & 1) {
            count = Add_partner_default_entries(list, count, ref);
            // If the text has topics but none of sub-blocks 0-4, the separator would end the list:
            // three topics make a count of 4, cut back to 3 here.
            if (count && list[count - 1].kind == DIALOGUE_ENTRY_SEPARATOR) count--;
            return count;
        }
    }
    count = Add_FAQ_entry(list, count);
    return Add_default_entries(list, count);
}

// ---- The exchange --------------------------------------------------------------------------------

void Dialogue_exchange() {
    static DialogueTextRef ref;
    if (Dialogue.next_text.block) {
        // The reference is copied because the pending block is zeroed below, while the list and a
        // chosen topic still need the text's handle and number.
        ref = Dialogue.next_text;
        if (const uint32_t texts = MEM_ClaimPointer(ref.block)) {
            show_text(Get_text_from_block(texts, ref.number), TEXT_DISPLAY_WAIT | TEXT_DISPLAY_PAUSE);
            MEM_ReleasePointer(ref.block);
        }
        // The pending text is used up, even if its block could not be claimed; unless a new one is
        // set, the next exchange falls back to topic_text.
        Dialogue.next_text.block = 0;
    } else {
        ref = Dialogue.topic_text;
    }
    static DialogueEntry list[DIALOGUE_MAX_ENTRIES];
    const uint16_t count = Build_dialogue_entries(list, Game_ToGame(&ref));
    uint16_t chosen = Do_dialogue_menu(count, Game_ToGame(list));
    // A member key closed the menu: the screen shows the new active member
    // and the same choices come again.
    while (chosen >= count && !Quit_flag && Redraw_dialogue_screen_for_active_member())
        chosen = Do_dialogue_menu(count, Game_ToGame(list));
    // Valid choices are list positions 0 to count - 1, so this one test covers 0xFFFF as well as
    // an empty list.
    if (chosen >= count) {
        // Nothing was chosen: offering the same menu again would never end
        // (an empty list, an entry taller than the screen).
        if (!Quit_flag) Dialogue.end_requested = 1;
        return;
    }
    const DialogueEntry e = list[chosen];
    switch (e.kind) {
    // The entry's index is the sub-block number, not its list position; the text number comes from
    // the reference the list was built from.
    case DIALOGUE_ENTRY_TOPIC: Choose_topic_entry(ref.number, e.index); break;
    case DIALOGUE_ENTRY_FAQ: Show_FAQ_entry(e.index); break;
    case DIALOGUE_ENTRY_DEFAULT: Run_default_entry(e.index); break;
    default: break;
    }
}

void Choose_topic_entry(uint16_t text, uint16_t subblock) {
    static ActionRecord topic;
    // The record is static, so fields not set below would otherwise keep values from the last
    // topic.
    topic = ActionRecord{};
    topic.actor_kind = ACTOR_MEMBER;
    topic.actor_member = PartyList[0];
    topic.action_type = DIALOGUE_ACTION_TOPIC;
    topic.value = text;
    topic.sub_value = subblock;
    // Only an answered topic is logged. Text and sub-block share one value: text 3, sub-block 12
    // gives 3 * 256 + 12 = 780. Values stay distinct for text numbers up to 255, as the result is
    // cut to 16 bits.
    if (Perform_dialogue_action(Game_ToGame(&topic)))
        Add_dialogue_log_entry(DIALOGUE_ACTION_TOPIC, uint16_t(text * 256 + subblock));
}

// The FAQ is sub-block 0 of text 0 in the partner's first text block, looked up afresh here
// because the menu entry carries only the label's position.
void Show_FAQ_entry(uint16_t number) {
    const uint32_t block = Dialogue.partner_event_texts[0];
    const uint32_t texts = MEM_ClaimPointer(block);
    const uint32_t text = texts ? Get_text_from_block(texts, 0) : 0;
    static uint32_t offset;
    offset = 0;
    if (text) Find_text_subblock(text, Game_ToGame(&offset), 1);
    // An offset still 0 means the block, the text or its sub-block was not found; that and any
    // number other than 0 end in the same error.
    if (number == 0 && offset) show_text(text + offset, TEXT_DISPLAY_WAIT);
    else Report_dialogue_error(DIALOGUE_ERR_FAQ_ENTRY);
    MEM_ReleasePointer(block);
}
