// The handler entries of the combat spells; see src/spell_handlers.h. The
// shape function each calls names its shape; a stub (2/3 and 2/4, 2/9 and
// 2/10, 3/8, 3/10) passes another spell's per-target routine with its own
// strength.
#include "src/spell_handlers.h"

#include "spells/bouncing_storm.h"
#include "spells/chained_bolt.h"
#include "spells/circling_orbs.h"
#include "spells/condition_missile_spells.h"
#include "spells/covering_sprites.h"
#include "spells/disintegrating_kill.h"
#include "spells/drain_spells.h"
#include "spells/gathered_orb_spells.h"
#include "spells/glitter_column.h"
#include "spells/glowing_layers.h"
#include "spells/glowing_sprite.h"
#include "spells/halo.h"
#include "spells/lifting_beam.h"
#include "spells/moving_target.h"
#include "spells/party_exit_spell.h"
#include "spells/revealing_wall.h"
#include "spells/sparkle_spells.h"
#include "spells/spell_frame.h"
#include "spells/spiralling_sparks_spell.h"
#include "spells/square_effect_spells.h"
#include "spells/travelling_column.h"
#include "spells/vortex.h"
#include "spells/whirling_columns.h"
#include "spells/widening_pillar.h"

// ---- Class 0 ------------------------------------------------------------

void Cast_spell_0_1(uint16_t strength) { Cast_on_targets(strength, &Spell_0_1_on_target); }
// Gives the effect in slot 0 at 10 percent; 2/1 runs the same steps with slot 3.
void Cast_spell_0_4(uint16_t strength) { Cast_on_targets(strength, &Spell_0_4_on_target); }
// Collected because one wall passes all the targets in a single sweep; a per-target routine would
// start a new sweep for each. A sequence takes the strength alone, so the compiler refuses it in
// Cast_on_targets.
void Cast_spell_0_5(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_0_5_on_collected); }
void Cast_spell_0_6(uint16_t strength) { Cast_on_targets(strength, &Spell_0_6_on_target); }
void Cast_spell_0_7(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_0_7_on_collected); }
void Cast_spell_0_8(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_0_8_on_collected); }
void Cast_spell_0_10(uint16_t strength) { Cast_on_targets(strength, &Spell_0_10_on_target); }
void Cast_spell_0_11(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_0_11_on_collected); }
void Cast_spell_0_12(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_0_12_on_collected); }
void Cast_spell_0_13(uint16_t strength) { Cast_on_targets(strength, &Spell_0_13_on_target); }
// Nobody is struck during the cast. The strength is stored in the square and handed to the trigger
// when the combat's square-effect step finds someone there.
void Cast_spell_0_14(uint16_t strength) { Cast_on_targets(strength, &Spell_0_14_on_target); }
// Works on the square, not on its occupant, so the participant is ignored. A square without an
// effect is passed over before any sound or shimmer.
void Cast_spell_0_15(uint16_t strength) { Cast_on_targets(strength, &Spell_0_15_on_target); }
void Cast_spell_0_20(uint16_t strength) { Cast_on_targets(strength, &Spell_0_20_on_target); }

// ---- Class 1 ------------------------------------------------------------

void Cast_spell_1_4(uint16_t strength) { Spell_1_4_own_traversal(strength); }
// No per-target routine is passed on: the function gets the strength and finds its targets in its
// own walk.
void Cast_spell_1_6(uint16_t strength) { Spell_1_6_own_traversal(strength); }
void Cast_spell_1_9(uint16_t strength) { Spell_1_9_own_traversal(strength); }
// The routine waits for its sparks before it returns, so targets are treated one after another and
// the cast lengthens with each one that does not resist.
void Cast_spell_1_10(uint16_t strength) { Cast_on_targets(strength, &Spell_1_10_on_target); }

// ---- Class 2 ------------------------------------------------------------

