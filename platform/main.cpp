// The KX-Main process: start-up, event loop, threads, return point, shutdown.
#include "platform/main.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/audio.h"
#include "platform/clib_file.h"
#include "platform/display.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/ports.h"
#include "platform/scaler_host.h"
#include "platform/timer.h"
#include "platform/vfs.h"
#include "platform/vkeyboard.h"

std::atomic<int> Thread_Exit{0};
std::atomic<int> Thread_Exited{0};
std::atomic<int> Game_ExitCode{0};
std::atomic<int> SMK_Playing{0};
std::atomic<int> VK_Visible{0};

SDL_sem* Game_DisplaySem = nullptr;
SDL_sem* Game_FlipSem = nullptr;

void* Game_AllocatedMemory[256];
int Game_NextMemory = 0;

uint8_t* Game_FrameBuffer = nullptr;
char Velmor_CDPath[256];

int Game_SDLVersionNum = 0;
SDL_Cursor* Game_NoCursor = nullptr;
SDL_Cursor* Game_MinCursor = nullptr;
SDL_Cursor* Game_OldCursor = nullptr;

int (*Game_StartupFault)(const char* step) = nullptr;

namespace {

// ---- The return point of the game's main program -------------------------------

// Thrown only by Game_ExitMain_Asm / Game_StopMain_Asm and caught only by
// Game_CallWithReturnPoint: unwinding runs the destructors of every game
// frame in between, and no game code runs after the throw.
struct GameMainExit {
    int code;
};

thread_local int return_points = 0;

bool fault(const char* step) { return Game_StartupFault && Game_StartupFault(step) != 0; }

// ---- Start-up state that only this file knows ------------------------------------

uint8_t* std_stream_block = nullptr;  // the three 8-byte standard-stream cells
SDL_Thread* timer_thread = nullptr;
SDL_Thread* flip_thread = nullptr;
GameStackThread* game_thread = nullptr;

constexpr uint32_t OVERLAY_BUFFERS_SIZE = 614400;   // two halves of 307200
constexpr uint32_t ORIGINAL_BUFFERS_SIZE = 138240;  // two halves of 69120
constexpr int LAST_PAGE_START = 481 - 240;          // highest first line of a whole page

// ---- Cursors ----------------------------------------------------------------------------

const uint8_t NO_CURSOR_BITS[1] = {0x00};
const uint8_t MIN_CURSOR_DATA[5] = {0x50, 0xA8, 0x50, 0xA8, 0x50};
const uint8_t MIN_CURSOR_MASK[5] = {0xD8, 0xF8, 0x50, 0xF8, 0xD8};

// ---- Defaults (step 6) ------------------------------------------------------------------

void set_defaults() {
    Game_FrameBuffer = nullptr;
    Game_ScreenWindow = 0;
    std::memset(Game_AllocatedMemory, 0, sizeof Game_AllocatedMemory);
    Game_NextMemory = 0;
    Game_TimerTick = 0;
    Game_TimerRun = 0;
    Game_VSyncTick = 0;
    Thread_Exit = 0;
    Thread_Exited = 0;
    SMK_Playing = 0;
    VK_Visible = 0;
    Game_NoCursor = Game_MinCursor = Game_OldCursor = nullptr;
    Game_MouseCursor = 0;
    Game_PlayIntro = 1;
    Game_Sound = 0;
    Game_Music = 0;
    for (auto*& e : Game_SampleCache) e = nullptr;
    std_stream_block = nullptr;
    Game_SoundFontPath = nullptr;
    Game_MidiDevice = nullptr;
    if (Game_ConfigFilename.empty()) Game_ConfigFilename = "Velmor.cfg";
    Velmor_CDPath[0] = 0;
    Game_DisplaySem = Game_FlipSem = nullptr;
    Game_ExitCode = 0;
    Game_OverlayDraw = _overlay_info_{};
    Game_OverlayDraw.state = -1;
    Game_OverlayDisplay = Game_OverlayDraw;
    Game_UseEnhanced3DEngine = 0;
    Game_UseEnhanced3DEngineNewValue = 0;
    Game_ScreenshotFormat = 0;
    Game_ScreenshotEnhancedResolution = 0;
    Game_ScreenshotEnabled = 0;
    Game_ScreenshotAutomaticFilename = 0;
    Game_AdvancedScaling = 0;
    Game_ScalingQuality = 1;
    Game_AdvancedScaler = 1;
    Game_ScaleFactor = 0;
    Game_ExtraScalerThreads = -1;
    Game_Window = nullptr;
    Game_Renderer = nullptr;
    for (int i = 0; i < 3; i++) Game_Texture[i] = Game_ScaledTexture[i] = Game_Texture2[i] = nullptr;
    Game_TextureData = Game_TextureData2 = Game_ScaledTextureData = nullptr;
}

// ---- Event loop -----------------------------------------------------------------------------

// Wakes the event loop's idle sleep when another thread queues a request.
// Made once for the process and kept: threads may push until the very end.
std::atomic<SDL_sem*> loop_wake{nullptr};
// Longest idle sleep of the event loop: how late host input may be pumped.
constexpr uint32_t LOOP_IDLE_MS = 4;

struct LoopState {
    bool flip_pending = false;
    bool deferred_create = false;
    bool deferred_destroy = false;
    Input_WindowState input;
    int clear_count = 0;
    bool pump_next = true;
    bool keyboard_shown = false;  // the last present drew the on-screen keyboard
};

int user_int(void* p) { return int(reinterpret_cast<intptr_t>(p)); }

void move_or_warp_pointer(const SDL_UserEvent& u, bool relative) {
    if (!Game_Window) return;
    int x = user_int(u.data1), y = user_int(u.data2);
    if (relative) {
        int cx = 0, cy = 0;
        SDL_GetMouseState(&cx, &cy);
        x += cx;
        y += cy;
    }
    SDL_WarpMouseInWindow(Game_Window, x, y);
}

// The end of every flip, presented or not.
void finish_flip(LoopState& st) {
    // Window requests held back while the flip was in flight.
    if (st.deferred_destroy) Display_DestroyWindow(1);
    if (st.deferred_create) Display_CreateWindow();
    st.flip_pending = st.deferred_create = st.deferred_destroy = false;
}

// same: the flip thread found the picture unchanged and left its buffers as
// they were. Presenting it again is then needed only when this side changed:
// window damage or a video frame over it, a clear after a resize, the
// on-screen keyboard shown now or at the last present.
void present(LoopState& st, bool same) {
    const bool keyboard = VK_Visible;
    if (same && !Display_RepaintNeeded && st.clear_count == 0 && !keyboard && !st.keyboard_shown) {
        finish_flip(st);
        return;
    }
    Display_RepaintNeeded = 0;
    st.keyboard_shown = keyboard;
    const int cur = Game_CurrentTexture;
    SDL_Texture* tex = Game_Texture[cur];
    if (Game_Renderer && tex) {
        const int factor = Scaler_ScaleTextureData ? Scaler_ScaleFactor : 1;
        const void* data = Scaler_ScaleTextureData ? Game_ScaledTextureData : Game_TextureData;
        SDL_UpdateTexture(tex, nullptr, data, factor * Render_Width * Display_Bitsperpixel / 8);
        if (st.clear_count > 0) {
            st.clear_count--;
            SDL_RenderClear(Game_Renderer);
        }
        if (Scaler_ScaleTexture && Game_ScaledTexture[cur]) {
            SDL_SetRenderTarget(Game_Renderer, Game_ScaledTexture[cur]);
            SDL_RenderCopy(Game_Renderer, tex, nullptr, nullptr);
            if (Game_UseTextureData2 && Game_Texture2[cur] && Game_TextureData2) {
                SDL_UpdateTexture(Game_Texture2[cur], nullptr, Game_TextureData2,
                                  Scaler_ScaleFactor * Render_Width * Display_Bitsperpixel / 8);
                SDL_RenderCopy(Game_Renderer, Game_Texture2[cur], nullptr, nullptr);
            }
            SDL_SetRenderTarget(Game_Renderer, nullptr);
            SDL_RenderCopy(Game_Renderer, Game_ScaledTexture[cur], nullptr, nullptr);
        } else {
            SDL_RenderCopy(Game_Renderer, tex, nullptr, nullptr);
        }
        VirtualKeyboard_Draw();
        SDL_RenderPresent(Game_Renderer);
    }
    Game_CurrentTexture = (cur + 1) % 3;
    finish_flip(st);
}

// ---- Flip thread ------------------------------------------------------------------------------

// Everything a conversion reads besides the page and the palettes. The
// display start is not among them: it only chooses the page, whose bytes are
// compared (the game shows its two pages by turns even when both hold the
// same picture), and its overlay bookkeeping counts in Display_ChangeCount.
struct FlipInputs {
    uint32_t changes = 0;  // Display_ChangeCount
    void (*basic)(const uint8_t*, void*) = nullptr;
    void (*advanced)(const uint8_t*, void*, void*, int*) = nullptr;
    int advanced_scaling = 0, cpu_scaling = 0, factor = 0, width = 0, height = 0;
    void* data = nullptr;
    void* data2 = nullptr;
    void* scaled = nullptr;
    bool operator==(const FlipInputs&) const = default;
};

// The inputs of the last conversion. The conversion reads this copy of the
// page, so the buffers hold exactly its picture even when the game draws
// meanwhile; the palettes are compared word by word and through
// Display_ChangeCount. With an overlay shown, the overlay buffers are inputs
// too: such a conversion is never reused.
struct LastConversion {
    bool reusable = false;
    FlipInputs inputs;
    uint32_t palette[256];
    uint32_t opaque[256];
    uint8_t page[360 * 240];
} last_conversion;

// Converts the visible page unless it would give the picture that the
// buffers already hold; false when it did nothing.
bool convert_visible_page() {
    LastConversion& last = last_conversion;
    FlipInputs in;
    in.changes = Display_ChangeCount.load(std::memory_order_acquire);  // before what it counts is read
    in.basic = Display_Flip_Procedure;
    in.advanced = Display_Advanced_Flip_Procedure;
    in.advanced_scaling = Game_AdvancedScaling;
    in.cpu_scaling = Scaler_ScaleTextureData;
    in.factor = Scaler_ScaleFactor;
    in.width = Render_Width;
    in.height = Render_Height;
    in.data = Game_TextureData;
    in.data2 = Game_TextureData2;
    in.scaled = Game_ScaledTextureData;
    const uint32_t start = std::min(Game_DisplayStart.load(), uint32_t(LAST_PAGE_START));  // inside the buffer
    const uint8_t* page = Game_FrameBuffer + size_t(start) * 360;
    const _overlay_info_ shown = Game_OverlayDisplay;
    if (last.reusable && in == last.inputs && !std::memcmp(page, last.page, sizeof last.page) &&
        !std::memcmp(Display_Palette, last.palette, sizeof last.palette) &&
        !std::memcmp(Display_OpaquePalette, last.opaque, sizeof last.opaque) &&
        !Display_OverlayVisible(last.page, &shown))
        return false;
    last.inputs = in;
    std::memcpy(last.palette, Display_Palette, sizeof last.palette);
    std::memcpy(last.opaque, Display_OpaquePalette, sizeof last.opaque);
    std::memcpy(last.page, page, sizeof last.page);
    last.reusable = !Display_OverlayVisible(last.page, &shown);
    if (Game_AdvancedScaling)
        Display_Advanced_Flip_Procedure(last.page, Game_TextureData, Game_TextureData2, &Game_UseTextureData2);
    else
        Display_Flip_Procedure(last.page, Game_TextureData);
    return true;
}

void join_threads() {
    if (flip_thread) SDL_WaitThread(flip_thread, nullptr);
    flip_thread = nullptr;
    if (game_thread) Game_JoinStackThread(game_thread);
    game_thread = nullptr;
    if (timer_thread) SDL_WaitThread(timer_thread, nullptr);
    timer_thread = nullptr;
}

// The game thread may be waiting for a window request when the quit comes, so
// the main thread goes on serving window requests (and main-thread calls)
// until the game thread has finished, then joins all threads. A second quit
// request meanwhile ends the process at once.
void stop_threads(LoopState& st) {
    Thread_Exit = 1;
    SDL_SemPost(Game_FlipSem);
    // The flip thread first: a conversion in flight writes buffers that a
    // window destruction frees. It never waits for this thread.
    if (flip_thread) SDL_WaitThread(flip_thread, nullptr);
    flip_thread = nullptr;
    // A held-back request would wait for a present that no longer comes.
    if (st.deferred_destroy) Display_DestroyWindow(1);
    if (st.deferred_create) SDL_SemPost(Game_DisplaySem);
    st.flip_pending = st.deferred_create = st.deferred_destroy = false;

    while (!Thread_Exited) {
        SDL_Event ev;
        if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
            SDL_PumpEvents();
            SDL_Delay(1);
            continue;
        }
        if (ev.type == SDL_QUIT) _exit(1);
        if (ev.type != SDL_USEREVENT) continue;
        switch (ev.user.code) {
            case GAME_EVENT_CREATE_WINDOW:
                // No window is made while the process ends; the request is
                // answered so that the game thread goes on to its stop.
                SDL_SemPost(Game_DisplaySem);
                break;
            case GAME_EVENT_DESTROY_WINDOW:
                Display_DestroyWindow(1);
                break;
            case GAME_EVENT_CALL:
                if (ev.user.data1) reinterpret_cast<void (*)()>(ev.user.data1)();
                break;
            default:
                break;
        }
    }
    join_threads();
}

