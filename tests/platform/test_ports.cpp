// Port and interrupt services: the served requests and the orderly stop on
// everything outside them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>

#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/timer.h"

namespace {

// Adapts a std::function to the plain function pointer and void* that Game_CallWithReturnPoint
// takes. p must point to a live std::function<void()>; stops() passes its own by-value parameter,
// which outlives the call.
int trampoline(void* p) {
    (*static_cast<std::function<void()>*>(p))();
    // Any value other than 1 that a normal return alone produces, so that stops() can tell "fn
    // came back" from "fn was stopped".
    return 12345;
}

// True when fn was ended by the orderly stop of the game thread (code 1).
bool stops(std::function<void()> fn) {
    const int code = Game_CallWithReturnPoint(trampoline, &fn);
    // A third code means fn ended in neither way. That is recorded as a failure here, and the
    // caller then sees false.
    EXPECT_TRUE(code == 1 || code == 12345) << code;
    return code == 1;
}

// Counting also empties: SDL_GETEVENT removes the events it reads, so each call reports only the
// flips asked for since the call before. User events with another code are removed too but not
// counted. One call takes at most 64 events, and an SDL error (a negative n) gives 0.
int count_flip_requests() {
    SDL_Event ev[64];
    const int n = SDL_PeepEvents(ev, 64, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT);
    int flips = 0;
    for (int i = 0; i < n; i++)
        if (ev[i].user.code == GAME_EVENT_FLIP) flips++;
    return flips;
}

class Ports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        Game_FrameBuffer = static_cast<uint8_t*>(x86_calloc(1, GAME_FRAMEBUFFER_SIZE));
        Game_CleanState(1);
        // Drops flip requests still queued from an earlier test, so that a test's first count
        // covers its own requests only.
        count_flip_requests();
    }
    void TearDown() override {
        // Tests of the quit path can leave this flag set, and a set flag ends keyboard services
        // with a stop, which would spoil the tests that follow.
        Thread_Exit = 0;
        Game_CleanState(1);
        x86_free(Game_FrameBuffer);
        Game_FrameBuffer = nullptr;
    }

    // int386x with one record for input and output.
    uint32_t call(uint32_t number, _Game_REGS_& r) {
        // Input and output are the same record, so results overwrite the request. A test must set
        // eax, and any other input that was changed, again before it reuses r.
        return Game_int386x(number, Game_ToGame(&r), Game_ToGame(&r));
    }
    void interrupt(uint32_t number, X86_InterruptFrame& f) {
        X86_InterruptProcedure(number, Game_ToGame(&f));
    }
};

// Port 0x3C8 selects an entry and port 0x3C9 then takes red, green and blue in turn. The expected
// bytes follow (v * 4) | (v >> 4), which spreads 0..63 over 0..255: 63 gives 0xFF, and 32 gives
// 128 | 2 = 0x82.
TEST_F(Ports, DacWritesWidenSixBitComponentsAndAdvance) {
    X86_OutPortProcedure(0x3C8, 10);
    for (uint32_t v : {63u, 0u, 32u}) X86_OutPortProcedure(0x3C9, v);
    EXPECT_EQ(Game_Palette_Or[10][0], 0xFF);
    EXPECT_EQ(Game_Palette_Or[10][1], 0x00);
    EXPECT_EQ(Game_Palette_Or[10][2], 0x82);
    // The packed form is 0x00RRGGBB, and the opaque palette holds the same colour with the top
    // byte set to 0xFF.
    EXPECT_EQ(Display_Palette[10], 0x00FF0082u);
    EXPECT_EQ(Display_OpaquePalette[10], 0xFFFF0082u);
    // No new index is written: the third component of entry 10 moved the position on to entry 11.
    // 0x103 counts as 3, which widens to 0x0C.
    for (uint32_t v : {1u, 2u, 0x103u}) X86_OutPortProcedure(0x3C9, v);  // only the low 8 bits count
    EXPECT_EQ(Game_Palette_Or[11][0], 0x04);
    EXPECT_EQ(Game_Palette_Or[11][1], 0x08);
    EXPECT_EQ(Game_Palette_Or[11][2], 0x0C);
    EXPECT_EQ(Display_Palette[11], 0x0004080Cu);
}

