// synth-bassmidi loaded as the host loads it: the entry and its SoundFont
// search, song lengths at the supported rates, agreement with the fluidsynth
// command, rewinding, independent songs, refused data, the master volume, the
// 7th-order interpolation, silence on the standard streams and a short
// seeded fuzz run.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "midi_plugin.h"
#include "song_writer.h"
#include "support/build_paths.h"

namespace {

using song_fixture::Bytes;

const std::string kPlugin = kx_build::path("/synth-bassmidi.so");
const char* const kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int64_t kRequest = 28672;  // what the host asks for

initialize_midi_plugin_type Entry() {
    static initialize_midi_plugin_type entry = [] {
        void* h = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        return h ? reinterpret_cast<initialize_midi_plugin_type>(dlsym(h, "initialize_midi_plugin")) : nullptr;
    }();
    return entry;
}

// A temporary directory, removed with what the test put in it.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kx_bassmidi_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name, const Bytes& bytes) const {
        std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }
};

Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// The plug-in started at `rate`; shut down at the end of the scope.
struct Synth {
    midi_plugin_functions fn{};
    int result;
    explicit Synth(int rate, int quality = 0, const char* font = kFont) {
        midi_plugin_parameters p{};
        p.soundfont_path = font;
        p.resampling_quality = quality;
        result = Entry()(rate, &p, &fn);
    }
    ~Synth() {
        if (result == 0) fn.shutdown_plugin();
    }
    midi_song Open(const Bytes& song) { return fn.open_buffer(song.data(), int64_t(song.size())); }
};

// Renders a song to its end in host-sized requests, checking what get_data
// promises: full requests while the song lasts, one shorter count, then 0.
std::vector<int16_t> Render(Synth& s, midi_song song, int64_t request = kRequest) {
    std::vector<int16_t> all, buf(size_t(request / 2) + 2);
    for (;;) {
        const int64_t got = s.fn.get_data(song, buf.data(), request);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, request);
        EXPECT_EQ(got % 4, 0);
        if (got <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got / 2);
        if (got < request - 3) {
            EXPECT_EQ(s.fn.get_data(song, buf.data(), request), 0) << "a call after the end";
            break;
        }
        if (all.size() > 30u * 384000 * 2) {
            ADD_FAILURE() << "the song does not end";
            break;
        }
    }
    return all;
}

double Energy(const int16_t* a, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; i++) e += double(a[i]) * a[i];
    return e;
}

// How far below the signal the difference of two renders lies, in dB.
double Difference_db(const std::vector<int16_t>& signal, const std::vector<int16_t>& other, size_t n) {
    double d = 0;
    for (size_t i = 0; i < n; i++) d += (double(signal[i]) - other[i]) * (double(signal[i]) - other[i]);
    return 10 * std::log10(Energy(signal.data(), n) / std::max(d, 1e-9));
}

TEST(BassmidiEntry, ChecksItsArgumentsInOrder) {
    TempDir dir;
    const std::string text_font = dir.File("x.sf2", Text("not a SoundFont\n"));
    const std::string missing = dir.path + "/missing.sf2";
    struct Case {
        int rate;
        bool params;
        bool table;
        const char* font;
        int sampling_rate;
        int expect;
    } cases[] = {
        {0, false, true, nullptr, 0, -2},           // rate 0 is out of range
        {10999, true, true, kFont, 0, -2},
        {384001, true, false, kFont, 0, -2},        // the rate before the table
        {0, true, true, kFont, 384001, -2},
        {44100, true, false, kFont, 0, -3},
        {44100, true, true, "", 0, -4},
        {44100, true, true, missing.c_str(), 0, -4},
        {44100, true, true, text_font.c_str(), 0, -1},
        {11000, true, true, kFont, 0, 0},
        {0, true, true, kFont, 22050, 0},
        {384000, true, true, kFont, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " font " << (c.font ? c.font : "NULL"));
        midi_plugin_parameters p{};
        p.soundfont_path = c.font;
        p.sampling_rate = c.sampling_rate;
        midi_plugin_functions fn{};
        const int r = Entry()(c.rate, c.params ? &p : nullptr, c.table ? &fn : nullptr);
        EXPECT_EQ(r, c.expect);
        const bool filled = fn.set_master_volume && fn.open_file && fn.open_buffer && fn.get_data &&
                            fn.rewind_midi && fn.close_midi && fn.shutdown_plugin;
        EXPECT_EQ(filled, c.expect == 0 || c.expect == -1);
        if (r == 0) fn.shutdown_plugin();
    }
    // The library refuses a second start: the table is written before it.
    Synth running(44100);
    ASSERT_EQ(running.result, 0);
    midi_plugin_parameters p{};
    p.soundfont_path = kFont;
    midi_plugin_functions fn{};
    EXPECT_EQ(Entry()(44100, &p, &fn), -1);
    EXPECT_NE(fn.shutdown_plugin, nullptr);
}

