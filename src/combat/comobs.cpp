// The combat objects and their behaviours; see comobs.h.
#include "src/combat/comobs.h"

#include <cstring>

#include "src/combat/behaviours.h"
#include "src/combat/effect_emitters.h"

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/ui/colours.h"
#include "src/xftypes.h"
#include "zk/mem.h"

// Keeps COMOBs and their behaviours in fixed pools and steps them frame by frame. Init_COMOBs
// empties the pools and loads the shared graphics, so it comes before the other calls. Add_COMOB
// lists a record without activating it; Compact_COMOB_list activates it and drops deleted ones,
// and from then on Update_COMOBs moves it and runs its behaviours while Animate_COMOBs steps its
// frames. Delete_COMOB frees the owned handles at once but leaves the list entry to the next
// compaction. COMOBs and behaviours are passed as game addresses, with 0 for none.
const char Comobs_source_name[] = "src\\combat\\comobs";
// Optional hook: a non-zero answer makes Add_COMOB, Duplicate_COMOB or Add_behaviour fail as if
// the pool were full.
uint16_t (*COMOB_pool_fault)(ComobPoolCall call) = nullptr;

namespace {

// The pool with a record's room behind it: Check_COMOB accepts any address
// inside the pool, so a record read from its last bytes stays in this block.
struct alignas(8) ComobStorage {
    COMOB pool[COMOB_COUNT];
    uint8_t slack[sizeof(COMOB)];
};
ComobStorage g_storage;

uint32_t pool_start() { return Game_ToGame(&g_storage.pool[0]); }
constexpr uint32_t kPoolBytes = uint32_t(sizeof(COMOB)) * COMOB_COUNT;

// In the pool, without a report.
bool in_pool(uint32_t comob) { return comob - pool_start() < kPoolBytes; }

bool is_active(uint32_t comob) { return in_pool(comob) && (COMOB_at(comob)->Flags & COMOB_ACTIVE); }

void free_handle(uint32_t& handle) {
    if (!handle) return;
    MEM_FreeMemory(handle);
    handle = 0;
}

// The owned handles of a COMOB go (and are forgotten, so nothing frees
// twice). The record's fields are packed: they are copied, not referred to.
void free_owned(COMOB& c) {
    uint32_t graphics = c.Graphics, tables = c.Colour_table;
    if (c.Owned & OWNED_GRAPHICS) free_handle(graphics);
    if (c.Owned & OWNED_COLOUR_TABLE) free_handle(tables);
    c.Graphics = graphics;
    c.Colour_table = tables;
}

// Byte by byte, low byte first, because a frame header can start at an odd offset after an odd
// number of pixels.
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The loop rule of the animation step.
void next_frame_looping(COMOB& c) {
    if (c.Nr_frames <= 1) return;
    c.Frame++;
    if (c.Frame >= c.Nr_frames) c.Frame = 0;
}

}  // namespace

COMOB (&COMOB_pool)[COMOB_COUNT] = g_storage.pool;
uint32_t COMOB_list[COMOB_COUNT];
uint16_t COMOB_list_count = 0;
// Set by compaction, so COMOBs added since then count in COMOB_list_count but not here; drawing,
// moving and animation stop at this count.
uint16_t COMOB_drawn_count = 0;
Behaviour Behaviour_pool[BEHAVIOUR_COUNT];
uint16_t Behaviour_count = 0;
// Grows whenever Add_COMOB hands out the record and is not reset by Init_COMOBs, so a change shows
// that a kept address now belongs to another COMOB.
uint32_t COMOB_generations[COMOB_COUNT];
uint32_t Effect_graphics[EFFECT_GRAPHICS_COUNT];
uint32_t Particle_graphics[PARTICLE_GRAPHICS_COUNT];
uint32_t Transparency_tables = 0;
const uint16_t Effect_graphics_numbers[EFFECT_GRAPHICS_COUNT] = {1, 5, 8};
const uint16_t Particle_graphics_numbers[PARTICLE_GRAPHICS_COUNT] = {2, 3, 4, 6, 7, 9, 10, 11};

// The unsigned subtraction turns an address below the pool into a huge offset, so one comparison
// covers both ends. Unlike Check_COMOB, this also refuses an address in the middle of a record.
int COMOB_index(uint32_t comob) {
    const uint32_t offset = comob - pool_start();
    return offset < kPoolBytes && offset % sizeof(COMOB) == 0 ? int(offset / sizeof(COMOB)) : -1;
}

uint16_t Check_COMOB(uint32_t comob, uint32_t line, const char* file) {
    if (in_pool(comob)) return 1;
    Push_game_error(GAME_ERR_ILLEGAL_COMOB, uint16_t(line), file);
    return 0;
}

