// NPC sight, contact and facing; see npc_sight.h.
//
// Distances are taken in double precision: 3D coordinates pass 46,340, whose
// square no longer fits 32 bits.
#include "src/map/npc_sight.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "src/debug.h"
#include "src/event_triggers.h"
#include "src/map/npc_2d.h"
#include "src/ui/colours.h"
#include "src/map/automap_travel.h"
#include "src/game.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/map/2d_map.h"
#include "src/map/game_clock.h"
#include "src/map/map.h"
#include "src/map/map_squares.h"
#include "src/map/lab_data.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/map/npc_slots.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/statarea.h"
#include "src/party_logic.h"
#include "src/ui/text_window.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "src/combat/combat.h"

// First index 1 when the x distance is the larger, else 0; then the sign of dy plus 1 and the sign
// of dx plus 1. For dx = 3, dy = -1 the entry is [1][0][2], direction 1.
const int16_t NpcTurnTargetTable[2][3][3] = {
    {{0, 0, 0}, {3, 0, 1}, {2, 2, 2}},
    {{3, 0, 1}, {3, 0, 1}, {3, 2, 1}},
};

// Compared with 3D units on 3D maps and with pixels on 2D maps, so its value must suit the kind of
// map.
uint16_t NPC_contact_distance = 0;

namespace {

constexpr uint16_t kEncounterText = 734;
constexpr uint16_t kTriggerNpc = 11;
// A full circle is 16384, so this is 22.5 degrees per frame.
constexpr uint16_t kTurnStep = 1024;

int sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Integer part of the length of (a, b).
uint32_t distance(double a, double b) { return uint32_t(std::sqrt(a * a + b * b)); }

// Bresenham walk strictly between the NPC's and the party's square: 1 when
// no square on the way has view-blocking flags.
uint16_t clear_3d_line(int16_t x, int16_t y, int16_t dx, int16_t dy) {
    const int16_t sx = int16_t(sign(dx)), sy = int16_t(sign(dy));
    const int32_t ax = std::abs(int32_t(dx)), ay = std::abs(int32_t(dy));
    // Steps along the longer axis. For dx = 4, dy = 2 it tests the offsets (1,0), (2,1) and (3,1),
    // but neither end. Adjacent squares have nothing between them and give 1.
    if (ax > ay) {
        int32_t err = ax / 2;
        for (int32_t i = 0; i < ax - 1; i++) {
            err += ay;
            if (err > ax) {
                err -= ax;
                y = int16_t(y + sy);
            }
            x = int16_t(x + sx);
            if (Get_3D_square_flags(uint16_t(x), uint16_t(y))) return 0;
        }
    } else {
        int32_t err = ay / 2;
        for (int32_t i = 0; i < ay - 1; i++) {
            err += ax;
            if (err > ay) {
                err -= ay;
                x = int16_t(x + sx);
            }
            y = int16_t(y + sy);
            if (Get_3D_square_flags(uint16_t(x), uint16_t(y))) return 0;
        }
    }
    return 1;
}

void face_npc_3d(const NpcSlot& s) {
    const double ex = double(s.pixel_x) - double(Camera_3D_X());
    const double ez = double(s.pixel_y) - double(Camera_3D_Z());
    if (ex == 0 && ez == 0) return;
    int32_t a = int32_t(std::atan2(ez, ex) * 16384.0);
    a = int32_t(double(a) / (2 * M_PI));
    // Converts to the camera's scale, where a full circle is 0x4000 and the +X direction is
    // 0x3000.
    const uint16_t target = uint16_t((a + 0x3000) & 0x3FFF);
    uint16_t c = Camera_3D_angle();
    const uint16_t left = uint16_t((c - target) & 0x3FFF), right = uint16_t((target - c) & 0x3FFF);
    if (left == 0 && right == 0) return;
    // Takes the shorter way round: from 0x0100 to 0x3F00 it is 0x200 downward against 0x3E00
    // upward. An exact half turn goes upward.
    const bool down = right > left;
    uint16_t r = down ? left : right;
    while (r) {
        // The last step is only the rest, so the turn lands exactly on the target: 2500 is turned
        // as 1024, 1024 and 452.
        const uint16_t step = r <= kTurnStep ? r : kTurnStep;
        c = uint16_t((down ? c - step : c + step) & 0x3FFF);
        Set_camera_3D_angle(c);
        Run_module_frame();
        Refresh_display();
        r = uint16_t((down ? c - target : target - c) & 0x3FFF);
    }
}

// Turns the party and the NPC toward each other, at most a quarter turn each per frame, until
// neither changes. Whoever holds a pose keeps its direction, so the loop can still end.
void face_npc_2d(NpcSlot& s) {
    for (;;) {
        const uint16_t p = party_pose ? GameState.view_direction
                                      : Get_turn_direction_2D(int16_t(GameState.x), int16_t(GameState.y), int16_t(s.x),
                                                              int16_t(s.y), GameState.view_direction);
        const uint16_t q = s.movement.pose ? s.movement.facing
                                           : Get_turn_direction_2D(int16_t(s.x), int16_t(s.y), int16_t(GameState.x),
                                                                   int16_t(GameState.y), s.movement.facing);
        if (p == GameState.view_direction && q == s.movement.facing) return;
        GameState.view_direction = p;
        s.movement.facing = q;
        Turn_party_2D();
        Update_party_trail();
        pending_trail_steps = uint16_t(pending_trail_steps > trail_speed ? pending_trail_steps - trail_speed : 0);
        Run_module_frame();
        Refresh_display();
    }
}

}  // namespace

