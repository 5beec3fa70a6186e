// Stand-in of Adjust_lab_data; see map3d_lab_adjust.h.
#include "src/standins/map3d_lab_adjust.h"

#include "src/xftypes.h"
#include "zk/mem.h"

// Records the arguments of a call and the handle's claim count in one global, then runs the
// optional hook, so a test can look at the state in mid-call.
LabAdjustStandin Lab_adjust_standin;

void Adjust_lab_data(uint32_t data, uint32_t handle, uint32_t file_type) {
    Lab_adjust_standin.calls++;
    Lab_adjust_standin.last_data = data;
    Lab_adjust_standin.last_handle = handle;
    Lab_adjust_standin.last_file_type = file_type;
    MemoryHandle* record = MEM_HandleRecord(handle);
    // A handle without a record counts as 0 claims.
    Lab_adjust_standin.last_claims = record ? record->claims : 0;
    if (Lab_adjust_standin.hook) Lab_adjust_standin.hook(data, handle, file_type);
}
