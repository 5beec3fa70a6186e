// STAND-IN of the player's action choice; see combat.h.
#include "src/standins/combat.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/tactical_window.h"

uint32_t Standin_validate_party_actions = 0;

void Validate_party_actions() { Standin_validate_party_actions++; }

uint32_t Open_participant_menu(uint32_t icon, uint32_t, uint32_t) {
    const auto* i = Game_ToHostAs<ParticipantIcon>(icon);
    if (i->column >= COMBAT_COLUMNS || i->row >= COMBAT_ROWS) return 0;
    const uint32_t at = Battlefield[i->row * COMBAT_COLUMNS + i->column].participant;
    if (!at || Participant_at(at)->side != SIDE_PARTY) return 0;
    CombatParticipant& p = *Participant_at(at);
    const uint32_t beside = Get_adjacent_enemy_squares(at);
    std::memset(p.parameters, 0, sizeof p.parameters);
    p.action = COMBAT_ACTION_FLEE;
    for (uint16_t s = 0; s < COMBAT_SQUARES; s++)
        if (beside >> s & 1) {
            const uint16_t words[2] = {s, WEAPON_SLOT};
            std::memcpy(p.parameters, words, sizeof words);
            p.action = COMBAT_ACTION_CLOSE;
            break;
        }
    Redraw_tactical_window();
    return 0;
}
