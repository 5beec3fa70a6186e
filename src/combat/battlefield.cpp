// The battlefield services: square masks and counts, the monsters' body
// animations, combat messages, damage and death, and square effects.
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/actions.h"
#include "src/combat/combat.h"
#include "src/combat/comshow.h"
#include "src/combat/comobs.h"
#include "src/combat/effect_math.h"
#include "src/gametext.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/sound.h"
#include "src/loot.h"
#include "src/statarea.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"
#include "zk/mem.h"

// Steps to the eight neighbours as column and row, clockwise from the row above. Adjacency and the
// spreading of moves both use it, so a diagonal step costs the same as a straight one.
const int8_t Combat_directions[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

namespace {

constexpr uint16_t HIT_SAMPLE = 268;
constexpr uint16_t HIT_PRIORITY = 100;
constexpr uint16_t MOVE_RANGE_ATTRIBUTE = 3;
// A step count above what a table row holds counts as a full row.
constexpr uint16_t MAX_ANIMATION_STEPS = MONSTER_ANIMATION_STEPS;
constexpr uint16_t DAMAGE_DISPLAY_TIME = 20;
constexpr uint32_t MESSAGE_NAME_SIZE = 20;
constexpr uint32_t MESSAGE_SIZE = 300;

// An empty square and an occupant without a side are nobody's enemy. Sides are only compared for
// difference, so a search side that no occupant has matches everyone.
bool is_enemy(const CombatParticipant* other, uint16_t side) {
    return other && other->side != SIDE_NONE && other->side != side;
}

// The monster's animation table, read under a claim; false for a character
// whose data is shorter than a monster's.
struct AnimationTable {
    uint8_t back_and_forth;
    uint8_t frames[MONSTER_ANIMATIONS][MONSTER_ANIMATION_STEPS];
    uint8_t steps[MONSTER_ANIMATIONS];
};

bool read_animations(const CombatParticipant& p, AnimationTable& t) {
    // The table is zeroed before any check, so a failed read leaves every step count at 0.
    // Advance_participant_animation relies on this and doesn't look at the result.
    std::memset(&t, 0, sizeof t);
    if (p.side != SIDE_MONSTER || !p.character_data) return false;
    if (MEM_GetBlockSize(p.character_data) < MONSTER_DATA_SIZE) return false;
    const uint8_t* data = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(p.character_data));
    t.back_and_forth = data[MONSTER_BACK_AND_FORTH];
    std::memcpy(t.frames, data + MONSTER_FRAMES, sizeof t.frames);
    std::memcpy(t.steps, data + MONSTER_STEP_COUNTS, sizeof t.steps);
    MEM_ReleasePointer(p.character_data);
    // The counts come from the data block and later bound the index into a row of frames, so they
    // are cut to the row's length.
    for (uint8_t& s : t.steps)
        if (s > MAX_ANIMATION_STEPS) s = MAX_ANIMATION_STEPS;
    return true;
}

// Gives 0 alike for an unknown animation number, a participant that isn't a monster and an
// animation without steps.
uint16_t step_count(const CombatParticipant& p, uint16_t animation) {
    AnimationTable t;
    if (animation >= MONSTER_ANIMATIONS || !read_animations(p, t)) return 0;
    return t.steps[animation];
}

void set_comob_frame(const CombatParticipant& p, uint16_t frame) {
    // The combat object takes the frame number doubled: frame 3 is stored as 6. Callers pass the
    // number undoubled.
    if (p.comob) Game_ToHostAs<COMOB>(p.comob)->Frame = uint16_t(2 * frame);
}

char message_name[MESSAGE_NAME_SIZE];
char message_buffer[MESSAGE_SIZE];
uint32_t message_args[1];

}  // namespace

// ---- Squares and counts ----------------------------------------------------------

uint32_t Get_adjacent_enemy_squares(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    if (!On_field(p)) return 0;
    uint32_t mask = 0;
    for (const auto& d : Combat_directions) {
        const int c = p.column + d[0], r = p.row + d[1];
        // Columns must be checked before the square number is formed, or a step off the right edge
        // would become the first square of the next row.
        if (c < 0 || c >= COMBAT_COLUMNS || r < 0 || r >= COMBAT_ROWS) continue;
        const int s = r * COMBAT_COLUMNS + c;
        if (is_enemy(Square_occupant(s), p.side)) mask |= 1u << s;
    }
    return mask;
}