TEST_F(Ports, FullPaletteWrapsTheWriteIndex) {
    X86_OutPortProcedure(0x3C8, 0);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) X86_OutPortProcedure(0x3C9, uint32_t((i + c) & 63));
    EXPECT_EQ(Game_PaletteWriteIndex, 0u);
    EXPECT_EQ(Game_PaletteComponent, 0u);
    // Entry 255 starts with (255 + 0) & 63 = 63, the largest component, which widens to 0xFF.
    EXPECT_EQ(Game_Palette_Or[255][0], uint8_t((63 * 4) | 3));
    EXPECT_EQ(Display_Palette[1], 0x0004080Cu);
    X86_OutPortProcedure(0x3C9, 16);
    EXPECT_EQ(Game_Palette_Or[0][0], 0x41);  // the next write lands in entry 0 again
}

TEST_F(Ports, CleanStateClearsTheDacPaletteAndItsWritePosition) {
    X86_OutPortProcedure(0x3C8, 10);
    X86_OutPortProcedure(0x3C9, 63);  // red of entry 10, green is next
    Game_CleanState(1);
    EXPECT_EQ(Game_Palette_Or[10][0], 0);
    for (uint32_t v : {1u, 2u, 3u}) X86_OutPortProcedure(0x3C9, v);
    EXPECT_EQ(Game_Palette_Or[0][0], 0x04) << "a new game starts writing at entry 0, red";
    EXPECT_EQ(Game_Palette_Or[0][2], 0x0C);
    // Had the old write position survived, the first of the three writes would have landed here,
    // in green of entry 10.
    EXPECT_EQ(Game_Palette_Or[10][1], 0);
    EXPECT_EQ(Display_Palette[0], 0x0004080Cu);
}

