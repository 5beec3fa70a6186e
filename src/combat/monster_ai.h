// The monsters' choice of action for a round and the squares it aims at or
// walks to. Every choice is written into the participant's action and
// parameters in the form a party member's planned action has. Draws go
// through Game_rand with the routine's name as tag; how many each routine
// makes is part of its behaviour.
#pragma once

#include <cstdint>

// ---- Strategies -----------------------------------------------------------------

// A monster strategy: three routine ids, each 0 or a routine of the
// signature given.
//   OFFSET SIZE MEANING
//   0      4    fight test (participant, strategy) -> u16: 1 fight, 0 retreat
//   4      4    choice of target (participant, strategy) -> u32 participant
//   8      4    on hit (attacker, target, strategy)
#pragma pack(push, 1)
struct MonsterStrategy {
    uint32_t fight_test;
    uint32_t choose_target;
    uint32_t on_hit;
};
#pragma pack(pop)
static_assert(sizeof(MonsterStrategy) == 12);
using MonsterFightTest = uint16_t(uint32_t participant, uint32_t strategy);
using MonsterChooseTarget = uint32_t(uint32_t participant, uint32_t strategy);
using MonsterOnHit = void(uint32_t attacker, uint32_t target, uint32_t strategy);

constexpr int MONSTER_STRATEGIES = 9;
// Strategy n is record n - 1; filled by the first Get_monster_strategy
// (routine ids exist only once the game memory is placed).
extern MonsterStrategy MonsterStrategyTable[MONSTER_STRATEGIES];
// The game address of the monster's strategy record; a strategy of 0 or
// above 9 gives strategy 1.
uint32_t Get_monster_strategy(uint32_t participant);

// The ability bit a draw offers, by the draw's low four bits.
extern const uint16_t AbilityDrawTable[16];

uint16_t Standard_morale_test(uint32_t participant, uint32_t strategy);
uint16_t Group_intact_test(uint32_t participant, uint32_t strategy);
uint16_t Outnumber_and_health_test(uint32_t participant, uint32_t strategy);
uint16_t Caster_position_test(uint32_t participant, uint32_t strategy);
uint32_t Target_weakest_opponent(uint32_t participant, uint32_t strategy);
uint32_t Target_random_opponent_but_first(uint32_t participant, uint32_t strategy);
void Hit_inflicts_condition_8(uint32_t attacker, uint32_t target, uint32_t strategy);
void Hit_inflicts_condition_8_or_1(uint32_t attacker, uint32_t target, uint32_t strategy);
void Hit_inflicts_condition_2_10_or_1(uint32_t attacker, uint32_t target, uint32_t strategy);
void Hit_ends_battle_when_party_is_small(uint32_t attacker, uint32_t target, uint32_t strategy);

// ---- The choice -----------------------------------------------------------------

// The whole choice of one monster for one round.
void Choose_monster_action(uint32_t participant);
// The ability draw and the tries of spell, close and long-range attack.
void Pick_monster_action(uint32_t participant);
// One try each; each writes an action or leaves the action at 0.
void Choose_monster_spell(uint32_t participant);
void Choose_close_attack(uint32_t participant);
void Choose_long_range_attack(uint32_t participant);
// A spell number 1-30 among the mask's spells whose targets meet the
// filter, 0 for none (one draw when there is a candidate).
uint16_t Pick_random_spell(uint16_t spell_class, uint32_t spell_mask, uint16_t target_filter);
// 1 when the long-range weapon in the body slot can fire: it needs no
// ammunition or a body slot holds its kind.
uint16_t Weapon_has_ammunition(uint32_t participant, uint16_t body_slot);
// Drops the hand item into the loot and equips the first usable backpack
// weapon (its ammunition first): 5 or 6, the type fought with now (5 for
// natural weapons too), or 0xFFFF.
uint16_t Take_weapon_from_backpack(uint32_t participant);

// ---- Squares and moves ----------------------------------------------------------

// A square drawn from bits 0-29 of the mask (one draw, even for one bit),
// NO_SQUARE for none without a draw.
uint16_t Pick_random_square(uint32_t mask);
// The square of a random opponent, NO_SQUARE without a draw when none stands.
uint16_t Pick_random_opponent_square(uint32_t participant);
uint16_t Count_opponents_in_row(uint32_t participant, uint16_t row);
void Aim_close_attack(uint32_t participant, uint16_t weapon_slot);
void Aim_long_range_attack(uint32_t participant, uint16_t weapon_slot);
// Walks toward the column (NO_COLUMN: sideways at random) within the range.
void Move_towards_column(uint32_t participant, uint16_t target_column);
// A monster that stops fighting: flees from row 0, else walks up.
void Retreat_monster(uint32_t participant);
uint16_t Step_towards_column(uint16_t column, uint16_t row, uint16_t target_column, uint32_t allowed);
uint16_t Step_sideways_randomly(uint16_t column, uint16_t row, uint32_t allowed);
uint16_t Can_step_left(uint16_t column, uint16_t row, uint32_t allowed);
uint16_t Can_step_right(uint16_t column, uint16_t row, uint32_t allowed);
