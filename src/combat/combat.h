// Combat: the battle's start, module and outcome, the participants and the
// battlefield, the rounds, the temporary effects, the automatic actions, the
// battlefield services and the combat actions.
//
// CombatParticipant (110 bytes; Party_participants[i] is party slot i + 1,
// Monster_participants[i] monster i + 1; other code names a participant by
// the game address of its record):
//   OFFSET SIZE MEANING
//   0      2    side: 0 empty, 1 party member, 2 monster, 3 only while a
//               participant acting at random picks its target
//   2      2    member number: party slot 1-6, monster 1-18
//   4      2    flags (PARTICIPANT_*)
//   6      2    action options (monsters): 1 spells, 2 close range, 4 long range
//   8      4    character data: memory handle of the CharacterData (the
//               member's own, a monster's private 1214-byte copy)
//   12     4    monster graphics: memory handle (0 for the party)
//   16     2    display kind: 0 party, 1-4 monster kinds
//   18     2    strategy number (monsters; 0 none)
//   20     4    AI target: participant address
//   24     2    animation sequence, 0xFFFF none
//   26     2    animation step
//   28     2    first frame (the COMOB shows frame 2 x this while idle)
//   30     4    COMOB: game address of the combat object (0 for the party)
//   34     4x8  temporary effects 0-3 (TemporaryEffect)
//   66     2    column 0-5, 0xFFFF off the battlefield
//   68     2    row 0-4, 0xFFFF off the battlefield
//   70     4    tactical icon: memory handle (TACTICO0)
//   74     2    shown damage
//   76     2    damage display time (20 when set)
//   78     2    chosen action: 0 none, 1 move, 2 close-range attack,
//               3 long-range attack, 4 flee, 5 spell, 6 magic item
//   80     2    message value: item number of the weapon used
//   82     28   action parameters: a move's u16 path length and up to 3 u16
//               squares; an attack's u16 target square and u16 body slot; a
//               spell's or magic item's copy of the SpellRequest
//
// TemporaryEffect (8 bytes): u16 rounds left (0 idle), u16 strength, u32 the
// COMOB that shows the effect (0 none).
//
// BattleSquare (14 bytes; Battlefield[row * 6 + column]):
//   0      4    participant standing there (address, 0 none)
//   4      4    effect routine (routine id of a SquareEffectRoutine, 0 none)
//   8      2    effect word, passed to the routine
//   10     4    effect COMOB
//
// CombatRoundEntry (8 bytes): u16 kind (0 a participant acts, 1 square
// effects, 2 end of round), u16 sort value, u32 participant (0 for 1 and 2).
//
// Monster character data (MONCHAR0, 1214 bytes): the CharacterData, then the
// graphics number at 940, the back-and-forth mask at 941, the frame numbers
// u8[8][32] at 944 and the step counts u8[8] at 1200.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gamemem.h"
#include "src/actions.h"
#include "src/ui/userface.h"

constexpr int COMBAT_COLUMNS = 6;
constexpr int COMBAT_ROWS = 5;
constexpr int COMBAT_SQUARES = COMBAT_COLUMNS * COMBAT_ROWS;
constexpr int PARTY_PARTICIPANTS = 6;
constexpr int MONSTER_PARTICIPANTS = 18;
constexpr int TEMPORARY_EFFECT_SLOTS = 4;
constexpr int ROUND_LIST_SIZE = PARTY_PARTICIPANTS + MONSTER_PARTICIPANTS + 2;
constexpr uint16_t OFF_FIELD = 0xFFFF;
constexpr uint16_t NO_ANIMATION = 0xFFFF;
// "None" in a word that holds an item slot, a square 0-29 or a column 0-5.
constexpr uint16_t NO_SLOT = 0xFFFF;
constexpr uint16_t NO_SQUARE = 0xFFFF;
constexpr uint16_t NO_COLUMN = 0xFFFF;
constexpr uint32_t MONSTER_DATA_SIZE = 1214;
constexpr uint32_t PARTY_ROWS_MASK = 0x3FFC0000;    // rows 3 and 4
constexpr uint32_t MONSTER_ROWS_MASK = 0x00FFFFFF;  // rows 0 to 3
constexpr int MAX_PATH_LENGTH = 3;

