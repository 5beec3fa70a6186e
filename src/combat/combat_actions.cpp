// The combat actions: moving, the close-range and long-range attacks with
// their hit test, critical hit, damage, item breakage and missiles, fleeing,
// and handing spells and magic items over to magic.
#include <cstring>

#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/combat/combat.h"
#include "src/combat/comshow.h"
#include "src/item_actions.h"
#include "src/item_claims.h"
#include "src/itmlogic.h"
#include "src/loot.h"
#include "src/magic.h"
#include "src/magic_casting.h"
#include "src/party_logic.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/statarea.h"
#include "src/ui/checked_format.h"
#include "src/ui/popup.h"
#include "src/ui/text_window.h"

// Carries out the action a participant has chosen, reading its details from that participant's
// parameter bytes. An attack runs through attack_action, which fills a shared record and performs
// it once per attack; single_attack then finds the attacker again from that record and takes it
// through ammunition, hit test, breakage, critical hit and damage. Attacks_stopped is the signal
// between the two: each attack clears it at its start, and an empty square, a broken weapon or a
// spent last missile sets it. Moving and fleeing change the battlefield directly, while spells and
// magic items show their message and then go to Cast_combat_spell.
ActionRecord Close_attack_template;
ActionRecord Long_range_attack_template;

namespace {

constexpr uint32_t FORMATTED_TEXT_SIZE = 300;
constexpr uint16_t SKILL_CLOSE = 0, SKILL_LONG = 1, SKILL_CRITICAL = 2;
constexpr uint16_t BODY_SLOTS = 9;
constexpr uint16_t BACKPACK_SLOTS = 24;
// The 9 body slots and 24 backpack slots together, numbered from 1, since slot 0 stands for no
// slot.
constexpr uint16_t LAST_ITEM_SLOT = 33;
// One bit per item type, as Check_item_breakage tests them: 0x20 is 1 << 5, so it matches type 5,
// and 0x02 matches type 1.
constexpr uint8_t TYPE_MASK_CLOSE_WEAPON = 0x20, TYPE_MASK_LONG_WEAPON = 0x40, TYPE_MASK_BODY_ARMOUR = 0x02,
                  TYPE_MASK_HELMET = 0x04;
constexpr uint16_t TARGET_ARMOUR_SLOT = 5, TARGET_HELMET_SLOT = 2;

// Reads 16-bit word i of the parameters, at byte 2 * i. Copying the bytes avoids any demand on
// their alignment. There is no range check, so callers must bound i; Move_action does so with
// MAX_PATH_LENGTH.
uint16_t parameter(const CombatParticipant& p, int i) {
    uint16_t v;
    std::memcpy(&v, p.parameters + 2 * i, 2);
    return v;
}

// Keeps the two records of a position in step: the square's participant and the participant's row
// and column. The old square must be emptied first, while row and column still point to it. The
// caller has to make sure that the new square is on the field and empty, because an occupant would
// be overwritten.
void place_on(CombatParticipant& p, uint16_t square) {
    if (On_field(p)) Battlefield[p.row * COMBAT_COLUMNS + p.column].participant = 0;
    Battlefield[square].participant = Participant_address(p);
    p.column = uint16_t(square % COMBAT_COLUMNS);
    p.row = uint16_t(square / COMBAT_COLUMNS);
}

// Item number of the packet in the character's slot when its type is the
// one asked, else 0.
uint16_t item_of_type(uint32_t character, uint16_t slot, uint8_t type) {
    ClaimedCharacter c(character);
    if (!c) return 0;
    const uint32_t packet = c.slot(slot);
    if (Item_packet_is_empty(packet)) return 0;
    item_claims::Item item(packet);
    return item && item->type == type ? c.packet(slot)->item : 0;
}

// A system text with the names filled in, shown in the message window.
void show_formatted(uint16_t text, const FormatArgument* names, size_t count) {
    char line[FORMATTED_TEXT_SIZE];
    const uint32_t format = System_text_address(text);
    // A text without an address is formatted as an empty string, so the formatter never gets a
    // null pointer.
    Format_checked_text(line, sizeof line, format ? Game_ToHostAs<const char>(format) : "", names, count);
    Show_message(Game_ToGame(line));
}

const char* spell_name(const SpellRequestRecord& request) {
    const uint32_t name = Get_spell_name(request.Class, request.Number);
    return name ? Game_ToHostAs<const char>(name) : "";
}

// Performs the record once for each attack the character has in a round, twice as often with the
// double attack flag: 2 attacks become 4. If the character cannot be claimed the count stays 0 and
// nothing is performed. The record must be filled first, as attacker_of reads the actor's kind and
// number back from it.
void attack_action(uint32_t participant, ActionRecord& action, uint16_t type, ActionDefault* routine) {
    CombatParticipant& p = *Participant_at(participant);
    action.action_type = type;
    action.default_callback = Game_RoutineId(routine);
    action.actor_kind = p.side == SIDE_PARTY ? ACTOR_MEMBER : ACTOR_MONSTER;
    action.actor_member = p.member;
    uint16_t attacks = 0;
    {
        ClaimedCharacter c(p.character_data);
        if (c) attacks = c->attacks_per_round;
    }
    if (p.flags & PARTICIPANT_DOUBLE_ATTACKS) attacks = uint16_t(attacks * 2);
    for (uint16_t i = 0; i < attacks; i++) {
        Perform_action(Game_ToGame(&action));
        // Looked at after each attack, so the one that raised the flag is complete and only the
        // remaining ones are dropped. The chosen action is cleared here only in that case.
        if (Attacks_stopped) {
            p.action = COMBAT_ACTION_NONE;
            return;
        }
    }
}

// The attacker named by the performed record, null when it names none.
CombatParticipant* attacker_of(uint32_t record) {
    // The record arrives as a game address, so its full size is checked before a field is read.
    // Member numbers count from 1: member 1 is array entry 0, and 0 or a number past the array
    // gives null. Any kind other than ACTOR_MEMBER is looked up among the monsters.
    const auto* r = static_cast<const ActionRecord*>(Game_ToHostChecked(record, sizeof(ActionRecord)));
    if (!r) return nullptr;
    const uint16_t m = r->actor_member;
    if (r->actor_kind == ACTOR_MEMBER) return m >= 1 && m <= PARTY_PARTICIPANTS ? &Party_participants[m - 1] : nullptr;
    return m >= 1 && m <= MONSTER_PARTICIPANTS ? &Monster_participants[m - 1] : nullptr;
}

// One attack from start to finish. Every path returns 1, whether it hits or not; whether further
// attacks follow is told through Attacks_stopped alone.
uint16_t single_attack(uint32_t record, bool long_range) {
    CombatParticipant* a = attacker_of(record);
    if (!a) return 1;
    const uint32_t attacker = Participant_address(*a);
    const uint16_t square = parameter(*a, 0);
    // A square off the field holds nobody.
    const uint32_t target = square < COMBAT_SQUARES ? Battlefield[square].participant : 0;
    // Must come before Use_ammunition, which can set the flag again when the last missile goes.
    Attacks_stopped = 0;
    // Read before the ammunition is spent, because a weapon that is itself used up may leave its
    // slot there. A weapon of the other range counts as 0, which selects the unarmed text below.
    const uint16_t weapon =
        item_of_type(a->character_data, WEAPON_SLOT, long_range ? ITEM_TYPE_LONG_WEAPON : ITEM_TYPE_CLOSE_WEAPON);
    a->message_value = weapon;
    AttackTarget shown{uint16_t(square % COMBAT_COLUMNS), uint16_t(square / COMBAT_COLUMNS), WEAPON_SLOT};
    Show_combat_event(attacker, long_range ? SHOW_LONG_ATTACK : SHOW_CLOSE_ATTACK, Game_ToGame(&shown));
    // Spent before the target and the skill are tested, so a shot at an empty square or a miss
    // costs a missile too.
    if (long_range) Use_ammunition(attacker, WEAPON_SLOT);
    if (!target) {
        Show_combat_message(attacker, 0, 0, TEXT_EMPTY_SQUARE);
        a->action = COMBAT_ACTION_NONE;
        Attacks_stopped = 1;
        return 1;
    }
    Show_combat_message(attacker, target, 0, weapon ? TEXT_ATTACK : TEXT_ATTACK_UNARMED);
    const uint16_t skill = Get_skill(a->character_data, long_range ? SKILL_LONG : SKILL_CLOSE);
    if (!Probe_value(int16_t(skill), 100)) {
        Show_combat_message(attacker, target, 0, TEXT_MISS);
        return 1;
    }
    const CombatParticipant& t = *Participant_at(target);
    // Breakage is tested only after a hit. A broken weapon cancels the attacks that follow, but
    // this one still goes on to its damage.
    if (Check_item_breakage(a->character_data, 1u << WEAPON_SLOT,
                            long_range ? TYPE_MASK_LONG_WEAPON : TYPE_MASK_CLOSE_WEAPON))
        Attacks_stopped = 1;
    Check_item_breakage(t.character_data, 1u << TARGET_ARMOUR_SLOT, TYPE_MASK_BODY_ARMOUR);
    Check_item_breakage(t.character_data, 1u << TARGET_HELMET_SLOT, TYPE_MASK_HELMET);
    uint16_t damage;
    // A target with the no-critical flag is never rolled for. For others a critical hit deals
    // damage equal to all its current life points, and protection plays no part.
    if (!(Get_character_flags(t.character_data) & CHARACTER_NO_CRITICAL) &&
        Probe_value(int16_t(Get_skill(a->character_data, SKILL_CRITICAL)), 100)) {
        Show_combat_message(attacker, target, 0, TEXT_CRITICAL);
        damage = Get_life_points(t.character_data);
    } else {
        damage = Compute_attack_damage(attacker, target);
    }
    if (!damage) {
        Show_combat_message(attacker, target, 0, TEXT_NO_DAMAGE);
        return 1;
    }
    Damage_participant(target, damage);
    if (a->side == SIDE_MONSTER) {
        // Only a monster's hit that did damage reaches its strategy's hit routine, which runs
        // after the damage has been applied.
        const uint32_t strategy = Get_monster_strategy(attacker);
        const auto* s = static_cast<const MonsterStrategy*>(Game_ToHostChecked(strategy, sizeof(MonsterStrategy)));
        if (strategy && s)
            if (auto* on_hit = Game_RoutinePtr<MonsterOnHit>(s->on_hit)) on_hit(attacker, target, strategy);
    }
    return 1;
}

// Cuts the value to 16 bits before and after varying it, and reads the result as signed, so 40000
// would go in as the bit pattern of -25536.
int16_t varied(int32_t value) { return int16_t(Vary_value(uint16_t(int16_t(value)))); }

}  // namespace

