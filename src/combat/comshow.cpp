// The show events of combat: the table of handlers by display kind and event,
// and the shows of moves, attacks, hits, fleeing and casting.
#include <algorithm>
#include <cstring>

#include "src/combat/combat.h"
#include "src/combat/combat_view.h"
#include "src/combat/comobs.h"
#include "src/combat/comshow.h"
#include "src/combat/shared_effects.h"
#include "src/data_loaders.h"
#include "src/gfx_put.h"
#include "src/ui/ui_services.h"
#include "src/xftypes.h"
#include "zk/mem.h"

namespace {

// Plays the shows of combat. Show_combat_event picks a handler by the participant's display kind
// and the event number, and the handler returns once its show has played out. Handlers work on
// zero-filled copies of the event's record, so a missing record reads as zeros. The monster
// handlers find the participant's COMOB through display_of and leave out what needs it when there
// is none. Pictures that play once go through Play_combat_graphic, which loads and frees its own
// block. Shifts in depth during a strike or a hit are taken back before the handler returns.
constexpr uint16_t PARTY_ATTACK_GRAPHICS = 48, PARTY_HIT_GRAPHICS = 47, MONSTER_HIT_GRAPHICS = 46;
constexpr uint16_t PARTY_ATTACK_SIZE = 150;
constexpr uint16_t ANIMATION_WALK = 0, ANIMATION_CLOSE = 1, ANIMATION_LONG = 2, ANIMATION_CAST = 3,
                   ANIMATION_HIT = 4;
constexpr int FLEE_UPDATES = 20;
constexpr int32_t FLEE_STEP = 5000;
constexpr int32_t HIT_PUSH = 2000;
constexpr uint32_t LINE_SHOW = 700;

// The event's record, zeroed when there is none.
template <typename Record>
Record argument_record(uint32_t argument) {
    Record r{};
    if (argument) std::memcpy(&r, Game_ToHostAs<Record>(argument), sizeof r);
    return r;
}

// Percent scale of the hit graphic: 200 plus 4 for each point of the record's 16-bit value, so 25
// gives 300 and a missing record gives 200.
uint16_t splash_size(uint32_t argument) {
    return uint16_t(200 + 4 * argument_record<uint16_t>(argument));
}

// The monster's display COMOB, or null for a monster without one (it fled,
// or its creation failed): the shows then leave out what moves or animates it.
COMOB* display_of(const CombatParticipant& p) {
    // Zero is tested first because it is the normal state of a monster without a display;
    // Check_COMOB would report it as error 13.
    if (!p.comob || !Check_COMOB(p.comob, LINE_SHOW, Comshow_source_name)) return nullptr;
    return COMOB_at(p.comob);
}

// The attack shows bring the monster one unit nearer while it strikes, so that
// it is drawn in front of anything at its own depth.
void attack(uint32_t participant, uint16_t animation, uint32_t missile_target) {
    COMOB* c = display_of(*Participant_at(participant));
    if (c) {
        // Smaller Z is nearer. The animation is started but not waited for here, so that a missile
        // can fly while the monster strikes.
        c->Z = Scene_sub(c->Z, 1);
        Start_participant_animation(participant, animation);
    }
    // The missile does not depend on the display: a monster without a COMOB still shoots. Zero
    // means an attack without a missile.
    if (missile_target) {
        const AttackTarget t = argument_record<AttackTarget>(missile_target);
        Show_missile(participant, t.column, t.row, t.weapon_slot);
    }
    if (!c) return;
    Wait_for_participant_animation(participant);
    // Adds the unit back instead of restoring a saved Z, so any other change of depth made during
    // the show is kept.
    c->Z = Scene_add(c->Z, 1);
}

}  // namespace

