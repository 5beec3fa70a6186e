// The spell sandbox with a look at every frame: a fixture whose `watch`
// runs after the sandbox's own recorders at the end of each combat frame,
// a caster in the party row, a monster the spells reach, and long tick
// scripts.
#pragma once

#include <algorithm>

#include "tests/spells/spell_sandbox.h"
#include "src/ui/ui_services.h"

namespace spell_sandbox {

#define SPELL_TICKS_10(t) t, t, t, t, t, t, t, t, t, t
#define SPELL_TICKS_100(t)                                                                                          \
    SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t),                  \
        SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t), SPELL_TICKS_10(t)

inline bool Played(uint16_t sample) {
    return std::any_of(Recorded_sounds.begin(), Recorded_sounds.end(),
                       [&](const SoundCall& s) { return s.sample == sample; });
}

class WatchedSandbox : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        sandbox_hook_ = UI_refresh_hook;
        watched_ = this;
        UI_refresh_hook = [] {
            sandbox_hook_();
            if (watched_) watched_->watch();
        };
        caster_ = &party_at(1, caster(40, 30), 2, 4);
    }
    void TearDown() override {
        UI_refresh_hook = sandbox_hook_;
        watched_ = nullptr;
        Sandbox::TearDown();
    }
    // Called after every combat frame.
    virtual void watch() {}

    // A monster the spells reach: the resistance test wants one of its
    // character flag bits set.
    static Record beast(uint16_t life) {
        Record r = monster(life);
        r.u8(combat_test::kCharacterFlags, 0x01);
        return r;
    }

    CombatParticipant* caster_ = nullptr;

private:
    static inline void (*sandbox_hook_)() = nullptr;
    static inline WatchedSandbox* watched_ = nullptr;
};

}  // namespace spell_sandbox
