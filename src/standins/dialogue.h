// STAND-IN of the dialogue state that the text commands read, until the
// dialogue lands: the partner, the running flag, and the word-flag block
// whose three arrays (flag types 5, 6 and 8) exist only during a
// conversation. The real work replaces the bodies and keeps the names.
#pragma once

#include "src/standins/events.h"

#include <cstddef>
#include <cstdint>

// Character-data handle of the conversation partner.
extern uint32_t Dialogue_partner;
// Nonzero while a conversation runs.
extern uint16_t Dialogue_running;
// Game address of the word-flag block of the running conversation, 0 outside
// one: flag types 5, 6 and 8 live at the block + 0, + 188 and + 376.
extern uint32_t Dialogue_word_flag_block;

// Makes a packed log {u16 count n, n entries of 6 bytes} (game address) the
// current dialogue log; the stand-in keeps only the count.
void Install_dialogue_log(uint32_t packed_log);
extern uint16_t Dialogue_log_entries;
extern uint32_t Standin_dialogue_log_installs;

// What a conversation's start and end do to this state: the partner, the
// running flag, and the three word-flag arrays cleared and placed at the
// block + 0 (type 5), + 188 (type 6) and + 376 (type 8), or dropped again.
void Standin_start_dialogue(uint32_t partner);
void Standin_end_dialogue();

// The dialogue module's second state word: while non-zero no member may be
// made active.
extern uint16_t Dialogue_state;

// The action stack and Perform_action are the events stand-in's (src/standins/events.h).

// Plays FLICS0.XLD sub-file `flic` with the four further arguments; the
// stand-in notes the call.
void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
struct StandinAnimation {
    uint16_t flic;
    uint16_t args[4];
    uint32_t call;  // Standin_next_call() at the call
};
extern StandinAnimation Standin_animation;

// Starts a conversation; the stand-in notes the call in Standin_i55b_events
// (src/standins/events_squares.h).
void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot);
