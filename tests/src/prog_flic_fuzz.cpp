// Seeded mutation fuzzer of the FLIC player. The suite runs it for two
// seconds; start it by hand for longer runs, best in a sanitizer build.
//
//   prog_flic_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Each round builds a valid animation with the test encoder (random size,
// frames, codecs and magic), damages it (bit flips, random or boundary values
// in sizes, counts and offsets, truncation, growth, spliced copies) unless the
// round is a clean one, and plays up to a dozen frames into a pixel map over
// guarded memory with a random position and clip rectangle, from memory or
// streamed from a file. After every round: no byte outside the clip rectangle
// or the palette record changed, the player stopped or kept playing as its
// results say, the file is still open and a clean round shows its last image.
// A violation prints the seed and round, keeps the input as
// /tmp/flic_fuzz_failure.flc and exits with 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "flic_encoder.h"
#include "platform/clib_file.h"
#include "platform/gamemem.h"
#include "platform/vfs.h"
#include "src/flic.h"
#include "zk/basemem.h"
#include "zk/dos.h"
#include "zk/error.h"
#include "zk/opm.h"
#include "support/fuzz_crash_report.h"

namespace {

using flic_enc::Bytes;
using flic_enc::Image;

double g_seconds = 10;
uint64_t g_seed = 0;
std::mt19937_64 g_rng;
uint64_t g_round = 0;
uint64_t g_frames_ok = 0, g_frames_failed = 0, g_opens_failed = 0;
Bytes g_input;
std::string g_dir;

char g_path[] = "C:\\ANIM.FLC";
FlicPlayer g_player;
OPM g_map;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "flic fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                 (unsigned long long)g_round);
    if (FILE* f = std::fopen("/tmp/flic_fuzz_failure.flc", "wb")) {
        if (!g_input.empty()) std::fwrite(g_input.data(), 1, g_input.size(), f);
        std::fclose(f);
    }
    std::exit(1);
}

// A valid animation and the images its frames show (the last entry is the
// image after the ring frame, the first image again).
Bytes make_animation(int w, int h, std::vector<Image>* shown) {
    const int n = 1 + int(rnd(4));
    Image img(size_t(w) * h), prev(size_t(w) * h, 0);
    for (auto& p : img) p = uint8_t(rnd(256));
    std::vector<Image> images;
    std::vector<Bytes> frames;
    for (int k = 0; k < n; k++) {
        if (k) {
            for (int r = 0; r < 4; r++) img[rnd(uint32_t(img.size()))] = uint8_t(rnd(256));
            const int x0 = int(rnd(uint32_t(w))), y0 = int(rnd(uint32_t(h)));
            const uint8_t c = uint8_t(rnd(256));
            for (int y = y0; y < std::min(h, y0 + 5); y++)
                for (int x = x0; x < std::min(w, x0 + 9); x++) img[size_t(y) * w + x] = c;
        }
        std::vector<Bytes> chunks;
        if (rnd(4) == 0) chunks.push_back(flic_enc::colours(FLC_CHUNK_COLOR_256, {{uint8_t(rnd(256)), {1, 2, 3, 4, 5, 6}}}));
        switch (k == 0 ? rnd(2) * 3 : rnd(4)) {
            case 0: chunks.push_back(flic_enc::byte_run(img, w, h)); break;
            case 1: chunks.push_back(flic_enc::delta_flc(prev, img, w, h)); break;
            case 2: chunks.push_back(flic_enc::delta_fli(prev, img, w, h)); break;
            default: chunks.push_back(flic_enc::fli_copy(img)); break;
        }
        frames.push_back(flic_enc::frame(chunks));
        images.push_back(img);
        prev = img;
    }
    const Bytes ring = flic_enc::frame({flic_enc::delta_fli(images.back(), images.front(), w, h)});
    *shown = images;
    shown->push_back(images.front());
    return flic_enc::animation(rnd(2) ? FLC_MAGIC_FLC : FLC_MAGIC_FLI, w, h, frames, ring);
}

