// STAND-IN of the action stack of the events subsystem, until the event
// chains land: Perform_action copies the template onto the action stack,
// lets the test hook Standin_action_chain answer in place of the Action
// chains of the event sets, else runs the template's default callback, and
// pops the record. The real work replaces the bodies and keeps the names.
//
// ActionRecord (24 bytes):
//   OFFSET SIZE MEANING
//   0      2    flags (0 in a template; ACTION_FLAG_*)
//   2      2    actor kind (CharacterType: 0 party member, 1 NPC, 2 monster)
//   4      2    actor member
//   6      2    action type
//   8      2    value
//   10     2    sub-value
//   12     4    default callback (routine id of an ActionDefault), 0 none
//   16     4    action data (game address)
//   20     4    search program (chosen by Perform_action)
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ActionRecord {
    uint16_t flags;
    uint16_t actor_kind;
    uint16_t actor_member;
    uint16_t action_type;
    uint16_t value;
    uint16_t sub_value;
    uint32_t default_callback;
    uint32_t action_data;
    uint32_t search_program;
};
#pragma pack(pop)
static_assert(sizeof(ActionRecord) == 24);
static_assert(offsetof(ActionRecord, action_type) == 6);
static_assert(offsetof(ActionRecord, default_callback) == 12);
static_assert(offsetof(ActionRecord, action_data) == 16);
static_assert(offsetof(ActionRecord, search_program) == 20);

constexpr uint16_t ACTION_FLAG_DONE = 0x0001;
constexpr uint16_t ACTION_FLAG_SUCCESS = 0x0002;
constexpr int ACTION_STACK_DEPTH = 16;

// Default callback: (game address of the record on the action stack);
// non-zero marks the record successful.
using ActionDefault = uint16_t(uint32_t record);
using ActionCallback = ActionDefault;

// Copies the template onto the action stack and performs it; 1 when the
// record ends done and successful, else 0 (also when the stack is full).
uint16_t Perform_action(uint32_t action_template);

// The action stack; Action_stack_depth records are in use.
extern ActionRecord Action_stack[ACTION_STACK_DEPTH];
extern uint16_t Action_stack_depth;

// Stand-in for the chain search (tests set it; null: no chain answers).
// Called with the record on the stack; returns 1 when a chain took the
// action, having set the record's flags as its handling decided.
using StandinActionChain = uint16_t(uint32_t record);
extern StandinActionChain* Standin_action_chain;

// What tests can observe: the number of actions performed and the last one.
struct StandinActions {
    uint32_t count;
    ActionRecord last;
};
extern StandinActions Standin_actions;