int32_t Camera_3D_X() { return camera_3d.x; }
int32_t Camera_3D_Z() { return camera_3d.z; }
uint16_t Camera_3D_angle() { return uint16_t((camera_3d.angle >> 16) & 0x3FFF); }
void Set_camera_3D_angle(uint16_t angle) {
    // The angle sits in bits 16-29; the two bits above it and the 16 below are kept.
    camera_3d.angle = (camera_3d.angle & 0xC000FFFFu) | (uint32_t(angle & 0x3FFF) << 16);
}

// Nobody sees the party while a script runs, which also keeps chasers from starting a chase then.
uint16_t Check_NPC_sees_party(uint16_t slot) {
    if (ScriptState.script_running) return 0;
    const NpcSlot& s = NpcSlots[slot];
    const int16_t dx = int16_t(GameState.x - s.x), dy = int16_t(GameState.y - s.y);
    if (dx == 0 && dy == 0) return 1;
    if (!MapInfo.is_3d) {
        if (MapInfo.environment == 0 || MapInfo.environment == 3) return 1;
        // The distance is cut to an integer, so an offset of (7, 8), about 10.6, still counts as
        // 10.
        return distance(dx, dy) <= 10 ? 1 : 0;
    }
    return clear_3d_line(int16_t(s.x), int16_t(s.y), dx, dy);
}

// Handles two kinds of contact: a monster near enough starts a fight and ends the check; otherwise
// an NPC that has entered a new square may set off events.
void Check_NPC_contact(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    const uint16_t map = GameState.map;
    if (s.kind == NPC_KIND_MONSTER && !DebugSwitch && !NPC_encounter_pause && !ScriptState.script_running) {
        uint32_t d;
        if (MapInfo.is_3d)
            d = distance(double(s.pixel_x) - Camera_3D_X(), double(s.pixel_y) - Camera_3D_Z());
        else
            d = distance(double(s.figure.x) - party_pixel_x, double(s.figure.y) - party_pixel_y);
        bool touches = d <= NPC_contact_distance;
        // On a 3D map being near isn't enough: the line check between both squares must also
        // return 0.
        if (touches && MapInfo.is_3d)
            touches = Check_3D_line_of_sight(s.x, s.y, GameState.x, GameState.y, slot, s.movement_class) == 0;
        if (touches) {
            Face_NPC(slot);
            Show_narration_window(SystemTextTable[kEncounterText]);
            const uint16_t background = Get_square_combat_background(GameState.x, GameState.y);
            Start_combat(s.character, background, slot);
            return;
        }
    }
    // An NPC that stays on its square doesn't set off the same events again with every update.
    if (s.x == s.contact_x && s.y == s.contact_y) return;
    s.flags |= NPC_FLAG_NEW_SQUARE;
    // Stored before the events run, so a check made during them finds this square already handled.
    s.contact_x = s.x;
    s.contact_y = s.y;
    if ((s.flags & NPC_FLAG_SQUARE_EVENTS) && s.x && s.y) Trigger_map_event(s.x, s.y, slot, kTriggerNpc, slot);
    // The square's event may have changed the map, ended the game or moved someone, so all of it
    // is tested anew.
    if (GameState.map == map && !Game_is_left() && s.x == GameState.x && s.y == GameState.y)
        Trigger_NPC_event(slot, 0, 0);
}

void Face_NPC(uint16_t slot) {
    NpcSlot& s = NpcSlots[slot];
    if (s.kind == NPC_KIND_MONSTER_LIKE) return;
    if (MapInfo.is_3d)
        face_npc_3d(s);
    else
        face_npc_2d(s);
}

uint16_t Get_turn_direction_2D(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t current) {
    const int16_t dx = int16_t(x2 - x1), dy = int16_t(y2 - y1);
    const int table = std::abs(int32_t(dx)) <= std::abs(int32_t(dy)) ? 0 : 1;
    const uint16_t t = uint16_t(NpcTurnTargetTable[table][sign(dy) + 1][sign(dx) + 1]);
    if (t == current) return t;
    // A quarter turn either way goes straight to the target. For a half turn a direction in
    // between comes first: from 0 to 2 with dx = 1 the result is 1, and the next call gives 2.
    const uint16_t diff = uint16_t((t - current) & 3);
    if (diff == 1 || diff == 3) return t;
    if (t == 1 || t == 3) return dy > 0 ? 2 : 0;
    return dx > 0 ? 1 : 3;
}

// Returns the slot whose figure covers the square's pixel position, or 0xFFFF for none. A pixel
// coordinate of 0 means the NPC has no place.
uint16_t Find_NPC_at_2D_position(uint16_t x, uint16_t y, uint16_t skip) {
    if (!MapInfo.loaded) return 0xFFFF;
    int32_t px, py;
    Convert_square_to_2D_pixels(int16_t(x), int16_t(y), &px, &py);
    uint16_t best = 0xFFFF;
    int32_t best_y = 0;
    for (uint16_t n = 0; n < NPC_SLOT_COUNT; n++) {
        const NpcSlot& s = NpcSlots[n];
        if (!s.character || !s.present || n == skip || s.kind == NPC_KIND_MONSTER_LIKE) continue;
        if (!s.pixel_x || !s.pixel_y) continue;
        // The position is the figure's bottom left corner: with pixel_y 100 and height 32 it
        // covers rows 69 to 100.
        const bool covers = s.pixel_x <= px && px < s.pixel_x + int32_t(s.figure.width) &&
                            s.pixel_y - int32_t(s.figure.height) < py && py <= s.pixel_y;
        // Of several figures the one standing lowest on the map wins; on a tie the lower slot
        // stays.
        if (covers && (best == 0xFFFF || s.pixel_y > best_y)) {
            best = n;
            best_y = s.pixel_y;
        }
    }
    return best;
}
