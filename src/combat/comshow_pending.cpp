// TEMPORARY: removed when the missiles land
// Empty shows of the missiles and the resisted spell, and the source name
// they share, so that the show events link before those shows exist.
#include "src/combat/comshow.h"
#include "src/combat/shared_effects.h"

const char Comshow_source_name[] = "src\\combat\\comshow";

void Show_missile(uint32_t, uint16_t, uint16_t, uint16_t) {}
void Show_resistance_effect(uint32_t, uint16_t) {}
