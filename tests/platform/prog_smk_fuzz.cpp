// Seeded mutation fuzzer of the video decoder. A short run belongs to the
// test suite; long runs are started by hand, best in a sanitizer build.
//
//   prog_smk_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Each round mutates an encoded video (bit flips, byte and word overwrites
// with edge values, header fields, truncation, growth, splices), opens it
// from memory and decodes every frame (at most 300) with no sound and with
// each track. Checks: a refused open gives a listed code and no video; a
// decoded frame never reports more sound than its buffer holds; every code
// is one of the table's. A violation prints the seed and round, keeps the
// input as /tmp/smk_fuzz_failure.smk and exits with 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/smk_decoder.h"
#include "platform/smk_fixture.h"
#include "support/fuzz_crash_report.h"

namespace {

using smk_test::Bytes;

std::mt19937_64 g_rng;
uint64_t g_seed = 0, g_round = 0;
uint64_t g_opened = 0, g_frames = 0, g_codes[9] = {};

uint32_t rnd(uint32_t n) { return n ? static_cast<uint32_t>(g_rng() % n) : 0; }

[[noreturn]] void fail(const Bytes& input, const char* what) {
    std::printf("FAIL seed %llu round %llu: %s\n", static_cast<unsigned long long>(g_seed),
                static_cast<unsigned long long>(g_round), what);
    if (FILE* f = std::fopen("/tmp/smk_fuzz_failure.smk", "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

bool listed(int code) { return code == 0 || (code <= -2 && code >= -8); }

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    smk_test::Video a = smk_test::scene(64, 32, 6, 3);
    smk_test::add_tone(a, 0, 11025, false, false, true);
    smk_test::add_tone(a, 2, 8000, true, true, true, 3);
    out.push_back(smk_test::encode(a));
    smk_test::Video b = smk_test::scene(30, 18, 4, 5);
    smk_test::add_tone(b, 1, 8000, true, false, true);
    smk_test::add_tone(b, 4, 8000, false, true, false);
    b.flags = SMK_FLAG_DOUBLED;
    out.push_back(smk_test::encode(b));
    smk_test::Video c = smk_test::solid_scene(16, 16, 4);
    smk_test::add_tone(c, 3, 8000, false, true, true, 0, true);
    out.push_back(smk_test::encode(c));
    return out;
}

void mutate(Bytes& b) {
    static const uint32_t edges[] = {0, 1, 2, 3, 4, 7, 8, 12, 16, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 0x40000000};
    const int steps = 1 + static_cast<int>(rnd(6));
    for (int s = 0; s < steps && !b.empty(); s++) {
        switch (rnd(8)) {
            case 0:
            case 1: b[rnd(static_cast<uint32_t>(b.size()))] ^= static_cast<uint8_t>(1u << rnd(8)); break;
            case 2: b[rnd(static_cast<uint32_t>(b.size()))] = static_cast<uint8_t>(rnd(256)); break;
            case 3: {  // a header or table word
                const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(b.size(), 200));
                const uint32_t at = rnd(limit / 4) * 4;
                const uint32_t v = edges[rnd(sizeof edges / sizeof edges[0])];
                if (at + 4 <= b.size()) std::memcpy(b.data() + at, &v, 4);
                break;
            }
            case 4: {  // any word
                const uint32_t at = rnd(static_cast<uint32_t>(b.size()));
                const uint32_t v = edges[rnd(sizeof edges / sizeof edges[0])];
                for (int i = 0; i < 4 && at + i < b.size(); i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
                break;
            }
            case 5: b.resize(rnd(static_cast<uint32_t>(b.size()) + 1)); break;
            case 6: b.resize(b.size() + rnd(64), static_cast<uint8_t>(rnd(256))); break;
            default: {  // copy a stretch over another place
                const uint32_t n = rnd(64), from = rnd(static_cast<uint32_t>(b.size())),
                               to = rnd(static_cast<uint32_t>(b.size()));
                for (uint32_t i = 0; i < n && from + i < b.size() && to + i < b.size(); i++) b[to + i] = b[from + i];
                break;
            }
        }
    }
}

void run_one(Bytes& input) {
    FILE* f = fmemopen(input.data(), input.size(), "rb");
    if (!f) return;
    _SmackStruct_* v = SmackOpen(f);
    const int code = SmackError();
    if (!listed(code)) fail(input, "open code outside the table");
    if ((v == nullptr) != (code != 0)) fail(input, "open result and code disagree");
    g_codes[-code]++;
    if (v) {
        g_opened++;
        for (int track = -1; track < 7; track++) {
            if (track >= 0 && !(v->header.audio_rate[track] & SMK_AUDIO_PRESENT)) continue;
            _SmackFrame_* fr = SmackAllocateFrame(v, nullptr, 0, 0, track >= 0, 0, 0, 0);
            if (!fr) {
                if (SmackError() != -7) fail(input, "allocation failed with another code");
                break;
            }
            std::fseek(f, static_cast<long>(v->frame_offsets[0]), SEEK_SET);
            v->current_frame = 0;
            int shown = 0;
            do {
                SmackDecodeFrame(v, fr, fr, track);
                const int e = SmackError();
                if (!listed(e)) fail(input, "decode code outside the table");
                g_codes[-e]++;
                if (e) break;
                if (fr->sound_length > fr->sound_size) fail(input, "sound longer than its buffer");
                g_frames++;
            } while (SmackNextFrame(v) && ++shown < 300);
            SmackDeallocateFrame(fr);
        }
        SmackClose(v);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("smk", &g_seed, &g_round);
    g_rng.seed(g_seed);
    const std::vector<Bytes> base = seeds();
    // The seeds themselves decode cleanly.
    for (Bytes b : base) {
        FILE* f = fmemopen(b.data(), b.size(), "rb");
        _SmackStruct_* v = SmackOpen(f);
        if (!v) fail(b, "seed refused");
        SmackClose(v);
        std::fclose(f);
    }
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (elapsed() < seconds) {
        g_round++;
        Bytes input = base[rnd(static_cast<uint32_t>(base.size()))];
        mutate(input);
        run_one(input);
    }
    std::printf("seed %llu: %llu rounds in %.0f s, %llu opened, %llu frames decoded; codes",
                static_cast<unsigned long long>(g_seed), static_cast<unsigned long long>(g_round), elapsed(),
                static_cast<unsigned long long>(g_opened), static_cast<unsigned long long>(g_frames));
    for (int i = 0; i < 9; i++)
        if (g_codes[i]) std::printf(" %d:%llu", -i, static_cast<unsigned long long>(g_codes[i]));
    std::printf("\n");
    return 0;
}