// The value decides as well as the port: 0x43 is served with 0x36 but stops with 0x34. Each row
// runs through stops(), so served rows are checked for returning normally.
TEST_F(Ports, ServedAndUnservedPorts) {
    struct Case {
        uint32_t port, value;
        bool stop;
    } cases[] = {
        {0x43, 0x36, false}, {0x40, 0x9C, false}, {0x40, 0x2E, false}, {0x43, 0x34, true},
        {0x61, 0x00, true},  {0x20, 0x20, true},  {0x3C7, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stops([&] { X86_OutPortProcedure(c.port, c.value); }), c.stop)
            << std::hex << c.port << " " << c.value;
    EXPECT_TRUE(stops([] { X86_InPortProcedure(0x60); }));
    EXPECT_TRUE(stops([] { X86_InPortProcedure(0x3DA); }));
    EXPECT_TRUE(stops([] { Game_outp(0x3C8, 0); }));
}

// Function 0x4F05 takes the window number in edx and answers 0x4F in eax. Window n starts n *
// 65536 bytes into the frame buffer, so window 2 starts at byte 131072.
TEST_F(Ports, BankWindowSelection) {
    const uint32_t fb = Game_ToGame(Game_FrameBuffer);
    X86_InterruptFrame f{};
    f.eax = 0x4F05;
    f.edx = 2;
    interrupt(0x10, f);
    EXPECT_EQ(f.eax, 0x4Fu);
    EXPECT_EQ(Game_ScreenWindowNum, 2u);
    EXPECT_EQ(Game_ScreenWindow, fb + 2 * 65536);
    for (uint32_t p : screen_window_ptr) EXPECT_EQ(p, fb + 2 * 65536);
    // eax has to be set again because the reply 0x4F replaced the function number.
    f.eax = 0x4F05;
    f.edx = 0;
    interrupt(0x10, f);
    EXPECT_EQ(Game_ScreenWindow, fb);
    EXPECT_EQ(screen_window_ptr[3], fb);

    // A window past the frame buffer, window B, and other functions are not served.
    EXPECT_TRUE(stops([&] { f.eax = 0x4F05; f.ebx = 0; f.edx = 3; interrupt(0x10, f); }));
    EXPECT_TRUE(stops([&] { f.eax = 0x4F05; f.ebx = 1; f.edx = 0; interrupt(0x10, f); }));
    EXPECT_TRUE(stops([&] { f.eax = 0x4F07; f.ebx = 0; interrupt(0x10, f); }));
    // The stopped requests left the last served selection, window 0, in place.
    EXPECT_EQ(Game_ScreenWindow, fb);
}

TEST_F(Ports, KeyboardSpacesKeysThirtyMilliseconds) {
    Game_KBuffer[0] = 0x1E00001Eu | 0x61;
    Game_KBufferWrite = 1;
    X86_InterruptFrame f{};
    f.eax = 0x1100;
    // On a loaded machine the call itself may take long; the 10 ms case is
    // judged only when it did not (the spacing is then decided by the clock).
    const uint32_t before = SDL_GetTicks();
    Game_LastKeyStroke = before - 10;
    interrupt(0x16, f);
    // The key was 10 ms old at the start. With less than 19 ms gone it is at most 10 + 18 = 28 ms
    // old when the service looks, still short of 30.
    if (SDL_GetTicks() - before < 19) {
        EXPECT_TRUE(f.eflags & X86_ZERO_FLAG) << "a key 10 ms after the last one waits";
    }
    Game_LastKeyStroke = SDL_GetTicks() - 40;
    f.eax = 0x1100;
    interrupt(0x16, f);
    EXPECT_FALSE(f.eflags & X86_ZERO_FLAG);
    EXPECT_EQ(f.eax, Game_KBuffer[0]);
    EXPECT_EQ(Game_KBufferRead.load(), 0u) << "checking does not take the key";

    f.eax = 0x1000;
    const uint32_t t0 = SDL_GetTicks();
    interrupt(0x16, f);
    const uint32_t t1 = SDL_GetTicks();
    EXPECT_EQ(f.eax, Game_KBuffer[0]);
    EXPECT_EQ(Game_KBufferRead.load(), 1u);
    // One unsigned comparison checks both ends of t0 <= Game_LastKeyStroke <= t1: a time before t0
    // wraps round to a huge difference and fails.
    EXPECT_LE(Game_LastKeyStroke - t0, t1 - t0) << "taking a key notes the time";

    // The wait for the next key runs ticks until the key is spaced far enough.
    Game_KBuffer[1] = 0x1F000073u;
    Game_KBufferWrite = 2;
    f.eax = 0x1000;
    // The second key is requested right after the first was taken, so this call has to wait. The
    // spacing is measured from the time noted for the first key.
    const uint32_t last = Game_LastKeyStroke;
    interrupt(0x16, f);
    EXPECT_EQ(f.eax, 0x1F000073u);
    EXPECT_GT(Game_LastKeyStroke - last, 29u);
}

// The spacing is measured on the timer's clock alone: a test's virtual clock
// (the play drivers') decides which key is taken when, however much real time
// passes meanwhile, so a seeded run takes the same keys on a loaded machine.
struct KeyClock {
    static inline uint32_t ms = 0;
    static uint32_t ticks() { return ms; }
    // Moves the virtual time on instead of sleeping. Without this a wait for key spacing would
    // never end, since nothing else advances ms while the service is waiting.
    static void delay(uint32_t d) { ms += d; }
};

TEST_F(Ports, KeyboardSpacesKeysByTheTimersClockAlone) {
    const Game_Clock saved = Game_TimerClock;
    Game_TimerClock = {KeyClock::ticks, KeyClock::delay};
    KeyClock::ms = 5000;
    Game_KBuffer[0] = 0x1E000061u;
    Game_KBuffer[1] = 0x1F000073u;
    Game_KBufferWrite = 2;
    X86_InterruptFrame f{};

    Game_LastKeyStroke = 4990;  // 10 ms ago on the timer's clock
    SDL_Delay(60);              // real time far past the spacing
    f.eax = 0x1100;
    interrupt(0x16, f);
    EXPECT_TRUE(f.eflags & X86_ZERO_FLAG) << "real time does not space keys";
    // 5020 - 4990 is exactly 30, the smallest spacing at which the key is offered.
    KeyClock::ms = 5020;  // 30 ms
    f.eax = 0x1100;
    interrupt(0x16, f);
    EXPECT_FALSE(f.eflags & X86_ZERO_FLAG);

    f.eax = 0x1000;
    interrupt(0x16, f);
    EXPECT_EQ(f.eax, 0x1E000061u);
    EXPECT_EQ(Game_LastKeyStroke, 5020u) << "taking a key notes the timer's time";

    // The wait for the next key sleeps on the timer's clock until it is
    // spaced far enough (each sleep one tick's interval at most).
    f.eax = 0x1000;
    interrupt(0x16, f);
    // Restored before the last checks, so that later tests run on the real clock again.
    Game_TimerClock = saved;
    EXPECT_EQ(f.eax, 0x1F000073u);
    EXPECT_GE(Game_LastKeyStroke - 5020u, 30u);
    // The key is due at 5050. A sleep that begins just before that can overshoot by one interval,
    // so a time up to 5067 is accepted.
    EXPECT_LE(Game_LastKeyStroke - 5020u, 30u + 17u);
}

TEST_F(Ports, KeyboardStopsOnQuitAndUnknownFunctions) {
    X86_InterruptFrame f{};
    EXPECT_TRUE(stops([&] { f.eax = 0x0000; interrupt(0x16, f); }));
    // With a quit requested even the check that does not wait for a key ends in the stop.
    Thread_Exit = 1;
    EXPECT_TRUE(stops([&] { f.eax = 0x1100; interrupt(0x16, f); }));
    Thread_Exit = 0;
    // Waiting for a key when none comes: the quit request ends the wait.
    SDL_Thread* quitter = SDL_CreateThread(
        [](void*) -> int {
            // Gives the call below time to enter its wait, so that the flag normally changes while
            // it is waiting.
            SDL_Delay(30);
            Thread_Exit = 1;
            return 0;
        },
        "quit", nullptr);
    EXPECT_TRUE(stops([&] { f.eax = 0x1000; interrupt(0x16, f); }));
    // The thread must be finished before TearDown clears Thread_Exit; a later write would leave
    // the quit request set for the next test.
    SDL_WaitThread(quitter, nullptr);
}

TEST_F(Ports, DosDriveAndVectorFunctions) {
    X86_InterruptFrame f{};
    f.eax = 0x0E03;
    interrupt(0x21, f);
    EXPECT_EQ(f.eax & 0xFF, 4u);
    f.eax = 0x1900;
    interrupt(0x21, f);
    // AH keeps the function number and AL is the drive, 2 (C: in DOS numbering). The select call
    // before had 0 in edx, so selecting a drive does not change the one reported.
    EXPECT_EQ(f.eax, 0x1902u);
    f.eax = 0x2509;
    f.edx = 0x1230;
    interrupt(0x21, f);
    EXPECT_EQ(Game_InterruptTable[9], 0x1230u);
    EXPECT_EQ(Game_dos_getvect(9), 0x1230u);
    // Only the low 8 bits of the number select the vector: 264 becomes 8, which function 0x35 then
    // reads back in ebx.
    Game_dos_setvect(256 + 8, 0x2000);
    f.eax = 0x3508;
    interrupt(0x21, f);
    EXPECT_EQ(f.ebx, 0x2000u);
    f.eax = 0x0200;
    // Preset to a nonzero value, so that the zeros checked below must come from the service.
    f.ecx = f.edx = 77;
    interrupt(0x31, f);
    EXPECT_EQ(f.ecx, 0u);
    EXPECT_EQ(f.edx, 0u);

    EXPECT_TRUE(stops([&] { f.eax = 0x4C00; interrupt(0x21, f); }));
    EXPECT_TRUE(stops([&] { f.eax = 0x0300; interrupt(0x31, f); }));
    EXPECT_TRUE(stops([&] { f.eax = 0; interrupt(0x13, f); }));
    EXPECT_TRUE(stops([&] { X86_InterruptProcedure(0x21, 0); }));
}

TEST_F(Ports, VideoFunctions) {
    _Game_REGS_ r{};
    r.eax = 0x4F03;
    EXPECT_EQ(call(0x10, r), 0x4Fu);
    EXPECT_EQ(r.ebx, 3u);
    r = {};
    r.eax = 0x4F06;
    r.ebx = 0x01;
    call(0x10, r);
    EXPECT_EQ(r.eax, 0x4Fu);
    // 0x168 is 360: the line length in bytes equals the width in pixels, one byte for each pixel.
    EXPECT_EQ(r.ebx, 0x168u);
    EXPECT_EQ(r.ecx, 360u);
    EXPECT_EQ(r.edx, 480u);
    // Text mode without a window: nothing to destroy; AX stays.
    r = {};
    r.eax = 0x0003;
    EXPECT_EQ(call(0x10, r), 0x0003u);
    r.eax = 0x4F02;
    r.ebx = 0x0003;
    EXPECT_EQ(call(0x10, r), 0x4Fu);
    // The output record starts as a copy of the input record.
    _Game_REGS_ in{}, out{};
    // Separate records show what the shared one of call() cannot: registers the service does not
    // set, and cflag, carry over to the output, while the input stays as it was.
    in.eax = 0x4F03;
    in.esi = 0x55;
    in.cflag = 7;
    Game_int386x(0x10, Game_ToGame(&in), Game_ToGame(&out));
    EXPECT_EQ(out.esi, 0x55u);
    EXPECT_EQ(out.cflag, 7u);
    EXPECT_EQ(in.eax, 0x4F03u);

    // 0x4157 is 0x0157 with the VBE linear frame buffer bit (0x4000) set.
    for (uint32_t bx : {0x0101u, 0x0013u, 0x4157u})
        EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x4F02; r.ebx = bx; call(0x10, r); })) << bx;
    EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x4F06; r.ebx = 0x02; call(0x10, r); }));
    EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x4F07; r.ebx = 0x80; call(0x10, r); }));
    EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x0013; call(0x10, r); }));
    EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x0000; call(0x21, r); }));
}

