// Copies into and out of video memory: the banked rectangle walk against a
// model of the frame buffer (byte (i, j) at video offset (line + j) * 360 + x + i),
// the whole-screen copy, bank restore, the linear copy, the pointer merge, and
// the VGA routines, which stop the game at their first port write here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/gamemem.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "zk/dsa.h"
#include "zk/gfx_screen.h"
#include "zk/system_mouse.h"

namespace {

int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    // Any value other than 1 would do, since 1 is what the return point gives after an orderly
    // stop.
    return 12345;
}

// True when fn was ended by the orderly stop of the game thread.
bool stops(std::function<void()> fn) { return Game_CallWithReturnPoint(trampoline, &fn) == 1; }

// Each test writes through the routine under test and makes the same change to model with plain
// memcpy. Comparing the two over the whole frame buffer also catches bytes written outside the
// target.
class ScreenBlitters : public ::testing::Test {
protected:
    void SetUp() override {
        Game_FrameBuffer = static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
        reset();
    }
    // A frame buffer of 0xEE bytes, window 0 selected, no bank cached.
    void reset() {
        std::memset(Game_FrameBuffer, 0xEE, GAME_FRAMEBUFFER_SIZE);
        Game_CleanState(1);
        // The game's screen as the open sets it up.
        DSA_WindowSize = 65536;
        DSA_BankStep = 1;
        DSA_VideoLineLength = 360;
        // No bank used here has this number, so the first selection cannot be taken for one
        // already made.
        DSA_CurrentBank = 0xFFFF;
        DSA_SecondWindow = 0;
        // Taken after the fill, so model and frame buffer start out equal.
        model.assign(Game_FrameBuffer, Game_FrameBuffer + GAME_FRAMEBUFFER_SIZE);
    }
    void TearDown() override {
        Thread_Exit = 0;
        Game_CleanState(1);
        x86_free(Game_FrameBuffer);
        // The global must not keep pointing at the freed block once the test is over.
        Game_FrameBuffer = nullptr;
        for (void* p : blocks) x86_free(p);
        blocks.clear();
    }

    // A block of game memory with a pattern.
    uint8_t* block(size_t n, int seed) {
        auto* p = static_cast<uint8_t*>(x86_malloc(n));
        // i * 7 alone repeats every 256 bytes. The i / 251 term shifts it, so bytes 65536 apart
        // differ by 5 or 6 and data that lands in the wrong bank is noticed.
        for (size_t i = 0; i < n; i++) p[i] = uint8_t(i * 7 + seed * 13 + i / 251);
        blocks.push_back(p);
        return p;
    }
    bool frame_buffer_is_model() const {
        return std::memcmp(Game_FrameBuffer, model.data(), model.size()) == 0;
    }

    std::vector<uint8_t> model;
    std::vector<void*> blocks;
};

TEST_F(ScreenBlitters, RectanglesLandAtTheirVideoOffsetsAcrossBankEnds) {
    struct Case {
        int32_t x, line, w, h;
        const char* what;
    };
    const Case cases[] = {
        {0, 240, 360, 240, "page 1: bank 1 from 20864, bank 2 from inside line 364"},
        {0, 0, 360, 240, "page 0 row by row"},
        {5, 362, 350, 4, "rows 363 and 364 around the window end"},
        {0, 182, 10, 3, "the row fits, the step to the next row crosses"},
        {0, 182, 16, 2, "a row ends exactly at the window end"},
        {33, 364, 1, 1, "one byte just past the split"},
    };
    for (const Case& c : cases) {
        reset();
        // Source rows lie 7 bytes further apart than they are wide, so a routine that steps by the
        // width takes wrong bytes from the second row on.
        const int32_t line_length = c.w + 7;
        uint8_t* src = block(size_t(line_length) * c.h, c.x + c.line);
        GFX_VesaPutRect(Game_ToGame(src), 0, line_length, c.x, c.line, c.w, c.h);
        for (int32_t j = 0; j < c.h; j++)
            std::memcpy(&model[size_t(c.line + j) * 360 + c.x], src + size_t(j) * line_length, size_t(c.w));
        EXPECT_TRUE(frame_buffer_is_model()) << c.what;
        // The busy flag must be down again once the copy has returned.
        EXPECT_EQ(SYSTEM_ScreenBusy, 0) << c.what;

        // Reading the rectangle back walks the same way.
        std::vector<uint8_t> want(src, src + size_t(line_length) * c.h);
        uint8_t* back = block(size_t(line_length) * c.h, 99);
        // The expected result of the read: the block's own old bytes, with only the first w bytes
        // of each row replaced. The 7 bytes between rows must survive.
        std::vector<uint8_t> gaps(back, back + size_t(line_length) * c.h);
        for (int32_t j = 0; j < c.h; j++)
            std::memcpy(&gaps[size_t(j) * line_length], &want[size_t(j) * line_length], size_t(c.w));
        GFX_VesaGetRect(Game_ToGame(back), 0, line_length, c.x, c.line, c.w, c.h);
        EXPECT_EQ(std::memcmp(back, gaps.data(), gaps.size()), 0) << c.what;
    }
}

