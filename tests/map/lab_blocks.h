// What the lab tests and the lab fuzzer count of the memory manager's blocks.
#pragma once

#include "platform/gamemem.h"
#include "src/map/lab_data.h"
#include "zk/mem.h"

namespace lab_test {

// Blocks of one memory type.
inline int blocks_of(const FileType& type) {
    int n = 0;
    for (const MemoryHandle& h : MEM_Handles) n += h.block != 0 && h.file_type == Game_ToGame(&type);
    return n;
}

// Blocks of the four memory types of the 3D graphics.
inline int blocks_of_3d_types() {
    return blocks_of(Floor_buffer_type) + blocks_of(Texture_buffer_type) + blocks_of(Shade_table_type) +
           blocks_of(Wall_shade_table_type);
}

}  // namespace lab_test