TEST_F(Ports, DisplayStartSwapsTheOverlayPairOnlyOnAChange) {
    uint8_t ov[2][8]{}, orig[2][8]{};
    // The globals are pointed at arrays on this test's stack, so the old pointers are kept and
    // must be put back before the test returns.
    uint8_t* saved_ov[2] = {Game_ScreenViewpartOverlay[0], Game_ScreenViewpartOverlay[1]};
    uint8_t* saved_orig[2] = {Game_ScreenViewpartOriginal[0], Game_ScreenViewpartOriginal[1]};
    Game_ScreenViewpartOverlay[0] = ov[0];
    Game_ScreenViewpartOverlay[1] = ov[1];
    Game_ScreenViewpartOriginal[0] = orig[0];
    Game_ScreenViewpartOriginal[1] = orig[1];
    Game_UseEnhanced3DEngine = Game_UseEnhanced3DEngineNewValue = 1;
    Game_OverlayDraw = {1, ov[0], orig[0], 0, 0, 100, 50, 0, 0, 200, 100};

    _Game_REGS_ r{};
    r.eax = 0x4F07;
    r.edx = 240;
    EXPECT_EQ(call(0x10, r), 0x4Fu);
    EXPECT_EQ(Game_DisplayStart.load(), 240u);
    EXPECT_EQ(Game_OverlayDisplay.state, 1);
    // Drawing moved on to the other buffer of the pair, while the record just drawn became the
    // displayed one.
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, orig[1]);
    // This count also empties the queue, so the count after the second call covers that call
    // alone.
    EXPECT_EQ(count_flip_requests(), 1);

    Game_OverlayDraw.state = 1;
    r.eax = 0x4F07;
    r.edx = 240;
    call(0x10, r);
    EXPECT_EQ(Game_OverlayDraw.state, 1) << "an unchanged start leaves the overlay pair";
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, orig[1]);
    EXPECT_EQ(count_flip_requests(), 1) << "but still asks for a flip";

    // Clears the records as well, since they too hold pointers into the arrays that are about to
    // go out of scope.
    Game_OverlayDraw = Game_OverlayDisplay = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    Game_UseEnhanced3DEngine = Game_UseEnhanced3DEngineNewValue = 0;
    Game_ScreenViewpartOverlay[0] = saved_ov[0];
    Game_ScreenViewpartOverlay[1] = saved_ov[1];
    Game_ScreenViewpartOriginal[0] = saved_orig[0];
    Game_ScreenViewpartOriginal[1] = saved_orig[1];
}

