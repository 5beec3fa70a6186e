// Modification lists: blocks of 1000 entries chained by handle, the packed
// form, and the application of changes to the loaded map.
#include "src/map/modlist.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gamemem.h"
#include "src/map/2d_view.h"
#include "src/map/icon_data.h"
#include "src/map/map.h"
#include "src/event_triggers.h"
#include "src/map/automap_travel.h"
#include "src/event_triggers.h"
#include "src/trigger_lists.h"
#include "src/map/npc_slots.h"

namespace {

// Keeps recorded map changes in two chained lists and writes them into the loaded map. Recording
// drops the entry with the same key and appends the new one at the end, so list order is the order
// of the latest recordings. Applying first copies the entries out of the chain, then sends those
// of one map to the map data, the NPC slots or the block stamping. The packed form enters through
// creation or replacement and leaves through packing. Blocks are known by handle and are read or
// written between a claim and its release.
const char kFileTypeName[] = "Modification list";

// At most 65,535 entries: 66 blocks.
constexpr uint32_t kMaxBlocks = MODIFICATION_COUNT_LIMIT / MODIFICATIONS_PER_BLOCK + 1;
constexpr uint32_t kEntryBytes = sizeof(ModificationEntry);
constexpr uint32_t kBlockEntryBytes = MODIFICATIONS_PER_BLOCK * kEntryBytes;

// A nonzero claim must be paired with MEM_ReleasePointer on the same handle; after nullptr there
// is nothing to release.
ModificationBlock* claim(uint32_t handle) {
    const uint32_t a = MEM_ClaimPointer(handle);
    return a ? Game_ToHostAs<ModificationBlock>(a) : nullptr;
}

// A block that cannot be claimed gives 0, just like the last block, so chain walks end there
// instead of failing.
uint32_t next_of(uint32_t handle) {
    ModificationBlock* b = claim(handle);
    if (!b) return 0;
    const uint32_t next = b->next;
    MEM_ReleasePointer(handle);
    return next;
}

// A new empty block at chain position `position`; 0 when none can be had.
uint32_t new_block(uint32_t position) {
    // Set before the allocation, because the block is created with this file type record and
    // is_list_block later recognises list blocks by its address.
    if (!Modification_list_file_type.name) Modification_list_file_type.name = Game_ToGame(kFileTypeName);
    const uint32_t h = MEM_Allocate(sizeof(ModificationBlock), position, Game_ToGame(&Modification_list_file_type));
    if (!h) return 0;
    if (ModificationBlock* b = claim(h)) {
        b->next = 0;
        MEM_ReleasePointer(h);
    }
    return h;
}

// Used to cut the chain behind a block whose successor has been killed; a block that cannot be
// claimed is left unchanged.
void set_next(uint32_t handle, uint32_t next) {
    if (ModificationBlock* b = claim(handle)) {
        b->next = next;
        MEM_ReleasePointer(handle);
    }
}

// The block `index` links behind `first`; 0 when the chain is shorter.
uint32_t block_at(uint32_t first, uint32_t index) {
    uint32_t h = first;
    for (uint32_t i = 0; i < index && h; i++) h = next_of(h);
    return h;
}

// Compares the file type as well as the allocated flag, since a handle number may by now belong to
// some other kind of memory block.
bool is_list_block(uint32_t handle) {
    const MemoryHandle* r = MEM_HandleRecord(handle);
    return r && r->block && (r->flags & MEM_HANDLE_ALLOCATED) &&
           r->file_type == Game_ToGame(&Modification_list_file_type);
}

// Points at the owner's own variables, so writing through it changes the global handle and count.
struct Owner {
    uint32_t* first;
    uint16_t* count;
};
Owner owner_of(ModificationListId list) {
    // Any list id other than PERMANENT_MODIFICATIONS selects the visit list.
    if (list == PERMANENT_MODIFICATIONS) return {&Permanent_modification_list, &Permanent_modification_count};
    return {&Visit_modification_list, &Visit_modification_count};
}

// Copies the list's entries in order (at most `count`, fewer when the chain
// ends early).
std::vector<ModificationEntry> entries_of(uint32_t first, uint16_t count) {
    std::vector<ModificationEntry> out;
    out.reserve(count);
    uint32_t h = first;
    for (uint32_t i = 0; i < count && h;) {
        ModificationBlock* b = claim(h);
        if (!b) break;
        // With a count of 2500 the three rounds take 1000, 1000 and 500 entries.
        const uint32_t n = std::min<uint32_t>(MODIFICATIONS_PER_BLOCK, count - i);
        out.insert(out.end(), b->entries, b->entries + n);
        // The link is read while the block is still claimed, since b must not be used after the
        // release.
        const uint32_t next = b->next;
        MEM_ReleasePointer(h);
        i += n;
        // A part-filled round is by definition the final one: it brings i up to count and the loop
        // ends without another block.
        if (n == MODIFICATIONS_PER_BLOCK) h = next;
    }
    return out;
}

// The 2D square bytes.
uint16_t square_underlay(const uint8_t* s) { return uint16_t((s[1] & 0x0F) << 8 | s[2]); }
uint16_t square_overlay(const uint8_t* s) { return uint16_t(s[0] << 4 | s[1] >> 4); }
// An underlay is 12 bits: the low nibble of byte 1 and the whole of byte 2. Underlay 0x123 with
// overlay 0xABC is stored as AB C1 23, so each setter must preserve the other's nibble in byte 1.
void set_underlay(uint8_t* s, uint16_t v) {
    s[1] = uint8_t((s[1] & 0xF0) | ((v >> 8) & 0x0F));
    s[2] = uint8_t(v);
}
void set_overlay(uint8_t* s, uint16_t v) {
    s[0] = uint8_t(v >> 4);
    s[1] = uint8_t((s[1] & 0x0F) | ((v & 0x0F) << 4));
}

// Kinds 7 and 10: the first event entry of row y with this x.
bool change_event_entry(uint8_t* data, uint32_t size, uint16_t x, uint16_t y, uint16_t field, uint16_t v) {
    // Rows have no index. Each is a u16 entry count followed by that many entries, so reaching row
    // y means stepping over all rows before it.
    uint32_t at = MapInfo.event_rows_offset;
    for (uint16_t row = 0;; row++) {
        if (at + 2 > size) return false;
        const uint16_t n = Game_ReadU16(data + at);
        at += 2;
        // Computed in 64 bits so that a large count cannot wrap past the size check; the row must
        // fit as a whole before its entries are read.
        if (uint64_t(at) + uint64_t(n) * MAP_EVENT_ENTRY_SIZE > size) return false;
        if (row == y) {
            for (uint16_t i = 0; i < n; i++) {
                uint8_t* e = data + at + i * MAP_EVENT_ENTRY_SIZE;
                if (Game_ReadU16(e) != x) continue;
                // The field is a byte offset within the entry. The caller passes 4 for an event
                // block change and 2 for trigger modes.
                std::memcpy(e + field, &v, 2);
                return true;
            }
            return false;
        }
        at += n * MAP_EVENT_ENTRY_SIZE;
    }
}

}  // namespace

