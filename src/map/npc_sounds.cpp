// NPC sounds; see npc_sounds.h.
#include "src/map/npc_sounds.h"

#include "platform/gamemem.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/sound.h"

// clang-format off
const NpcSoundEntry NpcSoundTable[NPC_SOUND_SETS][NPC_SOUND_KINDS] = {
    {{0, 100, 100, 100, 0},       {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {151, 50, 50, 100, 0},   {56, 100, 100, 0, 0}, {0, 100, 100, 100, 0}},
    {{11, 75, 75, 100, 0},        {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {154, 75, 75, 25, 0},    {56, 100, 100, 0, 0}, {0, 100, 100, 100, 0}},
    {{151, 100, 50, 100, 20000},  {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{11, 100, 100, 100, 0},      {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {150, 50, 50, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {23, 100, 50, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{0, 100, 100, 100, 0},       {159, 100, 100, 100, 0}, {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
    {{160, 100, 100, 50, 0},      {0, 100, 100, 100, 0},   {0, 100, 100, 0, 0},  {0, 100, 100, 100, 0}},
};
// clang-format on

namespace {

// The sound slot behind an index, or null when the index is out of range or
// the sound module has already freed that slot.
SoundSlot* running_slot(uint16_t index) {
    // An unfilled index, NPC_SOUND_NONE (0xFFFF), also fails this range test, so callers may pass
    // a sound_slots entry without checking it first.
    if (index >= SOUND_SLOTS) return nullptr;
    SoundSlot& s = SoundState.slots[index];
    return s.head.state != SOUND_FREE ? &s : nullptr;
}

}  // namespace

// On a 3D map the second axis is flipped by subtracting pixel_y from the map's full depth: with
// height 50, sound_square_size 100 and pixel_y 1200 the result is 3800. On a 2D map the position
// comes from the square and not from the figure's pixels, so square 5 gives 80 and the sound moves
// in steps of 16.
void Get_NPC_sound_position(uint16_t slot, int32_t* x, int32_t* y) {
    const NpcSlot& s = NpcSlots[slot];
    if (MapInfo.is_3d) {
        *x = s.pixel_x;
        *y = int32_t(MapInfo.height) * MapInfo.sound_square_size - s.pixel_y;
    } else {
        *x = int32_t(s.x) * 16;
        *y = int32_t(s.y) * 16;
    }
}

void Start_NPC_sound(uint16_t slot, uint16_t kind) {
    NpcSlot& s = NpcSlots[slot];
    // A kind that already holds a sound slot is left alone, which lets Update_NPC_sounds call this
    // on every update without stacking copies of the sound.
    if (s.sound_slots[kind] != NPC_SOUND_NONE) return;
    if (s.sound_set >= NPC_SOUND_SETS) return;
    const NpcSoundEntry& e = NpcSoundTable[s.sound_set][kind];
    if (!e.sample) return;
    int32_t x, y;
    Get_NPC_sound_position(slot, &x, &y);
    const uint16_t started = Start_ambient_sound(e.sample, e.p1, e.p2, e.p3, e.p4, x, y);
    // Only a sound with p3 other than 0 is remembered. The alert entries all have p3 = 0, so their
    // index stays NPC_SOUND_NONE: each call starts the sample anew, and Stop_NPC_sound does
    // nothing for it.
    if (e.p3) s.sound_slots[kind] = started;
}

void Stop_NPC_sound(uint16_t slot, uint16_t kind) {
    NpcSlot& s = NpcSlots[slot];
    if (s.sound_slots[kind] == NPC_SOUND_NONE) return;
    // The slot is released only if it is still running, but the index is cleared either way,
    // because Start_NPC_sound refuses to start this kind while an index is held.
    if (SoundSlot* r = running_slot(s.sound_slots[kind])) Release_sound_slot(Game_ToGame(r));
    s.sound_slots[kind] = NPC_SOUND_NONE;
}

void Stop_sounds_of_NPC(uint16_t slot) {
    for (uint16_t k = 0; k < NPC_SOUND_KINDS; k++)
        if (NpcSlots[slot].sound_slots[k] != NPC_SOUND_NONE) Stop_NPC_sound(slot, k);
}

void Stop_NPC_sounds() {
    // Slots past the map's NPC count are all zero, sound indices included:
    // only a slot with an NPC can own a sound, else sound slot 0 would be
    // released for every empty slot.
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++)
        if (NpcSlots[n].character) Stop_sounds_of_NPC(n);
}

void Set_NPC_sound_positions(uint16_t slot, int32_t x, int32_t y) {
    for (uint16_t k = 0; k < NPC_SOUND_KINDS; k++) {
        if (SoundSlot* r = running_slot(NpcSlots[slot].sound_slots[k])) {
            r->x = x;
            r->y = y;
        }
    }
}

void Update_NPC_sounds() {
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
        const NpcSlot& s = NpcSlots[n];
        // Empty slots are all zero, so they stop here too; without this test their zero indices
        // would move sound slot 0 about. For a slot that is switched off, nothing below starts,
        // moves or stops a sound.
        if (!s.present) continue;
        Start_NPC_sound(n, NPC_SOUND_CONSTANT);
        // An NPC with the keep-animating flag has its movement sound even while it stands still.
        if (s.flags & (NPC_FLAG_MOVING | NPC_FLAG_KEEP_ANIMATING))
            Start_NPC_sound(n, NPC_SOUND_MOVEMENT);
        else
            Stop_NPC_sound(n, NPC_SOUND_MOVEMENT);
        if (s.movement_type == NPC_MOVE_CHASER) {
            // Of the chaser states 0-5, states 1, 3, 4 and 5 carry the chase sound.
            if (s.chaser_state != 0 && s.chaser_state != 2)
                Start_NPC_sound(n, NPC_SOUND_CHASE);
            else
                Stop_NPC_sound(n, NPC_SOUND_CHASE);
        }
        // This comes after the starts and stops, so sounds kept from earlier updates follow the
        // NPC to its present position.
        int32_t x, y;
        Get_NPC_sound_position(n, &x, &y);
        Set_NPC_sound_positions(n, x, y);
    }
}