// Rows are display kinds, columns are events, so the order of the entries is the event numbering.
// Kinds 1 to 4 differ in event 0, their creation, and in event 9: kinds 1 and 2 die with
// Show_monster_death, kinds 3 and 4 with Show_monster_fall. Event 2 has no handler for any kind.
ShowEventHandler* CombatShowEventTable[DISPLAY_KIND_COUNT][SHOW_EVENT_COUNT] = {
    {nullptr, nullptr, nullptr, nullptr, Show_party_close_attack, Show_party_long_range_attack, nullptr, nullptr,
     Show_party_member_hit, nullptr, Show_party_member_resisted, nullptr},
    {Create_monster_display, Free_monster_graphics, nullptr, Show_monster_move, Show_monster_close_attack,
     Show_monster_long_range_attack, Show_monster_flee, Show_monster_casting, Show_monster_hit, Show_monster_death,
     Show_monster_resisted, Show_monster_rise},
    {Create_hovering_display, Free_monster_graphics, nullptr, Show_monster_move, Show_monster_close_attack,
     Show_monster_long_range_attack, Show_monster_flee, Show_monster_casting, Show_monster_hit, Show_monster_death,
     Show_monster_resisted, Show_monster_rise},
    {Create_bobbing_display, Free_monster_graphics, nullptr, Show_monster_move, Show_monster_close_attack,
     Show_monster_long_range_attack, Show_monster_flee, Show_monster_casting, Show_monster_hit, Show_monster_fall,
     Show_monster_resisted, Show_monster_rise},
    {Create_swaying_display, Free_monster_graphics, nullptr, Show_monster_move, Show_monster_close_attack,
     Show_monster_long_range_attack, Show_monster_flee, Show_monster_casting, Show_monster_hit, Show_monster_fall,
     Show_monster_resisted, Show_monster_rise},
};

void Show_combat_event(uint32_t participant, uint16_t event, uint32_t argument) {
    if (event >= SHOW_EVENT_COUNT) return;
    CombatParticipant& p = *Participant_at(participant);
    // Has to come before the lookup, which indexes the table with display_kind unchecked.
    if (p.display_kind >= DISPLAY_KIND_COUNT) p.display_kind = p.side == SIDE_PARTY ? 0 : 1;
    ShowEventHandler* handler = CombatShowEventTable[p.display_kind][event];
    if (handler) handler(participant, argument);
}

void Play_combat_graphic(uint16_t number, int32_t x, int32_t y, int32_t z, uint16_t size) {
    // A graphic that cannot be loaded is left out; its loader's error stays.
    const uint32_t graphics = Load_subfile(FT_COMBAT_GFX, number);
    if (!graphics) return;
    // From here the block belongs to this function, so the exit without a COMOB has to free it as
    // well.
    const uint32_t comob = Add_COMOB();
    if (!comob) {
        MEM_FreeMemory(graphics);
        return;
    }
    COMOB& c = *COMOB_at(comob);
    c.X = x, c.Y = y, c.Z = z;
    c.Size_X = c.Size_Y = size;
    c.Draw_mode = 0;
    // 50 percent both ways puts the middle of each frame on the point, whatever the frame's size.
    c.Hotspot_X = c.Hotspot_Y = 50;
    c.Graphics = graphics;
    const uint32_t frames = GFX_GetFrameCount(graphics);
    // Frame is set by hand and Nr_frames stays 0, so this loop alone sets the pace: one picture
    // per display update. A block with no frames shows nothing but is still cleaned up below.
    for (uint32_t i = 0; i < frames; i++) {
        c.Frame = uint16_t(i);
        Update_display();
    }
    // The COMOB goes first, so that no listed COMOB refers to a freed block. Its OWNED_GRAPHICS
    // flag was never set, which leaves freeing the block to the next line.
    Delete_COMOB(comob);
    MEM_FreeMemory(graphics);
}

void Show_party_close_attack(uint32_t, uint32_t argument) {
    const AttackTarget t = argument_record<AttackTarget>(argument);
    int32_t x, y, z;
    Get_square_target_point(t.column, t.row, &x, &y, &z);
    Play_combat_graphic(PARTY_ATTACK_GRAPHICS, x, y, z, PARTY_ATTACK_SIZE);
}

void Show_party_long_range_attack(uint32_t participant, uint32_t argument) {
    const AttackTarget t = argument_record<AttackTarget>(argument);
    Show_missile(participant, t.column, t.row, t.weapon_slot);
}

void Show_party_member_hit(uint32_t participant, uint32_t argument) {
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    Play_combat_graphic(PARTY_HIT_GRAPHICS, x, y, z, splash_size(argument));
}

void Show_party_member_resisted(uint32_t participant, uint32_t argument) {
    Show_resistance_effect(participant, argument_record<uint16_t>(argument));
}

void Show_monster_resisted(uint32_t participant, uint32_t argument) {
    Show_resistance_effect(participant, argument_record<uint16_t>(argument));
}

