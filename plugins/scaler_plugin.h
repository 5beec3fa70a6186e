// Scaler plug-in interface, shared by the host (platform/scaler_host.cpp) and
// the scaler plug-ins (upscale-hq, upscale-xbrz).
//
// A plug-in exports one C function, initialize_scaler_plugin, which fills the
// function table below (in this slot order) and returns 0, or -2 for a null
// table. Pictures are 32-bit pixels (bits 16-23 red, 8-15 green, 0-7 blue,
// 24-31 no colour), rows stored without gaps: the source is width by height,
// the destination width*factor by height*factor.
//
// scale() handles the source rows first_line .. last_line-1 (limited to
// 0 .. height) and writes only their destination rows; it reads the rows just
// above and below as neighbours, so disjoint bands of one picture may run on
// several threads at once into the same destination.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct scaler_plugin_functions {
    void (*scale)(int factor, const uint32_t* src, uint32_t* dst, int width, int height, int first_line,
                  int last_line);
    int (*get_maximum_scale_factor)(void);
    void (*shutdown_plugin)(void);
} scaler_plugin_functions;

typedef int (*initialize_scaler_plugin_type)(scaler_plugin_functions* functions);

#define SCALER_PLUGIN_ENTRY "initialize_scaler_plugin"

#ifdef __cplusplus
}
#endif
