// Lab data: state, loading, freeing and the post-load scaling; see lab_data.h.
#include "src/map/lab_data.h"

#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/data_loaders.h"
#include "src/game_errors.h"
#include "src/map/claimed_block.h"
#include "src/map/lab_prep.h"
#include "src/map/map.h"
#include "zk/mem.h"

// Loads the lab data of the current map, checks its sections and passes them to the 3D graphics
// preparation. read_lab_sections copies the records into fixed tables and keeps offsets from the
// start of the block, which Load_lab_data turns into addresses by adding the block's base.
// Adjust_lab_data rescales the object group coordinates inside the block itself. A load that fails
// returns 0 and leaves the handles it got in the globals, where Free_lab_data finds them.
const char Lab_source_name[] = "src\\map\\3d_prep";

uint32_t Lab_data_handle = 0;
uint16_t Lab_object_group_count = 0;
uint16_t Lab_floor_count = 0;
uint16_t Lab_object_count = 0;
uint16_t Lab_wall_count = 0;
uint32_t Lab_wall_offsets = 0;
uint32_t Lab_wall_offset_table[LAB_MAX_WALLS];
uint32_t Lab_shade_tables_handle = 0;
uint32_t Lab_background_handle = 0;
uint32_t Lab_overlay_handles[LAB_MAX_WALLS][LAB_MAX_OVERLAYS];
uint16_t square_size_3d = 0;
LabRecords Lab_records;

FileType Floor_buffer_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
FileType Texture_buffer_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
FileType Shade_table_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};
FileType Wall_shade_table_type = {0, 0xFF, 0, MEM_FILETYPE_KILL_AT_FREE, 0};

namespace {

const char kFloorBuffer[] = "Floor buffer";
const char kTextureBuffer[] = "Texture buffer";
const char kShadeTable[] = "Shade table";
const char kWallShadeTable[] = "Wall shade table";

void reset_lab_state() {
    // Forgets the handles without freeing them, so the blocks must be freed before this runs.
    Lab_data_handle = Lab_shade_tables_handle = Lab_background_handle = 0;
    Lab_object_group_count = Lab_floor_count = Lab_object_count = Lab_wall_count = 0;
    Lab_wall_offsets = 0;
    std::memset(Lab_wall_offset_table, 0, sizeof Lab_wall_offset_table);
    std::memset(Lab_overlay_handles, 0, sizeof Lab_overlay_handles);
    std::memset(&Lab_records, 0, sizeof Lab_records);
    Reset_3D_graphics_state();
}

// The u16 count at `at`: a cut section is error 4, a count above the
// table's capacity the given error, both at the section's line.
bool read_count(const ClaimedBlock& lab, uint32_t at, uint16_t limit, uint16_t error, uint16_t line, uint16_t* count) {
    if (!lab.has(at, 2)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, line, Lab_source_name);
        return false;
    }
    *count = lab.u16(at);
    if (*count <= limit) return true;
    Push_game_error(error, line, Lab_source_name);
    return false;
}

