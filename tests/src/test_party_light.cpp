// The party light, the burning of light items, poison, the rest check,
// disease and the spell-item test, with records in memory, fixture items and
// the game's rand seeded.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "party_records_fixture.h"
#include "platform/clib_rand.h"
#include "src/party_light.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"

namespace {

using namespace party_test;

// These numbers are positions in the item list, counted from 1 in the order SetUp passes the four
// records. Reordering that list changes what each name stands for. A packet whose item is 0 is an
// empty slot.
enum : uint16_t { TORCH = 1, LANTERN = 2, GLOWING_SWORD = 3, WAND = 4 };

// The game's generator, written out independently of its code.
struct ReferenceRand {
    uint32_t seed;
    int next() {
        // The multiplication wraps modulo 2^32, which the unsigned type guarantees. One call
        // advances the seed once and gives 0 to 32767, so the reference stays in step with the
        // game only if it is called once per draw of the game, in the same order.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    }
};

class PartyLight : public PartyRecords {
protected:
    void SetUp() override {
        PartyRecords::SetUp();
        Record torch = item_record(), lantern = item_record(), sword = item_record(), wand = item_record();
        // Byte 1 is the item type, 22 for a light item; byte 19 is the light strength and byte 23
        // the charges a fresh item starts with. A torch therefore gives 30 and lasts 2 hours,
        // while the lantern's 255 charges are never used up.
        torch.u8(1, 22).u8(19, 30).u8(23, 2);
        lantern.u8(1, 22).u8(19, 50).u8(23, 255);
        sword.u8(1, 1).u8(19, 90);  // light strength, but no light item
        // The nonzero byte 22 is what makes the wand a spell item; the lantern and the sword do
        // not set it.
        wand.u8(1, 1).u8(22, 3);
        put_item_files(item_list({torch, lantern, sword, wand}), item_names({}));
        mount();
        ASSERT_EQ(Init_items(), 1);
        // The three texts must differ, because the rest tests recover the text number from the
        // words of the window that was shown.
        set_text(732, "Rest!");
        set_text(733, "Exhausted");
        set_text(761, "Diseased");
    }

    // A packet in slot s (1-33) of member m.
    void give(uint16_t m, uint16_t slot, uint16_t item, uint8_t quantity = 1, uint8_t charges = 2) {
        // The claimed pointer is held just long enough to overwrite the packet. Each claim needs
        // its release, since several tests end by expecting no claimed handles.
        ItemPacket* p = Game_ToHostAs<ItemPacket>(MEM_ClaimPointer(handle(m)) + Character_slot_offset(slot));
        *p = ItemPacket{quantity, charges, 0, 0, item};
        MEM_ReleasePointer(handle(m));
    }
    // Returns a copy taken from the record's bytes at the time of the call, so a test has to call
    // it again after each change.
    ItemPacket packet(uint16_t m, uint16_t slot) {
        const std::string b = handle_bytes(handle(m));
        ItemPacket p;
        std::memcpy(&p, b.data() + Character_slot_offset(slot), sizeof p);
        return p;
    }
    uint16_t life(uint16_t m) { return word(m, 202); }
    uint16_t conditions(uint16_t m) { return word(m, 30); }
};

// ---- Light ------------------------------------------------------------------------

TEST_F(PartyLight, LightAddsEachLightPacketOnceUpTo100) {
    struct Packet {
        uint16_t member, slot, item;
        uint8_t quantity;
    };
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        uint16_t light;
    } cases[] = {
        {"no light item", {}, 0},
        {"30 + 30 + 50 is capped", {{1, 4, TORCH, 1}, {2, 33, TORCH, 1}, {3, 10, LANTERN, 1}}, 100},
        {"three torches in one packet", {{2, 12, TORCH, 3}}, 30},
        {"two packets of one member", {{1, 4, TORCH, 1}, {1, 6, TORCH, 1}}, 60},
        {"only light items count", {{1, 4, GLOWING_SWORD, 1}, {1, 5, WAND, 1}}, 0},
        {"a packet of quantity 0 is empty", {{1, 4, LANTERN, 0}}, 0},
        {"an item beyond the list", {{1, 4, 99, 1}}, 0},
    };
    // Clearing seven words empties the active word and all six slots. The three members then join
    // with new records, so no packet of an earlier case adds light: 30 + 30 + 50 gives 110 and is
    // capped at 100, while three torches in one packet give 30 once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(PartyList, 0, sizeof(uint16_t) * 7);
        join(1, member());
        join(2, member(0, 1));
        join(3, member());
        for (const Packet& p : c.packets) give(p.member, p.slot, p.item, p.quantity);
        EXPECT_EQ(Get_party_light(), c.light);
    }
    give(3, 10, LANTERN);
    EXPECT_EQ(Get_party_light(), 50);
    // Emptying the slot is enough. The character's record still holds the lantern, but the light
    // is summed over the slots that have a member.
    PartyList[3] = 0;
    EXPECT_EQ(Get_party_light(), 0) << "a member who left takes the light along";
    EXPECT_EQ(claimed_handles(), 0);
}