void mutate(Bytes& b) {
    static const uint32_t kBoundary[] = {0, 1, 5, 6, 15, 16, 17, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000,
                                         0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    const int n = 1 + int(rnd(6));
    for (int i = 0; i < n && !b.empty(); i++) {
        const size_t at = rnd(uint32_t(b.size()));
        switch (rnd(7)) {
            case 0: b[at] ^= uint8_t(1u << rnd(8)); break;
            case 1: b[at] = uint8_t(rnd(256)); break;
            case 2:
            case 3: {
                const uint32_t v = rnd(2) ? kBoundary[rnd(sizeof kBoundary / 4)] : uint32_t(g_rng());
                const int width = rnd(2) ? 2 : 4;
                for (int k = 0; k < width && at + k < b.size(); k++) b[at + k] = uint8_t(v >> (8 * k));
                break;
            }
            case 4: b.resize(at); break;
            case 5: b.insert(b.begin() + long(at), rnd(64), uint8_t(rnd(256))); break;
            default: {
                const size_t from = rnd(uint32_t(b.size())), len = rnd(64);
                for (size_t k = 0; k < len && from + k < b.size() && at + k < b.size(); k++) b[at + k] = b[from + k];
                break;
            }
        }
    }
}

void write_file(const Bytes& prefix, const Bytes& b) {
    FILE* f = std::fopen((g_dir + "/ANIM.FLC").c_str(), "wb");
    if (!f) fail("cannot write the animation file");
    if (!prefix.empty()) std::fwrite(prefix.data(), 1, prefix.size(), f);
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

void one_round() {
    const int w = 1 + int(rnd(60)), h = 1 + int(rnd(40));
    std::vector<Image> shown;
    g_input = make_animation(w, h, &shown);
    const bool clean = rnd(5) == 0;
    if (!clean) mutate(g_input);

    // The target over guarded memory, with a clip rectangle inside it.
    constexpr int kGuard = 64;
    const int mw = 1 + int(rnd(80)), mh = 1 + int(rnd(50));
    std::vector<uint8_t> before(size_t(mw) * mh + 2 * kGuard);
    uint8_t* mem = static_cast<uint8_t*>(x86_malloc(before.size()));
    for (auto& v : before) v = uint8_t(rnd(256));
    std::memcpy(mem, before.data(), before.size());
    if (OPM_New(mw, mh, 1, Game_ToGame(&g_map), Game_ToGame(mem + kGuard)) != 1) fail("OPM_New");
    const int cx = int(rnd(uint32_t(mw))), cy = int(rnd(uint32_t(mh)));
    g_map.clip_x = int16_t(cx);
    g_map.clip_y = int16_t(cy);
    g_map.clip_width = int16_t(1 + rnd(uint32_t(mw - cx)));
    g_map.clip_height = int16_t(1 + rnd(uint32_t(mh - cy)));
    if (clean) {
        g_map.clip_x = g_map.clip_y = 0;
        g_map.clip_width = int16_t(mw);
        g_map.clip_height = int16_t(mh);
    }

    constexpr uint32_t kPalette = 4 + 256 * 4;
    uint8_t* palette = static_cast<uint8_t*>(x86_malloc(kPalette + kGuard));
    std::memset(palette, 0xA5, kPalette + kGuard);

    g_player = FlicPlayer{};
    g_player.target = Game_ToGame(&g_map);
    g_player.x = int16_t(clean ? 0 : int(rnd(80)) - 20);
    g_player.y = int16_t(clean ? 0 : int(rnd(60)) - 20);
    g_player.fill_colour = uint16_t(rnd(256));
    g_player.key_colour = uint16_t(clean ? 0x100 : (rnd(3) == 0 ? 0 : rnd(300)));
    g_player.palette = rnd(2) ? Game_ToGame(palette) : 0;
    g_player.first_colour = uint16_t(rnd(300));
    g_player.colour_count = uint16_t(rnd(300));

    const bool stream = rnd(2);
    int16_t fh = -1;
    void* data = nullptr;
    if (stream) {
        const Bytes prefix(rnd(50), 0x33);
        write_file(prefix, g_input);
        fh = int16_t(DOS_Open(Game_ToGame(g_path), DOS_MODE_READ));
        if (fh < 0) fail("DOS_Open");
        g_player.flags = FLC_FLAG_STREAM;
        g_player.file_handle = fh;
        g_player.start_offset = uint32_t(prefix.size());
        g_player.buffer_size = clean ? uint32_t(g_input.size()) : rnd(uint32_t(g_input.size()) + 64);
        const uint32_t size = g_player.buffer_size;
        data = x86_malloc(size ? size : 1);
    } else {
        data = x86_malloc(std::max<size_t>(g_input.size(), 1));
        std::memcpy(data, g_input.data(), g_input.size());
        g_player.buffer_size = rnd(0x10000);  // not read: the header and the block give the length
    }
    g_player.buffer = Game_ToGame(data);

    if (FLC_Open(Game_ToGame(&g_player)) != 1) {
        g_opens_failed++;
        if (clean) fail("a clean animation did not open");
        if (FLC_playing) fail("a failed open left the player playing");
    } else {
        const int frames = clean ? int(shown.size()) : 1 + int(rnd(12));
        for (int i = 0; i < frames && FLC_playing; i++) {
            const int r = FLC_PlayFrame();
            r ? g_frames_ok++ : g_frames_failed++;
            if (clean && r != 1) fail("a clean frame failed");
        }
        if (clean) {
            // The last frame played is the ring frame: the first image again.
            const Image& want = shown.back();
            for (int y = 0; y < std::min(h, mh); y++)
                for (int x = 0; x < std::min(w, mw); x++)
                    if (mem[kGuard + y * mw + x] != want[size_t(y) * w + x]) fail("a clean animation decoded wrongly");
        }
    }
    FLC_Stop();

    // Nothing outside the clip rectangle, and nothing past the palette record.
    for (size_t i = 0; i < before.size(); i++) {
        const int64_t p = int64_t(i) - kGuard;
        const int x = int(p % mw), y = int(p / mw);
        const bool inside = p >= 0 && p < int64_t(mw) * mh && x >= g_map.clip_x &&
                            x < g_map.clip_x + g_map.clip_width && y >= g_map.clip_y &&
                            y < g_map.clip_y + g_map.clip_height;
        if (!inside && mem[i] != before[i]) fail("a byte outside the clip rectangle changed");
    }
    for (uint32_t i = kPalette; i < kPalette + kGuard; i++)
        if (palette[i] != 0xA5) fail("a byte past the palette record changed");
    if (stream) {
        if (DOS_file_table[fh].mode == 0) fail("the player closed the file");
        DOS_Close(fh);
    }
    OPM_Del(Game_ToGame(&g_map));
    x86_free(mem);
    x86_free(palette);
    x86_free(data);
    ERROR_ClearStack();
}

int run(void*) {
    char tmpl[] = "/tmp/kx_flic_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    g_dir = tmpl;
    write_file({}, Bytes(1, 0));
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 2;
    if (chdir(g_dir.c_str()) != 0 || vfs_init(0) != 0 || chdir(cwd) != 0) return 2;
    vfs_set_current_dir("C:\\");
    Game_InitErrnoTable();
    if (DOS_Init() != 1) return 2;
    ERROR_Init(nullptr);

    g_rng.seed(g_seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_seconds);
    while (std::chrono::steady_clock::now() - start < limit)
        for (int i = 0; i < 50; ++i, ++g_round) one_round();
    std::printf("flic fuzz: %llu rounds, seed %llu, no violation; frames %llu decoded, %llu failed; %llu opens failed\n",
                (unsigned long long)g_round, (unsigned long long)g_seed, (unsigned long long)g_frames_ok,
                (unsigned long long)g_frames_failed, (unsigned long long)g_opens_failed);
    DOS_Exit();
    vfs_set_current_dir("C:\\");
    while (Game_CDir.first_child) vfs_delete_entry(Game_ToHostAs<_file_entry_>(Game_CDir.first_child));
    const std::string cmd = "rm -rf '" + g_dir + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("flic", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