// The name's game address is set at the first allocation: game memory is
// not there yet while statics are initialised.
FileType Modification_list_file_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

// A handle of 0 means there is no list, and Append_modification_entry then records nothing. Handle
// and count belong together and must be changed together.
uint32_t Permanent_modification_list = 0;
uint16_t Permanent_modification_count = 0;
uint32_t Visit_modification_list = 0;
uint16_t Visit_modification_count = 0;

uint16_t Create_modification_list(uint32_t packed, uint32_t packed_size, uint32_t handle_word) {
    void* word = Game_ToHostChecked(handle_word, 4);
    if (!word) return 0;
    // Cleared before any check, so every later refusal leaves 0 in the word without further work.
    std::memset(word, 0, 4);
    const uint8_t* data = packed_size >= 2 ? static_cast<const uint8_t*>(Game_ToHostChecked(packed, packed_size))
                                           : nullptr;
    if (!data) return 0;
    const uint16_t n = Game_ReadU16(data);
    // Bytes behind the last entry are tolerated; too few are not. A count of 3 needs at least 26
    // bytes.
    if (uint32_t(n) * kEntryBytes + 2 > packed_size) return 0;
    data += 2;

    const uint32_t first = new_block(0);
    if (!first) return 0;
    uint32_t current = first;
    // Runs once per full block and has the following block ready before filling the current one.
    // 2000 entries therefore give two full blocks and an empty third, which is where the next
    // append goes.
    for (uint32_t k = 0; k < n / MODIFICATIONS_PER_BLOCK; k++) {
        const uint32_t next = new_block(k + 1);
        if (!next) {
            Free_modification_list(first);
            return 0;
        }
        ModificationBlock* b = claim(current);
        if (!b) {
            // At this point the new block is not reachable from first, so it has to be freed by a
            // call of its own.
            Free_modification_list(next);  // not linked yet
            Free_modification_list(first);
            return 0;
        }
        std::memcpy(b->entries, data, kBlockEntryBytes);
        b->next = next;
        MEM_ReleasePointer(current);
        data += kBlockEntryBytes;
        current = next;
    }
    // With 2500 entries the last 500 go into the block the loop left as current; with 2000 that
    // block stays empty.
    if (const uint32_t rest = n % MODIFICATIONS_PER_BLOCK) {
        ModificationBlock* b = claim(current);
        if (!b) {
            Free_modification_list(first);
            return 0;
        }
        std::memcpy(b->entries, data, rest * kEntryBytes);
        MEM_ReleasePointer(current);
    }
    // Stored last, so the caller sees a handle only for a complete list. An empty packed list also
    // gets a handle while the result is 0, so the word, not the count, tells success from refusal.
    std::memcpy(word, &first, 4);
    return n;
}

