// The disintegrating kill of class 3 spell 14; see disintegrating_kill.h.
#include "spells/disintegrating_kill.h"

#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "spells/square_effect_spells.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/gfx_put.h"
#include "src/magic_targets.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

// Draws sparks and ghost copies of the target together, fades the ghosts, and then kills the
// target if strength passes its resistance; a monster first breaks into falling particles. A Kill
// carries the loaded graphics and the ghosts from gather through fade_ghosts to release. The
// phases run on countdowns that lose each frame's ticks. A refusal in gather or a false from
// break_up goes to give_up and ends the spell without the kill. After the load, both ways out pass
// through release, since afterimages still waiting to appear depend on those graphics.
constexpr uint16_t FADE_GRAPHICS = 24;
constexpr uint16_t GATHERED_SAMPLE = 263, BREAK_SAMPLE = 264;
constexpr int MOST_GHOSTS = 3;
constexpr int32_t GATHER_TICKS = 160, BATCH_TICKS = 4, GHOST_TICKS = 40, GATHERED_WAIT = 40;
constexpr int32_t FADE_TICKS = 12, GHOST_FADE_TICKS = 3;
constexpr int32_t TREMBLE_TICKS = 80, FALL_WAIT = 180;
constexpr int32_t FAR_MIN = 3500, FAR_MAX = 4500, NEAR = 500, STREAM_SPEED = 175;
constexpr uint16_t STREAM_LIFETIME = 50, STREAM_SIZE = 50;
constexpr int STREAM_ENTRY = 1;  // combat graphics 3
constexpr uint16_t IMMUNE_FLAGS = 128;
constexpr int MOST_PARTICLES = 600;
constexpr uint32_t FOLLOW_POSITION = 7;

struct Afterimage {
    int32_t trigger, size, step, mode;
};
constexpr Afterimage STREAM_IMAGE = {20, 25, -800, 7}, FALL_IMAGE = {25, 60, -1200, 8};

// What one target's routine holds besides the particles.
struct Kill {
    uint32_t graphics;
    // References, not plain handles, because a ghost can vanish along with the picture it follows.
    COMOBRef ghosts[MOST_GHOSTS];
    int ghost_count;
};

// Graphics 24 goes only after everything that shows it or would leave an
// image of it: the fading images and the particles that would make them.
void release(Kill& k) {
    // First pass: objects whose afterimage is still to come (Done unset) are deleted, whatever
    // they show themselves, since their image would use the freed graphics.
    const uint32_t images = Game_RoutineId(&Behave_leave_afterimages);
    for (const Behaviour& b : Behaviour_pool) {
        if (!b.COMOB || b.Handler != images) continue;
        const auto* s = reinterpret_cast<const LeaveAfterimagesState*>(b.State);
        if (s->Copy_graphics == k.graphics && !s->Done) Delete_COMOB(b.COMOB);
    }
    // Second pass: images already showing the graphics. An object that owns its graphics is left
    // alone.
    for (int i = 0; i < COMOB_COUNT; i++) {
        COMOB& c = COMOB_pool[i];
        if ((c.Flags & COMOB_IN_USE) && c.Graphics == k.graphics && !(c.Owned & OWNED_GRAPHICS))
            Delete_COMOB(Game_ToGame(&c));
    }
    MEM_FreeMemory(k.graphics);
    k.graphics = 0;
}

void give_up(Kill& k, uint16_t depth) {
    Drop_errors_since(depth);
    release(k);
}

bool leave_images(uint32_t particle, uint32_t graphics, const Afterimage& a) {
    LeaveAfterimagesState* s = Attach_behaviour<LeaveAfterimagesState>(particle, 0, &Behave_leave_afterimages);
    if (!s) return false;
    s->Copy_graphics = graphics;
    s->Trigger_lifetime = a.trigger;
    s->Copy_size_X = s->Copy_size_Y = a.size;
    s->Copy_step_X = s->Copy_step_Y = a.step;
    s->Copy_draw_mode = a.mode;
    return true;
}

// A copy of the target's picture blended over it and going with it; false
// after a refused follow (the copy deleted). A copy the pool refuses is
// left out.
bool add_ghost(Kill& k, uint32_t picture) {
    const uint16_t depth = ERROR_num_errors;
    // A full list counts as a refused copy, so gather goes on with the ghosts it has.
    const uint32_t ghost = k.ghost_count < MOST_GHOSTS ? Duplicate_COMOB(picture) : 0;
    if (!ghost) {
        Drop_errors_since(depth);
        return true;
    }
    COMOB_at(ghost)->Draw_mode = 8;
    FollowMasterState* f = Attach_behaviour<FollowMasterState>(ghost, picture, &Behave_follow_master);
    if (!f) {
        Delete_COMOB(ghost);
        return false;
    }
    f->Follow = FOLLOW_POSITION;
    k.ghosts[k.ghost_count++] = Make_COMOB_ref(ghost);
    return true;
}

