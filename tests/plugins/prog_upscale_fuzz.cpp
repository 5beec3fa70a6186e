// Seeded fuzzer of the scaler plug-in and the screenshot writer.
//
//   prog_upscale_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Rounds of three kinds:
//  - upscale-hq on random pictures (any pixel values, widths 1..400, any
//    factor) in random bands: every band writes only its own rows, the bands
//    join to the whole picture, and nothing is written outside the buffer
//    (guard words after it; a sanitizer build checks the rest);
//  - screenshots of random pages with damaged overlay records in every format
//    and output kind: the capture and the file stay in bounds;
//  - automatic names over a directory of random file names: the name given
//    never exists yet, and none is given only once four digits are used up.
// A violation prints the seed and round and exits with 1.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/display_flip.h"
#include "platform/screenshot.h"
#include "plugins/scaler_plugin.h"
#include "support/fuzz_crash_report.h"

namespace {

namespace fs = std::filesystem;

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
scaler_plugin_functions g_fn;
uint64_t g_counts[3];

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void violation(const char* what) {
    std::fprintf(stderr, "violation: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    std::exit(1);
}

constexpr uint32_t GUARD = 0xA5C3E1F7u, UNSET = 0x5A5A5A5Au;

void scale_round() {
    const int w = 1 + int(rnd(4) == 0 ? rnd(400) : rnd(40)), h = 1 + int(rnd(30));
    const int factor = int(rnd(8)) - 1;
    std::vector<uint32_t> src(size_t(w) * h);
    const uint32_t pal[4] = {uint32_t(g_rng()), uint32_t(g_rng()), uint32_t(g_rng()), uint32_t(g_rng())};
    const bool noise = rnd(2);
    for (auto& p : src) p = noise ? uint32_t(g_rng()) : pal[rnd(4)];
    const int n = factor < 1 ? 1 : factor;
    const size_t out_n = size_t(w) * h * n * n;
    std::vector<uint32_t> whole(out_n + 16, UNSET), joined(out_n + 16, UNSET);
    for (size_t i = out_n; i < out_n + 16; i++) whole[i] = joined[i] = GUARD;
    g_fn.scale(factor, src.data(), whole.data(), w, h, -int(rnd(3)), h + int(rnd(3)));
    int y = 0;
    while (y < h) {
        const int next = std::min(h, y + 1 + int(rnd(8)));
        g_fn.scale(factor, src.data(), joined.data(), w, h, y, next);
        if (factor >= 1 && factor <= 4)
            for (size_t i = size_t(next) * n * w * n; i < out_n; i++)
                if (joined[i] != UNSET) violation("a band wrote below its rows");
        y = next;
    }
    for (size_t i = out_n; i < out_n + 16; i++)
        if (whole[i] != GUARD || joined[i] != GUARD) violation("write past the destination");
    if (whole != joined) {
        std::fprintf(stderr, "factor %d, %d by %d\n", factor, w, h);
        violation("bands differ from the whole picture");
    }
    if (factor < 1 || factor > 4)
        for (size_t i = 0; i < out_n; i++)
            if (whole[i] != UNSET) violation("a factor outside 1..4 wrote");
    g_counts[0]++;
}

void screenshot_round() {
    std::vector<uint8_t> page(360 * 240);
    for (auto& b : page) b = uint8_t(rnd(4) ? rnd(24) : g_rng());
    uint32_t palette[256], opaque[256];
    for (int i = 0; i < 256; i++) {
        palette[i] = uint32_t(g_rng()) & 0xFFFFFF;
        opaque[i] = palette[i] | 0xFF000000u;
    }
    ScreenshotSource s;
    s.page = page.data();
    s.palette = palette;
    s.opaque = opaque;
    s.advanced = rnd(2);
    s.factor = int(rnd(9)) - 1;
    s.cpu_scaling = false;  // no plug-in behind the host here
    s.enhanced_resolution = rnd(2);
    const int f = s.advanced ? std::max(1, std::min(6, s.factor)) : 2;
    std::vector<uint8_t> draw(size_t(360 * f) * 240 * f + 800 * 480), copy(360 * 192);
    for (auto& b : draw) b = uint8_t(g_rng());
    for (auto& b : copy) b = uint8_t(rnd(3) ? 0 : g_rng());
    _overlay_info_& o = s.overlay;
    o.state = int(rnd(3)) - 1;
    o.draw_buffer = rnd(8) ? draw.data() : nullptr;
    o.copy_buffer = rnd(8) ? copy.data() : nullptr;
    auto field = [&](int lim) { return rnd(4) == 0 ? int32_t(g_rng()) : int32_t(rnd(lim + 40)) - 20; };
    o.x = field(360);
    o.y = field(192);
    o.width = field(360);
    o.height = field(192);
    if (rnd(2)) {  // markers where the flags look for them
        const int64_t row = int64_t(o.y) + o.height - 2;
        if (row >= 0 && row < 240 && o.x >= 0 && int64_t(o.x) + 9 < 360)
            for (int i = 0; i < 8; i++) page[row * 360 + o.x + 1 + i] = uint8_t(0x13 + i);
    }
    const int format = int(rnd(6));
    ScreenshotPicture pic;
    if (!Screenshot_Capture(s, format, &pic)) violation("capture failed");
    const size_t n = size_t(pic.width) * pic.height;
    if (pic.truecolour ? pic.rgb.size() != n : pic.index.size() != n) violation("picture size");
    std::vector<uint8_t> file;
    if (format != SCREENSHOT_PNG || rnd(4) == 0) {
        if (!Screenshot_Encode(format, pic, palette, &file)) violation("encode failed");
        if (format != SCREENSHOT_PNG && file.size() < n) violation("file shorter than its pixels");
    }
    g_counts[1]++;
}

// True when a screenshot of the extension numbered 9999 or more is there (in
// any case): the next number would need a fifth digit.
bool numbers_used_up(const fs::path& dir, const std::string& ext) {
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.size() < 10 + ext.size() || strncasecmp(n.c_str(), "Screenshot", 10) != 0 ||
            strcasecmp(n.c_str() + n.size() - ext.size(), ext.c_str()) != 0)
            continue;
        long long number = 0;
        for (size_t i = 10; i < n.size() && n[i] >= '0' && n[i] <= '9' && number < 10000; i++)
            number = number * 10 + (n[i] - '0');
        if (number >= 9999) return true;
    }
    return false;
}