// ---- Move and flee ------------------------------------------------------------------

void Move_action(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    Show_system_message(TEXT_MOVE);
    uint16_t length = parameter(p, 0);
    if (length > MAX_PATH_LENGTH) length = MAX_PATH_LENGTH;
    if (p.side == SIDE_PARTY) {
        // With length 0, word 0 would be the length itself and not a square, so NO_SQUARE is used
        // instead.
        const uint16_t destination = length ? parameter(p, length) : NO_SQUARE;
        if (destination < COMBAT_SQUARES) {
            if (Battlefield[destination].participant) {
                Show_system_message(TEXT_MOVE_BLOCKED);
            } else {
                place_on(p, destination);
            }
        }
        p.action = COMBAT_ACTION_NONE;
        return;
    }
    MoveSteps steps{};
    uint16_t last = NO_SQUARE;
    for (uint16_t i = 1; i <= length; i++) {
        const uint16_t square = parameter(p, i);
        // With a path of 3 squares whose second is taken, one step is kept and the monster ends on
        // the first. The battlefield is not updated until the walk has been shown, so the
        // monster's own starting square also counts as taken.
        if (square >= COMBAT_SQUARES || Battlefield[square].participant) break;
        steps.squares[steps.count][0] = uint16_t(square % COMBAT_COLUMNS);
        steps.squares[steps.count][1] = uint16_t(square / COMBAT_COLUMNS);
        steps.count++;
        last = square;
    }
    if (steps.count) {
        Show_combat_event(participant, SHOW_WALK, Game_ToGame(&steps));
        place_on(p, last);
    }
    p.action = COMBAT_ACTION_NONE;
}

