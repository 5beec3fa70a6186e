// 3D graphics preparation: floor textures, the texture list and its packing
// into Texture buffers, the copies by columns and the four lookups.
#include <cstring>

#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/data_loaders.h"
#include "src/game.h"
#include "src/game_errors.h"
#include "src/gfx_put.h"
#include "src/map/claimed_block.h"
#include "src/map/lab_data.h"
#include "src/map/lab_prep.h"
#include "src/map/npc_slots.h"
#include "zk/mem.h"

// An entry's handle has two meanings in turn: from append_entry until packing it holds the address
// of the slot that wants the texture, and Pack_texture_group then replaces it with the handle of
// the buffer the texture lies in (0 when there was no memory).
TextureEntry Texture_list[LAB_MAX_TEXTURES];
uint16_t Texture_count = 0;
// Each slot holds the address of its Texture_list entry, not of pixels, or 0 for nothing to show.
// Any move of entries in the list must therefore be followed by repoint_slots.
uint32_t Wall_graphic_slots[LAB_MAX_WALLS][LAB_WALL_SLOTS];
uint32_t Object_graphic_slots[LAB_MAX_OBJECTS][LAB_MAX_FRAMES];
uint8_t Wall_animation_kind[LAB_MAX_WALLS];
uint32_t Texture_buffer_handles[LAB_MAX_TEXTURES];
uint16_t Texture_buffer_count = 0;
// Filled from index 1, with Floor_buffer_count as the last index in use; element 0 stays unused,
// which is why the array has one extra element.
uint32_t Floor_buffer_handles[LAB_MAX_FLOOR_BUFFERS + 1];
uint16_t Floor_buffer_count = 0;
uint32_t Wall_colour_table_handles[LAB_MAX_WALLS];
// Indexed by floor and frame, both from 0: the texture's byte offset inside the 256-aligned part
// of its buffer, and that buffer's handle.
FloorTextureEntry Floor_graphic_table[LAB_MAX_FLOORS][FLOOR_TEXTURE_FRAMES];
uint32_t Floor_textures = 0;
uint16_t Floor_texture_count = 0;

namespace {

// Frees every handle of a batch load.
void free_handles(uint32_t* handles, int count) {
    for (int i = 0; i < count; i++) {
        if (handles[i]) MEM_FreeMemory(handles[i]);
        // Zeroing lets a caller run this over a batch whose first handles it has already freed and
        // cleared.
        handles[i] = 0;
    }
}

// True when every non-zero handle holds at least need(i) bytes.
template <typename Need>
bool graphics_whole(const uint32_t* handles, int count, Need need) {
    // Zero handles pass the check, so a caller for whom a missing graphic is an error has to test
    // for that itself, as the floors do.
    for (int i = 0; i < count; i++)
        if (handles[i] && MEM_GetBlockSize(handles[i]) < need(i)) return false;
    return true;
}

// i and j count from base, the start of the group being sorted. The result is non-zero only when
// the first entry is strictly wider, which gives ascending order and leaves equal entries alone.
int16_t Compare_texture_widths(int32_t i, int32_t j, uint32_t base) {
    return Texture_list[base + i].width > Texture_list[base + j].width;
}

int16_t Compare_texture_heights(int32_t i, int32_t j, uint32_t base) {
    return Texture_list[base + i].height > Texture_list[base + j].height;
}

// The slot address travels with the entry, but the slot itself still names the old place until
// repoint_slots runs.
void Swap_texture_entries(int32_t i, int32_t j, uint32_t base) {
    const TextureEntry t = Texture_list[base + i];
    Texture_list[base + i] = Texture_list[base + j];
    Texture_list[base + j] = t;
}

// Every slot of entries first .. last follows its entry to its new place
// (the entries still carry their slot's address).
void repoint_slots(int first, int last) {
    // Only valid before packing: afterwards the handle field names a buffer and no longer a slot.
    for (int i = first; i <= last; i++)
        *Game_ToHostAs<uint32_t>(Texture_list[i].handle) = Game_ToGame(&Texture_list[i]);
}

// Appends an entry for the slot; false at the 301st (error 34 at `line`).
bool append_entry(uint16_t width, uint16_t height, uint32_t* slot, uint16_t line) {
    if (Texture_count >= LAB_MAX_TEXTURES) {
        Push_game_error(LAB_ERR_TOO_MANY_TEXTURES, line, Lab_source_name);
        return false;
    }
    // The slot is not filled here, because sorting would make the address stale; repoint_slots
    // writes it once the order is known.
    Texture_list[Texture_count++] = TextureEntry{0, height, width, Game_ToGame(slot)};
    return true;
}

// Sums up how a wall changes: 0 still, 1 several frames, 2 one frame with still overlays, 3
// several frames with still overlays, 4 one frame with an animated overlay, 5 both animated. A
// wall with 4 frames and two overlays, one of them with 3 frames, gives 1 + 2 + 2 = 5.
// Prepare_3D_textures and Get_3D_wall_graphic choose slots by this number, so they must agree on
// its meaning.
uint8_t wall_kind(uint16_t w) {
    const uint16_t frames = Lab_frames(Lab_records.walls[w].frame_count);
    const uint8_t overlays = Lab_records.overlay_counts[w];
    bool animated = false;
    for (uint8_t j = 0; j < overlays; j++) animated |= Lab_records.overlays[w][j].frame_count >= 2;
    return uint8_t((frames > 1 ? 1 : 0) + (overlays ? 2 : 0) + (animated ? 2 : 0));
}

// The entry a slot names, or 0 when the slot was never filled or its entry
// was left without a buffer.
uint32_t slot_address(uint32_t slot) {
    if (!slot) return 0;
    const TextureEntry* e = Game_ToHostAs<TextureEntry>(slot);
    if (!e->handle) return 0;
    const uint32_t buffer = MEM_GetPointer(e->handle);
    return buffer ? buffer + e->offset : 0;
}

}  // namespace