void names_round(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    const char* exts[] = {".png", ".PNG", ".bmp", ".tga", ".lbm", "", ".png.x"};
    const int files = int(rnd(12));
    for (int i = 0; i < files; i++) {
        std::string name = rnd(2) ? "Screenshot" : "SCREENSHOT";
        if (rnd(5) == 0) name = "Screen";
        const int digits = int(rnd(12));
        for (int d = 0; d < digits; d++) name += char(rnd(10) == 0 ? 'a' + rnd(26) : '0' + rnd(10));
        name += exts[rnd(7)];
        std::ofstream(dir / name) << "x";
    }
    if (rnd(3) == 0) Screenshot_Reset();
    const char* ext = rnd(2) ? ".png" : ".bmp";
    for (int k = 0; k < 3; k++) {
        const std::string name = Screenshot_AutomaticName(ext);
        if (name.empty()) {
            if (!numbers_used_up(dir, ext)) violation("no automatic name while numbers are free");
            break;
        }
        if (fs::exists(dir / name)) violation("automatic name exists already");
        if (name.rfind("Screenshot", 0) != 0 || name.size() != 18) violation("automatic name malformed");
        std::ofstream(dir / name) << "x";
    }
    g_counts[2]++;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    fuzz_report_crashes("upscale", &g_seed, &g_round);
    g_rng.seed(g_seed);
    void* h = dlopen(KX_BUILD_DIR "/upscale-hq.so", RTLD_NOW);
    auto init = h ? reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY)) : nullptr;
    if (!init || init(&g_fn) != 0) {
        std::fprintf(stderr, "cannot load %s\n", KX_BUILD_DIR "/upscale-hq.so");
        return 2;
    }
    char tmpl[] = "/tmp/kxupfuzz.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const fs::path dir = tmpl, old = fs::current_path();
    fs::current_path(dir);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        g_round++;
        switch (rnd(3)) {
        case 0: scale_round(); break;
        case 1: screenshot_round(); break;
        default: names_round(dir); break;
        }
    }
    fs::current_path(old);
    fs::remove_all(dir);
    std::printf("seed %llu: %llu rounds (%llu scale, %llu screenshot, %llu names), no violation\n",
                (unsigned long long)g_seed, (unsigned long long)g_round, (unsigned long long)g_counts[0],
                (unsigned long long)g_counts[1], (unsigned long long)g_counts[2]);
    return 0;
}
