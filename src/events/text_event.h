// The Text event (type 4): shows one text of the running chain's text block
// in one of fourteen ways, or hands it to the conversation. It never changes
// the course of the chain: the block copy's next block and the context's
// stop and result bits stay as they were, whatever was shown.
//
// EventBlock as the Text event reads it: byte 1 the kind (TextEventKind, above
// 13 the block does nothing), byte 4 a character number (kinds 2 and 3),
// byte 5 the text number in the top context's text block (kinds 11-13: 255
// no text). The ink is that of TEXT_DefaultStyle, the style every message
// window pushes: 1 narration, 2 a speaking character.
//
// TextEventKind:
//   0  ink 1; the conversation's text area while the conversation (module
//      kind 7) is the top module, else the message window
//   1  ink 1; message window
//   2  ink 2; the party member holding character byte 4 speaks with its small
//      portrait, when it is in the party and can act
//   3  ink 2; character byte 4 of the NPC character data speaks with its
//      small portrait (game error 4 when either cannot be loaded)
//   4, 9    the conversation's next text, flag 0 or 1
//   5       nothing
//   6       the status area's message line
//   7, 8    message window, ink as the previous text left it
//   10      the active member speaks with its portrait (ink 2 once there is
//           an active member; shown only when it can act)
//   11, 12  the conversation's topic text, flag 0 or 1; text 255 clears it
//   13      the conversation's label text; text 255 clears it
#pragma once

#include <cstdint>

constexpr uint16_t TEXT_EVENT_KIND_MAX = 13;
// The small portraits beside a speaking character's text.
constexpr uint16_t SMALL_PORTRAIT_WIDTH = 34;
constexpr uint16_t SMALL_PORTRAIT_HEIGHT = 37;

// Handler of event type 4; works on the top event context.
void Text_event();

// The three window calls of the Text event. The table holds the real ones;
// tests put recorders in their place.
struct TextEventWindows {
    void (*block_text)(uint32_t block_handle, uint16_t n);
    void (*block_text_with_picture)(uint32_t block_handle, uint16_t n, uint16_t pw, uint16_t ph,
                                    uint32_t picture_handle, uint32_t offset);
    void (*dialogue_text)(uint32_t block_handle, uint16_t n);
};
extern TextEventWindows Text_event_windows;
