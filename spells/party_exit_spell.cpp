// Class 1 spell 6; see party_exit_spell.h.
#include "spells/party_exit_spell.h"

#include "src/combat/combat.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"

void Spell_1_6_own_traversal(uint16_t) {
    // A frame that runs no tick still makes its glows; elapsed counts what
    // the frames ran (at most 15 each). A frame that does not reach the
    // combat screen ends the twinkling.
    int32_t elapsed = 0;
    do {
        for (int i = 0; i < PARTY_EXIT_GLOWS_PER_FRAME; i++) {
            const int32_t x = Random_in_range(-19200, 19200);
            const int32_t y = Random_in_range(0, 16000);
            const int32_t z = Random_in_range(-16000, 16000);
            // A glow without a free entry is simply missing.
            Add_pulsing_glow(x, y, z);
        }
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) break;
        elapsed += ticks;
    } while (elapsed < PARTY_EXIT_TWINKLE_TICKS);

    // Also a member already off the field: it keeps 0xFFFF and still gets
    // the condition.
    for (CombatParticipant& p : Party_participants) {
        if (p.side != SIDE_PARTY) continue;
        Set_condition(p.character_data, PARTY_EXIT_CONDITION);
        Remove_participant_from_field(Participant_address(p));
    }
}
