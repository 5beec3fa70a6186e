// Class 0 spell 20: a monster is covered row by row with pulsing glows, then
// either takes the damage and the glows fly off, or fades, dies and the
// glows drop from where it stood. A party member only takes the damage.
#include "spells/glowing_sprite.h"

#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr int MAX_GLOWS = 200;
constexpr int32_t GLOW_AREA_DIVISOR = 35000;
constexpr int32_t MIN_GLOW_SIZE = 15, MAX_GLOW_SIZE = 150;
constexpr uint16_t HIT_SAMPLE = 223, END_SAMPLE = 225;
constexpr int FADING_COPIES = 4;
constexpr uint32_t FOLLOW_POSITION = 7;

struct Glows {
    COMOBRef core[MAX_GLOWS];
    int count;
};

// A COMOB that owns its own load of the combat graphics; 0 when the load,
// the pool or the look fails (nothing left behind, the error entries kept).
uint32_t add_owning_glow(int32_t x, int32_t y, int32_t z, uint16_t size, uint16_t graphic, uint32_t flags) {
    const uint32_t graphics = Load_subfile(EFFECT_GRAPHICS_FILE_TYPE, graphic);
    if (!graphics) return 0;
    const uint32_t glow = Add_effect_COMOB(x, y, z, 0, size, graphics, flags);
    if (!glow) {
        MEM_FreeMemory(graphics);
        return 0;
    }
    COMOB_at(glow)->Owned |= OWNED_GRAPHICS;
    return glow;
}

bool pulse(uint32_t glow, int32_t rate, int32_t size) {
    PulseSizeState* p = Attach_behaviour<PulseSizeState>(glow, 0, &Behave_pulse_size);
    if (!p) return false;
    p->Grow_X = p->Grow_Y = uint16_t(rate);
    p->Max_X = p->Max_Y = uint16_t(size + 10);
    p->Shrink_X = p->Shrink_Y = uint16_t(rate);
    p->Min_X = p->Min_Y = uint16_t(size - 10);
    return true;
}

bool follow(uint32_t comob, uint32_t master) {
    FollowMasterState* f = Attach_behaviour<FollowMasterState>(comob, master, &Behave_follow_master);
    if (!f) return false;
    f->Follow = FOLLOW_POSITION;
    return true;
}

// A core glow of graphics 12-15 and its blended halo (16 or 17) that
// follows it; false when either cannot be made (nothing of the pair left).
bool add_glow_pair(Glows& glows, int32_t x, int32_t y, int32_t z, int32_t size) {
    const int32_t g = Random_in_range(12, 15);
    const uint32_t core = add_owning_glow(x, y, z, uint16_t(size), uint16_t(g), EFFECT_PLAIN);
    if (!core) return false;
    const uint16_t halo_graphic = (g == 12 || g == 14) ? 16 : 17;
    const uint32_t halo = add_owning_glow(x, y, z, uint16_t(size), halo_graphic, EFFECT_MODE_4);
    const int32_t rate = halo ? Random_in_range(200, 300) : 0;
    if (!halo || !pulse(core, rate, size) || !pulse(halo, rate, size) || !follow(halo, core)) {
        COMOBRef halo_ref = Make_COMOB_ref(halo);
        Delete_COMOB(core);  // a halo that follows it goes with it
        Delete_live_COMOB(halo_ref);
        return false;
    }
    glows.core[glows.count++] = Make_COMOB_ref(core);
    return true;
}

struct Release {
    int32_t spread_xz;
    int32_t rise_min, rise_max;  // 0, 0: no Y velocity and no draw
    int32_t life_max;
};

// The core glows fall and bounce off, three per combat tick of a frame;
// false after a behaviour shortage (that glow deleted, the rest left). A
// frame that does not reach the combat screen deletes the glows not yet
// released (their halos go with them).
bool release_glows(Glows& glows, const Release& r) {
    int next = 0;
    for (int32_t ticks = Run_spell_frame(); next < glows.count; ticks = Run_spell_frame()) {
        if (ticks < 0) {
            for (; next < glows.count; next++) Delete_live_COMOB(glows.core[next]);
            break;
        }
        for (int32_t n = 3 * ticks; n > 0 && next < glows.count; n--, next++) {
            const uint32_t core = Get_live_COMOB(glows.core[next]);
            if (!core) continue;
            COMOB& c = *COMOB_at(core);
            c.dX = Random_in_range(-r.spread_xz, r.spread_xz);
            c.dY = r.rise_max ? Random_in_range(r.rise_min, r.rise_max) : 0;
            c.dZ = Random_in_range(-r.spread_xz, r.spread_xz);
            c.Lifetime = uint16_t(Random_in_range(5, r.life_max));
            const uint16_t depth = ERROR_num_errors;
            FallAndBounceState* f = Attach_behaviour<FallAndBounceState>(core, 0, &Behave_fall_and_bounce);
            if (!f) {
                Delete_COMOB(core);
                Drop_errors_since(depth);
                return false;
            }
            f->Gravity = int16_t(Random_in_range(15, 20));
            f->Bounce = uint16_t(Random_in_range(50, 60));
            f->Drag = uint16_t(Random_in_range(3, 6));
        }
    }
    return true;
}

