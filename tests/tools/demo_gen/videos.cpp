// The main menu's videos as demo_gen writes them, decoded by the platform's decoder.
#include "fixture.h"

namespace demo_gen_test {

namespace {

// The main menu's videos, decoded by the platform's decoder from the bytes
// demo_gen writes: where the game's search finds them (C:\VIDEO\), sizes the
// player takes, every frame with its share of the chord on track 0 (the
// one track), the card's colours, and the disc at its place in each frame
// (the real-window check reads how far a video played from it): a disc of
// radius 6 on row 176 whose centre goes in even steps from x = 24 in the
// first frame to x = 296 in the last.
TEST(DemoGen, TheMenusVideosDecodeWithTheirSound) {
    Tree t;
    demo_data::Build_demo_tree(&t);
    const struct {
        const char* path;
        int frames;
        demo_data::DemoVideoColours colours;
    } videos[] = {{"VIDEO/INTRO.SMK", demo_data::kIntroFrames, demo_data::kIntroColours},
                  {"VIDEO/CREDITS.SMK", demo_data::kCreditsFrames, demo_data::kCreditsColours}};
    auto rgb = [](const uint8_t (&c)[3]) {
        return uint32_t(SMK_PaletteTable[c[0]]) << 16 | uint32_t(SMK_PaletteTable[c[1]]) << 8 | SMK_PaletteTable[c[2]];
    };
    for (const auto& v : videos) {
        SCOPED_TRACE(v.path);
        ASSERT_TRUE(t.files.count(v.path));
        Bytes file = t.files.at(v.path);
        // Small: the card stands still but for the disc's blocks.
        EXPECT_LT(file.size(), 80u * 1024);
        FILE* f = fmemopen(file.data(), file.size(), "rb");
        ASSERT_NE(f, nullptr);
        _SmackStruct_* s = SmackOpen(f);
        ASSERT_NE(s, nullptr) << SmackError();
        EXPECT_EQ(s->width, 320u);
        EXPECT_EQ(s->height, 200u);
        EXPECT_EQ(s->header.frames, uint32_t(v.frames));
        EXPECT_EQ(s->header.frame_rate, demo_data::kVideoFrameMs);
        EXPECT_EQ(s->header.audio_rate[0], SMK_AUDIO_PRESENT | SMK_AUDIO_COMPRESSED | 11025u);
        EXPECT_GT(s->header.audio_size[0], 0u);
        for (int k = 1; k < 7; k++) EXPECT_EQ(s->header.audio_size[k] | s->header.audio_rate[k], 0u) << k;
        _SmackFrame_* fr = SmackAllocateFrame(s, nullptr, 0, 0, 1, 0, 0, 0);
        ASSERT_NE(fr, nullptr);
        uint32_t sound = 0;
        int quiet = 255, loud = 0;
        for (int i = 0; i < v.frames; i++) {
            SmackDecodeFrame(s, fr, fr, 0);
            ASSERT_EQ(SmackError(), 0) << "frame " << i;
            EXPECT_GE(fr->sound_length, 1102u) << "frame " << i;
            sound += fr->sound_length;
            for (uint32_t k = 0; k < fr->sound_length; k++) {
                quiet = std::min<int>(quiet, fr->sound[k]);
                loud = std::max<int>(loud, fr->sound[k]);
            }
            std::map<uint32_t, int> count;
            int mark_x = 0, mark_y = 0, mark_n = 0;
            for (uint32_t p = 0; p < 320 * 200; p++) {
                const uint8_t* c = fr->palette + 4 * fr->picture[p];
                const uint32_t colour = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                count[colour]++;
                if (colour == rgb(v.colours.mark)) mark_x += int(p % 320), mark_y += int(p / 320), mark_n++;
            }
            EXPECT_GT(count[rgb(v.colours.background)], 320 * 200 / 2) << "frame " << i;
            EXPECT_GT(count[rgb(v.colours.ink)], 500) << "frame " << i;
            // The 113 pixels of a disc of radius 6 (x * x + y * y <= 36).
            ASSERT_EQ(mark_n, 113) << "frame " << i;
            EXPECT_EQ(mark_y / mark_n, 176) << "frame " << i;
            EXPECT_EQ(mark_x / mark_n, 24 + (296 - 24) * i / (v.frames - 1)) << "frame " << i;
            EXPECT_EQ(SmackNextFrame(s), i + 1 < v.frames ? 1 : 0);
        }
        // The whole chord: 11,025 samples a second of video, well away from silence.
        EXPECT_EQ(sound, uint32_t(v.frames) * 11025 / 10);
        EXPECT_LT(quiet, 100);
        EXPECT_GT(loud, 156);
        SmackDeallocateFrame(fr);
        SmackClose(s);
        std::fclose(f);
    }
}

}  // namespace
}  // namespace demo_gen_test
