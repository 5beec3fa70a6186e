// STAND-IN of the NPC sight, contact and sound services that the 3D NPC
// movement calls, until they land: every call is recorded; whether an NPC
// sees the party is scripted per slot.
#pragma once

#include <cstdint>

// Non-zero when NPC slot n sees the party.
uint16_t Check_NPC_sees_party(uint16_t n);
// Contact between NPC slot n and the party (combat, events).
void Check_NPC_contact(uint16_t n);
void Start_NPC_sound(uint16_t n, uint16_t kind);
void Stop_NPC_sound(uint16_t n, uint16_t kind);
void Update_NPC_sounds();

struct StandinNpc3DCalls {
    uint8_t sees_party[96];  // scripted answers of Check_NPC_sees_party
    uint32_t contacts;
    uint16_t last_contact;
    uint32_t sound_starts, sound_stops, sound_updates;
    uint16_t last_sound_slot, last_sound_kind;
    // Called at every contact check, 0 none (a test may change the map).
    void (*contact_hook)(uint16_t n);
};
extern StandinNpc3DCalls Standin_npc_3d_calls;
