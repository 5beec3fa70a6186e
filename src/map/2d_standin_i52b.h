// STAND-IN of the map services around the 2D map module and view, until
// their owners land: the party figures and trail, the 2D NPC set-up, the game
// clock's update, the map palette and display hook, the special-item
// windows, the 2D map object's class and the event lookup by square. Every
// call is noted in Standin_2d_log (by name, in order); the real work keeps
// the names and replaces the bodies.
#pragma once

#include <cstdint>

#include "src/map/npc_2d.h"
#include "src/ui/colours.h"

// Calls in order (the first 64 of a run; Standin_2d_reset empties it).
extern const char* Standin_2d_log[64];
extern uint16_t Standin_2d_log_count;
void Standin_2d_reset();

// Party trail and figures.
extern int32_t party_pixel_x, party_pixel_y;  // the leader's map pixel (left column, bottom row)
extern uint16_t pending_trail_steps;
extern uint16_t trail_speed;
extern uint16_t follower_spacing_unit;
extern uint16_t party_hidden;
// Sets trail_speed and follower_spacing_unit (4 big figures, else 2);
// returns Standin_party_figures_result.
uint16_t Init_party_figures();
extern uint16_t Standin_party_figures_result;
void Exit_party_figures();
// Adds the figures listed in Standin_2d_figures (game addresses) to the view.
void Draw_party_2D();
extern uint32_t Standin_2d_figures[8];
extern uint16_t Standin_2d_figure_count;
void Update_party_trail();
void Reset_party_trail();

// 2D NPCs.
void Init_2D_NPCs();
void Exit_2D_NPCs();
// Draw_NPCs_2D and Move_NPCs_2D live in src/map/npc_2d.h.
// Distance in pixels at or below which a monster group touches the party.
extern uint16_t NPC_contact_distance;

// Game clock: the sub-steps of the last call and their sum.
void Update_game_time(uint32_t substeps);
extern uint32_t Standin_last_substeps, Standin_total_substeps;

// Map palette and display hook.
// The per-frame hook of the map modules: Update_2D_map_view in 2D maps.
// Colours 0-191 of the map palette at full daylight.

// Special-item windows of the 2D view.
void Mark_special_items_2D();
void Draw_special_items_2D(uint16_t bits);

// Class of the 2D map object (no methods until the map input lands).
uint32_t Map2D_object_class();

// Trigger-mode mask of the first active event entry of square (x, y) of the
// current map (1-based); 0 when it has none or no map is loaded.
uint16_t Get_map_trigger_modes(uint16_t x, uint16_t y);
