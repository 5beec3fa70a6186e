// STAND-IN of the dialogue state; see dialogue_standin.h.
#include "dialogue_standin.h"

#include <cstring>

#include "platform/gamemem.h"
#include "src/party_standin.h"

// Keeps the partner and running flag of a conversation; the start call clears one static block and
// points bit arrays 5, 6 and 8 into it, and the end call sets those addresses back to 0.
uint32_t Dialogue_partner = 0;
uint16_t Dialogue_running = 0;

namespace {
uint8_t word_flags[3 * 188];
}

void Standin_start_dialogue(uint32_t partner) {
    std::memset(word_flags, 0, sizeof word_flags);
    const uint32_t block = Game_ToGame(word_flags);
    Bit_array_addresses[5] = block;
    Bit_array_addresses[6] = block + 188;
    Bit_array_addresses[8] = block + 376;
    Dialogue_partner = partner;
    Dialogue_running = 1;
}

void Standin_end_dialogue() {
    Bit_array_addresses[5] = Bit_array_addresses[6] = Bit_array_addresses[8] = 0;
    Dialogue_running = 0;
}