void handle_window_event(LoopState& st, const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
#if SDL_VERSION_ATLEAST(2, 0, 18)
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
#endif
            // The window's contents may be lost: present again at the next flip.
            Display_RepaintNeeded = 1;
            break;
        default: break;
    }
    switch (w.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
#if SDL_VERSION_ATLEAST(2, 0, 18)
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
#endif
            if (Display_Fullscreen && Display_FSType != 0 && Game_Renderer) {
                SDL_Rect r = {Picture_Position_UL_X, Picture_Position_UL_Y, Picture_Width, Picture_Height};
                SDL_RenderSetViewport(Game_Renderer, &r);
                st.clear_count = 4;
            }
            break;
        default: Input_WindowEvent(st.input, w); break;
    }
}

void handle_user_event(LoopState& st, const SDL_UserEvent& u) {
    switch (u.code) {
        case GAME_EVENT_CREATE_WINDOW:
            if (st.flip_pending) st.deferred_create = true;
            else Display_CreateWindow();
            break;
        case GAME_EVENT_DESTROY_WINDOW:
            if (st.flip_pending) st.deferred_destroy = true;
            else Display_DestroyWindow(1);
            break;
        case GAME_EVENT_FLIP:
            if (st.flip_pending || !Game_Window) break;
            st.flip_pending = true;
            SDL_SemPost(Game_FlipSem);
            break;
        case GAME_EVENT_PRESENT:
            if (st.flip_pending) present(st, u.data1 != nullptr);
            break;
        case GAME_EVENT_STOP_THREADS:
            if (!Thread_Exit) stop_threads(st);
            break;
        case GAME_EVENT_MOVE_MOUSE: move_or_warp_pointer(u, true); break;
        case GAME_EVENT_WARP_MOUSE: move_or_warp_pointer(u, false); break;
        case GAME_EVENT_CALL:
            if (u.data1) reinterpret_cast<void (*)()>(u.data1)();
            break;
        default: break;
    }
}