uint16_t Replace_modification_list(ModificationListId list, uint32_t packed, uint32_t packed_size) {
    static uint32_t fresh;  // static: a game address for the handle word
    const uint16_t n = Create_modification_list(packed, packed_size, Game_ToGame(&fresh));
    // Tests the handle rather than n, because replacing with an empty list is valid and returns a
    // count of 0.
    if (!fresh) return 0;
    const Owner o = owner_of(list);
    // The old list is freed only now that the new one is complete; a refusal above leaves the
    // owner untouched.
    Free_modification_list(*o.first);
    *o.first = fresh;
    *o.count = n;
    // The owner holds the handle from here on, so the static word must not keep a second copy of
    // it.
    fresh = 0;
    return 1;
}

uint32_t Pack_modification_list(uint32_t first_block, uint16_t count) {
    // The widest count, 65,535, gives 524,282 bytes, well within 32 bits.
    const uint32_t size = uint32_t(count) * kEntryBytes + 2;
    const uint32_t h = MEM_AllocDefault(size);
    if (!h) return 0;
    const std::vector<ModificationEntry> entries = entries_of(first_block, count);
    const uint32_t a = MEM_ClaimPointer(h);
    uint8_t* out = Game_ToHostAs<uint8_t>(a);
    // If the chain ends before count entries, the rest of the packed list is zeros while the
    // stored count remains the one asked for.
    std::memset(out, 0, size);
    std::memcpy(out, &count, 2);
    if (!entries.empty()) std::memcpy(out + 2, entries.data(), entries.size() * kEntryBytes);
    MEM_ReleasePointer(h);
    return h;
}

void Free_modification_list(uint32_t first_block) {
    // One place more than the longest valid chain, matching the walk's limit of n <= kMaxBlocks.
    // The handles are gathered before anything is killed, because each link is stored inside the
    // block it leads from.
    uint32_t chain[kMaxBlocks + 1];
    uint32_t n = 0;
    // Only blocks of a list are killed: a handle that is no list block
    // (one already freed and taken again) ends the walk.
    for (uint32_t h = first_block; h && n <= kMaxBlocks && is_list_block(h); h = next_of(h)) chain[n++] = h;
    while (n) MEM_KillMemory(chain[--n]);
}