// Step 4 and 5: the counts, the limits and the records, each section read
// only inside the block. 1, or 0 after an error entry.
uint16_t read_lab_sections(const ClaimedBlock& lab) {
    if (!lab.has(0, LAB_HEADER_SIZE)) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_LAB_FILE, Lab_source_name);
        return 0;
    }
    std::memcpy(&Lab_records.header, lab.bytes, sizeof(LabHeader));
    const uint32_t groups = Lab_records.header.object_group_count;
    // The group count has no limit of its own, but reading the next count at this offset fails
    // unless all groups lie inside the block.
    uint32_t at = LAB_HEADER_SIZE + LAB_OBJECT_GROUP_SIZE * groups;
    uint16_t floors, objects, walls;
    if (!read_count(lab, at, LAB_MAX_FLOORS, LAB_ERR_TOO_MANY_FLOORS, LAB_LINE_TOO_MANY_FLOORS, &floors)) return 0;
    Lab_records.floors_offset = at + 2;
    at += 2 + LAB_FLOOR_SIZE * floors;
    if (!read_count(lab, at, LAB_MAX_OBJECTS, LAB_ERR_TOO_MANY_OBJECTS, LAB_LINE_TOO_MANY_OBJECTS, &objects)) return 0;
    Lab_records.objects_offset = at + 2;
    at += 2 + LAB_OBJECT_SIZE * objects;
    if (!read_count(lab, at, LAB_MAX_WALLS, LAB_ERR_TOO_MANY_WALLS, LAB_LINE_TOO_MANY_WALLS, &walls)) return 0;
    at += 2;
    for (uint16_t w = 0; w < walls; w++) {
        // Walls vary in length, with their overlay count at byte 14. Past the end of the block u16
        // gives 0, and the check below then rejects the wall.
        const uint32_t length = LAB_WALL_SIZE + LAB_WALL_OVERLAY_SIZE * uint32_t(lab.u16(at + 14));
        if (!lab.has(at, LAB_WALL_SIZE) || !lab.has(at, length)) {
            Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_TOO_MANY_WALLS, Lab_source_name);
            return 0;
        }
        LabWall& wall = Lab_records.walls[w];
        std::memcpy(&wall, lab.bytes + at, sizeof wall);
        // Overlays past the eighth are not kept: the tables hold eight.
        const uint16_t kept = wall.overlay_count < LAB_MAX_OVERLAYS ? wall.overlay_count : LAB_MAX_OVERLAYS;
        std::memcpy(Lab_records.overlays[w], lab.bytes + at + LAB_WALL_SIZE, kept * sizeof(LabOverlay));
        Lab_records.overlay_counts[w] = uint8_t(kept);
        Lab_wall_offset_table[w] = at;
        // Steps over all overlays in the data, also those not kept: a wall with ten has eight
        // copied, but the next wall starts after the tenth.
        at += length;
    }
    // No further bounds check is needed: each section was followed by a count that could be read,
    // so it lies wholly inside the block, and the counts are within the table sizes.
    std::memcpy(Lab_records.floors, lab.bytes + Lab_records.floors_offset, floors * sizeof(LabFloor));
    std::memcpy(Lab_records.objects, lab.bytes + Lab_records.objects_offset, objects * sizeof(LabObject));
    // Published only after every section passed, so a failure part way leaves the old counts in
    // place.
    Lab_object_group_count = uint16_t(groups);
    Lab_floor_count = floors;
    Lab_object_count = objects;
    Lab_wall_count = walls;
    Lab_wall_offsets = Game_ToGame(Lab_wall_offset_table);
    return 1;
}

// Step 8: the background picture. A missing one is no error and neither is
// one shorter than its own size says: the view is then drawn without it.
void load_background() {
    const uint16_t number = Lab_records.header.background;
    if (!number) return;
    Lab_background_handle = Load_subfile(14, number);
    if (!Lab_background_handle) return;
    bool whole;
    {
        // The inner scope ends the claim before the block may be freed below. The size test wants
        // 6 header bytes plus width x height: a 360 x 192 picture needs 6 + 69120 bytes.
        const ClaimedBlock picture(Lab_background_handle);
        whole = picture.has(0, 6) &&
                picture.has(6, uint32_t(picture.u16(0)) * picture.u16(2));
    }
    if (whole) return;
    MEM_FreeMemory(Lab_background_handle);
    Lab_background_handle = 0;
}

}  // namespace

void Init_lab_file_types() {
    // Names and movers are filled in at run time because they are game addresses and routine ids.
    // This must come before any allocation with these types.
    Floor_buffer_type.name = Game_ToGame(kFloorBuffer);
    Texture_buffer_type.mover = Game_RoutineId(&MEM_DefaultMover);
    Texture_buffer_type.name = Game_ToGame(kTextureBuffer);
    Shade_table_type.mover = Game_RoutineId(&Move_aligned_block);
    Shade_table_type.name = Game_ToGame(kShadeTable);
    Wall_shade_table_type.mover = Game_RoutineId(&Move_aligned_block);
    Wall_shade_table_type.name = Game_ToGame(kWallShadeTable);
}

