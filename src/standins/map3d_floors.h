// STAND-IN of the 3D map's prepared floor textures, until the 3D map lands:
// per floor of the lab data eight frame entries {u16 byte offset of the
// frame's pixels, u32 memory handle of the texture block}. A frame's 64 x 64
// pixels start at ((block address + 256) rounded down to a multiple of 256)
// + offset, in rows 256 bytes apart. The 3D map fills the table when it
// prepares its graphics; the stand-in module prepares none (tests do).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FloorTextureFrame {
    uint16_t offset;
    uint32_t handle;
};
#pragma pack(pop)
static_assert(sizeof(FloorTextureFrame) == 6);
static_assert(offsetof(FloorTextureFrame, handle) == 2);

constexpr int FLOOR_TEXTURE_FRAMES = 8;
constexpr uint32_t FLOOR_TEXTURE_ROW = 256;
constexpr uint32_t FLOOR_TEXTURE_SIZE = 64;

// Game address of Floor_texture_count x 8 frame entries, floor by floor
// (0: none prepared).
extern uint32_t Floor_textures;
extern uint16_t Floor_texture_count;
