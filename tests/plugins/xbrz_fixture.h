// Helpers of the xBRZ tests and benchmark: the upscale-xbrz plug-in loaded
// from the build folder, test pictures, Debian's xbrzscale as an independent
// reference (PNG files through ImageMagick), and agreement figures.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugins/scaler_plugin.h"
#include "support/build_paths.h"

namespace xbrz_test {

using Picture = std::vector<uint32_t>;

// The plug-in's function table, or null slots when it cannot be loaded.
inline const scaler_plugin_functions& plugin() {
    static scaler_plugin_functions fns = [] {
        scaler_plugin_functions f{};
        void* h = dlopen(kx_build::path("/upscale-xbrz.so").c_str(), RTLD_NOW);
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

// A 360 by 240 screen as the game draws them: a tiled floor, walls with
// slanted edges, round shaded objects, thin lines of several slopes, a framed
// text panel with glyph-like strokes and a few single pixels; 32 opaque colours.
inline Picture game_screen() {
    constexpr int W = 360, H = 240;
    std::mt19937 rng(360240);
    uint32_t pal[32];
    for (int i = 0; i < 32; i++) {  // a few ramps of related colours
        const int ramp = i / 8, step = i % 8;
        const uint32_t base[4] = {0x3A2A1A, 0x204860, 0x506030, 0x704070};
        auto ch = [&](int s) { return std::min(255, int((base[ramp] >> s) & 255) + step * 22); };
        pal[i] = 0xFF000000u | uint32_t(ch(16)) << 16 | uint32_t(ch(8)) << 8 | uint32_t(ch(0));
    }
    Picture p(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const bool joint = (y % 16 == 0) || ((x + (y / 16 % 2) * 8) % 16 == 0);
            p[y * W + x] = pal[joint ? 1 : 3 + (x / 16 + y / 16) % 2];
        }
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < W && y >= 0 && y < H) p[y * W + x] = c;
    };
    // Walls with slanted tops (perspective edges of several slopes).
    for (int x = 0; x < 120; x++)
        for (int y = 20 + x / 3; y < 140 - x / 2; y++) put(x, y, pal[8 + (x / 20) % 3]);
    for (int x = 240; x < 360; x++)
        for (int y = 20 + (359 - x) / 3; y < 140 - (359 - x) / 2; y++) put(x, y, pal[9 + (x / 20) % 3]);
    // Round shaded objects.
    const struct { int cx, cy, r, ramp; } balls[] = {{180, 70, 28, 16}, {150, 150, 12, 24}, {215, 160, 7, 16}};
    for (auto b : balls)
        for (int y = -b.r; y <= b.r; y++)
            for (int x = -b.r; x <= b.r; x++) {
                const int d2 = x * x + y * y;
                if (d2 > b.r * b.r) continue;
                const int shade = std::clamp(7 - (x + y + b.r) * 7 / (2 * b.r + 1), 0, 7);
                put(b.cx + x, b.cy + y, pal[b.ramp + shade]);
            }
    // Thin lines of slopes 1, 1/2, 2, 1/3.
    for (int t = 0; t < 60; t++) {
        put(130 + t, 100 + t, pal[31]);
        put(130 + t, 130 + t / 2, pal[15]);
        put(250 - t / 2, 150 + t, pal[23]);
        put(20 + t, 160 + t / 3, pal[31]);
    }
    // A text panel: frame, fill and glyph-like strokes.
    for (int y = 190; y < 236; y++)
        for (int x = 10; x < 350; x++)
            put(x, y, (y == 190 || y == 235 || x == 10 || x == 349) ? pal[7] : pal[0]);
    for (int gx = 16; gx + 6 < 344; gx += 7)
        for (int line = 0; line < 4; line++) {
            const int gy = 195 + line * 10;
            const uint32_t bits = rng();
            for (int i = 0; i < 5 * 7; i++)
                if ((bits >> (i % 32)) & 1 && (i % 5 == 0 || i / 5 == 3 || rng() % 4 == 0)) put(gx + i % 5, gy + i / 5, pal[6]);
        }
    for (int i = 0; i < 40; i++) put(int(rng() % W), int(rng() % 180), pal[rng() % 32]);
    return p;
}

// Small synthetic patterns: a checkerboard, diagonals of several slopes, a
// filled circle, stripes and single pixels on a flat ground.
inline Picture synthetic_patterns(int* w, int* h) {
    *w = 64;
    *h = 48;
    Picture p(size_t(*w) * *h, 0xFF203040u);
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < *w && y >= 0 && y < *h) p[size_t(y) * *w + x] = c;
    };
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) put(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    for (int t = 0; t < 20; t++) {
        put(16 + t, t, 0xFFF0F000u);
        put(40 + t, t / 2, 0xFF00F0F0u);
        put(40 + t / 2, 14 + t, 0xFFF000F0u);
    }
    for (int y = -9; y <= 9; y++)
        for (int x = -9; x <= 9; x++)
            if (x * x + y * y <= 81) put(14 + x, 34 + y, 0xFFE08020u);
    for (int y = 26; y < 46; y++)
        for (int x = 30; x < 62; x++) put(x, y, (y / 3) % 2 ? 0xFF80C040u : 0xFF405020u);
    for (int i = 0; i < 6; i++) put(2 + i * 5, 46 - i % 2, 0xFFFFFFFFu);
    return p;
}