// Charges drop hourly; at 0 one item burns out and the rest of the stack
// starts again with the item's initial charges, never with 255.
TEST_F(PartyLight, LightItemsBurnDown) {
    join(1, member());
    join(2, member(0, 1));  // dead
    give(1, 4, TORCH, 1, 2);
    give(1, 20, TORCH, 3, 2);
    give(1, 21, LANTERN, 1, 255);
    give(1, 22, WAND, 1, 2);
    give(2, 5, TORCH, 1, 1);
    give(2, 11, TORCH, 2, 0);  // burnt out by an older game
    // One row is the state after one call. The stack of three torches goes 3 with 1 charge, 2 with
    // 2, 2 with 1, 1 with 2, 1 with 1, then empty. The pair that starts at 0 charges loses a torch
    // in the first hour and its second torch two hours later.
    struct Hour {
        uint8_t body_charges;
        uint8_t stack_quantity, stack_charges;
        bool dead_members_torch;
        uint8_t old_quantity;
    } hours[] = {
        {1, 3, 1, false, 1},
        {0, 2, 2, false, 1},  // the second hour takes the torch out
        {0, 2, 1, false, 0},
        {0, 1, 2, false, 0},
        {0, 1, 1, false, 0},
        {0, 0, 0, false, 0},
    };
    EXPECT_EQ(packet(1, 4).charges, 2);
    for (size_t h = 0; h < std::size(hours); h++) {
        SCOPED_TRACE(h + 1);
        Burn_light_items();
        const Hour& e = hours[h];
        EXPECT_EQ(packet(1, 4).item, e.body_charges ? TORCH : 0);
        EXPECT_EQ(packet(1, 4).charges, e.body_charges);
        EXPECT_EQ(packet(1, 20).quantity, e.stack_quantity);
        EXPECT_EQ(packet(1, 20).charges, e.stack_charges);
        EXPECT_EQ(packet(2, 5).quantity, e.dead_members_torch ? 1 : 0) << "a dead member's torch burns too";
        EXPECT_EQ(packet(2, 11).quantity, e.old_quantity);
        // Lowering a charge of 0 in a byte would wrap to 255, the value that never burns down, and
        // make the old torch last forever.
        EXPECT_NE(packet(2, 11).charges, 255);
        EXPECT_EQ(packet(1, 21).charges, 255);
        EXPECT_EQ(packet(1, 21).quantity, 1);
        EXPECT_EQ(packet(1, 22).charges, 2) << "only light items burn";
    }
    // All torches are gone after six hours, so the light left is the lantern's 50.
    EXPECT_EQ(Get_party_light(), 50);
    EXPECT_EQ(claimed_handles(), 0);
}

// ---- Poison -------------------------------------------------------------------------

TEST_F(PartyLight, PoisonTakesOneToFiveLifePointsFromTheLiving) {
    constexpr uint16_t POISONED = 1u << 1;
    // With 2000 points, 300 hours at no more than 5 points each take 1500 at most, so neither
    // poisoned member reaches 0 inside the loop and every loss equals the amount drawn.
    join(1, member(2000, POISONED));
    join(2, member(2000, 0));
    join(3, member(0, POISONED | 1));  // dead
    join(5, member(2000, POISONED));
    ReferenceRand ref{4242};
    Game_srand(4242);
    std::set<int> seen;
    int ones = 0;
    for (int hour = 0; hour < 300; hour++) {
        const uint16_t before1 = life(1), before5 = life(5);
        Apply_poison_damage();
        // Draws are made in slot order, one for member 1 and one for member 5. A draw spent on the
        // healthy member 2 or the dead member 3 would shift the sequence and fail here.
        for (auto [m, before] : {std::pair<uint16_t, uint16_t>{1, before1}, {5, before5}}) {
            int expected = ref.next() % 6;
            if (expected == 0) expected = 1;
            EXPECT_EQ(before - life(m), expected) << "hour " << hour << " member " << m;
            seen.insert(before - life(m));
            ones += before - life(m) == 1;
        }
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5}));
    // Six remainders give five results, with 0 counted as 1. Of 600 draws about 200 are ones; an
    // even spread over the remainders 1 to 5 alone would give about 120, below the bound of 130.
    EXPECT_GT(ones, 600 / 6 + 30) << "1 comes twice as often";
    EXPECT_EQ(life(2), 2000);
    EXPECT_EQ(life(3), 0);

    // The last points: never below 0, and the member dies.
    set_word(1, 202, 1);
    Apply_poison_damage();
    EXPECT_EQ(life(1), 0);
    EXPECT_EQ(conditions(1) & 1, 1);

    DebugSwitch = 1;
    const uint16_t before = life(5);
    Apply_poison_damage();
    EXPECT_EQ(life(5), before) << "no damage while the debug switch is on";
}

