// Class 1 spell 4: one participant moves to the destination square. A
// monster sparkles, turns into a stack of ghost copies, shrinks away in a
// flash and grows back on its new square; a party member just moves.
#include "spells/moving_target.h"

#include "spells/spell_frame.h"
#include "spells/spell_steps.h"
#include "src/combat/combat_view.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/combat/shared_effects.h"
#include "src/gametext.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "src/statarea.h"
#include "zk/error.h"

namespace {

constexpr int GHOST_COPIES = 8;
constexpr uint16_t VANISH_SAMPLE = 226, APPEAR_SAMPLE = 210, SPARKLE_SAMPLE = 215;
constexpr uint16_t TEXT_CANNOT_MOVE = 721, TEXT_SQUARE_TAKEN = 722;
constexpr uint16_t CONDITIONS_NOT_MOVABLE = 0x11;  // 0 or 4
constexpr int32_t COPY_INTERVAL = 4;

// What the sequence works on while the monster vanishes and appears.
struct Move {
    uint32_t participant;
    uint32_t sprite;
    int32_t attempts;
    int32_t left, top, right, bottom;
    int32_t cx, cy, cz;
    COMOBRef copies[GHOST_COPIES];
    int made, removed;
    uint16_t saved_draw_mode;
    int32_t size_x, size_y;
};

void find_place(Move& m) {
    Get_participant_rect(m.participant, &m.left, &m.top, &m.right, &m.bottom);
    Get_participant_centre(m.participant, &m.cx, &m.cy, &m.cz);
}

// A attempts to light a glow on an opaque pixel of the sprite, each taken
// only on a coin's 1; a glow that cannot be had is simply missing.
void sparkle(const Move& m) {
    for (int32_t n = 0; n < m.attempts; n++) {
        const int32_t x = Random_in_range(m.left, m.right);
        const int32_t y = Random_in_range(m.bottom, m.top);
        if (!Test_COMOB_pixel_at_point(m.sprite, x, y)) continue;
        if (Random_in_range(0, 1) == 1) Add_pulsing_glow(x, y, Scene_sub(m.cz, 5));
    }
}

void size_all(Move& m) {
    COMOB_at(m.sprite)->Size_X = uint16_t(m.size_x);
    COMOB_at(m.sprite)->Size_Y = uint16_t(m.size_y);
    for (int i = m.removed; i < m.made; i++)
        if (const uint32_t copy = Get_live_COMOB(m.copies[i]))
            COMOB_at(copy)->Size_X = uint16_t(m.size_x), COMOB_at(copy)->Size_Y = uint16_t(m.size_y);
}

// The flash where the monster vanishes (20) or appears (10).
bool add_flash(const Move& m, uint16_t size) {
    const uint32_t flash = Add_effect_COMOB(m.cx, m.cy, Scene_sub(m.cz, 5), 0, size, Effect_graphics[1], EFFECT_MODE_8);
    if (!flash) return false;
    PulseSizeThenDeleteState* p = Attach_behaviour<PulseSizeThenDeleteState>(flash, 0, &Behave_pulse_size_then_delete);
    if (!p) {
        Delete_COMOB(flash);
        return false;
    }
    p->Grow_X = p->Grow_Y = 1000;
    p->Max_X = p->Max_Y = 150;
    p->Shrink_X = p->Shrink_Y = 2000;
    p->Min_X = p->Min_Y = 2;
    return true;
}

// The next ghost copy: blended, stacked just behind, following the sprite.
bool add_copy(Move& m) {
    const uint32_t copy = Duplicate_COMOB(m.sprite);
    if (!copy) return false;
    COMOB& c = *COMOB_at(copy);
    c.Draw_mode = 8;
    c.Lifetime = 0;
    c.Z = Scene_add(c.Z, m.made + 1);
    FollowMasterState* f = Attach_behaviour<FollowMasterState>(copy, m.sprite, &Behave_follow_master);
    if (!f) {
        Delete_COMOB(copy);
        return false;
    }
    f->Follow = 7;
    m.copies[m.made++] = Make_COMOB_ref(copy);
    return true;
}

// Copies one by one, more than 4 ticks apart, then the shrink to a point
// and the flash. False after a pool shortage.
bool vanish(Move& m) {
    COMOB& s = *COMOB_at(m.sprite);
    Get_participant_rect(m.participant, &m.left, &m.top, &m.right, &m.bottom);
    s.Y = Scene_add(m.bottom, Scene_sub(m.top, m.bottom) / 2);
    s.Hotspot_Y = 50;
    Get_participant_centre(m.participant, &m.cx, &m.cy, &m.cz);
    Play_sound_effect(VANISH_SAMPLE, 100, 100, 0, 0);
    int32_t timer = 0;
    int32_t ticks = Run_spell_frame();
    while (ticks >= 0) {
        sparkle(m);
        if (timer <= COPY_INTERVAL) {
            timer += ticks;
            ticks = Run_spell_frame();
            continue;
        }
        timer = 0;
        if (m.made == 0) {
            m.saved_draw_mode = COMOB_at(m.sprite)->Draw_mode;
            COMOB_at(m.sprite)->Draw_mode = 4;
        }
        if (!add_copy(m)) return false;
        if (m.made < GHOST_COPIES) {
            timer += ticks;
            ticks = Run_spell_frame();
            continue;
        }
        m.size_x = m.size_y = 100;
        ticks = Run_spell_frame();
        break;
    }
    while (ticks >= 0) {
        sparkle(m);
        size_all(m);
        const int32_t step = 4 * ticks;
        if (m.size_x > 2) {
            m.size_x -= step;
            if (m.size_x < 3) m.size_x = 2;
        }
        if (m.size_x == 2) {
            m.size_y -= step;
            if (m.size_y < 2) {
                m.size_y = 1;
                break;
            }
        }
        ticks = Run_spell_frame();
    }
    if (!add_flash(m, 20)) return false;
    Wait_combat_ticks(32);
    return true;
}

// On the new square: a flash, the growth back to full size, and the copies
// taken away oldest first. False after a pool shortage.
bool appear(Move& m, uint16_t column, uint16_t row) {
    COMOB& s = *COMOB_at(m.sprite);
    Get_square_position(int16_t(column), int16_t(row), &s.X, &s.Z);
    s.Size_X = s.Size_Y = 100;
    find_place(m);
    s.Size_X = uint16_t(m.size_x);
    s.Size_Y = uint16_t(m.size_y);
    Play_sound_effect(APPEAR_SAMPLE, 100, 100, 0, 0);
    if (!add_flash(m, 10)) return false;
    Wait_combat_ticks(20);
    int32_t ticks = Run_spell_frame();
    int32_t timer = 0;
    while (ticks >= 0) {
        sparkle(m);
        size_all(m);
        const int32_t step = 4 * ticks;
        m.size_y += step;
        if (m.size_y > 100) m.size_y = 100;
        if (m.size_y == 100) {
            m.size_x += step;
            if (m.size_x > 99) {
                m.size_x = 100;
                COMOB_at(m.sprite)->Size_X = COMOB_at(m.sprite)->Size_Y = 100;
                timer = -20;
                ticks = Run_spell_frame();
                break;
            }
        }
        ticks = Run_spell_frame();
    }
    while (ticks >= 0) {
        sparkle(m);
        if (timer <= COPY_INTERVAL) {
            timer += ticks;
            ticks = Run_spell_frame();
            continue;
        }
        timer = 0;
        if (m.removed == m.made) break;
        Delete_live_COMOB(m.copies[m.removed++]);
        if (m.removed == m.made) COMOB_at(m.sprite)->Draw_mode = m.saved_draw_mode;
        timer += ticks;
        ticks = Run_spell_frame();
    }
    if (ticks < 0) {
        // Cut short by a frame that did not reach the combat screen: the
        // monster stands whole on its square, its copies gone.
        m.size_x = m.size_y = 100;
        size_all(m);
        if (m.removed < m.made) {
            while (m.removed < m.made) Delete_live_COMOB(m.copies[m.removed++]);
            COMOB_at(m.sprite)->Draw_mode = m.saved_draw_mode;
        }
    }
    Wait_combat_ticks(24);
    Run_one_frame();
    return true;
}

// The participant on the first marked square of each row; a later row
// that has one wins.
uint32_t find_target(uint32_t mask) {
    uint32_t target = 0;
    for (int row = 0; row < COMBAT_ROWS; row++) {
        for (int column = 0; column < COMBAT_COLUMNS; column++) {
            if (!(mask & (1u << (row * COMBAT_COLUMNS + column)))) continue;
            if (const uint32_t p = Battlefield[row * COMBAT_COLUMNS + column].participant) {
                target = p;
                Text_subject = Participant_at(p)->character_data;
            }
            break;
        }
    }
    return target;
}

}  // namespace

