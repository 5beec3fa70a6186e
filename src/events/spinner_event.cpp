// The Spinner event; see spinner_event.h.
#include "src/events/spinner_event.h"

#include "platform/clib_rand.h"
#include "src/event_chains.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/npc_sight.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"

namespace {

constexpr uint16_t kAngleMask = 0x3FFF;
constexpr uint8_t kRandomDirection = 4;

void show_angle(uint16_t c) {
    Set_camera_3D_angle(c);
    Run_module_frame();
    Refresh_display();
}

}  // namespace

void Spinner_event() {
    const EventContext* ctx = Top_event_context();
    if (!ctx) return;
    uint16_t d = ctx->block.byte1;
    if (d == kRandomDirection) {
        do d = uint16_t(Game_rand("Spinner_direction") % 4);
        while (d == GameState.view_direction);
    } else {
        d &= 3;
    }
    if (!MapInfo.is_3d) return;

    const uint16_t t = Direction_angle(d);
    uint16_t c = Camera_3D_angle();
    const uint16_t a = uint16_t((c - t) & kAngleMask), b = uint16_t((t - c) & kAngleMask);
    if (a == 0 && b == 0) return;
    const int s = b > a ? 1 : -1;

    for (uint16_t i = 0; i < SPIN_FRAMES; i++) {
        c = uint16_t((c + s * SPIN_STEP) & kAngleMask);
        show_angle(c);
    }
    // The plain difference, not the way round: a view that passed the
    // target goes on round until it meets it (175 frames at the most).
    for (int e = c > t ? c - t : t - c; e != 0; e = c > t ? c - t : t - c) {
        c = uint16_t((c + s * (e > SPIN_STEP ? SPIN_STEP : e)) & kAngleMask);
        show_angle(c);
    }
}
