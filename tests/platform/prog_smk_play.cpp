// The whole KX-Main process with a test game that plays videos headless.
// Used by test_smk_player.cpp, which writes the videos and runs it as a
// child in a fresh game directory.
//
// Modes (KX_PROG_MODE):
//   intro    opens the window and plays INTRO.SMK; with KX_ESCAPE_FRAMES
//            set, a helper (standing in for the main thread's key delivery)
//            queues a press of A once half that many frames were presented,
//            then a press and a release of Escape once all of them were
//            (counted in frames, so that a loaded machine's slow start of
//            the playback cannot put the keys before it). Prints "played ms=M frames=F ticks=T keys=K sound=S": the
//            time of the call on the timer clock, the frames presented,
//            the timer ticks produced meanwhile, the events left in the key
//            ring and whether sound was on (the video's track then plays).
//            With KX_VIRTUAL_MS set, the game thread's timer clock is
//            virtual once the game runs: its sleeps advance it by what
//            they ask at once, so "ms" is the time the playback waited for,
//            whatever the machine's load (the other threads keep SDL's).
//   quit     like intro, but a helper asks the process to quit (SDL_QUIT)
//            after KX_QUIT_MS; the playback must end and stop the game
//            thread, so "played" never appears.
//   menu     opens the window, calls SMK_ShowMenu twice and prints
//            "menu first=F1 second=F2" (frames presented by each call).
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/smk_player.h"
#include "platform/timer.h"

namespace {

// The virtual clock of KX_VIRTUAL_MS: the game thread's milliseconds.
std::atomic<SDL_threadID> g_virtual_thread{0};
std::atomic<uint32_t> g_virtual_ms{0};

uint32_t virtual_ticks() {
    return SDL_ThreadID() == g_virtual_thread.load() ? g_virtual_ms.load() : SDL_GetTicks();
}

void virtual_delay(uint32_t ms) {
    if (SDL_ThreadID() != g_virtual_thread.load()) {
        SDL_Delay(ms);
        return;
    }
    g_virtual_ms += ms;
    std::this_thread::yield();
}

void queue_key(uint32_t type, SDL_Keycode key) {
    const uint32_t w = Game_KQueueWrite.load();
    SDL_Event& ev = Game_EventKQueue[w];
    ev = SDL_Event{};
    ev.type = type;
    ev.key.keysym.sym = key;
    Game_KQueueWrite.store((w + 1) & 255);
}

}  // namespace

int c_main_(int, uint32_t) {
    const char* m = std::getenv("KX_PROG_MODE");
    const std::string mode = m ? m : "";
    if (!Game_RequestWindow(GAME_EVENT_CREATE_WINDOW)) {
        std::puts("no window");
        return 2;
    }
    if (mode == "menu") {
        SMK_ShowMenu();
        const uint32_t first = SMK_FramesPresented.load();
        SMK_ShowMenu();
        std::printf("menu first=%u second=%u\n", first, SMK_FramesPresented.load() - first);
        return 0;
    }
    if (mode == "quit") {
        const uint32_t at = static_cast<uint32_t>(std::atoi(std::getenv("KX_QUIT_MS")));
        std::thread([at] {
            SDL_Delay(at);
            SDL_Event ev{};
            ev.type = SDL_QUIT;
            SDL_PushEvent(&ev);
        }).detach();
        std::puts("start");
        std::fflush(stdout);
        SMK_PlayIntro();
        std::puts("played");
        return 0;
    }
    const char* esc = std::getenv("KX_ESCAPE_FRAMES");
    std::thread keys;
    if (esc) {
        const uint32_t at = static_cast<uint32_t>(std::atoi(esc));
        keys = std::thread([at] {
            const auto wait_frames = [](uint32_t n) {
                while (SMK_FramesPresented.load() < n && !Thread_Exit.load()) SDL_Delay(1);
            };
            wait_frames(at / 2);
            queue_key(SDL_KEYDOWN, SDLK_a);
            wait_frames(at);
            queue_key(SDL_KEYDOWN, SDLK_ESCAPE);
            queue_key(SDL_KEYUP, SDLK_ESCAPE);
        });
    }
    if (std::getenv("KX_VIRTUAL_MS")) g_virtual_thread = SDL_ThreadID();
    const uint32_t ticks = Game_TimerTick.load();
    const uint32_t t0 = Game_TimerClock.ticks();
    SMK_PlayIntro();
    const uint32_t ms = Game_TimerClock.ticks() - t0;
    const uint32_t produced = Game_TimerTick.load() - ticks;
    if (keys.joinable()) keys.join();
    std::printf("played ms=%u frames=%u ticks=%u keys=%u sound=%d\n", ms, SMK_FramesPresented.load(), produced,
                (Game_KQueueWrite.load() - Game_KQueueRead.load()) & 255, Game_Sound);
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    // Only the source of time changes; the playback's waits are its own.
    if (std::getenv("KX_VIRTUAL_MS")) Game_TimerClock = {virtual_ticks, virtual_delay};
    return Game_ProcessMain(argc, argv);
}