void Cast_spell_2_1(uint16_t strength) { Cast_on_targets(strength, &Spell_2_1_on_target); }
void Cast_spell_2_2(uint16_t strength) { Cast_on_targets(strength, &Spell_2_2_on_target); }
// The routine is not told which spell is being cast, so a change to it for 2/2 changes 2/3 and 2/4
// as well. What differs between casts has to come through the strength or SpellRequest.
void Cast_spell_2_3(uint16_t strength) { Cast_on_targets(strength, &Spell_2_2_on_target); }
void Cast_spell_2_4(uint16_t strength) { Cast_on_targets(strength, &Spell_2_2_on_target); }
void Cast_spell_2_5(uint16_t strength) { Cast_on_targets(strength, &Spell_2_5_on_target); }
// The effects last a tenth of the strength in rounds, rounded down: 19 gives 1, 20 gives 2, 55
// gives 5. Monsters among the targets get neither sparkles nor effects.
void Cast_spell_2_6(uint16_t strength) { Cast_on_targets(strength, &Spell_2_6_on_target); }
void Cast_spell_2_8(uint16_t strength) { Cast_on_targets(strength, &Spell_2_8_on_target); }
// Shares its routine with 2/8 and 2/10; edit that routine only with all three spells in mind.
void Cast_spell_2_9(uint16_t strength) { Cast_on_targets(strength, &Spell_2_8_on_target); }
void Cast_spell_2_10(uint16_t strength) { Cast_on_targets(strength, &Spell_2_8_on_target); }

// ---- Class 3 ------------------------------------------------------------

void Cast_spell_3_1(uint16_t strength) { Cast_on_targets(strength, &Spell_3_1_on_target); }
void Cast_spell_3_2(uint16_t strength) { Cast_on_targets(strength, &Spell_3_2_on_target); }
void Cast_spell_3_3(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_3_3_on_collected); }
void Cast_spell_3_4(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_3_4_on_collected); }
void Cast_spell_3_5(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_3_5_on_collected); }
void Cast_spell_3_6(uint16_t strength) { Cast_on_collected_targets(strength, &Spell_3_6_on_collected); }
void Cast_spell_3_7(uint16_t strength) { Cast_on_targets(strength, &Spell_3_7_on_target); }
void Cast_spell_3_8(uint16_t strength) { Cast_on_targets(strength, &Spell_3_7_on_target); }
// The trap keeps the strength as cast, and resistance is tested only when it fires. Damage then
// uses factor 42 on what passed: 4 gives 168, not above 199, so 1; 5 gives 210, so 2.
void Cast_spell_3_9(uint16_t strength) { Cast_on_targets(strength, &Spell_3_9_on_target); }
// The square stores the same trigger id as for 3/9, so once laid the two traps act alike at equal
// strength.
void Cast_spell_3_10(uint16_t strength) { Cast_on_targets(strength, &Spell_3_9_on_target); }
void Cast_spell_3_11(uint16_t strength) { Cast_on_targets(strength, &Spell_3_11_on_target); }
void Cast_spell_3_12(uint16_t strength) { Cast_on_targets(strength, &Spell_3_12_on_target); }
// Gives the same two timed effects as 2/6, but goes straight to the caster, so the target mask
// plays no part here.
void Cast_spell_3_13(uint16_t strength) { Cast_on_caster(strength, &Spell_3_13_on_caster); }
void Cast_spell_3_14(uint16_t strength) { Cast_on_targets(strength, &Spell_3_14_on_target); }
// Same removal as 0/15, with both of its sounds switched off.
void Cast_spell_3_15(uint16_t strength) { Cast_on_targets(strength, &Spell_3_15_on_target); }

// ---- Class 5 ------------------------------------------------------------

void Cast_spell_5_1(uint16_t strength) { Cast_on_targets(strength, &Spell_5_1_on_target); }
void Cast_spell_5_2(uint16_t strength) { Cast_on_targets(strength, &Spell_5_2_on_target); }
void Cast_spell_5_3(uint16_t strength) { Cast_on_targets(strength, &Spell_5_3_on_target); }
void Cast_spell_5_4(uint16_t strength) { Cast_on_targets(strength, &Spell_5_4_on_target); }