uint32_t Get_enemy_squares(uint32_t participant) {
    const uint16_t side = Participant_at(participant)->side;
    uint32_t mask = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (is_enemy(Square_occupant(s), side)) mask |= 1u << s;
    return mask;
}

uint16_t Get_move_range(uint32_t participant) {
    const int16_t value = int16_t(Get_attribute(Participant_at(participant)->character_data, MOVE_RANGE_ATTRIBUTE));
    // One step for each full 30 points, at least 1 and at most MAX_PATH_LENGTH: 95 gives 3, and 20
    // gives 1. The upper limit keeps paths within the arrays sized by it.
    int16_t range = value / 30 > 1 ? int16_t(value / 30) : 1;
    return uint16_t(range > MAX_PATH_LENGTH ? MAX_PATH_LENGTH : range);
}

// Spreads the remaining range outwards from the participant until nothing changes, staying in the
// rows of its side. Occupied squares are spread through like free ones and dropped only from the
// result.
uint32_t Get_reachable_squares(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    if (!On_field(p)) return 0;
    uint8_t grid[COMBAT_SQUARES] = {};
    // One more than the range is stored, so 0 can mean "not reached". With range 2 the start holds
    // 3, its neighbours 2 and the next ring 1, from which nothing spreads further.
    grid[p.row * COMBAT_COLUMNS + p.column] = uint8_t(Get_move_range(participant) + 1);
    const uint32_t allowed = p.side == SIDE_PARTY ? PARTY_ROWS_MASK : MONSTER_ROWS_MASK;
    for (bool changed = true; changed;) {
        changed = false;
        for (int s = 0; s < COMBAT_SQUARES; s++) {
            const uint8_t v = grid[s];
            if (!(allowed >> s & 1) || v == 0) continue;
            for (const auto& d : Combat_directions) {
                const int c = s % COMBAT_COLUMNS + d[0], r = s / COMBAT_COLUMNS + d[1];
                if (c < 0 || c >= COMBAT_COLUMNS || r < 0 || r >= COMBAT_ROWS) continue;
                const int n = r * COMBAT_COLUMNS + c;
                // A square is rewritten only for a higher value, so values can only grow and the
                // outer loop must come to an end.
                if ((allowed >> n & 1) && grid[n] < v - 1) {
                    grid[n] = uint8_t(v - 1);
                    changed = true;
                }
            }
        }
    }
    uint32_t mask = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (grid[s] && !Battlefield[s].participant) mask |= 1u << s;
    return mask;
}

// Collects where side-mates that have already chosen a move will end up, so that two of them don't
// pick the same square. The result depends on the order in which participants choose.
uint32_t Get_move_target_squares(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    uint32_t mask = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++) {
        const CombatParticipant* o = Square_occupant(s);
        if (!o || o == &p || o->side != p.side || o->action != COMBAT_ACTION_MOVE) continue;
        uint16_t length, target;
        std::memcpy(&length, o->parameters, 2);
        // A path never reaches past the parameters.
        if (length == 0 || length >= sizeof o->parameters / 2) continue;
        // Word 0 is the length and the path starts at word 1, so the last square is in word number
        // length. For length 3 that is the word at byte 6.
        std::memcpy(&target, o->parameters + 2 * length, 2);
        if (target < COMBAT_SQUARES) mask |= 1u << target;
    }
    return mask;
}

namespace {

// Both rows are included: rows 3 to 4 cover the squares from 3 * COMBAT_COLUMNS up to, but not
// including, 5 * COMBAT_COLUMNS.
uint32_t side_squares(uint16_t side, int first_row, int last_row) {
    uint32_t mask = 0;
    for (int s = first_row * COMBAT_COLUMNS; s < (last_row + 1) * COMBAT_COLUMNS; s++)
        if (const CombatParticipant* o = Square_occupant(s); o && o->side == side) mask |= 1u << s;
    return mask;
}

// Party participants standing on the field whose characters have none of
// the conditions given.
uint16_t count_party_on_field_without(uint16_t conditions) {
    uint16_t n = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (const CombatParticipant* o = Square_occupant(s);
            o && o->side == SIDE_PARTY && !(Participant_conditions(*o) & conditions))
            n++;
    return n;
}

}  // namespace

