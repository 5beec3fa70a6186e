// The plug-in's scaler as it was before corners and edges were remembered by
// their pixels, for bench_xbrz to measure against (xbrz_before.cpp).
#pragma once

#include "plugins/upscale-xbrz/xbrz.h"

namespace xbrz_before {

void scale(size_t factor, const uint32_t* src, uint32_t* dst, int width, int height, xbrz::ColorFormat format,
           const xbrz::ScalerCfg& cfg, int first_line, int last_line);
double colour_distance(uint32_t a, uint32_t b);

}  // namespace xbrz_before
