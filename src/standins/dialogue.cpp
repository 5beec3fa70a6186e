// STAND-IN of the dialogue state; see dialogue.h.
#include "src/standins/dialogue.h"
#include "src/standins/dialogue_log.h"
#include "src/standins/events_squares.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/standins/calls.h"

uint32_t Dialogue_partner = 0;
uint16_t Dialogue_running = 0;
uint32_t Dialogue_word_flag_block = 0;
uint16_t Dialogue_log_entries = 0;
uint32_t Standin_dialogue_log_installs = 0;

namespace {
uint8_t word_flags[3 * 188];
}

void Standin_start_dialogue(uint32_t partner) {
    std::memset(word_flags, 0, sizeof word_flags);
    Dialogue_word_flag_block = Game_ToGame(word_flags);
    Dialogue_partner = partner;
    Dialogue_running = 1;
}

void Standin_end_dialogue() {
    Dialogue_word_flag_block = 0;
    Dialogue_running = 0;
}

void Install_dialogue_log(uint32_t packed_log) {
    Standin_dialogue_log_installs++;
    const void* count = packed_log ? Game_ToHostChecked(packed_log, 2) : nullptr;
    Dialogue_log_entries = count ? Game_ReadU16(count) : 0;
    const auto* entries = static_cast<const uint8_t*>(Game_ToHost(packed_log + 2));
    Standin_dialogue_log.assign(entries, entries + (count ? 6u * Dialogue_log_entries : 0));
}

uint16_t Dialogue_state = 0;

StandinAnimation Standin_animation{};

void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Standin_animation = {flic, {a, b, c, d}, Standin_next_call()};
}

void Start_dialogue(uint16_t kind, uint16_t partner_kind, uint16_t character, uint16_t slot) {
    Standin_note_event_call("Start_dialogue", kind, partner_kind, character, slot);
}
