// The combat actions with scripted random numbers (Game_rand_seam): hit
// tests, breakage, critical hits, the damage formula, missiles, moves and
// fleeing, each with the draws it makes.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "platform/clib_rand.h"
#include "src/itmlogic.h"
#include "src/magic_casting.h"
#include "src/prtlogic.h"
#include "support/action_chains.h"
#include "support/leaked_inks.h"
#include <algorithm>

namespace {

using namespace combat_test;

// Counts the draws; the first `scripted` answer script[0..] in place of the
// generator's values.
struct ScriptedDraws {
    uint32_t draws;
    const int32_t* script;
    uint32_t scripted;
};
ScriptedDraws* Script = nullptr;
int32_t scripted_draw(const char*, int32_t value) {
    const uint32_t n = Script->draws++;
    return n < Script->scripted ? Script->script[n] : value;
}

class CombatActions : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        seam_ = ScriptedDraws{};
        Script = &seam_;
        Game_rand_seam = &scripted_draw;
    }
    void TearDown() override {
        Game_rand_seam = nullptr;
        CombatTest::TearDown();
    }
    void script(std::vector<int32_t> draws) {
        draws_ = std::move(draws);
        seam_ = ScriptedDraws{0, draws_.data(), uint32_t(draws_.size())};
    }
    // Ann on (0, 3) with skills 0-2 and damage as given, one attack a round.
    CombatParticipant& attacker(uint16_t hit, uint16_t critical, uint16_t damage = 10, uint16_t strength = 50) {
        return party_at(1, fighter().u16(skill_at(0), hit).u16(skill_at(1), hit).u16(skill_at(2), critical)
                               .u16(kDamage, damage).u16(attribute_at(0), strength).u8(17, 1),
                        0, 3);
    }
    static void aim(CombatParticipant& p, uint16_t action, uint16_t square) {
        p.action = action;
        std::memcpy(p.parameters, &square, 2);
    }
    ScriptedDraws seam_{};
    std::vector<int32_t> draws_;
};