TEST_F(Ports, DpmiMemory) {
    _Game_REGS_ r{};
    r.eax = 0x0100;
    // 0xFFFF paragraphs of 16 bytes are more than is available. The failure is reported with error
    // 8 in AX, the largest available size in BX (0x19AA paragraphs, 105120 bytes) and all bits set
    // in cflag.
    r.ebx = 0xFFFF;
    call(0x31, r);
    EXPECT_EQ(r.eax & 0xFFFF, 0x0008u);
    EXPECT_EQ(r.ebx, 0x19AAu);
    EXPECT_EQ(r.cflag, 0xFFFFFFFFu);

    r = {};
    r.eax = 0x0100;
    r.ebx = 4;  // 64 bytes
    r.edx = 0x12345678;
    call(0x31, r);
    EXPECT_EQ(r.cflag, 0u);
    // Only the low half, DX, is written; the upper half of edx keeps what the caller had.
    EXPECT_EQ(r.edx, 0x12340000u);
    ASSERT_NE(Game_ToHostChecked(r.ecx, 64), nullptr);
    EXPECT_EQ(Game_AllocatedMemory[0], Game_ToHost(r.ecx));

    r = {};
    r.eax = 0x0501;
    // The size is split over BX:CX, high word first: 0x0001 * 65536 + 0x0010 = 65552.
    r.ebx = 0x0001;
    r.ecx = 0x0010;  // 65552 bytes
    call(0x31, r);
    ASSERT_EQ(r.cflag, 0u);
    const uint32_t block = r.ecx;
    // ecx and edi hold the whole 32-bit address, not just its low word, while BX and SI carry the
    // high word. A caller that joins the 16-bit halves gets the same address.
    EXPECT_EQ(r.edi, block);
    EXPECT_EQ(r.ebx & 0xFFFF, block >> 16);
    EXPECT_EQ(r.esi & 0xFFFF, block >> 16);
    ASSERT_NE(Game_ToHostChecked(block, 65552), nullptr);
    // Writes to the last byte asked for, so that a block that came out too short would disturb the
    // heap that x86_heap_check looks at below.
    std::memset(Game_ToHost(block), 0xAB, 65552);

    r = {};
    r.eax = 0x0502;
    // The handle to free is the block's address, split into SI:DI.
    r.esi = block >> 16;
    r.edi = block & 0xFFFF;
    call(0x31, r);
    EXPECT_EQ(r.cflag, 0u);
    EXPECT_EQ(r.eax & 0xFFFF, 0u);
    // Slot 1 belonged to this second block. Freeing clears its slot, and slot 0 still holds the
    // first one.
    EXPECT_EQ(Game_AllocatedMemory[1], nullptr);

    // Freeing it again, or freeing what the services never handed out, fails
    // through the carry flag and frees nothing.
    for (uint32_t addr : {block, Game_ToGame(Game_FrameBuffer), 0u}) {
        r = {};
        r.eax = 0x0502;
        r.esi = addr >> 16;
        r.edi = addr & 0xFFFF;
        call(0x31, r);
        EXPECT_EQ(r.cflag, 0xFFFFFFFFu) << std::hex << addr;
    }
    EXPECT_EQ(x86_heap_check(), 0);

    r = {};
    r.eax = 0x0501;
    r.ebx = 0xFFFF;
    r.ecx = 0xFFFF;  // 4 GB: more than the game memory holds
    call(0x31, r);
    EXPECT_EQ(r.cflag, 0xFFFFFFFFu);
    EXPECT_EQ(r.ecx, 0u);
}