void Spell_1_4_own_traversal(uint16_t strength) {
    Move m = {};
    m.participant = find_target(SpellRequest.Target_squares);
    if (!m.participant) return;
    CombatParticipant& p = *Participant_at(m.participant);
    m.attempts = Interpolate_percent(strength, 2, 4);
    find_place(m);
    // A party member has no sprite of its own: no sequence.
    const bool shown = p.side == SIDE_MONSTER && p.comob;
    m.sprite = shown ? p.comob : 0;
    if (shown) {
        Play_sound_effect(SPARKLE_SAMPLE, 100, 100, 0, 0);
        int32_t countdown = 20;
        for (int32_t ticks = Run_spell_frame(); ticks >= 0; ticks = Run_spell_frame()) {
            sparkle(m);
            countdown -= ticks;
            if (countdown < 1) break;
        }
    }
    if (!Apply_spell_resistance(m.participant, strength, 0, 0xFFFF)) return;
    if (Get_conditions(p.character_data) & CONDITIONS_NOT_MOVABLE) {
        Show_system_message(TEXT_CANNOT_MOVE);
        return;
    }
    // A square past the field is refused like a taken one.
    const uint16_t destination = SpellRequest.Destination_square;
    if (destination >= COMBAT_SQUARES || Battlefield[destination].participant) {
        Show_system_message(TEXT_SQUARE_TAKEN);
        return;
    }
    const uint16_t depth = ERROR_num_errors;
    if (shown && !vanish(m)) {
        Drop_errors_since(depth);
        return;
    }
    const uint16_t column = destination % COMBAT_COLUMNS, row = destination / COMBAT_COLUMNS;
    Battlefield[destination].participant = m.participant;
    if (On_field(p)) Battlefield[p.row * COMBAT_COLUMNS + p.column].participant = 0;
    p.column = column;
    p.row = row;
    p.action = COMBAT_ACTION_NONE;
    if (!shown) {
        Wait_combat_ticks(24);
        Run_one_frame();
        return;
    }
    if (!appear(m, column, row)) Drop_errors_since(depth);
}
