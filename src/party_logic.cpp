// The party's operations; see party_logic.h.
#include "party_logic.h"

#include <cstdint>
#include <cstring>

#include "platform/clib_printf.h"
#include "platform/clib_rand.h"
#include "platform/gamemem.h"
#include "platform/routines.h"
#include "src/animation.h"
#include "src/combat/combat.h"
#include "src/debug.h"
#include "src/experience_table.h"
#include "src/game_state.h"
#include "src/gametext.h"
#include "src/invento.h"
#include "src/itmlogic.h"
#include "src/mainmenu.h"
#include "src/map/2d_path.h"
#include "src/map/map.h"
#include "src/map/game_clock.h"
#include "src/map/npc_slots.h"
#include "src/overlay.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/prtlogic_record.h"
#include "src/sound.h"
#include "src/ui/membrsel.h"
#include "src/ui/text_window.h"
#include "src/ui/userface.h"
#include "src/statarea.h"

// Decides who leads the party and carries out changes to life, conditions and levels. PartyList[0]
// holds the active slot and ActiveMemberHandle its record, while PartyList[1] to [6] hold
// character numbers. Activate_party_member checks a candidate, clears both active values and
// performs this action, whose callback Set_active_member fills them again. When damage kills the
// active member, Choose_new_active_member offers the choice, and outside a battle a choice without
// result leads to Show_game_over. For levels, Check_party_level_up works out what experience has
// earned and Raise_character_level writes it and shows the messages.
ActionRecord Change_leader_action = {0, 1, 0, 67, 0, 0, 0, 0, 0};
uint16_t Game_over_flag = 0;

namespace {

constexpr uint16_t ACTIVATION_REFUSED_CONDITION = 544;
constexpr uint16_t ACTIVATION_REFUSED_CHARACTER = 735;
constexpr uint16_t ACTIVATION_REFUSED_LANGUAGE = 543;
// Both language refusals come from the same test: Activate_party_member shows 543, while the
// member selection gets 129 through Get_activation_refusal.
constexpr uint16_t ACTIVATION_REFUSAL_LANGUAGE = 129;
constexpr uint16_t REFUSED_CHARACTER_NUMBER = 5;
constexpr uint16_t CHOOSE_LEADER_TEXT = 545;
constexpr uint16_t CHOOSE_LEADER_TITLE = 541;
constexpr uint16_t GAME_OVER_TEXT = 417;
constexpr uint16_t GAME_OVER_SONG = 43;
constexpr uint16_t GAME_OVER_FLIC = 11;
constexpr uint16_t DEAD_IN_COMBAT_TEXT = 759;
constexpr uint16_t LEVEL_UP_TEXT = 748;
constexpr uint16_t LEVEL_UP_TEXT_NO_MAGIC = 749;
constexpr uint16_t LEVEL_50_TEXT = 750;
constexpr uint16_t PROBE_RANGE = 100;

uint32_t system_text(uint16_t n) {
    // The bound keeps a number past the table from reading behind it; 0 stands for no text.
    return n < SYSTEM_TEXT_COUNT ? SystemTextTable[n] : 0;
}

// The tests of a dialogue that keep a member from leading: 0 none, 0xFFFF
// no change allowed, else the refusal's text number (`language_text` for a
// member without a common language with the partner).
uint16_t dialogue_refusal(uint16_t member, uint32_t character, uint16_t language_text) {
    // A battle lifts all these tests, even while a dialogue is running.
    if (!Dialogue_running || In_combat) return 0;
    if (Dialogue_state) return NO_MEMBER;
    if (PartyList[member] == REFUSED_CHARACTER_NUMBER) return ACTIVATION_REFUSED_CHARACTER;
    // The languages are bit masks, so a single common bit is enough. DebugSwitch lifts this test
    // only, not the two before it.
    if ((Get_character_languages(character) & Get_character_languages(Dialogue_partner)) == 0 && !DebugSwitch)
        return language_text;
    return 0;
}

bool on_2d_map_outside_combat() {
    return !MapInfo.is_3d && !In_combat;
}

}  // namespace

// ---- Active member and game over -----------------------------------------------

