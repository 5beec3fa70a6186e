// The party logic's own access to a whole character record, shared by the
// accessors and the party operations.
#pragma once

#include "platform/gamemem.h"
#include "src/itmlogic.h"
#include "src/prtlogic.h"
#include "zk/mem.h"

// The one checked place where a handle becomes a record: claims the handle
// for the guard's life when it holds a whole record. Claims nest, so an
// accessor may call others on the same handle while it holds one.
class ClaimedCharacter {
public:
    explicit ClaimedCharacter(uint32_t handle) : handle_(handle) {
        if (handle == 0 || MEM_GetBlockSize(handle) < CHARACTER_DATA_SIZE) return;
        const uint32_t data = MEM_ClaimPointer(handle);
        if (data) record_ = Game_ToHostAs<CharacterData>(data);
    }
    ~ClaimedCharacter() { release(); }
    ClaimedCharacter(const ClaimedCharacter&) = delete;
    ClaimedCharacter& operator=(const ClaimedCharacter&) = delete;

    CharacterData* operator->() const { return record_; }
    CharacterData& operator*() const { return *record_; }
    explicit operator bool() const { return record_ != nullptr; }
    // Game address of a field of the claimed record.
    uint32_t address_of(const void* field) const { return Game_ToGame(field); }
    // Game address of item slot 1-33 of the claimed record, and its packet
    // (taken inside the record, so that the compiler sees a packet there and
    // not a game address that could be 0).
    uint32_t slot(uint16_t s) const { return Game_ToGame(record_) + Character_slot_offset(s); }
    ItemPacket* packet(uint16_t s) const {
        return reinterpret_cast<ItemPacket*>(reinterpret_cast<uint8_t*>(record_) + Character_slot_offset(s));
    }
    // Ends the claim early, before a call that may move blocks.
    void release() {
        if (record_) MEM_ReleasePointer(handle_);
        record_ = nullptr;
    }

private:
    uint32_t handle_;
    CharacterData* record_ = nullptr;
};