void Adjust_lab_data(uint32_t data, uint32_t handle, uint32_t) {
    const uint32_t size = MEM_GetBlockSize(handle);
    auto* lab = static_cast<uint8_t*>(Game_ToHostChecked(data, size));
    if (!lab || size < LAB_HEADER_SIZE) return;
    const uint16_t exponent = Game_ReadU16(lab + LAB_SCALE_EXPONENT_OFFSET);
    // Exponent 9 is the scale the rest works in, so such data stays untouched. The exponent in the
    // block is not rewritten after scaling: a second run over the same block would scale it again.
    if (exponent == 9) return;
    const uint32_t groups = Game_ReadU16(lab + LAB_OBJECT_GROUPS_OFFSET);
    for (uint32_t g = 0; g < groups; g++) {
        const uint32_t at = LAB_HEADER_SIZE + g * LAB_OBJECT_GROUP_SIZE;
        // A group cut off by the end of the block stops the loop; the groups before it stay
        // scaled.
        if (at + LAB_OBJECT_GROUP_SIZE > size) break;
        for (uint32_t v = 0; v < 8 * 3; v++) {
            // Skips the group's first word, then walks eight entries of three words. For v = 7
            // that is entry 2, word 1.
            uint8_t* p = lab + at + 2 + (v / 3) * sizeof(LabGroupEntry) + (v % 3) * 2;
            const int32_t value = int16_t(Game_ReadU16(p));
            int32_t scaled;
            if (exponent < 9) {
                // Exponent 7 gives shift 2, a division by 4: 100 becomes 25 and -7 becomes -1,
                // where a right shift would give -2.
                const uint32_t shift = 9u - exponent;
                // Truncating toward zero, as a signed division does.
                scaled = shift >= 16 ? 0 : value / (int32_t(1) << shift);
            } else {
                // Exponent 10 doubles the value. From shift 16 on, nothing would remain in the 16
                // bits stored, and the test also keeps the shift count below the width of the
                // type.
                const uint32_t shift = exponent - 9u;
                scaled = shift >= 16 ? 0 : int32_t(uint32_t(value) << shift);
            }
            Game_WriteU16(p, uint16_t(scaled));
        }
    }
}

uint16_t Load_lab_data() {
    Init_lab_file_types();
    // Marks the shading as stale before any of the data behind it is replaced.
    shading_valid = 0;
    uint16_t number = 0;
    {
        const ClaimedBlock map(MapInfo.data_handle);
        // Byte 6 of the map data is the lab data number; it reads as 0 when the map block cannot
        // be claimed.
        number = map.u8(6);
    }
    Lab_data_handle = Load_subfile(8, number);
    if (!Lab_data_handle) {
        Push_game_error(GAME_ERR_FILE_ACCESS, LAB_LINE_LAB_FILE, Lab_source_name);
        return 0;
    }
    // Held until the function returns, so the address in base stays valid through the preparation
    // calls below.
    const ClaimedBlock lab(Lab_data_handle);
    if (!read_lab_sections(lab)) return 0;
    Lab_shade_tables_handle = MEM_Allocate(LAB_SHADE_TABLE_SIZE, 0, Game_ToGame(&Shade_table_type));
    Allocate_wall_colour_tables();
    load_background();
    const uint32_t base = MEM_GetPointer(Lab_data_handle);
    if (!Prepare_3D_floor_graphics(base, base + Lab_records.floors_offset)) return 0;
    // Without walls the offset table has no entry for this map, so 0 is passed instead of an
    // address.
    if (!Prepare_3D_textures(base + Lab_records.objects_offset,
                             Lab_wall_count ? base + Lab_wall_offset_table[0] : 0))
        return 0;
    if (!Load_wall_overlays()) return 0;
    // Needs the overlays loaded by the line before.
    Bake_static_overlays();
    Build_depth_shade_table(Lab_records.header.shading_start, Lab_records.header.shading_step);
    return 1;
}

void Free_lab_data() {
    Free_3D_graphics_buffers();
    for (auto& wall : Lab_overlay_handles)
        for (uint32_t& h : wall) {
            // Handles that were not loaded are 0 and skipped, which also covers a load that
            // stopped half way.
            if (h) MEM_FreeMemory(h);
            h = 0;
        }
    Free_wall_colour_tables();
    if (Lab_background_handle) MEM_FreeMemory(Lab_background_handle);
    if (Lab_shade_tables_handle) MEM_FreeMemory(Lab_shade_tables_handle);
    if (Lab_data_handle) MEM_FreeMemory(Lab_data_handle);
    // Comes last, because it wipes the handles the lines above still need.
    reset_lab_state();
}