void Append_modification_entry(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                               uint16_t value, uint16_t map) {
    const Owner o = owner_of(list);
    const uint16_t n = *o.count;
    // The count is 16 bits wide, so at the limit one more entry would wrap it to 0.
    if (!*o.first || n == MODIFICATION_COUNT_LIMIT) return;
    // The last block always has a free slot, so n / 1000 is its index: entry number 1999 goes to
    // block 1, slot 999.
    const uint32_t last = block_at(*o.first, n / MODIFICATIONS_PER_BLOCK);
    if (!last) return;
    // The block that a full last block needs is had first, so a refusal
    // leaves the list as it was.
    uint32_t chained = 0;
    // True when this entry takes slot 999. Going from 1999 to 2000 entries chains the block for
    // position 2, which keeps the last block from ever being full.
    if ((n + 1) % MODIFICATIONS_PER_BLOCK == 0) {
        chained = new_block((n + 1) / MODIFICATIONS_PER_BLOCK);
        if (!chained) return;
    }
    ModificationBlock* b = claim(last);
    b->entries[n % MODIFICATIONS_PER_BLOCK] = ModificationEntry{x, y, kind, mode, value, map};
    // Linked in the same claim that writes the entry, so the full block and its successor become
    // part of the list together.
    if (chained) b->next = chained;
    MEM_ReleasePointer(last);
    *o.count = uint16_t(n + 1);
}

void Delete_modification_entry(uint32_t block, uint16_t position, uint16_t count) {
    if (count == 0 || position >= MODIFICATIONS_PER_BLOCK) return;
    ModificationBlock* b = claim(block);
    if (!b) return;
    // Slot 999 has nothing behind it within the block; the loop below refills it from the next
    // block if there is one.
    if (position <= 998)
        std::memmove(&b->entries[position], &b->entries[position + 1], (999 - position) * kEntryBytes);
    uint32_t previous = 0;
    uint32_t current = block;
    // Each round moves the next block's first entry into slot 999 and closes the gap that leaves.
    // Two blocks are claimed at once here, and the earlier one is released before moving on.
    while (b->next) {
        const uint32_t next = b->next;
        ModificationBlock* nb = claim(next);
        if (!nb) break;
        b->entries[999] = nb->entries[0];
        std::memmove(&nb->entries[0], &nb->entries[1], 999 * kEntryBytes);
        MEM_ReleasePointer(current);
        previous = current;
        current = next;
        b = nb;
    }
    MEM_ReleasePointer(current);
    // With 2000 entries the chain has three blocks, the third empty; 1999 need just two, so the
    // third goes. The block passed in is never killed here, since its predecessor is not known.
    if (count % MODIFICATIONS_PER_BLOCK == 0 && current != block) {
        MEM_KillMemory(current);
        set_next(previous, 0);
    }
}

void Remove_duplicate_modification(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                                   uint16_t map) {
    const Owner o = owner_of(list);
    const uint16_t n = *o.count;
    uint32_t h = *o.first;
    // i counts entries over the whole list and p slots within the block, so stale slots behind the
    // count are never compared.
    for (uint32_t i = 0; i < n && h; h = next_of(h)) {
        ModificationBlock* b = claim(h);
        if (!b) return;
        for (uint32_t p = 0; p < MODIFICATIONS_PER_BLOCK && i < n; p++, i++) {
            const ModificationEntry& e = b->entries[p];
            // The value is left out of the comparison, so recording a new value for the same key
            // replaces the old one.
            if (e.x != x || e.y != y || e.kind != kind || e.mode != mode || e.map != map) continue;
            // Released first because Delete_modification_entry claims the block itself; e must not
            // be used after this.
            MEM_ReleasePointer(h);
            Delete_modification_entry(h, uint16_t(p), n);
            *o.count = uint16_t(n - 1);
            return;
        }
        MEM_ReleasePointer(h);
    }
}

