// The missiles of long-range attacks: what is shot (from the attacker's
// weapon and ammunition), its picture by the direction of its flight, and
// the flight itself, which the COMOB update steps move.
#include <cmath>
#include <cstdint>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/comshow.h"
#include "src/combat/effect_math.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/item_claims.h"
#include "zk/mem.h"

const char Comshow_source_name[] = "src\\combat\\comshow";

const ProjectileRecord ProjectileTable[PROJECTILE_TYPES] = {
    {{51, 76, 75, 52}, 150, 150, 10}, {{49, 78, 77, 50}, 150, 150, 10}, {{53, 53, 53, 53}, 150, 150, 10},
    {{58, 74, 73, 59}, 150, 150, 10}, {{60, 81, 80, 61}, 150, 150, 15}, {{79, 62, 79, 62}, 150, 150, 15},
    {{63, 63, 63, 63}, 150, 150, 7},  {{64, 64, 64, 64}, 150, 150, 7},  {{69, 83, 82, 70}, 150, 150, 12},
    {{71, 85, 84, 72}, 150, 150, 12},
};

namespace {

constexpr uint16_t MISSILE_GRAPHICS_FILE_TYPE = 40;
constexpr uint16_t HIGHEST_BODY_SLOT = 9;
// Error lines of the COMOB checks.
constexpr uint32_t LINE_AIM = 1652, LINE_COURSE = 1680, LINE_LEFT = 1716;

// a / b in 32 bits as the game's registers divide (b not 0); the one
// quotient that does not fit wraps.
int32_t divide(int32_t a, int32_t b) {
    if (b == -1) return int32_t(0u - uint32_t(a));
    return a / b;
}

// The screen column of a scene point relative to the view's centre.
int32_t screen_column(int32_t x, int32_t z) {
    int32_t q = z / 100 + COMBAT_VIEW_SCALE;
    if (q == 0) q = 1;
    return divide(int32_t(uint32_t(x / 100) * uint32_t(COMBAT_VIEW_SCALE)), q);
}

// The projectile type that the attacker's weapon in the body slot shoots
// (0 for none); weapons that need ammunition shoot what body slot 6 holds
// when it is ammunition of their class.
uint16_t projectile_type(const CombatParticipant& attacker, uint16_t weapon_slot) {
    if (weapon_slot == 0 || weapon_slot > HIGHEST_BODY_SLOT) return 0;
    item_claims::Character c(attacker.character_data);
    if (!c) return 0;
    item_claims::Item weapon(c.slot(weapon_slot));
    if (weapon && weapon->ammunition_kind != 0 && !Item_packet_is_empty(c.slot(MISSILE_SLOT))) {
        item_claims::Item ammunition(c.slot(MISSILE_SLOT));
        if (ammunition && ammunition->type == ITEM_TYPE_MISSILE &&
            ammunition->ammunition_kind == weapon->ammunition_kind)
            return ammunition->projectile_type;
        return 0;
    }
    return weapon ? weapon->projectile_type : 0;
}

}  // namespace

uint32_t Set_COMOB_course(uint32_t comob, int32_t x, int32_t y, int32_t z, uint16_t speed) {
    if (!Check_COMOB(comob, LINE_COURSE, Comshow_source_name)) return 0;
    COMOB& c = *COMOB_at(comob);
    const uint16_t s = uint16_t(speed * 100u);
    const int32_t dx = Scene_sub(x, c.X), dy = Scene_sub(y, c.Y), dz = Scene_sub(z, c.Z);
    const int64_t d =
        int64_t(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy) + double(dz) * double(dz)));
    // A course at no speed never arrives: it is no flight.
    if (d == 0 || s == 0) {
        c.dX = c.dY = c.dZ = 0;
        return 0;
    }
    // Each quotient is at most s in size, however far the point lies.
    c.dX = int32_t(int64_t(dx) * s / d);
    c.dY = int32_t(int64_t(dy) * s / d);
    c.dZ = int32_t(int64_t(dz) * s / d);
    const int64_t steps = d / s;
    return steps > 1 ? uint32_t(steps) : 1;
}

uint16_t Is_left_on_screen(uint32_t comob, int32_t x, int32_t, int32_t z) {
    if (!Check_COMOB(comob, LINE_LEFT, Comshow_source_name)) return 0;
    const COMOB& c = *COMOB_at(comob);
    return screen_column(x, z) < screen_column(c.X, c.Z) ? 1 : 0;
}

uint32_t Aim_missile(uint32_t participant, uint32_t comob, uint16_t column, uint16_t row, uint16_t speed) {
    if (!Check_COMOB(comob, LINE_AIM, Comshow_source_name)) return 0;
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    Get_square_target_point(column, row, &x, &y, &z);
    return Set_COMOB_course(comob, x, y, z, speed);
}

void Show_missile(uint32_t participant, uint16_t column, uint16_t row, uint16_t weapon_slot) {
    const uint16_t type = projectile_type(*Participant_at(participant), weapon_slot);
    if (type >= PROJECTILE_TYPES) {
        Push_game_error(GAME_ERR_ILLEGAL_PROJECTILE, COMSHOW_LINE_PROJECTILE, Comshow_source_name);
        return;
    }
    const ProjectileRecord& p = ProjectileTable[type];
    const uint32_t missile = Add_COMOB();
    if (!missile) return;
    const uint32_t steps = Aim_missile(participant, missile, column, row, p.Speed);
    int32_t x, y, z;
    Get_square_target_point(column, row, &x, &y, &z);
    const uint16_t left = Is_left_on_screen(missile, x, y, z);
    const uint16_t towards = COMOB_at(missile)->dZ < 0 ? 2 : 0;
    // A missile without its picture is not flown; the loader's entry stays.
    const uint32_t graphics = Load_subfile(MISSILE_GRAPHICS_FILE_TYPE, p.Pictures[towards + left]);
    if (!graphics) {
        Delete_COMOB(missile);
        return;
    }
    COMOB& m = *COMOB_at(missile);
    m.Draw_mode = 0;
    m.Hotspot_X = m.Hotspot_Y = 50;
    m.Size_X = p.Size_X;
    m.Size_Y = p.Size_Y;
    m.Graphics = graphics;
    m.Nr_frames = uint16_t(GFX_GetFrameCount(graphics));

    // The update steps of the display updates move it; the flight is
    // counted in a signed word, so that only its low 16 bits count.
    const int16_t flight = int16_t(steps);
    if (flight > 0) Wait_combat_ticks(flight);
    Delete_COMOB(missile);
    MEM_FreeMemory(graphics);
}
