// Class 3 spell 1 and class 2 spell 5: an orb gathers at the caster (it
// grows while a ring shrinks onto it), flies to the target and bursts; the
// target takes damage by the strength that gets through its resistance.
#pragma once

#include <cstdint>

// What tells the two spells apart (sizes in percent).
struct GatheredOrbConstants {
    uint16_t orb_size;
    uint16_t ring_size;
    uint16_t gathered_size;  // the orb's upper bound, the ring's lower one
    uint16_t damage_factor;  // percent of the passed strength
};
extern const GatheredOrbConstants Gathered_orb_3_1, Gathered_orb_2_5;

constexpr uint16_t ORB_GRAPHICS = 21, ORB_RING_GRAPHICS = 20;
constexpr uint16_t ORB_GATHER_SAMPLE = 233, ORB_FLIGHT_SAMPLE = 234, ORB_BURST_SAMPLE = 235;

// max(1, passed strength x factor / 100).
uint16_t Gathered_orb_damage(uint16_t passed, uint16_t factor);

void Spell_3_1_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_2_5_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
