// Picking in the 3D view: while the right button is held, the pick module
// (modal, input not dispatched) lets the renderer probe the pixel under the
// pointer each frame and rates what it hit: the square, a person's NPC, the
// trigger modes offered and whether the party is near enough (Examine 4096,
// Speak 3072, Touch / Use / Take 2048 with a free line of sight). The
// result is MapPopupTarget (src/map/map_pum.h), which the map pop-up menu
// reads after the release.
#pragma once

#include <cstdint>

#include "render3d/engine3d.h"
#include "src/ui/userface.h"

extern ModuleRecord Pick_module_3D;
extern PickProbe Pick_probe_3D;
constexpr uint8_t PICK_MARKER_COLOUR = 193;
constexpr uint16_t PICK_POINTER_NOTHING = 23, PICK_POINTER_SOMETHING = 22;
constexpr uint16_t PICK_TEXT_FIRST = 596;  // classes 2-5: texts 596-599
constexpr uint32_t PICK_REACH_EXAMINE = 4096, PICK_REACH_SPEAK = 3072, PICK_REACH_TOUCH = 2048;

void Start_3D_pick(uint32_t module);
void Update_3D_pick(uint32_t module);
void End_3D_pick(uint32_t module);
// Fills MapPopupTarget from the probe of the last drawn frame; the distance.
uint32_t Evaluate_3D_pick();
// The probe at the mouse position, handed to the engine.
void Arm_3D_pick_probe();
