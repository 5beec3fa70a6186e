// The item logic; see itmlogic.h.
#include "itmlogic.h"

#include <cstring>
#include <initializer_list>

#include "platform/gamemem.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/item_claims.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// All five stay 0 until Init_items stores a loaded handle, and Exit_items sets them back to 0.
// Item_list_handle also sets which item numbers count as known, through its block size.
uint32_t Item_event_set_handle = 0;
uint32_t Item_event_texts_handle = 0;
uint32_t Item_list_handle = 0;
uint32_t Item_names_handle = 0;
uint32_t Item_graphics_handle = 0;

namespace {

const char kSource[] = "src\\itmlogic";
// One number serves both the event set and its texts, so the two always come from matching
// sub-files.
constexpr uint16_t ITEM_EVENT_SET = 2;

using item_claims::packet_at;

// True when the item list holds a record for the number.
bool item_in_list(uint16_t item) {
    // The division counts whole records only: a block of 100 bytes holds 2, so items 1 and 2 pass
    // and item 3 fails.
    return item != 0 && item <= MEM_GetBlockSize(Item_list_handle) / ITEM_DATA_SIZE;
}

// Stores a loaded handle; on 0 reports the step's line and fails.
bool loaded(uint32_t& slot, uint32_t handle, uint16_t line) {
    // Stored before the test, so a failed load leaves 0 in the slot and not an older handle.
    slot = handle;
    if (handle) return true;
    Push_game_error(GAME_ERR_FILE_ACCESS, line, kSource);
    return false;
}

}  // namespace

uint16_t Init_items() {
    if (!loaded(Item_event_set_handle, Load_subfile(FT_EVENT_SET, ITEM_EVENT_SET), 79)) return 0;
    if (!loaded(Item_event_texts_handle, Load_subfile(FT_EVENT_TEXTS, ITEM_EVENT_SET), 87)) return 0;
    if (!loaded(Item_list_handle, Load_file(FT_ITEM_LIST), 95)) return 0;
    if (!loaded(Item_names_handle, Load_file(FT_ITEM_NAMES), 103)) return 0;
    if (!loaded(Item_graphics_handle, Load_file(FT_ITEM_GFX), 111)) return 0;
    return 1;
}

void Exit_items() {
    for (uint32_t* h : {&Item_event_set_handle, &Item_event_texts_handle, &Item_list_handle, &Item_names_handle,
                        &Item_graphics_handle}) {
        // After an Init_items that stopped early some of these are still 0. Clearing each one
        // keeps a second call from freeing the same block twice.
        MEM_FreeMemory(*h);
        *h = 0;
    }
}

uint16_t Item_packet_is_empty(uint32_t packet) {
    const ItemPacket* p = packet_at(packet);
    return !p || p->item == 0 || p->quantity == 0;
}

void Clear_item_packet(uint32_t packet) {
    if (ItemPacket* p = packet_at(packet)) std::memset(p, 0, sizeof *p);
}

uint32_t Get_item_data(uint32_t packet) {
    // This test also proves that packet_at gives a packet, so the next line can read through it
    // unchecked.
    if (Item_packet_is_empty(packet)) return 0;
    const uint16_t item = packet_at(packet)->item;
    if (!item_in_list(item)) return 0;
    const uint32_t list = MEM_ClaimPointer(Item_list_handle);
    // Item 3 lies at list + 80. The claim stays open behind a non-zero result, while 0 leaves
    // nothing to release.
    return list ? list + ITEM_DATA_SIZE * (item - 1u) : 0;
}

void Release_item_data() {
    MEM_ReleasePointer(Item_list_handle);
}

void Get_item_name(uint32_t packet, uint32_t buffer) {
    char* out = static_cast<char*>(Game_ToHostChecked(buffer, ITEM_NAME_SIZE + 1));
    if (!out) return;
    // Cleared first so that every early return leaves an empty name. The extra byte stays 0 and
    // ends a name that fills all 20.
    std::memset(out, 0, ITEM_NAME_SIZE + 1);
    const ItemPacket* p = packet_at(packet);
    // Quantity is not looked at, so a packet with 0 units still gives its item's name.
    if (!p || !item_in_list(p->item)) return;
    const uint16_t language = Current_language < ITEM_NAME_LANGUAGES ? Current_language : 0;
    // Item 5 in language 2 starts at 20 x (4 x 3 + 2) = 280.
    const uint64_t at = uint64_t(ITEM_NAME_SIZE) * ((p->item - 1u) * uint64_t(ITEM_NAME_LANGUAGES) + language);
    if (at + ITEM_NAME_SIZE > MEM_GetBlockSize(Item_names_handle)) return;
    const uint32_t names = MEM_ClaimPointer(Item_names_handle);
    if (!names) return;
    std::strncpy(out, Game_ToHostAs<const char>(names + uint32_t(at)), ITEM_NAME_SIZE);
    MEM_ReleasePointer(Item_names_handle);
}

void Build_item_packet(uint32_t packet, uint16_t item, uint16_t quantity) {
    ItemPacket* p = packet_at(packet);
    if (!p) return;
    std::memset(p, 0, sizeof *p);
    if (!item_in_list(item)) return;
    // Both fields must be set before Get_item_data, which refuses an empty packet. Only the low 8
    // bits are kept: 256 becomes 0, and the charges then stay 0.
    p->quantity = uint8_t(quantity);
    p->item = item;
    // Claiming the list does not move the packet: packets lie in claimed or
    // fixed memory while their owner works on them.
    const uint32_t data = Get_item_data(packet);
    if (!data) return;
    const ItemData* d = Game_ToHostAs<const ItemData>(data);
    p->charges = d->initial_charges;
    p->recharges = d->initial_recharges;
    p->flags = d->initial_packet_flags;
    Release_item_data();
}

uint16_t Get_item_use_refusal(uint32_t, uint32_t packet) {
    const uint32_t data = Get_item_data(packet);
    if (!data) return 93;
    // Copied out while the list is claimed; the record must not be read after the release.
    const uint8_t spell = Game_ToHostAs<const ItemData>(data)->spell_number;
    Release_item_data();
    if (spell == 0) return 93;
    return packet_at(packet)->charges == 0 ? 94 : 0;
}