// Forgets all handles without freeing anything, so blocks still held must first go through
// Free_3D_graphics_buffers and Free_wall_colour_tables.
void Reset_3D_graphics_state() {
    std::memset(Texture_list, 0, sizeof Texture_list);
    Texture_count = 0;
    std::memset(Wall_graphic_slots, 0, sizeof Wall_graphic_slots);
    std::memset(Object_graphic_slots, 0, sizeof Object_graphic_slots);
    std::memset(Wall_animation_kind, 0, sizeof Wall_animation_kind);
    std::memset(Texture_buffer_handles, 0, sizeof Texture_buffer_handles);
    Texture_buffer_count = 0;
    std::memset(Floor_buffer_handles, 0, sizeof Floor_buffer_handles);
    Floor_buffer_count = 0;
    std::memset(Wall_colour_table_handles, 0, sizeof Wall_colour_table_handles);
    std::memset(Floor_graphic_table, 0, sizeof Floor_graphic_table);
    Floor_textures = 0;
    Floor_texture_count = 0;
}

// Texture_list and the wall and object slots are left as they were and still name the freed
// buffers, so no lookup may use them until the state is reset and prepared again. The wall colour
// tables are freed separately.
void Free_3D_graphics_buffers() {
    for (uint16_t b = 1; b <= Floor_buffer_count && b <= LAB_MAX_FLOOR_BUFFERS; b++)
        if (Floor_buffer_handles[b]) MEM_FreeMemory(Floor_buffer_handles[b]);
    for (uint16_t b = 0; b < Texture_buffer_count; b++)
        if (Texture_buffer_handles[b]) MEM_FreeMemory(Texture_buffer_handles[b]);
    std::memset(Floor_buffer_handles, 0, sizeof Floor_buffer_handles);
    std::memset(Texture_buffer_handles, 0, sizeof Texture_buffer_handles);
    Floor_buffer_count = Texture_buffer_count = 0;
    std::memset(Floor_graphic_table, 0, sizeof Floor_graphic_table);
    Floor_textures = 0;
    Floor_texture_count = 0;
}

// Takes the value of a graphic slot, that is the address of a list entry, and gives null when the
// slot is empty or the entry got no buffer.
uint8_t* Texture_entry_pixels(uint32_t entry) {
    const uint32_t address = slot_address(entry);
    return address ? Game_ToHostAs<uint8_t>(address) : nullptr;
}

// ---- Floors ------------------------------------------------------------