// One close attack of Ann (attribute 0 of 50, damage value 10: 12 before the
// variation) on a monster of 40 life points and protection 4.
TEST_F(CombatActions, CloseAttackTable) {
    struct Case {
        const char* what;
        uint16_t hit, critical;
        uint8_t monster_flags;
        std::vector<int32_t> draws;
        std::vector<uint16_t> texts;
        uint16_t life_after;
        uint32_t draws_made;
    };
    // Vary_value: value x (50 + r % 51) / 100.
    const Case cases[] = {
        {"skill 0 never hits, no draw", 0, 0, 0, {}, {TEXT_ATTACK_UNARMED, TEXT_MISS}, 40, 0},
        {"a miss: draw 20 against skill 10", 10, 0, 0, {20}, {TEXT_ATTACK_UNARMED, TEXT_MISS}, 40, 1},
        {"a hit: draw 10 against skill 10", 10, 0, 0, {10, 50, 0}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 30, 3},
        {"skill 100 always hits: 12 whole less 4 halved", 100, 0, 0, {50, 0}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 30, 2},
        {"critical: the life points", 100, 50, 0, {5}, {TEXT_ATTACK_UNARMED, TEXT_CRITICAL, TEXT_DAMAGE}, 0, 1},
        {"a failed critical test then damage", 100, 50, 0, {70, 50, 50}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 32, 3},
        {"flag 0x80: no critical test", 100, 50, 0x80, {50, 50}, {TEXT_ATTACK_UNARMED, TEXT_DAMAGE}, 32, 2},
        {"protection above the damage: 451", 100, 0, 0, {0, 50}, {TEXT_ATTACK_UNARMED, TEXT_NO_DAMAGE}, 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        Status_message_trace = &Record_combat_message;
        CombatParticipant& a = attacker(c.hit, c.critical);
        Record r = monster(40).u16(214, 4).u8(14, c.monster_flags);
        if (std::string(c.what).find("451") != std::string::npos) r.u16(214, 60);
        CombatParticipant& m = monster_at(1, r, 0, 2);
        aim(a, COMBAT_ACTION_CLOSE, 12);
        script(c.draws);
        Close_attack_action(at(a));
        EXPECT_EQ(Combat_messages.numbers, c.texts);
        EXPECT_EQ(Get_life_points(m.character_data), c.life_after);
        EXPECT_EQ(seam_.draws, c.draws_made);
        EXPECT_EQ(a.action, c.life_after ? COMBAT_ACTION_CLOSE : COMBAT_ACTION_NONE) << "kept unless stopped";
        ASSERT_GE(show_test::Recorded_shows.count, 1u);
        EXPECT_EQ(show_test::Recorded_shows.events[0].event, SHOW_CLOSE_ATTACK);
    }
}

TEST_F(CombatActions, AttacksPerRoundDoubledAndStoppedByAKill) {
    CombatParticipant& a = party_at(1, fighter().u16(skill_at(0), 0).u8(17, 2), 0, 3);
    monster_at(1, monster(40), 0, 2);
    aim(a, COMBAT_ACTION_CLOSE, 12);
    a.flags |= PARTICIPANT_DOUBLE_ATTACKS;
    Close_attack_action(at(a));
    EXPECT_EQ(std::count(Combat_messages.numbers.begin(), Combat_messages.numbers.end(), TEXT_MISS), 4);
    EXPECT_EQ(a.action, COMBAT_ACTION_CLOSE);
    // A kill with the second of two attacks ends the sequence.
    reset_combat();
    CombatParticipant& b = party_at(1, fighter().u16(skill_at(0), 100).u16(skill_at(2), 0).u16(kDamage, 30).u16(attribute_at(0), 0).u8(17, 2), 0, 3);
    CombatParticipant& m = monster_at(1, monster(20).u16(214, 0), 0, 2);
    aim(b, COMBAT_ACTION_CLOSE, 12);
    script({0, 0, 0, 0, 0, 0, 0, 0});
    Close_attack_action(at(b));
    EXPECT_EQ(Get_life_points(m.character_data), 0);
    EXPECT_EQ(b.action, COMBAT_ACTION_NONE);
    EXPECT_EQ(seam_.draws, 4u) << "two attacks of two variations each";
}

TEST_F(CombatActions, EmptyAndOffFieldSquares) {
    for (uint16_t square : {uint16_t(13), uint16_t(30), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(square);
        reset_combat();
        Status_message_trace = &Record_combat_message;
        CombatParticipant& a = attacker(100, 0);
        monster_at(1, monster(40), 0, 2);
        aim(a, COMBAT_ACTION_CLOSE, square);
        Close_attack_action(at(a));
        EXPECT_EQ(Combat_messages.numbers, std::vector<uint16_t>{TEXT_EMPTY_SQUARE});
        EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
        EXPECT_EQ(Attacks_stopped, 1);
    }
}

TEST_F(CombatActions, DamageFormula) {
    struct Case {
        int16_t strength, damage, protection;
        int32_t draw_d, draw_p;
        uint16_t dealt;
    };
    const Case cases[] = {
        {50, 10, 0, 50, 50, 12}, {24, 10, 0, 50, 50, 10},
        {50, 10, 4, 0, 0, 4},    {0, 4, 20, 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.strength) + " " + std::to_string(c.damage));
        reset_combat();
        CombatParticipant& a = party_at(1, fighter().u16(attribute_at(0), uint16_t(c.strength)).u16(kDamage, uint16_t(c.damage)), 0, 3);
        CombatParticipant& m = monster_at(1, monster(40).u16(214, uint16_t(c.protection)), 0, 2);
        script({c.draw_d, c.draw_p});
        EXPECT_EQ(Compute_attack_damage(at(a), at(m)), c.dealt);
        EXPECT_EQ(seam_.draws, 2u);
    }
}

// The items of the missile and breakage cases: their records in the item
// list and their names, installed for one test and taken back after it.
enum DemoItem : uint16_t { BOW = 1, ARROW, BOLT, KNIFE, SWORD, HELMET, ARMOUR, RING, ITEM_COUNT = RING };
class CombatItems : public CombatActions {
protected:
    void SetUp() override {
        CombatActions::SetUp();
        // type, break chance, missile kind, item flags
        const struct { uint8_t type, chance, kind, flags; const char* name; } items[ITEM_COUNT] = {
            {ITEM_TYPE_LONG_WEAPON, 0, 1, 0, "Bow"},           {ITEM_TYPE_MISSILE, 0, 1, 0, "Arrow"},
            {ITEM_TYPE_MISSILE, 0, 2, 0, "Bolt"},              {ITEM_TYPE_LONG_WEAPON, 0, 0, ITEM_USED_UP, "Knife"},
            {ITEM_TYPE_CLOSE_WEAPON, 10, 0, 0, "Sword"},       {2, 50, 0, 0, "Helmet"},
            {1, 50, 0, 0, "Mail"},                             {8, 0, 0, 0, "Ring"},
        };
        std::string list(ITEM_DATA_SIZE * ITEM_COUNT, '\0'), names(ITEM_NAME_SIZE * ITEM_NAME_LANGUAGES * ITEM_COUNT, '\0');
        for (size_t i = 0; i < ITEM_COUNT; i++) {
            ItemData d{};
            d.type = items[i].type;
            d.break_chance = items[i].chance;
            d.ammunition_kind = items[i].kind;
            d.flags = items[i].flags;
            std::memcpy(&list[i * ITEM_DATA_SIZE], &d, sizeof d);
            for (size_t l = 0; l < ITEM_NAME_LANGUAGES; l++)
                std::strcpy(&names[(i * ITEM_NAME_LANGUAGES + l) * ITEM_NAME_SIZE], items[i].name);
        }
        kept_list_ = Item_list_handle;
        kept_names_ = Item_names_handle;
        Item_list_handle = handle_with(list);
        Item_names_handle = handle_with(names);
        set_text(TEXT_ITEM_BROKEN, "The %s breaks.");
    }
    void TearDown() override {
        MEM_FreeMemory(Item_list_handle);
        MEM_FreeMemory(Item_names_handle);
        Item_list_handle = kept_list_;
        Item_names_handle = kept_names_;
        CombatActions::TearDown();
    }
    // Packets: slot -> (item, quantity, packet flags).
    struct Put {
        uint16_t slot, item;
        uint8_t quantity, flags;
    };
    static Record carrying(Record r, const std::vector<Put>& packets) {
        for (const Put& p : packets) {
            const size_t at = Character_slot_offset(p.slot);
            r.u8(at, p.quantity).u8(at + 3, p.flags).u16(at + 4, p.item);
        }
        return r;
    }
    const ItemPacket& packet_of(uint32_t character, uint16_t slot) {
        const std::string b = handle_bytes(character);
        std::memcpy(&packet_, b.data() + Character_slot_offset(slot), sizeof packet_);
        return packet_;
    }
    // The loot list as "item x quantity / flags" words.
    static std::string loot() {
        std::string out;
        const auto* packets = Game_ToHostAs<const ItemPacket>(MEM_ClaimPointer(Loot_list_handle));
        for (uint16_t n = 0; n < Loot_item_count; n++)
            if (packets[n].quantity)
                out += std::to_string(packets[n].item) + "x" + std::to_string(packets[n].quantity) + "/" +
                       std::to_string(packets[n].flags) + " ";
        MEM_ReleasePointer(Loot_list_handle);
        return out;
    }
    uint32_t kept_list_ = 0, kept_names_ = 0;
    ItemPacket packet_{};
};

// `Use_ammunition` (participant, 4): a weapon with a missile kind spends a
// missile of its kind from slot 6, a used-up weapon without one (or with
// slot 6 empty) spends itself; `Consume_missile` takes one from the first
// backpack packet of the same item, and only when the backpack holds none
// from the slot itself, with 454, the action cleared and the attacks
// stopped (whatever the slot still holds). No case draws.
TEST_F(CombatItems, MissileTable) {
    constexpr uint16_t BACKPACK = FIRST_BACKPACK_SLOT;
    struct Case {
        const char* what;
        uint16_t weapon_slot;
        std::vector<Put> packets;
        std::vector<Put> after;  // (slot, item, quantity) expected afterwards
        bool last;               // 454, action cleared, attacks stopped
    };
    const Case cases[] = {
        {"backpack first: its first packet of arrows",
         4, {{4, BOW, 1, 0}, {6, ARROW, 5, 0}, {BACKPACK + 2, ARROW, 2, 0}, {BACKPACK + 5, ARROW, 7, 0}},
         {{6, ARROW, 5, 0}, {BACKPACK + 2, ARROW, 1, 0}, {BACKPACK + 5, ARROW, 7, 0}}, false},
        {"the backpack's last arrow empties its slot, not slot 6",
         4, {{4, BOW, 1, 0}, {6, ARROW, 5, 0}, {BACKPACK, ARROW, 1, 0}}, {{6, ARROW, 5, 0}, {BACKPACK, 0, 0, 0}}, false},
        {"none in the backpack: slot 6 loses one, with 454 however many are left",
         4, {{4, BOW, 1, 0}, {6, ARROW, 3, 0}}, {{6, ARROW, 2, 0}}, true},
        {"slot 6's last missile: 454", 4, {{4, BOW, 1, 0}, {6, ARROW, 1, 0}}, {{6, 0, 0, 0}}, true},
        {"bolts of another kind: nothing spent", 4, {{4, BOW, 1, 0}, {6, BOLT, 3, 0}}, {{6, BOLT, 3, 0}}, false},
        {"a ring in slot 6: nothing spent", 4, {{4, BOW, 1, 0}, {6, RING, 1, 0}}, {{4, BOW, 1, 0}, {6, RING, 1, 0}}, false},
        {"slot 6 empty, the bow not used up: nothing", 4, {{4, BOW, 1, 0}}, {{4, BOW, 1, 0}}, false},
        {"a thrown knife spends itself from the backpack first",
         4, {{4, KNIFE, 3, 0}, {BACKPACK + 1, KNIFE, 2, 0}}, {{4, KNIFE, 3, 0}, {BACKPACK + 1, KNIFE, 1, 0}}, false},
        {"the last knife: from the slot with 454", 4, {{4, KNIFE, 1, 0}}, {{4, 0, 0, 0}}, true},
        {"weapon slot 0 does nothing", 0, {{4, KNIFE, 1, 0}, {6, ARROW, 1, 0}}, {{4, KNIFE, 1, 0}, {6, ARROW, 1, 0}}, false},
        {"an empty weapon slot does nothing", 4, {{6, ARROW, 1, 0}}, {{6, ARROW, 1, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        CombatParticipant& a = party_at(1, carrying(fighter(), c.packets), 0, 3);
        a.action = COMBAT_ACTION_LONG;
        script({});
        Use_ammunition(at(a), c.weapon_slot);
        for (const Put& p : c.after) {
            const ItemPacket& got = packet_of(a.character_data, p.slot);
            EXPECT_EQ(got.quantity, p.quantity) << "slot " << p.slot;
            if (p.quantity) {
                EXPECT_EQ(got.item, p.item) << "slot " << p.slot;
            }
        }
        EXPECT_EQ(Combat_messages.numbers, c.last ? std::vector<uint16_t>{TEXT_LAST_MISSILE} : std::vector<uint16_t>{});
        EXPECT_EQ(a.action, c.last ? COMBAT_ACTION_NONE : COMBAT_ACTION_LONG);
        EXPECT_EQ(Attacks_stopped, c.last ? 1 : 0);
        EXPECT_EQ(seam_.draws, 0u);
    }
}

// A shot spends its missile before the square is looked at: at an empty
// square too, and the last arrow's 454 comes before the empty square's 453.
TEST_F(CombatItems, AShotAtAnEmptySquareStillSpendsTheArrow) {
    CombatParticipant& a = party_at(1, carrying(fighter().u8(17, 1), {{4, BOW, 1, 0}, {6, ARROW, 1, 0}}), 0, 3);
    monster_at(1, monster(40), 0, 0);
    aim(a, COMBAT_ACTION_LONG, 13);
    Long_range_attack_action(at(a));
    EXPECT_EQ(packet_of(a.character_data, 6).quantity, 0);
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{TEXT_LAST_MISSILE, TEXT_EMPTY_SQUARE}));
    EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
    ASSERT_GE(show_test::Recorded_shows.count, 1u);
    EXPECT_EQ(show_test::Recorded_shows.events[0].event, SHOW_LONG_ATTACK);
    EXPECT_EQ(seam_.draws, 0u);
}

// `Check_item_breakage` on a helmet of break chance 50 (per thousand) in
// slot 2: tested when its type is in the mask or it is not broken yet; a
// break shows 736 with its name in a text window, marks the packet broken,
// gives the loot exactly one item (quantity 1) and the slot loses one.
TEST_F(CombatItems, BreakageTable) {
    struct Case {
        const char* what;
        Put helmet;
        uint16_t slot_mask, type_mask;
        std::vector<int32_t> draws;
        uint16_t broke;
        uint32_t draws_made;
        uint8_t left;
        std::string loot;
    };
    const std::string one = std::to_string(HELMET) + "x1/" + std::to_string(PACKET_BROKEN) + " ";
    const Case cases[] = {
        {"draw 50 of 1000 breaks it", {2, HELMET, 1, 0}, 1u << 2, 0x04, {50}, 1, 1, 0, one},
        {"draw 1050 is 50 too", {2, HELMET, 1, 0}, 1u << 2, 0x04, {1050}, 1, 1, 0, one},
        {"draw 51 holds", {2, HELMET, 1, 0}, 1u << 2, 0x04, {51}, 0, 1, 1, ""},
        {"a stack of two loses one, the loot gets one", {2, HELMET, 2, 0}, 1u << 2, 0x04, {0}, 1, 1, 1, one},
        {"slot not in the mask: no draw", {2, HELMET, 1, 0}, 1u << 5, 0x04, {}, 0, 0, 1, ""},
        {"another type, not broken: tested", {2, HELMET, 1, 0}, 1u << 2, 0x02, {10}, 1, 1, 0, one},
        {"another type, already broken: skipped", {2, HELMET, 1, PACKET_BROKEN}, 1u << 2, 0x02, {}, 0, 0, 1, ""},
        {"its type, already broken: tested", {2, HELMET, 1, PACKET_BROKEN}, 1u << 2, 0x04, {10}, 1, 1, 0, one},
        {"break chance 0 (the ring): no draw", {2, RING, 1, 0}, 1u << 2, 0x00, {}, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_combat();
        Standin_text_windows.clear();
        const Put put = c.helmet;
        CombatParticipant& m = monster_at(1, carrying(monster(40), {put}), 0, 2);
        script(c.draws);
        EXPECT_EQ(Check_item_breakage(m.character_data, c.slot_mask, c.type_mask), c.broke);
        EXPECT_EQ(seam_.draws, c.draws_made);
        EXPECT_EQ(packet_of(m.character_data, 2).quantity, c.left);
        if (c.left) {
            EXPECT_EQ(packet_of(m.character_data, 2).flags & PACKET_BROKEN, c.broke ? PACKET_BROKEN : put.flags & PACKET_BROKEN);
        }
        EXPECT_EQ(loot(), c.loot);
        EXPECT_EQ(Standin_text_windows, c.broke ? std::vector<std::string>{"The Helmet breaks."} : std::vector<std::string>{});
    }
}

// A broken item's text prints in ink 1 whatever was drawn before it (in a
// battle, the battle window's damage numbers leave ink 7).
TEST_F(CombatItems, ABreakagesTextPrintsInInk1AfterEveryDrawingThatLeavesAnother) {
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        reset_combat();
        Standin_text_windows.clear();
        Standin_text_window_inks.clear();
        CombatParticipant& m = monster_at(1, carrying(monster(40), {{2, HELMET, 1, 0}}), 0, 2);
        script({0});
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        EXPECT_EQ(Check_item_breakage(m.character_data, 1u << 2, 0x04), 1);
        EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"The Helmet breaks."});
        EXPECT_EQ(Standin_text_window_inks, std::vector<uint16_t>{1});
    }
}