uint32_t Get_party_squares() { return side_squares(SIDE_PARTY, 3, 4); }
// Row 3 is searched for both sides, so the occupant's side has to decide, not the row alone.
uint32_t Get_monster_squares() { return side_squares(SIDE_MONSTER, 0, 3); }

uint16_t Count_monsters_on_field() {
    uint16_t n = 0;
    for (int s = 0; s < COMBAT_SQUARES; s++)
        if (const CombatParticipant* o = Square_occupant(s); o && o->side == SIDE_MONSTER) n++;
    return n;
}

uint16_t Count_able_party_on_field() { return count_party_on_field_without(CONDITIONS_UNABLE_TO_FIGHT); }

// Goes through the participants instead of the squares, so a member counts whether or not it still
// stands on the field.
uint16_t Count_fled_party_members() {
    uint16_t n = 0;
    for (const CombatParticipant& p : Party_participants)
        if (p.side == SIDE_PARTY && (Participant_conditions(p) & (1u << CONDITION_FLED))) n++;
    return n;
}

// ---- Monster animations ------------------------------------------------------------

void Start_participant_animation(uint32_t participant, uint16_t animation) {
    CombatParticipant& p = *Participant_at(participant);
    if (p.side != SIDE_MONSTER) return;
    // An animation the monster doesn't have leaves the current one selected. Step and direction
    // start over in either case.
    if (Participant_has_animation(participant, animation)) p.animation = animation;
    p.animation_step = 0;
    p.flags &= uint16_t(~PARTICIPANT_BACKWARD);
}

uint16_t Participant_has_animation(uint32_t participant, uint16_t animation) {
    return step_count(*Participant_at(participant), animation) != 0;
}

// Gives the number of Advance_participant_animation calls until the animation ends, and at least
// 1, so callers can wait or divide by it.
uint16_t Get_animation_length(uint32_t participant, uint16_t animation) {
    const CombatParticipant& p = *Participant_at(participant);
    if (p.side != SIDE_MONSTER) return 1;
    AnimationTable t;
    if (animation >= MONSTER_ANIMATIONS || !read_animations(p, t)) return 1;
    const int s = t.steps[animation];
    // Played back and forth, the two end steps are shown once each: 4 steps run 0 1 2 3 2 1, which
    // is 2 * 4 - 2 = 6.
    const int length = s != 0 && (t.back_and_forth >> animation & 1) ? 2 * s - 2 : s;
    return uint16_t(length < 1 ? 1 : length);
}

// Moves one step on and sets the frame of the combat object. At the end it selects no animation
// and returns to the monster's first frame, which is what Wait_for_participant_animation waits
// for.
void Advance_participant_animation(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    if (p.animation == NO_ANIMATION) return;
    AnimationTable t;
    read_animations(p, t);
    // An animation number out of range is treated as having no steps, so it ends at once and its
    // row is never read.
    const uint16_t a = p.animation < MONSTER_ANIMATIONS ? p.animation : 0;
    const int s = p.animation < MONSTER_ANIMATIONS ? t.steps[a] : 0;
    int k = p.animation_step;
    bool ended = false;
    if (s == 0) {
        ended = true;
    } else if ((t.back_and_forth >> a & 1) && s >= 3) {
        if (!(p.flags & PARTICIPANT_BACKWARD)) {
            // With 4 steps, step 3 goes to 4 and hits the limit, so 2 is subtracted and step 2
            // comes next; the last step isn't shown twice.
            if (++k >= s) {
                p.flags |= PARTICIPANT_BACKWARD;
                k -= 2;
            }
        } else if (--k <= 0) {
            p.flags &= uint16_t(~PARTICIPANT_BACKWARD);
            ended = true;
        }
    } else if (++k >= s) {
        ended = true;
    }
    uint16_t frame;
    if (ended) {
        p.animation = NO_ANIMATION;
        k = 0;
        frame = p.first_frame;
    } else {
        frame = t.frames[a][k];
    }
    p.animation_step = uint16_t(k);
    set_comob_frame(p, frame);
}