TEST(BassmidiEntry, ExportsOnlyTheEntry) {
    ASSERT_NE(Entry(), nullptr);
    void* h = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    for (const char* name : {"BASS_Init", "BASS_ChannelGetData", "Smf_Check", "Staged_Render"})
        EXPECT_EQ(dlsym(h, name), nullptr) << name;
    dlclose(h);
}

// Without a path the current directory is searched: the first entry in
// listing order whose name ends in ".sf2" in any case and is longer than that.
TEST(BassmidiEntry, SearchTakesTheListingsFirstSoundFont) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    auto start = [] {
        midi_plugin_parameters p{};
        midi_plugin_functions fn{};
        const int r = Entry()(44100, &p, &fn);
        if (r == 0) fn.shutdown_plugin();
        return r;
    };
    ASSERT_EQ(symlink(kFont, ".sf2"), 0);
    EXPECT_EQ(start(), -4) << "a name of four characters";
    for (int real_upper = 0; real_upper < 2; real_upper++) {
        unlink("A.SF2");
        unlink("b.sf2");
        const char* real = real_upper ? "A.SF2" : "b.sf2";
        const char* text = real_upper ? "b.sf2" : "A.SF2";
        ASSERT_EQ(symlink(kFont, real), 0);
        dir.File(text, Text("text"));
        std::string first;
        DIR* d = opendir(".");
        while (dirent* e = readdir(d))
            if (first.empty() && (!std::strcmp(e->d_name, "A.SF2") || !std::strcmp(e->d_name, "b.sf2")))
                first = e->d_name;
        closedir(d);
        EXPECT_EQ(start(), first == real ? 0 : -1) << "listed first: " << first;
    }
    ASSERT_EQ(chdir(old), 0);
}

TEST(BassmidiGetData, ChecksItsArgumentsAndStaleHandles) {
    Synth s(44100);
    ASSERT_EQ(s.result, 0);
    const Bytes song = song_fixture::Test_song(960, 960);
    midi_song h = s.Open(song);
    ASSERT_NE(h, nullptr);
    int16_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(s.fn.get_data(nullptr, buf, 16), -2);
    EXPECT_EQ(s.fn.get_data(h, nullptr, 16), -3);
    EXPECT_EQ(s.fn.get_data(h, buf, -1), -4);
    for (int64_t n = 0; n < 4; n++) EXPECT_EQ(s.fn.get_data(h, buf, n), 0);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(s.fn.get_data(h, buf, 7), 4) << "whole frames only";
    EXPECT_EQ(s.fn.close_midi(h), 0);
    EXPECT_EQ(s.fn.get_data(h, buf, 16), 0) << "a closed song";
    EXPECT_EQ(s.fn.rewind_midi(h), -1);
    EXPECT_EQ(s.fn.close_midi(h), -1);
    EXPECT_EQ(s.fn.rewind_midi(nullptr), -2);
    EXPECT_EQ(s.fn.close_midi(nullptr), -2);
}

