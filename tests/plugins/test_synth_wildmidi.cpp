// synth-wildmidi loaded as the host loads it: the entry's checks and its
// timidity configuration search, song lengths in direct mode and through the
// 65535 Hz stage (speex and linear interpolation), rewinding, get_data's
// argument checks, and a short seeded fuzz run.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "midi_plugin.h"
#include "song_writer.h"
#include "support/build_paths.h"

namespace {

using song_fixture::Bytes;

const std::string kPlugin = kx_build::path("/synth-wildmidi.so");
const char* const kFreepats = "/etc/timidity/freepats.cfg";
constexpr int64_t kRequest = 28672;  // what the host asks for

initialize_midi_plugin_type Entry() {
    static initialize_midi_plugin_type entry = [] {
        void* h = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        return h ? reinterpret_cast<initialize_midi_plugin_type>(dlsym(h, "initialize_midi_plugin")) : nullptr;
    }();
    return entry;
}

// The plug-in started at `rate`; shut down at the end of the scope.
struct Synth {
    midi_plugin_functions fn{};
    int result;
    explicit Synth(int rate, int quality = 0, const char* config = kFreepats) {
        midi_plugin_parameters p{};
        p.timidity_config = config;
        p.resampling_quality = quality;
        p.sampling_rate = rate;
        result = Entry()(0, &p, &fn);
    }
    ~Synth() {
        if (result == 0) fn.shutdown_plugin();
    }
    midi_song Open(const Bytes& song) { return fn.open_buffer(song.data(), int64_t(song.size())); }
};

// Frames of a song rendered to its end in host-sized requests, checking what
// get_data promises: full requests while the song lasts, one shorter count
// of whole frames, then 0.
std::vector<int16_t> Render(Synth& s, midi_song song) {
    std::vector<int16_t> all, buf(size_t(kRequest / 2));
    for (;;) {
        const int64_t got = s.fn.get_data(song, buf.data(), kRequest);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, kRequest);
        EXPECT_EQ(got % 4, 0);
        if (got <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
        if (got < kRequest) {
            EXPECT_EQ(s.fn.get_data(song, buf.data(), kRequest), 0) << "a call after the end";
            break;
        }
        if (all.size() > 20u * 192000 * 2) {
            ADD_FAILURE() << "the song does not end";
            break;
        }
    }
    return all;
}

// Two seconds of music.
const Bytes& Song() {
    static const Bytes song = song_fixture::Test_song(2 * song_fixture::kTicksPerSecond,
                                                       2 * song_fixture::kTicksPerSecond);
    return song;
}

TEST(WildmidiEntry, ChecksItsArgumentsInOrder) {
    midi_plugin_functions fn{};
    midi_plugin_parameters p{};
    p.timidity_config = kFreepats;
    EXPECT_EQ(Entry()(0, nullptr, &fn), MIDI_PLUGIN_BAD_RATE);
    EXPECT_EQ(Entry()(10999, &p, nullptr), MIDI_PLUGIN_BAD_RATE);  // the rate is checked first
    EXPECT_EQ(Entry()(-44100, &p, &fn), MIDI_PLUGIN_BAD_RATE);
    EXPECT_EQ(Entry()(44100, &p, nullptr), MIDI_PLUGIN_NULL_TABLE);
    for (const char* config : {"", "/nonexistent/timidity.cfg"}) {
        p.timidity_config = config;
        EXPECT_EQ(Entry()(44100, &p, &fn), MIDI_PLUGIN_NOT_FOUND) << config;
        EXPECT_EQ(fn.get_data, nullptr);  // not written before the configuration is found
    }
}

// The search: TIMIDITY_CFG when it names a file, else "timidity.cfg" in the
// current directory, else the fixed places. The test brings its own
// configurations in a temporary folder: a usable one (its one patch is
// missing, which WildMidi accepts) and a broken one (it sources a missing
// file, which fails WildMidi's start), so the result shows which was taken.
// Only when neither variable nor local file applies does the machine's own
// configuration matter, and then only whether one of the fixed places exists.
TEST(WildmidiEntry, ConfigurationSearch) {
    char tmpl[] = "/tmp/kx_wildmidi_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, good = dir + "/good.cfg", broken = dir + "/broken.cfg";
    auto write = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    write(good, "dir " + dir + "\nbank 0\n0 missing_piano.pat\n");
    write(broken, "source " + dir + "/missing.cfg\n");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const char* old_env = std::getenv("TIMIDITY_CFG");
    const std::string saved = old_env ? old_env : "";
    bool fixed_place = false;
    for (const char* p : {"/etc/timidity/timidity.cfg", "/etc/timidity.cfg", "/usr/share/timidity/timidity.cfg",
                          "/usr/local/lib/timidity/timidity.cfg"})
        fixed_place |= access(p, F_OK) == 0;
    enum Local { NONE, GOOD, BROKEN };
    struct Case {
        const char* env;  // null: unset
        Local local;
        int want;         // 1: started or failed, but found (the machine's file decides)
    } cases[] = {
        {good.c_str(), BROKEN, 0},
        {broken.c_str(), GOOD, MIDI_PLUGIN_LIBRARY_FAILED},  // an existing file is taken as it is
        {"", BROKEN, MIDI_PLUGIN_LIBRARY_FAILED},
        {"", GOOD, 0},
        {"/nonexistent.cfg", GOOD, 0},
        {nullptr, BROKEN, MIDI_PLUGIN_LIBRARY_FAILED},
        {nullptr, GOOD, 0},
        {"/nonexistent.cfg", NONE, fixed_place ? 1 : MIDI_PLUGIN_NOT_FOUND},
    };
    // Each case runs in a child process: WildMidi cannot start again in a
    // process where its start failed (it frees its patch list twice).
    ASSERT_NE(Entry(), nullptr);
    auto run = [] {  // the entry's result; 100: the song did not open
        const pid_t pid = fork();
        if (pid == 0) {
            midi_plugin_functions fn{};
            midi_plugin_parameters p{};
            p.sampling_rate = 44100;
            const int r = Entry()(0, &p, &fn);
            if (r == 0) {
                midi_song song = fn.open_buffer(Song().data(), int64_t(Song().size()));
                if (!song) _exit(110);
                fn.close_midi(song);
                fn.shutdown_plugin();
            }
            _exit(r + 10);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) - 10 : -100;
    };
    for (const Case& c : cases) {
        if (c.env) setenv("TIMIDITY_CFG", c.env, 1);
        else unsetenv("TIMIDITY_CFG");
        unlink("timidity.cfg");
        if (c.local != NONE) {
            ASSERT_EQ(symlink(c.local == GOOD ? good.c_str() : broken.c_str(), "timidity.cfg"), 0);
        }
        const int r = run();
        const std::string name = std::string(c.env ? c.env : "(unset)") + " local " + std::to_string(c.local);
        if (c.want == 1) {
            EXPECT_TRUE(r == 0 || r == MIDI_PLUGIN_LIBRARY_FAILED) << name << ": " << r;
        } else {
            EXPECT_EQ(r, c.want) << name;
        }
    }
    unlink("timidity.cfg");
    if (old_env) setenv("TIMIDITY_CFG", saved.c_str(), 1);
    else unsetenv("TIMIDITY_CFG");
    ASSERT_EQ(chdir(old_cwd), 0);
    std::filesystem::remove_all(dir);
}

// A song written by the test renders to the frames of its length at each
// rate: directly at 11025 (asked 11010) and 44100 Hz, through the 65535 Hz
// stage at 96000 Hz with the speex resampler (quality 1) and with linear
// interpolation (quality 0).
TEST(WildmidiRender, SongLengthAtEachRate) {
    struct Case {
        int rate, quality, frames_per_second;
    } cases[] = {{11010, 0, 11025}, {44100, 0, 44100}, {44100, 1, 44100}, {96000, 1, 96000}, {96000, 0, 96000}};
    for (const Case& c : cases) {
        Synth s(c.rate, c.quality);
        ASSERT_EQ(s.result, 0) << c.rate;
        midi_song song = s.Open(Song());
        ASSERT_NE(song, nullptr);
        const std::vector<int16_t> pcm = Render(s, song);
        const double seconds = double(pcm.size() / 2) / c.frames_per_second;
        // Two seconds of events; the last notes' release may add a little.
        EXPECT_GT(seconds, 1.99) << c.rate << " q" << c.quality;
        EXPECT_LT(seconds, 2.6) << c.rate << " q" << c.quality;
        int loud = 0;
        for (int16_t v : pcm) loud += v > 1000 || v < -1000;
        EXPECT_GT(loud, int(pcm.size() / 20)) << c.rate;
        // Rewinding plays the whole song again (WildMidi's seek does not
        // restore its voices exactly, so only the length is compared).
        EXPECT_EQ(s.fn.rewind_midi(song), 0);
        const std::vector<int16_t> again = Render(s, song);
        EXPECT_NEAR(double(again.size()), double(pcm.size()), 0.01 * pcm.size()) << c.rate << " q" << c.quality;
        EXPECT_EQ(s.fn.close_midi(song), 0);
    }
}

TEST(WildmidiRender, GetDataChecksItsArguments) {
    for (int rate : {44100, 96000}) {
        Synth s(rate, 1);
        ASSERT_EQ(s.result, 0);
        midi_song song = s.Open(Song());
        ASSERT_NE(song, nullptr);
        int16_t buf[4] = {7, 7, 7, 7};
        EXPECT_EQ(s.fn.get_data(nullptr, buf, 8), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(s.fn.get_data(song, nullptr, 8), MIDI_PLUGIN_NULL_TABLE);
        EXPECT_EQ(s.fn.get_data(song, buf, -1), MIDI_PLUGIN_NOT_FOUND);
        for (int64_t n : {0, 3}) EXPECT_EQ(s.fn.get_data(song, buf, n), 0);
        EXPECT_EQ(buf[0], 7);
        EXPECT_EQ(s.fn.rewind_midi(nullptr), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(s.fn.close_midi(nullptr), MIDI_PLUGIN_BAD_RATE);
        EXPECT_EQ(s.fn.open_buffer(nullptr, 10), nullptr);
        EXPECT_EQ(s.fn.open_buffer(Song().data(), 0), nullptr);
        EXPECT_EQ(s.fn.open_file(nullptr), nullptr);
        EXPECT_EQ(s.fn.set_master_volume(500), 0);  // taken as 127
        EXPECT_EQ(s.fn.close_midi(song), 0);
    }
}

TEST(WildmidiFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_wildmidi_fuzz " + kPlugin + " 2 424242";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