void Record_map_modification(ModificationListId list, uint8_t x, uint8_t y, uint8_t kind, uint8_t mode,
                             uint16_t value, uint16_t map) {
    // Removing first also makes room at the count limit: a full list can still take a new value
    // for a key it already holds.
    Remove_duplicate_modification(list, x, y, kind, mode, map);
    Append_modification_entry(list, x, y, kind, mode, value, map);
}

void Add_map_modification(uint16_t source, uint16_t target) {
    // From a copy: a recording that removes an earlier target entry shifts
    // the list, and no source entry may be skipped by that.
    const std::vector<ModificationEntry> entries = entries_of(Permanent_modification_list, Permanent_modification_count);
    for (const ModificationEntry& e : entries)
        if (e.map == source) Record_map_modification(PERMANENT_MODIFICATIONS, e.x, e.y, e.kind, e.mode, e.value, target);
}

void Apply_map_modifications(uint16_t map, uint32_t first_block, uint16_t count) {
    // Works on a copy, so no list block stays claimed while a change frees or loads graphics.
    // Where entries touch the same square, the later one wins.
    for (const ModificationEntry& e : entries_of(first_block, count))
        if (e.map == map) Apply_map_modification(e.x, e.y, e.kind, e.mode, e.value);
}

void Apply_map_modification(int16_t x, int16_t y, uint16_t kind, uint8_t mode, uint16_t value) {
    if (!MapInfo.loaded || kind > MOD_TRIGGER_MODES) return;
    if (kind == MOD_NPC_MOVEMENT || kind == MOD_NPC_GRAPHICS) {
        // For the NPC kinds x is a slot number, not a column, so it has its own range check.
        if (x < 0 || x >= int16_t(NPC_SLOT_COUNT)) return;
        NpcSlot& slot = NpcSlots[x];
        if (kind == MOD_NPC_MOVEMENT) {
            // Values 0 and 4 are ignored and the slot keeps its present movement type.
            if (value != 0 && value != 4) slot.movement_type = value;
        } else if (MapInfo.is_3d) {
            slot.graphics = value;
        } else {
            if (slot.figure.graphics) MEM_FreeMemory(slot.figure.graphics);
            // The freed handle is cleared and the new number stored before the loader is called
            // for the slot.
            slot.figure.graphics = 0;
            slot.graphics = value;
            Load_NPC_graphics(uint16_t(x));
        }
        return;
    }
    if ((kind == MOD_BLOCK || kind == MOD_BLOCK_KEEP_ICONS)) {
        // Handled ahead of the range check below, because a block may start outside the map and
        // still cover squares inside; Place_map_block clips square by square.
        if (!MapInfo.is_3d) Place_map_block(x, y, kind, mode, value);
        return;
    }
    if (x < 1 || x > int16_t(MapInfo.width) || y < 1 || y > int16_t(MapInfo.height)) return;
    const bool two_d_kind = kind == MOD_UNDERLAY || kind == MOD_OVERLAY;
    const bool three_d_kind = kind >= MOD_WALL_3D && kind <= MOD_CEILING_3D;
    // The same three square bytes hold two 12-bit values in 2D maps and three separate bytes in 3D
    // maps, so a kind of the wrong sort would scramble the square.
    if ((two_d_kind && MapInfo.is_3d) || (three_d_kind && !MapInfo.is_3d)) return;

    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t a = MEM_ClaimPointer(MapInfo.data_handle);
    if (!a) return;
    uint8_t* data = Game_ToHostAs<uint8_t>(a);
    bool rebuild = false;
    if (kind == MOD_EVENT_BLOCK || kind == MOD_TRIGGER_MODES) {
        rebuild = change_event_entry(data, size, uint16_t(x), uint16_t(y), kind == MOD_EVENT_BLOCK ? 4 : 2, value);
    } else {
        // Squares are numbered from 1. On a map 50 wide, (3, 2) is square (2 - 1) * 50 + 3 - 1 =
        // 52 counted from 0.
        const uint32_t at =
            MapInfo.squares_offset + ((uint32_t(y) - 1) * MapInfo.width + uint32_t(x) - 1) * MAP_SQUARE_SIZE;
        if (uint64_t(at) + MAP_SQUARE_SIZE <= size) {
            uint8_t* s = data + at;
            if (kind == MOD_UNDERLAY) set_underlay(s, value & 0xFFF);
            else if (kind == MOD_OVERLAY) set_overlay(s, value & 0xFFF);
            else s[kind - MOD_WALL_3D] = uint8_t(value);
        }
    }
    MEM_ReleasePointer(MapInfo.data_handle);
    if (two_d_kind) Queue_2D_view_redraw(uint16_t(x), uint16_t(y), 1, 1);
    // Set only when an entry was found and changed; a square without an event entry leaves the
    // flag alone.
    if (rebuild) Event_squares_rebuild_flag = 1;
}