// A song of one second lasts one second at every rate: up to the first block
// of the synthesiser (64 frames at min(rate, 96000)) that begins at or after
// it, and through the resampler exactly that time at the output rate. 384000 Hz
// runs the library at 383999 Hz. The second song plays half a second slowly and
// then twenty times as fast: rendered in long runs while its end is far, the
// stream still ends at the block in which the player reaches the last event,
// here one block before the second (the player restarts its count at the
// tempo change).
TEST(BassmidiRender, OneSecondAtEachRate) {
    const Bytes song = song_fixture::Test_song(960, 960);
    song_fixture::Track t;
    t.At(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})  // 1000000 us a quarter: 480 ticks a second
        .At(0, {0xC0, 0})
        .At(0, {0x90, 60, 100})
        .At(240, {0xFF, 0x51, 0x03, 0x00, 0xC3, 0x50})  // 50000 us: 9600 ticks a second
        .At(2400, {0x90, 67, 100})
        .End(5040);
    const Bytes faster = song_fixture::Song({t});
    struct Case {
        const Bytes* song;
        int rate;
        int64_t request;
        size_t frames;
    } cases[] = {
        {&song, 11025, kRequest, 11072},  {&song, 44100, kRequest, 44160},    {&song, 44100, 28674, 44160},
        {&song, 96000, kRequest, 96000},  {&song, 96001, kRequest, 96001},    {&song, 384000, kRequest, 383999},
        {&song, 384000, 4000, 383999},    {&faster, 11025, kRequest, 11072},  {&faster, 44100, kRequest, 44096},
        {&faster, 44100, 4000, 44096},    {&faster, 96000, kRequest, 95936},  {&faster, 192000, kRequest, 191872},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " request " << c.request
                                        << (c.song == &faster ? " faster" : ""));
        Synth s(c.rate);
        ASSERT_EQ(s.result, 0);
        midi_song h = s.Open(*c.song);
        ASSERT_NE(h, nullptr);
        const std::vector<int16_t> pcm = Render(s, h, c.request);
        EXPECT_EQ(pcm.size() / 2, c.frames);
        EXPECT_GT(Energy(pcm.data(), pcm.size()), 0);
        EXPECT_EQ(s.fn.close_midi(h), 0);
    }
}