// The monster's sprite blends and four copies linger behind it, then it
// is removed through the frame's routine and killed.
void fade_and_kill(uint32_t participant) {
    Wait_combat_ticks(8);
    const uint32_t sprite = Participant_at(participant)->comob;
    if (sprite) {
        COMOB_at(sprite)->Draw_mode = 4;
        for (int i = 0; i < FADING_COPIES; i++) {
            const uint16_t depth = ERROR_num_errors;
            const uint32_t copy = Duplicate_COMOB(sprite);
            if (!copy) {
                Drop_errors_since(depth);
                continue;
            }
            COMOB_at(copy)->Lifetime = uint16_t(8 * (i + 1));
            if (!follow(copy, sprite)) {
                Delete_COMOB(copy);
                Drop_errors_since(depth);
            }
        }
    }
    Wait_combat_ticks(40);
    Remove_monster_COMOB(participant);
    Kill_participant(participant);
}

}  // namespace

int32_t Glow_size_of_frame(uint16_t width, uint16_t height) {
    const int32_t s = int32_t(width) * height * 100 / GLOW_AREA_DIVISOR;
    return s < MIN_GLOW_SIZE ? MIN_GLOW_SIZE : s > MAX_GLOW_SIZE ? MAX_GLOW_SIZE : s;
}

void Spell_0_20_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    int32_t cx, cy, cz, left, top, right, bottom;
    Get_participant_centre(participant, &cx, &cy, &cz);
    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Launch_spell_missile(strength, cx, 0, cz);
    const int32_t spark_size = Random_in_range(30, 40);
    const int32_t spark_life = Random_in_range(25, 35);
    const int32_t spark_speed = Random_in_range(50, 100);
    Add_spark_burst(cx, 0, cz, 100, spark_speed, spark_life, spark_size, 2);

    CombatParticipant& p = *Participant_at(participant);
    const bool monster = p.side == SIDE_MONSTER && p.comob;
    int32_t size = MIN_GLOW_SIZE;
    if (monster) {
        uint16_t w, h;
        Get_COMOB_frame_size(p.comob, &w, &h);
        size = Glow_size_of_frame(w, h);
    }
    const uint16_t passed = Apply_spell_resistance(participant, strength, 0, 0xFFFF);
    if (!passed) return;
    const uint16_t damage = uint16_t(passed * 120 / 100);
    if (!monster) {
        Damage_participant(participant, damage);
        return;
    }

    Get_participant_rect(participant, &left, &top, &right, &bottom);
    Get_participant_centre(participant, &cx, &cy, &cz);
    Glows glows = {};
    int32_t y = bottom;
    const uint16_t depth = ERROR_num_errors;
    // A frame that does not reach the combat screen ends the covering with
    // the glows made so far.
    int32_t ticks = Run_spell_frame();
    bool covering = ticks >= 0;
    while (covering) {
        for (int32_t row = 2 * ticks; covering && row > 0; row--) {
            for (int attempt = 0; attempt < 2 && covering; attempt++) {
                const int32_t x = Random_in_range(left, right);
                if (!Test_COMOB_pixel_at_point(p.comob, x, y)) continue;
                if (!add_glow_pair(glows, x, y, cz, size)) {
                    // The monster is spared; the glows made stay until the
                    // battle ends.
                    Drop_errors_since(depth);
                    return;
                }
                covering = glows.count < MAX_GLOWS;
            }
            if (!covering) break;
            y = Scene_add(y, 2 * size + size / 2);
            covering = y < top;
        }
        if (covering) {
            ticks = Run_spell_frame();
            covering = ticks >= 0;
        }
    }

    const int16_t life = int16_t(Get_life_points(p.character_data));
    Play_sound_effect(HIT_SAMPLE, 100, 100, 0, 0);
    bool released;
    if (life > int32_t(damage)) {
        Wait_combat_ticks(24);
        Damage_participant(participant, damage);
        released = release_glows(glows, {150, 150, 250, 50});
    } else {
        fade_and_kill(participant);
        released = release_glows(glows, {30, 0, 0, 80});
    }
    if (!released) return;
    Wait_combat_ticks(64);
    Play_sound_effect(END_SAMPLE, 100, 100, 0, 0);
    Wait_combat_ticks(48);
}
