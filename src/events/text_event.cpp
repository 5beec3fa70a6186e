// The Text event; see text_event.h.
#include "src/events/text_event.h"

#include "src/data_loaders.h"
#include "src/dialogue_state.h"
#include "src/event_chains.h"
#include "src/game_errors.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic_record.h"
#include "src/statarea.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "src/xftypes.h"
#include "platform/gamemem.h"
#include "zk/mem.h"
#include "zk/text.h"

// Turns one event block into a text on screen or an entry in the dialogue state. Text_event reads
// the text handle, kind, character and number from the top context, then picks a window call or a
// helper by kind. Speaking kinds meet in speaks, which adds a portrait and, like the plain
// windows, calls through the Text_event_windows table. Kinds for the conversation open no window
// here. The default ink is set before the window call and not restored, and kinds 7 and 8 build on
// that.
TextEventWindows Text_event_windows = {&Show_block_text, &Show_block_text_with_picture, &Show_dialogue_text};

namespace {

constexpr const char* kSource = "src\\events";
constexpr uint16_t kConversationModule = 7;
constexpr uint16_t kNoText = 255;
constexpr uint16_t kNarrationInk = 1;
constexpr uint16_t kSpeakerInk = 2;

void speaks(uint32_t texts, uint16_t number, uint32_t portrait) {
    Text_event_windows.block_text_with_picture(texts, number, SMALL_PORTRAIT_WIDTH, SMALL_PORTRAIT_HEIGHT,
                                               portrait, 0);
}

// A party member speaks: nothing unless it can act.
void member_speaks(uint16_t member, uint32_t texts, uint16_t number) {
    if (!Character_can_act(Member_character_data(member))) return;
    // Members count from 1 and the handle array from 0, so member 3 uses entry 2. This portrait is
    // the party's own and is not freed here, unlike the one npc_speaks loads.
    speaks(texts, number, PartyMemberHandles[member - 1].small_portrait);
}

// A character of the NPC character data speaks with its small portrait,
// loaded for this one window.
void npc_speaks(uint16_t character, uint32_t texts, uint16_t number) {
    const uint32_t data = Load_subfile(FT_NPC_CHAR_DATA, character);
    if (!data) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 712, kSource);
        return;
    }
    // The number is copied out because record lives only to the end of the inner block, which must
    // close before data is freed.
    uint16_t picture = 0;
    {
        // A sub-file too short for a record names no portrait.
        const ClaimedCharacter record(data);
        if (record) picture = record->small_portrait;
    }
    // Picture 0 skips the load and ends in the same error as a failed load. The character data is
    // freed before that check, so neither way out leaves it allocated.
    const uint32_t portrait = picture ? Load_subfile(FT_SMALL_PORTRAIT, picture) : 0;
    MEM_FreeMemory(data);
    if (!portrait) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 728, kSource);
        return;
    }
    speaks(texts, number, portrait);
    // Freed only once the window call has returned, since that call is given the handle.
    MEM_FreeMemory(portrait);
}

void status_line_message(uint32_t texts, uint16_t number) {
    const uint32_t block = MEM_ClaimPointer(texts);
    if (block) Show_message(Get_text_from_block(block, number));
    MEM_ReleasePointer(texts);
}

void next_text(uint32_t texts, uint16_t number, uint16_t flag) {
    DialogueTextRef ref{texts, number, flag};
    Set_dialogue_next_text(Game_ToGame(&ref));
}

void topic_text(uint32_t texts, uint16_t number, uint16_t flag) {
    // The number stays in the record even when there is no text.
    DialogueTextRef ref{number == kNoText ? 0 : texts, number, flag};
    Set_dialogue_topic_text(Game_ToGame(&ref));
}

void label_text(uint32_t texts, uint16_t number) {
    // Text 255 zeroes the number as well as the block, whereas topic_text keeps 255 in its record.
    const bool none = number == kNoText;
    Dialogue.label_text_block = none ? 0 : texts;
    Dialogue.label_text_number = none ? 0 : number;
}

}  // namespace

void Text_event() {
    const EventContext* context = Top_event_context();
    if (!context) return;
    const uint32_t texts = context->text_handle;
    const uint16_t kind = context->block.byte1;
    const uint16_t character = context->block.byte4;
    const uint16_t number = context->block.byte5;
    // Larger kinds leave before any ink is set, so only kind 5 reaches the default case below.
    if (kind > TEXT_EVENT_KIND_MAX) return;

    switch (kind) {
    case 0:
        TEXT_SetDefaultInk(kNarrationInk);
        if (Get_module_kind(0) == kConversationModule)
            Text_event_windows.dialogue_text(texts, number);
        else
            Text_event_windows.block_text(texts, number);
        break;
    case 1:
        TEXT_SetDefaultInk(kNarrationInk);
        Text_event_windows.block_text(texts, number);
        break;
    case 2: {
        // The ink changes even when the character is absent or cannot act, so a kind 7 text that
        // follows gets ink 2. Kind 10 sets it only after finding an active member.
        TEXT_SetDefaultInk(kSpeakerInk);
        const uint16_t member = Find_party_member(character);
        if (member != NO_MEMBER) member_speaks(member, texts, number);
        break;
    }
    case 3:
        TEXT_SetDefaultInk(kSpeakerInk);
        npc_speaks(character, texts, number);
        break;
    case 4: next_text(texts, number, 0); break;
    case 6: status_line_message(texts, number); break;
    case 7:
    case 8: Text_event_windows.block_text(texts, number); break;
    case 9: next_text(texts, number, 1); break;
    case 10: {
        const uint16_t active = PartyList[0];
        if (!Party_member_present(active)) break;
        TEXT_SetDefaultInk(kSpeakerInk);
        member_speaks(active, texts, number);
        break;
    }
    case 11: topic_text(texts, number, 0); break;
    case 12: topic_text(texts, number, 1); break;
    case 13: label_text(texts, number); break;
    default: break;  // 5: nothing
    }
}