void Flee_action(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    const bool party = p.side == SIDE_PARTY;
    // The party leaves over the last row and monsters over row 0. From any other row nothing
    // happens, not even a message.
    if (!(party ? p.row == COMBAT_ROWS - 1 : p.row == 0)) return;
    Show_system_message(TEXT_FLEE);
    Set_condition(p.character_data, CONDITION_FLED);
    if (!party) {
        {
            ClaimedCharacter c(p.character_data);
            // A monster that flees still adds its defeat value to the experience of the battle.
            if (c) Combat_experience += c->defeat_value;
        }
        Show_combat_event(participant, SHOW_FLEE, 0);
    }
    Remove_participant_from_field(participant);
}

// ---- Attacks --------------------------------------------------------------------------

void Close_attack_action(uint32_t participant) {
    attack_action(participant, Close_attack_template, ACTION_TYPE_CLOSE_ATTACK, &Close_attack);
}

void Long_range_attack_action(uint32_t participant) {
    attack_action(participant, Long_range_attack_template, ACTION_TYPE_LONG_ATTACK, &Long_range_attack);
}

uint16_t Close_attack(uint32_t record) { return single_attack(record, false); }
uint16_t Long_range_attack(uint32_t record) { return single_attack(record, true); }

uint16_t Compute_attack_damage(uint32_t attacker, uint32_t target) {
    const CombatParticipant& a = *Participant_at(attacker);
    const CombatParticipant& t = *Participant_at(target);
    // Worked example, if the variation changed nothing: attribute 60 gives 60 / 25 = 2, plus
    // damage 10 makes 12, and a party spell of strength 50 adds 6 for 18. A protection of 8 with
    // strength 25 becomes 10, so 8 points get through. The divisions drop fractions.
    int32_t d = int16_t(Get_attribute(a.character_data, 0)) / 25 + int16_t(Get_damage(a.character_data));
    if (a.side == SIDE_PARTY) d += d * Get_active_spell_strength(a.member, 0) / 100;
    const int16_t dealt = varied(d);
    int32_t protection = int16_t(Get_protection(t.character_data));
    if (t.side == SIDE_PARTY) protection += protection * Get_active_spell_strength(t.member, 1) / 100;
    const int16_t stopped = varied(protection);
    // The subtraction is done in int, so it cannot wrap, and protection that equals or exceeds the
    // blow gives 0 rather than a huge unsigned number.
    return dealt - stopped > 0 ? uint16_t(dealt - stopped) : 0;
}

