// The whirling columns of class 3 spell 6; see whirling_columns.h.
#include "spells/whirling_columns.h"

#include "spells/column_steps.h"
#include "spells/effect_loads.h"
#include "spells/spell_frame.h"
#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_builders.h"
#include "src/combat/effect_emitters.h"
#include "src/combat/effect_math.h"
#include "src/game.h"
#include "src/magic_targets.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr int MOST_COLUMNS = 6, HALOS = 2;
// Halo i: its table's share of the tint, its growth over the head's size
// and its depth behind the head.
constexpr uint16_t HALO_TINT[HALOS] = {20, 50};
constexpr uint16_t HALO_GROWTH[HALOS] = {120, 80};
constexpr int32_t HALO_DEPTH[HALOS] = {2, 4};
constexpr int32_t PARTY_DEPTH = -11000, HEAD_Y = 16000;
constexpr uint16_t COLUMN_SIZE_Y = 175;
constexpr uint16_t SWAY_PERIOD = 90, DEPTH_PHASE_LEAD = 23;
constexpr int16_t SWAY_END = 19200;
constexpr int16_t EMIT_Y = 500, DUST_SIZE = 100, DUST_TICKS = 20;
constexpr uint16_t EMIT_RELATIVE = 5;  // the carrier's X and Z
constexpr uint32_t FOLLOW_POSITION = 7;
constexpr int32_t DAMAGE_FACTOR = 40, FIRST_WAIT = 2, LAST_WAIT = 45;
constexpr int32_t SHORTEST_LIFE = 5, LONGEST_LIFE = 40;

// What one cast holds. Columns, heads and halos own their loads of the
// graphics; the tables are the cast's.
struct Whirl {
    uint32_t tables[HALOS];
    COMOBRef columns[MOST_COLUMNS];
    COMOBRef halos[MOST_COLUMNS][HALOS];
};

// Whatever still shows a table goes before the tables. Columns and heads
// whirl on until their lifetime or their sway ends them.
void release(Whirl& w) {
    for (auto& pair : w.halos)
        for (COMOBRef& halo : pair) Delete_live_COMOB(halo);
    for (uint32_t& table : w.tables) {
        if (table) MEM_FreeMemory(table);
        table = 0;
    }
}

// An early end: the refusal's error entry dropped, the tables given back.
void give_up(Whirl& w, uint16_t depth) {
    Drop_errors_since(depth);
    release(w);
}

// A sway of the column on one axis with a growing amplitude; the amplitude
// is drawn before the growth. False after error 14.
bool sway(uint32_t column, uint16_t property, uint16_t phase) {
    OscillateThenDeleteState* s =
        Attach_behaviour<OscillateThenDeleteState>(column, 0, &Behave_oscillate_then_delete);
    if (!s) return false;
    s->Wave.Property = property;
    s->Wave.Period = SWAY_PERIOD;
    s->Wave.Step = phase;
    s->Wave.Amplitude = 100 * Random_in_range(25, 75);
    s->Amplitude_change = int16_t(Random_in_range(15, 75));
    s->End_amplitude = SWAY_END;
    return true;
}

bool follow(uint32_t comob, uint32_t master, int32_t y, int32_t z) {
    FollowMasterState* f = Attach_behaviour<FollowMasterState>(comob, master, &Behave_follow_master);
    if (!f) return false;
    f->Follow = FOLLOW_POSITION;
    f->Offset_Y = y;
    f->Offset_Z = z;
    return true;
}

// A COMOB that owns its own load of the combat graphics; 0 after a failed
// load (its entries dropped) or error 12 (left on the stack).
uint32_t add_owning_object(uint16_t subfile, int32_t y, int32_t z, uint16_t mode, uint16_t hotspot_y, uint16_t size_x,
                          uint16_t size_y) {
    const uint32_t graphics = Load_spell_graphics(subfile);
    if (!graphics) return 0;
    const uint32_t object = Add_column_object(0, y, z, mode, hotspot_y, size_x, size_y, graphics);
    if (!object) {
        MEM_FreeMemory(graphics);
        return 0;
    }
    COMOB_at(object)->Owned |= OWNED_GRAPHICS;
    return object;
}

