// Seeded fuzzer of XMIDI files, their conversion, the XMI player and the
// wave library. Not in the default test run beyond a short seeded pass: start
// it by hand, best in a sanitizer build.
//
//   prog_xmi_fuzz [SECONDS [SEED]]     (defaults: 10 seconds, seed from the clock)
//
// Each round writes a valid XMIDI file (directory or not, one to four
// sequences of random events of every kind) and a wave library, mutates both
// (byte changes, chunk sizes, truncation, insertions), and copies them into
// blocks of their exact size on the host heap, so that a sanitizer sees any
// read past them. Then: every sequence number is searched and converted, and
// the MIDI file must be well formed (header, track length, every event whole
// and the track ending exactly at the file's end); the player renders a
// bounded number of frames in random buffer sizes at random rates (the
// resampler now and then) and must stay silent once it stops; and the
// sequence calls run on the sdl_mixer path without a device, with the
// post-mix called directly for every device format, and must report only the
// four status codes. A violation prints the seed and round on the standard
// output and exits with 1.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ail.h"
#include "platform/ail_sequence.h"
#include "platform/ail_sequence_record.h"
#include "platform/audio.h"
#include "platform/gamemem.h"
#include "platform/xmi_convert.h"
#include "platform/xmi_player.h"
#include "xmi_fixture.h"
#include "support/fuzz_crash_report.h"

