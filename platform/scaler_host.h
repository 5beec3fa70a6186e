// Scaler plug-in host: loads the scaler plug-in chosen by
// Display_AdvancedScaler (hqx: upscale-hq.so, xbrz: upscale-xbrz.so, from the
// program's own directory), keeps up to seven "scaler" worker threads and
// scales each picture in horizontal bands: n workers take the first n bands of
// (height + n) / (n + 1) lines, the calling thread the rest.
#pragma once

#include <cstdint>

// 0 ready (also when already started), 1 choice other than hqx and xbrz,
// 2 file not loaded, 3 entry missing, 4 entry failed.
int ScalerPlugin_Startup();
// Scales a whole width by height picture of 32-bit pixels; nothing before a
// successful start. Returns once every band is done.
void ScalerPlugin_scale(int factor, const uint32_t* source, uint32_t* target, int width, int height,
                        int use_workers);
int ScalerPlugin_get_maximum_scale_factor();  // 0 when not started
void ScalerPlugin_Shutdown();                 // nothing when not started

// Workers for Display_ExtraScalerThreads (-1 automatic, by the CPU count).
int ScalerPlugin_WorkerCount(int configured, int cpus);
// Lines [*first, *last) of band i of n + 1 (n workers) for a picture of height
// lines; the last band (i = n) is the caller's and may be shorter or empty.
void ScalerPlugin_Band(int height, int n, int i, int* first, int* last);
// Number of workers made by the last successful start.
int ScalerPlugin_Workers();

// Folder the plug-ins are loaded from; null (the default) means the folder of
// the running program. Tests point it at the build folder.
extern const char* ScalerPlugin_Directory;
