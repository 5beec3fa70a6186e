// Scaler plug-in host (see scaler_host.h).
#include "platform/scaler_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/plugin_folder.h"
#include "plugins/scaler_plugin.h"

// Loads one shared object, takes its function table into g_functions and starts workers that each
// sleep on a semaphore. A scale call fills one slot per worker, wakes them, does the last band
// itself and waits for the rest, so the slots serve one call at a time. Startup, scaling and
// shutdown share this state without a lock, so callers must not let them overlap.
const char* ScalerPlugin_Directory = nullptr;

namespace {

constexpr int MAX_WORKERS = 7;

struct WorkerSlot {
    SDL_sem* start = nullptr;
    SDL_sem* done = nullptr;
    SDL_Thread* thread = nullptr;
    // Read by the worker after each wake: 1 means scale the band described here, 0 means leave the
    // thread.
    int run = 0;
    int factor = 0, width = 0, height = 0, first = 0, last = 0;
    const uint32_t* source = nullptr;
    uint32_t* target = nullptr;
};

void* g_handle = nullptr;
bool g_started = false;
int g_workers = 0;
WorkerSlot g_slots[MAX_WORKERS];
scaler_plugin_functions g_functions;

void print(const char* format, const char* text) { std::fprintf(stderr, format, "scaler", text); }

std::string plugin_folder() { return Platform_PluginFolder(ScalerPlugin_Directory); }

// Sleeps until start is posted, scales its band and posts done. The slot's fields are plain data:
// the start post hands them to the worker, and the done post hands the finished lines back.
int ScalerPlugin_WorkerThread(void* data) {
    WorkerSlot* slot = static_cast<WorkerSlot*>(data);
    for (;;) {
        SDL_SemWait(slot->start);
        if (!slot->run) break;
        g_functions.scale(slot->factor, slot->source, slot->target, slot->width, slot->height, slot->first,
                          slot->last);
        SDL_SemPost(slot->done);
    }
    return 0;
}

// Clears run before the post so that the woken worker leaves its loop, then joins it before
// destroying the semaphores it waits on. Slots without a thread are just reset.
void end_workers() {
    for (WorkerSlot& slot : g_slots) {
        if (slot.thread) {
            slot.run = 0;
            SDL_SemPost(slot.start);
            SDL_WaitThread(slot.thread, nullptr);
        }
        if (slot.start) SDL_DestroySemaphore(slot.start);
        if (slot.done) SDL_DestroySemaphore(slot.done);
        slot = WorkerSlot{};
    }
    g_workers = 0;
}

}  // namespace

// Automatic mode steps up with the CPU count, for example 8 CPUs give 2 workers. Other values
// below 1 give none, and values above 7 are cut to 7.
int ScalerPlugin_WorkerCount(int configured, int cpus) {
    if (configured == -1) {
        if (cpus < 3) return 0;
        if (cpus <= 5) return 1;
        if (cpus <= 9) return 2;
        if (cpus <= 13) return 3;
        if (cpus <= 19) return 4;
        if (cpus <= 23) return 5;
        if (cpus <= 27) return 6;
        return 7;
    }
    if (configured < 1) return 0;
    return configured > MAX_WORKERS ? MAX_WORKERS : configured;
}

// The band size is height / (n + 1) rounded up. With 10 lines and 3 workers it is 3: [0,3), [3,6),
// [6,9), and [9,10) for the caller. With 2 lines the later bands are clamped to the empty [2,2).
void ScalerPlugin_Band(int height, int n, int i, int* first, int* last) {
    const long long band = (static_cast<long long>(height) + n) / (n + 1);
    const long long a = band * i, b = i < n ? band * (i + 1) : height;
    *first = static_cast<int>(a < height ? a : height);
    *last = static_cast<int>(b < height ? b : height);
}

int ScalerPlugin_Workers() { return g_workers; }