// Textured surfaces as lit 3D walls and shaded figures give, 720 by 480: a
// palette of 8 hue bands of 32 shades; each 90 by 80 block takes one band,
// each pixel a shade from a smooth pattern plus noise (about 190 colours).
inline Picture textured_picture(int* w, int* h) {
    *w = 720;
    *h = 480;
    std::mt19937 rng(720480);
    const uint32_t hues[8] = {0xC08040, 0x4080C0, 0x80C040, 0xC04080, 0x60A0A0, 0xA0A060, 0x9070C0, 0xC0C0C0};
    uint32_t pal[8][32];
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 32; s++) {
            auto ch = [&](int shift) { return std::min(255u, ((hues[b] >> shift) & 255) * uint32_t(s + 8) / 32); };
            pal[b][s] = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
        }
    Picture p(size_t(*w) * *h);
    for (int y = 0; y < *h; y++)
        for (int x = 0; x < *w; x++) {
            const int band = (x / 90 + 3 * (y / 80)) % 8;
            const double smooth = 16 + 6 * std::sin(x * 0.05 + y * 0.02) + 4 * std::cos(y * 0.09 - x * 0.03);
            const int shade = std::clamp(int(smooth) + int(rng() % 5) - 2, 0, 31);
            p[size_t(y) * *w + x] = pal[band][shade];
        }
    return p;
}

inline Picture nearest(int n, const Picture& src, int w, int h) {
    Picture out(size_t(w) * h * n * n);
    for (int y = 0; y < h * n; y++)
        for (int x = 0; x < w * n; x++) out[size_t(y) * w * n + x] = src[size_t(y / n) * w + x / n];
    return out;
}

inline bool have_xbrzscale() {
    return std::system("command -v xbrzscale > /dev/null 2>&1 && command -v convert > /dev/null 2>&1") == 0;
}

// Runs `xbrzscale FACTOR in.png out.png` in a temporary folder; the pictures
// cross as 8-bit RGBA PNG files made and read by ImageMagick. Empty on failure.
inline Picture xbrzscale(int n, const Picture& src, int w, int h) {
    char dir[] = "/tmp/kxxbrz.XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string d = dir;
    std::vector<uint8_t> rgba(src.size() * 4);
    for (size_t i = 0; i < src.size(); i++) {
        rgba[i * 4 + 0] = uint8_t(src[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(src[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(src[i]);
        rgba[i * 4 + 3] = uint8_t(src[i] >> 24);
    }
    std::ofstream(d + "/in.rgba", std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), rgba.size());
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string cmd = "cd " + d + " && convert -size " + size + " -depth 8 rgba:in.rgba PNG32:in.png && " +
                            "xbrzscale " + std::to_string(n) + " in.png out.png > /dev/null 2>&1 && " +
                            "convert out.png -depth 8 rgba:out.rgba";
    Picture result;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(d + "/out.rgba", std::ios::binary);
        std::vector<uint8_t> bytes(size_t(w) * h * n * n * 4);
        f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        if (f && f.peek() == EOF) {
            result.resize(bytes.size() / 4);
            for (size_t i = 0; i < result.size(); i++)
                result[i] = uint32_t(bytes[i * 4 + 3]) << 24 | uint32_t(bytes[i * 4]) << 16 |
                            uint32_t(bytes[i * 4 + 1]) << 8 | bytes[i * 4 + 2];
        }
    }
    std::filesystem::remove_all(d);
    return result;
}

// Agreement of two pictures in their colour channels.
struct Agreement {
    double identical;  // share of pixels with equal colours, 0..1
    double psnr;       // dB over the three channels; 99 for equal pictures
};

inline Agreement agreement(const Picture& a, const Picture& b) {
    size_t same = 0;
    double sq = 0;
    for (size_t i = 0; i < a.size(); i++) {
        same += (a[i] & 0xFFFFFF) == (b[i] & 0xFFFFFF);
        for (int s = 0; s < 24; s += 8) {
            const double d = double((a[i] >> s) & 255) - double((b[i] >> s) & 255);
            sq += d * d;
        }
    }
    const double mse = sq / (3.0 * double(a.size()));
    return {double(same) / double(a.size()), mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse)};
}

}  // namespace xbrz_test