// Clears the handles without freeing them, so those of an earlier battle must have gone through
// Delete_all_COMOBs. On failure it returns 0 with the handles not yet loaded at 0, so
// Delete_all_COMOBs then frees just what was loaded.
uint16_t Init_COMOBs(uint16_t transparency_subfile) {
    COMOB_drawn_count = COMOB_list_count = Behaviour_count = 0;
    std::memset(COMOB_list, 0, sizeof COMOB_list);
    std::memset(Effect_graphics, 0, sizeof Effect_graphics);
    std::memset(Particle_graphics, 0, sizeof Particle_graphics);
    Transparency_tables = 0;
    Palette_blended_in_battle = 0;
    Mote_shades_built = 0;
    std::memset(&g_storage, 0, sizeof g_storage);
    std::memset(Behaviour_pool, 0, sizeof Behaviour_pool);
    for (int i = 0; i < EFFECT_GRAPHICS_COUNT; i++) {
        Effect_graphics[i] = Load_subfile(FT_COMBAT_GFX, Effect_graphics_numbers[i]);
        if (!Effect_graphics[i]) {
            Push_game_error(GAME_ERR_FILE_ACCESS, 189, Comobs_source_name);
            return 0;
        }
    }
    for (int i = 0; i < PARTICLE_GRAPHICS_COUNT; i++) {
        Particle_graphics[i] = Load_subfile(FT_COMBAT_GFX, Particle_graphics_numbers[i]);
        if (!Particle_graphics[i]) {
            Push_game_error(GAME_ERR_FILE_ACCESS, 196, Comobs_source_name);
            return 0;
        }
    }
    Transparency_tables = Load_subfile(FT_TRANSPARENCY_TABLES, transparency_subfile);
    if (!Transparency_tables) {
        Push_game_error(GAME_ERR_FILE_ACCESS, 203, Comobs_source_name);
        return 0;
    }
    return 1;
}

void Delete_all_COMOBs() {
    for (COMOB& c : COMOB_pool)
        if (c.Flags & COMOB_IN_USE) free_owned(c);
    for (uint32_t& h : Particle_graphics) free_handle(h);
    for (uint32_t& h : Effect_graphics) free_handle(h);
    free_handle(Transparency_tables);
    // A palette behaviour's last blend outlives its COMOB: the battle's
    // colours go back untinted with the battle.
    if (Palette_blended_in_battle) {
        Set_palette_blend(0, 192, 0, 0, 0, 0);
        Palette_blended_in_battle = 0;
    }
}

namespace {

bool is_listed(uint32_t comob) {
    for (uint16_t i = 0; i < COMOB_list_count; i++)
        if (COMOB_list[i] == comob) return true;
    return false;
}

}  // namespace

uint32_t Add_COMOB() {
    const bool refused = COMOB_pool_fault && COMOB_pool_fault(COMOB_CALL_ADD);
    if (!refused) {
        for (COMOB& c : COMOB_pool) {
            if (c.Flags & COMOB_IN_USE) continue;
            const uint32_t comob = Game_ToGame(&c);
            // A record deleted since the last compaction is still listed: it
            // keeps that entry, so it is drawn and advanced once a frame. The
            // list holds each record once, so a full list has no free record
            // that is not already in it.
            const bool listed = is_listed(comob);
            if (!listed && COMOB_list_count >= COMOB_COUNT) break;
            std::memset(&c, 0, sizeof c);
            c.Flags = COMOB_IN_USE;
            COMOB_generations[&c - COMOB_pool]++;
            if (!listed) COMOB_list[COMOB_list_count++] = comob;
            return comob;
        }
    }
    Push_game_error(GAME_ERR_OUT_OF_COMOBS, 230, Comobs_source_name);
    return 0;
}

// Deletion spreads to dependants: with behaviours (B, second A) and (C, second B), deleting A
// deletes B and then C. A behaviour of the COMOB itself is just removed. Address 0 is ignored
// without a report.
void Delete_COMOB(uint32_t comob) {
    if (!comob || !Check_COMOB(comob, 236, Comobs_source_name)) return;
    COMOB& c = *COMOB_at(comob);
    c.Flags &= uint16_t(~(COMOB_IN_USE | COMOB_ACTIVE));
    free_owned(c);
    // Each entry goes before its dependant is deleted, so a chain that
    // loops back ends.
    for (Behaviour& b : Behaviour_pool) {
        if (b.COMOB == comob) {
            Remove_behaviour(Game_ToGame(&b));
        } else if (b.COMOB && b.Second_COMOB == comob) {
            const uint32_t dependant = b.COMOB;
            Remove_behaviour(Game_ToGame(&b));
            Delete_COMOB(dependant);
        }
    }
}

