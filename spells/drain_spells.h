// The drains (class 3 spells 11 and 12): for every target that does not
// resist fully, a stream of wobbling motes flies from the target to the
// caster, while a monster target glows through three enlarged, tinted copies
// of its own COMOB. Then the life drain damages the target and gives the
// caster as many life points; the spell point drain moves spell points from
// the target to the caster.
//
//                     LIFE DRAIN (3/11)          SPELL POINT DRAIN (3/12)
//   motes             graphics 32                graphics 31
//   sound 206         monster targets only       every target
//   glow tint         (128, 255, 128)            (255, 128, 0)
//   wait of 4         monster targets only       every target
//   amount            max(1, M x p / 100),       the same, at most the
//                     M the target's maximum     target's current points
//                     life points                (M its maximum spell points)
// with p = max(1, passed x 30 / 100) and the stream n =
// Interpolate_percent(passed, 16, 32) motes long. The caster's new points
// are summed wide and held to its maximum.
//
// A mote or a behaviour that cannot be made ends the target's drain without
// a transfer: what the routine made so far is deleted, then its tables and
// graphics are freed.
#pragma once

#include <cstdint>

void Spell_3_11_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_3_12_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
