// STAND-IN of map services other work owns, until it lands: the 2D view's
// scroll position and updates, the 2D party reset, the special-item
// graphics, the automap location visit, the 96 NPC slots and the event
// trigger by square. Bodies only note their calls.
#pragma once

#include <cstdint>

// 2D view: scroll position in pixels.
extern uint32_t view_scroll_x, view_scroll_y;
// Rebuilds the party trail at the party's square and jumps the view there.
void Reset_2D_party_position();
// The 2D map screen's per-frame drawing (begins with Animate_map_colours).
void Update_2D_map_view();
// Frees the special-item windows' graphics.
void Free_special_item_graphics();
// Marks the automap location at the party's square visited.
void Check_automap_location_visit();

// The 96 NPC slots of 128 bytes, read here: +0x15 u16 movement type,
// +0x17 u16 present, +0x2A u16 square x, +0x2C u16 square y.
constexpr uint32_t NPC_SLOT_COUNT = 96;
constexpr uint32_t NPC_SLOT_SIZE = 128;
extern uint8_t NPC_slots[NPC_SLOT_COUNT][NPC_SLOT_SIZE];

// Runs the event chain of (x, y) for the trigger mode; 0xFFFF when none ran.
uint16_t Trigger_map_event(uint16_t x, uint16_t y, uint16_t mode, uint16_t fourth, uint16_t value);

struct StandinMapCall {
    const char* what;
    uint16_t a, b, c;
};
struct StandinMapCalls {
    uint32_t party_resets, view_updates, special_item_frees, location_visits;
    StandinMapCall events[16];
    uint32_t event_count;
    // Called with the square and mode at every event trigger, 0 none.
    void (*event_hook)(uint16_t x, uint16_t y, uint16_t mode);
};
extern StandinMapCalls Standin_map_calls;