// Sides.
constexpr uint16_t SIDE_NONE = 0, SIDE_PARTY = 1, SIDE_MONSTER = 2, SIDE_EVERYONE = 3;

// Participant flags.
constexpr uint16_t PARTICIPANT_DOUBLE_ATTACKS = 1u << 0;  // temporary effect 0
constexpr uint16_t PARTICIPANT_BACKWARD = 1u << 1;        // the animation runs backward
constexpr uint16_t PARTICIPANT_AUTOMATIC = 1u << 2;       // conditions 8 or 10 choose
constexpr uint16_t PARTICIPANT_VIEW_ANIMATES = 1u << 3;   // a show event drives the frames
constexpr uint16_t PARTICIPANT_OFF_FIELD = 1u << 4;

// Chosen actions.
constexpr uint16_t COMBAT_ACTION_NONE = 0, COMBAT_ACTION_MOVE = 1, COMBAT_ACTION_CLOSE = 2,
                   COMBAT_ACTION_LONG = 3, COMBAT_ACTION_FLEE = 4, COMBAT_ACTION_SPELL = 5,
                   COMBAT_ACTION_ITEM = 6;
constexpr int COMBAT_ACTION_COUNT = 6;

// Action options of a monster.
constexpr uint16_t MONSTER_MAY_CAST = 1, MONSTER_MAY_CLOSE = 2, MONSTER_MAY_LONG = 4;

// Combat results.
constexpr uint16_t COMBAT_RUNNING = 0, COMBAT_WON = 1, COMBAT_FLED = 2, COMBAT_DEFEATED = 3,
                   COMBAT_BROKEN_OFF = 4;

// Conditions that combat reads (bits of the character's conditions word).
constexpr uint16_t CONDITION_NO_ACTIONS = 4;   // only magic items remain
constexpr uint16_t CONDITION_FLED = 5;
constexpr uint16_t CONDITION_RETREAT = 8;
constexpr uint16_t CONDITION_PARALYSED = 9;
constexpr uint16_t CONDITION_RANDOM = 10;
constexpr uint16_t CONDITIONS_AUTOMATIC = 0x500;      // 8 or 10
constexpr uint16_t CONDITIONS_UNABLE_TO_FIGHT = 0x401;  // 0 or 10
constexpr uint16_t CONDITIONS_NO_FLEEING = 0x211;     // 0, 4 or 9

// Round entry kinds and their fixed sort values.
constexpr uint16_t ROUND_ENTRY_PARTICIPANT = 0, ROUND_ENTRY_SQUARE_EFFECTS = 1, ROUND_ENTRY_END = 2;
constexpr uint16_t SQUARE_EFFECTS_SORT_VALUE = 51;

// Show events of the combat view that this code sends.
constexpr uint16_t SHOW_CREATE = 0, SHOW_REMOVE = 1, SHOW_HIT = 8, SHOW_DEATH = 9, SHOW_APPEARANCE = 11;

// Action types of Damage_action.
constexpr uint16_t ACTION_TYPE_HIT = 13, ACTION_TYPE_KILLED = 14;

// System texts.
constexpr uint16_t TEXT_SQUARE_EFFECT = 414;
constexpr uint16_t TEXT_DAMAGE = 450;

// Error lines of src\combat\combat.
constexpr uint16_t COMBAT_LINE_TACTICAL_ICON = 2292;
constexpr uint16_t COMBAT_LINE_GROUP = 2384;
constexpr uint16_t COMBAT_LINE_EMPTY_GROUP = 2411;
constexpr uint16_t COMBAT_LINE_MONSTERS = 2425;
constexpr uint16_t GAME_ERR_EMPTY_MONSTER_GROUP = 23;
extern const char Combat_source_name[];

