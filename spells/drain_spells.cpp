// The life and spell point drains; see drain_spells.h.
#include "spells/drain_spells.h"

#include <algorithm>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/magic.h"
#include "src/magic_targets.h"
#include "src/prtlogic.h"
#include "src/sound.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t LIFE_DRAIN_GRAPHICS = 32, POINT_DRAIN_GRAPHICS = 31;
constexpr uint16_t DRAIN_SAMPLE = 206;
constexpr int GLOW_LAYERS = 3;
constexpr int MOST_MOTES = 32;
constexpr int32_t MOTE_SPEED = 250;
constexpr int32_t MOTE_SPREAD_XY = 1500, MOTE_SPREAD_Z = 250;
constexpr uint16_t MOTE_PERIOD = 90;
constexpr int32_t DRAIN_REST = 4;
constexpr uint16_t FOLLOW_POSITION = 7;  // X, Y and Z

struct Tint {
    uint16_t red, green, blue;
};
constexpr Tint LIFE_GLOW = {128, 255, 128}, POINT_GLOW = {255, 128, 0};

// What one target's drain made; everything is given back by release().
struct Drain {
    uint32_t graphics = 0;
    uint32_t tables[GLOW_LAYERS] = {};
    uint32_t layers[GLOW_LAYERS] = {};
    uint32_t motes[MOST_MOTES] = {};
    int32_t steps[MOST_MOTES][3] = {};
    int32_t count = 0;
    int32_t longest = -1;
};

void delete_motes(Drain& d) {
    for (int32_t i = 0; i < d.count; i++) Delete_COMOB(d.motes[i]);
    d.count = 0;
}

void delete_layers(Drain& d) {
    for (uint32_t& layer : d.layers) {
        if (layer) Delete_COMOB(layer);
        layer = 0;
    }
}

// Tables and graphics go only after every object that shows them.
void release(Drain& d) {
    delete_motes(d);
    delete_layers(d);
    for (uint32_t& table : d.tables) {
        if (table) MEM_FreeMemory(table);
        table = 0;
    }
    if (d.graphics) MEM_FreeMemory(d.graphics);
    d.graphics = 0;
}

// The three glow tables and the copies of the monster's COMOB that show
// through them, following it. A table or copy that cannot be made is left
// out, its report dropped; false when a copy's follow behaviour cannot be
// attached (the caller then ends).
bool make_glow(uint32_t monster, Tint tint, Drain& d) {
    const uint32_t master = Participant_at(monster)->comob;
    if (!master) return true;
    {
        const uint16_t depth = ERROR_num_errors;
        if (!Check_COMOB(master, 0, "spells\\drain_spells")) {
            Drop_errors_since(depth);
            return true;
        }
    }
    for (int i = 0; i < GLOW_LAYERS; i++) {
        const uint16_t depth = ERROR_num_errors;
        const uint32_t table = MEM_AllocDefault(256);
        if (!table) {
            Drop_errors_since(depth);
            continue;
        }
        Build_blend_table(MEM_ClaimPointer(table), 0, 256, tint.red, tint.green, tint.blue, uint16_t(20 + 30 * i));
        MEM_ReleasePointer(table);
        d.tables[i] = table;
    }
    int32_t left, top, right, bottom;
    Get_participant_rect(monster, &left, &top, &right, &bottom);
    for (int i = 0; i < GLOW_LAYERS; i++) {
        if (!d.tables[i]) continue;
        const uint16_t depth = ERROR_num_errors;
        const uint32_t layer = Duplicate_COMOB(master);
        if (!layer) {
            Drop_errors_since(depth);
            continue;
        }
        COMOB& c = *COMOB_at(layer);
        const COMOB& m = *COMOB_at(master);
        // The copy's own load of a table the monster owns would be lost
        // under the glow's.
        if ((c.Owned & OWNED_COLOUR_TABLE) && c.Colour_table) MEM_FreeMemory(c.Colour_table);
        c.Owned &= uint16_t(~OWNED_COLOUR_TABLE);
        c.Size_X = uint16_t(c.Size_X + 30 - 10 * i);
        c.Size_Y = uint16_t(c.Size_Y + 30 - 10 * i);
        c.Hotspot_X = 50, c.Hotspot_Y = 50;
        c.Draw_mode = 3;
        c.Colour_table = d.tables[i];
        c.Colour_table_offset = 0;
        c.X = left + (right - left) / 2;
        c.Y = bottom + (top - bottom) / 2;
        c.Z = Scene_add(m.Z, 2 + 2 * i);
        d.layers[i] = layer;
        const uint32_t entry = Add_behaviour(layer, master, Game_RoutineId(&Behave_follow_master));
        if (!entry) {
            Drop_errors_since(depth);
            return false;
        }
        FollowMasterState& f = *Behaviour_state<FollowMasterState>(entry);
        f.Follow = FOLLOW_POSITION;
        f.Offset_X = Scene_sub(c.X, m.X);
        f.Offset_Y = Scene_sub(c.Y, m.Y);
        f.Offset_Z = Scene_sub(c.Z, m.Z);
    }
    return true;
}

