// STAND-IN of NPC sight, contact and sounds; see npc_3d_standin_i56.h.
#include "src/map/npc_3d_standin_i56.h"

// All zero at the start: no NPC sees the party and no hook is set.
StandinNpc3DCalls Standin_npc_3d_calls{};

// Slots from 96 up answer 0 without reading the array.
uint16_t Check_NPC_sees_party(uint16_t n) {
    return n < 96 ? Standin_npc_3d_calls.sees_party[n] : 0;
}

void Check_NPC_contact(uint16_t n) {
    Standin_npc_3d_calls.contacts++;
    Standin_npc_3d_calls.last_contact = n;
    // Runs after the recording, so the hook can already read this contact.
    if (Standin_npc_3d_calls.contact_hook) Standin_npc_3d_calls.contact_hook(n);
}

void Start_NPC_sound(uint16_t n, uint16_t kind) {
    Standin_npc_3d_calls.sound_starts++;
    Standin_npc_3d_calls.last_sound_slot = n;
    Standin_npc_3d_calls.last_sound_kind = kind;
}

// Shares the last-sound fields with Start_NPC_sound; the later call wins.
void Stop_NPC_sound(uint16_t n, uint16_t kind) {
    Standin_npc_3d_calls.sound_stops++;
    Standin_npc_3d_calls.last_sound_slot = n;
    Standin_npc_3d_calls.last_sound_kind = kind;
}

void Update_NPC_sounds() {
    Standin_npc_3d_calls.sound_updates++;
}