uint32_t Duplicate_COMOB(uint32_t comob) {
    if (!Check_COMOB(comob, 256, Comobs_source_name)) return 0;
    if (COMOB_pool_fault && COMOB_pool_fault(COMOB_CALL_DUPLICATE)) {
        Push_game_error(GAME_ERR_OUT_OF_COMOBS, 230, Comobs_source_name);
        return 0;
    }
    const uint32_t copy = Add_COMOB();
    if (!copy) return 0;
    COMOB& c = *COMOB_at(copy);
    c = *COMOB_at(comob);
    // The assignment above also copied the flags: the copy must be in use even if its source was
    // deleted, and inactive until the next compaction like a new COMOB. Behaviours are not copied.
    c.Flags = uint16_t((c.Flags | COMOB_IN_USE) & ~COMOB_ACTIVE);
    // The copy keeps the owned handles; it takes a load of its own of each,
    // so that every owner frees exactly the load it holds.
    if ((c.Owned & OWNED_GRAPHICS) && c.Graphics && !MEM_AddLoad(c.Graphics)) c.Graphics = 0;
    // For both handles: when no further load can be added, the copy's handle becomes 0, since
    // freeing it later would take away the source's load.
    if ((c.Owned & OWNED_COLOUR_TABLE) && c.Colour_table && !MEM_AddLoad(c.Colour_table)) c.Colour_table = 0;
    return copy;
}

// Stops the drawing alone; the COMOB is still moved and animated.
void Hide_COMOB(uint32_t comob) {
    if (Check_COMOB(comob, 270, Comobs_source_name)) COMOB_at(comob)->Flags |= COMOB_HIDDEN;
}

void Show_COMOB(uint32_t comob) {
    if (Check_COMOB(comob, 274, Comobs_source_name)) COMOB_at(comob)->Flags &= uint16_t(~COMOB_HIDDEN);
}

// An entry is free when its COMOB field is 0. second_comob is not checked and may be 0 for a
// behaviour that depends on one COMOB.
uint32_t Add_behaviour(uint32_t comob, uint32_t second_comob, uint32_t handler) {
    if (!Check_COMOB(comob, 278, Comobs_source_name)) return 0;
    if (Behaviour_count >= BEHAVIOUR_COUNT || (COMOB_pool_fault && COMOB_pool_fault(COMOB_CALL_ADD_BEHAVIOUR))) {
        Push_game_error(GAME_ERR_OUT_OF_BEHAVIOURS, 280, Comobs_source_name);
        return 0;
    }
    for (Behaviour& b : Behaviour_pool) {
        if (b.COMOB) continue;
        Behaviour_count++;
        std::memset(b.State, 0, sizeof b.State);
        b.COMOB = comob;
        b.Second_COMOB = second_comob;
        b.Handler = handler;
        return Game_ToGame(&b);
    }
    return 0;
}

// Clears the COMOB field alone, so a handler that removes its own entry can still read its State.
// The early return for a free entry keeps Behaviour_count from dropping twice.
void Remove_behaviour(uint32_t entry) {
    if (!entry) return;
    Behaviour* b = Game_ToHostAs<Behaviour>(entry);
    if (!b->COMOB) return;
    b->COMOB = 0;
    if (Behaviour_count) Behaviour_count--;
}

// Closes the gaps in place and keeps the order: A, deleted B, C becomes A, C with both counts 2.
// kept cannot pass i, so no entry is overwritten before it is read.
void Compact_COMOB_list() {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < COMOB_list_count; i++) {
        const uint32_t comob = COMOB_list[i];
        if (!Check_COMOB(comob, 306, Comobs_source_name)) continue;
        COMOB& c = *COMOB_at(comob);
        if (!(c.Flags & COMOB_IN_USE)) continue;
        c.Flags |= COMOB_ACTIVE;
        COMOB_list[kept++] = comob;
    }
    COMOB_list_count = COMOB_drawn_count = kept;
}

void Update_COMOBs() {
    const uint16_t n = COMOB_drawn_count;
    for (uint16_t i = 0; i < n; i++)
        if (Check_COMOB(COMOB_list[i], 318, Comobs_source_name)) COMOB_at(COMOB_list[i])->Flags &= uint16_t(~COMOB_MOVED);
    for (uint16_t i = 0; i < n; i++) {
        const uint32_t comob = COMOB_list[i];
        if (!Check_COMOB(comob, 322, Comobs_source_name)) continue;
        COMOB& c = *COMOB_at(comob);
        if (!(c.Flags & COMOB_ACTIVE) || (c.Flags & COMOB_MOVED)) continue;
        // Lifetime 0 means no limit. It is counted before the move, so a COMOB with Lifetime 3
        // moves twice and is deleted on the third pass.
        if (c.Lifetime && --c.Lifetime == 0) {
            // Leaves COMOB_list untouched, so n and i stay valid; dependants deleted along with it
            // lose COMOB_ACTIVE and are skipped.
            Delete_COMOB(comob);
            continue;
        }
        c.X = Scene_add(c.X, c.dX);
        c.Y = Scene_add(c.Y, c.dY);
        c.Z = Scene_add(c.Z, c.dZ);
        c.Flags |= COMOB_MOVED;
    }
    // Entries added by a handler at a higher index run in this same pass.
    for (Behaviour& b : Behaviour_pool) {
        if (!b.COMOB) continue;
        if (!Check_COMOB(b.COMOB, 337, Comobs_source_name)) continue;
        if (!is_active(b.COMOB)) continue;
        // A behaviour waits until its COMOBs have been through a compaction. Handlers run after
        // the whole move loop, so they see this pass's positions.
        if (b.Second_COMOB && !is_active(b.Second_COMOB)) continue;
        if (BehaviourHandler* h = Game_RoutinePtr<BehaviourHandler>(b.Handler)) h(Game_ToGame(&b));
    }
}

