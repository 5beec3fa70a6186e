// upscale-xbrz: the scaler plug-in over the project's own xBRZ scaler, with
// its fixed tuning and the RGB colour form (the top byte carries no colour).
#include <climits>
#include <cstdint>

#include "plugins/scaler_plugin.h"
#include "plugins/upscale-xbrz/xbrz.h"

#define XBRZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const xbrz::ScalerCfg kConfig{30.0f, 4.0f, 3.6f, 2.4f};

void scale(int factor, const uint32_t* src, uint32_t* dst, int width, int height, int first_line, int last_line) {
    // A negative factor widens to a huge one, which the scaler refuses.
    xbrz::scale(size_t(factor), src, dst, width, height, xbrz::ColorFormat::RGB, kConfig, first_line, last_line);
}

int get_maximum_scale_factor() { return xbrz::SCALE_FACTOR_MAX; }

void shutdown_plugin() {}

}  // namespace

XBRZ_EXPORT int initialize_scaler_plugin(scaler_plugin_functions* functions) {
    if (!functions) return -2;
    // One scale on the loading thread before any worker calls scale.
    static const uint32_t zero[8 * 8] = {};
    uint32_t scratch[16 * 16];
    xbrz::scale(2, zero, scratch, 8, 8, xbrz::ColorFormat::RGB, kConfig, 0, INT_MAX);
    functions->scale = scale;
    functions->get_maximum_scale_factor = get_maximum_scale_factor;
    functions->shutdown_plugin = shutdown_plugin;
    return 0;
}
