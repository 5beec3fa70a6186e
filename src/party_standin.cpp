// STAND-IN of the party services; see party_standin.h.
#include "party_standin.h"

#include "src/game_state.h"

// Counts level-up checks and activation requests, and makes a member active by writing its slot
// number and character handle together.
uint32_t Standin_level_up_checks = 0;
StandinActivations Standin_activations{};

void Check_party_level_up() {
    Standin_level_up_checks++;
}

uint16_t Activate_party_member(uint16_t member) {
    Standin_activations.calls++;
    Standin_activations.last = member;
    // Refused numbers have already been counted and recorded by this point.
    if (member < 1 || member > PARTY_SLOTS) return 0;
    PartyList[0] = member;
    ActiveMemberHandle = PartyMemberHandles[member - 1].character_data;
    return 1;
}
