// What the lab loader and the preparation of its graphics share: the lab's
// records as they were checked at load (so that the lookups and the
// per-frame overlay update read no lab bytes), and the resets.
#pragma once

#include <cstdint>

#include "src/map/lab_data.h"

struct LabRecords {
    LabHeader header;
    uint32_t floors_offset;   // of the first floor record in the lab data
    uint32_t objects_offset;  // of the first object record
    LabFloor floors[LAB_MAX_FLOORS];
    LabObject objects[LAB_MAX_OBJECTS];
    LabWall walls[LAB_MAX_WALLS];
    LabOverlay overlays[LAB_MAX_WALLS][LAB_MAX_OVERLAYS];
    uint8_t overlay_counts[LAB_MAX_WALLS];  // at most 8
};
extern LabRecords Lab_records;

// Frame counts as the tables hold them: at most 8.
inline uint16_t Lab_frames(uint8_t count) { return count < LAB_MAX_FRAMES ? count : LAB_MAX_FRAMES; }

// Empties the texture list, the slot tables and the buffer tables.
void Reset_3D_graphics_state();
// Frees every Floor buffer and Texture buffer counted.
void Free_3D_graphics_buffers();
// The host address of a placed texture entry's first byte (buffer address
// + offset), or null for an entry that is not placed.
uint8_t* Texture_entry_pixels(uint32_t entry);