// ---- The rest check -------------------------------------------------------------------

// The clock's hourly order as far as the rest check goes (the hours pass
// without rest): hours without rest + 1, the check on odd hours.
class RestCheck : public PartyLight {
protected:
    // Returns one entry per hour: the number of the text shown, or 0 for none. It also checks that
    // the result of Apply_exhaustion is 1 exactly when a window appeared.
    std::vector<uint16_t> pass_hours(int n) {
        std::vector<uint16_t> shown;
        for (int i = 0; i < n; i++) {
            Standin_text_windows.clear();
            GameState.hour = uint16_t((GameState.hour + 1) % 24);
            // The count rises before the check, so the check sees the hour that has just passed.
            // Starting from 22 at hour 0, hour 3 is the first odd hour with a count above 24,
            // namely 25.
            GameState.hours_without_rest++;
            uint16_t result = 0;
            if (GameState.hour & 1) result = Apply_exhaustion();
            EXPECT_EQ(result, Standin_text_windows.empty() ? 0 : 1);
            shown.push_back(Standin_text_windows.empty() ? 0 : text_number(Standin_text_windows.back()));
            EXPECT_LE(Standin_text_windows.size(), 1u);
        }
        return shown;
    }
    static uint16_t text_number(const std::string& t) {
        // An unknown text becomes 1, which differs from both the known numbers and the 0 that
        // means no window.
        return t == "Rest!" ? 732 : t == "Exhausted" ? 733 : t == "Diseased" ? 761 : 1;
    }
};

TEST_F(RestCheck, WarningAfter24HoursAndExhaustionAfter48) {
    join(1, member(45));
    join(2, member(9));
    join(3, member(0, 1));  // dead
    GameState.hour = 0;
    GameState.hours_without_rest = 22;
    // Hours 1-8 take the count from 23 to 30.
    EXPECT_EQ(pass_hours(8), (std::vector<uint16_t>{0, 0, 732, 0, 732, 0, 732, 0}));
    GameState.hours_without_rest = 46;
    // Hours 9-16, counts 47 to 54: the first odd hour above 48 exhausts and
    // tells once.
    EXPECT_EQ(pass_hours(8), (std::vector<uint16_t>{732, 0, 733, 0, 0, 0, 0, 0}));
    EXPECT_EQ(conditions(1), 1u << 3);
    EXPECT_EQ(conditions(2), 1u << 3);
    EXPECT_EQ(conditions(3), 1u) << "the dead are not exhausted";
    // 45 lost 4 at each of the two later odd hours; 9 lost nothing.
    EXPECT_EQ(life(1), 37);
    EXPECT_EQ(life(2), 9);
    pass_hours(2);
    // Hour 17 takes a tenth of the life points, rounded down: 37 loses 3. The earlier steps were
    // 45 to 41 and 41 to 37, and 9 points lose nothing because 9 / 10 is 0.
    EXPECT_EQ(life(1), 34);
}