uint32_t Allocate_floor_buffer() {
    // The 16384 bytes from the aligned address on must share one upper address word. An aligned
    // start of 0x2C000 ends at 0x2FFFF and is accepted; 0x2D000 ends at 0x30FFF and is refused.
    // Each refusal recurses, and the refused blocks are dropped as the calls return, also when the
    // last attempt yields 0.
    const uint32_t handle = MEM_Allocate(LAB_FLOOR_BUFFER_SIZE, 0, Game_ToGame(&Floor_buffer_type));
    if (!handle) return 0;
    const uint32_t aligned = aligned_256(MEM_ClaimPointer(handle));
    MEM_ReleasePointer(handle);
    if ((aligned >> 16) == ((aligned + 16383) >> 16)) return handle;
    // The aligned part would cross a 64 KB boundary: take a further block
    // while this one still holds its place, then drop this one.
    const uint32_t further = Allocate_floor_buffer();
    MEM_KillMemory(handle);
    return further;
}

// Loads the floor graphics and lays their frames out four to a buffer, as 64 x 64 squares side by
// side in rows of 256 bytes. Returns 1 on success, also for a map without floors, and 0 on
// failure. Floor_buffer_count is not reset here, so an earlier map's buffers must have been freed.
uint16_t Prepare_3D_floor_graphics(uint32_t, uint32_t) {
    const uint16_t count = Lab_floor_count;
    uint16_t numbers[LAB_MAX_FLOORS];
    uint32_t handles[LAB_MAX_FLOORS] = {};
    for (uint16_t f = 0; f < count; f++) numbers[f] = Lab_records.floors[f].graphic;
    Floor_textures = Game_ToGame(Floor_graphic_table);
    Floor_texture_count = count;
    if (count && !Load_subfiles(12, count, numbers, handles)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_FLOOR_FILES, Lab_source_name);
        return 0;
    }
    // Every frame is 4096 bytes; a shorter graphic would be read past its end in the copy below.
    const auto need = [](int f) {
        return uint32_t(Lab_frames(Lab_records.floors[f].frame_count)) * FLOOR_TEXTURE_SIZE * FLOOR_TEXTURE_SIZE;
    };
    // (A one-entry batch hands out no handle for number 0 and still says 1.)
    bool loaded = true;
    for (uint16_t f = 0; f < count; f++) loaded &= handles[f] != 0;
    if (!loaded || !graphics_whole(handles, count, need)) {
        free_handles(handles, count);
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_FLOOR_FILES, Lab_source_name);
        return 0;
    }
    uint32_t buffer = 0;
    uint8_t* aligned = nullptr;
    uint16_t place = 0;
    // Buffer and place carry on from floor to floor. With 3 frames for the first floor and 2 for
    // the second, the first takes offsets 0, 64 and 128, the second takes 192 and then offset 0 of
    // a new buffer.
    for (uint16_t f = 0; f < count; f++) {
        const uint16_t frames = Lab_frames(Lab_records.floors[f].frame_count);
        // A floor without frames gets no table entry, and Get_3D_floor_graphic answers 0 where the
        // entry's handle is 0.
        if (!frames) {
            MEM_FreeMemory(handles[f]);
            handles[f] = 0;
            continue;
        }
        const auto* source = Game_ToHostAs<const uint8_t>(MEM_ClaimPointer(handles[f]));
        for (uint16_t k = 0; k < frames; k++) {
            if (!buffer || place == 4) {
                // The buffer being filled stays claimed, since aligned is a raw pointer into it;
                // the claim ends when its four places are used or after the last floor.
                if (buffer) MEM_ReleasePointer(buffer);
                buffer = Allocate_floor_buffer();
                if (!buffer) {
                    // The claim on this graphic has to end before free_handles frees it. Buffers
                    // filled so far stay listed in Floor_buffer_handles, where
                    // Free_3D_graphics_buffers finds them.
                    MEM_ReleasePointer(handles[f]);
                    free_handles(handles, count);
                    return 0;
                }
                Floor_buffer_handles[++Floor_buffer_count] = buffer;
                aligned = Game_ToHostAs<uint8_t>(aligned_256(MEM_ClaimPointer(buffer)));
                place = 0;
            }
            // Byte y of run x goes to row y, byte 63 - x: texel (u, v) of
            // the texture is byte u of run 63 - v.
            const uint8_t* run = source + uint32_t(k) * 4096;
            // For place 1, byte 5 of run 0 goes to 64 + 63 + 5 * 256 = 1407.
            for (uint32_t x = 0; x < 64; x++)
                for (uint32_t y = 0; y < 64; y++) aligned[place * 64 + (63 - x) + y * 256] = run[x * 64 + y];
            Floor_graphic_table[f][k] = FloorTextureEntry{uint16_t(place * 64), {0, 0}, buffer};
            place++;
        }
        MEM_ReleasePointer(handles[f]);
        MEM_FreeMemory(handles[f]);
        handles[f] = 0;
    }
    if (buffer) MEM_ReleasePointer(buffer);
    return 1;
}