// Column k of n with what the detail level adds to it; false when
// something could not be made (the caller ends the spell).
bool build_column(Whirl& w, int k, int32_t n, uint16_t width, uint16_t head_size, int32_t z0) {
    const uint32_t column = add_owning_object(COLUMN_GRAPHICS, 0, z0, 8, 100, width, COLUMN_SIZE_Y);
    if (!column) return false;
    const uint16_t phase = uint16_t(SWAY_PERIOD * k / n);
    if (!sway(column, 0, phase)) {
        Delete_COMOB(column);
        return false;
    }
    w.columns[k] = Make_COMOB_ref(column);
    if (!sway(column, 2, uint16_t(phase + DEPTH_PHASE_LEAD))) return false;
    const uint16_t detail = Combat_detail_level;
    if (detail > 3) {
        EmitSparksState* e = Attach_behaviour<EmitSparksState>(column, 0, &Behave_emit_sparks);
        if (!e) return false;
        e->Relative = EMIT_RELATIVE;
        e->Point_Y = EMIT_Y;
        e->Spark_count = 1;
    }
    if (detail > 2) {
        EmitGroundEffectsState* e = Attach_behaviour<EmitGroundEffectsState>(column, 0, &Behave_emit_ground_effects);
        if (!e) return false;
        e->Relative = EMIT_RELATIVE;
        e->Point_Y = EMIT_Y;
        e->Effect_size = DUST_SIZE;
        e->Effect_duration = DUST_TICKS;
    }
    if (detail <= 1) return true;
    const uint32_t head = add_owning_object(COLUMN_HEAD_GRAPHICS, HEAD_Y, z0, 0, 50, head_size, head_size);
    if (!head) return false;
    // A head that cannot follow its column would hang still until the
    // battle ends.
    if (!follow(head, column, HEAD_Y, 0)) {
        Delete_COMOB(head);
        return false;
    }
    if (detail <= 4) return true;
    for (int i = 0; i < HALOS; i++) {
        if (!w.tables[i]) continue;  // no table, no halo
        const uint32_t halo = Add_column_halo(head, HALO_GROWTH[i], w.tables[i]);
        if (!halo) continue;
        w.halos[k][i] = Make_COMOB_ref(halo);
        if (!follow(halo, head, 0, HALO_DEPTH[i])) return false;
    }
    return true;
}

// The strike, the flash and the damage of a target the strength got
// through to; false after a refusal (the strike just made deleted).
bool strike(uint32_t host, uint32_t participant, uint16_t passed) {
    const uint32_t graphics = Load_spell_graphics(COLUMN_STRIKE_GRAPHICS);
    if (!graphics) return false;
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    const uint32_t flash = Add_column_strike(participant, x, y, z, graphics, true);
    if (!flash) return false;
    if (!Flash_column_hit(host)) {
        Delete_COMOB(flash);
        return false;
    }
    Play_spell_sound(COLUMN_STRIKE_SAMPLE);
    Damage_participant(participant, Column_damage(passed, DAMAGE_FACTOR));
    return true;
}

}  // namespace

void Spell_3_6_on_collected(uint16_t strength) {
    uint16_t index = 0;
    const uint32_t first = Next_collected_target(index);
    if (!first) return;  // only the empty squares of target kind 4
    Whirl w = {};
    for (int i = 0; i < HALOS; i++) w.tables[i] = Build_column_table(HALO_TINT[i]);
    const int32_t n = Interpolate_percent(strength, 2, 6);
    const int32_t width = Interpolate_percent(strength, 50, 100);
    const uint16_t head_size = uint16_t(width * 120 / 100);
    const int32_t z0 = Participant_at(first)->side == SIDE_MONSTER ? 0 : PARTY_DEPTH;

    const uint16_t depth = ERROR_num_errors;
    // It carries the palette flashes and stays, hidden, until the battle
    // ends.
    const uint32_t host = Add_hidden_COMOB();
    if (!host) return give_up(w, depth);
    Play_spell_sound(COLUMN_START_SAMPLE);
    for (int k = 0; k < n; k++)
        if (!build_column(w, k, n, uint16_t(width), head_size, z0)) return give_up(w, depth);

    for (uint16_t i = 0; uint32_t target = Next_collected_target(i); i++) {
        const uint16_t passed = Apply_spell_resistance(target, strength, 0, 0xFFFF);
        if (passed && !strike(host, target, passed)) return give_up(w, depth);
    }
    Wait_combat_ticks(FIRST_WAIT);
    // A column its sway has already ended is skipped, and so is a record
    // another COMOB has taken since.
    for (const COMOBRef& ref : w.columns)
        if (const uint32_t column = Get_live_COMOB(ref))
            COMOB_at(column)->Lifetime = uint16_t(Random_in_range(SHORTEST_LIFE, LONGEST_LIFE));
    Wait_combat_ticks(LAST_WAIT);
    release(w);
}