void Show_monster_move(uint32_t participant, uint32_t argument) {
    CombatParticipant& p = *Participant_at(participant);
    COMOB* c = display_of(p);
    if (!c) return;
    const MoveSteps path = argument_record<MoveSteps>(argument);
    // The record holds at most MAX_PATH_LENGTH squares: a larger count is not
    // read past it.
    const int count = std::min<int>(path.count, MAX_PATH_LENGTH);
    // The walk animation's length is also the number of updates per square. With a length of 0 the
    // inner loop is skipped, which avoids the division, and the monster jumps from square to
    // square.
    const int32_t n = Get_animation_length(participant, ANIMATION_WALK);
    // The first leg starts where the display really stands, which need not be the exact position
    // of its square.
    int32_t sx = c->X, sz = c->Z;
    p.flags |= PARTICIPANT_VIEW_ANIMATES;
    for (int k = 0; k < count; k++) {
        int32_t tx, tz;
        Get_square_position(int16_t(path.squares[k][0]), int16_t(path.squares[k][1]), &tx, &tz);
        const int32_t dx = Scene_sub(tx, sx), dz = Scene_sub(tz, sz);
        for (int32_t j = 0; j < n; j++) {
            // Each step is worked out from the start of the leg, so rounding does not add up: with
            // dx 1000 and n 8, step 3 stands at 375. The product is taken in 64 bits because dx
            // times j can exceed 32.
            c->X = Scene_add(sx, int32_t(int64_t(dx) * j / n));
            c->Z = Scene_add(sz, int32_t(int64_t(dz) * j / n));
            // Set again at each step, so that the walk is what gets advanced whatever the last
            // update left in the field.
            p.animation = ANIMATION_WALK;
            Advance_participant_animation(participant);
            Update_display();
        }
        // Step j stops at n - 1, so the leg's end is set here exactly and becomes the start of the
        // next leg.
        sx = tx, sz = tz;
        c->X = tx, c->Z = tz;
    }
    p.animation = NO_ANIMATION;
    p.flags &= uint16_t(~PARTICIPANT_VIEW_ANIMATES);
}

void Show_monster_close_attack(uint32_t participant, uint32_t) { attack(participant, ANIMATION_CLOSE, 0); }

void Show_monster_long_range_attack(uint32_t participant, uint32_t argument) {
    // attack takes a zero address as "no missile", so a long-range attack without a record passes
    // this zeroed one and still shoots, at column 0, row 0 with weapon slot 0.
    static const AttackTarget no_target{};
    attack(participant, ANIMATION_LONG, argument ? argument : Game_ToGame(&no_target));
}

void Show_monster_flee(uint32_t participant, uint32_t) {
    CombatParticipant& p = *Participant_at(participant);
    COMOB* c = display_of(p);
    if (!c) return;
    Start_participant_animation(participant, ANIMATION_WALK);
    // The flight lasts 20 updates however long the walk animation is, and takes the monster 20 x
    // 5000 = 100000 units deeper.
    for (int i = 0; i < FLEE_UPDATES; i++) {
        c->Z = Scene_add(c->Z, FLEE_STEP);
        Update_display();
    }
    Delete_COMOB(p.comob);
    // Later shows see the zero and leave out the display. The monster's graphics stay loaded until
    // Free_monster_graphics.
    p.comob = 0;
}

void Show_monster_casting(uint32_t participant, uint32_t) {
    if (!display_of(*Participant_at(participant))) return;
    Start_participant_animation(participant, ANIMATION_CAST);
    Wait_for_participant_animation(participant);
}

void Show_monster_hit(uint32_t participant, uint32_t argument) {
    COMOB* c = display_of(*Participant_at(participant));
    if (c) {
        c->Z = Scene_add(c->Z, HIT_PUSH);
        // Not waited for: the hit plays during the splash.
        Start_participant_animation(participant, ANIMATION_HIT);
    }
    // Reached without a display too, so the splash plays even for a monster that has no COMOB.
    int32_t x, y, z;
    Get_participant_centre(participant, &x, &y, &z);
    Play_combat_graphic(MONSTER_HIT_GRAPHICS, x, y, Scene_add(z, 1), splash_size(argument));
    // Undoes the push only after the splash has played out; the hit animation may still be running
    // then.
    if (c) c->Z = Scene_sub(c->Z, HIT_PUSH);
}
