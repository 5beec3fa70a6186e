// Positional sounds: the 64 sound slots, the listener, the per-frame
// recomputation of volume, priority and pan, and the slots' way across a
// saved game.
//
// Distances are squared in 64 bits: on a large 3D map dx² + dy² passes 2^32,
// and a far sound must not wrap round into a near one. Where 32 bits were
// enough the results are those of the 32-bit formulas.
#include <cstdint>
#include <cstring>

#include "platform/clib_rand.h"
#include "platform/fpu.h"
#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/saveload.h"
#include "src/sound.h"
#include "src/xld.h"
#include "zk/error.h"
#include "zk/mem.h"

namespace {

constexpr uint16_t kUpdateCycle = 20;

bool has(uint8_t bits) { return (SoundState.flags & bits) == bits; }

uint32_t address_of(SoundSlot& s) { return Game_ToGame(&s); }

// A failed sample load: lack of memory leaves two entries that are not the
// module's to report; any other failure is error 2.
void sample_load_failed() {
    if (XLD_FailureKind == XLD_FAIL_NO_MEMORY) {
        ERROR_PopError();
        ERROR_PopError();
    } else {
        Push_sound_error(SOUND_ERR_FILE);
    }
}

void recompute(SoundSlot& s) {
    const int32_t range = SoundState.hearing_range;
    const int32_t dx = int32_t(uint32_t(s.x) - uint32_t(SoundState.listener_x));
    const int32_t dy = int32_t(uint32_t(s.y) - uint32_t(SoundState.listener_y));
    const uint64_t square = uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dy) * dy);
    const uint64_t range_square = uint64_t(int64_t(range) * range);
    if (square >= range_square) {
        Stop_sound_slot(address_of(s));
        return;
    }
    // square < range² also rules out a range of 0 below.
    FloatProcDist2 d{dx, dy, 0};
    Game_FloatProcSqrt(Game_ToGame(&d));
    const uint64_t g = uint64_t(uint32_t(d.d)) * 100 / uint32_t(range);
    s.head.volume = uint16_t((100 - g) * s.base_volume / 100);
    s.head.priority = uint16_t((100 - g) * s.base_priority / 100);

    FloatProcCosSin turn{};
    turn.a = SoundState.listener_angle;
    turn.x = dx;
    turn.y = dy;
    Game_FloatProcCosSin(Game_ToGame(&turn));
    const int16_t pan = int16_t(64 + int64_t(turn.v) * 128 / range);
    s.head.pan = uint16_t(pan <= 0 ? 0 : pan >= 127 ? 127 : pan);
    // A slot that starts again plays its sample from the beginning.
    if (s.head.state != SOUND_PLAYING) s.head.state = SOUND_WAITING;
}

}  // namespace

uint16_t Start_ambient_sound(uint16_t sample, uint16_t priority, uint16_t volume, uint16_t repeat_chance,
                             uint16_t rate, int32_t x, int32_t y) {
    if (!has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER)) return SOUND_NO_SLOT;
    uint16_t n = 0;
    while (n < SOUND_SLOTS && SoundState.slots[n].head.state != SOUND_FREE) n++;
    if (n == SOUND_SLOTS) return SOUND_NO_SLOT;
    const uint32_t handle = Load_subfile(SOUND_FILE_SAMPLES, sample);
    if (!handle) {
        sample_load_failed();
        return SOUND_NO_SLOT;
    }
    SoundSlot& s = SoundState.slots[n];
    if (volume == 0) volume = 100;
    s.head.priority = priority;
    s.head.flags = repeat_chance == 100 ? SOUND_LOOP_FLAG : 0;
    s.head.sample_number = sample;
    s.head.volume = volume;
    s.head.rate = rate ? rate : 11000;
    s.head.pan = 64;
    s.head.sample_handle = handle;
    s.head.sample_length = MEM_GetBlockSize(handle);
    s.base_priority = priority;
    s.base_volume = volume;
    s.repeat_chance = repeat_chance;
    s.x = x;
    s.y = y;
    s.head.state = SOUND_WAITING;
    return n;
}

void Stop_ambient_sound_at(int32_t x, int32_t y) {
    for (SoundSlot& s : SoundState.slots)
        if (s.head.state != SOUND_FREE && s.x == x && s.y == y) Release_sound_slot(address_of(s));
}

void Release_ambient_sound(uint16_t slot) {
    if (slot < SOUND_SLOTS && SoundState.slots[slot].head.state != SOUND_FREE)
        Release_sound_slot(address_of(SoundState.slots[slot]));
}

void Set_listener_position(int32_t x, int32_t y, uint16_t angle) {
    SoundState.listener_x = x;
    SoundState.listener_y = y;
    SoundState.listener_angle = angle;
}

void Update_positional_sounds() {
    SoundState.update_counter = SoundState.update_counter < kUpdateCycle ? uint16_t(SoundState.update_counter + 1) : 0;
    for (SoundSlot& s : SoundState.slots) {
        switch (s.head.state) {
        case SOUND_FREE: break;
        case SOUND_FINISHED:
            if (s.repeat_chance == 0) {
                Release_sound_slot(address_of(s));
            } else if (s.repeat_chance > 99) {
                recompute(s);
            } else if (SoundState.update_counter == 0) {
                // Drawn only once per cycle, so a chance of c gives about
                // (c + 1) restarts in 100 cycles.
                if (int32_t(s.repeat_chance) >= Game_rand("Positional_sound_repeat") % 100) recompute(s);
            }
            break;
        default: recompute(s); break;
        }
    }
}

void Restore_sound_slots(uint32_t stored) {
    const void* block = Game_ToHostChecked(stored, SOUND_SLOTS_SIZE);
    if (!block) return;
    for (SoundSlot& s : SoundState.slots)
        if (s.head.state != SOUND_FREE) Release_sound_slot(address_of(s));
    std::memcpy(SoundState.slots, block, SOUND_SLOTS_SIZE);
    for (SoundSlot& s : SoundState.slots) {
        s.head.sample_handle = 0;
        s.head.sample_length = 0;
        if (s.head.state != SOUND_FREE) s.head.state = SOUND_WAITING;
    }
}

void Restore_ambient_sounds(int32_t hearing_range) {
    if (!has(SOUND_INITIALISED | SOUND_DIGITAL_DRIVER)) return;
    for (SoundSlot& s : SoundState.slots) {
        if (s.head.state == SOUND_FREE) continue;
        if (!restoring_saved_game) {
            Release_sound_slot(address_of(s));
            continue;
        }
        // Only restored slots lack their data; one that has it keeps its load.
        if (s.head.sample_handle) continue;
        const uint32_t handle = Load_subfile(SOUND_FILE_SAMPLES, s.head.sample_number);
        if (handle) {
            s.head.sample_handle = handle;
            s.head.sample_length = MEM_GetBlockSize(handle);
        } else {
            sample_load_failed();
            Release_sound_slot(address_of(s));
        }
    }
    SoundState.hearing_range = hearing_range ? hearing_range : 1;
}
