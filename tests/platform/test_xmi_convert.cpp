// XMIDI files: finding a sequence inside its chunks (bounded by the block and
// each container), and the conversion to a standard MIDI file, byte for byte.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gamemem.h"
#include "platform/xmi_convert.h"
#include "smf_check.h"
#include "xmi_fixture.h"

namespace {

using namespace xmi_fixture;

// The track bytes of the converted file, after checking its header and length
// and that the synthesisers' file check (which wants the end-of-track event)
// accepts it.
Bytes convert_track(const Bytes& evnt) {
    // Starts at zero so that a converter that reports no length is caught by the length comparison
    // below.
    uint32_t length = 0;
    uint8_t* mid = xmi_events_to_mid(evnt.data(), uint32_t(evnt.size()), &length);
    EXPECT_NE(mid, nullptr);
    // EXPECT_NE records the failure but carries on, so this return keeps the null pointer from
    // being read. The empty result then fails the caller's comparison as well.
    if (!mid) return {};
    // The conversion returns a buffer that the caller releases with std::free. Copying it first
    // lets the buffer go at once, whatever the checks below find.
    const Bytes file(mid, mid + length);
    std::free(mid);
    // Header length 6, format 0, one track, 60 ticks per quarter note. At 500000 microseconds per
    // quarter note that makes 120 ticks a second, the rate the player tests count in.
    const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 60, 'M', 'T', 'r', 'k'};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    // The big-endian track length. The first byte is widened before the shift because a byte
    // promoted to int could overflow when shifted by 24; the other shifts fit.
    const uint32_t track = uint32_t(file[18]) << 24 | file[19] << 16 | file[20] << 8 | file[21];
    // 22 is the 14-byte header chunk plus the track's 8-byte id and length, so nothing may follow
    // the track.
    EXPECT_EQ(length, track + 22);
    uint32_t ticks = 0;
    EXPECT_TRUE(Smf_Check(file.data(), file.size(), &ticks, true));
    return Bytes(file.begin() + 22, file.end());
}

