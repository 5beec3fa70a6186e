// Helpers of the scaler tests: the upscale-hq plug-in loaded from the build
// folder, pictures, and ffmpeg's hqx filter as the reference.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugins/scaler_plugin.h"
#include "support/build_paths.h"

namespace hq_test {

using Picture = std::vector<uint32_t>;

// The plug-in's function table, or null slots when it cannot be loaded.
inline const scaler_plugin_functions& plugin() {
    static scaler_plugin_functions fns = [] {
        scaler_plugin_functions f{};
        void* h = dlopen(kx_build::path("/upscale-hq.so").c_str(), RTLD_NOW);
        if (!h) return f;
        auto init = reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY));
        if (init) init(&f);
        return f;
    }();
    return fns;
}

inline Picture scale_whole(int n, const Picture& src, int w, int h) {
    Picture out(size_t(w) * h * n * n, 0xDEADBEEF);
    plugin().scale(n, src.data(), out.data(), w, h, 0, h);
    return out;
}

inline bool have_ffmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// ffmpeg's hqx of a picture (native 32-bit pixels, alpha in the top byte);
// empty when ffmpeg fails.
inline Picture ffmpeg_hqx(int n, const Picture& src, int w, int h) {
    char dir[] = "/tmp/kxhqx.XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string in = std::string(dir) + "/in.raw", out = std::string(dir) + "/out.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(src.data()), src.size() * 4);
    const std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(w) + "x" +
                            std::to_string(h) + " -i " + in + " -vf hqx=" + std::to_string(n) +
                            " -f rawvideo -pix_fmt bgra " + out;
    Picture result;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        result.resize(size_t(w) * h * n * n);
        f.read(reinterpret_cast<char*>(result.data()), result.size() * 4);
        if (!f) result.clear();
    }
    std::filesystem::remove_all(dir);
    return result;
}

// The published YUV difference test and the plug-in's integer-key test.
inline bool differ_published(uint32_t a, uint32_t b) {
    auto yuv = [](uint32_t c, int* y, int* u, int* v) {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        *y = (299 * r + 587 * g + 114 * bl) / 1000;
        *u = (-169 * r - 331 * g + 500 * bl) / 1000 + 128;
        *v = (500 * r - 419 * g - 81 * bl) / 1000 + 128;
    };
    int y1, u1, v1, y2, u2, v2;
    yuv(a, &y1, &u1, &v1);
    yuv(b, &y2, &u2, &v2);
    return std::abs(y1 - y2) > 48 || std::abs(u1 - u2) > 7 || std::abs(v1 - v2) > 6;
}
inline bool differ_key(uint32_t a, uint32_t b) {
    auto key = [](uint32_t c, int* y, int* u, int* v) {
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        *y = (r + g + bl) >> 2;
        *u = 128 + ((r - bl) >> 2);
        *v = 128 + ((2 * g - r - bl) >> 3);
    };
    int y1, u1, v1, y2, u2, v2;
    key(a, &y1, &u1, &v1);
    key(b, &y2, &u2, &v2);
    return std::abs(y1 - y2) > 48 || std::abs(u1 - u2) > 7 || std::abs(v1 - v2) > 6;
}

// Colours whose every pair both tests decide alike, so that pictures of them
// must scale exactly as the reference scales them.
inline std::vector<uint32_t> agreeing_palette(std::mt19937& rng, size_t count) {
    std::vector<uint32_t> pal;
    for (int tries = 0; tries < 200000 && pal.size() < count; tries++) {
        // Clustered colours, so that many pairs lie near the thresholds.
        const uint32_t base = pal.empty() ? 0x808080u : pal[rng() % pal.size()];
        uint32_t c = 0;
        for (int s = 0; s < 24; s += 8) {
            const int v = int((base >> s) & 255) + int(rng() % 121) - 60;
            c |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << s;
        }
        bool ok = true;
        for (uint32_t p : pal) ok = ok && differ_published(c, p) == differ_key(c, p);
        if (ok) pal.push_back(c);
    }
    return pal;
}

inline Picture random_picture(std::mt19937& rng, const std::vector<uint32_t>& pal, int w, int h, bool alpha) {
    Picture p(size_t(w) * h);
    // Runs of one colour make edges and flat areas, not only noise.
    uint32_t c = pal[0];
    for (auto& px : p) {
        if (rng() % 3 == 0) c = pal[rng() % pal.size()];
        px = c | (alpha ? (rng() % 256) << 24 : 0xFF000000u);
    }
    return p;
}

}  // namespace hq_test
