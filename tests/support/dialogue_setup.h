// Sets up the conversation state as a running conversation leaves it for the
// code that reads it (partner, running flag, the three word-flag arrays at
// the block + 0, + 188 and + 376), and takes it down again.
#pragma once

#include <cstring>

#include "platform/gamemem.h"
#include "src/dialogue_state.h"
#include "src/ui/userface.h"

namespace dialogue_test {
inline uint8_t word_flags[DIALOGUE_WORD_FLAG_BLOCK];
inline ModuleRecord idle_module{};
}  // namespace dialogue_test

// Fills the module stack with hook-less modules up to its limit, so that a
// conversation's push is refused: Start_dialogue stores its partner and
// returns without running one. Reset_module_stack empties it again.
inline void Fill_module_stack() {
    while (Module_depth < UI_MODULE_LEVELS - 1) Push_module(Game_ToGame(&dialogue_test::idle_module));
}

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