void Animate_monsters() {
    for (uint16_t i = 0; i < Monster_count && i < MONSTER_PARTICIPANTS; i++) {
        const CombatParticipant& p = Monster_participants[i];
        // Monsters with this flag are skipped here, so that their step isn't also advanced by this
        // loop.
        if (p.side == SIDE_MONSTER && !(p.flags & PARTICIPANT_VIEW_ANIMATES))
            Advance_participant_animation(Participant_address(p));
    }
}

void Wait_for_participant_animation(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    if (p.side != SIDE_MONSTER) return;
    // Run_spell_frame is called for each pass; while it gives 0 or more, the loop relies on those
    // frames to bring the animation to its end.
    while (p.animation != NO_ANIMATION) {
        if (Run_spell_frame() >= 0) continue;
        // Only the animated combat screen steps the animation: a frame that
        // does not reach it ends the wait, as it ends the spells' loops, and
        // the animation as its last step would, on the monster's first frame.
        p.animation = NO_ANIMATION;
        p.animation_step = 0;
        p.flags &= uint16_t(~PARTICIPANT_BACKWARD);
        set_comob_frame(p, p.first_frame);
    }
}

// ---- Messages ------------------------------------------------------------------------

void Show_combat_message(uint32_t actor, uint32_t target, uint16_t value, uint16_t text) {
    // The message's values are put into globals before the text is shown, so they must be set
    // before Show_system_message. Without an actor the item value is 0, not one left from an
    // earlier message.
    Acting_participant = actor;
    Combat_message_target = target;
    Combat_message_value = value;
    Combat_message_item = actor ? Participant_at(actor)->message_value : 0;
    Show_system_message(text);
}

void Show_participant_message(uint32_t participant, uint16_t text) {
    // The buffer is cleared first, so nothing of a longer earlier name can remain behind the new
    // one.
    std::memset(message_name, 0, sizeof message_name);
    Get_character_name(Participant_at(participant)->character_data, Game_ToGame(message_name));
    const uint32_t format = System_text_address(text);
    // The text comes from the text files: a format asking for more than the
    // name gets zeros, never what lies behind the argument.
    message_args[0] = Game_ToGame(message_name);
    const clib_detail::HostCall bounds{nullptr, 0, reinterpret_cast<const uint8_t*>(message_args + 1)};
    vsnprintf_x86(message_buffer, MESSAGE_SIZE, Game_ToHostAs<const char>(format),
                  reinterpret_cast<const uint8_t*>(message_args), &bounds);
    Show_message(Game_ToGame(message_buffer));
}

// ---- Damage and death ------------------------------------------------------------------