#pragma pack(push, 1)
struct TemporaryEffect {
    uint16_t rounds;
    uint16_t strength;
    uint32_t comob;
};

struct CombatParticipant {
    uint16_t side;
    uint16_t member;
    uint16_t flags;
    uint16_t action_options;
    uint32_t character_data;
    uint32_t monster_graphics;
    uint16_t display_kind;
    uint16_t strategy;
    uint32_t ai_target;
    uint16_t animation;
    uint16_t animation_step;
    uint16_t first_frame;
    uint32_t comob;
    TemporaryEffect effects[TEMPORARY_EFFECT_SLOTS];
    uint16_t column;
    uint16_t row;
    uint32_t tactical_icon;
    uint16_t shown_damage;
    uint16_t damage_time;
    uint16_t action;
    uint16_t message_value;
    uint8_t parameters[28];
};

struct BattleSquare {
    uint32_t participant;
    uint32_t effect_routine;
    uint16_t effect_word;
    uint32_t effect_comob;
};

struct CombatRoundEntry {
    uint16_t kind;
    uint16_t value;
    uint32_t participant;
};
#pragma pack(pop)
static_assert(sizeof(TemporaryEffect) == 8);
static_assert(sizeof(CombatParticipant) == 110);
static_assert(offsetof(CombatParticipant, character_data) == 8);
static_assert(offsetof(CombatParticipant, monster_graphics) == 12);
static_assert(offsetof(CombatParticipant, display_kind) == 16);
static_assert(offsetof(CombatParticipant, strategy) == 18);
static_assert(offsetof(CombatParticipant, ai_target) == 20);
static_assert(offsetof(CombatParticipant, animation) == 24);
static_assert(offsetof(CombatParticipant, animation_step) == 26);
static_assert(offsetof(CombatParticipant, first_frame) == 28);
static_assert(offsetof(CombatParticipant, comob) == 30);
static_assert(offsetof(CombatParticipant, effects) == 34);
static_assert(offsetof(CombatParticipant, column) == 66);
static_assert(offsetof(CombatParticipant, row) == 68);
static_assert(offsetof(CombatParticipant, tactical_icon) == 70);
static_assert(offsetof(CombatParticipant, shown_damage) == 74);
static_assert(offsetof(CombatParticipant, damage_time) == 76);
static_assert(offsetof(CombatParticipant, action) == 78);
static_assert(offsetof(CombatParticipant, message_value) == 80);
static_assert(offsetof(CombatParticipant, parameters) == 82);
static_assert(sizeof(BattleSquare) == 14);
static_assert(offsetof(BattleSquare, effect_word) == 8);
static_assert(offsetof(BattleSquare, effect_comob) == 10);
static_assert(sizeof(CombatRoundEntry) == 8);

// Monster animation table offsets in a monster's character data.
constexpr uint32_t MONSTER_BACK_AND_FORTH = 941;
constexpr uint32_t MONSTER_FRAMES = 944;
constexpr uint32_t MONSTER_STEP_COUNTS = 1200;
constexpr int MONSTER_ANIMATIONS = 8;
constexpr int MONSTER_ANIMATION_STEPS = 32;
static_assert(MONSTER_FRAMES + MONSTER_ANIMATIONS * MONSTER_ANIMATION_STEPS == MONSTER_STEP_COUNTS);
static_assert(MONSTER_STEP_COUNTS + MONSTER_ANIMATIONS <= MONSTER_DATA_SIZE);

// ---- Records and globals ----------------------------------------------------

extern CombatParticipant Party_participants[PARTY_PARTICIPANTS];
extern CombatParticipant Monster_participants[MONSTER_PARTICIPANTS];
extern BattleSquare Battlefield[COMBAT_SQUARES];
extern CombatRoundEntry Round_list[ROUND_LIST_SIZE];
extern uint16_t Round_entry_count;