// ---- Walls and objects --------------------------------------------------

void Pack_texture_group(int first, int last, uint16_t lines) {
    // Packs entries first .. last, whose widths must not exceed lines. A texture column occupies
    // part of a 256-byte line, so a buffer needs one line per column of the widest texture, and
    // the heights of the textures sharing it may add up to 256 at most. Heights of 40, 100, 120
    // and 200 give one buffer with 200 and 40, and a second with 120 and 100.
    if (first > last) return;
    GFX_ShellSort(&Swap_texture_entries, &Compare_texture_heights, last - first + 1, uint32_t(first));
    repoint_slots(first, last);
    // Tallest remaining textures first, then the lowest into what is left.
    while (first <= last) {
        // Each height must be at most 256, which Prepare_3D_textures checks beforehand. Then a
        // fresh buffer takes at least one entry; a taller entry would never be placed and this
        // loop would allocate without end.
        const uint32_t size = uint32_t(lines ? lines : 1) * 256;
        const uint32_t buffer = MEM_Allocate(size, 0, Game_ToGame(&Texture_buffer_type));
        if (!buffer) {
            Push_game_error(GAME_ERR_OUT_OF_MEMORY, LAB_LINE_TEXTURE_BUFFER, Lab_source_name);
            // The entries not yet placed still carry their slot addresses, so each slot is cleared
            // through the handle field before the field itself is zeroed. Entries in earlier
            // buffers remain usable.
            for (int i = first; i <= last; i++) {
                *Game_ToHostAs<uint32_t>(Texture_list[i].handle) = 0;
                Texture_list[i].handle = 0;
            }
            return;
        }
        // The copies write only the textures' own rectangles, so the gaps between and below them
        // keep this zero fill.
        MEM_ClearMemory(buffer);
        Texture_buffer_handles[Texture_buffer_count++] = buffer;
        uint32_t x = 0;
        while (first <= last && x + Texture_list[last].height <= 256) {
            Texture_list[last].offset = uint16_t(x);
            // From here on the entry no longer knows its slot; the slot already points at the
            // entry and the list is not reordered after this.
            Texture_list[last].handle = buffer;
            x += Texture_list[last].height;
            last--;
        }
        while (first <= last && x + Texture_list[first].height <= 256) {
            Texture_list[first].offset = uint16_t(x);
            Texture_list[first].handle = buffer;
            x += Texture_list[first].height;
            first++;
        }
    }
}

// The source holds the columns one after another without gaps, while the buffer starts a new
// column every 256 bytes. At height 100, column 2 moves from byte 200 to offset + 512. The caller
// must keep the source block claimed during the copy.
void Copy_wall_frame(uint32_t entry, uint32_t source) {
    const TextureEntry* e = Game_ToHostAs<TextureEntry>(entry);
    if (!e->handle) return;
    const uint32_t buffer = MEM_ClaimPointer(e->handle);
    auto* to = Game_ToHostAs<uint8_t>(buffer + e->offset);
    const auto* from = Game_ToHostAs<const uint8_t>(source);
    for (uint32_t c = 0; c < e->width; c++) std::memcpy(to + c * 256, from + c * e->height, e->height);
    MEM_ReleasePointer(e->handle);
}

// Turns rows into columns: in a frame 16 wide, the pixel at row 2, column 3 is byte 2 * 16 + 3 =
// 35 and goes to offset + 3 * 256 + 2.
void Copy_object_frame(uint32_t entry, uint32_t source) {
    const TextureEntry* e = Game_ToHostAs<TextureEntry>(entry);
    if (!e->handle) return;
    const uint32_t buffer = MEM_ClaimPointer(e->handle);
    auto* to = Game_ToHostAs<uint8_t>(buffer + e->offset);
    const auto* from = Game_ToHostAs<const uint8_t>(source);
    for (uint32_t c = 0; c < e->width; c++)
        for (uint32_t r = 0; r < e->height; r++) to[c * 256 + r] = from[r * e->width + c];
    MEM_ReleasePointer(e->handle);
}