// Goes through the body slots whose bit is set in slot_mask, bit s for slot s, and rolls for each
// item found there. Returns 1 if at least one broke, and 0 also when the character cannot be
// claimed.
uint16_t Check_item_breakage(uint32_t character, uint16_t slot_mask, uint16_t type_mask) {
    uint16_t broke = 0;
    ClaimedCharacter c(character);
    if (!c) return 0;
    for (uint16_t s = 1; s <= BODY_SLOTS; s++) {
        if (!(slot_mask >> s & 1) || Item_packet_is_empty(c.slot(s))) continue;
        uint8_t chance;
        {
            item_claims::Item item(c.slot(s));
            if (!item) continue;
            // The mask has 16 bits, so the type is limited before the shift and higher types never
            // match.
            const bool typed = item->type < 16 && (type_mask >> item->type & 1);
            if (!typed && (c.packet(s)->flags & PACKET_BROKEN)) continue;
            chance = item->break_chance;
        }
        // Rolled against 1000, where skills are rolled against 100; as a byte the chance is at
        // most 255.
        if (!Probe_value(int16_t(chance), 1000)) continue;
        char name[24] = {};
        Get_item_name(c.slot(s), Game_ToGame(name));
        char text[FORMATTED_TEXT_SIZE];
        const uint32_t format = System_text_address(TEXT_ITEM_BROKEN);
        const FormatArgument argument = Format_name(name);
        Format_checked_text(text, sizeof text, format ? Game_ToHostAs<const char>(format) : "", &argument, 1);
        Show_narration_window(Game_ToGame(text));
        ItemPacket* packet = c.packet(s);
        // Set before the copy is made, so that the piece in the loot is marked broken. The copy in
        // turn has to precede the removal, which changes the slot.
        packet->flags |= PACKET_BROKEN;
        // The loot gets the one item that broke; the slot loses it.
        ItemPacket broken = *packet;
        broken.quantity = 1;
        Add_loot_item(Game_ToGame(&broken));
        Remove_items_from_slot(character, s, 1);
        broke = 1;
    }
    return broke;
}