extern uint32_t Combat_monster_group;
extern uint32_t Combat_background;
extern uint32_t Combat_background_data;
// The TRANSTB0 sub-file of each combat background 0-19 (the blend tables of
// its palette), passed to Init_COMOBs.
constexpr int COMBAT_BACKGROUND_COUNT = 20;
extern const uint16_t Combat_transparency_table[COMBAT_BACKGROUND_COUNT];
extern uint16_t Combat_result;
// 1 while a battle runs, else 0; the party code's older name is Combat_flag.
extern uint16_t In_combat;
inline uint16_t& Combat_flag = In_combat;
extern uint16_t Combat_over;
// 1 while the combat scene is redrawn and its combat objects run every frame
// (the opening and every round).
extern uint16_t Combat_scene_animated;
extern uint16_t Monster_count;
// The message's actor and the participant whose action runs (0 none).
extern uint32_t Acting_participant;
// UI handle of the tactical window while it is open (0 none); the inventory
// redraws it under its other name.
extern uint16_t Tactical_window;
inline uint16_t& Tactical_window_handle = Tactical_window;
extern uint32_t Combat_experience;
extern uint16_t First_step_of_frame;
extern uint16_t Combat_steps_this_frame;
extern uint16_t Combat_tick_accumulator;
extern uint16_t Combat_step_phase;

// Read by the text commands: the target (participant address or 0), a value
// the text prints and the actor's weapon item number (0 without an actor).
extern uint32_t Combat_message_target;
extern uint16_t Combat_message_value;
extern uint16_t Combat_message_item;
// Set when the attack sequence of the current action must end.
extern uint16_t Attacks_stopped;
// The hit or kill action that Damage_participant performs.
extern ActionRecord Damage_action;

// A participant's record from its game address.
inline CombatParticipant* Participant_at(uint32_t participant) {
    return Game_ToHostAs<CombatParticipant>(participant);
}
inline uint32_t Participant_address(const CombatParticipant& p) {
    return Game_ToGame(&p);
}
inline bool On_field(const CombatParticipant& p) {
    return p.column < COMBAT_COLUMNS && p.row < COMBAT_ROWS;
}
// The participant standing on square 0-29; null for an empty square or a
// number off the field.
inline CombatParticipant* Square_occupant(int square) {
    if (square < 0 || square >= COMBAT_SQUARES || !Battlefield[square].participant) return nullptr;
    return Participant_at(Battlefield[square].participant);
}
// Conditions of the participant's character.
uint16_t Participant_conditions(const CombatParticipant& p);

// ---- Start, module and outcome -----------------------------------------------

constexpr uint16_t COMBAT_MODULE_KIND = 3;
constexpr uint16_t COMBAT_BACKGROUNDS = 20;  // 1-19 are used
constexpr uint16_t COMBAT_LINE_BACKGROUND = 419;
constexpr uint16_t COMBAT_SONG = 26;
constexpr uint16_t COMBAT_START_ACTION = 10;
constexpr uint16_t NPC_OFF_BIT_ARRAY = 3;
constexpr uint16_t COMBAT_FLEE_PAUSE = 4;
constexpr uint16_t COMBAT_TICKS_PER_STEP = 3;
constexpr uint16_t COMBAT_ACCUMULATOR_LIMIT = 32000;
constexpr uint16_t COMBAT_MAX_STEPS_COUNTED = 15;

// The night's background for backgrounds 0-19 (0: the day's stays).
extern const uint16_t Night_background_table[COMBAT_BACKGROUNDS];
// The palette of backgrounds 1-19 (index background - 1).
extern const uint16_t Combat_palette_table[COMBAT_BACKGROUNDS - 1];
extern ModuleRecord CombatModule;

// The only way into a battle: group (MONGRP0 sub-file), background 0-19
// (others give 1; at night the night's background) and the slot of the map
// NPC that started it (0xFFFF none). Runs the battle, carries out its
// outcome and answers Combat_result (0 when the set-up failed).
uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot);
// The background that Start_combat uses at the given hour.
uint16_t Combat_background_at(uint16_t background, uint16_t hour);
// The module's hooks.
void Init_combat(uint32_t module);
void Exit_combat(uint32_t module);
void Build_combat_screen(uint32_t module);
void Remove_combat_screen(uint32_t module);
void Run_combat_frame(uint32_t module);

