// STAND-IN of the door and chest screens; see doors_chests.h.
#include "src/standins/doors_chests.h"

// Doors and chests are recorded apart, so a call to one leaves the other's count and arguments
// alone.
StandinLockScreens Standin_door_calls{};
StandinLockScreens Standin_chest_calls{};
uint16_t Standin_door_result = 2;
uint16_t Standin_chest_result = 2;

namespace {

// The count grows with each call, but the arguments of the call before are overwritten. The result
// passes through unchanged.
uint16_t note(StandinLockScreens& calls, uint16_t result, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e,
              uint16_t f, uint16_t g) {
    calls.count++;
    const uint16_t args[7] = {a, b, c, d, e, f, g};
    for (int i = 0; i < 7; i++) calls.arguments[i] = args[i];
    return result;
}

}  // namespace

// The order given here fixes the places in the record: lock is arguments[0], the door number
// arguments[5] and the failure flag arguments[6].
uint16_t Open_door(uint16_t lock, uint16_t byte2, uint16_t byte3, uint16_t text, uint16_t byte5, uint16_t door,
                   uint16_t failure) {
    return note(Standin_door_calls, Standin_door_result, lock, byte2, byte3, text, byte5, door, failure);
}

uint16_t Open_chest(uint16_t lock, uint16_t byte2, uint16_t flags, uint16_t text, uint16_t byte5, uint16_t chest,
                    uint16_t failure) {
    return note(Standin_chest_calls, Standin_chest_result, lock, byte2, flags, text, byte5, chest, failure);
}