// Works in three stages: list an entry for every picture wanted, sort and pack the entries into
// buffers, then load the graphics and copy them in. New buffers are added after
// Texture_buffer_count, which is not reset here, so an earlier map's buffers must be freed first.
// Returns 0 when a check or load fails or the list is full.
uint16_t Prepare_3D_textures(uint32_t, uint32_t) {
    Texture_count = 0;
    const uint16_t objects = Lab_object_count, walls = Lab_wall_count;
    // Textures taller than a buffer line could never be placed.
    for (uint16_t o = 0; o < objects; o++)
        if (Lab_frames(Lab_records.objects[o].frame_count) && Lab_records.objects[o].graphic_height > LAB_MAX_TEXTURE_HEIGHT) {
            Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_TEXTURE_HEIGHT, Lab_source_name);
            return 0;
        }
    // Walls are checked even without frames, since overlays alone still earn them a composite
    // entry. Objects without frames get no entry and were passed over above.
    for (uint16_t w = 0; w < walls; w++)
        if (Lab_records.walls[w].graphic_height > LAB_MAX_TEXTURE_HEIGHT) {
            Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_TEXTURE_HEIGHT, Lab_source_name);
            return 0;
        }
    for (uint16_t o = 0; o < objects; o++) {
        const LabObject& object = Lab_records.objects[o];
        for (uint16_t k = 0; k < Lab_frames(object.frame_count); k++)
            if (!append_entry(object.graphic_width, object.graphic_height, &Object_graphic_slots[o][k],
                              LAB_LINE_OBJECT_TEXTURES))
                return 0;
    }
    for (uint16_t w = 0; w < walls; w++) {
        const LabWall& wall = Lab_records.walls[w];
        const uint8_t kind = Wall_animation_kind[w] = wall_kind(w);
        // Kind 2 needs only the composite picture, kinds 4 and 5 need it as well as their own
        // frames, and kinds 0, 1 and 3 use their frames alone.
        if (kind == 2 || kind == 4 || kind == 5)
            if (!append_entry(wall.graphic_width, wall.graphic_height, &Wall_graphic_slots[w][LAB_COMPOSITE_SLOT],
                              LAB_LINE_COMPOSITE_TEXTURES))
                return 0;
        if (kind != 2)
            for (uint16_t k = 0; k < Lab_frames(wall.frame_count); k++)
                if (!append_entry(wall.graphic_width, wall.graphic_height, &Wall_graphic_slots[w][k],
                                  LAB_LINE_FRAME_TEXTURES))
                    return 0;
    }
    const int count = Texture_count;
    if (count) {
        GFX_ShellSort(&Swap_texture_entries, &Compare_texture_widths, count, 0);
        // This is the first time the slots are filled. Packing sorts each group again by height
        // and repoints that part.
        repoint_slots(0, count - 1);
        int first = 0;
        // Groups textures of similar width so that narrow ones do not waste lines in wide buffers.
        // A group takes widths up to twice the limit, which is the smallest width (at least 8) at
        // first and then the widest of the group before. Widths 4, 16, 30, 32, 40 and 100 form the
        // groups 4 and 16 (limit 8), 30 and 32 (limit 16), 40 (limit 32) and 100 (limit 40).
        uint16_t limit = Texture_list[0].width < 8 ? 8 : Texture_list[0].width;
        uint16_t lines = limit;
        while (true) {
            int n = first + 1;
            while (n < count && int32_t(Texture_list[n].width) - limit <= limit) lines = Texture_list[n++].width;
            Pack_texture_group(first, n - 1, lines);
            if (n >= count) break;
            limit = lines;
            // The entry at n opens the next group whatever its width, so each round takes at least
            // one entry and the loop ends.
            first = n;
            lines = Texture_list[n].width;
        }
    }
    // The objects' graphics, copied frame by frame (rows become columns).
    uint32_t handles[LAB_MAX_OBJECTS > LAB_MAX_WALLS ? LAB_MAX_OBJECTS : LAB_MAX_WALLS] = {};
    uint16_t numbers[LAB_MAX_OBJECTS];
    for (uint16_t o = 0; o < objects; o++) numbers[o] = Lab_records.objects[o].graphic;
    if (objects && !Load_subfiles_skipping_zero(10, objects, numbers, handles)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_OBJECT_FILES, Lab_source_name);
        return 0;
    }
    const auto object_need = [](int o) {
        const LabObject& r = Lab_records.objects[o];
        return uint32_t(Lab_frames(r.frame_count)) * r.graphic_width * r.graphic_height;
    };
    if (!graphics_whole(handles, objects, object_need)) {
        free_handles(handles, objects);
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_OBJECT_FILES, Lab_source_name);
        return 0;
    }
    for (uint16_t o = 0; o < objects; o++) {
        const LabObject& r = Lab_records.objects[o];
        const uint16_t frames = Lab_frames(r.frame_count);
        if (!handles[o]) {
            // No graphic: its frames have nothing to show.
            for (uint16_t k = 0; k < frames; k++) Object_graphic_slots[o][k] = 0;
            continue;
        }
        const uint32_t source = MEM_ClaimPointer(handles[o]);
        const uint32_t frame_size = uint32_t(r.graphic_width) * r.graphic_height;
        // A slot is 0 here when packing ran out of memory before its entry was placed.
        for (uint16_t k = 0; k < frames; k++)
            if (Object_graphic_slots[o][k]) Copy_object_frame(Object_graphic_slots[o][k], source + k * frame_size);
        MEM_ReleasePointer(handles[o]);
        MEM_FreeMemory(handles[o]);
        handles[o] = 0;
    }
    // The walls' graphics, stored by columns already.
    for (uint16_t w = 0; w < walls; w++) numbers[w] = Lab_records.walls[w].graphic;
    if (walls && !Load_subfiles_skipping_zero(9, walls, numbers, handles)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_WALL_FILES, Lab_source_name);
        return 0;
    }
    const auto wall_need = [](int w) {
        const LabWall& r = Lab_records.walls[w];
        const uint16_t frames = Lab_frames(r.frame_count);
        const uint8_t kind = Wall_animation_kind[w];
        const bool composite = kind == 2 || kind >= 4;  // takes frame 0
        // The composite is made from frame 0 even when the wall's frame count comes out as 0, so
        // such a wall still needs one frame of data; without a composite it needs none.
        return uint32_t(frames || !composite ? frames : 1) * r.graphic_width * r.graphic_height;
    };
    if (!graphics_whole(handles, walls, wall_need)) {
        free_handles(handles, walls);
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_WALL_FILES, Lab_source_name);
        return 0;
    }
    for (uint16_t w = 0; w < walls; w++) {
        const LabWall& r = Lab_records.walls[w];
        const uint16_t frames = Lab_frames(r.frame_count);
        uint32_t* slots = Wall_graphic_slots[w];
        if (!handles[w]) {
            // Clears the composite slot along with the frames, so every lookup of this wall gives
            // 0.
            for (int s = 0; s < LAB_WALL_SLOTS; s++) slots[s] = 0;
            continue;
        }
        const uint32_t source = MEM_ClaimPointer(handles[w]);
        const uint32_t frame_size = uint32_t(r.graphic_width) * r.graphic_height;
        const uint8_t kind = Wall_animation_kind[w];
        // The composite starts as a copy of the plain frame 0. Kinds 4 and 5 also keep that frame
        // in its own slot.
        if ((kind == 2 || kind >= 4) && slots[LAB_COMPOSITE_SLOT]) Copy_wall_frame(slots[LAB_COMPOSITE_SLOT], source);
        if (kind != 2)
            for (uint16_t k = 0; k < frames; k++)
                if (slots[k]) Copy_wall_frame(slots[k], source + k * frame_size);
        MEM_ReleasePointer(handles[w]);
        MEM_FreeMemory(handles[w]);
        handles[w] = 0;
    }
    // Also reached when packing ran out of memory; the pictures without a buffer then have empty
    // slots.
    return 1;
}

