// The bouncing storm (class 3 spell 5): one storm over the whole field for
// all collected targets. The scene's colours pulse towards dark red (a
// hidden COMOB's palette cycle, 30 % swinging between 20 and 40), then,
// counted in combat ticks from the storm's first frame:
//   tick 1    K1 flashes high above random points (COMGFX0 43, their first
//             frames once over 20 ticks, then gone);
//   tick 11   K2 flat clouds on the ground, drifting (COMGFX0 54);
//   tick 21   K1 balls drop from the flash points and bounce, squashing and
//             shrinking (COMGFX0 21);
//   tick 101  the storm ends with that frame;
// with K1 = Interpolate_percent(s, 8, 16) and K2 = (s, 6, 12). The storm
// lies at depth 0 +- 16000 when the first collected target is a monster,
// -16000 +- 16000 otherwise. Then every target that its resistance lets
// the spell through to takes max(1, passed x 20 / 100); a closing wait of
// 12, the tint taken away, and the balls and clouds deleted.
//
// A graphic, an object or a behaviour that cannot be had ends the spell
// without damage: what the storm made so far is deleted (the tint taken
// away with the palette's COMOB), then its graphics are freed.
#pragma once

#include <cstdint>

void Spell_3_5_on_collected(uint16_t strength);
