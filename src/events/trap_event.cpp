// The Trap event; see trap_event.h.
#include "src/events/trap_event.h"

#include <algorithm>
#include <cstdint>

#include "src/event_chains.h"
#include "src/gametext.h"
#include "src/game_state.h"
#include "src/party.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"

namespace {

// Trap_event clears the result bit, chooses targets by byte 3 and sends each through
// Apply_trap_to_member, which sets the bit again on the top context once a member passes the sex
// and death tests.
constexpr uint8_t TRAP_ACTIVE = 0, TRAP_PARTY = 1, TRAP_CHARACTER = 2;
constexpr uint16_t kSaveAttribute = 5, kSaveRange = 100;
constexpr uint16_t kSexBits = 32;

}  // namespace

void Apply_trap_to_member(uint16_t member, const EventBlock& block) {
    const uint32_t character = Member_character_data(member);
    // Mask 2 catches sex 1 (1 << 1 is 2) but not sex 0, and mask 0 catches nobody.
    if (!(block.byte2 & (uint64_t(1) << (Get_character_sex(character) % kSexBits)))) return;
    if (Get_conditions(character) & (1u << CONDITION_DEAD)) return;
    if (EventContext* ctx = Top_event_context()) ctx->flags |= EVENT_FLAG_RESULT;
    if (Probe_value(int16_t(Get_attribute(character, kSaveAttribute)), kSaveRange)) {
        Text_character = character;
        Show_party_message(TRAP_AVOIDED_TEXT);
        return;
    }
    if (block.byte1 < CONDITION_BIT_COUNT) Set_condition(character, block.byte1);
    // The cap comes before the cast: a varied damage of 40000 would otherwise turn into -25536 as
    // a signed 16-bit number.
    if (block.word6)
        Damage_party_member(member, int16_t(std::min<uint16_t>(Vary_value(block.word6), INT16_MAX)));
}

void Trap_event() {
    EventContext* ctx = Top_event_context();
    if (!ctx) return;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    const EventBlock b = ctx->block;
    switch (b.byte3) {
    case TRAP_ACTIVE:
        if (Party_member_present(PartyList[0])) Apply_trap_to_member(PartyList[0], b);
        break;
    case TRAP_PARTY:
        for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
            if (!Party_member_present(m)) continue;
            Apply_trap_to_member(m, b);
            if (Game_over_flag) break;
        }
        break;
    case TRAP_CHARACTER: {
        const uint16_t m = Find_party_member(b.byte5);
        if (m != NO_MEMBER) Apply_trap_to_member(m, b);
        break;
    }
    default: break;
    }
    // Runs once after the targets are dealt with, whatever byte 3 was, so the choice of a new
    // leader follows the whole party's losses.
    if (Get_conditions(ActiveMemberHandle) & CONDITIONS_CANNOT_BE_ACTIVE) Choose_new_active_member();
}
