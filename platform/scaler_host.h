// Scaler plug-in host: loads the scaler plug-in chosen by
// Display_AdvancedScaler and scales pictures in bands on worker threads.
#pragma once

#include <cstdint>

// 0 ready (also when already started), 1 choice other than hqx and xbrz,
// 2 file not loaded, 3 entry missing, 4 entry failed.
int ScalerPlugin_Startup();
// Scales a whole width by height picture of 32-bit pixels; nothing before a
// successful start.
void ScalerPlugin_scale(int factor, const uint32_t* source, uint32_t* target, int width, int height,
                        int use_workers);
int ScalerPlugin_get_maximum_scale_factor();  // 0 when not started
void ScalerPlugin_Shutdown();                 // nothing when not started
