// STAND-IN of the magic subsystem's spell tests, until magic lands. The real
// work replaces the bodies (from its spell counts and handler table) and
// keeps the names.
#pragma once

#include <cstdint>

// 1 when class is below 7 and has spells (classes 0, 1, 2, 3 and 5), else 0.
uint16_t Is_spell_class_implemented(uint16_t spell_class);
// 1 when the class exists and the spell (1-30) has a handler, else 0.
uint16_t Is_spell_implemented(uint16_t spell_class, uint16_t spell);