// ---- Wall colour tables ---------------------------------------------------

void Allocate_wall_colour_tables() {
    for (uint16_t w = 0; w < Lab_wall_count; w++) {
        // Overwrites the old handle without freeing it, so Free_wall_colour_tables must have run
        // for the previous map.
        Wall_colour_table_handles[w] = 0;
        if (!(Lab_records.walls[w].flags & LAB_FLAG_TRANSLUCENT)) continue;
        const uint32_t h = MEM_Allocate(LAB_WALL_SHADE_TABLE_SIZE, w, Game_ToGame(&Wall_shade_table_type));
        if (!h) {
            // Tables allocated before this one are kept and remain for Free_wall_colour_tables.
            Push_game_error(GAME_ERR_OUT_OF_MEMORY, LAB_LINE_WALL_COLOUR_TABLE, Lab_source_name);
            Request_game_exit();
            return;
        }
        Wall_colour_table_handles[w] = h;
    }
}

void Free_wall_colour_tables() {
    // Walks the whole array and not just Lab_wall_count, so it still finds every table if the
    // count has changed since the allocation.
    for (uint32_t& h : Wall_colour_table_handles) {
        if (h) MEM_FreeMemory(h);
        h = 0;
    }
}

// ---- Lookups ------------------------------------------------------------