// An XMIDI note carries its duration, while a MIDI file needs a separate note-off, so the expected
// bytes show note-offs merged in by time. Each delta counts from the event written before it. In
// the third row the notes start at ticks 0 and 1 and end at 100 and 3, which gives deltas 0, 1, 2
// and 0x61 (97). Status bytes are written out even when they repeat.
TEST(XmiConvert, TracksEqualHandCheckedBytes) {
    const struct {
        const char* name;
        // Interval bytes add up: 0x10 and 0x20 become a delta of 0x30, and waits of 100 and 20
        // become 0x78. Durations are variable-length numbers instead, so 200 is stored as 0x81
        // 0x48, or 1 x 128 + 72.
        Events evnt;
        // What must follow the 22 header bytes, including the end-of-track event even where the
        // input has none.
        Bytes track;
    } cases[] = {
        {"a note-off lands after the event at 10 and before the one at 24",
         Events().note(0, 60, 64, 24).wait(10).controller(0, 7, 100).wait(14).program(0, 5).wait(6).end(),
         {0x00, 0x90, 60, 64, 0x0A, 0xB0, 7, 100, 0x0E, 0x80, 60, 0, 0x00, 0xC0, 5, 0x06, 0xFF, 0x2F, 0x00}},
        {"note-offs due together keep the order of their note-ons",
         Events().note(0, 60, 64, 20).wait(10).note(1, 62, 80, 10).wait(15).end(),
         {0x00, 0x90, 60, 64, 0x0A, 0x91, 62, 80, 0x0A, 0x80, 60, 0, 0x00, 0x81, 62, 0, 0x05, 0xFF, 0x2F, 0x00}},
        {"a later note ending first goes first",
         Events().note(2, 60, 1, 100).wait(1).note(2, 61, 1, 2).wait(50).end(),
         {0x00, 0x92, 60, 1, 0x01, 0x92, 61, 1, 0x02, 0x82, 61, 0, 0x61, 0x82, 60, 0, 0x00, 0xFF, 0x2F, 0x00}},
        {"tempo: kept at 0 as 500000, dropped right after a note, kept after intervals",
         Events()
             .raw({0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})
             .wait(30)
             .note(0, 60, 64, 0)
             .raw({0xFF, 0x51, 0x03, 0x01, 0x02, 0x03})
             .wait(5)
             .raw({0xFF, 0x51, 0x03, 0x01, 0x02, 0x03})
             .end(),
         {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x1E, 0x90, 60, 64, 0x00, 0x80, 60, 0, 0x05, 0xFF, 0x51, 0x03,
          0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}},
        {"no end-of-track: up to the end, the pending note-offs, then an end-of-track",
         Events().note(3, 60, 64, 50).wait(5).controller(3, 10, 0),
         {0x00, 0x93, 60, 64, 0x05, 0xB3, 10, 0, 0x2D, 0x83, 60, 0, 0x00, 0xFF, 0x2F, 0x00}},
        {"no end-of-track: the end-of-track waits for the data's last intervals",
         Events().program(3, 1).wait(100).wait(20),
         {0x00, 0xC3, 1, 0x78, 0xFF, 0x2F, 0x00}},
        {"end-of-track ends the data; pending note-offs come before the track's end",
         Events().note(0, 60, 64, 50).wait(10).end().wait(1).program(0, 1),
         {0x00, 0x90, 60, 64, 0x32, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}},
        {"a note-off of the data loses its status byte: the rest counts as intervals",
         Events().raw({0x80, 0x10, 0x20}).program(0, 1).end(),
         {0x30, 0xC0, 1, 0x00, 0xFF, 0x2F, 0x00}},
        {"system exclusive and other meta events go through, long durations too",
         Events().raw({0xF0, 0x03, 1, 2, 0xF7}).raw({0xFF, 0x01, 0x02, 'h', 'i'}).note(0, 60, 64, 200).end(),
         {0x00, 0xF0, 0x03, 1, 2, 0xF7, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0x90, 60, 64, 0x81, 0x48, 0x80, 60, 0,
          0x00, 0xFF, 0x2F, 0x00}},
        {"system exclusive in parts is joined at its first part; escapes and an unfinished one are left out",
         Events()
             .raw({0xF0, 0x02, 0x41, 0x10})
             .wait(3)
             .program(0, 2)
             .raw({0xF7, 0x01, 0x42})
             .raw({0xF7, 0x02, 0x43, 0xF7})
             .raw({0xF7, 0x01, 0xF8})
             .raw({0xF0, 0x01, 0x44})
             .end(),
         {0x00, 0xF0, 0x05, 0x41, 0x10, 0x42, 0x43, 0xF7, 0x03, 0xC0, 2, 0x00, 0xFF, 0x2F, 0x00}},
        {"a truncated event ends the conversion", Events().program(0, 1).wait(2).raw({0x90, 60}),
         {0x00, 0xC0, 1, 0x02, 0xFF, 0x2F, 0x00}},
        {"empty data", Events(), {0x00, 0xFF, 0x2F, 0x00}},
    };
    // A mismatch does not stop the loop, so one run reports every failing row by name.
    for (const auto& c : cases) EXPECT_EQ(convert_track(c.evnt.bytes), c.track) << c.name;
}

TEST(XmiConvert, FindsSequencesByNumberWithinTheirCount) {
    // The sequences differ only in the program number, their second byte, which identifies the one
    // that was found.
    const Bytes seq0 = Events().program(0, 0).end().bytes, seq1 = Events().program(0, 1).end().bytes,
                seq2 = Events().program(0, 2).end().bytes;
    const Bytes file = xmidi({seq0, seq1, seq2});
    for (uint32_t n = 0; n < 3; n++) {
        uint32_t len = 0;
        const uint8_t* ev = xmi_find_sequence(file.data(), file.size(), n, &len);
        // Must stop the test on failure, since ev is read below.
        ASSERT_NE(ev, nullptr) << n;
        // Two bytes of program change and three of end-of-track. The pad byte that follows this
        // odd-sized chunk is not counted.
        EXPECT_EQ(len, 5u);
        EXPECT_EQ(ev[1], n);
    }
    uint32_t len = 0;
    EXPECT_EQ(xmi_find_sequence(file.data(), file.size(), 3, &len), nullptr);
    EXPECT_EQ(xmi2mid(file.data(), file.size(), 3, &len), nullptr);

    // Without a directory the count is 1, as it is without an INFO chunk.
    const Bytes bare = xmidi({seq0, seq1}, false);
    EXPECT_NE(xmi_find_sequence(bare.data(), bare.size(), 0, &len), nullptr);
    // The second sequence is present in the file, yet it cannot be reached because the count is
    // taken as 1.
    EXPECT_EQ(xmi_find_sequence(bare.data(), bare.size(), 1, &len), nullptr);
    // The six-byte JUNK body makes this directory 18 bytes, above the minimum of 14, so only the
    // absence of INFO is tested.
    Bytes no_info = group("FORM", "XDIR", {chunk("JUNK", {1, 2, 3, 4, 5, 6})});
    append(no_info, group("CAT ", "XMID", {group("FORM", "XMID", {chunk("EVNT", seq0)}),
                                          group("FORM", "XMID", {chunk("EVNT", seq1)})}));
    EXPECT_NE(xmi_find_sequence(no_info.data(), no_info.size(), 0, &len), nullptr);
    EXPECT_EQ(xmi_find_sequence(no_info.data(), no_info.size(), 1, &len), nullptr);
}