void Animate_COMOBs() {
    for (uint16_t i = 0; i < COMOB_drawn_count; i++) {
        const uint32_t comob = COMOB_list[i];
        if (!Check_COMOB(comob, 347, Comobs_source_name)) continue;
        COMOB& c = *COMOB_at(comob);
        if (!(c.Flags & COMOB_ACTIVE) || !c.Nr_frames) continue;
        if (!(c.Owned & OWNED_BACK_AND_FORTH) || c.Nr_frames < 3) {
            next_frame_looping(c);
        } else if (!(c.Flags & COMOB_BACKWARDS)) {
            c.Frame++;
            // The end frames are not repeated: 4 frames run 0, 1, 2, 3, 2, 1, 0, 1.
            if (c.Frame >= c.Nr_frames) {
                c.Flags |= COMOB_BACKWARDS;
                c.Frame = uint16_t(c.Nr_frames - 2);
            }
        } else {
            c.Frame--;
            // The signed view catches a Frame of 0 stepped down to 65535: the direction turns, and
            // the next step wraps back to 0.
            if (int16_t(c.Frame) < 1) c.Flags &= uint16_t(~COMOB_BACKWARDS);
        }
    }
}

// Walks the block from its start, because frames vary in size: a 6-byte header with width and
// height, then width * height pixels, so a 4 x 3 first frame puts the second at offset 18. block
// is the claimed address of c.Graphics, or 0, and the returned pixel address holds while that
// claim does.
COMOBFrame Find_COMOB_frame(COMOB& c, uint32_t block, uint32_t line) {
    const uint32_t size = block ? MEM_GetBlockSize(c.Graphics) : 0;
    const uint8_t* base = block ? Game_ToHostAs<const uint8_t>(block) : nullptr;
    // Frame n of the block, when it lies whole inside it.
    const auto frame_at = [&](uint32_t n, COMOBFrame& f) {
        uint64_t offset = 0;
        for (uint32_t k = 0;; k++) {
            if (offset + 6 > size) return false;
            const uint16_t w = read_u16(base + offset), h = read_u16(base + offset + 2);
            const uint64_t end = offset + 6 + uint64_t(w) * h;
            if (end > size) return false;
            if (k == n) {
                f = COMOBFrame{w, h, block + uint32_t(offset) + 6};
                return true;
            }
            offset = end;
        }
    };
    COMOBFrame f{0, 0, 0};
    // Byte 5 of the first header is the number of frames; the size test comes first so that it can
    // be read.
    if (size >= 6 && c.Frame < base[5] && frame_at(c.Frame, f)) return f;
    Push_game_error(GAME_ERR_ILLEGAL_FRAME, uint16_t(line), Comobs_source_name);
    c.Frame = 0;
    // Frame 0 replaces an illegal one; if that is not whole either, size and pixels are 0.
    if (!frame_at(0, f)) f = COMOBFrame{0, 0, 0};
    return f;
}

void Get_COMOB_frame_size(uint32_t comob, uint16_t* width, uint16_t* height) {
    if (!Check_COMOB(comob, 388, Comobs_source_name)) {
        *width = *height = 1;
        return;
    }
    COMOB& c = *COMOB_at(comob);
    const uint32_t graphics = c.Graphics;
    const COMOBFrame f = Find_COMOB_frame(c, MEM_ClaimPointer(graphics), 394);
    *width = f.width;
    *height = f.height;
    MEM_ReleasePointer(graphics);
}

// On success the graphics stay claimed so that the address holds, and the caller must release
// them; when 0 is returned no claim is left.
uint32_t Get_COMOB_frame_pixels(uint32_t comob) {
    if (!Check_COMOB(comob, 401, Comobs_source_name)) return 0;
    COMOB& c = *COMOB_at(comob);
    const uint32_t graphics = c.Graphics;
    const COMOBFrame f = Find_COMOB_frame(c, MEM_ClaimPointer(graphics), 405);
    if (!f.pixels) MEM_ReleasePointer(graphics);
    return f.pixels;
}