uint32_t Get_3D_object_graphic(uint16_t npc, uint16_t object, uint16_t phase) {
    // Object numbers start at 1, and 0 means none; the wall and floor lookups follow the same
    // rule.
    if (!object || object > Lab_object_count) return 0;
    const LabObject& r = Lab_records.objects[object - 1];
    const uint16_t n = r.frame_count;
    uint32_t frame;
    // Without a valid NPC number, which runs from 1 to NPC_SLOT_COUNT, the object is animated by
    // the phase alone.
    if (npc == 0xFFFF || !npc || npc > NPC_SLOT_COUNT) {
        frame = Get_animation_frame(r.flags, n, phase);
    } else {
        auto* slot = reinterpret_cast<NpcSlot*>(NPC_slots[npc - 1]);
        if (slot->flags & (NPC_FLAG_MOVING | NPC_FLAG_KEEP_ANIMATING)) frame = Get_animation_frame(r.flags, n, phase);
        else frame = n / 2 < n ? n / 2 : 0;
        if (frame >= LAB_MAX_FRAMES) frame = 0;
        // The lookup has a side effect: it records the frame shown in the NPC's slot, after the
        // range check above.
        slot->walk_phase = uint16_t(frame);
    }
    return slot_address(Object_graphic_slots[object - 1][frame & 7]);
}

uint32_t Get_3D_wall_graphic(uint16_t wall, uint16_t phase) {
    if (!wall || wall > Lab_wall_count) return 0;
    const uint8_t kind = Wall_animation_kind[wall - 1];
    const LabWall& r = Lab_records.walls[wall - 1];
    // Kinds 2, 4 and 5 answer with the composite, matching the slots Prepare_3D_textures filled;
    // the others choose a frame by phase, masked to 0 .. 7.
    const uint32_t slot = kind == 2 || kind > 3 ? LAB_COMPOSITE_SLOT : Get_animation_frame(r.flags, r.frame_count, phase) & 7;
    return slot_address(Wall_graphic_slots[wall - 1][slot]);
}

uint32_t Get_3D_floor_graphic(uint16_t floor, uint16_t phase) {
    if (!floor || floor > Lab_floor_count) return 0;
    const LabFloor& r = Lab_records.floors[floor - 1];
    const FloorTextureEntry& e = Floor_graphic_table[floor - 1][Get_animation_frame(r.flags, r.frame_count, phase) & 7];
    if (!e.handle) return 0;
    const uint32_t buffer = MEM_GetPointer(e.handle);
    // The table's offset counts from the aligned address, as in Prepare_3D_floor_graphics, so the
    // same rounding has to be applied here.
    return buffer ? aligned_256(buffer) + e.offset : 0;
}

uint32_t Get_3D_wall_colour_table(uint16_t wall) {
    // Walls that are not translucent have no table and give 0.
    if (!wall || wall > Lab_wall_count || !Wall_colour_table_handles[wall - 1]) return 0;
    const uint32_t block = MEM_GetPointer(Wall_colour_table_handles[wall - 1]);
    return block ? aligned_256(block) : 0;
}