TEST_F(RestCheck, ExhaustionLowersTheValuesAndKeepsThem) {
    Record r = member(45);
    for (int i = 0; i < 9; i++) r.u16(42 + 8 * i, 15);
    for (int i = 0; i < 4; i++) r.u16(122 + 8 * i, uint16_t(9 + i));
    // A value above 32767 shows that the halving is unsigned: 40001 / 2 gives 20000, where a
    // signed reading would start from a negative number.
    r.u16(42 + 8 * 5, 40001);
    join(1, r);
    GameState.hours_without_rest = 49;
    EXPECT_EQ(Apply_exhaustion(), 1);
    EXPECT_EQ(word(1, 42), 11) << "attribute 0 to three quarters";
    EXPECT_EQ(word(1, 42 + 8 * 3), 7) << "attribute 3 halved";
    EXPECT_EQ(word(1, 42 + 8 * 8), 7) << "attribute 8 halved";
    EXPECT_EQ(word(1, 42 + 8 * 5), 20000);
    for (int i : {0, 3, 8}) EXPECT_EQ(word(1, 42 + 8 * i + 6), 15) << "value before exhaustion of " << i;
    EXPECT_EQ(word(1, 42 + 8 * 5 + 6), 40001);
    for (int i = 0; i < 4; i++) {
        // Skills are halved with the fraction dropped, so 9, 10, 11 and 12 become 4, 5, 5 and 6.
        EXPECT_EQ(word(1, 122 + 8 * i), (9 + i) / 2) << "skill " << i;
        EXPECT_EQ(word(1, 122 + 8 * i + 6), 9 + i);
    }
    EXPECT_EQ(word(1, 42 + 2), 0) << "maximum untouched";
    EXPECT_EQ(word(1, 42 + 4), 0xBEE0) << "the unused word untouched";
    EXPECT_EQ(Recorded_system_messages.last, 762 + 3) << "the new condition is announced";
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(RestCheck, NothingWhileDebuggingOrInAScript) {
    join(1, member(45));
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which ? "script" : "debug switch");
        DebugSwitch = which == 0;
        ScriptState.script_running = which == 1;
        // Without the switch or the script, 30 hours would bring the warning and 60 the
        // exhaustion, so both branches are covered.
        for (uint16_t hours : {30, 60}) {
            GameState.hours_without_rest = hours;
            EXPECT_EQ(Apply_exhaustion(), 0);
        }
        EXPECT_TRUE(Standin_text_windows.empty());
        EXPECT_EQ(conditions(1), 0);
    }
}

// ---- Disease ------------------------------------------------------------------------------

TEST_F(PartyLight, DiseaseLowersOneOfAttributes0To7) {
    constexpr uint16_t DISEASED = 1u << 2;
    Record r = member(50, DISEASED);
    for (int i = 0; i < 9; i++) r.u16(42 + 8 * i, 400);
    // Attribute 2 starts at 0 to show that the loss stops there instead of wrapping. The text
    // still appears in the rounds that pick it.
    r.u16(42 + 8 * 2, 0);
    const uint32_t sick = join(1, r);
    join(2, member(50, 0));
    join(3, member(0, DISEASED | 1));  // dead
    ReferenceRand ref{77};
    Game_srand(77);
    std::vector<int> expected(9, 400);
    expected[2] = 0;
    for (int round = 0; round < 200; round++) {
        Standin_text_windows.clear();
        // The subject is cleared in each round so that a value left by the round before cannot
        // pass the check below.
        Text_subject = 0;
        Apply_disease();
        const int a = ref.next() % 8;
        if (expected[a] > 0) expected[a]--;
        ASSERT_EQ(Standin_text_windows, (std::vector<std::string>{"Diseased"})) << "round " << round;
        EXPECT_EQ(Text_subject, sick);
    }
    for (int i = 0; i < 9; i++) EXPECT_EQ(word(1, 42 + 8 * i), expected[i]) << "attribute " << i;
    EXPECT_EQ(word(1, 42 + 8 * 8), 400) << "attribute 8 is never picked";
    EXPECT_EQ(word(1, 42 + 8 * 2), 0);
    EXPECT_LT(expected[0], 400);
}

// ---- Spell items ------------------------------------------------------------------------------

TEST_F(PartyLight, SpellItemAnywhereOnTheCharacter) {
    struct Case {
        const char* name;
        uint16_t slot, item;
        uint8_t quantity;
        uint16_t result;
    } cases[] = {
        {"nothing", 0, 0, 0, 0},
        {"a wand in the last backpack slot", 33, WAND, 1, 1},
        {"a wand in the hand", 4, WAND, 1, 1},
        {"items without a spell", 5, LANTERN, 1, 0},
        {"an empty wand packet", 9, WAND, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyList[1] = 0;
        join(1, member());
        // A worn item without a spell is present in each case, so a character carrying items is
        // not enough for a positive answer. Slot 0 in a case means that nothing more is given.
        give(1, 6, GLOWING_SWORD);
        if (c.slot) give(1, c.slot, c.item, c.quantity);
        EXPECT_EQ(Character_has_spell_item(handle(1)), c.result);
    }
    EXPECT_EQ(Character_has_spell_item(0), 0);
    EXPECT_EQ(claimed_handles(), 0);
}

}  // namespace