void Place_map_block(int16_t x, int16_t y, uint16_t kind, uint8_t mode, uint16_t block) {
    const uint32_t list_size = MEM_GetBlockSize(Map2D_block_list_handle);
    const uint32_t la = MEM_ClaimPointer(Map2D_block_list_handle);
    if (!la) return;
    const uint8_t* list = Game_ToHostAs<uint8_t>(la);
    uint32_t at = 0;
    bool found = true;
    // Blocks differ in size, so they are walked from the first: two bytes of width and height,
    // then the squares. The round for k == block checks that the wanted block fits but does not
    // step past it.
    for (uint32_t k = 0; k <= block; k++) {
        if (at + 2 > list_size) {
            found = false;
            break;
        }
        const uint32_t bytes = 2 + uint32_t(list[at]) * list[at + 1] * MAP_SQUARE_SIZE;
        if (at + bytes > list_size) {
            found = false;
            break;
        }
        if (k < block) at += bytes;
    }
    if (!found) {
        MEM_ReleasePointer(Map2D_block_list_handle);
        return;
    }
    const uint16_t w = list[at], h = list[at + 1];
    const uint8_t* squares = list + at + 2;
    Queue_2D_view_redraw(uint16_t(x), uint16_t(y), w, h);

    const uint32_t size = MEM_GetBlockSize(MapInfo.data_handle);
    const uint32_t ma = MEM_ClaimPointer(MapInfo.data_handle);
    if (ma) {
        uint8_t* data = Game_ToHostAs<uint8_t>(ma);
        for (int32_t r = 0; r < h; r++) {
            for (int32_t c = 0; c < w; c++) {
                const int32_t tx = x + c, ty = y + r;
                // A block 3 wide placed at x = 0 loses its first column and still writes columns 1
                // and 2.
                if (tx < 1 || tx > MapInfo.width || ty < 1 || ty > MapInfo.height) continue;
                const uint32_t t =
                    MapInfo.squares_offset + (uint32_t(ty - 1) * MapInfo.width + uint32_t(tx - 1)) * MAP_SQUARE_SIZE;
                if (uint64_t(t) + MAP_SQUARE_SIZE > size) continue;
                const uint8_t* from = squares + (uint32_t(r) * w + uint32_t(c)) * MAP_SQUARE_SIZE;
                const uint16_t u = square_underlay(from), o = square_overlay(from);
                const bool keep = kind == MOD_BLOCK_KEEP_ICONS;
                // When icons are kept, values 0 and 1 in the block leave the map's square as it
                // is. A square 00 10 05 has underlay 5 and overlay 1, so with mode 3 only the
                // underlay is written.
                if ((mode & 1) && (!keep || u > 1)) set_underlay(data + t, u);
                if ((mode & 2) && (!keep || o > 1)) set_overlay(data + t, o);
            }
        }
        MEM_ReleasePointer(MapInfo.data_handle);
    }
    MEM_ReleasePointer(Map2D_block_list_handle);
}
