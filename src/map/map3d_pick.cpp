// The pick module of the 3D view and the rating of what it hit.
#include "src/map/map3d_pick.h"

#include <cmath>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/debug.h"
#include "src/event_data.h"
#include "src/event_triggers.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/map_display.h"
#include "src/map/map_pum.h"
#include "src/map/npc_slots.h"
#include "src/ui/pointers.h"
#include "src/ui/popup.h"
#include "src/ui/ui_services.h"

namespace {

// Rates what lies under the mouse pointer in the 3D view for as long as the right button is held.
// Each pass arms a probe at the pointer, lets a frame be drawn, then turns the probe's result into
// MapPopupTarget, from which the pointer shape and status line follow. The probe and the target
// are shared state, so arming must come before drawing and evaluation after it.
constexpr uint8_t MODULE_MODAL_INPUT_NOT_DISPATCHED = 5;
constexpr uint16_t MASK_EXAMINE = 1u << TRIGGER_EXAMINE, MASK_SPEAK = 1u << TRIGGER_SPEAK;
constexpr uint16_t MASK_HANDS = 1u << TRIGGER_TOUCH | 1u << TRIGGER_USE_ITEM | 1u << TRIGGER_TAKE;

// Handed to Push_mouse_area by address, so it has static storage that outlasts Start_3D_pick.
UiRect g_area = {0, 0, 0, 0};

uint16_t pointer_of(uint16_t reach) { return reach ? PICK_POINTER_SOMETHING : PICK_POINTER_NOTHING; }

}  // namespace

ModuleRecord Pick_module_3D = {MODULE_MODAL_INPUT_NOT_DISPATCHED, 0, 0, 0,
                               Game_RoutineId(&Update_3D_pick),
                               Game_RoutineId(&Start_3D_pick),
                               Game_RoutineId(&End_3D_pick),
                               0,
                               0,
                               Game_RoutineId(&Update_map_display)};
PickProbe Pick_probe_3D{};

void Arm_3D_pick_probe() {
    Pick_probe_3D.marker_colour = PICK_MARKER_COLOUR;
    // Window-relative; a pointer left of or above the view wraps to a large value, -1 becoming
    // 65535.
    Pick_probe_3D.x = uint16_t(Mouse_state.x - View_3D_window.x);
    Pick_probe_3D.y = uint16_t(Mouse_state.y - View_3D_window.y);
    // A refused probe (outside the view) leaves the last result bytes.
    R3D_SetPickPoint(Game_ToGame(&Pick_probe_3D));
}

void Start_3D_pick(uint32_t) {
    g_area = UiRect{int16_t(View_3D_window.x), int16_t(View_3D_window.y), View_3D_window.width,
                    View_3D_window.height};
    Push_mouse_area(Game_ToGame(&g_area));
    Arm_3D_pick_probe();
    // Draws once with the probe armed, so that the first pointer shape pushed below already
    // matches a real hit.
    Draw_3D_map_view();
    Evaluate_3D_pick();
    Push_mouse_pointer(Mouse_pointer_address(pointer_of(MapPopupTarget.reach_state)));
}

void Update_3D_pick(uint32_t) {
    Arm_3D_pick_probe();
    Run_module_frame();
    Poll_input_events();
    // Leaves before evaluating again, so the target rated in the previous pass is what remains
    // after the release.
    if (!(Mouse_state.buttons & UI_BUTTON_RIGHT_HELD)) {
        Pop_module();
        return;
    }
    Evaluate_3D_pick();
    const uint16_t reach = MapPopupTarget.reach_state;
    Change_mouse_pointer(Mouse_pointer_address(pointer_of(reach)));
    // Reach states 0 and 1 have nothing to explain and pass 0 instead of a text address.
    Execute_method(Status_line_object, UI_SET_VALUE,
                   reach >= 2 && reach <= 5 ? System_text_address(uint16_t(PICK_TEXT_FIRST + reach - 2)) : 0);
}

void End_3D_pick(uint32_t) {
    // Undoes the pushes of Start_3D_pick in reverse order.
    Pop_mouse_pointer();
    Pop_mouse_area();
}

uint32_t Evaluate_3D_pick() {
    MapPopupTargetRecord r{0, Pick_probe_3D.column, Pick_probe_3D.row, 0xFFFF, 0, 0};
    switch (Pick_probe_3D.hit_type) {
        case 1:
        case 3:
        case 4:
        case 5:
            r.trigger_modes = Get_square_trigger_modes(r.x, r.y, 0xFFFF);
            break;
        case 2: {
            // A probe byte outside 1-96 (stale after a refused probe) names no NPC.
            const uint8_t number = Pick_probe_3D.entry;
            if (number < 1 || number > NPC_SLOT_COUNT) break;
            const NpcSlot& slot = NpcSlots[number - 1];
            r.npc_slot = uint16_t(number - 1);
            r.x = slot.x;
            r.y = slot.y;
            if (slot.first_block == 0xFFFF) {
                // Without an event chain a monster is dropped as a target and offers no trigger
                // modes, while other NPCs can still be spoken to.
                if (slot.kind == NPC_KIND_MONSTER || slot.kind == NPC_KIND_MONSTER_LIKE) r.npc_slot = 0xFFFF;
                else r.trigger_modes = MASK_SPEAK;
            } else {
                r.trigger_modes = slot.trigger_mask;
            }
            break;
        }
        default:
            break;
    }
    const int16_t dx = int16_t(r.x - GameState.x), dy = int16_t(r.y - GameState.y);
    // Distance counts whole squares, rounded down: a diagonal neighbour (1.41) counts as 1. With a
    // square size of 512, an offset of (3, 4) gives 5 squares and 2560.
    const double squares = std::trunc(std::sqrt(double(dx) * dx + double(dy) * dy));
    r.distance = uint32_t(squares * double(MapInfo.sound_square_size));
    const bool debug = DebugSwitch != 0;
    const auto within = [&](uint32_t reach) { return debug || r.distance <= reach; };
    // The checks run from the longest reach to the shortest, and the first failure sticks. At
    // distance 2560 a target offering all modes passes Examine and Speak but ends in state 4, as
    // 2560 exceeds the touch reach of 2048.
    if (r.trigger_modes & MASK_EXAMINE) r.reach_state = within(PICK_REACH_EXAMINE) ? 1 : 2;
    if (r.reach_state != 2 && (r.trigger_modes & MASK_SPEAK)) r.reach_state = within(PICK_REACH_SPEAK) ? 1 : 3;
    if (r.reach_state != 2 && r.reach_state != 3 && (r.trigger_modes & MASK_HANDS)) {
        if (within(PICK_REACH_TOUCH)) {
            // Only squares strictly between target and party are tested, so a wall picked as the
            // target doesn't block itself.
            const bool blocked =
                !debug && Check_3D_line_of_sight(r.x, r.y, GameState.x, GameState.y, MOVER_NONE_3D, GameState.travel_mode);
            r.reach_state = blocked ? 5 : 1;
        } else {
            r.reach_state = 4;
        }
    }
    MapPopupTarget = r;
    return r.distance;
}
