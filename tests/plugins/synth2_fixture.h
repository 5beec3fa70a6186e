// Drives synth2-coremidi's objects in-process: the loopback backend, a
// virtual clock whose sleep advances it, and decoding of what was sent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "backend_loopback.h"
#include "state.h"

namespace synth2_test {

// Virtual time. Sleeps of the test's own thread advance it at once (after
// on_sleep). The playing thread's sleeps park it until the test lets virtual
// time run (run_until), so the thread only ever runs between two of the
// test's steps and what it sent can be read without a race.
struct VirtualClock {
    std::atomic<uint64_t> now{1000000000u};  // 1 s, so that "ahead" and "0" never meet
    std::function<void()> on_sleep;          // runs before each of the test's sleeps when set
    Synth2Clock hooks{[](void* c) { return static_cast<VirtualClock*>(c)->now.load(); },
                      [](void* c, uint64_t ns) { static_cast<VirtualClock*>(c)->sleep(ns); }, this};

    void sleep(uint64_t ns) {
        if (std::this_thread::get_id() == driver_) {
            if (on_sleep) on_sleep();
            now += ns;
            return;
        }
        std::unique_lock<std::mutex> lock(m_);
        wake_ = now + ns;
        parked_ = true;
        cv_.notify_all();
        // The stop request of shutdown_plugin ends the sleep too.
        while (parked_ && !midi_quit) cv_.wait_for(lock, std::chrono::milliseconds(1));
        parked_ = false;
    }

    // Lets the playing thread run until virtual time t; returns with it parked.
    void run_until(uint64_t t) {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return parked_; });
            if (wake_ > t) {
                if (now < t) now = t;
                return;
            }
            if (now < wake_) now = wake_.load();
            parked_ = false;
            cv_.notify_all();
        }
    }
    void run_for(uint64_t ns) { run_until(now + ns); }

private:
    std::thread::id driver_ = std::this_thread::get_id();
    std::mutex m_;
    std::condition_variable cv_;
    bool parked_ = false;
    std::atomic<uint64_t> wake_{0};
};

// Installs the loopback backend and the virtual clock for one scope; shuts a
// plug-in down that is still running at the end.
struct Harness {
    LoopbackBackend backend;
    VirtualClock clock;
    midi_plugin2_functions functions{};
    Harness() {
        synth2_use_backend(&backend);
        synth2_use_clock(&clock.hooks);
        backend.clock = [this] { return clock.now.load(); };
    }
    ~Harness() {
        if (midi_client != 0 && functions.shutdown_plugin) functions.shutdown_plugin();
        synth2_use_backend(nullptr);
        synth2_use_clock(nullptr);
        synth2_faults = {};
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    MidiObjectRef add(const char* name, const char* display, const char* device, int32_t id,
                      int type = MIDI_OBJECT_DESTINATION) {
        LoopbackBackend::Object o;
        o.name = name;
        o.display_name = display;
        o.device_name = device;
        o.unique_id = id;
        o.type = type;
        return backend.add(o);
    }
    int start(const midi_plugin2_parameters* p) { return initialize_midi_plugin2(p, &functions); }
};

// A SysEx message as bytes, F0 ... F7 (F7 only when its end packet came).
typedef std::vector<uint8_t> Bytes;

// Joins the 7-bit SysEx packets of the given lists into whole messages, in
// order; channel words are ignored.
inline std::vector<Bytes> sysex_messages(const std::vector<LoopbackBackend::SentList>& lists) {
    std::vector<Bytes> out;
    bool open = false;
    for (const auto& list : lists)
        for (const auto& p : list.packets)
            for (size_t i = 0; i < p.words.size(); i++) {
                const uint32_t w0 = p.words[i];
                if (w0 >> 28 != 3 || i + 1 == p.words.size()) continue;
                const uint32_t w1 = p.words[++i];
                const unsigned status = (w0 >> 20) & 0xF, count = (w0 >> 16) & 0xF;
                const uint8_t b[6] = {uint8_t(w0 >> 8), uint8_t(w0), uint8_t(w1 >> 24),
                                      uint8_t(w1 >> 16), uint8_t(w1 >> 8), uint8_t(w1)};
                if (status == 0 || status == 1) {
                    out.push_back(Bytes{0xF0});
                    open = true;
                }
                if (!open) continue;
                out.back().insert(out.back().end(), b, b + (count > 6 ? 6 : count));
                if (status == 0 || status == 3) {
                    out.back().push_back(0xF7);
                    open = false;
                }
            }
    return out;
}

// All channel words of the given lists, in order.
inline std::vector<uint32_t> channel_words(const std::vector<LoopbackBackend::SentList>& lists) {
    std::vector<uint32_t> out;
    for (const auto& list : lists)
        for (const auto& p : list.packets)
            for (size_t i = 0; i < p.words.size(); i += p.words[i] >> 28 == 3 ? 2 : 1)
                if (p.words[i] >> 28 == 2) out.push_back(p.words[i]);
    return out;
}

}  // namespace synth2_test