void wobble(uint32_t entry, uint16_t property, uint16_t phase) {
    OscillateState& s = *Behaviour_state<OscillateState>(entry);
    s.Property = property;
    s.Period = MOTE_PERIOD;
    s.Step = phase;
    s.Amplitude = 100 * Random_in_range(10, 20);
}

// The stream of n motes from the target to the caster, each drawing its
// start and end offsets, its size and its two amplitudes in that order.
// The life drain takes each mote's COMOB before its draws, the point drain
// after them. False when a mote or a wobble cannot be made.
bool make_stream(uint32_t target, uint32_t caster, int32_t n, bool comob_first, Drain& d) {
    n = std::min(n, int32_t(MOST_MOTES));
    int32_t tx, ty, tz, cx, cy, cz;
    Get_participant_centre(target, &tx, &ty, &tz);
    Get_participant_centre(caster, &cx, &cy, &cz);
    for (int32_t i = 0; i < n; i++) {
        const uint16_t depth = ERROR_num_errors;
        uint32_t mote = comob_first ? Add_effect_COMOB(0, 0, 0, 0, 100, d.graphics, EFFECT_MODE_4) : 0;
        if (comob_first && !mote) {
            Drop_errors_since(depth);
            return false;
        }
        const int32_t sx = Scene_add(tx, Random_in_range(-MOTE_SPREAD_XY, MOTE_SPREAD_XY));
        const int32_t sy = Scene_add(ty, Random_in_range(-MOTE_SPREAD_XY, MOTE_SPREAD_XY));
        const int32_t sz = Scene_add(tz, Random_in_range(-MOTE_SPREAD_Z, MOTE_SPREAD_Z));
        const int32_t ex = Scene_add(cx, Random_in_range(-MOTE_SPREAD_XY, MOTE_SPREAD_XY));
        const int32_t ey = Scene_add(cy, Random_in_range(-MOTE_SPREAD_XY, MOTE_SPREAD_XY));
        const int32_t ez = Scene_add(cz, Random_in_range(-MOTE_SPREAD_Z, MOTE_SPREAD_Z));
        int32_t* step = d.steps[i];
        const int32_t steps = Get_movement_vector(sx, sy, sz, ex, ey, ez, &step[0], &step[1], &step[2], MOTE_SPEED);
        d.longest = std::max(d.longest, steps);
        if (!comob_first) {
            mote = Add_effect_COMOB(0, 0, 0, 0, 100, d.graphics, EFFECT_MODE_4);
            if (!mote) {
                Drop_errors_since(depth);
                return false;
            }
        }
        d.motes[d.count++] = mote;
        COMOB& c = *COMOB_at(mote);
        c.X = sx, c.Y = sy, c.Z = sz;
        const uint16_t size = uint16_t(Random_in_range(50, 100));
        c.Size_X = size, c.Size_Y = size;
        const uint16_t phase = uint16_t(i * 90 / n);
        for (uint16_t property = 0; property < 2; property++) {
            const uint32_t entry = Add_behaviour(mote, 0, Game_RoutineId(&Behave_oscillate));
            if (!entry) {
                Delete_COMOB(mote);
                d.count--;
                Drop_errors_since(depth);
                return false;
            }
            wobble(entry, property, uint16_t(phase + 23 * property));
        }
    }
    return true;
}

