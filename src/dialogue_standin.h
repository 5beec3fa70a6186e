// STAND-IN of the dialogue state that the text commands read, until the
// dialogue lands: the partner, the running flag, and the word-flag block
// whose three arrays (flag types 5, 6 and 8) exist only during a
// conversation. The real work replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// Character-data handle of the conversation partner.
extern uint32_t Dialogue_partner;
// Nonzero while a conversation runs.
extern uint16_t Dialogue_running;

// What a conversation's start and end do to this state: the partner, the
// running flag, and the three word-flag arrays cleared and placed at the
// block + 0 (type 5), + 188 (type 6) and + 376 (type 8), or dropped again.
void Standin_start_dialogue(uint32_t partner);
void Standin_end_dialogue();