// Decides what one shot costs. A weapon with an ammunition kind and a filled missile slot spends a
// missile if type and kind match, and nothing if they differ: kind 2 against kind 3 costs nothing.
// In the other cases the weapon itself is spent if it is marked as used up, as with something
// thrown.
void Use_ammunition(uint32_t participant, uint16_t weapon_slot) {
    if (weapon_slot == 0) return;
    const CombatParticipant& p = *Participant_at(participant);
    bool spend_missile = false, spend_weapon = false;
    {
        ClaimedCharacter c(p.character_data);
        if (!c || Item_packet_is_empty(c.slot(weapon_slot))) return;
        item_claims::Item weapon(c.slot(weapon_slot));
        if (!weapon) return;
        const uint8_t kind = weapon->ammunition_kind;
        const bool used_up = weapon->flags & ITEM_USED_UP;
        if (kind && !Item_packet_is_empty(c.slot(MISSILE_SLOT))) {
            item_claims::Item missile(c.slot(MISSILE_SLOT));
            spend_missile = missile && missile->type == ITEM_TYPE_MISSILE && missile->ammunition_kind == kind;
        } else {
            spend_weapon = used_up;
        }
    }
    // Done after the block above, when its claims have gone out of scope, since Consume_missile
    // claims the same character itself. At most one of the two flags is set.
    if (spend_missile) Consume_missile(participant, MISSILE_SLOT);
    if (spend_weapon) Consume_missile(participant, weapon_slot);
}

// Takes one piece of the item in the given slot, from the backpack if it holds the same item
// number, so the equipped slot stays filled as long as possible.
void Consume_missile(uint32_t participant, uint16_t slot) {
    CombatParticipant& p = *Participant_at(participant);
    const uint32_t character = p.character_data;
    uint16_t from = 0;
    {
        ClaimedCharacter c(character);
        if (!c) return;
        const uint16_t item = c.packet(slot)->item;
        // The search ends at the first match; from can use 0 for not found because backpack slots
        // are numbered above it.
        for (uint16_t i = 0; i < BACKPACK_SLOTS && !from; i++) {
            const uint16_t s = uint16_t(FIRST_BACKPACK_SLOT + i);
            if (!Item_packet_is_empty(c.slot(s)) && c.packet(s)->item == item) from = s;
        }
    }
    if (from) {
        Remove_items_from_slot(character, from, 1);
        return;
    }
    Remove_items_from_slot(character, slot, 1);
    Show_combat_message(participant, 0, 0, TEXT_LAST_MISSILE);
    // Clearing the action and setting the flag ends the attacks after the current one:
    // single_attack carries on with the shot under way, and attack_action sees the flag when it
    // returns.
    p.action = COMBAT_ACTION_NONE;
    Attacks_stopped = 1;
}

// ---- Spells and magic items ---------------------------------------------------------

void Cast_spell_action(uint32_t participant) {
    const CombatParticipant& p = *Participant_at(participant);
    SpellRequestRecord request;
    // The parameters hold a spell request here, not squares. The local copy serves the message
    // only; Cast_combat_spell gets the participant.
    std::memcpy(&request, p.parameters, sizeof request);
    char caster[20] = {};
    Get_character_name(p.character_data, Game_ToGame(caster));
    const FormatArgument names[] = {Format_name(caster), Format_name(spell_name(request))};
    show_formatted(TEXT_CAST, names, 2);
    Show_combat_event(participant, SHOW_CAST, 0);
    Cast_combat_spell(participant);
}

void Use_magic_item_action(uint32_t participant) {
    CombatParticipant& p = *Participant_at(participant);
    SpellRequestRecord request;
    std::memcpy(&request, p.parameters, sizeof request);
    // Only an item slot of the character names an item.
    if (request.Source_slot < 1 || request.Source_slot > LAST_ITEM_SLOT) {
        p.action = COMBAT_ACTION_NONE;
        return;
    }
    char caster[20] = {};
    // Stays an empty string if the character cannot be claimed, so the message can still be
    // formatted.
    char item[24] = {};
    Get_character_name(p.character_data, Game_ToGame(caster));
    {
        ClaimedCharacter c(p.character_data);
        if (c) Get_item_name(c.slot(request.Source_slot), Game_ToGame(item));
    }
    const FormatArgument names[] = {Format_name(caster), Format_name(spell_name(request)), Format_name(item)};
    show_formatted(TEXT_MAGIC_ITEM, names, 3);
    Cast_combat_spell(participant);
}