// In an attack: the attacker's sword (chance 10) breaks at the hit's first
// breakage draw and stops the attacks (two a round, one made); the target's
// mail (slot 5) and helmet (slot 2) draw next, then the damage's two
// (10 whole, protection 0).
TEST_F(CombatItems, ABrokenWeaponStopsTheAttacksAndLiesInTheLoot) {
    CombatParticipant& a = party_at(
        1, carrying(fighter().u16(skill_at(0), 100).u16(skill_at(2), 0).u16(kDamage, 10).u16(attribute_at(0), 0).u8(17, 2),
                    {{4, SWORD, 1, 0}}),
        0, 3);
    CombatParticipant& m =
        monster_at(1, carrying(monster(40).u16(214, 0), {{5, ARMOUR, 1, 0}, {2, HELMET, 1, 0}}), 0, 2);
    aim(a, COMBAT_ACTION_CLOSE, 12);
    // sword breaks (5 <= 10), mail holds (51), helmet holds (900), damage 50 % + 50
    script({5, 51, 900, 50, 0});
    Close_attack_action(at(a));
    EXPECT_EQ(seam_.draws, 5u);
    EXPECT_EQ(packet_of(a.character_data, 4).quantity, 0);
    EXPECT_EQ(packet_of(m.character_data, 5).quantity, 1);
    EXPECT_EQ(packet_of(m.character_data, 2).quantity, 1);
    EXPECT_EQ(loot(), std::to_string(SWORD) + "x1/" + std::to_string(PACKET_BROKEN) + " ");
    EXPECT_EQ(Standin_text_windows, std::vector<std::string>{"The Sword breaks."});
    EXPECT_EQ(std::count(Combat_messages.numbers.begin(), Combat_messages.numbers.end(), TEXT_ATTACK), 1);
    EXPECT_EQ(Get_life_points(m.character_data), 30);
    EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
}