uint16_t Activate_party_member(uint16_t member) {
    // This test must come before the handle lookup, which indexes the slots with member - 1 and
    // checks no range itself.
    if (!Party_member_present(member)) return 0;
    const uint32_t character = Member_character_data(member);
    if (Get_conditions(character) & CONDITIONS_CANNOT_BE_ACTIVE) return 0;
    // Coming after the condition test, this reports success only for an active member who is still
    // fit to lead; one with an excluding condition gets 0.
    if (PartyList[0] == member) return 1;
    const uint16_t refusal = dialogue_refusal(member, character, ACTIVATION_REFUSED_LANGUAGE);
    if (refusal == NO_MEMBER) return 0;
    if (refusal) {
        Show_system_message(refusal);
        return 0;
    }
    // From here until the callback runs nobody is active, so code reached in between finds handle
    // 0 and slot 0 rather than the old leader.
    ActiveMemberHandle = 0;
    PartyList[0] = 0;
    Change_leader_action.actor_member = member;
    Change_leader_action.default_callback = Game_RoutineId(&Set_active_member);
    return Perform_action(Game_ToGame(&Change_leader_action));
}

uint16_t Set_active_member(uint32_t record) {
    const uint16_t member = Game_ToHostAs<const ActionRecord>(record)->actor_member;
    // A slot outside 1-6 leaves the active values as they are, yet the callback still reports 1.
    if (member < 1 || member > PARTY_SLOTS) return 1;
    ActiveMemberHandle = Member_character_data(member);
    PartyList[0] = member;
    if (!MapInfo.is_3d) Move_party_follower_entry(member);
    return 1;
}

void Choose_new_active_member() {
    // The flag is cleared together with the pop, so that a second call does not take another
    // module off the stack.
    if (Movement_module_flag) {
        Pop_module();
        Movement_module_flag = 0;
    }
    // Without this test a call after the game over would open the selection, and possibly the
    // whole game-over sequence, once more.
    if (Game_over_flag) return;
    // With the old slot still in place, Get_activation_refusal would rule that member out as a
    // candidate, and Activate_party_member could return 1 for it without performing the action.
    PartyList[0] = 0;
    const uint16_t chosen = Select_party_member(system_text(CHOOSE_LEADER_TEXT), Game_RoutineId(&Get_activation_refusal),
                                                CHOOSE_LEADER_TITLE);
    if (chosen != 0 && chosen != NO_MEMBER) {
        Activate_party_member(chosen);
        return;
    }
    // In a battle the party fights on without a leader.
    if (In_combat) return;
    Show_game_over();
}

void Show_party_message(uint16_t n) { Show_narration_window(system_text(n)); }

void Show_game_over() {
    GFX_HideOverlays();
    Start_song(GAME_OVER_SONG);
    Play_ambient(0);
    Disable_sound_effects();
    Module_stack[Module_depth].kind = 0;
    Play_animation(GAME_OVER_FLIC, 0, 0, 1, 3);
    Show_narration_window(system_text(GAME_OVER_TEXT));
    // Set before the menu opens, so that any later call of Choose_new_active_member returns at
    // once.
    Game_over_flag = 1;
    Open_main_menu(3);
}

// ---- Lookups and probes --------------------------------------------------------

uint16_t Find_party_member(uint16_t character_number) {
    // The search starts at 1 because entry 0 holds a slot number, which could be mistaken for a
    // character number.
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (PartyList[m] == character_number) return m;
    return NO_MEMBER;
}

uint16_t Find_member_by_handle(uint32_t character) {
    // The presence test keeps handle 0 from matching an empty slot.
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++)
        if (Party_member_present(m) && Member_character_data(m) == character) return m;
    return NO_MEMBER;
}

uint16_t Character_is_alive(uint32_t character) {
    if (!character) return 0;
    return (Get_conditions(character) & (1u << CONDITION_DEAD)) ? 0 : 1;
}

uint16_t Character_can_act(uint32_t character) {
    if (!character) return 0;
    return (Get_conditions(character) & CONDITIONS_CANNOT_ACT) ? 0 : 1;
}

uint8_t Get_character_spell_classes(uint32_t character) {
    // With this answer Character_knows_spells goes on to its search, and Raise_character_level
    // treats every class as magical and sets spell points.
    if (DebugSwitch) return 1;
    ClaimedCharacter c(character);
    return c ? c->spell_classes : 0;
}

