// The COMOB world for tests: emptied without loading any graphics, and
// COMOBs taken from the real pool.
#pragma once

#include <cstring>

#include "src/combat/comobs.h"

namespace comob_test {

// Empty pools and list, no shared handles (Init_COMOBs without its loads).
inline void Reset_COMOB_world() {
    std::memset(COMOB_pool, 0, sizeof COMOB_pool);
    std::memset(COMOB_list, 0, sizeof COMOB_list);
    std::memset(Behaviour_pool, 0, sizeof Behaviour_pool);
    COMOB_list_count = COMOB_drawn_count = Behaviour_count = 0;
    std::memset(Effect_graphics, 0, sizeof Effect_graphics);
    std::memset(Particle_graphics, 0, sizeof Particle_graphics);
    Transparency_tables = 0;
}

inline bool In_use(uint32_t comob) { return COMOB_at(comob)->Flags & COMOB_IN_USE; }

}  // namespace comob_test
