// Conversation state and text area; see dialogue_state.h.
#include "src/dialogue_state.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/ui/text_display.h"
#include "zk/mem.h"

// Holds the one conversation record and works its text area: showing a text copies the saved
// background over the old text before printing, while the two setters copy a text reference from
// game memory into the record.
DialogueState Dialogue{};
uint32_t Dialogue_word_flag_block = 0;
uint16_t Dialogue_state = 0;

void Clear_dialogue_text_area() {
    const PrintArea& a = Dialogue.text_area;
    // Without a buffer there is no saved background to copy, so the screen stays as it is.
    if (!Dialogue.text_area_buffer) return;
    OPM_CopyOPMOPM(Game_ToGame(&Dialogue.text_area_background), Game_ToGame(&Screen_OPM), 0, 0, a.width, a.height,
                   a.x, a.y);
}

void Show_dialogue_text(uint32_t block, uint16_t number) {
    TEXT_PushPA(Game_ToGame(&Dialogue.text_area));
    const uint32_t text_block = MEM_ClaimPointer(block);
    const uint32_t text = text_block ? Get_text_from_block(text_block, number) : 0;
    Clear_dialogue_text_area();
    TEXT_SetDefaultInk(2);
    if (text) TEXT_DisplayProcessedText(Game_ToGame(&Screen_OPM), text, TEXT_DISPLAY_WAIT | TEXT_DISPLAY_PAUSE);
    MEM_ReleasePointer(block);
    TEXT_PopPA();
}

namespace {
// An address that fails the host check leaves the earlier reference standing.
void copy_ref(uint32_t ref, DialogueTextRef* into) {
    if (const void* from = Game_ToHostChecked(ref, sizeof(DialogueTextRef))) std::memcpy(into, from, sizeof *into);
}
}  // namespace

void Set_dialogue_next_text(uint32_t ref) {
    copy_ref(ref, &Dialogue.next_text);
}

void Set_dialogue_topic_text(uint32_t ref) {
    copy_ref(ref, &Dialogue.topic_text);
}
