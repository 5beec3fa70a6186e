// Class 0 spell 5; see revealing_wall.h.
#include "spells/revealing_wall.h"

#include <algorithm>
#include <iterator>

#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/combat/tactical_window.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t WALL_GRAPHICS = 56;
constexpr uint16_t WALL_SAMPLE = 208;
constexpr int32_t WALL_START_Z = -5000, WALL_END_Z = 32000, WALL_SPEED = 200;
constexpr int32_t WALL_WIDTH = 38400, WALL_HEIGHT = 18000;
constexpr int32_t REACH = 500;
constexpr int32_t PIXEL = 100;  // one pixel of a frame at size 100, in scene units
constexpr uint16_t OUTLINE_COPIES = 3, OUTLINE_ENLARGEMENT = 10, OUTLINE_FOLLOW = 7;
constexpr int MAX_TARGETS = 30;

struct Outline {
    uint16_t reached;
    COMOBRef copies[OUTLINE_COPIES];
};

// The copies of the target's outline that could be made; the pool running
// out leaves fewer, and the error stack as it was.
void add_outline(uint32_t target_comob, Outline& outline) {
    const uint16_t depth = ERROR_num_errors;
    std::fill(std::begin(Layer_list), std::end(Layer_list), 0u);
    Create_COMOB_layers(target_comob, OUTLINE_COPIES, OUTLINE_ENLARGEMENT, 0, OUTLINE_FOLLOW);
    Drop_errors_since(depth);
    for (int k = 0; k < OUTLINE_COPIES; k++) outline.copies[k] = Make_COMOB_ref(Layer_list[k]);
    outline.reached = 1;
}

}  // namespace

void Spell_0_5_on_collected(uint16_t) {
    Outline outlines[MAX_TARGETS] = {};

    const uint32_t graphics = Load_spell_graphics(WALL_GRAPHICS);
    if (!graphics) return;
    Play_spell_sound(WALL_SAMPLE);
    const uint32_t wall = Add_effect_COMOB(0, 0, WALL_START_Z, 0, 100, graphics, EFFECT_MODE_8);
    if (!wall) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& w = *COMOB_at(wall);
    w.Owned |= OWNED_GRAPHICS;
    w.Hotspot_Y = 100;
    w.dZ = WALL_SPEED;
    int32_t left, top, right, bottom;
    Get_COMOB_rect(wall, &left, &top, &right, &bottom);
    w.Size_X = uint16_t(WALL_WIDTH * 100 / std::max(right - left, PIXEL));
    w.Size_Y = uint16_t(WALL_HEIGHT * 100 / std::max(top - bottom, PIXEL));

    // The wall moves until its rest has run down or a frame does not reach
    // the combat screen.
    int32_t rest = (WALL_END_Z - w.Z) / WALL_SPEED;
    do {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) break;
        for (uint16_t i = 0; const uint32_t target = Next_collected_target(i); i++) {
            const uint32_t own = Participant_at(target)->comob;
            if (!own || outlines[i].reached) continue;
            const int32_t z = COMOB_at(own)->Z;
            if (Scene_sub(w.Z, REACH) < z && z < Scene_add(w.Z, REACH)) add_outline(own, outlines[i]);
        }
        rest -= ticks;
    } while (rest >= 1);
    Delete_COMOB(wall);

    Show_monster_life_points = 1;
    for (Outline& outline : outlines)
        for (const COMOBRef& copy : outline.copies)
            if (const uint32_t c = Get_live_COMOB(copy)) COMOB_at(c)->Lifetime = 1;
    Wait_combat_ticks(4);
}