void event_loop() {
    LoopState st;
    if (!loop_wake.load()) loop_wake = SDL_CreateSemaphore(0);
    for (;;) {
        if (Thread_Exited && Thread_Exit) return;
        SDL_Event ev;
        if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
            // Pump and sleep by turns. The sleep ends early when a thread
            // queues a request (a flip at every tick), so the loop wakes
            // about as often as there is work rather than every millisecond.
            Input_QueueOwedMotion(st.input);
            if (st.pump_next) SDL_PumpEvents();
            else if (SDL_sem* wake = loop_wake.load()) SDL_SemWaitTimeout(wake, LOOP_IDLE_MS);
            else SDL_Delay(1);
            st.pump_next = !st.pump_next;
            continue;
        }
        if (Handle_Input_Event(&ev)) continue;
        switch (ev.type) {
            case SDL_QUIT:
                if (Thread_Exit) _exit(1);
                stop_threads(st);
                break;
            case SDL_WINDOWEVENT: handle_window_event(st, ev.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: Input_QueueKeyEvent(st.input, ev); break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: Input_QueueMouseEvent(st.input, ev); break;
            case SDL_USEREVENT: handle_user_event(st, ev.user); break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                Display_RepaintNeeded = 1;
                Handle_Input_Event2(&ev);
                break;
            default: Handle_Input_Event2(&ev); break;
        }
    }
}

