// Resting, in the open (the map pop-up menu's rest) or at an inn (place kind
// 6): Start_rest performs action 61, so that an Action chain can take it
// over; when none does, the sleep module shows the sleep picture, ends
// exhaustion, lets the hours pass (8 by day or on a map of kind 1, else
// until 7 o'clock), lets disease take its toll, uses 2 rations a member in
// the open and restores life and spell points (50 % in the open, the inn's
// parameter byte at an inn).
#pragma once

#include <cstdint>

#include "src/actions.h"
#include "src/ui/userface.h"

constexpr uint16_t REST_IN_OPEN = 0;
constexpr uint16_t REST_AT_INN = 1;
constexpr uint16_t REST_ACTION = 61;
constexpr uint16_t SLEEP_MODULE_KIND = 8;
constexpr uint16_t SLEEP_PICTURE = 31;
constexpr uint16_t REST_RATIONS = 2;
constexpr uint16_t REST_OPEN_RECOVERY = 50;
constexpr uint16_t REST_TEXT_DAY = 605, REST_TEXT_NIGHT = 604, REST_TEXT_HUNGRY = 606;

// 0 in the open, 1 at an inn; set by Start_rest, read by Init_sleep.
extern uint16_t Rest_kind;
// Action 61 with Start_sleep_module as its default routine.
extern ActionRecord RestAction;
// Modal, kind 8, Init hook Init_sleep only.
extern ModuleRecord SleepModule;

// Keeps the kind (REST_IN_OPEN or REST_AT_INN) and performs RestAction.
void Start_rest(uint16_t kind);
// RestAction's default routine: the map's screen removed, SleepModule
// pushed (its Init runs the whole rest and pops it, so the push returns
// without a loop frame), the screen built again; 1.
uint16_t Start_sleep_module(uint32_t record);
// The whole rest (SleepModule's Init hook).
void Init_sleep(uint32_t module);
// Life points + max x pct / 100 (1 when the product is below 100) +
// attribute 4 / 15; spell points likewise with attribute 7 for a member
// with a spell class.
void Recover_party_points(uint16_t member, uint16_t percentage);
// Hours the party sleeps at `hour` (0-23) on a map of `map_kind`.
uint16_t Rest_hours(uint16_t hour, uint16_t map_kind);