void Damage_participant(uint32_t participant, uint16_t damage) {
    CombatParticipant& p = *Participant_at(participant);
    std::memset(&Damage_action, 0, sizeof Damage_action);
    // Paralysis ends only when there is real damage; a hit of 0 is still shown and reported but
    // leaves the condition.
    if (damage != 0) Clear_condition(p.character_data, CONDITION_PARALYSED);
    p.shown_damage = damage;
    p.damage_time = DAMAGE_DISPLAY_TIME;
    uint16_t shown = damage;
    Show_combat_event(participant, SHOW_HIT, Game_ToGame(&shown));
    if (p.side == SIDE_PARTY) Play_sound_effect(HIT_SAMPLE, HIT_PRIORITY, 100, 50, 0);
    else Play_sound_effect(HIT_SAMPLE, HIT_PRIORITY, 60, 50, 15000);
    Show_combat_message(0, participant, damage, TEXT_DAMAGE);
    if (p.side == SIDE_PARTY) {
        Damage_party_member(p.member, int16_t(damage));
        // Read after the damage has been dealt, as the member's condition is what tells whether it
        // died.
        const bool killed = Get_conditions(p.character_data) & (1u << CONDITION_DEAD);
        Damage_action.actor_kind = 1;
        Damage_action.actor_member = p.member;
        Damage_action.action_type = killed ? ACTION_TYPE_KILLED : ACTION_TYPE_HIT;
        Perform_action(Game_ToGame(&Damage_action));
        if (killed) Attacks_stopped = 1;
        return;
    }
    const int32_t life = int16_t(Get_life_points(p.character_data));
    // The subtraction is done in 32 bits and stops at 0: 12 points less 30 leave 0, while 30 less
    // 12 leave 18.
    const int16_t left = life > int32_t(damage) ? int16_t(life - int32_t(damage)) : int16_t(0);
    Set_life_points(p.character_data, left);
    Damage_action.actor_kind = 2;
    Damage_action.actor_member = p.member;
    Damage_action.action_type = left ? ACTION_TYPE_HIT : ACTION_TYPE_KILLED;
    // The action is performed before Kill_monster runs, so at this point the life points are
    // already set but the loot hasn't been gathered.
    Perform_action(Game_ToGame(&Damage_action));
    if (!left) {
        Show_combat_event(participant, SHOW_DEATH, 0);
        Kill_monster(participant);
        Attacks_stopped = 1;
    }
}

// Collects a monster's items, gold and food as loot, then lets Kill_participant do the rest. For
// other participants the loot part is skipped.
void Kill_monster(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    if (p.side == SIDE_MONSTER) {
        uint16_t gold = 0, food = 0;
        {
            ClaimedCharacter c(p.character_data);
            if (c) {
                // Slots count from 1, with the body slots first and the backpack slots after them;
                // slots without an item are passed over.
                for (uint16_t s = 1; s <= BODY_SLOT_COUNT + BACKPACK_SLOT_COUNT; s++)
                    if (c.packet(s)->item) Add_loot_item(c.slot(s));
                // Gold and food are copied out so that the character's claim can end before the
                // totals change and before Kill_participant claims the same data again.
                gold = c->gold;
                food = c->food;
            }
        }
        Loot_gold += gold;
        Loot_food += food;
    }
    Kill_participant(participant);
}

// Every call for a monster adds its defeat value to the experience, so a monster must be killed
// only once. The states are updated last, when condition and life points are already set.
void Kill_participant(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    Set_condition(p.character_data, CONDITION_DEAD);
    Set_life_points(p.character_data, 0);
    if (p.side == SIDE_MONSTER) {
        ClaimedCharacter c(p.character_data);
        if (c) Combat_experience += c->defeat_value;
    }
    Update_participant_states();
}

// ---- Square effects ------------------------------------------------------------------------

void Set_square_effect(uint16_t column, uint16_t row, uint32_t routine, uint16_t word, uint32_t comob) {
    if (column >= COMBAT_COLUMNS || row >= COMBAT_ROWS) return;
    BattleSquare& q = Battlefield[row * COMBAT_COLUMNS + column];
    // An effect set over another takes the old one's combat object away.
    if (q.effect_routine && q.effect_comob && q.effect_comob != comob) Delete_COMOB(q.effect_comob);
    q.effect_routine = routine;
    q.effect_word = word;
    q.effect_comob = comob;
}

void Clear_square_effect(uint16_t column, uint16_t row) {
    if (column >= COMBAT_COLUMNS || row >= COMBAT_ROWS) return;
    BattleSquare& q = Battlefield[row * COMBAT_COLUMNS + column];
    // Unlike in Set_square_effect, the combat object is deleted whether or not a routine is set,
    // and the fields are zeroed so that a second clear does nothing.
    if (q.effect_comob) Delete_COMOB(q.effect_comob);
    q.effect_routine = 0;
    q.effect_word = 0;
    q.effect_comob = 0;
}

uint16_t Has_square_effect(uint16_t column, uint16_t row) {
    // The range checks come first, so a square off the field is never looked up and counts as
    // having no effect. The result is 0 or 1, not the routine itself.
    return column < COMBAT_COLUMNS && row < COMBAT_ROWS && Battlefield[row * COMBAT_COLUMNS + column].effect_routine;
}