// The plug-in and `fluidsynth -ni -F out.raw -T raw -r 44100` with the same
// SoundFont, gain and effects render the same song. The command renders the
// block that reaches the last event and then two seconds more (the stream ends
// at the last event); the song leaves that time silent, its last voices end
// before.
TEST(BassmidiRender, MatchesTheFluidsynthCommand) {
    TempDir dir;
    const Bytes song = song_fixture::Test_song(960, 3840);
    const std::string file = dir.File("song.mid", song);
    const std::string raw = dir.path + "/out.raw";
    const std::string cmd = "fluidsynth -ni -g 0.2 -F '" + raw + "' -T raw -r 44100 " + kFont + " '" + file +
                            "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<int16_t> ref;
    {
        FILE* f = std::fopen(raw.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int16_t b[4096];
        size_t n;
        while ((n = std::fread(b, 2, 4096, f)) > 0) ref.insert(ref.end(), b, b + n);
        std::fclose(f);
    }
    Synth s(44100);
    ASSERT_EQ(s.result, 0);
    midi_song h = s.fn.open_file(file.c_str());
    ASSERT_NE(h, nullptr);
    const std::vector<int16_t> pcm = Render(s, h);
    const int64_t ours = int64_t(pcm.size() / 2), theirs = int64_t(ref.size() / 2);
    EXPECT_NEAR(double(ours), 4 * 44100, 64);
    EXPECT_NEAR(double(theirs - ours), 64 + 2 * 44100, 64);
    ASSERT_LE(pcm.size(), ref.size());
    EXPECT_GE(Difference_db(pcm, ref, pcm.size()), 40.0);
    const size_t tail = ref.size() - pcm.size();
    EXPECT_LT(std::sqrt(Energy(ref.data() + pcm.size(), tail) / double(tail)), 4.0)
        << "the command's tail holds only its dither";
}

TEST(BassmidiRender, RewindRendersTheFirstPassAgain) {
    const Bytes song = song_fixture::Test_song(960, 1200);
    for (int rate : {44100, 192000}) {
        SCOPED_TRACE(rate);
        Synth s(rate);
        ASSERT_EQ(s.result, 0);
        midi_song h = s.Open(song);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(s.fn.rewind_midi(h), 0) << "at its start already";
        const std::vector<int16_t> first = Render(s, h);
        EXPECT_EQ(s.fn.rewind_midi(h), 0);
        EXPECT_EQ(Render(s, h), first) << "after the end";
        EXPECT_EQ(s.fn.rewind_midi(h), 0);
        std::vector<int16_t> start(kRequest / 2 * 3);
        ASSERT_EQ(s.fn.get_data(h, start.data(), kRequest * 3), kRequest * 3);
        EXPECT_EQ(s.fn.rewind_midi(h), 0);
        EXPECT_EQ(Render(s, h), first) << "from the middle, with notes sounding";
        EXPECT_EQ(s.fn.close_midi(h), 0);
    }
}

// FluidSynth's output depends a little on where its render calls begin (the
// order in which it mixes its voices): this song, found by the fuzzer, came
// out different when pulled in other sizes. Each pass follows a rewind.
TEST(BassmidiRender, TheSizesAskedForDoNotChangeTheSound) {
    song_fixture::Track tempo, piano, strings, drums;
    tempo.At(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).At(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}).End(600);
    piano.At(0, {0xC0, 0}).At(0, {0x90, 60, 70}).At(120, {0xE0, 0, 64}).At(220, {0x80, 60, 64});
    piano.At(240, {0x90, 64, 80}).At(360, {0xE0, 0, 72}).At(460, {0x80, 64, 64}).End(600);
    strings.At(0, {0xC1, 48}).At(0, {0xB1, 7, 90}).At(0, {0xB1, 10, 30}).At(0, {0x91, 48, 80}).At(0, {0x91, 55, 80});
    strings.At(480, {0x81, 48, 0}).At(480, {0x81, 55, 0}).End(600);
    drums.At(0, {0x99, 36, 100}).At(100, {0x89, 36, 0}).At(1264, {0x99, 42, 100}).At(1364, {0x89, 42, 0}).End(1624);
    const Bytes song = song_fixture::Song({tempo, piano, strings, drums});
    for (int rate : {11025, 44100}) {
        SCOPED_TRACE(rate);
        Synth s(rate);
        ASSERT_EQ(s.result, 0);
        midi_song h = s.Open(song);
        ASSERT_NE(h, nullptr);
        const std::vector<int16_t> first = Render(s, h);
        for (int64_t request : {int64_t(4000), int64_t(16384), int64_t(260)}) {
            EXPECT_EQ(s.fn.rewind_midi(h), 0);
            EXPECT_EQ(Render(s, h, request), first) << "in requests of " << request << " bytes";
        }
        EXPECT_EQ(s.fn.close_midi(h), 0);
    }
}

TEST(BassmidiRender, TwoSongsOpenAtOnceRenderAsAlone) {
    Synth s(48000);
    ASSERT_EQ(s.result, 0);
    const Bytes a = song_fixture::Test_song(960, 1100), b = song_fixture::Test_song(1440, 1440, 5);
    std::vector<int16_t> alone[2];
    for (int i = 0; i < 2; i++) {
        midi_song h = s.Open(i ? b : a);
        alone[i] = Render(s, h);
        s.fn.close_midi(h);
    }
    midi_song h[2] = {s.Open(a), s.Open(b)};
    std::vector<int16_t> together[2];
    std::vector<int16_t> buf(kRequest / 2);
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < 2; i++) {
            const int64_t got = s.fn.get_data(h[i], buf.data(), kRequest);
            together[i].insert(together[i].end(), buf.begin(), buf.begin() + got / 2);
            more |= got == kRequest;
        }
        if (together[0].size() == kRequest / 2) s.fn.rewind_midi(h[1]);  // a rewind of one leaves the other
    }
    // Song b was rewound once after its first request.
    std::vector<int16_t> b_twice(alone[1].begin(), alone[1].begin() + kRequest / 2);
    b_twice.insert(b_twice.end(), alone[1].begin(), alone[1].end());
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], b_twice);
    s.fn.close_midi(h[0]);
    s.fn.close_midi(h[1]);
}