// ---- Set-up and release -------------------------------------------------------

// Zeroes the 24 records and Monster_count: the first step of a battle's
// set-up, so a failing set-up never meets an earlier battle's handles.
void Clear_combat_participants();
// 1, or 0 after error 4 at line 2292 (later slots are not placed).
uint16_t Init_party_participants();
// 1, or 0 after error 4 (2384, 2425), 23 (2411) or a monster whose graphics
// could not be made.
uint16_t Init_monster_group(uint16_t group);
// A private, varied 1214-byte copy of the loaded monster character (13 draws
// of the game's rand); 0 when no memory.
uint32_t Create_monster_character(uint32_t loaded);
void Show_monsters_appearing();
void Remove_participant_from_field(uint32_t participant);
// The releases zero each handle they free.
void Free_party_tactical_icons();
void Exit_monster_participants();

// ---- Rounds -------------------------------------------------------------------

// The handler of a combat action, called with the acting participant.
using CombatActionHandler = void (*)(uint32_t participant);
struct CombatActionRow {
    uint16_t forbidding_conditions;
    CombatActionHandler handler;  // null: the action does nothing
};
// Rows by chosen action 0-6; row 0 (no action) forbids nothing and does
// nothing.
extern CombatActionRow CombatActionTable[COMBAT_ACTION_COUNT + 1];

void Execute_combat_round();
void Choose_monster_actions();
void Build_round_list();
int16_t Compare_round_entries(int32_t i, int32_t j, uint32_t context);
void Swap_round_entries(int32_t i, int32_t j, uint32_t context);
void Update_participant_states();
uint16_t Check_combat_end();
void Apply_square_effects();
void End_combat_round();

// ---- Temporary effects --------------------------------------------------------

constexpr uint16_t EFFECT_DOUBLE_ATTACKS = 0, EFFECT_NO_ACTIONS = 1, EFFECT_SKILLS_HALVED = 2,
                   EFFECT_FRENZY = 3;
extern const uint16_t Temporary_effect_start_texts[TEMPORARY_EFFECT_SLOTS];
extern const uint16_t Temporary_effect_expiry_texts[TEMPORARY_EFFECT_SLOTS];
void Set_temporary_effect(uint32_t participant, uint16_t slot, uint16_t strength, uint16_t percent,
                          uint32_t comob);
void End_temporary_effect(uint32_t participant, uint16_t slot);
void End_all_temporary_effects(uint32_t participant);

// ---- Automatic actions --------------------------------------------------------

void Set_automatic_actions();
void Choose_automatic_action(uint32_t participant);
void Choose_retreat_move(uint32_t participant);
void Choose_random_move(uint32_t participant);
void Choose_random_attack(uint32_t participant);

// ---- Battlefield services -----------------------------------------------------

// The eight neighbour directions in the order they are tried.
extern const int8_t Combat_directions[8][2];
uint32_t Get_adjacent_enemy_squares(uint32_t participant);
uint32_t Get_enemy_squares(uint32_t participant);
uint16_t Get_move_range(uint32_t participant);
uint32_t Get_reachable_squares(uint32_t participant);
uint32_t Get_move_target_squares(uint32_t participant);
uint32_t Get_party_squares();
uint32_t Get_monster_squares();
uint16_t Count_monsters_on_field();
// Members on the field free of conditions 0 and 10, the members able to
// fight: the battle's end test and the opponents the monster AI weighs.
uint16_t Count_able_party_on_field();
uint16_t Count_fled_party_members();

void Start_participant_animation(uint32_t participant, uint16_t animation);
uint16_t Participant_has_animation(uint32_t participant, uint16_t animation);
uint16_t Get_animation_length(uint32_t participant, uint16_t animation);
void Advance_participant_animation(uint32_t participant);
void Animate_monsters();
// Frames until the monster's animation has ended; a frame that does not
// reach the animated combat screen ends it at once.
void Wait_for_participant_animation(uint32_t participant);