uint16_t Character_knows_spells(uint32_t character) {
    if (!Get_character_spell_classes(character)) return 0;
    for (uint16_t c = 0; c < SPELL_CLASS_COUNT; c++)
        for (uint16_t s = 1; s <= SPELLS_PER_CLASS; s++)
            if (Character_knows_spell(character, c, s)) return 1;
    return 0;
}

uint16_t Character_is_overloaded(uint32_t character) {
    // Carrying exactly the capacity already counts as overloaded.
    return int32_t(Get_carried_weight(character)) >= int32_t(Get_carry_capacity(character)) ? 1 : 0;
}

// The comparison includes equality: in a range of 100, a value of 30 succeeds on draws 0 to 30,
// which is 31 chances in 100, and 99 cannot fail. The two early returns also keep a range of 0
// away from the modulo, because any positive value is then at or above the range.
uint16_t Probe_value(int16_t value, uint16_t range) {
    if (value <= 0) return 0;
    if (value >= int32_t(range)) return 1;
    return (Game_rand("Probe_value") % range) <= value ? 1 : 0;
}

uint16_t Probe_attribute(uint32_t character, uint16_t attribute) {
    return Probe_value(int16_t(Get_attribute(character, attribute)), PROBE_RANGE);
}

uint16_t Probe_skill(uint32_t character, uint16_t skill) {
    return Probe_value(int16_t(Get_skill(character, skill)), PROBE_RANGE);
}

uint16_t Vary_value(uint16_t value) {
    // The modulus is 51 so that r can reach 50 and the full value stays possible: 40 gives between
    // 20 and 40, and r = 25 gives 40 x 75 / 100 = 30.
    const uint32_t r = uint32_t(Game_rand("Vary_value")) % 51;
    return uint16_t(uint32_t(value) * (50 + r) / 100);
}

// ---- Equipment counts and refusals ------------------------------------------------

uint16_t Backpack_is_full(uint32_t character) {
    ClaimedCharacter c(character);
    // A record that cannot be claimed is reported as not full.
    if (!c) return 0;
    for (const ItemPacket& p : c->backpack)
        if (Item_packet_is_empty(c.address_of(&p))) return 0;
    return 1;
}

// Counts packets whatever their quantity, unlike Count_backpack_item, which adds up the
// quantities.
uint16_t Count_equipped_item(uint32_t character, uint16_t item) {
    ClaimedCharacter c(character);
    uint16_t n = 0;
    if (c)
        for (const ItemPacket& p : c->body)
            if (p.item == item && !Item_packet_is_empty(c.address_of(&p))) n++;
    return n;
}

uint16_t Count_backpack_item(uint32_t character, uint16_t item) {
    ClaimedCharacter c(character);
    uint16_t n = 0;
    if (c)
        for (const ItemPacket& p : c->backpack)
            if (p.item == item) n = uint16_t(n + p.quantity);
    return n;
}

uint16_t Count_used_hands(uint32_t character) {
    ClaimedCharacter c(character);
    if (!c) return 0;
    uint16_t hands = 0;
    // Each successful Get_item_data is paired with a release before the next slot is read; the
    // early return has nothing to release. Slots count from 1, hence slot - 1 as the index.
    auto add = [&](uint32_t slot) {
        const uint32_t data = Get_item_data(c.address_of(&c->body[slot - 1]));
        if (!data) return;
        hands = uint16_t(hands + Game_ToHostAs<const ItemData>(data)->hands);
        Release_item_data();
    };
    add(4);
    add(6);
    if (c->race == 1) add(3);
    return hands;
}

// Makes the checks of Activate_party_member but returns the reason instead of showing it, so the
// selection can use it as a callback. It is given a handle and so has to find the slot first. Keep
// the two in step: a member accepted here but refused there could be chosen and still not become
// active.
uint16_t Get_activation_refusal(uint32_t character) {
    const uint16_t member = Find_member_by_handle(character);
    if (member == NO_MEMBER || !Party_member_present(member)) return NO_MEMBER;
    if (Get_conditions(character) & CONDITIONS_CANNOT_BE_ACTIVE) return ACTIVATION_REFUSED_CONDITION;
    if (PartyList[0] == member) return NO_MEMBER;
    return dialogue_refusal(member, character, ACTIVATION_REFUSAL_LANGUAGE);
}

uint16_t Get_dead_member_combat_refusal(uint32_t character) {
    // Handle 0 counts as dead, so during a battle it gets the refusal text too.
    if (Character_is_alive(character)) return 0;
    return In_combat ? DEAD_IN_COMBAT_TEXT : 0;
}