// Frames until every mote has had the longest flight's steps, each moved by
// its step once per tick of the frame just shown; a frame that does not
// reach the combat screen ends the flight.
void fly(Drain& d) {
    int32_t t = 0;
    do {
        const int32_t ticks = Run_spell_frame();
        if (ticks < 0) return;
        for (int32_t tick = 0; tick < ticks; tick++) {
            for (int32_t i = 0; i < d.count; i++) {
                COMOB& c = *COMOB_at(d.motes[i]);
                c.X = Scene_add(c.X, d.steps[i][0]);
                c.Y = Scene_add(c.Y, d.steps[i][1]);
                c.Z = Scene_add(c.Z, d.steps[i][2]);
            }
            t++;
        }
    } while (t < d.longest);
}

// max(1, passed x 30 / 100) percent of `maximum`, at least 1.
uint16_t drained_share(uint16_t passed, uint16_t maximum) {
    const uint32_t p = std::max<uint32_t>(1, uint32_t(passed) * 30 / 100);
    return uint16_t(std::max<uint32_t>(1, p * maximum / 100));
}

// The caster's points plus the gain, held to its maximum before the 16-bit
// setter sees them.
int16_t gained(uint16_t points, uint16_t gain, uint16_t maximum) {
    return int16_t(std::min<uint32_t>(uint32_t(points) + gain, maximum));
}

bool loaded(uint16_t number, Drain& d) {
    d.graphics = Load_spell_graphics(number);
    return d.graphics != 0;
}

}  // namespace

void Spell_3_11_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    const uint32_t caster = SpellRequest.Caster_participant;
    if (!participant || !caster) return;
    const uint16_t passed = Apply_spell_resistance(participant, strength, 0, 0xFFFF);
    if (!passed) return;
    const int32_t n = Interpolate_percent(passed, 16, 32);
    Drain d;
    if (!loaded(LIFE_DRAIN_GRAPHICS, d)) return;
    const CombatParticipant& target = *Participant_at(participant);
    const uint16_t damage = drained_share(passed, Get_max_life_points(target.character_data));
    const bool monster = target.side == SIDE_MONSTER;
    if (monster) {
        Play_sound_effect(DRAIN_SAMPLE, 100, 100, 0, 0);
        if (!make_glow(participant, LIFE_GLOW, d)) return release(d);
    }
    if (!make_stream(participant, caster, n, true, d)) return release(d);
    fly(d);
    delete_motes(d);
    if (monster) {
        Wait_combat_ticks(DRAIN_REST);
        delete_layers(d);
    }
    Damage_participant(participant, damage);
    // The caster gains the whole damage, also from a target it killed.
    const uint32_t own = Participant_at(caster)->character_data;
    Set_life_points(own, gained(Get_life_points(own), damage, Get_max_life_points(own)));
    release(d);
}

void Spell_3_12_on_target(uint32_t participant, uint16_t, uint16_t, uint16_t strength) {
    const uint32_t caster = SpellRequest.Caster_participant;
    if (!participant || !caster) return;
    const uint16_t passed = Apply_spell_resistance(participant, strength, 0, 0xFFFF);
    const int32_t n = Interpolate_percent(passed, 16, 32);
    if (!passed) return;
    Play_sound_effect(DRAIN_SAMPLE, 100, 100, 0, 0);
    Drain d;
    if (!loaded(POINT_DRAIN_GRAPHICS, d)) return;
    const CombatParticipant& target = *Participant_at(participant);
    const uint16_t amount = std::min(drained_share(passed, Get_max_spell_points(target.character_data)),
                                     Get_spell_points(target.character_data));
    const bool monster = target.side == SIDE_MONSTER;
    if (monster && !make_glow(participant, POINT_GLOW, d)) return release(d);
    if (!make_stream(participant, caster, n, false, d)) return release(d);
    fly(d);
    delete_motes(d);
    Wait_combat_ticks(DRAIN_REST);
    delete_layers(d);
    Set_spell_points(target.character_data, int16_t(Get_spell_points(target.character_data) - amount));
    const uint32_t own = Participant_at(caster)->character_data;
    Set_spell_points(own, gained(Get_spell_points(own), amount, Get_max_spell_points(own)));
    release(d);
}
