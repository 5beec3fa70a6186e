// Seeded fuzzer of the upscale-xbrz plug-in.
//
//   prog_xbrz_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Each round scales a random picture (noise, or runs of a few colours with
// random top bytes; widths 1..400, heights 1..40, factors -1..8) as a whole,
// with a band reaching beyond the picture, and in random bands: the bands
// join to the whole picture and write only their own rows, factors outside
// 1..6 write nothing, nothing is written past the destination (guard words;
// a sanitizer build checks every read), and the same picture with other top
// bytes gives the same colours. A violation prints the seed and round and
// exits with 1.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "plugins/scaler_plugin.h"
#include "support/fuzz_crash_report.h"

namespace {

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
scaler_plugin_functions g_fn;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void violation(const char* what, int factor, int w, int h) {
    std::fprintf(stderr, "violation: %s (factor %d, %d by %d; seed %llu, round %llu)\n", what, factor, w, h,
                 (unsigned long long)g_seed, (unsigned long long)g_round);
    std::exit(1);
}

// The wide call's destination starts with other contents, so a pixel that no
// call writes shows as a difference.
constexpr uint32_t GUARD = 0xA5C3E1F7u, UNSET = 0x5A5A5A5Au, UNSET_WIDE = 0xC3C3C3C3u;
constexpr size_t GUARDS = 16;

void round_once() {
    const int w = 1 + int(rnd(4) == 0 ? rnd(400) : rnd(40)), h = 1 + int(rnd(40));
    const int factor = int(rnd(10)) - 1;
    std::vector<uint32_t> src(size_t(w) * h);
    uint32_t pal[5];
    for (auto& c : pal) c = uint32_t(g_rng());
    const int kind = int(rnd(3));
    for (size_t i = 0; i < src.size(); i++) {
        if (kind == 0) src[i] = uint32_t(g_rng());
        else if (kind == 1 || i == 0 || rnd(3) == 0) src[i] = pal[rnd(5)];
        else src[i] = src[i - 1];
    }
    const int n = factor >= 1 && factor <= 6 ? factor : 1;
    const size_t out_n = size_t(w) * h * n * n, row = size_t(w) * n * n;
    auto buffer = [&](uint32_t fill = UNSET) {
        std::vector<uint32_t> b(out_n + GUARDS, fill);
        std::fill(b.begin() + out_n, b.end(), GUARD);
        return b;
    };
    std::vector<uint32_t> whole = buffer(), joined = buffer(), wide = buffer(UNSET_WIDE), other = buffer();
    g_fn.scale(factor, src.data(), whole.data(), w, h, 0, h);
    g_fn.scale(factor, src.data(), wide.data(), w, h, -int(rnd(5)), h + int(rnd(5)));
    int y = 0;
    while (y < h) {
        const int next = std::min(h, y + 1 + int(rnd(8)));
        g_fn.scale(factor, src.data(), joined.data(), w, h, y, next);
        if (factor >= 1 && factor <= 6)
            for (size_t i = size_t(next) * row; i < out_n; i++)
                if (joined[i] != UNSET) violation("a band wrote below its rows", factor, w, h);
        y = next;
    }
    std::vector<uint32_t> retopped = src;
    for (auto& p : retopped) p = (p & 0xFFFFFF) | uint32_t(rnd(256)) << 24;
    g_fn.scale(factor, retopped.data(), other.data(), w, h, 0, h);

    for (const auto* b : {&whole, &joined, &wide, &other})
        for (size_t i = out_n; i < out_n + GUARDS; i++)
            if ((*b)[i] != GUARD) violation("write past the destination", factor, w, h);
    if (factor < 1 || factor > 6) {
        for (size_t i = 0; i < out_n; i++)
            if (whole[i] != UNSET || joined[i] != UNSET || wide[i] != UNSET_WIDE)
                violation("a factor outside 1..6 wrote", factor, w, h);
        return;
    }
    if (joined != whole) violation("bands differ from the whole picture", factor, w, h);
    for (size_t i = 0; i < out_n; i++) {
        if (wide[i] != whole[i]) violation("a pixel left unwritten or a wide band differs", factor, w, h);
        if ((whole[i] ^ other[i]) & 0xFFFFFF) violation("the top byte changed a colour", factor, w, h);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    fuzz_report_crashes("xbrz", &g_seed, &g_round);
    g_rng.seed(g_seed);
    void* h = dlopen(KX_BUILD_DIR "/upscale-xbrz.so", RTLD_NOW);
    auto init = h ? reinterpret_cast<initialize_scaler_plugin_type>(dlsym(h, SCALER_PLUGIN_ENTRY)) : nullptr;
    if (!init || init(&g_fn) != 0) {
        std::fprintf(stderr, "cannot load %s\n", KX_BUILD_DIR "/upscale-xbrz.so");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        g_round++;
        round_once();
    }
    std::printf("seed %llu: %llu rounds in %.0f s, no violation\n", (unsigned long long)g_seed,
                (unsigned long long)g_round, seconds);
    return 0;
}