// A batch of n sparks streaming in on the target's centre from all sides;
// false when one of them cannot be made.
bool stream_batch(Kill& k, uint32_t participant, int32_t n) {
    // Starts are offset by 3500 to 4500 on each axis, ends by up to 500. The longest path is about
    // 8660 units, and 50 ticks at 175 cover 8750, so the lifetime is long enough.
    for (int32_t i = 0; i < n; i++) {
        int32_t x, y, z;
        Get_participant_centre(participant, &x, &y, &z);
        const int32_t sx = Scene_add(x, Random_in_two_ranges(-FAR_MAX, -FAR_MIN, FAR_MIN, FAR_MAX));
        const int32_t sy = Scene_add(y, Random_in_two_ranges(-FAR_MAX, -FAR_MIN, FAR_MIN, FAR_MAX));
        const int32_t sz = Scene_add(z, Random_in_two_ranges(-FAR_MAX, -FAR_MIN, FAR_MIN, FAR_MAX));
        const int32_t ex = Scene_add(x, Random_in_range(-NEAR, NEAR));
        const int32_t ey = Scene_add(y, Random_in_range(-NEAR, NEAR));
        const int32_t ez = Scene_add(z, Random_in_range(-NEAR, NEAR));
        int32_t dx, dy, dz;
        Get_movement_vector(sx, sy, sz, ex, ey, ez, &dx, &dy, &dz, STREAM_SPEED);
        const uint32_t spark = Add_COMOB();
        if (!spark) return false;
        COMOB& c = *COMOB_at(spark);
        c.X = sx, c.Y = sy, c.Z = sz;
        c.dX = dx, c.dY = dy, c.dZ = dz;
        c.Lifetime = STREAM_LIFETIME;
        c.Draw_mode = 8;
        c.Hotspot_X = c.Hotspot_Y = 50;
        c.Size_X = c.Size_Y = STREAM_SIZE;
        c.Graphics = Particle_graphics[STREAM_ENTRY];
        c.Nr_frames = uint16_t(GFX_GetFrameCount(c.Graphics));
        // A spark left without its afterimage still ends with its lifetime and does not show
        // graphics 24, so release need not find it.
        if (!leave_images(spark, k.graphics, STREAM_IMAGE)) return false;
    }
    return true;
}

// Sparks stream in and ghosts build up for 160 ticks; false after a
// refusal.
bool gather(Kill& k, uint32_t participant, int32_t n) {
    // With 2-tick frames ghosts come after 42, 82 and 122 ticks, which fills MOST_GHOSTS before
    // 160. A spark batch is due as soon as any ticks have passed.
    int32_t phase = GATHER_TICKS, batch = 0, ghost = GHOST_TICKS;
    Run_one_frame();
    for (;;) {
        const uint32_t picture = Participant_at(participant)->comob;
        if (ghost < 0 && picture) {
            // Adding instead of resetting carries the overshoot over, so uneven frames do not slow
            // the rhythm.
            ghost += GHOST_TICKS;
            if (!add_ghost(k, picture)) return false;
        }
        if (batch < 0) {
            batch += BATCH_TICKS;
            if (!stream_batch(k, participant, n)) return false;
        }
        const int32_t t = Combat_ticks_of_frame();
        phase -= t, batch -= t, ghost -= t;
        // A frame that fails ends the phase as a success; false is kept for refusals.
        if (phase <= 0 || Run_spell_frame() < 0) return true;
    }
}

// The ghosts go, newest first, one every 3 ticks, for 12 ticks at most.
void fade_ghosts(Kill& k) {
    // With 1-tick frames three ghosts go at ticks 4, 7 and 10, inside the 12.
    int32_t phase = FADE_TICKS, ghost = GHOST_FADE_TICKS;
    Run_one_frame();
    for (;;) {
        if (ghost < 0) {
            if (k.ghost_count) Delete_live_COMOB(k.ghosts[--k.ghost_count]);
            if (!k.ghost_count) return;
            ghost += GHOST_FADE_TICKS;
        }
        const int32_t t = Combat_ticks_of_frame();
        ghost -= t, phase -= t;
        if (phase <= 0 || Run_spell_frame() < 0) return;
    }
}

