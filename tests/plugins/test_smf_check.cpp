// The tempo summary of the MIDI file check: the fastest tempo the player can
// meet (the default one counts until a tempo event at tick 0 replaces it),
// the number of tempo changes and the division.
#include <gtest/gtest.h>

#include <vector>

#include "smf_check.h"
#include "song_writer.h"

namespace {

using song_fixture::Track;

Track Tempo_at(std::vector<std::pair<uint32_t, uint32_t>> ticks_us, uint32_t end) {
    Track t;
    for (auto [tick, us] : ticks_us)
        t.At(tick, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    t.End(end);
    return t;
}

TEST(SmfTempo, FastestTempoChangesAndDivision) {
    Track notes;
    notes.At(0, {0x90, 60, 100}).At(400, {0x80, 60, 0}).End(480);
    Track after_end = Tempo_at({{0, 800000}}, 100);
    after_end.At(200, {0xFF, 0x51, 0x03, 0x00, 0x10, 0x00});
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        uint32_t fastest, changes;
    } cases[] = {
        {"no tempo event", {notes}, 500000, 0},
        {"a slow tempo at tick 0", {Tempo_at({{0, 1000000}}, 480), notes}, 1000000, 1},
        {"a slow tempo after the start", {Tempo_at({{100, 1000000}}, 480), notes}, 500000, 1},
        {"the fastest in another track", {Tempo_at({{0, 900000}}, 480), Tempo_at({{300, 40000}}, 480)}, 40000, 2},
        {"a tempo after the end of its track", {after_end, notes}, 800000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const song_fixture::Bytes song = song_fixture::Song(c.tracks, 96);
        uint32_t ticks = 0;
        Smf_Tempo tempo{};
        ASSERT_TRUE(Smf_Check(song.data(), song.size(), &ticks, false, &tempo));
        EXPECT_EQ(tempo.fastest, c.fastest);
        EXPECT_EQ(tempo.changes, c.changes);
        EXPECT_EQ(tempo.division, 96u);
    }
}

}  // namespace