void Show_combat_message(uint32_t actor, uint32_t target, uint16_t value, uint16_t text);
void Show_participant_message(uint32_t participant, uint16_t text);

void Damage_participant(uint32_t participant, uint16_t damage);
void Kill_monster(uint32_t participant);
void Kill_participant(uint32_t participant);

// A square's effect routine: participant, effect word, effect COMOB.
using SquareEffectRoutine = void (*)(uint32_t participant, uint16_t word, uint32_t comob);
// routine: a routine id of a SquareEffectRoutine (0 none).
void Set_square_effect(uint16_t column, uint16_t row, uint32_t routine, uint16_t word, uint32_t comob);
void Clear_square_effect(uint16_t column, uint16_t row);
uint16_t Has_square_effect(uint16_t column, uint16_t row);

// ---- Combat actions -----------------------------------------------------------

// System texts of the actions.
constexpr uint16_t TEXT_MOVE_BLOCKED = 443, TEXT_MOVE = 444, TEXT_FLEE = 445, TEXT_ATTACK = 446,
                   TEXT_CRITICAL = 449, TEXT_NO_DAMAGE = 451, TEXT_MISS = 452, TEXT_EMPTY_SQUARE = 453,
                   TEXT_LAST_MISSILE = 454, TEXT_ATTACK_UNARMED = 455, TEXT_ITEM_BROKEN = 736,
                   TEXT_CAST = 92, TEXT_MAGIC_ITEM = 134;
// Show events of the actions.
constexpr uint16_t SHOW_WALK = 3, SHOW_CLOSE_ATTACK = 4, SHOW_LONG_ATTACK = 5, SHOW_FLEE = 6, SHOW_CAST = 7;
constexpr uint16_t ACTION_TYPE_CLOSE_ATTACK = 19, ACTION_TYPE_LONG_ATTACK = 21;
constexpr uint16_t WEAPON_SLOT = 4, MISSILE_SLOT = 6;
constexpr uint8_t ITEM_TYPE_CLOSE_WEAPON = 5, ITEM_TYPE_LONG_WEAPON = 6, ITEM_TYPE_MISSILE = 7;
constexpr uint8_t PACKET_BROKEN = 0x02;
constexpr uint8_t ITEM_USED_UP = 0x10;
constexpr uint8_t CHARACTER_NO_CRITICAL = 0x80;

// What a monster walks through (show event 3).
#pragma pack(push, 1)
struct MoveSteps {
    uint16_t count;
    uint16_t squares[MAX_PATH_LENGTH][2];  // column, row
};
// The square of an attack (show events 4 and 5).
struct AttackTarget {
    uint16_t column;
    uint16_t row;
    uint16_t weapon_slot;
};
#pragma pack(pop)
static_assert(sizeof(MoveSteps) == 14);
static_assert(sizeof(AttackTarget) == 6);

extern ActionRecord Close_attack_template;
extern ActionRecord Long_range_attack_template;

void Move_action(uint32_t participant);
void Close_attack_action(uint32_t participant);
void Long_range_attack_action(uint32_t participant);
void Flee_action(uint32_t participant);
void Cast_spell_action(uint32_t participant);
void Use_magic_item_action(uint32_t participant);
// Default routines of the attack templates (record: the performed copy); 1.
uint16_t Close_attack(uint32_t record);
uint16_t Long_range_attack(uint32_t record);
uint16_t Compute_attack_damage(uint32_t attacker, uint32_t target);
// Body slots s (1-9) with bit s in slot_mask; 1 when an item broke.
uint16_t Check_item_breakage(uint32_t character, uint16_t slot_mask, uint16_t type_mask);
void Use_ammunition(uint32_t participant, uint16_t weapon_slot);
void Consume_missile(uint32_t participant, uint16_t slot);

// ---- The monsters' choices ------------------------------------------------------

#include "src/combat/monster_ai.h"