TEST_F(ScreenBlitters, PageOneEndsWithBankTwoSelected) {
    uint8_t* src = block(360 * 240, 1);
    GFX_VesaPutRect(Game_ToGame(src), 0, 360, 0, 240, 360, 240);
    // The page covers video bytes 86400 to 172799, and 172799 / 65536 is 2. The cached bank, the
    // window number and the window address must all agree on it.
    EXPECT_EQ(DSA_CurrentBank, 2);
    EXPECT_EQ(Game_ScreenWindowNum, 2u);
    EXPECT_EQ(Game_ScreenWindow, Game_ToGame(Game_FrameBuffer) + 2 * 65536);
}

TEST_F(ScreenBlitters, WholeScreenCopyFillsWholeWindowsThenTheRest) {
    GFX_VesaSelectBank(0);
    uint8_t* src = block(86400, 2);
    GFX_VesaCopyScreen(Game_ToGame(src), 86400);
    std::memcpy(model.data(), src, 86400);
    EXPECT_TRUE(frame_buffer_is_model());
    // 86400 bytes are one full window of 65536 and 20864 more, so the copy ends in bank 1.
    EXPECT_EQ(DSA_CurrentBank, 1);
    EXPECT_EQ(Game_ScreenWindowNum, 1u);
}

TEST_F(ScreenBlitters, RestoreBankSelectsOnlyAChangedBank) {
    GFX_VesaSelectBank(0);
    // The remembered bank differs from the cached 0, so the restore has to move the window.
    GFX_RememberedBank = 2;
    GFX_VesaRestoreBank();
    EXPECT_EQ(DSA_CurrentBank, 2);
    EXPECT_EQ(Game_ScreenWindowNum, 2u);
    // Cache and remembered bank agree: no request, even though the window differs.
    DSA_CurrentBank = 1;
    // The cache is set by hand while the real window stays at 2. A needless request would move it
    // to 1, which the last check would show.
    GFX_RememberedBank = 1;
    GFX_VesaRestoreBank();
    EXPECT_EQ(Game_ScreenWindowNum, 2u);
}

TEST_F(ScreenBlitters, LinearRectangleUsesTheVideoLineLength) {
    uint8_t* page = block(360 * 20, 3);
    std::vector<uint8_t> want(page, page + 360 * 20);
    uint8_t* src = block(9 * 4, 4);
    GFX_LinearPutRect(Game_ToGame(src), Game_ToGame(page), 9, 7, 3, 5, 4);
    for (int j = 0; j < 4; j++) std::memcpy(&want[(3 + j) * 360 + 7], src + j * 9, 5);
    EXPECT_EQ(std::memcmp(page, want.data(), want.size()), 0);
}

TEST_F(ScreenBlitters, PointerMergeKeepsKeyPixelsAndSavesEveryByte) {
    uint8_t* image = block(5, 0);
    uint8_t* composite = block(5, 0);
    uint8_t* save = block(5, 0);
    const uint8_t img[5] = {1, 235, 0, 255, 235};
    const uint8_t comp[5] = {10, 11, 12, 13, 14};
    std::memcpy(image, img, 5);
    std::memcpy(composite, comp, 5);
    // Only the low byte of 0x1EB is the key: 0xEB, or 235. Image bytes 1 and 4 hold it, so the
    // composite keeps 11 and 14 there, while 0 and 255 are drawn as ordinary colours.
    GFX_MergePointer(5, 0x1EB, Game_ToGame(image), Game_ToGame(composite), Game_ToGame(save));
    const uint8_t merged[5] = {1, 11, 0, 255, 14};
    EXPECT_EQ(std::memcmp(composite, merged, 5), 0);
    // The save area gets the composite as it was before the merge, under key pixels too, so each
    // byte has to be saved before it is overwritten.
    EXPECT_EQ(std::memcmp(save, comp, 5), 0);
}

TEST_F(ScreenBlitters, VgaRoutinesStopAtTheirFirstPortWriteBeforeWritingMemory) {
    // Four planes share each address, so a page of 360 by 240 pixels takes a quarter as many
    // bytes.
    uint8_t* page = block(360 * 240 / 4, 5);
    const std::vector<uint8_t> before(page, page + 360 * 240 / 4);
    uint8_t* src = block(360 * 240, 6);
    const uint32_t s = Game_ToGame(src), p = Game_ToGame(page);
    EXPECT_TRUE(stops([&] { GFX_PlanarCopyScreen(s, p, 360); }));
    EXPECT_TRUE(stops([&] { GFX_PlanarPutRect(s, p, 360, 3, 2, 10, 4); }));
    EXPECT_TRUE(stops([&] { GFX_PlanarGetRect(s, p, 360, 3, 2, 10, 4); }));
    // The three routines must select planes before they touch the page, so the stop leaves its
    // bytes unchanged.
    EXPECT_EQ(std::memcmp(page, before.data(), before.size()), 0);
    // A nonzero value gives the restore something to write back, which takes it to a port and so
    // to the stop.
    GFX_PlanarWriting = 255;
    EXPECT_TRUE(stops([] { GFX_PlanarRestorePlanes(); }));
    EXPECT_EQ(X86_InterruptFlag, 1) << "interrupts are on again after the stop";
    // With both at 0 there is nothing to restore: no port is written and the call runs to its end.
    GFX_PlanarWriting = GFX_PlanarReading = 0;
    EXPECT_FALSE(stops([] { GFX_PlanarRestorePlanes(); }));
}

}  // namespace