// ---- Damage, healing and exhaustion cure ------------------------------------------

void Damage_party_member(uint16_t member, int16_t amount) {
    if (DebugSwitch) return;
    if (!Party_member_present(member) || amount <= 0) return;
    const uint32_t character = Member_character_data(member);
    const int32_t before = Get_life_points(character);
    const int32_t after = before - amount > 0 ? before - amount : 0;
    Set_life_points(character, int16_t(after));
    // Only the step from above 0 down to 0 is a death. A member already at 0 who is hit again does
    // not die twice, so no follower is removed and no new leader is asked for a second time.
    if (before != 0 && after == 0) {
        Set_condition(character, CONDITION_DEAD);
        Set_life_points(character, 0);
        if (on_2d_map_outside_combat()) Remove_party_follower(member);
        // This comes after the condition is set, because the selection reads each candidate's
        // conditions through Get_activation_refusal.
        if (PartyList[0] == member) Choose_new_active_member();
        return;
    }
    // The loss is 0 for a member who was already at 0 life points, and then nothing is shown.
    const int32_t loss = before - after;
    if (loss > 0) Show_member_point_change(member, int16_t(-loss));
}

void Heal_party_member(uint16_t member, int16_t amount) {
    if (!Party_member_present(member) || amount <= 0) return;
    const uint32_t character = Member_character_data(member);
    // A sum beyond the 16-bit range would be stored as a negative, which the
    // setter turns into 0: healing must never take life away.
    int32_t healed = int32_t(Get_life_points(character)) + amount;
    if (healed > INT16_MAX) healed = INT16_MAX;
    Set_life_points(character, int16_t(healed));
    // Healing is also what revives: a dead member whose life rises above 0 loses the condition
    // and, on a 2D map outside combat, rejoins the followers. The return skips the point display.
    if ((Get_conditions(character) & (1u << CONDITION_DEAD)) && int16_t(healed) != 0) {
        Clear_condition(character, CONDITION_DEAD);
        if (on_2d_map_outside_combat()) Add_party_follower(member);
        return;
    }
    Show_member_point_change(member, amount);
}

void Cure_exhaustion(uint16_t member) {
    if (!Party_member_present(member)) return;
    const uint32_t character = Member_character_data(member);
    if (!(Get_conditions(character) & (1u << CONDITION_EXHAUSTED))) return;
    Clear_condition(character, CONDITION_EXHAUSTED);
    ClaimedCharacter c(character);
    if (!c) return;
    // Restores only upwards. A value of 60 that was halved to 30 returns to 60, but one raised to
    // 65 in the meantime stays at 65.
    auto restore = [](CharacterValue& v) {
        if (int16_t(v.value) < int16_t(v.before_exhaustion)) v.value = v.before_exhaustion;
    };
    for (CharacterValue& v : c->attributes) restore(v);
    for (CharacterValue& v : c->skills) restore(v);
}

// ---- Level-up -----------------------------------------------------------------------

const uint32_t ClassExperienceFactor[CHARACTER_CLASSES] = {25, 35, 30, 25, 25, 20, 40, 0, 25, 35};

void Check_party_level_up() {
    for (uint16_t m = 1; m <= PARTY_SLOTS; m++) {
        if (!Party_member_present(m)) continue;
        const uint32_t character = Member_character_data(m);
        if (Get_conditions(character) & (1u << CONDITION_DEAD)) continue;
        const uint8_t character_class = Get_character_class(character);
        // A class outside the factor table has no thresholds to pass.
        if (character_class >= CHARACTER_CLASSES) continue;
        const int32_t experience = int32_t(Get_experience(character));
        const int32_t factor = int32_t(ClassExperienceFactor[character_class]);
        // Entry [level] of the table is the threshold for level + 1: with factor 25, level 2 needs
        // 25 times ExperienceLevelTable[1]. The climb stops at MAXIMUM_LEVEL, so the table is read
        // up to entry 49 only.
        uint16_t level = 1;
        while (level < MAXIMUM_LEVEL && experience >= factor * int16_t(ExperienceLevelTable[level])) level++;
        const uint8_t stored = Get_character_level(character);
        // Levels are never taken away: a stored level above the earned one stays. Several levels
        // go in one call, so a member stored at 3 who has earned 5 gains 2 and gets a single
        // level-up message.
        if (stored < level) Raise_character_level(character, uint16_t(level - stored));
    }
}

