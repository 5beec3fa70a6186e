// STAND-IN of the magic subsystem's spell tests, until magic lands. The real
// work replaces the bodies (from its spell counts and handler table) and
// keeps the names.
#pragma once

#include <cstdint>

// 1 when class is below 7 and has spells (classes 0, 1, 2, 3 and 5), else 0.
uint16_t Is_spell_class_implemented(uint16_t spell_class);
// 1 when the class exists and the spell (1-30) has a handler, else 0.
uint16_t Is_spell_implemented(uint16_t spell_class, uint16_t spell);

// Strength of the party's light spell while it lasts (GameState), else 0.
uint16_t Get_light_spell_strength();

// Magic start-up (event texts of event set 3, spell data): 1 or 0. The
// stand-in loads nothing and returns Standin_init_magic_result.
uint16_t Init_magic();
// Frees what Init_magic loaded.
void Exit_magic();
extern uint16_t Standin_init_magic_result;
// Handles of the global event set 3 and its texts (sub-file 3 of EVNTSET0.XLD
// and EVNTTXT0.XLD) that magic keeps loaded; the stand-in loads none (0).
extern uint32_t Magic_event_set_handle;
extern uint32_t Magic_event_texts_handle;
extern uint32_t Standin_magic_inits;
extern uint32_t Standin_magic_exits;

// Counts the timed spell effects at `effects` down; the stand-in notes the
// call by name in Standin_i50_log.
void Update_active_spells(uint32_t effects);

// Remaining duration and strength (0 while the duration is 0) of timed
// spell slot 0-2 of party member 1-6; 0 for anything outside. The stand-in
// reads the game state's effects of the member's character.
uint16_t Get_active_spell_duration(uint16_t member, uint16_t slot);
uint16_t Get_active_spell_strength(uint16_t member, uint16_t slot);
// Calls of stand-ins (and of tests' recorders) noted by name, in order.
extern const char* Standin_i50_log[128];
extern uint16_t Standin_i50_log_count;
void Standin_i50_reset();

// ---- What the item menu asks of magic ----
// Member 1-6 casts the spell of the item in slot 1-33 outside combat; the
// stand-in notes the call.
void Cast_spell_from_inventory(uint16_t member, uint16_t slot);
struct StandinInventoryCasts {
    uint32_t count;
    uint16_t member, slot;
};
extern StandinInventoryCasts Standin_inventory_casts;
// Sets the spell's bit in the character's known spells (spell 1-30 of class 0-6).
void Learn_spell(uint32_t character, uint16_t spell_class, uint16_t spell);
// The level needed to learn the spell; the stand-in answers Standin_learn_level.
uint16_t Get_spell_learn_requirement(uint16_t spell_class, uint16_t spell);
extern uint16_t Standin_learn_level;
// Bit c set: the spell can be cast at location c; the stand-in answers
// Standin_spell_locations.
uint16_t Get_spell_locations(uint16_t spell_class, uint16_t spell);
extern uint16_t Standin_spell_locations;
// The current location code (5 in combat, else 0-3 by the kind of map); the
// stand-in answers 5 in combat, else Standin_cast_location.
uint16_t Get_cast_location();
extern uint16_t Standin_cast_location;