int ScalerPlugin_Startup() {
    if (g_started) return 0;
    const char* file;
    if (Game_AdvancedScaler == 2) file = "upscale-hq.so";
    else if (Game_AdvancedScaler == 3) file = "upscale-xbrz.so";
    else {
        print("%s: error: %s\n", "unknown plugin");
        return 1;
    }
    const std::string path = plugin_folder() + file;
    print("%s: loading shared object: %s\n", path.c_str());
    g_handle = dlopen(path.c_str(), RTLD_LAZY);
    if (!g_handle) {
        const char* err = dlerror();
        print("%s: load error: %s\n", err ? err : path.c_str());
        return 2;
    }
    auto entry = reinterpret_cast<initialize_scaler_plugin_type>(dlsym(g_handle, SCALER_PLUGIN_ENTRY));
    if (!entry) {
        print("%s: error: %s\n", "initialization function not available in plugin");
        dlclose(g_handle);
        g_handle = nullptr;
        return 3;
    }
    // Cleared first, so an entry the plug-in leaves unset shows up as null in the test below.
    g_functions = scaler_plugin_functions{};
    if (entry(&g_functions) != 0 || !g_functions.scale || !g_functions.get_maximum_scale_factor ||
        !g_functions.shutdown_plugin) {
        print("%s: error: %s\n", "failed to initialize plugin");
        dlclose(g_handle);
        g_handle = nullptr;
        return 4;
    }

    const int wanted = ScalerPlugin_WorkerCount(Game_ExtraScalerThreads, SDL_GetCPUCount());
    g_workers = 0;
    // A slot whose semaphores or thread cannot be made is undone and ends the loop. Startup still
    // succeeds with the workers made so far, which fill the slots from 0 without gaps.
    for (int i = 0; i < wanted; i++) {
        WorkerSlot& slot = g_slots[i];
        slot = WorkerSlot{};
        slot.start = SDL_CreateSemaphore(0);
        slot.done = slot.start ? SDL_CreateSemaphore(0) : nullptr;
        slot.thread = slot.done ? SDL_CreateThread(ScalerPlugin_WorkerThread, "scaler", &slot) : nullptr;
        if (!slot.thread) {
            if (slot.start) SDL_DestroySemaphore(slot.start);
            if (slot.done) SDL_DestroySemaphore(slot.done);
            slot = WorkerSlot{};
            break;
        }
        g_workers++;
    }
    std::fprintf(stderr, "%s: using %i extra threads\n", "scaler", g_workers);
    std::fprintf(stderr, "%s: OK\n", "scaler");
    g_started = true;
    return 0;
}

void ScalerPlugin_scale(int factor, const uint32_t* source, uint32_t* target, int width, int height,
                        int use_workers) {
    if (!g_started) return;
    const int n = use_workers ? g_workers : 0;
    if (n == 0) {
        g_functions.scale(factor, source, target, width, height, 0, height);
        return;
    }
    for (int i = 0; i < n; i++) {
        WorkerSlot& slot = g_slots[i];
        slot.factor = factor;
        slot.source = source;
        slot.target = target;
        slot.width = width;
        slot.height = height;
        ScalerPlugin_Band(height, n, i, &slot.first, &slot.last);
        slot.run = 1;
        SDL_SemPost(slot.start);
    }
    int first, last;
    ScalerPlugin_Band(height, n, n, &first, &last);
    g_functions.scale(factor, source, target, width, height, first, last);
    // Source and target belong to the caller, so the return has to wait until no worker is still
    // using them.
    for (int i = 0; i < n; i++) SDL_SemWait(g_slots[i].done);
}

int ScalerPlugin_get_maximum_scale_factor() { return g_started ? g_functions.get_maximum_scale_factor() : 0; }

void ScalerPlugin_Shutdown() {
    if (!g_started) return;
    // The workers run code inside the plug-in, so they are joined before it is shut down and
    // unloaded.
    end_workers();
    g_functions.shutdown_plugin();
    dlclose(g_handle);
    g_handle = nullptr;
    g_functions = scaler_plugin_functions{};
    g_started = false;
}