int call_c_main(void* args) {
    const auto* a = static_cast<const uint32_t*>(args);
    return c_main_(int(a[0]), a[1]);
}

void free_recorded_blocks() {
    for (void*& p : Game_AllocatedMemory) {
        if (p) x86_free(p);
        p = nullptr;
    }
    for (auto*& e : Game_SampleCache) {
        std::free(e);
        e = nullptr;
    }
}

// A failed thread start: end the threads already started and go on to the
// normal end.
void abandon_threads(const char* message) {
    std::fputs(message, stderr);
    Thread_Exited = 1;
    Thread_Exit = 1;
    if (flip_thread) SDL_SemPost(Game_FlipSem);
    join_threads();
}

}  // namespace

// ---- Return point -------------------------------------------------------------------------

int Game_CallWithReturnPoint(int (*fn)(void*), void* arg) {
    struct Depth {
        Depth() { ++return_points; }
        ~Depth() { --return_points; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    try {
        return fn(arg);
    } catch (const GameMainExit& e) {
        return e.code;
    }
}

int Game_Main_Asm(int argc, uint32_t argv) {
    uint32_t args[2] = {uint32_t(argc), argv};
    return Game_CallWithReturnPoint(call_c_main, args);
}

void Game_ExitMain_Asm(int code) {
    if (return_points == 0) {
        // Only the game thread, below its main program, may leave this way.
        std::fputs("Error: game exit outside the game's main program\n", stderr);
        std::abort();
    }
    throw GameMainExit{code};
}

void Game_StopMain_Asm() { Game_ExitMain_Asm(1); }

void Game_StopMain() {
    Game_HaltAudio();
    Game_TimerTick.fetch_add(2);
    Game_StopMain_Asm();
}

// ---- Requests to the main thread ----------------------------------------------------------

bool Game_PushUserEvent(int code, void* data1, void* data2) {
    SDL_Event ev{};
    ev.type = SDL_USEREVENT;
    ev.user.code = code;
    ev.user.data1 = data1;
    ev.user.data2 = data2;
    const bool queued = SDL_PushEvent(&ev) == 1;
    if (SDL_sem* wake = loop_wake.load(); queued && wake && SDL_SemValue(wake) == 0) SDL_SemPost(wake);
    return queued;
}

bool Game_RequestWindow(int code) {
    // An event that could not be queued is never answered: no wait then.
    if (!Thread_Exit && Game_PushUserEvent(code)) SDL_SemWait(Game_DisplaySem);
    // The main thread changes the window only on the game thread's requests
    // (and at shutdown), and the semaphore orders its writes before this read.
    return Game_Window != nullptr;
}

// ---- Game memory for DOS and DPMI requests -------------------------------------------------

void* Game_AllocateMemory(uint32_t len) {
    void* p = x86_malloc(len);
    if (!p) return nullptr;
    if (Game_NextMemory < 256) {
        Game_AllocatedMemory[Game_NextMemory++] = p;
    } else {
        for (void*& slot : Game_AllocatedMemory)
            if (!slot) {
                slot = p;
                break;
            }
    }
    return p;
}

void Game_FreeMemory(void* p) {
    if (!p) return;
    for (int i = 0; i < 256; i++)
        if (Game_AllocatedMemory[i] == p) {
            Game_AllocatedMemory[i] = nullptr;
            if (i == Game_NextMemory - 1) Game_NextMemory = i;
            break;
        }
    x86_free(p);
}

// ---- Game-facing state ------------------------------------------------------------------------

void Game_CleanState(int flag) {
    free_recorded_blocks();
    Game_ScreenWindow = Game_FrameBuffer ? Game_ToGame(Game_FrameBuffer) : 0;
    Game_ScreenWindowNum = 0;
    Game_DisplayStart = 0;
    Game_NextMemory = 0;
    Game_MQueueWrite = 0;
    Game_MQueueRead = 0;
    Game_KQueueWrite = 0;
    Game_KQueueRead = 0;
    Game_KBufferWrite = 0;
    Game_KBufferRead = 0;
    Game_LastKeyStroke = 0;
    std::memset(Game_InterruptTable, 0, sizeof Game_InterruptTable);
    std::memset(Game_MouseTable, 0, sizeof Game_MouseTable);
    std::memset(Game_Palette_Or, 0, sizeof Game_Palette_Or);
    Game_PaletteWriteIndex = 0;  // the DAC write position belongs to the palette
    Game_PaletteComponent = 0;
    if (Game_Window) {
        if (flag) Display_DestroyWindow(0);
        else Game_RequestWindow(GAME_EVENT_DESTROY_WINDOW);
    }
}

// ---- Threads ------------------------------------------------------------------------------------

int Game_MainThread(void*) {
    Game_CleanState(Thread_Exit);
    int code = 1;
    if (!Thread_Exit) {
        // argv[0], the terminating 0, then "MAIN.EXE".
        auto* block = fault("argblock") ? nullptr : static_cast<uint8_t*>(x86_malloc(17));
        if (!block) {
            std::fputs("Error: Not enough memory\n", stderr);
        } else {
            std::memcpy(block + 8, "MAIN.EXE", 9);
            Game_WriteU32(block, Game_ToGame(block + 8));
            Game_WriteU32(block + 4, 0);
            code = Game_Main_Asm(1, Game_ToGame(block));
            x86_free(block);
        }
    }
    Game_ExitCode = code;
    Thread_Exited = 1;
    Game_PushUserEvent(GAME_EVENT_STOP_THREADS);
    return 0;
}

int Game_FlipThread(void*) {
    last_conversion.reusable = false;
    while (!Thread_Exit) {
        SDL_SemWait(Game_FlipSem);
        if (Thread_Exit) break;
        if (!convert_visible_page()) {
            Game_PushUserEvent(GAME_EVENT_PRESENT, &last_conversion);  // the picture did not change
            continue;
        }
        if (Scaler_ScaleTextureData) {
            ScalerPlugin_scale(Scaler_ScaleFactor, static_cast<const uint32_t*>(Game_TextureData),
                               static_cast<uint32_t*>(Game_ScaledTextureData), Render_Width, Render_Height, 1);
            if (Game_UseTextureData2 && Game_TextureData2 && Game_ScaledTextureData) {
                const auto* layer = static_cast<const uint32_t*>(Game_TextureData2);
                auto* out = static_cast<uint32_t*>(Game_ScaledTextureData);
                const size_t n = size_t(Scaler_ScaleFactor) * Scaler_ScaleFactor * Render_Width * Render_Height;
                for (size_t i = 0; i < n; i++)
                    if (layer[i]) out[i] = layer[i];
            }
        }
        Game_PushUserEvent(GAME_EVENT_PRESENT);
    }
    return 0;
}

// ---- Shutdown ------------------------------------------------------------------------------------

void Game_Shutdown() {
    Game_CloseAudio();
    ScalerPlugin_Shutdown();
    Game_CleanState(1);
    std::free(Game_TextureData);
    Game_TextureData = nullptr;
    SDL_free(Game_MidiDevice);
    Game_MidiDevice = nullptr;
    SDL_free(Game_SoundFontPath);
    Game_SoundFontPath = nullptr;
    if (Game_FlipSem) SDL_DestroySemaphore(Game_FlipSem);
    if (Game_DisplaySem) SDL_DestroySemaphore(Game_DisplaySem);
    Game_FlipSem = Game_DisplaySem = nullptr;
    std::free(Game_ScreenViewpartOriginal[0]);
    Game_ScreenViewpartOriginal[0] = Game_ScreenViewpartOriginal[1] = nullptr;
    x86_free(Game_ScreenViewpartOverlay[0]);
    Game_ScreenViewpartOverlay[0] = Game_ScreenViewpartOverlay[1] = nullptr;
    Game_OverlayDraw.draw_buffer = Game_OverlayDisplay.draw_buffer = nullptr;
    Game_OverlayDraw.copy_buffer = Game_OverlayDisplay.copy_buffer = nullptr;
    x86_free(std_stream_block);
    std_stream_block = nullptr;
    Game_stdin = Game_stdout = Game_stderr = 0;
    x86_free(Game_FrameBuffer);
    Game_FrameBuffer = nullptr;
    Game_ScreenWindow = 0;
    if (Game_MinCursor) SDL_FreeCursor(Game_MinCursor);
    if (Game_NoCursor) SDL_FreeCursor(Game_NoCursor);
    Game_MinCursor = Game_NoCursor = nullptr;
    SDL_Quit();
}

// ---- The process ----------------------------------------------------------------------------------

int Game_ProcessMain(int argc, char** argv) {
    // 1-2: the game memory and its heap.
    if (fault("pointer_offset") || initialize_pointer_offset() != 0) {
        std::fputs("Error initializing pointer offset\n", stderr);
        return 1;
    }
    if (fault("malloc_init") || x86_init_malloc() != 0) {
        std::fputs("Error initializing memory allocator\n", stderr);
        return 1;
    }

    // 3-5: arguments, time zone, the file-name cache of the game directory.
    Game_ParseArguments(argc, argv);
    tzset();
    if (!Game_InitFileCache()) return 1;

    // 6-7: defaults.
    set_defaults();
    Init_Display();
    Init_Audio();
    Init_Input();

    // 8-10: SDL video, its version, the cursors.
    if (fault("sdl_init") || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Error: Couldn't initialize SDL: %s\n", SDL_GetError());
        return -1;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    Game_SDLVersionNum = v.major * 1000 + v.minor * 100 + v.patch;
    // Headless video drivers have no cursors at all; the game then runs
    // without them (no cursor is ever shown there).
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    if (!headless || fault("cursor1")) {
        Game_NoCursor = fault("cursor1") ? nullptr : SDL_CreateCursor(NO_CURSOR_BITS, NO_CURSOR_BITS, 8, 1, 0, 0);
        if (!Game_NoCursor) {
            std::fprintf(stderr, "Error: Couldn't create cursor: %s\n", SDL_GetError());
            return -2;
        }
    }
    if (!headless || fault("cursor2")) {
        Game_MinCursor = fault("cursor2") ? nullptr : SDL_CreateCursor(MIN_CURSOR_DATA, MIN_CURSOR_MASK, 8, 5, 2, 2);
        if (!Game_MinCursor) {
            std::fprintf(stderr, "Error: Couldn't create cursor: %s\n", SDL_GetError());
            Game_Shutdown();
            return -2;
        }
    }

    // 11-12: the frame buffer, the standard-stream cells, the enhanced-3D buffers.
    Game_FrameBuffer = fault("framebuffer") ? nullptr : static_cast<uint8_t*>(x86_malloc(GAME_FRAMEBUFFER_SIZE));
    if (Game_FrameBuffer) std::memset(Game_FrameBuffer, 0, GAME_FRAMEBUFFER_SIZE);
    std_stream_block = Game_FrameBuffer && !fault("stdstreams") ? static_cast<uint8_t*>(x86_malloc(24)) : nullptr;
    if (!Game_FrameBuffer || !std_stream_block) {
        std::fputs("Error: Not enough memory\n", stderr);
        Game_Shutdown();
        return -3;
    }
    Game_stdin = Game_ToGame(std_stream_block);
    Game_stdout = Game_stdin + 8;
    Game_stderr = Game_stdin + 16;
    if (Game_UseEnhanced3DEngineNewValue) {
        if (!fault("enhanced3d")) {
            Game_ScreenViewpartOverlay[0] = static_cast<uint8_t*>(x86_malloc(OVERLAY_BUFFERS_SIZE));
            Game_ScreenViewpartOriginal[0] = static_cast<uint8_t*>(std::malloc(ORIGINAL_BUFFERS_SIZE));
        }
        if (!Game_ScreenViewpartOverlay[0] || !Game_ScreenViewpartOriginal[0]) {
            std::fputs("Error: Not enough memory\n", stderr);
            Game_Shutdown();
            return -4;
        }
        Game_ScreenViewpartOverlay[1] = Game_ScreenViewpartOverlay[0] + OVERLAY_BUFFERS_SIZE / 2;
        Game_ScreenViewpartOriginal[1] = Game_ScreenViewpartOriginal[0] + ORIGINAL_BUFFERS_SIZE / 2;
        Game_OverlayDraw.draw_buffer = Game_OverlayDisplay.draw_buffer = Game_ScreenViewpartOverlay[0];
        Game_OverlayDraw.copy_buffer = Game_OverlayDisplay.copy_buffer = Game_ScreenViewpartOriginal[0];
    }

    // 13: the semaphores.
    Game_DisplaySem = fault("sem1") ? nullptr : SDL_CreateSemaphore(0);
    if (!Game_DisplaySem) {
        std::fputs("Error: Unable to create semaphore\n", stderr);
        Game_Shutdown();
        return -5;
    }
    Game_FlipSem = fault("sem2") ? nullptr : SDL_CreateSemaphore(0);
    if (!Game_FlipSem) {
        std::fputs("Error: Unable to create semaphore\n", stderr);
        Game_Shutdown();
        return -6;
    }

    // 14-15: the game's errno table and its standard streams.
    Game_InitErrnoTable();
    FILE* streams[3] = {stdin, stdout, stderr};
    std::memcpy(std_stream_block, streams, sizeof streams);

    // 16-19: configuration, SOURCE_PATH, audio, the modules' second start.
    Game_Sound = 1;
    Game_Music = 1;
    Game_ReadConfig();
    Game_ReadSourcePath(Velmor_CDPath, sizeof Velmor_CDPath);
    Game_OpenAudio();
    Init_Display2();
    Init_Audio2();
    Init_Input2();

    // 20: scaling mode.
    if (Game_AdvancedScaling) {
        Scaler_ScaleFactor = Game_ScaleFactor;
        Scaler_ScaleTextureData = Game_AdvancedScaler > 1 ? 1 : 0;
        Scaler_ScaleTexture = Game_AdvancedScaler == 1 ? 1 : 0;
    } else {
        Scaler_ScaleTextureData = 0;
        Scaler_ScaleTexture = 0;
        Scaler_ScaleFactor = 1;
    }

    // 21: mouse scale values (16.16).
    Game_VideoAspectX = Picture_Width > 1 ? uint32_t(359u * 65536u) / uint32_t(Picture_Width - 1) : 0;
    Game_VideoAspectY = Picture_Height > 1 ? uint32_t(239u * 65536u) / uint32_t(Picture_Height - 1) : 0;
    Game_VideoAspectXR = (uint32_t(Picture_Width) * 65536u - 65536u) / 359u;
    Game_VideoAspectYR = (uint32_t(Picture_Height) * 65536u - 65536u) / 239u;

    // 22: the texture data.
    Game_TextureData = std::calloc(size_t(Render_Width) * Render_Height, size_t(Display_Bitsperpixel / 8));
    if (!Game_TextureData) {
        std::fputs("Error: Not enough memory\n", stderr);
        Game_Shutdown();
        return -3;
    }

    // 23: the threads; the game asks for its window later.
    timer_thread = fault("thread_timer") ? nullptr : SDL_CreateThread(Game_TimerThread, "timer", nullptr);
    if (!timer_thread) {
        abandon_threads("Error: Unable to start timer thread\n");
    } else {
        flip_thread = fault("thread_flip") ? nullptr : SDL_CreateThread(Game_FlipThread, "flip", nullptr);
        if (!flip_thread) {
            abandon_threads("Error: Unable to start flip thread\n");
        } else {
            game_thread = fault("thread_main")
                              ? nullptr
                              : Game_StartStackThread("main", Game_MainThread, nullptr, GAME_THREAD_STACK_SIZE);
            if (!game_thread) abandon_threads("Error: Unable to start main thread\n");
        }
    }

    // 24: the event loop, then the end.
    event_loop();
    Game_Shutdown();
    Cleanup_Input();
    Cleanup_Audio();
    Cleanup_Display();
    x86_deinit_malloc();
    return Game_ExitCode;
}