namespace {

// The 500-byte message buffer and the argument slots of the formatted print.
// The format comes from the text files: one that asks for more values than
// the message has gets zeros, never what lies behind them.
constexpr uint32_t LEVEL_MESSAGE_SIZE = 500;
char level_message[LEVEL_MESSAGE_SIZE];
char level_name[CHARACTER_NAME_SIZE + 1];
// Six slots are exactly what the message for a magic class fills; another value needs a larger
// array.
int32_t level_args[6];

int16_t saturate16(int32_t v) {
    return int16_t(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

void show_level_message(uint16_t text, int count) {
    const uint32_t format = system_text(text);
    if (!format) return;
    // The bound ends right behind the last filled slot, so count must match what the caller
    // stored. Values left from an earlier, longer message are then out of reach.
    const clib_detail::HostCall bounds{nullptr, 0, reinterpret_cast<const uint8_t*>(level_args + count)};
    vsnprintf_x86(level_message, LEVEL_MESSAGE_SIZE, Game_ToHostAs<const char>(format),
                  reinterpret_cast<const uint8_t*>(level_args), &bounds);
    Show_narration_window(Game_ToGame(level_message));
}

}  // namespace

void Raise_character_level(uint32_t character, uint16_t gained) {
    ClaimedCharacter c(character);
    if (!c) return;
    const uint16_t level = uint16_t(c->level + gained);
    c->level = uint8_t(level);
    const int16_t per_attack = int16_t(c->levels_per_attack);
    int16_t attacks = 1;
    // A value of 0 would divide by zero, so it leaves the single attack. Otherwise the result is
    // held to 1-4: with 5 levels per attack, level 3 gives 1, level 12 gives 2 and level 30 gives
    // 4 instead of 6.
    if (per_attack != 0) {
        const int32_t a = int32_t(level) / per_attack;
        attacks = int16_t(a < 1 ? 1 : a > 4 ? 4 : a);
    }
    c->attacks_per_round = uint8_t(attacks);
    // Points are 16-bit signed in the record: sums beyond it stay at 32767
    // rather than wrap to a negative value, which the setters store as 0.
    const int16_t max_life = saturate16(int32_t(level) * c->life_points_per_level);
    // Training points count only the gained levels and are added to what the character has, while
    // maximum life and spell points are worked out afresh from the whole level. Reaching level 5
    // by gaining 2, at 10 training points per level, adds 20.
    const int16_t training_gained = saturate16(int32_t(gained) * c->training_points_per_level);
    const int16_t spell_per_level = c->spell_points_per_level;
    // All that is needed from the record is in locals by now; c must not be used below this line.
    c.release();

    Set_max_life_points_base(character, max_life);
    const bool magic = Get_character_spell_classes(character) != 0;
    int16_t max_spell = 0;
    if (magic) {
        // Each full 30 points of attribute 1 add one spell point per level. At level 10, with 2
        // points per level and an attribute of 65, that is 10 x (2 + 2) = 40.
        max_spell = saturate16(int32_t(level) * (spell_per_level + int16_t(Get_attribute(character, 1)) / 30));
        Set_max_spell_points_base(character, max_spell);
    }
    Set_training_points(character, saturate16(int32_t(Get_training_points(character)) + training_gained));
    Get_character_name(character, Game_ToGame(level_name));

    // The order of the arguments has to match the placeholders in the text. The spell points sit
    // in the middle and are left out for other classes, which is why those have a text of their
    // own.
    int n = 0;
    level_args[n++] = int32_t(Game_ToGame(level_name));
    level_args[n++] = int32_t(level);
    level_args[n++] = max_life;
    if (magic) level_args[n++] = max_spell;
    level_args[n++] = training_gained;
    level_args[n++] = attacks;
    show_level_message(magic ? LEVEL_UP_TEXT : LEVEL_UP_TEXT_NO_MAGIC, n);
    // Check_party_level_up calls only for a stored level below the earned one, so through it a
    // character at level 50 does not see this second message again.
    if (level == MAXIMUM_LEVEL) {
        level_args[0] = int32_t(Game_ToGame(level_name));
        show_level_message(LEVEL_50_TEXT, 1);
    }
}