// Data the synthesiser would take and then fail on opens as no song.
TEST(BassmidiOpen, RefusesWhatIsNoMidiFile) {
    using song_fixture::Chunk;
    using song_fixture::Header;
    using song_fixture::Track;
    Track t;
    t.At(0, {0x90, 60, 100}).At(480, {0x80, 60, 0}).End(960);
    const Bytes good = song_fixture::Song({t});
    auto with = [](Bytes head, std::initializer_list<Bytes> chunks) {
        for (const Bytes& c : chunks) head.insert(head.end(), c.begin(), c.end());
        return head;
    };
    Bytes header8 = Chunk("MThd", {0, 1, 0, 1, 1, 0xE0, 0, 0});
    Bytes non_ascii = Chunk("MTrk", t.bytes);
    non_ascii[0] = 0xC1;
    Track rs_after_meta, high_data, long_tempo, odd_status;
    rs_after_meta.At(0, {0x90, 60, 100}).At(10, {0xFF, 0x01, 0x01, 'A'}).At(20, {60, 0}).End(960);
    high_data.At(0, {0x90, 60, 0x90}).End(960);
    long_tempo.At(0, {0xFF, 0x51, 0x04, 7, 0xA1, 0x20, 0}).End(960);
    odd_status.At(0, {0xF3, 1}).End(960);
    Track escape;
    escape.At(0, {0xF7, 0x02, 0xF8, 0xF7}).End(960);
    Track many_tracks_end;
    many_tracks_end.End(0);
    std::vector<Track> tracks256(256, many_tracks_end), tracks255(255, many_tracks_end);
    tracks255[0] = t;
    Track no_end;
    no_end.At(0, {0x90, 60, 100}).At(480, {0x80, 60, 0});
    struct Case {
        const char* what;
        Bytes data;
        bool opens;
    } cases[] = {
        {"a valid song", good, true},
        {"a track that ends at its chunk's end", song_fixture::Song({no_end}), true},
        {"a track after the last", with(good, {Chunk("MTrk", {1, 2, 3})}), true},
        {"255 tracks", song_fixture::Song(tracks255), true},
        {"text", Text("MThd is not enough to make this a MIDI file, nor is this"), false},
        {"the header alone", Header(1, 1, 480), false},
        {"a header of 8 bytes", with(header8, {Chunk("MTrk", t.bytes)}), false},
        {"SMPTE time", with(Header(0, 1, 0xE728), {Chunk("MTrk", t.bytes)}), false},
        {"division 0", with(Header(0, 1, 0), {Chunk("MTrk", t.bytes)}), false},
        {"format 3", with(Header(3, 1, 480), {Chunk("MTrk", t.bytes)}), false},
        {"no tracks", Header(1, 0, 480), false},
        {"256 tracks", song_fixture::Song(tracks256), false},
        {"a track too few", with(Header(1, 2, 480), {Chunk("MTrk", t.bytes)}), false},
        {"a chunk name that is not ASCII", with(Header(0, 1, 480), {non_ascii}), false},
        {"another chunk before the track", with(Header(0, 1, 480), {Chunk("XFIH", {1, 2, 3}), Chunk("MTrk", t.bytes)}), false},
        {"running status after a meta event", song_fixture::Song({rs_after_meta}), false},
        {"a data byte of 0x90", song_fixture::Song({high_data}), false},
        {"a tempo of four bytes", song_fixture::Song({long_tempo}), false},
        {"a system common byte", song_fixture::Song({odd_status}), false},
        {"an 0xF7 escape", song_fixture::Song({escape}), false},
        {"a cut last event", Bytes(good.begin(), good.end() - 1), false},
    };
    Synth s(22050);
    ASSERT_EQ(s.result, 0);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        midi_song h = s.Open(c.data);
        EXPECT_EQ(h != nullptr, c.opens);
        if (h) {
            EXPECT_GT(Render(s, h).size(), 0u);
            s.fn.close_midi(h);
        }
        h = s.fn.open_file(dir.File("song.mid", c.data).c_str());
        EXPECT_EQ(h != nullptr, c.opens) << "from a file";
        if (h) s.fn.close_midi(h);
    }
    EXPECT_EQ(s.fn.open_buffer(nullptr, 10), nullptr);
    EXPECT_EQ(s.fn.open_buffer(good.data(), 0), nullptr);
    EXPECT_EQ(s.fn.open_buffer(good.data(), -5), nullptr);
    EXPECT_EQ(s.fn.open_file(nullptr), nullptr);
    EXPECT_EQ(s.fn.open_file((dir.path + "/missing.mid").c_str()), nullptr);
    EXPECT_EQ(s.fn.open_file(dir.path.c_str()), nullptr) << "a directory";
}