// Each row spoils one field of a good file or shortens its block, so a failure points to a single
// check.
TEST(XmiConvert, RefusesFilesThatFailACheckOrRunPastTheirBlock) {
    const Bytes seq = Events().program(0, 0).end().bytes;
    const Bytes good = xmidi({seq, seq});
    // Takes the file by value, so good stays intact for the other rows. Sizes sit 4 bytes after a
    // chunk's id: 4 for the directory, 26 for CAT, 50 for TIMB.
    auto be32_at = [](Bytes b, size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++) b[off + i] = uint8_t(v >> (24 - 8 * i));
        return b;
    };
    // Copies four characters without the terminator, so the file keeps its length and later
    // offsets hold.
    auto id_at = [](Bytes b, size_t off, const char* id) {
        std::memcpy(b.data() + off, id, 4);
        return b;
    };
    // Offsets in good: FORM XDIR 0 (size 14, INFO at 12), CAT at 22 (type at 30),
    // the first sequence's FORM at 34 (type at 42), its TIMB at 46, its EVNT at 56.
    ASSERT_EQ(std::string(good.begin() + 22, good.begin() + 26), "CAT ");
    ASSERT_EQ(std::string(good.begin() + 56, good.begin() + 60), "EVNT");
    const struct {
        const char* name;
        Bytes file;
        uint64_t size;  // the block; 0: the file's own size
        // The JUNK row asks for sequence 1 because the damaged chunk is sequence 0, which has to
        // be stepped over first.
        uint32_t number;
    } cases[] = {
        {"directory FORM smaller than 14", be32_at(good, 4, 12), 0, 0},
        {"directory of another type", id_at(good, 8, "XDIX"), 0, 0},
        {"directory running past the block", be32_at(good, 4, 0x7FFFFFF0), 0, 0},
        {"no CAT after the directory", id_at(good, 22, "LIST"), 0, 0},
        {"CAT of another type", id_at(good, 30, "XMIX"), 0, 0},
        {"CAT running past the block", be32_at(good, 26, uint32_t(good.size())), 0, 0},
        {"a skipped chunk that is no FORM", id_at(good, 34, "JUNK"), 0, 1},
        {"a sequence FORM of another type", id_at(good, 42, "XDIR"), 0, 0},
        {"a sub-chunk running past its FORM", be32_at(good, 50, 1000), 0, 0},
        {"no EVNT", id_at(good, 56, "EVNX"), 0, 0},
        {"the block ends inside the file", good, 60, 0},
        {"an empty block", good, 1, 0},
    };
    for (const auto& c : cases) {
        uint32_t len = 0;
        const uint64_t size = c.size ? c.size : c.file.size();
        EXPECT_EQ(xmi_find_sequence(c.file.data(), size, c.number, &len), nullptr) << c.name;
    }
    // The undamaged file yields its second sequence, so the refusals above come from the damage
    // and not from the base file.
    uint32_t len = 0;
    EXPECT_NE(xmi_find_sequence(good.data(), good.size(), 1, &len), nullptr);
}

// The read bound of data the game hands over by address: its heap block.
TEST(XmiConvert, BlockExtentBoundsGameData) {
    auto* p = static_cast<uint8_t*>(x86_malloc(100));
    ASSERT_NE(p, nullptr);
    const uint64_t whole = x86_block_extent(p);
    EXPECT_GE(whole, 100u);
    // The extent may include allocator rounding, so a request for 100 bytes may report 100 to 115.
    EXPECT_LT(whole, 100u + 16);
    // A pointer inside the block gets the bytes left up to the same end, so data that starts
    // mid-block is bounded too.
    EXPECT_EQ(x86_block_extent(p + 40), whole - 40);
    x86_free(p);
    // Static storage does not come from x86_malloc. Its extent is 0, as for null, so 0 means that
    // no heap block was found, not that the data is empty.
    static uint8_t image_data[16];
    EXPECT_EQ(x86_block_extent(image_data), 0u);
    EXPECT_EQ(x86_block_extent(nullptr), 0u);
}

}  // namespace
