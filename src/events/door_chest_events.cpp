// The Door and Chest events; see door_chest_events.h.
#include "src/events/door_chest_events.h"

#include "src/bit_arrays.h"
#include "src/event_chains.h"
#include "src/chest.h"
#include "src/doors.h"

namespace {

// Runs the lock screen of a door or chest and turns its outcome into chain control. Both handlers
// share one helper, which clears the result bit, calls the screen and redirects the chain on
// failure; each handler then records its own success in the bit arrays.
constexpr uint16_t kChestBits = 1, kDoorBits = 2;
// Chest outcomes are compared with these door codes too, so both screens must number them alike.
constexpr uint16_t LOCK_FAILED = DOOR_TRAP, LOCK_OPENED = DOOR_OPENED, LOCK_OPEN = DOOR_WAS_OPEN;
constexpr uint8_t CHEST_KEEP_CHAIN = 1u << 1;  // byte 3

using LockScreen = uint16_t(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);

// Clears the result bit and runs the screen; the top context, or null.
EventContext* open(LockScreen* screen, uint16_t* result) {
    EventContext* ctx = Top_event_context();
    if (!ctx) return nullptr;
    ctx->flags &= uint16_t(~EVENT_FLAG_RESULT);
    const EventBlock b = ctx->block;
    *result = screen(b.byte1, b.byte2, b.byte3, b.byte4, b.byte5, b.word6, b.word8 != EVENT_NONE ? 1 : 0);
    // The chain continues at word 8 after a failure; EVENT_NONE there leaves it no next event.
    if (*result == LOCK_FAILED) ctx->block.next = b.word8;
    return ctx;
}

}  // namespace

void Door_event() {
    uint16_t r = 0;
    EventContext* ctx = open(&Open_door, &r);
    if (!ctx) return;
    if (r == LOCK_OPENED || r == LOCK_OPEN) ctx->flags |= EVENT_FLAG_RESULT;
    // A door found already open sets the result but records nothing.
    if (r == LOCK_OPENED && ctx->block.word6 != EVENT_NONE) Modify_bit(kDoorBits, ctx->block.word6, 1);
}

void Chest_event() {
    uint16_t r = 0;
    EventContext* ctx = open(&Open_chest, &r);
    if (!ctx) return;
    if (r == LOCK_OPENED) {
        ctx->flags |= EVENT_FLAG_RESULT;
        Modify_bit(kChestBits, ctx->block.word6, 1);
    } else if (r == CHEST_EMPTIED) {
        ctx->flags |= EVENT_FLAG_RESULT;
        if (!(ctx->block.byte3 & CHEST_KEEP_CHAIN)) Switch_off_current_chain();
    }
}