// set_master_volume (v) scales the output by min(v, 127) / 127, for songs
// already open and songs opened later.
TEST(BassmidiVolume, ReachesOpenAndLaterSongs) {
    const Bytes song = song_fixture::Test_song(960, 960);
    Synth s(44100);
    ASSERT_EQ(s.result, 0);
    midi_song h = s.Open(song);
    const std::vector<int16_t> full = Render(s, h);
    s.fn.close_midi(h);
    midi_song open = s.Open(song);
    EXPECT_EQ(s.fn.set_master_volume(64), 0);
    midi_song later = s.Open(song);
    for (midi_song song_h : {open, later}) {
        const std::vector<int16_t> low = Render(s, song_h);
        ASSERT_EQ(low.size(), full.size());
        std::vector<int16_t> scaled(full.size());
        for (size_t i = 0; i < full.size(); i++) scaled[i] = int16_t(std::lround(full[i] * 64.0 / 127.0));
        EXPECT_GE(Difference_db(scaled, low, low.size()), 55.0) << "64 / 128 would give 42 dB";
        s.fn.close_midi(song_h);
    }
    EXPECT_EQ(s.fn.set_master_volume(unsigned(-1)), 0) << "read as 127";
    h = s.Open(song);
    EXPECT_EQ(Render(s, h), full);
    s.fn.close_midi(h);
    s.fn.shutdown_plugin();
    EXPECT_EQ(s.fn.set_master_volume(64), -2) << "no SoundFont loaded";
    s.result = -1;
}

// A resampling quality of 1 or more selects 7th-order interpolation: a
// slightly different rendering of the same music.
TEST(BassmidiRender, QualityOneInterpolatesWithSeventhOrder) {
    const Bytes song = song_fixture::Test_song(960, 960);
    std::vector<int16_t> pcm[2];
    for (int q = 0; q < 2; q++) {
        Synth s(44100, q);
        ASSERT_EQ(s.result, 0);
        midi_song h = s.Open(song);
        pcm[q] = Render(s, h);
        s.fn.close_midi(h);
    }
    ASSERT_EQ(pcm[0].size(), pcm[1].size());
    EXPECT_NE(pcm[0], pcm[1]);
    EXPECT_GE(Difference_db(pcm[0], pcm[1], pcm[0].size()), 30.0);
}

// Neither the plug-in nor its library writes to stdout or stderr, whatever
// happens: a file that is no SoundFont, garbage songs, presets the font
// lacks.
TEST(BassmidiQuiet, NothingReachesTheStandardStreams) {
    TempDir dir;
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fo, 1);
    dup2(fe, 2);
    {
        Synth bad(44100, 0, dir.File("x.sf2", Text("text")).c_str());
        EXPECT_EQ(bad.result, -1);
    }
    {
        Synth s(96000, 1);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.Open(Text("MThd garbage garbage garbage")), nullptr);
        song_fixture::Track t;
        // Bank 100, program 120 and channel 16 drums that the font does not have.
        t.At(0, {0xB0, 0, 100}).At(0, {0xC0, 120}).At(0, {0x90, 60, 100}).At(0, {0x9F, 35, 100}).End(480);
        midi_song h = s.Open(song_fixture::Song({t}));
        EXPECT_NE(h, nullptr);
        Render(s, h);
        EXPECT_EQ(s.fn.rewind_midi(h), 0);
        s.fn.close_midi(h);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(fo);
    close(fe);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(stat(err.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// A short seeded run of the fuzzer (its own program): mutated songs open or
// are refused, render within the get_data contract, rewind to the same start
// and never make the synthesiser report a load error.
TEST(BassmidiFuzz, ShortSeededRunFindsNoViolation) {
    const std::string cmd =
        std::string(kx_build::test_bin_dir()) + "/prog_bassmidi_fuzz " + kPlugin + " 2 4242 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
