// Sets up the conversation state as a running conversation leaves it for the
// code that reads it (partner, running flag, the three word-flag arrays at
// the block + 0, + 188 and + 376), and takes it down again.
#pragma once

#include <cstring>

#include "platform/gamemem.h"
#include "src/dialogue_state.h"

namespace dialogue_test {
inline uint8_t word_flags[DIALOGUE_WORD_FLAG_BLOCK];
}  // namespace dialogue_test

inline void Start_test_dialogue(uint32_t partner) {
    std::memset(dialogue_test::word_flags, 0, sizeof dialogue_test::word_flags);
    Dialogue_word_flag_block = Game_ToGame(dialogue_test::word_flags);
    Dialogue.partner_character = partner;
    Dialogue.active = 1;
    Dialogue.end_requested = 0;
}

inline void End_test_dialogue() {
    Dialogue_word_flag_block = 0;
    Dialogue.active = 0;
}