TEST_F(Ports, DpmiInformationAndNoOps) {
    _Game_REGS_ r{};
    r.eax = 0x0400;
    call(0x31, r);
    EXPECT_EQ(r.eax, 0x0102u);
    EXPECT_EQ(r.ebx, 0x0001u);
    EXPECT_EQ(r.ecx, 4u);
    EXPECT_EQ(r.edx, 0u);

    uint8_t info[48] = {};
    r = {};
    r.eax = 0x0500;
    r.edi = Game_ToGame(info);
    call(0x31, r);
    // 0x01000000 bytes, 16 MB, is the largest free block reported. The other fields are filled
    // with 0xFF, which DPMI uses for values that are not available.
    EXPECT_EQ(Game_ReadU32(info), 0x01000000u);
    for (int i = 4; i < 48; i++) EXPECT_EQ(info[i], 0xFF) << i;

    r = {};
    r.eax = 0x0604;
    // Bits set beforehand show that BX is really written: the page size comes back in BX:CX as
    // 0x0000:0x1000.
    r.ebx = 0x12345678;
    call(0x31, r);
    EXPECT_EQ(r.ebx & 0xFFFF, 0u);
    EXPECT_EQ(r.ecx & 0xFFFF, 0x1000u);

    for (uint32_t fn : {0x0000u, 0x0001u, 0x0007u, 0x0008u, 0x0101u, 0x0600u, 0x0601u}) {
        r = {};
        r.eax = fn;
        // Starts out as the failure value, so the zero below proves that the service cleared it.
        r.cflag = 0xFFFFFFFFu;
        EXPECT_EQ(call(0x31, r), fn);
        EXPECT_EQ(r.cflag, 0u);
    }
    for (uint32_t fn : {0x0503u, 0x0002u, 0x0800u})
        EXPECT_TRUE(stops([&] { r = {}; r.eax = fn; call(0x31, r); })) << std::hex << fn;
}