// A monster breaks into particles that tremble, then fall, bounce and
// fade; false after a refusal that ends the routine without the kill.
bool break_up(Kill& k, uint32_t participant) {
    Play_spell_sound(BREAK_SAMPLE);
    static uint32_t list[MOST_PARTICLES];
    // Must come before the monster's picture is removed, as the particles are cut from it.
    const uint16_t m = Split_sprite_into_particles(participant, 3, 3, list, MOST_PARTICLES);
    static COMOBRef particles[MOST_PARTICLES];
    // Particles may end while the effect runs, so the later loops look each one up again through
    // its reference.
    for (uint16_t i = 0; i < m; i++) particles[i] = Make_COMOB_ref(list[i]);
    Remove_monster_COMOB(participant);  // its ghosts go with it

    const uint16_t depth = ERROR_num_errors;
    // A hidden object carries the flash, since the monster's own picture is already gone.
    const uint32_t host = Add_hidden_COMOB();
    if (!host) return false;
    PaletteFlashState* flash = Attach_behaviour<PaletteFlashState>(host, 0, &Behave_palette_flash);
    if (!flash) {
        Delete_COMOB(host);
        Drop_errors_since(depth);
        return false;
    }
    flash->Duration = 8;
    flash->Red = 160, flash->Green = 160, flash->Blue = 200;
    flash->Peak = 60;

    int32_t phase = TREMBLE_TICKS;
    Run_one_frame();
    for (;;) {
        for (uint16_t i = 0; i < m; i++) {
            const uint32_t p = Get_live_COMOB(particles[i]);
            if (!p) continue;
            COMOB& c = *COMOB_at(p);
            // The shifts are added to the current position once per frame, so a particle wanders
            // instead of shaking around a fixed point.
            c.X = Scene_add(c.X, Random_in_range(-5, 5));
            c.Y = Scene_add(c.Y, Random_in_range(-5, 5));
            c.Z = Scene_add(c.Z, Random_in_range(-5, 5));
        }
        phase -= Combat_ticks_of_frame();
        if (phase <= 0 || Run_spell_frame() < 0) break;
    }

    for (uint16_t i = 0; i < m; i++) {
        const uint32_t p = Get_live_COMOB(particles[i]);
        if (!p) continue;
        COMOB& c = *COMOB_at(p);
        // Each falls from rest with a small sideways drift. The longest lifetime, 180, equals
        // FALL_WAIT, so particles set here have run their time before release frees the graphics.
        c.dX = Random_in_range(-30, 30);
        c.dY = 0;
        c.dZ = Random_in_range(-30, 30);
        c.Lifetime = uint16_t(Random_in_range(96, 180));
        FallAndBounceState* f = Attach_behaviour<FallAndBounceState>(p, 0, &Behave_fall_and_bounce);
        if (!f) {
            // The rest stay where they trembled; the kill still comes.
            Drop_errors_since(depth);
            break;
        }
        f->Gravity = int16_t(Random_in_range(15, 30));
        f->Bounce = uint16_t(Random_in_range(40, 60));
        f->Drag = uint16_t(Random_in_range(3, 6));
        // Unlike a refused fall above, a refused afterimage returns false and so ends the spell
        // without the kill.
        if (!leave_images(p, k.graphics, FALL_IMAGE)) return false;
    }
    Wait_combat_ticks(FALL_WAIT);
    return true;
}

}  // namespace

void Spell_3_14_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    if (!participant) return;
    Kill k = {};
    k.graphics = Load_spell_graphics(FADE_GRAPHICS);
    if (!k.graphics) return;
    const int32_t n = Interpolate_percent(strength, 8, 16);
    // Taken after the load, so give_up drops just the errors of the effect.
    const uint16_t depth = ERROR_num_errors;
    if (!gather(k, participant, n)) return give_up(k, depth);
    Play_spell_sound(GATHERED_SAMPLE);
    Wait_combat_ticks(GATHERED_WAIT);
    fade_ghosts(k);

    // Tested after the gathering, so a target that resists still shows the sparks and ghosts.
    const uint16_t passed = Apply_spell_resistance(participant, strength, IMMUNE_FLAGS, 0xFFFF);
    if (passed) {
        // A target that is not a monster skips the break-up and is killed directly.
        if (Participant_at(participant)->side == SIDE_MONSTER && !break_up(k, participant))
            return give_up(k, depth);
        Kill_participant(participant);
    }
    release(k);
}
