// Stand-in of the 3D map's post-load routine of the lab data (Adjust_lab_data,
// declared in xftypes.h) until the 3D map lands: it changes nothing and lets
// tests see that, when and with what the loaders called it.
#pragma once

#include <cstdint>

struct LabAdjustStandin {
    uint32_t calls;
    uint32_t last_data;       // game address of the loaded bytes
    uint32_t last_handle;
    uint32_t last_file_type;  // game address of the file-type record
    uint32_t last_claims;     // claim count of the handle during the call
    // When set, called with the same arguments at the end of every call.
    void (*hook)(uint32_t data, uint32_t handle, uint32_t file_type);
};
extern LabAdjustStandin Lab_adjust_standin;