TEST_F(Ports, RealModeVesaCalls) {
    uint8_t buffer[256];
    _Game_DPMIREGS_ d{};
    _Game_REGS_ r{};
    // Issues interrupt 0x10 through DPMI function 0x0300. Two register sets are in play: r carries
    // the DPMI call itself, and d the registers of the real-mode interrupt, whose results come
    // back in d. Both are rebuilt on each call and stay readable afterwards.
    auto real_mode = [&](uint32_t ax, uint32_t cx) {
        // The fill pattern shows how far a reply reaches: byte 31 must still be 0xEE after a
        // 31-byte reply.
        std::memset(buffer, 0xEE, sizeof buffer);
        d = {};
        d.eax = ax;
        d.ecx = cx;
        d.esi = Game_ToGame(buffer);
        r = {};
        r.eax = 0x0300;
        r.ebx = 0x10;
        r.edi = Game_ToGame(&d);
        call(0x31, r);
    };
    real_mode(0x4F01, 0x0157);
    EXPECT_EQ(r.eax, 0x0300u);
    EXPECT_EQ(r.cflag, 0u);
    EXPECT_EQ(d.eax, 0x004Fu);
    const uint8_t mode_info[31] = {0x19, 0x00, 0x07, 0x00, 64, 0,  64, 0, 0x00, 0xA0, 0, 0, 0, 0, 0, 0,
                                   0x68, 0x01, 0x68, 0x01, 0xF0, 0, 9, 16, 1, 8, 3, 5, 64, 1, 0};
    EXPECT_EQ(std::memcmp(buffer, mode_info, 31), 0);
    EXPECT_EQ(buffer[31], 0xEE);

    real_mode(0x4F00, 0);
    const uint8_t controller[20] = {'V', 'E', 'S', 'A', 0x01, 0x01, 0, 0, 0, 0,
                                    0,   0,   0,   0,   0,    0,    0, 0, 3, 0};
    EXPECT_EQ(std::memcmp(buffer, controller, 20), 0);

    EXPECT_TRUE(stops([&] { real_mode(0x4F01, 0x0101); }));
    EXPECT_TRUE(stops([&] { real_mode(0x4F02, 0x0157); }));
    EXPECT_TRUE(stops([&] {
        d = {};
        d.eax = 0x4F00;
        r = {};
        r.eax = 0x0300;
        r.ebx = 0x33;
        r.edi = Game_ToGame(&d);
        call(0x31, r);
    }));
    // A real-mode interrupt that the game hooked itself is not served.
    Game_InterruptTable[0x10] = 0x1000;
    EXPECT_TRUE(stops([&] { real_mode(0x4F00, 0); }));
    // Unhooks the vector again; while it is set, real-mode calls to interrupt 0x10 end in the
    // stop.
    Game_InterruptTable[0x10] = 0;
}

TEST_F(Ports, RealModeCallCopyingStackWordsIsReported) {
    _Game_DPMIREGS_ d{};
    d.eax = 0x4F00;
    _Game_REGS_ r{};
    r.eax = 0x0300;
    r.ebx = 0x10;
    // The count of stack words to copy. Anything but 0 is refused, even though the function and
    // interrupt are otherwise served.
    r.ecx = 2;
    r.edi = Game_ToGame(&d);
    testing::internal::CaptureStderr();
    // stops() returns here after the stop, so the capture of standard error is always closed again
    // by the next statement.
    EXPECT_TRUE(stops([&] { call(0x31, r); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: Request to copy words from stack: 2\n");
}

TEST_F(Ports, MouseDriver) {
    _Game_REGS_ r{};
    // A handler put in beforehand shows that the driver reset clears the table.
    Game_MouseTable[3] = 0x1230;
    r.eax = 0x0000;
    call(0x33, r);
    EXPECT_EQ(r.eax, 0xFFFFFFFFu);
    EXPECT_EQ(r.ebx, 0xFFFFFFFFu);
    EXPECT_EQ(Game_MouseTable[3], 0u);

    r = {};
    r.eax = 0x000C;
    // An event mask in which bit i selects table entry i: 0x0006 has bits 1 and 2 set, so entries
    // 1 and 2 receive the handler in edx and the others stay 0.
    r.ecx = 0x0006;
    r.edx = 0x1450;
    call(0x33, r);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Game_MouseTable[i], (i == 1 || i == 2) ? 0x1450u : 0u) << i;
    EXPECT_TRUE(stops([&] { r = {}; r.eax = 0x0003; call(0x33, r); }));
}

}  // namespace