namespace {

using namespace xmi_fixture;

double g_seconds = 10;
uint64_t g_seed = 0;
uint64_t g_round = 0;
std::mt19937_64 g_rng;
uint64_t g_found = 0, g_converted = 0, g_frames = 0;

uint32_t rnd(uint32_t n) { return n ? uint32_t(g_rng() % n) : 0; }

[[noreturn]] void violation(const char* what) {
    // On the standard output: the player's messages on the error stream are
    // usually sent away.
    std::printf("xmi fuzz: %s (seed %llu, round %llu)\n", what, (unsigned long long)g_seed,
                (unsigned long long)g_round);
    std::fflush(stdout);
    std::exit(1);
}

// ---- Writing -----------------------------------------------------------------------------

Bytes random_events() {
    Events e;
    const uint32_t n = rnd(40);
    for (uint32_t i = 0; i < n; i++) {
        if (rnd(2)) e.wait(rnd(4) ? rnd(10) : rnd(400));
        const int ch = int(rnd(16));
        switch (rnd(12)) {
            case 0:
            case 1:
            case 2: e.note(ch, int(rnd(128)), int(rnd(128)), rnd(4) ? rnd(60) : rnd(100000)); break;
            case 3: e.program(ch, int(rnd(4))); break;
            case 4: {
                static const int controllers[] = {1, 7, 10, 64, 114};
                e.controller(ch, rnd(3) ? controllers[rnd(5)] : int(rnd(128)), int(rnd(128)));
                break;
            }
            case 5: e.bend(ch, int(rnd(16384)) - 8192); break;
            case 6: e.raw({uint8_t(0xA0 | ch), uint8_t(rnd(128)), uint8_t(rnd(128))}); break;
            case 7: e.raw({uint8_t(0xD0 | ch), uint8_t(rnd(128))}); break;
            case 8: e.raw({uint8_t(0x80 | ch), uint8_t(rnd(128)), uint8_t(rnd(128))}); break;
            case 9: {
                const uint8_t type = rnd(2) ? 0x51 : uint8_t(rnd(128));
                const uint32_t len = rnd(6);
                e.raw({0xFF, type});
                append(e.bytes, varlen(len));
                for (uint32_t k = 0; k < len; k++) e.bytes.push_back(uint8_t(rnd(128)));
                break;
            }
            case 10: {
                const uint32_t len = rnd(6);
                e.raw({uint8_t(rnd(2) ? 0xF0 : 0xF0 + rnd(15))});
                append(e.bytes, varlen(len));
                for (uint32_t k = 0; k < len; k++) e.bytes.push_back(uint8_t(rnd(256)));
                break;
            }
            default: e.raw({uint8_t(rnd(256))}); break;
        }
    }
    if (rnd(4)) e.end();
    return e.bytes;
}

Bytes random_library() {
    std::vector<Patch> patches;
    const uint32_t n = rnd(6);
    for (uint32_t i = 0; i < n; i++) {
        Patch p;
        p.bank = int32_t(rnd(2));
        p.program = int32_t(rnd(4));
        p.root_key = rnd(8) ? int32_t(rnd(128)) : int32_t(uint32_t(g_rng()));
        p.format = rnd(4);
        p.flags = rnd(2);
        p.rate = rnd(8) ? std::vector<uint32_t>{8000, 11025, 22050, 44100}[rnd(4)] : uint32_t(g_rng());
        p.data.resize(rnd(4) ? rnd(3000) : rnd(5));
        for (uint8_t& b : p.data) b = uint8_t(g_rng());
        patches.push_back(p);
    }
    return wave_library(patches);
}

void mutate(Bytes& b) {
    const uint32_t n = rnd(6);
    for (uint32_t i = 0; i < n && !b.empty(); i++) {
        const size_t at = rnd(uint32_t(b.size()));
        switch (rnd(5)) {
            case 0: b[at] = uint8_t(g_rng()); break;
            case 1: b[at] ^= uint8_t(1u << rnd(8)); break;
            case 2:  // a size field or a table word made large
                for (size_t k = at; k < at + 4 && k < b.size(); k++) b[k] = rnd(2) ? 0xFF : uint8_t(g_rng());
                break;
            case 3: b.resize(at); break;
            default: b.insert(b.begin() + long(at), uint8_t(g_rng())); break;
        }
    }
}

// ---- Checking a converted file -------------------------------------------------------

bool read_vl(const uint8_t* d, uint64_t end, uint64_t* pos, uint32_t* v) { return xmi_read_varlen(d, end, pos, v); }

void check_midi(const uint8_t* m, uint32_t length) {
    if (length < 22 || std::memcmp(m, "MThd\0\0\0\6\0\0\0\1\0\x3CMTrk", 18) != 0) violation("MIDI header");
    const uint32_t track = uint32_t(m[18]) << 24 | m[19] << 16 | m[20] << 8 | m[21];
    if (uint64_t(track) + 22 != length) violation("track length");
    uint64_t pos = 22;
    bool ended = false;
    while (pos < length) {
        uint32_t delta, len;
        if (ended) violation("an event after the end-of-track");
        if (!read_vl(m, length, &pos, &delta) || pos >= length) violation("delta time");
        const uint8_t s = m[pos++];
        if (s >= 0x80 && s <= 0xEF) {
            const uint32_t data = (s >= 0xC0 && s <= 0xDF) ? 1 : 2;
            if (length - pos < data) violation("channel event cut");
            pos += data;
        } else if (s == 0xF0) {
            if (!read_vl(m, length, &pos, &len) || length - pos < len) violation("sysex cut");
            if (len == 0 || m[pos + len - 1] != 0xF7) violation("sysex without its F7");
            pos += len;
        } else if (s == 0xFF) {
            if (pos >= length) violation("meta cut");
            const uint8_t type = m[pos++];
            if (!read_vl(m, length, &pos, &len) || length - pos < len) violation("meta length");
            if (type == 0x51 && (len != 3 || m[pos] != 0x07 || m[pos + 1] != 0xA1 || m[pos + 2] != 0x20))
                violation("tempo not forced");
            ended = type == 0x2F;
            if (ended && len != 0) violation("end-of-track length");
            pos += len;
        } else {
            violation("status byte");
        }
    }
    if (!ended) violation("no end-of-track at the end");
}

// ---- Rounds ----------------------------------------------------------------------------------

void conversion_round(const uint8_t* file, uint64_t size) {
    for (uint32_t n = 0; n < 6; n++) {
        uint32_t len = 0;
        const uint8_t* ev = xmi_find_sequence(file, size, n, &len);
        if (ev) {
            g_found++;
            if (ev < file || uint64_t(ev - file) + len > size) violation("sequence outside the file");
        }
        uint32_t mlen = 0;
        uint8_t* mid = xmi2mid(file, size, n, &mlen);
        if ((mid != nullptr) != (ev != nullptr)) violation("conversion differs from the search");
        if (mid) {
            g_converted++;
            check_midi(mid, mlen);
            std::free(mid);
        }
    }
}

void player_round(const uint8_t* file, uint64_t size, const uint8_t* lib, uint64_t lib_size) {
    static const uint32_t rates[] = {0, 1, 119, 120, 121, 8000, 11025, 22050, 44100, 48000};
    const uint32_t rate = rates[rnd(10)];
    Game_ResamplingQuality = rnd(6) == 0 ? int(1 + rnd(10)) : 0;
    _xmi_player* p = xmi_player_create(rate, lib, lib_size);
    if ((p != nullptr) != (rate >= 120)) violation("player creation and rate");
    if (!p) return;
    xmi_player_open(p, file, size, rnd(3));
    xmi_player_set_loop_count(p, int32_t(rnd(5)) - 1);
    xmi_player_set_volume(p, int32_t(rnd(200)));
    std::vector<uint8_t> buf(4 * 4096 + 3);
    uint32_t budget = 20000;
    while (budget > 0) {
        const uint32_t bytes = rnd(8) ? rnd(4 * 4096 + 4) : rnd(4);
        const bool was = xmi_player_is_playing(p);
        xmi_player_get_data(p, buf.data(), bytes);
        if (!was)
            for (uint32_t i = 0; i < bytes; i++)
                if (buf[i]) violation("a stopped player made sound");
        const uint32_t frames = bytes / 4 < budget ? bytes / 4 : budget;
        budget -= frames ? frames : 1;
        g_frames += frames;
        if (rnd(20) == 0) xmi_player_open(p, file, size, rnd(3));
        if (rnd(30) == 0) xmi_player_close(p);
    }
    xmi_player_destroy(p);
    Game_ResamplingQuality = 0;
}

// The sequence calls on the sdl_mixer path, without a device, and the
// post-mix driven by hand.
void calls_round(const Bytes& file, const Bytes& lib) {
    auto* gfile = static_cast<uint8_t*>(x86_malloc(file.empty() ? 1 : file.size()));
    auto* glib = static_cast<uint8_t*>(x86_malloc(lib.empty() ? 1 : lib.size()));
    if (!gfile || !glib) violation("game memory");
    if (!file.empty()) std::memcpy(gfile, file.data(), file.size());
    if (!lib.empty()) std::memcpy(glib, lib.data(), lib.size());
    Game_MidiSubsystem = 0;
    Game_Sound = Game_Music = 0;
    static const int rates[] = {100, 8000, 22050, 44100};
    Game_AudioRate = rates[rnd(4)];
    AIL_SdlMixerReset();
    _AIL_sequence* S[4] = {};
    for (auto& s : S) s = Game_AIL_allocate_sequence_handle(0);
    _AIL_wave_synthesizer* W = Game_AIL_create_wave_synthesizer(0, 0, Game_ToGame(glib), 16);
    static const int formats[] = {AUDIO_U8, AUDIO_S8, AUDIO_U16LSB, AUDIO_S16LSB, AUDIO_F32LSB};
    std::vector<uint8_t> stream(4 * 2000);
    for (int op = 0; op < 30; op++) {
        _AIL_sequence* s = S[rnd(4)];
        switch (rnd(10)) {
            case 0: Game_AIL_init_sequence(s, Game_ToGame(gfile), int32_t(rnd(3))); break;
            case 1: Game_AIL_start_sequence(s); break;
            case 2: Game_AIL_stop_sequence(s); break;
            case 3: Game_AIL_resume_sequence(s); break;
            case 4: Game_AIL_end_sequence(s); break;
            case 5: Game_AIL_set_sequence_loop_count(s, int32_t(rnd(4))); break;
            case 6: Game_AIL_set_sequence_volume(s, int32_t(rnd(128)), 0); break;
            default: {
                Game_AudioFormat = formats[rnd(5)];
                Game_AudioChannels = 1 + int(rnd(2));
                Game_SoundMasterVolume = int(rnd(128));
                for (uint8_t& b : stream) b = uint8_t(g_rng());
                Game_AIL_WaveSynthesizerMix(nullptr, stream.data(), int(rnd(uint32_t(stream.size()) + 1)));
                break;
            }
        }
        for (auto* h : S) {
            const int32_t st = Game_AIL_sequence_status(h);
            if (st != 2 && st != 4 && st != 8) violation("status code");
        }
    }
    Game_AIL_destroy_wave_synthesizer(W);
    for (auto* s : S) Game_AIL_release_sequence_handle(s);
    x86_free(gfile);
    x86_free(glib);
}

int run(void*) {
    g_rng.seed(g_seed);
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(g_seconds);
    while (std::chrono::steady_clock::now() - start < limit) {
        for (int i = 0; i < 20; ++i, ++g_round) {
            std::vector<Bytes> seqs;
            const uint32_t n = 1 + rnd(4);
            for (uint32_t k = 0; k < n; k++) seqs.push_back(random_events());
            Bytes file = xmidi(seqs, rnd(3) != 0, rnd(4) ? -1 : int(rnd(6)));
            Bytes lib = random_library();
            mutate(file);
            if (rnd(3) == 0) mutate(lib);
            // Exact-size host blocks: a read past them is seen by a sanitizer.
            auto* hf = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
            auto* hl = static_cast<uint8_t*>(std::malloc(lib.empty() ? 1 : lib.size()));
            if (!file.empty()) std::memcpy(hf, file.data(), file.size());
            if (!lib.empty()) std::memcpy(hl, lib.data(), lib.size());
            conversion_round(hf, file.size());
            player_round(hf, file.size(), hl, lib.size());
            std::free(hf);
            std::free(hl);
            if (rnd(4) == 0) calls_round(file, lib);
        }
    }
    AIL_SdlMixerReset();
    std::printf("xmi fuzz: %llu rounds, seed %llu, no violation; %llu sequences found, %llu converted, %llu frames\n",
                (unsigned long long)g_round, (unsigned long long)g_seed, (unsigned long long)g_found,
                (unsigned long long)g_converted, (unsigned long long)g_frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::atof(argv[1]);
    g_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                      : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz_report_crashes("xmi", &g_seed, &g_round);
    if (initialize_pointer_offset() != 0 || x86_init_malloc() != 0) {
        std::fputs("Error placing the game memory\n", stderr);
        return 2;
    }
    GameStackThread* t = Game_StartStackThread("fuzz", run, nullptr, GAME_THREAD_STACK_SIZE);
    if (!t) return 2;
    return Game_JoinStackThread(t);
}