TEST_F(CombatActions, MovesAndFlight) {
    // A member's move onto a taken square: 443, it stays.
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    CombatParticipant& b = party_at(2, fighter(), 1, 3);
    a.action = COMBAT_ACTION_MOVE;
    const uint16_t path[] = {1, 19};
    std::memcpy(a.parameters, path, sizeof path);
    Move_action(at(a));
    EXPECT_EQ(Combat_messages.numbers, (std::vector<uint16_t>{TEXT_MOVE, TEXT_MOVE_BLOCKED}));
    EXPECT_EQ(a.column, 0);
    EXPECT_EQ(a.action, COMBAT_ACTION_NONE);
    (void)b;
    // A monster's walk whose second square is taken ends on the first.
    CombatParticipant& m = monster_at(1, monster(40), 0, 0);
    monster_at(2, monster(40), 2, 0);
    const uint16_t walk[] = {3, 1, 2, 3};
    std::memcpy(m.parameters, walk, sizeof walk);
    m.action = COMBAT_ACTION_MOVE;
    Move_action(at(m));
    EXPECT_EQ(m.column, 1);
    EXPECT_EQ(+Battlefield[1].participant, at(m));
    EXPECT_EQ(+Battlefield[0].participant, 0u);
    ASSERT_GE(show_test::Recorded_shows.count, 1u);
    const show_test::ShowEvent& e = show_test::Recorded_shows.events[show_test::Recorded_shows.count - 1];
    EXPECT_EQ(e.event, SHOW_WALK);
    // Flight: row 3 does nothing, row 0 for a monster succeeds with its
    // experience.
    CombatParticipant& f = party_at(3, fighter(), 2, 3);
    f.action = COMBAT_ACTION_FLEE;
    Flee_action(at(f));
    EXPECT_EQ(f.action, COMBAT_ACTION_FLEE);
    EXPECT_TRUE(On_field(f));
    Combat_experience = 0;
    CombatParticipant& g = monster_at(3, monster(40).u16(32, 25), 4, 0);
    g.action = COMBAT_ACTION_FLEE;
    Flee_action(at(g));
    EXPECT_FALSE(On_field(g));
    EXPECT_EQ(Combat_experience, 25u);
    EXPECT_TRUE(Participant_conditions(g) & (1u << CONDITION_FLED));
}

TEST_F(CombatActions, MagicItemSlotOutsideTheRecordDropsTheAction) {
    CombatParticipant& a = party_at(1, fighter(), 0, 3);
    for (uint16_t slot : {uint16_t(0), uint16_t(34), uint16_t(0xFFFF)}) {
        a.action = COMBAT_ACTION_ITEM;
        std::memset(a.parameters, 0, sizeof a.parameters);
        std::memcpy(a.parameters + 4, &slot, 2);
        Start_action_watch(ACTION_COMBAT_CAST, ActionAnswer::refuse);
        Use_magic_item_action(at(a));
        EXPECT_EQ(a.action, COMBAT_ACTION_NONE) << slot;
        EXPECT_EQ(Action_watch.count, 0u) << "no cast";
        Stop_action_watch();
    }
}

}  // namespace
